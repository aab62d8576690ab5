// Jogging by direction bits: the change handling, the moves handed to the
// bridge, the poll and the codes, call by call on the fake bridge.

#include <functional>

#include "plcsrv/server/jog_handlers.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"

namespace {

// The tests write the state values straight into the state record instead of reaching them through
// transitions.
enum { JOG = 2100, ENABLED = 2, INTERRUPT_ACTIVE = 93, EXECUTING = 92 };
// Indices into fakeBridgeSlots. The jog modes map to them out of order: mode 0 to 29, mode 1 to 31
// and mode 2 to 30.
enum { SLOT_MOVE_LINEAR_RELATIVE = 29, SLOT_MOVE_JOINT_RELATIVE = 30, SLOT_MOVE_LINEAR_RELATIVE_TOOLS = 31 };

// A command that passes the checks but has no direction bit set, so a test adds the bits it needs.
// The two increments differ, 5 for translation and 2 for rotation, so a target shows which one was
// used. An override of 10000 is the highest accepted.
LRob_typeServerCmdMoveJog jog(Byte enable, USInt mode = 0)
{
    LRob_typeServerCmdMoveJog c = zeroRecord<LRob_typeServerCmdMoveJog>();
    c.Header.Type = JOG;
    c.Header.ParSeq_Priority = 0x30;
    c.Enable = enable;
    c.Mode = mode;
    c.IncrementalTranslation = 5.0f;
    c.IncrementalRotation = 2.0f;
    c.JogOverride = 10000;
    return c;
}

// The tests run as command id 7, and the handler remembers the last direction bits between calls.
// A test that jogs twice therefore has to say whether the second call is a change.
class JogTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        LRob_typePersistentData &pd = sheet->statPersistentData;
        for (int i : {0, 2}) {
            pd.tools[i].isAvailable = 1;
            pd.frames[i].isAvailable = 1;
        }
        // A reference of 0 would have the moves refused with 0x8D38.
        pd.referenceDynamics.data.Data.VelocityReference = 1000.0f;
        // 51 entries, so that index 50 is included. Marks left for id 7 by an earlier jog would
        // otherwise be taken for this one.
        for (int i = 0; i < 51; ++i) {
            stCmdisCallbacked[i] = 0;
            planner->cmdID_motion[i] = 0;
        }
        sheet->statSystemState.operationMode = 4;
        hfsm().rcPowerState = ENABLED;
        hfsm().rcSequenceState = EXECUTING;
        // Runs a real command, so it needs the states set above and comes before the reset and the
        // log drain, which remove its traces.
        clearLatch();
        FakeBridgeReset();
        drainLog();
    }
    // Leaves no latch set for the tests that follow.
    void TearDown() override
    {
        // Before the base class tears down, because clearLatch still runs a command on the sheet.
        clearLatch();
        ServerTest::TearDown();
    }
    // An enabled jog that is aborted clears the library-wide control-changed
    // latch.
    void clearLatch()
    {
        // Set again although SetUp has done so, because a test may end in another state:
        // InterruptSequenceAndPower leaves the power state at 0.
        hfsm().rcPowerState = ENABLED;
        hfsm().rcSequenceState = EXECUTING;
        Flags abort;
        abort.abort = true;
        const Outcome o = run(JOG, jog(1), abort);
        // A failing ASSERT returns from this helper alone; the test that called it goes on.
        ASSERT_TRUE(o.aborted);
    }
    LRob_typeHfsm &hfsm() { return sheet->statSystemState.state; }
    // Sets the status bit that stands for the arm moving. The fake bridge doesn't move anything,
    // so a test has to switch it by hand.
    void moving(bool on) { sheet->statCyclic.ServerToClient.state.StatusDWord.isMoving = on ? 1 : 0; }
    LRob_typeServerRspMoveJog response(const Outcome &o) { return hostResponse<LRob_typeServerRspMoveJog>(o.rsp); }
    // Summed over the three slots, so a move handed to the wrong one is counted as well.
    int moveCalls()
    {
        return fakeBridgeSlots[SLOT_MOVE_LINEAR_RELATIVE].calls + fakeBridgeSlots[SLOT_MOVE_JOINT_RELATIVE].calls +
               fakeBridgeSlots[SLOT_MOVE_LINEAR_RELATIVE_TOOLS].calls;
    }
};

