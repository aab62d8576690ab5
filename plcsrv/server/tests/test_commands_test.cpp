// The two test commands through the dispatcher.

#include <string.h>

#include "plcsrv/server/server_state.h"
#include "server_fixture.h"

namespace {

class TestCommandsTest : public ServerTest {
protected:
    LRob_typeSystemState &ss() { return sheet->statSystemState; }
    Outcome server(const LRob_typeServerCmdTestServer &cmd, Flags f) { return run(5556, cmd, f, 11); }
    static LRob_typeServerCmdTestServer blank()
    {
        auto cmd = zeroRecord<LRob_typeServerCmdTestServer>();
        cmd.Header.Type = 5556;
        return cmd;
    }
    int entriesWith(const char *text) const
    {
        int n = 0;
        for (const auto &e : RobotSimData::instance()->statSystemState.alarmMessageLog.messageEntries)
            n += e.message.ErrorCode == 9999 && strstr(e.message.Text, text) != nullptr;
        return n;
    }
};

}  // namespace

TEST_F(TestCommandsTest, WithoutNewDataOnlyTheResponse)
{
    LRob_typeServerCmdTestServer cmd = blank();
    memset(&cmd.createRiError, 1, 9);
    cmd.MsgCodeError = 0x8123;
    cmd.MsgCodeWarning = 0x7C02;
    const LRob_typeAlarmMessageLog before = ss().alarmMessageLog;
    const Outcome o = server(cmd, later());
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.error || o.active || o.aborted);
    EXPECT_EQ(o.errorCode, 0);
    EXPECT_EQ(o.warningCode, 0);
    EXPECT_EQ(o.infoCode, 0);
    EXPECT_EQ(o.rspLength, 4u);
    EXPECT_EQ(memcmp(&before, &ss().alarmMessageLog, sizeof before), 0);
    EXPECT_FALSE(ss().resetAllState);
}

TEST_F(TestCommandsTest, ReportsTheGivenCodes)
{
    struct Case {
        Word error, warning, info;
    };
    for (const Case &c : {Case{0, 0x7C02, 0}, Case{0, 0, 0x6123}, Case{0x8123, 0x7C02, 0x6123}}) {
        LRob_typeServerCmdTestServer cmd = blank();
        cmd.MsgCodeError = c.error;
        cmd.MsgCodeWarning = c.warning;
        cmd.MsgCodeInfo = c.info;
        const Outcome o = server(cmd, first());
        EXPECT_EQ(o.error, c.error != 0);
        EXPECT_EQ(o.done, c.error == 0);
        EXPECT_EQ(o.errorCode, c.error);
        EXPECT_EQ(o.warningCode, c.warning);
        EXPECT_EQ(o.infoCode, c.info);
    }
}

TEST_F(TestCommandsTest, EachFlagDoesItsOwnThing)
{
    struct Case {
        Bool LRob_typeServerCmdTestServer::*flag;
        const char *text;
    };
    const Case alarms[] = {
        {&LRob_typeServerCmdTestServer::createRaError, "test RA error"},
        {&LRob_typeServerCmdTestServer::createRiError, "test RI error"},
        {&LRob_typeServerCmdTestServer::createRiFatalError, "test RI fatal error"},
        {&LRob_typeServerCmdTestServer::createRaWarning, "test RA warning"},
        {&LRob_typeServerCmdTestServer::createRiWarning, "test RI warning"},
    };
    for (const Case &c : alarms) {
        LRob_typeServerCmdTestServer cmd = blank();
        cmd.*c.flag = 1;
        const int before = entriesWith(c.text);
        server(cmd, first());
        EXPECT_EQ(entriesWith(c.text), before + 1) << c.text;
    }

    ss().resetAllState = 0;
    LRob_typeServerCmdTestServer cmd = blank();
    cmd.resetAllState = 1;
    server(cmd, first());
    EXPECT_TRUE(ss().resetAllState);

    ss().state.riState = RL_SERVER_STATE_RI_SYNCHRONIZED;
    cmd = blank();
    cmd.telegrammNotInitialized = 1;
    server(cmd, first());
    EXPECT_EQ(ss().state.riState, RL_SERVER_STATE_RI_NOT_INITIALIZED);

    cmd = blank();
    cmd.allDataChanged = 1;
    server(cmd, first());
    LRob_typePersistentData &pd = sheet->statPersistentData;
    EXPECT_TRUE(pd.frames[0].dataChanged && pd.frames[19].dataChanged && pd.tools[19].dataChanged &&
                pd.loads[19].dataChanged && pd.workAreas[10].dataChanged);

    LRob_typeServerAlarmMessage &m = ss().alarmMessageLog.messageEntries[49].message;
    m.Severity = 28;
    cmd = blank();
    cmd.serverSideMessageReset = 1;
    server(cmd, first());
    EXPECT_EQ(m.Severity, 228);
    server(cmd, first());
    EXPECT_EQ(m.Severity, 28);
}

TEST_F(TestCommandsTest, FragmentTestEchoesItsDataAndSkipsTheValidationCall)
{
    auto cmd = zeroRecord<LRob_typeServerCmdTestFragmentierung>();
    cmd.Header.Type = 5555;
    for (int i = 0; i < 191; ++i)
        cmd.Data[i] = static_cast<USInt>(i + 1);
    const Outcome v = run(5555, cmd, validation(), 11, 0x5A);
    EXPECT_EQ(v.done, 0x5A);
    EXPECT_EQ(v.error, 0x5A);
    EXPECT_EQ(v.rspLength, 0x5A5Au);
    const Flags abort{false, true, false, true, false, false};
    const Outcome o = run(5555, cmd, abort, 11, 0x5A);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.aborted || o.error || o.active);
    ASSERT_EQ(o.rspLength, 195u);
    EXPECT_EQ(memcmp(o.rsp, "\0\0\0\0", 4), 0);
    EXPECT_EQ(memcmp(o.rsp + 4, cmd.Data, 191), 0);
}
