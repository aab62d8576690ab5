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
int jmcExqInit(void);
int jmcCtqInit(void);
int jmcIOqInit(void);
int jmcServoJParaqInit(void);
int jmcUserInit(MOTION_PARAMETER_BLOCK *mpb, JLC *jlc, MOTION_CONTROL_BLOCK *mcb);
int jmcExaxisInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcDHParaInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcLoadInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);
int jmcSpeedInit(MOTION_PARAMETER_BLOCK *mpb, MOTION_CONTROL_BLOCK *mcb);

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
int jointSpeedAccCalculate(void);
int tcpSpeedCalculate_cmd(void);
int tcpSpeedCalculate_actual(void);

// ---- IO, state feedback and fault supervision ----
int checkForPosBackSpeedOverError(void);
int checkForRobotTypeError(void);
int checkForSoftLimitError(void);
int checkForExAxisSoftLimitError(void);
int checkForServoError(void);
int checkForServoComError(void);
int checkForServoCollisionAlarm(void);
int checkForSlaveComFaults(void);
int checkForExAxisError(void);

// ---- motion command planning ----
#include "motionctl/planning/jmcconveyor.h"
int softPLCIOProcess(HOW_OUTPUT_BUF *out, HOW_INPUT_BUF *in);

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
int motionRequestControl(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
int setupPendingMotion(MOTION_PARAMETER_BLOCK *mpb);
int doCompletion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
int instantiateMotionRequest(MOTION_PARAMETER_BLOCK *mpb);
int instantiateIdleState(MOTION_PARAMETER_BLOCK *mpb);
int instantiatePauseState(MOTION_PARAMETER_BLOCK *mpb);
int clearPauseState(MOTION_PARAMETER_BLOCK *mpb);
int monitorPendingMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);

#endif
