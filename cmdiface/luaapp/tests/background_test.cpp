// The background-program built-ins: slots by name, pause and delete points,
// user variables, control of the main program, the sleep and the IO through
// the background buffers.

#include <pthread.h>
#include <signal.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "basetools/myqueue_command.h"
#include "basetools/sharedword.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "cmdiface/taskmodules/jtcbackgroundlua.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "basetools/tests/live_threads.h"
#include "basetools/tests/test_paths.h"

namespace {

// Names the same file twice over: SetUp reads it below the source tree's config/root and writes it
// at this path below the test root.
const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";

// Pops g_Qinstcmd until it gives nothing more. Tests use it both to see what a call queued and to
// discard leftovers, so a second call returns just what was queued since the first.
std::vector<COMMAND_INTERACTION> drainInstant()
{
    std::vector<COMMAND_INTERACTION> taken;
    COMMAND_INTERACTION c;
    while (outQueue_Command(&g_Qinstcmd, &c) == 1) taken.push_back(c);
    return taken;
}

class LuaBackgroundTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        std::ifstream in(std::string(SourcePath("/config/root")) + kDeviceConfig, std::ios::binary);
        root.writeFile(kDeviceConfig, std::string(std::istreambuf_iterator<char>(in), {}));
        memset(bg_thread_state, 0, sizeof bg_thread_state);
        drainInstant();
    }
    void TearDown() override
    {
        // A nonempty first name byte marks a slot in use. Each such program is told to end before
        // the wait below, which could otherwise find it still running.
        for (BACKGROUND_THREAD_STATE &slot : bg_thread_state)
            if (slot.name[0] != '\0') jtcBgLuaDelete(slot.name);
        // The programs started here have no file and end on their own; the
        // table is cleared once they have, under the lock they read it by.
        EXPECT_TRUE(NoThreadLeftNamed("bglua"));
        pthread_mutex_lock(&bg_thread_name_mutex);
        memset(bg_thread_state, 0, sizeof bg_thread_state);
        pthread_mutex_unlock(&bg_thread_name_mutex);
        drainInstant();
        LuaRuntimeTest::TearDown();
    }
    static std::vector<int> states()
    {
        std::vector<int> s;
        for (const BACKGROUND_THREAD_STATE &slot : bg_thread_state) s.push_back(slot.state);
        return s;
    }
    std::string error(const std::string &chunk) { return run(chunk); }
};

// Compares the tail of the text, with the colon included, so code 4 does not match a message
// ending in "robot errcode:14".
bool refusedWith(const std::string &error, int code)
{
    return endsWith(error, "robot errcode:" + std::to_string(code));
}

TEST_F(LuaBackgroundTest, SlotsByName)
{
    // Programs without a file keep their slots running.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(run("BackgroundLuaOp('p" + std::to_string(i) + "', 1)"), "");
    // Eight programs fill the table, so a ninth name gets 159. A name already running gets 155
    // even though the table is full as well, so the two refusals stay distinct.
    EXPECT_TRUE(refusedWith(run("BackgroundLuaOp('p8', 1)"), 159));
    EXPECT_TRUE(refusedWith(run("BackgroundLuaOp('p3', 1)"), 155));
    // The steps build on each other, each starting from the state the last one left in p2.
    // Resuming while it runs gives 157, the first pause succeeds, a second gives 156, and the
    // unknown operation 5 pushes 1 but changes nothing. After resume and stop, another stop gives
    // 158. Reordering the rows changes the expected codes.
    struct Step {
        const char *chunk;
        int code;  // 0: pushes 1
        int stateAfter;
    } steps[] = {
        {"r = {BackgroundLuaOp('p2', 3)}", 157, RUNNING}, {"r = {BackgroundLuaOp('p2', 2)}", 0, PAUSED},
        {"r = {BackgroundLuaOp('p2', 2)}", 156, PAUSED},  {"r = {BackgroundLuaOp('p2', 5)}", 0, PAUSED},
        {"r = {BackgroundLuaOp('p2', 3)}", 0, RUNNING},   {"r = {BackgroundLuaOp('p2', 4)}", 0, STOPPED},
        {"r = {BackgroundLuaOp('p2', 4)}", 158, STOPPED}, {"r = {BackgroundLuaOp('none', 2)}", 156, STOPPED},
        {"r = {BackgroundLuaOp('p2')}", 3, STOPPED},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.chunk);
        const std::string e = run(s.chunk);
        if (s.code == 0) {
            EXPECT_EQ(e, "");
            EXPECT_EQ(results(), std::vector<double>{1});
        } else {
            EXPECT_TRUE(refusedWith(e, s.code)) << e;
        }
        // Names were started in order on an empty table, so p2 sits at index 2. The row for 'none'
        // checks this slot too: a refused call on another name leaves p2 alone.
        EXPECT_EQ(bg_thread_state[2].state, s.stateAfter);
    }

    ASSERT_EQ(run("r = {GetBackgroundThreadState()}"), "");
    lua_getglobal(L, "r");
    // Eight slots give a name and a state each, hence 16 flat entries, starting with the name p0.
    EXPECT_EQ(luaL_len(L, -1), 16);
    lua_rawgeti(L, -1, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "p0");
    // Takes both the string and the table off, leaving the Lua stack as it was before
    // lua_getglobal.
    lua_pop(L, 2);
    // p2 shows 0 because the steps above left it STOPPED, while the other seven still run and show
    // 1.
    EXPECT_EQ(std::string(resultRecord().msgcontent), "p0,1,p1,1,p2,0,p3,1,p4,1,p5,1,p6,1,p7,1");
}

