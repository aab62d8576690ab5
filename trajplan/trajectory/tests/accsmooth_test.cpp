// Acceleration-smooth planning and interpolation of joint, linear, arc and
// circle moves.

#include "traj_test_util.h"

#include "test_root.h"

namespace {

TRSF onCircle(double deg, double rz = 0, double ry = 0, double rx = 0)
{
    const double a = deg * M_PI / 180;
    return rpyPose(rz, ry, rx, 100 * std::cos(a), 100 * std::sin(a), 0);
}

class AccSmooth : public ::testing::Test {
protected:
    TestRoot root;

    void SetUp() override { kxmcAccSmoothStartEnd(0); }
    void TearDown() override { kxmcAccSmoothStartEnd(0); }

    static KXMCACCSMOOTHPLANNING jointMove(double t1, double t2, double t3, double from, double to)
    {
        KXMCACCSMOOTHPLANNING r{};
        r.mode = 0;
        for (int i = 0; i < 6; ++i) {
            r.joint[i].t1 = t1;
            r.joint[i].t2 = t2;
            r.joint[i].t3 = t3;
            r.Q0[i] = r.Q1[i] = 5.0 * i;  // the other joints stand still
        }
        r.Q0[0] = from;
        r.Q1[0] = to;
        return r;
    }

    static KXMCACCSMOOTHPLANNING cartMove(uint8_t mode, TRSF T0, TRSF T1, TRSF T2, uint8_t pass,
                                          double t1 = 0.25, double t2 = 1.0, double t3 = 0.25)
    {
        KXMCACCSMOOTHPLANNING r{};
        r.mode = mode;
        r.passT1Flag = pass;
        r.T0 = T0;
        r.T1 = T1;
        r.T2 = T2;
        for (PVTparam *p : {&r.LINARC.linearPVT, &r.LINARC.angularPVT}) {
            p->t1 = t1;
            p->t2 = t2;
            p->t3 = t3;
        }
        return r;
    }

    static double joint0(int num)
    {
        double q[6] = {};
        EXPECT_EQ(kxmcAccSmoothPTPInterpolation(1, num, q), 0) << num;
        return q[0];
    }

    static TRSF cart(int num)
    {
        TRSF c = identityPose();
        EXPECT_EQ(kxmcAccSmoothArcCircleInterpolation(1, num, &c), 0) << num;
        return c;
    }
};

}  // namespace

TEST_F(AccSmooth, JointMoveFollowsTheWorkedExample)
{
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, jointMove(0.5, 1.0, 0.5, 10, 40)), 0);
    EXPECT_NEAR(joint0(250), 10.9375, 1e-9);
    EXPECT_NEAR(joint0(1000), 25, 1e-9);
    EXPECT_DOUBLE_EQ(joint0(2000), 40);
    // The joints that do not move stay where they are.
    double q[6];
    kxmcAccSmoothPTPInterpolation(1, 700, q);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(q[i], 5.0 * i);

    // Peak speed 20 and peak acceleration 60 in the middle of the ramp.
    const double v = (joint0(1001) - joint0(999)) / 0.002;
    const double a = (joint0(251) - 2 * joint0(250) + joint0(249)) / 1e-6;
    EXPECT_NEAR(v, 20, 1e-6);
    EXPECT_NEAR(a, 60, 1e-3);
}

TEST_F(AccSmooth, UnequalRampsReachTheDistanceWithContinuousSpeed)
{
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, jointMove(0.2, 0.5, 0.6, 0, 30)), 0);
    // 1300 cycles; the profile ends on the goal without a jump.
    EXPECT_NEAR(joint0(1299), 30, 1e-3);
    EXPECT_DOUBLE_EQ(joint0(1300), 30);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(1, 1301, nullptr), 1);
    double lastSpeed = 0;
    for (int num = 1; num <= 1300; ++num) {
        const double speed = (joint0(num) - joint0(num - 1)) / 0.001;
        EXPECT_GE(speed, -1e-9) << num;
        EXPECT_NEAR(speed, lastSpeed, 0.3) << num;  // peak acceleration 250: no step
        lastSpeed = speed;
    }
    EXPECT_NEAR(lastSpeed, 0, 0.3);
}

