// The device API: every forwarder has its target's type (same arguments in
// the same order, same result), checked at compile time for the whole table;
// and a few forwarders called beside their targets.

#include <gtest/gtest.h>
#include <string.h>

#include <type_traits>

#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/tests/cncbridge_sim.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdevfuncsafetycom.h"
#include "peridrv/jdevfuncsafetydata.h"
#include "peridrv/jdevfuncsafetyservice.h"
#include "peridrv/jdevlaserdriver.h"
#include "peridrv/jdevlaserscript.h"
#include "peridrv/jdevopenlua.h"
#include "peridrv/jdevpolishdriver.h"
#include "peridrv/jdevtorquesys.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevvisionsensor.h"
#include "test_root.h"

namespace {

// SAME: the forwarder's type is the target's. BY_VALUE: the same, and the
// record (first argument) travels by value. NO_RESULT: the target's
// arguments, but the forwarder returns nothing.
#define DEVICE_API_ROWS(X) \
    X(SAME, jexhAuxServoModuleInit, jdevAuxServoModuleInit) \
    X(BY_VALUE, jexhAuxServoSetParam, jdevAuxServoSetParam) \
    X(SAME, jexhAuxServoGetParam, jdevAuxServoGetParam) \
    X(SAME, jexhAuxServoEnable, jdevAuxServoEnable) \
    X(SAME, jexhAuxServoSetControlMode, jdevAuxServoSetControlMode) \
    X(SAME, jexhAuxServoSetTargetPos, jdevAuxServoSetTargetPos) \
    X(SAME, jexhAuxServoSetTargetSpeed, jdevAuxServoSetTargetSpeed) \
    X(SAME, jexhAuxServoSetTargetTorque, jdevAuxServoSetTargetTorque) \
    X(SAME, jexhAuxServoHoming, jdevAuxServoHoming) \
    X(SAME, jexhAuxServoClearError, jdevAuxServoClearError) \
    X(SAME, jexhAuxServoSetStatusID, jdevAuxServoSetStatusID) \
    X(SAME, jexhAuxServoGetStatus, jdevAuxServoGetStatus) \
    X(SAME, jexhAuxServoStatusUpdate, jdevAuxServoStatusUpdate) \
    X(SAME, jexhAuxServoGetStatusWithId, jdevAuxServoGetStatusWithId) \
    X(SAME, jexhAuxServoSetAcc, jdevAuxServoSetAcc) \
    X(SAME, jexhAuxServoSetEmergencyStopAcc, jdevAuxServoSetEmergencyStopAcc) \
    X(SAME, jexhAuxServoGetAcc, jdevAuxServoGetAcc) \
    X(SAME, jexhAuxServoGetEmergencyStopAcc, jdevAuxServoGetEmergencyStopAcc) \
    X(SAME, jexhAuxServoSetEmergencyStop, jdevAuxServoSetEmergencyStop) \
    X(SAME, jexhAuxServoStop, jdevAuxServoStop) \
    X(SAME, jexhAuxServoResume, jdevAuxServoResume) \
    X(SAME, jexhAuxSetResumeState, jdevAuxSetResumeState) \
    X(SAME, jfsSetTargetJointPos, jdevSetTargetJointPos) \
    X(SAME, jfsSetActualJointPos, jdevSetActualJointPos) \
    X(SAME, jfsSetRobotMode, jdevSetRobotMode) \
    X(SAME, jfsSetRobotState, jdevSetRobotState) \
    X(SAME, jfsSetRobotToolNo, jdevSetRobotToolNo) \
    X(SAME, jfsSetRobotTCPFramePose, jdevSetRobotTCPFramePose) \
    X(SAME, jfsSetHighSpeedEncoderValue, jdevSetHighSpeedEncoderValue) \
    X(SAME, jfsSetLowSpeedEncoderValue, jdevSetLowSpeedEncoderValue) \
    X(SAME, jfsSetActualJointTorque, jdevSetActualJointTorque) \
    X(SAME, jfsSetDigitalInput1, jdevSetDigitalInput1) \
    X(SAME, jfsSetDigitalInput2, jdevSetDigitalInput2) \
    X(SAME, jfsSetEcatSlavePdoCntID, jdevSetEcatSlavePdoCntID) \
    X(SAME, jfsSetEcatSlavePdoCntCRC, jdevSetEcatSlavePdoCntCRC) \
    X(SAME, jfsGetRobotSafetyAlarmCode, jdevGetRobotSafetyAlarmCode) \
    X(SAME, jfsSetRobotType, jdevSetRobotType) \
    X(SAME, jfsSetRobotDHCmpst, jdevSetRobotDHCmpst) \
    X(SAME, jfsSetPayLoad, jdevSetPayLoad) \
    X(SAME, jfsSetJointColliDetectFactor, jdevSetJointColliDetectFactor) \
    X(SAME, jfsSetJointColliDetectLevel, jdevSetJointColliDetectLevel) \
    X(SAME, jfsSetJointColliDetectMethod, jdevSetJointColliDetectMethod) \
    X(SAME, jfsSetJointColliDetectTime, jdevSetJointColliDetectTime) \
    X(SAME, jfsSetRobotSafetyStatus, jdevSetRobotSafetyStatus) \
    X(SAME, jfsSetSafetyPlaneOnOff, jdevSetSafetyPlaneOnOff) \
    X(SAME, jfsSetSafetyPlaneParam, jdevSetSafetyPlaneParam) \
    X(SAME, jfsSetTCPOverSpeedDetectOnOff, jdevSetTCPOverSpeedDetectOnOff) \
    X(SAME, jfsSetTCPSafetySpeedLimit, jdevSetTCPSafetySpeedLimit) \
    X(SAME, jfsSetRobotInstallAngle, jdevSetRobotInstallAngle) \
    X(SAME, jfsSetRobotJointFrictionLevel, jdevSetRobotJointFrictionLevel) \
    X(SAME, jfsSetRobotJointFrictionCmpstOnOff, jdevSetRobotJointFrictionCmpstOnOff) \
    X(SAME, jfsSetRobotJointPosiSoftLimit, jdevSetRobotJointPosiSoftLimit) \
    X(SAME, jfsSetRobotJointNegaSoftLimit, jdevSetRobotJointNegaSoftLimit) \
    X(SAME, jfsResetRobotSafetyAlarmCode, jdevResetRobotSafetyAlarmCode) \
    X(SAME, jfsSetToolDirectionOnOff, jdevSetToolDirectionOnOff) \
    X(SAME, jfsSetToolDirectionParam, jdevSetToolDirectionParam) \
    X(SAME, jfsSetMomentumPowerOnOff, jdevSetMomentumPowerOnOff) \
    X(SAME, jfsSetMomentumPowerParam, jdevSetMomentumPowerParam) \
    X(SAME, jexhFuncSafetyCommThreadCreate, jdevFuncSafetyCommThreadCreate) \
    X(SAME, jexhFuncSafetyCommThreadDestroy, jdevFuncSafetyCommThreadDestroy) \
    X(SAME, jexhSafetyBoardFirmUpgrade, jdevSafetyBoardFirmUpgrade) \
    X(SAME, jexhGetSafetyBoardLog, jdevGetSafetyBoardLog) \
    X(SAME, jexhGetSafetyFirmVersion, jdevGetSafetyFirmVersion) \
    X(SAME, jexhSetSafetyComMonitorStart, jdevSetSafetyComMonitorStart) \
    X(SAME, jexhSetSafetyComMonitorStop, jdevSetSafetyComMonitorStop) \
    X(SAME, jexhSetSafetyComMonitorClear, jdevSetSafetyComMonitorClear) \
    X(SAME, jexhGetSafetyComPkgCount, jdevGetSafetyComPkgCount) \
    X(SAME, jexhLaserTrackingLaserControl, jdevLaserTrackingLaserControl) \
    X(SAME, jexhLaserTrackingTrackControl, jdevLaserTrackingTrackControl) \
    X(SAME, jexhLaserTrackingSearchControl, jdevLaserTrackingSearchControl) \
    X(SAME, jexhGetWeldPos, jdevGetWeldPos) \
    X(SAME, jexhGetCameraStatus, jdevGetCameraStatus) \
    X(SAME, jexhGetWeldConfig, jdevGetWeldConfig) \
    X(SAME, jexhMakeDataPacket, jdevMakeDataPacket) \
    X(SAME, jexhParseDataPacket, jdevParseDataPacket) \
    X(SAME, jexhCreateConnection, jdevCreateConnection) \
    X(SAME, jexhTcpIpDriverCreate, jdevTcpIpDriverCreate) \
    X(SAME, jexhTcpIpDriverDelete, jdevTcpIpDriverDelete) \
    X(SAME, jexhCloseTcpIpSocket, jdevCloseTcpIpSocket) \
    X(SAME, jexhGetLTSConnectionState, jdevGetLTSConnectionState) \
    X(SAME, jexhSetLTSConnectionState, jdevSetLTSConnectionState) \
    X(SAME, jexhGetLaserSensorProtocolID, jdevGetLaserSensorProtocolID) \
    X(SAME, jexhGetVSConnectionState, jdevGetVSConnectionState) \
    X(SAME, jexhSetVSConnectionState, jdevSetVSConnectionState) \
    X(SAME, jexhCloseVSConSocket, jdevCloseVSConSocket) \
    X(SAME, jexhParseVSData, jdevParseVSData) \
    X(SAME, jexhvsCameraTrigger, jdevvsCameraTrigger) \
    X(BY_VALUE, jexhTorqueSysCmdMakePkg, jdevTorqueSysCmdMakePkg) \
    X(SAME, jexhGetTorqueSysState, jdevGetTorqueSysState) \
    X(SAME, jexhTorqueSysStateThreadCreate, jdevTorqueSysStateThreadCreate) \
    X(SAME, jexhTorqueSysStateThreadCancel, jdevTorqueSysStateThreadCancel) \
    X(SAME, jexhCloseTorqueSysStateSocket, jdevCloseTorqueSysStateSocket) \
    X(SAME, jexhGetLTSErrorState, jdevGetLTSErrorState) \
    X(SAME, jexhCtrlOpenLuaInit, jdevCtrlOpenLuaInit) \
    X(SAME, jexhSetCtrlOpenLUAName, jdevSetCtrlOpenLUAName) \
    X(SAME, jexhGetCtrlOpenLUAName, jdevGetCtrlOpenLUAName) \
    X(SAME, jexhLoadCtrlOpenLUA, jdevLoadCtrlOpenLUA) \
    X(SAME, jexhUnloadCtrlOpenLUA, jdevUnloadCtrlOpenLUA) \
    X(SAME, jexhSetCtrlOpenLUAErrCode, jdevSetCtrlOpenLUAErrCode) \
    X(SAME, jexhGetCtrlOpenLUAErrCode, jdevGetCtrlOpenLUAErrCode) \
    X(SAME, jexhGetCtrlOpenLUARunState, jdevGetCtrlOpenLUARunState) \
    X(SAME, jexhPolishingDeviceEnable, jdevPolishingDeviceEnable) \
    X(SAME, jexhPolishingClearError, jdevPolishingClearError) \
    X(SAME, jexhPolishingTorqueSensorReset, jdevPolishingTorqueSensorReset) \
    X(SAME, jexhPolishingSetTargetVelocity, jdevPolishingSetTargetVelocity) \
    X(SAME, jexhPolishingSetTargetTorque, jdevPolishingSetTargetTorque) \
    X(SAME, jexhPolishingSetTargetPosition, jdevPolishingSetTargetPosition) \
    X(SAME, jexhPolishingSetOperationMode, jdevPolishingSetOperationMode) \
    X(SAME, jexhGetPolishStatusWord, jdevGetPolishStatusWord) \
    X(SAME, jexhGetPolishActualVel, jdevGetPolishActualVel) \
    X(SAME, jexhGetPolishActualTorque, jdevGetPolishActualTorque) \
    X(SAME, jexhGetPolishTemperature, jdevGetPolishTemperature) \
    X(SAME, jexhGetPolishActualPos, jdevGetPolishActualPos) \
    X(SAME, jexhGetPolishErrorCode, jdevGetPolishErrorCode) \
    X(SAME, jexhGetPolishOperationMode, jdevGetPolishOperationMode) \
    X(SAME, jexhReConnectPolishModbusTCP, jdevReConnectPolishModbusTCP) \
    X(SAME, jexhPolishingGetDeviceState, jdevPolishingGetDeviceState) \
    X(SAME, jexhPolishResetWarningState, jdevPolishResetWarningState) \
    X(SAME, jexhPolishingSetTargetTouchForce, jdevPolishingSetTargetTouchForce) \
    X(SAME, jexhPolishingSetTargetTouchTime, jdevPolishingSetTargetTouchTime) \
    X(SAME, jexhPolishingSetWorkPieceWeight, jdevPolishingSetWorkPieceWeight) \
    X(SAME, jexhGetPolishCtrlState, jdevGetPolishCtrlState) \
    X(SAME, jexhSetPolishRealtimeState, jdevSetPolishRealtimeState) \
    X(SAME, jmtGetAuxServoPos, jdevGetAuxServoPos) \
    X(SAME, jmtGetAuxServoStatus, jdevGetAuxServoStatus) \
    X(SAME, jmtGetAuxServoHomeStatus, jdevGetAuxServoHomeStatus) \
    X(SAME, jmtGetAuxServoHomeParam, jdevGetAuxServoHomeParam) \
    X(SAME, jmtGetAuxErrorCode, jdevGetAuxErrorCode) \
    X(SAME, jmtGetAuxDin, jdevGetAuxDin) \
    X(SAME, jmtGetAuxAin, jdevGetAuxAin) \
    X(SAME, jmtGetAuxActualVoltage, jdevGetAuxActualVoltage) \
    X(SAME, jmtGetAuxActualCurrent, jdevGetAuxActualCurrent) \
    X(SAME, jmtSetAuxServoControl, jdevSetAuxServoControl) \
    X(SAME, jmtSetAuxServoPos, jdevSetAuxServoPos) \
    X(SAME, jmtSetAuxServoHomeControl, jdevSetAuxServoHomeControl) \
    X(SAME, jmtSetAuxServoHomeParam, jdevSetAuxServoHomeParam) \
    X(SAME, jmtSetAuxServoActivationStatus, jdevSetAuxServoActivationStatus) \
    X(SAME, jmtSetAuxDout, jdevSetAuxDout) \
    X(SAME, jmtSetAuxAout, jdevSetAuxAout) \
    X(SAME, jmtSetAuxVoltage, jdevSetAuxVoltage) \
    X(SAME, jmtSetAuxCurrent, jdevSetAuxCurrent) \
    X(SAME, jexhSetUDPClientComParam, jdevSetUDPClientComParam) \
    X(SAME, jexhGetUDPClientComParam, jdevGetUDPClientComParam) \
    X(SAME, jexhLoadUDPDriver, jdevLoadUDPDriver) \
    X(SAME, jexhUnloadUDPDriver, jdevUnloadUDPDriver) \
    X(SAME, jexhGetUDPClientComState, jdevGetUDPClientComState) \
    X(SAME, jexhGetUDPDriverState, jdevGetUDPDriverState) \
    X(SAME, jexhUDPClientComReset, jdevUDPClientComReset) \
    X(SAME, jexhUDPClientComClose, jdevUDPClientComClose) \
    X(NO_RESULT, jexhCNCGetStatus, jcmGetCNCStatus) \
    X(SAME, jexhCNCSetOpt, jcmCNCSetOpt) \
    X(SAME, jexhCNCSetEmerg, jcmCNCSetEmerg) \
    X(SAME, jexhCNCSetDoor, jcmCNCSetDoor) \
    X(SAME, jexhCNCSetChuck, jcmCNCSetChuck) \
    X(SAME, jexhCNCGetmanufacturer, jcmCNCGetmanufacturer)

// Checks the forwarding layer in two ways. At compile time the table above is expanded into one
// static_assert per row, where the row's kind picks the rule that compares the forwarder's
// function type with its target's. At run time two tests call some forwarders, since matching
// types say nothing about what a body does. The templates here take function types apart for those
// rules. This one yields the first parameter's type; its general form has no body, so a type that
// does not fit the specialisation below stops the build.
template <typename F>
struct FirstArg;
// Matches a function type with at least one parameter; for void(X, int) the type is X. A function
// without parameters does not match, which is no trouble for SAME rows, because ByValue is the one
// rule that asks for the first argument.
template <typename R, typename A, typename... Rest>
struct FirstArg<R(A, Rest...)> {
    using type = A;
};
// Declared without a body as well, so that asking for the type of something that is not a plain
// function is a compile error and not a silent mismatch.
template <typename F>
struct WithoutResult;
// Rebuilds the function type with the same parameters in the same order and void as its result:
// int(short, char *) becomes void(short, char *). The result type R is matched but not used.
template <typename R, typename... Args>
struct WithoutResult<R(Args...)> {
    using type = void(Args...);
};

// Function types are equal when the result and each parameter type agree in order. A const on a
// by-value parameter itself is not part of the type, so it makes no difference here; a const
// behind a pointer does.
template <typename Fwd, typename Target>
constexpr bool Same = std::is_same<Fwd, Target>::value;
// Looking at the forwarder's first parameter is enough, as Same has already tied it to the
// target's. A pair changed together to take a pointer would still pass Same, and it is the second
// half that catches this. FirstArg is instantiated even when Same is false, so a BY_VALUE row must
// name a function with a parameter.
template <typename Fwd, typename Target>
constexpr bool ByValue = Same<Fwd, Target> && !std::is_pointer<typename FirstArg<Fwd>::type>::value;
// The forwarder is compared with the target's type after its result has been replaced by void, so
// the parameters must still agree exactly. A forwarder that does return the target's value fails
// this rule and belongs under SAME.
template <typename Fwd, typename Target>
constexpr bool NoResult = std::is_same<Fwd, typename WithoutResult<Target>::type>::value;

// The macro names are the words in the first column of the table, so a new kind of row needs a
// macro of that name here. decltype of a bare function name gives the function type itself,
// neither calling the function nor turning it into a pointer.
#define SAME(f, t) Same<decltype(f), decltype(t)>
#define BY_VALUE(f, t) ByValue<decltype(f), decltype(t)>
#define NO_RESULT(f, t) NoResult<decltype(f), decltype(t)>
// The kind is put in front of the parentheses and the result is scanned again, which is how
// SAME(a, b) becomes the rule's expression. The # operator keeps the names as written in the
// table, so the message reads, for example, "jexhCNCSetDoor does not match jcmCNCSetDoor".
#define CHECK_ROW(kind, fwd, target) static_assert(kind(fwd, target), #fwd " does not match " #target);
// No semicolon follows, since each expanded row brings its own. A row that fails stops the build,
// so no test of this program runs with a mismatched table. The table is then expanded a second
// time into 0 +1 +1 and so on; whoever adds or removes a row has to change the expected total with
// it.
DEVICE_API_ROWS(CHECK_ROW)
#define COUNT_ROW(kind, fwd, target) +1
static_assert(0 DEVICE_API_ROWS(COUNT_ROW) == 155, "every forwarder of the device API is in the table");

TEST(DeviceApi, TorqueCommandOfTheCallerStaysAsItWas)
{
    // The two records and the package buffer are static, so they start out as zero bytes and take
    // no stack space.
    static TORQUE_SYS_CMD cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd_id = 3;
    strcpy(cmd.cmd_content, "P12");
    static TORQUE_SYS_CMD before;
    // The memcmp below also compares padding, which a struct assignment need not copy. It agrees
    // all the same, because this record starts as zeros and cmd was cleared with memset before its
    // fields were set.
    before = cmd;
    static char pkg[8192];
    // The record is passed by value, so whatever the target does to its parameter happens to a
    // copy.
    jexhTorqueSysCmdMakePkg(cmd, pkg);
    EXPECT_EQ(0, memcmp(&before, &cmd, sizeof cmd));
    // The buffer was all zeros before the call, so a first byte other than zero shows that a
    // package was written.
    EXPECT_NE('\0', pkg[0]);
}

TEST(DeviceApi, CncStatusAndSettersReachTheLink)
{
    // There is no fixture here, so the test sets up in its own order: the bridge must have
    // replaced the queue ids before the link is reset and started. Being declared first, the root
    // is destroyed last.
    TestRoot root;
    CncBridgeSim bridge;
    ASSERT_TRUE(bridge.ok());
    CncLinkResetForTest();
    exDeviceIPC_data_start();
    FOCAS_SYS_STATE s = CncBridgeSim::Frame(0, 1);
    s.alarm_state = 1;
    // alarm_state was set after Frame had put its CRC on, so the frame is sealed again before it
    // is posted.
    bridge.Post(CncBridgeSim::Seal(s));
    ASSERT_EQ(1, exDeviceIPC_data_step());
    FOCAS_SYS_STATE viaFwd, direct;
    // Both records get the same filling, so bytes that the status call does not write, if there
    // are some, compare equal.
    memset(&viaFwd, 0x11, sizeof viaFwd);
    memset(&direct, 0x11, sizeof direct);
    jexhCNCGetStatus(1, &viaFwd);
    jcmGetCNCStatus(1, &direct);
    EXPECT_EQ(0, memcmp(&viaFwd, &direct, sizeof direct));
    // Without this check, two records left untouched would pass the comparison too. The value 1 is
    // not the 0x11 filling, so it must have come from the frame fed above.
    EXPECT_EQ(1, +viaFwd.alarm_state);

    // Has to come before the door command, because that command sets the manufacturer latch. The
    // reset left it at 0, and the same forwarder reads 1 at the end, so both readings come from
    // the link and not from a constant.
    EXPECT_EQ(0, jexhCNCGetmanufacturer());
    EXPECT_EQ(0, jexhCNCSetDoor(1, 1));
    FOCAS_CTRL f;
    // Nothing was sent to the bridge before the door command, so the first frame in the queue is
    // that command's.
    ASSERT_TRUE(bridge.Take(&f));
    EXPECT_EQ(1, +f.door);
    EXPECT_EQ(1, jexhCNCGetmanufacturer());
}

}  // namespace
