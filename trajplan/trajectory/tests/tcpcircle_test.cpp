// TCP circle motion, beam-crossing calibration and the flange recording.

#include <cmath>

#include "traj_test_util.h"

#include "test_root.h"
#include "trajplan/trajectory/kxmctrajectoryblock_testhooks.h"

namespace {

constexpr double kPi = 3.141592653589793;

class TcpCircle : public ::testing::Test {
protected:
    TestRoot root;

    // The calibration's records live for the process: each case starts without them.
    void SetUp() override { kxmcTcpCalibResetForTest(); }
    void TearDown() override { kxmcTcpCalibResetForTest(); }

    // One revolution at 36 deg/s with the detector rising at the given times (s).
    static void revolution(std::initializer_list<double> rises, double R = 5)
    {
        JMC_TIMES t;
        kxmctcpcirclemotion(36, &t);
        const TRSF s = identityPose(10, 20, 30);
        TRSF c;
        for (unsigned long n = 0; n <= 10000; ++n) {
            int sign = 0;
            for (double r : rises) {
                const unsigned long at = static_cast<unsigned long>(std::lround(r * 1000));
                if (n >= at && n < at + 100) sign = 1;
            }
            kxmctcpcirclemotionaccvel(R, 36, sign, n, s, &c);
        }
    }

    // Two perpendicular beam lines crossing above (0, 0, 1): beta = pi/2.
    static void measurePerpendicularBeams()
    {
        double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 2}, d[3] = {0, 10, 2}, tcp[3];
        ASSERT_EQ(kxmccomtcpmotionxyz(2, 0, a, b, c, d, tcp, VECT{}), 0);
    }
};

}  // namespace

TEST_F(TcpCircle, RevolutionTimeAndCirclePosition)
{
    JMC_TIMES t;
    kxmctcpcirclemotion(36, &t);
    EXPECT_NEAR(t.tCrs, 10, 1e-12);
    EXPECT_EQ(t.tPs + t.tNgt, 0.0);
    const TRSF s = rpyPose(10, 20, 30, 1, 2, 3);
    TRSF c;
    kxmctcpcirclemotionaccvel(5, 36, 0, 0, s, &c);
    expectVectNear(c.p, s.p, 1e-12);
    kxmctcpcirclemotionaccvel(5, 36, 0, 2500, s, &c);
    expectVectNear(c.p, VECT{6, 7, 3}, 1e-9);
    expectRotationNear(c, s, 0);
}

TEST_F(TcpCircle, FourEdgesGiveTheCentreAndAFifthIsIgnored)
{
    double O[2] = {7, 7};
    // Before the beams' angle is measured a centre is refused.
    revolution({1, 3.5, 6, 8.5});
    EXPECT_EQ(kxmccomtcpmotioncentral(5, O), -1);
    EXPECT_EQ(O[0], 7);

    measurePerpendicularBeams();
    revolution({1, 3.5, 6, 8.5, 9.5});  // the fifth edge must not disturb the four
    ASSERT_EQ(kxmccomtcpmotioncentral(5, O), 0);
    EXPECT_NEAR(O[0], 0, 1e-9);
    EXPECT_NEAR(O[1], 0, 1e-9);
    EXPECT_EQ(kxmccomtcpmotioncentral(-1, O), -1);

    // A signal already high at the start is no edge: the first rise is the one at 3.5 s.
    revolution({0, 3.5, 6, 8.5, 9.5});
    ASSERT_EQ(kxmccomtcpmotioncentral(5, O), 0);
    EXPECT_GT(std::fabs(O[0]) + std::fabs(O[1]), 0.1);
}

