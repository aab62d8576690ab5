// Stand-ins until the teach, dynamics, lock-controller and
// friction-identification parts of the torque code are built.

#include "forcectl/torque/kxmctorqueservices.h"

// kxmcSingleJointFrictionSaveData: nothing is sampled.
void kxmcSingleJointFrictionSaveData(const JNTS *) {}
