// The server's state machines, the sequence abort and the active command
// register, and the exported setters racing the network cycle.

#include <atomic>
#include <thread>

#include "network_fixture.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/server_state.h"

namespace {

// The states before, one transaction, and the states after. All three states are compared in each
// row, so a side effect on another machine shows up.
struct MachineRow {
    const char *name;
    USInt ri, power, sequence, syncReaction;
    // Time without synchronisation in milliseconds, compared with syncDelay in the same unit.
    double syncLostMs;
    float syncDelay;
    USInt transaction;
    Word result;
    USInt riAfter, powerAfter, sequenceAfter;
};

class MachineTable : public NetworkTest, public ::testing::WithParamInterface<MachineRow> {};

TEST_P(MachineTable, Transition)
{
    const MachineRow &r = GetParam();
    LRob_typeSystemState &ss = sheet->statSystemState;
    ss.state.riState = r.ri;
    ss.state.rcPowerState = r.power;
    ss.state.rcSequenceState = r.sequence;
    ss.syncReaction = r.syncReaction;
    sheet->sync_during_time = r.syncLostMs;
    sheet->statPersistentData.generalConfiguration.SyncDelayTime = r.syncDelay;
    // A start value that no row expects, so a result that isn't written fails the test.
    Word result = 0xFFFF;
    RL_ServerState(r.transaction, &result, &ss, &sheet->statLoggingDB);
    EXPECT_EQ(result, r.result);
    EXPECT_EQ(+ss.state.riState, r.riAfter);
    EXPECT_EQ(+ss.state.rcPowerState, r.powerAfter);
    EXPECT_EQ(+ss.state.rcSequenceState, r.sequenceAfter);
}

// After 500 ms out of sync with a delay of 200, reaction 1 refuses enabling with 0x8C06; after 100
// ms, or with reaction 0, power goes from 0 to 1. Transaction 217 moves two machines: power 2 to 0
// and, while executing, sequence 92 to 95. Transaction 116 leads to 92 with power on and to 93
// without it. A refusal leaves the states as they were, but result 0 doesn't promise a change: 82
// in state 0 is accepted and stays at 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, MachineTable,
    ::testing::Values(
        MachineRow{"EnableOutOfSync", 71, 0, 91, 1, 500, 200, 210, 0x8C06, 71, 0, 91},
        MachineRow{"EnableReaction0", 71, 0, 91, 0, 500, 200, 210, 0, 71, 1, 91},
        MachineRow{"EnableWithinDelay", 71, 0, 91, 1, 100, 200, 210, 0, 71, 1, 91},
        MachineRow{"EnableCompleteOutOfSync", 71, 1, 91, 1, 500, 200, 209, 0x8C06, 71, 1, 91},
        MachineRow{"DisableNotEnabled", 72, 0, 91, 0, 0, 0, 217, 0x8F18, 72, 0, 91},
        MachineRow{"DisableWhileExecuting", 72, 2, 92, 0, 0, 0, 217, 0, 72, 0, 95},
        MachineRow{"InvalidPowerState", 72, 7, 91, 0, 0, 0, 217, 0x8F18, 72, 7, 91},
        MachineRow{"CmdsNotEnabled", 72, 0, 91, 0, 0, 0, 116, 0, 72, 0, 93},
        MachineRow{"CmdsEnabled", 72, 2, 91, 0, 0, 0, 116, 0, 72, 2, 92},
        MachineRow{"ContinueNotEnabled", 72, 0, 93, 0, 0, 0, 115, 0x8F18, 72, 0, 93},
        MachineRow{"ContinueEnabled", 72, 2, 93, 0, 0, 0, 115, 0, 72, 2, 92},
        MachineRow{"ContinueReaction3Unsynced", 71, 2, 93, 3, 0, 0, 115, 0x8F18, 71, 2, 93},
        MachineRow{"EmptyReaction2Unsynced", 71, 2, 92, 2, 0, 0, 112, 0, 71, 2, 93},
        MachineRow{"EmptyReaction2Synced", 72, 2, 92, 2, 0, 0, 112, 0, 72, 2, 91},
        MachineRow{"StopCompleted", 72, 2, 94, 0, 0, 0, 118, 0, 72, 2, 91},
        MachineRow{"InterruptCompleted", 72, 2, 95, 0, 0, 0, 119, 0, 72, 2, 93},
        MachineRow{"StopFromZeroIsIdle", 72, 2, 0, 0, 0, 0, 114, 0, 72, 2, 94},
        MachineRow{"InterruptWhileStopping", 72, 2, 94, 0, 0, 0, 113, 0x8F18, 72, 2, 94},
        MachineRow{"InvalidSequenceState", 72, 2, 50, 0, 0, 0, 114, 0x8F18, 72, 2, 50},
        MachineRow{"SynchronizedWhileNotInit", 0, 0, 91, 0, 0, 0, 82, 0, 0, 0, 91},
        MachineRow{"RiErrorWhileSynced", 72, 0, 91, 0, 0, 0, 83, 0, 0, 0, 91},
        MachineRow{"InitializeTwice", 71, 0, 91, 0, 0, 0, 80, 0, 71, 0, 91}),
    [](const ::testing::TestParamInfo<MachineRow> &info) { return std::string(info.param.name); });

