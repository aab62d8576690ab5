#ifndef ECATHAL_JECATBASIC_JECATINTF_H
#define ECATHAL_JECATBASIC_JECATINTF_H

// Accessors between the HAL's slave views and the rest of the controller
// that the bus layer and the HAL start-up rely on.

#include <stdint.h>

// Set once the robot was enabled (control word 0x000F handed for joint 2);
// until then the bus cycle drives the cabinet outputs at the power-on level.
extern int halRobotEnableFlag;

// Error codes of the joint drives from the staging views into error_code[6];
// returns the 1-based number of the first drive with an error (1 to 200),
// 0 when none or when a drive alarm (above 200) comes first.
int jecatGetSysServoErrorCode(uint16_t *error_code);

// Actual joint positions (sign-extended counts) and staged target positions.
int kxHalGetSysServoPos(int64_t *sys_servo);
int kxHalSetSysServoPos(int64_t *servo_pos_cmd);

#endif
