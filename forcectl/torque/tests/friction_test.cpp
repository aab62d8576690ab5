// Friction model: regimes and bands of the curves, module sizes, clamps and
// hand-guiding shares by robot family, the implausible-speed cut, and the
// four settings with their refusals and keys.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "basetools/tools_config.h"
#include "forcectl/torque/kxmcfriction.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "fresh_torque_records.h"

namespace {

// Friction of one joint module. The speed is in degrees per millisecond, so 0.02 means 20 deg/s.
typedef double (*Plain)(double);
// The weighted form takes the speed and then the gains for forward dead zone, reverse dead zone,
// forward fast and reverse fast. All five are plain doubles, so swapped gains still compile and
// only a wrong result shows them.
typedef double (*Gained)(double, double, double, double, double);

const struct {
    int size;
    Plain plain;
    Gained gained;
} kModules[] = {{14, joint14FrictionCalculate_deadzone, joint14FrictionCalculate_deadzone_DRAG},
                {17, joint17FrictionCalculate_deadzone, joint17FrictionCalculate_deadzone_DRAG},
                {25, joint25FrictionCalculate_deadzone, joint25FrictionCalculate_deadzone_DRAG},
                {32, joint32FrictionCalculate_deadzone, joint32FrictionCalculate_deadzone_DRAG},
                {40, joint40FrictionCalculate_deadzone, joint40FrictionCalculate_deadzone_DRAG}};

// The fitted curve written out, with its two exponentials.
double curve(double fc, double fs, double qs, double yita, double sita, double v)
{
    // Converts degrees per millisecond to radians per second: 0.01 is 10 deg/s and gives w =
    // 0.1745.
    const double w = v / 180 * 3.141592653589793 * 1000;
    const double e = exp(-yita * w);
    // (1 - e) / (1 + e) equals tanh(yita * w / 2). It is 0 at rest and changes sign with the
    // speed, which makes the whole curve odd. qs enters only squared, so its sign has no effect,
    // while a negative yita flips the sign of the first term.
    return (fc + (fs - fc) * exp(-(w / qs) * (w / qs))) * (1 - e) / (1 + e) + sita * w;
}

// Gives each test the default configuration, emptied torque records and known gains. The
// configuration is set up before the records are cleared and torn down after them.
class FrictionTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        FreshTorqueRecords();
        // The four gains differ so that a result weighted with the wrong one cannot pass. The
        // default speed of 180 deg/s puts the implausible-speed limit at 4 x 180 = 720 deg/s,
        // which is 0.72 in the unit of the curves.
        for (int i = 0; i < 6; ++i) {
            mpb.defaultJointVel.v[i] = 180;
            mpb.ForDeadGain[i] = 1.1;
            mpb.RevDeadGain[i] = 1.2;
            mpb.ForFastGain[i] = 1.3;
            mpb.RevFastGain[i] = 1.4;
        }
    }
    void TearDown() override
    {
        FreshTorqueRecords();
        DefaultConfigTest::TearDown();
    }
    // Reads a setting back as the text stored in the user configuration, so a test sees what a
    // setter saved and not just what it left in memory. A key that cannot be found fails the test
    // but does not end it.
    std::string entry(const char *key)
    {
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(configtest::kUser, "USER_PARAM", key, &line, value)) << key;
        return value;
    }
};

