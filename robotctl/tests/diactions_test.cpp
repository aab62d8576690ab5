// Actions of the configured inputs and the safety inputs, each handler
// called as the 10 ms cycle calls it: a first call that only takes the edge
// copy, then the change.

#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "motionctl/controller/tests/motioncycle_fixture.h"
#include "robotctl/tm_services.h"
#include "taskmanager_fixture.h"
#include "robotctl/taskmanager_testhooks.h"

namespace {

// Feeds value changes to the input handlers and checks what each leaves behind: queued commands,
// replies, a mode change or the stop sequence. The handlers take no arguments and meet the tests
// only in the globals tmb, mcb and the command queues, which outlive a fixture object. SetUp
// therefore puts that shared state back, and tests with several cases call it again before each
// one. The usual path is drive() to make the edges, then taken(), replies() or stopSequenceRan()
// to read the outcome.
class DIActionTest : public TaskManagerTest {
protected:
    void SetUp() override
    {
        TaskManagerTest::SetUp();
        ResetMotionBlocks();
        mcb.enabled = 1;
        LuaFile_state = LuaCmd_state = 0;
        SetLuaState(0);
        // Forgets the stored edge copies, so that the next call of a handler only stores its input
        // and an edge from an earlier case cannot act here.
        DIActionStateReset();
        // stopSequenceRan() looks for stopReq at 1 and an empty sequential queue, so both start
        // the other way round: the flag at 0 and one line queued.
        mcb.stopReq = 0;
        queue(&g_Qseqcmd, 201, "MoveJ()");
    }

    // The first call stores the input, then it changes to each value in turn.
    static void drive(void (*handler)(void), uint8_t &input, std::initializer_list<uint8_t> values)
    {
        // The baseline is 0, so {1} is one rise and {1, 0} a rise and a fall. It is a pure
        // baseline only after a state reset: if the input was left at 1, this call already shows
        // the handler a fall.
        input = 0;
        handler();
        for (uint8_t v : values) {
            input = v;
            handler();
        }
    }

    // With nothing running the sequence ends by lifting the block flag
    // again, so its trace is the motion stop and the emptied queues.
    static bool stopSequenceRan() { return mcb.stopReq == 1 && getNumQueue_Command(&g_Qseqcmd) == 0; }

