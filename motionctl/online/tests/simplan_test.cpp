// Dry run of queued simulated moves.

#include <algorithm>
#include <functional>
#include <vector>

#include "motionctl/online/jmconlinesimplan.h"
#include "online_fixture.h"

namespace {

class SimPlanTest : public OnlineTest {
protected:
    void SetUp() override {
        OnlineTest::SetUp();
        jmcSimqInit();
        mpb.limitsGoto = JMC_LIMITS_CART{1000, 200, 360, 90, {0, 0, 0}, {0, 0, 0}};
    }

    static JNTS jointsOf(const TRSF &pose) {
        JNTS q = mpb.jC;
        unsigned long config = 0;
        double ref[6];
        for (int i = 0; i < 6; i++) ref[i] = mpb.jC.v[i];
        EXPECT_EQ(0, newInvKinematics(1, ref, q.v, pose, &config));
        return q;
    }

    // The arm's pose as the first move of a sequence.
    static MOTION_REQUEST here() {
        MOTION_REQUEST r = linearRequest(0, 0, 0);
        r.jointPos = mpb.jC;
        r.simFlag = 1;
        return r;
    }
    // A line from the arm's pose moved by (dx, dy, dz).
    static MOTION_REQUEST lineTo(double dx, double dy, double dz, double blendR = 0) {
        MOTION_REQUEST r = linearRequest(dx, dy, dz);
        r.jointPos = jointsOf(r.goalPos);
        r.blendR = blendR;
        r.simFlag = 2;
        return r;
    }
    static MOTION_REQUEST arcVia(const VECT &via, const VECT &goal) {
        MOTION_REQUEST r = lineTo(goal.x, goal.y, goal.z);
        r.interMode = CARTESIANARC;
        r.middlePos = mpb.goalPos;
        r.middlePos.p.x += via.x;
        r.middlePos.p.y += via.y;
        r.middlePos.p.z += via.z;
        r.configTargetMiddle = r.configTarget;
        return r;
    }
    static MOTION_REQUEST jointTo(const JNTS &goal) {
        MOTION_REQUEST r = jointRequest(goal);
        r.simFlag = 2;
        return r;
    }

