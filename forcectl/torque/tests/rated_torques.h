#ifndef FORCECTL_TORQUE_TESTS_RATED_TORQUES_H
#define FORCECTL_TORQUE_TESTS_RATED_TORQUES_H

// The rated torques of the motor sizes as the default vqr.config holds them,
// for tests that start the motion blocks from zero: without them every
// torque word divides by a zero basis and trips the current check.

#include "motionctl/motiondata/jmcmotionparamblock.h"

inline void InstallDefaultRatedTorques()
{
    mpb.moterRatedTorque_60 = 0.637f;
    mpb.moterRatedTorque_60L = 1.27f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.moterRatedTorque_130 = 4.77f;
    mpb.moterRatedTorque_130L = 7.16f;
}

#endif
