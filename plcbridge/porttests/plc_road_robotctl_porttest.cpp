// The PLC road end to end: robotctl on the simulated arm and plcbridge on
// the simulated cifX card, both on one temporary root holding the default
// configuration with remote control asked for, and a simulated PLC on the
// card's loopback port. The arm's joints are read from the state frames of
// port 8061, apart from the bridge's own link.

#include <math.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controller_processes.h"
#include "plcbridge/tests/bridge_root.h"
#include "plcbridge/tests/plc_port.h"
#include "plcsrv/datasheet/tests/hex_payloads.h"
#include "basetools/tests/test_paths.h"

namespace {

using namespace std::chrono_literals;

enum { EXEC_PRIMARY = 0, EXEC_PARALLEL = 2 };
enum { CMD_ACTIVE = 4, CMD_DONE = 10 };

class PlcRoadRobotctl : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        ASSERT_EQ(system(((std::string("'") + SourcePath("/scripts/install_config.sh' '")) + root_ + "'").c_str()), 0);
        std::string cfg = readFile("/usr/local/etc/controller/ex_device.config");
        size_t at = cfg.find("ROBOT_CTRL_MODE = 0");
        ASSERT_NE(at, std::string::npos);
        cfg.replace(at, 19, "ROBOT_CTRL_MODE = 1");
        writeFile("/usr/local/etc/controller/ex_device.config", cfg);
        std::filesystem::create_directories(host("/work"));
    }
    void TearDown() override
    {
        // Whether robotctl had ended by itself before the stop, and how.
        int ended = 0;
        const bool robotctlEnded = robotctl_ > 0 && waitpid(robotctl_, &ended, WNOHANG) == robotctl_;
        if (robotctlEnded) robotctl_ = -1;
        StopProgram(&bridge_);
        StopProgram(&robotctl_);
        if (HasFailure()) {
            if (robotctlEnded)
                printf("robotctl had ended by itself: %s %d\n", WIFSIGNALED(ended) ? "signal" : "exit code",
                       WIFSIGNALED(ended) ? WTERMSIG(ended) : WEXITSTATUS(ended));
            printf("--- plcbridge output (end) ---\n%s\n", tail(host("/bridge.out")).c_str());
            printf("--- plcbridge log (end) ---\n%s\n", tail(host("/tmp/test.log")).c_str());
            printf("--- library log (end) ---\n%s\n", tail(host("/tmp/kxpvltest.log")).c_str());
            printf("--- robotctl output (end) ---\n%s\n", tail(host("/robotctl.out")).c_str());
            const std::string log = newestControllerLog();
            printf("--- robotctl log %s (end) ---\n%s\n", log.c_str(), log.empty() ? "" : tail(log).c_str());
        }
        BridgeRoot::TearDown();
    }
    static std::string tail(const std::string &path)
    {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        std::string all = s.str();
        return all.size() > 6000 ? all.substr(all.size() - 6000) : all;
    }
    // The controller's newest log file under the root, or "".
    std::string newestControllerLog() const
    {
        std::string newest;
        std::filesystem::file_time_type at{};
        std::error_code ec;
        for (const auto &e : std::filesystem::directory_iterator(root_ + "/usr/local/etc/controller/rblog", ec))
            if (e.path().filename().string().rfind("rblog_", 0) == 0 && (newest.empty() || e.last_write_time() > at)) {
                newest = e.path().string();
                at = e.last_write_time();
            }
        return newest;
    }
    std::vector<std::pair<std::string, std::string>> env() const
    {
        return {{"ROBOT_ROOT", root_}, {"ROBOT_START_WAIT_SCALE", "0"}, {"ROBOT_HAL_WAIT_SCALE", "0.01"},
                {"ROBOT_BIND_LOOPBACK", "1"}};
    }
    pid_t robotctl_ = -1, bridge_ = -1;
};

