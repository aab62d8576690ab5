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
#include "plcsrv/server/server_state.h"

namespace {

const char *kPayloads = ROBOT_SOURCE_DIR "/plcsrv/server/tests/road_payloads.txt";
const int kSeqIn = 18;
const int kSeqOut = 10;
const uint8_t kComplete = 1, kReset = 2, kWhole = 3;
const uint8_t kParallel = 2;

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
        int at = kSeqIn + 4;
        for (const Frag &f : frags) {
            plc.putFragment(at, f.id, f.action, f.plPtr, f.payload);
            at += 8 + static_cast<int>(f.payload.size());
        }
        plc.putSeqHeader(kSeqIn, ++seq, static_cast<uint16_t>(at - kSeqIn - 4));
        plc.cycle();
        ASSERT_EQ(PlcSim::get16(plc.out + kSeqOut), seq);
        const int length = PlcSim::get16(plc.out + kSeqOut + 2);
        for (int pos = 0; pos + 8 <= length;) {
            const uint8_t *f = plc.out + kSeqOut + 4 + pos;
            const uint16_t id = PlcSim::get16(f);
            const uint16_t plPtr = PlcSim::get16(f + 4);
            const uint16_t plLen = PlcSim::get16(f + 6);
            if (id == 0)
                break;
            std::vector<uint8_t> &r = partial[id];
            if (r.size() < static_cast<size_t>(plPtr + plLen))
                r.resize(plPtr + plLen);
            memcpy(r.data() + plPtr, f + 8, plLen);
            if (f[3] & kComplete)
                responses[id] = r, partial.erase(id);
            pos += 8 + plLen;
        }
    }
    // The road payload with its header's execution mode.
    std::vector<uint8_t> payload(const std::map<std::string, std::vector<unsigned char>> &all, const char *name,
                                 uint8_t mode)
    {
        std::vector<uint8_t> p = all.at(name);
        p[2] = mode;
        return p;
    }

    LRob_typeServerACREntry &entry(int id) { return sheet->statAcr.acrEntries[id]; }

    uint16_t seq = 0;
    std::map<uint16_t, std::vector<uint8_t>> partial, responses;
};

TEST_F(TaskRoadTest, ConfigureEnableAndMoveInFragments)
{
    const auto payloads = parseHexLines(readFile(kPayloads));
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
    wire.resize(sizeof move);
    send({{3, kReset, 0, std::vector<uint8_t>(wire.begin(), wire.begin() + 40)}});
    EXPECT_EQ(entry(3).state, RL_SERVER_STATE_CMD_EMPTY);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls, 0);
    send({{3, kComplete, 40, std::vector<uint8_t>(wire.begin() + 40, wire.end())}});
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].calls, 1);
    EXPECT_EQ(memcmp(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].input, &move, sizeof move), 0);
    EXPECT_EQ(sizeof move, 80u);
    EXPECT_EQ(fakeBridgeSlots[SLOT_MOVE_AXES_ABS].input[255], 3);
    send({});
    EXPECT_EQ(entry(3).state, RL_SERVER_STATE_CMD_ACTIVE);
    EXPECT_EQ(Int(sheet->statSystemState.taskManager.sequencing.sequence.activeCMD[0]), 3);
    EXPECT_TRUE(plc.statusBytes()[1] & 0x01) << "executing bit";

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

}  // namespace
