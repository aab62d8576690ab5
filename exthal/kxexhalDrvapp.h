/*
 * Lets C++ code drive external devices through free functions grouped by device: safety board,
 * auxiliary servos, UDP controller, laser sensor, torque system, vision sensor, scripts, polishing
 * head and CNC. There is no handle or object to pass: whatever state a device has lies behind the
 * calls. Inputs come as plain values, records or bare pointers, and outputs as the return value or
 * through pointers the caller supplies. Only the four laser calls can be diverted, through the
 * hooks declared next to them.
 */
#ifndef EXTHAL_KXEXHALDRVAPP_H
#define EXTHAL_KXEXHALDRVAPP_H

// Device API of the external-device HAL: one-line forwarders to the drivers
// of libperidrv, same arguments and result (the driver name has "jdev" in
// place of the prefix).

#include <stdint.h>

#include "clientlink_types.h"
#include "exthal_types.h"
#include "peridrv/jdev485axisdriver.h"
#include "peridrv_types.h"

// Data for the functional-safety board.
int jfsSetTargetJointPos(float *pos);
int jfsSetActualJointPos(float *pos);
int jfsSetRobotMode(int mode);
int jfsSetRobotState(int state);
int jfsSetRobotToolNo(int tool_no);
int jfsSetRobotTCPFramePose(float *frame_pose);
int jfsSetHighSpeedEncoderValue(int *value);
int jfsSetLowSpeedEncoderValue(int *value);
// Torques are int here, while the joint positions above are float; a caller holding float torques
// must convert the array first.
int jfsSetActualJointTorque(int *toruqe);
// The inputs are two 16-bit words, each with its own call, so a caller that changes both should
// not count on them reaching the driver as one update.
int jfsSetDigitalInput1(uint16_t di_input1);
int jfsSetDigitalInput2(uint16_t di_input2);
int jfsSetEcatSlavePdoCntID(uint16_t *cnt_id);
int jfsSetEcatSlavePdoCntCRC(uint16_t *cnt_crc);
// The one read among the jfs calls: the code is written through alarm_code, and the return value
// is a separate result.
int jfsGetRobotSafetyAlarmCode(uint16_t *alarm_code);
int jfsSetRobotType(int type);
int jfsSetRobotDHCmpst(float *cmpst);
int jfsSetPayLoad(float *cog);
int jfsSetJointColliDetectFactor(float *factor);
int jfsSetJointColliDetectLevel(float *level);
int jfsSetJointColliDetectMethod(uint8_t method);
int jfsSetJointColliDetectTime(int time);
int jfsSetRobotSafetyStatus(int status);
int jfsSetSafetyPlaneOnOff(int onoff);
int jfsSetSafetyPlaneParam(float *param);
int jfsSetTCPOverSpeedDetectOnOff(int onoff);
int jfsSetTCPSafetySpeedLimit(float speed);
int jfsSetRobotInstallAngle(float *angle);
int jfsSetRobotJointFrictionLevel(float *level);
int jfsSetRobotJointFrictionCmpstOnOff(uint8_t onoff);
int jfsSetRobotJointPosiSoftLimit(float *limit);
int jfsSetRobotJointNegaSoftLimit(float *limit);
int jfsResetRobotSafetyAlarmCode(void);
int jfsSetToolDirectionOnOff(uint8_t onoff);
// The three t_ values and the angle are all float, so a wrong order compiles. The on/off state has
// its own call above.
int jfsSetToolDirectionParam(float t_rx, float t_ry, float t_rz, float angle);
int jfsSetMomentumPowerOnOff(uint8_t onoff);
int jfsSetMomentumPowerParam(float momentum_limit, float power_limit);

// Safety-board link and services.
int jexhFuncSafetyCommThreadCreate(void);
int jexhFuncSafetyCommThreadDestroy(void);
int jexhSafetyBoardFirmUpgrade(const char *fileName);
int jexhGetSafetyBoardLog(void);
// No buffer size is passed: version must have room for the whole text the driver writes.
int jexhGetSafetyFirmVersion(char *version);
int jexhSetSafetyComMonitorStart(void);
int jexhSetSafetyComMonitorStop(void);
int jexhSetSafetyComMonitorClear(void);
int jexhGetSafetyComPkgCount(int *sendCount, int *recvCount);