// Enable is 0 while two direction bits are set. The stored record must have all bits clear but
// keep the other fields, such as the increment of 5.
TEST_F(JogTest, ValidationStoresTheCommandWithoutBitsOfADisabledJog)
{
    LRob_typeServerCmdMoveJog c = jog(0);
    c.JogControl.X_J1_Pos = 1;
    c.JogControl.E2_Neg = 1;
    const Outcome o = run(JOG, c, validation(), 7, 0x5A);
    // Unlike the digital IO commands, a validated jog doesn't report done.
    EXPECT_FALSE(o.active || o.done || o.error || o.aborted || o.interrupted);
    EXPECT_EQ(o.errorCode, 0);
    EXPECT_EQ(o.rspLength, 0x5A5Au);  // no response
    EXPECT_EQ(stmoveJogCmd_reserved[7].Mode, 0);
    // The unary plus makes a plain value of the field, so the macro's reference parameter doesn't
    // bind to the record itself.
    EXPECT_EQ(+stmoveJogCmd_reserved[7].IncrementalTranslation, 5.0f);
    EXPECT_TRUE(compare_jog_struct(stmoveJogCmd_reserved[7].JogControl,
                                   zeroRecord<LRob_typeServerRobotJogControl>()));
}

TEST_F(JogTest, EachModeHandsTheJogRecordToItsSlot)
{
    // offset picks the coordinate that X_J1_Pos moves in that mode: Cartesian X for modes 0 and 1,
    // joint J1 for mode 2.
    struct Case {
        USInt mode;
        int slot;
        std::function<Real(const LRob_typeServerRobotPosition &)> offset;
        Real expected;
    };
    // Modes 0 and 1 use the translation increment, 5. Joint mode uses the rotation increment, 2.
    const Case cases[] = {
        {0, SLOT_MOVE_LINEAR_RELATIVE, [](const LRob_typeServerRobotPosition &p) { return p.Cartesian.Position.X; },
         5.0f},
        {1, SLOT_MOVE_LINEAR_RELATIVE_TOOLS,
         [](const LRob_typeServerRobotPosition &p) { return p.Cartesian.Position.X; }, 5.0f},
        {2, SLOT_MOVE_JOINT_RELATIVE, [](const LRob_typeServerRobotPosition &p) { return p.Joint.Joint.J1; }, 2.0f},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        FakeBridgeReset();
        LRob_typeServerCmdMoveJog cmd = jog(1, c.mode);
        cmd.JogControl.X_J1_Pos = 1;
        run(JOG, cmd, validation());
        moving(false);
        Outcome o = run(JOG, cmd, first());
        EXPECT_FALSE(o.error) << o.errorCode;
        // 0x00FF comes together with a clear error flag, so a caller has to judge by the flag and
        // not by a code other than 0.
        EXPECT_EQ(o.errorCode, 0x00FF);
        ASSERT_EQ(fakeBridgeSlots[c.slot].calls, 1);
        EXPECT_EQ(moveCalls(), 1);
        // The bridge gets a byte copy of the record stored for id 7, and byte 255 of its input
        // carries the id.
        EXPECT_EQ(memcmp(fakeBridgeSlots[c.slot].input, &stmoveJogCmd_reserved[7], 23), 0);
        EXPECT_EQ(fakeBridgeSlots[c.slot].input[255], 7);
        const LRob_typeServerCmdMoveJog sent = slotInput<LRob_typeServerCmdMoveJog>(c.slot);
        EXPECT_EQ(sent.JogControl.X_J1_Pos, 1);
        EXPECT_EQ(sent.Mode, c.mode);
        EXPECT_FLOAT_EQ(c.offset(planner->motionParameter.targetPosition), c.expected);
        EXPECT_EQ(o.rspLength, 5u);
        // The 0x30 is the ParSeq_Priority of the command, whose upper half comes back in the
        // response.
        EXPECT_EQ(hostResponse<LRob_typeServerRspHeader>(o.rsp).ParSeq_State, 0x30);

        // Moving: active; the increment travelled sets DistanceReached.
        moving(true);
        o = run(JOG, cmd, later());
        EXPECT_TRUE(o.active);
        EXPECT_TRUE(response(o).MotionActive);
        EXPECT_TRUE(response(o).Enabled);
        // Reports the move of id 7 as finished, which stands in for the robot having travelled the
        // increment.
        pvl_set_robot_motion_state_1(7, LRob_typeServerMotionStateDone, 0, 10000);
        o = run(JOG, cmd, later());
        // Set by the translation increment, in joint mode too.
        EXPECT_EQ(response(o).DistanceReached, 1);
        EXPECT_FALSE(o.done);  // ends only once disabled

        // Clearing the bits aborts the move and sends clear bits.
        FakeBridgeReset();
        // The arm has to stand before the bits are cleared, or the move bit would keep the jog
        // active.
        moving(false);
        cmd.JogControl.X_J1_Pos = 0;
        o = run(JOG, cmd, first());
        // Releasing the buttons is a bridge call too: the same slot gets one record with clear
        // bits, and the target offset goes back to 0.
        ASSERT_EQ(fakeBridgeSlots[c.slot].calls, 1);
        EXPECT_EQ(slotInput<LRob_typeServerCmdMoveJog>(c.slot).JogControl.X_J1_Pos, 0);
        EXPECT_FALSE(o.active);
        EXPECT_FLOAT_EQ(c.offset(planner->motionParameter.targetPosition), 0.0f);

        // Disabled and standing still: done.
        o = run(JOG, jog(0, c.mode), first());
        // Done takes both conditions, Enable at 0 and no motion. Earlier in this test, with Enable
        // at 1, the finished increment alone did not give it.
        EXPECT_TRUE(o.done);
        EXPECT_FALSE(o.error);
    }
}

