// The PLC road through the simulated fieldbus module: plcbridge on a
// temporary root with type 2 and maker 1, the fake controller on the fixed
// ports, and a simulated PLC on the module's loopback port that initializes
// the link and gets an absolute joint move back done.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "controller_processes.h"
#include "plcbridge/rcihal/porttests/fake_controller.h"
#include "plcbridge/tests/bridge_root.h"
#include "plcbridge/tests/plc_port.h"
#include "plcsrv/datasheet/tests/hex_payloads.h"
#include "basetools/tests/test_paths.h"

namespace {

using namespace std::chrono_literals;
using fake_controller::Controller;
using fake_controller::Frame;

// The configuration exchange and the enable go out as parallel and are awaited as active; the move
// goes out as primary and is awaited as done.
enum { EXEC_PRIMARY = 0, EXEC_PARALLEL = 2 };
enum { CMD_ACTIVE = 4, CMD_DONE = 10 };

class PlcRoadFieldbusModule : public BridgeRoot {
protected:
    // Runs after a failed assertion too, so the bridge is stopped on each way out of the test. The
    // logs are read after that stop and before the base class's own tear-down, since they lie
    // under its root.
    void TearDown() override
    {
        StopProgram(&bridge_);
        if (HasFailure()) {
            printf("--- plcbridge log (end) ---\n%s\n", tailOf(readFile("/tmp/test.log")).c_str());
            printf("--- plcbridge link log (end) ---\n%s\n", tailOf(readFile("/tmp/kxpvltest.log")).c_str());
            printf("--- plcbridge output (end) ---\n%s\n", tailOf(readFile("/bridge.out")).c_str());
            printf("--- frames the controller took ---\n%s\n", framesSeen_.c_str());
        }
        BridgeRoot::TearDown();
    }
    static std::string tailOf(const std::string &all)
    {
        // Of 7500 bytes the first 1500 are dropped, so the report may begin in the middle of a
        // line.
        return all.size() > 6000 ? all.substr(all.size() - 6000) : all;
    }
    bool sawFrame(Controller &ctl, const std::string &prefix)
    {
        // Only the start of a frame is compared, so "MoveAxes(" matches whatever its arguments
        // are; a frame shorter than the prefix does not match.
        for (const Frame &f : ctl.frames())
            if (f.text.compare(0, prefix.size(), prefix) == 0) return true;
        return false;
    }
    // Kept for the failure report: the controller is gone by the tear-down.
    void noteFrames(Controller &ctl)
    {
        framesSeen_.clear();
        for (const Frame &f : ctl.frames()) framesSeen_ += std::to_string(f.id) + " " + f.text + "\n";
    }
    pid_t bridge_ = -1;
    std::string framesSeen_;
};

TEST_F(PlcRoadFieldbusModule, MoveAxesAbsoluteComesBackDone)
{
    writeFile("/usr/local/etc/controller/ex_device.config",
              "[ROBOT_CTRL]\nREMOTE_CTRL_INF_TYPE = 2\nREMOTE_CTRL_INF_PF_PERIOD = 4\nREMOTE_CTRL_INF_PF_MANUF = 1\n"
              "ROBOT_CTRL_MODE = 1\n");
    writeFile("/usr/local/etc/web/robot/robot.config", "[IP]\nWebAPP_IP_flag = 0\n[eth0]\neth0_IP = 127.0.0.1\n");
    Controller ctl;
    CTRL_STATE st{};
    st.vel_ratio = 100;
    st.program_state = 1;  // stopped: no program holds the arm
    st.remote_ctrl_state.robot_ctrl_mode = 1;
    // Set before start(), so that no client meets the controller in another state. The zeroed rest
    // includes rbtEnableState and motionCount, which later steps raise to 1.
    ctl.setState(st);
    ASSERT_TRUE(ctl.start()) << "ports 8080/8081 busy";

    uint16_t port = FreePort();
    std::filesystem::create_directories(host("/work"));
    bridge_ = StartProgram(PLCBRIDGE_PATH, host("/work"), host("/bridge.out"),
                           {{"ROBOT_ROOT", root_}, {"ROBOT_START_WAIT_SCALE", "0"},
                            {"ROBOT_PLC_SIM_PORT", std::to_string(port)}});
    PlcLink link;
    ASSERT_TRUE(link.connect(port, 3000));
    PlcSim plc;
    // A failed ASSERT inside a helper only leaves the helper; the wrapper makes it end the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(PlcInitializeLink(link, plc));
    ASSERT_EQ(plc.telegramState(), 255);

    PlcCommander plcCmd(link, plc);
    // Remote control in automatic mode: the bridge lights the axes.
    const bool lit = plcCmd.cycleUntil([&] { return sawFrame(ctl, "RCISetAxleLEDColour()"); }, 30000ms);
    // Taken before the assertion, because a failed ASSERT_TRUE returns at once and destroys ctl.
    noteFrames(ctl);
    ASSERT_TRUE(lit);
    std::ifstream in(SourcePath("/plcsrv/server/tests/road_payloads.txt"));
    std::stringstream text;
    text << in.rdbuf();
    auto payloads = parseHexLines(text.str());
    // Also catches a payload file that could not be read. Without this check operator[] would
    // insert an empty vector, and the write to byte 2 would be out of bounds.
    ASSERT_EQ(payloads.count("ExchangeConfiguration"), 1u);
    std::vector<uint8_t> exchange = payloads["ExchangeConfiguration"];
    exchange[2] = EXEC_PARALLEL;
    ASSERT_NO_FATAL_FAILURE(plcCmd.send(1, exchange));
    ASSERT_TRUE(plcCmd.waitState(1, CMD_ACTIVE, 30000ms)) << plcCmd.responseState(1);

    auto enable = Zeroed<LRob_typeServerCmdEnableRobot>();
    enable.Header.Type = 1000;
    enable.Header.ParSeq_Priority = 0x20;
    enable.Enable = 1;
    ASSERT_NO_FATAL_FAILURE(plcCmd.send(2, CommandWire(enable, EXEC_PARALLEL)));
    ASSERT_TRUE(plcCmd.cycleUntil([&] { return sawFrame(ctl, "RobotEnable(1)"); }, 30000ms));
    // The test plays the controller's part: the enabled state is reported only after the bridge
    // has sent RobotEnable(1), so the active answer and the status bit are checked after that
    // request.
    st.rbtEnableState = 1;
    ctl.setState(st);
    ASSERT_TRUE(plcCmd.waitState(2, CMD_ACTIVE, 30000ms)) << plcCmd.responseState(2) << " code " << std::hex
                                                        << plcCmd.responseCode(2);
    ASSERT_TRUE(plcCmd.cycleUntil([&] { return (plc.statusBytes()[0] & 0x80) != 0; }, 30000ms)) << "enabled bit";

    const Real target[6] = {10.0f, 0, -20.0f, 0, 0, 0};
    ASSERT_NO_FATAL_FAILURE(plcCmd.send(3, CommandWire(AxesMoveRecord(target, 5000, 10000), EXEC_PRIMARY)));
    ASSERT_TRUE(plcCmd.cycleUntil([&] { return sawFrame(ctl, "MoveAxes("); }, 30000ms))
        << plcCmd.responseState(3) << " code " << std::hex << plcCmd.responseCode(3);
    // The controller moves and ends the move: the count advances.
    st.motion_done = 1;
    st.motionCount = 1;
    // Joints 1 and 3 take the target's 10 and -20; the other four keep their initial zeros, which
    // are their targets too. All the changes are handed over in one setState call.
    st.jt_cur_pos[0] = 10.0;
    st.jt_cur_pos[2] = -20.0;
    ctl.setState(st);
    ASSERT_TRUE(plcCmd.waitState(3, CMD_DONE, 30000ms)) << plcCmd.responseState(3) << " code " << std::hex
                                                       << plcCmd.responseCode(3);
    EXPECT_EQ(plc.telegramState(), 255);
    ctl.stop();
}

}  // namespace
