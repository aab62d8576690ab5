// Empirical joint friction: a fitted curve per joint module size with a
// dead-zone and a fast coefficient set, the module sizes and speed clamps by
// robot family, the reductions of hand guiding, and the friction settings.

#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcfriction_testhooks.h"

#include <math.h>
#include <stdio.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kSection[] = "USER_PARAM";

// fc, fs, qs, yita, sita of one regime.
struct Curve {
    // In the formula below, fc is the level the bracket tends to far above qs, and fs the level it
    // starts from near zero speed. yita sets how steeply the torque rises through zero, and sita
    // is the slope per rad/s. qs (rad/s) is only used squared, so its sign has no effect.
    double fc, fs, qs, yita, sita;
};

struct Module {
    Curve dead, fast;
};

const Module k14 = {{1.2523, 1.3676, 0.0126, 2579.9799, 2.1091}, {-9.4779, 1.4954, -6.0408, 20.2514, 1.5311}};
// The signs belong to the set as a whole and cannot be changed singly. In the fast set the
// negative yita makes the tanh factor negative for forward motion, and the negative fs turns the
// product positive again: at 0.01 degrees per cycle about -2.6 x -0.94 = 2.4, before the sita
// term.
const Module k17 = {{2.1779, 8.8225, 0.0073, 151.1883, 3.5497}, {5.7085, -2.5677, -4.4524, -19.6854, 1.9261}};
const Module k25 = {{5.3406, 12.4693, -0.012, 153.1699, 11.4372}, {13.6401, 6.8902, 0.6317, 21.9747, 1.3145}};
const Module k25Stiff = {{10.024, 41.523, 0.0033, 329.9324, 28.289}, {-71.7434, 11.3021, 4.42725, 23.9343, 17.9582}};
const Module k32 = {{12.1015, 15.2203, 0.0169, 775.8381, 23.7299}, {-21.0712, 13.5558, -2.6147, 48.6744, 14.8233}};
const Module k40 = {{16.9667, 121.7087, 0.0089, 65.742, 86.3627}, {-114.2515, 23.9152, -3.5737, 179.4015, 35.6362}};

// The border is 10 degrees per second. Exactly 0.01 already counts as fast, and so does NaN, since
// the comparison is then false.
bool deadZone(double v) { return fabs(v) < 0.01; }

// From degrees per 1 ms cycle to rad/s: 0.01 gives 0.01 / 180 x pi x 1000 = 0.1745.
double radPerSecond(double v) { return v / 180 * 3.141592653589793 * 1000; }

// (fc + (fs - fc) e^(-(w/qs)^2)) (1 - e^(-yita w)) / (1 + e^(-yita w)) + sita w;
// the middle factor is tanh(yita w / 2), which stays finite for any w.
double curve(const Module &m, double v)
{
    // The two sets do not meet exactly at the border, so the torque makes a small step there: k14
    // gives about 1.62 just below 0.01 and about 1.67 at it.
    const Curve &c = deadZone(v) ? m.dead : m.fast;
    const double w = radPerSecond(v);
    const double r = w / c.qs;
    // Odd in v: the reverse torque is the negated forward torque, and standstill gives 0 because
    // the tanh is 0.
    return (c.fc + (c.fs - c.fc) * exp(-r * r)) * tanh(0.5 * c.yita * w) + c.sita * w;
}

double weighted(const Module &m, double v, double forDead, double revDead, double forFast, double revFast)
{
    // Zero velocity takes the reverse gain, which has no effect because the curve is 0 there.
    const bool forward = radPerSecond(v) > 0;
    const double gain = deadZone(v) ? (forward ? forDead : revDead) : (forward ? forFast : revFast);
    return curve(m, v) * gain;
}

// Read on each call, so a changed stiffness type acts from the next friction calculation without a
// restart.
const Module &module25() { return mcb.jointStiffnessType == 1 ? k25Stiff : k25; }

enum Size : uint8_t { kNone, k14Size, k17Size, k25Size, k32Size, k40Size };

// Indexed from joint 1 at 0. A kNone joint falls to the default case of the friction switches and
// gets zero torque.
struct Layout {
    Size joint[6];
    bool gainedInDrag;
};

