// Arc supervision, program analysis and the re-weld programs.

#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>

#include <lua5.2/lua.hpp>

#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/taskmodules/jtcweldingcontrol.h"
#include "cmdiface/taskmodules/jtcweldingcontrol_testhooks.h"
#include "command_helpers.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

namespace {

const char kProgram[] = "/usr/local/etc/controller/lua/weld.lua";

uint8_t weldCmd()
{
    uint8_t v = 0;
    jciGetWeldCmd(&v);
    return v;
}
uint8_t stopCmd()
{
    uint8_t v = 0;
    jciGetStopCmd(&v);
    return v;
}

class ReWeldTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile("/usr/local/etc/controller/ex_device.config",
                       "[REWELD_CONFIG]\nCHECK_NOARC_ENABLE = 0\nCHECK_NOARC_TIME = 50\nREWELD_ENABLE = 0\n"
                       "REWELD_LENGTH = 0\nREWELD_VELOCITY = 0\nREWELD_MOVE_TYPE = 0\n");
        jtcWeldingReWeldResetForTest();
        jtcWeldingReWeldModuleInit();
        reset();
    }
    void TearDown() override { waitPrepared(); }

    void reset()
    {
        waitPrepared();
        mcb.ioError = decltype(mcb.ioError)(0);
        readStatus();  // as the motion cycle does
        jtcWeldingAbortReWeldAfterBreakOff();
        cycle(0, 1);  // arc commanded off: the supervision forgets the lit arc
        jciSetWeldCmd(0);
        jciSetStopCmd(0);
    }
    static void cycle(uint8_t arc, uint8_t running, int count = 1, uint8_t breakDown = 0)
    {
        for (int i = 0; i < count; i++) jtcWeldingBreakOffDetect({0, arc, breakDown, running});
    }
    static void waitPrepared()
    {
        while (jtcWeldingReWeldPreparing()) usleep(1000);
    }
    static WELDING_BREAK_OFF_STATE state()
    {
        WELDING_BREAK_OFF_STATE s;
        jtcWeldingGetWeldBreakOffState(&s);
        return s;
    }
    void breakOffAt(const std::string &program, int line, int pathType = 0)
    {
        root.writeFile(kProgram, program);
        WELD_BREAK_OFF_LUA_DATA d = {};
        snprintf(d.program_name, sizeof d.program_name, "%s", kProgram);
        d.line = line;
        d.path_type = pathType;
        jciSetWeldInterrupt(&d);
        jtcWeldingLoadBreakOffRecord();
    }

    TestRoot root;
};

TEST_F(ReWeldTest, ArcSupervisionOverSteppedCycles)
{
    struct Case {
        const char *name;
        uint8_t check, reWeld;
        void (*drive)();
        uint8_t weldCmd, stopCmd, breakOff, warning;
    };
    // The arc lit for four cycles while the program runs, then a step.
    static auto lit = [] {
        jtcWeldingSetArcState(1);
        cycle(1, 2, 4);
    };
    const Case cases[] = {
        {"interruption, check off", 0, 0, [] { lit(), cycle(0, 2, 10); }, 0, 0, 0, 0},
        {"interruption, check on, re-weld off", 1, 0, [] { lit(), cycle(0, 2, 6); }, 1, 1, 0, 1},
        {"interruption shorter than the time", 1, 0, [] { lit(), cycle(0, 2, 5), cycle(1, 2); }, 0, 0, 0, 0},
        {"interruption, re-weld on", 1, 1, [] { lit(), cycle(0, 2, 6); }, 1, 1, 1, 1},
        {"pause with the arc lit", 1, 1, [] { lit(), cycle(1, 3); }, 1, 1, 1, 0},
        {"pause, arc never lit", 1, 1, [] { cycle(0, 2), cycle(0, 3); }, 0, 0, 0, 0},
        {"error end with the arc lit", 1, 1, [] { lit(), cycle(1, 1, 1, 1); }, 1, 0, 1, 0},
        {"arc start time-out", 0, 1, [] { mcb.ioError = decltype(mcb.ioError)(kxCtlArcStartTimeOver), readStatus(), cycle(0, 2); }, 1, 0, 1, 0},
        {"manual mode", 1, 1, [] { lit(), jtcWeldingBreakOffDetect({1, 0, 0, 2}); }, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(jtcWeldingSetCheckArcInterruptionParam(c.check, 50), 0);
        ASSERT_EQ(jtcWeldingSetReWeldAfterBreakOffParam(c.reWeld, 0, 50, 0), 0);
        c.drive();
        EXPECT_EQ(weldCmd(), c.weldCmd);
        EXPECT_EQ(stopCmd(), c.stopCmd);
        EXPECT_EQ(state().breakOffState, c.breakOff);
        EXPECT_EQ(state().weldArcState, c.warning);
        reset();
        jtcWeldingClearWeldArcInterruptWarning();
    }
}

TEST_F(ReWeldTest, AnalysisStopsAtConditionsAndOtherLoops)
{
    struct Case {
        const char *program;
        int type, result;
    };
    const Case cases[] = {
        {"ARCStart(1,0,1000)\nif a then\nMoveL(p)\n", 0, -2},
        {"ARCStart(1,0,1000)\n  if a then\nMoveL(p)\n", 0, 0},  // indented: not seen
        {"while(1) do\nwhile x do\nMoveL(p)\n", 1, -2},
        {"while(1) do\nARCStart(1,0,1000)\nMoveL(p)\n", 1, 0},
        {"GetSegWeldDisDir(1)\nwhile x do\nMoveL(p)\n", 2, 0},  // segment programs loop freely
        {"MoveL(p)\n", 0, -1},                                   // shorter than the break-off line
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program);
        breakOffAt(c.program, 3);
        EXPECT_EQ(jtcWeldingCheckFileType(kProgram), c.type);
        EXPECT_EQ(jtcWeldingAnalyzeBreakOffProgram(c.type), c.result);
    }
}

