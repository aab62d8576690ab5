// The joint-torque cycle called directly: joint factors, mounting position,
// joint-torque mode, the friction share, saturation of the drive words,
// families without a gravity model, and the supervision paths that leave
// hand guiding.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfriction.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "fresh_torque_records.h"
#include "rated_torques.h"

namespace {

// Checks gravityTorqueControl by recomputing, from the same inputs, the drive words it should
// leave in how.currentSet: from the model torque, the friction torque and the basis torque of each
// joint. Apart from the joint angles, inputs and results pass through the shared records mcb, mpb
// and how, which SetUp prepares before each test. The expected torques are taken before the cycle
// runs. The supervision tests run several cycles in a row, because their outcome depends on what
// earlier cycles saw.
const double kPose[6] = {10, -60, 75, -30, 45, 20};

class TorqueCycleTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        // The base class sets up first, so that the values written below are the ones the test
        // starts from.
        DefaultConfigTest::SetUp();
        FreshTorqueRecords();
        InstallDefaultRatedTorques();
        mcb.robotType = 102;
        mcb.newTeachEnable = 0;
        mcb.robotInstallPos = 0;
        for (int j = 0; j < 6; ++j) mpb.defaultJointVel.v[j] = 180;
        memcpy(q.v, kPose, sizeof q.v);
    }
    // The model torque of mode 0 at the pose.
    JNTS gravity()
    {
        EX_LOAD l;
        l.cmc = mpb.loadCoord;
        l.mass = mpb.loadWeight;
        JNTS g;
        memset(&g, 0, sizeof g);
        // The model function takes a non-const pointer, so it gets a copy and q reaches the cycle
        // as the test set it.
        JNTS at = q;
        kxmcNewGravityTorque(&at, &l, &g);
        return g;
    }
    void cycle() { gravityTorqueControl(&q); }
    JNTS q;
};

TEST_F(TorqueCycleTest, JointFactorsByFamily)
{
    // k divides the word: a torque of 50 on a basis of 10 gives 50 / (10 * 100) * 1000 = 50, while
    // a factor of 121 gives 41.3, cut to 41.
    const struct {
        int code;
        float k[6];
    } cases[] = {{901, {121, 121, 121, 101, 101, 101}}, {702, {121, 121, 121, 101, 101, 101}},
                 {703, {121, 121, 121, 101, 101, 101}}, {902, {100, 100, 100, 100, 100, 100}},
                 {102, {100, 100, 100, 100, 100, 100}}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        const JNTS g = gravity();
        float basis[6];
        kxmcJointDefaultTorque(basis);
        cycle();
        for (int j = 0; j < 6; ++j) {
            // The cast cuts toward zero and the comparison is exact, so a different order or
            // precision of these steps could show up as a difference of one.
            const int16_t expect = (int16_t)(g.v[j] / (basis[j] * c.k[j]) * 1000);
            EXPECT_EQ(expect, how.currentSet[j]) << "code " << c.code << " joint " << j + 1;
        }
        // Without this, a pose or load that gave no torque would let the comparison pass on zeros
        // alone.
        EXPECT_NE(0, how.currentSet[1]) << c.code;
    }
}

TEST_F(TorqueCycleTest, MountingPositionAndJointTorqueMode)
{
    // 77 is a marker: it still stands after the cycle only if the words were not written.
    for (int j = 0; j < 6; ++j) how.currentSet[j] = 77;
    mcb.robotInstallPos = 4;
    cycle();
    for (int j = 0; j < 6; ++j) EXPECT_EQ(77, how.currentSet[j]) << "position 4 leaves the words";

    // Joint-torque mode writes even then: streamed torques, and model torque
    // plus friction where the streamed one is zero.
    mcb.robotInstallPos = 0;
    mcb.servoJTStatus = 1;
    mpb.jTorque[0] = 0.5;
    mpb.jTorque[1] = 0.0;
    // 5e-7 is not exactly zero but is expected to count as zero, so joint 3 falls back to the
    // model torque just as joint 2 does.
    mpb.jTorque[2] = 5e-7;
    mpb.jTorque[3] = 1e6;
    mpb.jTorque[4] = -1e6;
    const JNTS g = gravity();
    float basis[6];
    kxmcJointDefaultTorque(basis);
    cycle();
    // A streamed torque is scaled by 1 / 0.7 and not by the joint factor: on a basis of 10, 0.5
    // gives 0.05 * 1000 / 0.7 = 71.4, cut to 71.
    EXPECT_EQ((int16_t)(0.5 / basis[0] * 1000 / 0.7), how.currentSet[0]);
    EXPECT_EQ((int16_t)(g.v[1] / (basis[1] * 100.0f) * 1000), how.currentSet[1]);
    EXPECT_EQ((int16_t)(g.v[2] / (basis[2] * 100.0f) * 1000), how.currentSet[2]);
    EXPECT_EQ(32767, how.currentSet[3]) << "saturated, not wrapped";
    EXPECT_EQ(-32768, how.currentSet[4]);
}

