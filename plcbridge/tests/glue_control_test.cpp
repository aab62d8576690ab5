// Power, jog and group control executors: what reaches the controller, the
// codes, the library's enable memory and the command table's bookkeeping.

#include <chrono>

#include "glue_world.h"

using namespace plcbridge;

namespace {

class ControlExecutors : public GlueWorld {
protected:
    // The code starts at -1, which no case expects, so an executor that never sets it fails. The
    // answer record is cleared for each call, so Enabled cannot be left over from the last one.
    static int enable(int on, int stepMode, LRob_typeServerRspEnableRobot *rsp)
    {
        LRob_typeServerCmdEnableRobot cmd = Zeroed<LRob_typeServerCmdEnableRobot>();
        cmd.Enable = on;
        cmd.StepMode = static_cast<USInt>(stepMode);
        *rsp = Zeroed<LRob_typeServerRspEnableRobot>();
        int code = -1;
        mox_robot_enable(3, &cmd, rsp, &code);
        return code;
    }
    // Builds a jog from raw bytes so that whole groups of keys can be set at once. In byte 0, 0x01
    // is plus and 0x40 minus on the first axis; the upper half of byte 1 and all of byte 2 belong
    // to the external axes. With no key bits set the jog is a release.
    static LRob_typeServerCmdMoveJog jog(int frameNo, uint8_t byte0, uint8_t byte1 = 0, uint8_t byte2 = 0)
    {
        LRob_typeServerCmdMoveJog cmd = Zeroed<LRob_typeServerCmdMoveJog>();
        cmd.CoordSystem.FrameNo = static_cast<USInt>(frameNo);
        uint8_t bits[3] = {byte0, byte1, byte2};
        memcpy(&cmd.JogControl, bits, sizeof bits);
        return cmd;
    }
    // The caller keeps the state, so a press and its release can be run one after the other on the
    // same memory. A result of 0 means that no code was set, since out starts there.
    static UInt enableParams(LRob_typeSystemState *state, bool changed, int holdToRun, int manualStep, int stepMode,
                             UInt errorCode = 0)
    {
        LRob_typeServerCmdEnableRobot cmd = Zeroed<LRob_typeServerCmdEnableRobot>();
        cmd.Enable = 1;
        cmd.HoldToRun = holdToRun;
        cmd.ManualStep = manualStep;
        cmd.StepMode = static_cast<USInt>(stepMode);
        UInt out = 0;
        mox_enable_robot_with_param_funs(changed, &cmd, state, errorCode, &out);
        return out;
    }
};

// A jog executor has no code argument, so a refusal can only be seen in the motion state reports.
typedef void (*JogExecutor)(int, LRob_typeServerCmdMoveJog *, LRob_typeServerRspMoveJog *);

TEST_F(ControlExecutors, JogReleaseSendsTheStopTextOfItsKindAndFrame)
{
    // The frame number changes the stop text of a linear jog but not of a joint jog: in frame 3
    // the linear release sends 241 STOPWORKPIECE while the joint release sends 233 STOPJOG. A jog
    // with external axis keys alone counts as a release.
    struct Case {
        const char *name;
        JogExecutor exec;
        int frameNo;
        LRob_typeServerCmdMoveJog release;
        std::vector<SentFrame> frames;
    } cases[] = {
        {"linear in the base", mox_move_linear_relative_funs, 0, jog(0, 0), {{0, 234, "STOPLINE"}}},
        {"linear in work piece 3", mox_move_linear_relative_funs, 3, jog(3, 0), {{0, 241, "STOPWORKPIECE"}}},
        {"joint", mox_move_joint_relative_funs, 3, jog(3, 0), {{0, 233, "STOPJOG"}}},
        {"tool", mox_move_linear_relative_tools_funs, 0, jog(0, 0), {{0, 235, "STOPTOOL"}}},
        {"external axes only", mox_move_joint_relative_funs, 0, jog(0, 0, 0xF0, 0xFF), {{0, 233, "STOPJOG"}}},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(c.name);
        memset(&preJogControl, 0, sizeof preJogControl);
        m_robot_ctrl_param.stopJogFlag = 0;
        LRob_typeServerRspMoveJog rsp = Zeroed<LRob_typeServerRspMoveJog>();
        c.exec(8, &c.release, &rsp);
        std::vector<SentFrame> got = sent();
        ASSERT_EQ(got.size(), c.frames.size());
        EXPECT_EQ(+got[0].id, c.frames[0].id);
        EXPECT_EQ(got[0].text, c.frames[0].text);
        EXPECT_EQ(+m_robot_ctrl_param.stopJogFlag, 1);
        // The release itself is buffered for the sender.
        EXPECT_EQ(+table()->get_data(8).cmdtyp, MOX_CMD_MOTION_TYPE_MOVE_JOG);
        EXPECT_TRUE(motions().empty());
    }
}

TEST_F(ControlExecutors, JogReleaseRefusalsAreMotionErrorsAndNothingIsBuffered)
{
    struct Case {
        const char *name;
        std::function<void()> breakWorld;
        int code;
    } cases[] = {
        {"command link down", [] { socket_set_connect_status(&socket_cmd, 0); }, SOCKET_CMD_DISCONNECT},
        {"state link down", [] { socket_set_connect_status(&socket_status, 0); }, SOCKET_STATUS_DISCONNECT},
        {"operation mode 3", [] { rci_ctrl_param.OPMode = 3; }, OPERATIONAL_MODE_NOT_4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        socket_set_connect_status(&socket_cmd, 1);
        socket_set_connect_status(&socket_status, 1);
        rci_ctrl_param.OPMode = 4;
        table()->reset();
        clearReports();
        // Breaks one condition after all three have been restored, so that each code has a single
        // cause.
        c.breakWorld();
        LRob_typeServerCmdMoveJog release = jog(0, 0);
        LRob_typeServerRspMoveJog rsp = Zeroed<LRob_typeServerRspMoveJog>();
        mox_move_joint_relative_funs(8, &release, &rsp);
        EXPECT_EQ(motions(), (std::vector<Report>{Motion(8, LRob_typeServerMotionStateError, c.code)}));
        EXPECT_EQ(+table()->get_data(8).cmdid, 0);
    }
    socket_set_connect_status(&socket_cmd, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(ControlExecutors, ChangeOfDirectionStopsTheOldJogWaitsAndBuffersTheNew)
{
    LRob_typeServerRspMoveJog rsp = Zeroed<LRob_typeServerRspMoveJog>();
    LRob_typeServerCmdMoveJog plusX = jog(0, 0x01);
    mox_move_linear_relative_funs(4, &plusX, &rsp);
    EXPECT_TRUE(sent().empty());
    LRob_typeServerCmdMoveJog minusX = jog(0, 0x40);
    // The executor itself waits at least 10 ms on a change of direction, so it blocks its caller
    // for that time. The steady clock is used because the wall clock may jump.
    auto t0 = std::chrono::steady_clock::now();
    mox_move_linear_relative_funs(5, &minusX, &rsp);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(10));
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(+got[0].id, 233);
    // A change of direction sends 233 STOPJOG even for a linear jog, whose release in the base
    // would send 234 STOPLINE.
    EXPECT_EQ(got[0].text, "STOPJOG");
    EXPECT_EQ(+store()->m_jog[5].JogControl.X_J1_Neg, 1);
    EXPECT_EQ(+table()->get_data(5).cmdid, 5);
    // The same direction again sends nothing.
    mox_move_linear_relative_funs(6, &minusX, &rsp);
    EXPECT_TRUE(sent().empty());
}

TEST_F(ControlExecutors, AbortingJogDropsTheOtherMovesAndStops)
{
    MOXVAR_CMD_INFO_STRUCT e = Zeroed<MOXVAR_CMD_INFO_STRUCT>();
    e.cmdid = 2;
    table()->en_queue(2, e);
    LRob_typeServerCmdMoveJog cmd = jog(0, 0x02);
    // Execution mode 8 makes the jog abort what is queued: entry 2 has to go, while entry 9, the
    // jog's own, has to stay. The stop is the general STOP and not a jog stop text.
    cmd.Header.Reserved_ExecutionMode = 8;
    LRob_typeServerRspMoveJog rsp = Zeroed<LRob_typeServerRspMoveJog>();
    mox_move_joint_relative_funs(9, &cmd, &rsp);
    EXPECT_EQ(+table()->get_data(2).cmdid, 0);
    EXPECT_EQ(+table()->get_data(9).cmdid, 9);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"STOP"});
}

TEST_F(ControlExecutors, EnableChecksInOrderThenSwitchesPower)
{
    LRob_typeServerRspEnableRobot rsp;
    // The cases also fix the order of checks: with the state link down and step mode 2, the link's
    // code is the one returned. Refusals in this table send nothing and answer Enabled 0. A
    // disable sends STOP before it takes the power away.
    struct Case {
        const char *name;
        std::function<void()> world;
        int on, stepMode, code;
        std::vector<std::string> texts;
        int enabled;
    } cases[] = {
        {"enable", [] {}, 1, 0, 0, {"RobotEnable(1)"}, 1},
        {"disable stops first", [] {}, 0, 0, 0, {"STOP", "RobotEnable(0)"}, 0},
        {"step mode exact", [] {}, 1, 2, ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_EXACT, {}, 0},
        {"step mode blending", [] {}, 1, 1, ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_BLENDING, {}, 0},
        {"state link down", [] { socket_set_connect_status(&socket_status, 0); }, 1, 2, SOCKET_STATUS_DISCONNECT,
         {}, 0},
        {"operation mode 3", [] { rci_ctrl_param.OPMode = 3; }, 1, 0, OPERATIONAL_MODE_NOT_4, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        rci_ctrl_param.OPMode = 4;
        socket_set_connect_status(&socket_status, 1);
        m_robot_ctrl_param.enableFlag = 0;
        c.world();
        EXPECT_EQ(enable(c.on, c.stepMode, &rsp), c.code);
        EXPECT_EQ(sentTexts(), c.texts);
        EXPECT_EQ(+rsp.Enabled, c.enabled);
    }
}

TEST_F(ControlExecutors, RefusedEnableStillReportsTheRequestAndMovesThePowerStateToError)
{
    state_.btn_box_stop_signal = 1;
    applyState();
    LRob_typeSystemState s;
    pvl_get_system_state(&s);
    s.state.rcPowerState = 1;  // enabling, as the library's EnableRobot leaves it
    pvl_set_system_state(&s);
    LRob_typeServerRspEnableRobot rsp;
    EXPECT_EQ(enable(1, 0, &rsp), BTN_BOX_STOP_SIGNAL);
    // Unlike a refusal for step mode, link or operation mode, this one leaves the request on
    // record: Enabled is 1 and the store remembers it although the code is an error. The power
    // state has to fall back from 1 to 0.
    EXPECT_EQ(+rsp.Enabled, 1);
    EXPECT_TRUE(store()->m_enable);
    pvl_get_system_state(&s);
    EXPECT_EQ(+s.state.rcPowerState, 0);
}

TEST_F(ControlExecutors, DisableChecksNothing)
{
    // Mode 3 or a lost state link alone makes mox_robot_enable refuse an enable; the disable has
    // to get through with both.
    rci_ctrl_param.OPMode = 3;
    socket_set_connect_status(&socket_status, 0);
    store()->m_enable = true;
    mox_disable_robot_funs();
    EXPECT_FALSE(store()->m_enable);
    // The stop needs both links; the power-off goes out on the command link.
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"RobotEnable(0)"});
}

