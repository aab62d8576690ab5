// Stop, interrupt and continue of the axes group, the sequence switch and the
// subprogram commands, call by call on the fake bridge.

#include <algorithm>

#include "plcsrv/server/group_handlers.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

namespace {

// Drives the group, sequence and subprogram commands through run() and checks the state machine,
// the bridge calls and the outcome after each step. A test seeds rcSequenceState and related
// fields of the data sheet, sends a command with first() or later() flags, then plays the robot by
// changing the sheet or calling a pvl_ function. Stop goes from executing over stopping to idle;
// interrupt goes over interrupting to interrupt active, from where continue or a jog leads back to
// executing. The entry's bool_1 carries over between calls, so a test that reuses an entry for a
// new command clears it.
enum { IDLE = 91, EXECUTING = 92, INTERRUPT_ACTIVE = 93, STOPPING_GROUP = 94, INTERRUPTING = 95 };
enum { NOT_ENABLED = 0, ENABLED = 2 };
enum { GROUP_CONTINUE = 2001, GROUP_INTERRUPT = 2002, GROUP_STOP = 2003, SET_SEQUENCE = 1004 };
enum { CALL_SUBPROGRAM = 7001, STOP_SUBPROGRAM = 7008 };

class GroupTest : public ServerTest {
protected:
    LRob_typeHfsm &hfsm() { return sheet->statSystemState.state; }
    LRob_typeSequencing &sequencing() { return sheet->statSystemState.taskManager.sequencing; }
    // The stop record serves interrupt and continue as well, with just the type in its header
    // changed.
    std::vector<Byte> header(UInt type)
    {
        LRob_typeServerCmdGroupStop cmd = zeroRecord<LRob_typeServerCmdGroupStop>();
        cmd.Header.Type = type;
        cmd.Header.ParSeq_Priority = 0x20;
        return wirePayload(cmd);
    }
    Outcome stop(Flags f, USInt index = 7) { return run(GROUP_STOP, header(GROUP_STOP), f, index); }
    Outcome interrupt(Flags f) { return run(GROUP_INTERRUPT, header(GROUP_INTERRUPT), f); }
    // The fill byte is preloaded into the outputs, so a test can tell an output the handler left
    // alone from one it set to 0.
    Outcome resume(Flags f, Byte fill = 0) { return run(GROUP_CONTINUE, header(GROUP_CONTINUE), f, 7, fill); }
    // Targets count from 1 while activeSequence counts from 0: target 2 is reached when
    // activeSequence is 1.
    Outcome setSequence(USInt target, Flags f)
    {
        LRob_typeServerCmdSetSequence cmd = zeroRecord<LRob_typeServerCmdSetSequence>();
        cmd.Header.Type = SET_SEQUENCE;
        cmd.TargetSequence = target;
        return run(SET_SEQUENCE, cmd, f);
    }
    // Runs on entry 40, away from the entries 3, 12, 13 and 30 that the tests fill, so the stop
    // command does not overwrite one of its own targets.
    Outcome stopSubprogram(USInt mode, UInt target, Flags f)
    {
        LRob_typeServerCmdStopSubprogram cmd = zeroRecord<LRob_typeServerCmdStopSubprogram>();
        cmd.Header.Type = STOP_SUBPROGRAM;
        cmd.TargetID = target;
        cmd.Mode = mode;
        return run(STOP_SUBPROGRAM, cmd, f, 40);
    }
    // A running call-subprogram command in the ACR entry.
    void subprogram(USInt index, UInt programNo)
    {
        LRob_typeServerCmdCallSubprogram cmd = zeroRecord<LRob_typeServerCmdCallSubprogram>();
        cmd.Header.Type = CALL_SUBPROGRAM;
        cmd.ProgramNo = programNo;
        LRob_typeServerACREntry &entry = sheet->statAcr.acrEntries[index];
        entry.cmd.Type = CALL_SUBPROGRAM;
        entry.state = 4;
        // The program number is found through the stored payload, so type and state alone would
        // not make the entry match a stop by program number.
        const std::vector<Byte> payload = wirePayload(cmd);
        // The size of the entry's buffer decides how much is copied, so the payload must be at
        // least that long.
        memcpy(entry.cmds.cmdPayloadBuffer.data, payload.data(), sizeof entry.cmds.cmdPayloadBuffer.data);
    }
};

TEST_F(GroupTest, StopWhileIdleCompletesAtOnce)
{
    // With nothing running there is nothing to send: the stop is done in its first call and the
    // state stays idle.
    hfsm().rcSequenceState = IDLE;
    const Outcome o = stop(first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].calls, 0);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active || o.error);
    EXPECT_EQ(o.rspLength, 5u);
    EXPECT_EQ(hostResponse<LRob_typeServerRspGroupStop>(o.rsp).AbortedSequence, 1);
    EXPECT_EQ(hfsm().rcSequenceState, IDLE);
}

