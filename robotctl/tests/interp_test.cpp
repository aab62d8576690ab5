// Interpreter threads with real Lua states: the replies of each outcome and
// the stop paths.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "cmdiface/clientlink/tests/modbus_device_sim.h"
#include "cmdiface/luaruntime/kxcmdluathread.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "robotctl/tm_services.h"
#include "taskmanager_fixture.h"

namespace {

class InterpTest : public TaskManagerTest {
protected:
    // Loads a program file as the program download would.
    void loadProgram(const char *text)
    {
        // The record holds the system path; the file lies under the test root.
        std::ofstream(root_.path("/prog.lua")) << text;
        snprintf(g_FileInfo.filename, sizeof g_FileInfo.filename, "%s", "/prog.lua");
        g_FileInfo.enbled = 3;
    }

    // Runs one program to its end.
    void runProgram()
    {
        ASSERT_EQ(0, LuaFileInptrThreadCreate(command(INST_CMD_START, "")));
        waitProgramEnd();
    }

    void collect()
    {
        for (const Reply &r : replies()) replies_.push_back(r);
    }

    // The program thread is detached and clears its state words before its
    // last steps, so the case waits for the thread itself to be gone: no
    // program of this case then runs on into the next case or into the
    // removal of this case's root. The state words, read once the thread is
    // gone, order what it wrote before them ahead of what the case does next.
    void waitProgramEnd()
    {
        auto running = [] { return ProgramThreadAlive() || LuaFile_state != 0 || L_LuaFile != nullptr; };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (running() && std::chrono::steady_clock::now() < until) {
            collect();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_FALSE(running()) << "the program thread still runs";
        collect();
    }

    static bool ProgramThreadAlive()
    {
        std::error_code ec;
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name == "luafile") return true;
        }
        return false;
    }

    std::vector<Reply> takeReplies()
    {
        collect();
        std::vector<Reply> out;
        out.swap(replies_);
        return out;
    }

    std::vector<Reply> replies_;

