// The read commands: stored records refreshed by the bridge, the kept time
// stamps, the number checks and the register reads.

#include "plcsrv/server/read_data_handlers.h"
#include "data_fixture.h"
#include "server_fixture.h"

namespace {

// Runs the read commands through the dispatcher with a scripted fake bridge and compares the
// answer bytes, the codes and the stored records afterwards. A test first fills the persistent
// data or the system state, then scripts a bridge reply or takes the bridge away, and finally runs
// a command packed from a zeroed record. What the bridge sends and what is stored are given
// different values, so that an expected number shows which of the two was answered. The stored
// records are shared by the runs within one test, so a later run sees what an earlier one left
// there. Two reads are called directly as functions, with their outputs passed one by one.
class ReadDataTest : public DataTest {
protected:
    LRob_typeSystemState &ss() { return sheet->statSystemState; }

    // The number is written straight to byte 4 because the field has another name in each command
    // record. It is a single byte, so no byte order is involved, but a record used here must keep
    // its number at that offset.
    template <typename Cmd>
    Cmd numbered(UInt type, USInt no)
    {
        Cmd cmd = zeroRecord<Cmd>();
        cmd.Header.Type = type;
        reinterpret_cast<Byte *>(&cmd)[4] = no;
        return cmd;
    }
};

// The number 255 asks for the most recent tool or frame. The replacement is range checked as well:
// with 255 and a most recent frame of 3 the answer is 3, with a most recent frame of 25 it is
// 0x8D08.
TEST_F(ReadDataTest, NumberedReadsRefuseAndReplaceMostRecent)
{
    struct Case {
        UInt type;
        USInt no, recentTool, recentFrame;
        Word code;
        USInt answered;  // number in the response when no code
    };
    // A load read with 255 takes two steps: the most recent tool is looked up and then its LoadNo.
    // Tool 6 carries load 4, so the row with type 5103 and recent tool 6 expects 4 and not 6.
    pd().loads[4].isAvailable = 1;
    pd().tools[6].tool.Data.LoadNo = 4;
    // Number 19 is accepted and 20 refused for tools, with 20 refused for frames too. Load 0 is
    // refused, while the tool and frame rows have a code of their own, 0x8D35 and 0x8D08 against
    // 0x8D17 for loads.
    const Case cases[] = {
        {5102, 255, 0, 3, 0, 3},        {5102, 255, 0, 25, 0x8D08, 0}, {5102, 20, 0, 0, 0x8D08, 0},
        {5107, 255, 6, 0, 0, 6},        {5107, 19, 0, 0, 0, 19},       {5107, 20, 0, 0, 0x8D35, 0},
        {5103, 0, 0, 0, 0x8D17, 0},     {5103, 255, 6, 0, 0, 4},       {5103, 19, 0, 0, 0, 19},
        // A most recent tool beyond the table is refused before anything is read.
        {5103, 255, 25, 0, 0x8D17, 0},
    };
    // With the bridge's callbacks closed the answer comes from the stored records, so the number
    // found in the response is the server's own and not one from a bridge reply.
    pvl_set_open_callback_funs(false);
    for (const Case &c : cases) {
        ss().mostRecentActiveToolNo = c.recentTool;
        ss().mostRecentActiveFrameNo = c.recentFrame;
        // The tool command record serves all three types here, since only the header type and byte
        // 4 differ between the rows.
        const Outcome o = run(c.type, numbered<LRob_typeServerCmdReadToolData>(c.type, c.no), first());
        EXPECT_EQ(o.errorCode, c.code) << c.type << " " << int(c.no) << " " << int(c.recentTool);
        EXPECT_EQ(o.error, c.code != 0);
        EXPECT_EQ(o.done, c.code == 0);
        if (c.code == 0) {
            // The number sits behind the data record, so its offset in the response depends on the
            // type: 36 for a frame, 38 for a tool and 50 for a load.
            const size_t numberAt = c.type == 5102 ? 36 : c.type == 5107 ? 38 : 50;
            EXPECT_EQ(o.rsp[numberAt], c.answered) << c.type;
        }
    }
}

// A refused read still has a side effect: the change flag of the unavailable frame is cleared,
// although the bridge is never called and no frame data is answered.
TEST_F(ReadDataTest, UnavailableFrameClearsItsChangeFlag)
{
    pd().frames[5].isAvailable = 0;
    pd().frames[5].dataChanged = 1;
    const Outcome o = run(5102, numbered<LRob_typeServerCmdReadFrameData>(5102, 5), first());
    EXPECT_EQ(o.errorCode, 0x8D08);
    EXPECT_EQ(pd().frames[5].dataChanged, 0);
    EXPECT_EQ(fakeBridgeSlots[SLOT_READ_FRAME].calls, 0);
}

// The bridge refreshes the values but not the time stamp. X goes from 1.0 to 7.5 in the response
// and in the stored tool, while the stamp stays 0x1111 and 0x22222222 and the reply's 0x3333 and
// 0x44444444 are dropped.
TEST_F(ReadDataTest, ToolRefreshedByBridgeKeepsStoredTimeStamp)
{
    LRob_typeRobotServerToolData stored;
    stored.tool.TimeStamp.Datee = 0x1111;
    stored.tool.TimeStamp.Time = 0x22222222;
    stored.tool.Data.X = 1.0f;
    // Set beforehand because the stored flag, not the scripted reply, is what the response's
    // DataChanged is expected to show.
    stored.dataChanged = 1;
    stored.isAvailable = 1;
    pd().tools[3] = stored;

    LRob_typeServerRspReadToolData reply;
    reply.ToolData.TimeStamp.Datee = 0x3333;
    reply.ToolData.TimeStamp.Time = 0x44444444;
    reply.ToolData.Data.X = 7.5f;
    reply.ToolData.Data.LoadNo = 9;
    scriptReply(SLOT_READ_TOOL, reply);

    const Outcome o = run(5107, numbered<LRob_typeServerCmdReadToolData>(5107, 3), first());
    ASSERT_TRUE(o.done);
    EXPECT_EQ(o.rspLength, 40u);
    const LRob_typeServerRspReadToolData rsp = hostResponse<LRob_typeServerRspReadToolData>(o.rsp);
    EXPECT_FLOAT_EQ(rsp.ToolData.Data.X, 7.5f);
    EXPECT_EQ(rsp.ToolData.Data.LoadNo, 9);
    EXPECT_EQ(rsp.ToolData.TimeStamp.Datee, 0x1111);
    EXPECT_EQ(+rsp.ToolData.TimeStamp.Time, 0x22222222u);
    EXPECT_EQ(rsp.DataChanged, 1);
    EXPECT_FLOAT_EQ(pd().tools[3].tool.Data.X, 7.5f);
    // The unary plus gives the macro a promoted copy of the value, so that no reference is bound
    // to the field inside the record.
    EXPECT_EQ(+pd().tools[3].tool.TimeStamp.Datee, 0x1111);
    EXPECT_EQ(slotInput<LRob_typeServerCmdReadToolData>(SLOT_READ_TOOL).ToolNo, 3);
    // The last byte of the slot's input holds the index the command ran under, 7 when run() is
    // given none.
    EXPECT_EQ(fakeBridgeSlots[SLOT_READ_TOOL].input[255], 7);

    // Without a bridge the stored record is answered.
    pvl_set_open_callback_funs(false);
    // Overwriting the 7.5 left by the first read makes the source plain: 2.0 can only come from
    // the stored record.
    pd().tools[3].tool.Data.X = 2.0f;
    const Outcome stale = run(5107, numbered<LRob_typeServerCmdReadToolData>(5107, 3), first());
    EXPECT_FLOAT_EQ(hostResponse<LRob_typeServerRspReadToolData>(stale.rsp).ToolData.Data.X, 2.0f);
}

// The order of the decisions matters here: abort comes before the number check, and the number
// check comes before interrupt.
TEST_F(ReadDataTest, AbortAndInterruptOfNumberedReads)
{
    Flags abort = first();
    abort.abort = true;
    // Frame 30 would be refused in a normal run. With abort set there is no code and no log entry,
    // so the number is not judged at all.
    Outcome o = run(5102, numbered<LRob_typeServerCmdReadFrameData>(5102, 30), abort, 7, 0xEE);
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.done);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(o.errorCode, 0);
    EXPECT_TRUE(drainLog().empty());

