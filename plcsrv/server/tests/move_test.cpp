// The move step and the move handlers: checks, the add into the planner and
// the hand-over, monitoring and the ends by the bridge's feedback.

#include <functional>

#include "plcsrv/server/move_handlers.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"

namespace {

// The command type numbers. The tests pass them to run and put the same number in the record's
// header, so the two must agree.
enum { LIN = 2103, DIR = 2102, AXES = 2101 };

LRob_typeServerCmdMoveLinAbs linMove()
{
    LRob_typeServerCmdMoveLinAbs c = zeroRecord<LRob_typeServerCmdMoveLinAbs>();
    c.Header.Type = LIN;
    // Dynamics are sent in steps of 1/10000: 10000 becomes the velocity 1.0 in the planner, as the
    // add test checks.
    c.DynamicParameter = {10000, 10000, 10000, 10000};
    // Tool 2 and frame 3. Both must be among the entries SetUp makes available, and they differ so
    // that a swap of the two would show.
    c.CoordSystem = {2, 3};
    c.BlendingMode = 0;
    c.OriMode = 1;
    c.BlendingParameter[0] = 0.5f;
    c.BlendingParameter[1] = 1.5f;
    c.Position.X = 100.0f;
    c.Position.Z = 300.25f;
    c.TurnMode = 1;
    // Both halves of this byte must stay below 5 in the modes that check it: 0x11 passes, while
    // 0x50 and 0x05 are refused.
    c.ConfigMode[0] = 0x11;
    c.ConfigMode[1] = 0x01;
    c.Time = 7;
    c.ExtendedPos.E2 = 4.5f;
    return c;
}

LRob_typeServerCmdMoveDirectAbs dirMove()
{
    LRob_typeServerCmdMoveDirectAbs c = zeroRecord<LRob_typeServerCmdMoveDirectAbs>();
    c.Header.Type = DIR;
    // 64000 is the highest ordinary value and gives a velocity of 6.4.
    c.DynamicParameter = {64000, 10000, 10000, 10000};
    c.CoordSystem = {2, 3};
    c.Position.Y = -20.0f;
    c.TurnMode = 2;
    return c;
}

LRob_typeServerCmdMoveAxesAbs axesMove()
{
    LRob_typeServerCmdMoveAxesAbs c = zeroRecord<LRob_typeServerCmdMoveAxesAbs>();
    c.Header.Type = AXES;
    // 65535 lies above the 64000 limit but is accepted as a special value, which the planner
    // receives as a velocity of -1.0.
    c.DynamicParameter = {65535, 10000, 10000, 10000};
    // An axis move names a tool but no frame; the handler uses frame 0 for it, so frame 0 must be
    // available too.
    c.ToolNo = 2;
    c.Joint.J1 = 45.0f;
    c.Joint.J6 = -90.0f;
    c.ExtendedJoint.E2 = 1.0f;
    return c;
}

class MoveTest : public ServerTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the lines below write through the sheet and
        // the planner.
        ServerTest::SetUp();
        LRob_typePersistentData &pd = sheet->statPersistentData;
        // Entry 1 is left out on purpose: the checks use it as a tool number that is in range but
        // not available.
        for (int i : {0, 2, 3}) {
            pd.tools[i].isAvailable = 1;
            pd.frames[i].isAvailable = 1;
        }
        // Clears the hand-over marks and motion ids for indexes 0 to 50, so that a test starts
        // with no command already handed over.
        for (int i = 0; i < 51; ++i) {
            stCmdisCallbacked[i] = 0;
            planner->cmdID_motion[i] = 0;
        }
    }

    // The move step's validation code for one set of arguments.
    UInt check(LRob_typeServerRobotDynamicsTelegramm dyn, USInt tool, USInt frame, USInt blending, USInt ori,
               Byte config0, USInt mode)
    {
        LRob_typeServerRobotCoordinateSystemParameters cs = {tool, frame};
        Real blend[2] = {0, 0};
        Byte config[2] = {config0, 0};
        LRob_typeServerRobotPosition target = zeroRecord<LRob_typeServerRobotPosition>();
        LRob_typeServerAcrCmdMemory memory = zeroRecord<LRob_typeServerAcrCmdMemory>();
        Bool active, done, aborted, interrupted;
        // Both codes start at 1, so a helper that failed to write them could not pass for one that
        // reported no error.
        UInt validationCode = 1, motionCode = 1, progress = 0;
        Real remaining = 0;
        RL_Server_MoveHelper(5, "test", 1, &dyn, &cs, blending, blend, 1, 0, config, ori, &target, mode, 0, 0, 0, 0,
                             1.0f, &active, &done, &validationCode, &motionCode, &aborted, &interrupted, &progress,
                             &remaining, &sheet->statLoggingDB, planner, &memory, &sheet->statSystemState,
                             &sheet->statPersistentData, nullptr);
        EXPECT_FALSE(active || done || aborted || interrupted);
        EXPECT_EQ(motionCode, 0u);
        // Tool and frame are compared with the command memory just when the checks passed; for a
        // refused move nothing is asserted about it.
        if (validationCode == 0) {
            EXPECT_EQ(memory.toolNo, tool);
            EXPECT_EQ(memory.frameNo, frame);
        }
        return validationCode;
    }

    // The response's progress and remaining distance of a 14-byte answer.
    static std::pair<UInt, Real> progressOf(const Outcome &o)
    {
        // The distance is meaningful for linear and direct moves. An axis answer has 10 bytes and
        // no distance, so callers use just the first value there.
        const LRob_typeServerRspMoveLinAbs r = hostResponse<LRob_typeServerRspMoveLinAbs>(o.rsp);
        // The fields are copied to locals first, so the pair is built from plain variables and not
        // from references into the wire record.
        const UInt progress = r.Progress;
        const Real remaining = r.RemainingDistance;
        return {progress, remaining};
    }

    // Validation and the add call of a linear move at index 7.
    Outcome addLinear(Flags addFlags = first())
    {
        // Validation runs first, as for a real command: it puts the tool and frame numbers into
        // the command memory before the add call.
        run(LIN, linMove(), validation());
        return run(LIN, linMove(), addFlags);
    }
};

