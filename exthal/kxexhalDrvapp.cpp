/*
 * Gives callers a flat function layer over the device drivers: a call passes its arguments to one
 * jdev or jcm function and, but for the CNC status read, hands back its result, adding no checks
 * or locks. The exception is the four laser calls, which first look at three hook pointers kept
 * here. Once one hook is set, those four stay away from the driver and answer from the hooks or
 * from fixed defaults. The hook pointers are the only state of this layer and are read and written
 * atomically, so a hook may be changed while another thread is calling.
 */
#include "exthal/kxexhalDrvapp.h"

#include <string.h>
#include <unistd.h>

#include "exthal/jdevCNCDrv.h"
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

// The array goes on as a bare pointer with no element count, here and in the other pointer setters
// of this group. How many elements are read is settled in the driver, so look there before
// changing the size of a caller's array.
int jfsSetTargetJointPos(float *pos)
{
    return jdevSetTargetJointPos(pos);
}

int jfsSetActualJointPos(float *pos)
{
    return jdevSetActualJointPos(pos);
}

int jfsSetRobotMode(int mode)
{
    return jdevSetRobotMode(mode);
}

int jfsSetRobotState(int state)
{
    return jdevSetRobotState(state);
}

int jfsSetRobotToolNo(int tool_no)
{
    return jdevSetRobotToolNo(tool_no);
}

int jfsSetRobotTCPFramePose(float *frame_pose)
{
    return jdevSetRobotTCPFramePose(frame_pose);
}

int jfsSetHighSpeedEncoderValue(int *value)
{
    return jdevSetHighSpeedEncoderValue(value);
}

int jfsSetLowSpeedEncoderValue(int *value)
{
    return jdevSetLowSpeedEncoderValue(value);
}

int jfsSetActualJointTorque(int *toruqe)
{
    return jdevSetActualJointTorque(toruqe);
}

int jfsSetDigitalInput1(uint16_t di_input1)
{
    return jdevSetDigitalInput1(di_input1);
}

int jfsSetDigitalInput2(uint16_t di_input2)
{
    return jdevSetDigitalInput2(di_input2);
}

int jfsSetEcatSlavePdoCntID(uint16_t *cnt_id)
{
    return jdevSetEcatSlavePdoCntID(cnt_id);
}

int jfsSetEcatSlavePdoCntCRC(uint16_t *cnt_crc)
{
    return jdevSetEcatSlavePdoCntCRC(cnt_crc);
}

int jfsGetRobotSafetyAlarmCode(uint16_t *alarm_code)
{
    return jdevGetRobotSafetyAlarmCode(alarm_code);
}

int jfsSetRobotType(int type)
{
    return jdevSetRobotType(type);
}

int jfsSetRobotDHCmpst(float *cmpst)
{
    return jdevSetRobotDHCmpst(cmpst);
}

int jfsSetPayLoad(float *cog)
{
    return jdevSetPayLoad(cog);
}

int jfsSetJointColliDetectFactor(float *factor)
{
    return jdevSetJointColliDetectFactor(factor);
}

int jfsSetJointColliDetectLevel(float *level)
{
    return jdevSetJointColliDetectLevel(level);
}

// The method is one byte wide, so a larger int in the caller is cut to its low 8 bits before the
// driver can judge it: 256 arrives as 0 and 257 as 1.
int jfsSetJointColliDetectMethod(uint8_t method)
{
    return jdevSetJointColliDetectMethod(method);
}

int jfsSetJointColliDetectTime(int time)
{
    return jdevSetJointColliDetectTime(time);
}

int jfsSetRobotSafetyStatus(int status)
{
    return jdevSetRobotSafetyStatus(status);
}

int jfsSetSafetyPlaneOnOff(int onoff)
{
    return jdevSetSafetyPlaneOnOff(onoff);
}

int jfsSetSafetyPlaneParam(float *param)
{
    return jdevSetSafetyPlaneParam(param);
}