TEST_F(ControlExecutors, HoldToRunContinuesAnInterruptedSequenceAndItsReleaseInterrupts)
{
    LRob_typeSystemState s;
    s.state.rcPowerState = 2;
    // The states are set by hand, as nothing here runs the library's own sequence. State 93 with
    // an active command is what a hold-to-run press continues from.
    s.state.rcSequenceState = 93;
    s.taskManager.sequencing.sequence.activeCMD[0] = 6;
    // This code is the sign of a press that was accepted, not an error.
    EXPECT_EQ(enableParams(&s, true, 1, 0, 0), INTERNAL_RESET_LAST_INFO_WARN_MESSAGES);
    // Tells the release whether there is something to interrupt. A press in state 93 sends RESUME
    // and sets it; the later one in state 91 does not continue, so its release sends no STOP.
    EXPECT_EQ(+s.cmdMemory.enableRobot.isHoldToRunValid, 1);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"RESUME"});

    s.state.rcSequenceState = 92;
    enableParams(&s, true, 0, 0, 0);
    EXPECT_EQ(+s.cmdMemory.enableRobot.isHoldToRunValid, 0);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"STOP"});
    // A hold-to-run release and a group stop both send STOP; the stop type is what tells them
    // apart later.
    EXPECT_EQ(+store()->m_stopType, MOX_CMD_STOP_INTERRUPT_INTTERRUPT);

    // A press that did not continue makes its release do nothing.
    s.state.rcSequenceState = 91;
    enableParams(&s, true, 1, 0, 0);
    enableParams(&s, true, 0, 0, 0);
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(+s.cmdMemory.enableRobot.wasHoldToRunPressed, 0);
}

