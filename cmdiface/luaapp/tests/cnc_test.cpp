// The CNC built-ins against the device HAL's CNC link and a stand-in bridge
// on private queues.

#include <string.h>

#include <filesystem>
#include <string>

#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/jdevCNCDrv_testhooks.h"
#include "exthal/tests/cncbridge_sim.h"
#include "peridrv/jdevopenlua.h"

namespace {

// Runs the CNC Lua calls against the link code while a simulated bridge plays the machine. State
// frames go in through Feed, which posts one and steps the link once; control frames come back out
// through bridge.Take. Connected has to come before a setter is expected to work, because a
// freshly reset link makes it fail with 165. The wait tests measure time with stepped(), and
// onCycle lets them act in the middle of a wait. Stop flags would outlive a test, so set-up and
// tear-down both clear them.
class LuaCncTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        ASSERT_TRUE(bridge.ok());
        CncLinkResetForTest();
        SetCNCChuckType(0);
        exDeviceIPC_data_start();
        jciSetStopState(0);
        jciSetLuaStopFlag(0);
    }
    void TearDown() override
    {
        // The hook is removed before the flags are cleared, so a callback left by the test cannot
        // raise one of them again.
        onCycle() = nullptr;
        jciSetStopState(0);
        jciSetLuaStopFlag(0);
        LuaRuntimeTest::TearDown();
    }
    void Feed(FOCAS_SYS_STATE s)
    {
        bridge.Post(CncBridgeSim::Seal(s));
        exDeviceIPC_data_step();
    }
    FOCAS_SYS_STATE State(int16_t com, int16_t run = 0)
    {
        FOCAS_SYS_STATE s = CncBridgeSim::Frame(com, run);
        return s;
    }
    // The link connected, with its first frame packed (manufacturer 1).
    void Connected(FOCAS_SYS_STATE s)
    {
        focasFramePack();
        Feed(s);
        FOCAS_CTRL f;
        // Drains the control frames sent while connecting, so that a later Take yields what the
        // chunk under test sent.
        while (bridge.Take(&f)) {
        }
    }
    CncBridgeSim bridge;
};

TEST_F(LuaCncTest, BeforeTheFirstFrameGettersReadZeroAndSettersRefuse)
{
    Feed(State(0, 1));  // copied by the link, read back only with manufacturer 1
    EXPECT_EQ(run("r = {CNCGetRunningState()}"), "");
    EXPECT_EQ(results(), std::vector<double>{0});
    EXPECT_EQ(run("r = {CNCGetStatus()}"), "");
    EXPECT_EQ(results(), std::vector<double>(9, 0));
    // The reset drops the frame fed above, so the setter meets a link that has received none.
    CncLinkResetForTest();
    exDeviceIPC_data_start();
    EXPECT_NE(run("CNCWorkStart()").find("robot errcode:165"), std::string::npos);
}

TEST_F(LuaCncTest, StatusAndGetters)
{
    FOCAS_SYS_STATE s = State(-8);
    s.CNC_type[0] = ' ';
    s.CNC_type[1] = 'M';
    s.run_state = 1;
    s.door_state = 1;
    Connected(s);
    EXPECT_EQ(run("r = {CNCGetStatus()}"), "");
    // The communication state -8 comes back as the byte 248 (256 - 8), and the two type characters
    // as their codes 32 and 77.
    EXPECT_EQ(results(), (std::vector<double>{1, 248, 32, 77, 1, 0, 0, 1, 0}));
    for (const char *getter : {"CNCGetRunningState", "CNCGetEmergencyState", "CNCGetWarningState",
                               "CNCGetDoorState", "CNCGetChuckState"}) {
        // With communication state -8 the single getters fail with 165 although CNCGetStatus still
        // answers. A surplus argument is reported as 3 even then, so the count is checked before
        // the link.
        EXPECT_NE(run(std::string(getter) + "()").find("robot errcode:165"), std::string::npos) << getter;
        EXPECT_NE(run(std::string(getter) + "(1)").find("robot errcode:3"), std::string::npos) << getter;
    }
    s.com_state = 0;
    s.alarm_state = 1;
    s.axis4_state = 1;
    s.emergency_state = -1;
    Feed(s);
    EXPECT_EQ(run("r = {CNCGetRunningState(), CNCGetEmergencyState(), CNCGetWarningState(), "
                  "CNCGetDoorState(), CNCGetChuckState()}"),
              "");
    // Unlike the communication state in CNCGetStatus, the emergency state keeps its sign: -1 stays
    // -1.
    EXPECT_EQ(results(), (std::vector<double>{1, -1, 1, 1, 1}));
}