int jfsSetTCPOverSpeedDetectOnOff(int onoff)
{
    return jdevSetTCPOverSpeedDetectOnOff(onoff);
}

int jfsSetTCPSafetySpeedLimit(float speed)
{
    return jdevSetTCPSafetySpeedLimit(speed);
}

int jfsSetRobotInstallAngle(float *angle)
{
    return jdevSetRobotInstallAngle(angle);
}

int jfsSetRobotJointFrictionLevel(float *level)
{
    return jdevSetRobotJointFrictionLevel(level);
}

int jfsSetRobotJointFrictionCmpstOnOff(uint8_t onoff)
{
    return jdevSetRobotJointFrictionCmpstOnOff(onoff);
}

// The upper and lower limits are set by two calls. Nothing here applies both at once, so a caller
// that moves the whole range must allow for the moment between them.
int jfsSetRobotJointPosiSoftLimit(float *limit)
{
    return jdevSetRobotJointPosiSoftLimit(limit);
}

int jfsSetRobotJointNegaSoftLimit(float *limit)
{
    return jdevSetRobotJointNegaSoftLimit(limit);
}

int jfsResetRobotSafetyAlarmCode(void)
{
    return jdevResetRobotSafetyAlarmCode();
}

int jfsSetToolDirectionOnOff(uint8_t onoff)
{
    return jdevSetToolDirectionOnOff(onoff);
}

int jfsSetToolDirectionParam(float t_rx, float t_ry, float t_rz, float angle)
{
    return jdevSetToolDirectionParam(t_rx, t_ry, t_rz, angle);
}

int jfsSetMomentumPowerOnOff(uint8_t onoff)
{
    return jdevSetMomentumPowerOnOff(onoff);
}

int jfsSetMomentumPowerParam(float momentum_limit, float power_limit)
{
    return jdevSetMomentumPowerParam(momentum_limit, power_limit);
}

int jexhFuncSafetyCommThreadCreate(void)
{
    return jdevFuncSafetyCommThreadCreate();
}

int jexhFuncSafetyCommThreadDestroy(void)
{
    return jdevFuncSafetyCommThreadDestroy();
}

int jexhSafetyBoardFirmUpgrade(const char *fileName)
{
    return jdevSafetyBoardFirmUpgrade(fileName);
}

int jexhGetSafetyBoardLog(void)
{
    return jdevGetSafetyBoardLog();
}

int jexhGetSafetyFirmVersion(char *version)
{
    return jdevGetSafetyFirmVersion(version);
}

int jexhSetSafetyComMonitorStart(void)
{
    return jdevSetSafetyComMonitorStart();
}

int jexhSetSafetyComMonitorStop(void)
{
    return jdevSetSafetyComMonitorStop();
}

int jexhSetSafetyComMonitorClear(void)
{
    return jdevSetSafetyComMonitorClear();
}

int jexhGetSafetyComPkgCount(int *sendCount, int *recvCount)
{
    return jdevGetSafetyComPkgCount(sendCount, recvCount);
}

int jexhAuxServoModuleInit(void)
{
    return jdevAuxServoModuleInit();
}

// The record is passed by value twice, from the caller to here and from here to the driver, so
// later changes to the caller's copy do not reach the driver through this call.
int jexhAuxServoSetParam(AUXSERVO_PARAM servo_param)
{
    return jdevAuxServoSetParam(servo_param);
}

int jexhAuxServoGetParam(AUXSERVO_PARAM *servo_param)
{
    return jdevAuxServoGetParam(servo_param);
}

int jexhAuxServoEnable(uint8_t id, uint8_t status)
{
    return jdevAuxServoEnable(id, status);
}

int jexhAuxServoSetControlMode(uint8_t id, uint8_t mode)
{
    return jdevAuxServoSetControlMode(id, mode);
}

int jexhAuxServoSetTargetPos(uint8_t id, double pos, float speed, float acc)
{
    return jdevAuxServoSetTargetPos(id, pos, speed, acc);
}

