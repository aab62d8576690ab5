// Gravity of the mounted arm: the static model against the gradient of the
// potential energy, the tilt angles, the library routines against the
// built-in model, the routing by mounting and robot type, and the setters
// with their keys on the default configuration.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "basetools/tools_config.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "gravity_reference.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

// Three link sets of the model, as written in the design: the standard arm,
// the one whose a3 is stored positive, and the heavy arm.
const gravref::Arm kStandard = {{152, -425, -395, 102, 102, 100}, {4.64, 10.08, 2.71, 1.56, 1.56, 0.36},
                                {-0.19, -18.28, 2.26, 212.47, 0, 121.2, 122.62, 0.17, 12.59, 0.05, -2.33, 14.68,
                                 -0.05, 2.33, 14.68, 0.93, 0.81, -20.05}, 0, {0, 0, 0}};
// Potential takes -fabs of a2 and a3, so the stored 12 enters the reference as -12 mm. A model
// that used the sign as stored would part from the reference on this set, while the other two
// would still pass.
const gravref::Arm kPositiveA3 = {{140, -420, 12, 360, 102, 100}, {2.26, 4.53, 1.56, 1.97, 1.56, 0.35},
                                  {-0.11, -16.1, 2.16, 245.09, 0.04, 100.93, -0.05, 2.33, 14.67, -0.06, 38.54, 11.65,
                                   -0.05, 2.33, 14.67, -1.51, -1.37, -19.91}, 0, {0, 0, 0}};
const gravref::Arm kHeavy = {{215, -1000, -716, 166, 138, 120}, {20.79, 42.84, 9.88, 4.64, 4.64, 0.6},
                             {-0.19, -36.57, 5.68, 605.25, 0.06, 202.94, 262.84, 0.22, 43.08, 0.23, -2.28, 18.42,
                              -0.23, 2.28, 18.42, -2.11, -1.96, -20.38}, 0, {0, 0, 0}};

// Degrees. Many sines vanish in the zero pose; the other two poses turn every joint, so a wrong
// sign or a swapped axis shows up in them.
const double kPoses[][6] = {{0, 0, 0, 0, 0, 0}, {10, -60, 75, -30, 45, 20}, {-120, -135, 40, 80, -95, 170}};

// The reference is a difference quotient, so it carries rounding error and cannot be matched
// exactly. The bound has a fixed and a relative part: at 200 N*m it is 1e-5 + 2e-4 = 2.1e-4 N*m,
// and near zero the fixed 1e-5 keeps it from shrinking to nothing.
void expectHolding(const gravref::Arm &arm, const double *g, const double *q, const double *torque,
                   const std::string &what)
{
    double ref[6];
    gravref::HoldingTorques(arm, g, q, ref);
    for (int j = 0; j < 6; ++j) EXPECT_NEAR(ref[j], torque[j], 1e-5 + 1e-6 * fabs(ref[j])) << what << " joint " << j + 1;
}

