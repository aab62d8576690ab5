// The identification records that the joint-torque cycle and the filter
// reset read: the excitation identification and the single-joint friction
// and joint-model identification, zero at load.

#include "torquecomp_types.h"

Minimum_Inertial_Set solveX;
SINGLEJOINTIDENTIFY singleJointIdentify;
