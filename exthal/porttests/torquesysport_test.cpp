// The torque system's state port 8064 on loopback: the server's passes
// stepped by the test against raw clients, and its thread in a started
// library.

#include <chrono>
#include <string>

#include "exthal/kxexhaltcpcycledatathread.h"
#include "hal_fixture.h"
#include "peridrv/jdevtorquesys.h"
#include "peridrv/tests/torqueframe_sim.h"

namespace {

// Makes the link hold a state with this motion_state, as a frame would.
void LinkState(uint16_t motion)
{
    std::string f = torquesim::StateFrame(torquesim::StatePayload(motion));
    TORQUE_FRAME_ASSEMBLER fa;
    jdevTorqueSysAssemblerReset(&fa);
    ASSERT_EQ(1, jdevTorqueSysAssemble(&fa, (const uint8_t *)f.data(), (int)f.size()));
}

std::string WebFrame(uint16_t motion) { return "/f/bIII" + torquesim::StatePayload(motion) + "III/b/f"; }

class TorqueSysPortTest : public HalPortTest {
protected:
    void TearDown() override
    {
        if (opened_) exhalStateServerClose(PORT_WEB_TORQUESYS_STATE);
        HalPortTest::TearDown();
    }
    void Open()
    {
        ASSERT_EQ(0, exhalStateServerOpen(PORT_WEB_TORQUESYS_STATE));
        opened_ = true;
    }
    bool opened_ = false;
};

TEST_F(TorqueSysPortTest, FramesCarryTheLinksStateAndSlowClientsAreDropped)
{
    Open();  // no state frame has come yet: the record is all zero
    int fd = Connect(PORT_WEB_TORQUESYS_STATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(100000, exhalStateServerPass(PORT_WEB_TORQUESYS_STATE));  // accepted and sent at once
    EXPECT_EQ(WebFrame(0), ReadSome(fd, TORQUESYS_WEB_FRAME_SIZE));
    LinkState(0x1234);
    EXPECT_EQ(100000, exhalStateServerPass(PORT_WEB_TORQUESYS_STATE));
    EXPECT_EQ(WebFrame(0x1234), ReadSome(fd, TORQUESYS_WEB_FRAME_SIZE));

    // A client that stops reading is dropped once the send cannot complete
    // in time; the next one is served.
    close(fd);
    clients_.clear();
    ASSERT_TRUE(WaitFor([] {  // the closed client goes first
        exhalStateServerPass(PORT_WEB_TORQUESYS_STATE);
        return SharedLoad(g_Web_TorqueSysSocketInfo.bconnect) == 0;
    }));
    int stuck = Connect(PORT_WEB_TORQUESYS_STATE, 2048);
    ASSERT_GE(stuck, 0);
    ASSERT_TRUE(WaitFor([] {
        exhalStateServerPass(PORT_WEB_TORQUESYS_STATE);
        return SharedLoad(g_Web_TorqueSysSocketInfo.bconnect) == 1;
    }));
    int passes = 0;
    while (SharedLoad(g_Web_TorqueSysSocketInfo.bconnect) == 1 && passes < 1000000) {
        exhalStateServerPass(PORT_WEB_TORQUESYS_STATE);
        ++passes;
    }
    EXPECT_EQ(0, SharedLoad(g_Web_TorqueSysSocketInfo.bconnect));
    int fresh = Connect(PORT_WEB_TORQUESYS_STATE);
    ASSERT_GE(fresh, 0);
    ASSERT_TRUE(WaitFor([] { return exhalStateServerPass(PORT_WEB_TORQUESYS_STATE) == 100000; }));
    EXPECT_EQ(WebFrame(0x1234), ReadSome(fresh, TORQUESYS_WEB_FRAME_SIZE));
}

TEST_F(TorqueSysPortTest, StartedServerSendsAFrameAbout100msApart)
{
    LinkState(77);
    Start();
    int fd = Connect(PORT_WEB_TORQUESYS_STATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(WebFrame(77), ReadSome(fd, TORQUESYS_WEB_FRAME_SIZE));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(WebFrame(77) + WebFrame(77), ReadSome(fd, 2 * TORQUESYS_WEB_FRAME_SIZE));
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_GT(took, 0.15);
    EXPECT_LT(took, 0.6);
}

}  // namespace