TEST_F(TorqueCycleTest, FrictionShareAndSaturation)
{
    mcb.fricCompensationFlag = 1;
    mpb.state = TGEN_SERVICE;
    // The alternating signs make the friction term act in both directions across the joints.
    for (int j = 0; j < 6; ++j) mpb.jCvel.v[j] = j % 2 ? -0.03 : 0.03;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float given, used;
    } shares[] = {{-0.5f, 0.5f}, {1.5f, 0.5f}, {nan, 0.5f}, {0.0f, 0.0f}, {1.0f, 1.0f}, {-0.000001f, -0.000001f}};
    // The cycle corrects a bad share in mpb.friction_Free itself: values outside 0 to 1 and NaN
    // become 0.5, while -0.000001 is within the tolerance and stays. With a model torque of 20.5,
    // friction of 4 and a share of 0.5, the torque is 22.5, and a basis of 10 gives the word 22.
    for (const auto &s : shares) {
        for (float &f : mpb.friction_Free) f = s.given;
        const JNTS g = gravity();
        double friction[6];
        frictionCompensation(&mpb.jCvel, friction);
        float basis[6];
        kxmcJointDefaultTorque(basis);
        cycle();
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(s.used, mpb.friction_Free[j]) << s.given;
            EXPECT_EQ((int16_t)((g.v[j] + friction[j] * s.used) / (basis[j] * 100.0f) * 1000), how.currentSet[j])
                << s.given << " joint " << j + 1;
        }
    }
    // A zero rated torque never wraps: the word saturates by the torque's sign
    // (and trips the current check after the call); no torque at all gives 0.
    mcb.fricCompensationFlag = 0;
    mpb.moterRatedTorque_80 = 0;  // joints 1 to 3 of code 102
    const JNTS g = gravity();
    cycle();
    for (int j = 0; j < 3; ++j) EXPECT_EQ(g.v[j] > 0 ? 32767 : g.v[j] < 0 ? -32768 : 0, how.currentSet[j]) << j;
    memset(q.v, 0, sizeof q.v);
    mcb.robotType = 150;
    mcb.newTeachEnable = 7;  // no model: zero torque
    cycle();
    EXPECT_EQ(0, how.currentSet[0]);
}

TEST_F(TorqueCycleTest, FamiliesWithoutGravityModelGiveZeroWordsEveryCycle)
{
    // The nonzero words left by code 102 prove that the first cycle of code 501 writes its zeros
    // and does not merely skip the words.
    mcb.robotType = 102;
    cycle();
    ASSERT_NE(0, how.currentSet[1]);
    for (int code : {501, 600, 700, 801, 900}) {
        mcb.robotType = code;
        for (int position = 0; position <= 2; ++position) {
            mcb.robotInstallPos = position;
            for (int n = 0; n < 3; ++n) {
                cycle();
                for (int j = 0; j < 6; ++j) EXPECT_EQ(0, how.currentSet[j]) << code << " position " << position;
            }
        }
    }
}