    static void simulate(std::vector<MOTION_REQUEST> moves) {
        jmcSimqClear();
        moves.back().simFlag = moves.size() > 1 ? 3 : moves.back().simFlag;
        for (const MOTION_REQUEST &r : moves) ASSERT_EQ(0, jmcSimqAddToTail(&r));
    }
};

TEST_F(SimPlanTest, ReplayReportsTheFirstFailureAndKeepsTheMovesAfterIt) {
    const JNTS farJoints = joints(20, -20, 50, 10, 30, 10);
    struct Case {
        const char *name;
        std::function<std::vector<MOTION_REQUEST>()> moves;
        std::function<void()> limits;
        int result, left;
    };
    auto otherConfig = [](MOTION_REQUEST r) {
        r.configTarget ^= 1;
        return r;
    };
    auto otherVia = [](MOTION_REQUEST r) {
        r.configTargetMiddle ^= 1;
        return r;
    };
    auto ofType = [](MOTION_REQUEST r, int type) {
        r.interMode = type;
        return r;
    };
    const Case cases[] = {
        {"only the first move", [&] { return std::vector<MOTION_REQUEST>{here()}; }, [] {}, 0, 0},
        {"configuration change", [&] { return std::vector<MOTION_REQUEST>{here(), otherConfig(lineTo(0, 0, -50))}; },
         [] {}, -2, 0},
        {"arc via configuration",
         [&] { return std::vector<MOTION_REQUEST>{here(), otherVia(arcVia({0, 30, 0}, {0, 50, -50}))}; }, [] {}, -2, 0},
        {"arc via 0.9 from its start",
         [&] { return std::vector<MOTION_REQUEST>{here(), arcVia({0, 0.9, 0}, {0, 50, -50})}; }, [] {}, -7, 0},
        {"arc via 1.0 from its start",
         [&] { return std::vector<MOTION_REQUEST>{here(), arcVia({0, 1.0, 0}, {0, 50, -50})}; }, [] {}, 0, 0},
        // Its first sample is the start, joint 2 at -30.
        {"joint move starting on a limit", [&] { return std::vector<MOTION_REQUEST>{here(), jointTo(farJoints)}; },
         [&] { jlc.jmin[1] = -30; }, -1, 0},
        {"joint move starting just inside", [&] { return std::vector<MOTION_REQUEST>{here(), jointTo(farJoints)}; },
         [&] { jlc.jmin[1] = -30.01f; }, 0, 0},
        {"second of three fails",
         [&] {
             return std::vector<MOTION_REQUEST>{here(), otherConfig(lineTo(0, 0, -50)), lineTo(0, 0, -80)};
         },
         [] {}, -2, 1},
        {"third leaves a joint limit",
         [&] {
             return std::vector<MOTION_REQUEST>{here(), lineTo(0, 0, -50), lineTo(0, 0, -80), jointTo(farJoints)};
         },
         [&] { jlc.jmin[4] = 35; }, -1, 0},  // joint 5 turns from 45 to 30
        {"other motion types are skipped",
         [&] { return std::vector<MOTION_REQUEST>{here(), ofType(otherConfig(lineTo(0, 0, -50)), 11)}; }, [] {}, 0,
         0},
    };
    for (const Case &c : cases) {
        SetUp();
        simulate(c.moves());
        c.limits();
        const JNTS before = mpb.jC;
        EXPECT_EQ(c.result, jmcSimPlanErrorBack()) << c.name;
        EXPECT_EQ(c.left, jmcSimqLength()) << c.name;
        EXPECT_LT(maxJointDiff(before, mpb.jC), 1e-12) << c.name;
        EXPECT_EQ(0, jmcMqLength()) << c.name;
    }
}

// Base-joint value at a pose along the path.
double baseJoint(const MOTION_REQUEST &r) { return r.jointPos.v[0]; }

// Two lines meeting at a corner where the base joint turns back: a limit
// just inside the corner's value fails the sharp path only (the inverse
// kinematics refuses the pose beyond it), so a blended replay is one path
// that rounds the corner.
TEST_F(SimPlanTest, BlendedLinesAreReplayedAsOneRoundedPath) {
    const double radii[] = {0, 20};
    for (double radius : radii) {
        SetUp();
        const MOTION_REQUEST first = lineTo(0, 100, 0, radius);
        const MOTION_REQUEST second = lineTo(-100, 100, 0);
        const double corner = baseJoint(first);
        ASSERT_GT(std::fabs(corner - mpb.jC.v[0]), 1.0);
        ASSERT_GT(std::fabs(corner - baseJoint(second)), 1.0);
        ASSERT_EQ((corner > mpb.jC.v[0]), (corner > baseJoint(second)));  // an extreme of the path
        simulate({here(), first, second});
        if (corner > mpb.jC.v[0])
            jlc.jmax[0] = (float)(corner - 0.05);
        else
            jlc.jmin[0] = (float)(corner + 0.05);
        EXPECT_EQ(radius > 0 ? 0 : -3, jmcSimPlanErrorBack()) << radius;
    }
}

// A replay that fails after a blend was planned leaves that blend behind; the
// next replay must not start from it.
TEST_F(SimPlanTest, ReplayAfterAFailedOneEqualsAFreshReplay) {
    MOTION_REQUEST bad = lineTo(-100, 100, 0);
    bad.configTarget ^= 1;
    simulate({here(), lineTo(0, 100, 0, 20), bad});
    ASSERT_EQ(-2, jmcSimPlanErrorBack());

    // Only the way back across the start stays inside the base joint's range.
    const double start = mpb.jC.v[0];
    const MOTION_REQUEST away = lineTo(0, 100, 0);
    if (baseJoint(away) > start)
        jlc.jmax[0] = (float)(start + 0.05);
    else
        jlc.jmin[0] = (float)(start - 0.05);
    simulate({here(), lineTo(0, -100, 0)});
    EXPECT_EQ(0, jmcSimPlanErrorBack());
}

// The replay samples the path the arm runs: joint limits just outside the
// range the stepped arm covers pass, limits just inside it fail.
TEST_F(SimPlanTest, ReplayCoversTheJointRangeTheSteppedArmRuns) {
    memset(how.angSet, 0, sizeof how.angSet);
    mcb.mode = 0;
    queue(lineTo(0, 150, -100));
    JNTS lo = mpb.jC, hi = mpb.jC;
    for (int n = 0; n < 6000; n++) {
        solverCycle();
        for (int j = 0; j < 6; j++) {
            lo.v[j] = std::min(lo.v[j], mpb.jC.v[j]);
            hi.v[j] = std::max(hi.v[j], mpb.jC.v[j]);
        }
        if (n > 5 && mpb.state == TGEN_IDLE) break;
    }
    ASSERT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
    for (int j = 0; j < 6; j++) {
        if (hi.v[j] - lo.v[j] < 1.0) continue;
        for (double margin : {1e-4, -1e-3}) {
            for (bool upper : {true, false}) {
                SetUp();
                simulate({here(), lineTo(0, 150, -100)});
                if (upper)
                    jlc.jmax[j] = (float)(hi.v[j] + margin);
                else
                    jlc.jmin[j] = (float)(lo.v[j] - margin);
                EXPECT_EQ(margin > 0 ? 0 : -3, jmcSimPlanErrorBack()) << j << (upper ? " max " : " min ") << margin;
            }
        }
    }
}

TEST_F(SimPlanTest, ReplayWeavesWithoutTouchingTheLiveWeaveStatus) {
    WEAVE_PARA &w = mcb.weavePara;
    w.weaveType = 0;
    w.weaveFrequency = 1;
    w.weaveRange = 2;
    mcb.weldControl.weaveStart = 1;
    memset(&mcb.weaveStatus, 0x5A, sizeof mcb.weaveStatus);
    WEAVE_STATUS live;
    memcpy(&live, &mcb.weaveStatus, sizeof live);

    simulate({here(), lineTo(0, 80, -20), arcVia({0, 30, -40}, {0, 60, 0})});
    EXPECT_EQ(0, jmcSimPlanErrorBack());
    EXPECT_EQ(0, memcmp(&live, &mcb.weaveStatus, sizeof live));

    simulate({here(), lineTo(0, 0, -0.001)});  // no weave frame on a line this short
    EXPECT_EQ(-5, jmcSimPlanErrorBack());
}

}  // namespace
