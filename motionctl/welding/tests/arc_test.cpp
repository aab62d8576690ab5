// The arc switch, gas and wire feed and the arc-off supervision with the
// simulated welder on the IO image, the motion cycle's welding work stepped
// each millisecond: the arc wait's 10 ms pause steps ten cycles.

#include <string.h>

#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/simwelder.h"

namespace {

// DO 8 ARCON, 9..11 job bits, 12 gas, 13 forward and 14 reverse feed,
// 15 error stop; DI 8 arc done, 9 welder ready.
constexpr int kDoArc = 8, kDoJob1 = 9, kDoJob2 = 10, kDoJob3 = 11, kDoGas = 12, kDoErrorStop = 15;

class ArcArmTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        const int dos[8] = {6, 9, 10, 11, 5, 7, 8, 1};
        for (int i = 0; i < 8; ++i) mcb.doConfig[i] = dos[i];
        memset(mcb.diConfig, 0, sizeof mcb.diConfig);
        mcb.diConfig[0] = 1;
        mcb.diConfig[1] = 2;
        mcb.ioError = kxCtlIOOK;
        mcb.alarm = 0;
        mcb.stopReq = 0;
        s_self = this;
        sleeps = 0;
        stopAtSleep = -1;
        jmcSetArcWaitSleep(SteppedSleep);
        Millisecond();
    }
    void TearDown() override
    {
        jmcSetArcWaitSleep(nullptr);
        s_self = nullptr;
        MotionCycleTest::TearDown();  // no arc, gas or feed output stays on
    }

    // One millisecond of the motion cycle's welding work: the wait counters
    // of the input phase and the arc-off supervision of the fault check,
    // with the welder answering on the IO image.
    void Millisecond()
    {
        if (extended)
            welder.ExtendedCycle();
        else
            welder.ImageCycle();
        waitIOCount();
        arcOffProcess(howOutputBuf.pioOutput[0]);
        ++cycles;
    }

    static void SteppedSleep(int ms)
    {
        ArcArmTest *t = s_self;
        if (t->sleeps++ == t->stopAtSleep) {
            jmcStop();
            t->stopCycle = t->cycles;
        }
        for (int i = 0; i < ms; ++i) t->Millisecond();
    }

    static bool boardDo(int n) { return (howOutputBuf.pioOutput[0] >> n) & 1; }

    SimWelder welder;
    bool extended = false;
    int sleeps = 0, stopAtSleep = -1;
    long cycles = 0, stopCycle = -1;
    static ArcArmTest *s_self;
};
ArcArmTest *ArcArmTest::s_self = nullptr;

TEST_F(ArcArmTest, ArcStartAndEndWithTheHandshake)
{
    const long before = cycles;
    EXPECT_EQ(0, jmcArcStartEnd(0, 5, 1, 1000, 7));
    EXPECT_GE(cycles - before, 60);
    EXPECT_LE(cycles - before, 75);
    EXPECT_EQ(1, mcb.weldControl.arcStart);
    Millisecond();
    EXPECT_TRUE(boardDo(kDoArc));
    EXPECT_TRUE(boardDo(kDoJob1));
    EXPECT_FALSE(boardDo(kDoJob2));
    EXPECT_TRUE(boardDo(kDoJob3));
    ASSERT_EQ(1u, welder.jobs.size());
    EXPECT_EQ(5, welder.jobs[0]);
    EXPECT_EQ(0, mcb.waitIOCounter.waitArcStartCount);
    EXPECT_EQ(0, mcb.waitIOCounter.waitArcStartFlag);
    EXPECT_EQ(7, mpb.currentLine);

    EXPECT_EQ(0, jmcArcStartEnd(0, 5, 0, 1000, 8));
    EXPECT_EQ(0, mcb.weldControl.arcStart);
    Millisecond();
    EXPECT_FALSE(boardDo(kDoArc));
    EXPECT_FALSE(welder.arcDone);
    EXPECT_EQ((uint32_t)kxCtlIOOK, mcb.ioError);

    // Arc done already off: the end returns without a pause.
    sleeps = 0;
    EXPECT_EQ(0, jmcArcStartEnd(0, 0, 0, 1000, 9));
    EXPECT_EQ(0, sleeps);
    // A stop served before the start leaves its request standing while the
    // arm is idle: the next start still waits for the welder's arc.
    mcb.stopReq = 1;
    Millisecond();  // the motion cycle has seen the stop
    const long idle = cycles;
    EXPECT_EQ(0, jmcArcStartEnd(0, 5, 1, 1000, 10));
    EXPECT_GE(cycles - idle, 60);
    EXPECT_EQ(1, mcb.weldControl.arcStart);
    EXPECT_TRUE(welder.arcDone);
    mcb.stopReq = 0;
    EXPECT_EQ(0, jmcArcStartEnd(0, 5, 0, 1000, 11));
}

