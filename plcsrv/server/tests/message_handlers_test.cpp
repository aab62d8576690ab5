// Reading, acknowledging and clearing the alarm message log, the
// configuration exchange and the robot side's synchronisation state.

#include <math.h>

#include <limits>

#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/server/message_handlers.h"
#include "plcsrv/server/write_data_handlers.h"
#include "server_fixture.h"

namespace {

// A message id in these tests is the log index plus one, so id 0 stands for no message and index 9
// is reported and acknowledged as 10.
class MessageTest : public ServerTest {
protected:
    LRob_typeServerAlarmMessageLogEntry *log() { return sheet->statSystemState.alarmMessageLog.messageEntries; }
    // A non-zero MsgType is what the reset test counts as an entry in use. The processed mark is
    // left as it was, and the text is copied without a terminator, so its length travels in
    // Textlength and must fit the Text array.
    void enter(int index, SInt severity, DWord code, const std::string &text = "text")
    {
        LRob_typeServerAlarmMessage &m = log()[index].message;
        m.MsgType = 2;
        m.Severity = severity;
        m.ErrorCode = code;
        memcpy(m.Text, text.data(), text.size());
        m.Textlength = static_cast<UInt>(text.size());
    }
    // One call both acknowledges and queries: msgId names the message to acknowledge, 0 for none,
    // while level sets the lowest severity to report. The response then carries the next message
    // that passes.
    Outcome read(USInt msgId, bool enable, USInt level, Flags f = first())
    {
        LRob_typeServerCmdReadMessages cmd = zeroRecord<LRob_typeServerCmdReadMessages>();
        cmd.Header.Type = 9001;
        cmd.MsgID = msgId;
        cmd.Enable = enable;
        cmd.MessageLevel = level;
        return run(9001, cmd, f);
    }
};

TEST_F(MessageTest, ReadMessagesTable)
{
    // Empty log.
    Outcome o = read(0, true, 0);
    LRob_typeServerRspReadMessages rsp = hostResponse<LRob_typeServerRspReadMessages>(o.rsp);
    EXPECT_EQ(o.rspLength, 210u);
    EXPECT_EQ(rsp.MsgID, 0);
    EXPECT_EQ(rsp.NumberOfActiveErrors + rsp.NumberOfActiveWarnings, 0);
    // Checks the message part byte by byte, so a stray timestamp or text byte left over in the
    // response for an empty log would show with its offset.
    for (size_t i = 0; i < sizeof rsp.Message; ++i)
        ASSERT_EQ(reinterpret_cast<const Byte *>(&rsp.Message)[i], 0) << i;
    // An enabled read has no end of its own: it stays active even with nothing to report, and done
    // comes just when Enable is false.
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done);

    // Enable false is done at once; validation stays active.
    o = read(0, false, 0);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active);
    o = read(0, false, 0, validation());
    EXPECT_TRUE(o.active);
    EXPECT_FALSE(o.done);

    // Two errors at 4 and 9, a warning at 6, an information at 12.
    enter(4, 28, 0x8001);
    enter(9, 29, 0x9002);
    enter(6, 20, 0x7003);
    enter(12, 5, 0x6004);
    o = read(0, true, 28);
    rsp = hostResponse<LRob_typeServerRspReadMessages>(o.rsp);
    // Index 9 is reported as id 10. Of the two entries that pass level 28 it has both the higher
    // index and the higher severity, and index 4 follows once it is acknowledged.
    EXPECT_EQ(rsp.MsgID, 10);
    EXPECT_EQ(rsp.Message.ErrorWarnCode, 0x9002u);
    EXPECT_EQ(rsp.NumberOfActiveErrors, 2);
    EXPECT_EQ(rsp.NumberOfActiveWarnings, 1);
    // Acknowledging 10 reports the next; it is still counted.
    o = read(10, true, 28);
    rsp = hostResponse<LRob_typeServerRspReadMessages>(o.rsp);
    EXPECT_TRUE(log()[9].processed);
    EXPECT_EQ(rsp.MsgID, 5);
    EXPECT_EQ(rsp.NumberOfActiveErrors, 2);
    // Level 20 takes warnings too, not information; level 0 takes all.
    o = read(5, true, 20);
    // Id 5 acknowledges index 4, the last error. At level 20 the warning at index 6 passes because
    // its severity equals the level, so the limit is inclusive.
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadMessages>(o.rsp).MsgID, 7);
    o = read(7, true, 20);
    // With the warning acknowledged, just the severity 5 entry is left. It lies below level 20, so
    // the id is 0 until the next call lowers the level to 0.
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadMessages>(o.rsp).MsgID, 0);
    o = read(0, true, 0);
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadMessages>(o.rsp).MsgID, 13);
    // Numbers naming no entry in use acknowledge nothing and are no error.
    for (USInt id : {USInt(3), USInt(51), USInt(200)}) {
        // Id 3 points at index 2, which is inside the log but unused, while 51 and 200 lie beyond
        // its 50 entries. The handler must range-check the id before it turns it into an index.
        o = read(id, true, 0);
        EXPECT_FALSE(o.error);
    }
    EXPECT_FALSE(log()[2].processed);
    // A level above 28 is refused in every call.
    EXPECT_EQ(read(0, true, 29, validation()).errorCode, 0x8D51);
    EXPECT_EQ(read(0, true, 29).errorCode, 0x8D51);
}

