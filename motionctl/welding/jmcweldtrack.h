#ifndef MOTIONCTL_WELDING_JMCWELDTRACK_H
#define MOTIONCTL_WELDING_JMCWELDTRACK_H

// Empties the weld-track queue. 0.
int jmcWtqClear(void);

// Ends the welding activity of the running program (arc, weave, tracking). 0.
int resetWeldControlPara(void);

#include "jubomath.h"
#include "welding_types.h"

// Takes the oldest seam point off the weld-track queue; 0, or -1 when empty.
int jmcWtqGetAtHead(WELDTRACK_REQUEST *wr);
// Pose of step of total between two seam points: position on the straight
// line, orientation of the start; 0, or -1 (no output) without a sensor period.
int weldTrackInterpolation(TRSF start, TRSF end, int step, int total, TRSF *out);
// Seam speed estimate from this cycle's TCP position. 0.
int weldTrackSpeedCalculate(double x, double y, double z, double *speed);

#endif
