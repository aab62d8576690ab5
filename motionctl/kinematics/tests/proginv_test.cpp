/*
 * Checks the program-facing inverse kinematics by round trips: joints are turned into a Cartesian
 * target by the forward calculation, the target is solved back, and the result is compared with
 * the joints expected. Both directions read the tool, work piece and commanded joints from the
 * shared blocks mpb, mcb and jlc, so a test has to set those before it builds the target. The
 * return codes told apart are 0 for a solution, -1 for a joint limit or a refused argument, and -2
 * for an unreachable or singular pose.
 */
#include "kinematics_fixture.h"

namespace kintest {
namespace {

class ProgramInverseTest : public KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        mpb.TOOLList[3] = poseTrsf(10, -20, 120, 5, -10, 30);
        mpb.WPList[2] = poseTrsf(400, -150, 50, 0, 0, 60);
        // The active tool is held both as a number and as a transform, so the two are set
        // together; the tool z check multiplies by mpb.TOOL directly.
        mpb.toolNum = 3;
        mpb.TOOL = mpb.TOOLList[3];
        mpb.workPieceNum = 2;
    }

    // A config of -1 leaves the choice of branch to the solver, while 0 to 7 names one. The pose
    // is expressed with the tool and work piece active at the time of the call.
    ROBCARTPOS targetAt(const double *joints, int config = -1) {
        ROBCARTPOS c = {};
        jointTrsfToToolCartTCF_RT(0, joints, &c);
        c.config = config;
        return c;
    }

    // Another arm branch for the start pose, far from the start joints.
    int otherBranch(double *joints) {
        const TRSF f = flangeOf(kStart);
        for (unsigned long c = 0; c < 8; c++) {
            newInvKinematicsOnce(joints, f, c);
            // NaN marks a branch without a solution. The other conditions keep J1 clearly away
            // from the start, J5 off the wrist singularity and J2 and J4 within 175 degrees, so
            // that neither -2 nor a limit hides the comparison.
            if (!std::isnan(joints[0]) && std::fabs(joints[0] - kStart[0]) > 1 && std::fabs(joints[4]) > 1 &&
                joints[1] > -175 && joints[1] < 175 && joints[3] > -175 && joints[3] < 175) {
                return (int)c;
            }
        }
        // Callers must assert on this, because -1 passed on as a config would mean a free search.
        return -1;
    }

    static void expectJoints(const ROBPOS &p, const double *j, double tol = 1e-3) {
        const float got[6] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        for (int i = 0; i < 6; i++) EXPECT_NEAR(got[i], j[i], tol) << "joint " << i;
    }
};

TEST_F(ProgramInverseTest, SearchTakesTheBranchNearestTheCommandedJoints) {
    ROBPOS out = {};
    ASSERT_EQ(jmcGetInverseKinematic(0, targetAt(kStart), &out, 17), 0);
    expectJoints(out, kStart);
    EXPECT_EQ(mpb.currentLine, 17);
    EXPECT_EQ(mpb.strangePos, 0);
}

TEST_F(ProgramInverseTest, GivenOrReferenceConfigurationIsSolvedHoweverFar) {
    double branch[6];
    const int config = otherBranch(branch);
    ASSERT_GE(config, 0);
    ROBPOS out = {};
    ASSERT_EQ(jmcGetInverseKinematic(0, targetAt(kStart, config), &out, 1), 0);
    expectJoints(out, branch);
    // Cleared so that the first answer cannot satisfy the second check.
    out = {};
    // The target names no branch here; it has to come from the reference joints, as the commanded
    // ones would lead back to kStart.
    ASSERT_EQ(jmcGetInverseKinematic_ref(0, branch, targetAt(kStart, -1), &out, 2), 0);
    expectJoints(out, branch);
}