// Gravity, link data and payload all go in as arguments, so this needs no configuration and runs
// without the fixture. Three arms, two payloads, four gravities and three poses make 72
// comparisons.
TEST(InvGravityTest, EqualsTheGradientOfThePotentialForSetsMountingsAndPayloads)
{
    // The first three gravities each lie along one base axis; this tilt gives about (1.92, 5.28,
    // -8.03), so all three components act at once.
    double tilt[3];
    gravref::TiltedGravity(35, -70, tilt);
    const double gravities[][3] = {{0, 0, -9.8}, {9.8, 0, 0}, {0, 0, 9.8}, {tilt[0], tilt[1], tilt[2]}};
    const struct {
        const char *name;
        gravref::Arm arm;
    } arms[] = {{"standard", kStandard}, {"positive a3", kPositiveA3}, {"heavy", kHeavy}};
    for (const auto &a : arms) {
        for (double payload : {0.0, 3.5}) {
            // Work on a copy, because the payload is written into the arm for the reference and
            // the shared constants must stay at zero load.
            gravref::Arm arm = a.arm;
            arm.loadMass = payload;
            const double centre[3] = {15, -25, 90};
            memcpy(arm.loadCentre, centre, sizeof centre);
            // The model takes the payload as mass followed by centre in mm, the same values the
            // reference reads from loadMass and loadCentre. With payload 0 the centre is still
            // nonzero, so the mass has to cancel it.
            const double ext[10] = {payload, centre[0], centre[1], centre[2], 0, 0, 0, 0, 0, 0};
            for (const auto &g : gravities) {
                for (const auto &q : kPoses) {
                    double torque[6];
                    kxmcInvGravity(arm.sdh, arm.mass, arm.centre, ext, g, q, torque);
                    expectHolding(arm, g, q, torque,
                                  std::string(a.name) + " payload " + std::to_string(payload) + " g (" +
                                      std::to_string(g[0]) + ", " + std::to_string(g[1]) + ", " +
                                      std::to_string(g[2]) + ") q1 " + std::to_string(q[0]));
                }
            }
        }
    }
}

// The routines under test read robot type, mounting angles and position from the global mcb, so
// each test sets those fields before it calls them.
class GravityModelTest : public configtest::DefaultConfigTest {
protected:
    // The centre must stay equal to the {20, 10, 60} that the tilt test writes into its reference
    // arm, or that comparison fails.
    static EX_LOAD load(double mass)
    {
        EX_LOAD l;
        l.mass = mass;
        l.cmc = VECT{20, 10, 60};
        return l;
    }
    static JNTS joints(const double *q)
    {
        JNTS j;
        memcpy(j.v, q, sizeof j.v);
        return j;
    }
    // Reads the user file rather than mcb, so a test can tell what was saved from what is only in
    // memory. The value comes back as raw text, which is why callers compare with strings such as
    // "1.000000" and why "0" and "0.000000" count as different.
    std::string entry(const char *section, const char *key)
    {
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(configtest::kUser, section, key, &line, value)) << key;
        return value;
    }
};

TEST_F(GravityModelTest, BuiltInModelTakesGravityFromTheTiltAngles)
{
    mcb.robotType = 0;  // the standard set
    double tilt[3];
    gravref::TiltedGravity(-50, 130, tilt);
    // The gravity of the first three rows is written out by hand, so these rows also check the
    // sign convention without TiltedGravity: Y = 90 turns gravity to +x, Y = 180 to +z.
    const struct {
        double y, z, g[3];
    } cases[] = {{0, 0, {0, 0, -9.8}},       {90, 0, {9.8, 0, 0}},     {180, 0, {0, 0, 9.8}},
                 {-50, 130, {tilt[0], tilt[1], tilt[2]}}};
    // Must be the same arm that robotType 0 selects in the built-in model, with the same 2 kg
    // payload as load(2.0) below.
    gravref::Arm arm = kStandard;
    arm.loadMass = 2.0;
    const double centre[3] = {20, 10, 60};
    memcpy(arm.loadCentre, centre, sizeof centre);
    for (const auto &c : cases) {
        mcb.robotInstallYangle = c.y;
        mcb.robotInstallZangle = c.z;
        for (const auto &q : kPoses) {
            JNTS jq = joints(q), out;
            EX_LOAD l = load(2.0);
            ASSERT_EQ(0, kxmcGravityTorque(&jq, &l, &out));
            expectHolding(arm, c.g, q, out.v, "tilt " + std::to_string(c.y) + "/" + std::to_string(c.z));
        }
    }
}

