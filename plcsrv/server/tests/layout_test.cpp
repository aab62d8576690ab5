// Telegram layout from the telegram numbers and lengths, and the optional
// cyclic blocks exchanged by the cycle.

#include <algorithm>

#include "network_fixture.h"
#include "plcsrv/server/telegram_layout.h"

namespace {

// Rows with a result other than 0 carry zeros in the remaining columns. They are placeholders, as
// the test stops after the result.
struct LayoutRow {
    const char *name;
    // The numbers are bit sets that choose the optional blocks and the second sequence; the
    // lengths are whole telegrams in bytes.
    uint16_t numberCS, numberSC, lengthCS, lengthSC;
    USInt result;
    // Server-to-client acyclic pointer and length, first and second slot
    // (pointer, length); -1 = not checked.
    int scAcyclicPointer, scAcyclicLength, seq0Pointer, seq0Length, seq1Pointer, seq1Length;
    int csAcyclicPointer, csAcyclicLength;
};

class LayoutTable : public NetworkTest, public ::testing::WithParamInterface<LayoutRow> {};

TEST_P(LayoutTable, Computes)
{
    const LayoutRow &r = GetParam();
    LRob_typeServerAxesGroupCyclic cyclic;
    // The cast to void pointer states that the raw clearing of a class type is intended.
    memset(static_cast<void *>(&cyclic), 0, sizeof cyclic);
    // RL_ServerInit takes the telegram numbers from this record, but the lengths as arguments.
    cyclic.ClientToServer.telegrammNoClientServer = r.numberCS;
    cyclic.ClientToServer.telegrammNoServerClient = r.numberSC;
    LRob_typeServerTelegramData layout;
    memset(static_cast<void *>(&layout), 0, sizeof layout);
    LRob_typeServerInitDataState init;
    memset(static_cast<void *>(&init), 0, sizeof init);
    EXPECT_EQ(RL_ServerInit(r.lengthCS, r.lengthSC, &layout, &init, &cyclic, &sheet->statOptionalCyclic), r.result);
    if (r.result != 0)
        return;
    const auto &sc = layout.ServerClient.Acyclic;
    const auto &cs = layout.ClientServer.Acyclic;
    EXPECT_EQ(+sc.Pointer, r.scAcyclicPointer);
    EXPECT_EQ(+sc.Length, r.scAcyclicLength);
    EXPECT_EQ(+sc.SEQ[0].Pointer, r.seq0Pointer);
    EXPECT_EQ(+sc.SEQ[0].Length, r.seq0Length);
    EXPECT_EQ(+sc.SEQ[0].HeaderLength, 4);
    // A row with one sequence has -1 here, and its second slot is left unchecked.
    if (r.seq1Pointer >= 0) {
        EXPECT_EQ(+sc.SEQ[1].Pointer, r.seq1Pointer);
        EXPECT_EQ(+sc.SEQ[1].Length, r.seq1Length);
    }
    EXPECT_EQ(+cs.Pointer, r.csAcyclicPointer);
    EXPECT_EQ(+cs.Length, r.csAcyclicLength);
}

// Acyclic data starts at byte 10 from the server and at 18 from the client, moved back by the
// optional blocks, and the last byte is not part of it: 256 - 10 - 1 = 245, with joint current 256
// - 34 - 1 = 221. Two sequences share the space and the second takes an odd byte: 64 - 10 - 1 = 53
// gives 26 at 10 and 27 at 36. A sequence needs at least 4 bytes, so 39 - 34 - 1 = 4 passes and 38
// fails. Bit 0x0100 in just one of the numbers gives 0xAB.
INSTANTIATE_TEST_SUITE_P(
    Rows, LayoutTable,
    ::testing::Values(
        LayoutRow{"NoBlocks", 0, 0, 256, 256, 0, 10, 245, 10, 245, -1, -1, 18, 237},
        LayoutRow{"TwoSequences64", 0x0100, 0x0100, 256, 64, 0, 10, 53, 10, 26, 36, 27, 18, 237},
        LayoutRow{"TwoSequencesOneWay", 0x0100, 0, 256, 256, 0xAB, 0, 0, 0, 0, 0, 0, 0, 0},
        LayoutRow{"BlocksTooLong", 0, 0x1E1F, 256, 100, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0},
        // Force block (client bit 3, 24 bytes); bit 4 selects nothing.
        LayoutRow{"ClientForce", 0x0008, 0, 256, 256, 0, 10, 245, 10, 245, -1, -1, 42, 213},
        LayoutRow{"ClientBit4", 0x0010, 0, 256, 256, 0, 10, 245, 10, 245, -1, -1, 18, 237},
        // Joint current (robot bit 4, 24 bytes); bit 5 selects nothing.
        LayoutRow{"RobotJointCurrent", 0, 0x0010, 256, 256, 0, 34, 221, 34, 221, -1, -1, 18, 237},
        LayoutRow{"RobotBit5", 0, 0x0020, 256, 256, 0, 10, 245, 10, 245, -1, -1, 18, 237},
        // Robot Cartesian block: 40 bytes out, the 2-byte request in.
        LayoutRow{"CartesianRequest", 0, 0x0002, 256, 256, 0, 50, 205, 50, 205, -1, -1, 20, 235},
        // A slot shorter than its 4-byte sequence header is refused.
        LayoutRow{"OneSequence3Bytes", 0, 0x0010, 256, 38, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0},
        LayoutRow{"OneSequence4Bytes", 0, 0x0010, 256, 39, 0, 34, 4, 34, 4, -1, -1, 18, 237},
        LayoutRow{"TwoSequences7Bytes", 0x0100, 0x0110, 256, 42, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0},
        LayoutRow{"TwoSequences8Bytes", 0x0100, 0x0110, 256, 43, 0, 34, 8, 34, 4, 38, 4, 18, 237},
        LayoutRow{"ClientTwoSequences7Bytes", 0x0108, 0x0100, 50, 256, 0xA6, 0, 0, 0, 0, 0, 0, 0, 0}),
    [](const ::testing::TestParamInfo<LayoutRow> &info) { return std::string(info.param.name); });

TEST_F(NetworkTest, OptionalBlocksTravelBigEndian)
{
    // The numbers have to be set before initialize(), since they fix the layout.
    plc.telegramNoClientServer = 0x0008;  // force in
    plc.telegramNoServerClient = 0x0008;  // force out
    ASSERT_TRUE(plc.initialize());
    LRob_typeServerAxesGroupOptionalCyclic blocks;
    // Read first and written back whole, so the blocks this test doesn't touch keep their values.
    pvl_get_optional_cyclic_parameter(&blocks);
    blocks.ServerToClient.ReceiveForce_V2.Data.X = 1.0f;
    blocks.ServerToClient.ReceiveForce_V2.Data.RZ = -2.5f;
    pvl_set_optional_cyclic_parameter(&blocks);
    // Byte 18 is where the first optional block from the client begins. Six reals of 4 bytes make
    // up its 24 bytes, and RZ is the last.
    plc.putReals(18, {1.0f, 0, 0, 0, 0, 3.5f});
    plc.cycle();
    const uint8_t one[4] = {0x3F, 0x80, 0x00, 0x00};
    EXPECT_EQ(memcmp(plc.out + 10, one, 4), 0);
    // RZ is the sixth real of the block: 10 + 5 * 4 = 30.
    EXPECT_FLOAT_EQ(PlcSim::getReal(plc.out + 30), -2.5f);
    EXPECT_FLOAT_EQ(+sheet->statOptionalCyclic.ClientToServer.SendForce_V2.Data.X, 1.0f);
    EXPECT_FLOAT_EQ(+sheet->statOptionalCyclic.ClientToServer.SendForce_V2.Data.RZ, 3.5f);
}

TEST_F(NetworkTest, CartesianBlockFromTheCallbackAfterExchangeConfiguration)
{
    plc.telegramNoServerClient = 0x0002;
    ASSERT_TRUE(plc.initialize());
    plc.putBytes(18, {3, 4});  // tool 3, frame 4 requested
    LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data record;
    memset(static_cast<void *>(&record), 0, sizeof record);
    record.Position.X = 100.0f;
    record.CoordinateSystem.ToolNo = 3;
    record.CurrentCoordinateSystem.FrameNo = 4;
    // The record is ready in the slot from the start, so the zeros of the first cycle are not due
    // to an empty reply.
    memcpy(fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].output, &record, sizeof record);

