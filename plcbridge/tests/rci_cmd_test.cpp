// Controller command set: texts, ids and queues of the workers, the checks
// before sending, and the two reads that wait for their reply.

#include <atomic>
#include <functional>
#include <thread>

#include "rci_world.h"

using namespace plcbridge;

namespace {

// Adds to the link fixture a way to run a read that blocks until its reply comes. The tests below
// change state_ or the control globals, publish state_ with applyState(), call a worker, then
// check its return value and the frames from sent(). sent() hands over the frames since its last
// call, so a case has to collect its own before the next one starts.
class CommandSet : public LinkWorld {
protected:
    int CallAnswered(int id, const char *content, const std::function<int()> &read);
};

// One row of the worker table. An empty frames list means the worker has to refuse: result then
// holds the error and nothing may have been sent.
struct WorkerCase {
    const char *name;
    std::function<int()> call;
    int result;
    std::vector<std::pair<int, std::string>> frames;  // id, text in sending order
    // Picks the queue that is counted, im_quene when true and quene when false. It plays no part
    // in a row without frames.
    bool immediate;
};

TEST_F(CommandSet, EachWorkerQueuesItsTexts)
{
    // Static, so that the lambdas in the table can use the arrays without a capture.
    static float upper[6] = {170, 120, 150, 170, 120, 360};
    static float lower[6] = {-170, -120, -150, -170, -120, -360};
    // Modes 3 and 4 both send Mode(0) and differ only in the second text, SetRobotFCIMode(0)
    // against SetRobotFCIMode(1). The 5 and 6 passed to the two dynamics workers appear in neither
    // text.
    const WorkerCase cases[] = {
        {"mode 3", [] { return kxHalRCISetOperationMode(3); }, 0, {{303, "Mode(0)"}, {813, "SetRobotFCIMode(0)"}},
         false},
        {"mode 4", [] { return kxHalRCISetOperationMode(4); }, 0, {{303, "Mode(0)"}, {813, "SetRobotFCIMode(1)"}},
         false},
        {"mode 1", [] { return kxHalRCISetOperationMode(1); }, 0, {{303, "Mode(1)"}, {813, "SetRobotFCIMode(0)"}},
         false},
        {"mode 5", [] { return kxHalRCISetOperationMode(5); }, 36370, {}, false},
        {"limits", [] { return kxRCIHALWriteSWLimits(upper, lower); }, 0,
         {{308, "SetLimitPositive(170.000000,120.000000,150.000000,170.000000,120.000000,360.000000)"},
          {309, "SetLimitNegative(-170.000000,-120.000000,-150.000000,-170.000000,-120.000000,-360.000000)"}},
         false},
        {"reference dynamics", [] { return kxRCIHalWriteReferenceDynamics(800, 1000, 5, 6); }, 0,
         {{849, "SetMaxCartVelAcc(800.000000,1000.000000)"}}, false},
        {"default dynamics", [] { return kxRCIHalWriteDefaultDynamics(50, 60, 5, 6); }, 0,
         {{850, "SetDefaultVelAccRatio(50.000000,60.000000)"}}, false},
        {"speed", [] { return kxRCIChangeSpeedOverride(35); }, 0, {{206, "SetSpeed(35)"}}, false},
        {"tool",
         [] {
             // The text does not follow the member order: the third member, 5, leads, the six
             // coordinates follow, then two zeros, and the first two members, 3 and 2, close it.
             TOOL_DATA t{3, 2, 5, 1, 2, 3, 4, 5, 6};
             return kxRCIHalWriteToolData(&t);
         },
         0, {{931, "RCIWriteToolInfo(5,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,0,0,3,2)"}}, false},
        {"tool 20",
         [] {
             // Same data with the third member raised from 5 to 20, which the worker refuses with
             // -1 before anything is queued.
             TOOL_DATA t{3, 2, 20, 1, 2, 3, 4, 5, 6};
             return kxRCIHalWriteToolData(&t);
         },
         -1, {}, false},
        {"frame",
         [] {
             // Unlike the tool, the frame goes out in member order, from the leading 4 to the
             // closing 1.
             FRAME_DATA f{4, 1, 2, 3, 4, 5, 6, 1};
             return kxRCIHalWriteFrameData(&f);
         },
         0, {{932, "RCIWriteFrameInfo(4,1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,1)"}}, false},
        {"load",
         [] {
             // The last member, 9, moves up to second place in the text, ahead of the three values
             // 1, 2, 3.
             LOAD_DATA l{2, 1, 2, 3, 9};
             return kxRCIHalWriteLoadData(&l);
         },
         0, {{933, "RCIWriteLoadInfo(2,9.000000,1.000000,2.000000,3.000000)"}}, false},
        {"resume", [] { return kxRCIHALContinue(); }, 0, {{104, "RESUME"}}, true},
        {"stop", [] { return kxRCIHalStop(); }, 0, {{102, "STOP"}}, true},
        {"interrupt", [] { return kxRCIHalInterrupt(); }, 0, {{102, "STOP"}}, true},
        {"reset", [] { return kxRCIHalreset(); }, 0, {{107, "RESETALLERROR"}}, true},
        {"enable", [] { return kxRCIHALEnableRobot(1, 0, 0, 0); }, 0, {{632, "RobotEnable(1)"}}, true},
    };
    for (const WorkerCase &c : cases) {
        // An enable still outstanding would hold back a later request, and the enable row sets
        // this flag, so each row starts with it cleared.
        m_robot_ctrl_param.enableFlag = 0;
        EXPECT_EQ(c.call(), c.result) << c.name;
        // The queue is counted before sent() collects the frames. This shows which queue the
        // worker chose, which the frames themselves do not tell.
        if (!c.frames.empty()) {
            EXPECT_EQ(count(c.immediate ? &socket_cmd.im_quene : &socket_cmd.quene),
                      static_cast<int>(c.frames.size()))
                << c.name;
        }
        std::vector<SentFrame> got = sent();
        // Has to stop the test on a mismatch, because the loop below uses one index for both
        // lists.
        ASSERT_EQ(got.size(), c.frames.size()) << c.name;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].id, c.frames[i].first) << c.name;
            EXPECT_EQ(got[i].text, c.frames[i].second) << c.name;
        }
    }
    // Stop and interrupt send the same 102 STOP, so the rows cannot tell them apart. The flags are
    // read after the loop, which means they also have to outlast the reset and enable rows.
    EXPECT_EQ(m_robot_ctrl_param.stopCMDFlag, 1);
    EXPECT_EQ(m_robot_ctrl_param.interruptCMDFlag, 1);
}

