#ifndef TRAJPLAN_TRAJECTORY_KXMCCIRCLELININTERP_H
#define TRAJPLAN_TRAJECTORY_KXMCCIRCLELININTERP_H

// Line-circle blend path, per-cycle interpolation: the re-timing of the
// orientation spline.

// Local spline parameter at the segment fraction x in [0, 1] for the rate
// ratio c (half or whole segment time over the averaging time): runs from 0
// to 1 with slope c at both ends, so that the spline parameter advances at
// the same rate across every segment boundary.
double circlelinParamWarp(double x, double c);

#endif