TEST_F(ProgramInverseTest, UnreachableTargetLeavesTheJointsAndStampsTheLine) {
    ROBCARTPOS far = targetAt(kStart);
    far.x += 5000;
    ROBPOS out = {};
    // A marker value: it survives only if the failed call writes no joints.
    out.j1 = 42;
    EXPECT_EQ(jmcGetInverseKinematic(0, far, &out, 23), -2);
    EXPECT_EQ(mpb.strangePos, 1);
    EXPECT_EQ(out.j1, 42);
    EXPECT_EQ(mpb.currentLine, 23);
}

TEST_F(ProgramInverseTest, WristSingularityAndLimits) {
    // Raised above 179.995 so that the singularity test, not the J5 limit, decides those cases.
    jlc.jmax[4] = 185;
    struct Case {
        int robotType;
        double j5;
        int expected;
    };
    // For type 101 the singular band around zero ends between 0.005 and 0.02 degrees. Near 180
    // degrees type 901 is refused, yet 101 is solved.
    for (const Case c : {Case{101, 0.005, -2}, Case{101, 0.02, 0}, Case{901, 179.995, -2}, Case{101, 179.995, 0}}) {
        mcb.robotType = c.robotType;
        double j[6] = {10, -80, 90, -100, c.j5, 30};
        for (int i = 0; i < 6; i++) mpb.jC.v[i] = j[i];
        ROBPOS out = {};
        EXPECT_EQ(jmcGetInverseKinematicNoLine(0, targetAt(j), &out), c.expected) << c.robotType << " " << c.j5;
    }

    mcb.robotType = 101;
    for (int i = 0; i < 6; i++) mpb.jC.v[i] = kStart[i];
    // Puts J3 just 0.001 degree over its limit, with the pose itself still solvable.
    jlc.jmax[2] = (float)kStart[2] - 0.001f;
    ROBPOS out = {};
    EXPECT_EQ(jmcGetInverseKinematicNoLine(0, targetAt(kStart), &out), -1);
    EXPECT_EQ(out.toolNum, 3) << "pose, tool and work piece are reported before the limit test";
    EXPECT_EQ(out.workPieceNum, 2);
    EXPECT_NEAR(out.j3, kStart[2], 1e-3);
}

TEST_F(ProgramInverseTest, ExternalTcpToolIgnoresTheWorkPiece) {
    mpb.ETCPList[25] = poseTrsf(800, 100, 300, 180, 0, 0);
    mpb.TOOLList[25] = poseTrsf(0, 0, 50, 0, 0, 0);
    mpb.toolNum = 25;
    mpb.workPieceNum = 0;
    const ROBCARTPOS target = targetAt(kStart);
    // Switched after the target was built without a work piece; if the solver applied frame 2, the
    // joints would no longer match.
    mpb.workPieceNum = 2;
    ROBPOS out = {};
    ASSERT_EQ(jmcGetInverseKinematic(0, target, &out, 0), 0);
    expectJoints(out, kStart);
}

TEST_F(ProgramInverseTest, OffsetsApplyToTheCommandedPose) {
    ROBPOS out = {};
    // The first argument selects the offset: 1 moves along the work piece axes, 2 along the tool
    // axes. A zero offset must return the commanded joints.
    const ROBCARTPOS none = {0, 0, 0, 0, 0, 0, -1};
    ASSERT_EQ(jmcGetInverseKinematic(2, none, &out, 0), 0);
    expectJoints(out, kStart);

    const ROBCARTPOS alongX = {10, 0, 0, 0, 0, 0, -1};
    ASSERT_EQ(jmcGetInverseKinematic(1, alongX, &out, 0), 0);
    const double j[6] = {out.j1, out.j2, out.j3, out.j4, out.j5, out.j6};
    ROBCARTPOS before = {}, after = {};
    jointTrsfToToolCartTCF_RT(0, kStart, &before);
    jointTrsfToToolCartTCF_RT(0, j, &after);
    // Work piece 2 is turned 60 degrees about z, so these 10 units are about (5, 8.66) in the base
    // frame.
    EXPECT_NEAR(after.x - before.x, 10, 1e-2) << "x of the work piece";
    EXPECT_NEAR(after.y, before.y, 1e-2);

    const ROBCARTPOS alongToolZ = {0, 0, 10, 0, 0, 0, -1};
    ASSERT_EQ(jmcGetInverseKinematic(2, alongToolZ, &out, 0), 0);
    const double k[6] = {out.j1, out.j2, out.j3, out.j4, out.j5, out.j6};
    const TRSF tcpBefore = mult(flangeOf(kStart), mpb.TOOL);
    const TRSF tcpAfter = mult(flangeOf(k), mpb.TOOL);
    // Column a is the tool's z axis, so a component of 0.6 would mean a move of 6 in that
    // direction.
    EXPECT_NEAR(tcpAfter.p.x - tcpBefore.p.x, 10 * tcpBefore.a.x, 1e-2);
    EXPECT_NEAR(tcpAfter.p.z - tcpBefore.p.z, 10 * tcpBefore.a.z, 1e-2);
}

