/*
 * Exercises what happens around a running Lua program: stopping it from another thread, nested
 * files, the auxiliary thread and the utility functions. Stop tests run a chunk on a
 * ProgramThread, wait until markRunning() reports that its loop has begun, request the stop and
 * join before looking at the outcome. Auxiliary thread tests close the state first, since closing
 * also ends that thread, and then read its call error and the reply ring. File tests write small
 * Lua files below the fixture's root and load them from there.
 */
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "basetools/ringbuffer.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "luaruntime_fixture.h"

extern ring_buffer_t g_send_ring_buffer;

namespace {

// Runs a chunk on its own thread, as the program interpreter does; with
// close set it also closes the state there, as the interpreter does.
struct ProgramThread {
    // The lambda fills ok and message on the new thread, so the owner may read them after join()
    // and not before. join() must be called before the object goes away, because destroying a
    // joinable std::thread terminates the process.
    ProgramThread(lua_State *L, const std::string &chunk, bool close = false)
        : thread([this, L, chunk, close] {
              // A chunk that fails to load is not run; either failure leaves its message on top of
              // the stack.
              ok = luaL_loadstring(L, chunk.c_str()) == LUA_OK && lua_pcall(L, 0, 0, 0) == LUA_OK;
              if (!ok) message = lua_tostring(L, -1);
              // Clears the stack after the message has been copied, since the pointer from
              // lua_tostring() belongs to the Lua state.
              lua_settop(L, 0);
              if (close) LuaClose(L);
          })
    {
    }
    void join() { thread.join(); }
    bool ok = false;
    std::string message;
    // Declared last so that ok and message are initialized before the thread starts and writes to
    // them.
    std::thread thread;
};

}  // namespace

class LuaStopTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        luaSetSleepFunction(nullptr);  // real time: the stop comes from another thread
    }
};

namespace {

// Counted by the programs below as each of their loops begins, so the stop
// comes while they loop.
std::atomic<int> g_loopsEntered{0};

// Registered as a Lua function; it returns no values to the chunk.
int markRunning(lua_State *)
{
    g_loopsEntered++;
    return 0;
}

// Polls once per millisecond for about ten seconds at most. A timeout is reported but does not end
// the test, so the caller still goes on to stop and join its thread.
void waitForLoops(int count)
{
    for (int i = 0; i < 10000 && g_loopsEntered.load() < count; i++) usleep(1000);
    EXPECT_GE(g_loopsEntered.load(), count);
}

}  // namespace

// Each program hides its loop in a different place: plain code, pcall, single and nested
// coroutines, or a sort comparison. The stop has to get through all of them, including the pcall
// loops that catch an error and carry on.
TEST_F(LuaStopTest, HookFromAnotherThreadEndsTheProgram)
{
    // markRunning comes where the endless loop begins: in the coroutines the
    // stop arrives while the coroutine runs, not its main thread.
    const char *programs[] = {
        "started = 1 markRunning() while true do end",
        "started = 1 markRunning() while true do pcall(function() local x = 1 end) end",
        "started = 1 local co = coroutine.create(function() markRunning() while true do end end) "
        "coroutine.resume(co)",
        "started = 1 coroutine.wrap(function() markRunning() while true do end end)()",
        // Nested: the outer coroutine waits in resume while the inner loops.
        "started = 1 coroutine.wrap(function() "
        "coroutine.resume(coroutine.create(function() markRunning() while true do end end)) end)()",
        // The stopped coroutine catches its error and goes on, and the main
        // thread resumes it again and again.
        "started = 1 local co = coroutine.create(function() markRunning() "
        "while true do pcall(function() while true do end end) end end) "
        "while true do pcall(coroutine.resume, co) end",
        // A new coroutine for each turn: those made after the stop too.
        "started = 1 coroutine.wrap(function() markRunning() "
        "while true do coroutine.wrap(function() for i = 1, 1000 do end end)() end end)()",
        // Looping where a coroutine cannot yield: inside a sort's comparison.
        "started = 1 coroutine.wrap(function() "
        "table.sort({3, 2, 1}, function(a, b) markRunning() while true do end end) end)()",
    };
    for (const char *program : programs) {
        // Cleared so that the value 1 checked below comes from this program.
        lua_pushnil(L);
        lua_setglobal(L, "started");
        lua_register(L, "markRunning", markRunning);
        // Reset before the thread exists; a later reset could wipe out its markRunning() call.
        g_loopsEntered = 0;
        ProgramThread p(L, program);
        waitForLoops(1);
        forceStopParentLua(L);
        // The state belongs to the program's thread until this returns; global() below uses it
        // from this one.
        p.join();
        EXPECT_FALSE(p.ok) << program;
        EXPECT_FALSE(p.message.empty()) << program;
        EXPECT_EQ(global("started"), 1) << program;
        // Each program gets a new state, so a stop requested for one cannot reach the next. That
        // is also why markRunning is registered inside the loop.
        LuaClose(L);
        L = InitLuaEnv(L);
    }
}

