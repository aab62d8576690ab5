// The PLC road through the exported cycle entry: the simulated PLC sends the
// configuration exchange, the enable and an absolute axes move in
// fragments; the library admits and runs them through their handlers
// against the fake bridge and answers in fragments that the PLC puts back
// together, with the status bits in the reply header.

#include <map>

#include "../../datasheet/tests/hex_payloads.h"
#include "../../datasheet/tests/record_checks.h"
#include "network_fixture.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/interrupt_recall.h"
#include "plcsrv/server/server_state.h"
#include "basetools/tests/test_paths.h"

namespace {

const std::string kPayloads = SourcePath("/plcsrv/server/tests/road_payloads.txt");
// Offsets of the sequence header in the two telegrams. The header takes four bytes, the number and
// then the length of the fragments, which follow directly.
const int kSeqIn = 18;
const int kSeqOut = 10;
// Flag bits: kReset goes with the first piece of a command, kComplete with the last, and kWhole is
// both for a command sent in one piece.
const uint8_t kComplete = 1, kReset = 2, kWhole = 3;
const uint8_t kParallel = 2;

// Plays the PLC side: send() packs fragments into one telegram, runs one cycle and collects the
// reply. A response appears in responses only once its last fragment has come; until then its
// bytes wait in partial, which survives from one send() to the next.
class TaskRoadTest : public NetworkTest {
protected:
    struct Frag {
        uint16_t id;
        uint8_t action;
        uint16_t plPtr;
        std::vector<uint8_t> payload;
    };
    // One new sequence with the fragments; the reply's fragments are put
    // back together per ID.
    void send(const std::vector<Frag> &frags)
    {
        // The first fragment starts behind the sequence header. With one payload of 40 bytes, at
        // goes from 22 to 70 and the length written below is 70 - 18 - 4 = 48, the fragment header
        // of 8 included.
        int at = kSeqIn + 4;
        for (const Frag &f : frags) {
            plc.putFragment(at, f.id, f.action, f.plPtr, f.payload);
            at += 8 + static_cast<int>(f.payload.size());
        }
        // The number goes up even for send({}), which carries no fragments and serves to run one
        // more cycle and fetch replies.
        plc.putSeqHeader(kSeqIn, ++seq, static_cast<uint16_t>(at - kSeqIn - 4));
        plc.cycle();
        ASSERT_EQ(PlcSim::get16(plc.out + kSeqOut), seq);
        const int length = PlcSim::get16(plc.out + kSeqOut + 2);
        // Stops when no whole fragment header fits in the remaining length, or at ID 0.
        for (int pos = 0; pos + 8 <= length;) {
            const uint8_t *f = plc.out + kSeqOut + 4 + pos;
            const uint16_t id = PlcSim::get16(f);
            const uint16_t plPtr = PlcSim::get16(f + 4);
            const uint16_t plLen = PlcSim::get16(f + 6);
            if (id == 0)
                break;
            // Grown to the end of this fragment only, so a piece with a higher plPtr extends what
            // is already there.
            std::vector<uint8_t> &r = partial[id];
            if (r.size() < static_cast<size_t>(plPtr + plLen))
                r.resize(plPtr + plLen);
            memcpy(r.data() + plPtr, f + 8, plLen);
            // The copy has to come before the erase, since r refers into partial and is gone
            // afterwards.
            if (f[3] & kComplete)
                responses[id] = r, partial.erase(id);
            pos += 8 + plLen;
        }
    }
    // The road payload with its header's execution mode.
    std::vector<uint8_t> payload(const std::map<std::string, std::vector<unsigned char>> &all, const char *name,
                                 uint8_t mode)
    {
        // Byte 2 of the payload is the execution mode in the command header. at() throws for a
        // name that the payload file does not hold.
        std::vector<uint8_t> p = all.at(name);
        p[2] = mode;
        return p;
    }

    LRob_typeServerACREntry &entry(int id) { return sheet->statAcr.acrEntries[id]; }
    // An initialized link with the configuration exchanged.
    void startConfigured()
    {
        const auto payloads = parseHexLines(readFile(kPayloads));
        plc.control = 1;
        ASSERT_TRUE(plc.initialize());
        // Uses up ID 1, so tests that start here number their commands from 2. A failed ASSERT in
        // this helper leaves only the helper, not the test.
        send({{1, kWhole, 0, payload(payloads, "ExchangeConfiguration", kParallel)}});
        ASSERT_TRUE(sheet->statSystemState.mandatoryCMDs.exchangeConfig);
    }

