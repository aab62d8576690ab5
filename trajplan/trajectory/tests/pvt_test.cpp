// Trapezoidal PVT profiles and the poses of a PVT move.

#include "traj_test_util.h"

#include "test_root.h"

namespace {

class Pvt : public ::testing::Test {
protected:
    TestRoot root;

    static PVTinputParam limits(double lvmax, double lamax, double avmax, double aamax)
    {
        // Start speed, maximum, end speed, acceleration and deceleration, first for translation,
        // then for rotation; these moves start and end at rest.
        return PVTinputParam{0, lvmax, 0, lamax, lamax, 0, avmax, 0, aamax, aamax};
    }

    // Distance of profile p after tau seconds, as the interpolation reads it.
    static double along(const PVTparam &p, double tau)
    {
        if (tau < p.t1) return p.vs * tau + p.acc * tau * tau / 2;
        if (tau < p.t1 + p.t2) return p.L1 + p.vc * (tau - p.t1);
        // The last phase is measured back from the end. For the 100 long profile of the first test
        // at tau = 1.05, 0.05 s are left, 1000 * 0.05 * 0.05 / 2 = 1.25 remains and the result is
        // 98.75.
        if (tau < p.t) return p.L - p.ve * (p.t - tau) - p.dec * (p.t - tau) * (p.t - tau) / 2;
        return p.L;
    }
};

}  // namespace

TEST_F(Pvt, TrapezoidTriangleAndTooShort)
{
    PVTparam p;
    ASSERT_EQ(TrapSpeedPlanning(0, 100, 0, 1000, 1000, 100, 0.001, &p), 0);
    EXPECT_NEAR(p.t1, 0.1, 1e-12);
    EXPECT_NEAR(p.t3, 0.1, 1e-12);
    EXPECT_NEAR(p.L1, 5, 1e-9);
    EXPECT_NEAR(p.L3, 5, 1e-9);
    EXPECT_NEAR(p.L2, 90, 1e-9);
    EXPECT_NEAR(p.t2, 0.9, 1e-12);
    EXPECT_NEAR(p.t, 1.1, 1e-12);

    // Two full ramps need 5 + 5 = 10, more than 4, so the peak drops until vc * vc / 1000 = 4.
    ASSERT_EQ(TrapSpeedPlanning(0, 100, 0, 1000, 1000, 4, 0.001, &p), 0);
    EXPECT_NEAR(p.vc, std::sqrt(4000.0), 1e-9);
    EXPECT_NEAR(p.t1, std::sqrt(4000.0) / 1000, 1e-12);
    EXPECT_NEAR(p.t3, p.t1, 1e-12);
    EXPECT_NEAR(p.L1 + p.L3, 4, 1e-9);

    // At speed 20 one 0.001 sample covers 0.02, far more than the length 0.0005. Code 1 comes with
    // zero duration and the shares 0.4, 0.2 and 0.4 of a length of 1, so p.L is not the requested
    // length.
    ASSERT_EQ(TrapSpeedPlanning(20, 100, 0, 1000, 1000, 0.0005, 0.001, &p), 1);
    EXPECT_EQ(p.t, 0);
    EXPECT_EQ(p.L1, 0.4);
    EXPECT_EQ(p.L2, 0.2);
    EXPECT_EQ(p.L3, 0.4);
    EXPECT_EQ(p.L, 1.0);
    EXPECT_EQ(p.vc, 20);

    EXPECT_EQ(TrapSpeedPlanning(0, -1, 0, 1000, 1000, 10, 0.001, &p), -1);
}

TEST_F(Pvt, EndSpeedAboveTheLimitAndUnreachableEndSpeed)
{
    PVTparam p;
    // The limit binds the cruise, not the end speed: after 5 of ramp and 80 of cruise, the last
    // phase speeds up from 100 to 200 over 15.
    ASSERT_EQ(TrapSpeedPlanning(0, 100, 200, 1000, 1000, 100, 0.001, &p), 0);
    EXPECT_EQ(p.vc, 100);
    EXPECT_EQ(p.ve, 200);
    EXPECT_NEAR(p.t1, 0.1, 1e-12);
    EXPECT_NEAR(p.t3, 0.1, 1e-12);
    EXPECT_NEAR(p.L1 + p.L2 + p.L3, 100, 1e-9);
    EXPECT_GT(p.t2, 0);

    // Reaching 100 takes 100 * 100 / 2000 = 5 but only 1 is available, so a single ramp ends at
    // about 44.7.
    ASSERT_EQ(TrapSpeedPlanning(0, 200, 100, 1000, 1000, 1, 0.001, &p), 0);
    EXPECT_NEAR(p.ve, std::sqrt(2000.0), 1e-9);
    EXPECT_NEAR(p.t1, std::sqrt(2000.0) / 1000, 1e-12);
    EXPECT_EQ(p.t3, 0);
}

