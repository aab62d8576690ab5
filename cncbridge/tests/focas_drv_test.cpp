// The machine controls and PMC access against the simulated CNC.
#include "bridge_fixture.h"

namespace {

// Builds the text WritesText gives for n equal writes, with the blank after each: two of "G7=05"
// become "G7=05 G7=05 ".
std::string Repeat(const std::string &w, int n)
{
    std::string s;
    for (int i = 0; i < n; ++i) s += w + " ";
    return s;
}

// The controls read a byte, change their own bits and write it back, so the preset value shows
// which bits survive. Run 1 on 0x01 writes 0x05: bit 2 is set and bit 0 kept. Axis4 101 on 0x0C
// writes 0x04: bit 3 is cleared and bit 2 kept.
TEST_F(BridgeTest, ControlsWriteTheirBytesTheTimesOfTheTable)
{
    Connect();
    struct Case {
        const char *name;
        char area;
        int addr;
        uint8_t before;
        int16_t (*control)(int16_t, uint16_t);
        int16_t value;
        std::string writes;
    } cases[] = {
        {"run 1", 'G', 7, 0x01, focas_runCtrl, 1, Repeat("G7=05", 12)},
        {"emergency 0", 'G', 8, 0x10, focas_energencyCtrl, 0, Repeat("G8=00", 6)},
        {"emergency 1", 'G', 8, 0x00, focas_energencyCtrl, 1, Repeat("G8=10", 1)},
        {"door 1", 'X', 26, 0x40, focas_doorCtrl, 1, Repeat("X26=00", 1)},
        {"door 0", 'X', 26, 0x00, focas_doorCtrl, 0, Repeat("X26=40", 1)},
        {"axis4 101", 'K', 30, 0x0C, focas_4axisCtrl, 101, Repeat("K30=04", 1)},
        {"axis4 100", 'K', 30, 0x00, focas_4axisCtrl, 100, Repeat("K30=08", 1)},
    };
    for (const Case &c : cases) {
        sim_.setByte(c.area, c.addr, c.before);
        sim_.clearWrites();
        EXPECT_EQ(c.control(c.value, libh_cmd), 0) << c.name;
        EXPECT_EQ(WritesText(), c.writes) << c.name;
    }
    // Run 0 clears one bit in each of two bytes. From 0xFF, G8 loses bit 5 and becomes 0xDF, and
    // G29 loses bit 6 and becomes 0xBF. The four G8 writes all come before those of G29.
    sim_.setByte('G', 8, 0xFF);
    sim_.setByte('G', 29, 0xFF);
    sim_.clearWrites();
    EXPECT_EQ(focas_runCtrl(0, libh_cmd), 0);
    EXPECT_EQ(WritesText(), Repeat("G8=DF", 4) + Repeat("G29=BF", 4));
}

TEST_F(BridgeTest, UnknownValuesAndLettersAreRefusedWithoutACall)
{
    Connect();
    sim_.failCalls("RD", 100, -8);  // any library call would show as -8
    EXPECT_EQ(focas_doorCtrl(2, libh_cmd), -1);
    EXPECT_EQ(focas_runCtrl(5, libh_cmd), -1);
    EXPECT_EQ(focas_4axisCtrl(0, libh_cmd), -1);
    uint8_t out[5] = {0x77};
    EXPECT_EQ(readPMCAddr(libh_cmd, 'D', 0, 0, 1, out), -1);
    EXPECT_EQ(writePMCAddr(libh_cmd, 'D', 0, 0, 1, out), -1);
    EXPECT_TRUE(sim_.writes().empty());
    // Ends the forced failures, because the reads below have to succeed.
    sim_.failCalls("RD", 0, 0);
    // 'R' and 'K' pass both ways; several bytes read store only byte 0.
    for (char letter : {'R', 'K'}) {
        uint8_t v[5] = {0x3C, 0x11};
        EXPECT_EQ(writePMCAddr(libh_cmd, (uint8_t)letter, 20, 21, 2, v), 0) << letter;
        // 0x99 differs from the 0x11 written to the second address, so it shows that the read left
        // this byte alone.
        uint8_t got[5] = {0, 0x99};
        EXPECT_EQ(readPMCAddr(libh_cmd, (uint8_t)letter, 20, 21, 2, got), 0) << letter;
        EXPECT_EQ(got[0], 0x3C) << letter;
        EXPECT_EQ(got[1], 0x99) << letter;
    }
}

TEST_F(BridgeTest, AFailedReadLeavesTheOutputAndTheControlWritesNothing)
{
    Connect();
    sim_.failCalls("RD", 1, -8);
    uint8_t out[5] = {0x5A};
    EXPECT_EQ(readPMCAddr(libh_cmd, 'G', 7, 7, 1, out), -8);
    EXPECT_EQ(out[0], 0x5A);
    // The failure set above was for one read and is used up, so it is set again for the read
    // inside the run control.
    sim_.failCalls("RD", 1, -8);
    EXPECT_EQ(focas_runCtrl(1, libh_cmd), -8);
    EXPECT_TRUE(sim_.writes().empty());
    // Counts above the frame's five bytes or the record's forty are cut.
    uint8_t v[5] = {1, 2, 3, 4, 5};
    EXPECT_EQ(writePMCAddr(libh_cmd, 'R', 10, 10, 200, v), 0);
    ASSERT_EQ(sim_.writes().size(), 1u);
    EXPECT_EQ(sim_.writes()[0].len, 5);
    EXPECT_EQ(readPMCAddr(libh_cmd, 'R', 10, 10, 255, out), 0);
    EXPECT_EQ(out[0], 1);
}

// The controls go through the command handle and the poll through the cyclic one; both see the
// same simulated machine.
TEST_F(BridgeTest, StatusPollFollowsTheMachine)
{
    Connect();
    focas_runCtrl(1, libh_cmd);
    focas_doorCtrl(1, libh_cmd);
    focas_4axisCtrl(101, libh_cmd);
    sim_.setStatus("alarm", 7);
    focas_getSysStatus(libh_cycledata);
    // EXPECT_EQ takes its arguments by reference; the unary plus hands it a promoted value instead
    // of the field itself.
    EXPECT_EQ(+focas_state.com_state, 0);
    EXPECT_EQ(+focas_state.run_state, 1);
    // The CNC's alarm value 7 arrives as 1: the state holds a flag, not the value.
    EXPECT_EQ(+focas_state.alarm_state, 1);
    EXPECT_EQ(+focas_state.door_state, 1);
    EXPECT_EQ(+focas_state.axis4_state, 1);
    // A status call failing after a good probe sets com_state only.
    sim_.failCalls("ST", 1, -8);
    focas_getSysStatus(libh_cycledata);
    EXPECT_EQ(+focas_state.com_state, -8);
    EXPECT_EQ(+focas_state.run_state, 1);
    // A failed probe: the link's error, nothing else.
    sim_.dropLink();
    focas_getSysStatus(libh_cycledata);
    EXPECT_EQ(+focas_state.com_state, FOCAS_EW_SOCKET);
    EXPECT_EQ(+focas_state.run_state, 1);
}

TEST_F(BridgeTest, DisconnectMarksTheStateEvenWhenTheReleaseFails)
{
    Connect();
    // Set to nonzero first, so that the zeros checked below can only come from the disconnect.
    focas_state.run_state = 1;
    focas_state.emergency_state = 1;
    // 999 is no handle opened here, so the release fails, yet the state must still be marked as
    // disconnected.
    EXPECT_NE(focas_disConnect(999), 0);
    EXPECT_EQ(+focas_state.com_state, 1);
    EXPECT_EQ(+focas_state.run_state, 0);
    EXPECT_EQ(+focas_state.emergency_state, 0);
    EXPECT_EQ(+focas_state.frame_head, BRIDGE_STATE_HEAD);
    // Calls on a released handle fail.
    EXPECT_EQ(focas_disConnect(libh_cmd), 0);
    uint8_t out[5] = {};
    EXPECT_EQ(readPMCAddr(libh_cmd, 'G', 7, 7, 1, out), FOCAS_EW_HANDLE);
}

TEST_F(BridgeTest, ConnectResults)
{
    focas_sim_set_startup_result(-1);
    // A failed library startup gives 1 and a refused connection -1, so the two can be told apart.
    EXPECT_EQ(cncbridgeConnect(2, "127.0.0.1", sim_.port()), 1);
    focas_sim_set_startup_result(0);
    sim_.refuseConnections(true);
    EXPECT_EQ(cncbridgeConnect(2, "127.0.0.1", sim_.port()), -1);
    EXPECT_EQ(+focas_state.com_state, 1);
    sim_.refuseConnections(false);
    EXPECT_EQ(cncbridgeConnect(1, "127.0.0.1", sim_.port()), 0);
    EXPECT_NE(libh_cycledata, 0);
    // The first argument picks the handle: 1 filled libh_cycledata, and the failed calls with 2
    // left libh_cmd at zero.
    EXPECT_EQ(libh_cmd, 0);
    EXPECT_EQ(+focas_state.com_state, 0);
}

}  // namespace
