// The supervision handlers of the 10 ms cycle over the simulated arm: the
// exception program restart, the no-arc pause with its arc end on the
// worker, the weld restart and the generated wire-search moves.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/welding/jmcweldblock.h"
#include "motionctl/welding/simwelder.h"
#include "robotctl/taskmanager_testhooks.h"
#include "taskcycle_fixture.h"

namespace {

struct Queued {
    int type;
    std::string text;
};

// Empties the queue, so a check after it sees just the records queued since the last drain; an
// empty result means that nothing was queued in between.
std::vector<Queued> Drain(LiQueue_Command *q)
{
    std::vector<Queued> out;
    COMMAND_INTERACTION c;
    while (getNumQueue_Command(q) > 0 && outQueue_Command(q, &c) == 1) out.push_back({c.nType, c.msgcontent});
    return out;
}

class SupervisionTest : public TaskCycleTest {
protected:
    // Order matters: the worker may still sit in HeldSleep, so s_release goes up before
    // jtmArcEndWait waits for it, and the hook is taken away only after that wait. The search flag
    // is a global, lowered here so that a case ending with it at 1 does not pass it on.
    void TearDown() override
    {
        s_release = true;
        jtmArcEndWait();
        jmcSetArcWaitSleep(nullptr);
        g_luaMotionSearchFlag = 0;
        TaskCycleTest::TearDown();
    }