// An approach axis already on the line to the remote centre, from either
// side, is left as it is.
TEST_F(ProgramInverseTest, RemoteCentreKeepsAnApproachAxisOnItsLine) {
    // Without tool and work piece, the approach axis is simply the flange's own a axis.
    mpb.toolNum = 0;
    mpb.workPieceNum = 0;
    const TRSF f = flangeOf(kStart);
    mcb.rcmEnable = 1;
    for (double side : {200.0, -200.0}) {
        mcb.rcmCoord = {f.p.x + side * f.a.x, f.p.y + side * f.a.y, f.p.z + side * f.a.z};
        ROBPOS out = {};
        ASSERT_EQ(jmcGetInverseKinematic(0, targetAt(kStart), &out, 0), 0) << side;
        expectJoints(out, kStart);
    }
    // Turned away from the line, the target is aimed elsewhere and no longer reproduced.
    mcb.rcmCoord = {f.p.x + 200 * f.n.x, f.p.y + 200 * f.n.y, f.p.z + 200 * f.n.z};
    ROBPOS out = {};
    EXPECT_NE(jmcGetInverseKinematic(0, targetAt(kStart), &out, 0), 0);
    EXPECT_EQ(jmcGetInverseKinematicNoLine(0, targetAt(kStart), &out), 0) << "the NoLine members ignore it";
}

TEST_F(ProgramInverseTest, ToolAndWorkPieceMembersUseTheirArguments) {
    // Zero here, so a match below can only come from the numbers passed in.
    mpb.toolNum = 0;
    mpb.workPieceNum = 0;
    ROBCARTPOS c = {};
    jointTrsfToToolCartTCF_ToolWorkPiece(0, kStart, 3, 2, mpb.rpyRef, &c);
    c.config = -1;
    ROBPOS out = {};
    ASSERT_EQ(jmcGetInverseKinematicNoLineToolWorkPiece(0, c, 3, 2, &out), 0);
    expectJoints(out, kStart);
    EXPECT_EQ(out.toolNum, 3);
    EXPECT_EQ(out.workPieceNum, 2);
    EXPECT_FLOAT_EQ(out.a1, c.x);
    EXPECT_EQ(jmcGetInverseKinematicNoLineToolWorkPiece(0, c, 256, 2, &out), -1);
    // A limit violation also returns -1; the error code shows that the tool number was the cause.
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlToolNumError);

    ROBCARTPOS w = {};
    // Built with tool 0 because the work piece member takes no tool argument and the active tool
    // is 0.
    jointTrsfToToolCartTCF_ToolWorkPiece(0, kStart, 0, 2, mpb.rpyRef, &w);
    w.config = -1;
    ASSERT_EQ(jmcGetInverseKinematicNoLineWorkPiece(0, w, 2, &out), 0);
    expectJoints(out, kStart);
}

}  // namespace
}  // namespace kintest
