#ifndef MOTIONCTL_WELDING_JMCWELDTRACK_H
#define MOTIONCTL_WELDING_JMCWELDTRACK_H

// Empties the weld-track queue. 0.
int jmcWtqClear(void);

#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsegment.h"
#include "motionctl/welding/jmcweldweave.h"

#include "jubomath.h"
#include "welding_types.h"

// Takes the oldest seam point off the weld-track queue; 0, or -1 when empty.
int jmcWtqGetAtHead(WELDTRACK_REQUEST *wr);
// Pose of step of total between two seam points: position on the straight
// line, orientation of the start; 0, or -1 (no output) without a sensor period.
int weldTrackInterpolation(TRSF start, TRSF end, int step, int total, TRSF *out);
// Seam speed estimate from this cycle's TCP position. 0.
int weldTrackSpeedCalculate(double x, double y, double z, double *speed);
// Number of queued seam points, and a look at entry n (0 the oldest) without
// taking it; 0, or -1 when n is not queued.
int jmcWtqLength(void);
int jmcWtqReadAtN(int n, WELDTRACK_REQUEST *wr);

// Weld process of a linear segment: seam tracking set-up for the segment
// (num is its cycle index) and the approach onto the first seam point at
// cycle numPoint of the approach plan. 0.
int weldTrackInit(TRSF preEndTrsf, TRSF endTrsf, int num);
int weldTrackStartComputeAccVelPos(TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                   unsigned long numPoint, TRSF *out);

// External-axis offset of the active weld-search start point (absolute value,
// 0 when no search offset is enabled) into *exAxisOffset; always 0.
int jmcStartPointExAxisOffset(double *exAxisOffset);

#endif