    // The arc wait of a welder that never answers: held until the test lets
    // it go, then timed out at once.
    static void HeldSleep(int)
    {
        s_held = true;
        while (!s_release) usleep(200);
        mcb.waitIOCounter.waitArcEndCount = 20000;
    }
    // Atomic because the test thread and the arc-end worker share them. With s_release starting at
    // true, a HeldSleep outside the no-arc case returns without holding the worker.
    static std::atomic<bool> s_release, s_held;
};
std::atomic<bool> SupervisionTest::s_release{true};
std::atomic<bool> SupervisionTest::s_held{false};

TEST_F(SupervisionTest, ExceptionRestartResetsRepeatedlyThenStartsTheProgram)
{
    ROBOT_EXCEPTIONS_PARAM &p = tmb.exceptions_param;
    p.exceptions_id = 1;
    p.is_enable = 1;
    p.is_param_init = 1;
    snprintf(p.lua_program_name, sizeof p.lua_program_name, "/fruser/exc.lua");
    LuaFileDoState = 2;
    tmb.robot_mode = 0;
    // A value other than kxCtlParaOK stands for an error that stays, since the queued resets are
    // drained here and not run.
    SharedStore(mcb.paraError, (decltype(mcb.paraError))(kxCtlParaOK + 1));
    // Each round is 1 call that queues the reset and 101 quiet ones, so the second round passes
    // only if call 103 queues a reset again.
    for (int round = 0; round < 2; ++round) {
        ExceptionsHandleRoutine();
        std::vector<Queued> q = Drain(&g_Qinstcmd);
        ASSERT_EQ(1u, q.size()) << round;
        EXPECT_EQ(107, q[0].type);
        EXPECT_EQ("RESETALLERROR", q[0].text);
        for (int i = 0; i < 101; ++i) ExceptionsHandleRoutine();
        EXPECT_TRUE(Drain(&g_Qinstcmd).empty()) << round;  // errors stayed: no start
    }
    // Third attempt: the reset is queued while the error is still there, then the error goes. The
    // next 100 calls must stay quiet and the 101st must queue the start.
    ExceptionsHandleRoutine();
    ASSERT_EQ(1u, Drain(&g_Qinstcmd).size());
    SharedStore(mcb.paraError, kxCtlParaOK);
    for (int i = 0; i < 100; ++i) ExceptionsHandleRoutine();
    EXPECT_TRUE(Drain(&g_Qinstcmd).empty());
    ExceptionsHandleRoutine();
    std::vector<Queued> q = Drain(&g_Qinstcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(101, q[0].type);
    FILEINFO info;
    get_luafile_info(&info);
    EXPECT_STREQ("/fruser/exc.lua", info.filename);
    EXPECT_EQ(3, info.enbled);
}

TEST_F(SupervisionTest, NoArcPauseWithAWelderThatNeverConfirms)
{
    // A welder whose arc done stays on: the arc end waits for it in vain.
    EnableDrives();
    jmcStart();
    memset(mcb.doConfig, 0, sizeof mcb.doConfig);
    memset(mcb.diConfig, 0, sizeof mcb.diConfig);
    mcb.doConfig[0] = 6;
    for (int n = 0; n < 3; ++n) mcb.doConfig[1 + n] = 9 + n;
    mcb.diConfig[0] = 1;
    SimWelder welder;
    welder.neverOff = true;
    welder.arcDone = true;
    for (int i = 0; i < 50; ++i) {
        welder.BoardCycle(8, 9, 8);
        Millisecond();
    }
    // Both flags go down before the hook is installed; with s_release still true the worker would
    // run through the wait, and a leftover s_held would prove nothing.
    s_release = false;
    s_held = false;
    jmcSetArcWaitSleep(HeldSleep);
    WELDING_PARAM &w = tmb.welding_param;
    w.is_NoArcDetect = 1;
    // 500 ms are 50 cycles of 10 ms. The first case expects the PAUSE at index 51, the 52nd call
    // without arc, and its 60 cycles leave room to see it.
    w.NoArcDetectTime = 500;
    tmb.robot_runmode = 2;
    tmb.robot_mode = 0;
    const struct {
        const char *what;
        std::vector<int> arc;  // arc input per cycle, after one cycle with the arc on
        int pauseAt;           // cycle of the PAUSE, -1 none
    } cases[] = {
        {"lost 0.6 s", std::vector<int>(60, 0), 51},
        {"back before the limit", [] {
             // 40 off, 1 on, 40 off: 80 cycles without arc in total, yet neither stretch reaches
             // the 50 cycles of the limit, so a pause here would mean that the count is not
             // restarted when the arc comes back.
             std::vector<int> v(40, 0);
             v.push_back(1);
             v.insert(v.end(), 40, 0);
             return v;
         }(), -1},
    };
    for (const auto &c : cases) {
        WeldSupervisionStateReset();
        w.is_NoArcFlag = 0;
        w.ArcStartSuccess = 1;
        WeldingNoArcDetectRoutine();
        WeldingNoArcDetectRoutine();
        int pausedAt = -1;
        for (size_t i = 0; i < c.arc.size(); ++i) {
            w.ArcStartSuccess = (uint8_t)c.arc[i];
            WeldingNoArcDetectRoutine();
            // Drained in each cycle, so i is the cycle in which the record appeared; a second
            // PAUSE would not move pausedAt.
            for (const Queued &q : Drain(&g_Qinstcmd)) {
                EXPECT_EQ(103, q.type) << c.what;
                EXPECT_EQ("PAUSE", q.text);
                if (pausedAt < 0) pausedAt = (int)i;
            }
        }
        EXPECT_EQ(c.pauseAt, pausedAt) << c.what;
        EXPECT_EQ(c.pauseAt >= 0 ? 1 : 0, w.is_NoArcFlag) << c.what;
    }
    // The PAUSE came while the arc end still waited for the welder.
    for (int i = 0; i < 5000 && !s_held; ++i) usleep(1000);
    // The poll above gives up after 5000 steps of 1 ms, about 5 s, so a worker that never reaches
    // its wait fails here instead of hanging the test.
    EXPECT_TRUE(s_held);
    EXPECT_EQ(1, SharedLoad(mcb.waitIOCounter.waitArcEndFlag));
    // Released before the wait: the other way round jtmArcEndWait would wait for a worker that
    // HeldSleep still holds.
    s_release = true;
    jtmArcEndWait();
    EXPECT_EQ(0, SharedLoad(mcb.waitIOCounter.waitArcEndFlag));
}

TEST_F(SupervisionTest, WeldRestartStartsTheWeldingProgram)
{
    jciSetWeldingProgram("/fruser/weld.lua");
    tmb.weld_cmd = 2;
    jtmWeldRestartRequest();
    std::vector<Queued> q = Drain(&g_Qinstcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(101, q[0].type);
    FILEINFO info;
    get_luafile_info(&info);
    EXPECT_STREQ("/fruser/weld.lua", info.filename);
    EXPECT_EQ(0, tmb.weld_cmd);
}

TEST_F(SupervisionTest, WeldHelpersForOutsideCallers)
{
    // The break-off record holds the current program and the kept stop line.
    FILEINFO info;
    memset(&info, 0, sizeof info);
    info.enbled = 3;
    snprintf(info.filename, sizeof info.filename, "/fruser/seam.lua");
    set_luafile_info(&info);
    // The stop line is a variable of its own, not a field of tmb, so its value is kept and put
    // back further down; otherwise 42 would stay behind.
    const int keptLine = s_welding_stop_lua_line;
    s_welding_stop_lua_line = 42;
    WELD_BREAK_OFF_LUA_DATA data;
    // Filled with 0x5a so that path_type 0 and the end of the name can only come from the call.
    memset(&data, 0x5a, sizeof data);
    jtmGetWeldBreakOffLua(&data);
    EXPECT_STREQ("/fruser/seam.lua", data.program_name);
    EXPECT_EQ(42, data.line);
    EXPECT_EQ(0, data.path_type);

    // With the planner stopped the arc end runs at the kept stop line.
    int run = 0;
    jmcGetRobotStatus(&run);
    ASSERT_EQ(1, run);
    // 9 differs from the kept 42, so the later check shows that the arc end itself changed the
    // line.
    SharedStore(mpb.currentLine, 9);
    tmb.welding_param.weld_iotype = 0;
    jtmWeldEnd();
    jtmArcEndWait();
    EXPECT_EQ(42, SharedLoad(mpb.currentLine));
    EXPECT_EQ(0u, Drain(&g_Qinstcmd).size());
    s_welding_stop_lua_line = keptLine;

    // A re-weld makes the given file the program and starts it.
    jtmDoReWeldLuaFile("/fruser/reweld.lua");
    std::vector<Queued> q = Drain(&g_Qinstcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(101, q[0].type);
    EXPECT_EQ("START", q[0].text);
    get_luafile_info(&info);
    EXPECT_STREQ("/fruser/reweld.lua", info.filename);
    EXPECT_EQ(3, info.enbled);
}

class WireSearchTest : public SupervisionTest {
protected:
    void SetUp() override
    {
        SupervisionTest::SetUp();
        double joints[6];
        int tool = 0;
        uint16_t box = 0, axle = 0;
        // The arm's present pose serves as start point, so the solver has a solution for it; only
        // the pose is used afterwards.
        jmcReadStatus_TPD(joints, &here, &tool, &box, &axle);
        WIRESEARCH_CONTROL &c = mcb.weldControl.wireSearchControl;
        memset(&c, 0, sizeof c);
        c.startPos[0] = here;
        c.readyPos[0] = here;
        c.readyPos[0].z += 20;  // search downwards
        mcb.weldControl.wireSearchPara = {10.0f, 5, 1, 20.0f, 5};
    }
    // Start runs before progress, so a rise of the flag and the first progress step fall in the
    // same cycle.
    void Cycle()
    {
        jtmWireSearchStart();
        jtmWireSearchProgress();
    }
    ROBCARTPOS here;
};

TEST_F(WireSearchTest, OneMovePerRiseAndUnreachableGoalsEndAtOnce)
{
    g_luaMotionSearchFlag = 1;
    for (int i = 0; i < 5; ++i) Cycle();
    std::vector<Queued> q = Drain(&g_Qseqcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(505, q[0].type);
    EXPECT_EQ(0u, q[0].text.rfind("MoveL(", 0));
    EXPECT_NE(std::string::npos, q[0].text.find(",100,100,10.000000,0,0,0,0,0,2,"));
    EXPECT_EQ(1, tmb.wire_search_start);

    // Found, with a back pose out of reach: done 1 with the solver's error.
    mcb.weldControl.wireSearchControl.wireSearchDone = 1;
    mcb.weldControl.wireSearchControl.resultPos[0] = here;
    mcb.weldControl.wireSearchControl.resultPos[0].x += 5000;
    Cycle();
    EXPECT_TRUE(Drain(&g_Qseqcmd).empty());
    EXPECT_EQ(1, tmb.wire_search_done);
    EXPECT_TRUE(tmb.wire_search_error == 1 || tmb.wire_search_error == 2);

    // A new rise with the goal out of reach: done 2, no move.
    g_luaMotionSearchFlag = 0;
    // One cycle at 0 is needed, or the next 1 would not count as a rise.
    Cycle();
    mcb.weldControl.wireSearchControl.searchPointNum = 0;
    mcb.weldControl.wireSearchControl.startPos[0].x += 5000;
    // Both points move by 5000, which keeps the search direction and the 20 between them.
    mcb.weldControl.wireSearchControl.readyPos[0].x += 5000;
    tmb.wire_search_error = 0;
    g_luaMotionSearchFlag = 1;
    for (int i = 0; i < 3; ++i) Cycle();
    EXPECT_TRUE(Drain(&g_Qseqcmd).empty());
    EXPECT_EQ(2, tmb.wire_search_done);
    EXPECT_TRUE(tmb.wire_search_error == 1 || tmb.wire_search_error == 2);
    EXPECT_EQ(0, tmb.wire_search_start);
    uint8_t done = 0, error = 0;
    ROBCARTPOS pos;
    jciGetWireSearchState(&done, &error, &pos);
    EXPECT_EQ(2, done);
}

TEST_F(WireSearchTest, FailedSearchEndsWithDoneTwoAndErrorThree)
{
    const struct {
        const char *what;
        uint8_t wireSearchDone, searchPointNum;
    } cases[] = {
        {"no touch along the search", 2, 0},
        {"past the last touch point", 0, 6},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WIRESEARCH_CONTROL &w = mcb.weldControl.wireSearchControl;
        w.wireSearchDone = 0;
        w.searchPointNum = 0;
        tmb.wire_search_error = 0;
        g_luaMotionSearchFlag = 1;
        Cycle();
        // Takes the search move out, so that the empty queue below proves that no move back
        // followed.
        ASSERT_EQ(1u, Drain(&g_Qseqcmd).size());
        ASSERT_EQ(1, tmb.wire_search_start);
        EXPECT_EQ(1, tmb.wire_isAutoback);  // the parameters ask for the way back

        // Set only once the search runs. The second case leaves wireSearchDone at 0, so the point
        // number 6 alone has to end it.
        w.wireSearchDone = c.wireSearchDone;
        w.searchPointNum = c.searchPointNum;
        for (int i = 0; i < 3; ++i) Cycle();
        // No way back after a failure, and the result stays until the next search.
        EXPECT_TRUE(Drain(&g_Qseqcmd).empty());
        EXPECT_EQ(0, tmb.wire_search_start);
        EXPECT_EQ(0, tmb.wire_isAutoback);
        uint8_t done = 0, error = 0;
        ROBCARTPOS pos;
        jciGetWireSearchState(&done, &error, &pos);
        EXPECT_EQ(2, done);
        EXPECT_EQ(3, error);
        // Lowers the flag for one cycle so that the next case begins with a new rise.
        g_luaMotionSearchFlag = 0;
        Cycle();
    }
}

}  // namespace