// Module size of each joint, and whether hand guiding weights the curves.
Layout layoutOf(int code)
{
    const Size standard[6] = {k25Size, k25Size, k25Size, k14Size, k14Size, k14Size};
    const Size small[6] = {k17Size, k17Size, k17Size, k14Size, k14Size, k14Size};
    const Size compact[6] = {k17Size, k17Size, k14Size, k14Size, k14Size, k14Size};
    const Size large[6] = {k32Size, k32Size, k25Size, k17Size, k17Size, k17Size};
    const Size heavy[6] = {k40Size, k40Size, k32Size, k25Size, k25Size, k25Size};
    // Copies the six sizes, because the source tables are locals of layoutOf and end with the
    // call.
    auto make = [](const Size *s, bool gained) {
        Layout l;
        for (int i = 0; i < 6; i++) l.joint[i] = s[i];
        l.gainedInDrag = gained;
        return l;
    };
    if (code == 0) return make(standard, true);
    if (code >= 1 && code <= 100) return make(small, true);
    if (code >= 101 && code <= 200) return make(standard, true);
    if (code >= 201 && code <= 400) return make(large, true);
    if (code >= 401 && code <= 500) return make(heavy, true);
    if (code == 701) return make(compact, true);
    if (code == 702 || code == 703) return make(small, true);
    if (code >= 704 && code <= 800) {
        Layout none = {{kNone, kNone, kNone, kNone, kNone, kNone}, false};  // no modules: no friction
        return none;
    }
    if (code >= 801 && code <= 900) return make(compact, false);
    if (code == 901) return make(small, false);
    if (code == 902) return make(large, false);
    if (code == 1001) return make(heavy, true);
    // Catches the codes no range above takes, such as 501 to 700: standard modules, with the plain
    // curves in hand guiding too.
    return make(standard, false);
}

double plainFriction(Size size, double v)
{
    switch (size) {
    case k14Size: return joint14FrictionCalculate_deadzone(v);
    case k17Size: return joint17FrictionCalculate_deadzone(v);
    case k25Size: return joint25FrictionCalculate_deadzone(v);
    case k32Size: return joint32FrictionCalculate_deadzone(v);
    case k40Size: return joint40FrictionCalculate_deadzone(v);
    default: return 0.0;
    }
}

double gainedFriction(Size size, double v, int i)
{
    // Gains go by joint, not by module size, so two joints with the same module can be weighted
    // differently.
    const double fd = mpb.ForDeadGain[i], rd = mpb.RevDeadGain[i], ff = mpb.ForFastGain[i], rf = mpb.RevFastGain[i];
    switch (size) {
    case k14Size: return joint14FrictionCalculate_deadzone_DRAG(v, fd, rd, ff, rf);
    case k17Size: return joint17FrictionCalculate_deadzone_DRAG(v, fd, rd, ff, rf);
    case k25Size: return joint25FrictionCalculate_deadzone_DRAG(v, fd, rd, ff, rf);
    case k32Size: return joint32FrictionCalculate_deadzone_DRAG(v, fd, rd, ff, rf);
    case k40Size: return joint40FrictionCalculate_deadzone_DRAG(v, fd, rd, ff, rf);
    default: return 0.0;
    }
}

void logJoints(const char *format, const JNTS &j)
{
    Write_Log(LOG_DEBUG, format, j.v[0], j.v[1], j.v[2], j.v[3], j.v[4], j.v[5]);
}

void saveSeries(const char *format, const double *values)
{
    // The format must hold exactly one %d; it receives the joint number counted from 1. The file
    // gets single precision, while the values in memory stay double.
    char key[40];
    for (int i = 0; i < 6; i++) {
        snprintf(key, sizeof key, format, i + 1);
        ConfigWriteEntry(kUserConfig, kSection, key, (float)values[i]);
    }
}

bool gainInRange(double g) { return g >= 0.5 && g <= 1.5; }  // NaN fails

// Limits the count to 0..6, the size of the per-joint tables and local arrays: 7 gives 6, and -1
// gives 0, which leaves the loops empty.
int jointCount() { return mpb.sysJntsNo < 0 ? 0 : mpb.sysJntsNo > 6 ? 6 : mpb.sysJntsNo; }

// The gain setter's first call of the process sets all gains to 1.0 first.
bool gainsInitialised = false;

}  // namespace

double joint14FrictionCalculate_deadzone(double v) { return curve(k14, v); }
double joint17FrictionCalculate_deadzone(double v) { return curve(k17, v); }
double joint25FrictionCalculate_deadzone(double v) { return curve(module25(), v); }
// No friction below 1 degree per second; at 0.001 the torque starts at once with about 13.6.
double joint32FrictionCalculate_deadzone(double v) { return fabs(v) < 0.001 ? 0.0 : curve(k32, v); }
double joint40FrictionCalculate_deadzone(double v) { return curve(k40, v); }

