// The write commands: the checks and their order, the in-use warnings, what
// is stored with and without the bridge, and a write read back.

#include <math.h>

#include "data_fixture.h"
#include "plcsrv/server/write_data_handlers.h"
#include "server_fixture.h"

namespace {

// The tests send write commands and check three places: the outcome, the stored data behind pd(),
// and the calls that reached the fake bridge. Most commands go through run(), which is given the
// command type, the record and the call flags; the last test calls two handlers directly. A write
// is first checked, then passed to the bridge, then stored, so a test has to prepare the stored
// data and script the bridge's result or reply before it runs the command. Since stored data and
// bridge slots last for the whole test, later steps build on earlier ones.
class WriteDataTest : public DataTest {
protected:

    // X is set to 11 so that a test can tell a stored frame from an untouched one, whose X is 0.
    LRob_typeServerCmdWriteFrameData frame(USInt no, USInt reference)
    {
        LRob_typeServerCmdWriteFrameData cmd = zeroRecord<LRob_typeServerCmdWriteFrameData>();
        cmd.Header.Type = 5200;
        cmd.FrameNo = no;
        cmd.FrameData.Data.ReferenceFrame = reference;
        cmd.FrameData.Data.X = 11.0f;
        return cmd;
    }
    LRob_typeServerCmdWriteToolData tool(USInt no, USInt load)
    {
        LRob_typeServerCmdWriteToolData cmd = zeroRecord<LRob_typeServerCmdWriteToolData>();
        cmd.Header.Type = 5205;
        cmd.ToolNo = no;
        cmd.ToolData.Data.LoadNo = load;
        return cmd;
    }
    // The mass is the only value set, because it is the one the load checks look at.
    LRob_typeServerCmdWriteLoadData load(USInt no, Real mass)
    {
        LRob_typeServerCmdWriteLoadData cmd = zeroRecord<LRob_typeServerCmdWriteLoadData>();
        cmd.Header.Type = 5201;
        cmd.LoadNo = no;
        cmd.LoadData.Data.Mass = mass;
        return cmd;
    }
};

// Where several checks fail, the expected code fixes their order: self-reference is reported
// before dynamic, and a missing load before tool number 25. A reference beyond the table gives the
// same code as a self-reference. NaN compares false with any bound, so the mass check must be
// written to refuse it; a plain test for more than 1000 would let it through.
TEST_F(WriteDataTest, ToolFrameAndLoadChecks)
{
    // These changes have to come before the table, since its commands run while the array is being
    // initialised, from top to bottom.
    pd().frames[4].frame.Data.ReferenceFrame = 2;  // frame 4 references another
    pd().frames[6].isDynamicFrame = 1;
    pd().loads[8].isAvailable = 0;
    struct Case {
        const char *what;
        Outcome o;
        Word code;
    };
    const Case cases[] = {
        {"frame 0", run(5200, frame(0, 1), first()), 0x8D08},
        {"self-referencing", run(5200, frame(3, 3), first()), 0x8C13},
        {"reference references another", run(5200, frame(3, 4), first()), 0x8C12},
        {"reference beyond the table", run(5200, frame(3, 20), first()), 0x8C13},
        {"dynamic", run(5200, frame(6, 0), first()), 0x8C09},
        {"dynamic and self-referencing", run(5200, frame(6, 6), first()), 0x8C13},
        {"frame 3 on 0", run(5200, frame(3, 0), first()), 0},
        {"tool 0", run(5205, tool(0, 1), first()), 0x8D35},
        {"tool with load 0", run(5205, tool(2, 0), first()), 0x8D17},
        {"tool 25 with load 0: load code wins", run(5205, tool(25, 0), first()), 0x8D17},
        {"tool with unavailable load", run(5205, tool(2, 8), first()), 0x8D17},
        {"load 0", run(5201, load(0, 1.0f), first()), 0x8D17},
        {"mass 1000.0", run(5201, load(3, 1000.0f), first()), 0},
        {"mass 1000.5", run(5201, load(3, 1000.5f), first()), 0x8D49},
        {"mass NaN", run(5201, load(3, NAN), first()), 0x8D49},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.o.errorCode, c.code) << c.what;
        EXPECT_EQ(c.o.done, c.code == 0) << c.what;
    }
    // Frame 3 was refused three times and then accepted on reference 0, so its X comes from that
    // last write. Load 3 keeps 1000.0 because the later 1000.5 and NaN were refused.
    EXPECT_FLOAT_EQ(pd().frames[3].frame.Data.X, 11.0f);
    EXPECT_FLOAT_EQ(pd().loads[3].load.Data.Mass, 1000.0f);
    // Only the accepted frame reached the bridge; the refused ones stopped at the checks.
    EXPECT_EQ(fakeBridgeSlots[SLOT_WRITE_FRAME].calls, 1);
}

