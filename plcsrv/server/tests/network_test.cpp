// The network cycle through the exported entry with a simulated PLC: golden
// headers, the reply header every cycle, the telegram state machine,
// supervision of the partner and the optional blocks.

#include <algorithm>

#include "../../datasheet/tests/hex_payloads.h"
#include "../../datasheet/tests/record_checks.h"
#include "network_fixture.h"
#include "plcsrv/server/server_network.h"
#include "basetools/tests/test_paths.h"

namespace {

const std::string kScript = SourcePath("/plcsrv/server/tests/cyclic_headers.py");
const std::string kHeaders = SourcePath("/plcsrv/server/tests/cyclic_headers.txt");

TEST(CyclicHeaderGolden, CommittedBytesAreTheScriptsOutput)
{
    std::string fresh;
    ASSERT_TRUE(pythonOutput(kScript.c_str(), &fresh));
    EXPECT_EQ(fresh, readFile(kHeaders)) << "run cyclic_headers.py > cyclic_headers.txt";
}

TEST_F(NetworkTest, GoldenHeadersBothWays)
{
    auto golden = parseHexLines(readFile(kHeaders));
    // The simulated PLC writes the PLC header of the script.
    plc.fastStop = 2;
    plc.lifesign = 7;
    plc.lengthServerClient = 200;
    plc.control = 1;
    plc.telegramNoClientServer = 0x0008;
    plc.telegramNoServerClient = 0x0011;
    const uint8_t stamp[6] = {1, 2, 3, 4, 5, 6};
    memcpy(plc.timestamp, stamp, 6);
    plc.writeHeader();
    EXPECT_EQ(std::vector<unsigned char>(plc.in, plc.in + 18), golden["PlcHeader"]);

    // The library's reply header of the script: third reply, initialized,
    // moving and enabled in operation mode 4 with commanded override 1.0.
    plc = PlcSim();
    ASSERT_TRUE(plc.initialize());
    {
        RL_DataLockScope lock;
        auto &status = sheet->statCyclic.ServerToClient.state.StatusDWord;
        status.isMoving = 1;
        status.enabled = 1;
        status.executing = 1;
        sheet->statSystemState.commandedSpeedOverride = 1.0f;
        sheet->statSystemState.actualSpeedOverride = 0.3f;
        sheet->statSystemState.operationMode = 4;
    }
    plc.cycle();
    EXPECT_EQ(std::vector<unsigned char>(plc.out, plc.out + 10), golden["RobotHeader"]);
}

TEST_F(NetworkTest, ReplyHeaderEveryCycle)
{
    memset(plc.out, 0xEE, sizeof plc.out);
    plc.lengthClientServer = 0x0100;
    const uint8_t stamp[6] = {1, 2, 3, 4, 5, 6};
    memcpy(plc.timestamp, stamp, 6);
    std::vector<int> lifesigns;
    for (int i = 0; i < 16; ++i) {
        plc.cycle();
        lifesigns.push_back(plc.replyLifesign());
    }
    const std::vector<int> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 1};
    EXPECT_EQ(lifesigns, expected);
    EXPECT_EQ(plc.replyVersion(), 0x21);
    EXPECT_EQ(plc.telegramState(), 254);
    // 01 00 on the wire is 256; the time stamp is kept as received.
    EXPECT_EQ(+sheet->statCyclic.ClientToServer.telegramLengthClientServer, 256);
    EXPECT_EQ(memcmp(&sheet->statCyclic.ClientToServer.timestampPlc, stamp, 6), 0);
    // Not initialized: a header and the footer (the data sheet starts with
    // 256-byte telegrams), no optional blocks, no acyclic data.
    EXPECT_TRUE(std::all_of(plc.out + 10, plc.out + 255, [](uint8_t b) { return b == 0xEE; }));
    EXPECT_EQ(plc.replyFooter(), 1 << 4);

    // Initialized: header and footer, the footer carrying the lifesign high.
    ASSERT_TRUE(plc.initialize());
    plc.cycle();
    EXPECT_EQ(plc.replyFooter(), plc.replyLifesign() << 4);
}

TEST_F(NetworkTest, HeartBeatLinesInCalls1002And2004)
{
    std::vector<int> callsWithLine;
    std::vector<std::string> texts;
    for (int call = 1; call <= 2004; ++call) {
        plc.cycle();
        for (const std::string &line : drainLog())
            if (line.find("heart_beat:") != std::string::npos) {
                callsWithLine.push_back(call);
                texts.push_back(line.substr(line.find("heart_beat:")));
            }
    }
    EXPECT_EQ(callsWithLine, (std::vector<int>{1002, 2004}));
    EXPECT_EQ(texts, (std::vector<std::string>{"heart_beat:0", "heart_beat:1"}));
}