    Flags interrupt = first();
    interrupt.interrupt = true;
    // A valid number with interrupt set ends as interrupted before the bridge is asked, and unlike
    // the abort it leaves an entry in the log.
    o = run(5102, numbered<LRob_typeServerCmdReadFrameData>(5102, 2), interrupt);
    EXPECT_TRUE(o.interrupted);
    EXPECT_FALSE(o.done);
    EXPECT_EQ(fakeBridgeSlots[SLOT_READ_FRAME].calls, 0);
    EXPECT_FALSE(drainLog().empty());
    // The same flag with frame 30 gives an error instead, because the range check is reached
    // first.
    o = run(5102, numbered<LRob_typeServerCmdReadFrameData>(5102, 30), interrupt);
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.interrupted);
}

// Both register reads share one set of index rules, so each row is run as an integer read and as a
// real read and must give the same code.
TEST_F(ReadDataTest, RegisterReads)
{
    // Every register gets a value that tells its index: register 50 holds 150 as an integer and
    // 25.0 as a real.
    for (int i = 1; i <= 50; i++) {
        ss().registers.IntRegister[i] = static_cast<Int>(100 + i);
        ss().registers.RealRegister[i] = 0.5f * i;
    }
    struct Case {
        USInt index[7];
        Word code;
    };
    // An index of 0 means an unused place. It may repeat and may stand before used ones, but seven
    // zeros are refused with 0x8D50. A repeated 3 gives 0x8D48 and an index of 51 gives 0x8D47,
    // which also wins when both faults are present, as in the third row.
    const Case cases[] = {
        {{3, 0, 3, 0, 0, 0, 0}, 0x8D48}, {{0, 0, 0, 0, 0, 0, 51}, 0x8D47}, {{51, 3, 3, 0, 0, 0, 0}, 0x8D47},
        {{0, 0, 0, 0, 0, 0, 0}, 0x8D50}, {{5, 7, 0, 0, 0, 0, 0}, 0},       {{0, 0, 0, 0, 0, 50, 1}, 0},
    };
    for (const Case &c : cases) {
        LRob_typeServerCmdReadIntegers ints = zeroRecord<LRob_typeServerCmdReadIntegers>();
        ints.Header.Type = 6102;
        memcpy(ints.Index, c.index, sizeof ints.Index);
        LRob_typeServerCmdReadReals reals = zeroRecord<LRob_typeServerCmdReadReals>();
        reals.Header.Type = 6103;
        memcpy(reals.Index, c.index, sizeof reals.Index);
        const Outcome oi = run(6102, ints, first());
        const Outcome orl = run(6103, reals, first());
        EXPECT_EQ(oi.errorCode, c.code);
        EXPECT_EQ(orl.errorCode, c.code);
        if (c.code != 0)
            continue;
        EXPECT_TRUE(oi.done);
        // The two lengths differ by 14 bytes: seven values of two bytes against seven of four,
        // with eight further bytes in both responses.
        EXPECT_EQ(oi.rspLength, 22u);
        EXPECT_EQ(orl.rspLength, 36u);
        const auto ri = hostResponse<LRob_typeServerRspReadIntegers>(oi.rsp);
        const auto rr = hostResponse<LRob_typeServerRspReadReals>(orl.rsp);
        for (int i = 0; i < 7; i++) {
            // An unused place answers 0 at its own position and the values are not moved together.
            // For the indexes 5 and 7 the integers are 105, 107 and then five zeros.
            EXPECT_EQ(ri.Values[i], c.index[i] ? 100 + c.index[i] : 0) << i;
            EXPECT_FLOAT_EQ(rr.Values[i], 0.5f * c.index[i]) << i;
        }
    }
}

