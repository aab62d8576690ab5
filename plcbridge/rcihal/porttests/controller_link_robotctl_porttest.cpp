// Both controller links against the real robotctl on the simulated arm: the
// bridge switches remote control on and enables the robot, reads the
// position, moves the arm and stops it, and the feedback it hands to the
// library is recorded.

#include <gtest/gtest.h>
#include <math.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/porttests/robotctl_world.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_state.h"

using namespace plcbridge;
using namespace robotctlworld;
using namespace std::chrono_literals;

namespace {

struct Report {
    std::string what;
    int cmdid, state, code;
};

// Never destroyed: the link threads live on to the program's exit, and one
// may still be reporting a state frame while the exit runs the destructors.
std::mutex &reportMu = *new std::mutex;
std::vector<Report> &reports = *new std::vector<Report>;

void Record(const char *what, int cmdid, int state, int code)
{
    std::lock_guard<std::mutex> g(reportMu);
    reports.push_back(Report{what, cmdid, state, code});
}

// Index of the first report of what (for cmdid, -1 any) in state, or -1.
int Find(const char *what, int cmdid, int state)
{
    std::lock_guard<std::mutex> g(reportMu);
    for (size_t i = 0; i < reports.size(); ++i) {
        const Report &r = reports[i];
        if (r.what == what && (cmdid < 0 || r.cmdid == cmdid) && (state < 0 || r.state == state))
            return static_cast<int>(i);
    }
    return -1;
}

std::string Reports()
{
    std::lock_guard<std::mutex> g(reportMu);
    std::string all;
    for (const Report &r : reports)
        all += r.what + ":" + std::to_string(r.cmdid) + ":" + std::to_string(r.state) + ":" +
               std::to_string(r.code) + "\n";
    return all;
}

const char *const kMotion = "mox_set_robot_motion_state_1";

// Whether robotctl's log shows a STOP frame taken from its receive queue
// (each frame taken is logged on a line of its own at level 1).
bool TookStop(const std::string &log)
{
    static const char kStop[] = "III102III4IIISTOPIII/b/f";
    for (size_t at = log.find(kStop); at != std::string::npos; at = log.find(kStop, at + 1)) {
        const size_t line = log.rfind('\n', at);
        const size_t from = line == std::string::npos ? 0 : line + 1;
        if (log.substr(from, at - from).find(" DEBUG rcv cmd is /f/bIII") != std::string::npos) return true;
    }
    return false;
}

size_t Count(const std::string &text, const char *what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A child program whose standard input and output are lines on pipes.
class LineChild {
public:
    explicit LineChild(const std::vector<std::string> &argv)
    {
        int in[2], out[2];
        if (pipe(in) != 0) return;
        if (pipe(out) != 0) {
            close(in[0]);
            close(in[1]);
            return;
        }
        // Built before the fork: the child of a threaded process allocates nothing.
        std::vector<char *> args;
        for (const std::string &a : argv) args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        fflush(stdout);
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            dup2(in[0], 0);
            dup2(out[1], 1);
            close(in[0]), close(in[1]), close(out[0]), close(out[1]);
            execvp(args[0], args.data());
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        to_ = in[1];
        from_ = out[0];
    }
    ~LineChild()
    {
        if (to_ >= 0) close(to_);
        if (from_ >= 0) close(from_);
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    LineChild(const LineChild &) = delete;
    LineChild &operator=(const LineChild &) = delete;

    // A child that has gone fails the write; the broken pipe's signal is
    // ignored meanwhile.
    bool WriteLine(const std::string &line)
    {
        const std::string text = line + "\n";
        struct sigaction ignore = {}, before = {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, &before);
        const bool written = to_ >= 0 && write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        sigaction(SIGPIPE, &before, nullptr);
        return written;
    }

    // The next line without its end, or "" when none came within limit.
    std::string ReadLine(std::chrono::milliseconds limit)
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const size_t nl = got_.find('\n');
            if (nl != std::string::npos) {
                const std::string line = got_.substr(0, nl);
                got_.erase(0, nl + 1);
                return line;
            }
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            struct pollfd wait = {from_, POLLIN, 0};
            if (from_ < 0 || left.count() <= 0 || poll(&wait, 1, static_cast<int>(left.count())) <= 0) return "";
            char buf[256];
            const ssize_t n = read(from_, buf, sizeof buf);
            if (n <= 0) return "";
            got_.append(buf, static_cast<size_t>(n));
        }
    }

    // The exit status once it has ended.
    int Wait()
    {
        int status = -1;
        if (pid_ > 0 && waitpid(pid_, &status, 0) == pid_) pid_ = -1;
        return status;
    }

private:
    pid_t pid_ = -1;
    int to_ = -1, from_ = -1;
    std::string got_;
};

class AgainstRobotctl : public ::testing::Test {
protected:
    void SetUp() override
    {
        mox_set_feedback_hook(Record);
        // Frames logged as robotctl takes them: the queued-stop case waits
        // for its STOP to have arrived.
        ASSERT_TRUE(world.Start(1)) << world.error << "\n" << world.Output();
        ASSERT_TRUE(world.RemoteEnabled()) << world.error << "\n" << world.Output() << "\nreports:\n" << Reports();
    }
    void TearDown() override
    {
        mox_set_feedback_hook(nullptr);
        world.Stop();
    }

