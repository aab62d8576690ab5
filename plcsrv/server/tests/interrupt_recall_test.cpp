// The re-send of the stored absolute moves of an interrupted sequence.

#include <string.h>

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/interrupt_recall.h"
#include "plcsrv/server/move_helper.h"
#include "server_fixture.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

namespace {

// Fills the execution order list with commands in chosen states and checks which stored moves
// RL_Server_InterruptRecallback() sends to the bridge again. entry() places a command in the list,
// recall() runs one pass, and the fake bridge slots, the stCmdisCallbacked marks and the entry
// states show the result. A sent move is marked and skipped by later passes until its mark is
// cleared. The last test reaches the same re-send through the group continue and enable commands.
class RecallTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        // An empty list to start with, so a pass meets just the entries a test has placed.
        memset(&sheet->statAcr.executionOrderList, 0, sizeof sheet->statAcr.executionOrderList);
    }
    // An entry of the list with its type, execution mode and state.
    void entry(int position, USInt id, UInt type, USInt state, USInt execMode = 0)
    {
        LRob_typeServerACREntry &e = sheet->statAcr.acrEntries[id];
        e.cmd.Type = type;
        e.cmd.ExecMode = execMode;
        e.state = state;
        // The list holds entry ids in execution order; position is the place in that order and id
        // the entry, so the two need not match.
        sheet->statAcr.executionOrderList.CMD[position] = id;
    }
    void recall()
    {
        // The pass runs with the data lock held, which matters for the callback test below.
        RL_DataLockScope lock;
        RL_Server_InterruptRecallback(&sheet->statAcr, &sheet->statLoggingDB, &sheet->statSystemState);
    }
    USInt state(USInt id) const { return RobotSimData::instance()->statAcr.acrEntries[id].state; }
    Word errorOf(USInt id) const { return RobotSimData::instance()->statAcr.acrEntries[id].alarming.errorID; }
};

}  // namespace

TEST_F(RecallTest, SendsEachStoredAbsoluteMoveOnceUntilItsMarkIsCleared)
{
    stmovelinearCmd_reserved[4].Header.Type = 2103;
    stmovelinearCmd_reserved[4].Header.ParSeq_Priority = 0x31;
    entry(0, 4, 2103, RL_SERVER_STATE_CMD_INTERRUPTED);  // MoveLinearAbsolute
    entry(1, 5, 2106, RL_SERVER_STATE_CMD_INTERRUPTED);  // MoveLinearRelative: nothing stored to send
    recall();
    FakeBridgeSlot &linear = fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS];
    EXPECT_EQ(linear.calls, 1);
    // The bytes sent are those stored under the entry's id, not rebuilt from the entry.
    EXPECT_EQ(memcmp(linear.input, &stmovelinearCmd_reserved[4], sizeof stmovelinearCmd_reserved[4]), 0);
    EXPECT_EQ(linear.input[255], 4);
    EXPECT_TRUE(stCmdisCallbacked[4]);
    EXPECT_FALSE(stCmdisCallbacked[5]);
    recall();
    EXPECT_EQ(linear.calls, 1);
    // Clearing the mark is all it takes for the next pass to send the move a second time.
    RL_Server_set_iscallback(4, 0);
    recall();
    EXPECT_EQ(linear.calls, 2);
    // Sending does not change the state; the entry is still interrupted afterwards.
    EXPECT_EQ(state(4), RL_SERVER_STATE_CMD_INTERRUPTED);
}

TEST_F(RecallTest, OnlyTheEntryWhoseSendFailedEndsInError)
{
    entry(0, 4, 2103, RL_SERVER_STATE_CMD_INTERRUPTED);
    entry(1, 5, 2106, RL_SERVER_STATE_CMD_BUFFERD);
    entry(2, 6, 2101, RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER);  // MoveAxesAbsolute
    // Just the linear slot fails. The bridge's result 7 becomes the error of entry 4, and the pass
    // goes on to send entry 6.
    fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].result = 7;
    recall();
    EXPECT_EQ(state(4), RL_SERVER_STATE_CMD_ERROR);
    EXPECT_EQ(errorOf(4), 7);
    EXPECT_EQ(state(5), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls, 1);
    EXPECT_EQ(state(6), RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER);
}

