// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

// Registers a run of Lua names through one macro and, below them, defines a group of welding
// functions that do no work. The two groups answer in opposite ways: a script that uses one of the
// Lua names gets an error, while a C++ caller of a welding function gets 0 or no result and simply
// carries on. Nothing here keeps state, so the welding functions need no order of calls and one
// call cannot change the answer of the next. The state getter is the only function that writes to
// its caller's memory.
LUA_BUILTIN_STANDIN(SetJointServoPara)
LUA_BUILTIN_STANDIN(SetRobotType)
LUA_BUILTIN_STANDIN(SetJointStiffnessType)
LUA_BUILTIN_STANDIN(SetEndDragBtnConfig)
LUA_BUILTIN_STANDIN(GetEndDragBtnConfig)
LUA_BUILTIN_STANDIN(GetMCVersion)
LUA_BUILTIN_STANDIN(GetSoftwareVersion)
LUA_BUILTIN_STANDIN(GetSlaveHardVersion)
LUA_BUILTIN_STANDIN(GetSlaveFirmVersion)
LUA_BUILTIN_STANDIN(GetSDKVersion)
LUA_BUILTIN_STANDIN(SetSysServoBootMode)
LUA_BUILTIN_STANDIN(SetGravityTeachVersionOnOff)
LUA_BUILTIN_STANDIN(SetRobotStateSamplePeriod)
LUA_BUILTIN_STANDIN(SetRobotRealtimeStateSamplePeriod)
LUA_BUILTIN_STANDIN(SlavePortErrCounterClear)
LUA_BUILTIN_STANDIN(SetTeachPendantType)
LUA_BUILTIN_STANDIN(SetEStopCtrlIOState)
LUA_BUILTIN_STANDIN(GetEStopCtrlIOState)
LUA_BUILTIN_STANDIN(SetRobotSingleJointZero)
LUA_BUILTIN_STANDIN(SetPowerOnEnable)
LUA_BUILTIN_STANDIN(SetPoseSyncStrategy)
LUA_BUILTIN_STANDIN(SetArcCirclePoseStrategy)
LUA_BUILTIN_STANDIN(SetRobotJointMaxAccValue)
LUA_BUILTIN_STANDIN(SetPowerOffDisable)
LUA_BUILTIN_STANDIN(MotionDoneAbnormalPrint)
LUA_BUILTIN_STANDIN(GetSlavePortErrCounter)
LUA_BUILTIN_STANDIN(SetQNXSystemTime)
LUA_BUILTIN_STANDIN(SetCtrlLogLevel)
LUA_BUILTIN_STANDIN(GetJointServoPara)
LUA_BUILTIN_STANDIN(GetCtrlLogLevel)
LUA_BUILTIN_STANDIN(WebAppUpgrade)
LUA_BUILTIN_STANDIN(SetEncoderUpgrade)
LUA_BUILTIN_STANDIN(GetEncoderVersion)
LUA_BUILTIN_STANDIN(SoftwareUpgrade)
LUA_BUILTIN_STANDIN(SetSoftwareUpgradeState)
LUA_BUILTIN_STANDIN(GetSSHKeygen)
LUA_BUILTIN_STANDIN(SetSSHScpCmd)
LUA_BUILTIN_STANDIN(ComputeFileMD5)
LUA_BUILTIN_STANDIN(GetControlBoxNetMacAddr)
LUA_BUILTIN_STANDIN(SetSafetyFirmUpgrade)
LUA_BUILTIN_STANDIN(GetSafetyBoardLog)
LUA_BUILTIN_STANDIN(GetSafetyFirmVersion)
LUA_BUILTIN_STANDIN(SetSafetyComMonitorStart)
LUA_BUILTIN_STANDIN(SetSafetyComMonitorStop)
LUA_BUILTIN_STANDIN(SetSafetyComMonitorClear)
LUA_BUILTIN_STANDIN(UpdateSystemKernelMsg)
LUA_BUILTIN_STANDIN(RbLogDownloadPrepare)
LUA_BUILTIN_STANDIN(AllDataSourceDownloadPrepare)
LUA_BUILTIN_STANDIN(DataPackageDownloadPrepare)
LUA_BUILTIN_STANDIN(GetRobotSN)
LUA_BUILTIN_STANDIN(ShutDownRobotOS)
LUA_BUILTIN_STANDIN(SetBtnBoxRobotModeChangePassward)
LUA_BUILTIN_STANDIN(GetBtnBoxRobotModeChangePassward)
LUA_BUILTIN_STANDIN(SetEcatConfigType)
LUA_BUILTIN_STANDIN(SlaveFileWrite)
LUA_BUILTIN_STANDIN(GetControllerIP)
LUA_BUILTIN_STANDIN(GetRobotStateSamplePeriod)
LUA_BUILTIN_STANDIN(GetRobotRealtimeStateSamplePeriod)
LUA_BUILTIN_STANDIN(GetTeachPendantType)
LUA_BUILTIN_STANDIN(GetJointMaxVelAcc)
LUA_BUILTIN_STANDIN(GetCartMaxVelAcc)
LUA_BUILTIN_STANDIN(SlaveFileRead)
LUA_BUILTIN_STANDIN(SlaveConfigInfoRead)
LUA_BUILTIN_STANDIN(SlaveGetChipType)
LUA_BUILTIN_STANDIN(SetRobotFCIMode)
LUA_BUILTIN_STANDIN(RCISetComParam)
LUA_BUILTIN_STANDIN(RCIGetComParam)
LUA_BUILTIN_STANDIN(RCISetBoardDeviceState)
LUA_BUILTIN_STANDIN(RCISetAxleLEDColour)
LUA_BUILTIN_STANDIN(RCIWriteToolInfo)
LUA_BUILTIN_STANDIN(RCIWriteFrameInfo)
LUA_BUILTIN_STANDIN(RCIWriteLoadInfo)
LUA_BUILTIN_STANDIN(RCISetToolFrameNoForPos)
LUA_BUILTIN_STANDIN(WeldingSetCheckArcInterruptionParam)
LUA_BUILTIN_STANDIN(WeldingGetCheckArcInterruptionParam)
LUA_BUILTIN_STANDIN(WeldingSetReWeldAfterBreakOffParam)
LUA_BUILTIN_STANDIN(WeldingGetReWeldAfterBreakOffParam)
LUA_BUILTIN_STANDIN(WeldingStartReWeldAfterBreakOff)
LUA_BUILTIN_STANDIN(WeldingAbortWeldAfterBreakOff)
LUA_BUILTIN_STANDIN(WeldingSetCurrentRelation)
LUA_BUILTIN_STANDIN(WeldingSetVoltageRelation)
LUA_BUILTIN_STANDIN(WeldingGetCurrentRelation)
LUA_BUILTIN_STANDIN(WeldingGetVoltageRelation)
LUA_BUILTIN_STANDIN(WeldingSetCurrent)
LUA_BUILTIN_STANDIN(WeldingSetVoltage)
LUA_BUILTIN_STANDIN(WeldingSetProcessParam)
LUA_BUILTIN_STANDIN(WeldingGetProcessParam)
LUA_BUILTIN_STANDIN(SegWeldParam)
// ---- end generated built-in stand-ins ----