    static void waitProgramRunning()
    {
        for (int i = 0; i < 2000 && LuaFile_state != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
};

TEST_F(InterpTest, CommandReplies)
{
    struct Case {
        int type;
        const char *text;
        bool replied;
        int replyType;
        std::string reply;  // prefix of the reply text
    } cases[] = {
        {300, "x = 1", true, 300, "1"},
        {200, "x = 1", true, 200, "1"},
        {1500, "x = 1", true, 1500, "1"},
        {199, "error('not run')", false, 0, ""},
        {1501, "error('not run')", false, 0, ""},
        {300, "error('boom')", true, 500, "[string \"error('boom')\"]:1: boom"},
        {300, "error({})", true, 500, "(error object is a table value)"},
        {300, "error()", true, 500, "(error object is a nil value)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        SetUp();
        ASSERT_EQ(0, LuaCmdInptrThreadCreate(command(c.type, c.text)));
        std::vector<Reply> got = replies();
        ASSERT_EQ(c.replied ? 1u : 0u, got.size());
        if (c.replied) {
            EXPECT_EQ(c.replyType, got[0].type);
            EXPECT_EQ(c.reply, got[0].text);
        }
        EXPECT_EQ(0, LuaCmd_state);
    }
}

TEST_F(InterpTest, InstantCommandRunsOnlyItsTypes)
{
    for (int type : {209, 211, 668, 983, 1149, 300}) {
        SCOPED_TRACE(type);
        SetUp();
        ASSERT_EQ(0, LuaInstCmdInptrThreadCreate(command(type, "x = 1")));
        std::vector<Reply> got = replies();
        if (type == 300) {
            EXPECT_TRUE(got.empty());
        } else {
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ("1", got[0].text);
        }
    }
}

// Every line runs in a state of its own, even when the states are made
// ahead: a global left by one line is gone in the next, and a line that
// failed leaves nothing behind either.
TEST_F(InterpTest, EachCommandLineRunsInAFreshState)
{
    struct Interpreter {
        const char *name;
        int (*run)(COMMAND_INTERACTION);
        int type;
    } interpreters[] = {
        {"sequential", LuaCmdInptrThreadCreate, 300},
        {"instant", LuaInstCmdInptrThreadCreate, 209},
    };
    for (const Interpreter &in : interpreters) {
        SCOPED_TRACE(in.name);
        SetUp();
        ASSERT_EQ(0, in.run(command(in.type, "leftOver = 1")));
        ASSERT_EQ(0, in.run(command(in.type, "leftOver = 2 error('boom')")));
        ASSERT_EQ(0, in.run(command(in.type, "if leftOver ~= nil then error('state reused') end")));
        std::vector<Reply> got = replies();
        ASSERT_EQ(3u, got.size());
        EXPECT_EQ("1", got[0].text);
        EXPECT_EQ(500, got[1].type);
        EXPECT_EQ("1", got[2].text);
    }
}

TEST_F(InterpTest, ProgramOutcomes)
{
    // No program loaded: "0" with the start command's type.
    runProgram();
    std::vector<Reply> got = takeReplies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(INST_CMD_START, got[0].type);
    EXPECT_EQ("0", got[0].text);

    // A finished program: no reply, outcome 1.
    loadProgram("x = 1\n");
    runProgram();
    EXPECT_TRUE(takeReplies().empty());
    EXPECT_EQ(1, LuaFileDoState);

    // A Lua error: type 500 with the message, outcome 2.
    loadProgram("x = 1\nerror('bad')\n");
    runProgram();
    got = takeReplies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(500, got[0].type);
    EXPECT_NE(std::string::npos, got[0].text.find(":2: bad"));
    EXPECT_EQ(2, LuaFileDoState);
}

TEST_F(InterpTest, ProgramStopEndsALoopingProgramWithoutReply)
{
    loadProgram("while true do end\n");
    ASSERT_EQ(0, LuaFileInptrThreadCreate(command(INST_CMD_START, "")));
    waitProgramRunning();
    ASSERT_EQ(1, LuaFile_state);
    queue(&g_Qseqcmd, 300, "x = 1");
    jtmProgramStop();
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    for (int i = 0; i < 1000 && LuaFileDoState == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitProgramEnd();
    // The program itself gives no reply; the line the stop removed is answered.
    std::vector<Reply> got = takeReplies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(300, got[0].type);
    EXPECT_EQ("14,0", got[0].text);
    EXPECT_EQ(3, LuaFileDoState);
    EXPECT_EQ(0, s_isStop);
    EXPECT_EQ(0, s_isExternalStop);
    EXPECT_EQ(0, GetLuaState());
    EXPECT_EQ(0, LuaFile_state);
}

// A stopped command line is answered with the stop's code 14 under its
// own type, wherever it loops.
TEST_F(InterpTest, ProgramStopAnswersAStoppedCommandLine)
{
    for (const char *line : {"while true do end", "coroutine.wrap(function() while true do end end)()"}) {
        SCOPED_TRACE(line);
        SetUp();
        std::thread runner([&] { EXPECT_EQ(0, LuaCmdInptrThreadCreate(command(300, line))); });
        for (int i = 0; i < 2000 && (LuaCmd_state != 1 || L_LuaCmd == nullptr); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(1, LuaCmd_state);
        jtmProgramStop();
        runner.join();
        std::vector<Reply> got = replies();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(300, got[0].type);
        EXPECT_EQ(0u, got[0].text.rfind("14,", 0)) << got[0].text;
        EXPECT_EQ(0, LuaCmd_state);
        EXPECT_EQ(0, s_isStop);
    }
}

// The command line a stop cuts short answers 14 and the line it reached,
// whichever route the stop takes: the STOP frame (which resets the line
// number beside it), the program stop of the inputs, an emergency stop the
// motion controller serves before the task manager sees it (counted, no
// flags), the switch to manual mode while the arm moves, and the stop hook
// with no flags; the loop stands for a move that the stop would end as done.
TEST_F(InterpTest, AStoppedCommandLineAnswers14AndTheLineItReached)
{
    const char *wait = "x = 1\n\nWaitMs(5000)";
    const char *loop = "x = 1\nGetRobotMotionStatus() local t = os.clock() while os.clock() - t < 5 do end";
    const struct {
        const char *route, *line;
        int lineNo;
        void (*stop)(void);
        bool stopAnswers;  // the stop is a frame with its own answer
    } cases[] = {
        {"STOP frame", wait, 3, [] { HandleImdiCmd(command(INST_CMD_STOP, "STOP")); }, true},
        {"program stop", wait, 3, jtmProgramStop, false},
        {"emergency stop served by the motion controller", wait, 3, [] { jmcStop(); }, false},
        {"switch to manual", wait, 3, [] { jtmStopLuaFileInterpreter(); }, false},
        {"switch to manual under a move", loop, 2, [] { jtmStopLuaFileInterpreter(); }, false},
        // The release of the task threads stops a line by its hook alone.
        {"the stop hook alone", loop, 2, [] { forceStopParentLua(L_LuaCmd); }, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        SetUp();
        ResetMotionBlocks();
        mcb.enabled = 1;
        mcb.mode = 0;
        tmb.robot_runmode = 2;
        std::thread runner([&] { EXPECT_EQ(0, LuaCmdInptrThreadCreate(command(300, c.line))); });
        // The line is under way: the timed wait counts, or the loop's line
        // has begun.
        auto underWay = [&] {
            return c.line == wait ? SharedLoad(mcb.waitIOCounter.waitTimeFlag) == 1
                                  : SharedLoad(mpb.currentLine) == c.lineNo;
        };
        for (int i = 0; i < 5000 && !underWay(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(underWay());
        c.stop();
        runner.join();
        std::vector<std::pair<int, std::string>> got;
        for (const Reply &r : replies()) got.push_back({r.type, r.text});
        std::vector<std::pair<int, std::string>> want;
        if (c.stopAnswers) want.push_back({INST_CMD_STOP, "1"});
        want.push_back({300, "14," + std::to_string(c.lineNo)});
        // The STOP's own answer and the line's come from two threads.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, got);
        EXPECT_EQ(0, s_isStop);
        SetLuaState(0);
        tmb.robot_runmode = 0;
        mcb.stopReq = 0;
    }
}

// The STOP frame, handled as the instant queue does; whether it was made.
bool stopFrame(void)
{
    HandleImdiCmd(TestCommand(INST_CMD_STOP, "STOP"));
    return true;
}

// What the task cycle does with a stop's requests, then the rest of the
// XML-RPC stop: the motion's stop and the wait of its answer.
bool servedStopRequest(void)
{
    SetLuaState(1);
    s_isStop = s_isExternalStop = 1;
    forceLuaFileInterpreter();
    forceLuaStringInterpreter();
    jmcStop();
    return jciAwaitStoppedRuns(5000);
}

// A stop is answered once the line or program it stopped has ended: the
// STOP frame when its handling returns, a stop the task cycle serves once
// the wait for its runs does. By then the stopped run has given its answer
// (queued ahead of the STOP's own) and lowered the block of motion, so a
// move asked on the stop's answer is not refused.
TEST_F(InterpTest, AStopEndsOnlyOnceTheLineOrProgramItStoppedHasEnded)
{
    const char *wait = "WaitMs(600000)";
    const struct {
        const char *route;
        bool program;
        bool frame;          // the STOP frame, with its own answer
        bool (*stop)(void);  // whether the stop says it was made
    } cases[] = {
        {"STOP frame, a line", false, true, stopFrame},
        {"STOP frame, a program", true, true, stopFrame},
        {"served stop request, a line", false, false, servedStopRequest},
        {"served stop request, a program", true, false, servedStopRequest},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.route);
        SetUp();
        ResetMotionBlocks();
        mcb.enabled = 1;
        std::thread runner;
        if (c.program) {
            loadProgram(wait);
            ASSERT_EQ(0, LuaFileInptrThreadCreate(command(INST_CMD_START, "")));
        } else {
            runner = std::thread([&] { EXPECT_EQ(0, LuaCmdInptrThreadCreate(command(300, wait))); });
        }
        for (int i = 0; i < 5000 && SharedLoad(mcb.waitIOCounter.waitTimeFlag) != 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(1, SharedLoad(mcb.waitIOCounter.waitTimeFlag));
        EXPECT_TRUE(c.stop());
        // Read as the stop answers.
        EXPECT_EQ(0, GetLuaState());
        EXPECT_EQ(0, s_isStop);
        EXPECT_EQ(0, c.program ? LuaFile_state.load() : LuaCmd_state.load());
        std::vector<std::pair<int, std::string>> got;
        for (const Reply &r : replies()) got.push_back({r.type, r.text});
        std::vector<std::pair<int, std::string>> want;
        if (!c.program) want.push_back({300, "14,1"});
        if (c.frame) want.push_back({INST_CMD_STOP, "1"});
        EXPECT_EQ(want, got);
        if (runner.joinable()) runner.join();
        if (c.program) waitProgramEnd();
        SetLuaState(0);
        mcb.stopReq = 0;
    }
}

// The wait of a stop's answer covers the runs the stop reached, and only
// those: one that runs on past the bound makes it fail, one begun after the
// stop is not waited for.
TEST(StoppedRunsTest, TheStopsAnswerWaitsForTheRunsItReachedOnly)
{
    for (StoppableRun run : {STOPPABLE_PROGRAM, STOPPABLE_LINE}) {
        SCOPED_TRACE(run);
        jciNoteStopReaches(run, false);
        EXPECT_TRUE(jciAwaitStoppedRuns(0));
        jciNoteRunBegun(run);
        EXPECT_TRUE(jciAwaitStoppedRuns(0)) << "a run begun after the stop was waited for";
        jciNoteStopReaches(run, true);
        EXPECT_FALSE(jciAwaitStoppedRuns(20)) << "a run still going counted as ended";
        // An earlier stop's reach noted late takes nothing back.
        jciNoteStopReaches(run, false);
        EXPECT_FALSE(jciAwaitStoppedRuns(0));
        jciNoteRunEnded(run);
        EXPECT_TRUE(jciAwaitStoppedRuns(0));
    }
}

// A stop counted while a line runs, which the line did not see (a standing
// alarm counts one every cycle; here the line's own SetDO with smoothing 2
// asks for one before it refuses), does not make a line that fails by its
// own error a stopped line: the line answers its error.
TEST_F(InterpTest, ALineThatFailsByItsOwnErrorAnswersItDespiteACountedStop)
{
    const std::string badValue =
        "[string \"SetDO(1, 1, 2)\"]:1: robot errcode:" + std::to_string(luaCode(LUA_E_PARAM_VALUE));
    const struct {
        const char *line;
        std::string text;
    } cases[] = {
        {"pcall(SetDO, 1, 1, 2) Foo()",
         "[string \"pcall(SetDO, 1, 1, 2) Foo()\"]:1: attempt to call global 'Foo' (a nil value)"},
        {"pcall(SetDO, 1, 1, 2) error('boom')", "[string \"pcall(SetDO, 1, 1, 2) error('boom')\"]:1: boom"},
        {"SetDO(1, 1, 2)", badValue},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        const uint32_t stops = jmcStopCount();
        ASSERT_EQ(0, LuaCmdInptrThreadCreate(command(300, c.line)));
        EXPECT_NE(stops, jmcStopCount());
        std::vector<Reply> got = replies();
        ASSERT_EQ(1u, got.size());
        EXPECT_EQ(FBK_CMD_LUAERROR, got[0].type);
        EXPECT_EQ(c.text, got[0].text);
        mcb.stopReq = 0;
    }
}

// The switch to manual mode under a move that came over the API, with no
// program or command line running: the move is stopped and the block of
// motion lifted as the switch returns, so the next move is not refused.
TEST_F(InterpTest, TheSwitchToManualUnderAnApiMoveLiftsTheBlockOfMotion)
{
    ResetMotionBlocks();
    mcb.enabled = 1;
    mcb.mode = 0;
    tmb.robot_runmode = 2;
    const uint32_t stops = jmcStopCount();
    const uint32_t luaStops = jciLuaStopCount();
    EXPECT_EQ(0, jtmStopLuaFileInterpreter());
    EXPECT_NE(stops, jmcStopCount());
    EXPECT_EQ(0, GetLuaState());
    EXPECT_EQ(0, s_isStop);
    EXPECT_EQ(0, s_isExternalStop);
    EXPECT_EQ(luaStops + 1, jciLuaStopCount());
    tmb.robot_runmode = 0;
    mcb.stopReq = 0;
}

TEST_F(InterpTest, StringStopWithNothingRunningClearsFlagsAndBlock)
{
    s_isStop = s_isExternalStop = 1;
    SetLuaState(1);
    const uint32_t stops = jciLuaStopCount();
    forceLuaStringInterpreter();
    EXPECT_EQ(0, s_isStop);
    EXPECT_EQ(0, s_isExternalStop);
    EXPECT_EQ(0, GetLuaState());
    // The published flag never shows this stop: the waits learn of it by
    // the count, and only of a stop that was set.
    EXPECT_EQ(stops + 1, jciLuaStopCount());
    forceLuaStringInterpreter();
    EXPECT_EQ(stops + 1, jciLuaStopCount());
}

}  // namespace

namespace {

// The end of a run closes what the program opened: its client socket, its
// server and server clients, its Modbus master and its Modbus slave.
TEST_F(InterpTest, ProgramEndClosesSocketsAndModbusConnections)
{
    int peerPort = 0;
    const int peer = tcpsim::BoundLoopback(&peerPort);
    listen(peer, 1);
    const int serverPort = modbussim::freePort(), slavePort = modbussim::freePort();
    modbussim::Device device;
    char program[512];
    snprintf(program, sizeof program,
             "SocketOpen('127.0.0.1', %d, 'socket_0')\n"
             "SocketServerListen(%d)\n"
             "d = SocketServerAccept()\n"
             "ModbusMasterCreate('127.0.0.1', %d, 1)\n"
             "ModbusSlaveCreate('127.0.0.1', %d, 1)\n",
             peerPort, serverPort, device.port, slavePort);
    loadProgram(program);
    int client = -1;
    modbus_t *master = modbus_new_tcp("127.0.0.1", slavePort);
    std::thread remote([&] {
        for (int i = 0; i < 200 && client < 0; ++i) {
            client = tcpsim::ConnectLoopback(serverPort);
            if (client < 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        for (int i = 0; i < 200 && modbus_connect(master) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    runProgram();
    remote.join();
    for (int i = 0; i < 2000 && LuaFileDoState == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waitProgramEnd();
    EXPECT_EQ(1, LuaFileDoState);

    const int accepted = accept(peer, nullptr, nullptr);
    char c;
    EXPECT_EQ(0, recv(accepted, &c, 1, 0));
    ASSERT_GE(client, 0);
    EXPECT_EQ(0, recv(client, &c, 1, 0));
    for (int i = 0; i < 200 && device.connected(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(device.connected());
    uint16_t regs[1];
    EXPECT_EQ(-1, modbus_read_registers(master, 0, 1, regs));
    modbus_close(master);
    modbus_free(master);
    close(client);
    close(accepted);
    close(peer);
}

}  // namespace
