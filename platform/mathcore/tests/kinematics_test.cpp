// Forward and inverse kinematics of the arms.
#include "jubomath.h"
#include "math_test_util.h"
#include "robotgeometry.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

namespace {

// Every code the kinematics dispatch hands to these routines, and code 3,
// whose joint offsets turn the arm over.
const int kCodes[] = {1, 2, 3, 101, 102, 103, 201, 202, 301, 302, 401, 402, 902};

// Positions count at a thousandth of their value, so a limit of 1e-9 allows 1e-9 in a rotation
// entry and 1e-6 mm in a coordinate.
double poseGap(const TRSF &a, const TRSF &b)
{
    return transformGap(a, b, true);
}

double jointGap(const double *a, const double *b)
{
    double gap = 0.0;
    for (int i = 0; i < 6; ++i) {
        // Joints are compared modulo a whole turn: 179.9 and -179.9 differ by 0.2, not 359.8.
        gap = fmax(gap, fabs(remainder(a[i] - b[i], 360.0)));
    }
    return gap;
}

// A failed inverse is expected to leave at least one NaN among the joints, so that a caller who
// ignores the return code cannot take them for a solution.
bool anyNan(const double *q)
{
    for (int i = 0; i < 6; ++i) {
        if (isnan(q[i])) {
            return true;
        }
    }
    return false;
}

TEST(ForwardKinematics, KnownPosesOfTheNominalGeometry)
{
    struct Case {
        int code;
        double q[6];
        double x, y, z;
        unsigned long config;
    };
    const Case cases[] = {
        {1, {0, 0, 0, 0, 0, 0}, -520, -202, 38, 7},
        {1, {10, -80, 70, -60, -90, 20}, -323.644, -160.641, 328.566, 7},
        {3, {0, 0, 0, 0, 0, 0}, -520, 202, 38, 6},
    };
    for (const Case &c : cases) {
        TRSF t;
        // Preset to a value outside 0 to 7, so a call that never writes the configuration fails
        // the comparison below.
        unsigned long config = 99;
        EXPECT_EQ(jmcFwdKinematics(&t, &config, c.q, c.code, nullptr), 0);
        EXPECT_NEAR(t.p.x, c.x, 1e-3) << c.code;
        EXPECT_NEAR(t.p.y, c.y, 1e-3);
        EXPECT_NEAR(t.p.z, c.z, 1e-3);
        EXPECT_EQ(config, c.config);
    }
    // Code 1 at zero: n = x, o = z, a = -y of the base.
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    TRSF t;
    unsigned long config;
    jmcFwdKinematics(&t, &config, zero, 1, nullptr);
    EXPECT_NEAR(t.n.x, 1, 1e-15);
    EXPECT_NEAR(t.o.z, 1, 1e-15);
    EXPECT_NEAR(t.a.y, -1, 1e-15);
}

TEST(ForwardKinematics, CorrectionsLengthenTheirLinks)
{
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    TRSF nominal, corrected;
    unsigned long config;
    jmcFwdKinematics(&nominal, &config, zero, 1, nullptr);
    // At zero: d1 and d5 act along z, a2, a3 along x, d4 and d6 along y.
    JMC_DH_CMPST dh{1.0, 2.0, 3.0, 4.0, 5.0, 6.0};
    jmcFwdKinematics(&corrected, &config, zero, 1, &dh);
    // Along x the a2 and a3 corrections add up to 2 + 3 = 5. Along y, d4 and d6 give -(4 + 6) =
    // -10, and along z, d1 and d5 oppose each other: 1 - 5 = -4.
    EXPECT_NEAR(corrected.p.x - nominal.p.x, 5.0, 1e-9);
    EXPECT_NEAR(corrected.p.y - nominal.p.y, -10.0, 1e-9);
    EXPECT_NEAR(corrected.p.z - nominal.p.z, -4.0, 1e-9);
}

TEST(ForwardKinematics, MatchesTheChainOfTableLinks)
{
    // The closed form against the plain product of the table's DH links.
    std::mt19937 rng(21);
    std::uniform_real_distribution<double> angle(-180.0, 180.0), corr(-2.0, 2.0);
    for (int code : kCodes) {
        ROBOT_NOMINAL_DH dh;
        mathcoreNominalDh(code, &dh);
        for (int i = 0; i < 50; ++i) {
            double q[6];
            for (double &v : q) {
                v = angle(rng);
            }
            JMC_DH_CMPST delta{corr(rng), corr(rng), corr(rng), corr(rng), corr(rng), corr(rng)};
            double d[6], a[6];
            for (int j = 0; j < 6; ++j) {
                // The table's lengths are scaled by 1000 to reach the unit of the corrections and
                // of the resulting position, so the corrections must be added after this step.
                d[j] = dh.d[j] * 1000;
                a[j] = dh.a[j] * 1000;
            }
            d[0] += delta.cmpstD1;
            a[1] += delta.cmpstA2;
            a[2] += delta.cmpstA3;
            d[3] += delta.cmpstD4;
            d[4] += delta.cmpstD5;
            d[5] += delta.cmpstD6;
            TRSF chain;
            unitTrsf(&chain);
            for (int j = 0; j < 6; ++j) {
                TRSF link;
                dhClassic(&link, a[j], dh.alpha[j], d[j], q[j] * M_PI / 180 + dh.theta[j]);
                // Each link is multiplied on the right, so the chain grows from the base to the
                // flange. The output is also the first input, which multTrsf has to support; the
                // contract tests check that aliasing.
                multTrsf(&chain, &chain, &link);
            }
            TRSF t;
            unsigned long config;
            jmcFwdKinematics(&t, &config, q, code, &delta);
            ASSERT_LT(poseGap(t, chain), 1e-12) << code;
        }
    }
}

TEST(InverseKinematics, EveryConfigurationOfRandomPosesRoundTrips)
{
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> angle(-175.0, 175.0), corr(-1.0, 1.0);
    for (int code : kCodes) {
        int solved = 0, tried = 0;
        for (int i = 0; i < 200; ++i) {
            double q[6];
            for (double &v : q) {
                v = angle(rng);
            }
            // Keep clear of the elbow and wrist singularities.
            if (fabs(sin(q[2] * M_PI / 180)) < 0.05 || fabs(sin(q[4] * M_PI / 180)) < 0.05) {
                // A sine below 0.05 means within about 2.9 degrees of 0 or 180, where neighbouring
                // solutions merge and the joints can no longer be recovered to 1e-7.
                continue;
            }
            JMC_DH_CMPST dh{corr(rng), corr(rng), corr(rng), corr(rng), corr(rng), corr(rng)};
            TRSF t;
            unsigned long own;
            jmcFwdKinematics(&t, &own, q, code, &dh);

            double back[6];
            // The forward call reports which configuration q belongs to; asking the inverse for
            // that one must return q itself, up to whole turns.
            ASSERT_EQ(jmcInvKinematics(back, &t, own, code, &dh), 0) << code;
            ASSERT_LT(jointGap(back, q), 1e-7) << code << " config " << own;

            for (unsigned long config = 0; config < 8; ++config) {
                double sol[6];
                ++tried;
                int rc = jmcInvKinematics(sol, &t, config, code, &dh);
                // Some configurations of a pose may be out of reach. That is accepted here as long
                // as the joints are marked, and the count after the loop keeps refusals from
                // becoming the rule.
                if (rc != 0) {
                    ASSERT_TRUE(anyNan(sol));
                    continue;
                }
                ++solved;
                TRSF again;
                unsigned long againConfig;
                jmcFwdKinematics(&again, &againConfig, sol, code, &dh);
                ASSERT_LT(poseGap(again, t), 1e-9) << code << " config " << config;
                // A solution that reaches the pose through another configuration is still wrong,
                // as the caller asked for a particular arm posture.
                ASSERT_EQ(againConfig, config) << code;
                for (int j = 0; j < 6; ++j) {
                    bool pitch = (j == 1 || j == 3);
                    // Joints 2 and 4 are reported in -270 to 90, or -90 to 270 for code 3, and the
                    // others in -180 to 180. The margin of 1e-9 allows for rounding at the ends.
                    double lo = pitch ? (code == 3 ? -90.0 : -270.0) : -180.0;
                    ASSERT_GE(sol[j], lo - 1e-9);
                    ASSERT_LE(sol[j], lo + 360.0 + 1e-9);
                }
            }
        }
        // Most random poses are reachable in most configurations.
        EXPECT_GT(solved, tried / 2) << code;
    }
}

TEST(InverseKinematics, BranchesOfOneKnownPose)
{
    // Code 1 at (10, -80, 70, -60, -90, 20): configuration 7. With the
    // wrist flipped the elbow falls short in configurations 1 and 3.
    const double q[6] = {10, -80, 70, -60, -90, 20};
    TRSF t;
    unsigned long config;
    jmcFwdKinematics(&t, &config, q, 1, nullptr);
    ASSERT_EQ(config, 7u);
    struct Case {
        unsigned long config;
        bool reachable;
        double q[6];
    };
    // Configurations 7 and 5 differ in the sign of the elbow, 70 against -70. Joints 2, 3 and 4
    // sum to -70 in both, so the bend changes while the tilt of the wrist stays the same.
    const Case cases[] = {
        {7, true, {10, -80, 70, -60, -90, 20}},
        {5, true, {10, -16.166, -70, 16.166, -90, 20}},
        {1, false, {}},
        {3, false, {}},
    };
    for (const Case &c : cases) {
        double sol[6];
        int rc = jmcInvKinematics(sol, &t, c.config, 1, nullptr);
        if (!c.reachable) {
            EXPECT_EQ(rc, -1) << c.config;
            EXPECT_TRUE(anyNan(sol));
            continue;
        }
        ASSERT_EQ(rc, 0) << c.config;
        // The expected joints are written to three decimals, so the comparison can be no tighter
        // than that.
        EXPECT_LT(jointGap(sol, c.q), 1e-3) << c.config;
    }
}

TEST(InverseKinematics, OffsetWristArmIsSolvedIteratively)
{
    // Code 802 has no closed form; its inverse must still return a solution
    // of the requested configuration that reaches the pose.
    std::mt19937 rng(17);
    std::uniform_real_distribution<double> angle(-170.0, 170.0);
    int poses = 0;
    // Counts accepted poses rather than draws, so skipping those near a singularity does not thin
    // out the test.
    while (poses < 60) {
        double q[6];
        for (double &v : q) {
            v = angle(rng);
        }
        if (fabs(sin(q[2] * M_PI / 180)) < 0.1 || fabs(sin(q[4] * M_PI / 180)) < 0.1) {
            continue;
        }
        ++poses;
        TRSF t;
        unsigned long own;
        jmcFwdKinematics(&t, &own, q, 802, nullptr);
        double sol[6];
        ASSERT_EQ(jmcInvKinematics(sol, &t, own, 802, nullptr), 0) << poses;
        TRSF again;
        unsigned long againConfig;
        jmcFwdKinematics(&again, &againConfig, sol, 802, nullptr);
        // The pose and configuration are compared, but not the joints with q: another joint vector
        // that meets both is accepted.
        ASSERT_LT(poseGap(again, t), 1e-9);
        ASSERT_EQ(againConfig, own);
    }
    TRSF far;
    unitTrsf(&far);
    far.p = VECT{5000, 0, 0};
    double sol[6];
    EXPECT_EQ(jmcInvKinematics(sol, &far, 0, 802, nullptr), -1);
    EXPECT_TRUE(anyNan(sol));
}

TEST(InverseKinematics, RepeatedPoseWithOtherGeometryIsSolvedAfresh)
{
    // The configuration search calls with one pose many times; a change of
    // code or corrections between calls must still be honoured.
    const double q[6] = {15, -70, 80, -100, 60, 30};
    TRSF t;
    unsigned long config;
    jmcFwdKinematics(&t, &config, q, 1, nullptr);
    const JMC_DH_CMPST shifted{0, 5, 0, 0, 0, 0};
    struct Call {
        int code;
        const JMC_DH_CMPST *dh;
    };
    // The first and last calls are the same, with other geometries in between, so a result kept
    // from an earlier call under the wrong geometry would miss the pose on one of the steps.
    const Call calls[] = {{1, nullptr}, {1, &shifted}, {2, nullptr}, {102, nullptr}, {1, nullptr}};
    double first[6];
    for (const Call &c : calls) {
        double sol[6];
        ASSERT_EQ(jmcInvKinematics(sol, &t, config, c.code, c.dh), 0) << c.code;
        TRSF again;
        unsigned long againConfig;
        jmcFwdKinematics(&again, &againConfig, sol, c.code, c.dh);
        EXPECT_LT(poseGap(again, t), 1e-9) << c.code;
        // Compares addresses, not contents: the last entry holds the same values as the first and
        // must not be taken for it. This works because c is a reference into the array.
        if (&c == &calls[0]) {
            memcpy(first, sol, sizeof first);
        }
        if (&c == &calls[1]) {
            EXPECT_GT(jointGap(sol, first), 1e-3);  // a2 longer: other joints
        }
    }
}

TEST(InverseKinematics, UnreachableLeavesNan)
{
    TRSF t;
    unitTrsf(&t);
    struct Case {
        const char *what;
        VECT p;
        unsigned long config;
    };
    const Case cases[] = {
        {"beyond reach", {3000, 0, 0}, 0},
        {"wrist centre on the joint-1 axis", {0, 0, 500}, 0},
        {"configuration above 7", {-300, -200, 300}, 8},
    };
    for (const Case &c : cases) {
        t.p = c.p;
        // Starts from ordinary numbers, so a NaN found afterwards must have been written by the
        // call.
        double q[6] = {0, 0, 0, 0, 0, 0};
        EXPECT_EQ(jmcInvKinematics(q, &t, c.config, 1, nullptr), -1) << c.what;
        EXPECT_TRUE(anyNan(q)) << c.what;
    }
}

TEST(InverseKinematics, WristSingularPoseStillSolves)
{
    // Joint 5 at 0 aligns joints 4 and 6; the pose is still reached.
    const double q[6] = {10, -80, 70, -60, 0, 20};
    TRSF t;
    unsigned long config;
    jmcFwdKinematics(&t, &config, q, 1, nullptr);
    double sol[6];
    ASSERT_EQ(jmcInvKinematics(sol, &t, config, 1, nullptr), 0);
    TRSF again;
    jmcFwdKinematics(&again, &config, sol, 1, nullptr);
    EXPECT_LT(poseGap(again, t), 1e-9);
    // With the two axes aligned, a turn can be shared between joints 4 and 6 in endless ways. The
    // inverse settles this by putting joint 6 at 0, not the original 20, which is why the poses
    // are compared rather than the joints.
    EXPECT_NEAR(sol[5], 0.0, 1e-12);
}

}  // namespace
