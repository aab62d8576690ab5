#include <string>

#include "luaruntime_fixture.h"
#include "motionctl/controller/jmcmotionctl.h"

namespace {

// One IO built-in run against the stepped arm.
struct IoCase {
    const char *name;
    const char *chunk;             // stores its result in r
    std::function<void()> setUp;   // state before the run
    std::function<void(long)> event;  // called before each stepped cycle
    const char *error;             // tail of the error text, or "" for success
    double result;                 // r after a successful run
    long minCycles, maxCycles;     // cycles the run took
};

}  // namespace

using LuaIoTest = LuaRuntimeTest;

TEST_F(LuaIoTest, BuiltinsOverTheSteppedArm)
{
    auto busyUntil = [](long cycle, int state) {
        return [cycle, state](long n) {
            if (n == cycle) mpb.state = state;
        };
    };
    auto diAt = [](long cycle, int bit) {
        return [cycle, bit](long n) {
            if (n == cycle) howInputBuf.pioInput[0] |= 1u << bit;
        };
    };
    const IoCase cases[] = {
        // Outputs: smooth 0 waits for idle or drag, smooth 1 only for queue room.
        {"idle wait ends in drag", "r = SetDO(3, 1, 0)", [] { mpb.state = TGEN_SERVICE; },
         busyUntil(40, TGEN_DRAG), "", 1, 40, 50},
        {"smooth output waits only for room", "r = SetDO(3, 1, 1)", [] { mpb.state = TGEN_SERVICE; }, nullptr, "", 1,
         0, 0},
        {"bad smooth value stops", "r = SetDO(3, 1, 2)", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        {"bad smooth value without wait", "r = SetDO(3, 1, 2, 1)", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        {"value kept in 8 bits", "r = SetDO(1, 257, 0)", nullptr, nullptr, "", 1, 0, 0},
        {"unknown output", "r = SetDO(16, 1, 0)", nullptr, nullptr, "robot errcode:75", 0, 0, 0},
        {"wrong count", "r = SetDO(1)", nullptr, nullptr, "robot errcode:3", 0, 0, 0},
        {"typed argument", "r = SetDO('x', 1, 0)", nullptr, nullptr, "number expected, got string)", 0, 0, 0},
        {"error while waiting for idle", "r = GetDI(5)", [] { mpb.state = TGEN_SERVICE; },
         [](long n) {
             if (n == 20) mcb.ioError = kxCtlIONOError;
         },
         "robot errcode:14", 0, 20, 30},
        // Inputs.
        {"no-wait read sleeps one poll", "r = GetDI(5, 1)", [] { howInputBuf.pioInput[0] = 1u << 5; }, nullptr, "", 1,
         10, 10},
        {"tool DI", "r = GetToolDI(2)", [] { howInputBuf.axlePioInput[0] = 1u << 2; }, nullptr, "", 1, 0, 0},
        {"full-scale AI in percent", "r = GetAI(0)", [] { howInputBuf.adcInput[0] = 4095; }, nullptr, "", 100, 0, 0},
        {"virtual DI", "SetVirtualDI(2, 1) r = GetVirtualDI(2)", nullptr, nullptr, "", 1, 0, 0},
        // Waits: the three time-out policies at the limit and one cycle on.
        {"time-out alarm and go on", "r = WaitDI(1, 1, 1000, 1)", nullptr, nullptr, "", -5, 1001, 1010},
        {"time-out raises", "r = WaitDI(1, 1, 1000, 0)", nullptr, nullptr, "robot errcode:76", 0, 1001, 1010},
        {"no time-out", "r = WaitDI(1, 1, 1000, 2)", nullptr, diAt(1500, 1), "", 1, 1500, 1510},
        {"input met", "r = WaitDI(1, 1, 1000, 0)", nullptr, diAt(200, 1), "", 1, 200, 210},
        {"any of several inputs", "r = WaitMultiDI(1, 12, 12, 500, 0)", nullptr, diAt(100, 3), "", 1, 100, 110},
        {"AI above threshold", "r = WaitAI(0, 0, 2000, 500, 0)",
         nullptr,
         [](long n) {
             if (n == 50) howInputBuf.adcInput[0] = 3000;
         },
         "", 1, 50, 60},
        {"wait ended by a stop", "r = WaitDI(1, 1, 0, 2)", nullptr,
         [](long n) {
             if (n == 30) jmcStop();
         },
         "robot errcode:14", 0, 30, 40},
        {"wait for an unknown input", "r = WaitDI(40, 1, 100, 0)", nullptr, nullptr, "robot errcode:75", 0, 0, 0},
        // Timed wait.
        {"timed wait", "r = WaitMs(25)", nullptr, nullptr, "", 1, 25, 26},
        {"zero time", "r = WaitMs(0)", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        {"negative time", "r = WaitMs(-5)", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        {"no number", "r = WaitMs('x')", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        // Output resets.
        {"reset without argument", "r = SetOutputResetCtlBoxDO()", nullptr, nullptr, "robot errorcode:3", 0, 0, 0},
        {"reset flag out of range", "r = SetOutputResetCtlBoxDO(2)", nullptr, nullptr, "robot errcode:4", 0, 0, 0},
        {"reset flag", "r = SetOutputResetCtlBoxDO(1)", nullptr, nullptr, "", 1, 0, 0},
    };
    for (const IoCase &c : cases) {
        TearDown();  // each case on a fresh state and fresh blocks
        SetUp();
        if (c.setUp) c.setUp();
        onCycle() = c.event;
        const std::string error = run(c.chunk);
        const long took = cycles();
        onCycle() = nullptr;
        if (*c.error == '\0') {
            EXPECT_EQ(error, "") << c.name;
            EXPECT_EQ(global("r"), c.result) << c.name;
        } else {
            EXPECT_GE(error.size(), strlen(c.error)) << c.name;
            EXPECT_EQ(error.substr(error.size() - std::min(error.size(), strlen(c.error))), c.error)
                << c.name << ": " << error;
        }
        EXPECT_GE(took, c.minCycles) << c.name;
        EXPECT_LE(took, c.maxCycles) << c.name;
    }
}

TEST_F(LuaIoTest, OutputsReachTheImageAndOnlyABadSmoothValueStops)
{
    ASSERT_EQ(run("SetDO(1, 257, 0) SetToolDO(0, 1, 0)"), "");
    EXPECT_EQ(howOutputBuf.pioOutput[0], 1u << 1);
    EXPECT_EQ(howOutputBuf.axlePioOutput[0], 1u);
    EXPECT_EQ(mcb.stopReq, 0);
    EXPECT_NE(run("SetDO(3, 1, 2, 1)"), "");
    EXPECT_EQ(mcb.stopReq, 0);
    EXPECT_NE(run("SetDO(3, 1, 2)"), "");
    EXPECT_EQ(mcb.stopReq, 1);
}

TEST_F(LuaIoTest, ReadsPrintTheirValueIntoTheResult)
{
    howInputBuf.adcInput[0] = 4095;
    ASSERT_EQ(run("GetAI(0)"), "");
    LUA_C_ERR_INFO info = resultRecord();
    EXPECT_EQ(info.flag, 2);
    EXPECT_STREQ(info.msgcontent, "100.000000");
}

// The sample that meets an IO wait decides it: a pulse that the IO cycle
// ends right after that sample still ends the wait. A wait of the same kind
// that a raise left under way, and that a stop has ended since, is not
// taken for the end of the wait that begins after the stop.
TEST_F(LuaIoTest, TheSampleThatMeetsAnIoWaitDecidesIt)
{
    auto pollDi1 = [] { return jmcWaitDI(1, 1, 1000, 0, 5); };
    howInputBuf.pioInput[0] = 1u << 1;
    bool polled = false;
    EXPECT_EQ(0, luaIoWaitPoll(luaWaitBegin(), polled, [&] {
                  const int rc = pollDi1();
                  howInputBuf.pioInput[0] = 0;  // the pulse ends
                  return rc;
              }));

    ASSERT_EQ(-1, pollDi1());  // the wait a raise leaves under way
    jmcStop();
    const uint32_t begin = luaWaitBegin();
    polled = false;
    EXPECT_EQ(-1, luaIoWaitPoll(begin, polled, pollDi1));
    EXPECT_EQ(-1, luaIoWaitPoll(begin, polled, pollDi1));
    howInputBuf.pioInput[0] = 1u << 1;
    EXPECT_EQ(0, luaIoWaitPoll(begin, polled, pollDi1));
}