// An increment of 0 asks for an open-ended jog: the target is put 10000 away, with the sign of the
// direction bit. An increment of 5 gives -5 for Y_J2_Neg.
TEST_F(JogTest, IncrementGivenOrNot)
{
    for (Real increment : {0.0f, 5.0f}) {
        SCOPED_TRACE(increment);
        LRob_typeServerCmdMoveJog cmd = jog(1);
        cmd.IncrementalTranslation = increment;
        cmd.JogControl.Y_J2_Neg = 1;
        run(JOG, cmd, first());
        EXPECT_FLOAT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.Y,
                        increment == 0.0f ? -10000.0f : -5.0f);
        pvl_set_robot_motion_state_1(7, LRob_typeServerMotionStateDone, 0, 10000);
        const Outcome o = run(JOG, cmd, later());
        // The same finished motion is reported in both rounds, but without an increment there is
        // no distance to reach and the flag stays 0.
        EXPECT_EQ(response(o).DistanceReached, increment == 0.0f ? 0 : 1);
        // End this jog so that the next starts from clear bits.
        Flags abort;
        abort.abort = true;
        run(JOG, cmd, abort);
    }
}

TEST_F(JogTest, ChecksAndDirectionBits)
{
    // change is applied to a jog that already has X_J1_Pos set, so a row states just what differs
    // from a good command.
    struct Case {
        const char *name;
        std::function<void(LRob_typeServerCmdMoveJog &)> change;
        Word code;
        bool error;
        int moves;  // moves handed over in the call with the change
    };
    // Setting X_J1_Neg adds the opposite of the bit already set, which is what 0x8D12 refuses. The
    // E1 and E3 rows clear X_J1_Pos first: E1 alone is still handed to the bridge with a zero
    // offset, while E3 alone leads to no call and no error.
    const Case cases[] = {
        {"override 100 %", [](LRob_typeServerCmdMoveJog &c) { c.JogOverride = 10000; }, 0x00FF, false, 1},
        {"override above 100 %", [](LRob_typeServerCmdMoveJog &c) { c.JogOverride = 10001; }, 0x8D23, true, 0},
        {"tool 20", [](LRob_typeServerCmdMoveJog &c) { c.CoordSystem.ToolNo = 20; }, 0x8D35, true, 0},
        {"frame 20 in joint mode",
         [](LRob_typeServerCmdMoveJog &c) {
             c.Mode = 2;
             c.CoordSystem.FrameNo = 20;
         },
         0x8D08, true, 0},
        {"frame 20 in base mode: the move step refuses it",
         [](LRob_typeServerCmdMoveJog &c) { c.CoordSystem.FrameNo = 20; }, 0x8D08, true, 0},
        {"mode 3", [](LRob_typeServerCmdMoveJog &c) { c.Mode = 3; }, 0x8D21, true, 0},
        {"both directions of one axis",
         [](LRob_typeServerCmdMoveJog &c) { c.JogControl.X_J1_Neg = 1; }, 0x8D12, true, 0},
        {"only E1: a zero move, not active",
         [](LRob_typeServerCmdMoveJog &c) {
             c.JogControl.X_J1_Pos = 0;
             c.JogControl.E1_Pos = 1;
         },
         0x00FF, false, 1},
        {"only E3: nothing added, no error",
         [](LRob_typeServerCmdMoveJog &c) {
             c.JogControl.X_J1_Pos = 0;
             c.JogControl.E3_Neg = 1;
         },
         0x00FF, false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FakeBridgeReset();
        LRob_typeServerCmdMoveJog cmd = jog(1);
        cmd.JogControl.X_J1_Pos = 1;
        c.change(cmd);
        // The arm is shown as moving, so that the inactive result of the E1 row comes from its
        // zero move and not from an arm at rest.
        moving(true);
        const Outcome o = run(JOG, cmd, first());
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error, c.error);
        EXPECT_EQ(moveCalls(), c.moves);
        // Holds for the E1 row alone, the one that hands over a move with X_J1_Pos clear.
        if (c.moves == 1 && !cmd.JogControl.X_J1_Pos) {
            EXPECT_FALSE(o.active);
            EXPECT_EQ(slotInput<LRob_typeServerCmdMoveJog>(SLOT_MOVE_LINEAR_RELATIVE).JogControl.E1_Pos, 1);
            EXPECT_FLOAT_EQ(+planner->motionParameter.targetPosition.Cartesian.Position.X, 0.0f);
        }
        Flags abort;
        abort.abort = true;
        // The rows share id 7. The abort clears the remembered bits, so the next row's X_J1_Pos
        // counts as a change again.
        run(JOG, cmd, abort);
    }
}