// An object counts as in use when another command's entry refers to it. The write then carries a
// warning but is stored as usual.
TEST_F(WriteDataTest, InUseWarningsLetTheWriteGoOn)
{
    LRob_typeServerACREntry *acr = sheet->statAcr.acrEntries;
    acr[20].cmdMemory.frameNo = 5;
    acr[21].cmdMemory.toolNo = 6;
    // Load 4 is in use only indirectly: entry 22 is a command with tool 9, and tool 9 carries load
    // 4. Writing the load therefore has to look through the tools of the registered commands.
    acr[22].cmd.Type = 2103;
    acr[22].cmdMemory.toolNo = 9;
    pd().tools[9].tool.Data.LoadNo = 4;
    pd().frames[5].dataChanged = 1;
    Outcome o = run(5200, frame(5, 0), first(), 7, 0);
    EXPECT_EQ(o.warningCode, 0x7C03);
    EXPECT_TRUE(o.done);
    // Storing new data clears the flag that was set above.
    EXPECT_EQ(pd().frames[5].dataChanged, 0);
    o = run(5205, tool(6, 1), first(), 7, 0);
    EXPECT_EQ(o.warningCode, 0x7C04);
    EXPECT_TRUE(o.done);
    o = run(5201, load(4, 2.0f), first(), 7, 0);
    EXPECT_EQ(o.warningCode, 0x7C06);
    EXPECT_TRUE(o.done);
}

// Nothing may be stored unless both the command and the bridge call go through. The checks come
// before the abort: frame 0 with abort set reports an error and not aborted.
TEST_F(WriteDataTest, AbortAndBridgeErrorStoreNothing)
{
    Flags abort = first();
    abort.abort = true;
    Outcome o = run(5200, frame(3, 0), abort);
    EXPECT_TRUE(o.aborted);
    EXPECT_FALSE(o.done);
    EXPECT_FLOAT_EQ(pd().frames[3].frame.Data.X, 0.0f);
    o = run(5200, frame(0, 0), abort);
    EXPECT_TRUE(o.error);
    EXPECT_FALSE(o.aborted);

    // A non-zero bridge result is handed on as the command's error code. X is set to 5 in the
    // record so that a store made in spite of it would show.
    fakeBridgeSlots[SLOT_WRITE_TOOL].result = 0x8D99;
    LRob_typeServerCmdWriteToolData t = tool(3, 1);
    t.ToolData.Data.X = 5.0f;
    o = run(5205, t, first());
    EXPECT_EQ(o.errorCode, 0x8D99);
    EXPECT_FLOAT_EQ(pd().tools[3].tool.Data.X, 0.0f);
}