// The name becomes paths of the background folder; a name that leads out of
// it is refused for every operation, before anything happens.
TEST_F(LuaBackgroundTest, NamesLeavingTheFolderAreRefused)
{
    // Putting "bak_" in front of the name '../x' yields exactly this path, so the file would be
    // within reach of a delete or rename that accepted the name.
    const std::string outside = std::string(BGLUAFILEPATH) + "bak_../x";
    root.writeFile(outside, "keep");
    root.writeFile("/usr/local/etc/controller/lua/x", "keep");
    // The doubled backslashes leave the escapes to Lua, which turns them into a real newline and a
    // real zero byte. Read as a C string, the last name would shrink to a plain 'x'.
    for (const char *name : {"'../x'", "'a/b'", "'..'", "'.'", "'x\\n'", "'x\\0y'"}) {
        for (int op : {1, 2, 3, 4}) {
            SCOPED_TRACE(std::string(name) + " op " + std::to_string(op));
            EXPECT_TRUE(refusedWith(run("BackgroundLuaOp(" + std::string(name) + ", " + std::to_string(op) + ")"), 4));
        }
    }
    // SetUp zeroed the table, so zero states and empty names show that the refused starts took no
    // slot.
    EXPECT_EQ(states(), std::vector<int>(8, 0));
    for (const BACKGROUND_THREAD_STATE &slot : bg_thread_state) EXPECT_EQ(slot.name[0], '\0');
    EXPECT_TRUE(std::filesystem::exists(root.path(outside)));
    EXPECT_TRUE(std::filesystem::exists(root.path("/usr/local/etc/controller/lua/x")));
}

