/*
 * Checks the way back from Cartesian poses to joint angles, for taught points and for the
 * set-point of each motion cycle. Most targets are built by running the forward kinematics on
 * known joints, so the inverse has a known answer. The conversions read tool, work-piece and rail
 * frames, joint limits and commanded joints from the global blocks, which the tests change before
 * each call. The return codes tell apart the refusals, such as a singular wrist, a limit or a
 * failed forward check.
 */
#include "kinematics_fixture.h"
#include "motionctl/kinematics/jmcexaxisblock.h"

namespace kintest {
namespace {

class CartToJointTest : public KinematicsTest {
protected:
    void SetUp() override {
        // Must run first: it clears mpb and sets all frames to identity, which would wipe the two
        // entries below.
        KinematicsTest::SetUp();
        mpb.TOOLList[3] = poseTrsf(10, -20, 120, 5, -10, 30);
        mpb.WPList[2] = poseTrsf(400, -150, 50, 0, 0, 60);
    }

    // A taught point: the TCP of tool 3 in work piece 2 at the given joints,
    // with reference joints ref.
    ROBPOS pointAt(const double *joints, const double *ref) {
        ROBCARTPOS c = {};
        // The leading 0 asks for the pose in the work piece rather than in the base. The target
        // pose depends on joints alone; ref goes into the point just as the starting guess for the
        // inverse.
        jointTrsfToToolCartTCF_ToolWorkPiece(0, joints, 3, 2, mpb.rpyRef, &c);
        return ROBPOS{0, c.x, c.y, c.z, c.a, c.b, c.c, (float)ref[0], (float)ref[1], (float)ref[2],
                      (float)ref[3], (float)ref[4], (float)ref[5], 3, 2, 0, 0, 0, -1};
    }

