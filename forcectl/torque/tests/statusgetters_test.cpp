// Status getters of the feedback channels: interference flags, display
// poses, joint status and raw currents.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>

#include "ecathal_types.h"
#include "forcectl/torque/kxmcstatusgetters.h"
#include "jubomath.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

namespace {

// Checks the getters that turn the motion blocks into interference flags, display frames, joint
// status and currents. Pose tests go through Poses, which sets the robot type and joint angles,
// publishes the cycle state and only then asks for the frames, because that getter reads the
// published state. The other tests write the blocks and call their getter directly.
class StatusGettersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        memset(&how, 0, sizeof how);
    }
    void TearDown() override
    {
        // The published state outlives the fixture, so zeros are published too; clearing mpb alone
        // would leave the last pose for a later test to read.
        memset(&mpb, 0, sizeof mpb);
        jmcPublishCycleState();
    }
    // Fills des and ring for one pose. A failed ASSERT leaves only this helper, so the calling
    // test goes on with whatever the arrays hold.
    void Poses(int robotType, const double (&q)[6])
    {
        mcb.robotType = robotType;
        for (int i = 0; i < 6; ++i) mpb.jC.v[i] = q[i];
        jmcPublishCycleState();  // as the motion cycle leaves them for the getters
        ASSERT_EQ(0, kxmcGetDesJointsPos(des[0], des[1], des[2], des[3], des[4], des[5], ring[0], ring[1], ring[2],
                                         ring[3], ring[4], ring[5]));
    }
    // A frame is seven numbers: four for the orientation, whose squares sum to 1, then the
    // position at 4 to 6 in thousandths of the unit used by the forward kinematics.
    double des[6][7] = {}, ring[6][7] = {};
    TestRoot root;  // the level-1 lines go under it
};

TEST_F(StatusGettersTest, InterferenceFlags)
{
    INTERFERE_JOINT &zone = mcb.interfereJoint;
    for (int i = 0; i < 6; ++i) {
        zone.min_joint[i] = -10;
        zone.max_joint[i] = 10;
        zone.enable_joint[i] = 1;
    }
    zone.enable_joint[5] = 0;
    // Mode 0 flags a joint strictly inside its limits and mode 1 one strictly outside, so a joint
    // exactly at 10 or -10 is flagged by neither. Mode 2 flags nothing, and setFlag must be
    // exactly 1: with 2, even 50 in mode 1 gives 0.
    const struct {
        uint8_t setFlag, mode;
        double q;
        uint8_t flag;
    } cases[] = {
        {1, 0, 10, 0}, {1, 0, 9.9, 1}, {1, 0, -10, 0}, {1, 0, 0, 1}, {1, 0, 11, 0},
        {1, 1, 10, 0}, {1, 1, 10.1, 1}, {1, 1, -10.1, 1}, {1, 1, 0, 0},
        {1, 2, 50, 0}, {0, 0, 0, 0}, {2, 1, 50, 0},
    };
    uint8_t joints[6], cube = 9, planes[8];
    for (const auto &c : cases) {
        zone.setFlag_joint = c.setFlag;
        zone.mode_joint = c.mode;
        // The flags follow mpb.j6 without a publish, unlike the frames, which come from jC through
        // the published state.
        for (int i = 0; i < 6; ++i) mpb.j6.v[i] = c.q;
        // 9 is neither flag value, so an entry the getter failed to write shows up.
        memset(joints, 9, sizeof joints);
        ASSERT_EQ(0, kxmcGetInterfereStatus(joints, &cube, planes));
        for (int i = 0; i < 5; ++i) EXPECT_EQ(c.flag, joints[i]) << (int)c.setFlag << " " << (int)c.mode << " " << c.q;
        EXPECT_EQ(0, joints[5]);  // disabled joint
    }
    // The cube reports 1 for just one of these twelve pairs, setFlag 1 with zone flag 2.
    for (int set = 0; set < 3; ++set)
        for (int zoneFlag = 0; zoneFlag < 4; ++zoneFlag) {
            mcb.interfereCube.setFlag_cube = set;
            mpb.interfereJointCubeFlag = zoneFlag;
            kxmcGetInterfereStatus(joints, &cube, planes);
            EXPECT_EQ(set == 1 && zoneFlag == 2, cube == 1) << set << " " << zoneFlag;
        }
    // The values run through 0, 1 and 2 to show that a plane's flag is passed on as it is and not
    // reduced to 0 or 1.
    for (int k = 0; k < 8; ++k) mcb.safetyPlaneEnterFlag[k] = k % 3;
    kxmcGetInterfereStatus(joints, &cube, planes);
    for (int k = 0; k < 8; ++k) EXPECT_EQ(k % 3, planes[k]);
}

