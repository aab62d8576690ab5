// Command gates of the three dispatchers, with real command interpreters:
// a command that runs answers "1", a refusal carries type 500 and its code.

#include "taskmanager_fixture.h"

namespace {

class DispatchTest : public TaskManagerTest {};

struct SeqCase {
    const char *name;
    int type;
    bool enabled, blocked, safetyStop, programRuns, mcError;
    std::vector<int> refusals;  // codes in the order sent
    bool runs;
};

TEST_F(DispatchTest, SequentialGates)
{
    const SeqCase cases[] = {
        {"plain command runs", 300, true, false, false, false, false, {}, true},
        {"MoveJ, drives off and blocked: 101 then 31", 201, false, true, false, false, false, {101, 31}, false},
        {"program runs: 505 runs", 505, true, false, false, true, false, {}, true},
        {"program runs: 510 runs", 510, true, false, false, true, false, {}, true},
        {"program runs: 520 runs", 520, true, false, false, true, false, {}, true},
        {"program runs: 521 busy", 521, true, false, false, true, false, {18}, false},
        {"program runs: 300 busy", 300, true, false, false, true, false, {18}, false},
        {"safety stop: 587 runs", 587, true, false, true, false, false, {}, true},
        {"safety stop: other refused", 300, true, false, true, false, false, {99}, false},
        {"mcError refuses MoveJ with 14", 201, true, false, false, false, true, {14}, false},
        {"mcError, program runs: MoveJ answered busy once", 201, true, false, false, true, true, {18}, false},
        {"StartJOG with drives off: 101, not dropped", 232, false, false, false, false, true, {101}, false},
        {"StartJOG runs with mcError", 232, true, false, false, false, true, {}, true},
        {"run-at-once while blocked", 206, false, true, false, false, false, {}, true},
        {"run-at-once in safety stop", 1139, true, false, true, true, false, {}, true},
    };
    for (const SeqCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mcb.enabled = c.enabled;
        tmb.ProcessCmd_Enable = c.blocked;
        tmb.safety_stop1_state = c.safetyStop;
        tmb.mcError = c.mcError;
        LuaFile_state = c.programRuns;
        queue(&g_Qseqcmd, c.type, "x = 1");
        CommandTaskPass();
        LuaFile_state = 0;
        std::vector<Reply> got = replies();
        std::vector<Reply> want;
        for (int code : c.refusals)
            want.push_back({500, code, "cmd:0:robot errcode:" + std::to_string(code)});
        if (c.runs) want.push_back({c.type, 0, "1"});
        ASSERT_EQ(want.size(), got.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(want[i].type, got[i].type);
            EXPECT_EQ(want[i].state, got[i].state);
            EXPECT_EQ(want[i].text, got[i].text);
        }
        EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    }
}

TEST_F(DispatchTest, SequentialWaitsWhileACommandRuns)
{
    LuaCmd_state = 1;
    queue(&g_Qseqcmd, 300, "x = 1");
    CommandTaskPass();
    LuaCmd_state = 0;
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_TRUE(replies().empty());
}

// A stop that comes between the dispatcher's take and the interpreter's start
// finds the line in neither place: it is answered as the lines that stop
// removed and does not run. A stop before the take leaves the line alone.
TEST_F(DispatchTest, ALineTakenBeforeAStopGoesAsTheRemovedOnes)
{
    const uint32_t taken = SequentialDropCount();
    jtmClearCommandQueues();
    LuaCmdInptrThreadCreateTaken(command(300, "x = 1"), taken);
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(300, got[0].type);
    EXPECT_EQ("14,0", got[0].text);

    queue(&g_Qseqcmd, 300, "x = 1");
    CommandTaskPass();
    got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("1", got[0].text);
}

TEST_F(DispatchTest, SequentialInstantGates)
{
    struct Case {
        const char *name;
        bool enabled, blocked, safetyStop;
        int type;
        std::vector<int> refusals;
        bool runs;
    } cases[] = {
        {"AO command runs", true, false, false, 209, {}, true},
        {"blocked: 31", true, true, false, 209, {31}, false},
        {"safety stop: 99", true, false, true, 209, {99}, false},
        {"MoveJ with drives off: 101 then 31", false, true, false, 201, {101, 31}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mcb.enabled = c.enabled;
        tmb.ProcessCmd_Enable = c.blocked;
        tmb.safety_stop0_state = c.safetyStop;
        queue(&g_Qseqinstcmd, c.type, "x = 1");
        LuaInstCmdTaskPass();
        std::vector<Reply> got = replies();
        size_t n = c.refusals.size() + (c.runs ? 1 : 0);
        ASSERT_EQ(n, got.size());
        for (size_t i = 0; i < c.refusals.size(); ++i) EXPECT_EQ(c.refusals[i], got[i].state);
        if (c.runs) EXPECT_EQ("1", got.back().text);
    }
}

TEST_F(DispatchTest, InstantGates)
{
    struct Case {
        bool blocked, safetyStop;
        int code;  // refusal, or 0 when the executor answers
    } cases[] = {{true, true, 31}, {false, true, 99}, {false, false, 0}};
    for (const Case &c : cases) {
        SetUp();
        tmb.ProcessCmd_Enable = c.blocked;
        tmb.safety_stop0_state = c.safetyStop;
        queue(&g_Qinstcmd, 102, "");
        InstCmdTaskPass();
        std::vector<Reply> got = replies();
        ASSERT_EQ(1u, got.size());
        if (c.code != 0) {
            EXPECT_EQ(500, got[0].type);
            EXPECT_EQ(c.code, got[0].state);
        } else {
            EXPECT_EQ(102, got[0].type);
        }
    }
}

TEST_F(DispatchTest, HelpersKeptForOutsideCallers)
{
    // ClearCmdQueue empties the instant and sequential queues only.
    COMMAND_INTERACTION c;
    memset(&c, 0, sizeof c);
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd}) ASSERT_EQ(0, enQueue_Command(q, c));
    EXPECT_EQ(0, ClearCmdQueue());
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqinstcmd));
    clearQueue_Command(&g_Qseqinstcmd);

    // The placeholders start nothing and succeed.
    EXPECT_EQ(0, AdvTaskThreadCreate());
    EXPECT_EQ(0, jtmTPDSaveRecordThread());
}

