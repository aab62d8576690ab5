#ifndef MOTIONCTL_PLANNING_JMCCONVEYOR_H
#define MOTIONCTL_PLANNING_JMCCONVEYOR_H

// Conveyor tracking: the belt geometry taught on the conveyor, object
// detection and the object queue, the wait for an object in the working
// window, the catch and raise points, the catch-up and belt-synchronous
// profiles with their per-cycle poses, and the shift of recorded set-points
// by the belt travel. State in mcb.conveyorPara. The belt speed in mm/s
// (conveyorSpeedCalculate_mmps) is declared in jmcplanstate.h, the object
// queue (jmcCtq...) in the motion controller's jmcmotionplanner.h.
//
// Encoder counts come from a 32-bit counter that wraps: every difference of
// two counts is taken with conveyorCountDiff, never as a plain subtraction.

#include <stdint.h>

#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

// a - b as a 32-bit counter difference (correct across the counter's wrap).
int64_t conveyorCountDiff(int64_t a, int64_t b);
// Counts converted to belt travel in mm (0 while the resolution is not
// positive). 0.
int conveyorPosCalculate_mm(int64_t counts, double *mm);

// ---- settings and teaching (command threads) ----
// Stores the nine settings and writes them to user.config; -1 (nothing
// stored) for a channel above 1, an axis above 2, vision above 1, a speed
// ratio outside [1, 100], a follow type above 1, startdis below -1 or above
// enddis, enddis above 3000, a resolution of 0 or less, or a lead that is
// not a positive number.
int jmcSetConveyorPara(uint8_t encChannel, int resolution, double lead, uint8_t wpAxis, uint8_t vision,
                       double speedRatio, uint8_t followType, int startdis, int enddis);
// Drives the conveyor output (DO function 12); -1 for a status above 1.
int jmcConveyorStartStop(uint8_t status, int curLine);
// Record the encoder count at the detection sensor, and the TCP pose (and
// count) of point A, the reference point and point B. 0.
int jmcConveyorPointIORecord(void);
int jmcConveyorPointARecord(void);
int jmcConveyorRefPointRecord(void);
int jmcConveyorPointBRecord(void);
// Each compensation in [-100, 100] mm, else -1.
int jmcSetCatchPointComp(double xComp, double yComp, double zComp);

// ---- detection and the object wait ----
// Arm detection by the DI of function 3 (-1 when none is assigned; the
// source stays armed) or by communication triggers.
int jmcIODetect(int ms, int curLine);
int jmcConveyorComDetect(int ms, int curLine);
// One pending communication trigger (comDetect 0 or 1; -1 above).
int jmcSetConveyorComDetectFlag(uint8_t comDetect);
// Moves A, B and the reference orientation onto a vision-reported object
// (visionType 1 planar, 2 full pose; 0 nothing); -1 above 2.
int jmcGetVisionObjPos(uint8_t visionType, ROBCARTPOS objPos, int curLine);
// What jmcObjPosCheck answers when a stop requested since it began ended it.
const int kObjWaitStopped = -3;
// Blocks until the next object is inside the window (status 1 also checks
// that a catch point exists). 0; kObjWaitStopped on a stop requested while it
// waits; -1 bad status or A and B taught at equal counts; -2 status 2
// without a work piece.
int jmcObjPosCheck(uint8_t status, int curLine);
// Tracking state 0 off, 1 pick, 2 follow, 3 playback on the belt; -1 bad
// status, -2 status 2 without a work piece.
int jmcConveyorTrackStartStop(uint8_t status, int curLine);
// Catch and raise points with their joints, and the override that makes a
// move at pointSpeed percent run at the speed wanted. 0.
int jmcCatchPointInBase(ROBPOS *catchPoint, float pointSpeed, float *pointOvl);
int jmcRaisePointInBase(ROBPOS *raisePoint, float pointSpeed, float *pointOvl);

// ---- per cycle (motion thread) ----
// Belt speed in counts per second, sampled every 50 cycles. 0.
int conveyorSpeedCalculate_eps(void);
// Queues the encoder count of a detected object; -1 when the queue was full.
int conveyorIODetect(void);
// Catch point of the object in hand: 0 found, -1 not found (the current TCP
// pose is returned).
int conveyorCatchPointCalculate(TRSF *catchPoint);
// The catch point of the object in hand from where the arm stands now, with
// the compensation and its joints; the belt speed it assumes becomes the
// catch's planned speed. 0 found, -1 not found (the current pose).
int conveyorCatchPointNow(ROBPOS *catchPoint);
// Element-wise mean of two transforms. 0.
int middleTrsf(TRSF *result, TRSF *t1, TRSF *t2);
// Catch-up profile from rest to the belt speed cyrVel (0; -1 when the move
// is too short to reach the belt speed), and the belt-synchronous profile
// from belt speed to rest (0; -1 when the move is too short).
int conveyorTrackStartMotion(TRSF start, TRSF end, JMC_LIMITS_CART limits, double cyrVel, JMC_TIMES *tTraj,
                             JMC_ACC_CART *accTraj);
int conveyorSyncMotion(TRSF start, TRSF end, JMC_LIMITS_CART limits, JMC_TIMES *tTraj, JMC_ACC_CART *accTraj);
// Pose of cycle numPoint (from 0) of those profiles. 0.
int conveyorTrackStartComputeAccVelPos(TRSF start, TRSF end, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                       uint64_t numPoint, TRSF *cPoint);
int conveyorSyncMotionComputeAccVelPos(TRSF start, TRSF end, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                       uint64_t numPoint, TRSF *cPoint);
// Belt frame from an origin, a point on its x axis and the tool z axis; 0.
int solveConveyorTcfAuto(TRSF *out, VECT toolZ, TRSF origin, TRSF xPoint);

#endif