// The accepted 82 is recorded, while the refused 217 leaves its machine's last transaction at 0.
TEST_F(NetworkTest, LastTransactionOnlyWhenAccepted)
{
    LRob_typeSystemState &ss = sheet->statSystemState;
    Word result = 0;
    RL_ServerState(82, &result, &ss, &sheet->statLoggingDB);
    EXPECT_EQ(+ss.state.lastRiTransaction, 82);
    RL_ServerState(217, &result, &ss, &sheet->statLoggingDB);
    EXPECT_EQ(result, 0x8F18);
    EXPECT_EQ(+ss.state.lastRcPowerTransaction, 0);
    // Puts the machine into the synchronised state directly, so that 83 makes a real change which
    // is then logged.
    ss.state.riState = 72;
    // Drops the lines of the two calls above, so the counts below belong to transaction 83 alone.
    drainLog();
    RL_ServerState(83, &result, &ss, &sheet->statLoggingDB);
    const auto lines = drainLog();
    ASSERT_EQ(countContaining(lines, " NOT_INITIALIZED"), 1);
    EXPECT_EQ(countContaining(lines, "WARN"), 1);
}

// 210 and 209 take the power state from 0 through 1 to 2, as RL_ServerState would, but the field
// for the last transaction stays at 0.
TEST_F(NetworkTest, RaStateSetterDrivesThePowerMachineWithoutRecording)
{
    sheet->statSystemState.state.riState = 72;
    pvl_set_ra_state(210);
    pvl_set_ra_state(209);
    EXPECT_EQ(+sheet->statSystemState.state.rcPowerState, 2);
    EXPECT_EQ(+sheet->statSystemState.state.lastRcPowerTransaction, 0);
    sheet->statSystemState.state.rcSequenceState = 92;
    pvl_set_ra_state(211);
    EXPECT_EQ(+sheet->statSystemState.state.rcPowerState, 0);
    // Switching the power off while a sequence is executing starts the interrupt, the same pairing
    // that 217 has in the table.
    EXPECT_EQ(+sheet->statSystemState.state.rcSequenceState, 95);
}

// Decoded commands put straight into the register.
struct CommandBuilder {
    LRob_typeServerACR *acr;
    // Counts up with each add(), so the order of the add() calls is the age of the commands. The
    // first one gets 1.
    UDInt order = 0;
    // Skips the decoding and leaves the slot as a decoded command would: order number taken and
    // payload state 1. The returned reference points into the register, so later changes go
    // straight into the slot.
    LRob_typeServerACREntry &add(UInt id, UInt type, USInt state, USInt prio = 0, USInt mode = 0)
    {
        LRob_typeServerACREntry &e = acr->acrEntries[id];
        e.state = state;
        e.cmd.Type = type;
        e.cmd.Prio = prio;
        e.cmd.ExecMode = mode;
        e.cmds.cmdPayloadBuffer.orderNumber[0] = ++order;
        e.cmds.cmdPayloadBuffer.state = 1;
        return e;
    }
};

// Reads an order list up to its first 0, which ends it, so id 0 can't be listed. The bytes are
// copied raw, which relies on the stored elements having the size and byte order of UInt.
std::vector<UInt> listOf(const void *stored)
{
    UInt list[RL_ACR_LIST_LENGTH];
    memcpy(list, stored, sizeof list);
    std::vector<UInt> ids;
    for (int i = 0; i < RL_ACR_LIST_LENGTH && list[i] != 0; ++i)
        ids.push_back(list[i]);
    return ids;
}