    uint16_t seq = 0;
    std::map<uint16_t, std::vector<uint8_t>> partial, responses;
};

TEST_F(TaskRoadTest, ConfigureEnableAndMoveInFragments)
{
    const auto payloads = parseHexLines(readFile(kPayloads));
    // The move below names tool 1 and leaves its frame number at 0, so these two records are
    // marked available.
    sheet->statPersistentData.tools[1].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    plc.control = 1;
    ASSERT_TRUE(plc.initialize());

    send({{1, kWhole, 0, payload(payloads, "ExchangeConfiguration", kParallel)}});
    EXPECT_EQ(entry(1).state, RL_SERVER_STATE_CMD_ACTIVE);
    EXPECT_TRUE(sheet->statSystemState.mandatoryCMDs.exchangeConfig);

    // The bridge completes the enable from inside its callback.
    fakeBridgeSlots[SLOT_ENABLE_ROBOT].hook = [] { pvl_set_ra_state(209); };
    send({{2, kWhole, 0, payload(payloads, "EnableRobot", kParallel)}});
    EXPECT_EQ(sheet->statSystemState.state.rcPowerState, RL_SERVER_STATE_RA_POWER_ENABLED);
    EXPECT_TRUE(plc.statusBytes()[0] & 0x80) << "enabled bit";

    // The move in two pieces over two sequences.
    LRob_typeServerCmdMoveAxesAbs move = zeroRecord<LRob_typeServerCmdMoveAxesAbs>();
    move.Header.Type = 2101;
    // The high nibble is the parameter sequence, 3 here, which the response must return in the
    // high nibble of its first byte.
    move.Header.ParSeq_Priority = 0x30;
    move.DynamicParameter.VelocityRate = 5000;
    move.DynamicParameter.AccelerationRate = 10000;
    move.DynamicParameter.DecelerationRate = 10000;
    move.DynamicParameter.JerkRate = 65535;
    move.ToolNo = 1;
    move.Joint.J1 = 10.0f;
    move.Joint.J3 = -20.0f;
    move.Joint.J6 = 90.0f;
    std::vector<uint8_t> wire = wirePayload(move);
    // Brings the telegram to the full record size of 80 bytes, so the cut at 40 gives two equal
    // pieces.
    wire.resize(sizeof move);
    send({{3, kReset, 0, std::vector<uint8_t>(wire.begin(), wire.begin() + 40)}});
    // Without the complete flag the entry stays EMPTY and the bridge is not called.
    EXPECT_EQ(entry(3).state, RL_SERVER_STATE_CMD_EMPTY);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls, 0);
    send({{3, kComplete, 40, std::vector<uint8_t>(wire.begin() + 40, wire.end())}});
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls, 1);
    // The bridge gets the record as it lies in memory, not in telegram order, so it compares equal
    // to move itself. The command ID travels in byte 255 of the input, behind the record.
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].input, &move, sizeof move), 0);
    EXPECT_EQ(sizeof move, 80u);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].input[255], 3);
    send({});
    EXPECT_EQ(entry(3).state, RL_SERVER_STATE_CMD_ACTIVE);
    EXPECT_EQ(Int(sheet->statSystemState.taskManager.sequencing.sequence.activeCMD[0]), 3);
    EXPECT_TRUE(plc.statusBytes()[1] & 0x01) << "executing bit";

    // Lets the fake robot report the motion of command 3 as done; the next cycle turns that into
    // the final response.
    pvl_set_robot_motion_state_1(3, LRob_typeServerMotionStateDone, 0, 10000);
    robot->currentPos.Joint.Joint.J1 = 10.0f;
    send({});
    ASSERT_EQ(responses.count(3), 1u);
    EXPECT_EQ(responses[3][0] & 0x0F, RL_SERVER_STATE_CMD_DONE);
    EXPECT_EQ(responses[3][0] >> 4, 3) << "parameter sequence echoed";
    EXPECT_FLOAT_EQ(sheet->statOptionalCyclic.ServerToClient.ReceiveJointPos.Data.Joint.J1, 10.0f);
    // Status word: constant velocity, operation mode 4, primary position.
    EXPECT_TRUE(plc.statusBytes()[2] & 0x02);
    EXPECT_TRUE(plc.statusBytes()[1] & 0x10);
    EXPECT_TRUE(plc.statusBytes()[0] & 0x04);
    // The response is out: the final command's ID is free again.
    send({});
    EXPECT_EQ(entry(3).state, RL_SERVER_STATE_CMD_EMPTY);
}

// An IO or test command in parallel mode, in telegram order at its size.
template <typename T>
std::vector<uint8_t> parallelWire(T cmd)
{
    // cmd is a copy, so the caller's record keeps its old mode. A test that compares the bridge
    // input with its own record must set the mode there too.
    cmd.Header.Reserved_ExecutionMode = kParallel;
    std::vector<uint8_t> w = wirePayload(cmd);
    w.resize(sizeof cmd);
    return w;
}