TEST_F(PlcRoadRobotctl, MoveAxesAbsoluteAndJogMoveTheArm)
{
    // Under the thread checker on two CPUs, a bus thread held up for 100
    // motion cycles while the programs start latches a drive communication
    // error, and the arm then refuses to be disabled or enabled, as it must:
    // such a start proves nothing of the road and is made again, three
    // times at most.
    for (int attempt = 1;; ++attempt) {
        robotctl_ = StartProgram(ROBOTCTL_PATH, host("/work"), host("/robotctl.out"), env());
        StateFrames states;
        ASSERT_TRUE(states.start(8061)) << "robotctl's state port";
        ASSERT_TRUE(states.waitFor([](const CTRL_STATE &s) { return s.aliveSlaveNumFeedback == 8; }, 30000ms));
        CTRL_STATE st;
        ASSERT_TRUE(states.next(&st));

        uint16_t port = FreePort();
        auto bridgeEnv = env();
        bridgeEnv.push_back({"ROBOT_PLC_SIM_PORT", std::to_string(port)});
        bridge_ = StartProgram(PLCBRIDGE_PATH, host("/work"), host("/bridge.out"), bridgeEnv);
        PlcLink link;
        ASSERT_TRUE(link.connect(port, 3000));
        PlcSim plc;
        ASSERT_NO_FATAL_FAILURE(PlcInitializeLink(link, plc));
        ASSERT_EQ(plc.telegramState(), 255);

        PlcCommander plcCmd(link, plc);
        auto payloads = parseHexLines(tail(SourcePath("/plcsrv/server/tests/road_payloads.txt")));
        std::vector<uint8_t> exchange = payloads.at("ExchangeConfiguration");
        exchange[2] = EXEC_PARALLEL;
        ASSERT_NO_FATAL_FAILURE(plcCmd.send(1, exchange));
        ASSERT_TRUE(plcCmd.waitState(1, CMD_ACTIVE, 5000ms)) << plcCmd.responseState(1) << " code " << std::hex << plcCmd.responseCode(1);

        // The bridge takes operation mode 4 once its state link sees remote
        // control in automatic mode (after its "Mode(0)") and disables the arm;
        // the PLC enables it once that is seen and two more state frames
        // have reached it too. The PLC cycles through every wait: a still
        // lifesign would drop the link.
        size_t from = 0;
        auto frameFrom = [&](const std::function<bool(const CTRL_STATE &)> &test, std::chrono::milliseconds limit) {
            bool ok = plcCmd.cycleUntil([&] { return states.waitFor(test, 0ms, from, &st); }, limit);
            from = states.count();
            return ok;
        };
        auto any = [](const CTRL_STATE &) { return true; };
        auto driveComError = [](const CTRL_STATE &s) {
            for (uint8_t e : s.dr_com_err)
                if (e != 0) return true;
            return false;
        };
        ASSERT_TRUE(frameFrom(
            [&](const CTRL_STATE &s) {
                return driveComError(s) ||
                       (s.remote_ctrl_state.robot_ctrl_mode == 1 && s.robot_mode == 0 && s.rbtEnableState == 0);
            },
            30000ms));
        if (!driveComError(st)) { ASSERT_TRUE(frameFrom(any, 2000ms)); }
        if (!driveComError(st)) { ASSERT_TRUE(frameFrom(any, 2000ms)); }
        if (driveComError(st) && attempt < 3) {
            printf("a drive communication error in start %d: starting again\n", attempt);
            StopProgram(&bridge_);
            StopProgram(&robotctl_);
            continue;
        }
        ASSERT_FALSE(driveComError(st)) << "a drive communication error in each of three starts";

        auto enable = Zeroed<LRob_typeServerCmdEnableRobot>();
        enable.Header.Type = 1000;
        enable.Header.ParSeq_Priority = 0x20;
        enable.Enable = 1;
        ASSERT_NO_FATAL_FAILURE(plcCmd.send(2, CommandWire(enable, EXEC_PARALLEL)));
        // The enable stays active while the robot is enabled.
        ASSERT_TRUE(plcCmd.waitState(2, CMD_ACTIVE, 10000ms)) << plcCmd.responseState(2) << " code " << std::hex << plcCmd.responseCode(2);
        ASSERT_TRUE(frameFrom([](const CTRL_STATE &s) { return s.rbtEnableState == 1; }, 10000ms));
        EXPECT_TRUE(plcCmd.cycleUntil([&] { return (plc.statusBytes()[0] & 0x80) != 0; }, 2000ms)) << "enabled bit";

        // An absolute joint move a few degrees away from where the arm stands.
        ASSERT_TRUE(frameFrom(any, 2000ms));
        const double offsets[6] = {10, -5, 5, 0, 0, 15};
        Real target[6];
        for (int i = 0; i < 6; ++i) target[i] = static_cast<Real>(st.jt_cur_pos[i] + offsets[i]);
        ASSERT_NO_FATAL_FAILURE(plcCmd.send(3, CommandWire(AxesMoveRecord(target, 5000, 10000), EXEC_PRIMARY)));
        ASSERT_TRUE(plcCmd.waitState(3, CMD_DONE, 30000ms)) << plcCmd.responseState(3) << " code " << std::hex << plcCmd.responseCode(3);
        from = from > 0 ? from - 1 : 0;
        EXPECT_TRUE(frameFrom(
            [&](const CTRL_STATE &s) {
                for (int i = 0; i < 6; ++i)
                    if (fabs(s.jt_cur_pos[i] - target[i]) > 0.01) return false;
                return true;
            },
            2000ms))
            << "joint 1 at " << double(st.jt_cur_pos[0]) << ", target " << target[0];

        // A continuous jog on +J1 moves joint 1 until its release.
        ASSERT_TRUE(frameFrom(any, 2000ms));
        const double before = st.jt_cur_pos[0];
        auto jog = Zeroed<LRob_typeServerCmdMoveJog>();
        jog.Header.Type = 2100;
        jog.Header.ParSeq_Priority = 0x30;
        jog.Enable = 1;
        jog.Mode = 2;
        jog.JogOverride = 10000;
        jog.JogControl.X_J1_Pos = 1;
        ASSERT_NO_FATAL_FAILURE(plcCmd.send(4, CommandWire(jog, EXEC_PRIMARY)));
        ASSERT_TRUE(frameFrom([&](const CTRL_STATE &s) { return s.jt_cur_pos[0] > before + 1.0; }, 10000ms))
            << "joint 1 stays at " << double(st.jt_cur_pos[0]) << ", answer " << plcCmd.responseState(4) << " code " << std::hex
            << plcCmd.responseCode(4);
        jog.JogControl.X_J1_Pos = 0;
        ASSERT_NO_FATAL_FAILURE(plcCmd.send(4, CommandWire(jog, EXEC_PRIMARY), true));
        // Standing still: two frames a few hundred milliseconds apart agree.
        bool still = false;
        double last = st.jt_cur_pos[0];
        for (int i = 0; i < 30 && !still; ++i) {
            ASSERT_TRUE(frameFrom(any, 2000ms));
            ASSERT_TRUE(frameFrom(any, 2000ms));
            still = fabs(st.jt_cur_pos[0] - last) < 1e-6;
            last = st.jt_cur_pos[0];
        }
        EXPECT_TRUE(still) << "joint 1 still moving at " << last;
        EXPECT_GT(last, before + 1.0);
        EXPECT_EQ(plc.telegramState(), 255);
        return;
    }
}

}  // namespace
