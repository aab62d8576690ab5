// The task manager cycle: admission, sequences and their change, the active
// command with pre-buffering and its result, parallel commands, trigger
// polls and event actions, and the end of the cycle.

#include <math.h>

#include "plcsrv/framework/kelm_math.h"
#include "task_manager_fixture.h"

namespace {

// Rows that call cycle() in their setup get the first command listed before the second arrives,
// because the checks compare a new command with those already in the register. The command looked
// at is processed by the cycle in the loop.
TEST_F(TaskManagerTest, NewCommandsAreAdmittedOrRefused)
{
    struct Row {
        const char *name;
        std::function<void(TaskManagerTest &)> setup;
        USInt id;  // the command looked at
        USInt state;
        Word code;
    } rows[] = {
        {"trigger motion listening to a listed emitter",
         [](TaskManagerTest &t) {
             // The event ID sits in the third emitter place, so a check of the first place alone
             // would let command 2 through.
             t.put(1, T_WAIT_TIME, M_PAR, reportActive()).trigger.cmdHeader.EmitterID[2] = 5;
             t.cycle();
             t.put(2, T_SET_TRIGGER_MOTION, M_PAR, reportActive()).trigger.cmdHeader.ListenerID = 5;
         },
         2, RL_SERVER_STATE_CMD_ERROR, 0x8D56},
        {"emitter towards a listed trigger motion",
         [](TaskManagerTest &t) {
             // The same conflict with the order of arrival turned round: the trigger motion is
             // listed first and the emitter is refused, with a code of its own.
             t.put(1, T_SET_TRIGGER_MOTION, M_PAR, reportActive()).trigger.cmdHeader.ListenerID = 6;
             t.cycle();
             t.put(2, T_WAIT_TIME, M_PAR, reportActive()).trigger.cmdHeader.EmitterID[0] = 6;
         },
         2, RL_SERVER_STATE_CMD_ERROR, 0x8D53},
        {"motion emitter towards a trigger motion",
         [](TaskManagerTest &t) {
             // Same listener as in the row before, but the emitter is a motion, and that pairing
             // is admitted.
             t.put(1, T_SET_TRIGGER_MOTION, M_PAR, reportActive()).trigger.cmdHeader.ListenerID = 6;
             t.cycle();
             t.put(2, T_MOVE_LIN, M_PRIM, reportActive()).trigger.cmdHeader.EmitterID[0] = 6;
         },
         2, RL_SERVER_STATE_CMD_ACTIVE, 0},
        {"listening to its own emitter",
         [](TaskManagerTest &t) {
             // Emitter and listener IDs match within one entry, so the command is refused without
             // any other command in the register.
             LRob_typeServerACREntry &e = t.put(3, T_WAIT_TIME, M_PAR, reportActive());
             e.trigger.cmdHeader.EmitterID[1] = 9;
             e.trigger.cmdHeader.ListenerID = 9;
         },
         3, RL_SERVER_STATE_CMD_ERROR, 0x8D52},
        {"mode 10", [](TaskManagerTest &t) { t.put(4, T_WAIT_TIME, 10, reportActive()); }, 4,
         RL_SERVER_STATE_CMD_ERROR, 0x8F10},
        {"mode 4", [](TaskManagerTest &t) { t.put(4, T_WAIT_TIME, 4, reportActive()); }, 4,
         RL_SERVER_STATE_CMD_BUFFERD, 0},
        {"mode 6", [](TaskManagerTest &t) { t.put(4, T_WAIT_TIME, 6, reportActive()); }, 4,
         RL_SERVER_STATE_CMD_BUFFERD, 0},
        {"second enable",
         [](TaskManagerTest &t) {
             t.put(1, T_ENABLE, M_PAR, reportActive());
             t.cycle();
             t.put(2, T_ENABLE, M_PAR, reportActive());
         },
         2, RL_SERVER_STATE_CMD_ERROR, 0x8F12},
        {"enable after the first is done",
         [](TaskManagerTest &t) {
             // The counterpart to the row before: a finished enable no longer blocks a new one.
             t.put(1, T_ENABLE, M_PAR, reportDone());
             t.cycle();
             t.put(2, T_ENABLE, M_PAR, reportActive());
         },
         2, RL_SERVER_STATE_CMD_ACTIVE, 0},
        {"secondary command in the primary sequence",
         [](TaskManagerTest &t) { t.put(5, T_WAIT_TIME, M_SEC, reportActive()); }, 5,
         RL_SERVER_STATE_CMD_ERROR, 0x8F16},
        {"failing check of a new command",
         [](TaskManagerTest &t) { t.put(6, T_WAIT_TIME, M_PAR, reportError(0x8123)); }, 6,
         RL_SERVER_STATE_CMD_ERROR, 0x8123},
    };
    for (const Row &r : rows) {
        // The test framework has already run SetUp once, so a row first tears down and then sets
        // up. The framework's own TearDown closes the last row.
        TearDown();
        SetUp();
        r.setup(*this);
        cycle();
        EXPECT_EQ(state(r.id), r.state) << r.name;
        EXPECT_EQ(Word(entry(r.id).alarming.errorID), r.code) << r.name;
    }
}

// The same failing check ends in two ways: the waiting command goes straight to ERROR, while the
// running one keeps the error code but ends as ABORTED through its handler.
TEST_F(TaskManagerTest, FailingUpdateAbortsARunningCommandAndEndsABufferedOne)
{
    // 1 runs in the primary sequence, 2 waits behind it; both get an update
    // that fails the check.
    bool failCheck = false;
    // failCheck is captured by reference, so the test can let the first check pass and make a
    // later one fail without replacing the script.
    auto script = [&failCheck](const TaskCall &c) {
        if (c.kind == CALL_VALIDATE && failCheck)
            return reportError(0x8456);
        Report r = reportActive();
        // Reports aborted only when the manager asks for it, which ties the ABORTED state at the
        // end to the abort request.
        r.aborted = c.abort;
        return r;
    };
    put(1, T_WAIT_TIME, M_PRIM, script);
    put(2, T_WAIT_TIME, M_PRIM, script);
    cycle();
    ASSERT_EQ(state(1), RL_SERVER_STATE_CMD_ACTIVE);
    ASSERT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
    failCheck = true;
    // Marks the payload as waiting again. Its bytes are unchanged, so failCheck alone decides the
    // outcome of the check.
    entry(1).cmds.cmdPayloadBuffer.state = 1;
    entry(2).cmds.cmdPayloadBuffer.state = 1;
    cycle();
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_ERROR);
    EXPECT_EQ(Word(entry(2).alarming.errorID), 0x8456);
    // The running one is stopped by its own handler with the abort request.
    EXPECT_EQ(Word(entry(1).alarming.errorID), 0x8456);
    const auto runs = callsOf(1, CALL_RUN);
    ASSERT_FALSE(runs.empty());
    EXPECT_TRUE(runs.back().abort);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ABORTED);
}