TEST_F(GroupTest, StopWhileExecutingSendsOnceThenCompletes)
{
    hfsm().rcSequenceState = EXECUTING;
    sequencing().sequence.activeSequence = 1;
    // Index 9 instead of the default 7, so that input[255] shows the index really is passed on to
    // the bridge.
    Outcome o = stop(first(), 9);
    // The first call makes the transition to stopping and sends; the return to idle is left to the
    // next call.
    EXPECT_EQ(hfsm().rcSequenceState, STOPPING_GROUP);
    ASSERT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].calls, 1);
    EXPECT_EQ(slotInput<LRob_typeServerCmdGroupStop>(SLOT_GROUP_STOP).Header.Type, GROUP_STOP);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].input[255], 9);
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done || o.error);
    std::vector<std::string> lines = drainLog();
    EXPECT_EQ(countContaining(lines, "standard- stop"), 1);
    // The logged state is the one before the transition: 92 here, although the state is already 94
    // when the call returns.
    EXPECT_EQ(countContaining(lines, "bool_1:0;rcSequenceState:92;sequenceChangeRequestRe:0"), 1);

    // The next call finds no command left to stop and ends the stop.
    o = stop(later(), 9);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].calls, 1);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active || o.error);
    EXPECT_EQ(hfsm().rcSequenceState, IDLE);
    // The response counts sequences from 1, so activeSequence 1 is reported as 2.
    EXPECT_EQ(hostResponse<LRob_typeServerRspGroupStop>(o.rsp).AbortedSequence, 2);
    lines = drainLog();
    // bool_1 is now 1, which tells this call from the first one, and no second stop is sent.
    EXPECT_EQ(countContaining(lines, "bool_1:1;rcSequenceState:94;sequenceChangeRequestRe:0"), 1);
    EXPECT_EQ(countContaining(lines, " APP: bool_1:"), 1);
}

TEST_F(GroupTest, StopWaitsWhileASequenceChangeIsPending)
{
    hfsm().rcSequenceState = EXECUTING;
    // A stop that meets a pending sequence change neither fails nor starts: every flag stays
    // false, nothing is sent and the state is kept.
    sequencing().sequence.sequenceChangeRequestRe = 1;
    const Outcome o = stop(first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].calls, 0);
    EXPECT_FALSE(o.active || o.done || o.error);
    EXPECT_EQ(hfsm().rcSequenceState, EXECUTING);
}

TEST_F(GroupTest, StopReportsTheCallbackError)
{
    // A stop is also accepted while an interrupt is still under way, not just while executing.
    hfsm().rcSequenceState = INTERRUPTING;
    fakeBridgeSlots[SLOT_GROUP_STOP].result = 0x1234;
    const Outcome o = stop(first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x1234);
    // The error does not undo the start: the command still reports active and the state has
    // already moved to stopping.
    EXPECT_TRUE(o.active);
    EXPECT_EQ(hfsm().rcSequenceState, STOPPING_GROUP);
}