TEST_F(MessageTest, ReportedEntryTextAndTimeStamp)
{
    // 251 characters go into the log but the response has room for 190, so the answer must be cut.
    // The closing z would show if the tail were copied instead of the start.
    enter(0, 28, 0x8123, std::string(250, 'a') + "z");
    DTL &t = log()[0].message.Timestamp;
    t.YEAR = 2024;
    t.MONTH = 3;
    t.DAY = 1;
    t.HOUR = 13;
    t.MINUTE = 14;
    t.SECOND = 15;
    t.NANOSECOND = 16000000;
    const Outcome o = read(0, true, 0);
    const LRob_typeServerRspReadMessages rsp = hostResponse<LRob_typeServerRspReadMessages>(o.rsp);
    // The whole array is compared, without looking for a terminator: a full text uses all 190
    // characters and has none.
    EXPECT_EQ(std::string(rsp.Message.Text, sizeof rsp.Message.Text), std::string(190, 'a'));
    EXPECT_EQ(rsp.Message.Severity, 28);
    EXPECT_EQ(rsp.Message.MsgType, 2);
    const LRob_typeServerTimeStamp expected = RL_DTLtoServerTimeStamp(t);
    EXPECT_EQ(rsp.Message.Timestamp.Datee, expected.Datee);
    // The unary plus hands EXPECT_EQ a temporary value instead of a reference to the record's own
    // field, which a packed wire record may not allow.
    EXPECT_EQ(+rsp.Message.Timestamp.Time, +expected.Time);
    // 1990-01-01 to 2024-03-01 is 12478 days; 13:14:15.016.
    EXPECT_EQ(expected.Datee, 12478);
    // The time is in milliseconds since midnight: 13:14:15 is 47655 seconds, and the 16000000
    // nanoseconds add 16, so the value is 47655016.
    EXPECT_EQ(+expected.Time, ((13u * 60 + 14) * 60 + 15) * 1000 + 16);
}