TEST_F(NetworkTest, OverrideSourceByMotionAndMode)
{
    ASSERT_TRUE(plc.initialize());
    struct Row {
        bool moving;
        USInt mode;
        uint16_t expected;
    };
    const Row rows[] = {{true, 4, 10000}, {true, 5, 2500}, {false, 5, 10000}};
    for (const Row &r : rows) {
        {
            RL_DataLockScope lock;
            sheet->statCyclic.ServerToClient.state.StatusDWord.isMoving = r.moving;
            sheet->statSystemState.operationMode = r.mode;
            sheet->statSystemState.commandedSpeedOverride = 1.0f;
            sheet->statSystemState.actualSpeedOverride = 0.25f;
        }
        plc.cycle();
        EXPECT_EQ(plc.replyOverride(), r.expected) << r.moving << " " << +r.mode;
    }
    EXPECT_EQ(plc.out[8], 0x27);
    EXPECT_EQ(plc.out[9], 0x10);
}

TEST_F(NetworkTest, SuccessfulInitializationTellsTheBridge500)
{
    plc.cycle();
    EXPECT_EQ(plc.telegramState(), 254);
    EXPECT_TRUE(plc.initialize());
    EXPECT_EQ(riState(), 71);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_CHANGE_SP_OV].calls, 1);
    const UInt percent = 500;
    unsigned char expected[6] = {0, 0, 0, 0, 0, 0};
    memcpy(expected + 4, &percent, 2);
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_CHANGE_SP_OV].input, expected, 6), 0);
    // The commanded override is a fraction: 0.05 goes out as 500 (5 %).
    EXPECT_FLOAT_EQ(+sheet->statSystemState.commandedSpeedOverride, 0.05f);
    EXPECT_EQ(plc.replyOverride(), 500);
    EXPECT_EQ(std::string(sheet->statPersistentData.masterData.SRCIVersion, 8), "00010001");
}

// One step of the telegram state table: the header the PLC sends, then
// the state the next reply shows and whether this cycle wrote a reply.
struct TelStep {
    uint8_t control;
    uint8_t version;
    uint16_t lengthServerClient;
    uint8_t axesGroup;
    int expectState;  // in the reply after the cycle (or the next one if no reply)
    USInt expectRi;
    bool replyWritten;
};

struct TelRow {
    const char *name;
    bool startInitialized;
    std::vector<TelStep> steps;
};

class TelegramStateTable : public NetworkTest, public ::testing::WithParamInterface<TelRow> {};

TEST_P(TelegramStateTable, Steps)
{
    const TelRow &row = GetParam();
    plc.cycle();
    if (row.startInitialized) {
        ASSERT_TRUE(plc.initialize());
    }
    int index = 0;
    for (const TelStep &s : row.steps) {
        plc.control = s.control;
        plc.version = s.version;
        plc.lengthServerClient = s.lengthServerClient;
        plc.axesGroup = s.axesGroup;
        memset(plc.out, 0xEE, 4);
        plc.cycle();
        const bool written = plc.out[0] != 0xEE;
        EXPECT_EQ(written, s.replyWritten) << row.name << " step " << index;
        if (!written) {
            plc.control = 0;
            plc.version = 0x21;
            plc.cycle();
        }
        EXPECT_EQ(plc.telegramState(), s.expectState) << row.name << " step " << index;
        EXPECT_EQ(riState(), s.expectRi) << row.name << " step " << index;
        ++index;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, TelegramStateTable,
    ::testing::Values(
        TelRow{"ResetAt255ThenAck", true, {{3, 0x21, 256, 0, 0xA7, 0, true}, {4, 0x21, 256, 0, 254, 0, true}}},
        TelRow{"MajorVersion2", false, {{1, 0x41, 256, 0, 0xA4, 0, false}}},
        TelRow{"Length30", false, {{1, 0x21, 30, 0, 0xA3, 0, true}}},
        TelRow{"Length257", false, {{1, 0x21, 257, 0, 0xA3, 0, true}}},
        TelRow{"AxesGroup1", false, {{1, 0x21, 256, 1, 0xAA, 0, true}}},
        TelRow{"AxesGroup1BadLength", false, {{1, 0x21, 30, 1, 0xAA, 0, true}}},
        TelRow{"ResumeAt254ThenAck", false, {{2, 0x21, 256, 0, 0xA1, 0, true}, {4, 0x21, 256, 0, 254, 0, true}}},
        TelRow{"InitializeThenRiErrorAckResume",
               true,
               {{5, 0x21, 256, 0, 0xA2, 0, true}, {4, 0x21, 256, 0, 253, 0, true}, {2, 0x21, 256, 0, 255, 71, true}}}),
    [](const ::testing::TestParamInfo<TelRow> &info) { return std::string(info.param.name); });

TEST_F(NetworkTest, TelegramNumberChangedAfterInit)
{
    plc.telegramNoServerClient = 0x0004;
    ASSERT_TRUE(plc.initialize());
    plc.telegramNoServerClient = 0x0008;
    plc.cycle();
    EXPECT_EQ(plc.telegramState(), 0xA9);
    EXPECT_EQ(riState(), 0);
    const std::vector<Word> codes = alarmCodes();
    EXPECT_NE(std::find(codes.begin(), codes.end(), 0xA9), codes.end());
}

TEST_F(NetworkTest, EarlyEndKeepsThePreviousReply)
{
    ASSERT_TRUE(plc.initialize());
    plc.cycle();
    uint8_t before[256];
    memcpy(before, plc.out, sizeof before);
    plc.version = 0;  // partner loss while initialized: no reply
    plc.cycle();
    EXPECT_EQ(memcmp(before, plc.out, sizeof before), 0);
}

TEST_F(NetworkTest, StuckLifesignDisablesOnceAndReportsA8)
{
    ASSERT_TRUE(plc.initialize());
    plc.lifesignRuns = false;
    plc.cycles(25);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, 0);
    EXPECT_EQ(plc.telegramState(), 255);
    plc.cycle();
    EXPECT_EQ(+fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, 1);
    EXPECT_EQ(plc.telegramState(), 0xA8);
    EXPECT_EQ(riState(), 0);
    // Acknowledged and resumed, the stuck lifesign no longer disables: the
    // reaction stays disarmed until a server reset.
    plc.lifesignRuns = true;
    plc.control = 4;
    plc.cycle();
    EXPECT_EQ(plc.telegramState(), 253);
    ASSERT_TRUE(plc.initialize());
    plc.lifesignRuns = false;
    plc.cycles(40);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, 1);
    EXPECT_EQ(plc.telegramState(), 255);
}

