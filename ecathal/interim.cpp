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

// ---- IO words, gripper and end-axle sensor accessors ----
// Inputs come from the views the bus cycle fills; outputs go into the views
// the next bus cycle sends. The tool-end board's gripper and sensor services
// are off: no gripper is active, none reports an error, and the settings
// read back as zeros.

int kxHalGetSysDin(uint16_t *din)
{
    *din = ecat_sysio_temp.ecat_ordinary_input;
    return 0;
}

int kxHalGetAxleDin(uint16_t *din)
{
    *din = ecat_axleio.ecat_axle_ordinary_input;
    return 0;
}

int kxHalGetSysAin(uint16_t *ain)
{
    ain[0] = ecat_sysio_temp.ecat_ain[0];
    ain[1] = ecat_sysio_temp.ecat_ain[1];
    return 0;
}

int kxHalGetAxleAin(uint16_t *ain)
{
    *ain = ecat_axleio.ecat_axle_ain[0];
    return 0;
}

int kxHalGetAxleData(int32_t *data)
{
    for (int k = 0; k < 6; ++k) data[k] = ecat_axleio.ecat_axle_sensor_data[k];
    return 0;
}

int kxHalGetToolBoxin(uint16_t *word)
{
    *word = ecat_sysio_temp.ecat_safety_input;
    return 0;
}

int kxHalGetPowerFailDete(uint8_t *value)
{
    *value = (uint8_t)((ecat_sysio_temp.ecat_safety_input >> 12) & 0x0F);
    return 0;
}

int kxHalSetSysDout(uint16_t *dout)
{
    ecat_sysio.ecat_ordinary_output = *dout;
    return 0;
}

int kxHalSetAxleDout(uint16_t *dout)
{
    ecat_axleio.ecat_axle_ordinary_output = *dout;
    return 0;
}

int kxHalSetSysAout(uint16_t *aout)
{
    ecat_sysio.ecat_aout[0] = aout[0];
    ecat_sysio.ecat_aout[1] = aout[1];
    return 0;
}

int kxHalSetAxleAout(uint16_t *aout)
{
    ecat_axleio.ecat_axle_aout[0] = *aout;
    return 0;
}

int kxHalGetGripperAct(void) { return 0; }
int kxHalSetGripperAct(int, int) { return 0; }
int kxHalGetGripperError(void) { return 0; }
int kxHalSetGripperTargetPosDetectionThreshold(uint8_t) { return 0; }

int kxHalGetGripperSetting(int *id, int *maker, int *type, int *rsv1, int *rsv2, int *rsv3)
{
    *id = *maker = *type = *rsv1 = *rsv2 = *rsv3 = 0;
    return 0;
}

int kxHalSetGripperConfig(int, int, int, int, int, int) { return 0; }

int kxHalGetAxleSensorConfig(int *makerId, int *deviceId)
{
    *makerId = *deviceId = 0;
    return 0;
}

int kxHalSetAxleSensorConfig(int, int) { return 0; }