    // Points store joints and pose as float, so the default tolerance is 1e-3 degrees rather than
    // the double precision of the kinematics.
    static void expectJoints(const ROBPOS &p, const double *j, double tol = 1e-3) {
        const float got[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        for (int i = 0; i < 6; i++) EXPECT_NEAR(got[i], j[i], tol) << "joint " << i;
    }

    EXAXIS_POS noAxes = {};
};

TEST_F(CartToJointTest, TaughtPointsRoundTripThroughToolAndWorkPiece) {
    // Each reference joint is 2 degrees off kStart: near enough to select the same arm posture,
    // yet far enough that returning the reference itself would fail.
    const double ref[6] = {12, -78, 88, -98, -72, 28};
    const ROBPOS point = pointAt(kStart, ref);
    ROBPOS back = {};
    ASSERT_EQ(jmcCartTcfTOJoint(point, &back), 0);
    expectJoints(back, kStart);
    back = {};
    ASSERT_EQ(jmcCartTcfTOJointOptimal(point, noAxes, &back), 0);
    expectJoints(back, kStart);
    EXPECT_EQ(mpb.strangePos, 0);

    const TOOL tool = toolOf(10, -20, 120, 5, -10, 30);
    const TOOL wp = toolOf(400, -150, 50, 0, 0, 60);
    const ROBCARTPOS target = {point.a1, point.a2, point.a3, point.a4, point.a5, point.a6, -1};
    back = {};
    ASSERT_EQ(jmcToolCartTCFTrsfToJoint(ref, target, 3, tool, 2, wp, noAxes, &back), 0);
    expectJoints(back, kStart);
}

TEST_F(CartToJointTest, WristSingularityIsRefusedAndMarked) {
    // Joint 5 near 0 lines up axes 4 and 6, so their angles are no longer unique. 0.005 degrees is
    // refused and 0.02 accepted, and the later success clears the strangePos mark again.
    double joints[6] = {10, -80, 90, -100, 0.005, 30};
    ROBPOS back = {};
    EXPECT_EQ(jmcCartTcfTOJoint(pointAt(joints, joints), &back), -1);
    EXPECT_EQ(mpb.strangePos, 1);
    EXPECT_EQ(back.j1, 0) << "no joints are written";
    joints[4] = 0.02;
    EXPECT_EQ(jmcCartTcfTOJoint(pointAt(joints, joints), &back), 0);
    EXPECT_EQ(mpb.strangePos, 0);
}

// The point conversions accept a joint on its limit; the tool conversion
// wants it strictly inside.
TEST_F(CartToJointTest, JointLimitTestsDifferInTheirBounds) {
    const ROBPOS point = pointAt(kStart, kStart);
    ROBPOS back = {};
    // The solution for joint 3 is 90. A limit of 90.001 lets it pass and 89.999 gives -2; the
    // margin of 0.001 keeps rounding in the solution from deciding the result.
    jlc.jmax[2] = (float)kStart[2] + 0.001f;
    EXPECT_EQ(jmcCartTcfTOJointOptimal(point, noAxes, &back), 0);
    jlc.jmax[2] = (float)kStart[2] - 0.001f;
    EXPECT_EQ(jmcCartTcfTOJointOptimal(point, noAxes, &back), -2);
    EXPECT_NEAR(back.j3, kStart[2], 1e-3) << "joints are written before the limit test";

    jlc.jmax[2] = (float)kStart[2];
    const ROBCARTPOS target = {point.a1, point.a2, point.a3, point.a4, point.a5, point.a6, -1};
    EXPECT_EQ(jmcToolCartTCFTrsfToJoint(kStart, target, 3, toolOf(10, -20, 120, 5, -10, 30), 2,
                                        toolOf(400, -150, 50, 0, 0, 60), noAxes, &back),
              -1);
}

// The forward check of the point modification uses the tool table entry:
// a given tool turned 1.5 degrees about x gives a different a.
TEST_F(CartToJointTest, ModifiedPointIsCheckedWithTheTableTool) {
    // Neither the table tool nor the given one has a translation, so both put the TCP at the same
    // position and differ in orientation alone.
    mpb.TOOLList[3] = poseTrsf(0, 0, 0, 0, 0, 0);
    const TOOL turned = toolOf(0, 0, 0, 1.5f, 0, 0);
    const TOOL wp = toolOf(400, -150, 50, 0, 0, 60);
    struct Case {
        float c;
        int expected;
    };
    for (const Case k : {Case{90, -2}, Case{180, 0}}) {
        ROBPOS point = pointAt(kStart, kStart);
        point.a6 = k.c;
        ROBPOS back = {};
        EXPECT_EQ(jmcModifyPointOptimal(point, turned, 2, wp, noAxes, &back), k.expected)
            << "c " << k.c << ": at 180 only the position is compared";
    }
}

TEST_F(CartToJointTest, ToolConversionStoresTheGivenFrames) {
    const TOOL tool = toolOf(1, 2, 3, 4, 5, 6);
    const TOOL wp = toolOf(7, 8, 9, 10, 11, 12);
    const ROBCARTPOS target = {0, 0, 0, 0, 0, 0, -1};
    ROBPOS back = {};
    // The result is not looked at: this call is made for the two table entries it overwrites,
    // which later conversions with tool 3 and work piece 2 would then use.
    jmcToolCartTCFTrsfToJoint(kStart, target, 3, tool, 2, wp, noAxes, &back);
    EXPECT_TRUE(sameTrsf(mpb.TOOLList[3], poseTrsf(1, 2, 3, 4, 5, 6), 1e-5));
    EXPECT_TRUE(sameTrsf(mpb.WPList[2], poseTrsf(7, 8, 9, 10, 11, 12), 1e-5));

    EXPECT_EQ(jmcToolCartTCFTrsfToJoint(kStart, target, 256, tool, 2, wp, noAxes, &back), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlToolNumError);
    // The point itself carries the valid tool number 3, so the error must come from work piece 20.
    EXPECT_EQ(jmcModifyPointOptimal(pointAt(kStart, kStart), tool, 20, wp, noAxes, &back), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlWorkPieceNumError);
}

// On a calibrated rail the inverse takes the given axis positions and the
// forward check the current rail frame.
TEST_F(CartToJointTest, OptimalConversionSolvesForTheGivenRailPosition) {
    mcb.exAxisControl.exAxisNum = 1;
    mcb.exAxisControl.exAxisEnableState[0] = 1;
    mcb.exAxisControl.exAxisCalibFlag = 1;
    mcb.exAxisDHPara.exAxisConfigure = 0;
    mpb.externalAxisPos[0] = 100;
    // Builds the current rail frame from the position and flags set above, so it has to follow
    // them and come before pointAt, whose forward conversion uses that frame.
    externalAxisInBaseRealTimeCalculate();
    const ROBPOS point = pointAt(kStart, kStart);
    ROBPOS back = {};
    EXAXIS_POS here = {{100, 0, 0, 0}};
    ASSERT_EQ(jmcCartTcfTOJointOptimal(point, here, &back), 0);
    expectJoints(back, kStart);
    // The inverse solves for a rail at 101.5 while the forward check still uses the frame for 100.
    // The pose it finds is 1.5 off the target, which gives -2.
    EXAXIS_POS moved = {{101.5, 0, 0, 0}};
    EXPECT_EQ(jmcCartTcfTOJointOptimal(point, moved, &back), -2);
}

// A failed search with an all-zero reference reaches the forward check,
// which then fails on the joints it was left with.
TEST_F(CartToJointTest, UnreachableTargetWithZeroReferenceFailsTheForwardCheck) {
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    const ROBCARTPOS far = {5000, 0, 0, 0, 0, 0, -1};
    ROBPOS back = {};
    EXPECT_EQ(jmcToolCartTCFTrsfToJoint(zero, far, 0, toolOf(0, 0, 0, 0, 0, 0), 0, toolOf(0, 0, 0, 0, 0, 0),
                                        noAxes, &back),
              -1);
    // Same target, but a non-zero reference: the failed search is now reported as -2 instead of
    // -1.
    EXPECT_EQ(jmcToolCartTCFTrsfToJoint(kStart, far, 0, toolOf(0, 0, 0, 0, 0, 0), 0, toolOf(0, 0, 0, 0, 0, 0),
                                        noAxes, &back),
              -2);
}

// ---- Per-cycle set-point ----

class SetPointTest : public KinematicsTest {
protected:
    // Turns one joint by delta from the commanded joints and returns the flange pose. It reads
    // mpb.jC at the time of the call, so a test that changes jC moves the starting point too. With
    // the fixture's identity frames this flange pose is also the TCP pose in the work piece.
    TRSF poseWith(int joint, double delta) {
        double j[6];
        for (int i = 0; i < 6; i++) j[i] = mpb.jC.v[i];
        j[joint] += delta;
        return flangeOf(j);
    }
};

TEST_F(SetPointTest, StepsAboveFourTimesTheDefaultSpeedAreRefused) {
    double j[6] = {};
    // The fixture's default speed is 180, so four times that is 720. The accepted 0.719 and the
    // refused 0.731 lie on either side of 720 / 1000 = 0.72 per cycle.
    EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(0, 0.719), j), 0);
    EXPECT_NEAR(j[0], kStart[0] + 0.719, 1e-6);
    EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(0, 0.731), j), -1);
    EXPECT_NEAR(j[0], kStart[0] + 0.719, 1e-6) << "jResult is written on success only";
}

