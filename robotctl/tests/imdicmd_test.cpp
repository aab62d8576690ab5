// Immediate commands: one reply per record, "1" when carried out; program
// start with and without the start confirmation; stops, jog stops, enable
// and error reset with their queue and motion effects.

#include <chrono>
#include <thread>

#include "basetools/sharedword.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "robotctl/tm_accessors.h"
#include "taskmanager_fixture.h"
#include "robotctl/taskmanager_testhooks.h"

namespace {

int s_programStarts;
int countedStart(COMMAND_INTERACTION) { return ++s_programStarts, 0; }
int failedStart(COMMAND_INTERACTION) { return -1; }

class ImdiCmdTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        ResetMotionBlocks();
        mcb.enabled = 1;
        mcb.mode = 0;
        LuaFile_state = LuaCmd_state = 0;
        s_isStart = 0;
        s_programStarts = 0;
        SetProgramThreadCreateForTest(countedStart);
        SetProgramStartPauseForTest(0);
    }
    void TearDown() override { SetProgramThreadCreateForTest(nullptr); }

    // Runs one record and returns its reply text: exactly one reply, first,
    // then the answers to the lines it removed from the queues (into removed,
    // else none).
    static std::string run(int type, std::vector<Reply> *removed = nullptr)
    {
        HandleImdiCmd(command(type, "x"));
        std::vector<Reply> got = replies();
        if (removed == nullptr) { EXPECT_EQ(1u, got.size()); }
        if (got.empty()) return "";
        EXPECT_EQ(type, got[0].type);
        if (removed != nullptr) removed->assign(got.begin() + 1, got.end());
        return got[0].text;
    }

    static void fillQueues()
    {
        queue(&g_Qinstcmd, 104, "RESUME");
        queue(&g_Qseqcmd, 201, "MoveJ()");
    }
};

