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
#include "basetools/tools_log_testhooks.h"

#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/tests/iofault_fixture.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajectory_types.h"

struct BuilderCall {
    // 'J' ptp, 'L' lin, 'C' arc, 'O' circle, 'S' spiral, 'N' new spiral,
    // 'G' jog start, 'D' DMP, 'U' uniform circle, 'B' spline block switch,
    // 'P', 'l', 'A' spline joint, linear and arc points, 'b' new-spline block
    // switch, 'Q' new-spline point, 'H' horizontal spiral switch, 'X'
    // external-axis move
    char builder;
    int mode;  // joint or linear mode; the status of a switch; synFlag
    ROBPOS pos[3];
    EXAXIS_POS exAxis[3];
    DYNAMIC dyn;
    SPEED_ACC_SCALE ova;
    float blend;  // also blendR of a new-spline point, ovl of an external-axis move
    uint8_t searchFlag;
    int line;
    // The builders' own records: a call's short initializer leaves them zero.
    SPIRAL_PARA spiral{};
    NEWSPIRAL_PARA newSpiral{};
    JOG_CMD jog{};
    double radius = 0, angvel = 0;
    uint8_t ctlPoint = 0, lastFlag = 0;
    int averageTime = 0;
    TrochoidParam trochoid{};
    uint8_t config[5]{};  // shoulder, elbow, wrist, turn mode, first turn number
    uint8_t simFlag = 0;  // of the joint, linear and arc builders
};

struct MotionRecorder {
    int calls = 0;
    BuilderCall last = {};
    int result = 0;  // answer of the builders and switches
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

// A motion queue that holds as many requests as it takes.
inline void fillMotionQueue()
{
    MOTION_REQUEST mr;
    memset(&mr, 0, sizeof mr);
    mr.mrType = MotionCmd;
    while (!jmcMqIsFull()) ASSERT_EQ(0, jmcMqAddToTail(&mr));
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
        mcb.exAxisControl.exAxisNum = 1;  // an external axis for ExtAxisMoveJ to move
        SetLuaState(0);
        PointsOffsetFlagClear();
        sleeps() = 0;
        onSleep() = nullptr;
        luaSetSleepFunction(countedSleep);
        luaMotionSetServices(&kFakes);
        luaSplineBlockForget();  // no block an earlier case left open
        L = InitLuaEnv(nullptr);
    }

