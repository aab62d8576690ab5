// The common Lua-bridged handler, through the real rows of the motion and
// state methods, with a recording stub in place of each built-in.

#include <sched.h>
#include <string.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "basetools/checkedbuild.h"
#include "xmlrpc_fixture.h"

namespace {

int PushNumbers(lua_State *L, std::initializer_list<double> values)
{
    for (double v : values) lua_pushnumber(L, v);
    return (int)values.size();
}

int Raise(lua_State *L, const char *text) { return luaL_error(L, "%s", text); }

}  // namespace

using XmlrpcLuaCallTest = XmlrpcHandlerTest;

// Whole targets of a move: joints, pose and external axes.
#define J6 "(dddddd)"
#define P6 "(dddddd)"
#define E4 "(dddd)"
#define JOINTS 1.0, 2.0, 3.0, 4.0, 5.0, 6.0
#define POSE 10.0, 11.0, 12.0, 13.0, 14.0, 15.0
#define AXES 0.5, 0.6, 0.7, 0.8

// Arguments reach the Lua function in the row's order; arrays become tables
// of their full capacity (missing elements 0, extra ones ignored), or
// separate numbers where the row says so. A move's joints and pose come
// whole; its external axes and offset keep the zero fill.
TEST_F(XmlrpcLuaCallTest, PushesArgumentsInRowOrderWithZeroFilledTables)
{
    struct Case {
        const char *name;
        const char *lua;
        xmlrpc_method2 handler;
        std::function<xmlrpc_value *()> build;
        const char *expected;
    };
    const Case cases[] = {
        {"MoveJ, 3 offsets", "MoveJ", xmlrpc_MoveJ,
         [&] { return params("(" J6 P6 "iiddd" E4 "di(ddd))", JOINTS, POSE, 1, 2, 30.0, 40.0, 50.0, AXES, -1.0, 2,
                             1.0, 2.0, 3.0); },
         "{1,2,3,4,5,6} {10,11,12,13,14,15} 1 2 30 40 50 {0.5,0.6,0.7,0.8} -1 2 {1,2,3,0,0,0}"},
        {"MoveJ, 8 offsets", "MoveJ", xmlrpc_MoveJ,
         [&] { return params("(" J6 P6 "iiddd" E4 "di(dddddddd))", JOINTS, POSE, 0, 0, 1.0, 1.0, 1.0, AXES, 0.0, 0,
                             1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0); },
         "{1,2,3,4,5,6} {10,11,12,13,14,15} 0 0 1 1 1 {0.5,0.6,0.7,0.8} 0 0 {1,2,3,4,5,6}"},
        {"MoveC motion values as numbers", "MoveC", xmlrpc_MoveC,
         [&] { return params("(" J6 P6 "(dddd)" E4 "i()" J6 P6 "(dddd)" E4 "i()dd)", JOINTS, POSE, 3.0, 4.0, 30.0, 40.0,
                             AXES, 0, JOINTS, POSE, 1.0, 2.0, 5.0, 6.0, AXES, 1, 100.0, -1.0); },
         "{1,2,3,4,5,6} {10,11,12,13,14,15} 3 4 30 40 {0.5,0.6,0.7,0.8} 0 {0,0,0,0,0,0} {1,2,3,4,5,6} "
         "{10,11,12,13,14,15} 1 2 5 6 {0.5,0.6,0.7,0.8} 1 {0,0,0,0,0,0} 100 -1"},
        {"NewSpiral parameters after the offset", "NewSpiral", xmlrpc_NewSpiral,
         [&] { return params("(" J6 P6 "iidd" E4 "di()(dddddd))", JOINTS, POSE, 1, 2, 3.0, 4.0, AXES, 5.0, 0, 1.0,
                             2.0, 3.0, 4.0, 5.0, 6.0); },
         "{1,2,3,4,5,6} {10,11,12,13,14,15} 1 2 3 4 {0.5,0.6,0.7,0.8} 5 0 {0,0,0,0,0,0} 1 2 3 4 5 6"},
        {"ServoJ id as unsigned", "ServoJ", xmlrpc_ServoJ,
         [&] { return params("(" J6 E4 "dddddi)", JOINTS, AXES, 2.0, 3.0, 4.0, 5.0, 6.0, -1); },
         "{1,2,3,4,5,6} {0.5,0.6,0.7,0.8} 2 3 4 5 6 4.29497e+09"},
        {"ServoJ without external axes", "ServoJ", xmlrpc_ServoJ,
         [&] { return params("(" J6 "()dddddi)", JOINTS, 2.0, 3.0, 4.0, 5.0, 6.0, 0); },
         "{1,2,3,4,5,6} {0,0,0,0} 2 3 4 5 6 0"},
        {"MoveJ, two external axes", "MoveJ", xmlrpc_MoveJ,
         [&] { return params("(" J6 P6 "iiddd(dd)di())", JOINTS, POSE, 0, 0, 1.0, 1.0, 1.0, 0.5, 0.6, -1.0, 0); },
         "{1,2,3,4,5,6} {10,11,12,13,14,15} 0 0 1 1 1 {0.5,0.6,0,0} -1 0 {0,0,0,0,0,0}"},
        {"GetInverseKin pose of four as numbers", "GetInverseKin", xmlrpc_GetInverseKin,
         [&] { return params("(i(dddd)i)", 0, 400.0, 10.0, 300.0, 180.0, 2); }, "0 400 10 300 180 0 0 2"},
        {"GetInverseKinRef reference of three", "GetInverseKinRef", xmlrpc_GetInverseKinRef,
         [&] { return params("(i(dddddd)(ddd))", 1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 9.0); },
         "1 {1,2,3,4,5,6} {7,8,9,0,0,0}"},
        {"GetForwardKin joints as numbers", "GetForwardKin", xmlrpc_GetForwardKin,
         [&] { return params("((dd))", 10.0, 20.0); }, "10 20 0 0 0 0"},
        {"GetRobotTeachingPoint name", "GetRobotTeachingPoint", xmlrpc_GetRobotTeachingPoint,
         [&] { return params("(s)", "P1"); }, "\"P1\""},
        {"GetSystemClock ignores parameters", "GetSystemClock", xmlrpc_GetSystemClock,
         [&] { return params("(i)", 5); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        stub(c.lua);
        Stub().calls = 0;
        call(c.handler, c.build());
        EXPECT_EQ(1, Stub().calls);
        EXPECT_EQ(c.expected, args());
    }
}

// Values are answered in the order the Lua function returned them, read
// with the reader the row names.
TEST_F(XmlrpcLuaCallTest, AnswersResultsInReturnOrder)
{
    struct Case {
        const char *lua;
        xmlrpc_method2 handler;
        const char *format;
        std::function<int(lua_State *)> act;
        const char *expected;
    };
    const Case cases[] = {
        {"GetActualJointPosDegree", xmlrpc_GetActualJointPosDegree, "(i)",
         [](lua_State *L) { return PushNumbers(L, {1, 2, 3, 4, 5, 6}); }, "[0,1d,2d,3d,4d,5d,6d]"},
        {"GetRobotErrorCode", xmlrpc_GetRobotErrorCode, "()",
         [](lua_State *L) { return PushNumbers(L, {3.7, -2.9}); }, "[0,3,-2]"},
        {"GetDefaultTransVel", xmlrpc_GetDefaultTransVel, "()",
         [](lua_State *L) { return PushNumbers(L, {30.6}); }, "[0,30d]"},
        {"GetActualTCPNum", xmlrpc_GetActualTCPNum, "(i)",
         [](lua_State *L) { lua_pushstring(L, "tool"); return 1; }, "[0,0]"},
        {"GetInverseKinHasSolution", xmlrpc_GetInverseKinHasSolution, "(i()())",
         [](lua_State *L) { return PushNumbers(L, {1}); }, "[0,true]"},
        {"GetInverseKinHasSolution", xmlrpc_GetInverseKinHasSolution, "(i()())",
         [](lua_State *L) { return PushNumbers(L, {0}); }, "[0,false]"},
        {"GetInverseKinRef", xmlrpc_GetInverseKinRef, "(i()())",
         [](lua_State *L) {
             lua_createtable(L, 6, 0);
             for (int k = 1; k <= 6; ++k) {
                 lua_pushnumber(L, k * 10);
                 lua_rawseti(L, -2, k);
             }
             return 1;
         },
         "[0,10d,20d,30d,40d,50d,60d]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        stub(c.lua);
        Stub().act = c.act;
        xmlrpc_value *p = strcmp(c.format, "(i)") == 0 ? params(c.format, 1)
                          : strcmp(c.format, "()") == 0 ? params(c.format)
                                                        : params(c.format, 0);
        EXPECT_EQ(c.expected, call(c.handler, p));
    }
}

// Every call runs in a state of its own with the standard libraries open,
// whether the call opens it or the helper opened it ahead: nothing one call
// leaves in its globals or registry reaches the next, and a call may use
// far more memory than a state starts with.
TEST_F(XmlrpcLuaCallTest, EachCallGetsAnUnusedStateWithTheLibraries)
{
    static int s_key;
    stub("GetActualJointPosDegree");
    int leftovers = 0, withoutLibraries = 0, wrongTexts = 0, calls = 0;
    Stub().act = [&](lua_State *L) {
        // Every third call outgrows what a state starts with: a text of
        // 100 000 bytes and a table of 20 000 entries, built and checked.
        if (++calls % 3 == 0) {
            luaL_dostring(L, "local t = {} for k = 1, 20000 do t[k] = k end "
                             "big = string.rep('ab', 50000) .. #t");
            lua_getglobal(L, "big");
            size_t len = 0;
            const char *text = lua_tolstring(L, -1, &len);
            if (text == nullptr || len != 100005 || strcmp(text + 100000, "20000") != 0) ++wrongTexts;
            lua_pushnil(L);
            lua_setglobal(L, "big");
        }
        lua_getglobal(L, "left");
        lua_rawgetp(L, LUA_REGISTRYINDEX, &s_key);
        if (!lua_isnil(L, -1) || !lua_isnil(L, -2)) ++leftovers;
        lua_getglobal(L, "string");
        if (!lua_istable(L, -1)) ++withoutLibraries;
        lua_settop(L, 0);
        lua_pushboolean(L, 1);
        lua_setglobal(L, "left");
        lua_pushboolean(L, 1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, &s_key);
        return PushNumbers(L, {1, 2, 3, 4, 5, 6});
    };
    const struct {
        const char *name;
        bool helper;
    } modes[] = {{"each call opens its state", false}, {"the helper opens them", true}};
    for (const auto &mode : modes) {
        SCOPED_TRACE(mode.name);
        if (mode.helper) XmlrpcLuaStatesStart();
        for (int k = 0; k < 50; ++k)
            EXPECT_EQ("[0,1d,2d,3d,4d,5d,6d]", call(xmlrpc_GetActualJointPosDegree, params("(i)", 1)));
        if (mode.helper) XmlrpcLuaStatesStop();
        EXPECT_EQ(0, leftovers);
        EXPECT_EQ(0, withoutLibraries);
        EXPECT_EQ(0, wrongTexts);
        EXPECT_EQ(50, Stub().calls);
        Stub().calls = 0;
    }
    // Once the helper has stopped, calls open their own states again.
    EXPECT_EQ("[0,1d,2d,3d,4d,5d,6d]", call(xmlrpc_GetActualJointPosDegree, params("(i)", 1)));
}

namespace {

// The helper's thread id, or 0 before it has its name.
pid_t HelperTid()
{
    for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        if (name == "XmlrpcLuaState") return (pid_t)std::stoi(task.path().filename().string());
    }
    return 0;
}

}  // namespace

// The server's end joins the helper, and a process ends only once each of
// its threads has run again: with the CPU it runs on kept busy by threads
// of ordinary priority, the helper still stops within a bound each time,
// whatever it was doing. Under the idle policy it ran only when a CPU had
// nothing else to do, and the stop waited up to seconds.
TEST_F(XmlrpcLuaCallTest, TheStateHelperStopsInBoundedTimeWhileItsCpuIsBusy)
{
    cpu_set_t mine;
    ASSERT_EQ(0, sched_getaffinity(0, sizeof mine, &mine));
    if (CPU_COUNT(&mine) < 2) GTEST_SKIP() << "needs a CPU for the helper and one for the calls";
    int helperCpu = -1;
    for (int c = CPU_SETSIZE - 1; c >= 0 && helperCpu < 0; --c)
        if (CPU_ISSET(c, &mine)) helperCpu = c;
    cpu_set_t helperSet, callerSet = mine;
    CPU_ZERO(&helperSet);
    CPU_SET(helperCpu, &helperSet);
    CPU_CLR(helperCpu, &callerSet);
    ASSERT_EQ(0, sched_setaffinity(0, sizeof callerSet, &callerSet));

    // Busy threads of ordinary priority on the helper's CPU.
    std::atomic<bool> spin{true};
    std::vector<std::thread> hogs;
    for (int k = 0; k < 4; ++k) {
        hogs.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof helperSet, &helperSet);
            while (spin.load(std::memory_order_relaxed)) {
            }
        });
    }
    stub("GetActualJointPosDegree");
    Stub().act = [](lua_State *L) { return PushNumbers(L, {1, 2, 3, 4, 5, 6}); };
    double longestStopMs = 0;
    for (int round = 0; round < 5; ++round) {
        XmlrpcLuaStatesStart();
        pid_t helper = HelperTid();
        for (int k = 0; k < 5000 && helper == 0; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            helper = HelperTid();
        }
        if (helper == 0) {
            ADD_FAILURE() << "the helper never took its name";
            XmlrpcLuaStatesStop();
            break;
        }
        EXPECT_EQ(0, sched_setaffinity(helper, sizeof helperSet, &helperSet));
        // Each call hands its state back: the helper has closes and opens to do.
        for (int k = 0; k < 40; ++k)
            EXPECT_EQ("[0,1d,2d,3d,4d,5d,6d]", call(xmlrpc_GetActualJointPosDegree, params("(i)", 1)));
        const auto begin = std::chrono::steady_clock::now();
        XmlrpcLuaStatesStop();
        const double stopMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        if (stopMs > longestStopMs) longestStopMs = stopMs;
    }
    spin = false;
    for (auto &hog : hogs) hog.join();
    sched_setaffinity(0, sizeof mine, &mine);
    // The helper's due share of its CPU ends a stop in milliseconds; the
    // bound leaves room for a loaded machine.
    EXPECT_LT(longestStopMs, 100.0);
}

