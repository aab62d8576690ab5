// The command, cyclic-state and heartbeat passes, one pass at a time.
#include "bridge_fixture.h"

namespace {

int Count(const std::string &hay, const std::string &needle)
{
    int n = 0;
    for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) ++n;
    return n;
}

TEST_F(BridgeTest, CrcMatchesTheKnownFrames)
{
    EXPECT_EQ(GetQuickCRC16((const uint8_t *)"123456789", 9), 0x374B);
    FOCAS_CTRL c;
    memset(&c, 0, sizeof c);
    c.frame_head = 0x5A5A;
    c.device_type = 5;
    c.run = 1;
    c.emergency = 1;
    c.device_manucfactor = 0;
    uint8_t *b = (uint8_t *)&c;
    b[4] = 0x01;  // bytes 0..11: 5A 5A 05 00 01 00 00 00 01 00 01 00
    EXPECT_EQ(GetQuickCRC16(b, 61), 0x60C1);
    FOCAS_SYS_STATE s;
    memset(&s, 0, sizeof s);
    s.frame_head = 0xA5A5;
    s.device_type = 5;
    s.device_manucfactor = 1;
    EXPECT_EQ(GetQuickCRC16((const uint8_t *)&s, 25), 0x4DC4);
}

TEST_F(BridgeTest, FramesThatChangeNothing)
{
    Connect();
    FOCAS_CTRL f = Frame();
    f.type_a_rd = 'G';
    f.addr_s_rd = f.addr_e_rd = 7;
    f.len_rd = 1;
    ASSERT_EQ(Apply(f), 0);
    FOCAS_CTRL stored = gfocas_ctrl;
    // A wrong CRC: nothing applied, one error line.
    FOCAS_CTRL bad = f;
    bad.run = 1;
    Seal(bad);
    bad.crc_l ^= 1;
    ASSERT_EQ(Apply(bad, false), 0);
    EXPECT_EQ(memcmp(&gfocas_ctrl, &stored, sizeof stored), 0);
    EXPECT_EQ(Count(LogText(), "ERROR focas rcv crc error"), 1);
    // A wrong head: dropped without a line.
    FOCAS_CTRL head = bad;
    head.frame_head = 0x1234;
    Apply(head);
    EXPECT_EQ(memcmp(&gfocas_ctrl, &stored, sizeof stored), 0);
    // The same frame again repeats only the read; len_wr or value byte 1 alone write nothing.
    int reads = Count(LogText(), "read_value[0]");
    Apply(f);
    EXPECT_EQ(Count(LogText(), "read_value[0]"), reads + 1);
    FOCAS_CTRL len = f;
    len.len_wr = 3;
    len.value_wr[1] = 9;
    Apply(len);
    EXPECT_TRUE(sim_.writes().empty());
    EXPECT_EQ(gfocas_ctrl.len_wr, 3);
}

TEST_F(BridgeTest, RetryBudgets)
{
    Connect();
    // Run never followed (state refreshed by nobody here): one call, 100 ms, five more.
    FOCAS_CTRL f = Frame();
    f.run = 1;
    Apply(f);
    EXPECT_EQ(Count(WritesText(), "G7="), 12 * 6);
    EXPECT_EQ(RecordedPauses().front(), 100000);
    // A changed axis4 alone: one call, 2 s, three more.
    sim_.clearWrites();
    RecordedPauses().clear();
    f.axis4 = 101;
    Apply(f);
    EXPECT_EQ(Count(WritesText(), "K30="), 4);
    EXPECT_EQ(RecordedPauses(), (std::vector<long>{2000000, 1000}));
    // Emergency that never follows uses the shared budget; axis4 then gets none.
    sim_.clearWrites();
    f.axis4 = 100;
    f.emergency = 0;
    focas_state.emergency_state = 0x55;
    Apply(f);
    EXPECT_EQ(Count(WritesText(), "G8="), 6 * 4);
    EXPECT_EQ(Count(WritesText(), "K30="), 1);
    // Back to 0: the control refuses at once, the wait and the retries remain.
    sim_.clearWrites();
    RecordedPauses().clear();
    f.axis4 = 0;
    Apply(f);
    EXPECT_TRUE(sim_.writes().empty());
    EXPECT_EQ(RecordedPauses().front(), 2000000);
}