TEST_F(LuaCncTest, EachSetterSendsItsField)
{
    Connected(State(0));
    struct Case {
        const char *call;
        // A pointer to member lets one loop check a different control field for each call.
        int16_t FOCAS_CTRL::*field;
        int16_t value;
    } cases[] = {
        {"CNCWorkStart", &FOCAS_CTRL::run, 1},       {"CNCWorkStop", &FOCAS_CTRL::run, 0},
        {"CNCDoorOpen", &FOCAS_CTRL::door, 1},       {"CNCDoorClose", &FOCAS_CTRL::door, 0},
        {"CNCChuckFastening", &FOCAS_CTRL::axis4, 101}, {"CNCChuckOpen", &FOCAS_CTRL::axis4, 100},
        {"CNCSetEmergencyOn", &FOCAS_CTRL::emergency, 0}, {"CNCSetEmergencyOff", &FOCAS_CTRL::emergency, 1},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(run(std::string("r = {") + c.call + "()}"), "") << c.call;
        EXPECT_EQ(results(), std::vector<double>{1}) << c.call;
        FOCAS_CTRL f, last;
        bool got = false;
        // More than one frame may be queued by now; the newest one decides.
        while (bridge.Take(&f)) {
            last = f;
            got = true;
        }
        ASSERT_TRUE(got) << c.call;
        EXPECT_EQ(last.*c.field, c.value) << c.call;
        EXPECT_NE(run(std::string(c.call) + "(1)").find("robot errcode:3"), std::string::npos) << c.call;
    }
}

TEST_F(LuaCncTest, WaitArgumentsAndTimeouts)
{
    Connected(State(0));
    for (const char *args : {"2, 1000, 0", "1, 0, 0", "1, -2, 0", "1, 1000, 2"}) {
        EXPECT_NE(run(std::string("CNCWaitChuckState(") + args + ")").find("robot errcode:4"), std::string::npos)
            << args;
    }
    EXPECT_NE(run("CNCWaitRunningState(1, 1000)").find("robot errcode:3"), std::string::npos);
    long before = stepped();
    EXPECT_EQ(run("r = {CNCWaitRunningState(1, 400, 1)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    // Measured waits are multiples of 500 cycles: a limit of 400 ends after 500, and a limit of
    // 1000 after 1500, so a limit that falls on a step takes one more. The last argument picks the
    // outcome of a timeout: 1 returns normally, 0 raises 166.
    EXPECT_EQ(stepped() - before, 500);
    before = stepped();
    EXPECT_NE(run("CNCWaitRunningState(1, 1000, 0)").find("robot errcode:166"), std::string::npos);
    EXPECT_EQ(stepped() - before, 1500);
    // The state reached ends the wait at its next read.
    Feed(State(0, 1));
    before = stepped();
    EXPECT_EQ(run("r = {CNCWaitRunningState(1, 1000, 0)}"), "");
    EXPECT_EQ(stepped() - before, 0);
}

TEST_F(LuaCncTest, BothStopSourcesEndAnEndlessWait)
{
    Connected(State(0));
    for (int source = 0; source < 2; ++source) {
        // A flag left from the first pass would end the second wait at once.
        jciSetStopState(0);
        jciSetLuaStopFlag(0);
        long start = stepped();
        onCycle() = [start, source](long n) {
            if (n - start == 1200) {
                if (source == 0) jciSetStopState(1);
                else jciSetLuaStopFlag(1);
            }
        };
        EXPECT_EQ(run("r = {CNCWaitRunningState(1, -1, 0)}"), "") << source;
        EXPECT_EQ(results(), std::vector<double>{1}) << source;
        // The stop raised at cycle 1200 is noticed at 1500, the next multiple of 500, and the call
        // then returns 1 without an error.
        EXPECT_EQ(stepped() - start, 1500) << source;
    }
}

}  // namespace
