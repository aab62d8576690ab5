// Both controller links against a fake controller on the fixed ports of
// loopback: it records the frames that arrive on 8080, answers each by its
// id and streams state frames on 8081.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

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
#include "plcbridge/tests/bridge_root.h"

using namespace plcbridge;
using namespace std::chrono_literals;

namespace {

int Listen(int port)
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int AcceptWithin(int lfd, int ms)
{
    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept(lfd, nullptr, nullptr);
}

struct Frame {
    int head, id;
    std::string text;
};

// The fake controller.
class Controller {
public:
    ~Controller() { stop(); }
    bool start()
    {
        cmdListen_ = Listen(8080);
        stateListen_ = Listen(8081);
        if (cmdListen_ < 0 || stateListen_ < 0) return false;
        cmdThread_ = std::thread([this] { serveCommands(); });
        stateThread_ = std::thread([this] { serveStates(); });
        return true;
    }
    void stop()
    {
        running_ = false;
        if (cmdThread_.joinable()) cmdThread_.join();
        if (stateThread_.joinable()) stateThread_.join();
        if (cmdListen_ >= 0) close(cmdListen_);
        if (stateListen_ >= 0) close(stateListen_);
        cmdListen_ = stateListen_ = -1;
    }
    std::vector<Frame> frames()
    {
        std::lock_guard<std::mutex> g(mu_);
        return frames_;
    }
    std::vector<std::string> raw()
    {
        std::lock_guard<std::mutex> g(mu_);
        return raw_;
    }
    void setState(const CTRL_STATE &st)
    {
        std::lock_guard<std::mutex> g(mu_);
        state_ = st;
    }
    CTRL_STATE state()
    {
        std::lock_guard<std::mutex> g(mu_);
        return state_;
    }
    std::atomic<bool> answer{true};
    std::atomic<int> cmdAccepts{0};
    std::atomic<bool> dropCmd{false};

private:
    void serveCommands()
    {
        while (running_) {
            int fd = AcceptWithin(cmdListen_, 100);
            if (fd < 0) continue;
            ++cmdAccepts;
            std::vector<char> pending(SOCKET_RECV_BUF_SIZE, 0);
            std::vector<char> frame(SOCKET_RECV_BUF_SIZE);
            while (running_ && !dropCmd) {
                pollfd p{fd, POLLIN, 0};
                if (poll(&p, 1, 20) != 1) continue;
                char buf[4096];
                ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
                if (n <= 0) break;
                {
                    std::lock_guard<std::mutex> g(mu_);
                    raw_.emplace_back(buf, static_cast<size_t>(n));
                }
                size_t have = strlen(pending.data());
                memcpy(pending.data() + have, buf, static_cast<size_t>(n));
                pending[have + static_cast<size_t>(n)] = '\0';
                while (socket_pkg_handle(pending.data(), frame.data(), frame.size()) == 1) {
                    char **list = nullptr;
                    if (socket_check_frame(frame.data(), &list) != 0) continue;
                    Frame f{atoi(list[1]), atoi(list[2]), list[4]};
                    string_list_free(&list, 6);
                    {
                        std::lock_guard<std::mutex> g(mu_);
                        frames_.push_back(f);
                    }
                    if (answer) reply(fd, f);
                }
            }
            close(fd);
            dropCmd = false;
        }
    }
    static void reply(int fd, const Frame &f)
    {
        std::string content = f.id == 855 ? "0,0,1,2,3,4,5,6,10,20,30,40,50,60,0,0,0,0,1" : "1";
        std::string out = "/f/bIII" + std::to_string(f.head) + "III" + std::to_string(f.id) + "III" +
                          std::to_string(content.size()) + "III" + content + "III/b/f";
        send(fd, out.data(), out.size(), MSG_NOSIGNAL);
    }
    void serveStates()
    {
        while (running_) {
            int fd = AcceptWithin(stateListen_, 100);
            if (fd < 0) continue;
            while (running_) {
                CTRL_STATE st = state();
                std::string out = "/f/bIII";
                out.append(reinterpret_cast<const char *>(&st), sizeof st);
                out += "III/b/f";
                if (send(fd, out.data(), out.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(out.size())) break;
                std::this_thread::sleep_for(20ms);
            }
            close(fd);
        }
    }

    std::atomic<bool> running_{true};
    int cmdListen_ = -1, stateListen_ = -1;
    std::thread cmdThread_, stateThread_;
    std::mutex mu_;
    std::vector<Frame> frames_;
    std::vector<std::string> raw_;
    CTRL_STATE state_{};
};

std::mutex reportMu;
std::vector<std::string> reportLog;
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

bool Contains(const std::vector<std::string> &v, const std::string &s)
{
    for (const std::string &x : v)
        if (x == s) return true;
    return false;
}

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
    ASSERT_TRUE(WaitFor([] { return rci_ctrl_param.OPMode == 4; }));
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

    // A move: accepted, moving, done when the count advances.
    ASSERT_TRUE(WaitFor([] { return m_robot_ctrl_param.enableFlag == 0; }));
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
               Contains(log, "mox_set_stop_completed:-1:0:0");
    }));

    // The position read through the link.
    ACTUAL_POSITION pos{};
    EXPECT_EQ(kxRCIHalReadActualPosition(&pos), 0);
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