// Rates travel as whole hundredths and are stored as real factors, so 250 from the bridge is
// stored as 2.5 and answered as 250. The value 0xFFFF is no rate and leaves the stored one as it
// was.
TEST_F(ReadDataTest, DefaultDynamicsRatesInHundredths)
{
    pd().defaultDynamics.data.Data.DecelerationRate = 4.0f;
    pd().defaultDynamics.data.Data.VelocityRate = 0.75f;
    pd().defaultDynamics.dataChanged = 1;
    LRob_typeServerRspReadRobotDefaultDynamics reply = zeroRecord<LRob_typeServerRspReadRobotDefaultDynamics>();
    // Velocity and deceleration both come as 0xFFFF but are answered differently: velocity falls
    // back to the stored 0.75 and gives 75, deceleration passes 0xFFFF on although 4.0 is stored.
    reply.DefaultDynamics.Data.VelocityRate = 0xFFFF;
    reply.DefaultDynamics.Data.AccelerationRate = 10000;
    reply.DefaultDynamics.Data.DecelerationRate = 0xFFFF;
    reply.DefaultDynamics.Data.JerkRate = 250;
    scriptReply(SLOT_READ_DF_DY, reply);
    LRob_typeServerCmdReadRobotDefaultDynamics cmd = zeroRecord<LRob_typeServerCmdReadRobotDefaultDynamics>();
    cmd.Header.Type = 5104;
    Outcome o = run(5104, cmd, first());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.rspLength, 20u);
    auto rsp = hostResponse<LRob_typeServerRspReadRobotDefaultDynamics>(o.rsp);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.JerkRate, 2.5f);
    EXPECT_EQ(rsp.DefaultDynamics.Data.JerkRate, 250);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.DecelerationRate, 4.0f);
    EXPECT_EQ(rsp.DefaultDynamics.Data.DecelerationRate, 0xFFFF);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.VelocityRate, 0.75f);
    EXPECT_EQ(rsp.DefaultDynamics.Data.VelocityRate, 75);
    EXPECT_EQ(rsp.DefaultDynamics.Data.AccelerationRate, 10000);
    // The stored change flag was set to 1 above, yet 0 is answered here, unlike in the tool read.
    EXPECT_EQ(rsp.DataChanged, 0);

    // No bridge: the stored velocity and acceleration, deceleration and jerk 0.
    pvl_set_open_callback_funs(false);
    o = run(5104, cmd, first());
    rsp = hostResponse<LRob_typeServerRspReadRobotDefaultDynamics>(o.rsp);
    // This 10000 was stored by the first run, which makes the second run depend on it. The 4.0 and
    // 2.5 stored for deceleration and jerk are not answered.
    EXPECT_EQ(rsp.DefaultDynamics.Data.AccelerationRate, 10000);
    EXPECT_EQ(rsp.DefaultDynamics.Data.DecelerationRate, 0);
    EXPECT_EQ(rsp.DefaultDynamics.Data.JerkRate, 0);
}

