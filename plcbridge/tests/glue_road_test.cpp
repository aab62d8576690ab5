// The PLC road through the whole bridge in one process: a simulated PLC on
// the library's cycle entry, the bridge's callbacks and executors, the
// command table's sender, and the test as the controller on the two links
// (frames read from the command link, replies and states handed in).

#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>

#include "glue_world.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/tests/hex_payloads.h"
#include "plcsrv/server/tests/plc_sim.h"
#include "basetools/tests/test_paths.h"

using namespace plcbridge;

namespace {

const std::string kPayloads = SourcePath("/plcsrv/server/tests/road_payloads.txt");
const int kSeqIn = 18;
const int kSeqOut = 10;
const uint8_t kComplete = 1, kWhole = 3;
const uint8_t kParallel = 2;
const int kDone = 10, kActive = 4;

class Road : public GlueWorld {
protected:
    void SetUp() override
    {
        GlueWorld::SetUp();
        std::ifstream in(kPayloads);
        std::stringstream s;
        s << in.rdbuf();
        payloads_ = parseHexLines(s.str());
        // The controller in remote control, disabled, before the bridge's
        // glue starts.
        state_.remote_ctrl_state.robot_ctrl_mode = 1;
        state_.rbtEnableState = 0;
        state_.motionCount = 3;
        handleState();
        mox_init_functions();
        sent();
        clearReports();
    }

    // One new sequence with whole fragments (id, payload); the reply's
    // fragments are put back together per id.
    void send(const std::vector<std::pair<uint16_t, std::vector<uint8_t>>> &frags)
    {
        int at = kSeqIn + 4;
        for (const auto &f : frags) {
            plc.putFragment(at, f.first, action, 0, f.second);
            at += 8 + static_cast<int>(f.second.size());
        }
        plc.putSeqHeader(kSeqIn, ++seq, static_cast<uint16_t>(at - kSeqIn - 4));
        plc.cycle();
        ASSERT_EQ(PlcSim::get16(plc.out + kSeqOut), seq);
        plc.collectFragments(kSeqOut, &partial, &responses);
    }
    std::vector<uint8_t> payload(const char *name, uint8_t mode)
    {
        std::vector<uint8_t> p = payloads_.at(name);
        p[2] = mode;
        return p;
    }
    template <typename T>
    static std::vector<uint8_t> wire(const T &cmd)
    {
        const T w = ex_big_little_endian(&cmd);
        std::vector<uint8_t> bytes(sizeof w);
        memcpy(bytes.data(), &w, sizeof w);
        return bytes;
    }
    // One pass of the 10 ms sender.
    static void senderPass()
    {
        table()->update_cmdinfo();
        table()->update_cmd_calling();
    }
    int acrState(int id)
    {
        LRob_typeServerACR acr;
        pvl_get_acr_info(&acr);
        return acr.acrEntries[id].state;
    }
    // Configuration exchanged and the robot enabled, as the controller
    // confirms it in its state.
    void startEnabled()
    {
        plc.control = 1;
        ASSERT_TRUE(plc.initialize());
        send({{1, payload("ExchangeConfiguration", kParallel)}});
        std::vector<uint8_t> enable = payload("EnableRobot", kParallel);
        enable[5] = 0;  // no step mode
        send({{2, enable}});
        std::vector<std::string> texts = sentTexts();
        EXPECT_NE(std::find(texts.begin(), texts.end(), "RobotEnable(1)"), texts.end());
        state_.rbtEnableState = 1;
        handleState();
        send({});
        LRob_typeSystemState s;
        pvl_get_system_state(&s);
        ASSERT_EQ(+s.state.rcPowerState, 2) << "enabled";
        sent();
        clearReports();
    }