TEST_F(LuaBackgroundTest, PauseAndDeletePoints)
{
    // The slot is filled by hand with no thread behind it, so the chunks run here play the
    // background program reaching its own pause and delete points.
    strcpy(bg_thread_state[3].name, "bg.lua");
    bg_thread_state[3].state = RUNNING;
    // On a RUNNING slot the delete point pushes 0 and keeps the name. Further down, with the slot
    // STOPPED, the same call pushes 1 and frees it.
    ASSERT_EQ(run("r = {BackgroundLuaDelete('bg.lua')}"), "");
    EXPECT_EQ(results(), std::vector<double>{0});
    EXPECT_STREQ(bg_thread_state[3].name, "bg.lua");

    // Paused: the pause point returns once the slot runs again.
    bg_thread_state[3].state = PAUSED;
    // The hook must be in place before run, which blocks while the slot is PAUSED. It resumes the
    // slot at cycle 450; the upper bound of 600 leaves the pause point up to 150 cycles to notice.
    onCycle() = [](long n) {
        if (n == 450) bg_thread_state[3].state = RUNNING;
    };
    ASSERT_EQ(run("r = {BackgroundLuaPause('bg.lua')}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_GE(stepped(), 450);
    EXPECT_LE(stepped(), 600);
    onCycle() = nullptr;
    const long before = stepped();
    // A name without a slot has nothing to wait for, so the call returns without stepping a cycle.
    ASSERT_EQ(run("BackgroundLuaPause('other.lua')"), "");
    EXPECT_EQ(stepped(), before);

    bg_thread_state[3].state = STOPPED;  // deletion asked for
    ASSERT_EQ(run("r = {BackgroundLuaDelete('bg.lua')}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_EQ(bg_thread_state[3].name[0], '\0');
    EXPECT_TRUE(refusedWith(run("BackgroundLuaDelete()"), 3));
}

TEST_F(LuaBackgroundTest, UserVariables)
{
    ASSERT_EQ(run("SetUserVal(0, 1.5) SetUserVal(127, -2) r = {GetUserVal(0), GetUserVal(127)}"), "");
    EXPECT_EQ(results(), (std::vector<double>{1.5, -2}));
    // Valid indexes are 0 to 127. 128 is the first one past the end, and 256 would become 0 if cut
    // to eight bits; variable 0 still holding 1.5 afterwards rules that out.
    for (const char *chunk : {"GetUserVal(128)", "SetUserVal(128, 1)", "SetUserVal(256, 1)", "GetUserVal(-1)"})
        EXPECT_TRUE(refusedWith(run(chunk), 4)) << chunk;
    EXPECT_EQ(jtcReadUserVar(0), 1.5f);
    EXPECT_TRUE(refusedWith(run("SetUserVal(1)"), 3));
}

TEST_F(LuaBackgroundTest, MainProgramControl)
{
    ASSERT_EQ(run("r = {MainLuaOP(1, 'prog.lua')}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_STREQ(GetFileInfo()->filename, "/usr/local/etc/controller/lua/prog.lua");
    std::vector<COMMAND_INTERACTION> queued = drainInstant();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].nType, 101);
    EXPECT_EQ(queued[0].CmdSrc, CMD_SRC_INTERNAL);
    EXPECT_STREQ(queued[0].msgcontent, "START");

    // Subfolders are allowed here, unlike in background program names, where 'a/b' is refused.
    ASSERT_EQ(run("MainLuaOP(1, 'sub/p.lua')"), "");
    EXPECT_STREQ(GetFileInfo()->filename, "/usr/local/etc/controller/lua/sub/p.lua");
    EXPECT_EQ(drainInstant().size(), 1u);

    // 'a/../../x' starts inside the folder and only then climbs out, so looking at the start of
    // the name is not enough. Refused names must neither queue a START nor replace the file name
    // set before.
    for (const char *name : {"'../../x'", "'/etc/passwd'", "''", "'a/../../x'", "'p\\n.lua'"}) {
        EXPECT_TRUE(refusedWith(run(std::string("MainLuaOP(1, ") + name + ")"), 4)) << name;
    }
    EXPECT_TRUE(drainInstant().empty());
    EXPECT_STREQ(GetFileInfo()->filename, "/usr/local/etc/controller/lua/sub/p.lua");

    // A pause holds no jog: refused while one runs, nothing left standing.
    SharedStore(mcb.jogControl.jogCycleFlag, 1);
    EXPECT_TRUE(refusedWith(run("MainLuaOP(2)"), 14));
    SharedStore(mcb.jogControl.jogCycleFlag, 0);
    EXPECT_EQ(mcb.pauseReq, 0);
    ASSERT_EQ(run("MainLuaOP(2)"), "");
    EXPECT_EQ(mcb.pauseReq, 1);
    ASSERT_EQ(run("MainLuaOP(3)"), "");
    EXPECT_EQ(mcb.pauseReq, 0);
    ASSERT_EQ(run("r = {MainLuaOP(4)}"), "");
    queued = drainInstant();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].nType, 102);
    EXPECT_EQ(queued[0].CmdSrc, CMD_SRC_INTERNAL);
    EXPECT_STREQ(queued[0].msgcontent, "STOP");
    // The unary plus hands the macro a promoted copy instead of the field itself. The length 4
    // counts "STOP" without its terminating zero.
    EXPECT_EQ(+queued[0].nMsglen, 4);
    const int head = atoi(queued[0].msghead);
    EXPECT_TRUE(head >= 0 && head <= 255);

    // An unknown operation succeeds with 1 and queues nothing, as with BackgroundLuaOp.
    ASSERT_EQ(run("r = {MainLuaOP(9)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_TRUE(drainInstant().empty());
    EXPECT_TRUE(refusedWith(run("MainLuaOP()"), 3));
    EXPECT_TRUE(refusedWith(run("MainLuaOP(1, 'a', 'b')"), 3));
}

TEST_F(LuaBackgroundTest, IoThroughTheBackgroundBuffers)
{
    // The raw reading 4095 is expected back as 100 from BGGetAI(0), and bit 2 alone makes
    // BGGetDI(2) return 1.
    howInputBuf.adcInput[0] = 4095;
    howInputBuf.pioInput[0] = 1u << 2;
    // A code above 0 is a robot error; -1 stands for Lua's own argument type error, which carries
    // no robot code and is matched by its text.
    struct Case {
        const char *chunk;
        int code;  // 0: success
        double value;
    } cases[] = {
        {"r = {BGSetDO(3, 1)}", 0, 1},       {"r = {BGSetDO(16, 1)}", 75, 0},   {"r = {BGSetDO(3, 2)}", 4, 0},
        {"r = {BGGetDI(2)}", 0, 1},          {"r = {BGGetDI(16)}", 75, 0},      {"r = {BGGetAI(0)}", 0, 100},
        {"r = {BGGetAI(2)}", 75, 0},         {"r = {BGSetAO(0, 2048)}", 0, 1},  {"r = {BGSetToolDO(8, 1)}", 75, 0},
        {"r = {BGGetToolAI(5)}", 75, 0},     {"r = {BGSetDO(3)}", 3, 0},        {"r = {BGGetDI('x')}", -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string e = run(c.chunk);
        if (c.code == 0) {
            EXPECT_EQ(e, "");
            ASSERT_EQ(results().size(), 1u);
            EXPECT_NEAR(results()[0], c.value, 1e-4);
        } else if (c.code > 0) {
            EXPECT_TRUE(refusedWith(e, c.code)) << e;
        } else {
            EXPECT_TRUE(endsWith(e, "number expected, got string)")) << e;
        }
        EXPECT_EQ(mcb.backGroundSemFlag, 0) << "the background IO flag is cleared on every way out";
    }
    // Output 3 was set by the first case and must survive the later refused calls BGSetDO(3, 2)
    // and BGSetDO(3).
    EXPECT_EQ((howOutputBuf.pioOutput[0] >> 3) & 1u, 1u);
}

// Does nothing, but has to be installed: the default action of SIGUSR1 would end the process,
// while a handled signal merely interrupts the sleep.
void onSignal(int) {}

TEST_F(LuaBackgroundTest, DelaySleepsItsTimeThroughSignals)
{
    ASSERT_EQ(run("r = {DelayMS(-5)}"), "");
    EXPECT_EQ(results(), std::vector<double>{1});
    EXPECT_EQ(stepped(), 0);
    // With the stepped sleep one millisecond is one cycle, so 20 ms adds 20 to the zero left by
    // the negative delay.
    ASSERT_EQ(run("DelayMS(20)"), "");
    EXPECT_EQ(stepped(), 20);
    EXPECT_TRUE(refusedWith(run("DelayMS()"), 3));

    // The real sleep, interrupted by signals that resume nothing by themselves.
    luaSetSleepFunction(nullptr);
    struct sigaction action, previous;
    memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    // Taken outside the lambda, where pthread_self would name the signalling thread instead of the
    // sleeping one.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread signaller([&] {
        // Twelve signals about 100 ms apart fall mostly within the 1500 ms delay. A sleep given up
        // at the first one would last roughly 100 ms and miss the lower bound below.
        for (int i = 0; i < 12 && !done; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) pthread_kill(sleeper, SIGUSR1);
        }
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string e = run("DelayMS(1500)");
    const auto took = std::chrono::steady_clock::now() - start;
    done = true;
    // The signaller is joined before the old action returns, since a late SIGUSR1 would otherwise
    // meet the previous handling.
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(e, "");
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 1500);
}

}  // namespace
