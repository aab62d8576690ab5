// The controller state record on port 8081 while the stepped simulated arm
// runs a joint move: a raw loopback client receives whole frames whose
// measured joints follow the arm to its goal.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "cmdiface/clientlink/porttests/state_port_fixture.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class StateStreamTest : public StatePortTest {
protected:
    static void MoveJointsTo(const JNTS &goal)
    {
        const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));
    }
};

TEST_F(StateStreamTest, ClientFollowsAJointMoveInWholeFrames)
{
    ASSERT_NO_FATAL_FAILURE(EnableWithClient());
    const double s[6] = {how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]};
    JNTS goal;
    for (int j = 0; j < 6; ++j) goal.v[j] = s[j] + (j % 2 == 0 ? 10 : -5);
    ASSERT_NO_FATAL_FAILURE(MoveJointsTo(goal));

    // Every 100 ms the writer and the 8081 server run once, as their threads
    // would; the client must get the frame of that moment whole.
    std::vector<double> firstJoint;
    bool finished = false;
    for (int ms = 1; ms <= 20000 && !finished; ++ms) {
        Millisecond();
        if (ms % 100 != 0) continue;
        finished = mpb.state == TGEN_IDLE && jmcMqLength() == 0;
        STATUS_FBK status;
        jmcReadStatus(&status);
        SendCtrlFbkState();
        exhalStateServerPass(PORT_TP_FBKSTATE);
        const std::string frame = ReadFrame();
        ASSERT_EQ((size_t)CTRL_STATE_FRAME_SIZE, frame.size()) << "at " << ms << " ms";
        ASSERT_EQ("/f/bIII", frame.substr(0, 7));
        ASSERT_EQ("III/b/f", frame.substr(frame.size() - 7));
        CTRL_STATE state;
        memcpy(&state, frame.data() + 7, sizeof state);
        EXPECT_EQ(10007, +state.frame_len);
        EXPECT_EQ(status.axisPos.a1, (float)state.jt_cur_pos[0]);
        EXPECT_EQ(status.axisPos.a6, (float)state.jt_cur_pos[5]);
        EXPECT_EQ(status.runMode == 1 ? 1 : status.runMode, state.program_state);
        firstJoint.push_back(+state.jt_cur_pos[0]);  // a copy: the field is unaligned
    }
    ASSERT_TRUE(finished);
    ASSERT_GE(firstJoint.size(), 3u);
    // Joint 1 rises to its goal without stepping back.
    for (size_t i = 1; i < firstJoint.size(); ++i) EXPECT_GE(firstJoint[i] + 1e-4, firstJoint[i - 1]) << i;
    EXPECT_NEAR(goal.v[0], firstJoint.back(), 0.01);
    EXPECT_GT(firstJoint.back() - firstJoint.front(), 5.0);
}

// The PLC bridge learns of a finished motion only from the count in these
// frames: the count must reach the client as the motion ends, not with the
// next 100 ms frame.
TEST_F(StateStreamTest, AFinishedMotionReachesTheClientWithinTwoLooks)
{
    ASSERT_NO_FATAL_FAILURE(EnableWithClient());
    // The motion count of the frame the client reads next.
    auto nextFrameCount = [this]() -> uint32_t {
        const std::string frame = ReadFrame();
        if (frame.size() != (size_t)CTRL_STATE_FRAME_SIZE) return 0xFFFFFFFFu;
        CTRL_STATE state;
        memcpy(&state, frame.data() + 7, sizeof state);
        return state.motionCount;
    };
    SendCtrlFbkState();
    exhalStateServerPass(PORT_TP_FBKSTATE);  // accepts the client and sends
    const uint32_t before = nextFrameCount();
    exhalStateServerSleep(PORT_TP_FBKSTATE, 0);  // no request left from elsewhere

    JNTS goal;
    for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j];
    goal.v[0] += 2;
    ASSERT_NO_FATAL_FAILURE(MoveJointsTo(goal));

    // The state thread and the 8081 server as their threads run them, one
    // millisecond at a time: a build every 100 ms, a look at the count at
    // the interval the look returns; the server sends on its own 100 ms
    // period, half a period after the builds, and whenever a build asked
    // for the send. The worst case is modelled: one build falls in the
    // millisecond the motion ends, before the look that would have seen the
    // new count, and the server's own period has just passed then.
    int endedAt = -1, seenAt = -1, earlySends = 0, nextLook = 0, looksMoving = 0;
    for (int ms = 1; ms <= 20000 && (seenAt < 0 || ms < seenAt + 300); ++ms) {
        Millisecond();
        uint8_t done = 0;
        uint32_t count = 0;
        jmcMotionDoneState(&done, &count);
        const bool ends = endedAt < 0 && count != before;
        if (ends) endedAt = ms;
        if (ms % 100 == 0 || ends) SendCtrlFbkState();
        bool send = ms % 100 == 50 && (endedAt < 0 || ms - endedAt >= 50);
        if (ms >= nextLook) {
            const int wait = jcmCtrlStateMotionEndPass();
            EXPECT_EQ(done == 1 ? 20 : 2, wait) << "at " << ms << " ms";  // often only while it moves
            looksMoving += done == 1 ? 0 : 1;
            nextLook = ms + wait;
        }
        if (exhalStateServerSleep(PORT_TP_FBKSTATE, 0) == 1) {
            ++earlySends;
            send = true;
        }
        if (!send) continue;
        exhalStateServerPass(PORT_TP_FBKSTATE);
        const uint32_t sent = nextFrameCount();
        ASSERT_NE(0xFFFFFFFFu, sent) << "at " << ms << " ms";
        if (seenAt < 0 && sent != before) {
            EXPECT_EQ(before + 1, sent);
            seenAt = ms;
        }
    }
    ASSERT_GE(endedAt, 0) << "the move never ended";
    ASSERT_GE(seenAt, 0) << "no frame carried the new count";
    EXPECT_LE(seenAt - endedAt, 4) << "ended at " << endedAt << " ms, seen at " << seenAt << " ms";
    EXPECT_LE(earlySends, 1);  // one frame of its own for one finished motion
    EXPECT_GT(looksMoving, 10);
}

}  // namespace
