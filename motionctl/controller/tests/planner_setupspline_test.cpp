// Planning of playback and spline requests: the playback's cycle counts,
// smoothing fit and continuity check; the spline joint chain, the spline
// line, the reach bound of the B-spline path and the two passes of the last
// new-spline point.

#include "planner_fixture.h"

#include <fstream>
#include <sstream>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/planning/cubic.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

class SplineSetupTest : public PlannerTest {
protected:
    void SetUp() override {
        PlannerTest::SetUp();
        rec.reset(new TPD());
        memset(&tpdControl, 0, sizeof tpdControl);
    }
    void TearDown() override {
        PlannerTest::TearDown();
    }

    static int plan(const MOTION_REQUEST &r) {
        mpb.nextMotionRequest = r;
        return setupPendingMotion(&mpb);
    }
    // A new-spline point planned and started, as the planner starts each
    // before it plans the next.
    static int planAndStart(const MOTION_REQUEST &r) {
        const int rc = plan(r);
        if (rc == 0) mpb.mpbType = SplineCmd, mpb.interMode = NEWSPLINE;
        return rc;
    }

    // A joint recording of n samples at interval cycles, all at the current joints.
    MOTION_REQUEST playback(int n, int interval, float ovl, int blend, int ptype = 1) {
        rec->num = n;
        rec->timeInterval = interval;
        rec->ovl = ovl;
        rec->blend = blend;
        rec->ptype = ptype;
        for (int s = 0; s < n; s++) {
            TPDPOS &p = rec->tpdpos[s];
            p.j1 = (float)mpb.jointPos.v[0], p.j2 = (float)mpb.jointPos.v[1], p.j3 = (float)mpb.jointPos.v[2];
            p.j4 = (float)mpb.jointPos.v[3], p.j5 = (float)mpb.jointPos.v[4], p.j6 = (float)mpb.jointPos.v[5];
        }
        MOTION_REQUEST r;
        memset(&r, 0, sizeof r);
        r.mrType = TPDCmd;
        r.interMode = ptype == 1 ? JOINT : CARTESIANLIN;
        r.nextTPD = rec.get();
        return r;
    }

    static std::string logText() {
        LogWriterCycle();
        std::ostringstream all;
        for (const auto &e : std::filesystem::recursive_directory_iterator(SysPath("/usr/local/etc/controller/rblog"))) {
            std::ifstream f(e.path());
            all << f.rdbuf();
        }
        return all.str();
    }

    static MOTION_REQUEST splineJoint(const JNTS &goal) {
        MOTION_REQUEST r = jointRequest(goal);
        r.mrType = SplineCmd;
        r.interMode = SPTP;
        return r;
    }

    std::unique_ptr<TPD> rec;
};

// A sample a cycle counts one cycle more: the planner solves the counts up to
// two before a motion's count, and the last sample's must be one of them.
TEST_F(SplineSetupTest, PlaybackCountsCyclesBySpeedAndFitsEveryFiftiethSampleAndTheLast) {
    const struct {
        int num, interval;
        float ovl;
        int blend, count, fitted;
    } cases[] = {{1000, 4, 0.5f, 0, 8000, 0}, {1000, 4, 1.0f, 0, 4000, 0}, {1000, 4, 0.5f, 1, 8000, 21},
                 {1000, 4, 1.5f, 1, 2666, 21}, {1000, 4, 3.0f, 0, 1001, 0}, {30, 2, 1.0f, 1, 60, 2},
                 {1000, 1, 1.0f, 0, 1001, 0}, {1000, 2, 1.5f, 0, 1001, 0}, {1000, 1, 1.0f, 1, 1001, 21},
                 {1001, 1, 1.0f, 1, 1002, 21}};
    for (const auto &c : cases) {
        mpb.mpbType = MotionCmd;
        mpb.interMode = JOINT;
        ASSERT_EQ(plan(playback(c.num, c.interval, c.ovl, c.blend)), 0) << c.count;
        EXPECT_EQ(mpb.hasNextMotionOn, 1);
        EXPECT_EQ(mpb.ci.count_0[0], c.count);
        if (c.blend == 1) {
            for (int i = 0; i < 6; i++) EXPECT_EQ(bSplineCurveNext[i].m, c.fitted);
        }
    }
}

