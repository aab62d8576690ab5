#ifndef PLCBRIDGE_RCIHAL_PORTTESTS_ROBOTCTL_WORLD_H
#define PLCBRIDGE_RCIHAL_PORTTESTS_ROBOTCTL_WORLD_H

// robotctl on the simulated arm as a child process, on a temporary root with
// the default configuration (short start-up pauses, servers on loopback),
// and the bridge's two controller links running in this process against
// it. The links take the controller's address from the root's web copy of
// robot.config, as the bridge does. robotctl opens the fixed ports: only one
// world runs at a time (the ports lock).

#include <math.h>
#include <pthread.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "basetools/tests/child_program.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "basetools/tests/test_paths.h"

namespace robotctlworld {

// Polls pred every poll until it holds or limit has passed.
template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit,
             std::chrono::microseconds poll = std::chrono::microseconds(2000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(poll);
    }
    return pred();
}

inline CTRL_STATE State()
{
    CTRL_STATE st;
    plcbridge::ctrl_state_copy(&st);
    return st;
}

// Largest difference between the six joints of the latest state and j.
inline double JointGap(const float *j)
{
    const CTRL_STATE st = State();
    double gap = 0;
    for (int i = 0; i < 6; ++i) gap = fmax(gap, fabs(st.jt_cur_pos[i] - j[i]));
    return gap;
}

// The joints once two states a frame apart agree, or false when the arm
// keeps moving.
inline bool Settled(double *joints, std::chrono::milliseconds limit)
{
    CTRL_STATE before = State();
    return WaitFor(
        [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const CTRL_STATE now = State();
            double gap = 0;
            for (int i = 0; i < 6; ++i) gap = fmax(gap, fabs(now.jt_cur_pos[i] - before.jt_cur_pos[i]));
            before = now;
            for (int i = 0; i < 6; ++i) joints[i] = now.jt_cur_pos[i];
            return gap < 1e-6;
        },
        limit);
}

class RobotctlWorld {
public:
    std::string error;

    ~RobotctlWorld() { Stop(); }