TEST_F(CommandSet, LinkChecksComeFirst)
{
    socket_set_connect_status(&socket_status, 0);
    EXPECT_EQ(kxRCIHalStop(), SOCKET_STATUS_DISCONNECT);
    // With the link down the mode is not even looked at: the link code comes back, not the 36370
    // that mode 5 gets in the table above.
    EXPECT_EQ(kxHalRCISetOperationMode(9), SOCKET_STATUS_DISCONNECT);
    // Both links are down from here on. Stop now reports the command link, so that one is checked
    // before the status link.
    socket_set_connect_status(&socket_cmd, 0);
    EXPECT_EQ(kxRCIHalStop(), SOCKET_CMD_DISCONNECT);
    // Enable answers a dead link with a code of its own, where stop passes on the link code.
    EXPECT_EQ(kxRCIHALEnableRobot(1, 0, 0, 0), SEND_ENABLE_FALSE);
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0) << "an enable never queued is not outstanding";
    // -1 is also what socket_enquene returns when the link is down.
    EXPECT_EQ(kxRCIChangeSpeedOverride(10), -1);
}

TEST_F(CommandSet, OutstandingEnableHoldsBackEveryRequestForTwoSeconds)
{
    ASSERT_EQ(kxRCIHALEnableRobot(1, 0, 0, 0), 0);
    EXPECT_EQ(m_robot_ctrl_param.enableFlag, 1);
    // The held request still returns 0, so a caller cannot tell from the return value that nothing
    // was queued.
    EXPECT_EQ(kxRCIHALEnableRobot(0, 0, 0, 0), 0);
    EXPECT_EQ(sent().size(), 1u) << "the disable waits behind the outstanding enable";

    // The extra 100 ms put the next call clearly past the holding time.
    std::this_thread::sleep_for(std::chrono::milliseconds(ENABLE_OUTSTANDING_MS + 100));
    EXPECT_EQ(kxRCIHALEnableRobot(0, 0, 0, 0), 0);
    // One frame, not two: the disable held back earlier was dropped, not kept for later, and only
    // the repeated call reaches the wire.
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u) << "an enable left unanswered blocks for good no longer";
    EXPECT_EQ(got[0].text, "RobotEnable(0)");
}

