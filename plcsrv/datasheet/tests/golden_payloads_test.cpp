// Telegram bytes packed by an independent reference (golden_payloads.py,
// Python's struct with big-endian formats) decode to the values they were
// built from and encode back to the same bytes.

#include <stdio.h>
#include <string.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "hex_payloads.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/framework/dsexchange.h"
#include "basetools/tests/test_paths.h"

namespace {

const std::string kScript = SourcePath("/plcsrv/datasheet/tests/golden_payloads.py");
const std::string kGolden = SourcePath("/plcsrv/datasheet/tests/golden_payloads.txt");

// A file that cannot be opened gives an empty string, not an error; in SetUp this shows up as 0
// records in place of 7.
std::string readFile(const char *path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the golden file afresh for each test. A test decodes a record by its type name, checks
// single fields, and then encodes it again, so fields it did not check are still compared byte for
// byte.
class GoldenPayloads : public ::testing::Test {
protected:
    void SetUp() override
    {
        golden = parseHexLines(readFile(kGolden.c_str()));
        // A fatal failure in SetUp keeps the test body from running, so no test works on a partly
        // read file.
        ASSERT_EQ(golden.size(), 7u) << kGolden;
    }

    // Decodes the golden bytes of the named record the way a handler does.
    template <typename T>
    T decode(const char *name)
    {
        // A misspelt name makes operator[] add an empty vector, which then fails the size check
        // below.
        const std::vector<unsigned char> &wire = golden[name];
        T rec;
        EXPECT_EQ(wire.size(), sizeof rec) << name;
        // ASSERT_EQ cannot be used in a function that returns a value, so the size is tested a
        // second time to leave before reading past the end of the wire bytes.
        if (wire.size() != sizeof rec)
            return rec;
        // After this call the record still holds the bytes in wire order; the next line returns a
        // copy in host order.
        EXPECT_EQ(Deserialize(wire.data(), &rec, static_cast<KELM_INT32>(sizeof rec)), 0);
        return ex_big_little_endian(&rec);
    }

    // Encodes the record and compares with the golden bytes.
    template <typename T>
    void expectEncodesBack(const T &rec, const char *name)
    {
        // Swapping bytes undoes itself, so the function that decoded the record also encodes it.
        const T wireRec = ex_big_little_endian(&rec);
        std::vector<unsigned char> out(sizeof wireRec);
        // An ASSERT here only leaves this helper; the calling test goes on.
        ASSERT_EQ(Serialize(&wireRec, out.data(), static_cast<KELM_INT32>(out.size())), 0);
        EXPECT_EQ(out, golden[name]) << name;
    }

    std::map<std::string, std::vector<unsigned char>> golden;
};

// Catches a script that was changed without its output being written again. Where python3 cannot
// run, the test fails and is not skipped.
TEST_F(GoldenPayloads, CommittedOutputIsTheScriptsOutput)
{
    std::string fresh;
    ASSERT_TRUE(pythonOutput(kScript.c_str(), &fresh));
    EXPECT_EQ(fresh, readFile(kGolden.c_str())) << "run golden_payloads.py > golden_payloads.txt";
}

// The fractions used, such as 0.5, -2.5 and 300.25, are exact in binary, so floats can be compared
// with EXPECT_EQ and no tolerance.
TEST_F(GoldenPayloads, MoveLinAbsDecodesAndEncodesBack)
{
    const LRob_typeServerCmdMoveLinAbs m = decode<LRob_typeServerCmdMoveLinAbs>("LRob_typeServerCmdMoveLinAbs");
    // 2103 is 0x0837; left unswapped on a little-endian host it would read 0x3708, or 14088.
    EXPECT_EQ(+m.Header.Type, 2103);
    EXPECT_EQ(m.Header.Reserved_ExecutionMode & 0x0F, 2);
    // One byte carries two values: 0x35 gives 5 from the low four bits and 3 from the high four.
    EXPECT_EQ(m.Header.ParSeq_Priority & 0x0F, 5);
    EXPECT_EQ(m.Header.ParSeq_Priority >> 4, 3);
    EXPECT_EQ(+m.TriggerHeader.EmitterID[0], 1);
    EXPECT_EQ(+m.TriggerHeader.EmitterID[2], 255);  // SInt is held unsigned
    EXPECT_EQ(+m.TriggerHeader.ListenerID, 7);
    EXPECT_EQ(+m.DynamicParameter.VelocityRate, 100);
    EXPECT_EQ(+m.DynamicParameter.AccelerationRate, 80);
    EXPECT_EQ(+m.DynamicParameter.DecelerationRate, 60);
    EXPECT_EQ(+m.DynamicParameter.JerkRate, 40);
    EXPECT_EQ(+m.CoordSystem.ToolNo, 3);
    EXPECT_EQ(+m.CoordSystem.FrameNo, 5);
    EXPECT_EQ(+m.BlendingMode, 1);
    EXPECT_EQ(+m.OriMode, 2);
    EXPECT_EQ(+m.BlendingParameter[0], 0.5f);
    EXPECT_EQ(+m.BlendingParameter[1], 10.0f);
    EXPECT_EQ(+m.Position.X, 1.0f);
    EXPECT_EQ(+m.Position.Y, -2.5f);
    EXPECT_EQ(+m.Position.Z, 300.25f);
    EXPECT_EQ(+m.Position.RX, 180.0f);
    EXPECT_EQ(+m.Position.RY, -0.125f);
    EXPECT_EQ(+m.Position.RZ, 90.0f);
    EXPECT_EQ(m.Position.Config.Shoulder, 1);
    EXPECT_EQ(m.Position.Config.Elbow, 0);
    EXPECT_EQ(m.Position.Config.Wrist, 1);
    EXPECT_EQ(+m.Position.TurnNumber[2], 2);
    EXPECT_EQ(+m.Position.E1, 12.5f);
    EXPECT_EQ(m.Manipulation, 1);
    EXPECT_EQ(m.res7, 1);
    EXPECT_EQ(+m.TurnMode, 1);
    EXPECT_EQ(+m.ConfigMode[0], 0x11);
    EXPECT_EQ(+m.ConfigMode[1], 0x22);
    // Two different bytes, so a missed swap would show as 0x0201.
    EXPECT_EQ(+m.Time, 0x0102);
    EXPECT_EQ(+m.ExtendedPos.E2, 1.5f);
    EXPECT_EQ(+m.ExtendedPos.E6, 5.5f);
    expectEncodesBack(m, "LRob_typeServerCmdMoveLinAbs");
}

// The flags mix ones and zeros, so that a bit-field shifted by one position gives a wrong value
// somewhere.
TEST_F(GoldenPayloads, EnableRobotAndExchangeConfigurationCommands)
{
    const LRob_typeServerCmdEnableRobot e = decode<LRob_typeServerCmdEnableRobot>("LRob_typeServerCmdEnableRobot");
    EXPECT_EQ(+e.Header.Type, 1000);
    EXPECT_EQ(+e.Enable, 1);
    EXPECT_EQ(+e.StepMode, 2);
    EXPECT_EQ(e.HoldToRun, 1);
    EXPECT_EQ(e.ManualStep, 1);
    EXPECT_EQ(e.res1, 0);
    expectEncodesBack(e, "LRob_typeServerCmdEnableRobot");

    const LRob_typeServerCmdExchangeConfiguration c =
        decode<LRob_typeServerCmdExchangeConfiguration>("LRob_typeServerCmdExchangeConfiguration");
    EXPECT_EQ(+c.Header.Type, 9000);
    EXPECT_EQ(+c.LogLevel, 4);
    // The four flags read 1, 1, 0, 1.
    EXPECT_EQ(c.WaitAtBlendingZone, 1);
    EXPECT_EQ(c.Enable, 1);
    EXPECT_EQ(c.AllowSecondaryWhileCSP, 0);
    EXPECT_EQ(c.AllowDynamicBlending, 1);
    EXPECT_EQ(+c.DelayTime, 250);
    EXPECT_EQ(+c.WaitForNrOfCmd, 3);
    // 2000 is 0x07D0 and would read 53255 without the swap.
    EXPECT_EQ(+c.LifeSignTimeOut, 2000);
    EXPECT_EQ(+c.SyncDelayTime, 1500);
    EXPECT_EQ(+c.SyncReaction, 2);
    EXPECT_EQ(c.SyncStatePLC.InSync.ReferenceDynamic, 1);
    EXPECT_EQ(c.SyncStatePLC.InSync.Spare_0_7, 0);
    EXPECT_EQ(c.SyncEnable.Tool, 1);
    EXPECT_EQ(c.SyncEnable.Frame, 0);
    EXPECT_EQ(c.SyncEnable.Load, 1);
    EXPECT_EQ(c.SyncEnable.Spare_1_7, 1);
    expectEncodesBack(c, "LRob_typeServerCmdExchangeConfiguration");
}

// Goes the other way round from the command tests: the record is filled by hand, encoded against
// the golden bytes, and only then decoded and compared with the original.
TEST_F(GoldenPayloads, ReadActualPositionResponse)
{
    LRob_typeServerRspReadActualPosition r;
    // Fields not set below, and any padding, need known values, because both the encoded bytes and
    // the memcmp at the end cover the whole record. The cast keeps the compiler from warning about
    // clearing a class type as raw memory.
    memset(static_cast<void *>(&r), 0, sizeof r);
    r.Header.ParSeq_State = 0x32;
    r.Header.AlarmMessageSeverity = 20;
    r.Header.AlarmMessageCode = 0x7123;
    r.TriggerHeader.InvocationCounter = 9;
    r.TriggerHeader.MissedInvocationCounter = 1;
    // Negative, so the sign has to survive the swap in both directions.
    r.TriggerHeader.OriginID = -300;
    r.CoordinateSystem.ToolNo = 2;
    r.CoordinateSystem.FrameNo = 4;
    r.Cartesian.X = -100.5f;
    r.Cartesian.Y = 250.0f;
    r.Cartesian.Z = 0.75f;
    r.Cartesian.RX = 45.0f;
    r.Cartesian.RY = -90.0f;
    r.Cartesian.RZ = 179.5f;
    r.Cartesian.Config.Shoulder = 1;
    r.Cartesian.Config.Elbow = 1;
    r.Cartesian.TurnNumber[1] = 1;
    r.Cartesian.TurnNumber[3] = 1;
    r.Cartesian.E1 = -7.25f;
    const float joints[7] = {10.0f, -20.0f, 30.0f, -40.0f, 50.0f, -60.0f, 0.0625f};
    r.Joint.J1 = joints[0];
    r.Joint.J2 = joints[1];
    r.Joint.J3 = joints[2];
    r.Joint.J4 = joints[3];
    r.Joint.J5 = joints[4];
    r.Joint.J6 = joints[5];
    r.Joint.E1 = joints[6];
    r.CartesianExtended = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    r.JointExtended = {-1.0f, -2.0f, -3.0f, -4.0f, -5.0f};
    expectEncodesBack(r, "LRob_typeServerRspReadActualPosition");

    const LRob_typeServerRspReadActualPosition d =
        decode<LRob_typeServerRspReadActualPosition>("LRob_typeServerRspReadActualPosition");
    // Encoding has already been checked against the golden bytes, so this shows that decoding is
    // its exact inverse.
    EXPECT_EQ(memcmp(&d, &r, sizeof r), 0);
    EXPECT_EQ(+d.TriggerHeader.OriginID, -300);
    EXPECT_EQ(+d.Joint.E1, 0.0625f);
}

// Follows the same path as the position response: fill, encode, decode, compare whole.
TEST_F(GoldenPayloads, ExchangeConfigurationResponse)
{
    LRob_typeServerRspExchangeConfiguration r;
    memset(static_cast<void *>(&r), 0, sizeof r);
    r.Header.ParSeq_State = 0x13;
    r.Enabled = 1;
    r.LengthACR = 51;
    r.UbTools = 20;
    r.UbFrames = 20;
    r.UbLoads = 20;
    r.UbWorkarea = 11;
    r.SyncStateRC.InSync.Tool = 1;
    r.SyncStateRC.InSync.ReferenceDynamic = 1;
    r.SyncStateRC.NoUnSync.Tool = 1;
    // Four different counts, so two exchanged neighbours would be noticed.
    r.SyncStateRC.NoUnSync.Frame = 2;
    r.SyncStateRC.NoUnSync.Load = 3;
    r.SyncStateRC.NoUnSync.WorkArea = 4;
    r.RAWorkingHours = 123456789u;
    r.State.brakeTestRequired = 1;
    r.State.acceleratingSupported = 1;
    r.State.decceleratingSupported = 1;
    r.State.constantVelocitySupported = 1;
    // Each byte differs, so a partial swap shows as well: exchanging bytes only within each half
    // would give 0x02010403.
    r.RCWorkingHours = 0x01020304u;
    expectEncodesBack(r, "LRob_typeServerRspExchangeConfiguration");

    const LRob_typeServerRspExchangeConfiguration d =
        decode<LRob_typeServerRspExchangeConfiguration>("LRob_typeServerRspExchangeConfiguration");
    EXPECT_EQ(memcmp(&d, &r, sizeof r), 0);
}

// Covers the headers that frame the telegrams. 256 is 0x0100 and would read 1 if it were left
// unswapped.
TEST_F(GoldenPayloads, CyclicAndFragmentHeaders)
{
    const LRob_typeServerAxesGroupCyclicClientToServer c =
        decode<LRob_typeServerAxesGroupCyclicClientToServer>("LRob_typeServerAxesGroupCyclicClientToServer");
    EXPECT_EQ(+c.SRCIVersion, 0x12);
    EXPECT_EQ(+c.fastStop_lifeSign, 0x85);
    EXPECT_EQ(+c.telegramLengthClientServer, 256);
    EXPECT_EQ(+c.telegramLengthServerClient, 128);
    EXPECT_EQ(+c.axesGroupID_control, 1);
    // 4660 is 0x1234 and 22136 is 0x5678, so the two telegram numbers share no byte.
    EXPECT_EQ(+c.telegrammNoClientServer, 4660);
    EXPECT_EQ(+c.telegrammNoServerClient, 22136);
    EXPECT_EQ(+c.timestampPlc.Datee, 12345);  // travels as held
    EXPECT_EQ(+c.timestampPlc.Time, 43200000u);
    expectEncodesBack(c, "LRob_typeServerAxesGroupCyclicClientToServer");

    const LRob_typeServerFragmentHeader f = decode<LRob_typeServerFragmentHeader>("LRob_typeServerFragmentHeader");
    EXPECT_EQ(+f.ID, 0x0A0B);
    EXPECT_EQ(+f.Action.reserved, 0);
    // The pattern 1, 0, 1 tells the three neighbouring action bits apart.
    EXPECT_EQ(f.Action.complete, 1);
    EXPECT_EQ(f.Action.reset, 0);
    EXPECT_EQ(f.Action.clear, 1);
    EXPECT_EQ(+f.PLPtr, 300);
    EXPECT_EQ(+f.PLLen, 190);
    expectEncodesBack(f, "LRob_typeServerFragmentHeader");
}

}  // namespace