// The write has to send the bridge every field in the layout that the read expects back, so a
// field put in the wrong place on either way shows up as a changed value.
TEST_F(WriteDataTest, WrittenToolReadBackOverTheBridge)
{
    // The fake bridge keeps what it is given and answers it on a read.
    fakeBridgeSlots[SLOT_WRITE_TOOL].hook = [] {
        // Runs when the write reaches the bridge and turns the received record into the scripted
        // reply for the later read. Only the date is altered, so that the bridge's time stamp
        // differs from the one in the command.
        LRob_typeServerCmdWriteToolData given;
        memcpy(static_cast<void *>(&given), fakeBridgeSlots[SLOT_WRITE_TOOL].input, sizeof given);
        LRob_typeServerRspReadToolData answer;
        answer.ToolData = given.ToolData;
        answer.ToolData.TimeStamp.Datee = 0x0101;  // the bridge's own clock
        answer.ToolNo = given.ToolNo;
        scriptReply(SLOT_READ_TOOL, answer);
    };
    LRob_typeServerCmdWriteToolData t = tool(3, 2);
    t.ToolData.TimeStamp.Datee = 0x2B5C;
    t.ToolData.TimeStamp.Time = 0x01020304;
    t.ToolData.Data.X = 100.5f;
    t.ToolData.Data.RZ = -45.0f;
    t.ToolData.Data.ID = 7;
    Outcome o = run(5205, t, first());
    ASSERT_TRUE(o.done) << o.errorCode;
    EXPECT_EQ(o.rspLength, 4u);

    // The read uses the type of its own command and finds the reply that the hook has left in the
    // read slot.
    LRob_typeServerCmdReadToolData read = zeroRecord<LRob_typeServerCmdReadToolData>();
    read.Header.Type = 5107;
    read.ToolNo = 3;
    o = run(5107, read, first());
    ASSERT_TRUE(o.done);
    const auto rsp = hostResponse<LRob_typeServerRspReadToolData>(o.rsp);
    EXPECT_FLOAT_EQ(rsp.ToolData.Data.X, 100.5f);
    EXPECT_FLOAT_EQ(rsp.ToolData.Data.RZ, -45.0f);
    EXPECT_EQ(rsp.ToolData.Data.ID, 7);
    EXPECT_EQ(rsp.ToolData.Data.LoadNo, 2);
    // The answer carries the date from the write command, not the bridge's 0x0101: the read
    // replaces the bridge's time stamp with the stored one.
    EXPECT_EQ(rsp.ToolData.TimeStamp.Datee, 0x2B5C);
    EXPECT_EQ(+rsp.ToolData.TimeStamp.Time, 0x01020304u);
    EXPECT_EQ(rsp.DataChanged, 0);
}

// Rates are in hundredths: a reply of 1234 is stored as 12.34 and 300 as 3.0. What is stored comes
// from the bridge's reply, not from the command, but the time stamp is taken from the command.
TEST_F(WriteDataTest, DefaultDynamics)
{
    auto cmd = [](UInt v, UInt a, UInt d, UInt j) {
        LRob_typeServerCmdWriteRobotDefaultDynamics c = zeroRecord<LRob_typeServerCmdWriteRobotDefaultDynamics>();
        c.Header.Type = 5202;
        c.DefaultDynamics.Timestamp.Datee = 77;
        c.DefaultDynamics.Data = {v, a, d, j};
        return c;
    };
    // 0xFFFF stands for a value that is not given. With none given the command is refused; with
    // one given, the others are not range-checked. 10000 is the highest rate accepted and 10001 is
    // refused.
    EXPECT_EQ(run(5202, cmd(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF), first()).errorCode, 0x8D07);
    EXPECT_EQ(run(5202, cmd(10001, 0xFFFF, 0xFFFF, 0xFFFF), first()).errorCode, 0x8D38);
    EXPECT_EQ(run(5202, cmd(0xFFFF, 0xFFFF, 10001, 10001), first()).errorCode, 0x8D06);

    LRob_typeServerRspWriteRobotDefaultDynamics reply = zeroRecord<LRob_typeServerRspWriteRobotDefaultDynamics>();
    reply.DefaultDynamicValues = {1234, 100, 200, 300};
    scriptReply(SLOT_WRITE_DF_DY, reply);
    // Only the velocity is given, yet all four rates are stored, because the reply holds all four.
    Outcome o = run(5202, cmd(10000, 0xFFFF, 0xFFFF, 0xFFFF), first());
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(o.rspLength, 12u);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.VelocityRate, 12.34f);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.JerkRate, 3.0f);
    EXPECT_EQ(pd().defaultDynamics.data.TimeStamp.Datee, 77);
    EXPECT_EQ(hostResponse<LRob_typeServerRspWriteRobotDefaultDynamics>(o.rsp).DefaultDynamicValues.VelocityRate,
              1234);

    // No bridge: zero rates stored and answered.
    pvl_set_open_callback_funs(false);
    // The command asks for 50 but zeros are stored, which shows again that the command's own rates
    // are not what is kept.
    o = run(5202, cmd(50, 50, 50, 50), first());
    EXPECT_TRUE(o.done);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.VelocityRate, 0.0f);
    EXPECT_FLOAT_EQ(pd().defaultDynamics.data.Data.JerkRate, 0.0f);
    EXPECT_EQ(hostResponse<LRob_typeServerRspWriteRobotDefaultDynamics>(o.rsp).DefaultDynamicValues.VelocityRate, 0);
}