// Auxiliary servos on RS-485.
int jexhAuxServoModuleInit(void);
int jexhAuxServoSetParam(AUXSERVO_PARAM servo_param);
int jexhAuxServoGetParam(AUXSERVO_PARAM *servo_param);
int jexhAuxServoEnable(uint8_t id, uint8_t status);
int jexhAuxServoSetControlMode(uint8_t id, uint8_t mode);
int jexhAuxServoSetTargetPos(uint8_t id, double pos, float speed, float acc);
int jexhAuxServoSetTargetSpeed(uint8_t id, float speed, float acc);
int jexhAuxServoSetTargetTorque(uint8_t id, float torque);
int jexhAuxServoHoming(uint8_t id, uint8_t mode, float searchVel, float latchVel, float acc);
int jexhAuxServoClearError(uint8_t id);
int jexhAuxServoSetStatusID(uint8_t id);
// No id is passed, so the servo cannot be chosen in this call; jexhAuxServoGetStatusWithId is the
// form that names one.
int jexhAuxServoGetStatus(AUXSERVO_STATE *servo_state);
int jexhAuxServoStatusUpdate(void);
int jexhAuxServoGetStatusWithId(uint8_t id, AUXSERVO_STATE *servo_state);
int jexhAuxServoSetAcc(float acc, float dec);
int jexhAuxServoSetEmergencyStopAcc(float acc, float dec);
int jexhAuxServoGetAcc(float *acc, float *dec);
int jexhAuxServoGetEmergencyStopAcc(float *acc, float *dec);
int jexhAuxServoSetEmergencyStop(uint8_t state);
int jexhAuxServoStop(void);
int jexhAuxServoResume(void);
// id is int and pos is float here, whereas jexhAuxServoSetTargetPos takes a uint8_t id and a
// double position. Large positions lose low digits on the way: 16777217 becomes 16777216.
int jexhAuxSetResumeState(int id, float pos, float vel, float acc);

// UDP auxiliary controller: servo words, extended IO and welding values.
int jmtGetAuxServoPos(int64_t *aux_servo);
int jmtGetAuxServoStatus(uint16_t *aux_servo);
int jmtGetAuxServoHomeStatus(uint16_t *home_status);
int jmtGetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch);
int jmtGetAuxErrorCode(uint16_t *error_code);
int jmtGetAuxDin(uint16_t *digital_input);
int jmtGetAuxAin(uint16_t *ana_input);
int jmtGetAuxActualVoltage(float *voltage);
int jmtGetAuxActualCurrent(float *current);
int jmtSetAuxServoControl(uint16_t *contro_word);
// Positions are 64-bit integers here, not the float or double of the RS-485 servo calls, and the
// pointer carries no axis count.
int jmtSetAuxServoPos(int64_t *servo_pos_cmd);
int jmtSetAuxServoHomeControl(uint16_t *contro_word);
int jmtSetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch);
int jmtSetAuxServoActivationStatus(uint8_t *status);
int jmtSetAuxDout(uint16_t *digital_output);
int jmtSetAuxAout(uint16_t *ana_output);
int jmtSetAuxVoltage(float voltage);
int jmtSetAuxCurrent(float current);

// UDP auxiliary controller: the link.
int jexhSetUDPClientComParam(const char *ip, int port, int period, uint16_t lossPkgTime, uint16_t lossPkgNum,
                             uint16_t disconnectTime, uint8_t reconnectEnable, uint16_t reconnectPeriod,
                             uint16_t reconnectNum, uint8_t selfStartEnable);
int jexhGetUDPClientComParam(char *ip, int *port, int *period, uint16_t *lossPkgTime, uint16_t *lossPkgNum,
                             uint16_t *disconnectTime, uint8_t *reconnectEnable, uint16_t *reconnectPeriod,
                             uint16_t *reconnectNum, uint8_t *selfStartEnable);
int jexhLoadUDPDriver(void);
int jexhUnloadUDPDriver(void);
int jexhGetUDPClientComState(uint8_t *comState, uint8_t *reconnectState);
int jexhGetUDPDriverState(uint8_t *state);
int jexhUDPClientComReset(void);
int jexhUDPClientComClose(void);