// Compares the results with the library's own instead of fixed texts. In the first chunk 1 + 2 is
// yielded as 3, the resume with 5 returns 10, and a third resume fails because the coroutine is
// dead. In the second, f(4) gives 4 and f(6) gives 6 and 'end', joined as "4 6 end".
TEST_F(LuaStopTest, CoroutinesAnswerAsTheLibrarysOwn)
{
    // Each chunk leaves a text in r; a state with the bare libraries is the
    // reference.
    const char *chunks[] = {
        "local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end) "
        "local r1 = {coroutine.resume(co, 1, 2)} local r2 = {coroutine.resume(co, 5)} "
        "local r3 = {coroutine.resume(co)} "
        "r = table.concat({tostring(r1[1]), r1[2], tostring(r2[1]), r2[2], tostring(r3[1]), r3[2], "
        "coroutine.status(co)}, ' ')",
        "local f = coroutine.wrap(function(a) local b = coroutine.yield(a) return b, 'end' end) "
        "r = table.concat({f(4), f(6)}, ' ')",
        "local ok, e = pcall(coroutine.wrap(function() error('boom') end)) r = tostring(ok) .. ' ' .. e",
        "local ok, e = pcall(coroutine.wrap(function() error({}) end)) r = tostring(ok) .. ' ' .. type(e)",
        "local ok, e = coroutine.resume(coroutine.create(function() error('inner') end)) "
        "r = tostring(ok) .. ' ' .. e",
        "local ok, e = pcall(coroutine.resume, 5) r = e",
        "local ok, e = pcall(coroutine.wrap, 5) r = e",
        "local ok, e = pcall(function() return coroutine.resume() end) r = e",
        "local co, main = coroutine.running() local inner "
        "coroutine.wrap(function() inner = select(2, coroutine.running()) end)() "
        "r = tostring(main) .. ' ' .. tostring(inner) .. ' ' .. tostring(coroutine.resume(co))",
        "local f = coroutine.wrap(function() end) f() local ok, e = pcall(f) r = e",
    };
    lua_State *bare = luaL_newstate();
    luaL_openlibs(bare);
    for (const char *chunk : chunks) {
        std::string got[2];
        lua_State *states[2] = {L, bare};
        for (int i = 0; i < 2; i++) {
            // Both states load the same source text, so the position in front of an error message
            // is the same in both.
            ASSERT_EQ(luaL_loadstring(states[i], chunk), LUA_OK) << chunk;
            ASSERT_EQ(lua_pcall(states[i], 0, 0, 0), LUA_OK) << chunk << ": " << lua_tostring(states[i], -1);
            lua_getglobal(states[i], "r");
            // A missing r becomes "(none)", since a std::string must not be built from a null
            // pointer.
            got[i] = lua_tostring(states[i], -1) ? lua_tostring(states[i], -1) : "(none)";
            lua_settop(states[i], 0);
        }
        EXPECT_EQ(got[0], got[1]) << chunk;
    }
    lua_close(bare);
}

TEST_F(LuaStopTest, ProgramInWaitMsEndsWhenTheWaitReturns)
{
    // The wait is far longer than the test should take, so the program can end in time just by
    // being stopped. The loop below holds the stop back until the wait has really begun.
    ProgramThread p(L, "WaitMs(100000) after = 1");
    while (__atomic_load_n(&mcb.waitIOCounter.waitTimeFlag, __ATOMIC_ACQUIRE) == 0) usleep(1000);
    // The stop is requested before the wait is ended. In the other order the program could return
    // from WaitMs() and set after before the stop reached it.
    forceStopParentLua(L);
    jmcStop();  // the task manager's stop ends the counted wait
    p.join();
    EXPECT_FALSE(p.ok);
    // after was not set, and global() reads nil as 0.
    EXPECT_EQ(global("after"), 0);
}