TEST_F(GroupTest, InterruptIsDoneOnceTheBridgeReportsIt)
{
    hfsm().rcSequenceState = EXECUTING;
    Outcome o = interrupt(first());
    EXPECT_EQ(hfsm().rcSequenceState, INTERRUPTING);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].input[255], 7);
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done || o.error);
    EXPECT_EQ(o.rspLength, 4u);
    // Sending the pause is not enough; without the bridge's report a later call remains not done
    // and does not send again.
    o = interrupt(later());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 1);
    EXPECT_FALSE(o.done);
    // The report itself moves the state from 95 to 93; the handler then finds that state and
    // reports done.
    pvl_set_interrupt_completed();
    o = interrupt(later());
    EXPECT_EQ(hfsm().rcSequenceState, INTERRUPT_ACTIVE);
    EXPECT_TRUE(o.done);
    // Unlike a finished stop, a finished interrupt stays active while it reports done.
    EXPECT_TRUE(o.active);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 1);
}

TEST_F(GroupTest, InterruptSendsNothingWhileStoppingAndReportsTheCallbackError)
{
    // A stop takes precedence: an interrupt in this state is not sent, raises no error and leaves
    // the state alone.
    hfsm().rcSequenceState = STOPPING_GROUP;
    Outcome o = interrupt(first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 0);
    EXPECT_FALSE(o.active || o.done || o.error);
    EXPECT_EQ(hfsm().rcSequenceState, STOPPING_GROUP);

    // Clears the entry's mark so that the next call counts as a new interrupt on the same entry.
    sheet->statAcr.acrEntries[7].cmdMemory.cmdSpecificData.bool_1 = 0;
    hfsm().rcSequenceState = EXECUTING;
    fakeBridgeSlots[SLOT_GROUP_PAUSE].result = 0x4711;
    o = interrupt(first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x4711);
}

TEST_F(GroupTest, ContinueRefusesInItsOrder)
{
    struct Case {
        const char *name;
        USInt mode, power, activeSequence;
        bool isLeft;
        USInt riState, syncReaction;
        Word code;
    };
    // Every refused case breaks more than one condition, so the code shows which check comes
    // first. The first row is off its path and not synchronized as well, yet mode 5 decides with
    // 0x8C10; the second fails on power before the path is looked at. With the secondary sequence
    // active, isLeft no longer gives 0x8C02 and the row ends with the synchronization code 0x8C30.
    // In the last row riState 72 instead of 71 lets the command through.
    const Case cases[] = {
        {"T1 although enabled", 5, ENABLED, 0, true, 71, 2, 0x8C10},
        {"not enabled", 4, NOT_ENABLED, 0, true, 71, 2, 0x8C01},
        {"primary sequence off its path", 4, ENABLED, 0, true, 71, 2, 0x8C02},
        {"secondary sequence off the path", 4, ENABLED, 1, true, 71, 2, 0x8C30},
        {"not synchronized, reaction denies", 4, ENABLED, 0, false, 71, 2, 0x8C30},
        {"synchronized", 4, ENABLED, 0, false, 72, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the call counters, so the expected 1 or 0 holds for this case alone.
        FakeBridgeReset();
        sheet->statSystemState.operationMode = c.mode;
        sheet->statSystemState.syncReaction = c.syncReaction;
        hfsm().rcPowerState = c.power;
        hfsm().riState = c.riState;
        hfsm().rcSequenceState = INTERRUPT_ACTIVE;
        sequencing().sequence.activeSequence = c.activeSequence;
        sequencing().path.isLeft = c.isLeft;
        const Outcome o = resume(first());
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error, c.code != 0);
        EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_CONTINUE].calls, c.code == 0 ? 1 : 0);
        // A refused continue leaves the group interrupted, so it can be tried again once the cause
        // is gone.
        EXPECT_EQ(hfsm().rcSequenceState, c.code == 0 ? EXECUTING : INTERRUPT_ACTIVE);
        EXPECT_EQ(o.done, c.code == 0);
        EXPECT_EQ(o.rspLength, 4u);
    }
}