// Follows a jog through four steps, one per cycle: refused while the sequence executes, accepted
// once it is interrupted, the sequence switched, and the jog active in the secondary sequence.
TEST_F(TaskManagerTest, JogNeedsAnInterruptedSequenceAndSwitchesToSecondary)
{
    Report jog = reportActive();
    put(1, T_MOVE_LIN, M_PRIM, reportActive());
    cycle();
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_EXECUTING;
    ASSERT_EQ(Int(seqs().sequence.activeCMD[0]), 1);
    put(2, T_JOG, M_PRIM, jog);
    drainLog();
    cycle();
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_ERROR);
    EXPECT_EQ(Word(entry(2).alarming.errorID), 0x8F13);
    EXPECT_EQ(countContaining(drainLog(), "ERR_CMD_REQUIRES_ACTIVE_INTERRUPT"), 1);

    // Interrupted by the PLC: the jog is accepted and takes the sequence.
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
    put(3, T_JOG, M_PRIM, jog);
    cycle();
    // The jog was put in with M_PRIM; accepting it rewrites the mode to M_SEC and requests the
    // change of sequence, which is not yet carried out in this cycle.
    EXPECT_EQ(entry(3).cmd.ExecMode, M_SEC);
    EXPECT_EQ(seqs().sequence.activeSequenceChangeRequest, 1);
    // The change is carried out when the next cycle reaches it; the bridge
    // is told to pause the primary sequence.
    cycle();
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_PAUSE].calls, 1);
    EXPECT_EQ(seqs().sequence.activeSequence, 1);
    EXPECT_TRUE(seqs().path.hasLeavingPos);
    // The command that was active in the primary sequence is remembered together with the position
    // where it was left.
    EXPECT_EQ(Int(seqs().path.leftCMDid), 1);
    EXPECT_EQ(ss().state.lastRcSequenceTransaction, RL_SERVER_TR_RA_SEQ_CONTINUE);
    EXPECT_EQ(UInt(ss().taskManager.magic.cmdID), 3u);
    cycle();
    // activeCMD is indexed by sequence, so the jog appears under 1 while the primary sequence has
    // its own place under 0.
    EXPECT_EQ(Int(seqs().sequence.activeCMD[1]), 3);
    EXPECT_TRUE(sheet->statCyclic.ServerToClient.state.StatusDWord.secondarySequenceActive);

    // A second magic command while the jog runs.
    put(4, T_RETURN, M_PRIM, reportActive());
    cycle();
    EXPECT_EQ(Word(entry(4).alarming.errorID), 0x8F15);
}

TEST_F(TaskManagerTest, ReturnToPathInASecondaryNotEnteredByAMagicCommandIsRefused)
{
    // Setting these fields by hand enters the secondary sequence without a jog, so there is no
    // command that led away from the path and none to return from.
    seqs().sequence.activeSequence = 1;
    seqs().sequence.activeSequenceChangeRequest = 1;
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
    put(1, T_RETURN, M_SEC, reportActive());
    cycle();
    EXPECT_EQ(Word(entry(1).alarming.errorID), 0x8F14);
}

TEST_F(TaskManagerTest, SequenceRequestAboveOneEndsEveryCycle)
{
    put(1, T_WAIT_TIME, M_PRIM, reportActive());
    put(2, T_WAIT_TIME, M_PAR, reportActive());
    // Only 0 and 1 are sequences. With 2 the cycle breaks off at the first command, and it does so
    // again in the next cycle because the request stays as it is.
    seqs().sequence.activeSequenceChangeRequest = 2;
    // Cleared beforehand because an ordinary cycle sets this bit. If it is still 0 afterwards, the
    // status part of the cycle was not reached.
    sheet->statCyclic.ServerToClient.state.StatusDWord.constantVelocity = 0;
    drainLog();
    cycles(2);
    EXPECT_EQ(countContaining(drainLog(), "requested Sequence number larger 1!"), 2);
    // Nothing behind the first command and no status bits.
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_EMPTY);
    EXPECT_FALSE(sheet->statCyclic.ServerToClient.state.StatusDWord.constantVelocity);
}

