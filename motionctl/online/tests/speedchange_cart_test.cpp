#include <cmath>

#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinequeue.h"
#include "retiming_fixture.h"

namespace retiming {
namespace {

class CartSpeedChange : public MoveFixture {
protected:
    void SetUp() override {
        MoveFixture::SetUp();
        TRSF goal = poseAt(1000, 0, 0);
        rpyToTrsf(&goal, 30, 0, 0);  // the tool turns 30 degrees about z on the way
        goal.p = {1000, 0, 0};
        planLinearMove(poseAt(0, 0, 0), goal, 100);
    }

    std::function<TRSF(const TRSF &)> overrideCall(float oldScale) {
        return [this, oldScale](const TRSF &planned) {
            TRSF out;
            const double target = mpb.curLimitsGoto.maxVel * mcb.speedScaleAuto / oldScale;
            speedChangeMotionCart(target, startPose, startPose, goalPose, planned, &out, &mcb.speedAutoChangeFlag);
            return out;
        };
    }

    void request(float oldScale, float newScale) {
        mcb.speedScaleAutoLast = oldScale;
        mcb.speedScaleAuto = newScale;
        mcb.speedAutoChangeFlag = 1;
    }

    void runUntil(const std::function<bool()> &stop, const std::function<TRSF(const TRSF &)> &call) {
        for (int n = 0; n < 100000 && !stop(); n++) linearCycle(call);
    }

    void runToEnd(const std::function<TRSF(const TRSF &)> &call, bool *backward) {
        double previous = setPoint.p.x;
        for (int n = 0; n < 100000 && mpb.ci.c < mpb.ci.sigma - 1; n++) {
            linearCycle(call);
            if (setPoint.p.x < previous - 1e-9) *backward = true;
            previous = setPoint.p.x;
        }
    }
};

TEST_F(CartSpeedChange, HalfOverrideRampsInAThirdOfASecondHoldsAndStopsOnTheGoal) {
    queueJointRequest(40, 100, 200);
    auto call = overrideCall(1.0f);
    runUntil([&] { return mpb.ci.c >= 1999; }, call);
    request(1.0f, 0.5f);
    linearCycle(call);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagC);
    EXPECT_NEAR(100, mpb.tcpCmdVel, 0.05);
    EXPECT_NEAR(100, mrq.mq[mrq.head].transVel, 1e-3);
    EXPECT_NEAR(20, mrq.mq[mrq.head].jointVel.v[0], 1e-9);

    for (int i = 0; i < 167; i++) linearCycle(call);
    EXPECT_NEAR(100 - 50 * 3 * 0.167, mpb.tcpCmdVel, 0.1);  // linear ramp
    runUntil([&] { return mcb.speedChangeRefreshFlagC != 2; }, call);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagC);
    EXPECT_EQ(0, mcb.speedAutoChangeFlag);
    EXPECT_NEAR(50, mpb.curLimitsGoto.maxVel, 1e-9);
    EXPECT_NEAR(500, mpb.curLimitsGoto.maxAcc, 1e-9);
    linearCycle(call);
    EXPECT_NEAR(50, mpb.tcpCmdVel, 1e-6);

    // The stop ramp starts a quarter second's way before the goal.
    runUntil([&] { return dist(setPoint, goalPose) <= 12.5; }, call);
    int stopCycles = 0;
    bool backward = false;
    double previous = setPoint.p.x;
    while (mcb.speedChangeRefreshFlagC == 3 && stopCycles < 2000) {
        linearCycle(call);
        stopCycles++;
        backward = backward || setPoint.p.x < previous - 1e-9;
        previous = setPoint.p.x;
    }
    EXPECT_EQ(4, mcb.speedChangeRefreshFlagC);
    EXPECT_LT(dist(setPoint, goalPose), 0.01);
    EXPECT_NEAR(500, stopCycles, 25);
    runToEnd(call, &backward);
    EXPECT_FALSE(backward);
    EXPECT_LT(dist(setPoint, goalPose), 0.01);
    double theta = 0;
    VECT axis;
    calRotAxisSita(setPoint, goalPose, &theta, &axis);
    EXPECT_LT(theta, 0.5);  // the orientation was turned with the path
}