TEST_F(GroupTest, ContinueValidationWritesNothingAndExecutingSendsNothing)
{
    // Mode 5 would be refused with 0x8C10 in a first call; that no error appears shows the
    // validation call skips this check.
    sheet->statSystemState.operationMode = 5;
    Outcome o = resume(validation(), 0x5A);
    EXPECT_EQ(o.active, 0x5A);
    EXPECT_EQ(o.error, 0x5A);
    // A two-byte output still filled with 0x5A bytes reads 0x5A5A, so neither of its bytes was
    // written.
    EXPECT_EQ(o.errorCode, 0x5A5A);
    EXPECT_EQ(o.rspLength, 0x5A5Au);

    sheet->statSystemState.operationMode = 4;
    hfsm().rcPowerState = ENABLED;
    // The group is already where continue would bring it, so the command is done at once without a
    // bridge call.
    hfsm().rcSequenceState = EXECUTING;
    o = resume(first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_CONTINUE].calls, 0);
    EXPECT_TRUE(o.active);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.error);
}

TEST_F(GroupTest, ContinueReportsTheCallbackErrorAfterTheTransition)
{
    sheet->statSystemState.operationMode = 4;
    hfsm().rcPowerState = ENABLED;
    hfsm().riState = 72;
    hfsm().rcSequenceState = INTERRUPT_ACTIVE;
    fakeBridgeSlots[SLOT_GROUP_CONTINUE].result = 0x8123;
    const Outcome o = resume(first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x8123);
    // The state has moved to executing although the bridge refused the call; the error is reported
    // but the transition is not taken back.
    EXPECT_EQ(hfsm().rcSequenceState, EXECUTING);
}

TEST_F(GroupTest, SetSequenceRefusesTargetsOutsideOneAndTwo)
{
    // 0 and 3 are the neighbours of the valid range, and both are refused in the validation call,
    // before anything could be sent.
    for (USInt target : {0, 3}) {
        SCOPED_TRACE(target);
        const Outcome o = setSequence(target, validation());
        EXPECT_TRUE(o.error);
        EXPECT_EQ(o.errorCode, 0x8D31);
        EXPECT_FALSE(o.active || o.done);
    }
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_SEQUENCE].calls, 0);
}

TEST_F(GroupTest, SetSequenceIsDoneOnceTheSequenceHasSwitched)
{
    hfsm().rcSequenceState = IDLE;
    Outcome o = setSequence(2, first());
    ASSERT_EQ(fakeBridgeSlots[SLOT_SET_SEQUENCE].calls, 1);
    EXPECT_EQ(slotInput<LRob_typeServerCmdSetSequence>(SLOT_SET_SEQUENCE).TargetSequence, 2);
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_SEQUENCE].input[255], 7);
    // The request is stored counting from 0, so target 2 becomes 1.
    EXPECT_EQ(sequencing().sequence.activeSequenceChangeRequest, 1);
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done || o.error);
    EXPECT_EQ(o.rspLength, 4u);
    // Plays the robot finishing the switch; done depends on this value matching the target, not on
    // the bridge call having succeeded.
    sequencing().sequence.activeSequence = 1;
    o = setSequence(2, later());
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_SEQUENCE].calls, 1);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active);

    // While the group is stopping the request waits.
    sheet->statAcr.acrEntries[7].cmdMemory.cmdSpecificData.bool_1 = 0;
    // With bool_1 cleared the command counts as new, yet it is held back: the call count stays at
    // the 1 from the first switch.
    hfsm().rcSequenceState = STOPPING_GROUP;
    o = setSequence(1, first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_SET_SEQUENCE].calls, 1);
    EXPECT_FALSE(o.active || o.done);
}

