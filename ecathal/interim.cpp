// Stand-ins for the accessor and joint-constant services that the bus layer
// and the HAL start-up call before those services are in place. Each does
// the least its callers rely on.

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalintf.h"

// Nothing enables the robot yet: the cabinet outputs keep the power-on level.
int halRobotEnableFlag = 0;

int jecatGetSysServoErrorCode(uint16_t *error_code)
{
    int result = 0;
    for (int j = 0; j < JECAT_JOINTS; ++j) {
        error_code[j] = ecat_sysjoint_temp[j].ecat_slave_error_code;
        if (result == 0 && error_code[j] > 200) result = -1;  // a drive alarm ends the scan
        if (result == 0 && error_code[j] != 0) result = j + 1;
    }
    return result < 0 ? 0 : result;
}

int kxHalGetSysServoPos(int64_t *sys_servo)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) sys_servo[j] = ecat_sysjoint_temp[j].ecat_actual_position;
    return 0;
}

int kxHalSetSysServoPos(int64_t *servo_pos_cmd)
{
    for (int j = 0; j < JECAT_JOINTS; ++j) ecat_sysjoint_temp[j].ecat_target_position = (int32_t)servo_pos_cmd[j];
    return 0;
}

// No joint file is read yet: the constants stay as they are.
int jmcHalConfigLoad(const char *, JLC *)
{
    return 0;
}

// Angles from counts where the constants are set; 0 where they are not.
void encoderToAngle(int sysJntsNo, HOW *how, JLC *jlc)
{
    for (int i = 0; i < sysJntsNo && i < HOW_JOINTS; ++i) {
        if (jlc->encResolution[i] == 0 || jlc->gearRatio[i] == 0) {
            how->ang[i] = 0;
            continue;
        }
        how->ang[i] = (double)(how->enc[i] - jlc->encOffset[i]) / (double)jlc->encResolution[i] * 360.0 /
                      jlc->gearRatio[i];
    }
}

// Stand-ins for the tool-end board's gripper words and the cabinet board's
// stop parameters: no gripper reports (the status reads as zeros) and the
// commands and parameters are not sent anywhere.

#include <string.h>

#include "iofault_types.h"

int kxHalSetGripperMove(GRIPPER_CONTROL *)
{
    return 0;
}

int kxHalSetRotateGripperMove(GRIPPER_CONTROL *)
{
    return 0;
}

int kxHalGetGripperStatus(GRIPPER_STATUS *status)
{
    memset(status, 0, sizeof *status);
    return 0;
}

int kxHalGetRotateGripperStatus(GRIPPER_STATUS *status)
{
    memset(status, 0, sizeof *status);
    return 0;
}

int kxHalSetSafetyStopPara(uint8_t)
{
    return 0;
}

int kxHalSetEmergencyStopPara(uint8_t, int32_t, int32_t)
{
    return 0;
}

int kxHalSetProtectiveStopPara(uint8_t)
{
    return 0;
}

// Stand-ins for the control-word bit helpers, as the bus layer describes
// them: fault reset 0x80 and encoder type 0x4000 in every joint control word.
int kxHalSetServoErrReset(HOW *h)
{
    for (uint16_t &word : h->controlWord) word |= 0x80;
    return 0;
}

int kxHalServoErrResetFinished(HOW *h)
{
    for (uint16_t &word : h->controlWord) word &= (uint16_t)~0x80;
    return 0;
}

int kxHalSetEncoderType(int type, HOW *h)
{
    for (uint16_t &word : h->controlWord) {
        if (type == 1) word |= 0x4000;
        if (type == 0) word &= (uint16_t)~0x4000;
    }
    return 0;
}
