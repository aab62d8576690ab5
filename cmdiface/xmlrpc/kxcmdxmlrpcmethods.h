#ifndef CMDIFACE_XMLRPC_KXCMDXMLRPCMETHODS_H
#define CMDIFACE_XMLRPC_KXCMDXMLRPCMETHODS_H

// The methods of the server on port 20003, in registration order. Each one
// is served by the handler "xmlrpc_" followed by its name.

#include <xmlrpc-c/base.h>

#define XMLRPC_METHOD_NAMES(X) \
    X(GetSDKVersion) X(GetSoftwareVersion) X(GetSlaveHardVersion) X(GetSlaveFirmVersion) \
    X(GetControllerIP) X(GetSSHKeygen) X(SetSSHScpCmd) X(SoftwareUpgrade) \
    X(ComputeFileMD5) X(DragTeachSwitch) X(IsInDragTeach) X(MoveJ) \
    X(MoveL) X(MoveC) X(Circle) X(NewSpiral) \
    X(StartJOG) X(StopJOG) X(ImmStopJOG) X(ServoMoveStart) \
    X(ServoMoveEnd) X(ServoJ) X(ServoCart) X(ServoJTStart) \
    X(ServoJT) X(ServoJTEnd) X(MoveCart) X(SplineStart) \
    X(SplinePTP) X(SplineEnd) X(NewSplineStart) X(NewSplinePoint) \
    X(NewSplineEnd) X(StopMotion) X(PointsOffsetEnable) X(PointsOffsetDisable) \
    X(LoadTPD) X(MoveTPD) X(GetTPDStartPose) X(MoveAOStart) \
    X(MoveAOStop) X(MoveToolAOStart) X(MoveToolAOStop) X(AngularSpeedStart) \
    X(AngularSpeedEnd) X(SingularAvoidStart) X(SingularAvoidEnd) X(PtpFIRPlanningStart) \
    X(PtpFIRPlanningEnd) X(LinArcFIRPlanningStart) X(LinArcFIRPlanningEnd) X(AccSmoothStart) \
    X(AccSmoothEnd) X(SetDO) X(SetToolDO) X(GetDI) \
    X(GetToolDI) X(SetAO) X(SetToolAO) X(GetAI) \
    X(GetToolAI) X(WaitDI) X(WaitToolDI) X(WaitMultiDI) \
    X(WaitAI) X(WaitToolAI) X(WaitMs) X(SetOutputResetCtlBoxDO) \
    X(SetOutputResetCtlBoxAO) X(SetOutputResetAxleDO) X(SetOutputResetAxleAO) X(SetOutputResetExtDO) \
    X(SetOutputResetExtAO) X(SetOutputResetSmartToolDO) X(SetAnticollision) X(SetCollisionStrategy) \
    X(SetCollisionDetectionMethod) X(SetStaticCollisionOnOff) X(SetPowerLimit) X(CustomCollisionDetectionStart) \
    X(CustomCollisionDetectionEnd) X(RobotEnable) X(Mode) X(SetLimitPositive) \
    X(SetLimitNegative) X(ResetAllError) X(SetSpeed) X(Pause) \
    X(Resume) X(SetSysVarValue) X(SetLoadWeight) X(SetLoadCoord) \
    X(SetToolCoord) X(SetToolList) X(ToolTrsfStart) X(ToolTrsfEnd) \
    X(SetExToolCoord) X(SetExToolList) X(SetWObjCoord) X(SetWObjList) \
    X(SetTPDParam) X(SetTPDStart) X(SetWebTPDStop) X(SetTPDDelete) \
    X(SetRobotInstallPos) X(SetRobotInstallAngle) X(LoadDefaultProgConfig) X(FrictionCompensationOnOff) \
    X(SetFrictionValue_level) X(SetFrictionValue_wall) X(SetFrictionValue_ceiling) X(SetFrictionValue_freedom) \
    X(GetDHCompensation) X(sleep_ms) X(SetToolPoint) X(ComputeTool) \
    X(SetTcp4RefPoint) X(ComputeTcp4) X(SetExTCPPoint) X(ComputeExTCF) \
    X(SetWObjCoordPoint) X(ComputeWObjCoord) X(SetOaccScale) X(JointOverSpeedProtectStart) \
    X(JointOverSpeedProtectEnd) X(SetRobotRealtimeStateSamplePeriod) X(GetRobotRealtimeStateSamplePeriod) X(SlaveFileWrite) \
    X(SetSysServoBootMode) X(ComputeToolCoordWithPoints) X(ComputeWObjCoordWithPoints) X(GetRobotInstallAngle) \
    X(GetSysVarValue) X(GetActualJointPosDegree) X(GetActualJointPosRadian) X(GetActualJointSpeedsDegree) \
    X(GetActualJointSpeedsRadian) X(GetTargetTCPCompositeSpeed) X(GetActualTCPCompositeSpeed) X(GetTargetTCPSpeed) \
    X(GetActualTCPSpeed) X(GetActualTCPPose) X(GetActualTCPNum) X(GetActualWObjNum) \
    X(GetActualToolFlangePose) X(GetInverseKin) X(GetInverseKinRef) X(GetInverseKinHasSolution) \
    X(GetForwardKin) X(GetJointTorques) X(GetTargetPayload) X(GetTargetPayloadCog) \
    X(GetTargetTCPPose) X(GetTCPOffset) X(GetWObjOffset) X(GetJointSoftLimitDeg) \
    X(GetSystemClock) X(GetRobotCurJointsConfig) X(GetDefaultTransVel) X(GetRobotMotionDone) \
    X(GetRobotErrorCode) X(GetRobotTeachingPoint) X(GetMotionQueueLength) X(ActGripper) \
    X(MoveGripper) X(SetGripperConfig) X(GetGripperConfig) X(GetGripperMotionDone) \
    X(GetGripperCurPosition) X(GetGripperCurSpeed) X(GetGripperCurCurrent) X(GetGripperTemp) \
    X(GetGripperVoltage) X(ComputePrePick) X(ComputePostPick) X(SetExDevProtocol) \
    X(GetExDevProtocol) X(ModbusRegRead) X(ModbusRegGetData) X(ModbusRegWrite) \
    X(ExtDevSetUDPComParam) X(ExtDevGetUDPComParam) X(ExtDevLoadUDPDriver) X(ExtDevUnloadUDPDriver) \
    X(ExtAxisParamConfig) X(GetExAxisDriverConfig) X(SetRobotPosToAxis) X(SetAxisDHParaConfig) \
    X(ExtAxisSetRefPoint) X(ExtAxisComputeECoordSys) X(ExtAxisActiveECoordSys) X(SetRefPointInExAxisEnd) \
    X(PositionorSetRefPoint) X(PositionorComputeECoordSys) X(ExtAxisServoOn) X(ExtAxisSetHoming) \
    X(ExtAxisMoveJ) X(ExtAxisStartJog) X(ExtAxisGetStatus) X(ExtDevUDPClientComReset) \
    X(ExtDevUDPClientComClose) X(TractorEnable) X(TractorHoming) X(TractorMoveL) \
    X(TractorMoveC) X(LaserSensorRecord) X(LaserTrackingLaserOn) X(LaserTrackingLaserOff) \
    X(LaserTrackingTrackOn) X(LaserTrackingTrackOff) X(LaserTrackingSearchStart) X(LaserTrackingSearchStop) \
    X(AxleSensorConfig) X(AxleSensorConfigGet) X(AxleSensorActivate) X(AxleSensorRegWrite) \
    X(SetAuxDO) X(SetAuxAO) X(SetAuxDIFilterTime) X(SetAuxAIFilterTime) \
    X(WaitAuxDI) X(WaitAuxAI) X(GetAuxDI) X(GetAuxAI) \
    X(AuxServoSetParam) X(AuxServoGetParam) X(AuxServoEnable) X(AuxServoSetControlMode) \
    X(AuxServoSetTargetPos) X(AuxServoSetTargetSpeed) X(AuxServoSetTargetTorque) X(AuxServoHoming) \
    X(AuxServoClearError) X(AuxServoGetStatus) X(AuxServoSetStatusID) X(AuxServoSetAcc) \
    X(AuxServoSetEmergencyStopAcc) X(AuxServoGetAcc) X(AuxServoGetEmergencyStopAcc) X(GetAxleCommunicationParam) \
    X(SetAxleCommunicationParam) X(SetAxleFileType) X(SetAxleLuaEnable) X(SetRecoverAxleLuaErr) \
    X(GetAxleLuaEnableStatus) X(SetAxleLuaEnableDeviceType) X(GetAxleLuaEnableDeviceType) X(GetAxleLuaEnableDevice) \
    X(SetAxleLuaGripperFunc) X(GetAxleLuaGripperFunc) X(SetCtrlOpenLUAName) X(GetCtrlOpenLUAName) \
    X(LoadCtrlOpenLUA) X(UnloadCtrlOpenLUA) X(SetCtrlOpenLUAErrCode) X(FT_Activate) \
    X(FT_SetRCS) X(FT_SetConfig) X(FT_GetConfig) X(FT_SetZero) \
    X(FT_PdIdenRecord) X(FT_PdIdenCompute) X(FT_PdCogIdenRecord) X(FT_PdCogIdenCompute) \
    X(FT_GetForceTorqueRCS) X(FT_GetForceTorqueOrigin) X(FT_Guard) X(FT_Control) \
    X(FT_SpiralSearch) X(FT_RotInsertion) X(FT_LinInsertion) X(FT_FindSurface) \
    X(FT_CalCenterStart) X(FT_CalCenterEnd) X(FT_ComplianceStart) X(FT_ComplianceStop) \
    X(EndForceDragControl) X(SetForceSensorDragAutoFlag) X(ForceAndJointImpedanceStartStop) X(GetForceAndTorqueDragState) \
    X(SetForceSensorPayload) X(SetForceSensorPayloadCog) X(GetForceSensorPayload) X(GetForceSensorPayloadCog) \
    X(ForceSensorSetSaveDataFlag) X(ForceSensorComputeLoad) X(ProgramLoad) X(GetLoadedProgram) \
    X(GetCurrentLine) X(ProgramRun) X(ProgramPause) X(ProgramResume) \
    X(ProgramStop) X(GetProgramState) X(LoadIdentifyDynFilterInit) X(LoadIdentifyDynVarInit) \
    X(LoadIdentifyMain) X(LoadIdentifyGetResult) X(ConveyorStartEnd) X(ConveyorPointIORecord) \
    X(ConveyorPointARecord) X(ConveyorRefPointRecord) X(ConveyorPointBRecord) X(ConveyorIODetect) \
    X(ConveyorGetTrackData) X(ConveyorTrackStart) X(ConveyorTrackEnd) X(ConveyorSetParam) \
    X(ConveyorComDetect) X(ConveyorComDetectTrigger) X(ConveyorCatchPointComp) X(ConveyorTrackMoveL) \
    X(LoadTrajectoryJ) X(MoveTrajectoryJ) X(LoadTrajectoryLA) X(MoveTrajectoryLA) \
    X(GetTrajectoryStartPose) X(GetTrajectoryPointNum) X(SetTrajectoryJSpeed) X(SetTrajectoryJForceFx) \
    X(SetTrajectoryJForceFy) X(SetTrajectoryJForceFz) X(SetTrajectoryJTorqueTx) X(SetTrajectoryJTorqueTy) \
    X(SetTrajectoryJTorqueTz) X(SetTrajectoryJForceTorque) X(PointTableUpload) X(PointTableDownload) \
    X(PointTableSwitch) X(PointTableUpdateLua) X(ARCStart) X(ARCEnd) \
    X(WeldingSetCurrentRelation) X(WeldingSetVoltageRelation) X(WeldingGetCurrentRelation) X(WeldingGetVoltageRelation) \
    X(WeldingSetCurrent) X(WeldingSetVoltage) X(WeaveSetPara) X(WeaveOnlineSetPara) \
    X(WeaveStart) X(WeaveEnd) X(WeaveChangeStart) X(WeaveChangeEnd) \
    X(SetForwardWireFeed) X(SetReverseWireFeed) X(SetAspirated) X(GetSegWeldDisDir) \
    X(WireSearchStart) X(WireSearchEnd) X(GetWireSearchOffset) X(WireSearchWait) \
    X(SetPointToDatabase) X(ArcWeldTraceControl) X(ArcWeldTraceExtAIChannelConfig) X(ArcWeldTraceReplayStart) \
    X(ArcWeldTraceReplayEnd) X(MultilayerOffsetTrsfToBase) X(GetSegmentWeldPoint) X(WeldingSetProcessParam) \
    X(WeldingGetProcessParam) X(SetWireSearchExtDIONum) X(SetWeldMachineCtrlModeExtDoNum) X(SetWeldMachineCtrlMode) \
    X(WeldingSetCheckArcInterruptionParam) X(WeldingGetCheckArcInterruptionParam) X(WeldingSetReWeldAfterBreakOffParam) X(WeldingGetReWeldAfterBreakOffParam) \
    X(WeldingStartReWeldAfterBreakOff) X(WeldingAbortWeldAfterBreakOff) X(WeaveStartSim) X(WeaveEndSim) \
    X(WeaveInspectStart) X(WeaveInspectEnd) X(SetAirControlExtDoNum) X(SetArcStartExtDoNum) \
    X(SetWireReverseFeedExtDoNum) X(SetWireForwardFeedExtDoNum) X(SetArcDoneExtDiNum) X(SetWeldReadyExtDiNum) \
    X(SetExtDIWeldBreakOffRecover) X(FileUpload) X(FileDownload) X(FileDelete) \
    X(LuaUpLoadUpdate) X(LuaDownLoadPrepare) X(GetLuaList) X(RbLogDownloadPrepare) \
    X(AllDataSourceDownloadPrepare) X(DataPackageDownloadPrepare) X(GetRobotSN) X(ShutDownRobotOS)

constexpr int kXmlrpcMethodCount = 392;

#define XMLRPC_DECLARE_HANDLER(name) \
    xmlrpc_value *xmlrpc_##name(xmlrpc_env *env, xmlrpc_value *params, void *serverInfo, void *callInfo);
XMLRPC_METHOD_NAMES(XMLRPC_DECLARE_HANDLER)
#undef XMLRPC_DECLARE_HANDLER

// The stop of all motion and programs (StopMotion, ProgramStop); method
// names the handler in the timing line. 0, or -1 when the stop request fails.
int XmlrpcStopAllMotion(const char *method);
// Empties the instant and the sequential command queues, each under its own
// mutex, one after the other, answering every record removed
// (DropQueuedCommands); the sequential-instant queue is left alone.
void XmlrpcClearCommandQueues(void);
// Waits, a second at most, until the task cycle has taken the program-stop
// requests; withdraws those it has not taken by then. Whether it took them.
bool XmlrpcAwaitStopRequests(void);

#endif