// Laser seam sensor and torque system.
int jexhLaserTrackingLaserControl(uint8_t flag, uint8_t weld_id);
int jexhLaserTrackingTrackControl(uint8_t flag);
int jexhLaserTrackingSearchControl(uint8_t flag);
// The caller owns the record. With a reading hook set, that hook must fill it, as nothing clears
// it beforehand.
int jexhGetWeldPos(uint8_t refer, WELD_POS *weld_pos);
int jexhGetCameraStatus(CAMERA_STATUS *camerasta);
int jexhGetWeldConfig(void);
int jexhMakeDataPacket(int protocol_id, uint8_t cmd, uint8_t *buffer, int *buffer_size);
int8_t jexhParseDataPacket(int protocol_id, uint8_t *buffer, uint8_t len);
int jexhCreateConnection(void);
int jexhTcpIpDriverCreate(void);
int jexhTcpIpDriverDelete(void);
void jexhCloseTcpIpSocket(void);
void jexhGetLTSConnectionState(uint8_t *con_state);
void jexhSetLTSConnectionState(uint8_t con_state);
int jexhGetLaserSensorProtocolID(void);
// pkg comes without a size, so the caller must provide room for the whole package the driver
// builds.
void jexhTorqueSysCmdMakePkg(TORQUE_SYS_CMD tsc, char *pkg);
void jexhGetTorqueSysState(TORQUE_SYS_STATE *tss);
int jexhTorqueSysStateThreadCreate(void);
int jexhTorqueSysStateThreadCancel(void);
int jexhCloseTorqueSysStateSocket(void);
void jexhGetLTSErrorState(uint16_t *error_state);
// Tests can stand a simulated sensor behind the four laser calls: its
// reading, every request it hears (kind 'L' laser, 'S' search, 'T' track) and
// the track request's 200 ms wait. With none of them set (nullptr) the calls
// go to the driver.
typedef int (*LaserReadingFn)(uint8_t mode, WELD_POS *out);
// kind tells the requests apart, so one function can record them all. It is called only for status
// 0 or 1 and returns nothing, so it cannot refuse a request.
typedef void (*LaserRequestFn)(char kind, uint8_t status);
void jexhSetLaserSensor(LaserReadingFn reading, LaserRequestFn request);
// Takes the wait in milliseconds; a hook that returns at once lets a test go on without the real
// delay.
typedef void (*LaserWaitSleepFn)(int ms);
// Passing nullptr brings the real sleep back but, while a reading or request hook is still set,
// not the driver.
void jexhSetLaserWaitSleep(LaserWaitSleepFn fn);

// Vision sensor.
void jexhGetVSConnectionState(uint8_t *con_state);
void jexhSetVSConnectionState(uint8_t con_state);
void jexhCloseVSConSocket(void);
// buff is not const, so the driver may write into it. Do not pass memory that must stay as it is.
int jexhParseVSData(char *buff, int nlen);
int jexhvsCameraTrigger(uint8_t trig_mode, char *trig_string);

// Device scripts.
int jexhCtrlOpenLuaInit(void);
int jexhSetCtrlOpenLUAName(int id, const char *luaName);
int jexhGetCtrlOpenLUAName(int id, char *luaName);
int jexhLoadCtrlOpenLUA(int id);
int jexhUnloadCtrlOpenLUA(int id);
int jexhSetCtrlOpenLUAErrCode(int id, uint8_t code);
int jexhGetCtrlOpenLUAErrCode(uint8_t *errCode);
int jexhGetCtrlOpenLUARunState(uint8_t *runState);

// Polishing head.
int jexhPolishingDeviceEnable(uint8_t state);
int jexhPolishingClearError(void);
int jexhPolishingTorqueSensorReset(void);
int jexhPolishingSetTargetVelocity(int16_t vel);
int jexhPolishingSetTargetTorque(int16_t force);
int jexhPolishingSetTargetPosition(float pos);
int jexhPolishingSetOperationMode(uint16_t mode);
int jexhGetPolishStatusWord(uint16_t *stateWord);
int jexhGetPolishActualVel(int16_t *vel);
int jexhGetPolishActualTorque(int16_t *torque);
int jexhGetPolishTemperature(int16_t *temperature);
int jexhGetPolishActualPos(float *pos);
int jexhGetPolishErrorCode(uint16_t *errorCode);
int jexhGetPolishOperationMode(uint16_t *operateMode);
int jexhReConnectPolishModbusTCP(void);
int jexhPolishingGetDeviceState(POLISHING_STATE *tempPolishState);
int jexhPolishResetWarningState(void);
int jexhPolishingSetTargetTouchForce(int16_t force);
int jexhPolishingSetTargetTouchTime(uint16_t time);
int jexhPolishingSetWorkPieceWeight(uint16_t weight);
int jexhGetPolishCtrlState(uint16_t *state);
// Takes an address, unlike the polishing setters above, which take plain values; how many words
// are read from there is up to the driver.
int jexhSetPolishRealtimeState(uint16_t *state);

// CNC link.
void jexhCNCGetStatus(int16_t manufacturer, FOCAS_SYS_STATE *CNC_state);
int jexhCNCSetOpt(int16_t manufacturer, int16_t ctrlValue);
int jexhCNCSetEmerg(int16_t manufacturer, int16_t ctrlValue);
int jexhCNCSetDoor(int16_t manufacturer, int16_t ctrlValue);
int jexhCNCSetChuck(int16_t manufacturer, int16_t ctrlValue);
// The value itself is the return value, with no separate status, in the same int16_t type as the
// first argument of the other CNC calls.
int16_t jexhCNCGetmanufacturer(void);

#endif