// Leaves an idle primary sequence and comes back, once with nothing new and once with a primary
// command added meanwhile. Only in the first case may the idle state be restored.
TEST_F(TaskManagerTest, LeavingFromIdleAndBack)
{
    for (bool primaryMeanwhile : {false, true}) {
        TearDown();
        SetUp();
        // Leaving an idle primary sequence.
        seqs().sequence.activeSequenceChangeRequest = 1;
        put(1, T_SET_SEQUENCE, M_PAR, reportActive());
        cycle();
        // Remembered on leaving, since the sequence state itself is moved on to INTERRUPT_ACTIVE
        // and no longer tells that it was idle.
        EXPECT_TRUE(seqs().sequence.idleWhenGoingBackToPrimarySequence);
        ASSERT_EQ(ss().state.rcSequenceState, RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE);
        cycle();
        ASSERT_EQ(seqs().sequence.activeSequence, 1);
        if (primaryMeanwhile) {
            // A primary command that arrives during the secondary sequence is admitted but only
            // waits there.
            put(2, T_WAIT_TIME, M_PRIM, reportActive());
            cycle();
            EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_BUFFERD);
        }
        seqs().sequence.activeSequenceChangeRequest = 0;
        drainLog();
        cycle();
        const auto log = drainLog();
        EXPECT_EQ(seqs().sequence.activeSequence, 0) << primaryMeanwhile;
        // With a command waiting, the idle state is not recovered: the log line is missing and the
        // state stays INTERRUPT_ACTIVE.
        EXPECT_EQ(countContaining(log, "switched to primary and recovering IDLE state"), primaryMeanwhile ? 0 : 1);
        // Continued back to executing, and idle again with nothing to do.
        EXPECT_EQ(ss().state.rcSequenceState, primaryMeanwhile ? RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE
                                                                : RL_SERVER_STATE_RA_SEQ_IDLE)
            << primaryMeanwhile;
    }
}

TEST_F(TaskManagerTest, AwayFromThePathCountsPositionAndTiltOnly)
{
    // An offset of 2.5 in Y counts as having left the path and 1.9 does not, so the limit lies
    // between them. A change of 45 in RX alone does not count.
    struct Row {
        float dy, drx;
        bool left;
    } rows[] = {{2.5f, 0, true}, {0, 45.0f, false}, {1.9f, 0, false}};
    for (const Row &r : rows) {
        // The rows share one fixture, so the leaving position is set back to zero and both
        // coordinates are written anew for each.
        seqs().path.hasLeavingPos = 1;
        memset(&seqs().path.leavingPos, 0, sizeof seqs().path.leavingPos);
        robot->currentPos.Cartesian.Position.Y = r.dy;
        robot->currentPos.Cartesian.Position.RX = r.drx;
        cycle();
        EXPECT_EQ(seqs().path.isLeft, r.left) << r.dy << " " << r.drx;
        // The PLC sees the opposite of isLeft: the bit is set while the robot is at the primary
        // position.
        EXPECT_EQ(sheet->statCyclic.ServerToClient.state.StatusDWord.inPrimaryPos, !r.left);
    }
}

TEST_F(TaskManagerTest, FirstPrimaryCommandStartsTheSequenceByOperationMode)
{
    // Only mode 4 without single step starts the commands in sequence; another mode or single step
    // leads to the interrupt transaction instead.
    struct Row {
        USInt mode;
        Bool singleStep;
        USInt transaction;
    } rows[] = {{4, 0, RL_SERVER_TR_RA_SEQ_CMDS_IN_SEQUENCE},
                {5, 0, RL_SERVER_TR_RA_SEQ_INTERRUPT},
                {4, 1, RL_SERVER_TR_RA_SEQ_INTERRUPT}};
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        ss().operationMode = r.mode;
        ss().sequenceExecutionSingleStep = r.singleStep;
        put(1, T_WAIT_TIME, M_PRIM, reportActive());
        cycle();
        // The plus sign turns the small integers into int, so a failure prints numbers and not
        // characters.
        EXPECT_EQ(ss().state.lastRcSequenceTransaction, r.transaction) << +r.mode << " " << +r.singleStep;
    }
}

TEST_F(TaskManagerTest, MotionsBehindTheActiveOneArePreBufferedUpToANonMotion)
{
    for (USInt id = 1; id <= 3; ++id)
        put(id, T_MOVE_LIN, M_PRIM, reportActive());
    // The non-motion command is the barrier: moves 2 and 3 go to the planner ahead of time, move 5
    // behind it has to wait.
    put(4, T_WAIT_TIME, M_PRIM, reportActive());
    put(5, T_MOVE_LIN, M_PRIM, reportActive());
    cycle();
    EXPECT_EQ(Int(seqs().sequence.activeCMD[0]), 1);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ACTIVE);
    for (USInt id = 2; id <= 3; ++id) {
        EXPECT_EQ(state(id), RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER) << id;
        // Handed over exactly once; a second add would give the planner the same move twice.
        EXPECT_EQ(callsOf(id, CALL_ADD).size(), 1u) << id;
    }
    EXPECT_EQ(state(5), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_TRUE(callsOf(5, CALL_ADD).empty());
    // Handing over to the planner posts no response: the PLC still sees BUFFERD.
    EXPECT_EQ(entry(2).rsp.ParSeq_State & 0x0F, RL_SERVER_STATE_CMD_BUFFERD);
}

