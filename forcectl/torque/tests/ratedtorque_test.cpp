// Rated joint torques by robot-type code, and the drive words read back as
// torques in the unit of the rated basis.

#include <gtest/gtest.h>
#include <string.h>

#include "forcectl/torque/jmcjointtorque.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Checks the rated joint torques picked by robot-type code and the conversion of drive words into
// torques on that basis. The fixture zeroes the shared blocks and gives the five motor sizes
// distinct values, so both cases depend on its set-up. Each case writes mcb.robotType before the
// call, because the tested functions take no code as an argument.
class RatedTorqueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        memset(&how, 0, sizeof how);
        // Distinct values make the motor size of each joint readable.
        mpb.moterRatedTorque_60 = 1;
        mpb.moterRatedTorque_60L = 2;
        mpb.moterRatedTorque_80 = 4;
        mpb.moterRatedTorque_130 = 8;
        mpb.moterRatedTorque_130L = 16;
    }
};

TEST_F(RatedTorqueTest, BasisByRobotTypeCode)
{
    const float S[6] = {2, 2, 2, 1, 1, 1}, M[6] = {4, 4, 4, 1, 1, 1}, L[6] = {8, 8, 4, 2, 2, 2},
                H[6] = {16, 16, 8, 4, 4, 4}, A[6] = {1, 1, 1, 1, 1, 1}, C[6] = {2, 2, 1, 1, 1, 1};
    // Most codes stand in pairs on either side of a band edge, such as 200 (M) and 201 (L), so an
    // edge moved by one fails here. Codes outside the bands, such as -1, 0 and 1101, fall back to
    // M.
    const struct {
        int code;
        const float *basis;
    } cases[] = {{700, M}, {701, C}, {702, S}, {703, S}, {704, C}, {900, C}, {901, S},  {902, L},
                 {903, M}, {0, M},   {1000, M}, {1001, H}, {1100, H}, {1101, M}, {-1, M}, {1, S},
                 {100, S}, {101, M}, {200, M}, {201, L}, {400, L}, {401, H}, {500, H}, {501, A},
                 {600, A}, {601, M}};
    for (const auto &c : cases) {
        mcb.robotType = c.code;
        float basis[6];
        ASSERT_EQ(0, kxmcJointDefaultTorque(basis));
        for (int j = 0; j < 6; j++) EXPECT_EQ(c.basis[j], basis[j]) << "code " << c.code << " joint " << j + 1;
    }
}

TEST_F(RatedTorqueTest, DriveWordsReadBackInTheBasisUnit)
{
    mcb.robotType = 401;  // 16, 16, 8, 4, 4, 4
    // A word counts thousandths of the joint's basis: 500 on joint 3 gives 500 * 0.001 * 8 = 4.
    // The 16-bit extremes show that sign and width survive: -32768 on joint 6 gives -131.072.
    const int16_t set[6] = {1000, -1000, 500, 0, 32767, -32768};
    const int16_t fed[6] = {-1000, 1000, 0, 250, 1, -1};
    CYCLE_STATE cycle = {};
    memcpy(cycle.currentSet, set, sizeof set);
    memcpy(cycle.currentFeedback, fed, sizeof fed);
    double model[6], measured[6];
    ASSERT_EQ(0, kxmcOutTorqueMeoAndReal(&cycle, model, measured));
    const double basis[6] = {16, 16, 8, 4, 4, 4};
    for (int j = 0; j < 6; j++) {
        EXPECT_DOUBLE_EQ(set[j] * 0.001 * basis[j], model[j]) << "joint " << j + 1;
        EXPECT_DOUBLE_EQ(fed[j] * 0.001 * basis[j], measured[j]) << "joint " << j + 1;
    }
    EXPECT_DOUBLE_EQ(16.0, model[0]);
    EXPECT_DOUBLE_EQ(-16.0, model[1]);
}

}  // namespace
