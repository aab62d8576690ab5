#ifndef MOTIONCTL_PLANNING_TESTS_PLANNING_FIXTURE_H
#define MOTIONCTL_PLANNING_TESTS_PLANNING_FIXTURE_H

// Default Cartesian and joint accelerations and speeds of the planning tests.

#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace plantest {

inline void setDefaultSpeeds() {
    mpb.defaultTransVel = 1000;
    mpb.defaultRotVel = 180;
    mpb.defaultTransAccel = 10000;
    mpb.defaultRotAccel = 1800;
    for (int i = 0; i < 6; i++) mpb.defaultJointAccel.v[i] = 720;
}

}  // namespace plantest

#endif
