#ifndef PLATFORM_SMOOTHTRAJ_CARTPATH_H
#define PLATFORM_SMOOTHTRAJ_CARTPATH_H

// Evaluation of planned Cartesian paths, shared by the samplers and the blends.

#include "jubosmoothtrajectory.h"

namespace smoothtraj {

// Pose of a planned path at path parameter s (0 start, 1 end).
TRSF PathPose(const JMC_ACC_CART &acc, const TRSF &start, const TRSF &goal, double s);

// Pose of a planned path at cycle n; the start for a record without a plan.
TRSF PathSample(const JMC_ACC_CART &acc, const JMC_TIMES &tTraj, const TRSF &start, const TRSF &goal, long n);

// Path parameter of a planned path at cycle n.
double PathParameterAt(const JMC_ACC_CART &acc, const JMC_TIMES &tTraj, long n);

}  // namespace smoothtraj

#endif
