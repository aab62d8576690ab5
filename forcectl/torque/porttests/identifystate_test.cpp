// The controller state record on port 8081 with the stepped simulated arm:
// the display poses follow the arm (the flange frame at the flange), the
// live joint-model value is the drive's identification word, and after an
// identification program has run its lines the frames report the payload.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "cmdiface/clientlink/porttests/state_port_fixture.h"
#include "forcectl/torque/kxmcpayload.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

class IdentifyStateTest : public StatePortTest {
protected:
    void SetUp() override
    {
        StatePortTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(EnableWithClient());
    }

    // Writes, serves and receives one frame, as the 100 ms threads would.
    bool Frame(CTRL_STATE *state)
    {
        SendCtrlFbkState();
        exhalStateServerPass(PORT_TP_FBKSTATE);
        const std::string got = ReadFrame();
        if (got.size() != (size_t)CTRL_STATE_FRAME_SIZE || got.substr(0, 7) != "/f/bIII") return false;
        memcpy(state, got.data() + 7, sizeof *state);
        return true;
    }

    // A joint move on program line `line`, run to idle with a frame every
    // 100 ms handed to check.
    template <typename Check>
    void MoveOnLine(const double (&delta)[6], int line, Check check)
    {
        JNTS goal = {};
        for (int j = 0; j < 6; ++j) goal.v[j] = how.ang[j] + delta[j];
        const DYNAMIC dyn = {20, 20, 20, 20, 20, 20};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        ASSERT_EQ(0, jmcPtp(0, 1, RobPosAt(goal), noAxes, dyn, ova, 0, line));
        bool finished = false;
        for (int ms = 1; ms <= 60000 && !finished; ++ms) {
            Millisecond();
            finished = ms > 10 && mpb.state == TGEN_IDLE && jmcMqLength() == 0;
            if (ms % 100 != 0) continue;
            CTRL_STATE state;
            ASSERT_TRUE(Frame(&state)) << "at " << ms << " ms";
            check(state);
        }
        ASSERT_TRUE(finished);
    }
};

TEST_F(IdentifyStateTest, DisplayPosesAndLiveJointModelValue)
{
    for (int p = 1; p <= 6; ++p) ecrtSimSetInput(p, 0x3012, 0, 4000 + p);
    int frames = 0;
    MoveOnLine({20, -10, 15, 10, -20, 30}, 1, [&](const CTRL_STATE &state) {
        // The frame is written from the commanded joints of this moment.
        TRSF flange;
        unsigned long config = 0;
        jmcFwdKinematics(&flange, &config, mpb.jC.v, mcb.robotType, nullptr);
        double des6[7];
        memcpy(des6, state.descarj6, sizeof des6);
        EXPECT_NEAR(flange.p.x / 1000, des6[4], 1e-9);
        EXPECT_NEAR(flange.p.y / 1000, des6[5], 1e-9);
        EXPECT_NEAR(flange.p.z / 1000, des6[6], 1e-9);
        EXPECT_FLOAT_EQ(4001 * 0.000001f, +state.jointIdentifyData);
        ++frames;
    });
    EXPECT_GT(frames, 5);
}

TEST_F(IdentifyStateTest, FramesReportTheIdentifiedPayload)
{
    ASSERT_EQ(0, jmcLoadIdentifyStartEnd(1));
    auto none = [](const CTRL_STATE &state) {
        double load[4];
        memcpy(load, state.LoadIdentifyData, sizeof load);
        EXPECT_EQ(0.0, load[0]);
    };
    // The identification program: joint 5 on lines 3 and 4, joint 3 on 6
    // and 7, joint 6 on 9; each move lasts several averaging windows.
    MoveOnLine({0, 0, 0, 0, 60, 0}, 3, none);
    MoveOnLine({0, 0, 40, 0, 0, 0}, 6, none);
    EXPECT_GT(mcb.loadIdentify.weightTotalNum, 1);
    MoveOnLine({0, 0, 0, 0, 0, 170}, 9, none);
    // The planner is idle on line 9: the next cycle ends the identification.
    for (int n = 0; n < 5; ++n) Millisecond();
    uint8_t done = 0;
    double weight = 0;
    VECT cog = {};
    jmcGetLoadWeightCoord(&done, &weight, &cog);
    ASSERT_EQ(1, done);
    EXPECT_EQ(0, mcb.loadIdentify.loadIdentifyControl);
    CTRL_STATE state;
    ASSERT_TRUE(Frame(&state));
    double load[4];
    memcpy(load, state.LoadIdentifyData, sizeof load);
    EXPECT_EQ(weight, load[0]);
    EXPECT_EQ(cog.x, load[1]);
    EXPECT_EQ(cog.y, load[2]);
    EXPECT_EQ(cog.z, load[3]);
    EXPECT_NE(0.0, weight);
}

}  // namespace