TEST_F(BridgeTest, ARefusedConnectIsRetriedByTheNextFrame)
{
    sim_.refuseConnections(true);
    FOCAS_CTRL f = Frame();
    f.run = 1;
    Apply(f);
    EXPECT_NE(ret_connect_cmd, 0);
    EXPECT_EQ(+gfocas_ctrl.com_connect, 0);
    EXPECT_EQ(RecordedPauses(), std::vector<long>{500000});
    EXPECT_TRUE(sim_.writes().empty());
    // No state frame from the cyclic thread before a connection.
    int prev = 0;
    start_connect = 0;
    focas_cycState_pass(&prev);
    EXPECT_TRUE(DrainStates().empty());
    sim_.refuseConnections(false);
    Apply(f);
    EXPECT_EQ(ret_connect_cmd, 0);
    EXPECT_EQ(Count(WritesText(), "G7="), 12 * 6);
}

// The cyclic thread woken while the command thread is still applying the
// connecting frame (here in the pause after the run control) connects to
// that frame's address.
TEST_F(BridgeTest, TheCyclicConnectionTakesTheAddressOfTheConnectingFrame)
{
    static int cyclicPrev;
    cyclicPrev = 0;
    g_bridgePause = [](long us) {
        RecordPause(us);
        if (RecordedPauses().size() == 1) focas_cycState_pass(&cyclicPrev);
    };
    FOCAS_CTRL f = Frame();
    f.run = 1;
    Apply(f);
    EXPECT_EQ(ret_connect_cmd, 0);
    EXPECT_EQ(ret_connect_cyc, 0);
    EXPECT_EQ(Count(LogText(), "focas cycledata thread connect ip: 127.0.0.1 port: " + std::to_string(sim_.port())),
              1);
}

TEST_F(BridgeTest, DisconnectPausesTenSecondsAndTheCycleReportsEveryTwo)
{
    Connect();
    Apply(Frame(1001));
    EXPECT_EQ(RecordedPauses(), std::vector<long>{10000000});
    EXPECT_EQ(+focas_state.com_state, 1);
    RecordedPauses().clear();
    int prev = 1;
    focas_state.com_state = 0;
    focas_cycState_pass(&prev);
    EXPECT_EQ(start_connect, 0);
    auto states = DrainStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].com_state, 1);
    EXPECT_EQ(RecordedPauses(), std::vector<long>{2000000});
}

TEST_F(BridgeTest, CyclicPassSendsSealedStatesAndTheHeartbeatReportsAStall)
{
    Connect();
    int prev = 1, beats = heartcnt;
    focas_cycState_pass(&prev);
    auto states = DrainStates();
    ASSERT_EQ(states.size(), 1u);
    FOCAS_SYS_STATE s = states[0];
    uint16_t crc = GetQuickCRC16((const uint8_t *)&s, 25);
    EXPECT_EQ(s.crc_h, crc >> 8);
    EXPECT_EQ(s.crc_l, crc & 0xFF);
    EXPECT_EQ(+s.frame_head, BRIDGE_STATE_HEAD);
    EXPECT_EQ(+s.com_state, 0);
    EXPECT_EQ(heartcnt, beats + 1);
    // A failing poll: its result reported, then a 500 ms pass.
    sim_.failCalls("ST", 1, -8);
    RecordedPauses().clear();
    focas_cycState_pass(&prev);
    EXPECT_EQ(DrainStates().at(0).com_state, -8);
    EXPECT_EQ(RecordedPauses().front(), 500000);
    // The heartbeat without a good poll meanwhile reports 1.
    focas_heartdetect_pass();
    states = DrainStates();
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].com_state, 1);
}

TEST_F(BridgeTest, ALongAddressIsCutAtItsField)
{
    FOCAS_CTRL f = Frame();
    memset(f.CNCip, '1', sizeof f.CNCip);
    sim_.refuseConnections(true);
    Apply(f);
    EXPECT_NE(LogText().find("connect ip: " + std::string(29, '1') + " port"), std::string::npos);
}

TEST_F(BridgeTest, AFailedReceiveSkipsThePass)
{
    Connect();
    FOCAS_CTRL f = Frame();
    f.run = 1;
    Apply(f);
    sim_.clearWrites();
    msgctl(from_exhal_msg_id, IPC_RMID, nullptr);
    EXPECT_EQ(focas_ctrlCmd_pass(), -1);
    EXPECT_TRUE(sim_.writes().empty());
    from_exhal_msg_id = msgget(IPC_PRIVATE, 0600);
}

}  // namespace
