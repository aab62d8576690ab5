// Rated joint torques by robot family, the one table of motor sizes that the
// torque code and the motion library both read.

#include "forcectl/torque/jmcjointtorque.h"

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Turns a robot-type code into six motor sizes and each size into a rated torque, which then
// scales drive currents to joint torques. The size tables are constant, while the ratings are read
// from mpb and the robot type from mcb at each call. Nothing is cached, so a changed rating or
// type takes effect at the next call.
constexpr uint8_t kSmall[6] = {KX_MOTOR_60L, KX_MOTOR_60L, KX_MOTOR_60L, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60};
constexpr uint8_t kMedium[6] = {KX_MOTOR_80, KX_MOTOR_80, KX_MOTOR_80, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60};
constexpr uint8_t kLarge[6] = {KX_MOTOR_130, KX_MOTOR_130, KX_MOTOR_80, KX_MOTOR_60L, KX_MOTOR_60L, KX_MOTOR_60L};
constexpr uint8_t kHeavy[6] = {KX_MOTOR_130L, KX_MOTOR_130L, KX_MOTOR_130, KX_MOTOR_80, KX_MOTOR_80, KX_MOTOR_80};
constexpr uint8_t kLight[6] = {KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60};
constexpr uint8_t kCompact[6] = {KX_MOTOR_60L, KX_MOTOR_60L, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60, KX_MOTOR_60};

}  // namespace

// Returns a pointer to one of the constant tables, six entries with joint 1 first. It stays valid
// for the whole run and is not to be freed. There is no error return, since unlisted codes end at
// kMedium.
const uint8_t *kxmcJointMotorSizes(int code)
{
    if (code >= 1 && code <= 100) return kSmall;
    if (code >= 101 && code <= 200) return kMedium;
    if (code >= 201 && code <= 400) return kLarge;
    if (code >= 401 && code <= 500) return kHeavy;
    if (code >= 501 && code <= 600) return kLight;
    if (code >= 601 && code <= 700) return kMedium;
    if (code == 701) return kCompact;
    if (code == 702 || code == 703) return kSmall;
    if (code >= 704 && code <= 900) return kCompact;
    if (code == 901) return kSmall;
    if (code == 902) return kLarge;
    if (code >= 1001 && code <= 1100) return kHeavy;
    return kMedium;  // 0, 903..1000, above 1100 and negative codes
}

float kxmcMotorRatedTorque(int size)
{
    switch (size) {
    case KX_MOTOR_60: return mpb.moterRatedTorque_60;
    case KX_MOTOR_60L: return mpb.moterRatedTorque_60L;
    case KX_MOTOR_80: return mpb.moterRatedTorque_80;
    case KX_MOTOR_130: return mpb.moterRatedTorque_130;
    case KX_MOTOR_130L: return mpb.moterRatedTorque_130L;
    // An unknown size rates 0, which makes every torque scaled by it 0.
    default: return 0.0f;
    }
}

int kxmcJointDefaultTorque(float *jTorque)
{
    const uint8_t *sizes = kxmcJointMotorSizes(mcb.robotType);
    for (int i = 0; i < 6; i++) jTorque[i] = kxmcMotorRatedTorque(sizes[i]);
    return 0;
}

int kxmcOutTorqueMeoAndReal(const CYCLE_STATE *cycle, double *MeoTorque, double *RealTorque)
{
    float basis[6];
    // Fetched once before the loop, so set and feedback torques of a joint share one rating.
    kxmcJointDefaultTorque(basis);
    for (int i = 0; i < 6; i++) {
        // Currents count in thousandths of the rating: 500 with a rating of 2.0 gives 500 * 0.001
        // * 2.0 = 1.0.
        MeoTorque[i] = cycle->currentSet[i] * 0.001 * basis[i];
        RealTorque[i] = cycle->currentFeedback[i] * 0.001 * basis[i];
    }
    return 0;
}
