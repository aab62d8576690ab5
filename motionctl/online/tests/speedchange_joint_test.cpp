#include <cmath>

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

INSTANTIATE_TEST_SUITE_P(SlowDownAndSpeedUp, JointOverride,
                         ::testing::Values(OverrideCase{50, 1.0f, 0.5f, 250}, OverrideCase{25, 0.5f, 1.0f, 500}));

struct RefusalCase {
    float oldScale, newScale;
    int remaining;  // sigma - c when the change arrives
    bool accepted;
};

class JointOverrideRefusal : public JointSpeedChange, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(JointOverrideRefusal, TooLittleOfTheMoveLeftDropsTheChangeButRewritesTheQueue) {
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
                         ::testing::Values(RefusalCase{1.0f, 0.5f, 753, false}, RefusalCase{1.0f, 0.5f, 754, true},
                                           RefusalCase{0.5f, 1.0f, 1003, false},
                                           RefusalCase{0.5f, 1.0f, 1004, true}));

TEST_F(JointSpeedChange, SecondChangeDuringConstantSpeedOnlyRewritesTheQueue) {
    planLongMove(50);
    queueJointRequest(40, 100, 200);
    auto call = overrideCall(1.0f);
    runUntilCount(1000, call);
    request(1.0f, 0.5f);
    for (int i = 0; i < 520; i++) jointCycle(call);
    ASSERT_EQ(3, mcb.speedChangeRefreshFlagJ);

    auto second = overrideCall(0.5f);
    request(0.5f, 0.25f);
    jointCycle(second);
    EXPECT_EQ(3, mcb.speedChangeRefreshFlagJ);
    EXPECT_EQ(0, mcb.speedAutoChangeFlag);
    EXPECT_NEAR(25, mpb.jCvelRaw.v[0] * 1000, 1e-6);  // the running move keeps its speed
    EXPECT_NEAR(40 * 0.25, mrq.mq[mrq.head].jointVel.v[0], 1e-9);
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