TEST_F(TaskManagerTest, AbortModeCommandBlocksPreBufferingUntilItIsActive)
{
    put(1, T_MOVE_LIN, M_PRIM, reportActive());
    // This command asks for the active one to be aborted. Until it takes over, move 3 behind it is
    // not handed to the planner.
    put(2, T_MOVE_LIN, M_PRIM_ABORT, reportActive());
    put(3, T_MOVE_LIN, M_PRIM, reportActive());
    cycle();
    EXPECT_EQ(state(3), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ABORT_REQUEST);
    // The abort of a motion goes to the bridge as a group stop, and command 1 stays in
    // ABORT_REQUEST until its handler reports the end.
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_STOP].calls, 1);
    // Replaces the script while the command is running; from the next call on the handler reports
    // that the motion has ended as aborted.
    taskScripts()[1] = [](const TaskCall &) {
        Report r;
        r.aborted = 1;
        return r;
    };
    cycles(2);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ABORTED);
    EXPECT_EQ(Int(seqs().sequence.activeCMD[0]), 2);
    EXPECT_EQ(state(3), RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER);
}

TEST_F(TaskManagerTest, PendingFastStopHoldsBufferedButNotPlannedCommands)
{
    // With the fast stop pending, the first cycle hands command 1 to the planner but does not make
    // it active. The next cycle finds it planned and activates it, without the test touching
    // fastStop in between.
    ss().fastStop = 1;
    put(1, T_MOVE_LIN, M_PRIM, reportActive());
    put(2, T_MOVE_LIN, M_PRIM, reportActive());
    cycle();
    EXPECT_EQ(Int(seqs().sequence.activeCMD[0]), 0);
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER);
    cycle();
    EXPECT_EQ(Int(seqs().sequence.activeCMD[0]), 1);
    // The run in the second cycle is the first one, so the held command was not run during the
    // cycle before.
    EXPECT_EQ(callsOf(1, CALL_RUN).size(), 1u);
}

TEST_F(TaskManagerTest, AbortedActiveCommandEndsWithMinusOneThenZero)
{
    Report aborted;
    aborted.aborted = 1;
    put(1, T_MOVE_LIN, M_PRIM, aborted);
    // A parallel command with a higher ID is handled after the primary one in the same cycle, and
    // its recorded call shows activeCMD[0] as it was at that moment.
    put(2, T_WAIT_TIME, M_PAR, reportActive());
    cycle();
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ABORTED);
    // The command behind it saw -1 during the cycle.
    const auto runs = callsOf(2, CALL_RUN);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].activePrimary, -1);
    // The -1 lasts only until the end of the cycle; 0 then means that no command is active.
    EXPECT_EQ(Int(seqs().sequence.activeCMD[0]), 0);
}

TEST_F(TaskManagerTest, InterruptionInfoFollowsTheReasonAndClearsWhenRunningAgain)
{
    // One cause per row: a plain interrupt gives 0x6F01, single step 0x6F03 and missing power
    // 0x6F02.
    struct Row {
        Bool singleStep;
        USInt power;
        Word info;
    } rows[] = {{0, RL_SERVER_STATE_RA_POWER_ENABLED, 0x6F01},
                {1, RL_SERVER_STATE_RA_POWER_ENABLED, 0x6F03},
                {0, RL_SERVER_STATE_RA_POWER_NOT_ENABLED, 0x6F02}};
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        bool interrupted = true;
        // The handler keeps reporting active and interrupted together; interrupted is captured by
        // reference so that it can be cleared for the third cycle.
        put(1, T_WAIT_TIME, M_PRIM, [&interrupted](const TaskCall &) {
            Report rep = reportActive();
            rep.interrupted = interrupted;
            return rep;
        });
        // The command first becomes active. Only then are the sequence, power and step states
        // changed, so the info code belongs to a command that was already running.
        cycle();
        ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
        ss().state.rcPowerState = r.power;
        ss().sequenceExecutionSingleStep = r.singleStep;
        cycle();
        EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_INTERRUPTED) << r.info;
        EXPECT_EQ(Word(entry(1).alarming.infoID), r.info);
        interrupted = false;
        ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_EXECUTING;
        cycle();
        EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_ACTIVE) << r.info;
        // Going back to ACTIVE must also clear the info code, or the PLC would go on reading the
        // old reason.
        EXPECT_EQ(Word(entry(1).alarming.infoID), 0) << r.info;
    }
}

