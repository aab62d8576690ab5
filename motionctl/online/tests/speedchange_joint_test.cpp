#include <cmath>

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "motionctl/iofault/jmcrobotmode.h"
#include "retiming_fixture.h"

namespace retiming {
namespace {

class JointSpeedChange : public MoveFixture {
protected:
    // Joint 0 leads (200 degrees); the others follow at half and a quarter.
    void planLongMove(double vel) {
        planJointMove(joints(0, 0, 0, 0, 0, 0), joints(200, 100, 50, 50, 50, 50), vel);
    }

    // The solver's call: targets scaled by new / old override.
    std::function<void()> overrideCall(float oldScale) {
        return [oldScale] {
            double target[6];
            for (int j = 0; j < 6; j++) target[j] = mpb.curLimitsJnt.maxVel.v[j] * mcb.speedScaleAuto / oldScale;
            speedChangeMotionJoint(target, &mcb.speedAutoChangeFlag);
        };
    }

    void request(float oldScale, float newScale) {
        mcb.speedScaleAutoLast = oldScale;
        mcb.speedScaleAuto = newScale;
        mcb.speedAutoChangeFlag = 1;
    }

    void runUntilCount(int count, const std::function<void()> &call) {
        while (mpb.ci.c < count - 1) jointCycle(call);
    }
};

struct OverrideCase {
    double plannedVel;
    float oldScale, newScale;
    int countsAhead;
};

class JointOverride : public JointSpeedChange, public ::testing::WithParamInterface<OverrideCase> {};

TEST_P(JointOverride, TransitionEndsAheadOnThePlanThenRunsAtTheNewSpeedToTheGoal) {
    const OverrideCase k = GetParam();
    planLongMove(k.plannedVel);
    queueJointRequest(30, 100, 200);
    auto call = overrideCall(k.oldScale);
    runUntilCount(1500, call);
    request(k.oldScale, k.newScale);
    jointCycle(call);
    const int c0 = mpb.ci.c;
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagJ);
    const double ratio = k.newScale / k.oldScale;
    EXPECT_NEAR(30 * ratio, mrq.mq[mrq.head].jointVel.v[0], 1e-9);
    EXPECT_NEAR(100 * ratio, mrq.mq[mrq.head].jointAccel.v[3], 1e-9);
    EXPECT_NEAR(200 * ratio, mrq.mq[mrq.head].transVel, 1e-3);

    for (int i = 0; i < 500; i++) jointCycle(call);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagJ);
    EXPECT_EQ(0, mcb.speedAutoChangeFlag);
    EXPECT_EQ(c0 + k.countsAhead, mpb.ci.c);
    EXPECT_NEAR(k.plannedVel * ratio, mpb.curLimitsJnt.maxVel.v[0], 1e-6);

    for (int i = 0; i < 10; i++) jointCycle(call);
    const double speed = k.plannedVel * ratio;
    EXPECT_NEAR(speed, mpb.jCvelRaw.v[0] * 1000, 1e-6);
    EXPECT_NEAR(speed / 2, mpb.jCvelRaw.v[1] * 1000, 1e-3);  // joints stay on the planned line

    double previous = mpb.jC.v[0];
    bool backward = false;
    runJointMove([&] {
        call();
        backward = backward || mpb.jC.v[0] < previous - 1e-9;
        previous = mpb.jC.v[0];
    });
    EXPECT_FALSE(backward);
    EXPECT_EQ(0, mcb.speedChangeRefreshFlagJ);
    for (int j = 0; j < 6; j++) EXPECT_NEAR(mpb.jointPos.v[j], mpb.jC.v[j], 0.01) << "joint " << j;
}

// The transition ramps the speed in half a second and ends where the plan is
// that ramp's way on (18.75 degrees: 375 counts at 50 deg/s, 750 at 25), and
// the constant speed has run one cycle when the counter is read.
INSTANTIATE_TEST_SUITE_P(SlowDownAndSpeedUp, JointOverride,
                         ::testing::Values(OverrideCase{50, 1.0f, 0.5f, 376}, OverrideCase{25, 0.5f, 1.0f, 751}));

