#include "cmdiface/taskmodules/jtcbackgroundlua.h"
#include "cmdiface/taskmodules/jtcbackgroundlua_testhooks.h"

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include <lua5.2/lua.hpp>

#include "basetools/tests/live_threads.h"
#include "basetools/tools_config.h"
#include "test_root.h"

namespace {

const char kConfig[] = "/usr/local/etc/controller/ex_device.config";

// Guards pauseNames, which program threads fill in testPause while a test reads it.
std::mutex namesMutex;
std::set<std::string> pauseNames;  // names the wrappers asked about

// Callers hold bg_thread_name_mutex.
int findSlotLocked(const char *name)
{
    // Returns the first match. An empty name would match a free slot, since a cleared slot holds
    // an empty string.
    for (int i = 0; i < MAX_THREADS; i++)
        if (strcmp(bg_thread_state[i].name, name) == 0) return i;
    return -1;
}

int findSlot(const char *name)
{
    pthread_mutex_lock(&bg_thread_name_mutex);
    const int i = findSlotLocked(name);
    pthread_mutex_unlock(&bg_thread_name_mutex);
    return i;
}

// A slot's name as the program threads may be changing it.
std::string slotName(int i)
{
    pthread_mutex_lock(&bg_thread_name_mutex);
    // Copied into a string while the lock is held, so the caller's value stays whole when the slot
    // is renamed later.
    const std::string name = bg_thread_state[i].name;
    pthread_mutex_unlock(&bg_thread_name_mutex);
    return name;
}

// The three functions as the wrapper relies on them.
int testPause(lua_State *L)
{
    // A bad argument raises its Lua error here, before namesMutex is taken, so the jump out cannot
    // leave it locked.
    const char *name = luaL_checkstring(L, 1);
    {
        // The inner block frees namesMutex before the wait below; a paused program would otherwise
        // block every other program and the test.
        std::lock_guard<std::mutex> lock(namesMutex);
        pauseNames.insert(name);
    }
    const int i = findSlot(name);
    // Waits only while PAUSED, so a resume and a delete both end it. After a delete the wrapper
    // goes on to BackgroundLuaDelete, which sees STOPPED.
    while (i >= 0 && __atomic_load_n(&bg_thread_state[i].state, __ATOMIC_ACQUIRE) == PAUSED)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return 0;
}

// Returns 1 to make the wrapper break out of its loop. Test and clearing share one lock, so the
// slot cannot be given to another program in between.
int testDelete(lua_State *L)
{
    const char *name = luaL_checkstring(L, 1);
    pthread_mutex_lock(&bg_thread_name_mutex);
    const int i = findSlotLocked(name);
    const bool stopped = i >= 0 && __atomic_load_n(&bg_thread_state[i].state, __ATOMIC_ACQUIRE) == STOPPED;
    // The empty name is the sign that the program has seen its stop; TearDown and the delete test
    // wait for it.
    if (stopped) bg_thread_state[i].name[0] = '\0';
    pthread_mutex_unlock(&bg_thread_name_mutex);
    lua_pushinteger(L, stopped ? 1 : 0);
    return 1;
}

int testDelay(lua_State *L)
{
    std::this_thread::sleep_for(std::chrono::milliseconds((int)luaL_checkinteger(L, 1)));
    return 0;
}

int testSetUserVar(lua_State *L)
{
    jtcWriteUserVar((int)luaL_checkinteger(L, 1), (float)luaL_checknumber(L, 2));
    return 0;
}

void hook(lua_State *L)
{
    lua_register(L, "BackgroundLuaPause", testPause);
    lua_register(L, "BackgroundLuaDelete", testDelete);
    lua_register(L, "DelayMS", testDelay);
    lua_register(L, "SetUserVar", testSetUserVar);
}

// Polls up to 400 times, 5 ms apart, so a failing condition costs at least 2 seconds.
bool eventually(const std::function<bool()> &test)
{
    for (int i = 0; i < 400; i++) {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

class BackgroundLuaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is cleared under its lock: the threads read their names
        // under it, which orders the last test's reads before this write.
        pthread_mutex_lock(&bg_thread_name_mutex);
        memset(bg_thread_state, 0, sizeof bg_thread_state);
        pthread_mutex_unlock(&bg_thread_name_mutex);
        std::string config;
        // Config keys count from 1 and slots from 0, so slot 2 is saved under BGNAME3 and
        // BGSTATE3.
        for (int n = 1; n <= 8; n++)
            config += "[BGThread" + std::to_string(n) + "Info]\nBGNAME" + std::to_string(n) + " = \nBGSTATE" +
                      std::to_string(n) + " = 0\n";
        root.writeFile(kConfig, config);
        for (int i = 0; i < USER_VAR_SIZE; i++) jtcWriteUserVar(i, 0.0f);
        jtcBgLuaSetStateHookForTest(hook);
    }
    void TearDown() override
    {
        // Every program still going is stopped and has left its loop.
        for (int i = 0; i < MAX_THREADS; i++) {
            const std::string name = slotName(i);
            const bool hasFile = std::filesystem::exists(root.path(std::string(BGLUAFILEPATH) + name));
            // Waiting makes sense only if this call stopped the program and its file exists,
            // because the name is cleared from inside the running wrapper.
            if (!name.empty() && jtcBgLuaDelete(name.c_str()) == 0 && hasFile)
                eventually([i] { return slotName(i).empty(); });
        }
        // A program whose file is missing ends on its own, maybe only after
        // this test: the next one clears the table the thread reads.
        EXPECT_TRUE(NoThreadLeftNamed("bglua"));
        // Removed only after the thread check, as a program still starting could need the hook.
        jtcBgLuaSetStateHookForTest(nullptr);
    }

    // A program that counts its passes in user variable `var`.
    void program(const std::string &name, int var)
    {
        // n is a Lua global, so it outlives each pass of the wrapper's loop: the first pass writes
        // 1, the next 2.
        root.writeFile(std::string(BGLUAFILEPATH) + name,
                       "n = (n or 0) + 1\nSetUserVar(" + std::to_string(var) + ", n)\n");
    }

    std::string saved(const char *key) const
    {
        int line = 0;
        char value[256] = "";
        // Tells a missing key apart from one that is saved with an empty value.
        if (ConfigFindEntry(kConfig, nullptr, key, &line, value) != 0) return "<none>";
        return value;
    }

    static bool counting(int var)
    {
        // Asks for a rise of more than 2, so one late write from a pass already under way is not
        // taken for a running program.
        const float before = jtcReadUserVar(var);
        return eventually([&] { return jtcReadUserVar(var) > before + 2; });
    }

    TestRoot root;
};

TEST_F(BackgroundLuaTest, SlotRules)
{
    // Programs whose files are missing: the slots stay RUNNING.
    for (int i = 0; i < 8; i++) EXPECT_EQ(jtcBgLuaCreat(("p" + std::to_string(i)).c_str()), 0);
    // A ninth name finds all eight slots running and gets -2; a name already running gets -1.
    EXPECT_EQ(jtcBgLuaCreat("p8"), -2);
    EXPECT_EQ(jtcBgLuaCreat("p3"), -1);
    for (const char *name : {"", "../x", "a/b", ".."}) EXPECT_EQ(jtcBgLuaCreat(name), -1) << name;

    struct Step {
        int (*call)(const char *);
        const char *name;
        int result;
        ThreadState after;
    };
    // The rows build on each other: each starts in the state the row before left. A refused call
    // must leave both the slot and the saved state as they were.
    const Step steps[] = {
        {jtcBgLuaResume, "p2", -1, RUNNING}, {jtcBgLuaPause, "p2", 0, PAUSED},  {jtcBgLuaPause, "p2", -1, PAUSED},
        {jtcBgLuaResume, "p2", 0, RUNNING},  {jtcBgLuaDelete, "p2", 0, STOPPED}, {jtcBgLuaDelete, "p2", -1, STOPPED},
        {jtcBgLuaPause, "p2", -1, STOPPED},  {jtcBgLuaPause, "none", -1, STOPPED},
    };
    for (const Step &s : steps) {
        EXPECT_EQ(s.call(s.name), s.result) << s.name;
        EXPECT_EQ(bg_thread_state[2].state, s.after);
        // States are saved in float form, so PAUSED, which is 2, reads back as 2.000000.
        EXPECT_EQ(saved("BGSTATE3"), std::to_string((int)s.after) + ".000000");
    }
    uint8_t states[8];
    ASSERT_EQ(jtcGetAllThreadState(states, 8), 0);
    EXPECT_EQ(states[2], 0);
    EXPECT_EQ(states[3], 1);
    // A count smaller than the eight slots is refused.
    EXPECT_EQ(jtcGetAllThreadState(states, 7), -1);

    // The stopped slot is taken by the next start, under any name.
    EXPECT_EQ(jtcBgLuaCreat("fresh"), 0);
    EXPECT_EQ(slotName(2), "fresh");
    EXPECT_EQ(saved("BGNAME3"), "fresh");
}

TEST_F(BackgroundLuaTest, PauseResumeAndDeleteReachTheRunningProgram)
{
    program("count.lua", 5);
    ASSERT_EQ(jtcBgLuaCreat("count.lua"), 0);
    EXPECT_TRUE(counting(5));
    ASSERT_EQ(jtcBgLuaPause("count.lua"), 0);
    // A pause takes hold only at the head of the loop, so the pass under way gets time to finish
    // before the count is noted.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    const float held = jtcReadUserVar(5);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(jtcReadUserVar(5), held);
    ASSERT_EQ(jtcBgLuaResume("count.lua"), 0);
    EXPECT_TRUE(counting(5));

    // A delete of the paused program ends its loop and removes the wrapper.
    ASSERT_EQ(jtcBgLuaPause("count.lua"), 0);
    ASSERT_EQ(jtcBgLuaDelete("count.lua"), 0);
    EXPECT_TRUE(eventually([] { return slotName(0).empty(); }));
    EXPECT_FALSE(std::filesystem::exists(root.path(std::string(BGLUAFILEPATH) + "bak_count.lua")));
}

TEST_F(BackgroundLuaTest, RestartRunsSavedSlotsInTheirState)
{
    program("run.lua", 1);
    program("held.lua", 2);
    program("x", 3);
    // Slot by slot: running, paused, a name with a path in it, and stopped. Only the first may
    // count after the restart; the third is refused and ends up STOPPED.
    root.writeFile(kConfig, "[BGThread1Info]\nBGNAME1 = run.lua\nBGSTATE1 = 1.000000\n"
                            "[BGThread2Info]\nBGNAME2 = held.lua\nBGSTATE2 = 2.000000\n"
                            "[BGThread3Info]\nBGNAME3 = ../backgroundlua/x\nBGSTATE3 = 1.000000\n"
                            "[BGThread4Info]\nBGNAME4 = gone.lua\nBGSTATE4 = 0.000000\n");
    ASSERT_EQ(jtcThreadInfoInit(), 0);
    EXPECT_TRUE(counting(1));
    // Variable 1 is already counting here, so the extra 50 ms gives a wrongly started held.lua
    // time to show itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(jtcReadUserVar(2), 0.0f);
    EXPECT_EQ(bg_thread_state[1].state, PAUSED);
    EXPECT_EQ(bg_thread_state[2].state, STOPPED);
    EXPECT_EQ(jtcReadUserVar(3), 0.0f);
    EXPECT_EQ(slotName(3), "gone.lua");
    EXPECT_EQ(bg_thread_state[3].state, STOPPED);
    ASSERT_EQ(jtcBgLuaResume("held.lua"), 0);
    EXPECT_TRUE(counting(2));
}

TEST_F(BackgroundLuaTest, NamesNeedingEscapesReachTheProgramUnchanged)
{
    // The name holds a quote, a backslash before a t, and a real tab. Pasted unescaped into a Lua
    // string, the quote would end it early and the backslash pair would become a tab.
    const std::string name = "q\"uo\\te\tx.lua";
    char head[4096];
    // Fixes the exact text for a plain name. Pause comes before delete, so a program deleted while
    // paused stops in the same pass.
    jtcBgLuaWrapperHead("plain.lua", head, sizeof head);
    EXPECT_STREQ(head,
                 "while(1) do\nBackgroundLuaPause(\"plain.lua\")\nlocal lua_stop = BackgroundLuaDelete(\"plain.lua\")\n"
                 "if(lua_stop == 1) then\nbreak\nend\n");

    program(name, 7);
    ASSERT_EQ(jtcBgLuaCreat(name.c_str()), 0);
    EXPECT_TRUE(counting(7));
    const std::string wrapper = root.path(std::string(BGLUAFILEPATH) + "bak_" + name);
    // The wrapper compiles as a chunk of its own.
    lua_State *L = luaL_newstate();
    // Loading only compiles the chunk, so this bare state needs none of the hook's functions.
    EXPECT_EQ(luaL_loadfile(L, wrapper.c_str()), LUA_OK) << lua_tostring(L, -1);
    lua_close(L);
    // The program is still running and may be adding names.
    std::lock_guard<std::mutex> lock(namesMutex);
    EXPECT_EQ(pauseNames.count(name), 1u);
}

TEST_F(BackgroundLuaTest, UserVariablesOutsideTheTableAreRefused)
{
    struct Case {
        int index;
        int writeResult;
        float readBack;
    };
    // Indexes 0 and 127 are the ends of the table. One step beyond either, the write returns -1
    // and the read gives 0.
    const Case cases[] = {{-1, -1, 0.0f}, {0, 0, 1.5f}, {127, 0, 1.5f}, {128, -1, 0.0f}};
    for (const Case &c : cases) {
        EXPECT_EQ(jtcWriteUserVar(c.index, 1.5f), c.writeResult) << c.index;
        EXPECT_EQ(jtcReadUserVar(c.index), c.readBack) << c.index;
    }
    float values[USER_VAR_SIZE];
    // Bytes of 0xff make each float a NaN, so the check after the refused call shows that
    // values[0] was not written.
    memset(values, 0xff, sizeof values);
    EXPECT_EQ(jtcGetAllUserVar(values, 127), -1);
    EXPECT_TRUE(std::isnan(values[0]));
    ASSERT_EQ(jtcGetAllUserVar(values, USER_VAR_SIZE), 0);
    EXPECT_EQ(values[0], 1.5f);
    EXPECT_EQ(values[127], 1.5f);
    // SetUp zeroed this entry and the cases wrote only 0 and 127.
    EXPECT_EQ(values[1], 0.0f);
}

}  // namespace
