#ifndef MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H
#define MOTIONCTL_IOFAULT_JMCDEVICESERVICES_H

// Services of the bus layer and of the functional-safety board that the IO
// and fault supervision calls.

#include <stdint.h>

#include "ecathal_types.h"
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

// Bits of the joint control words (fault reset 0x80, encoder type 0x4000)
// come from the HAL: kxHalSetServoErrReset, kxHalServoErrResetFinished,
// kxHalSetEncoderType, each on the image's control-word array.

// Configuration frame of the functional-safety board.
int jfsSetRobotSafetyStatus(uint8_t status);
int jfsSetTCPOverSpeedDetectOnOff(uint8_t enable);
int jfsSetTCPSafetySpeedLimit(float limit);

// 1 when the UDP driver of the auxiliary controller is loaded, else 0.
int jexhGetUDPDriverState(uint8_t *state);

// Weld machine set-points sent in the next UDP output frame. 0.
int jmtSetAuxVoltage(float value);
int jmtSetAuxCurrent(float value);

#endif