    // Empties the queue while reading it, oldest record first, so a second call returns nothing;
    // keep the result if it is needed twice.
    static std::vector<COMMAND_INTERACTION> taken(LiQueue_Command *q)
    {
        std::vector<COMMAND_INTERACTION> out;
        COMMAND_INTERACTION c;
        while (getNumQueue_Command(q) > 0 && outQueue_Command(q, &c) == 1) out.push_back(c);
        return out;
    }
};


TEST_F(DIActionTest, StartStopInputQueuesOneStartThenStops)
{
    tmb.di_config_status_startstop = 0;
    DICfgStartStopProg();
    tmb.di_config_status_startstop = 1;
    DICfgStartStopProg();
    DICfgStartStopProg();  // held: no second START
    std::vector<COMMAND_INTERACTION> q = taken(&g_Qinstcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(101, q[0].nType);
    EXPECT_STREQ("START", q[0].msgcontent);
    // The length counts the five letters of START without the terminating zero. The unary plus
    // hands the macro a temporary value instead of a reference to the record's field.
    EXPECT_EQ(5, +q[0].nMsglen);
    EXPECT_EQ(CMD_SRC_INTERNAL, q[0].CmdSrc);
    // The rise must leave the seeded line queued and stopReq at 0; the fall below is what stops.
    EXPECT_FALSE(stopSequenceRan());
    tmb.di_config_status_startstop = 0;
    DICfgStartStopProg();
    EXPECT_TRUE(stopSequenceRan());
}

TEST_F(DIActionTest, InputEdgesQueueTheirCommands)
{
    struct Case {
        const char *name;
        void (*handler)(void);
        uint8_t *input;
        std::vector<int> types;  // queued on rise then fall
    } cases[] = {
        {"start", DICfgStartProg, &tmb.di_config_status_start, {101}},
        {"pause/resume", DICfgPauseResumeProg, &tmb.di_config_status_pauseresume, {103, 104}},
        {"tool pause", DICfgAxlePauseControl, &tmb.di_config_axle_pause, {103}},
        {"tool resume", DICfgAxleResumeControl, &tmb.di_config_axle_resume, {104}},
        {"tool pause/resume", DICfgAxlePauseResumeControl, &tmb.di_config_axle_pauseresume, {103, 104}},
        {"tool start", DICfgAxleStartControl, &tmb.di_config_axle_start, {101}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (bool safetyStop : {false, true}) {
            // Runs every case twice from a fresh state, since the edge copies and queues of the
            // previous round would otherwise carry over.
            SetUp();
            tmb.safety_stop0_state = safetyStop;
            drive(c.handler, *c.input, {1, 0});
            std::vector<COMMAND_INTERACTION> q = taken(&g_Qinstcmd);
            if (safetyStop) {
                EXPECT_TRUE(q.empty());
                continue;
            }
            // The count also covers the silent edge: with {101} the fall must queue nothing, while
            // {103, 104} needs one record for each edge, in that order.
            ASSERT_EQ(c.types.size(), q.size());
            for (size_t i = 0; i < q.size(); ++i) EXPECT_EQ(c.types[i], +q[i].nType);
        }
    }
}

TEST_F(DIActionTest, StopInputsRunTheStopSequence)
{
    struct Case {
        const char *name;
        void (*handler)(void);
        uint8_t *input;
        bool safetyStop;
        bool stops;
    } cases[] = {
        {"stop", DICfgStopProg, &tmb.di_config_status_stop, false, true},
        {"tool stop", DICfgAxleStopControl, &tmb.di_config_axle_stop, false, true},
        {"reduce mode 3", ReduceMode3StateProc, &tmb.ReduceMode3State, false, true},
        {"stop during a safety stop", DICfgStopProg, &tmb.di_config_status_stop, true, false},
        {"e-stop input 1 during a safety stop", SafetyEmStopSig0Proc, &tmb.di_config_EmergencyStopIn1State, true,
         true},
        {"e-stop input 2 during a safety stop", SafetyEmStopSig1Proc, &tmb.di_config_EmergencyStopIn2State, true,
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        tmb.safety_stop1_state = c.safetyStop;
        drive(c.handler, *c.input, {1});
        EXPECT_EQ(c.stops, stopSequenceRan());
        // stopSequenceRan() is false as soon as one of its two traces is absent, so the count is
        // checked by itself: a refused stop must leave the seeded line in place.
        EXPECT_EQ(c.stops ? 0 : 1, getNumQueue_Command(&g_Qseqcmd));
    }
}

TEST_F(DIActionTest, SafetyStopRiseStopsUnlessConfiguredAsPause)
{
    // Flag 0 lets the rise run the stop sequence; with flag 1 the same rise must not run it.
    for (uint8_t pause : {0, 1}) {
        SCOPED_TRACE(pause ? "pause" : "stop strategy");
        SetUp();
        mcb.safetyStopPauseFlag = pause;
        drive(SafetyStopSig0Proc, tmb.safety_stop0_state, {1});
        EXPECT_EQ(pause == 0, stopSequenceRan());
    }
}

TEST_F(DIActionTest, MainProgramStartNeedsAnAutoLoadProgram)
{
    drive(jtmDICfgMainProgramStart, tmb.di_config_status_main_start, {1});
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(500, got[0].type);
    EXPECT_EQ(98, got[0].state);
    EXPECT_EQ("98,0", got[0].text);
    // The refusal goes out as a reply only; no START may be queued behind it.
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));

    SetUp();
    g_FileInfo.autoload_flag = 1;
    snprintf(g_FileInfo.default_prog_name, sizeof g_FileInfo.default_prog_name, "/root/robot/main.lua");
    drive(jtmDICfgMainProgramStart, tmb.di_config_status_main_start, {1});
    EXPECT_TRUE(replies().empty());
    EXPECT_EQ(1, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(3, g_FileInfo.enbled);
    // The handler has to copy the default program's path into filename, the START record being
    // queued alongside.
    EXPECT_STREQ("/root/robot/main.lua", g_FileInfo.filename);
}

TEST_F(DIActionTest, MoveHomeQueuesAMoveJToTheHomeJoints)
{
    drive(DICfgMoveToPhome, tmb.di_config_status_phome, {1});
    std::vector<Reply> got = replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ("100,0", got[0].text);
    // The one line left is the MoveJ seeded by SetUp, so without a stored home point nothing was
    // added.
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqcmd));

    SetUp();
    // Removes the seeded MoveJ, which has the same type 201 as the expected one and would be
    // counted with it.
    clearQueue_Command(&g_Qseqcmd);
    mcb.originFlag = 1;
    const double home[6] = {10, -20, 30, -40, 50, -60};
    for (int i = 0; i < 6; ++i) mcb.originJointValue[i] = home[i];
    drive(DICfgMoveToPhome, tmb.di_config_status_phome, {1});
    EXPECT_TRUE(replies().empty());
    std::vector<COMMAND_INTERACTION> q = taken(&g_Qseqcmd);
    ASSERT_EQ(1u, q.size());
    EXPECT_EQ(201, q[0].nType);
    const std::string text = q[0].msgcontent;
    // Position 0 means the text begins with the six home joints, in order and with six decimals.
    // The values between them and the tail matched below are left unchecked.
    EXPECT_EQ(0u, text.find("MoveJ(10.000000,-20.000000,30.000000,-40.000000,50.000000,-60.000000,")) << text;
    EXPECT_NE(std::string::npos, text.find(",0,0,100,100,50,0.000000,0.000000,0.000000,0.000000,0,0,0,0,0,0,0,0)"))
        << text;
}

TEST_F(DIActionTest, ModeToggleInManualModeEnablesThenSwitchesFiftyCyclesLater)
{
    mcb.mode = 1;
    mcb.enabled = 0;
    mcb.enableReqBuff = 0;
    drive(DICfgCtrlModeControl, tmb.di_config_ctrl_status_mode, {1});
    EXPECT_EQ(1, mcb.enableReqBuff);
    // Steps 1 to 49 must leave the mode at 1; the 50th, after the loop, changes it to 0. The
    // enable request is already set before the first step.
    for (int cycle = 1; cycle < 50; ++cycle) {
        jtmModeToggleStep();
        ASSERT_EQ(1u, mcb.mode) << "cycle " << cycle;
    }
    jtmModeToggleStep();
    EXPECT_EQ(0u, mcb.mode);

    // Back to manual; not while a program runs.
    drive(DICfgAxleModeControl, tmb.di_config_axle_status_mode, {1});
    // The way back to mode 1 happens within the handler call, with no jtmModeToggleStep() in
    // between.
    EXPECT_EQ(1u, mcb.mode);
    LuaFile_state = 1;
    drive(DICfgAxleModeControl, tmb.di_config_axle_status_mode, {0, 1});
    EXPECT_EQ(1u, mcb.mode);
    LuaFile_state = 0;
}

TEST_F(DIActionTest, ToolExtendedInputSignalsEachConnectedClient)
{
    tmb.webcmd_bconnect = 1;
    tmb.tpcmd_bconnect = 1;
    // Stores the inputs as they are, so that the two set below count as changes.
    AxleExtDIRoutine();
    tmb.axleExtDI[3] = 1;
    tmb.axleExtDI[11] = 1;  // beyond the forwarded inputs
    AxleExtDIRoutine();
    // Nothing changed since the call before, so this one must add no signal. With input 11 ignored
    // as well, the two records expected below are one per client for input 3.
    AxleExtDIRoutine();
    std::vector<COMMAND_INTERACTION> sent;
    // Reads the raw records because CmdSrc, which tells the two clients' signals apart, is checked
    // too.
    COMMAND_INTERACTION r;
    while (take_reply_cmd(&r)) sent.push_back(r);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(502, sent[0].nType);
    EXPECT_EQ(23, +sent[0].nState);
    EXPECT_EQ(2, +sent[0].CmdSrc);
    EXPECT_EQ(502, +sent[1].nType);
    EXPECT_EQ(23, +sent[1].nState);
    EXPECT_EQ(1, +sent[1].CmdSrc);
}

}  // namespace