TEST_F(SplineSetupTest, PlaybackStartMustLieWithinFourOfTheCurrentPose) {
    // After a line the current pose is the line's goal; a Cartesian first sample.
    mpb.mpbType = MotionCmd;
    mpb.interMode = CARTESIANLIN;
    const TRSF &g = mpb.goalPos;
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &g, &mpb.rpyRef);
    const struct {
        double dx;
        int result;
    } cases[] = {{3.9, 0}, {-3.9, 0}, {5.0, -1}};
    for (const auto &c : cases) {
        mcb.cmdPointError = kxCtlCmdPointOK;
        MOTION_REQUEST r = playback(10, 4, 1.0f, 0, 0);
        TPDPOS &s = rec->tpdpos[0];
        s.x = (float)(g.p.x + c.dx), s.y = (float)g.p.y, s.z = (float)g.p.z;
        s.a = (float)rx, s.b = (float)ry, s.c = (float)rz;
        EXPECT_EQ(plan(r), c.result) << c.dx;
        if (c.result == -1) {
            EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlTpdCmdDiffError);
            EXPECT_EQ(mpb.hasNextMotionOn, 1);  // kept for the caller's stop
            const std::string log = logText();
            EXPECT_NE(log.find("TPDcurPos:"), std::string::npos);
            EXPECT_NE(log.find("TPDnextPos:"), std::string::npos);
        }
    }
    // A streamed joint move gives no current pose: the start is compared with zero.
    mpb.interMode = SERVOJOINT;
    MOTION_REQUEST r = playback(10, 4, 1.0f, 0, 0);
    rec->tpdpos[0] = TPDPOS{};
    rec->tpdpos[0].x = 3.5f;
    EXPECT_EQ(plan(r), 0);
    rec->tpdpos[0].x = 4.5f;
    EXPECT_EQ(plan(r), -1);
    // Behind a spline motion nothing is checked.
    mpb.mpbType = SplineCmd;
    rec->tpdpos[0].x = 400;
    EXPECT_EQ(plan(r), 0);
}

TEST_F(SplineSetupTest, PlaybackRefusesAToolKindChangeAndAFirstSampleBeyondTheLimits) {
    mpb.mpbType = MotionCmd;
    mpb.interMode = JOINT;
    mpb.toolNum = 1;
    MOTION_REQUEST r = playback(10, 4, 1.0f, 0);
    rec->toolNum = 25;
    queue(jointRequest(mpb.jointPos));
    EXPECT_EQ(plan(r), -1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlTCPChangeError);
    EXPECT_EQ(jmcMqLength(), 0);
    EXPECT_EQ(mpb.hasNextMotionOn, 0);

    mpb.toolNum = 0;
    rec->toolNum = 0;
    jlc.jmax[2] = (float)rec->tpdpos[0].j3 - 1;
    EXPECT_EQ(plan(r), -1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlTpdCmdOver);
}

TEST_F(SplineSetupTest, SplineJointPointsChainTheirInterpolatorsAfterAJointMove) {
    mpb.mpbType = MotionCmd;
    mpb.interMode = JOINT;
    const JNTS goals[3] = {joints(10, -30, 60, 0, 45, 0), joints(20, -25, 60, 0, 45, 0), joints(30, -20, 60, 0, 45, 0)};
    for (int k = 0; k < 3; k++) {
        ASSERT_EQ(plan(splineJoint(goals[k])), 0);
        EXPECT_EQ(mpb.ci.count_0[0], mpb.ci.count_0[5]);
        EXPECT_GT(mpb.ci.count_0[0], 2);
        // The running motion is now a spline joint point, still running.
        mpb.mpbType = SplineCmd;
        mpb.interMode = SPTP;
        mpb.state = TGEN_SERVICE;
        mpb.jointPos = goals[k];
        mpb.hasNextMotionOn = 0;
    }
    // The start point and three targets: joint 1 passes 0, 10, 20 and 30.
    const CUBIC_STRUCT &c = mpb.nextCubic[0];
    EXPECT_EQ(c.x0, 0);
    EXPECT_EQ(c.x1, 10);
    EXPECT_EQ(c.x2, 20);
    EXPECT_EQ(c.x3, 30);
}

TEST_F(SplineSetupTest, SplineLineIsPlannedFromTheCurrentGoal) {
    mpb.mpbType = MotionCmd;
    MOTION_REQUEST r = linearRequest(50, 0, 0);
    r.mrType = SplineCmd;
    r.interMode = SLIN;
    ASSERT_EQ(plan(r), 0);
    const int n = (int)((mpb.nextTrjTime.tPs + mpb.nextTrjTime.tCrs + mpb.nextTrjTime.tNgt) / 0.001);
    EXPECT_NEAR(mpb.ci.count_0[0], n + 1, 1);
    r.configTarget = mpb.config + 1;
    EXPECT_EQ(plan(r), -1);
    EXPECT_EQ(mcb.cmdPointError, (uint32_t)kxCtlConfigChangeError);
}