TEST_F(NetworkTest, SequenceAbortStopsOnlyOlderCommandsOfTheSequence)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    CommandBuilder b{&acr};
    // Taken from the parameter table, so the test follows the configured type of the jog.
    const UInt jog = RL_getAxesGroupParameter()->CMD.Move.Basic.Jog.Type;
    b.add(9, 2001, RL_SERVER_STATE_CMD_ACTIVE);    // older, running
    b.add(4, jog, RL_SERVER_STATE_CMD_BUFFERD);    // older jog: kept
    b.add(12, 2002, RL_SERVER_STATE_CMD_BUFFERD, 0, 7);  // secondary: kept
    b.add(3, 2003, RL_SERVER_STATE_CMD_ACTIVE);    // the pivot
    b.add(7, 2004, RL_SERVER_STATE_CMD_BUFFERD);   // newer: kept even with abortAll
    // The list is built from the entries, so it has to be rebuilt after add() and before the
    // abort.
    RL_ServerGenCmdExecOrderList(&acr);
    USInt count = 0;
    // Command 3 is the pivot. Of the two older moves, 9 is stopped and the jog 4 is spared, hence
    // the count of 1.
    RL_Server_SequenceAbortCMDHelper(0, 3, 0, 1, 1, &count, &acr, &sheet->statLoggingDB);
    EXPECT_EQ(count, 1);
    // A running command is just asked to abort, with info 0x6C05. A buffered one has nothing to
    // stop and is aborted at once with 0x6C06, as entry 20 shows further down.
    EXPECT_EQ(+acr.acrEntries[9].state, RL_SERVER_STATE_CMD_ABORT_REQUEST);
    EXPECT_EQ(+acr.acrEntries[9].alarming.infoID, 0x6C05);
    EXPECT_EQ(+acr.acrEntries[4].state, RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(+acr.acrEntries[12].state, RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(+acr.acrEntries[3].state, RL_SERVER_STATE_CMD_ACTIVE);
    EXPECT_EQ(+acr.acrEntries[7].state, RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_CLEAR_RC_BUFFER].calls, 1);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_CLEAR_RC_BUFFER].input[0], 9);
    // A second pass counts the pending request again and aborts a buffered
    // older move.
    b.add(20, 2005, RL_SERVER_STATE_CMD_BUFFERD);
    // add() gave it 6, which is newer than the pivot's 4. With 0 it becomes the oldest command and
    // falls under the abort.
    acr.acrEntries[20].cmds.cmdPayloadBuffer.orderNumber[0] = 0;
    RL_ServerGenCmdExecOrderList(&acr);
    RL_Server_SequenceAbortCMDHelper(0, 3, 1, 0, 0, &count, &acr, &sheet->statLoggingDB);
    // The pending request of 9 plus the newly aborted 20. The 1 of the first pass is not added, so
    // the helper starts the count afresh.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(+acr.acrEntries[20].state, RL_SERVER_STATE_CMD_ABORTED);
    EXPECT_EQ(+acr.acrEntries[20].alarming.infoID, 0x6C06);
}

TEST_F(NetworkTest, CommandListByPriorityThenOrder)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    CommandBuilder b{&acr};
    b.add(30, 2001, RL_SERVER_STATE_CMD_BUFFERD, 5);
    b.add(2, 2001, RL_SERVER_STATE_CMD_ACTIVE, 5);
    b.add(17, 2001, RL_SERVER_STATE_CMD_EMPTY, 0);  // new, priority 0
    b.add(50, 2001, RL_SERVER_STATE_CMD_BUFFERD, 5);
    b.add(8, 2001, RL_SERVER_STATE_CMD_DONE, 0);    // final: not listed
    RL_ServerGenCmdExecOrderList(&acr);
    // A lower priority number comes first, so 17 leads. The others share priority 5 and follow by
    // order number: 30 with 1, 2 with 2 and 50 with 4. The ids themselves play no part.
    EXPECT_EQ(listOf(acr.executionOrderList.CMD), (std::vector<UInt>{17, 30, 2, 50}));
    // A new payload for 30 moves it behind its equals.
    acr.acrEntries[30].cmds.cmdPayloadBuffer.orderNumber[0] = ++b.order;
    RL_ServerGenCmdExecOrderList(&acr);
    EXPECT_EQ(listOf(acr.executionOrderList.CMD), (std::vector<UInt>{17, 2, 50, 30}));
    // High word first.
    acr.acrEntries[2].cmds.cmdPayloadBuffer.orderNumber[1] = 1;
    // Word 1 outranks word 0: entry 2 has the lowest low word of its priority but now sorts last.
    RL_ServerGenCmdExecOrderList(&acr);
    EXPECT_EQ(listOf(acr.executionOrderList.CMD), (std::vector<UInt>{17, 50, 30, 2}));
}

