#ifndef MOTIONCTL_IOFAULT_JMCGRIPPER_H
#define MOTIONCTL_IOFAULT_JMCGRIPPER_H

// Grippers on the tool-end board: moves, request tracking in the motion
// cycle, feedback and the fitted end-of-arm device.

#include <stdint.h>

#include "iofault_types.h"

// Issues a move of gripper id_gripper (1..8); 0, or -1 with ioError set when
// an argument is out of range. Sleeps 10 ms before it sends the command.
int jmcMoveGripper(int id_gripper, int pos, int speed, int force, int ms, int type_gripper, float rotnum,
                   int rotspd, int rottor, int curLine);
// 1 idle with nothing pending, 0 busy, -1 for an id outside 1..8.
int jmcCurGripperIdelState(int id);
// *done := 1 when all eight grippers are idle with nothing pending. 0.
int gripperMotionDone(uint8_t *done);
// Motion cycle: follows every pending request to its end or time-out. 0.
int gripperRequestControl(void);

int jmcGetGripperAllStatus(CTL_GRIPPER_CONTROL *status);
int jmcGetGripperMotionDone(uint8_t *done);
int jmcGetGripperFault(uint8_t *id, uint16_t *status);
int jmcGetGripperPosition(uint8_t *position);
int jmcGetGripperSpeed(int8_t *speed);
int jmcGetGripperCurrent(int8_t *current);
int jmcGetGripperVoltage(int *voltage);
int jmcGetGripperTemp(int *temp);
int jmcGetGripperRotNum(float *rotNum);
int jmcGetGripperRotSpd(int *rotSpd);
int jmcGetGripperRotTor(int *rotTor);
int jmcGetGripperRotMotionDone(int *rotDone);
int jmcGetGripperType(int *type);

// Maker (1-based on the wire, stored 0-based) and device of the end-of-arm tool.
int jmcSetGripperFSCompanyDeviceID(int companyID, int deviceID);

#endif
