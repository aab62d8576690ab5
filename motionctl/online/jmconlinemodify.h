#ifndef MOTIONCTL_ONLINE_JMCONLINEMODIFY_H
#define MOTIONCTL_ONLINE_JMCONLINEMODIFY_H

// Changes of the running motion made inside the 1 ms motion cycle: blends
// into the pending motion, samples of the running plan at any cycle count,
// the slow-down stop, and the decelerated pause with its braking and resume.
// Motion thread only, except the two stop setters (command threads).

#include <stdint.h>

#include "jubomath.h"

// How many cycles of the planned motion a decelerated pause runs ahead.
#define SLOWDOWNPAUSENUM 100

// ---- Blending of consecutive motions (pending-motion monitor) ----
int jmcLinLinBlendingProcess(void);
int jmcLinArcBlendingProcess(void);
int jmcArcLinBlendingProcess(void);
int jmcArcArcBlendingProcess(void);
int jmcJointBlendingProcess(void);
int jmcCurMotionBlendingProcess(void);
// The running move's blend into the next one is given up (the moves behind
// it were planned again): a blend whose window has not begun leaves the move
// to run to its own goal, its counts as if the corner had been refused.
void jmcBlendOutGiveUp(void);
// The set-point of the running move is on a blend, into it or out of it:
// both ends of a blend are planned at one speed, so a change of speed or a
// pause waits for the blend's end.
bool jmcSetpointOnBlend(void);
// The move that has just ended handed over to the next one on a blend.
bool jmcEndedOnBlend(void);

// ---- Planned set-point of the running motion at cycle count numTemp ----
int getMotionCmdAtAnyNum_PTP(int numTemp, double *result);
int getMotionCmdAtAnyNum_LIN(TRSF preEndTrsf, TRSF endTrsf, int numTemp, TRSF *result);
int getMotionCmdAtAnyNum_ARC(TRSF preEndTrsf, TRSF middleTrsf, TRSF endTrsf, int numTemp, TRSF *result);

// ---- Slow-down stop ----
int jmcSetSlowDownStopMode(uint8_t stopMode);
int jmcSetSlowDownStopDccRatio(double dccRatio);
int slowDownStopComputePos(void);
// No stop under way: a later stop's braking starts at the present command.
void slowDownStopKeepAtCommand(void);
// A stop's braking is under way: its last cycle still slowed a joint down.
// A braking held by a fault, or ended, does not run. Any thread.
bool jmcStopBrakingRuns(void);

// ---- Decelerated pause ----
int slowDownPauseRecordProcess(void);
// The paused line or arc runs on along its plan to its end, where the pause
// then takes it: braked over all the way it has left a joint still went
// over its limit, which the plan's own stop there keeps. Motion thread.
bool slowDownPauseRunsOnToItsEnd(void);
// The move that ran on has ended (or another began): none runs on.
void slowDownPauseRunOnEnded(void);
int slowDownPauseRecordNum(int *num);
int slowDownPauseComputePos_Joint(void);
int slowDownPauseComputePos_Cart(TRSF *curTrsf);
// The largest ratio of a joint's acceleration to its limit along the braking
// a line's or arc's pause record asks, from the cycles last sent; 0 where a
// pose of it has no joints.
double slowDownPauseCartBrakeJointLoad(void);
// The walks of that braking a line's or arc's pause record may take, all
// of its searches together: each takes a good part of the motion cycle
// that takes the pause. The walks the last such record took.
constexpr int kPauseRecordWalks = 8;
int slowDownPauseWalksOfRecord(void);
// mm: a line shorter than this only turns the tool; its way is rounding.
constexpr double kTurnOnlyLength = 0.001;
// Seconds an arc's braking (or that of a line that only turns the tool)
// runs on at the pause's speed before it slows, where the path's own bend
// near its start leaves a joint no room to brake; set with each record
// (0: none).
void slowDownPauseSetArcBrakeCoast(double seconds);
int slowDownPauseResumeProcess(void);
// The override asked since the pause against the one the paused move was
// planned at; false when they are the same or either is unknown.
bool slowDownPauseOverrideRatio(double *ratio);
// Once a cycle while a move is paused, and at its resume: the pending and
// queued requests follow each change of the override made since the pause
// began, in the cycle it is seen, so that each ends at the override of the
// resume whenever it was queued (the rest of a block keeps the block's).
void slowDownPauseQueueFollowsOverride(void);
// At the resume: the queue's last follow, after which it no longer follows.
void slowDownPauseQueueFollowEnd(void);
// The same speed asked of the resumed move as an on-line change, the old
// override as the one it is changed from (the queue already follows it).
void slowDownPauseRaiseChange(void);
// For the first rewrite of the queue after that change was raised: the
// queue already stands at the override of the resume and is brought to the
// present one only if a speed was asked since; true when it did the
// rewrite (once), false when no such change is raised.
bool slowDownPauseQueueTakesRaisedChange(void);
// Once a cycle while no change is raised: one a resume raised has ended,
// with or without a rewrite of the queue.
void slowDownPauseRaisedChangeOver(void);
// When the next move begins: a change a resume raised for the rest of its
// move and not taken before that rest ended (a rest of a cycle or two) ends
// with it. The queue followed the pause's changes, so the next move is
// planned at the new speed already and is not to take the change again
// (nor give up its blend for it).
void slowDownPauseRaisedChangeEndsWithItsMove(void);
// True once after the resume raised that change: the on-line engine takes
// it, not the path clock.
bool slowDownPauseChangeForEngine(void);
// A stop ends the paused motion: its braking and its resume go with it.
void slowDownPauseEnd(void);

#endif