TEST_F(ArcArmTest, ArcStartFailures)
{
    // Arguments out of range.
    EXPECT_EQ(-1, jmcArcStartEnd(0, 100, 1, 500, 3));
    EXPECT_EQ((uint32_t)kxCtlIOVALUEError, mcb.ioError);
    EXPECT_EQ(-1, jmcArcStartEnd(2, 1, 1, 500, 3));
    EXPECT_EQ(-1, jmcArcStartEnd(0, 1, 2, 500, 3));
    mcb.ioError = 0;

    // Arc never comes: -2 once the counter passed 500, arc output off again.
    welder.neverOn = true;
    const long before = cycles;
    EXPECT_EQ(-2, jmcArcStartEnd(0, 99, 1, 500, 4));
    EXPECT_GT(cycles - before, 500);
    EXPECT_LE(cycles - before, 520);
    EXPECT_EQ((uint32_t)kxCtlArcStartTimeOver, mcb.ioError);
    EXPECT_EQ(0, mcb.waitIOCounter.waitArcStartCount);
    EXPECT_EQ(0, mcb.waitIOCounter.waitArcStartFlag);
    EXPECT_FALSE(howOutputBuf.pioOutput[0] & (1u << kDoArc));
    // 99: only the three low bits are driven.
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoJob1));
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoJob2));
    EXPECT_FALSE(howOutputBuf.pioOutput[0] & (1u << kDoJob3));
}

TEST_F(ArcArmTest, ArcEndTimeOutLeavesTheOutputs)
{
    ASSERT_EQ(0, jmcArcStartEnd(0, 1, 1, 1000, 1));
    welder.neverOff = true;
    mcb.ioError = 0;
    EXPECT_EQ(-2, jmcArcStartEnd(0, 1, 0, 200, 2));
    EXPECT_EQ((uint32_t)kxCtlArcEndTimeOver, mcb.ioError);
    EXPECT_FALSE(howOutputBuf.pioOutput[0] & (1u << kDoArc));  // the end had switched it off
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoJob1));
}

TEST_F(ArcArmTest, NoArcDoneInputGivesTheAlarmAtOnce)
{
    mcb.diConfig[0] = 0;
    EXPECT_EQ(0, jmcArcStartEnd(0, 5, 1, 500, 1));
    EXPECT_EQ(0, sleeps);
    EXPECT_EQ((uint32_t)kxCtlArcDoneNoConfigAlarm, mcb.alarm);
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoArc));
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoJob3));
}

TEST_F(ArcArmTest, StopDuringTheWaitEndsItWithinTenMilliseconds)
{
    welder.neverOn = true;
    stopAtSleep = 3;
    EXPECT_EQ(0, jmcArcStartEnd(0, 0, 1, 5000, 1));
    ASSERT_GE(stopCycle, 0);
    EXPECT_LE(cycles - stopCycle, 10);
    EXPECT_EQ((uint32_t)kxCtlIOOK, mcb.ioError);
    EXPECT_EQ(0, mcb.waitIOCounter.waitArcStartFlag);
    // The stop edge dropped ARCON on the board.
    Millisecond();
    EXPECT_FALSE(boardDo(kDoArc));
}

TEST_F(ArcArmTest, ArcOffSupervision)
{
    welder.neverOn = true;
    mcb.diConfig[0] = 0;  // no handshake: the arc stays commanded
    ASSERT_EQ(0, jmcArcStartEnd(0, 0, 1, 500, 1));
    Millisecond();
    ASSERT_TRUE(boardDo(kDoArc));
    // An error-stop output drops the arc in the same cycle.
    howOutputBuf.pioOutput[0] |= (1u << kDoErrorStop);
    arcOffProcess(howOutputBuf.pioOutput[0]);
    EXPECT_FALSE(howOutputBuf.pioOutput[0] & (1u << kDoArc));
    howOutputBuf.pioOutput[0] &= ~(1u << kDoErrorStop);

    // A stop request without error stop: dropped in the first cycle that sees it.
    ASSERT_EQ(0, jmcArcStartEnd(0, 0, 1, 500, 1));
    mcb.stopReq = 0;
    arcOffProcess(howOutputBuf.pioOutput[0]);
    mcb.stopReq = 1;
    arcOffProcess(howOutputBuf.pioOutput[0]);
    EXPECT_FALSE(howOutputBuf.pioOutput[0] & (1u << kDoArc));
    // Only the edge: an arc switched on while the request stands stays on.
    doConfigHandle(6, 1);
    arcOffProcess(howOutputBuf.pioOutput[0]);
    EXPECT_TRUE(howOutputBuf.pioOutput[0] & (1u << kDoArc));
    mcb.stopReq = 0;

    // A welder that is not ready requests a stop every cycle.
    welder.notReady = true;
    for (int i = 0; i < 3; ++i) Millisecond();
    for (int i = 0; i < 3; ++i) {
        mcb.stopReq = 0;
        arcOffProcess(howOutputBuf.pioOutput[0]);
        EXPECT_EQ(1, mcb.stopReq);
    }
    welder.notReady = false;
    for (int i = 0; i < 3; ++i) Millisecond();
    mcb.stopReq = 0;
    arcOffProcess(howOutputBuf.pioOutput[0]);
    EXPECT_EQ(0, mcb.stopReq);
}