TEST_F(TaskRoadTest, WriteThenReadDigitalOutputs)
{
    startConfigured();
    auto write = zeroRecord<LRob_typeServerCmdWriteDigitalOutputs>();
    write.Header.Type = 6104;
    write.Index[0] = 7;
    write.EnableOutput[0] = 1;
    write.Values[0] = 1;
    send({{2, kWhole, 0, parallelWire(write)}});
    send({});
    const FakeBridgeSlot &slot = fakeBridgeSlots[SLOT_WRITE_DIGITAL_OUTPUT];
    ASSERT_EQ(slot.calls, 1);
    write.Header.Reserved_ExecutionMode = kParallel;
    EXPECT_EQ(memcmp(slot.input, &write, sizeof write), 0);
    EXPECT_EQ(sizeof write, 27u);
    EXPECT_EQ(slot.input[255], 2);
    ASSERT_EQ(responses.count(2), 1u);
    EXPECT_EQ(responses[2][0] & 0x0F, RL_SERVER_STATE_CMD_DONE);

    pvl_set_read_digital_output(nullptr);
    auto read = zeroRecord<LRob_typeServerCmdReadDigitalOutputs>();
    read.Header.Type = 6101;
    // Output 7 is asked for in the second place. The values start at byte 8 of the response, so
    // byte 8 belongs to the unused Index[0] and stays 0, while byte 9 shows the 1 written before.
    read.Index[1] = 7;
    send({{3, kWhole, 0, parallelWire(read)}});
    send({});
    ASSERT_EQ(responses.count(3), 1u);
    ASSERT_GE(responses[3].size(), 13u);
    EXPECT_EQ(responses[3][0] & 0x0F, RL_SERVER_STATE_CMD_DONE);
    EXPECT_EQ(responses[3][8], 0);
    EXPECT_EQ(responses[3][9], 1);
}

TEST_F(TaskRoadTest, FragmentTestSentInFragmentsComesBackWhole)
{
    startConfigured();
    auto cmd = zeroRecord<LRob_typeServerCmdTestFragmentierung>();
    cmd.Header.Type = 5555;
    // Falling values from 200 to 10, all different, so a lost, shifted or repeated piece around
    // the cut at byte 100 shows in the comparison.
    for (int i = 0; i < 191; ++i)
        cmd.Data[i] = static_cast<USInt>(200 - i);
    const std::vector<uint8_t> w = parallelWire(cmd);
    send({{4, kReset, 0, std::vector<uint8_t>(w.begin(), w.begin() + 100)}});
    send({{4, kComplete, 100, std::vector<uint8_t>(w.begin() + 100, w.end())}});
    // Gives the response up to three more cycles to come back complete and stops as soon as it
    // has.
    for (int i = 0; i < 3 && responses.count(4) == 0; ++i)
        send({});
    ASSERT_EQ(responses.count(4), 1u);
    // The transport sends the whole response buffer; the echo is its start.
    ASSERT_GE(responses[4].size(), 195u);
    EXPECT_EQ(responses[4][0] & 0x0F, RL_SERVER_STATE_CMD_DONE);
    EXPECT_EQ(memcmp(responses[4].data() + 4, cmd.Data, 191), 0);
}


TEST_F(TaskRoadTest, GroupContinueAfterAnInterruptSendsTheStoredMoveOnceMore)
{
    const auto payloads = parseHexLines(readFile(kPayloads));
    sheet->statPersistentData.tools[1].isAvailable = 1;
    sheet->statPersistentData.frames[0].isAvailable = 1;
    startConfigured();
    fakeBridgeSlots[SLOT_ENABLE_ROBOT].hook = [] { pvl_set_ra_state(209); };
    send({{2, kWhole, 0, payload(payloads, "EnableRobot", kParallel)}});
    ASSERT_EQ(sheet->statSystemState.state.rcPowerState, RL_SERVER_STATE_RA_POWER_ENABLED);
    // Mode 0 puts the move in the primary sequence, unlike the parallel commands around it.
    send({{3, kWhole, 0, payload(payloads, "MoveLinAbs", 0)}});
    send({});
    const FakeBridgeSlot &linear = fakeBridgeSlots[SLOT_MOVE_LINEAR_ABS];
    ASSERT_EQ(linear.calls, 1);
    // A copy is needed because the second call writes into the same slot buffer that linear refers
    // to.
    const std::vector<uint8_t> first(linear.input, linear.input + 256);
    // The bridge has taken the interrupt: the move waits, interrupted, and
    // no longer counts as handed over (as its interrupted call leaves it).
    sheet->statSystemState.state.rcSequenceState = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
    entry(3).state = RL_SERVER_STATE_CMD_INTERRUPTED;
    RL_Server_set_iscallback(3, 0);
    auto resume = zeroRecord<LRob_typeServerCmdGroupContinue>();
    resume.Header.Type = 2001;
    send({{4, kWhole, 0, parallelWire(resume)}});
    send({});
    EXPECT_EQ(fakeBridgeSlots[SLOT_GROUP_CONTINUE].calls, 1);
    EXPECT_EQ(linear.calls, 2);
    // All 256 bytes must match, so the stored move goes out with the same command ID as the first
    // time.
    EXPECT_EQ(memcmp(linear.input, first.data(), 256), 0);
    // One further cycle shows that the resend happens once and is not repeated while the move is
    // running.
    send({});
    EXPECT_EQ(linear.calls, 2);
}

}  // namespace
