// Per-joint scaling by motor size: the friction feed-forward torque of the
// torque compensation and the collision-threshold ratios. The motor size of
// each joint follows from the robot-type code (the rated-torque table of the
// torque code); the ratios are formed afresh from the configured rated
// torques at every call.

#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Friction torque of the speed polynomial; v in degrees per second.
double frictionTorque(double v) { return -0.000008196 * v * v * v + 0.001891 * v * v - 0.4404 * v + 7.177; }

}  // namespace

int newJointVelFFTorque(float *jVelFFTorque) {
    double v[kin::kJoints] = {};
    const int joints = mpb.sysJntsNo > kin::kJoints ? kin::kJoints : mpb.sysJntsNo;
    for (int i = 0; i < joints; i++) v[i] = 1000.0 * mpb.jCvel.v[i];

    // Applied only near the start and the end of a motion.
    if (mpb.ci.c >= 500 && mpb.ci.c < mpb.ci.sigma - 499) {
        for (int i = 0; i < kin::kJoints; i++) jVelFFTorque[i] = 0.0f;
        return 0;
    }
    const uint8_t *sizes = kxmcJointMotorSizes(mcb.robotType);
    const double reference = kxmcMotorRatedTorque(KX_MOTOR_80);
    for (int i = 0; i < kin::kJoints; i++) {
        jVelFFTorque[i] = (float)(-frictionTorque(v[i]) * kxmcMotorRatedTorque(sizes[i]) / reference);
    }
    return 0;
}

int newCollisionRatio(float *jRatio) {
    const uint8_t *sizes = kxmcJointMotorSizes(mcb.robotType);
    for (int i = 0; i < kin::kJoints; i++) {
        const int reference = i < 3 ? KX_MOTOR_80 : KX_MOTOR_60;
        const int size = sizes[i];
        jRatio[i] = size == reference
                        ? 1.0f
                        : (float)((double)kxmcMotorRatedTorque(size) / kxmcMotorRatedTorque(reference));
    }
    return 0;
}