TEST_F(GravityModelTest, LibraryRoutinesEqualTheBuiltInModelOfTheirVariant)
{
    // Library variant code, and a robot-type code whose built-in set is the
    // same arm.
    const struct {
        // The library gets its variant as an argument while the built-in model goes by
        // mcb.robotType. The two numbers agree except for 102, paired with code 150, and 402,
        // paired with code 450.
        int variant, code;
    } variants[] = {{1, 1}, {2, 2}, {101, 101}, {102, 150}, {201, 201}, {202, 202},
                    {301, 301}, {302, 302}, {401, 401}, {402, 450}};
    typedef int (*Routine)(const JNTS *, const EX_LOAD *, JNTS *, int);
    const struct {
        Routine routine;
        // Each library routine has its mounting fixed by which one is called; the built-in model
        // derives it from the Y angle. The angle here makes both see the same gravity: 0 floor, 90
        // wall, 180 ceiling.
        double y;
    } mounts[] = {{jmcDynComGravityExload, 0}, {jmcDynComGravityExloadWall, 90}, {jmcDynComGravityExloadCeiling, 180}};
    for (const auto &v : variants) {
        mcb.robotType = v.code;
        for (const auto &m : mounts) {
            mcb.robotInstallYangle = m.y;
            mcb.robotInstallZangle = 0;
            for (const auto &q : kPoses) {
                JNTS jq = joints(q), lib, builtIn;
                EX_LOAD l = load(1.5);
                m.routine(&jq, &l, &lib, v.variant);
                kxmcGravityTorque(&jq, &l, &builtIn);
                // No difference quotient is involved here, so the bound can be far tighter than in
                // expectHolding.
                for (int j = 0; j < 6; ++j)
                    EXPECT_NEAR(builtIn.v[j], lib.v[j], 1e-9) << "variant " << v.variant << " Y " << m.y << " joint " << j + 1;
            }
        }
    }
}

TEST_F(GravityModelTest, RoutingByMountingAndRobotType)
{
    const double q[6] = {10, -60, 75, -30, 45, 20};
    // The call returns 0 even where it writes no torque, so only a value placed in out beforehand
    // can show that it was left alone.
    const double sentinel = 123.0;
    enum Source { kFloorLib, kWallLib, kCeilingLib, kBuiltIn, kUntouched, kZero };
    // Positions 0, 1 and 2 lead to the floor, wall and ceiling routines, though some codes go to
    // the built-in model or get no output. A code without a variant of its own falls back to the
    // first of its family: 57 to 1, 250 to 201, 333 to 301, 480 to 401; -5, 0, 950 and 1200 end at
    // 101. Position 3 uses the built-in model, but code 850 gives zeros there. Positions 4 and 9
    // write nothing.
    const struct {
        int code;
        uint8_t position;
        Source source;
        int variant;
    } cases[] = {{102, 0, kFloorLib, 102}, {0, 0, kFloorLib, 101},   {2, 1, kWallLib, 2},       {57, 2, kCeilingLib, 1},
                 {202, 0, kFloorLib, 202}, {250, 1, kWallLib, 201},  {302, 2, kCeilingLib, 302}, {333, 0, kFloorLib, 301},
                 {402, 0, kFloorLib, 402}, {480, 1, kWallLib, 401},  {-5, 0, kFloorLib, 101},    {950, 2, kCeilingLib, 101},
                 {1200, 0, kFloorLib, 101}, {3, 0, kBuiltIn, 0},     {103, 1, kBuiltIn, 0},      {750, 2, kBuiltIn, 0},
                 {1050, 0, kBuiltIn, 0},   {501, 0, kUntouched, 0},  {700, 1, kUntouched, 0},    {850, 2, kUntouched, 0},
                 {650, 3, kBuiltIn, 0},    {850, 3, kZero, 0},       {102, 3, kBuiltIn, 0},      {102, 4, kUntouched, 0},
                 {820, 9, kUntouched, 0}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        mcb.robotInstallPos = c.position;
        // A wall position with the angles still at 0: the built-in model
        // computes floor gravity, the library routine wall gravity.
        mcb.robotInstallYangle = 0;
        mcb.robotInstallZangle = 0;
        JNTS jq = joints(q), out, expect;
        for (double &v : out.v) v = sentinel;
        EX_LOAD l = load(1.0);
        ASSERT_EQ(0, kxmcNewGravityTorque(&jq, &l, &out));
        // The expected torques come from calling the chosen routine directly under the same mcb,
        // so this checks the choice of routine and variant, not the physics.
        switch (c.source) {
        case kFloorLib: jmcDynComGravityExload(&jq, &l, &expect, c.variant); break;
        case kWallLib: jmcDynComGravityExloadWall(&jq, &l, &expect, c.variant); break;
        case kCeilingLib: jmcDynComGravityExloadCeiling(&jq, &l, &expect, c.variant); break;
        case kBuiltIn: kxmcGravityTorque(&jq, &l, &expect); break;
        case kUntouched:
            for (double &v : expect.v) v = sentinel;
            break;
        case kZero:
            for (double &v : expect.v) v = 0;
            break;
        }
        for (int j = 0; j < 6; ++j)
            EXPECT_DOUBLE_EQ(expect.v[j], out.v[j]) << "code " << c.code << " position " << (int)c.position << " joint " << j + 1;
    }
    // Position 3 with a code of 501..700 takes the standard set.
    mcb.robotType = 650;
    mcb.robotInstallPos = 3;
    JNTS jq = joints(q), a, b;
    EX_LOAD l = load(1.0);
    kxmcNewGravityTorque(&jq, &l, &a);
    // Only the type changes between the two calls; a is already computed, so it still holds the
    // result for code 650.
    mcb.robotType = 0;
    kxmcGravityTorque(&jq, &l, &b);
    for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(b.v[j], a.v[j]);
}