TEST_F(ReWeldTest, GeneratedProgramsAsGoldenFiles)
{
    reStartPoint = {};
    reStartPoint.j1 = 10;
    reStartPoint.a1 = 400;
    reStartPoint.toolNum = 1;
    arcPathMiddlePoint = {};
    arcPathMiddlePoint.j2 = 5;
    ASSERT_EQ(jtcWeldingSetReWeldAfterBreakOffParam(1, 5, 30, 1), 0);
    const std::string back =
        "MoveL(10.000000,0.000000,0.000000,0.000000,0.000000,0.000000,400.000000,0.000000,0.000000,0.000000,"
        "0.000000,0.000000,1,0,30.000000,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0);\n";
    const std::string arc = "MoveC(0.000000,5.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,"
                            "0.000000,0.000000,0.000000,0.000000";
    struct Case {
        const char *name;
        const char *program;
        int line, pathType, kind;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "ARCStart(1,0,1000)\nWeaveStart(0)\nMoveL(a)\nMoveL(b)\nARCEnd(1,0,1000)\n", 3, 1, 0,
         back + "ARCStart(1,0,1000)\nWeaveStart(0)\nMoveL(a)\nMoveL(b)\nARCEnd(1,0,1000)\n"},
        {"plain arc", "ARCStart(1,0,1000)\nMoveC(1,2,3,4,5,6,7,8,9,10,11,12,t,w)\nARCEnd(1,0,1000)\n", 2, 2, 0,
         back + "ARCStart(1,0,1000)\n" + arc + ",t,w)\nARCEnd(1,0,1000)\n"},
        {"endless loop", "while(1) do\nARCStart(1,0,1000)\nMoveL(a)\nMoveL(b)\nend\n", 3, 1, 1,
         back + "ARCStart(1,0,1000)\nMoveL(a)\nMoveL(b)\nwhile(1) do\nARCStart(1,0,1000)\nMoveL(a)\nMoveL(b)\nend\n"},
        {"failed arc start", "MoveL(a)\nARCStart(1,0,1000)\nMoveL(b)\n", 2, 0, 3,
         back + "ARCStart(1,0,1000)\nMoveL(b)\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        breakOffAt(c.program, c.line, c.pathType);
        if (c.kind != 3) { ASSERT_EQ(jtcWeldingAnalyzeBreakOffProgram(c.kind), 0); }
        ASSERT_EQ(jtcWeldingWriteReWeldProgram(c.kind), 0);
        const std::string written = root.readFile(jtcWeldingReWeldLuaPath());
        EXPECT_EQ(written, c.expected);
        // Checked in-process by the Lua parser.
        lua_State *L = luaL_newstate();
        EXPECT_EQ(luaL_loadstring(L, written.c_str()), LUA_OK) << lua_tostring(L, -1);
        lua_close(L);
    }

    // Segment welding: the counters stepped back and the loop again.
    const char *seg =
        "GetSegWeldDisDir(1)\ni=1\nwhile(i<5) do\nif k%2==0 then\ni=i+1\nend\nif x then\nMoveL(a)\nend\n"
        "if y then\nMoveL(b)\nend\nk=k+1\nend\n";
    breakOffAt(seg, 8, 1);
    EXPECT_EQ(jtcWeldingWriteReWeldProgram(2), -2);  // no segment state stored yet
    seg_weld_state = {10, 5, 2, 3, 4};
    ASSERT_EQ(jtcWeldingWriteReWeldProgram(2), 0);
    const std::string written = root.readFile(jtcWeldingReWeldLuaPath());
    EXPECT_EQ(written, back +
                           "GetSegWeldDisDir(1)\ni = 2\nj = 2\nk = 3\nm = 10.000000\nn = 5.000000\n"
                           "if k%2==0 then\ni=i+1\nend\nif x then\nMoveL(a)\nend\nif y then\nMoveL(b)\nend\n\n"
                           "while(i<5) do\nif k%2==0 then\ni=i+1\nend\nif x then\nMoveL(a)\nend\nif y then\n"
                           "MoveL(b)\nend\nk=k+1\nend\n");
    lua_State *L = luaL_newstate();
    EXPECT_EQ(luaL_loadstring(L, written.c_str()), LUA_OK) << lua_tostring(L, -1);
    lua_close(L);
    EXPECT_EQ(seg_weld_state.weldK, 0);  // cleared once written
}

