// The arc switched around a linear move and by the segment pattern along
// one on the stepped simulated arm: the simulated welder reads ARCON and the
// job bits on the cabinet board's output word and answers arc done on its
// input word.

#include <math.h>
#include <string.h>

#include <vector>

#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/tests/lin_along.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/jmcweldsearch.h"
#include "motionctl/welding/jmcweldsegment.h"
#include "motionctl/welding/simwelder.h"

namespace {

constexpr int kDoArc = 8, kDoJob1 = 9, kDoJob3 = 11, kDiArcDone = 8;
constexpr int kDoSense = 12, kDiTouch = 12;

class ArcSteppedTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
        Tick();
        jmcEnable();
        for (int n = 0; n < 2000 && mcb.enabled != 1; ++n) Tick();
        ASSERT_EQ(1, mcb.enabled);
        jmcStart();
        for (int n = 0; n < 20; ++n) Tick();
        memset(mcb.doConfig, 0, sizeof mcb.doConfig);
        memset(mcb.diConfig, 0, sizeof mcb.diConfig);
        mcb.doConfig[kDoArc - 8] = 6;
        for (int n = 0; n < 3; ++n) mcb.doConfig[kDoJob1 - 8 + n] = 9 + n;
        mcb.diConfig[kDiArcDone - 8] = 1;
        mcb.doConfig[kDoSense - 8] = 16;
        mcb.diConfig[kDiTouch - 8] = 13;
        s_self = this;
        jmcSetArcWaitSleep(SteppedSleep);
    }
    void TearDown() override
    {
        jmcSetArcWaitSleep(nullptr);
        s_self = nullptr;
    }

    static bool boardDo(int n) { return SimWelder::boardDo(n); }
    static int boardJob() { return SimWelder::boardJob(kDoJob1); }

    // The bus cycle with the welder answering on the cabinet board, the IO
    // buffer cycles robotctl runs in its own thread, then the motion cycle.
    void Tick()
    {
        welder.BoardCycle(kDoArc, kDoJob1, kDiArcDone);
        SimWelder::BoardTouchCycle(kDoSense, kDiTouch, PoseHere().z <= plateZ);
        Step();
        haldata_cycle();
        haldata_cycle();
        jmctimeout();
    }

    static void SteppedSleep(int ms)
    {
        for (int i = 0; i < ms; ++i) s_self->Tick();
        s_self->waited += ms;
    }

    // Runs the cycle until the planner is idle with nothing queued.
    int RunToIdle()
    {
        int n = 0;
        for (int k = 0; k < 20 && mpb.state == TGEN_IDLE; ++k, ++n) Tick();
        for (; n < 20000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++n) Tick();
        return n;
    }

    SimWelder welder;
    float plateZ = -1e9f;  // height of the plate the wire touches
    int waited = 0;  // ms the arc waits slept
    static ArcSteppedTest *s_self;
};
ArcSteppedTest *ArcSteppedTest::s_self = nullptr;

TEST_F(ArcSteppedTest, ArcBurnsAlongAMoveLWithTheHandshakeOnTheBoard)
{
    ASSERT_EQ(0, jmcArcStartEnd(0, 5, 1, 1000, 4));
    EXPECT_GE(waited, welder.onDelay);  // returned on arc done, not at once
    EXPECT_TRUE(boardDo(kDoArc));
    EXPECT_TRUE(boardDo(kDoJob1));
    EXPECT_FALSE(boardDo(kDoJob1 + 1));
    EXPECT_TRUE(boardDo(kDoJob3));
    EXPECT_TRUE(welder.arcDone);
    ASSERT_EQ(1u, welder.jobs.size());
    EXPECT_EQ(5, welder.jobs[0]);

    JNTS goal;
    memset(&goal, 0, sizeof goal);
    for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j];
    goal.v[0] += 10;
    goal.v[3] += 5;
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    uint8_t turns[4] = {0, 0, 0, 0};
    ASSERT_EQ(0, jmcLin(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 5));
    int moving = 0, arcLost = 0;
    for (int n = 0; n < 10000 && (mpb.state != TGEN_IDLE || jmcMqLength() != 0); ++n) {
        Tick();
        ++moving;
        if (!boardDo(kDoArc) || !welder.arcDone) ++arcLost;
    }
    EXPECT_GT(moving, 100);
    EXPECT_EQ(0, arcLost);
    EXPECT_NEAR(goal.v[0], how.ang[0], 0.05);

    waited = 0;
    ASSERT_EQ(0, jmcArcStartEnd(0, 5, 0, 1000, 6));
    EXPECT_GE(waited, welder.offDelay);
    EXPECT_FALSE(boardDo(kDoArc));
    EXPECT_FALSE(welder.arcDone);
    EXPECT_EQ(0u, mcb.alarm & 0xFFFFFF);
}