TEST_F(CommandSet, EnableRefusedFromTheState)
{
    // Each row sets one fault, except the last, which sets two to show that the stop (4124) is
    // reported before the reboot alarm (4120). The drive error is 0.5 because a check that cut it
    // to an integer would see 0 and miss it. Indexes 7 and 5 show that the error arrays are
    // searched beyond their first element. Code 4121 has two causes, the emergency stop check and
    // the slave communication.
    struct {
        const char *name;
        std::function<void(CTRL_STATE &)> set;
        int code;
    } cases[] = {
        {"button box stop", [](CTRL_STATE &s) { s.btn_box_stop_signal = 1; }, 4124},
        {"reboot alarm", [](CTRL_STATE &s) { s.alarm_reboot_robot = 1; }, 4120},
        {"emergency stop check", [](CTRL_STATE &s) { s.alarm_check_emerg_stop_btn = 1; }, 4121},
        {"drive error code", [](CTRL_STATE &s) { s.dr_err_code = 0.5; }, 4122},
        {"control box", [](CTRL_STATE &s) { s.ctrlBoxError = 3; }, 4125},
        {"slave com", [](CTRL_STATE &s) { s.slaveComError[7] = 1; }, 4121},
        {"drive com", [](CTRL_STATE &s) { s.dr_com_err[5] = 1; }, 4123},
        {"stop before reboot", [](CTRL_STATE &s) { s.alarm_reboot_robot = s.btn_box_stop_signal = 1; }, 4124},
    };
    CTRL_STATE clean = state_;
    for (const auto &c : cases) {
        // Without going back to the clean state the faults would add up, and one checked earlier
        // would hide the one under test.
        state_ = clean;
        c.set(state_);
        applyState();
        EXPECT_EQ(kxRCIHALEnableRobot(1, 0, 0, 0), c.code) << c.name;
        // A refusal must not leave the flag set, or it would hold back the next enable as if one
        // were on its way.
        EXPECT_EQ(m_robot_ctrl_param.enableFlag, 0) << c.name;
    }
    EXPECT_TRUE(sent().empty());
}

// Builds a joint move that passes the checks. The joints get 10, 20 up to 60, so that a swapped
// axis shows in the text.
MOVE_AXES_PARAM Axes(uint8_t cmdid)
{
    MOVE_AXES_PARAM m;
    memset(&m, 0, sizeof m);
    m.cmdid = cmdid;
    m.toolNo = 1;
    for (int i = 0; i < 6; ++i) m.jointPosition[i] = static_cast<float>(10 * (i + 1));
    m.velRate = 50;
    m.accRate = 40;
    m.blendingMode = 3;
    m.decelaRate = -1;
    m.jerkRate = -1;
    return m;
}

// Builds a linear move that passes the checks; the rows of MoveChecksInOrder then spoil one field
// at a time.
MOVE_LINEAR_PARAM Linear(uint8_t cmdid)
{
    MOVE_LINEAR_PARAM m;
    memset(&m, 0, sizeof m);
    m.cmdid = cmdid;
    m.cartesianPosition[0] = 400;
    m.velRate = 20;
    m.accRate = 30;
    // Mode 0 is accepted but leaves as 3, and the 7 given below is sent as 0.000000; see the
    // MoveLinear text in MoveTextsAndPendingEntries.
    m.blendingMode = 0;
    m.blendingParam[0] = 7;
    // These have to be nonzero to pass: wristConfig = 0 is refused with 36361. The values sent
    // come from the robot state, not from here.
    m.shoulderConfig = m.elbowConfig = m.wristConfig = 1;
    m.turnMode = 2;
    // -1 gets both rates through the checks; 0 for the deceleration and 3 for the jerk are
    // refused.
    m.decelaRate = -1;
    m.jerkRate = -1;
    m.oriMode = 1;
    return m;
}