TEST_F(SetPointTest, PointZeroRestartsTheReferenceFromTheCommandedJoints) {
    double j[6];
    // The first argument is the point number. Point 0 is measured from mpb.jC, which these calls
    // leave alone; later points are measured from the last accepted one, so 1.0 passes as point 1
    // but fails as point 0.
    ASSERT_EQ(jmcCurTrsfToJc(0, poseWith(0, 0.5), j), 0);
    EXPECT_EQ(jmcCurTrsfToJc(1, poseWith(0, 1.0), j), 0) << "0.5 from the last accepted point";
    EXPECT_EQ(jmcCurTrsfToJc(2, poseWith(0, 0.2), j), -1) << "0.8 back in one cycle";
    EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(0, 1.0), j), -1) << "1.0 from the commanded joints";
}

TEST_F(SetPointTest, LimitsAndWristSingularity) {
    double j[6] = {};
    jlc.jmax[0] = (float)(kStart[0] + 0.3);
    EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(0, 0.2), j), 0);
    j[0] = 0;
    // Joint 1 would reach 10.4 with its limit at 10.3. The step of 0.4 is within the speed bound,
    // so the limit alone causes the -2.
    EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(0, 0.4), j), -2);
    EXPECT_EQ(j[0], 0);

    struct Case {
        int robotType;
        double j5;
        int expected;
    };
    // Raised above 180, since the fixture's limit of 175 would otherwise refuse the cases at
    // 179.995 before the wrist test could decide them.
    jlc.jmax[4] = 185;
    // Type 901 is refused with joint 5 close to 180, while type 101 accepts the same angle and is
    // refused close to 0.
    for (const Case c : {Case{101, 0.005, -1}, Case{101, 0.02, 0}, Case{901, 179.995, -1}, Case{101, 179.995, 0}}) {
        mcb.robotType = c.robotType;
        mpb.jC.v[4] = c.j5;
        EXPECT_EQ(jmcCurTrsfToJc(0, poseWith(4, 0), j), c.expected) << c.robotType << " j5 " << c.j5;
    }
}

TEST_F(SetPointTest, PoseIsTakenThroughWorkPieceAndTool) {
    mpb.WPList[2] = poseTrsf(400, -150, 50, 0, 0, 60);
    mpb.workPieceNum = 2;
    mpb.toolNum = 3;
    // TOOLList[3] stays at identity here, so the joints come out right only if the conversion
    // takes the current tool from mpb.TOOL.
    mpb.TOOL = poseTrsf(10, -20, 120, 5, -10, 30);
    const TRSF tcpInWp = mult(inverse(mpb.WPList[2]), mult(flangeOf(kStart), mpb.TOOL));
    double j[6];
    ASSERT_EQ(jmcCurTrsfToJc(0, tcpInWp, j), 0);
    for (int i = 0; i < 6; i++) EXPECT_NEAR(j[i], kStart[i], 1e-6);
}

}  // namespace
}  // namespace kintest