TEST_F(RecallTest, OnlyWaitingMovesOfTheActiveSequenceWithAnOpenInterface)
{
    struct Case {
        const char *what;
        USInt state, execMode, activeSequence;
        bool open;
        int calls;
    };
    // The execution mode ties a move to a sequence: 1 is sent while sequence 0 is active and 8
    // while sequence 1 is, but 7 with sequence 0 is skipped. A move that is already running is
    // skipped too, as sending it would start it twice.
    const Case cases[] = {
        {"primary", RL_SERVER_STATE_CMD_BUFFERD, 1, 0, true, 1},
        {"secondary", RL_SERVER_STATE_CMD_INTERRUPTED, 8, 1, true, 1},
        {"other sequence", RL_SERVER_STATE_CMD_INTERRUPTED, 7, 0, true, 0},
        {"running", RL_SERVER_STATE_CMD_ACTIVE, 0, 0, true, 0},
        {"interface closed", RL_SERVER_STATE_CMD_INTERRUPTED, 0, 0, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        FakeBridgeReset();
        // The first case marks entry 9 as sent; without this the second would be skipped for that
        // reason.
        RL_Server_set_iscallback(9, 0);
        pvl_set_open_callback_funs(c.open);
        sheet->statSystemState.taskManager.sequencing.sequence.activeSequence = c.activeSequence;
        entry(0, 9, 2102, c.state, c.execMode);  // MoveDirectAbsolute
        recall();
        EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_DIR_ABS].calls, c.calls);
        // A move that was held back must stay unmarked, or a later pass would not send it either.
        EXPECT_EQ(stCmdisCallbacked[9], c.calls != 0);
    }
}

TEST_F(RecallTest, TheBridgeMayCallBackIntoTheLibraryFromItsMoveCallback)
{
    entry(0, 4, 2103, RL_SERVER_STATE_CMD_INTERRUPTED);
    bool called = false;
    // The hook runs inside the pass, while recall() holds the data lock. If the lock could not be
    // taken from there, the call would not return and the test would hang.
    fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].hook = [&] {
        pvl_set_open_callback_funs(true);  // takes the data lock
        called = true;
    };
    recall();
    EXPECT_TRUE(called);
}

TEST_F(RecallTest, ContinueAndHoldToRunSendTheInterruptedMoveAgain)
{
    struct Case {
        const char *what;
        UInt type;
    };
    for (const Case &c : {Case{"group continue", 2001}, Case{"enable with hold-to-run", 1000}}) {
        SCOPED_TRACE(c.what);
        // Both commands start from the same clean state. The library reset comes first, then the
        // callbacks are registered and the interface is opened again, because a closed interface
        // sends nothing.
        PlcLibraryResetForTest();
        FakeBridgeReset();
        FakeBridgeRegisterAll();
        pvl_set_open_callback_funs(true);
        LRob_typeSystemState &s = sheet->statSystemState;
        // The values a continue needs to be accepted: a mode other than 5, power enabled,
        // synchronized, and a group that is interrupted.
        s.operationMode = 4;
        s.mandatoryCMDs.exchangeConfig = 1;
        s.state.riState = 72;
        s.state.rcPowerState = 2;
        s.state.rcSequenceState = 93;  // interrupt active
        stmovelinearCmd_reserved[4].Header.Type = 2103;
        entry(0, 4, 2103, RL_SERVER_STATE_CMD_INTERRUPTED);
        Outcome o;
        if (c.type == 2001) {
            auto cmd = zeroRecord<LRob_typeServerCmdGroupContinue>();
            cmd.Header.Type = 2001;
            o = run(2001, cmd, first(), 9);
        } else {
            auto cmd = zeroRecord<LRob_typeServerCmdEnableRobot>();
            cmd.Header.Type = 1000;
            // For this command the re-send is tied to hold-to-run being requested together with
            // enable.
            cmd.Enable = 1;
            cmd.StepMode = 2;
            cmd.HoldToRun = 1;
            o = run(1000, cmd, first(), 9);
        }
        EXPECT_FALSE(o.error) << o.errorCode;
        EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
        // The index is that of the stored move, 4, and not the 9 of the command that caused the
        // re-send.
        EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].input[255], 4);
    }
}