TEST_F(FrictionTest, CurvesByRegimeBandAndStiffness)
{
    // Rest must give exactly 0 in both forms, hence the comparison without a tolerance.
    for (const auto &m : kModules) {
        EXPECT_EQ(0.0, m.plain(0.0)) << m.size;
        EXPECT_EQ(0.0, m.gained(0.0, 1.1, 1.2, 1.3, 1.4)) << m.size;
    }
    // Module 17: 0.0099 in the dead zone, +-0.01 fast.
    EXPECT_NEAR(curve(2.1779, 8.8225, 0.0073, 151.1883, 3.5497, 0.0099), joint17FrictionCalculate_deadzone(0.0099), 1e-12);
    // 0.01 itself already belongs to the fast set, while 0.0099 above still uses the dead-zone
    // set.
    EXPECT_NEAR(curve(5.7085, -2.5677, -4.4524, -19.6854, 1.9261, 0.01), joint17FrictionCalculate_deadzone(0.01), 1e-12);
    // The regime is chosen by the magnitude of the speed, so -0.01 is fast as well.
    EXPECT_NEAR(curve(5.7085, -2.5677, -4.4524, -19.6854, 1.9261, -0.01), joint17FrictionCalculate_deadzone(-0.01), 1e-12);
    EXPECT_NEAR(curve(-114.2515, 23.9152, -3.5737, 179.4015, 35.6362, 0.05), joint40FrictionCalculate_deadzone(0.05), 1e-9);
    // Module 32: the plain curve has a band of zero, the weighted one not.
    EXPECT_EQ(0.0, joint32FrictionCalculate_deadzone(0.0005));
    // 0.5 deg/s forward lies in the dead zone, so the dead-zone set is scaled by the first gain,
    // 1.1.
    EXPECT_NEAR(1.1 * curve(12.1015, 15.2203, 0.0169, 775.8381, 23.7299, 0.0005),
                joint32FrictionCalculate_deadzone_DRAG(0.0005, 1.1, 1.2, 1.3, 1.4), 1e-12);
    EXPECT_NE(0.0, joint32FrictionCalculate_deadzone_DRAG(0.0005, 1.1, 1.2, 1.3, 1.4));
    // The gain of each regime and direction.
    const double dead = joint14FrictionCalculate_deadzone(0.005), fast = joint14FrictionCalculate_deadzone(0.02);
    // The speeds 0.005 and 0.02 lie on either side of the 0.01 boundary. In reverse the expected
    // value is the negated forward value times the reverse gain, since the curve is odd.
    EXPECT_DOUBLE_EQ(1.1 * dead, joint14FrictionCalculate_deadzone_DRAG(0.005, 1.1, 1.2, 1.3, 1.4));
    EXPECT_DOUBLE_EQ(1.2 * -dead, joint14FrictionCalculate_deadzone_DRAG(-0.005, 1.1, 1.2, 1.3, 1.4));
    EXPECT_DOUBLE_EQ(1.3 * fast, joint14FrictionCalculate_deadzone_DRAG(0.02, 1.1, 1.2, 1.3, 1.4));
    EXPECT_DOUBLE_EQ(1.4 * -fast, joint14FrictionCalculate_deadzone_DRAG(-0.02, 1.1, 1.2, 1.3, 1.4));
    // Module 25 by stiffness type: 1 its own set, 0 and any other value the same.
    const struct {
        int type;
        double fc, fs, qs, yita, sita;
    } stiffness[] = {{0, 13.6401, 6.8902, 0.6317, 21.9747, 1.3145},
                     {7, 13.6401, 6.8902, 0.6317, 21.9747, 1.3145},
                     {1, -71.7434, 11.3021, 4.42725, 23.9343, 17.9582}};
    // Type 7 stands for the values without a set of their own: it has to give the same friction as
    // type 0.
    for (const auto &s : stiffness) {
        mcb.jointStiffnessType = s.type;
        EXPECT_NEAR(curve(s.fc, s.fs, s.qs, s.yita, s.sita, 0.03), joint25FrictionCalculate_deadzone(0.03), 1e-9) << s.type;
    }
}