TEST_F(GroupTest, StopSubprogramChecksModeAndTarget)
{
    struct Case {
        USInt mode;
        UInt target;
        Word code;
    };
    // What a target may be depends on the mode. Mode 0 takes a program number and refuses 0xFFFF,
    // mode 1 takes an entry index from 1 to 50, and mode 2 stops everything and accepts 0xFFFF
    // alone. Mode 3 does not exist, so it is refused even with a target that mode 2 accepts.
    const Case cases[] = {
        {0, 0xFFFF, 0x8D45}, {0, 12, 0},    {1, 0, 0x8D46},      {1, 51, 0x8D46}, {1, 50, 0},
        {1, 1, 0},           {2, 5, 0x8D44}, {2, 0xFFFF, 0},     {3, 0xFFFF, 0x8D43},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.target));
        const Outcome o = stopSubprogram(c.mode, c.target, validation());
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error, c.code != 0);
        // A valid command reports done already in the validation call.
        EXPECT_EQ(o.done, c.code == 0);
        EXPECT_FALSE(o.active || o.aborted || o.interrupted);
    }
}

TEST_F(GroupTest, StopSubprogramMarksTheFoundEntries)
{
    struct Case {
        USInt mode;
        UInt target;
        std::vector<int> stopped;
        Word info;
    };
    // Mode 0 with target 77 finds both entries that run program 77, while mode 1 with target 12
    // means the entry itself, whatever program it runs. Finding nothing is no error: the command
    // is done and carries an info code, 0x6C12 for an entry and 0x6C11 for a program.
    const Case cases[] = {
        {2, 0xFFFF, {3, 12, 30}, 0},
        {1, 12, {12}, 0},
        {1, 13, {}, 0x6C12},
        {0, 77, {3, 30}, 0},
        {0, 78, {}, 0x6C11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mode) + "/" + std::to_string(c.target));
        // Set up again for each case, because the previous one may have moved these entries from
        // state 4 to state 6.
        subprogram(3, 77);
        subprogram(12, 5);
        subprogram(30, 77);
        // Entry 13 is occupied by a move, so mode 1 with target 13 shows that the type is checked
        // and not just the index.
        sheet->statAcr.acrEntries[13].cmd.Type = 2103;
        const Outcome o = stopSubprogram(c.mode, c.target, first());
        EXPECT_FALSE(o.error);
        EXPECT_TRUE(o.done);
        EXPECT_EQ(o.infoCode, c.info);
        EXPECT_EQ(o.rspLength, 8u);
        for (int index : {3, 12, 30}) {
            // All three entries are compared, so an entry marked by mistake fails the case as well
            // as one that was missed.
            const bool marked = std::find(c.stopped.begin(), c.stopped.end(), index) != c.stopped.end();
            EXPECT_EQ(sheet->statAcr.acrEntries[index].state, marked ? 6 : 4) << index;
        }
    }

    // Removes the running subprograms; stopping everything then finds none and answers with a
    // third info code.
    PlcLibraryResetForTest();
    const Outcome none = stopSubprogram(2, 0xFFFF, first());
    EXPECT_TRUE(none.done);
    EXPECT_EQ(none.infoCode, 0x6C09);
}

TEST_F(GroupTest, StopSubprogramOnAbortOrInterruptStopsNothing)
{
    subprogram(3, 77);
    Flags f = first();
    // The abort wins over the start in the same call: the entry stays in state 4 and no response
    // is written.
    f.abort = true;
    Outcome o = stopSubprogram(2, 0xFFFF, f);
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.done || o.active || o.error);
    EXPECT_EQ(o.rspLength, 0u);
    EXPECT_EQ(sheet->statAcr.acrEntries[3].state, 4);

    // Starts from fresh flags, since the abort flag set above would otherwise still be present.
    f = first();
    f.interrupt = true;
    o = stopSubprogram(2, 0xFFFF, f);
    EXPECT_TRUE(o.interrupted);
    EXPECT_FALSE(o.done || o.aborted);
    EXPECT_EQ(sheet->statAcr.acrEntries[3].state, 4);
}

}  // namespace

