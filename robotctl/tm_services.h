#ifndef ROBOTCTL_TM_SERVICES_H
#define ROBOTCTL_TM_SERVICES_H

// Services of neighbouring subsystems that the task manager calls: the
// headers of the modules that own them.

#include <stdint.h>

#include "basetools_types.h"
#include "exthal_types.h"

// Client link.
// Client link: start-up, queues, replies and the program-file record.
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "motionctl/iofault/jmcweldio.h"
#include "exthal/kxexhalDrvapp.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"

// External-device HAL.
#include "peridrv/jdevtcpclient.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"

// Lua application bindings.
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"

// Lua motion instructions.
#include "cmdiface/luamotion/kxcmdluamotion.h"

// Controller task modules.
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcstatisticstime.h"
#include "cmdiface/taskmodules/jtcbackgroundlua.h"

// Web frame tables.
#include "cmdiface/luaruntime/kxcmdwebdb.h"

// Services that the immediate commands and the 10 ms task cycle call.

// Motion command planning: jog stops.
#include "motionctl/planning/jmcadvancemath.h"

// Arc welding: switch the arc and wait for the arc-done input.
#include "motionctl/welding/jmcweldblock.h"

// Joint-torque compensation: the configured collision levels back.
#include "forcectl/torque/kxmccollision.h"

// External axes.
#include "motionctl/kinematics/jmcexaxisblock.h"


// Bus and external-device layers, safety board.
#include "ecathal/jhalgripper.h"
#include "exthal/kxexhalDrvapp.h"


// Client link: the stop flag that ends the Modbus waits.
#include "cmdiface/clientlink/kxcmdluamodbustcp.h"

// Lua runtime: registered variables and trajectory recording exchange.
#include "cmdiface/luaruntime/kxcmdluasettings.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"

// Controller task modules: welding supervision, device motion, smart tool,
// button box, function inputs and error-data recording.

#include "cmdiface/taskmodules/jtcerrordatasave.h"

#endif