// This read reports done and error together when the callback fails, and still sends its full
// response from the stored limits, here with the stamp 9.
TEST_F(ReadDataTest, FixedOutcomeReadWithFailingCallback)
{
    pd().swLimits.data.TimeStamp.Datee = 9;
    // The callback's result is wider than the error code. Only the low 16 bits are kept, so
    // 0x18D99 becomes 0x8D99.
    fakeBridgeSlots[SLOT_READ_SW_LI].result = 0x18D99;
    LRob_typeServerCmdReadRobotSWLimit cmd = zeroRecord<LRob_typeServerCmdReadRobotSWLimit>();
    cmd.Header.Type = 5106;
    const Outcome o = run(5106, cmd, first());
    EXPECT_TRUE(o.done);
    EXPECT_TRUE(o.error);
    EXPECT_EQ(o.errorCode, 0x8D99);
    EXPECT_EQ(o.rspLength, 108u);
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadRobotSWLimit>(o.rsp).SWLimit.TimeStamp.Datee, 9);
}

// The modified convention is refused with 0x8E20 but still counts as done. The other convention
// answers a full-length response even when the table holds nothing.
TEST_F(ReadDataTest, DHParameterFromUnfilledTable)
{
    LRob_typeServerCmdReadDHParameter cmd = zeroRecord<LRob_typeServerCmdReadDHParameter>();
    cmd.Header.Type = 5101;
    cmd.ModifiedConvention = 1;
    Outcome o = run(5101, cmd, first(), 7, 0xEE);
    EXPECT_EQ(o.errorCode, 0x8E20);
    EXPECT_TRUE(o.done);
    cmd.ModifiedConvention = 0;
    o = run(5101, cmd, first(), 7, 0xEE);
    EXPECT_EQ(o.errorCode, 0);
    ASSERT_EQ(o.rspLength, 151u);
    // The check starts at byte 4, since the four bytes before it belong to the header and need not
    // be zero.
    for (int i = 4; i < 151; i++)
        ASSERT_EQ(o.rsp[i], 0) << i;
}

