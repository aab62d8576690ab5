/*
 * Checks the moving-average and Kalman filters on local state, then the home position, speed
 * limits and pick offset of the controller. The filter tests are plain tests that set up what they
 * need themselves. The later ones run on the fixture's resting arm and read results back through
 * getters, the global blocks and the settings file.
 */
#include "kinematics_fixture.h"

namespace kintest {
namespace {

TEST(MoveAverage, RawValuesPassUntilTheWindowIsFull) {
    AVERAGE_FILTER filters[6] = {};
    const double values[6] = {1, 2, 3, 4, 5, 11};
    // With a window of 5 the fifth call gives (1+2+3+4+5)/5 = 3; the sixth drops the 1 and gives
    // (2+3+4+5+11)/5 = 5.
    const double expected[6] = {1, 2, 3, 4, 3, 5};  // then the mean of the last five
    for (int i = 0; i < 6; i++) {
        double out = -1;
        ASSERT_EQ(moveAverage(filters, values[i], 2, 5, &out), 0);
        EXPECT_DOUBLE_EQ(out, expected[i]) << "call " << i + 1;
    }
    EXPECT_EQ(filters[1].count, 0) << "other axes untouched";
}

TEST(MoveAverage, ArgumentsOutsideTheWindowAreRefused) {
    AVERAGE_FILTER filters[6] = {};
    double out = -1;
    // A window of 0 switches averaging off: the value passes through and no sample is counted.
    EXPECT_EQ(moveAverage(filters, 7, 1, 0, &out), 0);
    EXPECT_EQ(out, 7);
    EXPECT_EQ(filters[1].count, 0);
    out = -1;
    // Axis 6, axis -1 and the windows 201 and -1 are refused in turn; out keeps its -1 through all
    // four, so a refusal writes nothing.
    EXPECT_EQ(moveAverage(filters, 7, 6, 5, &out), -1);
    EXPECT_EQ(moveAverage(filters, 7, -1, 5, &out), -1);
    EXPECT_EQ(moveAverage(filters, 7, 0, 201, &out), -1);
    EXPECT_EQ(moveAverage(filters, 7, 0, -1, &out), -1);
    EXPECT_EQ(out, -1);
    EXPECT_EQ(moveAverage(filters, 7, 0, 200, &out), 0) << "the full window";
}

TEST(MoveAverage, ResetClearsTheFiltersOfTheArm) {
    AVERAGE_FILTER filters[6] = {};
    double out;
    for (int i = 0; i < 3; i++) moveAverage(filters, 9, 5, 3, &out);
    // Set by hand because this test runs without the fixture that normally gives the joint count.
    mpb.sysJntsNo = 6;
    resetMoveAverage(filters);
    EXPECT_EQ(filters[5].count, 0);
    EXPECT_EQ(filters[5].filterBuff[2], 0);
}

TEST(Kalman, ConstantMeasurementIsApproachedWithShrinkingGain) {
    KALMANINFO k;
    Init_KalmanInfo(&k, 0, 1, 0);
    EXPECT_EQ(k.P, 1.0);
    double lastGain = 1, estimate = 0;
    // The gain runs 1/2, 1/3, 1/4 and so on, so after n steps the estimate is 10n/(n+1). After 50
    // steps that is about 9.80, inside the 0.3 allowed below.
    for (int i = 0; i < 50; i++) {
        estimate = KalmanFilter(&k, 10);
        EXPECT_LT(k.kalmanGain, lastGain);
        lastGain = k.kalmanGain;
    }
    EXPECT_NEAR(estimate, 10, 0.3);
    // First step by hand: P = 1, gain = 1 / 2, estimate 5.
    Init_KalmanInfo(&k, 0, 1, 0);
    EXPECT_DOUBLE_EQ(KalmanFilter(&k, 10), 5);
    EXPECT_DOUBLE_EQ(k.P, 0.5);
}

class HomeAndLimitsTest : public KinematicsTest {};

TEST_F(HomeAndLimitsTest, HomeOnTheLimitIsAcceptedAndPersisted) {
    // The keys start at 0, so the values found at the end must come from the accepted call.
    root.writeFile("/usr/local/etc/controller/user.config",
                   "[USER_PARAM]\nORIGIN_SETFLAG = 0\nORIGIN_J1 = 0\nORIGIN_J2 = 0\nORIGIN_J3 = 0\n"
                   "ORIGIN_J4 = 0\nORIGIN_J5 = 0\nORIGIN_J6 = 0\n");
    double home[6] = {1, 2, 175, 4, 5, 6};
    ASSERT_EQ(jmcSetOrigin(home), 0);
    // Just past the fixture's limit of 175: the call fails and the stored home stays at 175.
    home[2] = 175.001;
    EXPECT_EQ(jmcSetOrigin(home), -1);
    uint8_t flag = 0;
    double got[6];
    jmcGetOrigin(&flag, got);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(got[2], 175);
    const std::string file = root.readFile("/usr/local/etc/controller/user.config");
    EXPECT_NE(file.find("ORIGIN_SETFLAG = 1.000000"), std::string::npos);
    EXPECT_NE(file.find("ORIGIN_J3 = 175.000000"), std::string::npos);
}

TEST_F(HomeAndLimitsTest, AtOriginJudgeSetsTheDefaultRangeOnlyWithAHome) {
    atOriginJudge();
    EXPECT_EQ(mpb.posCmdDoneRange, 0);
    mcb.originFlag = 1;
    atOriginJudge();
    EXPECT_DOUBLE_EQ(mpb.posCmdDoneRange, 0.2);
}

TEST_F(HomeAndLimitsTest, CartesianLimitsAndRatiosAreRangeChecked) {
    struct Case {
        int (*set)(double, double);
        int (*get)(double *, double *);
        double maxVel, maxAcc;
    };
    const Case cases[] = {{jmcSetMaxCartVelAcc, jmcGetMaxCartVelAcc, 2000, 4000},
                          {jmcSetDefaultVelAccRatio, jmcGetDefaultVelAccRatio, 100, 100},
                          {jmcSetMinVelAccRatio, jmcGetMinVelAccRatio, 100, 100}};
    for (const Case &c : cases) {
        EXPECT_EQ(c.set(c.maxVel, c.maxAcc), 0);
        EXPECT_EQ(c.set(c.maxVel + 0.5, 1), -1);
        EXPECT_EQ(c.set(1, c.maxAcc + 0.5), -1);
        EXPECT_EQ(c.set(-0.1, 1), -1);
        double vel, acc;
        // The maxima from the first call are still there, so the three refused calls changed
        // neither value.
        c.get(&vel, &acc);
        EXPECT_EQ(vel, c.maxVel);
        EXPECT_EQ(acc, c.maxAcc);
    }
}

TEST_F(HomeAndLimitsTest, PickPointOffsetsAlongAndAboutTheToolZ) {
    const ROBCARTPOS pick = {100, 200, 300, 180, 0, 0, 0};
    ROBCARTPOS pre = {};
    jmcComputePrepickPoint(pick, 50, 90, 12, &pre);
    EXPECT_NEAR(pre.x, 100, 1e-4);
    EXPECT_NEAR(pre.z, 250, 1e-4) << "the pick's z axis points down";
    EXPECT_EQ(mpb.currentLine, 12);
    // Multiplying the offset from the right applies it in the pick's own frame: a = 180 turns z
    // downwards, so 50 along it lowers z from 300 to 250.
    const TRSF want = mult(poseTrsf(100, 200, 300, 180, 0, 0), poseTrsf(0, 0, 50, 0, 0, 90));
    EXPECT_TRUE(sameTrsf(poseTrsf(pre.x, pre.y, pre.z, pre.a, pre.b, pre.c), want, 1e-4));
}

}  // namespace
}  // namespace kintest
