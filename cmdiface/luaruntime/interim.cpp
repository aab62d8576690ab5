// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(SetCollisionDetectionMethod)
LUA_BUILTIN_STANDIN(SetAnticollision)
LUA_BUILTIN_STANDIN(SetCollisionStrategy)
LUA_BUILTIN_STANDIN(SetStaticCollisionOnOff)
LUA_BUILTIN_STANDIN(SetPowerLimit)
LUA_BUILTIN_STANDIN(CustomCollisionDetectionStart)
LUA_BUILTIN_STANDIN(CustomCollisionDetectionEnd)
LUA_BUILTIN_STANDIN(SetJointStatusWordErrorStopMode)
LUA_BUILTIN_STANDIN(SetRobotTestTrigger)
LUA_BUILTIN_STANDIN(SetSafetyStopStrategy)
LUA_BUILTIN_STANDIN(SetSafetyStopSigMode)
LUA_BUILTIN_STANDIN(RobotEnable)
LUA_BUILTIN_STANDIN(RobotSingleJointEnable)
LUA_BUILTIN_STANDIN(RobotSingleJointDisable)
LUA_BUILTIN_STANDIN(Mode)
LUA_BUILTIN_STANDIN(SetLimitPositive)
LUA_BUILTIN_STANDIN(SetLimitNegative)
LUA_BUILTIN_STANDIN(SetSpeed)
LUA_BUILTIN_STANDIN(SetCustSpeedManualToAuto)
LUA_BUILTIN_STANDIN(GetCustSpeedManualToAuto)
LUA_BUILTIN_STANDIN(SetOaccScale)
LUA_BUILTIN_STANDIN(SetMaxCartVelAcc)
LUA_BUILTIN_STANDIN(SetDefaultVelAccRatio)
LUA_BUILTIN_STANDIN(SetMinVelAccRatio)
LUA_BUILTIN_STANDIN(GetMaxCartVelAcc)
LUA_BUILTIN_STANDIN(GetDefaultVelAccRatio)
LUA_BUILTIN_STANDIN(GetMinVelAccRatio)
LUA_BUILTIN_STANDIN(ResetStartUpDoneDO)
LUA_BUILTIN_STANDIN(SetAccFeedForwardRatio)
LUA_BUILTIN_STANDIN(SetDynFeedForwardRatio)
LUA_BUILTIN_STANDIN(SetVelFeedForwardRatio)
LUA_BUILTIN_STANDIN(SetReduceMode1Speed)
LUA_BUILTIN_STANDIN(SetReduceMode2Speed)
LUA_BUILTIN_STANDIN(SetSysVarValue)
LUA_BUILTIN_STANDIN(GetSysVarValue)
LUA_BUILTIN_STANDIN(SetRobotWorkHomePoint)
LUA_BUILTIN_STANDIN(GetRobotWorkHomePoint)
LUA_BUILTIN_STANDIN(SetModeAxleLEDColour)
LUA_BUILTIN_STANDIN(SetAxleLEDColour)
LUA_BUILTIN_STANDIN(RTDEFrameLoad)
LUA_BUILTIN_STANDIN(RTDEFrameUnload)
LUA_BUILTIN_STANDIN(SetLoadWeight)
LUA_BUILTIN_STANDIN(SetLoadCoord)
LUA_BUILTIN_STANDIN(SetPayload)
LUA_BUILTIN_STANDIN(GetPayload)
LUA_BUILTIN_STANDIN(GetToolData)
LUA_BUILTIN_STANDIN(GetWorkpieceData)
LUA_BUILTIN_STANDIN(GetLoadData)
LUA_BUILTIN_STANDIN(SetToolPoint)
LUA_BUILTIN_STANDIN(ComputeTool)
LUA_BUILTIN_STANDIN(SetTcp4RefPoint)
LUA_BUILTIN_STANDIN(ComputeTcp4)
LUA_BUILTIN_STANDIN(SetToolCoord)
LUA_BUILTIN_STANDIN(SetToolNum)
LUA_BUILTIN_STANDIN(SetToolList)
LUA_BUILTIN_STANDIN(RCMSetRefPoint)
LUA_BUILTIN_STANDIN(RCMCoordCalculate)
LUA_BUILTIN_STANDIN(RCMCoordClear)
LUA_BUILTIN_STANDIN(RCMEnable)
LUA_BUILTIN_STANDIN(ComputeToolCoordWithPoints)
LUA_BUILTIN_STANDIN(SetTPDParam)
LUA_BUILTIN_STANDIN(SetTPDStart)
LUA_BUILTIN_STANDIN(SetTPDStop)
LUA_BUILTIN_STANDIN(SetWebTPDStop)
LUA_BUILTIN_STANDIN(SetTPDDelete)
LUA_BUILTIN_STANDIN(MoveTPD)
LUA_BUILTIN_STANDIN(LoadTPD)
LUA_BUILTIN_STANDIN(GetTPDStartPose)
LUA_BUILTIN_STANDIN(SetDIFilterTime)
LUA_BUILTIN_STANDIN(SetAxleDIFilterTime)
LUA_BUILTIN_STANDIN(SetAIFilterTime)
LUA_BUILTIN_STANDIN(SetAxleAIFilterTime)
LUA_BUILTIN_STANDIN(SetToolBoxDIFilterTime)
LUA_BUILTIN_STANDIN(SetCTLStateQuery)
LUA_BUILTIN_STANDIN(SetCTLStateQueryParam)
LUA_BUILTIN_STANDIN(SetDOConfig)
LUA_BUILTIN_STANDIN(SetDIConfig)
LUA_BUILTIN_STANDIN(SetDIConfigLevel)
LUA_BUILTIN_STANDIN(SetDOConfigLevel)
LUA_BUILTIN_STANDIN(SetToolDOConfig)
LUA_BUILTIN_STANDIN(SetToolDIConfig)
LUA_BUILTIN_STANDIN(SetToolDIConfigLevel)
LUA_BUILTIN_STANDIN(SetToolDOConfigLevel)
LUA_BUILTIN_STANDIN(SetPluginDO)
LUA_BUILTIN_STANDIN(SetPluginDI)
LUA_BUILTIN_STANDIN(JointToTCF)
LUA_BUILTIN_STANDIN(JointTrsfToWorkPiece)
LUA_BUILTIN_STANDIN(TCFToJoint)
LUA_BUILTIN_STANDIN(ModifyTeachPoint)
LUA_BUILTIN_STANDIN(SetCFGValid)
LUA_BUILTIN_STANDIN(CheckCFG)
LUA_BUILTIN_STANDIN(DragTeachSwitch)
LUA_BUILTIN_STANDIN(SetPosCmdDoneRange)
LUA_BUILTIN_STANDIN(SetPosCmdDoneTime)
LUA_BUILTIN_STANDIN(SetSlowDownStopMode)
LUA_BUILTIN_STANDIN(SetSlowDownStopDccRatio)
LUA_BUILTIN_STANDIN(SetRobotInstallPos)
LUA_BUILTIN_STANDIN(SetRobotInstallAngle)
LUA_BUILTIN_STANDIN(GetRobotInstallAngle)
LUA_BUILTIN_STANDIN(FrictionCompensationOnOff)
LUA_BUILTIN_STANDIN(SetFrictionValue_level)
LUA_BUILTIN_STANDIN(SetFrictionValue_wall)
LUA_BUILTIN_STANDIN(SetFrictionValue_ceiling)
LUA_BUILTIN_STANDIN(SetFrictionValue_freedom)
LUA_BUILTIN_STANDIN(SetJointFrictionGain)
LUA_BUILTIN_STANDIN(RobotDHPointRecord)
LUA_BUILTIN_STANDIN(TrackerDHPointRecord)
LUA_BUILTIN_STANDIN(RobotDHCompute)
LUA_BUILTIN_STANDIN(SetDHCompensation)
LUA_BUILTIN_STANDIN(GetDHCompensation)
LUA_BUILTIN_STANDIN(SetDHCompenMode)
LUA_BUILTIN_STANDIN(AllParamCalibration)
LUA_BUILTIN_STANDIN(AllParamCheck)
LUA_BUILTIN_STANDIN(SetAllDHCompensation)
LUA_BUILTIN_STANDIN(RobotCoordTrans)
LUA_BUILTIN_STANDIN(Pause)
LUA_BUILTIN_STANDIN(Resume)
LUA_BUILTIN_STANDIN(RegisterVar)
LUA_BUILTIN_STANDIN(LoadDefaultProgConfig)
LUA_BUILTIN_STANDIN(SetVelReducePara)
LUA_BUILTIN_STANDIN(VelScaleToVelActual)
LUA_BUILTIN_STANDIN(GetDefaultTransVel)
LUA_BUILTIN_STANDIN(GetRobotCurJointsConfig)
LUA_BUILTIN_STANDIN(JointTrsfToToolCartTCF)
LUA_BUILTIN_STANDIN(ToolCartTCFTrsfToJoint)
LUA_BUILTIN_STANDIN(Stop)
LUA_BUILTIN_STANDIN(SetEncoderType)
LUA_BUILTIN_STANDIN(SetExTCPPoint)
LUA_BUILTIN_STANDIN(ComputeExTCF)
LUA_BUILTIN_STANDIN(SetExTCPToolPoint)
LUA_BUILTIN_STANDIN(ComputeToolExTCF)
LUA_BUILTIN_STANDIN(SetExToolCoord)
LUA_BUILTIN_STANDIN(SetExToolList)
LUA_BUILTIN_STANDIN(SetLaserPoint)
LUA_BUILTIN_STANDIN(ComputeLaserPoint)
LUA_BUILTIN_STANDIN(SetFocusCalibPoint)
LUA_BUILTIN_STANDIN(ComputeFocusCalib)
LUA_BUILTIN_STANDIN(FocusStart)
LUA_BUILTIN_STANDIN(FocusEnd)
LUA_BUILTIN_STANDIN(SetFocusPosition)
LUA_BUILTIN_STANDIN(TCPPlaneComputeNormal)
LUA_BUILTIN_STANDIN(TCPPlaneComputeXYZ)
LUA_BUILTIN_STANDIN(GetSearchPoint)
LUA_BUILTIN_STANDIN(SetWObjCoordPoint)
LUA_BUILTIN_STANDIN(ComputeWObjCoord)
LUA_BUILTIN_STANDIN(ComputeWObjCoordWithPoints)
LUA_BUILTIN_STANDIN(SetWObjCoord)
LUA_BUILTIN_STANDIN(SetWObjList)
LUA_BUILTIN_STANDIN(WorkPieceTrsfStart)
LUA_BUILTIN_STANDIN(WorkPieceTrsfEnd)
LUA_BUILTIN_STANDIN(ToolTrsfStart)
LUA_BUILTIN_STANDIN(ToolTrsfEnd)
LUA_BUILTIN_STANDIN(ComputeLaserOffset)
LUA_BUILTIN_STANDIN(SetLaserOffsetPoint)
LUA_BUILTIN_STANDIN(LoadIdentifyStartEnd)
LUA_BUILTIN_STANDIN(DragLockEnable)
LUA_BUILTIN_STANDIN(SetDragLockParam)
LUA_BUILTIN_STANDIN(TestCmdPointError)
LUA_BUILTIN_STANDIN(GetMotionNotDoneRecord)
LUA_BUILTIN_STANDIN(GetPLCCustVar)
LUA_BUILTIN_STANDIN(SetPLCCustVar)
// ---- end generated built-in stand-ins ----

#include <string.h>
#include "robotctl/tm_services.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"

uint8_t GetCTLQueryState(void) { return 0; }

// Stand-in until the selection binding is built: sampling off, no variables.
int GetCTLStateQueryParam(CTL_QUERY_PARAM *param)
{
    memset(param, 0, sizeof *param);
    return 0;
}

int GetRegisterVar(REG_VAR *var)
{
    memset(var, 0, sizeof *var);
    return 0;
}

void jciGetTPDRecordState(uint8_t *value) { *value = 0; }

void jciGetTPDRecordScale(uint8_t *value) { *value = 0; }

void jciTPDGetTPDException(uint8_t *value) { *value = 0; }

// ---- registered variables and trajectory recording exchange ----
// Not built yet: no registered variables, no preloaded trajectories, no
// recording request (0) and the published recording state goes nowhere.
void RegVarInit(void) {}

void jciTPDPreReadInit(void) {}

void jciTPDClearAlarm(void) {}

void jciGetTPDCmd(uint8_t *cmd) { *cmd = 0; }

void jciSetTPDRecordState(int) {}

void jciSetTPDRecordScale(int) {}