TEST_F(MoveTest, ChecksLastFailureWins)
{
    const LRob_typeServerRobotDynamicsTelegramm ok = {10000, 10000, 10000, 10000};
    // Accepted blending modes have gaps: 1 and 5 to 9 are refused between accepted values, so a
    // plain upper limit would not do.
    for (USInt b : {0, 2, 3, 4, 10, 11, 12})
        EXPECT_EQ(check(ok, 0, 0, b, 1, 0, 0), 0u) << +b;
    for (USInt b : {1, 5, 6, 7, 8, 9, 13})
        EXPECT_EQ(check(ok, 0, 0, b, 1, 0, 0), 0x8D03u) << +b;
    EXPECT_EQ(check(ok, 0, 0, 0, 0, 0, 0), 0x8D22u);
    EXPECT_EQ(check(ok, 0, 0, 0, 5, 0, 0), 0x8D22u);
    // The two halves of the configuration byte are checked separately: a 5 in the upper half gives
    // 0x8D05, a 5 in the lower half 0x8D40.
    EXPECT_EQ(check(ok, 0, 0, 0, 1, 0x50, 0), 0x8D05u);
    EXPECT_EQ(check(ok, 0, 0, 0, 1, 0x05, 6), 0x8D40u);
    // In modes 3 and 4 the configuration byte is not checked, so the values refused above pass.
    EXPECT_EQ(check(ok, 0, 0, 0, 1, 0x50, 3), 0u);
    EXPECT_EQ(check(ok, 0, 0, 0, 1, 0x55, 4), 0u);
    // A tool number out of range and one that is not available share a code, and so cannot be told
    // apart by the caller.
    EXPECT_EQ(check(ok, 20, 0, 0, 1, 0, 0), 0x8D35u);
    EXPECT_EQ(check(ok, 1, 0, 0, 1, 0, 0), 0x8D35u);  // not available
    EXPECT_EQ(check(ok, 0, 20, 0, 1, 0, 0), 0x8D08u);
    // The limits of the dynamics: 64000 passes, 64001 fails, and 65535 passes again as the special
    // value.
    EXPECT_EQ(check({64000, 64000, 64000, 64000}, 0, 0, 0, 1, 0, 0), 0u);
    EXPECT_EQ(check({65535, 65535, 65535, 65535}, 0, 0, 0, 1, 0, 0), 0u);
    // Each of the four dynamics fields has its own code, so the number tells which one was too
    // large.
    EXPECT_EQ(check({64001, 0, 0, 0}, 0, 0, 0, 1, 0, 0), 0x8D38u);
    EXPECT_EQ(check({0, 64001, 0, 0}, 0, 0, 0, 1, 0, 0), 0x8D01u);
    EXPECT_EQ(check({0, 0, 64001, 0}, 0, 0, 0, 1, 0, 0), 0x8D06u);
    EXPECT_EQ(check({0, 0, 0, 64001}, 0, 0, 0, 1, 0, 0), 0x8D11u);
    // Tool 25, blending mode 1 and orientation mode 0 are all wrong as well, yet the dynamics code
    // is returned, so that check comes after theirs.
    EXPECT_EQ(check({64001, 0, 0, 0}, 25, 0, 1, 0, 0, 0), 0x8D38u);
    EXPECT_EQ(check({0, 0, 0, 64001}, 25, 20, 1, 9, 0x55, 0), 0x8D11u);
}

