// The rows of the system, trajectory, setting, frame and IO methods, each
// with a recording stub in place of its built-in.

#include <string.h>

#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "xmlrpc_fixture.h"

namespace {

// Leaves each value as a Lua result of its own and returns their number, because Lua takes that
// return value of a C function as the count of results. {1, 2, 3, 0, 0, 0} thus gives the caller
// six results, in list order.
int PushNumbers(lua_State *L, std::initializer_list<double> values)
{
    for (double v : values) lua_pushnumber(L, v);
    return (int)values.size();
}

// The counterpart for built-ins that answer with one table: the values stand at keys 1 to n, and
// the returned 1 counts the table, not its entries.
int PushTable(lua_State *L, std::initializer_list<double> values)
{
    lua_createtable(L, (int)values.size(), 0);
    int key = 1;
    for (double v : values) {
        lua_pushnumber(L, v);
        // The number just pushed lies on top, so the table is at -2. lua_rawseti pops the number,
        // which leaves the table on top again for the next value and, at the end, as the result.
        lua_rawseti(L, -2, key++);
    }
    return 1;
}

}  // namespace

using XmlrpcRowsTest = XmlrpcHandlerTest;

// Arguments reach the Lua function in the row's order: zero-filled tables,
// separate numbers where the row says so, fixed numbers the row adds.
TEST_F(XmlrpcRowsTest, PushesArgumentsInRowOrder)
{
    mpb.collisionThresholdMode = 1;
    struct Case {
        const char *lua;
        xmlrpc_method2 handler;
        // A function rather than a finished value, so that a row's parameters are built only when
        // its turn comes in the loop.
        std::function<xmlrpc_value *()> build;
        // The recorded arguments as text: strings in quotes, a table in braces, separate arguments
        // divided by spaces. "{1,2,3}" is one argument, "1 2 3" is three.
        const char *expected;
    };
    // Short arrays are filled and long ones cut to six places. For SetExToolCoord the array (9)
    // becomes 9 0 0 0 0 0, while of the eight numbers 1 to 8 only 1 to 6 arrive. SetLoadCoord
    // shows a number the caller did not send: 1, 2, 3 arrive behind a leading 0.
    const Case cases[] = {
        {"PointsOffsetEnable", xmlrpc_PointsOffsetEnable, [&] { return params("(i(ddd))", 2, 1.0, 2.0, 3.0); },
         "2 1 2 3 0 0 0"},
        {"MoveTPD", xmlrpc_MoveTPD, [&] { return params("(sid)", "rec", 1, 50.0); }, "\"rec\" 1 50"},
        {"LoadTrajectoryLA", xmlrpc_LoadTrajectoryLA,
         [&] { return params("(sididddd)", "t.txt", 1, 0.5, 2, 3.0, 4.0, 5.0, 6.0); }, "\"t.txt\" 1 0.5 2 3 4 5 6"},
        {"SetTrajectoryJForceTorque", xmlrpc_SetTrajectoryJForceTorque,
         [&] { return params("((dddddddd))", 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0); }, "{1,2,3,4,5,6}"},
        {"SetTrajectoryJTorqueTz", xmlrpc_SetTrajectoryJTorqueTz, [&] { return params("(d)", 5.0); }, "5"},
        {"SetAnticollision", xmlrpc_SetAnticollision, [&] { return params("(i(ddd)i)", 1, 10.0, 20.0, 30.0, 0); },
         "1 {10,20,30,0,0,0} 0"},
        {"SetCollisionStrategy", xmlrpc_SetCollisionStrategy,
         [&] { return params("(iiii(iiiiii))", 5, 100, 200, 300, 1, 2, 3, 4, 5, 6); }, "5 100 200 300 {1,2,3,4,5,6}"},
        {"SetCollisionDetectionMethod", xmlrpc_SetCollisionDetectionMethod, [&] { return params("(i)", 2); }, "2 1"},
        {"SetLimitPositive", xmlrpc_SetLimitPositive,
         [&] { return params("((ddddddd))", 170.0, 80.0, 150.0, 80.0, 170.0, 170.0, 1.0); }, "170 80 150 80 170 170"},
        {"SetLoadCoord", xmlrpc_SetLoadCoord, [&] { return params("(ddd)", 1.0, 2.0, 3.0); }, "0 1 2 3"},
        {"SetToolCoord", xmlrpc_SetToolCoord,
         [&] { return params("(i(dddddd)iiii)", 3, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0, 1, 7, 2); },
         "3 1 2 3 4 5 6 0 1 7 2"},
        {"SetToolList", xmlrpc_SetToolList, [&] { return params("(i(dd)iii)", 3, 1.0, 2.0, 1, 0, 2); },
         "3 1 2 0 0 0 0 1 0 2"},
        {"SetExToolCoord", xmlrpc_SetExToolCoord,
         [&] { return params("(i(d)(dddddddd))", 4, 9.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0); },
         "4 9 0 0 0 0 0 1 2 3 4 5 6"},
        {"SetWObjList", xmlrpc_SetWObjList, [&] { return params("(i(dddddd)i)", 1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 2); },
         "1 1 2 3 4 5 6 2"},
        {"ComputeWObjCoordWithPoints", xmlrpc_ComputeWObjCoordWithPoints,
         [&] { return params("(i(d)(dd)(ddd)i)", 1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 0); },
         "1 {1,0,0,0,0,0} {2,3,0,0,0,0} {4,5,6,0,0,0} 0"},
        {"SetDO", xmlrpc_SetDO, [&] { return params("(iiii)", 3, 1, 0, 1); }, "3 1 0 1"},
        {"WaitAI", xmlrpc_WaitAI, [&] { return params("(iidii)", 0, 1, 2047.5, 100, 1); }, "0 1 2047.5 100 1"},
        {"SetSSHScpCmd", xmlrpc_SetSSHScpCmd, [&] { return params("(issss)", 1, "u", "h", "/r", "/c"); },
         "1 \"u\" \"h\" \"/r\" \"/c\""},
        {"ComputeTool", xmlrpc_ComputeTool, [&] { return params("(i)", 5); }, ""},
        {"ResumeIgnoresParameters", xmlrpc_Resume, [&] { return params("(i)", 1); }, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        // This row's label says what it checks and is not the name of a Lua function, so the stub
        // goes in under "Resume". The row sends one integer and expects an empty argument list.
        const char *lua = strcmp(c.lua, "ResumeIgnoresParameters") == 0 ? "Resume" : c.lua;
        stub(lua);
        // Counting restarts for each row, so the 1 expected below stands for this row's call
        // alone.
        Stub().calls = 0;
        const std::string reply = call(c.handler, c.build());
        // A reply is either the bare code or an array that begins with it. rfind with position 0
        // can match only at the start, so a "[0," further inside a reply does not pass.
        EXPECT_TRUE(reply == "0" || reply.rfind("[0,", 0) == 0) << reply;
        EXPECT_EQ(1, Stub().calls);
        EXPECT_EQ(c.expected, args());
    }
    // The checks in the loop are EXPECTs, which do not leave the test, so this line is reached
    // even after a row has failed.
    mpb.collisionThresholdMode = 0;
}

// Results by the row's reader; a failing reader answers its code and zeros
// in every place, the fixed rules -1.
TEST_F(XmlrpcRowsTest, AnswersResultsAndErrorCodes)
{
    struct Case {
        const char *lua;
        xmlrpc_method2 handler;
        const char *format;
        // The body of the stub: it leaves results on the Lua stack and returns their count, or
        // raises an error.
        std::function<int(lua_State *)> act;
        const char *expected;
    };
    // luaL_error does not return; the int only gives the lambda its type. The rows below share
    // this one error to show the different rules: GetToolAI answers the 14 from the text,
    // IsInDragTeach answers -1, and GetControllerIP answers -1 with the text itself.
    const auto raise14 = [](lua_State *L) { return luaL_error(L, "robot errcode:%d", 14); };
    // In the replies a trailing d marks a double. Numbers are cut, not rounded: 42.9 points give
    // 42, and 2047 * 100 / 4095, about 49.99, gives 49d. Six separate numbers and one table of six
    // produce the same reply form, as ComputeTcp4 and GetTPDStartPose show.
    const Case cases[] = {
        {"ComputeTcp4", xmlrpc_ComputeTcp4, "()", [](lua_State *L) { return PushNumbers(L, {1, 2, 3, 0, 0, 0}); },
         "[0,1d,2d,3d,0d,0d,0d]"},
        {"ComputeWObjCoord", xmlrpc_ComputeWObjCoord, "(ii)", [](lua_State *L) { return luaL_error(L, "robot errcode:%d", 4); },
         "[4,0d,0d,0d,0d,0d,0d]"},
        {"GetTPDStartPose", xmlrpc_GetTPDStartPose, "(s)", [](lua_State *L) { return PushTable(L, {1, 2, 3, 4, 5, 6}); },
         "[0,1d,2d,3d,4d,5d,6d]"},
        {"GetTrajectoryStartPose", xmlrpc_GetTrajectoryStartPose, "(s)",
         [](lua_State *L) { return luaL_error(L, "robot errcode:%d", 8); }, "[8,0d,0d,0d,0d,0d,0d]"},
        {"GetTrajectoryPointNum", xmlrpc_GetTrajectoryPointNum, "()", [](lua_State *L) { return PushNumbers(L, {42.9}); },
         "[0,42]"},
        {"GetDI", xmlrpc_GetDI, "(ii)", [](lua_State *L) { return PushNumbers(L, {1}); }, "[0,1]"},
        {"GetAI", xmlrpc_GetAI, "(ii)", [](lua_State *L) { return PushNumbers(L, {2047 * 100.0 / 4095}); }, "[0,49d]"},
        {"GetToolAI", xmlrpc_GetToolAI, "(ii)", raise14, "[14,0d]"},
        {"IsInDragTeach", xmlrpc_IsInDragTeach, "()", raise14, "[-1,0]"},
        {"DragTeachSwitch", xmlrpc_DragTeachSwitch, "(i)", raise14, "-1"},
        {"sleep_ms", xmlrpc_sleep_ms, "(d)", raise14, "-1"},
        {"GetSoftwareVersion", xmlrpc_GetSoftwareVersion, "()", raise14, "[14,\"\",\"\",\"\"]"},
        {"GetControllerIP", xmlrpc_GetControllerIP, "()", raise14, "[-1,\"robot errcode:14\"]"},
        {"ComputeFileMD5", xmlrpc_ComputeFileMD5, "(s)",
         [](lua_State *L) {
             lua_pushstring(L, "d41d8cd98f00b204e9800998ecf8427e");
             return 1;
         },
         "[0,\"d41d8cd98f00b204e9800998ecf8427e\"]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        stub(c.lua);
        Stub().act = c.act;
        xmlrpc_value *p = nullptr;
        // The values must match the format in number and C type, since they are variable
        // arguments: "(d)" needs 5.0, not 5. A row with a new format needs a branch here, because
        // the last one builds an empty array.
        if (strcmp(c.format, "(ii)") == 0) p = params(c.format, 0, 0);
        else if (strcmp(c.format, "(s)") == 0) p = params(c.format, "x");
        else if (strcmp(c.format, "(i)") == 0) p = params(c.format, 1);
        else if (strcmp(c.format, "(d)") == 0) p = params(c.format, 5.0);
        else p = params("()");
        EXPECT_EQ(c.expected, call(c.handler, p));
    }
    // The reply of sleep_ms is a bare -1, so the robot's own code, 14, can be found only in the
    // log.
    EXPECT_NE(std::string::npos, logText().find("xmlrpc sleep_ms:robot errcode:14"));
}

// A text-as-result slot cuts a long error text to its size.
TEST_F(XmlrpcRowsTest, TextResultsAreCutToTheirSlot)
{
    stub("GetSDKVersion");
    // The text lives outside the stub: the error jumps over its destructors.
    static const std::string longText(300, 'x');
    // The text goes through "%s", so it is never read as a format itself. It holds no error code,
    // only 300 characters, of which the reply keeps the first 127.
    Stub().act = [](lua_State *L) { return luaL_error(L, "%s", longText.c_str()); };
    EXPECT_EQ("[-1,\"" + std::string(127, 'x') + "\"]", call(xmlrpc_GetSDKVersion, params("()")));
}

// Soft limits with a missing joint are refused before the Lua function runs;
// decoding faults run nothing.
TEST_F(XmlrpcRowsTest, RefusesShortLimitsAndBadTypes)
{
    stub("SetLimitNegative");
    // Five limits where six are needed answer code 4 and not a fault: the types are right, only
    // the length is not. An empty array is treated alike, whereas a surplus seventh value is
    // accepted, as the SetLimitPositive row above shows.
    EXPECT_EQ("4", call(xmlrpc_SetLimitNegative, params("((ddddd))", -170.0, -80.0, -150.0, -80.0, -170.0)));
    EXPECT_EQ("4", call(xmlrpc_SetLimitNegative, params("(())")));
    EXPECT_EQ(0, Stub().calls);
    stub("SetCollisionStrategy");
    // The array has the right length, but its elements are doubles where integers are expected,
    // and they are not converted. The same holds below for an integer in place of a name and for
    // the 0.0 among the integers of SetDO.
    EXPECT_EQ("fault", call(xmlrpc_SetCollisionStrategy, params("(iiii(dddddd))", 5, 1, 1, 1, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0)));
    stub("LoadTPD");
    EXPECT_EQ("fault", call(xmlrpc_LoadTPD, params("(i)", 3)));
    stub("SetDO");
    EXPECT_EQ("fault", call(xmlrpc_SetDO, params("(iidi)", 1, 1, 0.0, 0)));
    EXPECT_EQ(0, Stub().calls);
}

// At log level 1 the timed rows write their parameter texts.
TEST_F(XmlrpcRowsTest, TimedRowsLogTheirParameterTexts)
{
    SetLogLevel(LOG_DEBUG);
    stub("PointsOffsetEnable");
    stub("SetCollisionStrategy");
    stub("SetAO");
    // Two of six offsets are sent, yet the log shows six: the text is made from the filled values,
    // not from the caller's array.
    call(xmlrpc_PointsOffsetEnable, params("(i(dd))", 1, 1.5, 2.5));
    call(xmlrpc_SetCollisionStrategy, params("(iiii(iii))", 5, 100, 200, 300, 1, 2, 3));
    call(xmlrpc_SetAO, params("(idi)", 1, 100.0, 0));
    const std::string log = logText();
    // The number after the colon is the code the method answered. Only this part of the log is
    // searched for, so text before or after it does not matter.
    EXPECT_NE(std::string::npos,
              log.find("xmlrpc_PointsOffsetEnable(1,1.500000,2.500000,0.000000,0.000000,0.000000,0.000000):0"));
    EXPECT_NE(std::string::npos, log.find("xmlrpc_SetCollisionStrategy(5,100,200,300,{1,2,3,0,0,0}):0"));
    EXPECT_NE(std::string::npos, log.find("xmlrpc_SetAO(1,100.000000,0):0"));
}

// LoadTPD empties what programs preloaded, but only once its name decoded.
TEST_F(XmlrpcRowsTest, LoadTpdEmptiesThePreloadsAfterDecoding)
{
    std::filesystem::create_directories(root.path("/usr/local/etc/controller/lua/"));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the preload reads it.
    std::ofstream(root.path("/usr/local/etc/controller/lua/bad.txt")) << "not a recording\n";
    jciTPDPreReadInit();
    // The preload returns 0 even for this damaged file; the damage shows only in the exception
    // byte. That byte, 4 now, serves below as the sign of whether the preloads are still there.
    ASSERT_EQ(0, jciTPDPreReadRecord("bad"));
    uint8_t exception = 0;
    jciTPDGetTPDException(&exception);
    ASSERT_EQ(4, exception) << "a damaged preload marks the exception byte";
    stub("LoadTPD");
    EXPECT_EQ("fault", call(xmlrpc_LoadTPD, params("(i)", 1)));
    jciTPDGetTPDException(&exception);
    EXPECT_EQ(4, exception) << "a bad call leaves the preloads";
    // The built-in is a recording stub here, so the byte's change from 4 to 0 comes from the
    // handler itself and not from the Lua function.
    EXPECT_EQ("0", call(xmlrpc_LoadTPD, params("(s)", "rec")));
    EXPECT_EQ("\"rec\"", args());
    jciTPDGetTPDException(&exception);
    EXPECT_EQ(0, exception);
}
