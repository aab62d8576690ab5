#ifndef MOTIONCTL_WELDING_JMCWELDSEGMENT_H
#define MOTIONCTL_WELDING_JMCWELDSEGMENT_H

// Segment (stitch) welding: weld stretches and gaps along linear motions,
// and the geometry of programs that split a seam themselves.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"

// On (1) with job arcNum 0..99, arc supervision maxTime ms, weldType 0 (weld
// first) or 1 (gap first) and the two lengths, or off (0, the arc and job
// outputs to 0). 0, or -1 (no error word).
int jmcSegmentWeldStartEnd(uint8_t status, uint8_t arcNum, int maxTime, uint8_t weldType, double weldDist,
                           double noWeldDist, int curLine);
// Distance and unit direction between two positions; equal positions give 0
// and a zero direction. 0.
int jmcGetSegmentWeldDistanceDirection(ROBCARTPOS startPos, ROBCARTPOS endPos, double *distance, VECT *direction,
                                       int curLine);
// Pose and joints startDistance mm along the segment. 0, -1 degenerate
// segment or distance outside it, -2 unreachable.
int jmcGetSegmentWeldPoint(ROBPOS *point, ROBCARTPOS startPos, ROBCARTPOS endPos, double startDistance,
                           int curLine);
// Every cycle of a linear motion: the arc by the pattern, with arc-done
// supervision. 0, or -1 in the motion's last incomplete period.
int segmentWeldProcess(TRSF startTrsf, TRSF currentTrsf, TRSF endTrsf);

#endif