TEST_F(AccSmooth, SwitchAndCycleRange)
{
    double q[6] = {1, 2, 3, 4, 5, 6};
    // Off: nothing planned, nothing written.
    EXPECT_EQ(kxmcGetAccSmoothPlanningPara(0, jointMove(0.5, 1, 0.5, 0, 30)), 0);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(0, 10, q), 0);
    EXPECT_EQ(q[0], 1);

    // The library's switch alone turns smoothing on; the count is the
    // ceiling of the duration in cycles.
    kxmcAccSmoothStartEnd(1);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(0, jointMove(0.1, 0.2, 0.3, 0, 30)), 0);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(0, 601, q), 0);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(0, 602, q), 1);
    q[0] = -7;
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(0, -1, q), 1);
    EXPECT_EQ(q[0], -7);

    // With the switch off again the previous plan stays as it was.
    kxmcAccSmoothStartEnd(0);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, jointMove(0.25, 1.0, 0.25, 0, 30)), 0);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(1, 1500, q), 0);
    EXPECT_EQ(kxmcGetAccSmoothPlanningPara(0, jointMove(0.1, 0.1, 0.1, 0, 30)), 0);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(1, 1500, q), 0);

    // Switching clears the plan: nothing is left to interpolate.
    kxmcAccSmoothStartEnd(1);
    EXPECT_EQ(kxmcAccSmoothPTPInterpolation(1, 0, q), 1);
}

TEST_F(AccSmooth, LinearMoveBlendsPositionAndOrientation)
{
    const TRSF T0 = rpyPose(0, 0, 0, 0, 0, 0), T1 = rpyPose(60, 0, 20, 300, 400, 0);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(1, T0, T1, T1, 0)), 0);
    TRSF c;
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 0, &c), 0);
    expectRotationNear(c, T0, 1e-9);
    expectVectNear(c.p, T0.p, 1e-9);
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 750, &c), 0);
    expectVectNear(c.p, {150, 200, 0}, 1e-6);  // half way at half time
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 1500, &c), 0);
    expectRotationNear(c, T1, 1e-6);
    expectVectNear(c.p, T1.p, 1e-9);
}

TEST_F(AccSmooth, LinearMovesWithoutTranslationOrRotationOrMotion)
{
    // A pure rotation keeps its position (no division by a zero length).
    const TRSF T0 = rpyPose(0, 0, 0, 10, 20, 30), T1 = rpyPose(90, 0, 0, 10, 20, 30);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(1, T0, T1, T1, 0)), 0);
    TRSF c;
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 700, &c), 0);
    expectVectNear(c.p, T0.p, 0);
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 1500, &c), 0);
    expectRotationNear(c, T1, 1e-6);

    // A pure translation keeps its orientation.
    const TRSF T2 = rpyPose(0, 0, 0, 110, 20, 30);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(1, T0, T2, T2, 0)), 0);
    ASSERT_EQ(kxmcAccSmoothLINInterpolation(1, 300, &c), 0);
    expectRotationNear(c, T0, 1e-9);

    KXMCACCSMOOTHPLANNING still = cartMove(1, T0, T2, T2, 0);
    still.LINARC.status = -1;
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, still), 0);
    c = identityPose();
    EXPECT_EQ(kxmcAccSmoothLINInterpolation(1, 5, &c), 1);
    expectVectNear(c.p, T2.p, 0);
}

