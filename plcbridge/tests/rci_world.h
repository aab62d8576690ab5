/*
 * Lets a test play the controller and read back what the bridge does. Inputs go in by direct
 * calls: reply() hands one reply to the dispatcher, and handleState() runs the test's state_
 * through the state handler, which compares it with pre_ctrl_state. Results come out in two ways:
 * reports reach a locked list through the feedback hook, and commands are sent over a socket pair
 * whose far end sent() reads and parses. The bridge keeps its data in globals, so SetUp has to
 * reset them before each test.
 */
#ifndef PLCBRIDGE_TESTS_RCI_WORLD_H
#define PLCBRIDGE_TESTS_RCI_WORLD_H

// Both controller links on local socket pairs, a controller state the test
// sets, and a record of every feedback report.

#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "bridge_root.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"

// One call of the feedback hook. The comparison covers all four fields, so a test that expects a
// report must also name its code; reports without a command carry -1 as cmdid.
struct Report {
    std::string what;
    int cmdid, state, code;
    bool operator==(const Report &o) const
    {
        return what == o.what && cmdid == o.cmdid && state == o.state && code == o.code;
    }
};

// Lets a failed comparison print the reports in readable form instead of as raw bytes.
inline std::ostream &operator<<(std::ostream &os, const Report &r)
{
    return os << r.what << "(" << r.cmdid << "," << r.state << "," << r.code << ")";
}

struct SentFrame {
    int head;
    int id;
    std::string text;
};

// A static inside an inline function is one object for the whole program, even when several test
// sources include this header, and it is built at first use.
inline std::mutex &ReportLock()
{
    static std::mutex m;
    return m;
}
inline std::vector<Report> &Reports()
{
    static std::vector<Report> r;
    return r;
}
inline void RecordReport(const char *what, int cmdid, int state, int code)
{
    // Held for the append, so a report from another thread cannot collide with a test that is
    // reading or clearing the list.
    std::lock_guard<std::mutex> g(ReportLock());
    Reports().push_back({what, cmdid, state, code});
}

// Motion reports only, as (cmdid, state, code).
inline Report Motion(int cmdid, int state, int code) { return {"mox_set_robot_motion_state_1", cmdid, state, code}; }

class LinkWorld : public BridgeRoot {
protected:
    void SetUp() override
    {
        BridgeRoot::SetUp();
        using namespace plcbridge;
        socket_info_init(&socket_cmd, 8080);
        socket_info_init(&socket_status, 8081);
        // fds_[0] is the bridge's end and fds_[1] the controller's. Only the command link gets a
        // descriptor; states are handed to the handler directly.
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        // sent() reads until nothing is left; on a blocking socket that last read would hang the
        // test.
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
        socket_cmd.fd = fds_[0];
        socket_set_connect_status(&socket_cmd, 1);
        socket_set_connect_status(&socket_status, 1);
        // These globals outlive a test, so values left by the previous one would otherwise decide
        // the next.
        memset(&m_robot_ctrl_param, 0, sizeof m_robot_ctrl_param);
        m_robot_ctrl_param.VelocityReference = 100;
        m_robot_ctrl_param.AccelerationReference = 100;
        memset(&rci_ctrl_param, 0, sizeof rci_ctrl_param);
        rci_ctrl_param.OPMode = 4;
        memset(&pre_ctrl_state, 0, sizeof pre_ctrl_state);
        memset(&read_robot_pos, 0, sizeof read_robot_pos);
        memset(&get_kinematics_param, 0, sizeof get_kinematics_param);
        state_feedback_reset();
        memset(&state_, 0, sizeof state_);
        // An enabled robot at full speed ratio. pre_ctrl_state stays zero, so the first
        // handleState() of a test sees the change to enabled; tests that are after a later change
        // handle one state beforehand.
        state_.rbtEnableState = 1;
        state_.vel_ratio = 100;
        state_.program_state = 1;
        applyState();
        {
            std::lock_guard<std::mutex> g(ReportLock());
            Reports().clear();
        }
        // Installed last, so nothing from the setup is recorded.
        mox_set_feedback_hook(RecordReport);
    }
    void TearDown() override
    {
        using namespace plcbridge;
        // Removed first, so that closing the links adds no reports.
        mox_set_feedback_hook(nullptr);
        close(fds_[0]);
        close(fds_[1]);
        socket_info_release(&socket_cmd);
        socket_info_release(&socket_status);
        BridgeRoot::TearDown();
    }
    void applyState()
    {
        pthread_mutex_lock(&plcbridge::ctrl_state_lock);
        plcbridge::ctrl_state = state_;
        pthread_mutex_unlock(&plcbridge::ctrl_state_lock);
    }
    // Runs one state through the handler as the state thread would.
    void handleState()
    {
        applyState();
        // Passing the global pre_ctrl_state lets consecutive calls build on each other: what one
        // call takes over is what the next compares with.
        plcbridge::handle_recv_state_data(&plcbridge::socket_status, &state_, &plcbridge::pre_ctrl_state);
    }
    // Sends everything queued and parses what went out.
    std::vector<SentFrame> sent()
    {
        using namespace plcbridge;
        // Repeated until a pass sends nothing more, so every queued command is on the wire before
        // reading starts.
        while (socket_send_pass(&socket_cmd) > 0) {
        }
        std::string wire;
        char buf[8192];
        ssize_t n;
        while ((n = read(fds_[1], buf, sizeof buf)) > 0) wire.append(buf, static_cast<size_t>(n));
        std::vector<SentFrame> frames;
        std::vector<char> pending(wire.begin(), wire.end());
        // The frame search works on text, so the bytes read need a terminator.
        pending.push_back('\0');
        std::vector<char> frame(SOCKET_RECV_BUF_SIZE);
        // Takes one frame out of pending per round and ends when no whole one is left.
        while (socket_pkg_handle(pending.data(), frame.data(), frame.size()) == 1) {
            char **list = nullptr;
            if (socket_check_frame(frame.data(), &list) != 0) continue;
            // Field 1 is the head number, 2 the id and 4 the command text.
            frames.push_back({atoi(list[1]), atoi(list[2]), list[4]});
            string_list_free(&list, 6);
        }
        return frames;
    }
    static int count(plcbridge::LinkQuene *q)
    {
        int n = 0;
        // Starts behind front, which holds no entry, so an empty queue gives 0.
        for (plcbridge::QNode *p = q->front->next; p != nullptr; p = p->next) ++n;
        return n;
    }
    static std::vector<Report> reports()
    {
        std::lock_guard<std::mutex> g(ReportLock());
        // Returns a copy made under the lock, so the caller can compare it without holding the
        // lock.
        return Reports();
    }
    static std::vector<Report> motions()
    {
        std::vector<Report> out;
        // reports() takes the lock itself; taking it here as well would deadlock, as the mutex is
        // not recursive.
        for (const Report &r : reports())
            if (r.what == "mox_set_robot_motion_state_1") out.push_back(r);
        return out;
    }
    static void clearReports()
    {
        std::lock_guard<std::mutex> g(ReportLock());
        Reports().clear();
    }
    // A reply as the receive thread would dispatch it.
    static int reply(int head, int id, const char *content)
    {
        // The dispatcher takes writable character buffers, hence local copies instead of the
        // caller's constant text.
        std::string idText = std::to_string(id);
        std::string c = content;
        return plcbridge::handle_recv_data(&plcbridge::socket_cmd, head, &idText[0], static_cast<int>(c.size()),
                                           &c[0]);
    }

    // The test's own copy; edits take effect only with applyState() or handleState().
    CTRL_STATE state_;
    int fds_[2];
};

#endif