int jexhAuxServoSetTargetSpeed(uint8_t id, float speed, float acc)
{
    return jdevAuxServoSetTargetSpeed(id, speed, acc);
}

int jexhAuxServoSetTargetTorque(uint8_t id, float torque)
{
    return jdevAuxServoSetTargetTorque(id, torque);
}

int jexhAuxServoHoming(uint8_t id, uint8_t mode, float searchVel, float latchVel, float acc)
{
    return jdevAuxServoHoming(id, mode, searchVel, latchVel, acc);
}

int jexhAuxServoClearError(uint8_t id)
{
    return jdevAuxServoClearError(id);
}

int jexhAuxServoSetStatusID(uint8_t id)
{
    return jdevAuxServoSetStatusID(id);
}

int jexhAuxServoGetStatus(AUXSERVO_STATE *servo_state)
{
    return jdevAuxServoGetStatus(servo_state);
}

int jexhAuxServoStatusUpdate(void)
{
    return jdevAuxServoStatusUpdate();
}

int jexhAuxServoGetStatusWithId(uint8_t id, AUXSERVO_STATE *servo_state)
{
    return jdevAuxServoGetStatusWithId(id, servo_state);
}

int jexhAuxServoSetAcc(float acc, float dec)
{
    return jdevAuxServoSetAcc(acc, dec);
}

int jexhAuxServoSetEmergencyStopAcc(float acc, float dec)
{
    return jdevAuxServoSetEmergencyStopAcc(acc, dec);
}

int jexhAuxServoGetAcc(float *acc, float *dec)
{
    return jdevAuxServoGetAcc(acc, dec);
}

int jexhAuxServoGetEmergencyStopAcc(float *acc, float *dec)
{
    return jdevAuxServoGetEmergencyStopAcc(acc, dec);
}

int jexhAuxServoSetEmergencyStop(uint8_t state)
{
    return jdevAuxServoSetEmergencyStop(state);
}

int jexhAuxServoStop(void)
{
    return jdevAuxServoStop();
}

int jexhAuxServoResume(void)
{
    return jdevAuxServoResume();
}

int jexhAuxSetResumeState(int id, float pos, float vel, float acc)
{
    return jdevAuxSetResumeState(id, pos, vel, acc);
}

int jmtGetAuxServoPos(int64_t *aux_servo)
{
    return jdevGetAuxServoPos(aux_servo);
}

int jmtGetAuxServoStatus(uint16_t *aux_servo)
{
    return jdevGetAuxServoStatus(aux_servo);
}

int jmtGetAuxServoHomeStatus(uint16_t *home_status)
{
    return jdevGetAuxServoHomeStatus(home_status);
}

int jmtGetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch)
{
    return jdevGetAuxServoHomeParam(servo_home_search, servo_home_latch);
}

int jmtGetAuxErrorCode(uint16_t *error_code)
{
    return jdevGetAuxErrorCode(error_code);
}

int jmtGetAuxDin(uint16_t *digital_input)
{
    return jdevGetAuxDin(digital_input);
}

int jmtGetAuxAin(uint16_t *ana_input)
{
    return jdevGetAuxAin(ana_input);
}

int jmtGetAuxActualVoltage(float *voltage)
{
    return jdevGetAuxActualVoltage(voltage);
}

int jmtGetAuxActualCurrent(float *current)
{
    return jdevGetAuxActualCurrent(current);
}

int jmtSetAuxServoControl(uint16_t *contro_word)
{
    return jdevSetAuxServoControl(contro_word);
}

int jmtSetAuxServoPos(int64_t *servo_pos_cmd)
{
    return jdevSetAuxServoPos(servo_pos_cmd);
}

int jmtSetAuxServoHomeControl(uint16_t *contro_word)
{
    return jdevSetAuxServoHomeControl(contro_word);
}

int jmtSetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch)
{
    return jdevSetAuxServoHomeParam(servo_home_search, servo_home_latch);
}