// Here -1 marks a value that is not given, and four of them are refused. The values are reals
// without scaling, so the jerk of 101000 is stored as it stands.
TEST_F(WriteDataTest, ReferenceDynamics)
{
    auto cmd = [](Real v, Real a, Real d, Real j) {
        LRob_typeServerCmdWriteRobotReferenceDynamics c =
            zeroRecord<LRob_typeServerCmdWriteRobotReferenceDynamics>();
        c.Header.Type = 5203;
        c.ReferenceDynamics.Data = {v, a, d, j};
        return c;
    };
    EXPECT_EQ(run(5203, cmd(-1, -1, -1, -1), first()).errorCode, 0x8D25);
    // Velocity and jerk are both too high, but a single code is reported. The NaN case has its own
    // code, so that comparison too must fail for NaN.
    EXPECT_EQ(run(5203, cmd(20001.0f, -1, -1, 200000.0f), first()).errorCode, 0x8D29);
    EXPECT_EQ(run(5203, cmd(1, 1, NAN, 1), first()).errorCode, 0x8D27);
    LRob_typeServerRspWriteRobotReferenceDynamics reply =
        zeroRecord<LRob_typeServerRspWriteRobotReferenceDynamics>();
    reply.ReferenceDynamicValues = {1.0f, 2.0f, 3.0f, 101000.0f};
    scriptReply(SLOT_WRITE_RF_DY, reply);
    pd().referenceDynamics.dataChanged = 1;
    const Outcome o = run(5203, cmd(1, 2, 3, 101000.0f), first());
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.error);
    EXPECT_EQ(o.rspLength, 20u);
    EXPECT_FLOAT_EQ(pd().referenceDynamics.data.Data.JerkReference, 101000.0f);
    EXPECT_EQ(pd().referenceDynamics.dataChanged, 0);
}