    PlcSim plc;
    // Fragment action: a new command (complete and reset), or complete
    // alone to update the running command of a busy slot.
    uint8_t action = kWhole;
    uint16_t seq = 0;
    std::map<uint16_t, std::vector<uint8_t>> partial, responses;
    std::map<std::string, std::vector<unsigned char>> payloads_;
};

LRob_typeServerCmdMoveAxesAbs AxesMove()
{
    const Real joints[6] = {10.0f, 0, -20.0f, 0, 0, 90.0f};
    return AxesMoveRecord(joints, 5000, 5000);
}

TEST_F(Road, AxesMoveGoesOutWhenActiveAndTheControllersCountEndsItDone)
{
    startEnabled();
    send({{3, wire(AxesMove())}});
    EXPECT_EQ(+table()->get_data(3).cmdtyp, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS);
    send({});
    ASSERT_EQ(acrState(3), kActive);

    senderPass();
    std::vector<SentFrame> frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text.rfind("MoveAxes(", 0), 0u) << frames[0].text;
    EXPECT_NE(frames[0].text.find("10.000000"), std::string::npos) << frames[0].text;
    senderPass();
    EXPECT_TRUE(sent().empty()) << "sent once";

    // The controller accepts, moves and counts the motion done.
    reply(frames[0].head, frames[0].id, "1");
    state_.motion_done = 1;
    handleState();
    state_.motionCount = 4;
    handleState();
    EXPECT_EQ(motions().back(), Motion(3, LRob_typeServerMotionStateDone, 0));
    send({});
    send({});
    ASSERT_EQ(responses.count(3), 1u);
    EXPECT_EQ(responses[3][0] & 0x0F, kDone);
}

TEST_F(Road, GroupStopDuringAMoveSendsStopAndEndsItStopped)
{
    startEnabled();
    send({{3, wire(AxesMove())}});
    send({});
    senderPass();
    std::vector<SentFrame> frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    reply(frames[0].head, frames[0].id, "1");

    LRob_typeServerCmdGroupStop stop = Zeroed<LRob_typeServerCmdGroupStop>();
    stop.Header.Type = 2003;
    stop.Header.Reserved_ExecutionMode = 9;
    stop.Header.ParSeq_Priority = 0x10;
    send({{4, wire(stop)}});
    frames = sent();
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].text, "STOP");
    EXPECT_EQ(+store()->m_stopType, MOX_CMD_STOP_INTERRUPT_STOP);

    // The controller confirms the stop and counts the motion ended.
    reply(frames[0].head, frames[0].id, "1");
    state_.motionCount = 4;
    handleState();
    std::vector<Report> r = reports();
    EXPECT_NE(std::find(r.begin(), r.end(), Motion(3, LRob_typeServerMotionStateStop, 0)), r.end());
    EXPECT_NE(std::find(r.begin(), r.end(), Report{"mox_set_stop_completed", -1, 0, 0}), r.end());
    for (int i = 0; i < 3; ++i) send({});
    ASSERT_EQ(responses.count(4), 1u);
    EXPECT_EQ(responses[4][0] & 0x0F, kDone);
    EXPECT_NE(acrState(3), kActive);
}

TEST_F(Road, JogOnPlusJ1StartsAndItsReleaseStops)
{
    startEnabled();
    LRob_typeServerCmdMoveJog jog = Zeroed<LRob_typeServerCmdMoveJog>();
    jog.Header.Type = 2100;
    jog.Header.Reserved_ExecutionMode = kParallel;
    jog.Header.ParSeq_Priority = 0x10;
    jog.Enable = 1;
    jog.Mode = 2;  // joints
    jog.JogOverride = 5000;
    jog.JogControl.X_J1_Pos = 1;
    send({{5, wire(jog)}});
    for (int i = 0; i < 3; ++i) {
        send({});
        senderPass();
    }
    std::vector<std::string> texts = sentTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back().rfind("StartJOG", 0), 0u) << texts.back();

    jog.JogControl.X_J1_Pos = 0;
    jog.Header.ParSeq_Priority = 0x20;
    action = kComplete;
    send({{5, wire(jog)}});
    for (int i = 0; i < 2; ++i) {
        send({});
        senderPass();
    }
    texts = sentTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts[0], "STOPJOG");
}

}  // namespace