TEST_F(GravityModelTest, VersionSwitchRefusalsGainsAndKeys)
{
    // A different base per joint makes a gain stored under the wrong joint visible.
    const double adj[6] = {1, 2, 3, 4, 5, 6};
    memcpy(mcb.newTeachGainGAdj, adj, sizeof adj);
    // The rows run in order and build on each other. A refusal sets the version in memory to 2 but
    // leaves the file alone, so its saved column repeats the last accepted row: after {650, 2}
    // stores 2, the refused {1200, 1} still finds "2.000000". Moving or inserting a row changes
    // these expectations.
    const struct {
        int code;
        uint8_t status;
        int result;
        uint8_t version;  // in memory afterwards
        const char *saved;  // NEW_TEACH_ENABLE in the file afterwards
    } cases[] = {{102, 1, 0, 1, "1.000000"}, {102, 0, 0, 0, "0.000000"}, {3, 1, -1, 2, "0.000000"},
                 {401, 1, -1, 2, "0.000000"}, {650, 0, -1, 2, "0.000000"}, {850, 0, -1, 2, "0.000000"},
                 {650, 2, 0, 2, "2.000000"},  {1200, 1, -1, 2, "2.000000"}, {1200, 0, 0, 0, "0.000000"},
                 {3, 0, 0, 0, "0.000000"}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        // An accepted switch must bring these back to 1 and a refused one must leave them, so they
        // start at a value that is neither 1 nor 0.
        for (double &k : mcb.newTeachGainKf) k = 7;
        EXPECT_EQ(c.result, jmcgravityTeachVersionOnOff(c.status)) << "code " << c.code << " status " << (int)c.status;
        EXPECT_EQ(c.version, mcb.newTeachEnable) << "code " << c.code << " status " << (int)c.status;
        EXPECT_EQ(c.saved, entry("TEST_PARAM", "NEW_TEACH_ENABLE")) << "code " << c.code;
        if (c.result == 0) {
            // Base times a factor, 1.23 for joints 2 and 3 and 1.43 for the others; joint 3 gives
            // 3 * 1.23 = 3.69.
            const double expect[6] = {1.43, 2 * 1.23, 3 * 1.23, 4 * 1.43, 5 * 1.43, 6 * 1.43};
            for (int j = 0; j < 6; ++j) {
                EXPECT_DOUBLE_EQ(expect[j], mcb.newTeachGain[j]);
                EXPECT_EQ(1.0, mcb.newTeachGainKf[j]);
                char key[40];
                snprintf(key, sizeof key, "NEW_TEACH_GAIN%d", j + 1);
                char text[40];
                // Formatted through float with six decimals to match the saved text character for
                // character.
                snprintf(text, sizeof text, "%f", (float)expect[j]);
                EXPECT_EQ(text, entry("TEST_PARAM", key));
                snprintf(key, sizeof key, "NEW_TEACH_GAIN_KF%d", j + 1);
                EXPECT_EQ("1.000000", entry("TEST_PARAM", key));
            }
        } else {
            for (double k : mcb.newTeachGainKf) EXPECT_EQ(7, k);
        }
    }
    // Outside 0..2: nothing changes.
    mcb.newTeachEnable = 1;
    // Unlike the refusals in the table, which put 2 in memory, an out-of-range status leaves the
    // version at 1.
    EXPECT_EQ(-1, jmcgravityTeachVersionOnOff(3));
    EXPECT_EQ(1, mcb.newTeachEnable);
    // The adjustment bases are never written.
    EXPECT_EQ("0", entry("TEST_PARAM", "NEW_TEACH_GAIN_GADJ1"));
    EXPECT_EQ("0", entry("TEST_PARAM", "NEW_TEACH_GAIN_KFADJ1"));
}

