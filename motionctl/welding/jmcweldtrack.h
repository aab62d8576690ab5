#ifndef MOTIONCTL_WELDING_JMCWELDTRACK_H
#define MOTIONCTL_WELDING_JMCWELDTRACK_H

// Seam tracking of a linear move: the start motion from the move's start
// onto the first seam point, then the commanded pose stepping from one
// queued seam point to the next at the speed the start motion reached, with
// the orientation kept or changed by the posture adjustment; and the seam
// speed estimate.

#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsegment.h"
#include "motionctl/welding/jmcweldtrackqueue.h"
#include "motionctl/welding/jmcweldweave.h"

#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "welding_types.h"

// Every cycle of a linear move (num its cycle count, 0 first): the first seam
// point and the start motion in the first cycle. 0, or -1 when the first
// cycle found neither a queued point nor a seam (the move then holds).
int weldTrackInit(TRSF preEndTrsf, TRSF endTrsf, int num);
// Plans the start motion: acceleration, then cruise, no deceleration. 0.
int weldTrackStartMotion(TRSF startPoint, TRSF endPoint, JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj,
                         JMC_ACC_CART *accTraj);
// The start-motion pose at cycle numPoint. 0.
int weldTrackStartComputeAccVelPos(TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                   unsigned long numPoint, TRSF *out);
// The tracked pose for this cycle's programmed sample. 0, or -1 (out not
// written) when the queue ran empty as a new segment was needed: the caller
// then commands the last tracked pose, weldTrackHoldPose.
int weldTrackCompensation(TRSF in, int num, TRSF *out);
TRSF weldTrackHoldPose(void);
// Pose of step of total between two seam points: position on the straight
// line, orientation of the start; 0, or -1 (no output) without a sensor
// period. The external-axis variant also hands back the interpolated x.
int weldTrackInterpolation(TRSF start, TRSF end, int step, int total, TRSF *out);
int externalAxisInterpolation(TRSF start, TRSF end, int step, int total, double *exPoint, TRSF *out);
// Seam speed estimate from this cycle's TCP position, recomputed every 51
// calls. 0.
int weldTrackSpeedCalculate(double x, double y, double z, double *speed);

#endif
