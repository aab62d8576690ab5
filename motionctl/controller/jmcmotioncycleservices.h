#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONCYCLESERVICES_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONCYCLESERVICES_H

// Services of the other subsystems that the motion thread calls once per
// cycle or at its start-up: the queues, the HAL accessors, the external
// devices, kinematics, IO and fault supervision, welding, force and torque
// functions, and the planner state machine of the motion controller.

#include <stdint.h>
#include <time.h>

#include "ecathal_types.h"
#include "iofault_types.h"
#include "jubomath.h"
#include "motiondata_types.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmcinterfere.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyplane.h"
#include "motionctl/iofault/jmcsafetysignal.h"

// ---- queues and configuration files ----
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// ---- HAL accessors of the joint drives, the cabinet and tool-end boards ----
#include "ecathal/jhalintf.h"

// ---- external devices: IO buffer records, UDP auxiliary controller, safety board ----
// halexDeviceStatus and halexDeviceConfig are the records of the 0.5 ms IO
// buffer thread; kxHalGetGripperSetting and my_timespec_add come with it.
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "exthal_types.h"

// ---- kinematics, frames and external axes ----
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/jmcadvancemath.h"

// ---- IO, state feedback and fault supervision ----
#include "motionctl/iofault/jmcsupervision.h"

// ---- motion command planning ----
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcadvancemath.h"

// ---- welding ----
#include "motionctl/welding/jmcweldseamread.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsearch.h"

// ---- force sensor, torque compensation and collision detection ----
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcpayload.h"
#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "forcectl/forcesensor/kxmcforcecollision.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcloadidentify.h"
#include "forcectl/forcesensor/kxmcaxlesensormonitor.h"
#include "forcectl/forcesensor/kxmcenddrag.h"

// ---- planner state machine and set-point solving of the motion controller ----
#include "motionctl/controller/jmcmotionplanner.h"

#endif