TEST_F(StatusGettersTest, RingFramesMatchTheJointFramesAtZero)
{
    const double zero[6] = {};
    // The codes cover band edges, mid-band values and numbers beyond the bands, so the fallback
    // arm is held to the same agreement.
    for (int code : {-3, 0, 1, 2, 50, 101, 102, 103, 150, 201, 202, 250, 301, 302, 350, 450, 650, 950, 1050, 1200}) {
        Poses(code, zero);
        for (int k = 0; k < 6; ++k)
            for (int v = 0; v < 7; ++v) EXPECT_NEAR(des[k][v], ring[k][v], 1e-12) << code << " joint " << k + 1;
    }
    // For code 150 the joint frames carry orientation only: their positions stay 0 even at a bent
    // pose.
    Poses(150, {10, -40, 70, 20, -30, 50});
    for (int k = 0; k < 6; ++k)
        for (int v = 4; v < 7; ++v) EXPECT_EQ(0.0, des[k][v] + 0.0) << k;
}

TEST_F(StatusGettersTest, FlangeFrameFollowsTheForwardKinematics)
{
    const double poses[][6] = {{0, 0, 0, 0, 0, 0}, {10, -80, 60, -40, 90, 30}, {-120, -30, -100, 15, -45, 170}};
    for (int code : {1, 2, 102, 103, 201, 202, 301, 302, 402, 1001}) {
        for (const auto &q : poses) {
            Poses(code, q);
            TRSF flange;
            unsigned long config = 0;
            // The forward kinematics gets the same angles and code and serves as an independent
            // reference for the position of the last frame.
            jmcFwdKinematics(&flange, &config, q, code, nullptr);
            EXPECT_NEAR(flange.p.x / 1000, des[5][4], 1e-9) << code;
            EXPECT_NEAR(flange.p.y / 1000, des[5][5], 1e-9) << code;
            EXPECT_NEAR(flange.p.z / 1000, des[5][6], 1e-9) << code;
            for (int k = 0; k < 6; ++k) {
                const double n1 = des[k][0] * des[k][0] + des[k][1] * des[k][1] + des[k][2] * des[k][2] +
                                  des[k][3] * des[k][3];
                const double n2 = ring[k][0] * ring[k][0] + ring[k][1] * ring[k][1] + ring[k][2] * ring[k][2] +
                                  ring[k][3] * ring[k][3];
                EXPECT_NEAR(1.0, n1, 1e-12);
                EXPECT_NEAR(1.0, n2, 1e-12);
            }
        }
    }
}

TEST_F(StatusGettersTest, JointStatusAndCurrents)
{
    for (int i = 0; i < 6; ++i) {
        // Velocities are stored per ms and accelerations per ms^2, so the getter scales by 1e3 and
        // 1e6: 0.01 becomes 10 and 1e-5 becomes 10. Commanded and measured values have opposite
        // signs, which exposes a swap of the two.
        mpb.jCvel.v[i] = 0.01 * (i + 1);
        mpb.j6vel.v[i] = -0.02 * (i + 1);
        mpb.jCacc.v[i] = 1e-5 * (i + 1);
        mpb.j6acc.v[i] = -2e-5;
        mpb.jTorqueTheory[i] = 1.5f * i;
        mpb.jActualTheory[i] = -0.25f * i;
        mcb.collisionDetection.tcpRealForce[i] = 3.0f + i;
    }
    CYCLE_STATE cycle = {};
    // Runs from 250 down to -250, so a lost sign would show; the counts come back unscaled.
    for (int i = 0; i < 6; ++i) cycle.currentFeedback[i] = (int16_t)(250 - 100 * i);
    double tv[6], rv[6], ta[6], ra[6], tt[6], rt[6], f[6], cur[6];
    ASSERT_EQ(0, kxmcGetJointStatus(tv, rv, ta, ra, tt, rt, f));
    ASSERT_EQ(0, kxmcGetJointCurrent(&cycle, cur));
    for (int i = 0; i < 6; ++i) {
        EXPECT_NEAR(10.0 * (i + 1), tv[i], 1e-9);
        EXPECT_NEAR(-20.0 * (i + 1), rv[i], 1e-9);
        EXPECT_NEAR(10.0 * (i + 1), ta[i], 1e-6);
        EXPECT_NEAR(-20.0, ra[i], 1e-6);
        // Exact comparison works because multiples of 1.5 and 0.25 this small have no rounding
        // error in a float.
        EXPECT_EQ(1.5 * i, tt[i]);
        EXPECT_EQ(-0.25 * i, rt[i]);
        EXPECT_EQ(3.0 + i, f[i]);
        EXPECT_EQ(250.0 - 100 * i, cur[i]);
    }
}

}  // namespace