int jtcWeldingParamInit(void) { return 0; }

// There is nothing to set up, so the result is 0 however often it is called, and a caller that
// tests for failure goes on.
int jtcWeldingReWeldModuleInit(void) { return 0; }

// ---- getters read by the state writers of the client link ----
// No weld break-off yet: it answers zeros.
#include <string.h>

#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "robotctl/tm_services.h"

// The caller owns the struct and must pass a valid pointer, because it is written without a test.
int jtcWeldingGetWeldBreakOffState(WELDING_BREAK_OFF_STATE *state)
{
    // The size follows the struct type, so a field added later is cleared as well. The clear also
    // covers padding, so nothing left over from the caller's memory remains in the answer.
    memset(state, 0, sizeof *state);
    return 0;
}

// The parameter has no name because its value is dropped; the signature is what callers compile
// and link against.
void jtcWeldingSetArcState(uint8_t) {}

// No warning is held here, so a call before a weld or a repeated call has no effect.
void jtcWeldingClearWeldArcInterruptWarning(void) {}

// The process state is dropped, so no sequence of calls here makes jtcWeldingGetWeldBreakOffState
// report anything but zeros.
void jtcWeldingBreakOffDetect(WELDING_PROCESS_STATE) {}

// The level is not stored, so a change from 0 to 1 goes unnoticed and no re-weld is started from
// here.
void jtcWeldingDetectReWeldCI(uint8_t) {}

// Like the re-weld input above, it keeps no earlier level and does not call
// jtcWeldingAbortReWeldAfterBreakOff.
void jtcWeldingDetectAbortReWeldCI(uint8_t) {}

// Both arguments are dropped, so the order in which a caller passes them has no effect here.
void jtcWeldingDetectReWeldExtDI(uint8_t, uint8_t) {}

// Stand-ins until the re-weld module is built: no break-off waits.
int jtcWeldingStartReWeldAfterBreakOff(void) { return 0; }

// Answers 0 just as the start does, so the result does not tell a caller whether there was a weld
// to abort.
int jtcWeldingAbortReWeldAfterBreakOff(void) { return 0; }