TEST_F(FrictionTest, ArmFrictionByFamilyStateAndSpeed)
{
    const double v = 0.02;  // 20 deg/s on every joint
    JNTS vel;
    for (double &x : vel.v) x = v;
    // The expected values come from the module functions themselves. This test therefore checks
    // which module serves which joint, and leaves the curve values to the test above.
    const double f14 = joint14FrictionCalculate_deadzone(v), f17 = joint17FrictionCalculate_deadzone(v),
                 f25 = joint25FrictionCalculate_deadzone(v), f32 = joint32FrictionCalculate_deadzone(v),
                 f40 = joint40FrictionCalculate_deadzone(v);
    // Repeats the gains that SetUp stored in mpb. At 20 deg/s forward the fast forward gain of 1.3
    // is the one that counts.
    auto g = [](Gained m) { return m(0.02, 1.1, 1.2, 1.3, 1.4); };
    const double g14 = g(joint14FrictionCalculate_deadzone_DRAG), g17 = g(joint17FrictionCalculate_deadzone_DRAG),
                 g25 = g(joint25FrictionCalculate_deadzone_DRAG), g32 = g(joint32FrictionCalculate_deadzone_DRAG),
                 g40 = g(joint40FrictionCalculate_deadzone_DRAG);
    const double share[6] = {0.4, 0.4, 0.5, 0.6, 0.6, 0.6};
    // Each row names a robot code, a motion state and the friction expected at joints 1 to 6. Code
    // 750 expects zeros in both states. Code 801 takes the plain curves even in hand guiding,
    // whereas 150, 250 and 1001 take the weighted ones.
    const struct {
        int code;
        int state;
        double expect[6];
    } cases[] = {
        {0, TGEN_SERVICE, {f25, f25, f25, f14, f14, f14}},
        {50, TGEN_IDLE, {f17, f17, f17, f14, f14, f14}},
        {250, TGEN_SERVICE, {f32, f32, f25, f17, f17, f17}},
        {450, TGEN_SERVICE, {f40, f40, f32, f25, f25, f25}},
        {701, TGEN_SERVICE, {f17, f17, f14, f14, f14, f14}},
        {902, TGEN_SERVICE, {f32, f32, f25, f17, f17, f17}},
        {1002, TGEN_SERVICE, {f25, f25, f25, f14, f14, f14}},
        {750, TGEN_SERVICE, {0, 0, 0, 0, 0, 0}},
        {750, TGEN_DRAG, {0, 0, 0, 0, 0, 0}},
        // Hand guiding: weighted curves where the family has them, then the shares.
        {150, TGEN_DRAG, {0.4 * g25, 0.4 * g25, 0.5 * g25, 0.6 * g14, 0.6 * g14, 0.6 * g14}},
        {250, TGEN_DRAG, {0.4 * g32, 0.4 * g32, 0.4 * g25, 0.4 * g17, 0.4 * g17, 0.4 * g17}},
        {1001, TGEN_DRAG, {0.4 * g40, 0.4 * g40, 0.5 * g32, 0.6 * g25, 0.6 * g25, 0.6 * g25}},
        {801, TGEN_DRAG, {share[0] * f17, share[1] * f17, share[2] * f14, share[3] * f14, share[4] * f14, share[5] * f14}},
    };
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        mpb.state = c.state;
        double value[6];
        ASSERT_EQ(0, frictionCompensation(&vel, value));
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(c.expect[j], value[j], 1e-12) << "code " << c.code << " joint " << j + 1;
    }
    // The last row above left hand guiding on. The clamp cases compare with the plain curve, so
    // the state has to go back first.
    mpb.state = TGEN_SERVICE;
    // Clamps: the wrist of most families at 40 deg/s, every joint of 201..300 at 120/180.
    const struct {
        // v is the speed passed in and evaluated the speed at which the curve is expected to be
        // read; joint counts from 0. On code 50, index 3 at 100 deg/s gives the friction of 40
        // deg/s, and -100 gives that of -40. On code 250, index 4 at 100 deg/s is not clamped.
        int code, joint;
        double v, evaluated;
        Plain curve;
    } clamps[] = {{50, 3, 0.1, 0.04, joint14FrictionCalculate_deadzone},
                  {50, 3, -0.1, -0.04, joint14FrictionCalculate_deadzone},
                  {50, 0, 0.2, 0.18, joint17FrictionCalculate_deadzone},
                  {250, 0, 0.15, 0.12, joint32FrictionCalculate_deadzone},
                  {250, 4, 0.1, 0.1, joint17FrictionCalculate_deadzone}};
    for (const auto &c : clamps) {
        mcb.robotType = c.code;
        JNTS one;
        memset(&one, 0, sizeof one);
        one.v[c.joint] = c.v;
        double value[6];
        frictionCompensation(&one, value);
        EXPECT_DOUBLE_EQ(c.curve(c.evaluated), value[c.joint]) << "code " << c.code << " joint " << c.joint + 1;
    }
    // One implausible joint (above 4 x its default speed, or NaN) zeroes all six.
    mcb.robotType = 0;
    Write_Log(LOG_INFO, "friction cut");  // starts the log module, which reads its level
    // Must come after the first log call, because the log module reads its own level when it
    // starts and would replace one set earlier.
    SetLogLevel(LOG_DEBUG);
    // 0.7201 is 720.1 deg/s, just above the limit of 720. NaN compares false with every number, so
    // a plain greater-than test would let it through.
    for (double bad : {0.7201, -0.7201, std::numeric_limits<double>::quiet_NaN()}) {
        JNTS fast = vel;
        fast.v[4] = bad;
        double value[6];
        // Filled with 9 so that the zeros must come from the call, including those of the five
        // healthy joints.
        for (double &x : value) x = 9;
        frictionCompensation(&fast, value);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(0.0, value[j]) << bad;
    }
    // The message counts joints from 0 and gives the speed in degrees per second.
    EXPECT_NE(std::string::npos, logText().find("jointVel4 720.100000"));
    // Only the joints below the joint count are written.
    mpb.sysJntsNo = 4;
    // With a joint count of 4, indexes 4 and 5 must keep the 9 they start with.
    double value[6] = {9, 9, 9, 9, 9, 9};
    frictionCompensation(&vel, value);
    EXPECT_EQ(9.0, value[4]);
    EXPECT_EQ(9.0, value[5]);
}

