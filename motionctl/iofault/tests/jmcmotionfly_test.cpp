// Outputs switched during motion, driven cycle by cycle on fixture blocks.

#include "iofault_fixture.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

// Each test calls the per-cycle functions by hand, so an output changes only on those calls and on
// start, stop and reset.
class FlyTest : public IoCycleTest {
protected:
    void SetUp() override
    {
        IoCycleTest::SetUp();
        mcb.robotType = 101;
        jmcMpbInitAfterLoad(kStart, &mpb, &mcb);
        // These counts are the exclusive upper bounds for output numbers: StartsAreChecked expects
        // DO 16, tool DO 8 and tool AO 1 to be refused.
        mpb.pioOutNo = 16;
        mpb.axlePioOutNo = 8;
        mpb.dacOutNo = 2;
        mpb.axleDacOutNo = 1;
        for (int i = 0; i < 6; i++) mpb.j6.v[i] = kStart[i];
        mpb.toolNum = 0;
        mpb.workPieceNum = 0;
        // A zeroed record also means stored output number 0, which the test of a stop without a
        // start relies on.
        memset(&mcb.motionFlyDo, 0, sizeof mcb.motionFlyDo);
        memset(&mcb.motionFlyAo, 0, sizeof mcb.motionFlyAo);
    }
    // The previous motion's end, d mm from the TCP.
    static TRSF endBehind(double d)
    {
        ROBCARTPOS p;
        jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &p);
        TRSF t;
        unitTrsf(&t);
        // Only x is shifted, so the straight-line distance to the TCP is exactly d.
        t.p = VECT{p.x - d, p.y, p.z};
        return t;
    }
    static constexpr double kStart[6] = {0, -30, 60, 0, 45, 0};
};

TEST_F(FlyTest, DistanceDoPulsesAlongThePath)
{
    // A period of 10 mm at 30 percent duty gives 3 mm pulses starting at each full period: on from
    // 10 to 13 and from 20 to 23. The first 10 mm stay off.
    ASSERT_EQ(0, jmcFlyDOStartStop(1, 3, 10, 30, 7));
    EXPECT_EQ(7, mpb.currentLine);
    const struct {
        double d;
        bool on;
    } cases[] = {{0, false}, {5, false}, {9.9, false}, {10.1, true}, {12.9, true}, {13.1, false},
                 {19.9, false}, {20.1, true}, {23.1, false}};
    for (const auto &c : cases) {
        motionFlyDOProcess(endBehind(c.d));
        EXPECT_EQ(c.on, doIsOn(3)) << c.d << " mm";
    }
    // The reset on a stop leaves the output as it is; the stop clears it.
    motionFlyDOProcess(endBehind(11));
    resetMotionFlyDOPara();
    EXPECT_TRUE(doIsOn(3));
    EXPECT_EQ(0, mcb.motionFlyDo.motionFlyDoStatus);
    // The stop passes DO 0 yet clears DO 3, so it acts on the number stored at the start, which
    // the reset must therefore keep.
    ASSERT_EQ(0, jmcFlyDOStartStop(0, 0, 0, 0, 8));
    EXPECT_FALSE(doIsOn(3));
}

TEST_F(FlyTest, StartsAreChecked)
{
    const struct {
        int doNum;
        double distance, duty;
        int result;
        bool ioError;
    } cases[] = {{16, 10, 30, -1, true}, {-1, 10, 30, -1, true}, {3, 0, 30, -1, false}, {3, 500.1, 30, -1, false},
                 {3, 10, 100, -1, false}, {3, 500, 99.999999, 0, false}};
    for (const auto &c : cases) {
        // A refused output number leaves the error set, so it is cleared for each row; a bad
        // distance or duty is refused without raising it.
        mcb.ioError = kxCtlIOOK;
        EXPECT_EQ(c.result, jmcFlyDOStartStop(1, c.doNum, c.distance, c.duty, 1)) << c.doNum << " " << c.distance;
        EXPECT_EQ(c.ioError, mcb.ioError == kxCtlIONOError);
    }
    EXPECT_EQ(-1, jmcFlyDOStartStop(2, 3, 10, 30, 1));
    EXPECT_EQ(-1, jmcFlyDOOnceStartStop(1, 3, -2, 0, 1));
    EXPECT_EQ(-1, jmcFlyDOOnceStartStop(1, 3, 0, 1001, 1));
    EXPECT_EQ(-1, jmcFlyAxleDOStartStop(1, 8, 10, 30, 1));
    EXPECT_EQ(-1, jmcFlyAOStartStop(1, 0, 0, 50, 0, 1));
    EXPECT_EQ(-1, jmcFlyAxleAOStartStop(1, 1, 100, 50, 0, 1));
}

TEST_F(FlyTest, OneShotDoWindow)
{
    ASSERT_EQ(0, jmcFlyDOOnceStartStop(1, 5, 100, 200, 1));
    // With one cycle per millisecond the window runs from cycle 100 to 1000 - 200 = 800, both ends
    // included.
    mpb.ci.sigma = 1000;
    JMC_TIMES t = {};
    for (int c : {99, 100, 800, 801, 0}) {
        mpb.ci.c = c;
        motionFlyDOOnceProcess(t);
        EXPECT_EQ(c >= 100 && c <= 800, doIsOn(5)) << c;
    }
    // Both times -1: the move's own acceleration and deceleration phases.
    ASSERT_EQ(0, jmcFlyDOOnceStartStop(1, 5, -1, -1, 1));
    // The phase times are in seconds: 0.2 s opens the window at cycle 200, and 0.3 s closes it
    // after 1000 - 300 = 700.
    t.tPs = 0.2;
    t.tNgt = 0.3;
    for (int c : {199, 200, 700, 701}) {
        mpb.ci.c = c;
        motionFlyDOOnceProcess(t);
        EXPECT_EQ(c >= 200 && c <= 700, doIsOn(5)) << c;
    }
}