    // A fill other than 0 proves that the cycle wrote the zeros and didn't just skip the block.
    memset(plc.out, 0xEE, sizeof plc.out);
    plc.cycle();
    EXPECT_TRUE(std::all_of(plc.out + 10, plc.out + 50, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(+fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].calls, 0);

    {
        // Held for this one assignment and released at the closing brace, before the next cycle
        // runs.
        RL_DataLockScope lock;
        sheet->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    }
    plc.cycle();
    EXPECT_EQ(+fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].calls, 1);
    // The two request bytes reach the bridge in their order in the telegram, tool before frame.
    EXPECT_EQ(+fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].input[0], 3);
    EXPECT_EQ(+fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].input[1], 4);
    EXPECT_FLOAT_EQ(PlcSim::getReal(plc.out + 10), 100.0f);
    // Offsets inside the 40-byte block. Byte 34 is the tool of CoordinateSystem and byte 37 the
    // frame of CurrentCoordinateSystem, so the two systems are checked as separate fields.
    EXPECT_EQ(plc.out[10 + 34], 3);
    EXPECT_EQ(plc.out[10 + 37], 4);

    // The slot still holds the good record. A failed call must blank the block instead of sending
    // that record or the values of the cycle before.
    fakeBridgeSlots[SLOT_READ_POSITION_CYCLIC].result = 0x1001;
    plc.cycle();
    EXPECT_TRUE(std::all_of(plc.out + 10, plc.out + 50, [](uint8_t b) { return b == 0; }));
}

}  // namespace