TEST_F(MoveTest, ValidationKeepsToolAndFrameAndAnswersFullLength)
{
    struct Case {
        UInt type;
        std::vector<Byte> payload;
        UInt length;
        USInt tool, frame;
    };
    // The expected frame for the axis move is 0, since its record has no frame field, and its
    // answer is 4 bytes shorter because the remaining distance is missing.
    const Case cases[] = {{LIN, wirePayload(linMove()), 14, 2, 3},
                          {DIR, wirePayload(dirMove()), 14, 2, 3},
                          {AXES, wirePayload(axesMove()), 10, 2, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        LRob_typeServerAcrCmdMemory &memory = sheet->statAcr.acrEntries[7].cmdMemory;
        // The memory is cleared for each case; otherwise tool 2 from the case before would satisfy
        // the check even if this handler stored nothing.
        memory = zeroRecord<LRob_typeServerAcrCmdMemory>();
        const Outcome o = run(c.type, c.payload, validation());
        EXPECT_FALSE(o.error || o.active || o.done);
        EXPECT_EQ(o.rspLength, c.length);
        EXPECT_EQ(memory.toolNo, c.tool);
        EXPECT_EQ(memory.frameNo, c.frame);
        // Validation must have no outside effect: no add request in the planner and no call to the
        // bridge.
        EXPECT_FALSE(planner->add);
        EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls + fakeBridgeSlots[SLOT_MOVE_DIR_ABS].calls +
                      fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls,
                  0);
    }
    // The axis move runs on frame 0.
    sheet->statPersistentData.frames[0].isAvailable = 0;
    // With frame 0 unavailable the axis move is refused with the frame code, although its record
    // never names a frame.
    EXPECT_EQ(run(AXES, axesMove(), validation()).errorCode, 0x8D08);
}

