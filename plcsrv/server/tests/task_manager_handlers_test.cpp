// Real handlers under the task manager: trigger events between two digital
// reads, and the re-send of a move after a sequence switch.

#include <string.h>

#include "plcsrv/server/move_helper.h"
#include "plcsrv/server/trigger_events.h"
#include "task_manager_fixture.h"

namespace {

std::vector<Byte> readPayload(UInt type)
{
    auto cmd = zeroRecord<LRob_typeServerCmdReadDigitalInputs>();
    cmd.Header.Type = type;
    cmd.Index[0] = 1;
    return wirePayload(cmd);
}

}  // namespace

TEST_F(TaskManagerTest, AReadEmitsOnceWhenItStartsAndAnotherReadRunsAsItsAction)
{
    ss().operationMode = 4;  // the sequence runs without hold-to-run
    LRob_typeServerACREntry &listener = put(2, 6101, M_PAR_TRIG_MUL);
    memcpy(listener.cmds.cmdPayloadBuffer.data, readPayload(6101).data(),
           sizeof listener.cmds.cmdPayloadBuffer.data);
    listener.trigger.cmdHeader.ListenerID = 5;
    cycle();  // the action waits, buffered, before its emitter comes
    ASSERT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
    LRob_typeServerACREntry &emitter = put(1, 6100, M_PRIM);
    memcpy(emitter.cmds.cmdPayloadBuffer.data, readPayload(6100).data(), sizeof emitter.cmds.cmdPayloadBuffer.data);
    emitter.trigger.cmdHeader.EmitterID[0] = 5;
    ss().io.digitalOutputs[1] = 0x42;
    pvl_set_open_callback_funs(false);  // answered from the image
    cycles(6);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_DONE);
    // Emitted once, when it first reported: one invocation over six cycles.
    EXPECT_EQ(callsOf(2, CALL_TRIGGER).size(), 1u);
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(entry(2).trigger.rspHeader.InvocationCounter, 1);
    EXPECT_EQ(entry(2).rsps.rspPayloadBuffer.data[8], 0x42);
}

TEST_F(TaskManagerTest, ASequenceSwitchWithResendLetsTheRecallSendTheMoveAgain)
{
    sheet->m_switch_sequence_need_resend = 1;
    stmovelinearCmd_reserved[1].Header.Type = T_MOVE_LIN;
    put(1, T_MOVE_LIN, M_PRIM, reportActive());
    cycle();
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
    entry(1).state = RL_SERVER_STATE_CMD_INTERRUPTED;
    auto recall = [this] {
        RL_DataLockScope lock;
        RL_Server_InterruptRecallback(&sheet->statAcr, &sheet->statLoggingDB, &ss());
    };
    recall();
    recall();
    ASSERT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);
    put(2, T_JOG, M_PRIM, reportActive());
    cycles(2);
    ASSERT_EQ(seqs().sequence.activeSequence, 1);
    seqs().sequence.activeSequence = 0;  // back on the primary sequence
    recall();
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 2);
}
