#ifndef MOTIONCTL_PLANNING_JMCADVANCEMATH_H
#define MOTIONCTL_PLANNING_JMCADVANCEMATH_H

// Planning services used by the motion data model.

// Re-initialises the cubic interpolators mpb.cubic and mpb.nextCubic of the
// first mpb.sysJntsNo joints; 0.
int splineInit(void);

// Sets the number of recorded-trajectory playback requests queued or running; 0.
int jmcSetTPDCmdNum(int n);

#endif
