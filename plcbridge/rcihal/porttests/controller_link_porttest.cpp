// Both controller links against the fake controller on the fixed ports of
// loopback.

#include <string.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "fake_controller.h"
#include "plcbridge/tests/bridge_root.h"

using namespace plcbridge;
using namespace std::chrono_literals;

namespace {

using fake_controller::Controller;
using fake_controller::Frame;

// Never destroyed: the link threads live on to the program's exit, and one
// may still be reporting a state frame while the exit runs the destructors.
std::mutex &reportMu = *new std::mutex;
std::vector<std::string> &reportLog = *new std::vector<std::string>;
void Record(const char *what, int cmdid, int state, int code)
{
    std::lock_guard<std::mutex> g(reportMu);
    reportLog.push_back(std::string(what) + ":" + std::to_string(cmdid) + ":" + std::to_string(state) + ":" +
                        std::to_string(code));
}
std::vector<std::string> ReportLog()
{
    std::lock_guard<std::mutex> g(reportMu);
    return reportLog;
}

template <typename Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit = 10000ms)
{
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred()) return true;
        std::this_thread::sleep_for(5ms);
    }
    return pred();
}

int Count(const std::vector<std::string> &v, const std::string &s)
{
    int n = 0;
    for (const std::string &x : v) n += x == s;
    return n;
}

bool Contains(const std::vector<std::string> &v, const std::string &s) { return Count(v, s) > 0; }