TEST_F(FrictionTest, SettersRefuseCheckAndSaveTheirKeys)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The switch takes 1 but refuses 2, and an accepted value goes both to memory and to the
    // configuration file, as text with six decimals.
    EXPECT_EQ(-1, jmcFrictionCompensationOnOff(2));
    EXPECT_EQ(0, jmcFrictionCompensationOnOff(1));
    EXPECT_EQ(1, mcb.fricCompensationFlag);
    EXPECT_EQ("1.000000", entry("FRIC_COMPENSATION"));
    for (int t : {-1, 2}) EXPECT_EQ(-1, jmcSetJointStiffnessType(t));
    EXPECT_EQ(0, jmcSetJointStiffnessType(1));
    EXPECT_EQ(1, mcb.jointStiffnessType);
    EXPECT_EQ("1.000000", entry("FRIC_JOINTSTIFFNESSTYPE"));

    // Gains: the first call sets all 24 to 1.0 even when it refuses.
    double fd[6] = {1, 1, 1, 1, 1, 1.6}, rd[6] = {0.5, 0.6, 0.7, 0.8, 0.9, 1.0}, ff[6] = {1.5, 1.4, 1.3, 1.2, 1.1, 1.0},
           rf[6] = {1, 1, 1, 1, 1, 1};
    // Refused because fd[5] = 1.6 lies above the upper bound of 1.5.
    EXPECT_EQ(-1, jmcSetJointFrictionGain(fd, rd, ff, rf));
    // 1.0 here is the first call's preset and not the caller's data: had the refused arrays been
    // stored, RevDeadGain[0] would be 0.5.
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(1.0, mpb.ForDeadGain[i]);
        EXPECT_EQ(1.0, mpb.RevDeadGain[i]);
    }
    // The preset reaches memory only; the file still has its earlier entry.
    EXPECT_EQ("0", entry("FORDEAD_GAIN6"));
    // Values just outside 0.5 to 1.5, and NaN, are refused.
    for (double bad : {0.49, 1.51, nan}) {
        fd[5] = bad;
        EXPECT_EQ(-1, jmcSetJointFrictionGain(fd, rd, ff, rf)) << bad;
    }
    fd[5] = 1.25;
    // rd[0] = 0.5 and ff[0] = 1.5 are in this accepted call, so both bounds are inclusive.
    EXPECT_EQ(0, jmcSetJointFrictionGain(fd, rd, ff, rf));
    EXPECT_EQ(1.25, mpb.ForDeadGain[5]);
    EXPECT_EQ(0.6, mpb.RevDeadGain[1]);
    // Keys count joints from 1: index 5 is saved under GAIN6.
    EXPECT_EQ("1.250000", entry("FORDEAD_GAIN6"));
    EXPECT_EQ("0.600000", entry("REVDEAD_GAIN2"));
    EXPECT_EQ("1.400000", entry("FORFAST_GAIN2"));
    EXPECT_EQ("1.000000", entry("REVFAST_GAIN1"));

    // Free-installation levels.
    const float fnan = std::numeric_limits<float>::quiet_NaN();
    // The bad level comes last, after valid ones. Index 1 staying at 0 although 0.5 was offered
    // shows that nothing is stored before all six have been checked.
    for (float bad : {-0.01f, 1.01f, fnan}) {
        float levels[6] = {0, 0.5f, 1.0f, 0, 0, bad};
        EXPECT_EQ(-1, jmcSetFrictionValue_free(levels)) << bad;
        EXPECT_EQ(0.0f, mpb.friction_Free[1]);
    }
    // The tiny negative level is accepted and stored as given, without being rounded up to 0,
    // while -0.01 above is refused.
    float levels[6] = {0, 0.5f, 1.0f, 0.25f, -0.000001f, 0.75f};
    EXPECT_EQ(0, jmcSetFrictionValue_free(levels));
    for (int i = 0; i < 6; ++i) EXPECT_EQ(levels[i], mpb.friction_Free[i]);
    EXPECT_EQ("0.500000", entry("FRIC_VALUE_FREE_J2"));
    EXPECT_EQ("1.000000", entry("FRIC_VALUE_FREE_J3"));
    EXPECT_EQ("0.750000", entry("FRIC_VALUE_FREE_J6"));
}

