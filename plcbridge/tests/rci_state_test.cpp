// State link: cutting state frames out of the stream and what each new
// state reports.

#include <string>
#include <vector>

#include "rci_world.h"

using namespace plcbridge;

namespace {

// Wraps the raw bytes of the record between the seven-byte head and the seven-byte tail, so a
// frame is the record's size plus 14. The record is binary and may hold zero bytes, hence append
// with a length.
std::string StateFrame(const CTRL_STATE &st)
{
    std::string f = "/f/bIII";
    f.append(reinterpret_cast<const char *>(&st), sizeof st);
    f += "III/b/f";
    return f;
}

class StateLink : public LinkWorld {
protected:
    // Passes bytes on as one read would deliver them and returns how many whole frames were found.
    // buf_ and fill_ live as long as the test, so an incomplete frame waits there for the next
    // call.
    int feed(const std::string &bytes)
    {
        return state_recv_bytes(buf_.data(), &fill_, bytes.data(), static_cast<int>(bytes.size()));
    }
    std::vector<char> buf_ = std::vector<char>(STATE_RECV_BUF_SIZE);
    int fill_ = 0;
};

TEST_F(StateLink, FramesOutOfTheStream)
{
    CTRL_STATE a = state_, b = state_;
    a.motion_done = 1;
    b.motion_done = 2;
    b.toolNum = 7;
    // A program path holding a tail's bytes must not cut the record short.
    snprintf(b.curLuaFileName, sizeof b.curLuaFileName, "/usr/local/etc/a/b/f.lua");
    std::string fa = StateFrame(a), fb = StateFrame(b);
    // The cuts at 5000 and 9000 below only make sense for a frame of exactly this length, so the
    // test stops here if it differs.
    ASSERT_EQ(static_cast<int>(fa.size()), STATE_FRAME_LEN);

    EXPECT_EQ(feed(fa.substr(0, 5000)), 0);
    EXPECT_EQ(feed(fa.substr(5000)), 1) << "split over two reads";
    EXPECT_EQ(+ctrl_state.motion_done, 1);

    // Both frames are taken in order and the later one remains in ctrl_state: toolNum is 7 from b,
    // not 0 from a.
    EXPECT_EQ(feed(fa + fb), 2) << "two in one read";
    EXPECT_EQ(+ctrl_state.toolNum, 7);
    EXPECT_STREQ(ctrl_state.curLuaFileName, "/usr/local/etc/a/b/f.lua");

    // Joined in the middle: the end of one frame, then a whole one.
    EXPECT_EQ(feed(fb.substr(9000) + fa), 1);
    EXPECT_EQ(+ctrl_state.toolNum, 0);
    EXPECT_EQ(fill_, 0);

    // A head without the closing bytes at the record's distance is dropped
    // and the search goes on behind it.
    std::string broken = fb;
    // Only the last byte of the tail changes, so the head still matches and the frame has its full
    // length; the check of the closing bytes alone must reject it.
    broken[broken.size() - 1] = 'x';
    EXPECT_EQ(feed(broken + fb), 1);
    EXPECT_EQ(+ctrl_state.toolNum, 7);

    // Text without the beginning of a head is not kept, otherwise such input would fill the
    // buffer.
    EXPECT_EQ(feed("no frame here"), 0);
    EXPECT_EQ(fill_, 0);
}

TEST_F(StateLink, EnableEdgesAndErrors)
{
    // Clears the enabled state the fixture starts with, so that each field that matters here is
    // set by the test.
    memset(&state_, 0, sizeof state_);
    m_robot_ctrl_param.enableFlag = 1;
    // pre_ctrl_state is zero from the fixture, so this is the change from 0 to 1 that ends the
    // request.
    state_.rbtEnableState = 1;
    handleState();
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0) << "the enable edge ends the request";
    EXPECT_EQ(+pre_ctrl_state.rbtEnableState, 1);