struct RefusalCase {
    float oldScale, newScale;
    int remaining;  // sigma - c when the change arrives
    bool accepted;
};

class JointOverrideRefusal : public JointSpeedChange, public ::testing::WithParamInterface<RefusalCase> {};

// A change takes the running move while a ramp to the new speed and the stop
// fit the way left (753 and 1003 counts before the end, at the plan's 50 and
// 25 deg/s). One asked while the plan brakes to its end (the last 250 and 125
// counts), or a raise whose ramp and half-second stop end the move no sooner
// than the plan, leaves the move as planned; the queue follows either way.
TEST_P(JointOverrideRefusal, AChangeNoRampFitsBeforeTheEndLeavesTheMoveButRewritesTheQueue) {
    const RefusalCase k = GetParam();
    planLongMove(50 * k.oldScale);
    queueJointRequest(30, 100, 200);
    auto call = overrideCall(k.oldScale);
    runUntilCount(mpb.ci.sigma - k.remaining, call);
    request(k.oldScale, k.newScale);
    jointCycle(call);
    ASSERT_EQ(mpb.ci.sigma - k.remaining, mpb.ci.c);
    EXPECT_EQ(k.accepted ? 2 : 0, mcb.speedChangeRefreshFlagJ);
    EXPECT_EQ(k.accepted ? 1 : 0, mcb.speedAutoChangeFlag);
    EXPECT_NEAR(30 * k.newScale / k.oldScale, mrq.mq[mrq.head].jointVel.v[0], 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Limits, JointOverrideRefusal,
                         ::testing::Values(RefusalCase{1.0f, 0.5f, 753, true}, RefusalCase{1.0f, 0.5f, 200, false},
                                           RefusalCase{0.5f, 1.0f, 1003, true},
                                           RefusalCase{0.5f, 1.0f, 600, true},
                                           RefusalCase{0.5f, 1.0f, 300, false},
                                           RefusalCase{0.5f, 1.0f, 100, false}));

// Overrides asked one after the other through the setter, as the solver
// meets them: each takes effect within half a second of its asking, however
// soon after the last, on the planned line, within the arm's accelerations,
// and the move ends on its goal.
struct ChangesCase {
    const char *name;
    unsigned plannedPercent;
    std::vector<std::pair<int, unsigned>> steps;  // at cycle, percent
    // At cycle, percent asked between the solver's read and the engine's run.
    std::vector<std::pair<int, unsigned>> afterRead = {};
};

// What a run of override changes did to the move.
struct ChangesRun {
    int cycles = 0;
    std::vector<int> tookEffectAt;  // cycle each change's speed was first met, or -1
    double worstAcc = 0, worstOffLine = 0, fastest = 0;
    int worstAt = 0;  // cycle of worstAcc
    int rampEnd = -1;  // the cycle that first lowered the change flag
    std::vector<double> speeds;  // of joint 0, deg/s a cycle
    bool backward = false, ended = false;
};

class JointOverrideChanges : public JointSpeedChange {
protected:
    static constexpr double kFullSpeed = 100;     // deg/s of joint 0 at 100 %
    static constexpr double kAcceleration = 300;  // deg/s^2, the arm's

    // The long move planned at k.plannedPercent, each change asked through
    // the setter at its cycle as the solver meets it, run to its end.
    ChangesRun run(const ChangesCase &k) {
        ChangesRun out;
        SetUp();
        for (int j = 0; j < 6; j++) mpb.defaultJointAccel.v[j] = kAcceleration;
        planLongMove(kFullSpeed * k.plannedPercent / 100);
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = k.plannedPercent / 100.0f;
        mpb.state = TGEN_SERVICE;
        float remembered = 0;
        int cycle = 0;
        auto call = [&] {
            MODE_OVERRIDE_CHANGE c;
            ASSERT_TRUE(jmcModeOverrideChange(&c));
            uint8_t *flag = jmcModeOverrideEngineFlag(&c);
            const float now = c.scale;
            const float old = fabsf(c.last) >= 1e-6f ? c.last : remembered;
            for (const auto &step : k.afterRead) {
                if (step.first == cycle) {
                    EXPECT_EQ(0, jmcSetOvl(step.second, 0));
                }
            }
            double target[6];
            for (int j = 0; j < 6; j++) target[j] = mpb.curLimitsJnt.maxVel.v[j] * now / old;
            speedChangeMotionJoint(target, flag);
            if (fabsf(now) < 1e-6f && fabsf(old) > 1e-6f) remembered = old;
        };
        const JNTS start = mpb.jC;
        bool raisedBefore = false;
        double lastSpeed = 0;
        size_t next = 0;
        out.tookEffectAt.assign(k.steps.size(), -1);
        while (mpb.ci.c < mpb.ci.sigma - 1 && out.cycles < 400000) {
            if (next < k.steps.size() && out.cycles == k.steps[next].first) {
                EXPECT_EQ(0, jmcSetOvl(k.steps[next].second, 0));
                next++;
            }
            const double before = mpb.jC.v[0];
            cycle = out.cycles;
            jointCycle(call);
            out.cycles++;
            if (out.rampEnd < 0 && out.cycles > 1 && mcb.speedAutoChangeFlag == 0 && raisedBefore) out.rampEnd = cycle;
            raisedBefore = mcb.speedAutoChangeFlag == 1;
            out.speeds.push_back((mpb.jC.v[0] - before) * 1000);
            const double speed = (mpb.jC.v[0] - before) * 1000;
            out.backward = out.backward || speed < -1e-9;
            if (fabs(speed - lastSpeed) * 1000 > out.worstAcc) out.worstAt = out.cycles;
            out.worstAcc = std::max(out.worstAcc, fabs(speed - lastSpeed) * 1000);
            out.fastest = std::max(out.fastest, speed);
            lastSpeed = speed;
            const double way = mpb.jC.v[0] - start.v[0];
            out.worstOffLine = std::max({out.worstOffLine, fabs(mpb.jC.v[1] - start.v[1] - way / 2),
                                         fabs(mpb.jC.v[5] - start.v[5] - way / 4)});
            for (size_t i = 0; i < next; i++) {
                const double wanted = kFullSpeed * k.steps[i].second / 100;
                if (out.tookEffectAt[i] < 0 && fabs(speed - wanted) < 1e-3 * kFullSpeed) out.tookEffectAt[i] = out.cycles;
            }
        }
        out.ended = mpb.ci.c >= mpb.ci.sigma - 1;
        return out;
    }

    // What holds for every run: forward only, on the planned line, within
    // the arm's speed and acceleration, and on the goal with no request left.
    static void expectSound(const ChangesRun &r) {
        EXPECT_TRUE(r.ended) << "still running after " << r.cycles << " cycles";
        EXPECT_FALSE(r.backward);
        EXPECT_LE(r.worstAcc, kAcceleration) << "deg/s^2 in one cycle, at cycle " << r.worstAt;
        EXPECT_LE(r.fastest, kFullSpeed * (1 + 1e-6));
        EXPECT_LT(r.worstOffLine, 1e-6) << "degrees off the planned line";
        EXPECT_EQ(0, mcb.speedAutoChangeFlag);
        for (int j = 0; j < 6; j++) EXPECT_NEAR(mpb.jointPos.v[j], mpb.jC.v[j], 0.01) << "joint " << j;
    }

    void TearDown() override {
        mpb.state = 0;
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 1.0f;
        JointSpeedChange::TearDown();
    }
};

TEST_F(JointOverrideChanges, EveryOverrideAskedTakesEffectOnTheLineAndTheMoveEndsOnItsGoal) {
    const ChangesCase cases[] = {
        {"10 then 100", 5, {{2000, 10}, {3000, 100}}},
        {"100 then 10 then 100", 100, {{300, 10}, {1300, 100}}},
        {"1 then 100", 5, {{2000, 1}, {4000, 100}}},
        {"three within 0.3 s", 5, {{2000, 10}, {2100, 50}, {2300, 100}}},
        {"0 then 100", 5, {{2000, 0}, {3500, 100}}},
        {"during a change to a slower speed", 100, {{300, 10}, {500, 60}}},
    };
    for (const ChangesCase &k : cases) {
        SCOPED_TRACE(k.name);
        const ChangesRun r = run(k);
        // Each speed asked is met within half a second and a ramp; one
        // followed soon by the next need not be met first.
        for (size_t i = 0; i < k.steps.size(); i++) {
            if (i + 1 < k.steps.size() && k.steps[i + 1].first - k.steps[i].first < 700) continue;
            EXPECT_GE(r.tookEffectAt[i], 0) << "change " << i << " never took effect";
            EXPECT_LE(r.tookEffectAt[i] - k.steps[i].first, 700) << "ms for change " << i;
        }
        expectSound(r);
        printf("%-36s %6.2f s\n", k.name, r.cycles / 1000.0);
    }
}

// A change asked while the motion thread runs a ramp's last cycle, after its
// read of the override and before the engine ends that ramp, is taken: the
// move runs on at the last override's speed, not at the one the ramp reached.
TEST_F(JointOverrideChanges, AChangeAskedAsARampEndsIsTakenAtTheLastOverride) {
    const ChangesRun once = run({"100 -> 30", 100, {{300, 30}}});
    ASSERT_GT(once.rampEnd, 300);
    for (int at = once.rampEnd - 2; at <= once.rampEnd; at++) {
        SCOPED_TRACE("100 -> 30 % at cycle 300, -> 60 % asked in cycle " + std::to_string(at) + " after the read (the "
                     "ramp ends in cycle " + std::to_string(once.rampEnd) + ")");
        const ChangesRun r = run({"100 -> 30 -> 60", 100, {{300, 30}}, {{at, 60}}});
        expectSound(r);
        ASSERT_GT(r.speeds.size(), (size_t)at + 1500);
        EXPECT_NEAR(kFullSpeed * 0.6, r.speeds[at + 1500], 1e-3 * kFullSpeed) << "deg/s of joint 0 a second after the ramps";
        printf("-> 60 %% in cycle %d (ramp end %d): %.3f deg/s, %.3f s\n", at, once.rampEnd, r.speeds[at + 1500],
               r.cycles / 1000.0);
    }
}

// A raise, then the stop on the goal: the stop brakes at no more than twice
// the speed reached per second in each of its cycles, its last included,
// wherever the goal falls between two cycles of that braking.
TEST_F(JointOverrideChanges, TheStopAfterARaiseBrakesNoHarderThanTwiceItsSpeedPerSecondToItsLastCycle) {
    double worst = 0;
    for (int at = 2000; at < 2050; at++) {
        SCOPED_TRACE("50 -> 100 % at cycle " + std::to_string(at));
        const ChangesRun r = run({"raised", 50, {{at, 100}}});
        expectSound(r);
        EXPECT_LE(r.worstAcc, 2 * kFullSpeed * 1.001) << "deg/s^2 in one cycle, at cycle " << r.worstAt;
        worst = std::max(worst, r.worstAcc);
    }
    printf("the worst cycle of 50 raises: %.2f deg/s^2 (stop at 2 x %.0f deg/s)\n", worst, kFullSpeed);
}

// Drawn runs: a planned speed and one to three changes at any cycle, the
// last of them not 0. Fixed seeds and the drawn ones kept for replay;
// ROBOT_PROPERTY_SEED=random draws 300, a number replays that one.
TEST_F(JointOverrideChanges, DrawnChangesKeepTheMoveSoundAndEndItOnItsGoal) {
    auto check = [this](unsigned seed) {
        std::mt19937 rng(seed);
        ChangesCase k{"drawn", 1 + (unsigned)(rng() % 100), {}};
        int at = 0;
        const int changes = 1 + (int)(rng() % 3);
        for (int i = 0; i < changes; i++) {
            at += 1 + (int)(rng() % 1500);
            const unsigned percent = i + 1 == changes ? 1 + rng() % 100 : rng() % 101;
            k.steps.push_back({at, percent});
        }
        std::string replay = "replay: ROBOT_PROPERTY_SEED=" + std::to_string(seed) +
                             " build/motionctl_online_tests --gtest_filter=JointOverrideChanges.Drawn*";
        SCOPED_TRACE(replay);
        expectSound(run(k));
    };
    const char *drawn = getenv("ROBOT_PROPERTY_SEED");
    if (drawn != nullptr && strcmp(drawn, "random") == 0) {
        std::random_device source;
        for (int i = 0; i < 300 && !HasFailure(); ++i) check(source());
    } else if (drawn != nullptr && drawn[0] != '\0') {
        check((unsigned)strtoul(drawn, nullptr, 10));
    } else {
        for (unsigned seed = 1; seed <= 20 && !HasFailure(); ++seed) check(seed);
        // Drawn seeds that once found a ramp a hair over the arm's acceleration.
        for (unsigned seed : {1346787410u, 1383460498u})
            if (!HasFailure()) check(seed);
    }
}

TEST_F(JointSpeedChange, MoveStoppedByOverrideZeroStandsUntilTheNextChangeRestartsIt) {
    planLongMove(50);
    queueJointRequest(40, 100, 200);
    runUntilCount(1000, overrideCall(1.0f));
    request(1.0f, 0.0f);
    auto call = overrideCall(1.0f);
    for (int i = 0; i < 501; i++) jointCycle(call);
    ASSERT_EQ(3, mcb.speedChangeRefreshFlagJ);
    EXPECT_NEAR(40, mrq.mq[mrq.head].jointVel.v[0], 1e-9);  // a zero ratio leaves the queue alone

    const JNTS stood = mpb.jC;
    const int count = mpb.ci.c;
    for (int i = 0; i < 300; i++) jointCycle(call);
    EXPECT_NEAR(stood.v[0], mpb.jC.v[0], 1e-9);
    EXPECT_EQ(count, mpb.ci.c);

    // The solver divides by the last non-zero override it remembered.
    request(0.0f, 0.5f);
    jointCycle(call);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagJ);
    EXPECT_NEAR(20, mrq.mq[mrq.head].jointVel.v[0], 1e-9);
    for (int i = 0; i < 520; i++) jointCycle(call);
    EXPECT_NEAR(25, mpb.jCvelRaw.v[0] * 1000, 1e-6);
    runJointMove(call);
    for (int j = 0; j < 6; j++) EXPECT_NEAR(mpb.jointPos.v[j], mpb.jC.v[j], 0.01) << "joint " << j;
}