TEST_F(FrictionTest, SpeedLimitsRaiseTheFirstJointAboveInHandGuiding)
{
    // Limits are in degrees per second, by robot code and joint.
    const struct {
        int code;
        double limits[6];
    } cases[] = {{250, {120, 120, 180, 180, 180, 180}}, {450, {120, 120, 120, 180, 180, 180}},
                 {1050, {120, 120, 120, 180, 180, 180}}, {0, {180, 180, 180, 180, 180, 180}}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        double limits[6];
        MaxJointVel(limits);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(c.limits[j], limits[j]) << c.code;
    }
    mcb.robotType = 250;
    // On code 250 index 1 is limited to 120 deg/s, so its 200 deg/s in reverse would count if
    // magnitudes were compared. Index 2 at 181 and index 4 at 200 both exceed their 180.
    mpb.j6vel.v[1] = -0.2;  // signed: a fast reverse joint is not compared as above
    mpb.j6vel.v[2] = 0.181;
    mpb.j6vel.v[4] = 0.2;
    double limits[6];
    mpb.state = TGEN_SERVICE;
    // The alarm word is compared with its value before the call, since outside hand guiding the
    // same speeds must leave it as it was.
    const unsigned before = (unsigned)mcb.motionAlarm;
    MaxJointVel(limits);
    EXPECT_EQ(before, (unsigned)mcb.motionAlarm);
    mpb.state = TGEN_DRAG;
    MaxJointVel(limits);
    EXPECT_EQ(0x22000006u, (unsigned)mcb.motionAlarm);
}

}  // namespace