    // Installs the configuration, starts robotctl and the links, and waits
    // for both links and the booted bus (all eight slaves in the frames).
    // A log level other than 0 replaces the installed one: at 1 robotctl
    // logs every frame it takes, so a test can wait for its frame to arrive.
    bool Start(int logLevel = 0)
    {
        namespace fs = std::filesystem;
        char tmpl[] = "/tmp/plcbridge-robotctl.XXXXXX";
        if (mkdtemp(tmpl) == nullptr) return Fail("no temporary folder");
        dir_ = tmpl;
        root_ = dir_ + "/root";
        const std::string work = dir_ + "/work";
        fs::create_directories(work);
        const std::string install = std::string("'") + ROBOT_SOURCE_DIR + "/scripts/install_config.sh' '" + root_ + "'";
        if (system(install.c_str()) != 0) return Fail("cannot install the default configuration");
        if (logLevel != 0 && !SetConfigLogLevel(root_ + "/usr/local/etc/controller/ex_device.config", logLevel))
            return Fail("cannot set robotctl's log level");
        // Its own working folder: the segment keys are made from ".".
        pid_ = StartProgram(ROBOTCTL_PATH, work, work + "/robotctl.out",
                            {{"ROBOT_ROOT", root_}, {"ROBOT_START_WAIT_SCALE", "0"}, {"ROBOT_HAL_WAIT_SCALE", "0.01"},
                             {"ROBOT_BIND_LOOPBACK", "1"}});
        if (pid_ < 0) return Fail("fork failed");

        // Both programs share the board's root.
        setenv("ROBOT_ROOT", root_.c_str(), 1);
        plcbridge::init_network();
        __atomic_store_n(&plcbridge::rci_ctrl_param.OPMode, 0, __ATOMIC_SEQ_CST);
        StartLinks();
        if (!WaitFor(
                [] {
                    return plcbridge::socket_connect_status(&plcbridge::socket_cmd) == 1 &&
                           plcbridge::socket_connect_status(&plcbridge::socket_status) == 1;
                },
                std::chrono::seconds(30)))
            return Fail("the links did not connect to robotctl");
        if (!WaitFor([] { return State().aliveSlaveNumFeedback == 8; }, std::chrono::seconds(30)))
            return Fail("the bus did not boot");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

    // The bridge's way into remote control: operation mode 4 (automatic,
    // remote mode on), which robotctl shows as robot_ctrl_mode 1; then the
    // boot-time alarms reset and the robot enabled.
    bool RemoteEnabled()
    {
        // A slow controller (a sanitizer build) can still refuse the texts
        // of the first moments after its bus booted: asked again every 3 s.
        for (int ask = 0; State().remote_ctrl_state.robot_ctrl_mode != 1; ++ask) {
            if (ask == 10) return Fail("robot_ctrl_mode did not become 1");
            if (plcbridge::kxHalRCISetOperationMode(4) != 0) return Fail("operation mode 4 not queued");
            WaitFor([] { return State().remote_ctrl_state.robot_ctrl_mode == 1; }, std::chrono::seconds(3));
        }
        if (!WaitFor([] { return __atomic_load_n(&plcbridge::rci_ctrl_param.OPMode, __ATOMIC_SEQ_CST) == 4; },
                     std::chrono::seconds(10)))
            return Fail("the bridge's operation mode did not become 4");
        // Entering remote control disables a robot that was enabled.
        if (!WaitFor([] { return State().rbtEnableState == 0; }, std::chrono::seconds(10)))
            return Fail("the robot stayed enabled on entering remote control");
        if (plcbridge::kxRCIHalreset() != 0) return Fail("reset not queued");
        if (!WaitFor(
                [] {
                    const CTRL_STATE st = State();
                    return plcbridge::check_robot_enable_error_state(nullptr, &st, nullptr) == 0;
                },
                std::chrono::seconds(10)))
            return Fail("an enable error stays after the reset");
        // An enable is sent once; a request that is not answered within its
        // window is sent again.
        if (!WaitFor(
                [] {
                    if (State().rbtEnableState == 1) return true;
                    plcbridge::kxRCIHALEnableRobot(1, 0, 0, 0);
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    return State().rbtEnableState == 1;
                },
                std::chrono::seconds(15)))
            return Fail("the robot did not become enabled");
        if (!WaitFor([] { return __atomic_load_n(&plcbridge::m_robot_ctrl_param.enableFlag, __ATOMIC_SEQ_CST) == 0; },
                     std::chrono::seconds(5)))
            return Fail("the enable request stayed outstanding");
        // Enabled for good: no state of the next 200 ms reads disabled.
        if (WaitFor([] { return State().rbtEnableState != 1; }, std::chrono::milliseconds(200)))
            return Fail("the robot did not stay enabled");
        // The set-up finished on the controller's side too: its motion count
        // unchanged for 500 ms. A slow controller (a sanitizer build) can
        // still count a motion of the set-up, which the state handler would
        // take for the end of a test's first move.
        uint32_t count = State().motionCount;
        auto quietSince = std::chrono::steady_clock::now();
        return WaitFor(
                   [&] {
                       const uint32_t now = State().motionCount;
                       if (now != count) {
                           count = now;
                           quietSince = std::chrono::steady_clock::now();
                       }
                       return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(500);
                   },
                   std::chrono::seconds(10)) ||
               Fail("the motion count kept changing after the set-up");
    }

    // The end of robotctl's output, for a failure's message.
    std::string Output(size_t size = 3000) const
    {
        std::ifstream in(dir_ + "/work/robotctl.out");
        std::stringstream s;
        s << in.rdbuf();
        const std::string all = s.str();
        return all.size() > size ? all.substr(all.size() - size) : all;
    }

    // robotctl's log, all its files.
    std::string Log() const
    {
        std::string all;
        std::error_code ec;
        for (const auto &entry :
             std::filesystem::directory_iterator(root_ + "/usr/local/etc/controller/rblog", ec)) {
            std::ifstream in(entry.path());
            std::stringstream s;
            s << in.rdbuf();
            all += s.str();
        }
        return all;
    }

    void Stop()
    {
        if (pid_ > 0) {
            // SIGTERM, and SIGKILL when it has not ended within 15 s.
            StopProgram(&pid_, 15000);
            // The next world starts once the links saw this one go.
            WaitFor(
                [] {
                    return plcbridge::socket_connect_status(&plcbridge::socket_cmd) == 0 &&
                           plcbridge::socket_connect_status(&plcbridge::socket_status) == 0;
                },
                std::chrono::seconds(5));
        }
        std::error_code ec;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
        dir_.clear();
    }

private:
    // Sets RBLOG_LEVEL in the controller's device configuration.
    static bool SetConfigLogLevel(const std::string &config, int level)
    {
        std::ifstream in(config);
        std::stringstream out;
        bool found = false;
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("RBLOG_LEVEL", 0) == 0) {
                line = "RBLOG_LEVEL = " + std::to_string(level);
                found = true;
            }
            out << line << "\n";
        }
        in.close();
        std::ofstream(config) << out.str();
        return found;
    }

    bool Fail(const char *what)
    {
        error = what;
        return false;
    }

    // The link threads live as long as the process.
    static void StartLinks()
    {
        static bool started = false;
        if (started) return;
        started = true;
        pthread_t cmd, state;
        pthread_create(&cmd, nullptr, plcbridge::socket_thread, reinterpret_cast<void *>(static_cast<intptr_t>(8080)));
        pthread_create(&state, nullptr, plcbridge::socket_status_thread,
                       reinterpret_cast<void *>(static_cast<intptr_t>(8081)));
        pthread_detach(cmd);
        pthread_detach(state);
    }

    std::string dir_, root_;
    pid_t pid_ = -1;
};

}  // namespace robotctlworld

#endif