// The ids are added from 50 down to 1, so a list sorted by id instead of age would come out
// reversed.
TEST_F(NetworkTest, FullRegisterListsFiftyIds)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    CommandBuilder b{&acr};
    for (UInt id = 50; id >= 1; --id)
        b.add(id, 2001, RL_SERVER_STATE_CMD_BUFFERD);
    RL_ServerGenCmdExecOrderList(&acr);
    EXPECT_EQ(+acr.executionOrderList.CMD[0], 50u);
    EXPECT_EQ(+acr.executionOrderList.CMD[49], 1u);
    // With all 50 ids listed the closing 0 still needs its place, so the list must hold at least
    // 51 elements.
    EXPECT_EQ(+acr.executionOrderList.CMD[50], 0u);
}

// The response header as posted, read back from telegram order.
struct Posted {
    USInt parSeqState;
    SInt severity;
    UInt code;
};
// Byte 0 holds the state, byte 1 the severity with its sign, and bytes 2 and 3 the code, high byte
// first: 0x8F and 0x10 give 0x8F10.
Posted posted(const LRob_typeServerACREntry &e)
{
    const Byte *d = e.rsps.rspPayloadBuffer.data;
    return Posted{d[0], static_cast<SInt>(d[1]), static_cast<UInt>((d[2] << 8) | d[3])};
}

