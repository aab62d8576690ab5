// plcbridge as a process on a temporary root: start-up without a fieldbus,
// a log file that cannot be created, the stop on SIGTERM, and a PLC that
// talks to the simulated card over loopback.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "bridge_root.h"
#include "plc_port.h"
#include "basetools/tests/test_paths.h"

namespace {

class BridgeProcess : public BridgeRoot {
protected:
    void TearDown() override
    {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        BridgeRoot::TearDown();
    }
    void deviceConfig(int type, int period, int maker)
    {
        writeFile("/usr/local/etc/controller/ex_device.config",
                  "[ROBOT_CTRL]\nREMOTE_CTRL_INF_TYPE = " + std::to_string(type) +
                      "\nREMOTE_CTRL_INF_PF_PERIOD = " + std::to_string(period) +
                      "\nREMOTE_CTRL_INF_PF_MANUF = " + std::to_string(maker) + "\nROBOT_CTRL_MODE = 0\n");
    }
    void start(const std::string &plcPort = "")
    {
        std::string out = host("/out.txt");
        pid_ = fork();
        if (pid_ == 0) {
            if (!plcPort.empty()) setenv("ROBOT_PLC_SIM_PORT", plcPort.c_str(), 1);
            if (freopen(out.c_str(), "w", stdout) == nullptr) _exit(126);
            execl(PLCBRIDGE_PATH, PLCBRIDGE_PATH, static_cast<char *>(nullptr));
            _exit(127);
        }
    }
    // Waits until the file holds the text (up to about 10 s).
    bool waitFor(const std::string &sysPath, const std::string &text)
    {
        for (int i = 0; i < 1000; ++i) {
            if (readFile(sysPath).find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    int stop(int sig)
    {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1000 - WTERMSIG(status);
    }
    pid_t pid_ = -1;
};

TEST_F(BridgeProcess, WithoutAFieldbusItRunsUntilSigterm)
{
    deviceConfig(1, 8, 2);
    start();
    ASSERT_TRUE(waitFor("/tmp/test.log", "inf_type: 1, inf_param[0] :8, inf_param[1] :2"));
    ASSERT_TRUE(waitFor("/out.txt", "main thread pid: "));
    EXPECT_EQ(readFile("/tmp/test.log").find("Hilscher_cifx_thread"), std::string::npos);
    EXPECT_NE(readFile("/tmp/kxpvltest.log").find("->KX PVL DATE: 2024-06-21\n"), std::string::npos);
    EXPECT_EQ(stop(SIGTERM), 0);
}

TEST_F(BridgeProcess, MainLogThatCannotBeCreatedEndsWithMinusOne)
{
    std::filesystem::create_directories(host("/tmp/test.log"));
    start();
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 255);
    EXPECT_FALSE(std::filesystem::exists(host("/tmp/kxpvltest.log")));
    EXPECT_NE(readFile("/out.txt").find("CLogInitLogger fail, ret:-1"), std::string::npos);
}

// Cycles and counts the changes of the bridge's lifesign.
int LifesignChanges(PlcLink &link, PlcSim &plc, int cycles)
{
    int changes = 0;
    uint8_t last = plc.replyLifesign();
    for (int i = 0; i < cycles; ++i) {
        PlcCycle(link, plc);
        changes += plc.replyLifesign() != last ? 1 : 0;
        last = plc.replyLifesign();
    }
    return changes;
}

TEST_F(BridgeProcess, PlcInitializesTheLinkThroughTheSimulatedCard)
{
    deviceConfig(2, 8, 2);
    uint16_t port = FreePort();
    start(std::to_string(port));
    PlcLink link;
    ASSERT_TRUE(link.connect(port));
    PlcSim plc;
    // The bridge starts cycling once its card is on the bus.
    ASSERT_NO_FATAL_FAILURE(PlcInitializeLink(link, plc));
    ASSERT_EQ(plc.telegramState(), 255);

    uint32_t writesBefore = link.writeCount;
    auto t0 = std::chrono::steady_clock::now();
    int changes = LifesignChanges(link, plc, 40);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(plc.telegramState(), 255);
    EXPECT_GT(changes, 20);
    // One bridge cycle every 8 ms, give or take the machine's load.
    double cycles = link.writeCount - writesBefore;
    EXPECT_GT(cycles, ms / 8 * 0.5);
    EXPECT_LT(cycles, ms / 8 * 1.5 + 2);
    EXPECT_TRUE(waitFor("/tmp/test.log", "{TEL_STATE}"));
    EXPECT_EQ(stop(SIGTERM), 0);
}

TEST_F(BridgeProcess, PlcInitializesTheLinkThroughTheSimulatedModule)
{
    deviceConfig(2, 4, 1);
    uint16_t port = FreePort();
    start(std::to_string(port));
    PlcLink link;
    ASSERT_TRUE(link.connect(port));
    PlcSim plc;
    // The module writes once its set-up is through.
    ASSERT_NO_FATAL_FAILURE(PlcInitializeLink(link, plc));
    ASSERT_EQ(plc.telegramState(), 255);
    int changes = LifesignChanges(link, plc, 20);
    EXPECT_EQ(plc.telegramState(), 255);
    EXPECT_GT(changes, 10);
    EXPECT_TRUE(waitFor("/tmp/test.log", "ANB_STATUS: ABP_ANB_STATE_PROCESS_ACTIVE"));
    EXPECT_EQ(stop(SIGTERM), 0);
}

}  // namespace