// A change asked while the motion thread runs a ramp's last cycle, after its
// read of the override and before the engine ends that ramp, is taken: the
// line runs on at the last override's speed and its limit stands there.
TEST_F(CartSpeedChange, AChangeAskedAsARampEndsIsTakenAtTheLastOverride) {
    // The line from 100 % lowered to 50 % in cycle 2000 and, where asked,
    // raised to 80 % in cycle secondAt between the solver's read and the
    // engine; the tool's speed of each cycle and the ramp's first lowering.
    auto run = [this](int secondAt, std::vector<double> *speeds, int *rampEnd) {
        SetUp();
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 1.0f;
        mpb.state = TGEN_SERVICE;
        int cycle = 0;
        auto call = [&](const TRSF &planned) {
            MODE_OVERRIDE_CHANGE c;
            EXPECT_TRUE(jmcModeOverrideChange(&c));
            uint8_t *flag = jmcModeOverrideEngineFlag(&c);
            if (cycle == secondAt) {
                EXPECT_EQ(0, jmcSetOvl(80, 0));
            }
            TRSF out;
            speedChangeMotionCart(mpb.curLimitsGoto.maxVel * c.scale / c.last, startPose, startPose, goalPose, planned,
                                  &out, flag);
            return out;
        };
        bool raised = false;
        *rampEnd = -1;
        for (cycle = 0; cycle < 100000 && mpb.ci.c < mpb.ci.sigma - 1; cycle++) {
            if (cycle == 2000) {
                EXPECT_EQ(0, jmcSetOvl(50, 0));
            }
            linearCycle(call);
            speeds->push_back(mpb.tcpCmdVel);
            if (*rampEnd < 0 && raised && mcb.speedAutoChangeFlag == 0) *rampEnd = cycle;
            raised = mcb.speedAutoChangeFlag == 1;
        }
        EXPECT_LT(dist(setPoint, goalPose), 0.01);
        EXPECT_EQ(0, mcb.speedAutoChangeFlag);
        mpb.state = 0;
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 1.0f;
    };
    std::vector<double> once;
    int end = 0;
    run(-1, &once, &end);
    ASSERT_GT(end, 2000);
    for (int at = end - 1; at <= end; at++) {
        SCOPED_TRACE("100 -> 50 % in cycle 2000, -> 80 % asked in cycle " + std::to_string(at) +
                     " after the read (the ramp ends in cycle " + std::to_string(end) + ")");
        std::vector<double> speeds;
        int rampEnd = 0;
        run(at, &speeds, &rampEnd);
        ASSERT_GT(speeds.size(), (size_t)at + 1000);
        EXPECT_NEAR(80, speeds[at + 1000], 1e-3) << "mm/s a second after the ramps";
        EXPECT_NEAR(80, mpb.curLimitsGoto.maxVel, 1e-4) << "mm/s, the line's limit at its end";
    }
}

TEST_F(CartSpeedChange, ChangeNearTheGoalIsDroppedOrGetsALowerEndSpeed) {
    struct Case {
        double triggerDistance;
        bool accepted;
    };
    for (const Case k : {Case{30, true}, Case{10, false}}) {
        SCOPED_TRACE(k.triggerDistance);
        SetUp();
        auto call = overrideCall(1.0f);
        runUntil([&] { return dist(setPoint, goalPose) <= k.triggerDistance; }, call);
        const double vB = mpb.tcpCmdVel;
        request(1.0f, 0.5f);
        linearCycle(call);
        const double d = dist(setPoint, goalPose);
        EXPECT_EQ(k.accepted ? 2 : 0, mcb.speedChangeRefreshFlagC);
        EXPECT_EQ(k.accepted ? 1 : 0, mcb.speedAutoChangeFlag);
        if (!k.accepted) continue;
        const double T = 1.0 / 3;
        const double lowered = (d - vB * 0.5 * T) / (T / 2 + 0.25);
        ASSERT_LT(lowered, 50);
        runUntil([&] { return mcb.speedChangeRefreshFlagC != 2; }, call);
        EXPECT_NEAR(lowered, mpb.tcpCmdVel, 0.5);
        bool backward = false;
        runToEnd(call, &backward);
        EXPECT_LT(dist(setPoint, goalPose), 0.01);
    }
}

