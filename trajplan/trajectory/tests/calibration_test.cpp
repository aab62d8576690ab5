// Tool point calibration from flange poses that touch one fixed point.

#include "traj_test_util.h"

#include "test_root.h"

namespace {

// Flange pose whose tool tip t (flange frame) sits on the point c.
TRSF touching(const VECT &c, const VECT &t, double rz, double ry, double rx)
{
    TRSF pose = rpyPose(rz, ry, rx);
    VECT rt;
    multTrsfVect(&rt, &pose, &t);  // R t (the position is still zero)
    pose.p = {c.x - rt.x, c.y - rt.y, c.z - rt.z};
    return pose;
}

class Calibration : public ::testing::Test {
protected:
    TestRoot root;
    const VECT point = {400, -150, 220};
    const VECT tip = {0, 0, 100};
};

}  // namespace

TEST_F(Calibration, FourPointToolTipOnSyntheticPoses)
{
    // Identity, 30 degrees about x, 30 about y, and -20 about x then 20 about y.
    TRSF T[4] = {touching(point, tip, 0, 0, 0), touching(point, tip, 0, 0, 30),
                 touching(point, tip, 0, 30, 0), touching(point, tip, 0, 20, -20)};
    VECT t;
    ASSERT_EQ(kxcompute_tcp4_Ptcp(&t, T), 0);
    expectVectNear(t, tip, 1e-6);

    const VECT offset = {12.5, -7, 180};
    TRSF U[4] = {touching(point, offset, 10, 0, 0), touching(point, offset, 40, 25, 0),
                 touching(point, offset, -30, 0, 35), touching(point, offset, 0, -20, 15)};
    ASSERT_EQ(kxcompute_tcp4_Ptcp(&t, U), 0);
    expectVectNear(t, offset, 1e-6);
}

TEST_F(Calibration, TurnsAboutOneAxisOnlyAreRefused)
{
    // Turns about the flange z axis leave the z offset undetermined; turns
    // about a tilted common axis make the normal matrix only nearly singular.
    TRSF zOnly[4] = {touching(point, tip, 0, 0, 0), touching(point, tip, 30, 0, 0),
                     touching(point, tip, 60, 0, 0), touching(point, tip, 90, 0, 0)};
    TRSF tilted[4];
    const TRSF tilt = rpyPose(0, 35, 20);
    for (int i = 0; i < 4; ++i) {
        TRSF turn = rpyPose(25.0 * i, 0, 0), r;
        multTrsf(&r, &tilt, &turn);
        VECT rt;
        multTrsfVect(&rt, &r, &tip);
        r.p = {point.x - rt.x, point.y - rt.y, point.z - rt.z};
        tilted[i] = r;
    }
    for (TRSF *T : {zOnly, tilted}) {
        VECT t = {1, 2, 3};
        testing::internal::CaptureStdout();
        EXPECT_EQ(kxcompute_tcp4_Ptcp(&t, T), -1);
        testing::internal::GetCapturedStdout();
        expectVectNear(t, {1, 2, 3}, 0);
        float err = -1;
        EXPECT_EQ(kxmcMultiPointTCPcalc(T, 4, &t, &err), -1);
        EXPECT_EQ(kxmcFocusPointCalc(T, 4, &t, &err), -1);
        expectVectNear(t, {1, 2, 3}, 0);
        EXPECT_EQ(err, -1);
    }
}

TEST_F(Calibration, MultiPointAndFocusPointOnExactPoses)
{
    TRSF T[4] = {touching(point, tip, 0, 0, 0), touching(point, tip, 0, 0, 30),
                 touching(point, tip, 0, 30, 0), touching(point, tip, 15, 20, -20)};
    VECT t, focus;
    float err = -1, focusErr = -1;
    ASSERT_EQ(kxmcMultiPointTCPcalc(T, 4, &t, &err), 0);
    expectVectNear(t, tip, 1e-6);
    EXPECT_NEAR(err, 0, 1e-6);
    ASSERT_EQ(kxmcFocusPointCalc(T, 4, &focus, &focusErr), 0);
    expectVectNear(focus, point, 1e-6);
    EXPECT_NEAR(focusErr, 0, 1e-4);
}

TEST_F(Calibration, TooFewPosesAreRefusedAndAMovedPoseShowsAnError)
{
    TRSF T[3] = {touching(point, tip, 0, 0, 0), touching(point, tip, 0, 0, 30),
                 touching(point, tip, 0, 30, 0)};
    VECT out = {5, 5, 5};
    float err = 9;
    EXPECT_EQ(kxmcMultiPointTCPcalc(T, 2, &out, &err), -1);
    expectVectNear(out, {5, 5, 5}, 0);
    EXPECT_EQ(err, 9);

    T[1].p.x += 0.1;
    float tcpErr = 0, focusErr = 0;
    VECT t, focus;
    ASSERT_EQ(kxmcMultiPointTCPcalc(T, 3, &t, &tcpErr), 0);
    ASSERT_EQ(kxmcFocusPointCalc(T, 3, &focus, &focusErr), 0);
    EXPECT_GT(tcpErr, 0);
    EXPECT_GT(focusErr, 0);
    // The focus point is the mean of the per-pose points of the tool point.
    VECT mean = {0, 0, 0};
    for (TRSF &pose : T) {
        VECT p;
        multTrsfVect(&p, &pose, &t);
        mean = {mean.x + p.x / 3, mean.y + p.y / 3, mean.z + p.z / 3};
    }
    expectVectNear(focus, mean, 1e-9);
}
