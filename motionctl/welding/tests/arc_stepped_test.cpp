// The arc switched around a linear move on the stepped simulated arm: the
// simulated welder reads ARCON and the job bits on the cabinet board's
// output word and answers arc done on its input word.

#include <string.h>

#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldblock.h"
#include "platform/ecrt/ecrtsim.h"
#include "simwelder.h"

namespace {

constexpr int kDoArc = 8, kDoJob1 = 9, kDoJob3 = 11, kDiArcDone = 8;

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
        s_self = this;
        jmcSetArcWaitSleep(SteppedSleep);
    }
    void TearDown() override
    {
        jmcSetArcWaitSleep(nullptr);
        s_self = nullptr;
    }

    static bool boardDo(int n) { return (ecrtSimGetOutput(0, 0x5F01, 0) >> n) & 1; }

    // The bus cycle with the welder answering on the cabinet board, the IO
    // buffer cycles robotctl runs in its own thread, then the motion cycle.
    void Tick()
    {
        welder.Cycle(boardDo(kDoArc), (boardDo(kDoJob1) ? 1 : 0) | (boardDo(kDoJob1 + 1) ? 2 : 0) |
                                          (boardDo(kDoJob3) ? 4 : 0));
        const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
        // The board's inputs are active low.
        ecrtSimSetInput(0, 0x5F00, 0, welder.arcDone ? (in & ~(1 << kDiArcDone)) : (in | (1 << kDiArcDone)));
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

    SimWelder welder;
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

}  // namespace
