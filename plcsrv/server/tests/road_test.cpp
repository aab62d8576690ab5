// The PLC road inside the library: payloads packed by an independent
// reference (road_payloads.py) run through the dispatcher against the fake
// bridge, from the configuration exchange to a finished absolute move.

#include "../../datasheet/tests/hex_payloads.h"
#include "../../datasheet/tests/record_checks.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv_interface.h"
#include "server_fixture.h"
#include "basetools/tests/test_paths.h"

namespace {

// Plays a client's session from start to end with payload bytes that a separate script packed, so
// that packing and unpacking are not checked against themselves. The text file holds the script's
// output, and one test runs the script again to keep the two equal. The other sends the commands
// in the order a client needs: configuration, enable, move, then messages. Its steps build on each
// other through the shared sheet, each command with an index of its own.
const std::string kScript = SourcePath("/plcsrv/server/tests/road_payloads.py");
const std::string kPayloads = SourcePath("/plcsrv/server/tests/road_payloads.txt");

// Gives the expected record independently of the dispatcher: raw bytes copied, then byte order
// swapped. The wire data must hold at least sizeof(T) bytes, as the length is not checked.
template <typename T>
T hostRecord(const std::vector<Byte> &wire)
{
    T w;
    memcpy(static_cast<void *>(&w), wire.data(), sizeof w);
    return ex_big_little_endian(&w);
}

class PlcRoadTest : public ServerTest {
protected:
    void SetUp() override
    {
        ServerTest::SetUp();
        payloads = parseHexLines(readFile(kPayloads));
        ASSERT_EQ(payloads.size(), 6u);
        // The move's tool and frame must be available, or it would be refused before it reaches
        // the bridge.
        sheet->statPersistentData.tools[1].isAvailable = 1;
        sheet->statPersistentData.frames[0].isAvailable = 1;
    }
    // Pads a copy with zeros to the 221 bytes handed to the dispatcher, while the map keeps the
    // packed length. A misspelt name does not fail here: the map adds an empty entry and the
    // result is all zeros.
    std::vector<Byte> payload(const char *name)
    {
        std::vector<Byte> p = payloads[name];
        p.resize(221, 0);
        return p;
    }
    std::map<std::string, std::vector<unsigned char>> payloads;
};

TEST_F(PlcRoadTest, CommittedPayloadsAreTheScriptsOutput)
{
    std::string fresh;
    ASSERT_TRUE(pythonOutput(kScript.c_str(), &fresh));
    EXPECT_EQ(fresh, readFile(kPayloads)) << "run road_payloads.py > road_payloads.txt";
}

TEST_F(PlcRoadTest, ExchangeEnableMoveAndMessages)
{
    // Configuration exchange, kept running by its Enable bit.
    EXPECT_FALSE(run(9000, payload("ExchangeConfiguration"), validation(), 1).error);
    Outcome o = run(9000, payload("ExchangeConfiguration"), first(), 1);
    EXPECT_FALSE(o.error);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(o.rspLength, 28u);
    EXPECT_EQ(+sheet->statPersistentData.generalConfiguration.LifeSignTimeOut, 2000);
    EXPECT_EQ(sheet->statSystemState.syncStateClient, 1);
    EXPECT_EQ(fakeBridgeSlots[SLOT_EXCHANGE_CONFIGURE].input[255], 1);
    // The task manager's mark that the mandatory command has run.
    sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;

    // Enable: the bridge completes it from inside its callback.
    fakeBridgeSlots[SLOT_ENABLE_ROBOT].hook = [] { pvl_set_ra_state(209); };
    EXPECT_FALSE(run(1000, payload("EnableRobot"), validation(), 2).error);
    o = run(1000, payload("EnableRobot"), first(), 2);
    EXPECT_FALSE(o.error);
    EXPECT_TRUE(o.active);
    const LRob_typeServerCmdEnableRobot enable = hostRecord<LRob_typeServerCmdEnableRobot>(payloads["EnableRobot"]);
    // The command fills the first 8 bytes of the input, the rest up to 254 must be zero, and byte
    // 255 carries the index 2.
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_ENABLE_ROBOT].input, &enable, 8), 0);
    for (int i = 8; i < 255; ++i)
        ASSERT_EQ(fakeBridgeSlots[SLOT_ENABLE_ROBOT].input[i], 0) << i;
    EXPECT_EQ(fakeBridgeSlots[SLOT_ENABLE_ROBOT].input[255], 2);
    EXPECT_EQ(sheet->statSystemState.state.rcPowerState, 2);
    EXPECT_TRUE(hostResponse<LRob_typeServerRspEnableRobot>(o.rsp).Enabled);

    // The absolute move, handed to the bridge and ended by its feedback.
    EXPECT_FALSE(run(2103, payload("MoveLinAbs"), validation(), 3).error);
    o = run(2103, payload("MoveLinAbs"), first(), 3);
    EXPECT_FALSE(o.error);
    EXPECT_TRUE(o.active);
    const LRob_typeServerCmdMoveLinAbs move = hostRecord<LRob_typeServerCmdMoveLinAbs>(payloads["MoveLinAbs"]);
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].input, &move, 92), 0);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS].input[255], 3);
    EXPECT_FLOAT_EQ(planner->motionParameter.velocity, 0.5f);
    // Index 3 ties the feedback to the move. The reported 2500 is answered as Progress while the
    // command stays active.
    pvl_set_robot_motion_state_1(3, LRob_typeServerMotionStateMove, 0, 2500);
    o = run(2103, payload("MoveLinAbs"), later(), 3);
    EXPECT_TRUE(o.active);
    EXPECT_EQ(hostResponse<LRob_typeServerRspMoveLinAbs>(o.rsp).Progress, 2500);
    pvl_set_robot_motion_state_1(3, LRob_typeServerMotionStateDone, 0, 10000);
    o = run(2103, payload("MoveLinAbs"), later(), 3);
    EXPECT_TRUE(o.done);
    EXPECT_FALSE(o.active || o.error);
    // The reference here is packed by the script and compared byte for byte, header and length
    // included.
    const std::vector<Byte> &expected = payloads["MoveLinAbsDoneResponse"];
    ASSERT_EQ(o.rspLength, expected.size());
    EXPECT_EQ(std::vector<Byte>(o.rsp, o.rsp + o.rspLength), expected);

    // A warning of the bridge read, acknowledged and cleared.
    pvl_report_warning(3, 0x7C01, "belt slow");
    o = run(9001, payload("ReadMessages"), first(), 4);
    LRob_typeServerRspReadMessages messages = hostResponse<LRob_typeServerRspReadMessages>(o.rsp);
    ASSERT_GE(messages.MsgID, 1);
    EXPECT_EQ(messages.Message.ErrorWarnCode, 0x7C01u);
    EXPECT_EQ(std::string(messages.Message.Text), "belt slow");
    EXPECT_EQ(messages.NumberOfActiveWarnings, 1);
    std::vector<Byte> acknowledge = payload("ReadMessages");
    // Byte 4 of the read command takes the number of the message to acknowledge. With the only
    // message acknowledged, the next answer has MsgID 0.
    acknowledge[4] = messages.MsgID;
    o = run(9001, acknowledge, later(), 4);
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadMessages>(o.rsp).MsgID, 0);
    // Acknowledging only takes the message off the reading list. The count of active warnings is
    // checked again after this reset, which also reaches the bridge once.
    o = run(1001, payload("ResetMessages"), first(), 5);
    EXPECT_TRUE(o.done);
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_RESET].calls, 1);
    o = run(9001, payload("ReadMessages"), later(), 4);
    EXPECT_EQ(hostResponse<LRob_typeServerRspReadMessages>(o.rsp).NumberOfActiveWarnings, 0);
}

}  // namespace