TEST_F(ArcArmTest, GasAndWireFeed)
{
    EXPECT_EQ(0, jmcAirControl(0, 1));
    EXPECT_EQ(0, jmcWireFeed(0, 1));
    EXPECT_EQ(0, jmcWireFeedReverse(0, 1));
    Millisecond();
    EXPECT_TRUE(boardDo(kDoGas));
    EXPECT_TRUE(boardDo(13));
    EXPECT_TRUE(boardDo(14));
    EXPECT_EQ(0, jmcWireFeed(0, 0));
    Millisecond();
    EXPECT_FALSE(boardDo(13));
    EXPECT_EQ(-1, jmcAirControl(2, 1));
    EXPECT_EQ(-1, jmcWireFeed(0, 2));
    EXPECT_EQ((uint32_t)kxCtlIOOK, mcb.ioError);  // the plain outputs set no error word
}

TEST_F(ArcArmTest, ExtendedPath)
{
    // Auxiliary controller absent.
    mcb.exAxisComType = 0;
    mcb.arcStartExtDoNum = 3;
    mcb.arcDoneExtDiNum = 4;
    EXPECT_EQ(-3, jmcArcStartEnd(1, 1, 1, 500, 1));
    EXPECT_EQ(-2, jmcAirControl(1, 1));

    // Extended IO in the image.
    mcb.exAxisComType = 1;
    extended = true;
    mcb.diConfig[0] = 0;
    EXPECT_EQ(0, jmcArcStartEnd(1, 2, 1, 1000, 1));
    EXPECT_GT(sleeps, 0);
    EXPECT_TRUE(SimWelder::extBit(howOutputBuf.extPioOutput, 3));
    EXPECT_TRUE(welder.arcDone);
    EXPECT_EQ(0, jmcArcStartEnd(1, 2, 0, 1000, 1));
    EXPECT_FALSE(SimWelder::extBit(howOutputBuf.extPioOutput, 3));
    // Not assigned: alarm and 0 at once.
    mcb.arcDoneExtDiNum = -1;
    sleeps = 0;
    EXPECT_EQ(0, jmcArcStartEnd(1, 2, 1, 1000, 1));
    EXPECT_EQ(0, sleeps);
    EXPECT_EQ((uint32_t)kxCtlArcDoneNoConfigAlarm, mcb.alarm);
    // Channel out of range.
    mcb.arcStartExtDoNum = 200;
    EXPECT_EQ(-1, jmcArcStartEnd(1, 2, 1, 1000, 1));
    mcb.airCtlExtDoNum = 200;
    EXPECT_EQ(-1, jmcAirControl(1, 1));
}

TEST(WeldReset, EndsEveryWeldingFunction)
{
    memset(&mcb.weldControl, 0, sizeof mcb.weldControl);
    WELD_CONTROL &wc = mcb.weldControl;
    wc.arcStart = 1;
    wc.weaveStart = 3;
    wc.segmentStart = 1;
    wc.segmentWeldDist = 5;
    wc.searchStart = 1;
    wc.weldTrack = 1;
    wc.arcWeldTraceMulti = 1;
    wc.angularSpeedControl = 0;
    wc.angularSpeedRatio = 40;
    mcb.weaveChangeFlag = 1;
    EXPECT_EQ(0, resetWeldControlPara());
    EXPECT_EQ(0, wc.arcStart);
    EXPECT_EQ(0, wc.weaveStart);
    EXPECT_EQ(0, wc.segmentStart);
    EXPECT_EQ(0, wc.segmentWeldDist);
    EXPECT_EQ(0, wc.searchStart);
    EXPECT_EQ(2, wc.searchDone);
    EXPECT_EQ(0, wc.weldTrack);
    EXPECT_EQ(0, wc.arcWeldTraceMulti);
    EXPECT_EQ(0, mcb.weaveChangeFlag);
    EXPECT_EQ(40, wc.angularSpeedRatio);  // scaling was off: kept
    wc.angularSpeedControl = 1;
    resetWeldControlPara();
    EXPECT_EQ(0, wc.angularSpeedControl);
    EXPECT_EQ(100, wc.angularSpeedRatio);
}

}  // namespace