TEST_F(MoveTest, AddCallRecordsTheMoveAndHandsItOver)
{
    struct Case {
        UInt type;
        std::vector<Byte> payload;
        int slot;
        // The number of bytes compared between the bridge's input and the record kept for index 7:
        // 92 for the two Cartesian moves and 80 for the axis move.
        size_t recordSize;
        Real velocity;
        // A function instead of a value, because the mode flag must be read after the command has
        // run and not when the table is built.
        std::function<bool()> modeSet;
        const void *reserved;
    };
    const Case cases[] = {
        {LIN, wirePayload(linMove()), SLOT_MOVE_LINEAR_ABS, 92, 1.0f,
         [this] { return planner->motionParameter.mode.linearAbsolute != 0; }, &stmovelinearCmd_reserved[7]},
        {DIR, wirePayload(dirMove()), SLOT_MOVE_DIR_ABS, 92, 6.4f,
         [this] { return planner->motionParameter.mode.directAbsolute != 0; }, &stmoveDirCmd_reserved[7]},
        {AXES, wirePayload(axesMove()), SLOT_MOVE_AXES_ABS, 80, -1.0f,
         [this] { return planner->motionParameter.mode.ptpAbsolute != 0; }, &stmoveAxesCmd_reserved[7]},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        FakeBridgeReset();
        planner->motionParameter = zeroRecord<LRob_typeServerRobotSimMotionParameter>();
        // Starts as true so that the test also fails when the hook is never called.
        bool addSeenInCallback = true;
        // The hook runs inside the bridge call and notes whether the add request is already set at
        // that moment, which cannot be seen once run has returned.
        fakeBridgeSlots[c.slot].hook = [&] { addSeenInCallback = planner->add != 0; };
        // Set beforehand so that the check at the end of the loop proves that an add call clears
        // it.
        robot->start = 1;
        const Outcome o = run(c.type, c.payload, first());
        const LRob_typeServerRobotSimMotionParameter recorded = planner->motionParameter;
        EXPECT_TRUE(o.active);
        EXPECT_FALSE(o.error || o.done);
        EXPECT_FALSE(addSeenInCallback);  // set after the hand-over
        EXPECT_FALSE(planner->add);       // cleared by the dispatcher
        // 6.4 has no exact binary form, so this comparison allows for rounding. The other
        // velocities, 1.0 and -1.0, are exact.
        EXPECT_FLOAT_EQ(recorded.velocity, c.velocity);
        EXPECT_TRUE(c.modeSet());
        EXPECT_EQ(progressOf(o).first, 0u);
        if (c.type != AXES) {
            // Before the planner has given a distance the answer holds -1.0, which keeps "not
            // known yet" apart from 0.0, the value at the end of a move.
            EXPECT_EQ(progressOf(o).second, -1.0f);
        }
        EXPECT_EQ(fakeBridgeSlots[c.slot].calls, 1);
        EXPECT_EQ(memcmp(fakeBridgeSlots[c.slot].input, c.reserved, c.recordSize), 0);
        EXPECT_EQ(fakeBridgeSlots[c.slot].input[255], 7);
        // The mark for this index records that the command was handed over; it is removed again
        // when the move ends.
        EXPECT_TRUE(stCmdisCallbacked[7]);
        EXPECT_FALSE(robot->start);
    }
    // The target and options of the linear move as the planner and the
    // simulated robot hold them.
    run(LIN, linMove(), first());
    const LRob_typeServerRobotSimMotionParameter &m = planner->motionParameter;
    EXPECT_EQ(+m.targetPosition.Cartesian.Position.X, 100.0f);
    EXPECT_EQ(+m.targetPosition.Cartesian.ExtendedPosition.E2, 4.5f);
    EXPECT_EQ(m.targetPosition.CoordinateSystem.ToolNo, 2);
    EXPECT_EQ(m.targetPosition.CoordinateSystem.FrameNo, 3);
    EXPECT_EQ(robot->statTargetPos.Cartesian.Position.Z, 300.25f);
    // Reads the bridge's input back as a record in host byte order, to show that options such as
    // blending, configuration and time arrive there too.
    const LRob_typeServerCmdMoveLinAbs sent = slotInput<LRob_typeServerCmdMoveLinAbs>(SLOT_MOVE_LINEAR_ABS);
    EXPECT_EQ(sent.Header.Type, LIN);
    EXPECT_EQ(+sent.BlendingParameter[1], 1.5f);
    EXPECT_EQ(sent.ConfigMode[0], 0x11);
    EXPECT_EQ(sent.Time, 7);
}