// New limits are checked against the hardware limits before anything else happens to them. Unlike
// the tool write, a bridge error does not stop these from being stored.
TEST_F(WriteDataTest, SoftwareLimits)
{
    LRob_typeServer_Kinematics_JointLimits &hw = pd().hardwareLimits;
    // The values are lower and upper limit in pairs, joint by joint, whereas the log line searched
    // for below lists all the lower limits first and then the upper ones.
    hw = {-170, 170, -120, 120, -150, 150, -180, 180, -120, 120, -360, 360};
    // Only the lower limit of the second joint varies, so each check below turns on that one
    // value. The hardware allows -120 there, which makes -121 the first whole number to be
    // refused.
    auto cmd = [](Real low2) {
        LRob_typeServerCmdWriteRobotSWLimit c = zeroRecord<LRob_typeServerCmdWriteRobotSWLimit>();
        c.Header.Type = 5204;
        c.SWLimits.TimeStamp.Datee = 5;
        c.SWLimits.Data.JointLowerLimit = {-10, low2, -10, -10, -10, -10, 0};
        c.SWLimits.Data.JointUpperLimit = {10, 10, 10, 10, 10, 10, 0};
        return c;
    };
    // Limits that are all zero are refused, so a record left empty cannot lock the joints at 0.
    LRob_typeServerCmdWriteRobotSWLimit zero = zeroRecord<LRob_typeServerCmdWriteRobotSWLimit>();
    zero.Header.Type = 5204;
    EXPECT_EQ(run(5204, zero, first()).errorCode, 0x8D15);
    // The joint limits are valid here, so the refusal can only come from the extended joint.
    LRob_typeServerCmdWriteRobotSWLimit e3 = cmd(-10);
    e3.SWLimits.Data.ExtendedJointUpperLimit.E3 = 1;
    EXPECT_EQ(run(5204, e3, first()).errorCode, 0x8C29);
    drainLog();
    EXPECT_EQ(run(5204, cmd(-121), later()).errorCode, 0x8D16);
    bool hardwareLine = false;
    for (const std::string &line : drainLog())
        hardwareLine |= line.find("HardWareLimits:-170,-120,-150,-180,-120,-360,170,") != std::string::npos;
    EXPECT_TRUE(hardwareLine);

    // A bridge error: stored all the same, change flag cleared.
    pd().swLimits.dataChanged = 1;
    fakeBridgeSlots[SLOT_WRITE_SW_LI].result = 0x8D98;
    // Error and done are both set: the command has finished and stored its limits, while the
    // bridge's failure is still reported.
    Outcome o = run(5204, cmd(-20), first());
    EXPECT_TRUE(o.error);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.rspLength, 6u);
    EXPECT_FLOAT_EQ(pd().swLimits.data.Data.JointLowerLimit.J2, -20.0f);
    EXPECT_EQ(pd().swLimits.dataChanged, 0);

    // Factory reset: the hardware limits, the stored time stamp kept.
    fakeBridgeSlots[SLOT_WRITE_SW_LI].result = 0;
    // The -30 in the command must be ignored in favour of the hardware's -120. The expected date 5
    // was stored by the preceding write; the 9 sent with the reset is dropped.
    LRob_typeServerCmdWriteRobotSWLimit reset = cmd(-30);
    reset.SWLimits.TimeStamp.Datee = 9;
    reset.ResetToFactoryDefaults = 1;
    o = run(5204, reset, first());
    EXPECT_FALSE(o.error);
    EXPECT_FLOAT_EQ(pd().swLimits.data.Data.JointLowerLimit.J2, -120.0f);
    EXPECT_FLOAT_EQ(pd().swLimits.data.Data.JointUpperLimit.J6, 360.0f);
    EXPECT_EQ(+pd().swLimits.data.TimeStamp.Datee, 5);
}

