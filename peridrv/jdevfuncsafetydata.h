#ifndef PERIDRV_JDEVFUNCSAFETYDATA_H
#define PERIDRV_JDEVFUNCSAFETYDATA_H

// Setters of the safety board's frames: they copy their arguments into the
// staging records and take no lock (a frame may mix values of two cycles).

#include <stdint.h>

// ---- data setters: real-time frame ----
int jdevSetTargetJointPos(float *pos);
int jdevSetActualJointPos(float *pos);
int jdevSetRobotMode(int mode);
int jdevSetRobotState(int state);
int jdevSetRobotToolNo(int tool_no);
int jdevSetRobotTCPFramePose(float *frame_pose);
int jdevSetHighSpeedEncoderValue(int *value);
int jdevSetLowSpeedEncoderValue(int *value);
int jdevSetActualJointTorque(int *toruqe);
int jdevSetDigitalInput1(uint16_t di_input1);
int jdevSetDigitalInput2(uint16_t di_input2);
int jdevSetEcatSlavePdoCntID(uint16_t *cnt_id);
int jdevSetEcatSlavePdoCntCRC(uint16_t *cnt_crc);

// ---- data setters: configuration frame (each adds one pending send) ----
int jdevSetRobotType(int type);
int jdevSetRobotDHCmpst(float *cmpst);
int jdevSetPayLoad(float *cog);
int jdevSetJointColliDetectFactor(float *factor);
int jdevSetJointColliDetectLevel(float *level);
int jdevSetJointColliDetectMethod(uint8_t method);
int jdevSetJointColliDetectTime(int time);
int jdevSetRobotSafetyStatus(int status);
int jdevSetSafetyPlaneOnOff(int onoff);
int jdevSetSafetyPlaneParam(float *param);
int jdevSetTCPOverSpeedDetectOnOff(int onoff);
int jdevSetTCPSafetySpeedLimit(float speed);
int jdevSetRobotInstallAngle(float *angle);
int jdevSetRobotJointFrictionLevel(float *level);
int jdevSetRobotJointFrictionCmpstOnOff(uint8_t onoff);
int jdevSetRobotJointPosiSoftLimit(float *limit);
int jdevSetRobotJointNegaSoftLimit(float *limit);
int jdevSetToolDirectionOnOff(uint8_t onoff);
int jdevSetToolDirectionParam(float t_rx, float t_ry, float t_rz, float angle);
int jdevSetMomentumPowerOnOff(uint8_t onoff);
int jdevSetMomentumPowerParam(float momentum_limit, float power_limit);

// Adds one pending configuration send (saturating).
void FuncSafetyAddPendingFrame(void);

#endif