TEST_F(ReWeldTest, BreakOffInsideAReWeldWritesTheNextNumberedFile)
{
    ASSERT_EQ(jtcWeldingSetReWeldAfterBreakOffParam(1, 0, 30, 0), 0);
    std::string running = jtcWeldingReWeldLuaPath();
    EXPECT_EQ(running, std::string(REWELD_LUA_DIR) + "reweld.lua");
    for (int n = 1; n <= 12; n++) {
        root.writeFile(running, "ARCStart(1,0,1000)\nMoveL(a)\n");
        WELD_BREAK_OFF_LUA_DATA d = {};
        snprintf(d.program_name, sizeof d.program_name, "%s", running.c_str());
        d.line = 2;
        jciSetWeldInterrupt(&d);
        jtcWeldingLoadBreakOffRecord();
        ASSERT_EQ(jtcWeldingWriteReWeldProgram(0), 0);
        const int expected = n <= 10 ? n : n - 10;
        running = jtcWeldingReWeldLuaPath();
        EXPECT_EQ(running, std::string(REWELD_LUA_DIR) + "reWeld" + std::to_string(expected) + ".lua");
    }
    struct stat st;
    ASSERT_EQ(stat(root.path(REWELD_LUA_DIR).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
}

TEST_F(ReWeldTest, StartDuringAPreparationWaitsForItsResult)
{
    ASSERT_EQ(jtcWeldingSetCheckArcInterruptionParam(1, 50), 0);
    ASSERT_EQ(jtcWeldingSetReWeldAfterBreakOffParam(1, 0, 30, 0), 0);
    breakOffAt("ARCStart(1,0,1000)\nif a then\nMoveL(p)\n", 3);  // plain program with a condition: 141
    lua_State *L = luaL_newstate();
    lua_register(L, "WeldingStartReWeldAfterBreakOff", WeldingStartReWeldAfterBreakOff);
    lua_register(L, "WeldingAbortWeldAfterBreakOff", WeldingAbortWeldAfterBreakOff);
    jtcWeldingSetArcState(1);
    cycle(1, 2, 4);
    cycle(0, 2, 6);  // the break-off: a preparation of about 100 ms starts
    ASSERT_EQ(state().breakOffState, 1);
    ASSERT_EQ(jtcWeldingReWeldPreparing(), 1);
    // An input edge meanwhile is ignored, the Lua start waits for the result.
    jtcWeldingDetectAbortReWeldCI(0);
    jtcWeldingDetectAbortReWeldCI(1);
    EXPECT_EQ(state().breakOffState, 1);
    EXPECT_TRUE(endsWith(runChunk(L, "WeldingStartReWeldAfterBreakOff()"), "robot errcode:141"));
    EXPECT_EQ(jtcWeldingReWeldPreparing(), 0);
    EXPECT_EQ(state().breakOffState, 1);  // stays pending until abandoned
    EXPECT_EQ(runChunk(L, "WeldingAbortWeldAfterBreakOff()"), "");
    EXPECT_EQ(state().breakOffState, 0);
    EXPECT_EQ(runChunk(L, "WeldingStartReWeldAfterBreakOff()"), "");  // nothing pending: nothing done
    lua_close(L);
}

}  // namespace