TEST_F(MoveTest, MonitoringUntilDoneFeedback)
{
    struct Case {
        UInt type;
        std::vector<Byte> payload;
        USInt index;
        bool withDistance;
    };
    // Each type uses another index, so a handler that looked at a fixed index instead of its own
    // would fail in the later cases.
    const Case cases[] = {{LIN, wirePayload(linMove()), 7, true},
                          {DIR, wirePayload(dirMove()), 12, true},
                          {AXES, wirePayload(axesMove()), 13, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        run(c.type, c.payload, validation(), c.index);
        run(c.type, c.payload, first(), c.index);
        // The planner's figures are set by hand; a monitoring call must copy them into the answer
        // without altering them.
        planner->progress = 4200;
        planner->distanceToGo = 12.5f;
        Outcome o = run(c.type, c.payload, later(), c.index);
        EXPECT_TRUE(o.active);
        // The axis layout is used for the three types because Progress sits at the same place in
        // their answers.
        EXPECT_EQ(hostResponse<LRob_typeServerRspMoveAxesAbs>(o.rsp).Progress, 4200);
        if (c.withDistance) {
            EXPECT_EQ(progressOf(o).second, 12.5f);
        }
        EXPECT_EQ(o.rspLength, c.withDistance ? 14u : 10u);
        EXPECT_EQ(sheet->statSystemState.mostRecentActiveToolNo, 2);
        EXPECT_EQ(sheet->statSystemState.mostRecentActiveFrameNo, c.type == AXES ? 0 : 3);

        // Done for another index leaves this move active.
        sheet->statAcr.acrEntries[8].cmd.Type = LIN;
        // Index 8 gets a linear command of its own, so the feedback that follows belongs to a
        // different entry and must not end the move under test.
        sheet->statAcr.acrEntries[8].state = 4;
        pvl_set_robot_motion_state_1(8, LRob_typeServerMotionStateDone, 0, 9000);
        o = run(c.type, c.payload, later(), c.index);
        EXPECT_TRUE(o.active);
        EXPECT_FALSE(o.done);
        // Takes the report for index 8 out of the planner again, so that the next feedback is
        // judged by itself.
        planner->clear_all_param();
        planner->cmdID = 0;
        planner->cmdID_motion[8] = 0;

        // Throws away the lines logged so far, so the counts below cover just the call that
        // finishes the move.
        drainLog();
        pvl_set_robot_motion_state_1(c.index, LRob_typeServerMotionStateDone, 0, 10000);
        o = run(c.type, c.payload, later(), c.index);
        EXPECT_TRUE(o.done);
        EXPECT_FALSE(o.active || o.error);
        EXPECT_EQ(hostResponse<LRob_typeServerRspMoveAxesAbs>(o.rsp).Progress, 10000);
        if (c.withDistance) {
            EXPECT_EQ(progressOf(o).second, 0.0f);
        }
        // 255 means no command. Both the current id and the id kept for this index must be
        // released when the move ends.
        EXPECT_EQ(planner->cmdID, 255);
        EXPECT_EQ(planner->cmdID_motion[c.index], 255);
        EXPECT_FALSE(stCmdisCallbacked[c.index]);
        // The handler must consume the done flag. Otherwise the next call would report the same
        // end again, which the last check of this loop rules out.
        EXPECT_FALSE(planner->segmentDone);
        const std::vector<std::string> lines = drainLog();
        const std::string index = std::to_string(c.index);
        EXPECT_EQ(countContaining(lines, "cmdID:" + index + ",done;"), 1);
        EXPECT_EQ(countContaining(lines, "1.inst_cmdid[cmdid]:" + index), 1);
        // One report ends one command once.
        o = run(c.type, c.payload, later(), c.index);
        EXPECT_TRUE(o.active);
    }
}

TEST_F(MoveTest, EndsByErrorStopAndAbort)
{
    struct Case {
        const char *name;
        // Delivers the feedback between the add and the next call. For the abort request it is
        // empty, since that end comes from the flags and not from the robot side.
        std::function<void()> report;
        Flags flags;
        bool aborted;
        Word code;
    };
    const Case cases[] = {
        {"error 4097", [] { pvl_set_robot_motion_state_1(7, LRob_typeServerMotionStateError, 4097, 300); }, later(),
         false, 4097},
        {"error without a code", [] { pvl_set_robot_motion_state_1(7, LRob_typeServerMotionStateError, 0, 300); },
         later(), false, 0x8FFF},
        {"stop", [] { pvl_set_robot_motion_state_1(7, LRob_typeServerMotionStateStop, 0, 300); }, later(), true, 0},
        {"abort request", [] {}, Flags{false, true, false, false, false, false}, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case adds a fresh move at the same index 7, which works because the case before has
        // released the hand-over mark and the motion id.
        addLinear();
        c.report();
        const Outcome o = run(LIN, linMove(), c.flags);
        EXPECT_FALSE(o.active);
        EXPECT_FALSE(o.done);
        // Stop feedback and an abort request both end as aborted without an error code, while
        // error feedback sets the error and leaves aborted false.
        EXPECT_EQ(o.aborted != 0, c.aborted);
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error != 0, c.code != 0);
        EXPECT_FALSE(stCmdisCallbacked[7]);
        EXPECT_EQ(planner->cmdID_motion[7], 255);
        planner->clear_all_param();
    }
}

TEST_F(MoveTest, InterruptAbortAndRefusalAtTheAdd)
{
    // An interrupt keeps the move active and reports interrupted.
    addLinear();
    // The third flag is the interrupt. Unlike an abort it does not end the move: the request is
    // passed to the planner and the command stays active.
    Outcome o = run(LIN, linMove(), Flags{false, false, true, false, false, false});
    EXPECT_TRUE(o.active && o.interrupted);
    EXPECT_TRUE(planner->interruptRequest);

    // An add with an abort request: in the planner, not handed over.
    FakeBridgeReset();
    o = run(LIN, linMove(), Flags{false, true, false, true, true, false}, 9);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls, 0);
    // No hand-over mark is set either, so the mark agrees with the bridge never having been
    // called.
    EXPECT_FALSE(stCmdisCallbacked[9]);

    // A bridge refusal fails the command, handed over and active.
    fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].result = 0x18A5;
    o = run(LIN, linMove(), first(), 10);
    EXPECT_TRUE(o.active && o.error);
    // The bridge's own result is passed on unchanged as the command's error code.
    EXPECT_EQ(o.errorCode, 0x18A5);
    EXPECT_TRUE(stCmdisCallbacked[10]);

    // No bridge: active, no error, until feedback or an abort.
    pvl_set_open_callback_funs(false);
    o = run(LIN, linMove(), first(), 11);
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.error);
    // The next call is still active too: with no bridge nothing reports back, so the command does
    // not end by itself.
    EXPECT_TRUE(run(LIN, linMove(), later(), 11).active);
}