using LuaNestedFileTest = LuaRuntimeTest;

// The main program enters outer.lua at layer 1 with id 7, which enters inner.lua at layer 2 with
// id 9. Inner sees 2, 12, 9; once it has ended, outer sees its own layer and id again.
TEST_F(LuaNestedFileTest, LayerRowAndIdFollowTheNestedCalls)
{
    const std::string inner = root.path("/tmp/inner.lua");
    const std::string outer = root.path("/tmp/outer.lua");
    root.writeFile("/tmp/inner.lua", "seen = {GetDofileState()}\nDofileEnd()\n");
    root.writeFile("/tmp/outer.lua", "NewDofile('" + inner + "', 2, 9)\nafterInner = {GetDofileState()}\nDofileEnd()\n");
    lua_register(L, "GetDofileState", [](lua_State *S) {
        lua_pushnumber(S, GetDofileLayer());
        lua_pushnumber(S, GetDofileRow());
        lua_pushnumber(S, GetDofileID());
        return 3;
    });
    std::string main;
    for (int line = 1; line < 12; line++) main += "\n";
    main += "NewDofile('" + outer + "', 1, 7)\n";
    ASSERT_EQ(run(main), "");
    ASSERT_EQ(run("return 0"), "");

    const struct {
        const char *table;
        double layer, row, id;
    } expected[] = {{"seen", 2, 12, 9}, {"afterInner", 1, 12, 7}};
    for (const auto &e : expected) {
        lua_getglobal(L, e.table);
        // Each push moves the table one place down, so it is at -1, -2 and -3 in turn, which is
        // why the index is -i. Afterwards layer, row and id are at -3, -2 and -1.
        for (int i = 1; i <= 3; i++) lua_rawgeti(L, -i, i);
        EXPECT_EQ(lua_tonumber(L, -3), e.layer) << e.table;
        EXPECT_EQ(lua_tonumber(L, -2), e.row) << e.table;
        EXPECT_EQ(lua_tonumber(L, -1), e.id) << e.table;
        lua_settop(L, 0);
    }
    EXPECT_EQ(GetDofileLayer(), 0);
    EXPECT_EQ(GetDofileRow(), 0);
    EXPECT_EQ(GetDofileID(), 0);

    // At layer 0 the end of a file changes nothing.
    SetDofileRow(5);
    ASSERT_EQ(run("DofileEnd()"), "");
    EXPECT_EQ(GetDofileLayer(), 0);
    EXPECT_EQ(GetDofileRow(), 5);
    // The row is set without a Lua state, so it is put back by hand for the tests that follow.
    SetDofileRow(0);
}

TEST_F(LuaNestedFileTest, MissingOrUnloadableFileEndsTheProgram)
{
    EXPECT_EQ(run("NewDofile(nil, 1, 3)"), "[string \"NewDofile(nil, 1, 3)\"]:1: robot errcode:4");
    const std::string error = run("NewDofile('" + root.path("/tmp/none.lua") + "', 1, 3)");
    EXPECT_NE(error.find("none.lua"), std::string::npos) << error;
    // A file that does not load cannot reach its DofileEnd(), so layer and row are reset here.
    SetDofileLayer(0);
    SetDofileRow(0);
}

// Auxiliary threads run in real time, so the stepped sleep is switched off. The reply ring and the
// call error are shared by the whole process and are reset for each test.
class LuaAuxThreadTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        luaSetSleepFunction(nullptr);
        ring_buffer_init(&g_send_ring_buffer);
        jciSetAuxThreadCallError(0);
    }
    // Closes the state and checks that no auxiliary thread is left. L becomes null so that
    // TearDown() does not come here a second time.
    void closeState()
    {
        LuaClose(L);
        L = nullptr;
        EXPECT_EQ(GetAuxThreadState(), 0);
    }
    void TearDown() override
    {
        if (L != nullptr) closeState();
        LuaRuntimeTest::TearDown();
    }
};