TEST(BSplineReach, BoundsByRobotType) {
    const struct {
        int type;
        double reach;
    } cases[] = {{0, 900}, {50, 650}, {150, 900}, {250, 1400}, {350, 1100}, {450, 2000}, {550, 650},
                 {650, 900}, {701, 620}, {702, 900}, {703, 620}, {850, 880}, {901, 650}, {902, 1400},
                 {950, 900}, {1050, 1600}, {1200, 900}};
    for (const auto &c : cases) EXPECT_EQ(planner::bSplineReach(c.type), c.reach) << c.type;
}

TEST_F(SplineSetupTest, LastNewSplinePointIsPlannedTwiceAndItsCloseRunsBeforeTheNextMove) {
    jmcNewSplineStartEnd(1, 0, 10, 1);
    mpb.mpbType = MotionCmd;
    MOTION_REQUEST p0 = linearRequest(0, 0, 0), a = linearRequest(60, 0, 0), a2 = linearRequest(120, 20, 0),
                   b = linearRequest(140, 90, 0);
    for (MOTION_REQUEST *r : {&p0, &a, &a2, &b}) {
        r->mrType = SplineCmd;
        r->interMode = NEWSPLINE;
        r->blendR = 10;
    }
    b.nSplineLastFlag = 1;
    const MOTION_REQUEST after = linearRequest(0, 0, 50);
    ASSERT_EQ(planAndStart(p0), 0);
    ASSERT_EQ(planAndStart(a), 0);
    ASSERT_EQ(planAndStart(a2), 0);
    ASSERT_EQ(planAndStart(b), 0);
    // The copy is held back, counted in the queue and taken before what follows.
    queue(after);
    EXPECT_EQ(jmcMqLength(), 2);
    EXPECT_EQ(jmcMqIsEmpty(), 0);
    MOTION_REQUEST next;
    ASSERT_EQ(jmcMqGetAtHead(&next), 0);
    EXPECT_EQ(next.interMode, NEWSPLINE);
    EXPECT_EQ(next.nSplineLastFlag, 1);
    ASSERT_EQ(plan(next), 0);
    EXPECT_GT(mpb.ci.count_0[0], 0);
    EXPECT_EQ(jmcMqLength(), 1);  // planned the second time: no new copy
    ASSERT_EQ(jmcMqGetAtHead(&next), 0);
    EXPECT_EQ(next.interMode, CARTESIANLIN);

    // A stop empties the held copy with the queue.
    jmcNewSplineStartEnd(1, 0, 10, 1);
    ASSERT_EQ(plan(p0), 0);
    ASSERT_EQ(plan(b), 0);
    EXPECT_EQ(jmcMqLength(), 1);
    jmcMqClear();
    EXPECT_EQ(jmcMqLength(), 0);
    EXPECT_NE(jmcMqGetAtHead(&next), 0);
}

// Another motion that ran between a new-spline block's points (another
// client's move) left the arm where the block's path does not go on from:
// the block's next point is refused before it is planned, and so is every
// later point of the block, with no error word raised and nothing flushed
// (the other client's requests go on); the next block takes points again.
TEST_F(SplineSetupTest, ANewSplinePointAfterAnotherMotionIsRefused) {
    for (uint8_t type : {0, 1}) {
        SCOPED_TRACE(type);
        jmcNewSplineStartEnd(1, type, 10, 1);
        MOTION_REQUEST p0 = linearRequest(0, 0, 0), a = linearRequest(60, 0, 0), b = linearRequest(60, 60, 0);
        for (MOTION_REQUEST *r : {&p0, &a, &b}) r->mrType = SplineCmd, r->interMode = NEWSPLINE;
        ASSERT_EQ(planAndStart(p0), 0);
        mpb.mpbType = MotionCmd, mpb.interMode = JOINT;
        const MOTION_REQUEST queuedBehind = linearRequest(0, 60, 0);
        ASSERT_EQ(jmcMqAddToTail(&queuedBehind), 0);
        EXPECT_EQ(plan(a), -1);
        EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
        EXPECT_TRUE(jmcNewSplineBlockRefused());
        EXPECT_NE(logText().find("another motion (mode 1) ran between its points"), std::string::npos);
        // The block's own path running again does not take it back.
        mpb.mpbType = SplineCmd, mpb.interMode = NEWSPLINE;
        EXPECT_EQ(plan(b), -1);
        EXPECT_EQ(mcb.cmdPointError, kxCtlCmdPointOK);
        EXPECT_EQ(jmcMqLength(), 1) << "another client's request was flushed";
        jmcMqClear();
        jmcNewSplineStartEnd(1, type, 10, 1);
        EXPECT_FALSE(jmcNewSplineBlockRefused());
        EXPECT_EQ(plan(p0), 0);
    }
}

}  // namespace