TEST_F(DispatchTest, SinglePassServesInstantFirstAndRefusesWithoutText)
{
    const struct {
        const char *what;
        bool blocked, programRuns;
        LiQueue_Command *q;
        int type;
        int result;
        int replyType, replyState;  // replyType 0: no reply
    } cases[] = {
        {"nothing queued", false, false, nullptr, 0, -1, 0, 0},
        {"instant runs", false, false, &g_Qinstcmd, 102, 0, 102, -1},
        {"instant blocked", true, false, &g_Qinstcmd, 102, -1, 500, 31},
        {"sequential blocked", true, false, &g_Qseqcmd, 201, -1, 500, 31},
        {"sequential while a program runs", false, true, &g_Qseqcmd, 201, -1, 500, 18},
    };
    for (const auto &c : cases) {
        SetUp();
        tmb.ProcessCmd_Enable = c.blocked;
        LuaFile_state = c.programRuns ? 1 : 0;
        if (c.q != nullptr) queue(c.q, c.type, "x");
        EXPECT_EQ(c.result, jtmProcessCmd()) << c.what;
        std::vector<Reply> got = replies();
        ASSERT_EQ(c.replyType != 0 ? 1u : 0u, got.size()) << c.what;
        if (c.replyType == 0) continue;
        EXPECT_EQ(c.replyType, got[0].type) << c.what;
        if (c.replyState >= 0) {
            EXPECT_EQ(c.replyState, got[0].state) << c.what;
            EXPECT_EQ("", got[0].text) << c.what;
        }
    }
    LuaFile_state = 0;
}

}  // namespace
