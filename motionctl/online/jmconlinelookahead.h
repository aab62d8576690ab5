#ifndef MOTIONCTL_ONLINE_JMCONLINELOOKAHEAD_H
#define MOTIONCTL_ONLINE_JMCONLINELOOKAHEAD_H

// Look-ahead protections of linear and arc moves: before the arm moves along
// a line, its path is sampled five points per cycle, converted to joints and
// checked for joint over-speed; lines and arcs are also checked for singular
// poses. While the look-ahead of the running move samples, the move is held
// at its start. The setters run on command threads, the rest in the 1 ms
// motion thread.

#include <stdint.h>

#include "jubomath.h"

#define JOINTOVERSPEEDPERIOD 5
#define STRANGEPROTECTPERIOD 5

// ---- Joint over-speed ----
// status 0 off, 1 stored only, 2 refuse an over-speeding line, 3 slow it by
// at most speedPercent (0..100). -1 for a value out of range, else 0.
// Switching off clears the slow-down alarm if it is the current alarm.
int jmcJointOverSpeedProtectStartEnd(uint8_t status, int speedPercent, int curLine);
// Switches the protection off (stop requests). 0.
int jmcResetJointOverSpeedProtectPara(void);
// One cycle of the look-ahead of the running line preEnd -> end; num and
// blendTime are the caller's cycle count and sample index, held at 0 while
// sampling. -1 when a sample is unreachable or singular (error word set), 0.
int jmcJointOverSpeedStrategyProcess(TRSF preEndTrsf, TRSF endTrsf, int *num, long *blendTime);

// ---- Singularity ----
// status 0/1, protectMode 0 shift, 1 avoid, 2 through; margins not below
// -1e-6. -1 for a value out of range, else 0.
int jmcStrangeProtectStartEnd(uint8_t status, uint8_t protectMode, float minShoulderPos, float minElbowPos,
                              float minWristPos, int curLine);
// Switches the protection off (stop requests). 0.
int jmcResetStrangeProtectPara(void);
// One cycle of the look-ahead of the running line (interMode 2, middle = start)
// or arc (3). 0.
int jmcStrangeProtectSimProcess(int interMode, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int *num, int *blendtime);

// True while a protection that samples lines ahead is on: no blend is then
// planned into a line or an arc, so their look-ahead starts at rest.
bool jmcLookAheadProtectionOn(void);

#endif
