// Enabling and disabling, the operation mode and the speed override.

#include "plcsrv/server/robot_control_handlers.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

namespace {

// Drives the robot control commands against a fake bridge and checks the response, the reported
// codes and the state left in the data sheet. Most tests fill a command record, write the starting
// state into the sheet and call run(), which passes the record to the dispatcher under the data
// lock. The tests then read three places: the returned Outcome, the shared sheet, and the fake
// bridge slots, which count calls and keep the last input. The bridge counters and results last
// until FakeBridgeReset(), so a test that counts calls over several steps has to reset between
// them. The last two tests call the handlers' entry points directly.
enum { NOT_ENABLED = 0, ENABLING = 1, ENABLED = 2 };

class RobotControlTest : public ServerTest {
protected:
    // The 3 in the high four bits of ParSeq_Priority (0x30 >> 4) is the sequence number the
    // response must echo. StepMode 2 is a non-zero marker that shows whether the record reaches
    // the parameter callback.
    LRob_typeServerCmdEnableRobot enable(bool on)
    {
        LRob_typeServerCmdEnableRobot cmd = zeroRecord<LRob_typeServerCmdEnableRobot>();
        cmd.Header.Type = 1000;
        cmd.Header.ParSeq_Priority = 0x30;
        cmd.Enable = on ? 1 : 0;
        cmd.StepMode = 2;
        return cmd;
    }
    // Returns a reference into the sheet, so a test's writes here are what the next run() hands to
    // the dispatcher.
    LRob_typeHfsm &hfsm() { return sheet->statSystemState.state; }
};

TEST_F(RobotControlTest, EnableScenarios)
{
    struct Case {
        const char *name;
        bool exchanged;
        USInt syncReaction, riState;
        double syncDuring;  // against SyncDelayTime 100
        bool enable;
        USInt powerBefore;
        Word code;
        bool callback, active, done;
        USInt powerAfter;
    };
    // The sync time counts only with syncReaction 1. With a delay of 100, 150 is refused with
    // 0x8C06 and 50 goes to the bridge. Exactly 100 does neither: no callback, no error, still
    // NOT_ENABLED but active, so a later call can decide. Refused enables also stay active, while
    // disables end as done and call the bridge only if the arm was enabled.
    const Case cases[] = {
        {"no configuration exchange", false, 0, 72, 0, true, NOT_ENABLED, 0x8C05, false, true, false, NOT_ENABLED},
        {"out of sync too long", true, 1, 71, 150, true, NOT_ENABLED, 0x8C06, false, true, false, NOT_ENABLED},
        {"out of sync but early", true, 1, 71, 50, true, NOT_ENABLED, 0, true, true, false, ENABLING},
        {"out of sync exactly at the delay", true, 1, 71, 100, true, NOT_ENABLED, 0, false, true, false, NOT_ENABLED},
        {"no sync reaction", true, 0, 71, 150, true, NOT_ENABLED, 0, true, true, false, ENABLING},
        {"disable while enabled", true, 0, 72, 0, false, ENABLED, 0, true, false, true, NOT_ENABLED},
        {"disable while not enabled", true, 0, 72, 0, false, NOT_ENABLED, 0, false, false, true, NOT_ENABLED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from a fresh library. The state is written after the reset, so that
        // neither the previous row nor the reset itself can change it.
        PlcLibraryResetForTest();
        FakeBridgeReset();
        FakeBridgeRegisterAll();
        pvl_set_open_callback_funs(true);
        sheet->statSystemState.mandatoryCMDs.exchangeConfig = c.exchanged;
        sheet->statSystemState.syncReaction = c.syncReaction;
        hfsm().riState = c.riState;
        hfsm().rcPowerState = c.powerBefore;
        sheet->sync_during_time = c.syncDuring;
        sheet->statPersistentData.generalConfiguration.SyncDelayTime = 100.0f;
        const Outcome o = run(1000, enable(c.enable), first(), 9);
        EXPECT_EQ(o.errorCode, c.code);
        EXPECT_EQ(o.error != 0, c.code != 0);
        EXPECT_EQ(fakeBridgeSlots[SLOT_ENABLE_ROBOT].calls, c.callback ? 1 : 0);
        EXPECT_EQ(o.active != 0, c.active);
        EXPECT_EQ(o.done != 0, c.done);
        EXPECT_EQ(hfsm().rcPowerState, c.powerAfter);
        // Five bytes are expected in refused rows as well, so a refused enable still carries a
        // full response.
        EXPECT_EQ(o.rspLength, 5u);
        const LRob_typeServerRspEnableRobot rsp = hostResponse<LRob_typeServerRspEnableRobot>(o.rsp);
        // No row ends in ENABLED, so this expects 0 throughout, ENABLING included. The value 1 is
        // covered by EnableCallbackCompletingTheEnableFromInside.
        EXPECT_EQ(rsp.Enabled, c.powerAfter == ENABLED ? 1 : 0);
        // Parameter-sequence echo, also stored in the entry.
        EXPECT_EQ(rsp.Header.ParSeq_State >> 4, 3);
        EXPECT_EQ(sheet->statAcr.acrEntries[9].cmd.ParameterSequence, 3);
        if (c.callback) {
            EXPECT_EQ(slotInput<LRob_typeServerCmdEnableRobot>(SLOT_ENABLE_ROBOT).Enable, c.enable ? 1 : 0);
            // The command record sits at the front of the slot's input and the ACR entry index in
            // its last byte.
            EXPECT_EQ(fakeBridgeSlots[SLOT_ENABLE_ROBOT].input[255], 9);
        }
    }
}

TEST_F(RobotControlTest, ValidationCallDoesNothing)
{
    // With the configuration exchanged, a missing callback can't be explained by the 0x8C05
    // refusal.
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    // The fill 0x77 separates outputs set to zero from outputs left alone: errorCode and infoCode
    // must become 0, while untouched 16-bit fields read 0x7777.
    const Outcome o = run(1000, enable(true), validation(), 9, 0x77);
    EXPECT_FALSE(o.active || o.done || o.error || o.aborted);
    EXPECT_EQ(o.errorCode, 0);
    EXPECT_EQ(o.infoCode, 0);
    EXPECT_EQ(o.warningCode, 0x7777);  // not written
    EXPECT_EQ(o.rspLength, 0x7777u);
    EXPECT_EQ(fakeBridgeSlots[SLOT_ENABLE_ROBOT].calls, 0);
    EXPECT_EQ(hfsm().rcPowerState, NOT_ENABLED);
}

TEST_F(RobotControlTest, EnableCallbackCompletingTheEnableFromInside)
{
    // The bridge reports the arm enabled from inside its enable callback,
    // with the cycle's lock released around the call.
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    // The hook sets ENABLED before the handler gets control back, so the handler must not
    // overwrite it with ENABLING once the callback returns.
    fakeBridgeSlots[SLOT_ENABLE_ROBOT].hook = [] { pvl_set_ra_state(209); };
    const Outcome o = run(1000, enable(true), first(), 9);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(hfsm().rcPowerState, ENABLED);
    EXPECT_TRUE(hostResponse<LRob_typeServerRspEnableRobot>(o.rsp).Enabled);
    EXPECT_TRUE(o.active);
    // Later calls while enabled stay active without error.
    const Outcome again = run(1000, enable(true), later(), 9);
    EXPECT_TRUE(again.active);
    EXPECT_FALSE(again.error);
}

TEST_F(RobotControlTest, DroppedOutOfAnEnable)
{
    struct Case {
        USInt lastTransaction;
        Word code;
    };
    // A later call that finds the arm NOT_ENABLED takes its code from the last power transaction:
    // 217 gives 0x8C03, 211 gives 0x8C04.
    for (const Case c : {Case{217, 0x8C03}, Case{211, 0x8C04}}) {
        // Clears the call count, so that the inner loop can expect exactly 1 and then 2 for each
        // code.
        FakeBridgeReset();
        hfsm().rcPowerState = NOT_ENABLED;
        hfsm().lastRcPowerTransaction = c.lastTransaction;
        for (int call = 1; call <= 2; ++call) {
            const Outcome o = run(1000, enable(true), later(), 11);
            EXPECT_TRUE(o.error);
            EXPECT_EQ(o.errorCode, c.code);
            // The disable request is sent again on each call while the error lasts, not just on
            // the first one.
            EXPECT_EQ(fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, call);
        }
        for (int i = 0; i < 255; ++i)
            ASSERT_EQ(fakeBridgeSlots[SLOT_DISABLE_ROBOT].input[i], 0) << i;
        EXPECT_EQ(fakeBridgeSlots[SLOT_DISABLE_ROBOT].input[255], 11);
    }
}

TEST_F(RobotControlTest, RefusedEnableFallsBackAndResolvableCodeIsNoError)
{
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    fakeBridgeSlots[SLOT_ENABLE_ROBOT].result = 0x8123;
    Outcome o = run(1000, enable(true), first());
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x8123);
    EXPECT_EQ(hfsm().rcPowerState, NOT_ENABLED);
    // Transaction 217 is the one a later call reports as 0x8C03, see DroppedOutOfAnEnable.
    EXPECT_EQ(hfsm().lastRcPowerTransaction, 217);

    // Also drops the 0x8123 result, so this time the enable itself is accepted and the code can
    // come only from the parameter callback.
    FakeBridgeReset();
    fakeBridgeSlots[SLOT_ENABLE_PARAM].result = 0x7A01;
    o = run(1000, enable(true), first());
    EXPECT_FALSE(o.error);
    // A non-zero errorCode with error false is a valid outcome here, so callers have to test the
    // flag and not the code.
    EXPECT_EQ(o.errorCode, 0x7A01);
    EXPECT_EQ(fakeBridgeSlots[SLOT_ENABLE_PARAM].calls, 1);
    EXPECT_EQ(slotInput<LRob_typeServerCmdEnableRobot>(SLOT_ENABLE_PARAM).StepMode, 2);
}

TEST_F(RobotControlTest, OperationModeChanges)
{
    struct Case {
        USInt from, to;
        Word validationCode, executionCode;
        USInt after;
    };
    // Modes 4 and 6 can't be exchanged directly in either direction. The change from 5 to 6 passes
    // validation and is refused only on execution, so a clean validation doesn't guarantee the
    // change.
    const Case cases[] = {
        {4, 6, 0x8C08, 0x8C08, 4}, {6, 4, 0x8C08, 0x8C08, 6}, {5, 6, 0, 0x8D32, 5},
        {4, 5, 0, 0, 5},           {5, 4, 0, 0, 4},           {4, 3, 0x8D32, 0x8D32, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " to " + std::to_string(c.to));
        sheet->statSystemState.operationMode = c.from;
        LRob_typeServerCmdSetOperationMode cmd = zeroRecord<LRob_typeServerCmdSetOperationMode>();
        cmd.Header.Type = 1003;
        cmd.OperationMode = c.to;
        const Outcome v = run(1003, cmd, validation());
        EXPECT_EQ(v.errorCode, c.validationCode);
        EXPECT_TRUE(v.done);
        const Outcome e = run(1003, cmd, first());
        EXPECT_EQ(e.errorCode, c.executionCode);
        // A refusal also counts as done: the command is finished, and errorCode alone tells the
        // two apart here.
        EXPECT_TRUE(e.done);
        EXPECT_FALSE(e.active);
        EXPECT_EQ(sheet->statSystemState.operationMode, c.after);
        // A refusal of the validation writes no response.
        EXPECT_EQ(e.rspLength, c.validationCode == 0 ? 4u : 0u);
    }
}

TEST_F(RobotControlTest, ModeChangeDisablesAnEnabledArm)
{
    hfsm().rcPowerState = ENABLED;
    LRob_typeServerCmdSetOperationMode cmd = zeroRecord<LRob_typeServerCmdSetOperationMode>();
    cmd.Header.Type = 1003;
    cmd.OperationMode = 5;
    run(1003, cmd, first());
    EXPECT_EQ(hfsm().rcPowerState, NOT_ENABLED);
    const LRob_typeServerAlarmMessageLogEntry *log = sheet->statSystemState.alarmMessageLog.messageEntries;
    // The unary plus passes a copy of the value, because EXPECT_EQ binds its arguments by
    // reference and a packed member can't be bound that way.
    EXPECT_EQ(+log[0].message.ErrorCode, 0x6A02u);
    EXPECT_EQ(+log[1].message.ErrorCode, 0x6A01u);
    // Refused on execution: the mode stays, the arm is disabled all the same.
    hfsm().rcPowerState = ENABLED;
    cmd.OperationMode = 6;
    const Outcome o = run(1003, cmd, first());
    EXPECT_EQ(o.errorCode, 0x8D32);
    EXPECT_EQ(sheet->statSystemState.operationMode, 5);
    EXPECT_EQ(hfsm().rcPowerState, NOT_ENABLED);
}

TEST_F(RobotControlTest, SpeedOverride)
{
    LRob_typeServerCmdChangeSpeedOverride cmd = zeroRecord<LRob_typeServerCmdChangeSpeedOverride>();
    cmd.Header.Type = 2000;
    cmd.Override = 5000;
    const std::vector<Byte> payload = wirePayload(cmd);
    // The flags start at the opposite of what is expected, so a flag the handler fails to write is
    // caught.
    Bool active = 1, done = 0, error = 1, aborted = 1;
    UInt code = 1, length = 0;
    Byte rsp[220] = {};
    // Called directly because the dispatcher copies the robot's own override over
    // commandedSpeedOverride after the handler, which would hide the result. The command counts in
    // 1/10000: 5000 becomes 0.5.
    RL_Server_V1_ChangeSpeedOverride(3, const_cast<Byte *>(payload.data()), 0, 0, 1, &active, &done, &error, &code,
                                     &aborted, rsp, &length, &sheet->statPersistentData, &sheet->statSystemState,
                                     &sheet->statLoggingDB);
    EXPECT_FLOAT_EQ(sheet->statSystemState.commandedSpeedOverride, 0.5f);
    EXPECT_TRUE(done);
    EXPECT_FALSE(active || error || aborted);
    EXPECT_EQ(length, 4u);
    EXPECT_EQ(slotInput<LRob_typeServerCmdChangeSpeedOverride>(SLOT_CHANGE_SP_OV).Override, 5000);

    // 10000 is the highest accepted value. 10001 is refused in validation and again in execution,
    // before the bridge is called.
    cmd.Override = 10000;
    EXPECT_FALSE(run(2000, cmd, validation()).error);
    cmd.Override = 10001;
    const Outcome refused = run(2000, cmd, validation());
    EXPECT_EQ(refused.errorCode, 0x8D23);
    // Clears the call made by the direct entry point above, so that a count of 0 proves the
    // refused command never reached the bridge.
    FakeBridgeReset();
    EXPECT_EQ(run(2000, cmd, first()).errorCode, 0x8D23);
    EXPECT_EQ(fakeBridgeSlots[SLOT_CHANGE_SP_OV].calls, 0);
}

TEST_F(RobotControlTest, RestartAndSuperimposeEntryPoints)
{
    LRob_typeServerCmdRestartController restart = zeroRecord<LRob_typeServerCmdRestartController>();
    std::vector<Byte> payload = wirePayload(restart);
    Bool active = 1, done = 0, error = 1, aborted = 1;
    UInt code = 1, length = 0;
    Byte rsp[220] = {};
    // An accepted restart moves the sequence state from 92 to 95.
    sheet->statSystemState.state.rcSequenceState = 92;
    RL_Server_RestartController(3, payload.data(), 0, 0, 1, &active, &done, &error, &aborted, rsp, &length, &code,
                                &sheet->statSystemState, &sheet->statLoggingDB, nullptr);
    EXPECT_EQ(sheet->statSystemState.state.rcSequenceState, 95);
    EXPECT_TRUE(done);
    EXPECT_EQ(length, 5u);
    EXPECT_TRUE(hostResponse<LRob_typeServerRspRestartController>(rsp).RestartAccepted);

    // The target comes from the cyclic data, and the payload pointer is null. The robot starts at
    // a different value, 1.0, so a kept position can be told from a new one.
    sheet->statOptionalCyclic.ClientToServer.SendCartesianPos_V2.Data.Position.Y = 12.5f;
    robot->superimposePos.Y = 1.0f;
    // With the fourth argument set the call is aborted: the position stays at 1.0, yet a 16-byte
    // response with RemainingDistance -1 is still written.
    RL_Server_Superimpose(3, nullptr, 0, 1, 1, &sheet->statOptionalCyclic, &active, &done, &error, &aborted, rsp,
                          &length, robot);
    EXPECT_TRUE(aborted);
    EXPECT_EQ(robot->superimposePos.Y, 1.0f);
    EXPECT_EQ(length, 16u);
    EXPECT_EQ(hostResponse<LRob_typeServerRspMoveSuperimposed>(rsp).RemainingDistance, -1.0f);
    // Same call with the fourth argument cleared, which takes over 12.5 and reports active and
    // done together. The aborted flag is still set from the previous call, so the handler has to
    // clear it.
    RL_Server_Superimpose(3, nullptr, 0, 0, 1, &sheet->statOptionalCyclic, &active, &done, &error, &aborted, rsp,
                          &length, robot);
    EXPECT_EQ(robot->superimposePos.Y, 12.5f);
    EXPECT_TRUE(active && done);
    EXPECT_FALSE(aborted);
}

}  // namespace
