#ifndef MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H
#define MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H

// Services of the bus layer and of the functional-safety board that the IO
// and fault supervision calls.

#include <stdint.h>

#include "iofault_types.h"

// Gripper command word and status of the tool-end board.
int kxHalSetGripperMove(GRIPPER_CONTROL *gripper);
int kxHalSetRotateGripperMove(GRIPPER_CONTROL *gripper);
int kxHalGetGripperStatus(GRIPPER_STATUS *status);
int kxHalGetRotateGripperStatus(GRIPPER_STATUS *status);

// Stop parameters of the cabinet IO board; limits in tenths.
int kxHalSetSafetyStopPara(uint8_t mode);
int kxHalSetEmergencyStopPara(uint8_t mode, int32_t timeLimit, int32_t disLimit);
int kxHalSetProtectiveStopPara(uint8_t mode);

// Configuration frame of the functional-safety board.
int jfsSetRobotSafetyStatus(uint8_t status);
int jfsSetTCPOverSpeedDetectOnOff(uint8_t enable);
int jfsSetTCPSafetySpeedLimit(float limit);

#endif
