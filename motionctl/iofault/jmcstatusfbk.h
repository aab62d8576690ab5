#ifndef MOTIONCTL_IOFAULT_JMCSTATUSFBK_H
#define MOTIONCTL_IOFAULT_JMCSTATUSFBK_H

// The robot state records: the motion thread rebuilds them every cycle and
// publishes each whole; every other thread reads copies, each of one cycle.
// Nothing here takes a lock and the motion thread never waits for a reader.

#include "iofault_status.h"

// Copies of the records as the last fill published them; 0.
int jmcReadStatus(STATUS_FBK *statusFbk);
int jmcReadStatus_1MS(STATUS_FBK_1MS *statusFbk_1ms);
// 1 while a client queries the 1 ms record, 0 when it stops; other values
// freeze the record. 0.
int jmcSetReadStatusFlag_1MS(int readFlag);

// Motion thread, input phase, in this order. 0.
int readStatus(void);
int readStatus_1MS(void);

// Cartesian fields of the state record from the command and measured TCP
// poses of one frame: near a pitch of +-90 degrees roll and yaw of the
// measured pose are not unique, so the command orientation is reported.
void statusCartPosFromPoses(const ROBCARTPOS *command, const ROBCARTPOS *measured, CARTPOS *commandOut,
                            CARTPOS *measuredOut);

#endif