TEST_F(CommandSet, MoveChecksInOrder)
{
    // A row may change the robot state, the move or the operation mode. The second row sets a
    // control box error and a collision together and expects 4125, so the enable checks run before
    // the collision check (4128).
    struct {
        const char *name;
        std::function<void(CTRL_STATE &, MOVE_LINEAR_PARAM &)> set;
        int code;
    } cases[] = {
        {"not remote", [](CTRL_STATE &, MOVE_LINEAR_PARAM &) { rci_ctrl_param.OPMode = 3; }, 4159},
        {"enable error first", [](CTRL_STATE &s, MOVE_LINEAR_PARAM &) { s.ctrlBoxError = 1, s.collision_err = 1; },
         4125},
        {"collision", [](CTRL_STATE &s, MOVE_LINEAR_PARAM &) { s.collision_err = 1.5; }, 4128},
        {"strange position", [](CTRL_STATE &s, MOVE_LINEAR_PARAM &) { s.strangePosFlag = 1; }, 4126},
        {"disabled", [](CTRL_STATE &s, MOVE_LINEAR_PARAM &) { s.rbtEnableState = 0; }, 4138},
        {"blending 1", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.blendingMode = 1; }, 36357},
        {"time", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.Time = 5; }, 36358},
        {"turn mode", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.turnMode = 1; }, 36368},
        {"deceleration", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.decelaRate = 0; }, 36355},
        {"jerk", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.jerkRate = 3; }, 36356},
        {"orientation", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.oriMode = 0; }, 36360},
        {"configuration", [](CTRL_STATE &, MOVE_LINEAR_PARAM &m) { m.wristConfig = 0; }, 36361},
    };
    CTRL_STATE clean = state_;
    for (const auto &c : cases) {
        state_ = clean;
        // The first row changes this global, which restoring state_ does not undo.
        rci_ctrl_param.OPMode = 4;
        MOVE_LINEAR_PARAM m = Linear(9);
        c.set(state_, m);
        applyState();
        EXPECT_EQ(kxRCIHalMoveLinearAbsolute(m), c.code) << c.name;
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(count(&socket_cmd.move_quene), 0) << "a refused move leaves no entry";

    // The joint move to axes goes on at a strange position.
    state_ = clean;
    // The same state made the linear move fail with 4126 above.
    state_.strangePosFlag = 1;
    applyState();
    EXPECT_EQ(kxRCIHalMoveAxesAbsolute(Axes(4)), 0);
    ASSERT_EQ(sent().size(), 1u);
}

TEST_F(CommandSet, MoveTextsAndPendingEntries)
{
    // The configuration 1, 0, 1 shows up in the MoveLinear text as 4, 3, 4, which is 3 plus each
    // value.
    state_.shoulderConfig = 1;
    state_.elbowConfig = 0;
    state_.wristConfig = 1;
    applyState();
    ASSERT_EQ(kxRCIHalMoveAxesAbsolute(Axes(11)), 0);
    ASSERT_EQ(kxRCIHalMoveLinearAbsolute(Linear(12)), 0);
    MOVE_DIRECT_PARAM d;
    memset(&d, 0, sizeof d);
    d.cmdid = 13;
    d.blendingMode = 3;
    d.turnMode = 2;
    d.decelaRate = d.jerkRate = -1;
    // The direct move takes its configuration from here and not from the state. 6 is binary 110;
    // read from the lowest bit and added to 3 this gives the 3, 4, 4 in the text, and the 6 itself
    // closes it.
    d.robotConfig = 6;
    ASSERT_EQ(kxRCIHalMoveDirectAbsolute(d), 0);

    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].id, 858);
    EXPECT_EQ(got[0].text, "MoveAxes(10.000000,20.000000,30.000000,40.000000,50.000000,60.000000,1,50.000000,"
                           "40.000000,0,3,0.000000,0.000000)");
    EXPECT_EQ(got[1].id, 856);
    EXPECT_EQ(got[1].text, "MoveLinear(400.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,20.000000,"
                           "30.000000,0,3,0.000000,0.000000,4,3,4,2,0,0,0,0,0)");
    EXPECT_EQ(got[2].id, 857);
    EXPECT_EQ(got[2].text, "MoveDirect(0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0.000000,"
                           "0.000000,0,3,0.000000,0.000000,3,4,4,2,0,0,0,0,6)");

    // front is a header node without an entry of its own, so the first pending move is
    // front->next.
    QNode *p = socket_cmd.move_quene.front->next;
    const int ids[3] = {11, 12, 13}, kinds[3] = {1, 2, 3};
    for (int i = 0; i < 3; ++i, p = p->next) {
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->data.cmdid, ids[i]);
        EXPECT_EQ(p->data.moveCmdType, kinds[i]);
        // The reply names only the message head, so the pending entry has to carry the head of its
        // own frame.
        EXPECT_EQ(p->data.msghead, got[i].head);
    }
}