TEST_F(Pvt, StartAboveTheLimitSlowsDownFirst)
{
    PVTparam p;
    // The first phase drops from 150 to 100 at the deceleration rate, hence the negative acc: 50 /
    // 500 = 0.1 s over 12.5.
    ASSERT_EQ(TrapSpeedPlanning(150, 100, 0, 1000, 500, 200, 0.001, &p), 0);
    EXPECT_EQ(p.acc, -500);
    EXPECT_NEAR(p.t1, 0.1, 1e-12);
    EXPECT_NEAR(p.t3, 0.2, 1e-12);
    EXPECT_NEAR(p.L1 + p.L2 + p.L3, 200, 1e-9);
    // Continuous distance at the phase joints.
    EXPECT_NEAR(along(p, p.t1 - 1e-9), p.L1, 1e-6);
    EXPECT_NEAR(along(p, p.t), 200, 1e-9);
}

TEST_F(Pvt, PureTranslationKeepsTheEndOrientation)
{
    const TRSF T0 = rpyPose(10, 0, 0, 0, 0, 0), T1 = rpyPose(10, 0, 0, 100, 0, 0);
    PVTplanningResult pvt{};
    ASSERT_EQ(kxmcPVTPlanning(T0, T1, 0.001, limits(100, 1000, 90, 900), &pvt), 0);
    EXPECT_EQ(pvt.status, 1);
    EXPECT_EQ(pvt.totalInterpNum, 1100);
    TRSF c;
    for (int num : {0, 300, 1100}) {
        ASSERT_EQ(kxmcPVTInterpolation(T0, T1, pvt, num, &c), 0);
        expectRotationNear(c, T1, 1e-12);
        EXPECT_NEAR(c.p.x, along(pvt.linearPVT, num * 0.001), 1e-9);
    }
    EXPECT_NEAR(c.p.x, 100, 1e-9);
    // Marker pose: a sample past the last must return 1 and leave the output untouched.
    c = identityPose(-1, -1, -1);
    EXPECT_EQ(kxmcPVTInterpolation(T0, T1, pvt, 1101, &c), 1);
    EXPECT_EQ(c.p.x, -1);
}

TEST_F(Pvt, EqualPosesHaveNothingToPlan)
{
    const TRSF T = rpyPose(5, 6, 7, 1, 2, 3);
    PVTplanningResult pvt{};
    ASSERT_EQ(kxmcPVTPlanning(T, T, 0.001, limits(100, 1000, 90, 900), &pvt), 0);
    EXPECT_EQ(pvt.status, -1);
    EXPECT_EQ(pvt.totalInterpNum, 1);
    TRSF c = identityPose();
    // Code 1 still writes the pose here, unlike a sample past the end, so the code alone does not
    // tell whether c was filled.
    EXPECT_EQ(kxmcPVTInterpolation(T, T, pvt, 0, &c), 1);
    expectVectNear(c.p, T.p, 0);
}

TEST_F(Pvt, ProfilesAreSynchronisedAndTheMoveEndsOnTheGoal)
{
    // Translation 1.1 s; the rotation alone would take 0.55 s.
    const TRSF T0 = identityPose(0, 0, 0), T1 = rpyPose(45, 0, 0, 100, 0, 0);
    PVTplanningResult pvt{};
    ASSERT_EQ(kxmcPVTPlanning(T0, T1, 0.001, limits(100, 1000, 90, 900), &pvt), 0);
    EXPECT_EQ(pvt.status, 0);
    // The rotation is stretched to the translation's duration with its 45 degrees unchanged, so
    // one sample number serves both profiles.
    EXPECT_NEAR(pvt.linearPVT.t, pvt.angularPVT.t, 1e-9);
    EXPECT_NEAR(pvt.angularPVT.L, 45, 1e-9);
    EXPECT_NEAR(pvt.angularPVT.L1 + pvt.angularPVT.L2 + pvt.angularPVT.L3, 45, 1e-9);
    EXPECT_EQ(pvt.totalInterpNum, static_cast<int>(std::ceil(pvt.linearPVT.t / 0.001)));

    TRSF c;
    ASSERT_EQ(kxmcPVTInterpolation(T0, T1, pvt, 0, &c), 0);
    expectRotationNear(c, T0, 1e-9);
    ASSERT_EQ(kxmcPVTInterpolation(T0, T1, pvt, 1100, &c), 0);
    expectRotationNear(c, T1, 1e-6);
    expectVectNear(c.p, T1.p, 1e-9);
}

TEST_F(Pvt, SynchronisedRatesFarAboveTheLimitsAreRefusedWithThePlanKept)
{
    // A 1 mm move towards an end speed it cannot reach, synchronised with a
    // slow 90 degree turn: the replanned and stretched translation brakes hard.
    const TRSF T0 = identityPose(), T1 = rpyPose(90, 0, 0, 1, 0, 0);
    PVTplanningResult pvt{};
    const PVTinputParam pp{0, 300, 200, 1000, 1000, 0, 45, 0, 450, 450};
    // The turn takes 90 / 45 + 45 / 450 = 2.1 s, while 1 mm allows an end speed of about 44.7, not
    // 200. The refusal shows in the return value alone; status stays 0.
    EXPECT_EQ(kxmcPVTPlanning(T0, T1, 0.001, pp, &pvt), -2);
    EXPECT_EQ(pvt.status, 0);
    EXPECT_GT(std::fmax(std::fabs(pvt.linearPVT.acc), std::fabs(pvt.linearPVT.dec)) / 1000, 2);
    EXPECT_EQ(pvt.totalInterpNum, static_cast<int>(std::ceil(pvt.angularPVT.t / 0.001)));
}
