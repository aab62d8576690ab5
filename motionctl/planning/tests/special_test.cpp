// Builders of the force-guided, seam-replay, DMP and TCP-circle motions, and
// centre finding.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "motionctl/kinematics/tests/kinematics_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

using kintest::kStart;

const DYNAMIC kFull = {100, 100, 100, 100, 100, 100};
const SPEED_ACC_SCALE kNoOverride = {100, 100};
const EXAXIS_POS kNoAxes = {{0, 0, 0, 0}};

// The builders under test work on the globals mcb and mpb and on one shared motion queue, so SetUp
// prepares all three before a test body runs.
class SpecialMoveTest : public kintest::KinematicsTest {
protected:
    void SetUp() override {
        KinematicsTest::SetUp();
        jmcMqInit();
        mcb.speedScaleAuto = 1.0f;
        mpb.defaultVelRatio = 20;
        mpb.defaultAccRatio = 20;
        mpb.defaultTransVel = 1000;
        mpb.defaultRotVel = 180;
        mpb.defaultTransAccel = 10000;
        mpb.defaultRotAccel = 1800;
    }

    // Joints and Cartesian pose are both derived from kStart, so the two halves of the target
    // agree. A test that wants a refusal has to break that agreement itself.
    static ROBPOS target() {
        ROBPOS p = {};
        p.j1 = kStart[0], p.j2 = kStart[1], p.j3 = kStart[2], p.j4 = kStart[3], p.j5 = kStart[4], p.j6 = kStart[5];
        const ROBCARTPOS c = kintest::cartOf(kintest::flangeOf(kStart));
        p.a1 = c.x, p.a2 = c.y, p.a3 = c.z, p.a4 = c.a, p.a5 = c.b, p.a6 = c.c;
        return p;
    }

    // Removes the request at the head of the queue, so a test that calls this after a build finds
    // the next build's request at the head. The memset makes fields read as zero if the fetch
    // writes nothing.
    static MOTION_REQUEST taken() {
        MOTION_REQUEST mr;
        std::memset(&mr, 0, sizeof mr);
        jmcMqGetAtHead(&mr);
        return mr;
    }
};

TEST_F(SpecialMoveTest, ForceGuidedMovesStartAtThePresentPoseAndAFullQueueRefuses) {
    // Lambdas without captures convert to plain function pointers, which lets four builders with
    // different parameter types share one table. Each sets a single parameter to 0.7 and leaves
    // the rest zero.
    const struct {
        const char *name;
        int interMode;
        int (*build)(int curLine);
    } builders[] = {
        {"spiral search", SPIRALSEARCH, [](int l) { SPRL_SRCH p = {}; p.dr = 0.7; return jmcSpiralSearch(p, l); }},
        {"rotary insertion", ROTINSERT, [](int l) { ROT_INSRT p = {}; p.angleMax = 0.7; return jmcRotInsertion(p, l); }},
        {"linear insertion", LININSERT, [](int l) { LIN_INSRT p = {}; p.lin_v = 0.7; return jmcLinInsertion(p, l); }},
        {"surface finding", FINDSURFACE,
         [](int l) { FIND_SURFACE_PARA p = {}; p.lin_v = 0.7; return jmcFindSurface(p, l); }},
    };
    for (const auto &b : builders) {
        ASSERT_EQ(0, b.build(21)) << b.name;
        const MOTION_REQUEST mr = taken();
        EXPECT_EQ(b.interMode, mr.interMode) << b.name;
        EXPECT_EQ(21, mr.curLine) << b.name;
        // The builders are given no target, so joints and goal pose in the request must come from
        // the arm's present position, which is kStart.
        EXPECT_EQ(kStart[4], mr.jointPos.v[4]) << b.name;
        EXPECT_TRUE(kintest::sameTrsf(kintest::flangeOf(kStart), mr.goalPos, 1e-3)) << b.name;
    }
    SPRL_SRCH search = {};
    search.dr = 0.7;
    search.t = 5000;
    ASSERT_EQ(0, jmcSpiralSearch(search, 1));
    const MOTION_REQUEST queued = taken();
    EXPECT_EQ(0, memcmp(&search, &queued.spiralSearch, sizeof search));  // queued as given

    MOTION_REQUEST filler = {};
    // The empty body is intended: the loop ends at the first add that does not return 0, which is
    // when the queue is full.
    while (jmcMqAddToTail(&filler) == 0) {
    }
    // Set to OK beforehand so that the check in the loop shows a full queue is reported by the
    // return value -1 alone, without a command point error.
    mcb.cmdPointError = kxCtlCmdPointOK;
    for (const auto &b : builders) {
        EXPECT_EQ(-1, b.build(22)) << b.name;
        EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError) << b.name;
    }
}

