#ifndef ROBOTCTL_TM_SERVICES_H
#define ROBOTCTL_TM_SERVICES_H

// Services of neighbouring subsystems that the task manager calls and that
// publish no header of their own yet.

#include <stdint.h>

#include "basetools_types.h"
#include "exthal_types.h"

// Client link.
// Client link: start-up, queues, replies and the program-file record.
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "motionctl/iofault/jmcweldio.h"
#include "exthal/kxexhalDrvapp.h"
int UpdateCurLuaFileName(const char *name);
#include "cmdiface/clientlink/jcmmodbusslave.h"

// External-device HAL.
#include "peridrv/jdevtcpclient.h"
void CloseSocket(void);
int jtcGetRobotOpenStatePeriod(int *period);

// Lua application bindings.
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"
extern int ts_cmd_socket;

// Lua motion instructions.
int SetLuaState(uint8_t state);
int PointsOffsetFlagClear(void);

// Controller task modules.
int jtcWeldingReWeldModuleInit(void);
int jtcWeldingParamInit(void);
int jtcStatisticsTimeModuleInit(void);
int jtcSmartToolModuleInit(void);
int jtcControllerParamInit(void);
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
void jciStopStateUpdate(uint8_t stop);

// Lua runtime: registered variables and trajectory recording exchange.
void RegVarInit(void);
#include "cmdiface/luaruntime/kxcmdtpd.h"

// Controller task modules: welding supervision, device motion, smart tool,
// button box, function inputs and error-data recording.
typedef struct {
    uint8_t robotMode;
    uint8_t weldingArcState;
    uint8_t robotBreakDownState;
    uint8_t robotRunningState;
} WELDING_PROCESS_STATE;

void jtcWeldingSetArcState(uint8_t state);
int jtcStopDeviceMotion(int stopType);
int jtcResumeDeviceMotion(void);
void jtcWeldingClearWeldArcInterruptWarning(void);
int jtcGetPointVariales(const char *name, CARTPOSE *pose);
int jtcUpdataFlag(void);
#include "cmdiface/taskmodules/jtcerrordatasave.h"
void jtcSmartToolSetBtnState(const uint8_t *axleExtDI);
void jtcSmartToolGetDragWarningState(uint8_t *warning);
void jtcGetBtnBoxVersion(float *version);
void jtcWeldingBreakOffDetect(WELDING_PROCESS_STATE state);
void jtcWeldingDetectReWeldCI(uint8_t state);
void jtcWeldingDetectAbortReWeldCI(uint8_t state);
void jtcWeldingDetectReWeldExtDI(uint8_t reWeld, uint8_t abortWeld);
void jtcFuncDIDetect(void);
void jtcForceSensorDetectDragDI(uint8_t boxStart, uint8_t boxStop, uint8_t boxStartStop, uint8_t toolStart,
                                uint8_t toolStop, uint8_t toolStartStop);
void jtcBtnBoxRobotModeChangeDetect(uint8_t btn4, uint8_t btn6, uint8_t robotMode);

#endif