double joint14FrictionCalculate_deadzone_DRAG(double v, double fd, double rd, double ff, double rf)
{
    return weighted(k14, v, fd, rd, ff, rf);
}
double joint17FrictionCalculate_deadzone_DRAG(double v, double fd, double rd, double ff, double rf)
{
    return weighted(k17, v, fd, rd, ff, rf);
}
double joint25FrictionCalculate_deadzone_DRAG(double v, double fd, double rd, double ff, double rf)
{
    return weighted(module25(), v, fd, rd, ff, rf);
}
double joint32FrictionCalculate_deadzone_DRAG(double v, double fd, double rd, double ff, double rf)
{
    // Uses the curve directly, without the zero band of the plain function.
    return weighted(k32, v, fd, rd, ff, rf);
}
double joint40FrictionCalculate_deadzone_DRAG(double v, double fd, double rd, double ff, double rf)
{
    return weighted(k40, v, fd, rd, ff, rf);
}

bool frictionModuleCoefficients(int module, int stiffnessType, double coef[10])
{
    const Module *m = module == 14   ? &k14
                      : module == 17 ? &k17
                      : module == 25 ? (stiffnessType == 1 ? &k25Stiff : &k25)
                      : module == 32 ? &k32
                      : module == 40 ? &k40
                                     : nullptr;
    if (!m) return false;
    const Curve *regimes[2] = {&m->dead, &m->fast};
    for (int r = 0; r < 2; r++) {
        const Curve &c = *regimes[r];
        const double values[5] = {c.fc, c.fs, c.qs, c.yita, c.sita};
        // The dead-zone set fills 0..4 and the fast set 5..9: for module 14, coef[0] is 1.2523 and
        // coef[5] is -9.4779. frictionCalculate expects the same layout in its parameters.
        for (int k = 0; k < 5; k++) coef[5 * r + k] = values[k];
    }
    return true;
}

int frictionCompensation(const JNTS *jvel, double *value)
{
    // Works in two passes: all velocities are checked and limited before any torque is written, so
    // one bad joint cannot leave a mix of old and new values. Entries of value from the joint
    // count upwards are not touched.
    const int code = mcb.robotType;
    static const double kClampLarge[6] = {120, 120, 120, 180, 180, 180};
    static const double kClampOther[6] = {180, 180, 180, 40, 40, 40};
    const double *clamp = code >= 201 && code <= 300 ? kClampLarge : kClampOther;
    const int n = jointCount();
    double v[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < n; i++) {
        const double perSecond = jvel->v[i] * 1000;
        // Implausible (also a NaN velocity): no friction for any joint.
        if (!(fabs(perSecond) <= 4 * mpb.defaultJointVel.v[i])) {
            Write_Log(LOG_DEBUG, "jointVel%d %f", i, perSecond);
            logJoints("jC %f %f %f %f %f %f", mpb.jC);
            logJoints("j6 %f %f %f %f %f %f", mpb.j6);
            logJoints("oldJ6 %f %f %f %f %f %f", mpb.oldJ6);
            // The return value is 0 here as well, so a caller sees this case only in the zero
            // torques and the log.
            for (int k = 0; k < n; k++) value[k] = 0.0;
            return 0;
        }
        // Beyond the clamp the torque stays at its clamp value. With kClampOther, joint 4 at 60
        // degrees per second (0.06 per cycle) is calculated at 0.04.
        v[i] = perSecond > clamp[i] ? clamp[i] / 1000 : perSecond < -clamp[i] ? -clamp[i] / 1000 : jvel->v[i];
    }
    const Layout layout = layoutOf(code);
    const bool drag = mpb.state == TGEN_DRAG;
    static const double kDragShare[6] = {0.4, 0.4, 0.5, 0.6, 0.6, 0.6};
    for (int i = 0; i < n; i++) {
        const double f = drag && layout.gainedInDrag ? gainedFriction(layout.joint[i], v[i], i)
                                                     : plainFriction(layout.joint[i], v[i]);
        // The share comes on top of the gains and also applies to layouts without them. For joint
        // 1 of code 101, a gain of 1.2 leaves 1.2 x 0.4 = 0.48 of the curve; codes 201 to 300 use
        // 0.4 for every joint.
        if (!drag) value[i] = f;
        else value[i] = (code >= 201 && code <= 300 ? 0.4 : kDragShare[i]) * f;
    }
    return 0;
}