int jmtSetAuxServoActivationStatus(uint8_t *status)
{
    return jdevSetAuxServoActivationStatus(status);
}

int jmtSetAuxDout(uint16_t *digital_output)
{
    return jdevSetAuxDout(digital_output);
}

int jmtSetAuxAout(uint16_t *ana_output)
{
    return jdevSetAuxAout(ana_output);
}

int jmtSetAuxVoltage(float voltage)
{
    return jdevSetAuxVoltage(voltage);
}

int jmtSetAuxCurrent(float current)
{
    return jdevSetAuxCurrent(current);
}

// The ten arguments must stay in the driver's order. Neighbours such as lossPkgTime, lossPkgNum
// and disconnectTime are all uint16_t, so two swapped values would still compile and set the link
// up wrongly.
int jexhSetUDPClientComParam(const char *ip, int port, int period, uint16_t lossPkgTime, uint16_t lossPkgNum,
                             uint16_t disconnectTime, uint8_t reconnectEnable, uint16_t reconnectPeriod,
                             uint16_t reconnectNum, uint8_t selfStartEnable)
{
    return jdevSetUDPClientComParam(ip, port, period, lossPkgTime, lossPkgNum, disconnectTime, reconnectEnable,
                                    reconnectPeriod, reconnectNum, selfStartEnable);
}

// Mirrors the setter argument for argument, with a pointer for each value. ip has no size beside
// it, so the caller's buffer must be large enough for the text the driver writes.
int jexhGetUDPClientComParam(char *ip, int *port, int *period, uint16_t *lossPkgTime, uint16_t *lossPkgNum,
                             uint16_t *disconnectTime, uint8_t *reconnectEnable, uint16_t *reconnectPeriod,
                             uint16_t *reconnectNum, uint8_t *selfStartEnable)
{
    return jdevGetUDPClientComParam(ip, port, period, lossPkgTime, lossPkgNum, disconnectTime, reconnectEnable,
                                    reconnectPeriod, reconnectNum, selfStartEnable);
}

int jexhLoadUDPDriver(void)
{
    return jdevLoadUDPDriver();
}

int jexhUnloadUDPDriver(void)
{
    return jdevUnloadUDPDriver();
}

int jexhGetUDPClientComState(uint8_t *comState, uint8_t *reconnectState)
{
    return jdevGetUDPClientComState(comState, reconnectState);
}

int jexhGetUDPDriverState(uint8_t *state)
{
    return jdevGetUDPDriverState(state);
}

int jexhUDPClientComReset(void)
{
    return jdevUDPClientComReset();
}

int jexhUDPClientComClose(void)
{
    return jdevUDPClientComClose();
}

namespace {

// A simulated sensor standing behind the laser calls in tests.
LaserReadingFn s_laserReading = nullptr;
// Told of each accepted laser, search or track request. It may stay null while another hook is
// set; requests are then accepted without being reported.
LaserRequestFn s_laserRequest = nullptr;
// Stands in for the wait of the track request. Setting it alone is enough to turn the simulation
// on, as laserSimulated tests it too.
LaserWaitSleepFn s_laserSleep = nullptr;

// Decides whether the driver is bypassed. One hook out of three is enough: with only the sleep
// hook set, a laser request with flag 1 returns 0 without reaching jdevLaserTrackingLaserControl.
bool laserSimulated()
{
    // The three loads are not one snapshot, so a true result does not say which hook is set. Code
    // that calls a hook loads that hook again and tests it for null.
    return __atomic_load_n(&s_laserReading, __ATOMIC_ACQUIRE) != nullptr ||
           __atomic_load_n(&s_laserRequest, __ATOMIC_ACQUIRE) != nullptr ||
           __atomic_load_n(&s_laserSleep, __ATOMIC_ACQUIRE) != nullptr;
}

// Shared answer of the three simulated requests. Status 0 or 1 is reported to the hook, if there
// is one, and gives 0; a status of 2 gives 1 and the hook hears nothing.
int simulatedLaserRequest(char kind, uint8_t status)
{
    if (status > 1) return 1;
    // Loaded once into a local, so the null test and the call use the same pointer even if a test
    // clears the hook in between.
    LaserRequestFn request = __atomic_load_n(&s_laserRequest, __ATOMIC_ACQUIRE);
    if (request != nullptr) request(kind, status);
    return 0;
}

}  // namespace

