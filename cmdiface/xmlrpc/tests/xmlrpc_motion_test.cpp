// The direct motion methods (StopMotion, StopJOG, ImmStopJOG) and the
// time-stamping of ServoJ.

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <sstream>
#include <thread>

#include "basetools/myqueue_command.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalThread.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_fixture.h"

int GetLuaState(void);
int SetLuaState(uint8_t state);

using XmlrpcMotionTest = XmlrpcHandlerTest;

TEST_F(XmlrpcMotionTest, JogStopCodes)
{
    struct Case {
        int stopCode;
        const char *expected;
    } cases[] = {{3, "0"}, {2, "-1"}, {259, "0"}, {9, "0"}, {10, "-1"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.stopCode);
        EXPECT_EQ(c.expected, call(xmlrpc_StopJOG, params("(i)", c.stopCode)));
    }
    EXPECT_EQ("fault", call(xmlrpc_StopJOG, params("(d)", 3.0)));
    EXPECT_EQ("0", call(xmlrpc_ImmStopJOG, params("(i)", 1)));
}

namespace {

std::vector<std::string> g_events;

int RecordTimestamp(uint64_t id, uint64_t timeNs, int kind)
{
    g_events.push_back("stamp " + std::to_string(id) + " kind " + std::to_string(kind) + (timeNs > 0 ? " timed" : ""));
    return 0;
}

int ServoJStub(lua_State *L)
{
    g_events.push_back("lua");
    return RecordingStub(L);
}

}  // namespace

TEST_F(XmlrpcMotionTest, ServoJStampsAnIdBeforeItsLuaFunctionRuns)
{
    XmlrpcLuaBindingOverride("ServoJ", ServoJStub);
    stubbed.push_back("ServoJ");
    XmlrpcSetServoJTimestampFunction(RecordTimestamp);
    g_events.clear();
    const char *servoJ = "((dddddd)(dddd)dddddi)";
    EXPECT_EQ("0", call(xmlrpc_ServoJ, params(servoJ, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0,
                                              0.008, 0.0, 0.0, 0)));
    EXPECT_EQ(std::vector<std::string>{"lua"}, g_events);
    EXPECT_EQ("{0,0,0,0,0,0} {0,0,0,0} 1 2 0.008 0 0 0", args());

    g_events.clear();
    call(xmlrpc_ServoJ, params(servoJ, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 1.0, 2.0, 0.008, 0.0, 0.0, 7));
    EXPECT_EQ((std::vector<std::string>{"stamp 7 kind 1 timed", "lua"}), g_events);
    XmlrpcSetServoJTimestampFunction(nullptr);
}

namespace {

// The three command queues a stop works on, empty; the record the cases
// queue.
COMMAND_INTERACTION EmptyStopQueues(void)
{
    initQueue_Command(&g_Qinstcmd);
    initQueue_Command(&g_Qseqcmd);
    initQueue_Command(&g_Qseqinstcmd);
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    return cmd;
}

}  // namespace

TEST_F(XmlrpcMotionTest, StopMotionEmptiesQueuesAndAnswersOnceTheTaskCycleTookItsRequests)
{
    ASSERT_EQ(0, InitMutex());
    const COMMAND_INTERACTION cmd = EmptyStopQueues();
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) enQueue_Command(q, cmd);
    SetLuaState(0);
    jciSetLuaFileInterpreterCmd(0);
    jciSetLuaCmdInterpreterCmd(0);
    jciSetStopState(0);
    mcb.stopReq = 0;

    // A task cycle that comes late, as on a loaded machine: it takes the
    // three requests 50 ms after they are all up. The answer waits for it,
    // and the motion stop comes after it.
    std::atomic<bool> served{false};
    std::atomic<uint32_t> stopsAtServe{0};
    std::thread lateCycle([&] {
        for (int i = 0; i < 5000; ++i) {
            uint8_t file = 0, line = 0, stop = 0;
            jciGetLuaFileInterpreterCmd(&file);
            jciGetLuaCmdInterpreterCmd(&line);
            jciGetStopState(&stop);
            if (file == 1 && line == 1 && stop == 1) break;
            usleep(1000);
        }
        usleep(50000);
        stopsAtServe = jmcStopCount();
        jciSetLuaFileInterpreterCmd(0);
        jciSetLuaCmdInterpreterCmd(0);
        jciSetStopState(0);
        served = true;
    });
    EXPECT_EQ("0", call(xmlrpc_StopMotion, params("(i)", 5)));
    const bool servedFirst = served.load();
    lateCycle.join();
    EXPECT_TRUE(servedFirst);
    EXPECT_EQ(stopsAtServe.load() + 1, jmcStopCount());

    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqinstcmd));
    EXPECT_EQ(1, GetLuaState());
    EXPECT_EQ(1, mcb.stopReq);

    clearQueue_Command(&g_Qseqinstcmd);
    SetLuaState(0);
    mcb.stopReq = 0;
    unInstMutex();
}