TEST_F(SpecialMoveTest, DmpAndTcpCircleCheckTheirTargetsWithTheirOwnCodes) {
    ASSERT_EQ(0, jmcSSCircle(target(), kNoAxes, kFull, 25, 30, 5));
    MOTION_REQUEST mr = taken();
    EXPECT_EQ(CARTSSCIRCLE, mr.interMode);
    EXPECT_EQ(25, mr.sscircleRadius);
    EXPECT_EQ(30, mr.sscircleAngvel);

    ROBPOS off = target();
    // The joints stay at kStart while the Cartesian x moves by 5, so the two descriptions of the
    // target contradict each other.
    off.a1 += 5;
    const struct {
        const char *name;
        int (*build)(ROBPOS);
        uint32_t error;
    } checks[] = {
        {"DMP", [](ROBPOS p) { return jmcDMP(p, kNoAxes, kFull, kNoOverride, 6); }, kxCtlDMPCmdPointError},
        {"TCP circle", [](ROBPOS p) { return jmcSSCircle(p, kNoAxes, kFull, 25, 30, 6); }, kxCtlArcCmdPointError},
    };
    for (const auto &c : checks) {
        // The previous builder left its own error code here, so it is put back before the next one
        // is judged.
        mcb.cmdPointError = kxCtlCmdPointOK;
        EXPECT_EQ(-3, c.build(off)) << c.name;
        EXPECT_EQ(c.error, mcb.cmdPointError) << c.name;
        EXPECT_EQ(6, mpb.currentLine) << c.name;
        // An angle at -180 lets any pose pass.
        ROBPOS half = off;
        half.a5 = -180;
        EXPECT_EQ(0, c.build(half)) << c.name;
    }
    // The first circle was already taken and the refused calls queued nothing, which leaves the
    // two accepted half targets.
    EXPECT_EQ(2, jmcMqLength());

    // A singular start in manual mode.
    mcb.mode = 1;
    // The target is the consistent one, so the refusal comes from the present joints, where joint
    // 5 at zero is the singular position.
    mpb.j6.v[4] = 0;
    EXPECT_EQ(-2, jmcDMP(target(), kNoAxes, kFull, kNoOverride, 7));
    EXPECT_EQ(1, mpb.strangePos);
}

TEST_F(SpecialMoveTest, SeamReplayNeedsARecordedPoint) {
    // No point has been recorded in this fixture. The refusal still stores the line number but
    // leaves the queue empty.
    EXPECT_EQ(-2, jmcMoveLTR(9));
    EXPECT_EQ(9, mpb.currentLine);
    EXPECT_EQ(0, jmcMqLength());
}

TEST_F(SpecialMoveTest, CentreFindingReturnsTheStartPoseAndThenTheMidpointsOfTheSurfaces) {
    const TRSF tcp = kintest::flangeOf(kStart);
    mcb.forceControl.forceSensorRcs = 1;  // midpoints added in the base
    // A leftover value that the start call below has to clear.
    mpb.findSurfaceCenter.xa = 99;
    ROBCARTPOS centre = {};
    // Centre finding is a pair of calls: 1 opens a measurement and clears the old surfaces, 0
    // closes it and returns the centre. Both fill in the pose and store the line.
    ASSERT_EQ(0, jmcCalCenterStartEnd(1, &centre, 3));
    EXPECT_NEAR(tcp.p.x, centre.x, 1e-3);
    EXPECT_NEAR(tcp.p.z, centre.z, 1e-3);
    EXPECT_EQ(0, mpb.findSurfaceCenter.xa);  // the earlier measurement is gone

    // Without surfaces in between the centre is the start pose.
    ASSERT_EQ(0, jmcCalCenterStartEnd(0, &centre, 4));
    EXPECT_NEAR(tcp.p.x, centre.x, 1e-3);
    EXPECT_NEAR(tcp.p.y, centre.y, 1e-3);

    jmcCalCenterStartEnd(1, &centre, 5);
    // Surfaces at 10 and 30 have their midpoint at 20, which is added to the start pose's x. No y
    // surfaces were set, so y stays where it was.
    mpb.findSurfaceCenter.xa = 10;
    mpb.findSurfaceCenter.xb = 30;
    ASSERT_EQ(0, jmcCalCenterStartEnd(0, &centre, 6));
    EXPECT_NEAR(tcp.p.x + 20, centre.x, 1e-3);
    EXPECT_NEAR(tcp.p.y, centre.y, 1e-3);
    EXPECT_EQ(6, mpb.currentLine);
}

}  // namespace