// Weld 10 mm, gap 5 mm along a 100 mm MoveL: ARCON follows the distance
// travelled, the welder answers each arc start and end within the
// supervision time, and the move ends on entering its last incomplete
// period with the arc off.
TEST_F(ArcSteppedTest, SegmentWeldingSwitchesTheArcByThePatternAlongAMoveL)
{
    struct Case {
        uint8_t type;
        std::vector<double> rises, falls;  // mm along the line
    };
    const Case cases[] = {
        {0, {0, 15, 30, 45, 60, 75}, {10, 25, 40, 55, 70, 85}},
        {1, {5, 20, 35, 50, 65, 80}, {15, 30, 45, 60, 75, 90}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        welder = SimWelder();
        mcb.ioError = kxCtlIOOK;
        ASSERT_EQ(0, jmcSegmentWeldStartEnd(1, 5, 200, c.type, 10, 5, 6));
        EXPECT_FALSE(boardDo(kDoArc));  // switching on drives nothing
        VECT start;
        ASSERT_EQ(0, LinAlongX(100, 5, 7, &start));
        std::vector<double> rises, falls, doneRises;
        bool arc = false, done = false;
        int wrongJob = 0, after = 0;
        double d = 0;
        // The move is planned over a few cycles before it starts; the board
        // shows the last cycle's outputs a few cycles after it ended.
        for (int n = 0; n < 100 && mpb.state == TGEN_IDLE; ++n) Tick();
        for (int n = 0; n < 20000 && after < 5; ++n) {
            Tick();
            if (mpb.state == TGEN_IDLE && jmcMqLength() == 0) ++after;
            d = sqrt(pow(mpb.tC.p.x - start.x, 2) + pow(mpb.tC.p.y - start.y, 2) + pow(mpb.tC.p.z - start.z, 2));
            if (boardDo(kDoArc) != arc) (arc = !arc) ? rises.push_back(d) : falls.push_back(d);
            if (welder.arcDone != done && (done = !done)) doneRises.push_back(d);
            if (arc && boardJob() != 5) ++wrongJob;
        }
        // The last incomplete period (from 90 mm) ends the move there.
        EXPECT_NEAR(90, d, 0.5);
        EXPECT_FALSE(boardDo(kDoArc));
        ASSERT_EQ(c.rises.size(), rises.size());
        ASSERT_EQ(c.falls.size(), falls.size());
        for (size_t i = 0; i < rises.size(); ++i) EXPECT_NEAR(c.rises[i], rises[i], 0.5) << i;
        for (size_t i = 0; i < falls.size(); ++i) EXPECT_NEAR(c.falls[i], falls[i], 0.5) << i;
        EXPECT_EQ(0, wrongJob);
        EXPECT_EQ(std::vector<int>(6, 5), welder.jobs);
        // Each stretch burnt: arc done rose after each start and fell after
        // each end, with no supervision time-out.
        ASSERT_EQ(6u, doneRises.size());
        for (size_t i = 0; i < doneRises.size(); ++i) {
            EXPECT_GT(doneRises[i], rises[i]);
            EXPECT_LT(doneRises[i], falls[i]);
        }
        EXPECT_EQ((uint32_t)kxCtlIOOK, (uint32_t)mcb.ioError);

        for (int n = 0; n < 50; ++n) Tick();
        EXPECT_FALSE(welder.arcDone);
        ASSERT_EQ(0, jmcSegmentWeldStartEnd(0, 0, 0, 0, 0, 0, 8));
        for (int n = 0; n < 5; ++n) Tick();
        EXPECT_EQ(0, boardJob());
    }
}


// Touch sensing against a plate 12 mm below the search start: the start
// move (search flag 1) switches the sensing output on when it ends, the
// search move stops where the wire touches the plate, and the touched
// position, the move back and the offset are read back.
TEST_F(ArcSteppedTest, WireSearchTouchesThePlateAndGivesTheOffset)
{
    const WIRESEARCH_PARA para = {10, 30, 1, 10, 10};
    ASSERT_EQ(0, jmcWireSearchStartEnd(1, 0, 0, para, 3));
    ROBCARTPOS ready = PoseHere();
    ready.z -= 10;
    ROBCARTPOS start = ready;
    start.z -= 20;
    plateZ = start.z - 12;
    ASSERT_EQ(0, LinToPose(ready, 20, 0, 4));
    RunToIdle();
    EXPECT_FALSE(SimWelder::boardDo(kDoSense));
    ASSERT_EQ(0, LinToPose(start, 20, 1, 5));
    RunToIdle();
    for (int n = 0; n < 5; ++n) Tick();
    EXPECT_EQ(1, mcb.weldControl.wireSearchControl.wireSearchSingleStart);
    EXPECT_TRUE(SimWelder::boardDo(kDoSense));
    EXPECT_NEAR(start.z, PoseHere().z, 0.05);

    ROBCARTPOS goal;
    WIRESEARCH_PARA got;
    ASSERT_EQ(0, jmcGetWireSearchGoalPos(&goal, &got));
    EXPECT_NEAR(start.z - 30, goal.z, 0.01);
    EXPECT_NEAR(start.x, goal.x, 0.01);
    goal.config = -1;
    ASSERT_EQ(0, LinToPose(goal, got.searchVelocity, 2, 6));
    RunToIdle();
    // Stopped at the touch, well short of the goal, with sensing off.
    EXPECT_NEAR(plateZ, PoseHere().z, 1.0);
    for (int n = 0; n < 5; ++n) Tick();
    EXPECT_FALSE(SimWelder::boardDo(kDoSense));

    uint8_t status = 0;
    ROBCARTPOS touched;
    ASSERT_EQ(0, jmcGetWireSearchResult(&status, &touched));
    EXPECT_EQ(1, status);
    EXPECT_NEAR(plateZ, touched.z, 0.5);
    EXPECT_NEAR(start.x, touched.x, 0.05);
    ROBCARTPOS back;
    ASSERT_EQ(0, jmcGetWireSearchAutoBackPos(&back, &got));
    EXPECT_NEAR(touched.z + 10, back.z, 0.01);
    EXPECT_EQ(1, mcb.weldControl.wireSearchControl.searchPointNum);
    ASSERT_EQ(0, jmcWireSearchStartEnd(0, 0, 0, para, 7));

    // Against a reference plate 5 mm lower the offset is 5 mm up.
    ROBCARTPOS ref[6] = {}, result[6] = {};
    ref[0] = touched;
    ref[0].z -= 5;
    result[0] = touched;
    uint8_t offsetFlag = 9;
    ROBCARTPOS offset;
    ASSERT_EQ(0, jmcGetWireSearchOffset(0, 0, ref, result, &offsetFlag, &offset, 8));
    EXPECT_EQ(0, offsetFlag);
    EXPECT_NEAR(5, offset.z, 1e-3);
    EXPECT_NEAR(0, offset.x, 1e-3);
}

}  // namespace
