#ifndef MOTIONCTL_ONLINE_JMCONLINESPEED_H
#define MOTIONCTL_ONLINE_JMCONLINESPEED_H

// On-line re-timing of the running move: speed override changes of joint,
// linear and arc moves, the two reduced-speed modes, and the posture,
// acceleration and acceleration-smoothing settings. The cycle functions run
// in the 1 ms motion thread; the setters run on command threads.

#include <stdint.h>

#include "jubomath.h"
#include "motionctl/online/jmconlinemodify.h"

// ---- Who takes a change ----
// Whether the motion running now takes an on-line override change: true for
// the kinds the re-timing serves (joint, linear and arc moves) and the
// B-spline blocks on the path clock; false for every kind that keeps its
// planned speed (circle, spiral, the other spline blocks and point sets, the
// playbacks) and for a servo stream, whose set-points the client times.
// The override setter asks it, on a command thread, before it stores a new
// override while the planner is in service; false has the change refused
// and nothing stored. A kind that comes to follow the override answers true
// here. Reads shared words only.
bool onlineSpeedChangeTakes(void);

// ---- Joint moves ----
// One cycle of a re-timing instance: targetVel[0..5] are the new joint speed
// limits (deg/s), changeFlag the request flag it acts on (rising edge) and
// clears when the change is applied or dropped. Overwrites mpb.jC and moves
// mpb.ci.c while a re-timing runs. 0.
int speedChangeMotionJoint(double *targetVel, uint8_t *changeFlag);
int reduceMode1PlanJoint(double *targetVel, uint8_t *changeFlag);
int reduceMode2PlanJoint(double *targetVel, uint8_t *changeFlag);
// The rest of the move is planned afresh from rest (resume after a pause):
// each running re-timing ends as if its transition had run out, so the new
// plan takes the new speed, and goes idle instead of stepping the old path
// on. 0.
int speedChangeEndJoint(void);
// Rescale the pending and queued moves to targetVel and stop the running move
// blending into the next one: the override change scales them from the speed
// an earlier change of the same running move left them at (else from the
// move's limits), the reduced-speed modes from the move's limits. 0.
int speedChangeUpdateCmdQueueJoint(double *targetVel);
int reduceModeUpdateCmdQueueJoint(double *targetVel);

// ---- Linear and arc moves ----
// One cycle of a re-timing instance: targetVel is the new TCP speed (mm/s);
// preEnd, middle and end the start, via (start again for a line) and goal
// poses of the running move; cur the planned set point of this cycle; *result
// receives the set point to use. 0.
int speedChangeMotionCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                          TRSF *resulttrsf, uint8_t *changeFlag);
int reduceMode1PlanCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                        TRSF *resulttrsf, uint8_t *changeFlag);
int reduceMode2PlanCart(double targetVel, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf,
                        TRSF *resulttrsf, uint8_t *changeFlag);
int speedChangeUpdateCmdQueueCart(double targetVel);
int reduceModeUpdateCmdQueueCart(double targetVel);
// The ramp cycles the latest lowering of a line or arc ran aside to find its
// ramp, in the cycle that took the change, in the busiest cycle after it and
// in its longest single try (about a quarter of a microsecond each); for
// tests and the bench.
void speedChangeCartLoweringWork(long *inChangeCycle, long *inLaterCycle, long *inLongestTry);
// The rest of the move is planned afresh from rest (resume after a pause):
// each running re-timing ends as if its ramp had run out, so the new plan
// takes the new speed, and goes idle instead of stepping the old path on. 0.
int speedChangeEndCart(void);

// ---- Reduced-speed modes ----
// Turn changes of mcb.reduceMode1Flag / reduceMode2Flag into re-timings of
// the running move (mode 2 first; mode 1 only while mode 2 is off). 0.
int reduceModeMotionJoint(void);
int reduceModeMotionCart(TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, TRSF curtrsf, TRSF *resulttrsf);

// ---- Settings ----
// 0, or -1 for a value out of range (nothing changed). Accepted values are
// stored at once in user.config, section USER_PARAM.
int jmcSetPositionPosturePlan(uint8_t strategy);
int jmcSetArcCirclePosturePlan(uint8_t strategy);
int jmcSetMaxAccValue(int accValue);  // 360 .. 1440 deg/s^2
int jmcAccSmoothStartEnd(uint8_t status);
// One acceleration-smoothed set point at cycle num of the running joint (1),
// linear (2), arc (3) or circle (11) move: joints into jointResult or the
// pose into trsfResult. 0 (also for other motion types, untouched), or -1
// when the smoothing planner or interpolator fails.
int jmcAccSmoothProcess(int interMode, TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int num,
                        double *jointResult, TRSF *trsfResult);

#endif
