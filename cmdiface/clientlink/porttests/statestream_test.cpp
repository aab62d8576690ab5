// The controller state record on port 8081 while the stepped simulated arm
// runs a joint move: a raw loopback client receives whole frames whose
// measured joints follow the arm to its goal.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <math.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "exthal/shm_app.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class StateStreamTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        char cwd[4096];
        oldCwd = getcwd(cwd, sizeof cwd) != nullptr ? cwd : "/";
        ASSERT_EQ(0, chdir(root.dir().c_str()));
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        BringUpOperational();
        jmcInitMotionStruct();
        Millisecond();
        ASSERT_EQ(0, InitMutex());
        segment.assign(TASK_SHM_SIZE, '\0');
        shm_p = stateFbkShmPtr = segment.data();
        ASSERT_EQ(0, exhalStateServerOpen(PORT_TP_FBKSTATE));
    }
    void TearDown() override
    {
        if (client >= 0) close(client);
        exhalStateServerClose(PORT_TP_FBKSTATE);
        shm_p = stateFbkShmPtr = nullptr;
        unInstMutex();
        unsetenv(EXHAL_LOOPBACK_ENV);
        if (chdir(oldCwd.c_str()) != 0) ADD_FAILURE() << "cannot return to " << oldCwd;
        BusTest::TearDown();
    }

    void Millisecond()
    {
        Step();
        jmctimeout();
    }

    int Connect()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(PORT_TP_FBKSTATE);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        struct timeval tv = {2, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        return fd;
    }

    // One whole frame from the client socket, or less when it stops.
    std::string ReadFrame()
    {
        std::string got;
        char buf[4096];
        while (got.size() < (size_t)CTRL_STATE_FRAME_SIZE) {
            ssize_t r = recv(client, buf, std::min(sizeof buf, CTRL_STATE_FRAME_SIZE - got.size()), 0);
            if (r <= 0) break;
            got.append(buf, (size_t)r);
        }
        return got;
    }

    std::string oldCwd;
    std::vector<char> segment;
    int client = -1;
};

TEST_F(StateStreamTest, ClientFollowsAJointMoveInWholeFrames)
{
    jmcEnable();
    for (int cycle = 0; cycle < 2000 && mcb.enabled != 1; ++cycle) Millisecond();
    ASSERT_EQ(1, mcb.enabled);
    jmcStart();

    client = Connect();
    ASSERT_GE(client, 0);
    const double s[6] = {how.ang[0], how.ang[1], how.ang[2], how.ang[3], how.ang[4], how.ang[5]};
    JNTS goal;
    for (int j = 0; j < 6; ++j) goal.v[j] = s[j] + (j % 2 == 0 ? 10 : -5);
    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
    const SPEED_ACC_SCALE ova = {100, 100};
    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
    ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, 1));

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

}  // namespace