// One world for the whole program: the link threads live as long as it.
TEST(ControllerLink, AgainstAFakeController)
{
    snprintf(SERVER_IP, sizeof SERVER_IP, "127.0.0.1");
    rb_ctrl_flag = 0;
    mox_set_feedback_hook(Record);

    // While nobody listens the link retries and every queuing fails.
    pthread_t cmdThread, stateThread;
    pthread_create(&cmdThread, nullptr, socket_thread, reinterpret_cast<void *>(static_cast<intptr_t>(8080)));
    pthread_create(&stateThread, nullptr, socket_status_thread, reinterpret_cast<void *>(static_cast<intptr_t>(8081)));
    pthread_detach(cmdThread);
    pthread_detach(stateThread);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(socket_enquene(&socket_cmd, 102, "STOP", 0), -1);

    Controller ctl;
    CTRL_STATE st{};
    st.rbtEnableState = 1;
    st.vel_ratio = 100;
    st.program_state = 1;
    st.motionCount = 3;
    st.jt_cur_pos[0] = 1.5;
    ctl.setState(st);
    ASSERT_TRUE(ctl.start()) << "ports 8080/8081 busy";
    ASSERT_TRUE(WaitFor([] {
        return socket_connect_status(&socket_cmd) == 1 && socket_connect_status(&socket_status) == 1;
    })) << "reconnected within the one-second retries";
    ASSERT_TRUE(WaitFor([] {
        CTRL_STATE now;
        ctrl_state_copy(&now);
        return now.jt_cur_pos[0] == 1.5;
    }));
    // Remote control in automatic mode: operation mode 4 after the LED text;
    // the enabled robot is disabled. Switched on once both links are up: a
    // state that arrives while the command link is still down has its texts
    // refused.
    st.remote_ctrl_state.robot_ctrl_mode = 1;
    ctl.setState(st);
    ASSERT_TRUE(WaitFor([] { return __atomic_load_n(&rci_ctrl_param.OPMode, __ATOMIC_SEQ_CST) == 4; }));
    ASSERT_TRUE(WaitFor([&] {
        for (const Frame &f : ctl.frames())
            if (f.id == 632) return true;
        return false;
    }));
    std::vector<Frame> first = ctl.frames();
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first[0].head, 2);
    EXPECT_EQ(first[0].text, "RCISetAxleLEDColour()");
    EXPECT_EQ(first[1].text, "RobotEnable(0)");

    // The STOP frame as its characters on the wire, immediate queue first.
    socket_cmd.msghead = 6;
    ASSERT_EQ(socket_enquene(&socket_cmd, 206, "SetSpeed(10)", 1), 7);
    ASSERT_EQ(socket_enquene(&socket_cmd, 102, "STOP", 0), 8);
    ASSERT_TRUE(WaitFor([&] { return ctl.frames().size() >= first.size() + 2; }));
    std::string wire;
    for (const std::string &r : ctl.raw()) wire += r;
    EXPECT_NE(wire.find("/f/bIII8III102III4IIISTOPIII/b/f"), std::string::npos);
    EXPECT_EQ(wire.find('\0'), std::string::npos) << "no terminator goes out";
    // The bridge takes the STOP's answer for the first move it has queued
    // then: the move below goes out once the answer is handled (with no move
    // queued, as the stop completed), not merely once the STOP arrived.
    ASSERT_TRUE(WaitFor([] { return Count(ReportLog(), "mox_set_stop_completed:-1:0:0") == 1; }))
        << "the STOP's answer was not handled";

    // A move: accepted, moving, done when the count advances.
    ASSERT_TRUE(WaitFor([] { return __atomic_load_n(&m_robot_ctrl_param.enableFlag, __ATOMIC_SEQ_CST) == 0; }));
    MOVE_AXES_PARAM m{};
    m.cmdid = 17;
    m.blendingMode = 3;
    m.decelaRate = m.jerkRate = -1;
    m.velRate = m.accRate = 50;
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(m), 0);
    ASSERT_TRUE(WaitFor([] {
        pthread_mutex_lock(&socket_cmd.move_mute);
        QNode *p = socket_cmd.move_quene.front->next;
        bool accepted = p != nullptr && p->data.motion_state == 1;
        pthread_mutex_unlock(&socket_cmd.move_mute);
        return accepted;
    }));
    st.motion_done = 1;
    ctl.setState(st);
    ASSERT_TRUE(WaitFor([] { return Contains(ReportLog(), "mox_set_robot_motion_state_1:17:3:0"); }));
    st.motionCount = 4;
    ctl.setState(st);
    ASSERT_TRUE(WaitFor([] { return Contains(ReportLog(), "mox_set_robot_motion_state_1:17:1:0"); }));

    // A stop during a move reports the stop completed with the next count.
    m.cmdid = 18;
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(m), 0);
    ASSERT_EQ(kxRCIHalStop(), 0);
    ASSERT_TRUE(WaitFor([] {
        pthread_mutex_lock(&socket_cmd.move_mute);
        QNode *p = socket_cmd.move_quene.front->next;
        bool marked = p != nullptr && p->data.stopType == 1;
        pthread_mutex_unlock(&socket_cmd.move_mute);
        return marked;
    }));
    st.motionCount = 5;
    ctl.setState(st);
    // The move's end and the stop completion are both reported; their order
    // follows which of the state frame and the stop's reply comes first.
    EXPECT_TRUE(WaitFor([] {
        std::vector<std::string> log = ReportLog();
        return Contains(log, "mox_set_robot_motion_state_1:18:0:0") &&
               Count(log, "mox_set_stop_completed:-1:0:0") == 2;
    }));

    // The position read through the link. The bridge waits a fixed window
    // for the reply, which a round trip on a loaded machine can outlast: the
    // read is repeated until one lands in it (the fake answers each read with
    // the same values).
    ACTUAL_POSITION pos{};
    int rc = -1;
    WaitFor([&] { return (rc = kxRCIHalReadActualPosition(&pos)) != RECV_READ_ACT_POS_ERR; });
    EXPECT_EQ(rc, 0);
    EXPECT_FLOAT_EQ(pos.jointPosition[0], 10);

    // A dropped connection: queuing fails until the link is back.
    int before = ctl.cmdAccepts;
    ctl.dropCmd = true;
    ASSERT_TRUE(WaitFor([&] { return ctl.cmdAccepts > before && socket_connect_status(&socket_cmd) == 1; }));
    size_t seen = ctl.frames().size();
    ASSERT_GT(socket_enquene(&socket_cmd, 104, "RESUME", 0), 0);
    ASSERT_TRUE(WaitFor([&] { return ctl.frames().size() > seen && ctl.frames().back().text == "RESUME"; }));

    mox_set_feedback_hook(nullptr);
    ctl.stop();
}

}  // namespace