// The thread stores 3 + 4 = 7 in slot 2 and sets flag to 1; the program waits for that, reads the
// slot and sets flag to 2, which releases the thread.
TEST_F(LuaAuxThreadTest, RunsBesideTheProgramAndSharesGlobalsAndSlots)
{
    // Both sides spin without a sleep: only the hand-over lets them meet.
    ASSERT_EQ(run("flag = 0\n"
                  "NewAuxThread(function(a, b) SetSysNumber(2, a + b) flag = 1 "
                  "while flag ~= 2 do end end, {3, 4})\n"
                  "while flag ~= 1 do end\n"
                  "sum = GetSysNumber(2)\n"
                  "flag = 2\n"),
              "");
    closeState();
    // Starts at 9 so that a 0 afterwards must have been written by the getter.
    uint8_t error = 9;
    jciGetAuxThreadCallError(&error);
    EXPECT_EQ(error, 0);
}

TEST_F(LuaAuxThreadTest, SecondThreadIsRefusedAndTheFirstGoesOn)
{
    // The error of the second NewAuxThread() ends this chunk, but the first thread goes on polling
    // done in the same state.
    const std::string error = run("NewAuxThread(function() while done ~= 1 do sleep_ms(1) end end, {})\n"
                                  "NewAuxThread(function() end, {})\n");
    EXPECT_NE(error.find("cannot create new thread"), std::string::npos) << error;
    EXPECT_EQ(GetAuxThreadState(), 1);
    // Lets the first thread leave its loop, so that closing the state finds it finished or about
    // to finish.
    ASSERT_EQ(run("done = 1"), "");
    closeState();
}

TEST_F(LuaAuxThreadTest, ErrorRecordGoesToTheReplyRingAndSetsTheCallError)
{
    lua_register(L, "Fail", [](lua_State *S) { return luaRaiseErrorRecord(S, 101); });
    ASSERT_EQ(run("NewAuxThread(function()\n\nFail() end, {})\n"), "");
    // Closing first makes sure the thread has ended and its reply is in the ring before it is
    // taken out.
    closeState();
    COMMAND_INTERACTION reply;
    ASSERT_TRUE(take_reply_cmd(&reply));
    EXPECT_EQ(reply.CmdSrc, 2);
    EXPECT_EQ(reply.nType, FBK_CMD_LUAERROR);
    EXPECT_STREQ(reply.msgcontent, "101,3");
    uint8_t error = 0;
    jciGetAuxThreadCallError(&error);
    EXPECT_EQ(error, 1);
}

TEST_F(LuaAuxThreadTest, PlainErrorOnlySetsTheCallError)
{
    // SetDO() with one argument raises an error text without an error record, so nothing goes to
    // the reply ring.
    ASSERT_EQ(run("NewAuxThread(function() SetDO(1) end, {})"), "");
    closeState();
    EXPECT_TRUE(ring_buffer_is_empty(&g_send_ring_buffer));
    uint8_t error = 0;
    jciGetAuxThreadCallError(&error);
    EXPECT_EQ(error, 1);
}

TEST_F(LuaAuxThreadTest, StopEndsProgramAndAuxiliaryThread)
{
    const char *programs[] = {
        "NewAuxThread(function() markRunning() while true do end end, {}) markRunning() while true do end",
        // Both loop inside coroutines.
        "NewAuxThread(function() coroutine.wrap(function() markRunning() while true do end end)() end, {}) "
        "coroutine.resume(coroutine.create(function() markRunning() while true do end end))",
    };
    for (const char *program : programs) {
        // The previous round's program closed its state, so a new one is needed.
        if (L == nullptr) L = InitLuaEnv(nullptr);
        jciSetAuxThreadCallError(0);
        lua_register(L, "markRunning", markRunning);
        g_loopsEntered = 0;
        ProgramThread p(L, program, true);
        // Waits for two loops, one in the program and one in the auxiliary thread, so both are
        // running when the stops come.
        waitForLoops(2);
        forceStopChildLua();
        forceStopParentLua(L);
        p.join();
        // The state was closed on the program's thread; a null L keeps TearDown() from closing it
        // again.
        L = nullptr;
        EXPECT_FALSE(p.ok) << program;
        EXPECT_EQ(GetAuxThreadState(), 0) << program;
        uint8_t error = 0;
        jciGetAuxThreadCallError(&error);
        // Being stopped counts as a call error for the auxiliary thread.
        EXPECT_EQ(error, 1) << program;
    }
}

using LuaUtilityTest = LuaRuntimeTest;

