// Closed-form inverse kinematics of the arms with parallel joints 2 to 4.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "kinematics_testutil.h"
#include "test_root.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

using kintest::jointGap;

const double kSentinel = -2.8777739825156522e+76;

const int kParallelCodes[] = {1, 2, 3, 102, 103, 201, 202, 301, 302, 401, 402, 702, 703, 901, 902, 1001};

// The inverse kinematics log when they find nothing; keep that under a test root.
class InverseKinematics : public ::testing::Test {
protected:
    TestRoot root_;
    const double noDelta_[6] = {};
    const double noRef_[6] = {};

    TRSF fk(int code, const double *q, const double *delta = nullptr, unsigned long *config = nullptr)
    {
        TRSF pose;
        unsigned long word;
        kxmcRobotfwdkine(code, q, delta != nullptr ? delta : noDelta_, &pose, &word);
        if (config != nullptr) {
            *config = word;
        }
        return pose;
    }
};

TEST_F(InverseKinematics, KnownPoseFillsAllEightRows)
{
    const double q[6] = {10, -80, 70, -60, -90, 20};
    const TRSF target = fk(1, q);
    double out[6];
    EXPECT_EQ(kxmcRobotinvkine(1, 7, target, noDelta_, noRef_, out), 8);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i], q[i], 1e-9);
    }
    const double row1[6] = {10, -14.323, -26.653, -209.024, 90, -160};
    EXPECT_EQ(kxmcRobotinvkine(1, 1, target, noDelta_, noRef_, out), 8);
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(out[i], row1[i], 1e-3);
    }
    // Each row is filed under the word the forward kinematics gives its joints.
    for (unsigned long config = 0; config < 8; ++config) {
        ASSERT_EQ(kxmcRobotinvkine(1, config, target, noDelta_, noRef_, out), 8);
        unsigned long word;
        fk(1, out, nullptr, &word);
        EXPECT_EQ(word, config);
    }
}

// Forward then inverse kinematics with the word the forward kinematics gave,
// over every code, random joints and deltas of up to 1 mm. A rare inexact
// branch of the same word may replace the exact one; it never passes unseen.
TEST_F(InverseKinematics, RoundTripOverCodesJointsAndDeltas)
{
    std::mt19937 rng(2024);
    std::uniform_real_distribution<double> wide(-175, 175), mid(-265, 85), delta(-1, 1);
    int trials = 0;
    int inexact = 0;
    for (int code : kParallelCodes) {
        for (int n = 0; n < 60; ++n) {
            double q[6], D[6];
            for (int i = 0; i < 6; ++i) {
                q[i] = (i == 1 || i == 3) ? mid(rng) : wide(rng);
                D[i] = delta(rng);
            }
            if (code == 3) {
                q[1] += 180;
                q[3] += 180;
            }
            if (fabs(q[4]) < 1) {
                continue;  // wrist singularity
            }
            unsigned long config;
            const TRSF target = fk(code, q, D, &config);
            double out[6];
            const int count = kxmcRobotinvkine(code, config, target, D, q, out);
            ++trials;
            ASSERT_GT(count, 0) << code;
            if (jointGap(out, q) > 1e-6) {
                ++inexact;
                EXPECT_GT(kintest::trsfGap(fk(code, out, D), target), 1e-6) << "exact solution differs";
            }
        }
    }
    EXPECT_LE(inexact * 100, trials) << inexact << " of " << trials;
}

TEST_F(InverseKinematics, ShoulderJointRangeOfCode3)
{
    const double q[6] = {30, 250, -40, -80, 45, 10};
    const TRSF target = fk(3, q);
    for (unsigned long config = 0; config < 8; ++config) {
        double out[6];
        if (kxmcRobotinvkine(3, config, target, noDelta_, noRef_, out) > 0) {
            EXPECT_GE(out[1], -90);
            EXPECT_LE(out[1], 270);
            EXPECT_GE(out[3], -90);
            EXPECT_LE(out[3], 270);
        }
    }
    unsigned long config;
    fk(3, q, nullptr, &config);
    double out[6];
    ASSERT_GT(kxmcRobotinvkine(3, config, target, noDelta_, noRef_, out), 0);
    EXPECT_LT(jointGap(out, q), 1e-6);
}

TEST_F(InverseKinematics, SingularWristGivesSentinels)
{
    const double q[6] = {0, -90, 0, -90, 0, 0};
    double out[6];
    EXPECT_EQ(kxmcRobotinvkine(1, 7, fk(1, q), noDelta_, noRef_, out), -1);
    for (double v : out) {
        EXPECT_EQ(v, kSentinel);
    }
}