// The planned set points run half a millimetre beside the path to the goal
// handed down, as a set point drifted off its path would: it passes beside
// the goal, and ends there instead of running on.
TEST_F(CartSpeedChange, ASetPointPassingBesideItsGoalEndsOnItInsteadOfRunningOn) {
    TRSF beside = goalPose;
    beside.p.y += 0.5;
    auto call = [&](const TRSF &planned) {
        TRSF out;
        const double target = mpb.curLimitsGoto.maxVel * mcb.speedScaleAuto / 1.0f;
        speedChangeMotionCart(target, startPose, startPose, beside, planned, &out, &mcb.speedAutoChangeFlag);
        return out;
    };
    runUntil([&] { return mpb.ci.c >= 1999; }, call);
    request(1.0f, 0.5f);
    double furthest = 0;
    runUntil([&] { return mcb.speedChangeRefreshFlagC == 4; },
             [&](const TRSF &planned) {
                 const TRSF out = call(planned);
                 furthest = std::fmax(furthest, out.p.x);
                 return out;
             });
    EXPECT_EQ(4, mcb.speedChangeRefreshFlagC);
    EXPECT_LT(furthest, goalPose.p.x + 1e-6);
    EXPECT_LT(dist(setPoint, beside), 1e-4);
}

TEST_F(CartSpeedChange, SecondChangeDuringConstantSpeedRestartsFromTheCurrentSpeed) {
    auto call = overrideCall(1.0f);
    runUntil([&] { return mpb.ci.c >= 1999; }, call);
    request(1.0f, 0.5f);
    runUntil([&] { return mcb.speedChangeRefreshFlagC == 3; }, call);
    for (int i = 0; i < 50; i++) linearCycle(call);

    auto second = overrideCall(0.5f);
    request(0.5f, 0.25f);
    linearCycle(second);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagC);
    runUntil([&] { return mcb.speedChangeRefreshFlagC != 2; }, second);
    linearCycle(second);
    EXPECT_NEAR(25, mpb.tcpCmdVel, 1e-6);
}

// A move queued behind a line paused at 10 % follows a change to 100 %
// made during the pause; the change the resume raises for the line's rest
// leaves it at the speed of the resume, and brings it to a speed asked
// since, whether the line's engine or the cycle's end takes the change.
TEST_F(CartSpeedChange, AMoveQueuedBehindAPausedLineEndsAtTheSpeedOfItsResumeOrOneAskedSince) {
    struct Row {
        const char *name;
        float askedSinceResume;  // 0: none
        bool engineTakes;
        double queuedVel;
    };
    for (const Row &r : {Row{"engine", 0, true, 400}, Row{"engine, 50 % asked since", 0.5f, true, 200},
                         Row{"cycle's end", 0, false, 400}, Row{"cycle's end, 50 % asked since", 0.5f, false, 200}}) {
        SCOPED_TRACE(r.name);
        SetUp();
        TRSF goal = poseAt(1000, 0, 0);
        planLinearMove(poseAt(0, 0, 0), goal, 100);
        mcb.mode = 0;
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 0.1f;
        mcb.speedAutoChangeFlag = 0;
        queueJointRequest(40, 100, 200);
        auto call = overrideCall(0.1f);
        runUntil([&] { return mpb.ci.c >= 1999; }, call);
        onlineOverrideForMovesBehind();  // the end of the line's last cycle
        slowDownPauseRecordProcess();
        mcb.speedScaleAuto = 1.0f;  // asked during the pause: no change is raised
        slowDownPauseQueueFollowsOverride();
        EXPECT_NEAR(400, mrq.mq[mrq.head].jointVel.v[0], 1e-3);
        slowDownPauseRaiseChange();
        EXPECT_EQ(1, mcb.speedAutoChangeFlag);
        EXPECT_FLOAT_EQ(0.1f, mcb.speedScaleAutoLast);
        if (r.askedSinceResume > 0) mcb.speedScaleAuto = r.askedSinceResume;
        if (r.engineTakes) linearCycle(call);
        onlineOverrideForMovesBehind();
        EXPECT_NEAR(r.queuedVel, mrq.mq[mrq.head].jointVel.v[0], 1e-3);
        EXPECT_NEAR(r.queuedVel * 2.5, mrq.mq[mrq.head].jointAccel.v[0], 1e-3);
        // Nothing of the resume's change is left for a later one.
        if (r.engineTakes) runUntil([&] { return mcb.speedAutoChangeFlag == 0; }, call);
        EXPECT_EQ(0, mcb.speedAutoChangeFlag);
        onlineOverrideForMovesBehind();
        EXPECT_NEAR(r.queuedVel, mrq.mq[mrq.head].jointVel.v[0], 1e-3);
        slowDownPauseEnd();
        clearStates();
    }
}