TEST_F(CommandSet, NoSpeedLeavesTheMovePendingButUnsent)
{
    // At a speed ratio of 0 the worker still returns 0 and records the move, but no frame goes
    // out.
    state_.vel_ratio = 0;
    applyState();
    EXPECT_EQ(kxRCIHalMoveAxesAbsolute(Axes(21)), 0);
    EXPECT_TRUE(sent().empty());
    ASSERT_EQ(count(&socket_cmd.move_quene), 1);
    EXPECT_EQ(socket_cmd.move_quene.front->next->data.cmdid, 21);
}

// k0 and k1 are the key bits, one bit for each axis and direction. The tests vary only the keys,
// the two step sizes and the override; the rest is fixed.
Move_JOG Jog(uint8_t k0, uint8_t k1, float translation, float rotation, uint16_t override)
{
    Move_JOG j;
    memset(static_cast<void *>(&j), 0, sizeof j);
    j.JogControl.keys[0] = k0;
    j.JogControl.keys[1] = k1;
    j.IncrementalTranslation = translation;
    j.IncrementalRotation = rotation;
    j.JogOverride = override;
    j.cmdid = 30;
    j.Mode = 2;
    j.toolNo = 1;
    j.frameNo = 2;
    return j;
}

TEST_F(CommandSet, JogTexts)
{
    // The override is divided by 100 in whole numbers: 150 leaves as 1.000000, 5000 as 50.000000
    // and 10000 as 100.000000.
    struct {
        const char *name;
        // The worker decides the first number of StartJOG: 0 for joints, 4 for the tool, 2 for the
        // base.
        std::function<int(Move_JOG)> worker;
        // Negative keys start at bit 6. Counted on from keys[0], 0x04 in keys[1] is bit 10, and 10
        // - 6 + 1 gives axis 5 with direction 0. That axis turns, so the rotation step -5 is sent,
        // as 5, and the translation 10 is left out. Base x takes the translation 12 instead.
        Move_JOG jog;
        const char *start;
    } cases[] = {
        // X_J1_Neg (bit 6) and Y_J2_Pos (bit 1): the positive key wins.
        {"joint", kxRCIHalMoveAxesRelative, Jog(0x42, 0, 0, -3, 150), "StartJOG(0,2,1,1.000000,100.000000,-3.000000)"},
        {"tool ry negative", kxRCIHalMoveLinearRelativeTool, Jog(0, 0x04, 10, -5, 10000),
         "StartJOG(4,5,0,100.000000,100.000000,5.000000)"},
        {"base x", kxRCIHalMoveLinearRelative, Jog(0x01, 0, 12, -5, 5000),
         "StartJOG(2,1,1,50.000000,100.000000,12.000000)"},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(c.worker(c.jog), 0) << c.name;
        std::vector<SentFrame> got = sent();
        // One jog makes three frames. Tool and work object go first, so that both are selected
        // when the motion starts.
        ASSERT_EQ(got.size(), 3u) << c.name;
        EXPECT_EQ(got[0].id, 316);
        EXPECT_EQ(got[0].text, "SetToolCoord(1,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,0)");
        EXPECT_EQ(got[1].id, 251);
        EXPECT_EQ(got[1].text, "SetWObjCoord(2,0.000000,0.000000,0.000000,0.000000,0.000000,0.000000,0)");
        EXPECT_EQ(got[2].id, 232);
        EXPECT_EQ(got[2].text, c.start) << c.name;
        // In an empty queue rear points at the header node, whose data is no entry.
        ASSERT_NE(socket_cmd.jog_quene.rear, socket_cmd.jog_quene.front);
        // The entry waits under the head of StartJOG, not under that of either coordinate frame.
        EXPECT_EQ(socket_cmd.jog_quene.rear->data.msghead, got[2].head);
    }
    Move_JOG frameJog = Jog(0x01, 0, 1, 1, 100);
    // A frame number here turns the first argument from 2 into 8.
    frameJog.CoordSystem.FrameNo = 3;
    ASSERT_EQ(kxRCIHalMoveLinearRelative(frameJog), 0);
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(sent().back().text.rfind("StartJOG(8,", 0), 0u);

    EXPECT_EQ(kxRCIHalMoveAxesRelative(Jog(0, 0, 0, 1, 100)), 0) << "no key: nothing to do";
    EXPECT_TRUE(sent().empty());
    // A key is pressed this time, so the operation mode is the one thing left to refuse.
    rci_ctrl_param.OPMode = 1;
    EXPECT_EQ(kxRCIHalMoveAxesRelative(Jog(1, 0, 0, 1, 100)), OPERATIONAL_MODE_NOT_4);
}

