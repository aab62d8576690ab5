// A stop and the reset right behind it, on the stepped simulated arm: the
// reset comes after the stop has asked the motion cycle to stop and before
// that cycle has served the request (no motion cycle runs between the two
// calls here, which a fast client meets by chance on the live controller).
// The crawling move it cut stays cut, the program state comes back to
// stopped, and the next blocking move runs to its target and answers 0.

#include <math.h>
#include <pthread.h>

#include <atomic>
#include <string>
#include <thread>

#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_fixture.h"
#include "xmlrpc_stepped_arm.h"

int SetLuaState(uint8_t state);

namespace {

class XmlrpcStopResetTest : public XmlrpcArmTest {
protected:
    void SetUp() override
    {
        XmlrpcArmTest::SetUp();
        // The task cycle's part of a stop: take the three program-stop
        // requests as they go up, as the cycle does under their lock.
        serving = true;
        taskCycle = std::thread([this] {
            while (serving.load()) {
                if (jciStopRequestsTryLock()) {
                    uint8_t stop = 0, file = 0, line = 0;
                    jciGetStopState(&stop);
                    jciGetLuaFileInterpreterCmd(&file);
                    jciGetLuaCmdInterpreterCmd(&line);
                    if (stop == 1) jciSetStopState(0);
                    if (file == 1) jciSetLuaFileInterpreterCmd(0);
                    if (line == 1) {
                        jciSetLuaCmdInterpreterCmd(0);
                        SetLuaState(0);  // nothing runs: the block is lifted
                    }
                    jciStopRequestsUnlock();
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }

    void TearDown() override
    {
        serving = false;
        taskCycle.join();
        XmlrpcArmTest::TearDown();
    }

    std::string Call(xmlrpc_method2 handler, xmlrpc_value *params)
    {
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value *reply = handler(&env, params, nullptr, nullptr);
        const std::string text = env.fault_occurred ? "fault" : ValueText(reply);
        if (reply != nullptr) xmlrpc_DECREF(reply);
        xmlrpc_env_clean(&env);
        xmlrpc_DECREF(params);
        return text;
    }

    static xmlrpc_value *MoveJParams(const JNTS &goal, double speed, double blend)
    {
        const ROBPOS p = RobPosAt(goal);
        xmlrpc_env env;
        xmlrpc_env_init(&env);
        xmlrpc_value *v = xmlrpc_build_value(&env, "((dddddd)(dddddd)iiddd(dddd)di(dddddd))", p.j1, p.j2, p.j3, p.j4,
                                             p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6, 0, 0, speed, 100.0,
                                             100.0, 0.0, 0.0, 0.0, 0.0, blend, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
        xmlrpc_env_clean(&env);
        return v;
    }

    std::atomic<bool> serving{false};
    std::thread taskCycle;
};

struct StopRoute {
    const char *name;
    xmlrpc_method2 stop;
};

TEST_F(XmlrpcStopResetTest, AResetBeforeTheMotionCycleTookTheStopLeavesTheMoveCutAndTheNextMoveRuns)
{
    const StopRoute routes[] = {{"StopMotion", xmlrpc_StopMotion}, {"ProgramStop", xmlrpc_ProgramStop}};
    EnableDrives();
    for (const StopRoute &route : routes) {
        SCOPED_TRACE(route.name);
        const JNTS start = Measured();
        // A crawl: 2 degrees at a speed that would take minutes.
        const JNTS far = Shifted(start, {2, 0, 0, 0, 0, 0});
        ASSERT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(far, 0.05, 0)));
        for (int i = 0; i < 300; ++i) Millisecond();
        ASSERT_EQ(TGEN_SERVICE, SharedLoad(mpb.state)) << "the crawl runs";

        // The stop asks; no motion cycle runs before the reset.
        ASSERT_EQ("0", Call(route.stop, Build("(i)", 1)));
        EXPECT_EQ("0", Call(xmlrpc_ResetAllError, Build("(i)", 1)));
        EXPECT_EQ("0", Call(xmlrpc_RobotEnable, Build("(i)", 1)));
        for (int i = 0; i < 300; ++i) Millisecond();
        const JNTS halted = Measured();
        for (int i = 0; i < 200; ++i) Millisecond();
        EXPECT_LT(Off(halted), 1e-9) << "the crawl the stop cut stays cut";
        EXPECT_EQ(TGEN_IDLE, SharedLoad(mpb.state));
        EXPECT_EQ("[0,1]", Call(xmlrpc_GetProgramState, Build("(i)", 1))) << "stopped, nothing runs";

        // The next blocking move goes to its own target and answers.
        const JNTS goal = Shifted(halted, {-1, 0, 0, 0, 0, 0});
        elapsed = 0;
        EXPECT_EQ("0", Call(xmlrpc_MoveJ, MoveJParams(goal, 50, -1)));
        EXPECT_LT(Off(goal), 0.01);
        EXPECT_LT(elapsed, 5000) << "ms";
    }
}

}  // namespace