TEST_F(MoveFixture, ArcSetPointStaysOnTheArcWhileRetimedAndEndsOnTheGoal) {
    // Half circle of radius 200 about (200, 0, 0) in the xy plane, the
    // override changed down or up early or late in the move.
    struct Case {
        int atCycle;
        float scale;
    };
    for (const Case k : {Case{300, 0.5f}, Case{300, 1.5f}, Case{1500, 0.5f}, Case{1500, 1.5f}}) {
        SCOPED_TRACE(::testing::Message() << "at " << k.atCycle << " to " << k.scale);
        SetUp();
        const TRSF start = poseAt(0, 0, 0), via = poseAt(200, 200, 0), goal = poseAt(400, 0, 0);
        mpb.interMode = CARTESIANARC;
        std::memset(&mpb.arcOpt, 0, sizeof(mpb.arcOpt));
        mpb.curLimitsGoto.maxVel = 300;
        mpb.curLimitsGoto.maxAcc = 1000;
        mpb.curLimitsGoto.maxVelRot = 90;
        mpb.curLimitsGoto.maxAccRot = 360;
        ASSERT_EQ(0, kxmcComputeCartArcMotion(&mpb.finalTrjTime, &mpb.finalTrjAcc, start, via, goal, mpb.arcOpt,
                                              mpb.curLimitsGoto));
        const JMC_TIMES &t = mpb.finalTrjTime;
        mpb.ci.sigma = mpb.ci.count[0] = (int)std::lround((t.tPs + t.tCrs + t.tNgt) * 1000) + 1;
        // A point on a chord between two of the plan's samples lies within
        // that chord's sagitta inside the arc: over two cycles its distance
        // from the centre changes its rate by at most two sagittas.
        double chord = 0;
        TRSF before = start;
        for (int c = 1; c <= mpb.ci.sigma - 2; c++) {
            TRSF p = start;
            getMotionCmdAtAnyNum_ARC(start, via, goal, c, &p);
            chord = std::fmax(chord, dist(p, before));
            before = p;
        }
        const double acrossLimit = 2 * chord * chord / (8 * 200) * 1e6 * 1.01;  // mm/s^2
        double across = 0, radii[2] = {200, 200};
        TRSF set = start, last = start;
        double worst = 0, speed = 0, largestSpeedStep = 0;
        // The move ends in the cycle the engine takes it to its end.
        for (int n = 0; n < 100000 && mcb.speedChangeRefreshFlagC != 4; n++) {
            mpb.ci.c += 1;
            if (n == k.atCycle) {
                mcb.speedScaleAutoLast = 1.0f, mcb.speedScaleAuto = k.scale, mcb.speedAutoChangeFlag = 1;
            }
            TRSF planned = set;
            getMotionCmdAtAnyNum_ARC(start, via, goal, mpb.ci.c, &planned);
            speedChangeMotionCart(mpb.curLimitsGoto.maxVel * mcb.speedScaleAuto / 1.0, start, via, goal, planned,
                                  &set, &mcb.speedAutoChangeFlag);
            mpb.tcpCmdVel = dist(set, last) * 1000;
            if (n > 0) largestSpeedStep = std::fmax(largestSpeedStep, std::fabs(mpb.tcpCmdVel - speed));
            speed = mpb.tcpCmdVel;
            last = set;
            const double radius = std::hypot(set.p.x - 200, set.p.y);
            across = std::fmax(across, std::fabs(radius - 2 * radii[1] + radii[0]) * 1e6);
            radii[0] = radii[1], radii[1] = radius;
            worst = std::fmax(worst, std::fabs(radius - 200));
        }
        EXPECT_EQ(4, mcb.speedChangeRefreshFlagC);
        EXPECT_GT(worst, 0);     // chord steps leave the exact arc...
        EXPECT_LT(worst, 0.01);  // ...by a sagitta: they stay on the plan's chords
        TRSF planEnd = set;
        getMotionCmdAtAnyNum_ARC(start, via, goal, mpb.ci.sigma - 2, &planEnd);
        EXPECT_LT(dist(set, planEnd), 1e-9);  // the move ends on the plan's end, as unchanged
        EXPECT_LT(dist(set, goal), 1e-5);
        // mm/s in one cycle: no jump onto the goal at the end.
        EXPECT_LT(largestSpeedStep, 5);
        // The set point walks the chords between the plan's samples, the
        // counter held or not: it is never thrown sideways off them.
        EXPECT_LT(across, acrossLimit) << "mm/s^2 across the path in a cycle";
    }
}

}  // namespace
}  // namespace retiming