// Answers the next request of the given id from a thread, as the receive
// thread would, and keeps at it (within a bound) until it has answered, so
// that a reply that came too late still takes its entry off the queues.
class Responder {
public:
    Responder(LinkWorld *w, std::function<std::vector<SentFrame>()> sender, int id, std::string content)
    {
        // The lambda copies sender, id and content but reaches answeredAt_ through this, so the
        // object must outlive the thread; the join in the destructor sees to that.
        thread_ = std::thread([=] {
            // The bound lets the join end even if the awaited request is never sent.
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (std::chrono::steady_clock::now() < until) {
                for (const SentFrame &f : sender()) {
                    // Frames of other ids are taken from the sender all the same and get no
                    // answer.
                    if (f.id != id) continue;
                    // handle_recv_data is given writable buffers, hence the local copies.
                    std::string idText = std::to_string(id);
                    std::string c = content;
                    handle_recv_data(&socket_cmd, f.head, &idText[0], static_cast<int>(c.size()), &c[0]);
                    // Stamped after the reply has been handled, so a nonzero value means that its
                    // data is in place.
                    answeredAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
                    return;
                }
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
        (void)w;
    }
    ~Responder() { thread_.join(); }
    // Whether the answer was in before the given moment.
    bool AnsweredBy(std::chrono::steady_clock::time_point t) const
    {
        // 0 stands for no answer yet.
        const auto at = answeredAt_.load();
        return at != 0 && at <= t.time_since_epoch().count();
    }

private:
    std::atomic<std::chrono::steady_clock::rep> answeredAt_{0};
    std::thread thread_;
};

// Makes a read that waits for its reply while a Responder answers it. A
// loaded machine can hold the answering thread past the read's 31 ms
// window; such a try is made again (for up to 10 s), so that the case judges
// how the read handles the reply, not how the machine schedules the test.
int CommandSet::CallAnswered(int id, const char *content, const std::function<int()> &read)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        // Started before the read, which blocks the calling thread. sent() belongs to the fixture,
        // so it is handed over as a function. At the end of each pass the destructor waits for the
        // answer, so a late reply has cleared its entry before the next try.
        Responder r(this, [this] { return sent(); }, id, content);
        const int rc = read();
        if (r.AnsweredBy(std::chrono::steady_clock::now()) || std::chrono::steady_clock::now() >= until) return rc;
    }
}

TEST_F(CommandSet, PositionReadWaitsForItsNineteenValues)
{
    ACTUAL_POSITION pos;
    memset(&pos, 0, sizeof pos);
    pos.toolNo = 1;
    pos.frameNo = 2;
    // The 19 values are tool, frame, six cartesian and six joint values, then five more, of which
    // the third lands in turnNumber[2] and the last in robotConfig.
    EXPECT_EQ(CallAnswered(855, "1,2,400.5,1,2,3,4,5,10,20,30,40,50,60,1,0,255,2,5",
                           [&] { return kxRCIHalReadActualPosition(&pos); }),
              0);
    // The unary plus gives the macro a value of its own instead of a reference to the struct
    // member.
    EXPECT_FLOAT_EQ(+pos.cartesianPosition[0], 400.5f);
    EXPECT_FLOAT_EQ(+pos.jointPosition[5], 60);
    EXPECT_EQ(+pos.turnNumber[2], 255);
    EXPECT_EQ(+pos.robotConfig, 5);

    // No reply: 4158 after the wait, the last values kept.
    ACTUAL_POSITION again;
    // Zeroed, so that the 60 found below can come only from the reading kept by the read function.
    memset(&again, 0, sizeof again);
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(kxRCIHalReadActualPosition(&again), RECV_READ_ACT_POS_ERR);
    auto waited = std::chrono::steady_clock::now() - start;
    // Only a lower bound, since a busy machine may wait longer.
    EXPECT_GE(waited, std::chrono::milliseconds(REPLY_WAIT_POLLS));
    EXPECT_FLOAT_EQ(+again.jointPosition[5], 60);
    // Also takes the unanswered request away, so the next Responder does not answer this one by
    // mistake.
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text, "GetRobotPos_PVL(0,0)");