// Replaces both hooks, so passing nullptr for one clears it. The sleep hook is left alone: to go
// back to the driver, a test that set one must also call jexhSetLaserWaitSleep(nullptr).
void jexhSetLaserSensor(LaserReadingFn reading, LaserRequestFn request)
{
    // The release store pairs with the acquire loads: whatever a test wrote before this call is
    // visible to a thread that then sees the hook.
    __atomic_store_n(&s_laserReading, reading, __ATOMIC_RELEASE);
    // The two stores are separate, so a call running at the same moment can meet the new reading
    // hook together with the old request hook. Install the hooks before the laser calls start.
    __atomic_store_n(&s_laserRequest, request, __ATOMIC_RELEASE);
}

void jexhSetLaserWaitSleep(LaserWaitSleepFn fn) { __atomic_store_n(&s_laserSleep, fn, __ATOMIC_RELEASE); }

// The simulated path passes on only the flag. weld_id goes to the driver alone, so a test cannot
// learn from the request hook which weld was asked for.
int jexhLaserTrackingLaserControl(uint8_t flag, uint8_t weld_id)
{
    if (laserSimulated()) return simulatedLaserRequest('L', flag);
    return jdevLaserTrackingLaserControl(flag, weld_id);
}

int jexhLaserTrackingTrackControl(uint8_t flag)
{
    if (!laserSimulated()) return jdevLaserTrackingTrackControl(flag);
    // A refused request leaves before the wait: flag 2 returns 1 with no sleep, while flag 1 is
    // reported as 'T' and then waits.
    if (simulatedLaserRequest('T', flag) != 0) return 1;
    LaserWaitSleepFn sleep = __atomic_load_n(&s_laserSleep, __ATOMIC_ACQUIRE);
    if (sleep != nullptr) {
        // The hook gets milliseconds, so 200 here equals the 200000 microseconds given to usleep
        // below.
        sleep(200);
    } else {
        usleep(200000);
    }
    return 0;
}

int jexhLaserTrackingSearchControl(uint8_t flag)
{
    if (laserSimulated()) return simulatedLaserRequest('S', flag);
    return jdevLaserTrackingSearchControl(flag);
}

// Three cases in this order: a reading hook supplies both the record and the return value; with
// only some other hook set the record is zeroed; with none set the driver answers.
int jexhGetWeldPos(uint8_t refer, WELD_POS *weld_pos)
{
    LaserReadingFn reading = __atomic_load_n(&s_laserReading, __ATOMIC_ACQUIRE);
    if (reading != nullptr) return reading(refer, weld_pos);
    // Reached when only the request or the sleep hook is set. The caller gets an all-zero record
    // with result 0, the same value an accepted simulated request gives, so nothing marks the
    // reading as made up.
    if (laserSimulated()) {
        memset(weld_pos, 0, sizeof *weld_pos);
        return 0;
    }
    return jdevGetWeldPos(refer, weld_pos);
}

// Not covered by the laser hooks: this goes to the driver even while a simulated sensor is
// installed, as do the configuration, packet and connection calls below.
int jexhGetCameraStatus(CAMERA_STATUS *camerasta)
{
    return jdevGetCameraStatus(camerasta);
}

int jexhGetWeldConfig(void)
{
    return jdevGetWeldConfig();
}

int jexhMakeDataPacket(int protocol_id, uint8_t cmd, uint8_t *buffer, int *buffer_size)
{
    return jdevMakeDataPacket(protocol_id, cmd, buffer, buffer_size);
}