TEST_F(MessageTest, ResetMessagesKeepsUnacknowledgedEntries)
{
    for (int i = 0; i < 5; ++i)
        enter(i, 28, 0x8000 + i);
    // Indexes 1 and 3 are marked as acknowledged, so a reset may remove these two and must leave
    // 0, 2 and 4, the three entries counted at the end.
    log()[1].processed = 1;
    log()[3].processed = 1;
    sheet->statSystemState.networkLayer.inconsitentFrameCounter = 9;
    LRob_typeServerCmdResetMessages cmd = zeroRecord<LRob_typeServerCmdResetMessages>();
    cmd.Header.Type = 1001;
    const Outcome v = run(1001, cmd, validation());
    EXPECT_TRUE(v.done);
    // The validation call already answers done but must not touch the log, so the acknowledged
    // entry is still in use here.
    EXPECT_EQ(log()[1].message.MsgType, 2);
    const Outcome o = run(1001, cmd, first(), 5);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.rspLength, 4u);
    int left = 0;
    for (int i = 0; i < 50; ++i)
        left += log()[i].message.MsgType != 0 ? 1 : 0;
    EXPECT_EQ(left, 3);
    // A cleared entry is not all zero: its time stamp goes back to 1970-01-01, a Thursday, which
    // is weekday 5 when Sunday counts as 1.
    EXPECT_EQ(log()[1].message.Timestamp.YEAR, 1970);
    EXPECT_EQ(log()[1].message.Timestamp.WEEKDAY, 5);
    EXPECT_EQ(sheet->statSystemState.networkLayer.inconsitentFrameCounter, 0);
    // One call after both a validation and a first run shows that validation does not reach the
    // bridge.
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_RESET].calls, 1);
    // The last byte of the 256-byte slot input carries the command's index, here the 5 passed to
    // run.
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_RESET].input[255], 5);
}

// A configuration that passes all checks, so that a test can change one field and know the
// resulting code comes from that field. LifeSignTimeOut sits right at its limit: 10 passes and 9
// is refused.
LRob_typeServerCmdExchangeConfiguration exchange()
{
    LRob_typeServerCmdExchangeConfiguration c = zeroRecord<LRob_typeServerCmdExchangeConfiguration>();
    c.Header.Type = 9000;
    c.LogLevel = 4;
    c.LifeSignTimeOut = 10;
    c.WaitForNrOfCmd = 3;
    c.DelayTime = 250;
    c.SyncDelayTime = 1500;
    c.SyncReaction = 2;
    c.AllowSecondaryWhileCSP = 1;
    return c;
}

