#include "motionctl/iofault/jmcmotionstate.h"

#include "iofault_fixture.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/iofault/jmcmotionstate_testhooks.h"

namespace {

class MotionStateTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        mpb.posCmdDoneRange = 0.2;
        mpb.ci.sigma = -1;
        // Prime the shared edge detector with an arrived arm.
        jmcMotionDoneState(nullptr, nullptr);
    }

    static uint8_t done(uint32_t *count = nullptr)
    {
        uint8_t answer = 9;
        uint32_t c = 0;
        jmcMotionDoneState(&answer, &c);
        if (count != nullptr) *count = c;
        return answer;
    }

    static void queueOneRequest()
    {
        MOTION_REQUEST mr = {};
        mr.interMode = JOINT;
        ASSERT_EQ(jmcMqAddToTail(&mr), 0);
    }

    static void startMotion(int cycles)
    {
        mpb.state = TGEN_SERVICE;
        mpb.ci.c = 1;
        mpb.ci.count[0] = cycles;
        mpb.jC.v[0] = 20.0;  // the command runs ahead of the arm
    }
};

TEST_F(MotionStateTest, IdleNeedsAnIdlePlannerNoNextMotionDoneGrippersAndNoFault)
{
    EXPECT_EQ(jmcIdelState(), 1);
    queueOneRequest();
    EXPECT_EQ(jmcCmdQueueIsFree(), 0);
    EXPECT_EQ(jmcIdelState(), 1);  // the planner has not taken the request yet

    mcb.gripperControl.motionReq[6] = 1;
    EXPECT_EQ(jmcIdelState(), 0);
    mcb.gripperControl.motionReq[6] = 0;

    mpb.hasNextMotionOn = 1;
    EXPECT_EQ(jmcIdelState(), 0);
    EXPECT_EQ(jmcNextMotionIsFree(), 0);
    mpb.hasNextMotionOn = 0;

    mcb.fileError = kxCtlUserConfigLoadError;
    EXPECT_EQ(jmcIdelState(), 0);
    EXPECT_EQ(jmcCmdQueueIsFull(), -1);
    mcb.fileError = kxCtlFileOK;
    EXPECT_EQ(jmcCmdQueueIsFull(), 0);
}

TEST_F(MotionStateTest, RobotStatusKeepsTheCallersValueForAnUnknownState)
{
    int runMode = 7;
    mpb.state = 0;
    jmcGetRobotStatus(&runMode);
    EXPECT_EQ(runMode, 7);
    mpb.state = TGEN_PAUSE;
    jmcGetRobotStatus(&runMode);
    EXPECT_EQ(runMode, TGEN_PAUSE);
    EXPECT_EQ(jmcPauseState(), 1);
    EXPECT_EQ(jmcDragState(), 0);
}

TEST_F(MotionStateTest, MotionDoneCountsRisingEdges)
{
    uint32_t before = 0, after = 0;
    ASSERT_EQ(done(&before), 1);

    startMotion(1000);
    EXPECT_EQ(done(), 0);
    mpb.ci.c = 500;
    EXPECT_EQ(done(), 0);

    // Arrival at the goal.
    mpb.state = TGEN_IDLE;
    mpb.jC.v[0] = mpb.j6.v[0];
    EXPECT_EQ(done(&after), 1);
    EXPECT_EQ(after, before + 1);
    EXPECT_EQ(done(&after), 1);
    EXPECT_EQ(after, before + 1);
}

TEST_F(MotionStateTest, AnArrivedArmThatDriftsWhileIdleStaysDone)
{
    uint32_t before = 0, after = 0;
    done(&before);
    mpb.j6.v[3] = 0.3;
    EXPECT_EQ(done(&after), 1);
    EXPECT_EQ(after, before);

    // Seen for the first time after a motion, the same offset is not done.
    startMotion(100);
    done();
    mpb.state = TGEN_IDLE;
    mpb.jC.v[0] = 0.0;
    EXPECT_EQ(done(), 0);

    // The flange must be there too, within 2.5 times the tolerance.
    mpb.j6.v[3] = 0.0;
    mpb.t6.p.z = 0.49;
    EXPECT_EQ(done(), 1);
    startMotion(100);
    done();
    mpb.state = TGEN_IDLE;
    mpb.jC.v[0] = 0.0;
    mpb.t6.p.z = 0.5;
    EXPECT_EQ(done(), 0);
}