// len is one byte, so a longer count is reduced modulo 256 before the driver sees it: 300 arrives
// as 44. The caller must keep the data within 255 bytes.
int8_t jexhParseDataPacket(int protocol_id, uint8_t *buffer, uint8_t len)
{
    return jdevParseDataPacket(protocol_id, buffer, len);
}

int jexhCreateConnection(void)
{
    return jdevCreateConnection();
}

int jexhTcpIpDriverCreate(void)
{
    return jdevTcpIpDriverCreate();
}

int jexhTcpIpDriverDelete(void)
{
    return jdevTcpIpDriverDelete();
}

void jexhCloseTcpIpSocket(void)
{
    jdevCloseTcpIpSocket();
}

// A void call like this gives no sign of failure. The caller sees only what the driver left in the
// variable, so give it a known value first.
void jexhGetLTSConnectionState(uint8_t *con_state)
{
    jdevGetLTSConnectionState(con_state);
}

void jexhSetLTSConnectionState(uint8_t con_state)
{
    jdevSetLTSConnectionState(con_state);
}

int jexhGetLaserSensorProtocolID(void)
{
    return jdevGetLaserSensorProtocolID();
}

// The record is taken by value: the driver works on a copy of the caller's.
void jexhTorqueSysCmdMakePkg(TORQUE_SYS_CMD tsc, char *pkg)
{
    jdevTorqueSysCmdMakePkg(tsc, pkg);
}

void jexhGetTorqueSysState(TORQUE_SYS_STATE *tss)
{
    jdevGetTorqueSysState(tss);
}

int jexhTorqueSysStateThreadCreate(void)
{
    return jdevTorqueSysStateThreadCreate();
}

int jexhTorqueSysStateThreadCancel(void)
{
    return jdevTorqueSysStateThreadCancel();
}

int jexhCloseTorqueSysStateSocket(void)
{
    return jdevCloseTorqueSysStateSocket();
}

void jexhGetLTSErrorState(uint16_t *error_state)
{
    jdevGetLTSErrorState(error_state);
}

void jexhGetVSConnectionState(uint8_t *con_state)
{
    jdevGetVSConnectionState(con_state);
}

void jexhSetVSConnectionState(uint8_t con_state)
{
    jdevSetVSConnectionState(con_state);
}

void jexhCloseVSConSocket(void)
{
    jdevCloseVSConSocket();
}

int jexhParseVSData(char *buff, int nlen)
{
    return jdevParseVSData(buff, nlen);
}

int jexhvsCameraTrigger(uint8_t trig_mode, char *trig_string)
{
    return jdevvsCameraTrigger(trig_mode, trig_string);
}

int jexhCtrlOpenLuaInit(void)
{
    return jdevCtrlOpenLuaInit();
}

int jexhSetCtrlOpenLUAName(int id, const char *luaName)
{
    return jdevSetCtrlOpenLUAName(id, luaName);
}

int jexhGetCtrlOpenLUAName(int id, char *luaName)
{
    return jdevGetCtrlOpenLUAName(id, luaName);
}

int jexhLoadCtrlOpenLUA(int id)
{
    return jdevLoadCtrlOpenLUA(id);
}

int jexhUnloadCtrlOpenLUA(int id)
{
    return jdevUnloadCtrlOpenLUA(id);
}

int jexhSetCtrlOpenLUAErrCode(int id, uint8_t code)
{
    return jdevSetCtrlOpenLUAErrCode(id, code);
}

// The setter takes an id but this read takes none, so the signature does not tell whether one code
// or several are written. Look in the driver before sizing the variable behind errCode.
int jexhGetCtrlOpenLUAErrCode(uint8_t *errCode)
{
    return jdevGetCtrlOpenLUAErrCode(errCode);
}

int jexhGetCtrlOpenLUARunState(uint8_t *runState)
{
    return jdevGetCtrlOpenLUARunState(runState);
}

int jexhPolishingDeviceEnable(uint8_t state)
{
    return jdevPolishingDeviceEnable(state);
}

