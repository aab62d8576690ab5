// Torque-system link: the state-frame assembler over split and faulty
// receptions, the command frames, and the state thread against a simulated
// torque system on loopback.

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevtorquesys.h"
#include "peridrv/jdevtorquesys_testhooks.h"
#include "tcppeer_sim.h"
#include "torqueframe_sim.h"
#include "test_root.h"

namespace {

using torquesim::StateFrame;
using torquesim::StatePayload;

// Checks the torque-system link at three levels: the assembler fed with byte strings, the command
// frames built into a buffer, and the state thread talking to a simulated peer. The assembler
// keeps an unfinished frame between calls, returns how many good frames it completed and copies
// their payload into one state record, which State reads. That record and the command counter
// belong to the process and outlive a test, so tests that depend on their starting value reset
// them first.
TORQUE_SYS_STATE State()
{
    TORQUE_SYS_STATE st;
    jdevGetTorqueSysState(&st);
    return st;
}

// Zeroes the shared record by the regular way in: a good frame with 40 zero bytes of payload. It
// uses an assembler of its own, so a caller's half-received frame is not disturbed.
void ClearState()
{
    TORQUE_FRAME_ASSEMBLER fa;
    jdevTorqueSysAssemblerReset(&fa);
    std::string zero = StateFrame(std::string(40, '\0'));
    jdevTorqueSysAssemble(&fa, (const uint8_t *)zero.data(), (int)zero.size());
}

TEST(TorqueFrameAssembler, ReceptionsAreReassembledByteByByte)
{
    struct Case {
        const char *name;
        std::vector<std::string> receptions;
        int frames;            // good frames taken over
        uint16_t motionAfter;  // motion_state of the record afterwards
    };
    std::string a = StateFrame(StatePayload(11, 0)), b = StateFrame(StatePayload(22, 0));
    // A frame whose checksum ends in 0x5A (a long payload of large bytes),
    // the next frame right behind it.
    std::string endsInZ;
    // Looks for a fill byte that makes the high checksum byte, sent last, 0x5A. The sum is 180 for
    // the head, 200 for L, 33 for motion_state and 160 times the fill; 142 gives 23133, or 0x5A5D.
    // With the next frame behind it, three 0x5A bytes follow each other, and the first must not be
    // taken for the start of a head.
    for (int fill = 0; fill < 256 && endsInZ.empty(); ++fill) {
        std::string payload = StatePayload(33, 0, 200);
        for (size_t k = 40; k < payload.size(); ++k) payload[k] = (char)fill;
        std::string f = StateFrame(payload);
        if ((unsigned char)f.back() == 0x5A) endsInZ = f;
    }
    ASSERT_FALSE(endsInZ.empty());
    // A bad length costs just the five head bytes, so the frame right behind them still counts. In
    // the garbage row a single 0x5A starts no frame, and the one at the end stays waiting for
    // more.
    Case cases[] = {
        {"two frames in one reception, in order", {a + b}, 2, 22},
        {"payload split", {a.substr(0, 20), a.substr(20)}, 1, 11},
        {"head split", {a.substr(0, 1), a.substr(1, 3), a.substr(4)}, 1, 11},
        {"checksum split", {a.substr(0, a.size() - 1), a.substr(a.size() - 1)}, 1, 11},
        {"checksum off by one", {StateFrame(StatePayload(44, 0), 0, -1, 1)}, 0, 0},
        {"checksum ending in 0x5A, then a frame", {endsInZ + b}, 2, 22},
        {"L of 9000 is no frame, the frame after it is", {StateFrame("", 0, 9000).substr(0, 5) + b}, 1, 22},
        {"garbage between frames", {"\x01\x5A\x02" + a + "\x5A"}, 1, 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With the record zeroed, a motionAfter of 0 shows that the frame with the wrong checksum
        // was not copied in.
        ClearState();
        TORQUE_FRAME_ASSEMBLER fa;
        jdevTorqueSysAssemblerReset(&fa);
        int frames = 0;
        for (const std::string &r : c.receptions)
            frames += jdevTorqueSysAssemble(&fa, (const uint8_t *)r.data(), (int)r.size());
        EXPECT_EQ(c.frames, frames);
        EXPECT_EQ(c.motionAfter, State().motion_state);
    }
}

TEST(TorqueFrameAssembler, ControlModeFrameAndShortPayload)
{
    TORQUE_FRAME_ASSEMBLER fa;
    jdevTorqueSysAssemblerReset(&fa);
    // L = 40, only control_mode = 2: the checksum is 222 plus byte 2.
    std::string f = StateFrame(StatePayload(0, 2), 7);
    // The checksum travels low byte first: 180 for the head, 40 for L and 2 for control_mode make
    // 222, and byte 2 adds its 7.
    EXPECT_EQ(222 + 7, (unsigned char)f[f.size() - 2] | ((unsigned char)f.back() << 8));
    ASSERT_EQ(1, jdevTorqueSysAssemble(&fa, (const uint8_t *)f.data(), (int)f.size()));
    EXPECT_EQ(2, State().control_mode);
    // L = 30 fills the first 30 bytes and zeroes the rest.
    std::string shortPayload(30, '\x03');
    f = StateFrame(shortPayload);
    ASSERT_EQ(1, jdevTorqueSysAssemble(&fa, (const uint8_t *)f.data(), (int)f.size()));
    TORQUE_SYS_STATE st = State();
    const uint8_t *raw = (const uint8_t *)&st;
    // The frame before left control_mode 2 in the record, so the zeros past byte 29 must have been
    // written by this short frame.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(i < 30 ? 3 : 0, raw[i]) << i;
}

// The frame counter lives for the process: each case starts it afresh.
class TorqueCommandFrame : public ::testing::Test {
protected:
    void SetUp() override { jdevTorqueSysCmdCounterResetForTest(); }
    void TearDown() override { jdevTorqueSysCmdCounterResetForTest(); }
};

TEST_F(TorqueCommandFrame, CounterStartsAtZeroAndWrapsAfter256Frames)
{
    TORQUE_SYS_CMD cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.cmd_id = 5;
    strcpy(cmd.cmd_content, "abc");
    TORQUE_SYS_CMD before = cmd;
    char pkg[TORQUE_SYS_CMD_FRAME_MAX + 1];
    // The fields are the counter 0, cmd_id 5, the content's length 3 and the content. This call
    // and jdevTorqueSysCmdMakePkg advance the same counter.
    jexhTorqueSysCmdMakePkg(cmd, pkg);
    EXPECT_STREQ("/f/bIII0III5III3IIIabcIII/b/f", pkg);
    EXPECT_EQ(0, memcmp(&before, &cmd, sizeof cmd));  // the caller's record is not touched
    // These 255 frames carry the counts 1 to 255, so the next one is back at 0.
    for (int i = 1; i < 256; ++i) jdevTorqueSysCmdMakePkg(cmd, pkg);
    jdevTorqueSysCmdMakePkg(cmd, pkg);  // the 257th
    EXPECT_STREQ("/f/bIII0III5III3IIIabcIII/b/f", pkg);

    // The longest content with a three-digit counter fills the frame
    // exactly, even without a terminator.
    for (int i = 1; i < 200; ++i) jdevTorqueSysCmdMakePkg(cmd, pkg);
    // The smallest int has the longest text, 11 characters with its sign. It is written as a
    // subtraction because 2147483648 does not fit an int. The 199 frames above bring the counter
    // to 200 for this one.
    cmd.cmd_id = -2147483647 - 1;
    memset(cmd.cmd_content, 'x', sizeof cmd.cmd_content);
    jdevTorqueSysCmdMakePkg(cmd, pkg);
    // The length excludes the terminator, which takes the extra byte pkg was given.
    EXPECT_EQ((size_t)TORQUE_SYS_CMD_FRAME_MAX, strlen(pkg));
    EXPECT_EQ(std::string("III/b/f"), std::string(pkg + strlen(pkg) - 7));
}

class TorqueStateThreadTest : public ::testing::Test {
protected:
    void Settings(int port)
    {
        root.writeFile(TORQUE_SYS_CONFIG,
                       "[TorqueSys]\nTS_ON_OFF = 1\nTS_IP = 127.0.0.1\nTS_STATE_PORT = " + std::to_string(port) + "\n");
    }
    void TearDown() override
    {
        // The thread is cancelled before its socket is closed, so that it is not still using it.
        jdevTorqueSysStateThreadCancel();
        jdevCloseTorqueSysStateSocket();
    }
    TestRoot root;
};

TEST_F(TorqueStateThreadTest, EveryReceptionIsAcknowledgedAndFramesTaken)
{
    // Declared before the peer, whose thread adds to it: the peer is destroyed first and joins
    // that thread.
    std::atomic<int> acks{0};
    tcpsim::Peer torque([&](const std::string &r) {
        // Counts acknowledgement bytes, not receptions, since TCP may deliver several of them
        // together.
        for (char c : r) acks += c == 1;
        return tcpsim::Answer{};
    });
    Settings(torque.port());
    ClearState();
    ASSERT_EQ(0, jexhTorqueSysStateThreadCreate());
    auto waitFor = [](const std::function<bool()> &f) {
        for (int i = 0; i < 3000 && !f(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return f();
    };
    // Send fails while the peer has no connection, so the accept has to come first.
    ASSERT_TRUE(waitFor([&] { return torque.accepted() == 1; }));
    std::string a = StateFrame(StatePayload(7, 1)), b = StateFrame(StatePayload(8, 1));
    // Three receptions, each waited for by its acknowledgement.
    const std::string parts[] = {a.substr(0, 10), a.substr(10) + b.substr(0, 3), b.substr(3)};
    int sent = 0;
    for (const std::string &p : parts) {
        ASSERT_TRUE(torque.Send(p));
        ++sent;
        // Without this wait TCP could join two parts into one reception, and fewer than three
        // acknowledgements would come back.
        ASSERT_TRUE(waitFor([&] { return acks.load() >= sent; }));
    }
    EXPECT_EQ(3, acks.load());
    // The thread acknowledges a reception before it takes the frames in it.
    TORQUE_SYS_STATE st;
    EXPECT_TRUE(waitFor([&] {
        jexhGetTorqueSysState(&st);
        return st.motion_state == 8;
    }));
    EXPECT_EQ(8, st.motion_state);
    EXPECT_EQ(1, st.control_mode);
}

TEST_F(TorqueStateThreadTest, RefusedConnectionSetsTheErrorFlag)
{
    Settings(tcpsim::ClosedPort());
    // Creating the thread answers 0 even though nothing listens on the port; the refusal shows
    // later through the error flag, hence the polling.
    ASSERT_EQ(0, jdevTorqueSysStateThreadCreate());
    uint8_t error = 0;
    for (int i = 0; i < 5000 && error == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        GetTorqueSysCmdComError(&error);
    }
    EXPECT_EQ(1, error);
}

}  // namespace
