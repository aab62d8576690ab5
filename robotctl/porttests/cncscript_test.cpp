// robotctl with a device script marked to start in slot 0 that connects the
// CNC through a stand-in bridge on the bridge's own queues: the script gets
// past its connection once the bridge reports the link up, and the state
// frames on 8081 carry the bridge's run state and the script's run bit.

#include <gtest/gtest.h>
#include <signal.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "clientlink_types.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/msg_queue_ops.h"
#include "exthal/tests/cncbridge_sim.h"
#include "peridrv/tests/tcppeer_sim.h"
#include "robotctl/tests/robotctl_process.h"
#include "test_root.h"

namespace fs = std::filesystem;

namespace {

// The bridge: answers every millisecond on 16386; the link is up once the
// controller asked for a connection. Remembers whether a PMC write came.
struct Bridge {
    int to = msgget(TO_EXDEVICE_MSG_ID, IPC_CREAT | MSG_QUEUE_MODE);
    int from = msgget(FROM_EXDEVICE_MSG_ID, IPC_CREAT | MSG_QUEUE_MODE);
    std::atomic<bool> stop{false}, connectAsked{false}, pmcWritten{false};
    std::thread thread;

    void Run()
    {
        msg_queue_drain(to);
        msg_queue_drain(from);
        thread = std::thread([this] {
            while (!stop) {
                msg_data m;
                while (msgrcv(to, &m, sizeof m - sizeof(long), 0, IPC_NOWAIT) >= 0) {
                    FOCAS_CTRL f;
                    memcpy(&f, m.msg, sizeof f);
                    if (f.com_connect == FOCAS_COM_CONNECT) connectAsked = true;
                    if (f.type_a_wr == 'Y') pmcWritten = true;
                }
                FOCAS_SYS_STATE s = CncBridgeSim::Frame(connectAsked ? 0 : 1, connectAsked ? 1 : 0);
                msg_data out;
                memset(&out, 0, sizeof out);
                out.msg_type = FOCAS_STATE_MSG_TYPE;
                memcpy(out.msg, &s, sizeof s);
                msgsnd(from, &out, MSG_SEND_SIZE, IPC_NOWAIT);
                usleep(1000);
            }
        });
    }
    ~Bridge()
    {
        stop = true;
        if (thread.joinable()) thread.join();
    }
};

// The next whole controller state record from 8081, or false.
bool NextState(int fd, CTRL_STATE *st)
{
    std::string buf;
    char chunk[4096];
    for (int i = 0; i < 200; ++i) {
        size_t at = buf.find("/f/bIII");
        if (at != std::string::npos && buf.size() >= at + CTRL_STATE_FRAME_SIZE) {
            memcpy(st, buf.data() + at + 7, sizeof *st);
            return true;
        }
        ssize_t n = recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buf.append(chunk, (size_t)n);
    }
    return false;
}

TEST(RobotctlCncScript, BootScriptConnectsTheCncAndThePacketsShowIt)
{
    ASSERT_TRUE(fs::exists(RobotctlPath()));
    Bridge bridge;
    ASSERT_GE(bridge.to, 0);
    ASSERT_GE(bridge.from, 0);
    bridge.Run();
    TestRoot root;
    fs::copy(DefaultConfigDir(), root.dir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    root.writeFile("/usr/local/etc/web/file/user/ctrlopenlua/cnc.lua",
                   "CNCComSet(1, 1, '127.0.0.1', 8193)\n"
                   "FocasWritePMCaddr('Y', 1, 1, 1, 7, 0, 0, 0, 0)\n"
                   "while GetOpenLUAStopFlag(0) == 0 do sleep_ms(50) end\n");
    std::string exDevice = root.path("/usr/local/etc/controller/ex_device.config");
    std::string text;
    {
        std::ifstream in(exDevice);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    for (auto [from, to] : {std::pair<std::string, std::string>{"OPEN_LUA_NAME0 = \n", "OPEN_LUA_NAME0 = cnc.lua\n"},
                            {"OPEN_LUA_LOAD0 = 0\n", "OPEN_LUA_LOAD0 = 1\n"}}) {
        size_t at = text.find(from);
        ASSERT_NE(std::string::npos, at) << from;
        text.replace(at, from.size(), to);
    }
    std::ofstream(exDevice) << text;

    pid_t pid = StartRobotctl(root.dir());
    ASSERT_GT(pid, 0);
    RobotctlReaper reaper{pid};
    bool shown = false;
    CTRL_STATE st;
    memset(&st, 0, sizeof st);
    // Bounded in time, not in attempts: under the checkers on a loaded
    // machine a frame may take longer than the client's receive time-out.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!shown && std::chrono::steady_clock::now() < deadline) {
        int fd = tcpsim::ConnectLoopback(8081);
        if (fd < 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            continue;
        }
        for (int frame = 0; frame < 50 && !shown; ++frame) {
            if (!NextState(fd, &st)) break;
            shown = st.cnc_state.com_state == 0 && st.cnc_state.run_state == 1 &&
                    (st.ctrlOpenLuaRunningState & 1) == 1 && bridge.pmcWritten;
        }
        close(fd);
    }
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(bridge.connectAsked);
    EXPECT_TRUE(bridge.pmcWritten);
    EXPECT_TRUE(shown) << "com_state " << st.cnc_state.com_state << " run_state " << st.cnc_state.run_state
                       << " running " << +st.ctrlOpenLuaRunningState << " err " << +st.ctrlOpenLuaErrCode[0];
    EXPECT_EQ(1, st.cnc_state.device_manucfactor);
}

}  // namespace
