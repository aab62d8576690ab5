// A command-line joint move on the simulated arm with the collision
// supervision of the default configuration: a plain move ends without an
// error code; a load on joint 2 halfway through pauses the arm, the error
// code names the joint and the real-time state packet reports the collision.

#include <stdlib.h>

#include <memory>
#include <string>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "ecrtsim.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "stepped_lua_arm.h"

namespace {

class CollisionLuaArmTest : public SteppedLuaArmTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        StartArm();
        StartSteppedSleep();
        L = InitLuaEnv(nullptr);
        EnableDrives();
        start = Measured();
    }

    void TearDown() override
    {
        LuaClose(L);
        StopSteppedSleep();
        BusTest::TearDown();
    }

    // The results of a command line joined by commas, or its error message.
    std::string Run(const std::string &chunk)
    {
        lua_settop(L, 0);
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK)
            return std::string("error: ") + lua_tostring(L, -1);
        std::string joined;
        for (int i = 1; i <= lua_gettop(L); ++i) joined += (i > 1 ? "," : "") + std::to_string(lua_tointeger(L, i));
        return joined;
    }

    std::string MoveJ(int blend)
    {
        const ROBPOS p = RobPosAt(Shifted(start, {30, -15, 20, 10, -10, 20}));
        char text[512];
        snprintf(text, sizeof text,
                 "return MoveJ(%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,%.6f,0,0,100,100,100,0,0,0,0,%d,"
                 "0,0,0,0,0,0,0)",
                 p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, blend);
        return text;
    }

    uint8_t RealtimeCollisionState()
    {
        STATUS_FBK status;
        memset(&status, 0, sizeof status);
        jmcReadStatus(&status);
        std::unique_ptr<ROBOT_REALTIME_STATE_PKG> pkg(new ROBOT_REALTIME_STATE_PKG());
        BuildRobotRealtimeState(&status, pkg.get());
        return pkg->collisionState;
    }

    lua_State *L = nullptr;
    JNTS start = {};
};

TEST_F(CollisionLuaArmTest, PlainMoveEndsWithoutAnErrorCode)
{
    EXPECT_EQ("1", Run(MoveJ(-1)));
    EXPECT_EQ("0,0", Run("return GetRobotErrorCode()"));
    EXPECT_EQ(0, RealtimeCollisionState());
}

TEST_F(CollisionLuaArmTest, LoadOnJointTwoHalfwayPausesAndIsReported)
{
    ASSERT_EQ("1", Run(MoveJ(0)));
    for (int n = 0; n < 10000 && !(mpb.state == TGEN_SERVICE && mpb.ci.c > mpb.ci.sigma / 2); ++n) Millisecond();
    ASSERT_EQ(TGEN_SERVICE, mpb.state);
    ecrtSimSetExternalTorque(2, 1000);
    for (int n = 0; n < 1000; ++n) Millisecond();
    EXPECT_EQ(TGEN_PAUSE, mpb.state);
    EXPECT_EQ("4,2", Run("return GetRobotErrorCode()"));
    EXPECT_EQ(1, RealtimeCollisionState());
}

}  // namespace