TEST_F(MoveTest, TurnModeAboveTwoNeverReachesTheStep)
{
    LRob_typeServerCmdMoveLinAbs lin = linMove();
    // 3 is the first refused value; dirMove uses 2, the highest accepted one.
    lin.TurnMode = 3;
    LRob_typeServerCmdMoveDirectAbs dir = dirMove();
    dir.TurnMode = 3;
    for (const Flags f : {validation(), first(), later()}) {
        // Both commands run before the loop body starts, because the list is built first.
        for (const Outcome &o : {run(LIN, lin, f), run(DIR, dir, f)}) {
            EXPECT_EQ(o.errorCode, 0x8D37);
            EXPECT_FALSE(o.active || o.done);
            // The refusal still gives the full answer length, but with zeros throughout, so the
            // remaining distance is 0 here and not the -1.0 of an accepted add.
            EXPECT_EQ(o.rspLength, 14u);
            for (int i = 0; i < 14; ++i)
                EXPECT_EQ(o.rsp[i], 0);
        }
    }
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].calls + fakeBridgeSlots[SLOT_MOVE_DIR_ABS].calls, 0);
}

// The handlers without a dispatcher row, called as the library exports
// them: record, target part, motion mode and response size.
TEST_F(MoveTest, UndispatchedHandlers)
{
    using Call = std::function<void(Byte *, Bool, Bool *, Bool *, Bool *, Bool *, Bool *, UInt *, Byte *, UInt *)>;
    LRob_typeSystemState *ss = &sheet->statSystemState;
    LRob_typePersistentData *pd = &sheet->statPersistentData;
    LRob_typeServerAcrCmdMemory memory = zeroRecord<LRob_typeServerAcrCmdMemory>();
    LRob_typeLogging *lg = &sheet->statLoggingDB;
// The two macros wrap handlers with different parameter orders in one call type. The lambdas
// capture the local pointers and the memory by reference, so they must not outlive this test.
#define PLANNER_FIRST(fn)                                                                                      \
    [&](Byte *d, Bool resume, Bool *a, Bool *dn, Bool *e, Bool *ab, Bool *in, UInt *code, Byte *r, UInt *len) { \
        fn(12, d, 0, 1, 0, 0, 1, resume, a, dn, e, ab, in, code, r, len, lg, planner, nullptr, ss, &memory, pd); \
    }
// Same as above except that the planner and the null pointer change places. Just the relative axis
// move needs this order.
#define LOG_FIRST(fn)                                                                                          \
    [&](Byte *d, Bool resume, Bool *a, Bool *dn, Bool *e, Bool *ab, Bool *in, UInt *code, Byte *r, UInt *len) { \
        fn(12, d, 0, 1, 0, 0, 1, resume, a, dn, e, ab, in, code, r, len, lg, nullptr, planner, ss, &memory, pd); \
    }
    // The payloads put a marker value in the field each handler moves to.
    auto cartesian = [](auto record, auto member) {
        (record.*member).X = 11.0f;
        // The record was passed by value, so these defaults go into a copy. Tool 2 and frame 3 are
        // available entries.
        record.CoordSystem = {2, 3};
        // Orientation mode 0 would be refused by the move step, so a zeroed record needs this
        // value.
        record.OriMode = 1;
        return wirePayload(record);
    };
    // These three records are filled without the helper: the direct move sets no orientation mode,
    // and the other two take a joint value and a bare tool number.
    LRob_typeServerCmdMoveDirectRel directRel = zeroRecord<LRob_typeServerCmdMoveDirectRel>();
    directRel.Distance.X = 11.0f;
    directRel.CoordSystem = {2, 3};
    LRob_typeServerCmdMoveLinAbsJ linJ = zeroRecord<LRob_typeServerCmdMoveLinAbsJ>();
    linJ.Joint.J1 = 11.0f;
    linJ.ToolNo = 2;
    linJ.OriMode = 1;
    LRob_typeServerCmdMoveAxesRel axesRel = zeroRecord<LRob_typeServerCmdMoveAxesRel>();
    axesRel.Joint.J1 = 11.0f;
    axesRel.ToolNo = 2;
    struct Case {
        const char *name;
        Call call;
        std::vector<Byte> payload;
        // Tells which part of the planner's target should hold the marker: the joint values or the
        // Cartesian position.
        bool joint;
        std::function<bool()> modeSet;
        UInt length;
    };
    // A reference to the planner's live flags, so the functions in the table see what the handler
    // just wrote.
    const auto &mode = planner->motionParameter.mode;
    // The planner gets the circular moves as linear ones: the end point becomes the target and the
    // linear absolute or linear relative flag is set.
    const Case cases[] = {
        {"circ abs", PLANNER_FIRST(RL_Server_MoveCircAbs),
         cartesian(zeroRecord<LRob_typeServerCmdMoveCircularAbs>(), &LRob_typeServerCmdMoveCircularAbs::EndPoint),
         false, [&] { return mode.linearAbsolute != 0; }, 14},
        {"circ rel", PLANNER_FIRST(RL_Server_MoveCircRel),
         cartesian(zeroRecord<LRob_typeServerCmdMoveCircularRel>(), &LRob_typeServerCmdMoveCircularRel::EndPoint),
         false, [&] { return mode.linearRelative != 0; }, 14},
        {"direct offset", PLANNER_FIRST(RL_Server_MoveDirectOffset),
         cartesian(zeroRecord<LRob_typeServerCmdMoveDirectOffset>(),
                   &LRob_typeServerCmdMoveDirectOffset::ReferencePosition),
         false, [&] { return mode.directAbsolute != 0; }, 14},
        {"lin offset", PLANNER_FIRST(RL_Server_MoveLinOffset),
         cartesian(zeroRecord<LRob_typeServerCmdMoveLinOffset>(), &LRob_typeServerCmdMoveLinOffset::ReferencePosition),
         false, [&] { return mode.linearAbsolute != 0; }, 14},
        {"lin rel", PLANNER_FIRST(RL_Server_MoveLinRel),
         cartesian(zeroRecord<LRob_typeServerCmdMoveLinRel>(), &LRob_typeServerCmdMoveLinRel::Distance), false,
         [&] { return mode.linearRelative != 0; }, 14},
        {"direct rel", PLANNER_FIRST(RL_Server_MoveDirectRel), wirePayload(directRel), false,
         [&] { return mode.directRelative != 0; }, 14},
        {"lin abs joint", PLANNER_FIRST(RL_Server_V1_MoveLinAbsJ), wirePayload(linJ), true,
         [&] { return mode.linearAbsoluteJ != 0; }, 14},
        {"axes rel", LOG_FIRST(RL_Server_MoveAxesRel), wirePayload(axesRel), true,
         [&] { return mode.ptpRelative != 0; }, 10},
    };
#undef PLANNER_FIRST
#undef LOG_FIRST
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        planner->motionParameter = zeroRecord<LRob_typeServerRobotSimMotionParameter>();
        // Each output starts with the opposite of the expected result, so a handler that leaves
        // one unwritten fails the checks.
        Bool active = 0, done = 1, error = 1, aborted = 1, interrupted = 1;
        UInt code = 1, length = 0;
        Byte rsp[220] = {};
        // The handlers take a pointer to non-const bytes, so each call works on a copy and the
        // table stays as it was; the resume check below uses one of its payloads again.
        std::vector<Byte> payload = c.payload;
        c.call(payload.data(), 0, &active, &done, &error, &aborted, &interrupted, &code, rsp, &length);
        EXPECT_TRUE(active);
        EXPECT_FALSE(done || error || aborted || interrupted) << code;
        EXPECT_EQ(length, c.length);
        EXPECT_TRUE(c.modeSet());
        const LRob_typeServerRobotPosition &t = planner->motionParameter.targetPosition;
        // 11 was put into the one field that should become the target, so taking another field of
        // the record would give 0.
        EXPECT_EQ(+(c.joint ? t.Joint.Joint.J1 : t.Cartesian.Position.X), 11.0f);
        EXPECT_EQ(t.CoordinateSystem.ToolNo, 2);
        EXPECT_EQ(t.CoordinateSystem.FrameNo, c.joint ? 0 : 3);
    }
    // The handlers also keep a host-order copy of their command in the debug data, which still
    // holds the circular and the direct relative move here.
    EXPECT_EQ(+RL_getDebugDB()->cmdData.MoveCircAbs.EndPoint.X, 11.0f);
    EXPECT_EQ(RL_getDebugDB()->cmdData.MoveDirectRelative.Distance.X, 11.0f);

    // Resuming a relative move goes back to the interrupted target, absolute.
    ss->taskManager.sequencing.path.targetPos.Position.X = 77.0f;
    Bool active = 0, done = 0, error = 0, aborted = 0, interrupted = 0;
    UInt code = 0, length = 0;
    Byte rsp[220] = {};
    std::vector<Byte> payload = cases[4].payload;
    // Entry 4 is the linear relative move, called here with resume set. Adding its distance again
    // would run past the intended end, so it is switched to an absolute move.
    cases[4].call(payload.data(), 1, &active, &done, &error, &aborted, &interrupted, &code, rsp, &length);
    EXPECT_TRUE(planner->motionParameter.mode.linearAbsolute);
    EXPECT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 77.0f);
}

