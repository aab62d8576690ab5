// Command gates of the three dispatchers, with real command interpreters:
// a command that runs answers "1", a refusal carries type 500 and its code.

#include "taskmanager_fixture.h"

namespace {

class DispatchTest : public TaskManagerTest {
protected:
    void TearDown() override { mcb.ioError = kxCtlIOOK; }
};

// The fault phase's mark of a new motion error, with the error it marks.
void markMotionError(bool mark)
{
    tmb.mcError = mark;
    mcb.ioError = mark ? kxCtlIONOError : kxCtlIOOK;
}

struct SeqCase {
    const char *name;
    int type;
    bool enabled, blocked, safetyStop, programRuns, mcError;
    int refusal;  // the one answer's code, or 0: the line runs and answers "1"
};

// Sets the gates of a case and queues its line.
void setGates(bool enabled, bool blocked, bool safetyStop, bool programRuns, bool mcError)
{
    mcb.enabled = enabled;
    tmb.ProcessCmd_Enable = blocked;
    tmb.safety_stop1_state = safetyStop;
    markMotionError(mcError);
    LuaFile_state = programRuns;
}

// Each line gets exactly one answer: the first refusal that applies, in the
// order 101, 18, 31, 99, then 14 for a latched motion error.
TEST_F(DispatchTest, SequentialGates)
{
    const SeqCase cases[] = {
        {"plain command runs", 300, true, false, false, false, false, 0},
        {"MoveJ, drives off and blocked: 101 alone", 201, false, true, false, false, false, 101},
        {"MoveJ, drives off, program runs: 101 alone", 201, false, false, false, true, false, 101},
        {"MoveJ, drives off, safety stop: 101 alone", 201, false, false, true, false, false, 101},
        {"MoveJ, drives off, mcError: 101 alone", 201, false, false, false, false, true, 101},
        {"program runs: 505 runs", 505, true, false, false, true, false, 0},
        {"program runs: 510 runs", 510, true, false, false, true, false, 0},
        {"program runs: 520 runs", 520, true, false, false, true, false, 0},
        {"program runs: 521 busy", 521, true, false, false, true, false, 18},
        {"program runs: 300 busy", 300, true, false, false, true, false, 18},
        {"safety stop: 587 runs", 587, true, false, true, false, false, 0},
        {"safety stop: other refused", 300, true, false, true, false, false, 99},
        {"safety stop and mcError: MoveJ 99 alone", 201, true, false, true, false, true, 99},
        {"blocked and mcError: MoveJ 31 alone", 201, true, true, false, false, true, 31},
        {"mcError refuses MoveJ with 14", 201, true, false, false, false, true, 14},
        {"mcError, program runs: MoveJ answered busy once", 201, true, false, false, true, true, 18},
        {"StartJOG with drives off: 101, not dropped", 232, false, false, false, false, true, 101},
        {"StartJOG runs with mcError", 232, true, false, false, false, true, 0},
        {"run-at-once while blocked", 206, false, true, false, false, false, 0},
        {"run-at-once in safety stop", 1139, true, false, true, true, false, 0},
    };
    for (const SeqCase &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        setGates(c.enabled, c.blocked, c.safetyStop, c.programRuns, c.mcError);
        queue(&g_Qseqcmd, c.type, "x = 1");
        CommandTaskPass();
        LuaFile_state = 0;
        std::vector<Reply> got = replies();
        ASSERT_EQ(1u, got.size());
        if (c.refusal != 0) {
            EXPECT_EQ(500, got[0].type);
            EXPECT_EQ(c.refusal, got[0].state);
            EXPECT_EQ("cmd:0:robot errcode:" + std::to_string(c.refusal), got[0].text);
        } else {
            EXPECT_EQ(c.type, got[0].type);
            EXPECT_EQ("1", got[0].text);
        }
        EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    }
}

// Every combination of the gates, for lines of each kind the two queued
// dispatchers serve: one answer per line, never two, never none.
TEST_F(DispatchTest, EveryGateCombinationAnswersALineOnce)
{
    struct Dispatcher {
        const char *name;
        LiQueue_Command *queue;
        void (*pass)(void);
        std::vector<int> types;
    } dispatchers[] = {
        {"sequential", &g_Qseqcmd, CommandTaskPass, {201, 203, 232, 300, 505, 510, 587, 206, 1139}},
        {"sequential-instant", &g_Qseqinstcmd, LuaInstCmdTaskPass, {209, 211, 668, 983}},
    };
    for (const Dispatcher &d : dispatchers) {
        for (int type : d.types) {
            for (int gates = 0; gates < 32; ++gates) {
                SCOPED_TRACE(std::string(d.name) + " type " + std::to_string(type) + " gates " +
                             std::to_string(gates));
                SetUp();
                setGates(gates & 1, gates & 2, gates & 4, gates & 8, gates & 16);
                queue(d.queue, type, "x = 1");
                d.pass();
                LuaFile_state = 0;
                EXPECT_EQ(1u, replies().size());
                EXPECT_EQ(0, getNumQueue_Command(d.queue));
            }
        }
    }
    tmb.safety_stop1_state = 0;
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
        bool enabled, blocked, safetyStop, mcError;
        int type;
        int refusal;  // the one answer's code, or 0: the line runs and answers "1"
    } cases[] = {
        {"AO command runs", true, false, false, false, 209, 0},
        {"blocked: 31", true, true, false, false, 209, 31},
        {"safety stop: 99", true, false, true, false, 209, 99},
        {"MoveJ with drives off and blocked: 101 alone", false, true, false, false, 201, 101},
        {"MoveJ with drives off in a safety stop: 101 alone", false, false, true, false, 201, 101},
        {"MoveJ, blocked, mcError: 31 alone", true, true, false, true, 201, 31},
        {"MoveJ, safety stop, mcError: 99 alone", true, false, true, true, 201, 99},
        {"MoveJ, mcError: 14", true, false, false, true, 201, 14},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        mcb.enabled = c.enabled;
        tmb.ProcessCmd_Enable = c.blocked;
        tmb.safety_stop0_state = c.safetyStop;
        markMotionError(c.mcError);
        queue(&g_Qseqinstcmd, c.type, "x = 1");
        LuaInstCmdTaskPass();
        std::vector<Reply> got = replies();
        ASSERT_EQ(1u, got.size());
        if (c.refusal != 0) {
            EXPECT_EQ(500, got[0].type);
            EXPECT_EQ(c.refusal, got[0].state);
        } else {
            EXPECT_EQ("1", got[0].text);
        }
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

    // A sequential line queued while a command interpreter runs stays queued
    // and gets its one answer once the interpreter is done.
    SetUp();
    LuaCmd_state = 1;
    queue(&g_Qseqcmd, 300, "x = 1");
    EXPECT_EQ(-1, jtmProcessCmd());
    LuaCmd_state = 0;
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(0, jtmProcessCmd());
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("1", got[0].text);
}

}  // namespace
