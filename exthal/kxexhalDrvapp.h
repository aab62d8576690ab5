#ifndef EXTHAL_KXEXHALDRVAPP_H
#define EXTHAL_KXEXHALDRVAPP_H

// Device API of the external-device HAL: one-line forwarders to the drivers
// of libperidrv, same arguments and result (the driver name has "jdev" in
// place of the prefix).

#include <stdint.h>

// Data for the functional-safety board.
int jfsSetTargetJointPos(float *pos);
int jfsSetActualJointPos(float *pos);
int jfsSetRobotMode(int mode);
int jfsSetRobotState(int state);
int jfsSetRobotToolNo(int tool_no);
int jfsSetRobotTCPFramePose(float *frame_pose);
int jfsSetHighSpeedEncoderValue(int *value);
int jfsSetLowSpeedEncoderValue(int *value);
int jfsSetActualJointTorque(int *toruqe);
int jfsSetDigitalInput1(uint16_t di_input1);
int jfsSetDigitalInput2(uint16_t di_input2);
int jfsSetEcatSlavePdoCntID(uint16_t *cnt_id);
int jfsSetEcatSlavePdoCntCRC(uint16_t *cnt_crc);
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
int jfsSetToolDirectionParam(float t_rx, float t_ry, float t_rz, float angle);
int jfsSetMomentumPowerOnOff(uint8_t onoff);
int jfsSetMomentumPowerParam(float momentum_limit, float power_limit);

// Safety-board link and services.
int jexhFuncSafetyCommThreadCreate(void);
int jexhFuncSafetyCommThreadDestroy(void);
int jexhSafetyBoardFirmUpgrade(const char *fileName);
int jexhGetSafetyBoardLog(void);
int jexhGetSafetyFirmVersion(char *version);
int jexhSetSafetyComMonitorStart(void);
int jexhSetSafetyComMonitorStop(void);
int jexhSetSafetyComMonitorClear(void);
int jexhGetSafetyComPkgCount(int *sendCount, int *recvCount);

#endif