TEST(MoveCompare, ToolsFramesLoadsAndJogDirections)
{
    LRob_typeServerRobotToolDataValues t1 = zeroRecord<LRob_typeServerRobotToolDataValues>(), t2 = t1;
    t2.X = 0.25f;
    // The tool, frame and load comparisons return true when the data differ. For tools a
    // difference of 0.25 counts and one of 0.0625 does not.
    EXPECT_TRUE(compare_tool_data(&t1, &t2));
    t2.X = 0.0625f;
    EXPECT_FALSE(compare_tool_data(&t1, &t2));
    t2.X = 0.0f;
    // X is back at 0, so LoadNo is now the one difference, and the comparison ignores it. A
    // different ID does count, even by 1.
    t2.LoadNo = 4;
    EXPECT_FALSE(compare_tool_data(&t1, &t2));
    t2.ID = 1;
    EXPECT_TRUE(compare_tool_data(&t1, &t2));

    LRob_typeServerRobotFrameDataValues f1 = zeroRecord<LRob_typeServerRobotFrameDataValues>(), f2 = f1;
    // The frame tolerance is much finer than the one for tools: 2^-10, about 0.00098, counts as a
    // change, and 2^-14, about 0.00006, does not.
    f2.Z = 0.0009765625f;
    EXPECT_TRUE(compare_frame_data(&f1, &f2));
    f2.Z = 0.00006103515625f;
    EXPECT_FALSE(compare_frame_data(&f1, &f2));
    f2.ReferenceFrame = 2;
    EXPECT_TRUE(compare_frame_data(&f1, &f2));

    LRob_typeServerRobotLoadDataValues l1 = zeroRecord<LRob_typeServerRobotLoadDataValues>(), l2 = l1;
    // For the mass the limit lies between 0.0625 and 0.125: the upper value is a change, the lower
    // one is not.
    l2.Mass = 0.125f;
    EXPECT_TRUE(compare_load_data(&l1, &l2));
    l2.Mass = 0.0625f;
    EXPECT_FALSE(compare_load_data(&l1, &l2));

    LRob_typeServerRobotJogControl j1 = zeroRecord<LRob_typeServerRobotJogControl>(), j2 = j1;
    j1.RY_J5_Pos = j2.RY_J5_Pos = 1;
    // The result has the opposite sense here: true means that both jog records are equal, so it
    // cannot be swapped with the comparisons above.
    EXPECT_TRUE(compare_jog_struct(j1, j2));
    j2.E6_Neg = 1;
    EXPECT_FALSE(compare_jog_struct(j1, j2));
}

}  // namespace