TEST_F(ImdiCmdTest, RepliesByType)
{
    struct Case {
        const char *name;
        int type;
        int robotMode;       // the motion controller's mode and the task cycle's copy
        bool enabled;
        uint8_t threePE;     // three-position teach pendant in use
        const char *reply;
        int instLeft, seqLeft;  // records left of one in each queue
    } cases[] = {
        {"START in automatic mode", 101, 0, true, 0, "1", 1, 1},
        {"START in manual mode", 101, 1, true, 0, "0", 1, 1},
        {"START with drives off", 101, 0, false, 0, "0", 1, 1},
        {"STOP", 102, 0, true, 0, "1", 0, 0},
        {"PAUSE", 103, 0, true, 0, "1", 1, 1},
        {"RESUME with drives off", 104, 0, false, 0, "0", 1, 1},
        {"RESUME", 104, 0, true, 0, "1", 1, 1},
        {"STOPJOINT", 216, 0, true, 0, "1", 0, 0},
        {"STOPJOG", 233, 0, true, 0, "1", 0, 0},
        {"STOPLIN", 234, 0, true, 0, "1", 0, 0},
        {"STOPTOOL", 235, 0, true, 0, "1", 0, 0},
        {"STOPEXTAXISJOG", 240, 0, true, 0, "1", 0, 0},
        {"STOPWORKPIECE", 241, 0, true, 0, "1", 0, 0},
        {"IMMSTOPJOG leaves the sequential queue", 242, 0, true, 0, "1", 0, 1},
        {"ENABLE without a pendant", 301, 1, false, 0, "1", 1, 1},
        {"ENABLE, three-position pendant, automatic", 301, 0, false, 1, "1", 1, 1},
        {"ENABLE, three-position pendant, manual", 301, 1, false, 1, "0", 1, 1},
        {"ENCODER_ZERO", 312, 0, true, 0, "1", 1, 1},
        {"unknown type", 999, 0, true, 0, "0", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tmb.robot_mode = c.robotMode;
        mcb.mode = c.robotMode;
        tmb.is3PETeachPendant = c.threePE;
        mcb.enabled = c.enabled;
        mcb.pauseReq = 1;
        mcb.stopReq = 1;
        mcb.enableReqBuff = 2;
        fillQueues();
        std::vector<Reply> removed;
        EXPECT_EQ(c.reply, run(c.type, &removed));
        EXPECT_EQ(c.instLeft, getNumQueue_Command(&g_Qinstcmd));
        EXPECT_EQ(c.seqLeft, getNumQueue_Command(&g_Qseqcmd));
        // Each removed line is answered under its own type: the resume not
        // carried out, the command line stopped before it ran.
        std::vector<std::pair<int, std::string>> expected;
        if (c.instLeft == 0) expected.push_back({104, "0"});
        if (c.seqLeft == 0) expected.push_back({201, "14,0"});
        std::vector<std::pair<int, std::string>> answered;
        for (const Reply &r : removed) answered.push_back({r.type, r.text});
        EXPECT_EQ(expected, answered);
        if (c.type == 101) { EXPECT_EQ(c.reply[0] == '1' ? 1 : 0, s_programStarts); }
        if (c.type == 104) { EXPECT_EQ(c.enabled ? 0 : 1, mcb.pauseReq); }
        if (c.type == 301) { EXPECT_EQ(c.reply[0] == '1' ? 1 : 2, mcb.enableReqBuff); }
    }
}

// A client that sends its STOP again before the first is served (the PLC
// bridge does on a group stop): the first STOP removes the others and they
// are answered as done, as the stop they ask for is the one being carried
// out, and so is a removed pause; a removed move is not carried out.
TEST_F(ImdiCmdTest, AStopAnswersTheStopsItRemovesAsDone)
{
    queue(&g_Qinstcmd, 102, "STOP");
    queue(&g_Qinstcmd, 103, "PAUSE");
    queue(&g_Qinstcmd, 102, "STOP");
    queue(&g_Qseqcmd, 201, "MoveJ()");
    std::vector<Reply> removed;
    EXPECT_EQ("1", run(102, &removed));
    std::vector<std::pair<int, std::string>> answered;
    for (const Reply &r : removed) answered.push_back({r.type, r.text});
    EXPECT_EQ((std::vector<std::pair<int, std::string>>{{102, "1"}, {103, "1"}, {102, "1"}, {201, "14,0"}}), answered);
    EXPECT_EQ(1, SharedLoad(mcb.stopReq));
}

// A pause holds planned motion only, and a jog runs beside the idle
// planner: while one runs, a client's PAUSE is answered "0" and leaves no
// pause behind (the next move would start paused), where the controller's
// own (an input's, answered to nobody) stands for the motion that comes.
TEST_F(ImdiCmdTest, AClientsPauseWhileAJogRunsIsRefusedAndTheControllersOwnStands)
{
    jmcJogCycleStartStop(1);
    EXPECT_EQ("0", run(INST_CMD_PAUSE));
    EXPECT_EQ(0, SharedLoad(mcb.pauseReq)) << "a client's pause left standing";
    COMMAND_INTERACTION own = command(INST_CMD_PAUSE, "PAUSE");
    own.CmdSrc = CMD_SRC_INTERNAL;
    HandleImdiCmd(own);
    EXPECT_EQ(1, SharedLoad(mcb.pauseReq)) << "the controller's own pause";
    jmcJogCycleStartStop(0);
    SharedStore(mcb.pauseReq, 0);
    EXPECT_EQ("1", run(INST_CMD_PAUSE)) << "with no jog";
    EXPECT_EQ(1, SharedLoad(mcb.pauseReq));
    SharedStore(mcb.pauseReq, 0);
}

// A client switches to automatic mode, sees it in the state frames and
// starts at once: the task cycle has not copied the mode yet.
TEST_F(ImdiCmdTest, StartFollowsAModeSwitchTheTaskCycleHasNotCopiedYet)
{
    tmb.robot_mode = 1;
    mcb.mode = 0;
    EXPECT_EQ("1", run(101));
    EXPECT_EQ(1, s_programStarts);
}

// After a no-arc stop RESUME restarts the arc beside the instant queue: its
// reply comes at once and a STOP is still served and ends the arc wait.
TEST_F(ImdiCmdTest, ResumeRestartsTheArcWithoutBlockingStop)
{
    tmb.welding_param.is_NoArcDetect = 1;
    tmb.welding_param.is_NoArcFlag = 1;
    memset(mcb.diConfig, 0, sizeof mcb.diConfig);
    mcb.diConfig[0] = 1;  // arc done on DI 8, which a silent welder never raises
    mcb.stopReq = 0;
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ("1", run(104));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500));
    auto waitFor = [](auto done) {
        for (int i = 0; i < 2000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(waitFor([] { return SharedLoad(mcb.waitIOCounter.waitArcStartFlag) == 1; }));
    EXPECT_EQ(1, SharedLoad(tmb.welding_param.is_NoArcFlag));
    EXPECT_EQ("1", run(102));
    const auto stopped = std::chrono::steady_clock::now();
    EXPECT_TRUE(waitFor([] { return SharedLoad(tmb.welding_param.is_NoArcFlag) == 0; }));
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, std::chrono::milliseconds(200));
    EXPECT_EQ(0, SharedLoad(mcb.waitIOCounter.waitArcStartFlag));
    // The worker has ended: a later RESUME after a no-arc stop starts a new one.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

TEST_F(ImdiCmdTest, StartWaitsForTheConfirmationInput)
{
    tmb.isConfigStartConfirm = 1;
    EXPECT_EQ("1", run(101));  // armed
    EXPECT_EQ(0, s_programStarts);
    EXPECT_EQ("0", run(101));  // a second START before the confirmation
    EXPECT_EQ(0, s_programStarts);

    // The confirmation input rises: it queues the START that runs, the
    // controller's own request, which answers nobody.
    DIActionStateReset();
    tmb.StartConfirmState = 0;
    jtmDICfgStartConfirm();
    tmb.StartConfirmState = 1;
    jtmDICfgStartConfirm();
    ASSERT_EQ(1, getNumQueue_Command(&g_Qinstcmd));
    InstCmdTaskPass();
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(1, s_programStarts);
    EXPECT_EQ(0, tmb.StartConfirmFlag);  // back to idle after the start
    EXPECT_EQ(0, s_isStart);
}

TEST_F(ImdiCmdTest, StartWhoseProgramThreadFailsIsRefused)
{
    SetProgramThreadCreateForTest(failedStart);
    tmb.isConfigStartConfirm = 1;
    tmb.StartConfirmFlag = 1;
    s_isStart = 1;
    mcb.stopReq = 1;
    EXPECT_EQ("0", run(101));
    EXPECT_EQ(1, mcb.stopReq);  // the motion start was skipped
    EXPECT_EQ(0, tmb.StartConfirmFlag);
    EXPECT_EQ(0, s_isStart);
}

TEST_F(ImdiCmdTest, ErrorResetAbandonsTheProgramOnlyWhenErrorsWerePresent)
{
    for (bool errors : {false, true}) {
        SCOPED_TRACE(errors ? "errors present" : "no errors");
        SetUp();
        if (errors) mcb.ioError = kxCtlIONOError;
        LuaFileDoState = 2;
        fillQueues();
        std::vector<Reply> removed;
        EXPECT_EQ("1", run(107, &removed));
        EXPECT_EQ(errors ? 2u : 0u, removed.size());
        EXPECT_EQ(0, LuaFileDoState);
        EXPECT_EQ(0, jmcGetAllError());
        EXPECT_EQ(errors ? 0 : 1, getNumQueue_Command(&g_Qinstcmd));
        EXPECT_EQ(errors ? 0 : 1, getNumQueue_Command(&g_Qseqcmd));
        EXPECT_EQ(0, GetLuaState());
    }
}

}  // namespace
