#include "cmdiface/taskmodules/jtcweldingcontrol.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include <lua5.2/lua.hpp>

#include "basetools/tools_config.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "command_helpers.h"
#include "test_root.h"

namespace {

const char kRelationFile[] =
    "[WELD_PARAM_RELATION]\n"
    "CURRENT_MIN = 100.000000\nCURRENT_MAX = 300.000000\n"
    "CURRENT_OUTPUT_VOLTAGE_MIN = 0.000000\nCURRENT_OUTPUT_VOLTAGE_MAX = 10.000000\n"
    "WELD_VOLTAGE_MIN = 19.000000\nWELD_VOLTAGE_MAX = 27.000000\n"
    "WELD_VOLTAGE_OUTPUT_VOLTAGE_MIN = 0.000000\nWELD_VOLTAGE_OUTPUT_VOLTAGE_MAX = 10.000000\n"
    "CURRENT_AO_ID = 0\nVOLTAGE_AO_ID = 1\n";

// Counts the wait steps and ends the wait with a program stop at a chosen step.
int g_steps = 0;
int g_stopAtStep = -1;
void countingSleep(unsigned int)
{
    if (++g_steps == g_stopAtStep) jciSetLuaStopFlag(1);
}

class WeldingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root.writeFile(WELD_DEVICE_CONFIG, kRelationFile);
        mpb.dacOutNo = 2;
        howOutputBuf.dacOutput[0] = howOutputBuf.dacOutput[1] = 0;
        jciSetLuaStopFlag(0);
        g_steps = 0;
        g_stopAtStep = -1;
        jtcWeldingSetSleepFunction(countingSleep);
        ASSERT_EQ(jtcWeldingParamInit(), 0);
    }
    void TearDown() override
    {
        jtcWeldingSetSleepFunction(nullptr);
        jciSetLuaStopFlag(0);
    }

    // Runs code and returns "" and the first result, or the error text.
    std::string run(const char *code, double *result = nullptr)
    {
        lua_State *L = luaL_newstate();
        const struct {
            const char *name;
            lua_CFunction fn;
        } fns[] = {
            {"WeldingSetCurrentRelation", WeldingSetCurrentRelation},
            {"WeldingSetVoltageRelation", WeldingSetVoltageRelation},
            {"WeldingGetCurrentRelation", WeldingGetCurrentRelation},
            {"WeldingSetCurrent", WeldingSetCurrent},
            {"WeldingSetVoltage", WeldingSetVoltage},
            {"WeldingSetProcessParam", WeldingSetProcessParam},
            {"WeldingGetProcessParam", WeldingGetProcessParam},
        };
        for (const auto &f : fns) lua_register(L, f.name, f.fn);
        std::string error;
        if (luaL_dostring(L, code) != 0)
            error = lua_tostring(L, -1);
        else if (result)
            *result = lua_tonumber(L, 1);
        lua_close(L);
        return error;
    }

    TestRoot root;
};

TEST_F(WeldingTest, CurrentThroughTheRelationAtLoad)
{
    struct Case {
        const char *code;
        const char *error;  // "" runs
        uint16_t ao0;       // analog output 0 afterwards
    };
    const Case cases[] = {
        {"return WeldingSetCurrent(0, 200, 0)", "", 2047},  // 5 V: half of 4095
        {"return WeldingSetCurrent(0, 300, 0)", "", 4095},
        {"return WeldingSetCurrent(0, 310, 0)", "robot errcode:4", 4095},  // above full scale, not written
        {"return WeldingSetCurrent(0, 80, 0)", "robot errcode:4", 4095},   // -1 V, refused by the output
        {"return WeldingSetCurrent(0, 150)", "robot errcode:3", 4095},
        {"return WeldingSetCurrent(2, 150, 0)", "", 4095},  // other IO types do nothing
        {"return WeldingSetCurrent(1, 150, 0)", "robot errcode:116", 4095},  // no auxiliary controller
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = run(c.code);
        if (c.error[0] == '\0')
            EXPECT_EQ(error, "");
        else
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
        EXPECT_EQ(howOutputBuf.dacOutput[0], c.ao0);
    }
    // 23 V is the middle of 19 to 27 V on output 1.
    EXPECT_EQ(run("return WeldingSetVoltage(0, 23, 1)"), "");
    EXPECT_EQ(howOutputBuf.dacOutput[1], 2047);
}