    // A short reply is an error at once.
    EXPECT_EQ(CallAnswered(855, "1,2,3", [&] { return kxRCIHalReadActualPosition(&again); }), RECV_READ_ACT_POS_ERR);
    // Had the short reply been stored in part, its third value, 3, would stand here.
    EXPECT_FLOAT_EQ(+again.cartesianPosition[0], 400.5f);
}

TEST_F(CommandSet, ForwardKinematicsAndLimitsReadBack)
{
    KINEMATICS_PARAM kin;
    memset(&kin, 0, sizeof kin);
    kin.jointPosition[1] = -90;
    EXPECT_EQ(CallAnswered(377, "100,200,300,1,2,3", [&] { return kxRCIHalGetForwardKinematics(&kin); }), 0);
    EXPECT_FLOAT_EQ(+kin.cartesianPosition[2], 300);
    // The answered query must leave the queue, or its entry would still be there when the head
    // comes round again.
    EXPECT_EQ(count(&socket_cmd.quene_377), 0);
    EXPECT_EQ(CallAnswered(377, "1,2", [&] { return kxRCIHalGetForwardKinematics(&kin); }), GET_KINEMATICS_FRAME_ERR);

    // The reply to the negative limits asks for all limits back.
    EXPECT_EQ(reply(5, 309, "1"), 0);
    std::vector<SentFrame> got = sent();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].id, 377);
    EXPECT_EQ(got[0].text, "GetJointSoftLimitDeg()");
    // The values come in pairs, lower before upper, one pair for each joint: -1,1 for the first
    // and -6,6 for the last.
    EXPECT_EQ(reply(got[0].head, 377, "-1,1,-2,2,-3,3,-4,4,-5,5,-6,6"), 0);
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointLowerLimit[5], -6);
    EXPECT_FLOAT_EQ(m_robot_swlimit.jointUpperLimit[0], 1);
}

TEST_F(CommandSet, EveryReplyFindsItsEntryWhileThreadsQueue)
{
    // Two threads queue moves and forward kinematics while a third sends
    // and answers; every move must be accepted by head, none lost.
    std::atomic<bool> done{false};
    std::atomic<int> notFound{0};
    std::thread answer([&] {
        while (!done) {
            for (const SentFrame &f : sent()) {
                int rc = f.id == 858 ? reply(f.head, 858, "1") : reply(f.head, 377, "1,2,3,4,5,6");
                // A nonzero result means that a reply found no entry under its head, as would
                // happen if a frame could leave before its entry was queued.
                if (rc != 0) ++notFound;
            }
        }
        // Frames queued after the last pass of the loop, but before done was seen, are still
        // waiting, so one more round is needed.
        for (const SentFrame &f : sent()) {
            int rc = f.id == 858 ? reply(f.head, 858, "1") : reply(f.head, 377, "1,2,3,4,5,6");
            if (rc != 0) ++notFound;
        }
    });
    std::thread movers([] {
        for (int i = 0; i < 100; ++i) kxRCIHalMoveAxesAbsolute(Axes(static_cast<uint8_t>(i)));
    });
    std::thread queries([] {
        for (int i = 0; i < 20; ++i) {
            KINEMATICS_PARAM kin;
            memset(&kin, 0, sizeof kin);
            // The result is ignored because a reply may miss the waiting time. Even then it has to
            // find its entry, which notFound checks.
            kxRCIHalGetForwardKinematics(&kin);
        }
    });
    movers.join();
    queries.join();
    // Set only after both producers have ended, so the closing round of the answering thread sees
    // their last frames.
    done = true;
    answer.join();
    EXPECT_EQ(notFound, 0);
    int accepted = 0;
    // Accepted moves stay in the queue with motion_state set, so the sum counts them. The threads
    // are joined, so the walk needs no lock.
    for (QNode *p = socket_cmd.move_quene.front->next; p != nullptr; p = p->next) accepted += p->data.motion_state;
    EXPECT_EQ(accepted, 100);
}

}  // namespace