    // An axes move from the joints where the arm is, joint 1 moved by delta.
    static MOVE_AXES_PARAM MoveFromHere(int cmdid, float delta, float vel)
    {
        const CTRL_STATE st = State();
        MOVE_AXES_PARAM m{};
        m.cmdid = static_cast<uint8_t>(cmdid);
        float j[6];
        for (int i = 0; i < 6; ++i) j[i] = static_cast<float>(st.jt_cur_pos[i]);
        j[0] += delta;
        memcpy(m.jointPosition, j, sizeof j);
        m.velRate = vel;
        m.accRate = 100;
        m.blendingMode = 0;
        m.decelaRate = m.jerkRate = -1;
        return m;
    }

    RobotctlWorld world;
};

TEST_F(AgainstRobotctl, RemoteModeAndThePositionReadMatchTheStateFrames)
{
    EXPECT_STREQ(SERVER_IP, "127.0.0.1") << "the address of the web copy of robot.config";
    const CTRL_STATE st = State();
    // Fields of the packed record are copied out before they are compared.
    const int ctrlMode = st.remote_ctrl_state.robot_ctrl_mode, robotMode = st.robot_mode,
              enabled = st.rbtEnableState;
    EXPECT_EQ(ctrlMode, 1);
    EXPECT_EQ(robotMode, 0) << "automatic";
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(rci_ctrl_param.OPMode, 4);
    EXPECT_GE(Find("mox_robot_init_complete_set_operation_mode_to_mox", -1, 4), 0) << Reports();

    // At rest the read's 19 values give the joints and the tool pose of the
    // frames.
    double joints[6];
    ASSERT_TRUE(Settled(joints, 5s));
    ACTUAL_POSITION pos{};
    // A read whose reply misses the bridge's short reply window (a loaded
    // machine, a sanitizer build) gives 4158 and is asked again; the arm is
    // at rest, so a late reply of an earlier read carries the same values.
    int rc = kxRCIHalReadActualPosition(&pos);
    for (const auto until = std::chrono::steady_clock::now() + 10s;
         rc == RECV_READ_ACT_POS_ERR && std::chrono::steady_clock::now() < until;)
        rc = kxRCIHalReadActualPosition(&pos);
    ASSERT_EQ(rc, 0) << world.Output();
    const CTRL_STATE now = State();
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(pos.jointPosition[i], now.jt_cur_pos[i], 1e-3) << "joint " << i + 1;
        EXPECT_NEAR(pos.cartesianPosition[i], now.tl_cur_pos[i], 1e-2) << "pose value " << i + 1;
    }
    // The reply's own tool and frame, read under the replies' lock: a late
    // reply of an earlier read may still be written.
    pthread_mutex_lock(&reply_data_lock);
    const int toolNo = read_robot_pos.actual_position.toolNo;
    const int frameNo = read_robot_pos.actual_position.frameNo;
    pthread_mutex_unlock(&reply_data_lock);
    EXPECT_EQ(toolNo, 0);
    EXPECT_EQ(frameNo, 0);
}