TEST_F(ReadDataTest, RobotDataFlagsAndCycleTime)
{
    // The bridge hands over its persistent data with the robot's master data.
    LRob_typePersistentData handedOver;
    LRob_typeServerAxesGroupParameter parameters = *sheet->statParameter;
    pvl_set_init_parameter(&handedOver, &parameters);
    // Guards the test's own premise: the stored cycle time must be 8, so that it can be told from
    // the 4 in the bridge's reply.
    ASSERT_EQ(+pd().masterData.InterpreterCycleTime, 8);
    // Whatever the bridge answers, exactly the 28 flags are set.
    LRob_typeServerRspReadRobotData reply;
    // With every bit of the reply set, copied flags would give a higher count than 28, so the
    // flags must be set by the server itself.
    memset(static_cast<void *>(&reply), 0xFF, sizeof reply);
    // Six bytes include the terminating zero. Without it the text would run on into the 0xFF
    // filling.
    memcpy(reply.RobotID, "ARM-6", 6);
    reply.InterpreterCycleTime = 4;
    scriptReply(SLOT_ROBOT_READ_DATA, reply);
    LRob_typeServerCmdReadRobotData cmd = zeroRecord<LRob_typeServerCmdReadRobotData>();
    cmd.Header.Type = 9002;
    const Outcome o = run(9002, cmd, first());
    EXPECT_TRUE(o.done);
    ASSERT_EQ(o.rspLength, 134u);
    const size_t cycleAt = offsetof(LRob_typeServerRspReadRobotData, InterpreterCycleTime);
    // The wire is big-endian, so the 16-bit value 8 arrives as 0x00 and 0x08. The stored 8 is
    // answered and not the reply's 4.
    EXPECT_EQ(o.rsp[cycleAt], 0x00);
    EXPECT_EQ(o.rsp[cycleAt + 1], 0x08);
    EXPECT_STREQ(reinterpret_cast<const char *>(o.rsp + offsetof(LRob_typeServerRspReadRobotData, RobotID)), "ARM-6");
    const size_t flagsAt = offsetof(LRob_typeServerRspReadRobotData, RCSupportedFunctions);
    int set = 0;
    for (size_t i = flagsAt; i < offsetof(LRob_typeServerRspReadRobotData, res2); i++)
        set += __builtin_popcount(o.rsp[i]);
    // The two bytes checked below account for 7 and 5 of the flags, which leaves 16 for the other
    // bytes of the range.
    EXPECT_EQ(set, 28);
    // ReadRobotData is the second bit of the first byte, ReturnToPrimary the fifth of the fourth.
    EXPECT_EQ(o.rsp[flagsAt], 0xFE);
    EXPECT_EQ(o.rsp[flagsAt + 3], 0x1F);
}