int jexhPolishingClearError(void)
{
    return jdevPolishingClearError();
}

int jexhPolishingTorqueSensorReset(void)
{
    return jdevPolishingTorqueSensorReset();
}

// The range is that of int16_t, -32768 to 32767, and a wider value wraps before the driver can
// refuse it: 40000 arrives as -25536. The same holds for the torque and touch-force setters.
int jexhPolishingSetTargetVelocity(int16_t vel)
{
    return jdevPolishingSetTargetVelocity(vel);
}

int jexhPolishingSetTargetTorque(int16_t force)
{
    return jdevPolishingSetTargetTorque(force);
}

int jexhPolishingSetTargetPosition(float pos)
{
    return jdevPolishingSetTargetPosition(pos);
}

int jexhPolishingSetOperationMode(uint16_t mode)
{
    return jdevPolishingSetOperationMode(mode);
}

int jexhGetPolishStatusWord(uint16_t *stateWord)
{
    return jdevGetPolishStatusWord(stateWord);
}

int jexhGetPolishActualVel(int16_t *vel)
{
    return jdevGetPolishActualVel(vel);
}

int jexhGetPolishActualTorque(int16_t *torque)
{
    return jdevGetPolishActualTorque(torque);
}

int jexhGetPolishTemperature(int16_t *temperature)
{
    return jdevGetPolishTemperature(temperature);
}

int jexhGetPolishActualPos(float *pos)
{
    return jdevGetPolishActualPos(pos);
}

int jexhGetPolishErrorCode(uint16_t *errorCode)
{
    return jdevGetPolishErrorCode(errorCode);
}

int jexhGetPolishOperationMode(uint16_t *operateMode)
{
    return jdevGetPolishOperationMode(operateMode);
}

int jexhReConnectPolishModbusTCP(void)
{
    return jdevReConnectPolishModbusTCP();
}

int jexhPolishingGetDeviceState(POLISHING_STATE *tempPolishState)
{
    return jdevPolishingGetDeviceState(tempPolishState);
}

int jexhPolishResetWarningState(void)
{
    return jdevPolishResetWarningState();
}

int jexhPolishingSetTargetTouchForce(int16_t force)
{
    return jdevPolishingSetTargetTouchForce(force);
}

int jexhPolishingSetTargetTouchTime(uint16_t time)
{
    return jdevPolishingSetTargetTouchTime(time);
}

int jexhPolishingSetWorkPieceWeight(uint16_t weight)
{
    return jdevPolishingSetWorkPieceWeight(weight);
}

int jexhGetPolishCtrlState(uint16_t *state)
{
    return jdevGetPolishCtrlState(state);
}

int jexhSetPolishRealtimeState(uint16_t *state)
{
    return jdevSetPolishRealtimeState(state);
}

// The record is filled as by the link; the link's status is not passed on.
void jexhCNCGetStatus(int16_t manufacturer, FOCAS_SYS_STATE *CNC_state)
{
    jcmGetCNCStatus(manufacturer, CNC_state);
}

// The four CNC commands take the manufacturer first and the value second, both int16_t. Swapped
// arguments would compile, so check the order where they are called.
int jexhCNCSetOpt(int16_t manufacturer, int16_t ctrlValue)
{
    return jcmCNCSetOpt(manufacturer, ctrlValue);
}

int jexhCNCSetEmerg(int16_t manufacturer, int16_t ctrlValue)
{
    return jcmCNCSetEmerg(manufacturer, ctrlValue);
}

int jexhCNCSetDoor(int16_t manufacturer, int16_t ctrlValue)
{
    return jcmCNCSetDoor(manufacturer, ctrlValue);
}

int jexhCNCSetChuck(int16_t manufacturer, int16_t ctrlValue)
{
    return jcmCNCSetChuck(manufacturer, ctrlValue);
}

int16_t jexhCNCGetmanufacturer(void)
{
    return jcmCNCGetmanufacturer();
}