namespace {

// A running linear move is interrupted, the arm is jogged, and the group
// continues: one scripted run on the fake bridge through the dispatcher.
TEST_F(GroupTest, InterruptJogAndContinue)
{
    // Each command has its own entry: 3 the move, 7 the interrupt, 9 the jog and 11 the final
    // continue. Their memories do not mix, and input[255] tells which command reached the bridge.
    enum { MOVE_LIN_ABS = 2103, JOG = 2100, SLOT_MOVE_LINEAR_RELATIVE = 29 };
    LRob_typePersistentData &pd = sheet->statPersistentData;
    pd.tools[0].isAvailable = 1;
    pd.frames[0].isAvailable = 1;
    pd.referenceDynamics.data.Data.VelocityReference = 1000.0f;
    sheet->statSystemState.operationMode = 4;
    hfsm().rcPowerState = ENABLED;
    hfsm().riState = 72;
    hfsm().rcSequenceState = EXECUTING;
    // Clears the marks of moves already sent, which an earlier test may have left set.
    for (int i = 0; i < 51; ++i)
        stCmdisCallbacked[i] = 0;

    LRob_typeServerCmdMoveLinAbs move = zeroRecord<LRob_typeServerCmdMoveLinAbs>();
    move.Header.Type = MOVE_LIN_ABS;
    move.DynamicParameter = {10000, 10000, 10000, 10000};
    move.OriMode = 1;
    move.Position.X = 100.0f;
    run(MOVE_LIN_ABS, move, validation(), 3);
    Outcome o = run(MOVE_LIN_ABS, move, first(), 3);
    ASSERT_TRUE(o.active);
    ASSERT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 1);

    o = interrupt(first());
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 1);
    EXPECT_FALSE(o.done);
    pvl_set_interrupt_completed();
    o = interrupt(later());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(hfsm().rcSequenceState, INTERRUPT_ACTIVE);

    // Jogging while interrupted: the change emits the continue first.
    LRob_typeServerCmdMoveJog jog = zeroRecord<LRob_typeServerCmdMoveJog>();
    jog.Header.Type = JOG;
    // Enable and one pressed direction are what start the motion; the same record is sent again
    // below with Enable 0 to end it.
    jog.Enable = 1;
    jog.IncrementalTranslation = 5.0f;
    jog.JogOverride = 10000;
    jog.JogControl.X_J1_Pos = 1;
    run(JOG, jog, validation(), 9);
    o = run(JOG, jog, first(), 9);
    EXPECT_FALSE(o.error) << o.errorCode;
    ASSERT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_RELATIVE].calls, 1);
    // Entry 9's stored jog command has to match the first 23 bytes the bridge received.
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_MOVE_LINEAR_RELATIVE].input, &stmoveJogCmd_reserved[9], 23), 0);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_RELATIVE].input[255], 9);
    // The jog alone has brought the group from interrupt active back to executing, so the group
    // has to be interrupted again before the continue can be tested.
    EXPECT_EQ(hfsm().rcSequenceState, EXECUTING);
    jog.Enable = 0;
    o = run(JOG, jog, first(), 9);
    EXPECT_TRUE(o.done);

    // Interrupted again after jogging, then continued.
    sheet->statAcr.acrEntries[7].cmdMemory.cmdSpecificData.bool_1 = 0;
    interrupt(first());
    pvl_set_interrupt_completed();
    // No later() call is needed here, because the bridge's report has already changed the state.
    ASSERT_EQ(hfsm().rcSequenceState, INTERRUPT_ACTIVE);
    o = run(GROUP_CONTINUE, header(GROUP_CONTINUE), first(), 11);
    EXPECT_FALSE(o.error) << o.errorCode;
    // The count of one belongs to this command: the jog's return to executing did not go through
    // this slot.
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_CONTINUE].calls, 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_CONTINUE].input[255], 11);
    EXPECT_EQ(hfsm().rcSequenceState, EXECUTING);
    EXPECT_TRUE(o.done);

    // An enabled jog that is aborted clears the library-wide latch for the
    // tests that follow.
    jog.Enable = 1;
    // Abort is set without the first-call flags, so the jog is ended and not started anew.
    Flags abort;
    abort.abort = true;
    EXPECT_TRUE(run(JOG, jog, abort, 9).aborted);
}

}  // namespace