    void TearDown() override
    {
        LuaClose(L);
        PointsOffsetFlagClear();  // the moves of a later case on the real builders go unshifted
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
    static int ptp(uint8_t sim, int mode, ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blend,
                   int line)
    {
        BuilderCall c = {'J', mode, {pos, {}}, {ex, {}}, dyn, ova, blend, 0, line};
        c.simFlag = sim;
        return record(c);
    }
    static int lin(uint8_t sim, int mode, ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blend,
                   uint8_t search, uint8_t shoulder, uint8_t elbow, uint8_t wrist, uint8_t turnMode, uint8_t *turns,
                   int line)
    {
        BuilderCall c = {'L', mode, {pos, {}}, {ex, {}}, dyn, ova, blend, search, line};
        const uint8_t config[5] = {shoulder, elbow, wrist, turnMode, turns[0]};
        memcpy(c.config, config, sizeof config);
        c.simFlag = sim;
        return record(c);
    }
    static int arc(uint8_t sim, ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, DYNAMIC dyn, SPEED_ACC_SCALE ova,
                   float blend, int line)
    {
        BuilderCall c = {'C', 0, {p1, p2}, {e1, e2}, dyn, ova, blend, 0, line};
        c.simFlag = sim;
        return record(c);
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
    static int spiral(ROBPOS p1, EXAXIS_POS e1, ROBPOS p2, EXAXIS_POS e2, ROBPOS p3, EXAXIS_POS e3, DYNAMIC dyn,
                      SPEED_ACC_SCALE ova, SPIRAL_PARA para, int line)
    {
        BuilderCall c = {'S', 0, {p1, p2, p3}, {e1, e2, e3}, dyn, ova, 0, 0, line};
        c.spiral = para;
        return record(c);
    }
    static int newSpiral(ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, NEWSPIRAL_PARA para, int line)
    {
        BuilderCall c = {'N', 0, {pos}, {ex}, dyn, ova, 0, 0, line};
        c.newSpiral = para;
        return record(c);
    }
    static int startJog(JOG_CMD cmd)
    {
        BuilderCall c = {};
        c.builder = 'G';
        c.jog = cmd;
        return record(c);
    }
    static int jogCycleSwitch(uint8_t flag)
    {
        recorder().jogCycle = flag;
        return 0;
    }
    static int dmp(ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, SPEED_ACC_SCALE ova, int line)
    {
        return record({'D', 0, {pos}, {ex}, dyn, ova, 0, 0, line});
    }
    static int unifCircle(ROBPOS pos, EXAXIS_POS ex, DYNAMIC dyn, double radius, double angvel, int line)
    {
        BuilderCall c = {'U', 0, {pos}, {ex}, dyn, {}, 0, 0, line};
        c.radius = radius, c.angvel = angvel;
        return record(c);
    }
    static int splineSwitch(uint8_t status, int line) { return record({'B', status, {}, {}, {}, {}, 0, 0, line}); }
    static int splinePtp(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int line, int)
    {
        return record({'P', 0, {pos}, {}, dyn, ova, 0, 0, line});
    }
    static int splineLin(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int line)
    {
        return record({'l', 0, {pos}, {}, dyn, ova, 0, 0, line});
    }
    static int splineArc(ROBPOS middle, ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int line)
    {
        return record({'A', 0, {middle, pos}, {}, dyn, ova, 0, 0, line});
    }
    static int newSplineSwitch(uint8_t status, uint8_t ctlPoint, int averageTime, int line)
    {
        BuilderCall c = {'b', status, {}, {}, {}, {}, 0, 0, line};
        c.ctlPoint = ctlPoint, c.averageTime = averageTime;
        return record(c);
    }
    static int newSplinePoint(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, uint8_t lastFlag, int line)
    {
        BuilderCall c = {'Q', 0, {pos}, {}, dyn, ova, blendR, 0, line};
        c.lastFlag = lastFlag;
        return record(c);
    }
    static int horizonSwitch(uint8_t status, TrochoidParam para, int line)
    {
        BuilderCall c = {'H', status, {}, {}, {}, {}, 0, 0, line};
        c.trochoid = para;
        return record(c);
    }
    static int exAxisMove(uint8_t synFlag, const double *pos, float ovl, int line)
    {
        BuilderCall c = {'X', synFlag, {}, {}, {}, {}, ovl, 0, line};
        for (int i = 0; i < 4; i++) c.exAxis[0].exAxisPos[i] = pos[i];
        return record(c);
    }
    // Both inverse solvers: the pose comes back with joints 77, 0, 0, ...
    static int inverse(uint8_t, ROBCARTPOS cart, ROBPOS *joints)
    {
        MotionRecorder &r = recorder();
        if (r.solverCalls < 2) r.solverIn[r.solverCalls].config = cart.config;
        r.solverCalls++;
        *joints = ROBPOS{};
        joints->j1 = 77;
        return r.solverResult;
    }
    static int inverseToolWorkPiece(uint8_t mode, ROBCARTPOS cart, int, int, ROBPOS *joints)
    {
        return inverse(mode, cart, joints);
    }
    static constexpr LuaMotionServices kFakes = {
        ptp,          lin,           arc,        circle,          solve,          jog,          point,
        spiral,       newSpiral,     startJog,   jogCycleSwitch,  dmp,            unifCircle,   splineSwitch,
        splinePtp,    splineLin,     splineArc,  newSplineSwitch, newSplinePoint, horizonSwitch, exAxisMove,
        inverse,      inverseToolWorkPiece};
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