    COMMAND_INTERACTION jog;
    ASSERT_EQ(createnode(&jog, 232, "StartJOG"), 0);
    jog.cmdid = 44;
    jog.msghead = 9;
    enquene(&socket_cmd.jog_quene, &jog);
    // The opposite change, from 1 to 0, fails the pending jog with state 4 and code 0 and removes
    // it from the queue.
    state_.rbtEnableState = 0;
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(44, 4, 0)}));
    EXPECT_EQ(count(&socket_cmd.jog_quene), 0);

    m_robot_ctrl_param.enableFlag = 1;
    state_.dr_com_err[2] = 1;
    handleState();
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0) << "an enable error ends the request";
}

// Queues a move as it would stand after its command went out. accepted goes into motion_state: 1
// stands for a move the controller has already accepted, 0 for one still without that answer. kind
// is stored as moveCmdType.
void PendMove(int head, int cmdid, int kind, int accepted)
{
    COMMAND_INTERACTION e;
    createnode(&e, 858, "MoveAxes");
    e.msghead = head;
    e.cmdid = cmdid;
    e.moveCmdType = static_cast<uint8_t>(kind);
    e.motion_state = static_cast<uint8_t>(accepted);
    pthread_mutex_lock(&socket_cmd.move_mute);
    enquene(&socket_cmd.move_quene, &e);
    pthread_mutex_unlock(&socket_cmd.move_mute);
}

TEST_F(StateLink, MotionCountJumpCompletesOneMovePerState)
{
    // Handled while no move is pending, so 5 becomes the count already seen and completes nothing
    // later.
    state_.motionCount = 5;
    handleState();
    PendMove(2, 1, 1, 1);
    PendMove(3, 2, 1, 1);
    PendMove(4, 3, 1, 1);
    // The first move is reported active, state 3, before any count changes; the other two wait
    // behind it.
    state_.motion_done = 1;
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(1, 3, 0)}));
    clearReports();

    // From 5 to 8 the count is three ahead, one for each pending move. The same state is handled
    // three times, and the reports must keep the order of the queue: each move completes with
    // state 1 before the next turns active with state 3, and nothing follows move 3.
    state_.motionCount = 8;
    handleState();
    handleState();
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(1, 1, 0), Motion(2, 3, 0), Motion(2, 1, 0), Motion(3, 3, 0),
                                              Motion(3, 1, 0)}));
    EXPECT_EQ(count(&socket_cmd.move_quene), 0);
}

TEST_F(StateLink, ChangesWaitUntilTheCommandLinkHasItsQueues)
{
    handleState();
    PendMove(2, 1, 1, 1);
    // With the queues marked not ready, the handler must not take the new state over into
    // pre_ctrl_state. If it did, motion_done would no longer differ afterwards and the report for
    // move 1 would be lost.
    __atomic_store_n(&socket_cmd.queues_ready, 0, __ATOMIC_SEQ_CST);
    state_.motion_done = 1;
    handleState();
    const int doneSeen = pre_ctrl_state.motion_done;  // a packed field, copied first
    EXPECT_EQ(doneSeen, 0);
    EXPECT_TRUE(motions().empty());
    __atomic_store_n(&socket_cmd.queues_ready, 1, __ATOMIC_SEQ_CST);
    // The same state is handled again; since the previous value is still 0, the change from 0 to 1
    // is seen now.
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(1, 3, 0)}));
}

// How a move ends depends on the stopType of the first entry: 1 reports state 0 and a completed
// stop, 2 reports state 2 and a completed interrupt. The second move is dropped from the queue
// without a report of its own.
TEST_F(StateLink, StopAndInterruptEndTheMove)
{
    for (int type : {1, 2}) {
        clearReports();
        PendMove(2, 5, 1, 1);
        PendMove(3, 6, 1, 0);
        socket_cmd.move_quene.front->next->data.stopType = static_cast<uint8_t>(type);
        // state_ carries over between the rounds, so the count is raised relative to its last
        // value to give each round a change.
        state_.motionCount += 1;
        handleState();
        std::vector<Report> want = {Motion(5, type == 1 ? 0 : 2, 0),
                                    {type == 1 ? "mox_set_stop_completed" : "mox_set_interrupt_completed", -1, 0, 0}};
        std::vector<Report> got;
        // The operation mode report is not about the moves, so it is left out of the comparison.
        for (const Report &r : reports())
            if (r.what != "mox_robot_init_complete_set_operation_mode_to_mox") got.push_back(r);
        EXPECT_EQ(got, want) << type;
        EXPECT_EQ(count(&socket_cmd.move_quene), 0);
    }
}