TEST_F(TaskManagerTest, HandlerErrorsOfTheActiveCommand)
{
    // A motion ends with ERROR, while a non-motion command only gets a warning, returns to BUFFERD
    // and stays the active command. For 0x6C03 and 0x6C04 the motion ends as well, but the code
    // stands in infoID and errorID stays 0.
    struct Row {
        const char *name;
        UInt type;
        Word code;
        USInt state;
        Word error, warning, info;
        bool stillActive;
    } rows[] = {
        {"motion", T_MOVE_LIN, 0x8701, RL_SERVER_STATE_CMD_ERROR, 0x8701, 0, 0x8701, false},
        {"motion unreachable", T_MOVE_LIN, 0x6C03, RL_SERVER_STATE_CMD_ERROR, 0, 0, 0x6C03, false},
        {"motion soft limit", T_MOVE_LIN, 0x6C04, RL_SERVER_STATE_CMD_ERROR, 0, 0, 0x6C04, false},
        {"non-motion", T_WAIT_TIME, 0x8702, RL_SERVER_STATE_CMD_BUFFERD, 0, 0x8702, 0, true},
    };
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        bool fail = false;
        const Word code = r.code;
        put(1, r.type, M_PRIM, [&fail, code](const TaskCall &c) {
            // Fails in run calls only, so the command passes its admission and becomes active
            // before the error comes.
            return fail && c.kind == CALL_RUN ? reportError(code) : reportActive();
        });
        put(2, T_MOVE_LIN, M_PRIM, reportActive());
        cycle();
        fail = true;
        cycle();
        EXPECT_EQ(state(1), r.state) << r.name;
        EXPECT_EQ(Word(entry(1).alarming.errorID), r.error) << r.name;
        EXPECT_EQ(Word(entry(1).alarming.warnID), r.warning) << r.name;
        EXPECT_EQ(Word(entry(1).alarming.infoID), r.info) << r.name;
        EXPECT_EQ(seqs().sequence.activeCMD[0] == 1, r.stillActive) << r.name;
    }
}