TEST_F(NetworkTest, UpdateCmdPostsTheResponse)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    CommandBuilder b{&acr};
    LRob_typeServerACREntry &e = b.add(5, 2001, RL_SERVER_STATE_CMD_EMPTY);
    // Goes into the upper half of the state byte: 3 with the state 4 of an active command is
    // posted as 0x34.
    e.cmd.ParameterSequence = 3;
    Byte rsp[RL_SERVER_RSP_PAYLOAD_BYTES] = {};
    struct Row {
        USInt state;
        Word error, warning, info;
        USInt parSeqState;
        SInt severity;
        UInt code;
    };
    // The rows run one after another on the same entry. Severity follows the kind of code: 5 for
    // info, 20 for a warning, 28 for an error. Info 255 counts as no info and is posted as code 0
    // with severity 0.
    const Row rows[] = {
        {RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER, 0, 0, 0x6C05, 0x32, 5, 0x6C05},
        {RL_SERVER_STATE_CMD_ACTIVE, 0, 0, 255, 0x34, 0, 0},
        {RL_SERVER_STATE_CMD_ACTIVE, 0, 0x7001, 0, 0x34, 20, 0x7001},
        {RL_SERVER_STATE_CMD_ERROR, 0x8F10, 0, 0, 0x3F, 28, 0x8F10},
    };
    for (const Row &r : rows) {
        // Same zero body in each row, so the responses differ by state and codes alone.
        memset(rsp, 0, sizeof rsp);
        RL_ServerUpdateCmd("test", 5, r.state, r.error, r.warning, r.info, rsp, 0, &acr, &sheet->statLoggingDB);
        const Posted p = posted(e);
        EXPECT_EQ(p.parSeqState, r.parSeqState);
        EXPECT_EQ(p.severity, r.severity);
        EXPECT_EQ(p.code, r.code);
        EXPECT_EQ(+e.state, r.state);
    }
    // The same state, codes and body again posts nothing new.
    const UDInt order = e.rsps.rspPayloadBuffer.orderNumber[0];
    // Marks the response as already sent. A new post would change this state as well as the order
    // number.
    e.rsps.rspPayloadBuffer.state = RL_SERVER_STATE_MSG_PROCESSED;
    RL_ServerUpdateCmd("test", 5, RL_SERVER_STATE_CMD_ERROR, 0, 0, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    EXPECT_EQ(+e.rsps.rspPayloadBuffer.orderNumber[0], order);
    EXPECT_EQ(+e.rsps.rspPayloadBuffer.state, RL_SERVER_STATE_MSG_PROCESSED);
    // State 0 changes nothing.
    RL_ServerUpdateCmd("test", 5, 0, 0x8F11, 0, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    // Still the code of the last row. Neither the repeated error state with code 0 nor the call
    // with state 0 and 0x8F11 has replaced it.
    EXPECT_EQ(+e.alarming.errorID, 0x8F10);
}

TEST_F(NetworkTest, UntouchedResponseIsReplacedInPlace)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    CommandBuilder b{&acr};
    b.add(6, 2001, RL_SERVER_STATE_CMD_ACTIVE);
    b.add(11, 2001, RL_SERVER_STATE_CMD_ACTIVE);
    Byte rsp[RL_SERVER_RSP_PAYLOAD_BYTES] = {};
    RL_ServerUpdateCmd("t", 6, RL_SERVER_STATE_CMD_ACTIVE, 0, 0x7001, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    RL_ServerUpdateCmd("t", 11, RL_SERVER_STATE_CMD_ACTIVE, 0, 0x7001, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    // The tests look at networkTxBuffer after this call, as an update on its own fills just the
    // payload buffer.
    RL_ServerGenRspExecOrderList(&acr);
    EXPECT_EQ(listOf(acr.executionOrderList.RSP), (std::vector<UInt>{6, 11}));
    RL_ServerUpdateCmd("t", 6, RL_SERVER_STATE_CMD_ACTIVE, 0, 0x7002, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    RL_ServerGenRspExecOrderList(&acr);
    // The newer response of 6 doesn't move it behind 11: replacing a response that hasn't started
    // to go out keeps its place in the queue.
    EXPECT_EQ(listOf(acr.executionOrderList.RSP), (std::vector<UInt>{6, 11}));
    // The low byte of 0x7002.
    EXPECT_EQ(+acr.acrEntries[6].rsps.networkTxBuffer.data[3], 0x02);
    // Mid-transfer only a final command's response replaces it.
    acr.acrEntries[6].rsps.networkTxBuffer.state = RL_SERVER_STATE_MSG_SENDING;
    RL_ServerUpdateCmd("t", 6, RL_SERVER_STATE_CMD_ACTIVE, 0, 0x7003, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    RL_ServerGenRspExecOrderList(&acr);
    EXPECT_EQ(+acr.acrEntries[6].rsps.networkTxBuffer.data[3], 0x02);
    RL_ServerUpdateCmd("t", 6, RL_SERVER_STATE_CMD_DONE, 0, 0, 0, rsp, 0, &acr, &sheet->statLoggingDB);
    // Even with the transfer marked as sending, the final state goes in, so the client isn't left
    // with an outdated active response as the last word.
    RL_ServerGenRspExecOrderList(&acr);
    EXPECT_EQ(+acr.acrEntries[6].rsps.networkTxBuffer.data[0], RL_SERVER_STATE_CMD_DONE);
}

TEST_F(NetworkTest, DecodeTakesTheHeaderIntoTheSlot)
{
    LRob_typeServerACR &acr = sheet->statAcr;
    const UInt moveLin = RL_getAxesGroupParameter()->CMD.Move.Basic.MoveLinearAbsolute.Type;
    const UInt enable = RL_getAxesGroupParameter()->CMD.General.EnableRobot.Type;
    LRob_typeServerACREntry &e = acr.acrEntries[4];
    // Type in bytes 0 and 1, high byte first, then the execution mode 7. In 0x25 the upper half is
    // the parameter sequence, 2, and the lower half the priority, 5.
    const Byte message[] = {static_cast<Byte>(moveLin >> 8), static_cast<Byte>(moveLin), 0x07, 0x25, 1, 2, 3, 4, 5, 0};
    memcpy(e.cmds.networkRxBuffer.data, message, sizeof message);
    // The decoder works on a received message and marks it as processed when it has taken it over.
    e.cmds.networkRxBuffer.state = RL_SERVER_STATE_MSG_RECEIVED;
    EXPECT_EQ(RL_ServerDecodeCmd(&e, &sheet->statLoggingDB, &sheet->statSystemState.alarmMessageLog, &acr,
                                 &sheet->statSystemState),
              0);
    EXPECT_EQ(+e.state, RL_SERVER_STATE_CMD_EMPTY);
    EXPECT_EQ(+e.cmds.cmdPayloadBuffer.state, 1);
    EXPECT_EQ(+e.cmds.networkRxBuffer.state, RL_SERVER_STATE_MSG_PROCESSED);
    EXPECT_EQ(+e.cmds.cmdPayloadBuffer.orderNumber[0], 1u);
    EXPECT_EQ(+e.cmd.Type, moveLin);
    EXPECT_EQ(+e.cmd.Prio, 5);
    EXPECT_EQ(+e.cmd.ParameterSequence, 2);
    EXPECT_EQ(+e.cmd.ExecMode, 7);
    EXPECT_EQ(+e.trigger.cmdHeader.ListenerID, 5);
    // A busy slot keeps type and priority, even an EnableRobot type takes it.
    e.state = RL_SERVER_STATE_CMD_ACTIVE;
    const Byte update[] = {static_cast<Byte>(enable >> 8), static_cast<Byte>(enable), 0x01, 0x31};
    memcpy(e.cmds.networkRxBuffer.data, update, sizeof update);
    e.cmds.networkRxBuffer.state = RL_SERVER_STATE_MSG_RECEIVED;
    RL_ServerDecodeCmd(&e, &sheet->statLoggingDB, &sheet->statSystemState.alarmMessageLog, &acr,
                       &sheet->statSystemState);
    EXPECT_EQ(+e.cmd.Type, enable);
    // 0x31 asks for priority 1, but the slot is busy and stays at 5. Type and execution mode are
    // taken from the update.
    EXPECT_EQ(+e.cmd.Prio, 5);
    EXPECT_EQ(+e.cmd.ExecMode, 1);
    // An update draws a new order number, so the command counts as newer than before among
    // commands of equal priority.
    EXPECT_EQ(+e.cmds.cmdPayloadBuffer.orderNumber[0], 2u);
}

TEST_F(NetworkTest, ExportedCallsNeverSeeAHalfDoneCycle)
{
    // Checked before the thread is started: leaving the test with a joinable thread would end the
    // whole program.
    ASSERT_TRUE(plc.initialize());
    // Atomic because both threads use them while the other one is running.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> lost{0};
    // Between cycles the cycle's thread writes a marker into the first and
    // the last slot in one update under the data lock; the other thread
    // copies the register and makes stop and stop-completed transitions.
    std::thread other([&] {
        LRob_typeServerACR *copy = new LRob_typeServerACR;
        while (!stop) {
            pvl_get_acr_info(copy);
            // Both slots get the same marker under one lock, so a difference means that the copy
            // was taken in the middle of an update.
            if (copy->acrEntries[1].cmd.Type != copy->acrEntries[50].cmd.Type)
                ++torn;
            Word result = 0;
            // 114 starts a stop and the next call completes it, so the sequence state has to be
            // back at 91 each time. Anything else means that a cycle on the other thread has
            // overwritten one of the two transitions.
            pvl_rl_server_state(114, &result);
            pvl_set_stop_completed();
            LRob_typeSystemState *ss = new LRob_typeSystemState;
            pvl_get_system_state(ss);
            if (ss->state.rcSequenceState != 91)
                ++lost;
            delete ss;
        }
        delete copy;
    });
    for (UInt i = 1; i <= 2000; ++i) {
        {
            // Covers both markers and the writes between them, and is released before plc.cycle().
            RL_DataLockScope lock;
            sheet->statAcr.acrEntries[1].cmd.Type = i;
            // Stretches the time between the two markers, so a copy made without the lock would
            // have a fair chance of falling in between.
            for (int k = 0; k < 200; ++k)
                sheet->statAcr.acrEntries[25].cmds.cmdPayloadBuffer.data[k % 221] = static_cast<Byte>(k);
            sheet->statAcr.acrEntries[50].cmd.Type = i;
        }
        plc.cycle();
    }
    stop = true;
    // The thread works on locals of this test by reference, so it must have ended before the
    // counts are read and the function returns.
    other.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(lost.load(), 0);
    EXPECT_EQ(plc.telegramState(), 255);
}

}  // namespace