TEST_F(WeldingTest, RelationSettersRefuseUnusableBoundsAndSaveTheRest)
{
    struct Case {
        const char *code;
        bool accepted;
    };
    const Case cases[] = {
        {"return WeldingSetCurrentRelation(-1, 300, 0, 10)", false},
        {"return WeldingSetCurrentRelation(100, 300, 0, 11)", false},
        {"return WeldingSetCurrentRelation(300, 100, 0, 10)", false},
        {"return WeldingSetCurrentRelation(200, 200, 0, 10)", false},  // no slope
        {"return WeldingSetCurrentRelation(0/0, 300, 0, 10)", false},
        {"return WeldingSetCurrentRelation(100, 300, 0/0, 10)", false},
        {"return WeldingSetVoltageRelation(27, 19, 0, 10)", false},
        {"return WeldingSetCurrentRelation(50, 250, 1, 9, 1)", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const std::string error = run(c.code);
        EXPECT_EQ(error.empty(), c.accepted) << error;
    }
    float v[4];
    uint8_t ao = 9;
    jtcWeldingGetCurrentRelation(&v[0], &v[1], &v[2], &v[3], &ao);
    EXPECT_FLOAT_EQ(v[0], 50);
    EXPECT_FLOAT_EQ(v[3], 9);
    EXPECT_EQ(ao, 1);
    int line = 0;
    char text[256] = "";
    ASSERT_EQ(ConfigFindEntry(WELD_DEVICE_CONFIG, "WELD_PARAM_RELATION", "CURRENT_MIN", &line, text), 0);
    EXPECT_FLOAT_EQ(atof(text), 50);
    ASSERT_EQ(ConfigFindEntry(WELD_DEVICE_CONFIG, "WELD_PARAM_RELATION", "CURRENT_AO_ID", &line, text), 0);
    EXPECT_EQ(atoi(text), 1);

    run("return WeldingGetCurrentRelation()");
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ(info.msgcontent, "50.000000,250.000000,1.000000,9.000000,1");
    // The saved relation is the one read at the next start.
    weldParamRelation.currentMin = 0;
    jtcWeldingParamInit();
    EXPECT_FLOAT_EQ(weldParamRelation.currentMin, 50);
}

TEST_F(WeldingTest, DefaultTableIsCreatedOnceAndEditedRowsStay)
{
    const std::string db = root.path(WELD_CONTROLLER_DB);
    EXPECT_EQ(capture("sqlite3 " + db + " 'select count(*), count(distinct startCurrent||startVoltage||startTime||"
                                      "weldCurrent||weldVoltage||endCurrent||endVoltage||endTime), min(id), "
                                      "max(id) from weld_process_param'"),
              "100|1|0|99\n");
    EXPECT_EQ(run("return WeldingSetProcessParam(7, 120, 20, 500, 110, 19.5, 90, 18, 300)"), "");
    EXPECT_NE(run("return WeldingSetProcessParam(100, 120, 20, 500, 110, 19.5, 90, 18, 300)").find("errcode:4"),
              std::string::npos);
    EXPECT_NE(run("return WeldingSetProcessParam(8, 120, 20, -1, 110, 19.5, 90, 18, 300)").find("errcode:4"),
              std::string::npos);
    EXPECT_NE(run("return WeldingGetProcessParam(100)").find("errcode:4"), std::string::npos);
    memset(weldProcessParam, 0, sizeof weldProcessParam);
    ASSERT_EQ(jtcWeldingParamInit(), 0);
    EXPECT_EQ(capture("sqlite3 " + db + " 'select count(*) from weld_process_param'"), "100\n");
    EXPECT_EQ(run("return WeldingGetProcessParam(7)"), "");
    LUA_C_ERR_INFO info;
    GetLuaCErrorInfo(&info);
    EXPECT_STREQ(info.msgcontent, "120.000000,20.000000,500,110.000000,19.500000,90.000000,18.000000,300");
    EXPECT_EQ(weldProcessParam[8].startTime, 1000);  // refused set left unchanged
}

TEST_F(WeldingTest, ArcStartWaitsTheStartTimeInFiftyStepsUnlessStopped)
{
    // Set 0: the arc only, no wait and no output.
    EXPECT_EQ(jtcWeldingArcStart(0, 0, 0, 1), 0);
    EXPECT_EQ(g_steps, 0);
    EXPECT_EQ(howOutputBuf.dacOutput[0], 0);
    EXPECT_EQ(jtcWeldingArcStart(0, 100, 0, 1), -1);

    // Start 250 A, weld 150 A: the weld current follows the full wait.
    WELD_PROCESS_PARAM p = {250, 21, 1000, 150, 19, 150, 21, 1000};
    weldProcessParam[3] = p;
    EXPECT_EQ(jtcWeldingArcStart(0, 3, 0, 1), 0);
    EXPECT_EQ(g_steps, 50);
    EXPECT_EQ(howOutputBuf.dacOutput[0], 1023);  // 150 A: 2.5 V

    // A program stop at the tenth step ends the start at the start current.
    g_steps = 0;
    g_stopAtStep = 10;
    EXPECT_EQ(jtcWeldingArcStart(0, 3, 0, 1), 0);
    EXPECT_EQ(g_steps, 10);
    EXPECT_EQ(howOutputBuf.dacOutput[0], 3071);  // 250 A: 7.5 V
}

}  // namespace