TEST_F(InverseKinematics, MissingConfigurationIsRefused)
{
    // Far beyond reach: the elbow branches are still formed (inexactly), but
    // not every word gets a row; those words must fail, not look solved.
    const double q[6] = {-38.5, -150.9, -53.2, -179.6, 44.9, -107.9};
    TRSF target = fk(1, q);
    target.p = {750, -1070, -2720};
    int solved = 0;
    int refused = 0;
    for (unsigned long config = 0; config < 8; ++config) {
        double out[6];
        const int rc = kxmcRobotinvkine(1, config, target, noDelta_, noRef_, out);
        if (rc > 0) {
            ++solved;
            EXPECT_LT(jointGap(out, noRef_), 360);
        } else {
            ++refused;
            EXPECT_EQ(rc, -1);
            EXPECT_EQ(out[0], kSentinel);
        }
    }
    EXPECT_GT(solved, 0);
    EXPECT_GT(refused, 0);

    double untouched[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(kxmcRobotinvkine(1, 8, fk(1, noRef_), noDelta_, noRef_, untouched), -1);
    EXPECT_EQ(untouched[0], 1);
}

TEST_F(InverseKinematics, WristPointTooNearTheBaseAxisFailsEveryEntry)
{
    // Wrist point 50 mm from the joint-1 axis, closer than d4 allows.
    TRSF target = kintest::Mat4::identity().toTrsf();
    target.p = {50, 0, 600};
    double out[6];
    EXPECT_EQ(kxmcRobotinvkine(1, 0, target, noDelta_, noRef_, out), -1);
    DHCPALLPARAM none = {};
    EXPECT_EQ(kxmcDiffRobotinvkine(1, 0, target, none, noRef_, out), -1);
    EXPECT_EQ(kxmcUniqueResRobotinvkine(1, target, noDelta_, noRef_, out), -1);
}

TEST_F(InverseKinematics, EndlessJoint6FollowsTheReference)
{
    for (int code : {702, 703}) {
        const double q[6] = {10, -80, 70, -60, -90, 10};
        unsigned long config;
        const TRSF target = fk(code, q, nullptr, &config);
        const double ref[6] = {0, 0, 0, 0, 0, 370};
        double out[6];
        ASSERT_GT(kxmcRobotinvkine(code, config, target, noDelta_, ref, out), 0);
        EXPECT_NEAR(out[5], 370, 1e-9) << code;
        // Other codes keep joint 6 within one turn.
        ASSERT_GT(kxmcRobotinvkine(1, config, fk(1, q), noDelta_, ref, out), 0);
        EXPECT_NEAR(out[5], 10, 1e-9);
    }
}

// The deltas arrive as the record of six values the motion controller keeps.
TEST_F(InverseKinematics, SixDeltaRecordOrder)
{
    JMC_DH_CMPST cmpst = {0.4, -0.3, 0.2, 0.5, -0.6, 0.7};
    static_assert(sizeof cmpst == 6 * sizeof(double), "six deltas in a row");
    const double q[6] = {-20, -100, 60, -70, 40, 15};
    unsigned long config;
    const TRSF target = fk(102, q, &cmpst.cmpstD1, &config);
    double out[6];
    ASSERT_GT(kxmcRobotinvkine(102, config, target, &cmpst.cmpstD1, q, out), 0);
    EXPECT_LT(jointGap(out, q), 1e-6);
    // Without the deltas the same pose solves to other joints.
    ASSERT_GT(kxmcRobotinvkine(102, config, target, noDelta_, q, out), 0);
    EXPECT_GT(jointGap(out, q), 1e-3);
}

TEST_F(InverseKinematics, NearestSolutionEntries)
{
    const double q[6] = {25, -110, 80, -50, 60, -30};
    const TRSF target = fk(201, q);
    DHCPALLPARAM none = {};
    double out[6];
    // Reference next to q picks q, whatever the configuration asked.
    const double nearQ[6] = {26, -111, 79, -49, 61, -31};
    for (unsigned long config : {0ul, 5ul}) {
        EXPECT_EQ(kxmcDiffRobotinvkine(201, config, target, none, nearQ, out), 8);
        EXPECT_LT(jointGap(out, q), 1e-6);
    }
    EXPECT_EQ(kxmcUniqueResRobotinvkine(201, target, noDelta_, nearQ, out), 0);
    EXPECT_LT(jointGap(out, q), 1e-6);

    // A reference farther than 1000 degrees from every solution gets row 0,
    // still an exact solution; both nearest-solution entries agree on it.
    const double far[6] = {5000, 5000, 5000, 5000, 5000, 5000};
    double row0[6];
    EXPECT_EQ(kxmcDiffRobotinvkine(201, 0, target, none, far, row0), 8);
    EXPECT_LT(kintest::trsfGap(fk(201, row0), target), 1e-9);
    EXPECT_GT(jointGap(row0, q), 1.0);
    double unique0[6];
    EXPECT_EQ(kxmcUniqueResRobotinvkine(201, target, noDelta_, far, unique0), 0);
    EXPECT_LT(jointGap(row0, unique0), 1e-9);
}

// One correction step brings the nominal solver to the compensated model.
TEST_F(InverseKinematics, AllParameterCorrectionStep)
{
    std::mt19937 rng(100);
    std::uniform_real_distribution<double> joint(-150, 150);
    for (int n = 0; n < 20; ++n) {
        double q[6];
        for (double &v : q) {
            v = joint(rng);
        }
        const DHCPALLPARAM D = kintest::randomAllParameterDeltas(rng, 1.0, 0.05, 0.0);
        q[4] = q[4] > 0 ? q[4] * 0.9 + 15 : q[4] * 0.9 - 15;  // keep the wrist clear of 0
        q[1] = -q[1] * 0.5 - 90;
        q[3] = -q[3] * 0.5 - 90;
        TRSF target;
        unsigned long config;
        kxmcDiffRobotfwdkine(301, q, D, &target, &config);
        DHCPALLPARAM none = {};
        double nominal[6], out[6];
        ASSERT_EQ(kxmcDiffRobotinvkine(301, config, target, none, q, nominal), 8);
        ASSERT_EQ(kxmcDiffRobotinvkine(301, config, target, D, q, out), 8);
        TRSF before, after;
        kxmcDiffRobotfwdkine(301, nominal, D, &before, &config);
        kxmcDiffRobotfwdkine(301, out, D, &after, &config);
        // The step removes most of the error of the nominal solution.
        const double errorBefore = kintest::trsfGap(before, target);
        const double errorAfter = kintest::trsfGap(after, target);
        EXPECT_GT(errorBefore, 0.1);
        EXPECT_LT(errorAfter, 0.1 * errorBefore);
        EXPECT_LT(jointGap(out, q), 0.1);
    }
}

}  // namespace