TEST_F(TorqueCycleTest, HandGuidingEndsOnTcpOverSpeedAndInAnInterferenceZone)
{
    Write_Log(LOG_INFO, "torque cycle");
    const uint32_t before = mcb.motionAlarm;
    mcb.newTeachEnable = 2;
    mpb.state = TGEN_DRAG;
    ForceAndTorqueDrag &drag = mcb.forceControl.forceandtorquedrag;
    drag.status = 1;
    drag.DragMaxTcpVel = 100;
    drag.DragMaxTcpOriVel = 30;
    // 101 is just over the limit of 100. The alarm takes six such cycles in a row, so five must
    // stay silent.
    mpb.tcpvel = 101;
    for (int n = 0; n < 5; ++n) cycle();
    EXPECT_EQ(before, mcb.motionAlarm) << "5 cycles raise nothing";
    EXPECT_EQ(std::string::npos, logText().find("mcb.collisionPauseFlag = : 0"));
    // One cycle under the limit starts the count afresh.
    mpb.tcpvel = 50;
    cycle();
    // The rotational speed is judged by its size, so -31 exceeds 30. It counts on its own, as
    // tcpvel is now below its limit.
    mpb.tcpOriVel = -31;
    for (int n = 0; n < 5; ++n) cycle();
    EXPECT_EQ(before, mcb.motionAlarm);
    // Set right before the sixth cycle, so that the drop to 0 checked below belongs to the cycle
    // that raises the alarm.
    mcb.dragControl = 1;
    cycle();
    EXPECT_EQ((uint32_t)kxCtlTCPSpeedOver, mcb.motionAlarm);
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_NE(std::string::npos, logText().find("kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : 0"));

    // Strategy 2 ends hand guiding inside a zone, without an error word.
    mpb.tcpOriVel = 0;
    mcb.newTeachEnable = 0;
    mcb.interfereDrag = 2;
    mcb.dragControl = 1;
    // With flag 0 the arm is outside any zone and hand guiding goes on; with 2 a single cycle ends
    // it, with no count as for the speed.
    mpb.interfereJointCubeFlag = 0;
    cycle();
    EXPECT_EQ(1, mcb.dragControl);
    mpb.interfereJointCubeFlag = 2;
    cycle();
    EXPECT_EQ(0, mcb.dragControl);
    // The over-speed entry ends in 0, so it cannot satisfy this search.
    EXPECT_NE(std::string::npos, logText().find("mcb.collisionPauseFlag = : 1"));
}

TEST_F(TorqueCycleTest, PauseToIdleEndsCustomDetectionInThresholdModeOne)
{
    const struct {
        int from, to;
        uint8_t mode, cleared;
    } cases[] = {{TGEN_PAUSE, TGEN_IDLE, 1, 1}, {TGEN_PAUSE, TGEN_IDLE, 0, 0}, {TGEN_SERVICE, TGEN_IDLE, 1, 0},
                 {TGEN_PAUSE, TGEN_SERVICE, 1, 0}};
    // The first cycle lets the code see the old state and the second the change. The flag is set
    // again for each case, and the step from one case's last state to the next one's first is
    // never pause to idle, so it does not clear the flag early.
    for (const auto &c : cases) {
        mpb.collisionThresholdMode = c.mode;
        mcb.collisionDetection.CustomCollisionFlag = 1;
        mpb.state = c.from;
        cycle();
        mpb.state = c.to;
        cycle();
        EXPECT_EQ(c.cleared ? 0 : 1, mcb.collisionDetection.CustomCollisionFlag) << c.from << " -> " << c.to;
    }
}

TEST_F(TorqueCycleTest, PayloadSlotIsCopiedForDisplay)
{
    // The weight of the chosen slot appears in frictionValue[0] and the third coordinate in
    // frictionValue[3]. A slot number out of range leaves the shown weight at 2.5.
    mpb.loadNum = 3;
    mpb.loadWeightList[3] = 2.5;
    mpb.loadCoordList[3] = VECT{1, 2, 3};
    cycle();
    EXPECT_FLOAT_EQ(2.5f, mpb.frictionValue[0]);
    EXPECT_FLOAT_EQ(3.0f, mpb.frictionValue[3]);
    mpb.loadNum = 200;  // outside the table: nothing is read
    cycle();
    EXPECT_FLOAT_EQ(2.5f, mpb.frictionValue[0]);
}

}  // namespace
