// Stand-in until the online friction identification of the torque code is
// built.

#include "forcectl/torque/kxmctorqueservices.h"

// kxmcSingleJointFrictionSaveData: nothing is sampled.
void kxmcSingleJointFrictionSaveData(const JNTS *) {}
