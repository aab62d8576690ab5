#ifndef FORCECTL_FORCESENSOR_KXMCFORCEJOG_H
#define FORCECTL_FORCESENSOR_KXMCFORCEJOG_H

// Goal pose of the force-sensor jog: the current TCP pose plus an offset
// scaled from the operator's push, added in the force reference frame.

// A Cartesian offset or pose: mm, then degrees about x, y and z.
typedef struct {
    float x, y, z;
    float a, b, c;
} CARTPOS_FORCE;

// In the tool frame (forceSensorRcs 0) the offset is a motion of the tool,
// the angles taken near rpyRef of mpb; in frames 1 and 2 it is added
// component by component, the angles as plain numbers. Every field of
// *posGoal is written. 0.
int jmcPosAddTrsfToRCS(CARTPOS_FORCE posAdd, CARTPOS_FORCE *posGoal);

#endif