// Each value goes to the register named at the same place in Index. Register numbers run up to 50:
// 50 is accepted, while 51 and 60 are refused.
TEST_F(WriteDataTest, RegisterWrites)
{
    LRob_typeServerCmdWriteIntegers ints = zeroRecord<LRob_typeServerCmdWriteIntegers>();
    ints.Header.Type = 6105;
    ints.Index[0] = 4;
    ints.Values[0] = 7;
    // This value has no register number. It is left out and reported by an info code, and the
    // value for register 4 is still written.
    ints.Values[1] = 9;
    Outcome o = run(6105, ints, first());
    EXPECT_TRUE(o.done);
    EXPECT_EQ(o.infoCode, 0x6D51);
    EXPECT_EQ(o.rspLength, 8u);
    EXPECT_EQ(+sheet->statSystemState.registers.IntRegister[4], 7);

    LRob_typeServerCmdWriteReals reals = zeroRecord<LRob_typeServerCmdWriteReals>();
    reals.Header.Type = 6106;
    reals.Index[1] = 60;
    reals.Values[0] = 1.5f;
    o = run(6106, reals, first());
    EXPECT_EQ(o.errorCode, 0x8D47);
    reals.Index[1] = 50;
    reals.Values[1] = 2.5f;
    o = run(6106, reals, first());
    EXPECT_TRUE(o.done);
    EXPECT_FLOAT_EQ(sheet->statSystemState.registers.RealRegister[50], 2.5f);

    // After a value without a number the numbers are only range-checked:
    // neither a repeated number nor seven empty places are refused then.
    LRob_typeServerCmdWriteIntegers twice = zeroRecord<LRob_typeServerCmdWriteIntegers>();
    twice.Header.Type = 6105;
    twice.Values[0] = 1;
    // Both places name register 9. The first brings 5 and the second, whose value was left at 0,
    // is written after it, so the register ends at 0.
    twice.Index[1] = twice.Index[2] = 9;
    twice.Values[1] = 5;
    o = run(6105, twice, first());
    EXPECT_TRUE(o.done) << o.errorCode;
    EXPECT_EQ(o.infoCode, 0x6D51);
    EXPECT_EQ(+sheet->statSystemState.registers.IntRegister[9], 0);  // the later place wins
    twice.Index[1] = twice.Index[2] = 0;
    EXPECT_EQ(run(6105, twice, first()).errorCode, 0);
    // Even in this relaxed case the range check covers the last place, where 51 is one too high.
    twice.Index[6] = 51;
    EXPECT_EQ(run(6105, twice, first()).errorCode, 0x8D47);
}

// These two handlers are called directly with their output pointers, so the test has to supply the
// zeroed outcome and the separate error code itself.
TEST_F(WriteDataTest, UndispatchedWrites)
{
    Outcome o;
    memset(&o, 0, sizeof o);
    UInt code = 0;
    LRob_typeServerCmdWriteWorkArea wa = zeroRecord<LRob_typeServerCmdWriteWorkArea>();
    wa.WorkAreaNo = 11;
    std::vector<Byte> bytes = wirePayload(wa);
    RL_Server_WriteWorkArea(7, bytes.data(), 0, 0, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp, &o.rspLength,
                            &code, &pd());
    EXPECT_EQ(code, 0x8D47u);
    // The area number 11 is refused before the bridge is called.
    EXPECT_EQ(fakeBridgeSlots[34].calls, 0);

    LRob_typeServerCmdWriteSystemVariable sv = zeroRecord<LRob_typeServerCmdWriteSystemVariable>();
    // Eight parameters travel in one command. The first sets the name, and the other seven all
    // name parameter 5, each writing to the same address. Six of them bring zeros and the last
    // brings 192, so finding 192 shows that the places are handled in order and the last one wins.
    sv.ParameterID[0] = 3;
    memcpy(sv.Data[0], "ARM1", 4);
    for (int i = 1; i < 8; i++)
        sv.ParameterID[i] = 5;
    sv.Data[7][0] = 192;
    bytes = wirePayload(sv);
    RL_Server_WriteSystemVariable(7, bytes.data(), 0, 0, 0, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                                  &o.rspLength, &code, &o.interrupted, &sheet->statSystemState, &pd());
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(memcmp(pd().masterData.RCUserDefinedName, "ARM1", 4), 0);
    EXPECT_EQ(+pd().otherSystemVariables.ipAddress[0], 192u);
    // Parameter 5 does not accept sub-parameter 1 in the third place. The code was 0 after the
    // previous call, so the error seen here comes from this one.
    sv.SubParameterID[2] = 1;
    bytes = wirePayload(sv);
    RL_Server_WriteSystemVariable(7, bytes.data(), 0, 0, 0, 0, &o.active, &o.done, &o.error, &o.aborted, o.rsp,
                                  &o.rspLength, &code, &o.interrupted, &sheet->statSystemState, &pd());
    EXPECT_EQ(code, 0x8D47u);
}

}  // namespace