TEST_F(FlyTest, OneShotDoStaysOnAcrossSplineMoves)
{
    ASSERT_EQ(0, jmcFlyDOOnceStartStop(1, 5, 0, 0, 1));
    mcb.splineControl = 1;
    mpb.ci.sigma = 100;
    // While another spline move follows, the output must hold through cycle 100, the end of this
    // move, or it would drop at every joint.
    mpb.hasNextMotionOn = 1;
    for (int c : {0, 50, 100}) {
        mpb.ci.c = c;
        motionFlyDOOnceProcess(mpb.finalTrjTime);
        EXPECT_TRUE(doIsOn(5)) << c;
    }
    mpb.hasNextMotionOn = 0;  // the last move of the spline
    mpb.ci.c = 99;
    motionFlyDOOnceProcess(mpb.finalTrjTime);
    EXPECT_TRUE(doIsOn(5));
    mpb.ci.c = 100;
    motionFlyDOOnceProcess(mpb.finalTrjTime);
    EXPECT_FALSE(doIsOn(5));
    // The reset on a stop switches a one-shot DO off and clears it.
    mpb.ci.c = 10;
    motionFlyDOOnceProcess(mpb.finalTrjTime);
    resetMotionFlyDOPara();
    EXPECT_FALSE(doIsOn(5));
    EXPECT_EQ(0, mcb.motionFlyDo.motionFlyDoOnceNum);
}

TEST_F(FlyTest, AoFollowsTheTcpSpeed)
{
    // The output is speed / 500 * 80 percent of 4095, with 10 percent as a floor rather than an
    // added offset: 250 gives 40 percent, 1638; 0 gives 409; from 625 on it is capped at 4095.
    ASSERT_EQ(0, jmcFlyAOStartStop(1, 1, 500, 80, 10, 1));
    const struct {
        double speed;
        uint16_t value;
    } cases[] = {{250, 1638}, {0, 409}, {625, 4095}, {700, 4095}};
    for (const auto &c : cases) {
        mpb.tcpCmdVel = c.speed;
        motionFlyAOProcess();
        EXPECT_EQ(c.value, howOutputBuf.dacOutput[1]) << c.speed;
    }
    // Unlike the reset of the distance DO, this one drives the output to zero itself.
    resetMotionFlyAOPara();
    EXPECT_EQ(0, howOutputBuf.dacOutput[1]);
    EXPECT_EQ(0, mcb.motionFlyAo.motionFlyAoStatus);
}

TEST_F(FlyTest, StoppingANeverStartedOutputActsOnOutputZero)
{
    // Output 0 starts non-zero so that the stops below, which name outputs 7 and 1, visibly clear
    // it.
    howOutputBuf.pioOutput[0] = 0x0001;
    howOutputBuf.dacOutput[0] = 1234;
    EXPECT_EQ(0, jmcFlyDOStartStop(0, 7, 0, 0, 1));
    EXPECT_FALSE(doIsOn(0));
    EXPECT_EQ(0, jmcFlyAOStartStop(0, 1, 0, 0, 0, 1));
    EXPECT_EQ(0, howOutputBuf.dacOutput[0]);
}

TEST_F(FlyTest, RecordedInputIsReplayedOntoTheChosenOutput)
{
    TPD &t = mpb.TPDPos;
    t.num = 3;
    t.tpdCtlBoxInput[1] = 0x0004;  // DI 2
    t.tpdAxleInput[1] = 0x0002;    // tool DI 1
    // With no input chosen nothing is written, even though an output is.
    t.diChoose = 0;
    t.doChoose = 1u << 4;
    tpdIOProcess(0, 1);
    EXPECT_EQ(0, howOutputBuf.pioOutput[0]);
    // DI 2 is recorded high and DI 5 low, so DO 4 turning on shows that bit 2 won.
    t.diChoose = (1u << 2) | (1u << 5);  // the lowest bit chooses
    tpdIOProcess(0, 1);
    EXPECT_TRUE(doIsOn(4));
    t.diChoose = 1u << 8;  // tool DI 1
    // The tool bits start at different places in the two masks: number 1 is bit 8 for inputs but
    // bit 9 for outputs.
    t.doChoose = 1u << 9;  // tool DO 1
    tpdIOProcess(0, 1);
    EXPECT_EQ(0x0002, howOutputBuf.axlePioOutput[0]);
    tpdIOProcess(0, 3);  // beyond the recording: nothing
    EXPECT_EQ(0x0002, howOutputBuf.axlePioOutput[0]);
    // Sample 2 is the last of the three and has no input set here, so replay writes lows as well
    // as highs.
    tpdIOProcess(0, 2);
    EXPECT_EQ(0, howOutputBuf.axlePioOutput[0]);
}

}  // namespace
