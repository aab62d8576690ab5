// Stand-in until the drive services of the bus layer are built: with no
// drive configuration service the robot-type code is not passed on.

int kxHalSetRobotType(int robotType) {
    (void)robotType;
    return 0;
}

// Stand-ins for the HAL accessors of the motion cycle until they are built:
// the joint words go straight between the hardware image and the staging
// views of the drives; the cabinet-board channels, virtual IO, tool-end
// extended IO, encoder zeroing and safety-board words are not exchanged.

#include <string.h>

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal_types.h"

// kxHalGetHSEActualPosValue
int kxHalGetHSEActualPosValue(int32_t *pos)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) pos[j] = ecat_sysjoint_temp[j].HSEActualPos;
    return 0;
}

// kxHalGetSysServoStatus
int kxHalGetSysServoStatus(uint16_t *status)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) status[j] = ecat_sysjoint_temp[j].ecat_slave_status;
    return 0;
}

// kxHalGetPosDiff
int kxHalGetPosDiff(int32_t *posDiff, int32_t *posDiffMax)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        posDiff[j] = ecat_sysjoint_temp[j].posDiff;
        posDiffMax[j] = ecat_sysjoint_temp[j].posDiffMax;
    }
    return 0;
}

// kxHalGetActPosDiff
int kxHalGetActPosDiff(int32_t *actPosDiff, int32_t *actPosDiffMax)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        actPosDiff[j] = ecat_sysjoint_temp[j].actposDiff;
        actPosDiffMax[j] = ecat_sysjoint_temp[j].actposDiffMax;
    }
    return 0;
}

// kxHalGetVelActualValue
int kxHalGetVelActualValue(int32_t *vel)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) vel[j] = ecat_sysjoint_temp[j].velActualValue;
    return 0;
}

// kxHalGetVirtualDI
int kxHalGetVirtualDI(uint16_t *di)
{
    *di = 0;
    return 0;
}

// kxHalGetVirtualToolDI
int kxHalGetVirtualToolDI(uint16_t *di)
{
    *di = 0;
    return 0;
}

// kxHalGetVirtualAI
int kxHalGetVirtualAI(float *ai)
{
    ai[0] = ai[1] = 0;
    return 0;
}

// kxHalGetVirtualToolAI
int kxHalGetVirtualToolAI(float *ai)
{
    *ai = 0;
    return 0;
}

// kxHalGetAxleExtIOValue
int kxHalGetAxleExtIOValue(uint32_t *value)
{
    *value = 0;
    return 0;
}

// kxHalGetAuxServoPos
int kxHalGetAuxServoPos(int64_t *pos)
{
    for (int i = 0; i < JECAT_AUX_CHANNELS; ++i) pos[i] = 0;
    return 0;
}

// kxHalGetAuxServoStatus
int kxHalGetAuxServoStatus(uint16_t *status)
{
    for (int i = 0; i < JECAT_AUX_CHANNELS; ++i) status[i] = 0;
    return 0;
}

// kxHalGetAuxErrorCode
int kxHalGetAuxErrorCode(uint16_t *code)
{
    for (int i = 0; i < JECAT_AUX_CHANNELS; ++i) code[i] = 0;
    return 0;
}

// kxHalGetDisableDragFlag
int kxHalGetDisableDragFlag(uint8_t *flag)
{
    *flag = 0;
    return 0;
}

// kxHalGetAxleSensorData
int kxHalGetAxleSensorData(uint32_t *status1, uint32_t *status2)
{
    *status1 = *status2 = 0;
    return 0;
}

// kxHalGetSysServoErrorCode
int kxHalGetSysServoErrorCode(uint16_t *errorCode)
{
    return jecatGetSysServoErrorCode(errorCode);
}

// kxHalGetServoFaultTolerant
int kxHalGetServoFaultTolerant(uint16_t *words, int *servoComError)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        words[j] = ecat_sysjoint_temp[j].ecat_slave_fault_tolerant;
        servoComError[j] = 0;
    }
    return 0;
}