TEST_F(AgainstRobotctl, AnAxesMoveReportsMoveThenDoneAtItsJoints)
{
    const uint32_t count = State().motionCount;
    // Slow enough that state frames show it under way for seconds: a move
    // over within a frame or two of a loaded machine changes no motion-done
    // word the bridge sees, and so has no Move to report.
    const MOVE_AXES_PARAM m = MoveFromHere(21, 5.0f, 2);
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(m), 0);
    ASSERT_TRUE(WaitFor([] { return Find(kMotion, 21, LRob_typeServerMotionStateDone) >= 0; }, 20s))
        << Reports() << world.Output();
    // Move is only reported for an entry whose text was answered "1".
    const int move = Find(kMotion, 21, LRob_typeServerMotionStateMove);
    EXPECT_GE(move, 0) << Reports();
    EXPECT_LT(move, Find(kMotion, 21, LRob_typeServerMotionStateDone)) << Reports();
    EXPECT_EQ(Find(kMotion, 21, LRob_typeServerMotionStateError), -1) << Reports();
    EXPECT_NE(State().motionCount, count);

    float target[6];
    memcpy(target, m.jointPosition, sizeof target);
    EXPECT_TRUE(WaitFor([&] { return JointGap(target) < 1e-2; }, 2s)) << "gap " << JointGap(target);
    pthread_mutex_lock(&socket_cmd.move_mute);
    EXPECT_EQ(socket_cmd.move_quene.front->next, nullptr) << "the done move left the queue";
    pthread_mutex_unlock(&socket_cmd.move_mute);

    // The next move starts from there and ends at its own joints.
    const MOVE_AXES_PARAM back = MoveFromHere(22, -5.0f, 100);
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(back), 0);
    ASSERT_TRUE(WaitFor([] { return Find(kMotion, 22, LRob_typeServerMotionStateDone) >= 0; }, 20s)) << Reports();
    memcpy(target, back.jointPosition, sizeof target);
    EXPECT_TRUE(WaitFor([&] { return JointGap(target) < 1e-2; }, 2s)) << "gap " << JointGap(target);
}

TEST_F(AgainstRobotctl, AStopDuringAMoveReportsTheStopCompleted)
{
    // A long, slow move, on its way for tens of seconds, stopped once it runs.
    const MOVE_AXES_PARAM m = MoveFromHere(31, 40.0f, 2);
    const double from = State().jt_cur_pos[0];
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(m), 0);
    ASSERT_TRUE(WaitFor([] { return Find(kMotion, 31, LRob_typeServerMotionStateMove) >= 0; }, 10s))
        << Reports() << world.Output();
    // Stopped once the frames show joint 1 on its way.
    ASSERT_TRUE(WaitFor([from] { return fabs(State().jt_cur_pos[0] - from) > 0.5; }, 10s)) << world.Output();
    ASSERT_EQ(kxRCIHalStop(), 0);
    ASSERT_TRUE(WaitFor([] { return Find("mox_set_stop_completed", -1, -1) >= 0; }, 10s))
        << Reports() << world.Output();
    EXPECT_TRUE(WaitFor([] { return Find(kMotion, 31, LRob_typeServerMotionStateStop) >= 0; }, 5s)) << Reports();
    EXPECT_EQ(Find(kMotion, 31, LRob_typeServerMotionStateDone), -1) << Reports();

    // The arm stands short of the target and the queue is empty.
    double joints[6];
    ASSERT_TRUE(Settled(joints, 10s));
    EXPECT_GT(fabs(joints[0] - m.jointPosition[0]), 1.0);
    pthread_mutex_lock(&socket_cmd.move_mute);
    EXPECT_EQ(socket_cmd.move_quene.front->next, nullptr);
    pthread_mutex_unlock(&socket_cmd.move_mute);
}

