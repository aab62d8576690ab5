#ifndef CMDIFACE_LUAMOTION_TESTS_LUAMOTION_FIXTURE_H
#define CMDIFACE_LUAMOTION_TESTS_LUAMOTION_FIXTURE_H

// A Lua state over the motion blocks at rest, with the drives enabled, no
// safety stop, and recording stand-ins of the four move builders and the
// joint solver: each call is captured and answers with a scripted result.
// Sleeps of the bindings are counted instead of slept; a hook runs at each.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "basetools/tools_log.h"

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/tests/iofault_fixture.h"

struct BuilderCall {
    char builder;  // 'J' ptp, 'L' lin, 'C' arc, 'O' circle
    int mode;      // joint or linear mode
    ROBPOS pos[2];
    EXAXIS_POS exAxis[2];
    DYNAMIC dyn;
    SPEED_ACC_SCALE ova;
    float blend;
    uint8_t searchFlag;
    int line;
};

struct MotionRecorder {
    int calls = 0;
    BuilderCall last = {};
    int result = 0;  // answer of the builders
    int solverCalls = 0;
    ROBPOS solverIn[2] = {};
    int solverResult = 0;
    uint8_t jogCycle = 0;
    std::function<void()> onIssue;  // runs inside each builder call
};

inline MotionRecorder &recorder()
{
    static MotionRecorder r;
    return r;
}

class LuaMotionTest : public IoCycleTest {
protected:
    void SetUp() override
    {
        IoCycleTest::SetUp();
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        LogModuleResetForTest(0);  // log lines go to files under this test's root
        recorder() = MotionRecorder();
        howInputBuf.toolBoxInput[0] = 0x3;  // both safety-stop inputs closed
        mcb.enabled = 1;
        SetLuaState(0);
        PointsOffsetFlagClear();
        sleeps() = 0;
        onSleep() = nullptr;
        luaSetSleepFunction(countedSleep);
        luaMotionSetServices(&kFakes);
        L = InitLuaEnv(nullptr);
    }

    void TearDown() override
    {
        LuaClose(L);
        luaMotionSetServices(nullptr);
        luaSetSleepFunction(nullptr);
    }

    // Runs a chunk; returns the error message, or "" and leaves the results
    // on the stack.
    std::string run(const std::string &chunk)
    {
        lua_settop(L, 0);
        if (luaL_loadstring(L, chunk.c_str()) != LUA_OK || lua_pcall(L, 0, LUA_MULTRET, 0) != LUA_OK) {
            std::string message = lua_tostring(L, -1);
            lua_settop(L, 0);
            return message;
        }
        return "";
    }

    // The robot code of a run: the digits after the last colon, -1000 for
    // a success, -2000 for an error without a robot code.
    int code(const std::string &chunk)
    {
        const std::string message = run(chunk);
        if (message.empty()) return -1000;
        if (message.find("robot errcode:") == std::string::npos) return -2000;
        return atoi(message.c_str() + message.rfind(':') + 1);
    }

    // The single number a successful chunk returned.
    double result(const std::string &chunk)
    {
        const std::string message = run(chunk);
        EXPECT_EQ("", message);
        return lua_tonumber(L, -1);
    }

    // Every log line written so far.
    std::string loggedText()
    {
        LogWriterCycle();
        std::string text;
        for (const auto &e : std::filesystem::directory_iterator(root.path("/usr/local/etc/controller/rblog/"))) {
            std::ifstream in(e.path());
            text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        return text;
    }

    // A fresh state and fresh blocks inside one test.
    void restart()
    {
        TearDown();
        SetUp();
    }

    static long &sleeps()
    {
        static long n = 0;
        return n;
    }
    static std::function<void(long)> &onSleep()
    {
        static std::function<void(long)> fn;
        return fn;
    }
    static unsigned &lastSleepUs()
    {
        static unsigned us = 0;
        return us;
    }
    static void countedSleep(unsigned int us)
    {
        lastSleepUs() = us;
        const long n = ++sleeps();
        if (onSleep()) onSleep()(n);
    }

    static const BuilderCall &last() { return recorder().last; }

    lua_State *L = nullptr;

private:
    static int record(BuilderCall c)
    {
        recorder().calls++;
        recorder().last = c;
        if (recorder().onIssue) recorder().onIssue();
        return recorder().result;
    }
    static int ptp(uint8_t, int mode, ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blend,
                   int line)
    {
        return record({'J', mode, {pos, {}}, {ex, {}}, dyn, ova, blend, 0, line});
    }
    static int lin(uint8_t, int mode, ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blend,
                   uint8_t search, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t *, int line)
    {
        return record({'L', mode, {pos, {}}, {ex, {}}, dyn, ova, blend, search, line});
    }
    static int arc(uint8_t, ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, DYNAMIC dyn, SPEED_ACC_SCALE ova,
                   float blend, int line)
    {
        return record({'C', 0, {p1, p2}, {e1, e2}, dyn, ova, blend, 0, line});
    }
    static int circle(ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, ROBPOS, EXAXIS_POS, DYNAMIC dyn,
                      SPEED_ACC_SCALE ova, int line)
    {
        return record({'O', 0, {p1, p2}, {e1, e2}, dyn, ova, 0, 0, line});
    }
    // Marks the solved joints with 77 so that a refresh shows.
    static int solve(ROBPOS pos, EXAXIS_POS, ROBPOS *back)
    {
        MotionRecorder &r = recorder();
        if (r.solverCalls < 2) r.solverIn[r.solverCalls] = pos;
        r.solverCalls++;
        *back = pos;
        back->j1 = 77;
        return r.solverResult;
    }
    static int jog(uint8_t *flag)
    {
        *flag = recorder().jogCycle;
        return 0;
    }
    // Points "P1" and "P2" exist; every other name is unknown.
    static int point(const char *name, ROBOT_TEACHING_POINT *tp)
    {
        if (strcmp(name, "P1") != 0 && strcmp(name, "P2") != 0 && strcmp(name, "5") != 0) return -1;
        const double k = name[1] == '2' ? 100 : 0;
        const ROBOT_TEACHING_POINT p = {{400, k, 300, 180, 0, 0}, {1, 2, 3, 4, 5, 6}, 0, 0, 25, 35, {1, 2, 3, 4}};
        *tp = p;
        return 0;
    }
    static constexpr LuaMotionServices kFakes = {ptp, lin, arc, circle, solve, jog, point};
};

// Lua argument lists.
inline std::string joined(std::initializer_list<std::string> parts)
{
    std::string s;
    for (const std::string &p : parts) s += (s.empty() ? "" : ",") + p;
    return s;
}

inline std::string numbers(int n, double value = 0)
{
    std::string s;
    for (int i = 0; i < n; i++) s += (i ? "," : "") + std::to_string(value);
    return s;
}

#endif