TEST_F(GravityModelTest, MountingAnglesAndPosition)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The position follows only from exact pairs: 0/0, 90/0 and 180/0 give 0, 1 and 2. Any other
    // accepted pair keeps the previous position, even 90/0.001. The range includes -360 and 360;
    // 360.5 and NaN are refused.
    const struct {
        double y, z;
        int result;
        uint8_t position;  // from position 3
        const char *savedY;
    } cases[] = {{0, 0, 0, 0, "0.000000"},        {90, 0, 0, 1, "90.000000"},     {180, 0, 0, 2, "180.000000"},
                 {90, 0.001, 0, 3, "90.000000"},  {360, -360, 0, 3, "360.000000"}, {-360, 360, 0, 3, "-360.000000"},
                 {360.5, 0, -1, 3, "0"},         {0, -360.5, -1, 3, "0"},         {nan, 0, -1, 3, "0"},
                 {0, nan, -1, 3, "0"},           {45, 30, 0, 3, "45.000000"}};
    for (const auto &c : cases) {
        // Written as "0" because a saved zero reads "0.000000"; the two texts tell an untouched
        // key from a rewritten one.
        setKey(configtest::kUser, "INSTALL_YANGLE", "0");
        mcb.robotInstallPos = 3;
        // 7 and 8 occur in no row, so reading them back after a refusal proves that neither angle
        // was stored, not even the valid one of the pair.
        mcb.robotInstallYangle = 7;
        mcb.robotInstallZangle = 8;
        EXPECT_EQ(c.result, jmcSetRobotInstallAngle(c.y, c.z)) << c.y << "/" << c.z;
        EXPECT_EQ(c.position, mcb.robotInstallPos) << c.y << "/" << c.z;
        EXPECT_EQ(c.savedY, entry("USER_PARAM", "INSTALL_YANGLE")) << c.y << "/" << c.z;
        double y = 0, z = 0;
        jmcGetRobotInstallAngle(&y, &z);
        if (c.result == 0) {
            EXPECT_EQ(c.y, y);
            EXPECT_EQ(c.z, z);
        } else {
            EXPECT_EQ(7, y);
            EXPECT_EQ(8, z);
        }
    }
    EXPECT_EQ(0, jmcSetRobotInstallPos(2));
    EXPECT_EQ(2, mcb.robotInstallPos);
    EXPECT_EQ("2.000000", entry("USER_PARAM", "INSTALL_POS"));
    // A refused position leaves both memory and file at the 2 stored just before.
    EXPECT_EQ(-1, jmcSetRobotInstallPos(4));
    EXPECT_EQ(2, mcb.robotInstallPos);
    EXPECT_EQ("2.000000", entry("USER_PARAM", "INSTALL_POS"));
}

}  // namespace
