#include "exthal/kxexhalDrvapp.h"

#include "peridrv/jdevfuncsafetycom.h"
#include "peridrv/jdevfuncsafetydata.h"
#include "peridrv/jdevfuncsafetyservice.h"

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
