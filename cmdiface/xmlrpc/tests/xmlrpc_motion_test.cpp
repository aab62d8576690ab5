// The direct motion methods (StopMotion, StopJOG, ImmStopJOG) and the
// time-stamping of ServoJ.

#include <string.h>

#include "basetools/myqueue_command.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalThread.h"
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
    EXPECT_EQ("0", call(xmlrpc_ServoJ, params("(()()dddddi)", 1.0, 2.0, 0.008, 0.0, 0.0, 0)));
    EXPECT_EQ(std::vector<std::string>{"lua"}, g_events);
    EXPECT_EQ("{0,0,0,0,0,0} {0,0,0,0} 1 2 0.008 0 0 0", args());

    g_events.clear();
    call(xmlrpc_ServoJ, params("(()()dddddi)", 1.0, 2.0, 0.008, 0.0, 0.0, 7));
    EXPECT_EQ((std::vector<std::string>{"stamp 7 kind 1 timed", "lua"}), g_events);
    XmlrpcSetServoJTimestampFunction(nullptr);
}

TEST_F(XmlrpcMotionTest, StopMotionEmptiesQueuesAndRaisesStopRequests)
{
    ASSERT_EQ(0, InitMutex());
    initQueue_Command(&g_Qinstcmd);
    initQueue_Command(&g_Qseqcmd);
    initQueue_Command(&g_Qseqinstcmd);
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) enQueue_Command(q, cmd);
    SetLuaState(0);
    jciSetLuaFileInterpreterCmd(0);
    jciSetLuaCmdInterpreterCmd(0);
    jciSetStopState(0);
    mcb.stopReq = 0;

    EXPECT_EQ("0", call(xmlrpc_StopMotion, params("(i)", 5)));

    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqinstcmd));
    uint8_t file = 0, line = 0, stop = 0;
    jciGetLuaFileInterpreterCmd(&file);
    jciGetLuaCmdInterpreterCmd(&line);
    jciGetStopState(&stop);
    EXPECT_EQ(1, file);
    EXPECT_EQ(1, line);
    EXPECT_EQ(1, stop);
    EXPECT_EQ(1, GetLuaState());
    EXPECT_EQ(1, mcb.stopReq);

    clearQueue_Command(&g_Qseqinstcmd);
    SetLuaState(0);
    mcb.stopReq = 0;
    unInstMutex();
}