// kxHalGetSysServoCurrentFeedback
int kxHalGetSysServoCurrentFeedback(int16_t *current)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) current[j] = ecat_sysjoint_temp[j].ecat_slave_current_feedback;
    return 0;
}

// kxHalGetSysEncoder
int kxHalGetSysEncoder(int64_t *encoder)
{
    encoder[0] = ecat_sysio_temp.ecat_encoder_input[0];
    encoder[1] = ecat_sysio_temp.ecat_encoder_input[1];
    return 0;
}

// kxHalGetSafetyCommState
int kxHalGetSafetyCommState(uint8_t *state)
{
    *state = 0;
    return 0;
}

// kxHalGetGripperSetting
int kxHalGetGripperSetting(int *gripperId, int *companyId, int *deviceId, int *softVersion, int *busId,
                           int *cmdNum)
{
    *gripperId = *companyId = *deviceId = *softVersion = *busId = *cmdNum = 0;
    return -1;  // no tool-end board answered
}

// kxHalSetSysModeOfTeaching
int kxHalSetSysModeOfTeaching(unsigned int mode, uint16_t *controlWord)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        if (mode == 2)
            controlWord[j] |= 0x1000u;
        else if (mode == 0 || mode == 1)
            controlWord[j] &= (uint16_t)~0x1000u;
    }
    return 0;
}

// kxHalSetSysServoControl
int kxHalSetSysServoControl(uint16_t *controlWord)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].ecat_controlword = controlWord[j];
    return 0;
}

// kxHalSetAuxServoControl
int kxHalSetAuxServoControl(uint16_t *)
{
    return 0;
}

// kxHalSetAuxServoPos
int kxHalSetAuxServoPos(int64_t *)
{
    return 0;
}

// kxHalSetVirtualDI
int kxHalSetVirtualDI(uint16_t)
{
    return 0;
}

// kxHalSetVirtualToolDI
int kxHalSetVirtualToolDI(uint16_t)
{
    return 0;
}

// kxHalSetVirtualAI
int kxHalSetVirtualAI(float *)
{
    return 0;
}

// kxHalSetVirtualToolAI
int kxHalSetVirtualToolAI(float)
{
    return 0;
}

// kxHalSetAxleExtIOValue
int kxHalSetAxleExtIOValue(uint32_t)
{
    return 0;
}

// kxHalSetVelOffset
int kxHalSetVelOffset(int32_t *offset)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].velOffset = offset[j];
    return 0;
}

// kxHalSetSysServoTargetTorque
int kxHalSetSysServoTargetTorque(int16_t *torque)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].ecat_target_torque = torque[j];
    return 0;
}

// kxHalSetEncoderZero
int kxHalSetEncoderZero(HOW *)
{
    return 0;
}

// kxHalEncoderZeroFinished
int kxHalEncoderZeroFinished(HOW *)
{
    return 0;
}

// kxHalSetSingleAxisEncoderZero
int kxHalSetSingleAxisEncoderZero(int, HOW *)
{
    return 0;
}

// kxHalSingleAxisEncoderZeroFinished
int kxHalSingleAxisEncoderZeroFinished(int, HOW *)
{
    return 0;
}

// kxHalSetControlStatus
int kxHalSetControlStatus(uint16_t, uint8_t, uint8_t, uint8_t)
{
    return 0;
}

// kxHalSetServoStatus
int kxHalSetServoStatus(uint16_t, uint8_t, uint8_t, uint8_t)
{
    return 0;
}

// kxHalSetJointTCPDecSpeed
int kxHalSetJointTCPDecSpeed(int32_t *speed)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].TCPDecSpeed = speed[j];
    return 0;
}

// kxHalSetCollDetAndMomObs
int kxHalSetCollDetAndMomObs(uint32_t *words)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].collDetAndMomObs = (int32_t)words[j];
    return 0;
}

// kxHalSetDualEncCollThreshold
int kxHalSetDualEncCollThreshold(int32_t *thresholds)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].dualEncCollThreshold = thresholds[j];
    return 0;
}