// Joining the pieces with '|' makes empty ones visible: 'a,,b' gives a, an empty piece and b, so
// "a||b". With ';,' as separator just the ';' splits, and the comma stays in the text.
TEST_F(LuaUtilityTest, StrSplitKeepsEmptyPiecesAndUsesTheFirstSeparatorCharacter)
{
    const struct {
        const char *call;
        const char *joined;
    } cases[] = {
        {"str_split('a,,b', ',')", "a||b"},
        {"str_split('a;b,c', ';,')", "a|b,c"},
        {"str_split('abc', ',')", "abc"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(run(std::string("r = table.concat(") + c.call + ", '|')"), "") << c.call;
        lua_getglobal(L, "r");
        EXPECT_STREQ(lua_tostring(L, -1), c.joined) << c.call;
        lua_pop(L, 1);
    }
    EXPECT_EQ(run("str_split('a')"), "[string \"str_split('a')\"]:1: robot errcode:3");
}

TEST_F(LuaUtilityTest, SystemSlotsLiveAsLongAsTheirState)
{
    // Slot numbers run from 1 to 26: 27 and 0 are refused with code 4, while 1 and 26 are used
    // below.
    EXPECT_EQ(run("SetSysNumber(27, 1)"), "[string \"SetSysNumber(27, 1)\"]:1: robot errcode:4");
    EXPECT_EQ(run("SetSysString(0, 'x')"), "[string \"SetSysString(0, 'x')\"]:1: robot errcode:4");
    ASSERT_EQ(run("SetSysNumber(1, 5) SetSysString(26, 'abc')"), "");
    ASSERT_EQ(run("n = GetSysNumber(1) s = GetSysString(26)"), "");
    EXPECT_EQ(global("n"), 5);
    lua_getglobal(L, "s");
    EXPECT_STREQ(lua_tostring(L, -1), "abc");
    lua_pop(L, 1);
    // Reading a slot that was not set is an error, not a zero.
    EXPECT_NE(run("GetSysNumber(3)").find("bad argument"), std::string::npos);

    // A new command line runs in a new state and sees no slots.
    LuaClose(L);
    L = InitLuaEnv(L);
    EXPECT_NE(run("GetSysNumber(1)").find("bad argument"), std::string::npos);
}

TEST_F(LuaUtilityTest, SleepMsSleepsNothingForANegativeOrEndlessTime)
{
    // The arguments are a negative number, a NaN and minus infinity. Each call still returns 1,
    // and the cycle count checked after the loop covers all three.
    for (const char *call : {"sleep_ms(-5)", "sleep_ms(0/0)", "sleep_ms(-1/0)"}) {
        ASSERT_EQ(run(std::string("r = ") + call), "") << call;
        EXPECT_EQ(global("r"), 1) << call;
    }
    EXPECT_EQ(cycles(), 0);
    ASSERT_EQ(run("sleep_ms(3)"), "");
    EXPECT_EQ(cycles(), 3);
}

TEST_F(LuaUtilityTest, ReadNumberFromTableNeedsATable)
{
    ASSERT_EQ(run("system_var = {1.5, 2.5} other = 3"), "");
    float value = 0;
    // The index counts from 1 as in Lua, so 2 picks 2.5. A successful read leaves the stack as it
    // was.
    EXPECT_EQ(ReadNumberFromTable(L, "system_var", 2, &value), 0);
    EXPECT_FLOAT_EQ(value, 2.5f);
    EXPECT_EQ(lua_gettop(L), 0);
    EXPECT_EQ(ReadNumberFromTable(L, "other", 1, &value), -1);
    // Clears the stack whatever the refused read left on it.
    lua_settop(L, 0);
}

// In the full case the second input name is cut to 29 characters, and 'extra' is ignored because
// RTDE_OUTPUT_NUM is 1. A count without its table gives an empty name, and a file that does not
// load gives all zeros.
TEST_F(LuaUtilityTest, LuaFileLoadReadsTheDeclaredSettings)
{
    const struct {
        const char *what;
        const char *content;
        RTDE_FILE_SETTINGS want;
    } cases[] = {
        {"full", "RTDE_MODE = 2 RTDE_PERIOD = 8 RTDE_INPUT_NUM = 2 RTDE_OUTPUT_NUM = 1\n"
                 "RTDE_INPUT = {'speed', 'a_name_longer_than_thirty_characters'} RTDE_OUTPUT = {'pose', 'extra'}",
         {2, 8, 2, 1, {"speed", "a_name_longer_than_thirty_cha"}, {"pose"}}},
        // The run stops at the error; what was set before it counts.
        {"run error", "RTDE_MODE = 1 error('x') RTDE_PERIOD = 4", {1, 0, 0, 0, {}, {}}},
        {"count without table", "RTDE_INPUT_NUM = 1", {0, 0, 1, 0, {""}, {}}},
        {"load error", "RTDE_MODE = = 1", {}},
    };
    for (const auto &c : cases) {
        root.writeFile("/tmp/rtde.lua", c.content);
        RTDE_FILE_SETTINGS got;
        // Filled with a nonzero pattern, so a field that LuaFileLoad() does not set would fail the
        // comparison.
        memset(&got, 0x5a, sizeof got);
        // The result is 1 in every case, also for a file that fails, so callers cannot tell a load
        // error from it; the same 1 is left on the stack.
        EXPECT_EQ(LuaFileLoad(L, root.path("/tmp/rtde.lua").c_str(), &got), 1) << c.what;
        EXPECT_EQ(lua_tonumber(L, -1), 1) << c.what;
        lua_settop(L, 0);
        EXPECT_EQ(got.mode, c.want.mode) << c.what;
        EXPECT_EQ(got.period, c.want.period) << c.what;
        EXPECT_EQ(got.inputNum, c.want.inputNum) << c.what;
        EXPECT_EQ(got.outputNum, c.want.outputNum) << c.what;
        for (int i = 0; i < 2; ++i) {
            EXPECT_STREQ(got.inputNames[i], c.want.inputNames[i]) << c.what << " input " << i;
            EXPECT_STREQ(got.outputNames[i], c.want.outputNames[i]) << c.what << " output " << i;
        }
        // The file's settings are globals of L and would carry over: the run error case expects
        // period 0, not the 8 of the full case.
        ASSERT_EQ(run("RTDE_MODE = nil RTDE_PERIOD = nil RTDE_INPUT_NUM = nil RTDE_OUTPUT_NUM = nil "
                      "RTDE_INPUT = nil RTDE_OUTPUT = nil"),
                  "");
    }
}

TEST_F(LuaUtilityTest, ThreadLuaProcRunsTheNamedFunctionOfAFile)
{
    const std::string mark = root.path("/tmp/mark.txt");
    root.writeFile("/tmp/aux.lua", "function work() local f = io.open('" + mark +
                                       "', 'w') f:write('ran') f:close() end");
    const struct {
        const char *what;
        std::string file;
        const char *function;
        int result;
        const char *mark;
    } cases[] = {
        {"runs", root.path("/tmp/aux.lua"), "work", 0, "ran"},
        {"missing file", root.path("/tmp/none.lua"), "work", -1, ""},
        {"missing function", root.path("/tmp/aux.lua"), "none", -1, ""},
    };
    for (const auto &c : cases) {
        // Removes the mark of an earlier case, so that "ran" can come just from this run.
        std::remove(mark.c_str());
        // The new state has no libraries open, yet work() needs io, so ThreadLuaProc() has to
        // provide them. It takes the file name and the function name from the stack, in that
        // order.
        lua_State *state = luaL_newstate();
        lua_pushstring(state, c.file.c_str());
        lua_pushstring(state, c.function);
        EXPECT_EQ(ThreadLuaProc(state), c.result) << c.what;
        EXPECT_EQ(root.readFile("/tmp/mark.txt"), c.mark) << c.what;
    }
}

TEST(LuaTimerHelpers, DeleteTimerAndEmptySignalHandler)
{
    timer_t timer;
    sigevent ev;
    memset(&ev, 0, sizeof ev);
    // No signal or thread is started on expiry, and the timer is not armed either; it exists just
    // to be deleted.
    ev.sigev_notify = SIGEV_NONE;
    ASSERT_EQ(timer_create(CLOCK_MONOTONIC, &ev, &timer), 0);
    EXPECT_EQ(deleteTimer(timer), 0);
    EXPECT_EQ(deleteTimer(timer), 1);

    // The handler takes the signal and does nothing.
    struct sigaction act, old;
    memset(&act, 0, sizeof act);
    act.sa_handler = tg_pos_record;
    ASSERT_EQ(sigaction(SIGUSR2, &act, &old), 0);
    // The default action of SIGUSR2 ends the process, so coming back from raise() shows that the
    // handler took the signal.
    EXPECT_EQ(raise(SIGUSR2), 0);
    // Restores the earlier handling for the tests that follow in this process.
    sigaction(SIGUSR2, &old, nullptr);
}
