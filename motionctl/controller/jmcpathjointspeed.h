#ifndef MOTIONCTL_CONTROLLER_JMCPATHJOINTSPEED_H
#define MOTIONCTL_CONTROLLER_JMCPATHJOINTSPEED_H

// Joint speeds and accelerations of a planned Cartesian path, found before
// the path runs by sampling it through the inverse kinematics, and the time
// scale that keeps every joint within its limits.

#include "motionctl/motiondata/jmcmotionparamblock.h"

// The pose of a planned path at cycle n, in the frame of its request.
typedef void (*PathSampler)(const void *path, long n, TRSF *pose);

// What sampling a planned path found: the largest ratio of each joint's
// speed and acceleration to its limit, the joint and the cycle of the
// worst; whether every sample was solved, and whether one left its joint's
// range (joint and cycle then name that sample, and sampling stopped there).
typedef struct {
    double speedRatio;
    double accelRatio;
    int joint;
    long cycle;
    int solved;
    int outside;
} PATH_JOINT_LOAD;

// Samples cycles 0 .. cycles of the path from the joints start, for the tool
// and work piece of the request.
PATH_JOINT_LOAD pathJointLoad(const void *path, PathSampler sample, long cycles, const JNTS &start, int toolNum,
                              int workPieceNum);

// The same, cycle by cycle over cycles 0 .. cycles, for a path entered while
// the arm moves (a blend): its first step's acceleration is not judged, and
// its first pose is solved in the configuration nearest the joints near.
PATH_JOINT_LOAD movingPathJointLoad(const void *path, PathSampler sample, long cycles, const JNTS &near, int toolNum,
                                    int workPieceNum);

// As pathJointLoad, for a path the arm enters moving: before holds its
// joints dtBefore seconds before start, so the first step's change of speed
// counts against the limits (dtBefore 0: at rest, as pathJointLoad).
PATH_JOINT_LOAD pathJointLoadAtSpeed(const void *path, PathSampler sample, long cycles, const JNTS &before,
                                     double dtBefore, const JNTS &start, int toolNum, int workPieceNum);

// The same, for a check whose answer is whether every joint keeps its
// acceleration limit: a path longer than it samples every cycle is walked
// cycle by cycle also wherever its stride read an acceleration near a
// joint's limit, where a peak of one cycle may pass it unseen.
PATH_JOINT_LOAD pathJointLoadAtSpeedNearLimit(const void *path, PathSampler sample, long cycles, const JNTS &before,
                                              double dtBefore, const JNTS &start, int toolNum, int workPieceNum);

// The joints of samples 0 .. count of a path entered from the joints start
// (sample 0), each later sample solved near the one before as the walks
// above solve them, a step faster than a joint's speed limit over dt
// searched again. False where a sample is out of reach or out of its
// joint's range.
bool pathJointsAlong(const void *path, PathSampler sample, long count, const JNTS &start, double dt,
                     double (*solved)[6]);

// The factor (at most 1) by which the path's speed must be scaled, and its
// accelerations by the square, so that no joint exceeds its limits.
double pathTimeScale(const PATH_JOINT_LOAD &load);

// The Cartesian limits with every speed scaled by speedFactor and every
// acceleration by accFactor. A path run on a clock slowed by k keeps its
// profile's shape with (k, k * k); an override scales both alike.
void cartLimitsScaled(JMC_LIMITS_CART *limits, double speedFactor, double accFactor);

#endif