TEST_F(TcpCircle, TiltQueryEqualXAndCoincidingOffsets)
{
    double RPY[3] = {0, 0, 0}, stored[3];
    double O1[2] = {0, 0}, O2[2] = {0, 3};  // equal x: the sense factor is 1
    ASSERT_EQ(kxmccomtcpmotionrpy(5, 100, O1, O2, RPY), 0);
    for (double v : RPY) EXPECT_TRUE(std::isfinite(v));
    ASSERT_EQ(kxmccomtcpmotionrpy(5, 10000, O1, O2, stored), 0);
    // The query returns the tilt's own angles: a tilt of atan(3/100) about x.
    EXPECT_NEAR(stored[2], -std::atan2(3, 100) * 180 / kPi, 1e-9);

    double same[2] = {2, 2};
    ASSERT_EQ(kxmccomtcpmotionrpy(5, 100, same, same, RPY), 0);  // no tilt
    EXPECT_NEAR(std::fabs(RPY[0]), 180, 1e-9);
    EXPECT_NEAR(RPY[1], 0, 1e-9);
    double keep[3] = {1, 2, 3};
    EXPECT_EQ(kxmccomtcpmotionrpy(5, 0, same, same, keep), -1);  // 0/0
    EXPECT_EQ(keep[0], 1);
    EXPECT_EQ(kxmccomtcpmotionrpy(-1, 100, O1, O2, keep), -1);
}

TEST_F(TcpCircle, BeamCrossingFrameAndTcp)
{
    double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {0, 0, 2}, d[3] = {0, 10, 2};
    double tcp[3] = {9, 9, 9};
    EXPECT_EQ(kxmccomtcpmotionxyz(5, 0, a, b, c, d, tcp, VECT{}), -1);
    EXPECT_EQ(kxmccomtcpmotionxyz(1, 3, a, b, c, d, tcp, VECT{}), -1);
    EXPECT_EQ(kxmccomtcpmotionxyz(4, 0, a, b, c, d, tcp, VECT{}), 0);
    EXPECT_EQ(tcp[0], 9);

    ASSERT_EQ(kxmccomtcpmotionxyz(1, 0, a, b, c, d, tcp, VECT{}), 0);
    expectVectNear(VECT{tcp[0], tcp[1], tcp[2]}, VECT{0, 0, -51}, 1e-12);
    ASSERT_EQ(kxmccomtcpmotionxyz(2, 0, a, b, c, d, tcp, VECT{}), 0);
    expectVectNear(VECT{tcp[0], tcp[1], tcp[2]}, VECT{0, 0, 0}, 1e-9);  // n, o, a = identity

    // Parallel beams: refused, outputs untouched.
    double e[3] = {0, 5, 2}, f[3] = {10, 5, 2};
    double keep[3] = {4, 4, 4};
    EXPECT_EQ(kxmccomtcpmotionxyz(1, 0, a, b, e, f, keep, VECT{}), -1);
    EXPECT_EQ(kxmccomtcpmotionxyz(2, 0, a, b, e, f, keep, VECT{}), -1);
    EXPECT_EQ(keep[0], 4);

    // The TCP from four positions around the crossing, then its query.
    double p1[3] = {1, 2, 3}, p2[3] = {3, 2, 3}, p3[3] = {2, 1, 3}, p4[3] = {2, 3, 3};
    ASSERT_EQ(kxmccomtcpmotionxyz(0, 0, p1, p2, p3, p4, tcp, VECT{12, 7, -1}), 0);
    expectVectNear(VECT{tcp[0], tcp[1], tcp[2]}, VECT{10, 5, -4}, 1e-12);
    ASSERT_EQ(kxmccomtcpmotionxyz(3, 0, p1, p2, p3, p4, tcp, VECT{}), 0);
    expectVectNear(VECT{tcp[0], tcp[1], tcp[2]}, VECT{10, -5, 4}, 1e-12);
}

TEST_F(TcpCircle, FlangeRecordingAtTheEdges)
{
    EXPECT_EQ(kxmcrecordendposstartstop(2), -1);
    ASSERT_EQ(kxmcrecordendposstartstop(1), 0);
    double p[4][3] = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}};
    const int signs[4] = {0, 1, 1, 0};
    for (int i = 0; i < 4; ++i) kxmcrecordendpos(signs[i], p[i]);
    double out[3];
    ASSERT_EQ(kxmcgetendpos(0, out), 0);
    EXPECT_EQ(out[0], 2);
    ASSERT_EQ(kxmcgetendpos(1, out), 0);
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(kxmcgetendpos(2, out), -1);
    ASSERT_EQ(kxmcrecordendposstartstop(1), 0);  // a new start clears both
    kxmcgetendpos(1, out);
    EXPECT_EQ(out[0], 0);
}