TEST_F(TaskManagerTest, JogAbortedAsInterruptedGoesBackToBuffered)
{
    // Starts in the secondary sequence with no change pending, so the jog can run there as M_SEC
    // without a switch first.
    seqs().sequence.activeSequence = 1;
    seqs().sequence.activeSequenceChangeRequest = 1;
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_EXECUTING;
    put(1, T_JOG, M_SEC, reportActive());
    cycle();
    ASSERT_EQ(state(1), RL_SERVER_STATE_CMD_ACTIVE);
    taskScripts()[1] = [](const TaskCall &) {
        Report r;
        r.aborted = 1;
        // This info code makes the difference: an aborted command with it goes back to BUFFERD and
        // can start again, instead of ending as ABORTED.
        r.infoCode = 0x6C14;
        return r;
    };
    cycle();
    EXPECT_EQ(state(1), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(Word(entry(1).alarming.infoID), 0x6C14);
    EXPECT_TRUE(sheet->statCyclic.ServerToClient.state.StatusDWord.executing);
}

TEST_F(TaskManagerTest, ParallelCommands)
{
    // The mode decides what a report means. Done ends an M_PAR command but leaves an M_PAR_TASK
    // one active, and aborted counts as done for M_STOP but as ABORTED for M_PAR.
    struct Row {
        USInt mode;
        Report report;
        USInt state;
    } rows[] = {{M_PAR, reportDone(), RL_SERVER_STATE_CMD_DONE},
                {M_PAR_TASK, reportDone(), RL_SERVER_STATE_CMD_ACTIVE},
                {M_STOP, Report{0, 0, 0, 1, 0, 0, 0, 0}, RL_SERVER_STATE_CMD_DONE},
                {M_PAR, Report{0, 0, 0, 1, 0, 0, 0, 0}, RL_SERVER_STATE_CMD_ABORTED}};
    for (const Row &r : rows) {
        TearDown();
        SetUp();
        put(1, T_WAIT_TIME, r.mode, r.report);
        cycle();
        EXPECT_EQ(state(1), r.state) << +r.mode;
        EXPECT_EQ(callsOf(1, CALL_RUN).size(), 1u);
        // Marks the payload as consumed, whatever the handler reported.
        EXPECT_EQ(entry(1).cmds.cmdPayloadBuffer.state, RL_SERVER_STATE_MSG_PROCESSED);
    }
}

TEST_F(TaskManagerTest, CompletedGroupStopServesOneFastStop)
{
    // Covers both sides of the lower limit: 2 goes down to 1, and 0 stays 0 without wrapping. The
    // log line is written in both cases.
    for (USInt before : {0, 2}) {
        TearDown();
        SetUp();
        ss().fastStop = before;
        put(1, T_GROUP_STOP, M_PAR, reportDone());
        drainLog();
        cycle();
        EXPECT_EQ(ss().fastStop, before == 0 ? 0 : before - 1);
        EXPECT_EQ(countContaining(drainLog(), "GS or INT done -> fastStop decremented"), 1);
    }
}

// Queues an event as an emitting handler does.
void queueEvent(LRob_typeSystemState &ss, SInt id, USInt from)
{
    // Takes the first slot whose acrID is 0, so events keep the order in which they were queued.
    // The sender must not be 0, or the slot would still count as free, and an event that finds no
    // free slot is dropped.
    for (auto &slot : ss.triggerSystem.eventBuffer)
        if (slot.acrID == 0) {
            slot.emitterID = id;
            slot.acrID = from;
            return;
        }
}

TEST_F(TaskManagerTest, QueuedEventsInvokeTheirListenersInOnePass)
{
    put(1, T_WAIT_TIME, M_PAR_TASK, reportActive());  // the emitter, busy
    entry(1).trigger.cmdHeader.EmitterID[0] = 7;
    // Three kinds of listener for three events: command 2 ends after its action, command 3 is
    // armed again, and command 4 is busy as a task.
    put(2, T_WAIT_TIME, M_PAR, reportDone()).trigger.cmdHeader.ListenerID = 7;
    put(3, T_WAIT_TIME, M_PAR_TRIG_MUL, reportDone()).trigger.cmdHeader.ListenerID = 8;
    put(4, T_WAIT_TIME, M_PAR_TASK, reportActive()).trigger.cmdHeader.ListenerID = 9;
    cycle();
    ASSERT_EQ(state(3), RL_SERVER_STATE_CMD_BUFFERD);
    // Set by hand after the first cycle, so that event 9 finds its listener unable to take it.
    entry(4).state = RL_SERVER_STATE_CMD_INTERRUPTED;
    queueEvent(ss(), 7, 1);
    queueEvent(ss(), 8, 1);
    queueEvent(ss(), 9, 1);
    drainLog();
    cycle();
    const auto log = drainLog();
    EXPECT_EQ(ss().triggerSystem.eventBuffer[0].emitterID, 0);
    EXPECT_EQ(state(2), RL_SERVER_STATE_CMD_DONE);
    // M_PAR_TRIG_MUL returns to BUFFERD after a done action, where the M_PAR listener above ends.
    // The counter shows that it ran nevertheless.
    EXPECT_EQ(state(3), RL_SERVER_STATE_CMD_BUFFERD);
    EXPECT_EQ(entry(3).trigger.rspHeader.InvocationCounter, 1);
    // OriginID names the command that sent the event, 1, and not the event ID, 8.
    EXPECT_EQ(Int(entry(3).trigger.rspHeader.OriginID), 1);
    // The interrupted listener missed its event and the emitter hears of it.
    EXPECT_EQ(entry(4).trigger.rspHeader.MissedInvocationCounter, 1);
    EXPECT_EQ(countContaining(log, "missed action invocation for eventID: 9"), 1);
    // The warning goes to command 1, the sender of the missed event, while the missed count stands
    // at the listener.
    EXPECT_EQ(Word(entry(1).alarming.warnID), 0x7C77);
    // The re-armed action runs again on the next event.
    queueEvent(ss(), 8, 1);
    cycle();
    EXPECT_EQ(entry(3).trigger.rspHeader.InvocationCounter, 2);
    EXPECT_EQ(callsOf(3, CALL_TRIGGER).size(), 2u);
}

TEST_F(TaskManagerTest, ThirtyEventsAreConsumedInOrder)
{
    for (USInt id = 1; id <= 30; ++id) {
        // One listener per event, with the same number for both, so the order of the trigger calls
        // shows the order in which the events were taken.
        put(id, T_WAIT_TIME, M_PAR_TRIG_MUL, reportDone()).trigger.cmdHeader.ListenerID = static_cast<SInt>(id);
    }
    put(31, T_WAIT_TIME, M_PAR, reportActive());
    cycle();
    // Drops the calls from admission, leaving only those of the cycle that consumes the events.
    taskCalls().clear();
    for (USInt id = 1; id <= 30; ++id)
        queueEvent(ss(), static_cast<SInt>(id), 31);
    cycle();
    std::vector<USInt> order;
    for (const TaskCall &c : taskCalls())
        if (c.kind == CALL_TRIGGER)
            order.push_back(c.cmdID);
    ASSERT_EQ(order.size(), 30u);
    for (USInt i = 0; i < 30; ++i)
        EXPECT_EQ(order[i], i + 1);
    // All thirty are gone after a single cycle, and the first slot is free for new events.
    EXPECT_EQ(ss().triggerSystem.eventBuffer[0].acrID, 0);
}

TEST_F(TaskManagerTest, PolledListenersAndEmitters)
{
    // A task listener is polled every processed command, a waiting one is not.
    put(1, T_WAIT_TIME, M_PAR_TASK, reportActive()).trigger.cmdHeader.ListenerID = 3;
    // A listener like command 1, apart from its type; the type alone keeps it from being polled.
    put(2, T_WAIT_FOR_TRIGGER, M_PAR_TASK, reportActive()).trigger.cmdHeader.ListenerID = 4;
    put(3, T_WAIT_TIME, M_PAR, reportDone()).trigger.cmdHeader.EmitterID[0] = 5;
    cycle();
    // Set by hand so that both listeners are certain to be active in the cycle that is counted.
    entry(1).state = RL_SERVER_STATE_CMD_ACTIVE;
    entry(2).state = RL_SERVER_STATE_CMD_ACTIVE;
    taskCalls().clear();
    cycle();
    // Command 3 was finished in the first cycle, so 1 and 2 are left in the list and the poll of
    // command 1 happens once for each of them.
    EXPECT_EQ(callsOf(1, CALL_TRIGGER).size(), 2u);  // two listed commands
    EXPECT_TRUE(callsOf(2, CALL_TRIGGER).empty());
    // The emitter was polled in the first cycle and is done.
    EXPECT_EQ(state(3), RL_SERVER_STATE_CMD_DONE);
    // In trigger context the iterating command is cmdIDD.
    const auto polls = callsOf(1, CALL_TRIGGER);
    // Both polls have cmdID 1, but each was made while the loop stood on a different command.
    EXPECT_NE(polls[0].cmdIDD, polls[1].cmdIDD);
}

TEST_F(TaskManagerTest, RegisterFillWarnsOnceAndErrsWhileFull)
{
    // One more than the 40 at which the warning is armed. M_PAR_TASK commands stay active, so the
    // fill level holds over the cycles.
    for (USInt id = 1; id <= 41; ++id)
        put(id, T_WAIT_TIME, M_PAR_TASK, reportActive());
    cycles(3);
    auto count = [this](Word code) {
        const auto codes = alarmCodes();
        return std::count(codes.begin(), codes.end(), code);
    };
    // Three cycles above the level still give a single warning.
    EXPECT_EQ(count(0x7A01), 1);
    // Down to 40 and up again: warned again.
    entry(41).state = RL_SERVER_STATE_CMD_DONE;
    // This cycle takes the finished command out of the count; without it the level would not drop
    // and the next command would bring no new warning.
    cycle();
    put(41, T_WAIT_TIME, M_PAR_TASK, reportActive());
    cycle();
    EXPECT_EQ(count(0x7A01), 2);
    EXPECT_EQ(count(0x8A01), 0);
    for (USInt id = 42; id <= 50; ++id)
        put(id, T_WAIT_TIME, M_PAR_TASK, reportActive());
    cycles(2);
    // Unlike the warning, this error is raised in every cycle while 50 commands are in the
    // register, hence two for two cycles.
    EXPECT_EQ(count(0x8A01), 2);
}

TEST_F(TaskManagerTest, ErrorAlarmDisablesEveryCycleAndLogsOnce)
{
    RL_AlarmMessageRaError("broken", 0x8111, &sheet->statLoggingDB, &ss().alarmMessageLog);
    drainLog();
    cycle();
    EXPECT_EQ(ss().state.lastRcPowerTransaction, RL_SERVER_TR_RA_POWER_ERROR);
    EXPECT_TRUE(sheet->statCyclic.ServerToClient.state.StatusDWord.errorPending);
    // Both fields are put back by hand, so the error transaction seen after the next cycle must
    // have been requested anew.
    ss().state.lastRcPowerTransaction = 0;
    ss().state.rcPowerState = RL_SERVER_STATE_RA_POWER_ENABLED;
    cycle();
    EXPECT_EQ(ss().state.lastRcPowerTransaction, RL_SERVER_TR_RA_POWER_ERROR);
    // Counts over both cycles, since the log was last drained before the first: the request
    // repeats, the line does not.
    EXPECT_EQ(countContaining(drainLog(), "Error Found. Disable CMD will be sent"), 1);
    // A clean log while enabling re-arms the line.
    memset(static_cast<void *>(&ss().alarmMessageLog), 0, sizeof ss().alarmMessageLog);
    // The line is armed again only by a cycle that finds no alarm while the power state is
    // ENABLING; the next alarm is then logged once more.
    ss().state.rcPowerState = RL_SERVER_STATE_RA_POWER_ENABLING;
    cycle();
    RL_AlarmMessageRaError("broken", 0x8111, &sheet->statLoggingDB, &ss().alarmMessageLog);
    drainLog();
    cycle();
    EXPECT_EQ(countContaining(drainLog(), "Error Found. Disable CMD will be sent"), 1);
}

TEST_F(TaskManagerTest, StatusBitsAndReportedCoordinateSystems)
{
    // Mode 5 is binary 101, so bits 0 and 2 are set and bit 1 is clear.
    ss().operationMode = 5;
    ss().mostRecentActiveToolNo = 2;
    ss().mostRecentActiveFrameNo = 1;
    // A tool number outside the table is reported back as 255, while the valid frame number 3 is
    // echoed. The current numbers, 2 and 1, are reported separately and stay unaffected.
    sheet->statOptionalCyclic.ClientToServer.AutoReceiveCartesianPos.Data.CoordinateSystem.ToolNo = 200;
    sheet->statOptionalCyclic.ClientToServer.AutoReceiveCartesianPos.Data.CoordinateSystem.FrameNo = 3;
    robot->currentPos.Cartesian.Position.X = 123.0f;
    robot->currentPos.Joint.Joint.J3 = 33.0f;
    robot->currentPos.Cartesian.ExtendedPosition.E4 = 4.0f;
    cycle();
    const auto &bits = sheet->statCyclic.ServerToClient.state.StatusDWord;
    EXPECT_TRUE(bits.opMode_0);
    EXPECT_FALSE(bits.opMode_1);
    EXPECT_TRUE(bits.opMode_2);
    EXPECT_FALSE(bits.restartInProgress);
    EXPECT_TRUE(bits.constantVelocity);
    EXPECT_TRUE(bits.enabled);
    const auto &out = sheet->statOptionalCyclic.ServerToClient;
    EXPECT_EQ(out.ReceiveCartesianPos.Data.CoordinateSystem.ToolNo, 255);
    EXPECT_EQ(out.ReceiveCartesianPos.Data.CoordinateSystem.FrameNo, 3);
    EXPECT_EQ(out.ReceiveCartesianPos.Data.CurrentCoordinateSystem.ToolNo, 2);
    EXPECT_EQ(out.ReceiveCartesianPos.Data.CurrentCoordinateSystem.FrameNo, 1);
    EXPECT_FLOAT_EQ(out.ReceiveCartesianPos.Data.Position.X, 123.0f);
    EXPECT_FLOAT_EQ(out.ReceiveJointPos.Data.Joint.J3, 33.0f);
    EXPECT_FLOAT_EQ(out.ReceiveExtendedCartesianPos.Data.Position.E4, 4.0f);
}

// Rotation about z by a degrees, row by row, and products of 4x4 transforms.
struct T4 {
    double m[4][4];
};
// The right-hand factor acts first, so chains read from the base outwards. The sums need r to
// start at zero.
T4 mul(const T4 &a, const T4 &b)
{
    T4 r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k)
                r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}