TEST_F(ControlExecutors, EnableParameterRefusals)
{
    struct Case {
        const char *name;
        std::function<void(LRob_typeSystemState *)> state;
        int holdToRun, manualStep, stepMode;
        UInt code;
    } cases[] = {
        {"step mode above 2", [](LRob_typeSystemState *) {}, 0, 0, 3, ERROR_CMD_SPECIFIC_INVALID_PARAMETER_STEP_MODE},
        {"hold-to-run without power", [](LRob_typeSystemState *s) { s->state.rcPowerState = 0; }, 1, 0, 0,
         ERROR_CMD_SPECIFIC_CONTINUE_NOT_ENABLED},
        {"hold-to-run off the path",
         [](LRob_typeSystemState *s) { s->taskManager.sequencing.path.isLeft = 1; }, 1, 0, 0,
         ERROR_CMD_SPECIFIC_CONTINUE_NOT_ON_PATH},
        {"manual step in mode 4 with all else ready",
         [](LRob_typeSystemState *s) {
             // With power on and sequence state 93 a continue would be possible, so mode 4 is the
             // only reason left for the refusal.
             s->operationMode = 4;
             s->state.rcSequenceState = 93;
         },
         0, 1, 1, ERROR_CMD_SPECIFIC_MANUAL_STEP_NOT_ALLOWED_IN_AUTO_EXT},
        {"manual step without single step", [](LRob_typeSystemState *s) { s->operationMode = 5; }, 0, 1, 0,
         ERROR_CMD_SPECIFIC_MANUAL_STEP_ONLY_ALLOWED_IN_WHEN_STEPMODE_IS_ACTIVE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LRob_typeSystemState s;
        s.state.rcPowerState = 2;
        c.state(&s);
        EXPECT_EQ(enableParams(&s, true, c.holdToRun, c.manualStep, c.stepMode), c.code);
        // The step mode is remembered even when the command is refused, including the invalid 3.
        EXPECT_EQ(+s.cmdMemory.enableRobot.lastStepMode, static_cast<UInt>(c.stepMode));
        EXPECT_TRUE(sent().empty());
    }
    // Unchanged data or a code already set leave the resolvable code alone
    // but still update the memory.
    LRob_typeSystemState s;
    // Step mode 3 is refused in the table above when the data has changed, so 0 here shows that no
    // code was set for it. In the last call the data has changed, but the code 0x8C05 passed in
    // has the same effect.
    EXPECT_EQ(enableParams(&s, false, 1, 0, 3), 0);
    EXPECT_EQ(+s.cmdMemory.enableRobot.wasHoldToRunPressed, 1);
    EXPECT_EQ(enableParams(&s, true, 0, 0, 3, 0x8C05), 0);
}

TEST_F(ControlExecutors, GroupStopAndAFailedInterrupt)
{
    int code = -1;
    LRob_typeServerCmdGroupStop stop = Zeroed<LRob_typeServerCmdGroupStop>();
    LRob_typeServerRspGroupStop stopRsp = Zeroed<LRob_typeServerRspGroupStop>();
    mox_group_stop_funs(1, &stop, &stopRsp, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(+store()->m_stopType, MOX_CMD_STOP_INTERRUPT_STOP);
    EXPECT_EQ(sentTexts(), std::vector<std::string>{"STOP"});
    rci_ctrl_param.OPMode = 3;
    mox_group_stop_funs(1, &stop, &stopRsp, &code);
    EXPECT_EQ(code, OPERATIONAL_MODE_NOT_4);

    socket_set_connect_status(&socket_cmd, 0);
    clearReports();
    LRob_typeServerCmdGroupInterrupt pause = Zeroed<LRob_typeServerCmdGroupInterrupt>();
    LRob_typeServerRspGroupInterrupt pauseRsp = Zeroed<LRob_typeServerRspGroupInterrupt>();
    // Pause has no code argument; its failure appears as a motion state report.
    mox_group_pause_funs(0, &pause, &pauseRsp);
    EXPECT_EQ(reports(), (std::vector<Report>{{"mox_set_robot_motion_state_2", -1, LRob_typeServerMotionStateError,
                                               SOCKET_CMD_DISCONNECT}}));
}

TEST_F(ControlExecutors, ContinueAfterPauseInTheSecondarySequenceResendsTheInterruptedMove)
{
    LRob_typeSystemState s;
    pvl_get_system_state(&s);
    // The active sequence picks the entry of m_interrupt_id, so the paused motion is kept under
    // index 1 and index 0 still reads 255.
    s.taskManager.sequencing.sequence.activeSequence = 1;
    pvl_set_system_state(&s);
    cmdQueue *q = table();
    MOXVAR_CMD_INFO_STRUCT e = Zeroed<MOXVAR_CMD_INFO_STRUCT>();
    e.cmdid = 9;
    e.isTransefered = true;
    q->en_queue(9, e);
    e.cmdid = 10;
    q->en_queue(10, e);
    q->m_current_motionid = 9;

    LRob_typeServerCmdGroupInterrupt pause = Zeroed<LRob_typeServerCmdGroupInterrupt>();
    LRob_typeServerRspGroupInterrupt pauseRsp = Zeroed<LRob_typeServerRspGroupInterrupt>();
    mox_group_pause_funs(0, &pause, &pauseRsp);
    EXPECT_EQ(q->m_interrupt_id[1], 9);
    EXPECT_EQ(q->m_interrupt_id[0], 255);

    // The running motion moves on to 10 after the pause. Continue has to go by the remembered 9:
    // it clears the transferred mark on 9 and 10, so both can be sent again. Going by 10 would
    // lose the interrupted move.
    q->m_current_motionid = 10;
    int code = -1;
    LRob_typeServerCmdGroupContinue cont = Zeroed<LRob_typeServerCmdGroupContinue>();
    LRob_typeServerRspGroupContinue contRsp = Zeroed<LRob_typeServerRspGroupContinue>();
    mox_group_continue_funs(0, &cont, &contRsp, &code);
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(q->get_data(9).isTransefered);
    EXPECT_FALSE(q->get_data(10).isTransefered);
    EXPECT_EQ(q->m_interrupt_id[1], 0);
    EXPECT_EQ(sentTexts(), (std::vector<std::string>{"STOP", "RESUME"}));
}

}  // namespace