// The direction is reversed and the override raised to 10001 in one call. The change is refused
// with 0x8D23 and no second move goes out, yet the first move must still be followed.
TEST_F(JogTest, AChangeAboveFullOverrideStillPolls)
{
    LRob_typeServerCmdMoveJog cmd = jog(1);
    cmd.JogControl.Z_J3_Pos = 1;
    run(JOG, cmd, first());
    ASSERT_EQ(moveCalls(), 1);
    cmd.JogOverride = 10001;
    cmd.JogControl.Z_J3_Pos = 0;
    cmd.JogControl.Z_J3_Neg = 1;
    planner->segmentDone = 0;
    Outcome o = run(JOG, cmd, first());
    EXPECT_EQ(o.errorCode, 0x8D23);
    EXPECT_EQ(moveCalls(), 1);
    // The poll still watches the running move: its done is seen.
    planner->segmentDone = 1;
    planner->cmdID = 7;
    o = run(JOG, cmd, later());
    // The poll takes the planner's done for its own id by resetting the flag, so a cleared flag is
    // the proof that it ran.
    EXPECT_FALSE(planner->segmentDone);
}

TEST_F(JogTest, InterruptSequenceAndPower)
{
    LRob_typeServerCmdMoveJog cmd = jog(1);
    cmd.JogControl.RX_J4_Pos = 1;
    run(JOG, cmd, first());
    moving(true);
    Flags interrupt;
    interrupt.interrupt = true;
    Outcome o = run(JOG, cmd, interrupt);
    EXPECT_TRUE(o.interrupted);
    EXPECT_FALSE(o.aborted);
    EXPECT_EQ(o.infoCode, 0x6C15);
    // Not active although the arm is still shown as moving.
    EXPECT_FALSE(o.active);

    // Interrupt active with power: a change emits the continue.
    hfsm().rcSequenceState = INTERRUPT_ACTIVE;
    // One bit cleared and another set makes this call a change, which is what triggers the
    // continue.
    cmd.JogControl.RX_J4_Pos = 0;
    cmd.JogControl.RY_J5_Pos = 1;
    o = run(JOG, cmd, first());
    // The handler itself takes the sequence state from 93 back to 92.
    EXPECT_EQ(hfsm().rcSequenceState, EXECUTING);

    // Without a change while interrupt active (the arm stands): no poll,
    // neither active nor done.
    hfsm().rcSequenceState = INTERRUPT_ACTIVE;
    moving(false);
    o = run(JOG, cmd, later());
    EXPECT_FALSE(o.active || o.done);

    // Back to executing first, so that the missing power is the one cause left for the info code.
    hfsm().rcSequenceState = EXECUTING;
    hfsm().rcPowerState = 0;
    o = run(JOG, cmd, later());
    EXPECT_EQ(o.infoCode, 0x6F02);
    EXPECT_FALSE(o.active);
}

TEST_F(JogTest, VelocityRateFromTheReference)
{
    LRob_typeServerCmdMoveJog cmd = jog(1);
    cmd.JogControl.X_J1_Pos = 1;
    // No reference handed over yet: the move step refuses the rate.
    sheet->statPersistentData.referenceDynamics.data.Data.VelocityReference = 0.0f;
    // The refusal comes back in the same call as the change, and nothing is handed to the bridge.
    Outcome o = run(JOG, cmd, first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x8D38);
    EXPECT_EQ(moveCalls(), 0);
    Flags abort;
    abort.abort = true;
    // Needed for the second half: the same X_J1_Pos must count as a new change there, or no move
    // would be sent.
    run(JOG, cmd, abort);

    // T1 with a monitoring speed ten times the reference: the highest rate.
    sheet->statPersistentData.referenceDynamics.data.Data.VelocityReference = 1000.0f;
    sheet->statPersistentData.monitoringSpeed = 10000.0f;
    sheet->statSystemState.operationMode = 5;
    o = run(JOG, cmd, first());
    EXPECT_FALSE(o.error) << o.errorCode;
    EXPECT_EQ(moveCalls(), 1);
    // 10000 against a reference of 1000 would be a rate of 10, which is cut to 6.4.
    EXPECT_FLOAT_EQ(+planner->motionParameter.velocity, 6.4f);
}

}  // namespace
