// The tool-flange device's status words each cycle, and the goal pose of
// the force-sensor jog on the simulated arm.

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <type_traits>

#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "forcectl/forcesensor/kxmcaxlesensormonitor.h"
#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"
#include "forcectl/forcesensor/kxmcforcejog.h"
#include "forcesensor_fixture.h"

namespace {

// Both take the address of the sample's two words.
static_assert(std::is_same<decltype(&axleSensorDataAddToBuff), int (*)(uint32_t *)>::value, "AddToBuff(sensor_data)");
static_assert(std::is_same<decltype(&axleSensorDataMonitor), int (*)(uint32_t *)>::value, "Monitor(sensor_data)");

// The two status words of one sample, as the motion cycle passes them.
int AddToBuff(uint32_t word1, uint32_t word2)
{
    uint32_t words[2] = {word1, word2};
    return axleSensorDataAddToBuff(words);
}

TEST_F(ForceSensorTest, StatusWordDecode)
{
    const struct {
        uint32_t word1, word2;
        uint8_t state, data7, data8;
    } cases[] = {
        {0x07AB0000u, 0, 7, 0xAB, 0},          {0x08CD1234u, 0, 8, 0, 0xCD},
        {0xF7AB0000u, 0, 7, 0xAB, 0},          {0x05AB0000u, 0, 5, 0, 0},
        {0x07AB0000u, 0xFFFFFFFFu, 7, 0xAB, 0}, {0x0F00FFFFu, 0x08CD0000u, 15, 0, 0},
    };
    for (const auto &c : cases) {
        mpb.tessolmTest[3] = 0x33;
        uint32_t words[2] = {c.word1, c.word2};
        EXPECT_EQ(axleSensorDataMonitor(words), 0);
        EXPECT_EQ(mpb.tessolmTest[0], c.state) << std::hex << c.word1;
        EXPECT_EQ(mpb.tessolmTest[1], c.data7) << std::hex << c.word1;
        EXPECT_EQ(mpb.tessolmTest[2], c.data8) << std::hex << c.word1;
        EXPECT_EQ(mpb.tessolmTest[3], 0x33);
    }
}

TEST_F(ForceSensorTest, SamplesAreBufferedWhileTheFlagIsOne)
{
    jmcAsqInit();
    jmcAxleSensorDataBuffFlag(1);
    for (uint32_t i = 0; i < 3; ++i) AddToBuff(i, 100 + i);
    EXPECT_EQ(jmcAsqLength(), 3);
    jmcAxleSensorDataBuffFlag(2);
    EXPECT_EQ(AddToBuff(9, 9), 0);
    EXPECT_EQ(jmcAsqIsEmpty(), 1);

    // A full ring drops the newest sample with its console line.
    jmcAxleSensorDataBuffFlag(1);
    for (uint32_t i = 0; i < 255; ++i) ASSERT_EQ(AddToBuff(i, ~i), 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(AddToBuff(999, 999), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The cmd queue is full!!!\n");
    EXPECT_EQ(jmcAsqLength(), 255);
    AXLESENSOR_DATA s;
    for (uint32_t i = 0; i < 255; ++i) {
        ASSERT_EQ(jmcAsqGetAtHead(&s), 0);
        ASSERT_EQ(s.data[0], i);
        ASSERT_EQ(s.data[1], ~i);
    }
    EXPECT_EQ(jmcAsqGetAtHead(&s), -1);
}

TEST_F(ForceSensorTest, SpecialModeEnable)
{
    EXPECT_EQ(jmcAxleSensorEnable(1), 0);
    EXPECT_EQ(mpb.tessolmEnable, 1);
    EXPECT_EQ(jmcAxleSensorEnable(2), -1);
    EXPECT_EQ(mpb.tessolmEnable, 1);
    EXPECT_EQ(jmcAxleSensorEnable(0), 0);
    EXPECT_EQ(mpb.tessolmEnable, 0);
}

class ForceJogTest : public SteppedLuaArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm();
        Millisecond();
    }

    // The arm's joints set to place the bare flange at the pose (mm; angles
    // about x, y and z, degrees), as the motion cycle would report them.
    void PlaceAt(double x, double y, double z, double a, double b, double c)
    {
        TRSF t;
        rpyToTrsf(&t, c, b, a);
        t.p = VECT{x, y, z};
        const JNTS now = Measured();
        double j[6];
        unsigned long config = 0;
        ASSERT_EQ(newInvKinematics(1, now.v, j, t, &config), 0);
        for (int i = 0; i < 6; ++i) mpb.j6.v[i] = j[i];
        mpb.rpyRef = VECT{a, b, c};
    }

    static ROBPOS Current()
    {
        ROBPOS p = {};
        EXAXIS_POS e = {};
        jmcGetRobotPos(&p, &e);
        return p;
    }

    static TRSF Rotation(double a, double b, double c)
    {
        TRSF t;
        rpyToTrsf(&t, c, b, a);
        return t;
    }
};

TEST_F(ForceJogTest, GoalInTheBaseAndCustomFramesAddsComponents)
{
    PlaceAt(400, 0, 300, 180, 0, 90);
    for (uint8_t frame : {1, 2}) {
        mcb.forceControl.forceSensorRcs = frame;
        CARTPOS_FORCE goal;
        EXPECT_EQ(jmcPosAddTrsfToRCS(CARTPOS_FORCE{1, 0, 0, 0, 0, 10}, &goal), 0);
        EXPECT_NEAR(goal.x, 401, 1e-3);
        EXPECT_NEAR(goal.y, 0, 1e-3);
        EXPECT_NEAR(goal.z, 300, 1e-3);
        EXPECT_NEAR(fabs(goal.a), 180, 1e-3);
        EXPECT_NEAR(goal.b, 0, 1e-3);
        EXPECT_NEAR(goal.c, 100, 1e-3);
        // Exactly the single-precision sums, the angles not wrapped.
        const ROBPOS p = Current();
        EXPECT_EQ(goal.x, p.a1 + 1.0f);
        EXPECT_EQ(goal.c, p.a6 + 10.0f);
        jmcPosAddTrsfToRCS(CARTPOS_FORCE{0, 0, 0, 0, 0, 100}, &goal);
        EXPECT_EQ(goal.c, p.a6 + 100.0f);
    }
}

TEST_F(ForceJogTest, GoalInTheToolFrameMovesAlongTheTool)
{
    PlaceAt(420, -30, 350, 180, 0, 0);
    mcb.forceControl.forceSensorRcs = 0;
    const ROBPOS p = Current();
    CARTPOS_FORCE goal;
    EXPECT_EQ(jmcPosAddTrsfToRCS(CARTPOS_FORCE{0, 0, 1, 0, 0, 0}, &goal), 0);
    // The tool's z points down the base z.
    EXPECT_NEAR(goal.z, p.a3 - 1, 1e-3);
    EXPECT_NEAR(goal.x, p.a1, 1e-3);
    EXPECT_NEAR(goal.y, p.a2, 1e-3);
    const TRSF want = Rotation(p.a4, p.a5, p.a6), got = Rotation(goal.a, goal.b, goal.c);
    EXPECT_NEAR(got.a.z, want.a.z, 1e-6);
    EXPECT_NEAR(got.n.x, want.n.x, 1e-6);
    EXPECT_NEAR(got.o.y, want.o.y, 1e-6);

    // A zero offset gives the pose back, the angles near the reference.
    PlaceAt(380, 60, 320, 170, 10, -40);
    const ROBPOS q = Current();
    EXPECT_EQ(jmcPosAddTrsfToRCS(CARTPOS_FORCE{0, 0, 0, 0, 0, 0}, &goal), 0);
    EXPECT_NEAR(goal.x, q.a1, 1e-3);
    EXPECT_NEAR(goal.y, q.a2, 1e-3);
    EXPECT_NEAR(goal.z, q.a3, 1e-3);
    EXPECT_NEAR(goal.a, 170, 1e-3);
    EXPECT_NEAR(goal.b, 10, 1e-3);
    EXPECT_NEAR(goal.c, -40, 1e-3);
}

}  // namespace