TEST_F(ReadDataTest, ActualPositionModes)
{
    ss().mostRecentActiveToolNo = 4;
    ss().mostRecentActiveFrameNo = 2;
    LRob_typeServerRspReadActualPosition reply = zeroRecord<LRob_typeServerRspReadActualPosition>();
    reply.Cartesian.X = 12.5f;
    scriptReply(SLOT_READ_ACTUAL_POS, reply);
    LRob_typeServerCmdReadActualPosition cmd = zeroRecord<LRob_typeServerCmdReadActualPosition>();
    cmd.Header.Type = 5100;
    cmd.Header.Reserved_ExecutionMode = 3;
    // The upper four bits carry the parameter sequence. 0x50 therefore means sequence 5, which
    // must come back in the upper half of ParSeq_State and be noted in the ACR entry.
    cmd.Header.ParSeq_Priority = 0x50;
    cmd.coordinateSystem.ToolNo = 255;
    cmd.coordinateSystem.FrameNo = 255;
    Outcome o = run(5100, cmd, first());
    ASSERT_TRUE(o.done);
    ASSERT_EQ(o.rspLength, 114u);
    auto rsp = hostResponse<LRob_typeServerRspReadActualPosition>(o.rsp);
    EXPECT_EQ(rsp.CoordinateSystem.ToolNo, 4);
    EXPECT_EQ(rsp.CoordinateSystem.FrameNo, 2);
    EXPECT_FLOAT_EQ(rsp.Cartesian.X, 12.5f);
    EXPECT_EQ(rsp.Header.ParSeq_State >> 4, 5);
    EXPECT_EQ(sheet->statAcr.acrEntries[7].cmd.ParameterSequence, 5);

    // Set to another value by hand first, so that the 9 expected afterwards can only have been
    // taken from the new command's header.
    sheet->statAcr.acrEntries[7].cmd.ExecMode = 3;
    cmd.Header.Reserved_ExecutionMode = 9;
    o = run(5100, cmd, first());
    EXPECT_EQ(sheet->statAcr.acrEntries[7].cmd.ExecMode, 9);

    // Checks: the tool code wins over the frame code; 255 passes.
    cmd.coordinateSystem.FrameNo = 30;
    // The tool number is still 255 here, so the frame's code also shows that 255 itself is not
    // refused by the range check.
    EXPECT_EQ(run(5100, cmd, validation()).errorCode, 0x8D08);
    cmd.coordinateSystem.ToolNo = 30;
    EXPECT_EQ(run(5100, cmd, validation()).errorCode, 0x8D35);
}

// These two reads are called directly, so the test packs the wire bytes and passes each output
// itself. The same outputs are reused from call to call.
TEST_F(ReadDataTest, UndispatchedReads)
{
    Outcome o;
    memset(&o, 0, sizeof o);
    LRob_typeServerCmdReadActualTCPVelocity tcp = zeroRecord<LRob_typeServerCmdReadActualTCPVelocity>();
    robot->tcpVelocity = 125.0f;
    tcp.CoordinateSystem.ToolNo = 2;
    tcp.CoordinateSystem.FrameNo = 1;
    std::vector<Byte> bytes = wirePayload(tcp);
    // A start value other than 0 shows that a good read writes the code and does not just leave it
    // alone.
    UInt code = 0xEE;
    RL_Server_ReadActualTCPVelocity(7, bytes.data(), 0, 0, 1, &o.active, &o.done, &o.error, &code, &o.aborted, o.rsp,
                                    &o.rspLength, &pd(), robot);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(o.rspLength, 10u);
    EXPECT_FLOAT_EQ(hostResponse<LRob_typeServerRspReadActualTCPVelocity>(o.rsp).ActualTCPVelocity, 125.0f);

    // Numbers beyond the tables are refused, the tool code winning.
    tcp.CoordinateSystem.ToolNo = 25;
    std::vector<Byte> bad = wirePayload(tcp);
    RL_Server_ReadActualTCPVelocity(7, bad.data(), 0, 0, 1, &o.active, &o.done, &o.error, &code, &o.aborted, o.rsp,
                                    &o.rspLength, &pd(), robot);
    EXPECT_EQ(code, 0x8D35u);
    tcp.CoordinateSystem.ToolNo = 0;
    tcp.CoordinateSystem.FrameNo = 25;
    bad = wirePayload(tcp);
    RL_Server_ReadActualTCPVelocity(7, bad.data(), 0, 0, 1, &o.active, &o.done, &o.error, &code, &o.aborted, o.rsp,
                                    &o.rspLength, &pd(), robot);
    EXPECT_EQ(code, 0x8D08u);
    EXPECT_TRUE(o.done);

    LRob_typeServerCmdReadWorkArea wa = zeroRecord<LRob_typeServerCmdReadWorkArea>();
    // Work area 10 is the highest accepted number and 11 is refused. The second call must also
    // replace the 0x8D47 left in the code by the first.
    wa.WorkAreaNo = 11;
    std::vector<Byte> waBytes = wirePayload(wa);
    RL_Server_ReadWorkArea(7, waBytes.data(), 0, 0, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                           &o.rspLength, &code, &pd());
    EXPECT_EQ(code, 0x8D47u);
    wa.WorkAreaNo = 10;
    waBytes = wirePayload(wa);
    RL_Server_ReadWorkArea(7, waBytes.data(), 0, 0, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                           &o.rspLength, &code, &pd());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(o.rspLength, 155u);
}

}  // namespace
