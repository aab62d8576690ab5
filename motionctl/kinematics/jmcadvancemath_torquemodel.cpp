// Per-joint scaling by motor size: the friction feed-forward torque of the
// torque compensation and the collision-threshold ratios. The motor size of
// each joint follows from the robot-type code; the ratios are formed afresh
// from the configured rated torques at every call.

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

enum MotorSize { M60, M60L, M80, M130, M130L };

struct MotorLayout {
    MotorSize joint[kin::kJoints];
};

constexpr MotorLayout kSmall = {{M60L, M60L, M60L, M60, M60, M60}};
constexpr MotorLayout kMedium = {{M80, M80, M80, M60, M60, M60}};
constexpr MotorLayout kLarge = {{M130, M130, M80, M60L, M60L, M60L}};
constexpr MotorLayout kHeavy = {{M130L, M130L, M130, M80, M80, M80}};
constexpr MotorLayout kLight = {{M60, M60, M60, M60, M60, M60}};
constexpr MotorLayout kCompact = {{M60L, M60L, M60, M60, M60, M60}};

const MotorLayout &layoutFor(int code) {
    if ((code >= 1 && code <= 100) || code == 702 || code == 703 || code == 901) return kSmall;
    if ((code >= 201 && code <= 400) || code == 902) return kLarge;
    if ((code >= 401 && code <= 500) || (code >= 1001 && code <= 1100)) return kHeavy;
    if (code >= 501 && code <= 600) return kLight;
    if (code == 701 || (code >= 704 && code <= 900)) return kCompact;
    return kMedium;  // 101 to 200, 601 to 700, 0 and every other code
}

double ratedTorque(MotorSize size) {
    switch (size) {
        case M60: return mpb.moterRatedTorque_60;
        case M60L: return mpb.moterRatedTorque_60L;
        case M80: return mpb.moterRatedTorque_80;
        case M130: return mpb.moterRatedTorque_130;
        case M130L: return mpb.moterRatedTorque_130L;
    }
    return 0;
}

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
    const MotorLayout &layout = layoutFor(mcb.robotType);
    const double reference = ratedTorque(M80);
    for (int i = 0; i < kin::kJoints; i++) {
        jVelFFTorque[i] = (float)(-frictionTorque(v[i]) * ratedTorque(layout.joint[i]) / reference);
    }
    return 0;
}

int newCollisionRatio(float *jRatio) {
    const MotorLayout &layout = layoutFor(mcb.robotType);
    for (int i = 0; i < kin::kJoints; i++) {
        const MotorSize reference = i < 3 ? M80 : M60;
        const MotorSize size = layout.joint[i];
        jRatio[i] = size == reference ? 1.0f : (float)(ratedTorque(size) / ratedTorque(reference));
    }
    return 0;
}
