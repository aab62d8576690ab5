#ifndef CMDIFACE_LUARUNTIME_TESTS_LUARUNTIME_FIXTURE_H
#define CMDIFACE_LUARUNTIME_TESTS_LUARUNTIME_FIXTURE_H

// A state from InitLuaEnv over the simulated arm at rest. The built-ins'
// sleeps step the motion cycle's counters instead of sleeping, one cycle per
// millisecond, so waits run in lock-step and faster than real time.

#include <gtest/gtest.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/tests/iofault_fixture.h"

// An error text of a built-in carries the chunk's position in front.
inline bool endsWith(const std::string &text, const std::string &tail)
{
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// The numbers of a global table, up to its first nil.
inline std::vector<double> globalTableNumbers(lua_State *L, const char *name)
{
    std::vector<double> values;
    lua_getglobal(L, name);
    for (int i = 1; lua_istable(L, -1); i++) {
        lua_rawgeti(L, -1, i);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            break;
        }
        values.push_back(lua_tonumber(L, -1));
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    return values;
}

class LuaRuntimeTest : public IoCycleTest {
public:
    // Motion cycles stepped by the built-ins' sleeps since the test began.
    static long stepped() { return cycles(); }

protected:
    void SetUp() override
    {
        IoCycleTest::SetUp();
        cycles() = 0;
        onCycle() = nullptr;
        luaSetSleepFunction(steppedSleep);
        LuaCAPIErrorClear();
        L = InitLuaEnv(nullptr);
    }

    void TearDown() override
    {
        LuaClose(L);
        luaSetSleepFunction(nullptr);
    }

    // What the gates of a move ask: both safety-stop inputs closed and the
    // drives on (the records start with neither).
    static void openMoveGates()
    {
        howInputBuf.toolBoxInput[0] = 0x3;
        mcb.enabled = 1;
    }

    // Runs a chunk as a command line does; returns the error text or "".
    std::string run(const std::string &chunk)
    {
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }

    // The number a global holds after a run.
    double global(const char *name)
    {
        lua_getglobal(L, name);
        const double value = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return value;
    }

    // The numbers a chunk left in the global table r.
    std::vector<double> results() { return globalTableNumbers(L, "r"); }

    // The calling thread's result record, read as an interpreter reads it.
    static LUA_C_ERR_INFO resultRecord()
    {
        LUA_C_ERR_INFO info;
        memset(&info, 0, sizeof info);
        GetLuaCErrorInfo(&info);
        return info;
    }

    static std::atomic<long> &cycles()
    {
        static std::atomic<long> n{0};
        return n;
    }
    // Called with the cycle number before each stepped cycle.
    static std::function<void(long)> &onCycle()
    {
        static std::function<void(long)> fn;
        return fn;
    }

    static void steppedSleep(unsigned int us)
    {
        static thread_local unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) {
            const long n = ++cycles();
            if (onCycle()) onCycle()(n);
            waitIOCount();
        }
    }

    lua_State *L = nullptr;
};

#endif