// A task cycle that never takes the requests (stalled, or ended by an
// orderly stop): after the bound the stop answers -1, as the program and
// the command line were not stopped, and withdraws the requests, so that a
// cycle that runs again later cuts no line or program started after the
// answer. The motion stop is still asked for and the queues still emptied.
// A cycle that is serving the requests at the bound holds their lock: the
// withdrawal waits for it, finds them served, and the answer is 0.
TEST_F(XmlrpcMotionTest, AStopTheTaskCycleDidNotTakeInTimeIsWithdrawnAndAnswersMinusOne)
{
    ASSERT_EQ(0, InitMutex());
    const COMMAND_INTERACTION cmd = EmptyStopQueues();
    const struct {
        const char *name;
        xmlrpc_method2 handler;
        bool servedAtTheBound;
    } cases[] = {
        {"StopMotion", xmlrpc_StopMotion, false},
        {"ProgramStop", xmlrpc_ProgramStop, false},
        {"StopMotion, served at the bound", xmlrpc_StopMotion, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd}) enQueue_Command(q, cmd);
        SetLuaState(0);
        jciSetLuaFileInterpreterCmd(0);
        jciSetLuaCmdInterpreterCmd(0);
        jciSetStopState(0);
        mcb.stopReq = 0;

        // Takes the lock as the cycle does once all three requests are up,
        // and serves them only after the stop's bound has passed.
        std::thread servingCycle;
        if (c.servedAtTheBound) {
            servingCycle = std::thread([] {
                for (int i = 0; i < 5000; ++i) {
                    uint8_t file = 0, line = 0, stop = 0;
                    jciGetLuaFileInterpreterCmd(&file);
                    jciGetLuaCmdInterpreterCmd(&line);
                    jciGetStopState(&stop);
                    if (file == 1 && line == 1 && stop == 1 && jciStopRequestsTryLock()) break;
                    usleep(1000);
                }
                usleep(1200000);
                jciSetStopState(0);
                jciSetLuaFileInterpreterCmd(0);
                jciSetLuaCmdInterpreterCmd(0);
                jciStopRequestsUnlock();
            });
        }
        EXPECT_EQ(c.servedAtTheBound ? "0" : "-1", call(c.handler, params("()")));
        if (servingCycle.joinable()) servingCycle.join();
        uint8_t file = 9, line = 9, stopState = 9;
        jciGetLuaFileInterpreterCmd(&file);
        jciGetLuaCmdInterpreterCmd(&line);
        jciGetStopState(&stopState);
        EXPECT_EQ(0, file);
        EXPECT_EQ(0, line);
        EXPECT_EQ(0, stopState);
        EXPECT_EQ(1, mcb.stopReq);
        EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
        EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
        EXPECT_EQ(1, GetLuaState());
    }

    SetLuaState(0);
    mcb.stopReq = 0;
    unInstMutex();
}