TEST_F(XmlrpcLuaCallTest, TeachingPointIsTwentyValuesAsText)
{
    stub("GetRobotTeachingPoint");
    Stub().act = [](lua_State *L) {
        lua_createtable(L, 20, 0);
        for (int k = 1; k <= 20; ++k) {
            lua_pushnumber(L, k == 13 ? 1.0 : k * 0.5);
            lua_rawseti(L, -2, k);
        }
        return 1;
    };
    EXPECT_EQ("[0,\"0.500000,1.000000,1.500000,2.000000,2.500000,3.000000,3.500000,4.000000,4.500000,5.000000,"
              "5.500000,6.000000,1.000000,7.000000,7.500000,8.000000,8.500000,9.000000,9.500000,10.000000\"]",
              call(xmlrpc_GetRobotTeachingPoint, params("(s)", "P1")));
}

// The code of a failed call, by the row's error rule, with every value
// place present behind it.
TEST_F(XmlrpcLuaCallTest, ErrorRulesGiveTheCodeAndZeros)
{
    std::string zeroPoint = "0.000000";
    for (int k = 1; k < 20; ++k) zeroPoint += ",0.000000";
    struct Case {
        const char *lua;
        xmlrpc_method2 handler;
        const char *format;
        std::function<int(lua_State *)> act;
        std::string expected;
    };
    const Case cases[] = {
        {"MoveJ", xmlrpc_MoveJ, "move", [](lua_State *L) { return Raise(L, "robot errcode:14"); }, "14"},
        {"MoveJ", xmlrpc_MoveJ, "move", [](lua_State *L) { return Raise(L, "robot errorcode:3"); }, "3"},
        {"MoveJ", xmlrpc_MoveJ, "move", [](lua_State *L) { return Raise(L, "no code here"); }, "0"},
        {"MoveJ", xmlrpc_MoveJ, "move", [](lua_State *L) { lua_newtable(L); return lua_error(L); }, "-1"},
        {"MoveJ", xmlrpc_MoveJ, "move", [](lua_State *L) { return PushNumbers(L, {-1}); }, "0"},
        {"GetActualTCPPose", xmlrpc_GetActualTCPPose, "(i)",
         [](lua_State *L) { return Raise(L, "robot errcode:14"); }, "[14,0d,0d,0d,0d,0d,0d]"},
        {"GetSysVarValue", xmlrpc_GetSysVarValue, "(i)", [](lua_State *L) { return Raise(L, "robot errcode:4"); },
         "[4,0d]"},
        {"GetRobotMotionDone", xmlrpc_GetRobotMotionDone, "()",
         [](lua_State *L) { return Raise(L, "robot errcode:14"); }, "[-1,0]"},
        {"GetInverseKin", xmlrpc_GetInverseKin, "(i()i)", [](lua_State *L) { return Raise(L, "robot errcode:112"); },
         "[112,0d,0d,0d,0d,0d,0d]"},
        {"GetInverseKinRef", xmlrpc_GetInverseKinRef, "(i()())", [](lua_State *L) { return PushNumbers(L, {5}); },
         "[-1,0d,0d,0d,0d,0d,0d]"},
        {"GetRobotTeachingPoint", xmlrpc_GetRobotTeachingPoint, "(s)",
         [](lua_State *L) { return Raise(L, "robot errcode:143"); }, "[143,\"" + zeroPoint + "\"]"},
        {"GetRobotTeachingPoint", xmlrpc_GetRobotTeachingPoint, "(s)",
         [](lua_State *L) { return Raise(L, "database could not be opened"); }, "[143,\"" + zeroPoint + "\"]"},
        {"GetRobotTeachingPoint", xmlrpc_GetRobotTeachingPoint, "(s)", [](lua_State *L) { return PushNumbers(L, {1}); },
         "[-1,\"" + zeroPoint + "\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.expected);
        stub(c.lua);
        Stub().act = c.act;
        xmlrpc_value *p = nullptr;
        if (strcmp(c.format, "move") == 0)
            p = params("(" J6 P6 "iiddd" E4 "di())", JOINTS, POSE, 0, 0, 1.0, 1.0, 1.0, AXES, 0.0, 0);
        else if (strcmp(c.format, "(i)") == 0)
            p = params(c.format, 0);
        else if (strcmp(c.format, "()") == 0)
            p = params(c.format);
        else if (strcmp(c.format, "(s)") == 0)
            p = params(c.format, "P9");
        else if (strcmp(c.format, "(i()i)") == 0)
            p = params(c.format, 0, 0);
        else
            p = params(c.format, 0);
        EXPECT_EQ(c.expected, call(c.handler, p));
    }
    EXPECT_NE(std::string::npos, logText().find("xmlrpc GetRobotMotionDone:robot errcode:14"));
}

TEST_F(XmlrpcLuaCallTest, TextResultRuleAnswersTheErrorText)
{
    const XmlrpcLuaRow row = {"GetSDKVersion", "GetSDKVersion", "", 1, "s", XMLRPC_ERR_FIXED_TEXT, false, false, 0,
                              XMLRPC_SPECIAL_NONE};
    stub("GetSDKVersion");
    Stub().act = [](lua_State *L) { return Raise(L, "no version"); };
    xmlrpc_value *reply = XmlrpcLuaCall(&env, params("()"), row);
    ASSERT_FALSE(env.fault_occurred);
    EXPECT_EQ("[-1,\"no version\"]", ValueText(reply));
    xmlrpc_DECREF(reply);
    Stub().act = [](lua_State *L) { lua_pushstring(L, "V1.2"); return 1; };
    reply = XmlrpcLuaCall(&env, params("()"), row);
    EXPECT_EQ("[0,\"V1.2\"]", ValueText(reply));
    xmlrpc_DECREF(reply);
}

// A call that does not match the row's format ends with a fault and the
// Lua function is never run.
TEST_F(XmlrpcLuaCallTest, DecodingFaultsRunNothing)
{
    stub("MoveJ");
    SetLogLevel(LOG_DEBUG);
    struct Case {
        const char *name;
        std::function<xmlrpc_value *()> build;
    };
    const Case cases[] = {
        {"int where a double is due",
         [&] { return params("(()()iiidd()di())", 0, 0, 1, 1.0, 1.0, 0.0, 0); }},
        {"int element in the offset", [&] { return params("(()()iiddd()di(i))", 0, 0, 1.0, 1.0, 1.0, 0.0, 0, 5); }},
        {"one parameter short", [&] { return params("(()()iiddd()d())", 0, 0, 1.0, 1.0, 1.0, 0.0); }},
        {"number where an array is due", [&] { return params("(d()iiddd()di())", 1.0, 0, 0, 1.0, 1.0, 1.0, 0.0, 0); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ("fault", call(xmlrpc_MoveJ, c.build()));
    }
    EXPECT_EQ(0, Stub().calls);
    EXPECT_NE(std::string::npos, logText().find("xmlrpc_MoveJ function running error."));
}

// At log level 1 a timed call writes one line with the handler name, the
// printed parameters and the code; at other levels none.
TEST_F(XmlrpcLuaCallTest, TimingLineOnlyAtDebugLevel)
{
    stub("MoveJ");
    Stub().act = [](lua_State *L) { return Raise(L, "robot errcode:101"); };
    auto move = [&](double big) {
        return params("((dddddd)(dddddd)iiddd(dddd)di(dddddd))", big, big, big, big, big, big, big, big, big, big,
                      big, big, 1, 0, big, big, big, big, big, big, big, big, 0, big, big, big, big, big, big);
    };
    call(xmlrpc_MoveJ, move(1.0));
    EXPECT_EQ(std::string::npos, logText().find("Consumption time"));

    SetLogLevel(LOG_DEBUG);
    call(xmlrpc_MoveJ, move(1.0));
    const std::string one = "1.000000";
    std::string six = one, four = one;
    for (int k = 1; k < 6; ++k) six += "," + one;
    for (int k = 1; k < 4; ++k) four += "," + one;
    const std::string text = "xmlrpc_MoveJ({" + six + "},{" + six + "},1,0," + one + "," + one + "," + one + ",{" +
                             four + "}," + one + ",0,{" + six + "}):101 --- Consumption time ";
    std::string log = logText();
    EXPECT_NE(std::string::npos, log.find(text)) << log;

    // 27 values of 1e308 print far beyond the text's size: cut, not overrun.
    call(xmlrpc_MoveJ, move(1e308));
    log = logText();
    const size_t start = log.find("xmlrpc_MoveJ({1000");
    ASSERT_NE(std::string::npos, start);
    const size_t end = log.find('\n', start);
    EXPECT_LT(end - start, (size_t)kXmlrpcParamTextSize + 100);
    size_t lines = 0;
    for (size_t at = log.find("Consumption time"); at != std::string::npos; at = log.find("Consumption time", at + 1))
        ++lines;
    EXPECT_EQ(2u, lines);
}