TEST_F(StateLink, ErrorsWhileStopped)
{
    handleState();
    PendMove(2, 7, 1, 1);
    PendMove(3, 8, 1, 1);
    state_.strangePosFlag = 1;
    handleState();
    EXPECT_TRUE(motions().empty()) << "a strange position leaves a joint move pending";
    // Cleared first, so that the collision alone accounts for the two failures.
    state_.strangePosFlag = 0;
    state_.collision_err = 1;
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(7, 4, 4128), Motion(8, 4, 4128)}));
    EXPECT_EQ(count(&socket_cmd.move_quene), 0);

    // A pending jog is stopped at the controller and failed.
    clearReports();
    COMMAND_INTERACTION jog;
    createnode(&jog, 232, "StartJOG");
    jog.cmdid = 9;
    enquene(&socket_cmd.jog_quene, &jog);
    // collision_err has been 1 since the previous state, so the error acts as long as it lasts and
    // not only when it appears; a jog queued in the meantime fails too.
    handleState();
    EXPECT_EQ(motions(), (std::vector<Report>{Motion(9, 4, 4128)}));
    // Nothing was read from the link before, so a single frame also shows that failing the two
    // moves sent no command.
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 233);
}

TEST_F(StateLink, JogEndAndRemoteControl)
{
    handleState();
    COMMAND_INTERACTION jog;
    createnode(&jog, 232, "StartJOG");
    jog.cmdid = 12;
    enquene(&socket_cmd.jog_quene, &jog);
    state_.jog_status = 1;
    handleState();
    EXPECT_EQ(reports(), (std::vector<Report>{Motion(12, 1, 0), {"mox_set_jog_distance_togo", -1, 1, 0}}));

    // Remote control while in manual mode asks for automatic with every
    // state, then lights the LED once.
    clearReports();
    state_.rbtEnableState = 0;
    handleState();
    // Discards what the earlier states may have sent, so that the counts below start from zero.
    sent();
    state_.robot_mode = 1;
    state_.remote_ctrl_state.robot_ctrl_mode = 1;
    handleState();
    handleState();
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].text, "Mode(0)");
    EXPECT_EQ(got[1].text, "Mode(0)");
    // Once the robot is in automatic mode the requests stop. Two states are handled to show that
    // the LED command is not repeated.
    state_.robot_mode = 0;
    handleState();
    handleState();
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "RCISetAxleLEDColour()");
    EXPECT_EQ(rci_ctrl_param.OPMode, 4);
}

// The state link may be up before the command link: a change of the control
// mode is not lost then, it is handled with the first state after the
// command link connects.
TEST_F(StateLink, ControlModeChangeWaitsForTheCommandLink)
{
    handleState();
    sent();
    // The fixture starts with mode 4, which is also the expected result; starting from 1 makes the
    // switch visible.
    rci_ctrl_param.OPMode = 1;
    socket_set_connect_status(&socket_cmd, 0);
    state_.rbtEnableState = 0;
    state_.remote_ctrl_state.robot_ctrl_mode = 1;
    handleState();
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(rci_ctrl_param.OPMode, 1);
    socket_set_connect_status(&socket_cmd, 1);
    // The second state must send nothing more, as the first one after the connection has already
    // handled the change.
    handleState();
    handleState();
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "RCISetAxleLEDColour()");
    EXPECT_EQ(rci_ctrl_param.OPMode, 4);

    // Back to local control while disabled: the mode command waits the same way.
    socket_set_connect_status(&socket_cmd, 0);
    state_.remote_ctrl_state.robot_ctrl_mode = 0;
    handleState();
    EXPECT_TRUE(sent().empty());
    socket_set_connect_status(&socket_cmd, 1);
    handleState();
    got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "Mode(0)");
    EXPECT_EQ(rci_ctrl_param.OPMode, 3);
}

}  // namespace