TEST_F(AccSmooth, ArcsTakeTheWayThroughTheMiddlePosition)
{
    // Where the start or the end lies on the short arc between the other two
    // positions, the travelled arc is the long one. Angles between radii come
    // from single-precision products, hence the tolerance on positions.
    struct Case {
        double p1, p2;  // degrees of the via and end positions on the circle
    };
    const Case cases[] = {{45, 90}, {135, 270}, {200, 300}, {30, 250}};
    for (const Case &k : cases) {
        const TRSF T0 = onCircle(0), T1 = onCircle(k.p1, 20), T2 = onCircle(k.p2, 40, 10);
        ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(2, T0, T1, T2, 1)), 0);
        TRSF c = cart(0);
        expectVectNear(c.p, T0.p, 1e-9);
        expectRotationNear(c, T0, 1e-9);
        // Half the travelled arc at half the time.
        const double half = k.p2 / 2 * M_PI / 180;
        expectVectNear(cart(750).p, {100 * std::cos(half), 100 * std::sin(half), 0}, 1e-4);
        c = cart(1500);
        expectVectNear(c.p, T2.p, 1e-4);
        expectRotationNear(c, T2, 1e-6);
    }
}

TEST_F(AccSmooth, ArcLengthAndViaPose)
{
    const TRSF T0 = onCircle(0), T1 = onCircle(45, 30), T2 = onCircle(90, 60);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(2, T0, T1, T2, 1)), 0);
    // Symmetric ramps: half of the 50*pi mm arc at half the time, on P1.
    const TRSF mid = cart(750);
    expectVectNear(mid.p, T1.p, 1e-6);
    expectRotationNear(mid, T1, 1e-6);
    const double speed = std::hypot(cart(751).p.x - cart(749).p.x, cart(751).p.y - cart(749).p.y) /
                         0.002;
    EXPECT_NEAR(speed, 50 * M_PI / 1.25, 1e-3);  // cruise speed L / (t1/2 + t2 + t3/2)
}

TEST_F(AccSmooth, CirclesEndWhereTheyStarted)
{
    // Ramps of 0.2 s around 1 s of cruise: a quarter of the turn at cycle
    // 400, three quarters at cycle 1000, the end at 1400.
    const TRSF T0 = onCircle(0, 10), T1 = onCircle(90, 40), T2 = onCircle(270, -20, 15);
    for (uint8_t pass : {0, 1}) {
        ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(3, T0, T1, T2, pass, 0.2, 1.0, 0.2)), 0);
        const TRSF end = cart(1400);
        expectVectNear(end.p, T0.p, 1e-4);
        expectRotationNear(end, T0, 1e-6);
        const TRSF at = cart(1000);
        expectVectNear(at.p, T2.p, 1e-4);
        if (pass == 1) {
            expectRotationNear(cart(400), T1, 1e-6);
            expectRotationNear(at, T2, 1e-6);
        } else {
            // Without the via pose T2's orientation is reached a quarter turn in.
            expectRotationNear(cart(400), T2, 1e-6);
        }
    }
}

TEST_F(AccSmooth, ArcWithoutTheViaPoseTurnsAboutOneAxis)
{
    const TRSF T0 = onCircle(0), T1 = onCircle(60, 80), T2 = onCircle(120, 0, 0, 40);
    ASSERT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(2, T0, T1, T2, 0)), 0);
    expectRotationNear(cart(0), T0, 1e-9);
    TRSF half = cart(750);
    double rz, ry, rx;
    trsfToRpy(&rz, &ry, &rx, &half);
    EXPECT_NEAR(rz, 0, 1e-6);  // the via pose's turn about z plays no part
    EXPECT_NEAR(rx, 20, 1e-6);
    expectRotationNear(cart(1500), T2, 1e-6);
}

TEST_F(AccSmooth, CollinearArcIsRefused)
{
    const TRSF T0 = identityPose(0, 0, 0), T1 = identityPose(10, 0, 0), T2 = identityPose(20, 0, 0);
    EXPECT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(2, T0, T1, T2, 1)), -1);
    EXPECT_EQ(kxmcGetAccSmoothPlanningPara(1, cartMove(3, T0, T1, T2, 0)), -1);
}