// Translation in the last column, angle in degrees. With a = 90 the x axis turns onto the y axis.
T4 poseZ(double x, double y, double z, double a)
{
    const double c = cos(a * M_PI / 180), s = sin(a * M_PI / 180);
    return T4{{{c, -s, 0, x}, {s, c, 0, y}, {0, 0, 1, z}, {0, 0, 0, 1}}};
}
// The inverse of a rigid transform.
T4 rigidInverse(const T4 &t)
{
    // Transposes the rotation and turns the negated translation with it, which holds only without
    // scaling. For poseZ(100, 0, 0, 90) the translation becomes (0, 100, 0).
    T4 r{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = t.m[j][i];
        r.m[i][3] = -(t.m[0][i] * t.m[0][3] + t.m[1][i] * t.m[1][3] + t.m[2][i] * t.m[2][3]);
    }
    r.m[3][3] = 1;
    return r;
}

// Checks the conversion against separate matrix arithmetic. All rotations are about z, so the
// angles simply add up and RX and RY have to stay 0.
TEST_F(TaskManagerTest, CartesianPositionInARequestedToolAndFrame)
{
    auto &pd = sheet->statPersistentData;
    pd.frames[1].frame.Data.X = 100;
    pd.frames[1].frame.Data.RZ = 90;
    pd.frames[4].frame.Data.Y = -50;
    pd.frames[4].frame.Data.RZ = 30;
    pd.tools[2].tool.Data.Z = 80;
    pd.tools[5].tool.Data.X = 10;
    pd.tools[5].tool.Data.RZ = -45;
    ss().mostRecentActiveToolNo = 2;
    ss().mostRecentActiveFrameNo = 1;
    auto &p = robot->currentPos.Cartesian.Position;
    p.X = 300;
    p.Y = 20;
    p.Z = 400;
    p.RZ = 60;
    auto &req = sheet->statOptionalCyclic.ClientToServer.AutoReceiveCartesianPos.Data.CoordinateSystem;
    req.ToolNo = 5;
    req.FrameNo = 4;
    cycle();
    // Takes the pose out of frame 1 and removes tool 2, which leaves the flange in the base: x 80,
    // y 300, z 400 - 80 = 320, turned by 90 + 60 = 150 degrees.
    const T4 base = mul(mul(poseZ(100, 0, 0, 90), poseZ(300, 20, 400, 60)), rigidInverse(poseZ(0, 0, 80, 0)));
    // Expresses the flange in frame 4 and adds tool 5. The angle becomes 150 - 30 - 45 = 75
    // degrees, and the position is about (239.28, 271.77, 320).
    const T4 want = mul(mul(rigidInverse(poseZ(0, -50, 0, 30)), base), poseZ(10, 0, 0, -45));
    // A reference, so the checks after the second cycle read the new result through the same name.
    const auto &got = sheet->statOptionalCyclic.ServerToClient.ReceiveCartesianPos.Data.Position;
    EXPECT_NEAR(got.X, want.m[0][3], 1e-3);
    EXPECT_NEAR(got.Y, want.m[1][3], 1e-3);
    EXPECT_NEAR(got.Z, want.m[2][3], 1e-3);
    EXPECT_NEAR(got.RZ, atan2(want.m[1][0], want.m[0][0]) * 180 / M_PI, 1e-3);
    EXPECT_NEAR(got.RX, 0, 1e-3);
    EXPECT_NEAR(got.RY, 0, 1e-3);

    // The current numbers give the current pose back unchanged.
    req.ToolNo = 2;
    req.FrameNo = 1;
    cycle();
    EXPECT_FLOAT_EQ(got.X, 300);
    EXPECT_FLOAT_EQ(got.RZ, 60);
}