// The bridge's STOP waits in robotctl's instant queue behind its RESUME
// frames when an XML-RPC client stops the arm: the STOP that StopMotion
// removes is answered as done. The bridge takes its stop as completed, with
// no stop error, the arm stays enabled and the bridge's next move runs.
TEST_F(AgainstRobotctl, AStopQueuedBehindResumesThatStopMotionRemovesIsTakenAsDone)
{
    // The XML-RPC client is started first and waits for its cue: its
    // start-up takes longer than the queue below lasts on a loaded machine.
    LineChild rpc({"python3", "-c",
                   "import sys, xmlrpc.client\n"
                   "proxy = xmlrpc.client.ServerProxy('http://127.0.0.1:20003/RPC2')\n"
                   "print('ready', flush=True)\n"
                   "sys.stdin.readline()\n"
                   "print(proxy.StopMotion(), flush=True)\n"});
    ASSERT_EQ(rpc.ReadLine(30s), "ready");

    const MOVE_AXES_PARAM m = MoveFromHere(41, 40.0f, 2);
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(m), 0);
    ASSERT_TRUE(WaitFor([] { return Find(kMotion, 41, LRob_typeServerMotionStateMove) >= 0; }, 10s))
        << Reports() << world.Output();
    // robotctl serves one instant frame each 5 ms at most: the RESUMEs ahead
    // of the STOP keep it queued for 1.5 s and more after it arrived. The
    // client's cue goes once robotctl has taken the STOP from its receive
    // queue (its log, read every 10 ms, shows it).
    const int resumes = 300;
    for (int i = 0; i < resumes; ++i) ASSERT_EQ(kxRCIHALContinue(), 0);
    ASSERT_EQ(kxRCIHalStop(), 0);
    ASSERT_TRUE(WaitFor([this] { return TookStop(world.Log()); }, 20s, 10ms))
        << "robotctl never took the STOP frame\n" << world.Output();
    // A lower bound: the log's writer runs behind.
    const size_t served = Count(world.Log(), "resume Device Motion");
    printf("%zu of %d RESUMEs served when robotctl had taken the STOP\n", served, resumes);
    ASSERT_TRUE(rpc.WriteLine("stop"));
    EXPECT_EQ(rpc.ReadLine(30s), "0") << "StopMotion's answer";
    EXPECT_EQ(rpc.Wait(), 0);

    EXPECT_TRUE(WaitFor(
        [this] {
            return world.Log().find("1 of them done by this stop and answered 1, the others 0") != std::string::npos;
        },
        10s, 10ms))
        << "StopMotion did not remove the STOP (" << served << " or more of " << resumes
        << " RESUMEs served when it had arrived)\n"
        << world.Output();
    ASSERT_TRUE(WaitFor([] { return Find("mox_set_stop_completed", -1, -1) >= 0; }, 20s))
        << Reports() << world.Output();
    EXPECT_EQ(Reports().find(":" + std::to_string(RECV_STOP_CMD_ERR) + "\n"), std::string::npos) << Reports();
    double joints[6];
    ASSERT_TRUE(Settled(joints, 10s));
    EXPECT_EQ(1, (int)State().rbtEnableState);

    const MOVE_AXES_PARAM next = MoveFromHere(42, 2.0f, 100);
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(next), 0);
    EXPECT_TRUE(WaitFor([] { return Find(kMotion, 42, LRob_typeServerMotionStateDone) >= 0; }, 20s))
        << Reports() << world.Output();
    EXPECT_EQ(Find(kMotion, 42, LRob_typeServerMotionStateError), -1) << Reports();
    EXPECT_EQ(1, (int)State().rbtEnableState);
}

}  // namespace