// A request met while the command has no speed yet (a move's first cycle,
// or a request left standing from a motion that could not take it) ramps up
// along the way to the goal: it must not plan a ramp to no speed and leave
// the move standing half-way for ever.
TEST_F(JointSpeedChange, ChangeAtTheMovesStartRampsUpAndReachesTheGoal) {
    planLongMove(50);
    auto call = overrideCall(1.0f);
    request(1.0f, 0.4f);
    jointCycle(call);
    EXPECT_EQ(2, mcb.speedChangeRefreshFlagJ);
    for (int i = 0; i < 600; i++) jointCycle(call);
    EXPECT_NEAR(20, mpb.jCvelRaw.v[0] * 1000, 0.5) << "runs at the new speed";
    runJointMove(call);
    EXPECT_EQ(0, mcb.speedChangeRefreshFlagJ);
    for (int j = 0; j < 6; j++) EXPECT_NEAR(mpb.jointPos.v[j], mpb.jC.v[j], 0.01) << "joint " << j;
}

TEST_F(JointSpeedChange, QueueRewriteIgnoresARatioThatIsNotAUsableNumber) {
    planLongMove(50);
    queueJointRequest(40, 100, 200);
    mpb.ci.blend_0[2] = 9;
    mpb.updateBlending = 1;
    double nan[6] = {NAN, NAN, NAN, NAN, NAN, NAN};
    speedChangeUpdateCmdQueueJoint(nan);
    EXPECT_NEAR(40, mrq.mq[mrq.head].jointVel.v[0], 1e-9);
    EXPECT_NEAR(200, mrq.mq[mrq.head].transVel, 1e-9);
    // The running move still stops blending into a move it no longer matches.
    EXPECT_EQ(0, mpb.ci.blend_0[2]);
    EXPECT_EQ(0, mpb.updateBlending);
}

}  // namespace
}  // namespace retiming