TEST_F(MessageTest, ExchangeConfigurationChecksLastFailureWins)
{
    struct Case {
        const char *name;
        void (*change)(LRob_typeServerCmdExchangeConfiguration &);
        Word code;
    };
    const Case cases[] = {
        {"lifesign", [](LRob_typeServerCmdExchangeConfiguration &c) { c.LifeSignTimeOut = 9; }, 0x8D14},
        {"wait", [](LRob_typeServerCmdExchangeConfiguration &c) { c.WaitForNrOfCmd = 50; }, 0x8D39},
        {"log level", [](LRob_typeServerCmdExchangeConfiguration &c) { c.LogLevel = 30; }, 0x8D18},
        {"blending", [](LRob_typeServerCmdExchangeConfiguration &c) { c.WaitAtBlendingZone = 1; }, 0x8E21},
        {"reaction", [](LRob_typeServerCmdExchangeConfiguration &c) { c.SyncReaction = 4; }, 0x8D33},
        {"lifesign and reaction",
         [](LRob_typeServerCmdExchangeConfiguration &c) {
             // Alone, the short timeout gives 0x8D14 and the reaction 0x8D33. Together the result
             // is 0x8D33, so the checks do not stop at the first failure and a later one
             // overwrites the code.
             c.LifeSignTimeOut = 5;
             c.SyncReaction = 4;
         },
         0x8D33},
        {"limits pass",
         [](LRob_typeServerCmdExchangeConfiguration &c) {
             // The highest accepted values, each one below a value refused above: 49 against 50,
             // 29 against 30 and 3 against 4.
             c.WaitForNrOfCmd = 49;
             c.LogLevel = 29;
             c.SyncReaction = 3;
         },
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LRob_typeServerCmdExchangeConfiguration cmd = exchange();
        c.change(cmd);
        EXPECT_EQ(run(9000, cmd, validation()).errorCode, c.code);
        FakeBridgeReset();
        // 77 is a marker that none of the cases sends, so finding it afterwards proves the stored
        // configuration was not written.
        sheet->statPersistentData.generalConfiguration.WaitForNrOfCmd = 77;
        const Outcome o = run(9000, cmd, first());
        EXPECT_EQ(o.errorCode, c.code);
        // Nothing stored on a refusal.
        EXPECT_EQ(sheet->statPersistentData.generalConfiguration.WaitForNrOfCmd == 77, c.code != 0);
        EXPECT_EQ(fakeBridgeSlots[SLOT_EXCHANGE_CONFIGURE].calls, c.code != 0 ? 0 : 1);
    }
}

TEST_F(MessageTest, ExchangeConfigurationStoresAndAnswers)
{
    struct Case {
        USInt ubTool;
        USInt reported;
    };
    // 15 and 17 are reported as configured, while 10 and 20 both come back as 19, so a value
    // outside the accepted range is replaced by 19 and not by the nearest limit.
    for (const Case c : {Case{10, 19}, Case{17, 17}, Case{15, 15}, Case{20, 19}}) {
        sheet->statParameter->RC.UbTool = c.ubTool;
        LRob_typeServerCmdExchangeConfiguration cmd = exchange();
        cmd.Enable = 1;
        // The byte holds two values: the upper half, 5, is the parameter sequence, which must come
        // back in the response header and be kept in the command's entry, and the lower half is 2.
        cmd.Header.ParSeq_Priority = 0x52;
        sheet->statPersistentData.workingHours = 1234.75f;
        sheet->statSystemState.sequenceExecutionSingleStep = 1;
        sheet->statPersistentData.frames[3].dataChanged = 1;
        const Outcome o = run(9000, cmd, first(), 4);
        ASSERT_EQ(o.rspLength, 28u);
        const LRob_typeServerRspExchangeConfiguration rsp = hostResponse<LRob_typeServerRspExchangeConfiguration>(o.rsp);
        EXPECT_EQ(rsp.UbTools, c.reported);
        EXPECT_EQ(rsp.UbFrames, 19);
        EXPECT_EQ(rsp.LengthACR, 50);
        EXPECT_EQ(+rsp.RAWorkingHours, 1234u);
        EXPECT_EQ(rsp.Enabled, 1);
        EXPECT_EQ(rsp.State.stepModeBlendingActive, 1);
        EXPECT_EQ(rsp.State.constantVelocitySupported, 1);
        EXPECT_EQ(rsp.SyncStateRC.InSync.Frame, 0);
        EXPECT_EQ(rsp.SyncStateRC.NoUnSync.Frame, 3);
        EXPECT_EQ(rsp.Header.ParSeq_State >> 4, 5);
        EXPECT_EQ(sheet->statAcr.acrEntries[4].cmd.ParameterSequence, 5);
        EXPECT_TRUE(o.active);
        EXPECT_FALSE(o.done);
    }
    // The fields are read after the loop, when the last run has stored them. DelayTime and
    // SyncDelayTime are whole numbers in the command but are compared here as floating-point
    // values.
    const auto &general = sheet->statPersistentData.generalConfiguration;
    EXPECT_EQ(+general.DelayTime, 250.0f);
    EXPECT_EQ(+general.SyncDelayTime, 1500.0f);
    EXPECT_EQ(+general.WaitForNrOfCmd, 3);
    EXPECT_EQ(+general.LifeSignTimeOut, 10);
    EXPECT_EQ(general.BlendingBehavior, 0);
    EXPECT_EQ(general.AllowSecondaryWhileCSP, 1);
    EXPECT_EQ(sheet->statSystemState.clientLogLevel, 4);
    EXPECT_EQ(sheet->statSystemState.syncReaction, 2);
    EXPECT_EQ(fakeBridgeSlots[SLOT_EXCHANGE_CONFIGURE].input[255], 4);

    // Without Enable the same command ends at once with done, where the enabled one above stayed
    // active.
    const Outcome once = run(9000, exchange(), first());
    EXPECT_TRUE(once.done);
    EXPECT_FALSE(once.active);
    EXPECT_EQ(run(9000, exchange(), validation()).rspLength, 0u);
}

TEST_F(MessageTest, ClientSyncStateFromThePlcsFlags)
{
    LRob_typeServerCmdExchangeConfiguration cmd = exchange();
    cmd.SyncEnable.Tool = 1;
    // Just the tool data is enabled for synchronisation, so an in-sync flag for frames must not
    // raise the client state. It becomes 1 once the tool flag is set as well.
    cmd.SyncStatePLC.InSync.Frame = 1;
    run(9000, cmd, first());
    EXPECT_EQ(sheet->statSystemState.syncStateClient, 0);
    EXPECT_EQ(sheet->statSystemState.syncEnable.Tool, 1);
    cmd.SyncStatePLC.InSync.Tool = 1;
    run(9000, cmd, first());
    EXPECT_EQ(sheet->statSystemState.syncStateClient, 1);
}

TEST(WorkingHours, ToTheResponsesCount)
{
    // Fractions are cut off, not rounded, and negative, NaN and infinite values give 0. A finite
    // value that is too large is held at the maximum. Converting such values directly would be
    // undefined in C++.
    EXPECT_EQ(RL_WorkingHoursToUDInt(0.0f), 0u);
    EXPECT_EQ(RL_WorkingHoursToUDInt(99.9f), 99u);
    EXPECT_EQ(RL_WorkingHoursToUDInt(-3.0f), 0u);
    EXPECT_EQ(RL_WorkingHoursToUDInt(std::numeric_limits<Real>::quiet_NaN()), 0u);
    EXPECT_EQ(RL_WorkingHoursToUDInt(std::numeric_limits<Real>::infinity()), 0u);
    EXPECT_EQ(RL_WorkingHoursToUDInt(5.0e9f), 0xFFFFFFFFu);
    // This is 2^32 - 256, the largest Real below 2^32, so it must pass unchanged and not be taken
    // for an overflow.
    EXPECT_EQ(RL_WorkingHoursToUDInt(4294967040.0f), 4294967040u);
}

TEST_F(MessageTest, SyncHelperReportsTheLowestChangedEntry)
{
    LRob_typePersistentData &pd = sheet->statPersistentData;
    LRob_typeSystemState &ss = sheet->statSystemState;
    // A spare bit set beforehand shows that the helper updates its own flags and does not
    // overwrite the whole record.
    ss.syncStateServer.InSync.Spare_1_3 = 1;
    RL_Server_WriteDataSyncHelper(&pd, &ss);
    // A reference, not a copy, so the later checks see what each new helper call writes.
    const LRob_typeServerSyncStateRC &s = ss.syncStateServer;
    EXPECT_TRUE(s.InSync.Tool && s.InSync.Frame && s.InSync.Load && s.InSync.WorkArea && s.InSync.SwLimits &&
                s.InSync.DefaultDynamic && s.InSync.ReferenceDynamic);
    EXPECT_EQ(s.NoUnSync.Tool + s.NoUnSync.Frame + s.NoUnSync.Load + s.NoUnSync.WorkArea, 0);
    EXPECT_EQ(s.InSync.Spare_1_3, 1);

    // Index 7 is marked before index 3, yet 3 must be reported: the position in the array counts,
    // not the order of the changes.
    pd.frames[7].dataChanged = 1;
    pd.frames[3].dataChanged = 1;
    pd.workAreas[10].dataChanged = 1;
    pd.swLimits.dataChanged = 1;
    RL_Server_WriteDataSyncHelper(&pd, &ss);
    EXPECT_EQ(s.InSync.Frame, 0);
    EXPECT_EQ(s.NoUnSync.Frame, 3);
    EXPECT_EQ(s.InSync.WorkArea, 0);
    EXPECT_EQ(s.NoUnSync.WorkArea, 10);
    EXPECT_EQ(s.InSync.SwLimits, 0);
    EXPECT_EQ(s.InSync.Tool, 1);

    pd = LRob_typePersistentData();
    // pd refers to the sheet's own data, so this clears the earlier change marks in place. The
    // memset also zeroes padding, and the cast to void pointer keeps the compiler from warning
    // about a class type.
    memset(static_cast<void *>(&pd), 0, sizeof pd);
    pd.frames[0].dataChanged = 1;
    RL_Server_WriteDataSyncHelper(&pd, &ss);
    EXPECT_EQ(s.InSync.Frame, 0);
    // 0 is also the value when nothing has changed, so a reader must look at InSync first to tell
    // a change in entry 0 from no change.
    EXPECT_EQ(s.NoUnSync.Frame, 0);
}

}  // namespace