TEST_F(NetworkTest, StuckLifesignWithoutDisableCallbackChangesNothing)
{
    pvl_set_robot_disable_funs(nullptr);
    ASSERT_TRUE(plc.initialize());
    plc.lifesignRuns = false;
    plc.cycles(40);
    EXPECT_EQ(plc.telegramState(), 255);
    EXPECT_EQ(riState(), 71);
}

TEST_F(NetworkTest, FirstByteZeroLosesThePartnerInTheThirdCycle)
{
    ASSERT_TRUE(plc.initialize());
    plc.version = 0;
    for (int i = 1; i <= 3; ++i) {
        memset(plc.out, 0xEE, sizeof plc.out);
        drainLog();
        plc.cycle();
        EXPECT_EQ(plc.out[3], 0xEE) << "cycle " << i;
        EXPECT_EQ(countContaining(drainLog(), "first byte of frame is zero:"), 1) << "cycle " << i;
        EXPECT_EQ(riState(), i < 3 ? 71 : 0) << "cycle " << i;
        EXPECT_EQ(+fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, i < 3 ? 0 : 1) << "cycle " << i;
    }
    EXPECT_EQ(+sheet->statCyclic.ServerToClient.telegrammState, 0xAD);
    plc.cycle();
    EXPECT_EQ(plc.telegramState(), 254);
    // A server reset re-arms the disable reaction.
    plc.version = 0x21;
    ASSERT_TRUE(plc.initialize());
    plc.lifesignRuns = false;
    plc.cycles(26);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_DISABLE_ROBOT].calls, 2);
}

TEST_F(NetworkTest, FirstByteZeroBeforeInitIsNoPartnerLoss)
{
    plc.version = 0;
    plc.cycles(5);
    EXPECT_EQ(plc.telegramState(), 254);
}

TEST_F(NetworkTest, FastStopCounterWrapsModulo16)
{
    plc.fastStop = 14;
    ASSERT_TRUE(plc.initialize());
    EXPECT_EQ(+sheet->statSystemState.fastStop, 0);
    plc.fastStop = 1;
    plc.cycle();
    EXPECT_EQ(+sheet->statSystemState.fastStop, 3);
    plc.cycle();
    EXPECT_EQ(+sheet->statSystemState.fastStop, 3);
}

TEST_F(NetworkTest, SynchronisationNeedsAnEnabledItem)
{
    ASSERT_TRUE(plc.initialize());
    {
        RL_DataLockScope lock;
        sheet->statSystemState.syncStateClient = 1;
        memset(&sheet->statSystemState.syncStateServer.InSync, 0xFF, 2);
    }
    plc.cycles(3);
    EXPECT_EQ(riState(), 71);
    {
        RL_DataLockScope lock;
        sheet->statSystemState.syncEnable.Tool = 1;
    }
    plc.cycle();
    EXPECT_EQ(riState(), 72);
    {
        RL_DataLockScope lock;
        sheet->statSystemState.syncStateServer.InSync.Tool = 0;
    }
    plc.cycle();
    EXPECT_EQ(riState(), 71);
}

TEST_F(NetworkTest, LifesignInFooterHighNibbleIsInconsistent)
{
    ASSERT_TRUE(plc.initialize());
    const Int before = sheet->statSystemState.networkLayer.inconsitentFrameCounter;
    plc.cycle();
    const Byte kept = sheet->statCyclic.ClientToServer.fastStop_lifeSign;
    plc.footer = (plc.lifesign % 15 + 1) << 4;
    plc.cycle();
    EXPECT_EQ(+sheet->statSystemState.networkLayer.inconsitentFrameCounter, before + 1);
    // The previous header stays in force.
    EXPECT_EQ(+sheet->statCyclic.ClientToServer.fastStop_lifeSign, kept);
    EXPECT_EQ(plc.telegramState(), 255);
}

}  // namespace
