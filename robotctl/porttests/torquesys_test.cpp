// robotctl with the torque system switched on: it connects to a simulated
// torque system's command and state ports, and a client of port 8064
// receives the state the torque system streams.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "peridrv/tests/tcppeer_sim.h"
#include "peridrv/tests/torqueframe_sim.h"
#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

// Used for the frame sent and for the bytes expected back, so both come from the same motion
// value.
std::string StateFrame(uint16_t motion) { return torquesim::StateFrame(torquesim::StatePayload(motion)); }

TEST(RobotctlTorqueSystem, StateOfTheTorqueSystemReachesPort8064)
{
    ASSERT_TRUE(fs::exists(RobotctlPath()));
    tcpsim::Peer command, state;
    TestRoot root;
    // The section is edited in this copy, so the default configuration directory stays unchanged.
    fs::copy(DefaultConfigDir(), root.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    std::string exDevice = root.path("/usr/local/etc/controller/ex_device.config");
    std::string text;
    {
        // The block closes the reader before the same path is opened for writing.
        std::ifstream in(exDevice);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t at = text.find("[TorqueSys]");
    ASSERT_NE(std::string::npos, at);
    // If no later section follows, end is npos and replace cuts at the end of the text, so a last
    // section works too.
    size_t end = text.find('[', at + 1);
    text.replace(at, end - at,
                 "[TorqueSys]\nTS_ON_OFF = 1\nTS_IP = 127.0.0.1\nTS_CMD_PORT = " + std::to_string(command.port()) +
                     "\nTS_STATE_PORT = " + std::to_string(state.port()) + "\n");
    // The temporary stream is flushed and closed at the end of this statement, before robotctl
    // starts and can read the file.
    std::ofstream(exDevice) << text;

    pid_t pid = StartRobotctl(root.dir());
    ASSERT_GT(pid, 0);
    RobotctlReaper reaper{pid};
    bool connected = false;
    // Waits at most 1200 x 50 ms, about 60 s, and ends early once both ports are connected.
    for (int i = 0; i < 1200 && !connected; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connected = command.accepted() == 1 && state.accepted() == 1;
    }
    EXPECT_TRUE(connected);
    ASSERT_TRUE(state.Send(StateFrame(0x4242)));

    // 7 bytes of head, 40 bytes taken from offset 5 of the sent frame and 7 bytes of tail make the
    // 54 read below.
    const std::string want = "/f/bIII" + StateFrame(0x4242).substr(5, 40) + "III/b/f";
    bool received = false;
    for (int attempt = 0; attempt < 100 && !received; ++attempt) {
        int fd = tcpsim::ConnectLoopback(8064);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        for (int frame = 0; frame < 30 && !received; ++frame) {
            std::string got(54, '\0');
            size_t have = 0;
            // TCP may deliver a frame in pieces, so reading goes on until all 54 bytes are there;
            // a close or error leads to a new connection.
            while (have < got.size()) {
                ssize_t n = recv(fd, &got[have], got.size() - have, 0);
                if (n <= 0) break;
                have += (size_t)n;
            }
            if (have < got.size()) break;
            EXPECT_EQ("/f/bIII", got.substr(0, 7));
            EXPECT_EQ("III/b/f", got.substr(47));
            // A well-formed frame with other content is passed over, and the next one is read.
            received = got == want;
        }
        close(fd);
    }
    EXPECT_TRUE(received);
    // The reception was acknowledged; the acknowledgement may reach the
    // torque system after the frame reached 8064.
    for (int i = 0; i < 100 && state.requests().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_GE(state.requests().size(), 1u);
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(pid, waitpid(pid, &status, 0));
    // True for a normal exit with any code, false when a signal ended the process.
    EXPECT_TRUE(WIFEXITED(status));
}

}  // namespace