namespace {

// A call of a row's parameter list: 1.0 for a double, 0 for an int, arrays
// of their capacity in 1.0s, the array of token cut one element short (or
// sent empty).
xmlrpc_value *CallOf(xmlrpc_env *env, const std::string &layout, int cut, bool empty = false)
{
    xmlrpc_value *call = xmlrpc_array_new(env);
    int token = 0;
    for (size_t at = 0; at < layout.size(); ++token) {
        const size_t end = std::min(layout.find(' ', at), layout.size());
        const std::string t = layout.substr(at, end - at);
        at = end + 1;
        xmlrpc_value *v = nullptr;
        if (t == "d") {
            v = xmlrpc_double_new(env, 1.0);
        } else if (t == "i" || t == "u") {
            v = xmlrpc_int_new(env, 0);
        } else if (t != "T") {
            v = xmlrpc_array_new(env);
            const int capacity = atoi(t.c_str() + 1);
            const int count = token != cut ? capacity : empty ? 0 : capacity - 1;
            for (int k = 0; k < count; ++k) {
                xmlrpc_value *element = xmlrpc_double_new(env, 1.0);
                xmlrpc_array_append_item(env, v, element);
                xmlrpc_DECREF(element);
            }
        }
        if (v == nullptr) continue;
        xmlrpc_array_append_item(env, call, v);
        xmlrpc_DECREF(v);
    }
    return call;
}

}  // namespace

// A move's joint and pose arrays, and the tool, work piece, speed and
// acceleration of a path point, one element short: 4 and a log line, and
// the Lua function never runs. External axes and offsets keep their zero
// fill, one element short or sent empty.
TEST_F(XmlrpcMotionTest, ShortTargetArraysOfEveryMoveAreRefusedWith4)
{
    const struct {
        const char *lua;
        xmlrpc_method2 handler;
        const char *layout;       // the call's parameters as the row lists them
        std::vector<int> whole;   // tokens that must come whole
        std::vector<int> filled;  // tokens that keep the zero fill
    } cases[] = {
        {"MoveJ", xmlrpc_MoveJ, "t6 t6 i i d d d t4 d i t6", {0, 1}, {7, 10}},
        {"MoveL", xmlrpc_MoveL, "t6 t6 i i d d d d t4 i i t6", {0, 1}, {8, 11}},
        {"MoveC", xmlrpc_MoveC, "t6 t6 e4 t4 i t6 t6 t6 e4 t4 i t6 d d", {0, 1, 2, 6, 7, 8}, {3, 5, 9, 11}},
        {"Circle", xmlrpc_Circle, "t6 t6 e4 t4 t6 t6 e4 t4 d i t6", {0, 1, 2, 4, 5, 6}, {3, 7, 10}},
        {"NewSpiral", xmlrpc_NewSpiral, "t6 t6 i i d d t4 T d i t6 e6", {0, 1}, {6, 10}},
        {"MoveCart", xmlrpc_MoveCart, "t6 i i d d d d i", {0}, {}},
        {"ServoJ", xmlrpc_ServoJ, "t6 t4 d d d d d u", {0}, {1}},
        {"ServoCart", xmlrpc_ServoCart, "i t6 t6 d d d d d", {1}, {2}},
        {"SplinePTP", xmlrpc_SplinePTP, "t6 t6 i i d d d", {0, 1}, {}},
        {"NewSplinePoint", xmlrpc_NewSplinePoint, "t6 t6 i i d d d d i", {0, 1}, {}},
    };
    const auto callOf = [&](const char *layout, int cut, bool empty = false) {
        xmlrpc_value *v = CallOf(&env, layout, cut, empty);
        built.push_back(v);  // released with the test
        return v;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.lua);
        stub(c.lua);
        Stub().calls = 0;
        EXPECT_EQ("0", call(c.handler, callOf(c.layout, -1)));
        for (int token : c.filled) {
            EXPECT_EQ("0", call(c.handler, callOf(c.layout, token))) << "token " << token;
            EXPECT_EQ("0", call(c.handler, callOf(c.layout, token, true))) << "token " << token << " empty";
        }
        EXPECT_EQ(1 + 2 * (int)c.filled.size(), Stub().calls) << "whole targets run";
        Stub().calls = 0;
        for (int token : c.whole) {
            EXPECT_EQ("4", call(c.handler, callOf(c.layout, token))) << "token " << token;
            std::istringstream tokens(c.layout);
            std::string t;
            int position = 1;  // of the call's parameters: T takes none
            for (int k = 0; k < token && tokens >> t; ++k) position += t == "T" ? 0 : 1;
            const std::string line =
                "xmlrpc_" + std::string(c.lua) + " refused: parameter " + std::to_string(position) + " has ";
            EXPECT_NE(std::string::npos, logText().find(line)) << line;
        }
        EXPECT_EQ(0, Stub().calls) << "short targets run nothing";
    }
}
