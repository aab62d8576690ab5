// Orientation planning along an arc or circle through three taught poses.

#include "traj_test_util.h"

#include "test_root.h"

namespace {

// Pose on the circle of radius 100 about the origin in the x-y plane.
TRSF onCircle(double deg, double rz, double ry, double rx)
{
    const double a = deg * M_PI / 180;
    return rpyPose(rz, ry, rx, 100 * std::cos(a), 100 * std::sin(a), 0);
}

class ArcPose : public ::testing::Test {
protected:
    TestRoot root;
    // The phases add up to 1.5 s, or 1500 cycles of 1 ms. The two ramps are equal, so half the
    // path falls on cycle 750.
    const JMC_TIMES times = {0.25, 1.0, 0.25};
    const PVTinputParam limits = {0, 100, 0, 1000, 1000, 0, 90, 0, 900, 900};
    CubicCoeff coeff[4] = {};
    PVTplanningResult pvt = {};

    // Reads coeff and pvt as the last planning call left them, so a test has to plan before it
    // calls this. A non-zero return is reported here, and the pose still goes back to the caller.
    TRSF at(int num)
    {
        TRSF c = identityPose();
        EXPECT_EQ(kxmcArcCirclePoseInterpolation(coeff, pvt, 1, num, &c), 0);
        return c;
    }
};

}  // namespace

TEST_F(ArcPose, ArcPassesTheThreeTaughtOrientations)
{
    // T1 sits at 45 of the 90 degrees, so its orientation is due at half the path.
    const TRSF T0 = onCircle(0, 0, 0, 0), T1 = onCircle(45, 30, 10, 0), T2 = onCircle(90, 60, 0, 20);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 0, times, limits, 1, coeff, &pvt), 0);
    EXPECT_EQ(pvt.status, 2);
    EXPECT_EQ(pvt.totalInterpNum, 1500);
    EXPECT_EQ(coeff[0].a, 0.0);  // quadratic on an arc
    expectRotationNear(at(0), T0, 1e-9);
    expectRotationNear(at(750), T1, 1e-9);  // half the path at half the time
    expectRotationNear(at(1500), T2, 1e-9);
    // Past the last cycle the end orientation is held.
    expectRotationNear(at(4000), T2, 1e-9);
}

TEST_F(ArcPose, CircleReturnsToTheStartOrientation)
{
    // T1 and T2 are turned away from T0, so the orientation has to leave T0 and come back to it
    // within the 1500 cycles.
    const TRSF T0 = onCircle(0, 0, 0, 0), T1 = onCircle(120, 40, 0, 0), T2 = onCircle(240, 0, 30, 0);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 1, times, limits, 1, coeff, &pvt), 0);
    expectRotationNear(at(0), T0, 1e-9);
    expectRotationNear(at(1500), T0, 1e-9);
    expectRotationNear(at(1501), T0, 1e-9);
}

TEST_F(ArcPose, EqualOrientationsGiveConstantPolynomials)
{
    // The via position lies at 60 of 150 degrees, away from the middle, so the constant result
    // does not rest on even spacing.
    const TRSF T0 = onCircle(0, 20, 30, 40), T1 = onCircle(60, 20, 30, 40),
               T2 = onCircle(150, 20, 30, 40);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 0, times, limits, 1, coeff, &pvt), 0);
    for (const CubicCoeff &c : coeff) {
        EXPECT_NEAR(c.b, 0, 1e-12);
        EXPECT_NEAR(c.c, 0, 1e-12);
    }
    expectRotationNear(at(600), T0, 1e-12);
}

TEST_F(ArcPose, OppositeQuaternionSignsStillBlendTheShortWay)
{
    // 170 and -170 degrees about z are 20 degrees apart; their quaternions
    // come out with opposite signs unless aligned.
    const TRSF T0 = onCircle(0, 170, 0, 0), T1 = onCircle(45, 180, 0, 0), T2 = onCircle(90, -170, 0, 0);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 0, times, limits, 1, coeff, &pvt), 0);
    for (int num = 0; num <= 1500; num += 100) {
        double rz, ry, rx;
        TRSF c = at(num);
        trsfToRpy(&rz, &ry, &rx, &c);
        // A blend the long way round would pass through 0 degrees. The sign of rz flips at 180,
        // hence the absolute value.
        EXPECT_GT(std::fabs(rz), 169.9) << num;
    }
}

TEST_F(ArcPose, CollinearPositionsAreRefused)
{
    const TRSF T0 = identityPose(0, 0, 0), T1 = identityPose(50, 0, 0), T2 = identityPose(100, 0, 0);
    // A marker value: a refused plan must leave the coefficients alone, although the timing in pvt
    // is filled in all the same.
    coeff[0].d = 7;
    EXPECT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 0, times, limits, 1, coeff, &pvt), -1);
    EXPECT_EQ(pvt.status, 2);
    EXPECT_EQ(pvt.totalInterpNum, 1500);
    EXPECT_EQ(coeff[0].d, 7);
}

TEST_F(ArcPose, WithoutTheMiddlePoseTheCircleKeepsTheStartOrientation)
{
    const TRSF T0 = onCircle(0, 0, 0, 0), T1 = onCircle(120, 40, 0, 0), T2 = onCircle(240, 0, 30, 0);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 1, times, limits, 0, coeff, &pvt), 0);
    expectRotationNear(at(700), T0, 1e-12);
    EXPECT_EQ(pvt.angularPVT.t1, 0);
    // The normalised length 1 is covered at one constant rate over the whole 1.5 s, with no ramp.
    EXPECT_NEAR(pvt.angularPVT.vc, 1 / 1.5, 1e-12);
}

TEST_F(ArcPose, WithoutTheMiddlePoseTheArcBlendsTowardsTheSecondPose)
{
    // With a positive deceleration limit the timing falls back to the
    // position's phases; the blend ends on T1's orientation.
    const TRSF T0 = onCircle(0, 0, 0, 0), T1 = onCircle(45, 40, 0, 0), T2 = onCircle(90, 0, 30, 0);
    ASSERT_EQ(kxmcArcCirclePosePlanning(T0, T1, T2, 0, times, limits, 0, coeff, &pvt), 0);
    EXPECT_EQ(pvt.angularPVT.t1, 0.25);
    EXPECT_EQ(pvt.angularPVT.L, 1.0);
    // Length 1 over t1/2 + t2 + t3/2 = 0.125 + 1 + 0.125 = 1.25 s gives 0.8.
    EXPECT_NEAR(pvt.angularPVT.vc, 2 / 2.5, 1e-12);
    expectRotationNear(at(0), T0, 1e-9);
    expectRotationNear(at(1500), T1, 1e-9);
}