TEST_F(TaskManagerTest, LeavingPositionDataOutsideTheTablesIsTheDefaultRecord)
{
    sheet->statPersistentData.tools[3].tool.Data.X = 7;
    // The tool itself is valid and keeps its X of 7, but its load number lies outside the load
    // table, so the stored load has mass 0.
    sheet->statPersistentData.tools[3].tool.Data.LoadNo = 25;
    ss().mostRecentActiveToolNo = 3;
    ss().mostRecentActiveFrameNo = 30;
    // The request to leave the primary sequence makes the cycle store the leaving position
    // together with the tool, load and frame data valid at that moment.
    seqs().sequence.activeSequenceChangeRequest = 1;
    ss().state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
    put(1, T_SET_SEQUENCE, M_PAR, reportActive());
    cycle();
    ASSERT_TRUE(seqs().path.hasLeavingPos);
    EXPECT_FLOAT_EQ(seqs().path.leavingPosData.toolData.X, 7);
    EXPECT_FLOAT_EQ(seqs().path.leavingPosData.loadData.Mass, 0);
    EXPECT_FLOAT_EQ(seqs().path.leavingPosData.frameData.X, 0);
    // The frame data falls back to the default record, yet the number is stored as it was, 30.
    EXPECT_EQ(seqs().path.toolFrame.FrameNo, 30);
}

}  // namespace