int jmcFrictionCompensationOnOff(uint8_t status)
{
    if (status > 1) return -1;
    mcb.fricCompensationFlag = status;
    // Passed on only in this mode. The 0 returned below means the status was accepted, and says
    // nothing about the file write.
    if (mcb.safetyPara.safetyStopEnable == 2) jfsSetRobotJointFrictionCmpstOnOff(status);
    ConfigWriteEntry(kUserConfig, kSection, "FRIC_COMPENSATION", (float)status);
    return 0;
}

int jmcSetJointStiffnessType(int Type)
{
    if (Type != 0 && Type != 1) return -1;
    mcb.jointStiffnessType = Type;
    ConfigWriteEntry(kUserConfig, kSection, "FRIC_JOINTSTIFFNESSTYPE", (float)Type);
    return 0;
}

int jmcSetJointFrictionGain(const double *ForDeadGain, const double *RevDeadGain, const double *ForFastGain,
                            const double *RevFastGain)
{
    double *const stored[4] = {mpb.ForDeadGain, mpb.RevDeadGain, mpb.ForFastGain, mpb.RevFastGain};
    const double *const given[4] = {ForDeadGain, RevDeadGain, ForFastGain, RevFastGain};
    if (!gainsInitialised) {
        gainsInitialised = true;
        for (double *gains : stored)
            for (int i = 0; i < 6; i++) gains[i] = 1.0;
    }
    // All 24 gains are checked before the first is stored, so a single 1.6 in the last table keeps
    // the other three from being taken over as well.
    for (int i = 0; i < 6; i++)
        for (const double *gains : given)
            if (!gainInRange(gains[i])) return -1;
    for (int s = 0; s < 4; s++)
        for (int i = 0; i < 6; i++) stored[s][i] = given[s][i];
    saveSeries("FORDEAD_GAIN%d", mpb.ForDeadGain);
    saveSeries("REVDEAD_GAIN%d", mpb.RevDeadGain);
    saveSeries("FORFAST_GAIN%d", mpb.ForFastGain);
    saveSeries("REVFAST_GAIN%d", mpb.RevFastGain);
    return 0;
}

// Only clears the flag; the gains keep their values until the setter runs again.
void jmcFrictionGainResetForTest(void) { gainsInitialised = false; }

int jmcSetFrictionValue_free(const float *freet)
{
    const int n = jointCount();
    // A zero that rounding has made slightly negative still passes, and is stored unchanged. Only
    // the first n entries of freet are read.
    for (int i = 0; i < n; i++)
        if (!(freet[i] >= -0.000001f && freet[i] <= 1.0f)) return -1;  // NaN fails
    for (int i = 0; i < n; i++) mpb.friction_Free[i] = freet[i];
    if (mcb.safetyPara.safetyStopEnable == 2) jfsSetRobotJointFrictionLevel(mpb.friction_Free);
    char key[40];
    // Writes six keys whatever the joint count; entries from n upwards are saved with the value
    // they already have.
    for (int i = 0; i < 6; i++) {
        snprintf(key, sizeof key, "FRIC_VALUE_FREE_J%d", i + 1);
        ConfigWriteEntry(kUserConfig, kSection, key, mpb.friction_Free[i]);
    }
    return 0;
}

int MaxJointVel(double *velMax)
{
    const int code = mcb.robotType;
    static const double kMid[6] = {120, 120, 180, 180, 180, 180};
    static const double kHeavy[6] = {120, 120, 120, 180, 180, 180};
    static const double kOther[6] = {180, 180, 180, 180, 180, 180};
    // Separate from the clamps of frictionCompensation: for code 250, joint 3 has 180 here and 120
    // there.
    const double *limits = code >= 201 && code <= 400                                     ? kMid
                           : (code >= 401 && code <= 500) || (code >= 1001 && code <= 1100) ? kHeavy
                                                                                           : kOther;
    for (int i = 0; i < 6; i++) velMax[i] = limits[i];
    if (mpb.state == TGEN_DRAG) {
        for (int i = 0; i < 6; i++) {
            if (mpb.j6vel.v[i] * 1000 > velMax[i]) {
                // Relies on the six speed alarms being consecutive in joint order: joint 3 has i =
                // 2 and raises kxCtlJ1SpeedOver + 2. The break keeps a later joint from replacing
                // the alarm.
                mcb.motionAlarm = (KX_MOTION_ALARM)(kxCtlJ1SpeedOver + i);
                break;
            }
        }
    }
    return 0;
}