// Every state thread, the motion cycle and the interpreters share the edge
// detector; a caller may be preempted between its reading and the detector.
// A reading overtaken by a later one in the detector is out of date: given
// to it late, it must neither count an edge nor change the answer.
TEST_F(MotionStateTest, AReadingOvertakenByALaterOneCountsNoEdge)
{
    struct Case {
        const char *what;
        void (*before)();  // the arm when the late caller reads
        void (*after)();   // the arm when the later caller reads
        uint8_t answer;    // the answer, for both callers
    };
    const Case cases[] = {
        {"done read before the next motion started", [] {}, [] { startMotion(1000); }, 0},
        {"running read before the arrival",
         [] { startMotion(1000); },
         [] {
             mpb.state = TGEN_IDLE;
             mpb.jC.v[0] = mpb.j6.v[0];
         },
         1},
    };
    for (const Case &k : cases) {
        mpb.state = TGEN_IDLE;
        mpb.jC.v[0] = mpb.j6.v[0];
        done();
        k.before();
        const MOTION_DONE_READING late = motionDoneRead();
        k.after();
        uint32_t count = 0, lateCount = 0;
        EXPECT_EQ(done(&count), k.answer) << k.what;
        uint8_t lateAnswer = 9;
        motionDoneApply(late, &lateAnswer, &lateCount);
        EXPECT_EQ(lateAnswer, k.answer) << k.what;
        EXPECT_EQ(lateCount, count) << k.what;
        uint32_t next = 0;
        EXPECT_EQ(done(&next), k.answer) << k.what;
        EXPECT_EQ(next, count) << k.what;
    }
}

TEST_F(MotionStateTest, MotionBeforeAQueuedOneIsDoneInItsLast31Cycles)
{
    uint32_t before = 0, after = 0;
    startMotion(1000);
    done(&before);
    queueOneRequest();
    mpb.ci.c = 968;
    EXPECT_EQ(done(), 0);
    mpb.ci.c = 969;
    EXPECT_EQ(done(&after), 1);
    EXPECT_EQ(after, before + 1);
}

TEST_F(MotionStateTest, BlendedMotionIsDoneInTheHalvesOfItsBlends)
{
    startMotion(1000);
    mpb.ci.blend[0] = 41;
    mpb.ci.blend_0[0] = 61;
    const struct {
        int c;
        uint8_t answer;
    } cases[] = {{19, 1}, {20, 0}, {500, 0}, {970, 0}, {971, 1}};
    for (const auto &k : cases) {
        mpb.ci.c = k.c;
        EXPECT_EQ(done(), k.answer) << k.c;
    }
}

TEST_F(MotionStateTest, CyclicJogIsDoneWithoutCountingAnEdge)
{
    uint32_t before = 0, after = 0;
    startMotion(1000);
    done(&before);
    mcb.jogControl.jogCycleFlag = 1;
    EXPECT_EQ(done(&after), 1);
    EXPECT_EQ(after, before);
}

TEST_F(MotionStateTest, SpeedPercentConversions)
{
    mpb.defaultTransVel = 250;
    mcb.mode = 0;
    mcb.speedScaleAuto = 1.0f;
    float v = 0;
    EXPECT_EQ(jmcVelScaleToVelActual(100, 50, &v), 0);
    EXPECT_FLOAT_EQ(v, 750);
    EXPECT_EQ(jmcVelScaleToVelActual(100, 0, &v), -1);
    EXPECT_EQ(jmcVelScaleToVelActual(101, 50, &v), -1);

    float s = 0;
    EXPECT_EQ(jmcVelActualToVelScale(100, 750, &s), 0);
    EXPECT_FLOAT_EQ(s, 50);
    EXPECT_EQ(jmcVelActualToVelScale(100, 3000, &s), -2);
    EXPECT_FLOAT_EQ(s, 200);
    EXPECT_EQ(jmcVelActualToVelScale(0, 750, &s), -1);

    // An override of 0 counts as full speed.
    mcb.speedScaleAuto = 0.0f;
    jmcVelScaleToVelActual(50, 100, &v);
    EXPECT_FLOAT_EQ(v, 750);
}

TEST_F(MotionStateTest, WaitCountersAdvanceWhileTheirFlagIsSet)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    w.waitDIFlag = 1;
    w.motionTimeFlag = 1;
    w.waitExtAIFlag = 1;
    for (int i = 0; i < 3; i++) waitIOCount();
    EXPECT_EQ(w.waitDICount, 3);
    EXPECT_EQ(w.motionTimeCount, 3);
    EXPECT_EQ(w.waitExtAICount, 3);
    EXPECT_EQ(w.waitTimeCount, 0);

    resetWaitIOCount();
    EXPECT_EQ(w.waitDIFlag, 0);
    EXPECT_EQ(w.waitDICount, 0);
    EXPECT_EQ(w.waitExtAIFlag, 1);  // the extended waits are not reset
    EXPECT_EQ(w.waitExtAICount, 3);
}

}  // namespace
