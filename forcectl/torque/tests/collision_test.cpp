// Collision supervision called directly, one cycle at a time: the settings
// with their keys, the power estimate and trip, the transient allowance and
// level bands, the gate and hold-off, the torque-record envelope, the custom
// detectors with the Jacobian, and the timed reaction in hand guiding.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "basetools/tools_config.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmccollision_testhooks.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/tests/default_config_root.h"
#include "rated_torques.h"

namespace {

const float kNaN = std::numeric_limits<float>::quiet_NaN();

int CountOf(const std::string &text, const std::string &needle)
{
    int n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

class CollisionTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        InstallDefaultRatedTorques();
        kxmcCollisionSupervisionReset();
        powerCount = 0;
        memset(powerIntegral, 0, sizeof powerIntegral);
        mcb.robotType = 102;
        mcb.mode = 2;  // no speed scaling of the allowance
        mcb.fricCompensationFlag = 1;  // no model friction in the model torque
        for (int j = 0; j < 6; ++j) {
            mpb.collisionLevel[j] = 1;
            mpb.jointDynFFRatio[j] = 1;
            mpb.defaultJointVel.v[j] = 180;
        }
        mpb.j1CollisionValue = mpb.j2CollisionValue = mpb.j3CollisionValue = 0.05f;
        mpb.j4CollisionValue = mpb.j5CollisionValue = mpb.j6CollisionValue = 0.05f;
        mpb.collisionErrorTime = 10;
        mpb.defaultJointAccel.v[1] = 720.0;
        kxmcJointDefaultTorque(rated);
        // Mid-segment of a move with the gate open.
        mpb.state = TGEN_SERVICE;
        mpb.ci.c = 500;
        mpb.ci.sigma = 5000;
        mpb.interMode = JOINT;
    }

    std::string entry(const char *section, const char *key)
    {
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(configtest::kUser, section, key, &line, value)) << key;
        return value;
    }

    // A measured motor torque deviation (N*m) of joint j, as drive feedback.
    void deviate(int j, double nm) { how.currentFeedback[j] = (int16_t)lround(nm / rated[j] * 1000); }
    double fedBack(int j) const { return how.currentFeedback[j] * 0.001 * rated[j]; }

    void cycles(int n)
    {
        for (int i = 0; i < n; ++i) kxmcCheckForCollisionError();
    }

    float rated[6] = {};
};

// ---- settings ----

TEST_F(CollisionTest, SettersRefuseOutOfRangeAndNaNAndWriteTheirKeys)
{
    mpb.collisionMode = 1;
    mpb.collisionThresholdMode = 1;
    EXPECT_EQ(-1, jmcSetCollisionMode(3, 0));
    EXPECT_EQ(-1, jmcSetCollisionMode(0, 2));
    EXPECT_EQ(1, mpb.collisionMode);
    EXPECT_EQ(1, mpb.collisionThresholdMode);
    EXPECT_EQ(0, jmcSetCollisionMode(2, 0));
    EXPECT_EQ("2.000000", entry("USER_PARAM", "COLLISION_MODE"));
    EXPECT_EQ("0.000000", entry("USER_PARAM", "COLLISION_THRESHOLDMODE"));

    const struct {
        float level[6];
        int result;
        float expect[6];
    } levels[] = {
        {{10, 20, 150, 40, 50, 60}, -1, {10, 20, 1, 1, 1, 1}},
        {{10, 20, kNaN, 40, 50, 60}, -1, {10, 20, 1, 1, 1, 1}},
        {{0, 100, 30, 40, 50, 60}, 0, {0, 100, 30, 40, 50, 60}},
    };
    for (const auto &c : levels) {
        for (int j = 0; j < 6; ++j) mpb.collisionLevel[j] = 1, mpb.collisionErrorCount[j] = 7;
        mcb.paraError = kxCtlParaOK;
        float level[6];
        memcpy(level, c.level, sizeof level);
        EXPECT_EQ(c.result, jmcSetCollisionLevel(0, level, 0, 12));
        EXPECT_EQ(c.result == 0 ? (uint32_t)kxCtlParaOK : (uint32_t)kxCtlCollisionLevelNumError, mcb.paraError);
        for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(c.expect[j], mpb.collisionLevel[j]) << j;
        EXPECT_EQ(0, mpb.collisionErrorCount[0]);
    }
    float bad[6] = {10, 10, 10, 10, 10, 10};
    EXPECT_EQ(-1, jmcSetCollisionLevel(2, bad, 1, 1));

    int margins[6] = {1, 2, 3, 4, 5, 10};
    EXPECT_EQ(-1, jmcSetCollisionPause(5, 2001, 100, 50, margins));
    EXPECT_EQ(-1, jmcSetCollisionPause(6, 100, 100, 50, margins));
    EXPECT_EQ(0, jmcSetCollisionPause(3, 2001, 100, 50, margins));
    EXPECT_EQ(2001, mcb.collisionDetection.safeTime);
    EXPECT_EQ("2001.000000", entry("USER_PARAM", "COLLISION_SAFETIME"));
    margins[2] = 0;
    EXPECT_EQ(-1, jmcSetCollisionPause(5, 100, 100, 50, margins));
    EXPECT_EQ(3, mcb.collisionPauseFlag);
    margins[2] = 3;
    EXPECT_EQ(0, jmcSetCollisionPause(5, 2000, 500, 50, margins));
    EXPECT_EQ("10.000000", entry("USER_PARAM", "COLLISION_SAFEMARGIN6"));
    EXPECT_EQ("5.000000", entry("USER_PARAM", "COLLISION_PAUSE"));

    mcb.collisionDetection.powerLimit = 80;
    EXPECT_EQ(-1, jmcSetPowerLimit(2, 10));
    EXPECT_EQ(-1, jmcSetPowerLimit(1, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(80, mcb.collisionDetection.powerLimit);
    EXPECT_EQ(0, jmcSetPowerLimit(1, 120.5));
    EXPECT_EQ("120.500000", entry("USER_PARAM", "POWER_LIMIT"));

    EXPECT_EQ(-1, jmcMomentumAndPowerOnOff(1, kNaN, 100));
    EXPECT_EQ(-1, jmcMomentumAndPowerOnOff(1, 10, kNaN));
    EXPECT_EQ(-1, jmcMomentumAndPowerOnOff(2, 10, 100));
    mcb.safetyPara.safetyStopEnable = 0;
    EXPECT_EQ(0, jmcMomentumAndPowerOnOff(1, 12.5f, 150));
    EXPECT_EQ("1.000000", entry("SAFETY_PARAM", "MOMENTUMPOWER_ENABLEFLAG"));
    EXPECT_EQ("12.500000", entry("SAFETY_PARAM", "MOMENTUMPOWER_MOMENTUMLIMIT"));
    EXPECT_EQ("150.000000", entry("SAFETY_PARAM", "MOMENTUMPOWER_POWERLIMIT"));

    EXPECT_EQ(0, jmcSetStaticCollisionOnOff(7));
    EXPECT_EQ(7, mcb.collisionDetection.staticCollisionFlag);
    EXPECT_EQ("7.000000", entry("USER_PARAM", "COLLISION_STATIC"));
}

TEST_F(CollisionTest, LevelResumeRestoresThePermanentLevels)
{
    float permanent[6] = {10, 20, 30, 40, 50, 60}, temporary[6] = {90, 80, 70, 60, 50, 40};
    ASSERT_EQ(0, jmcSetCollisionLevel(1, permanent, 1, 3));
    EXPECT_EQ("1.000000", entry("USER_PARAM", "COLLISION_LEVEL_TYPE"));
    EXPECT_EQ("30.000000", entry("USER_PARAM", "J3_COLLISION_LEVEL"));
    ASSERT_EQ(0, jmcSetCollisionLevel(0, temporary, 0, 4));
    EXPECT_EQ(4, mpb.currentLine);
    EXPECT_EQ("30.000000", entry("USER_PARAM", "J3_COLLISION_LEVEL"));
    EXPECT_EQ(0, jmcCollisionLevelResume());
    for (int j = 0; j < 6; ++j) EXPECT_FLOAT_EQ(permanent[j], mpb.collisionLevel[j]);
}

TEST_F(CollisionTest, PowerEstimateIsZeroForAHundredCallsThenTheMean)
{
    for (int j = 0; j < 6; ++j) how.currentFeedback[j] = 100;
    mpb.j6vel.v[1] = 0.01;  // 10 deg/s on J2
    const double p = fabs(100 * 0.001 * rated[1] * 101.0 * 10 * M_PI / 180);
    double power = -1;
    for (int n = 0; n < 100; ++n) {
        jmcPowerReal(nullptr, &power);
        ASSERT_EQ(0.0, power) << n;
    }
    jmcPowerReal(nullptr, &power);
    EXPECT_NEAR(p, power, 1e-4);
    // The previous newest value counts twice, the new one is not yet in.
    mpb.j6vel.v[1] = 0.02;
    jmcPowerReal(nullptr, &power);
    EXPECT_NEAR(p, power, 1e-4);
    jmcPowerReal(nullptr, &power);
    EXPECT_NEAR(p + 2 * p / 100, power, 1e-4);
}

TEST_F(CollisionTest, PowerTripLeavesDragAndClearsTheHistory)
{
    mcb.servoJTStatus = 1;
    mcb.collisionDetection.powerFlag = 1;
    mcb.collisionDetection.powerLimit = 5;
    mcb.mode = 1;
    mcb.dragControl = 1;
    how.currentFeedback[1] = 500;
    mpb.j6vel.v[1] = 0.05;
    JNTS q = {};
    int n = 0;
    for (; n < 200 && mcb.cmdPointError != (uint32_t)kxCtlCurrentCmdOver; ++n) gravityTorqueControl(&q);
    EXPECT_EQ(101, n);
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, powerCount);
    EXPECT_NE(std::string::npos, logText().find("mcb.collisionPauseFlag = : 5"));
}

// ---- supervision ----

TEST_F(CollisionTest, TransientAllowanceCurve)
{
    double limit[6];
    mpb.defaultJointAccel.v[1] = 1440.0;
    dynamicCurrentCollisionLimit(1, limit);
    EXPECT_NEAR(0.0836, limit[1], 5e-4);
    dynamicCurrentCollisionLimit(100, limit);
    EXPECT_NEAR(0.5303, limit[1], 5e-4);
    mpb.defaultJointAccel.v[1] = 720.0;
    dynamicCurrentCollisionLimit(100, limit);
    EXPECT_NEAR(0.56745, limit[1], 1e-9);
    // Family 301..400 widens J1 and J2.
    mcb.robotType = 350;
    double heavy[6];
    dynamicCurrentCollisionLimit(100, heavy);
    float ratio[6] = {1, 0, 0, 0, 0, 0};
    newCollisionRatio(ratio);
    EXPECT_NEAR(0.56745 * 2.5 * ratio[0] / ratio[1], heavy[0], 1e-7);
    EXPECT_NEAR(0.56745 * ratio[2] / ratio[1], heavy[2], 1e-7);
}

// The allowance follows the override of the present mode, the one asked
// even while the motion is still taking it; a mode with none, a negative
// override or one that is not a number, and a level of 0 leave it unscaled.
TEST_F(CollisionTest, TheAllowanceScalesByThePresentModesOverride)
{
    const struct {
        unsigned mode;
        float autoScale, manualScale;
        uint8_t autoFlag, manualFlag;
        float level;
        double factor;
    } rows[] = {
        {0, 0.05f, 0.08f, 0, 0, 1, (double)0.05f * 10},
        {1, 0.05f, 0.08f, 0, 0, 1, (double)0.08f * 10},
        {0, 0.05f, 0.08f, 1, 0, 1, (double)0.05f * 10},
        {1, 0.05f, 0.08f, 1, 1, 1, (double)0.08f * 10},
        {0, 0.3f, 0.08f, 0, 0, 5, (double)0.3f * 10 / 5},
        {0, 0.6f, 0.08f, 0, 0, 5, 1.0},
        {2, 0.05f, 0.08f, 0, 0, 1, 1.0},
        {2, 0.05f, 0.08f, 1, 1, 1, 1.0},
        {3, 0.05f, 0.08f, 0, 0, 1, 1.0},
        {0, 1.5f, 0.08f, 0, 0, 20, (double)1.5f * 10 / 20},
        {0, -0.2f, 0.08f, 0, 0, 1, 1.0},
        {1, 0.05f, kNaN, 0, 0, 1, 1.0},
        {0, 0.0f, 0.08f, 0, 0, 0, 1.0},
    };
    mpb.defaultJointAccel.v[1] = 1440.0;
    double unscaled[6];
    dynamicCurrentCollisionLimit(100, unscaled);
    for (const auto &r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " auto " + std::to_string(r.autoScale) + " manual " +
                     std::to_string(r.manualScale) + " flags " + std::to_string(r.autoFlag) +
                     std::to_string(r.manualFlag) + " level " + std::to_string(r.level));
        mcb.mode = r.mode;
        mcb.speedScaleAuto = r.autoScale;
        mcb.speedScaleManual = r.manualScale;
        mcb.speedAutoChangeFlag = r.autoFlag;
        mcb.speedManualChangeFlag = r.manualFlag;
        for (int j = 0; j < 6; ++j) mpb.collisionLevel[j] = r.level;
        double limit[6];
        dynamicCurrentCollisionLimit(100, limit);
        for (int j = 0; j < 6; ++j) EXPECT_DOUBLE_EQ(unscaled[j] * r.factor, limit[j]) << "joint " << j;
    }
}

TEST_F(CollisionTest, LevelBandsAndWhichJointCounts)
{
    // Level 10, value 0.5, ratio 1 (J2 of this family): half-width 2.0.
    mpb.collisionLevel[1] = 10;
    mpb.j2CollisionValue = 0.5f;
    deviate(1, 1.9);
    cycles(3);
    EXPECT_EQ(0, mpb.collisionErrorCount[1]);
    deviate(1, 2.1);
    cycles(3);
    EXPECT_EQ(3, mpb.collisionErrorCount[1]);

    // Two joints out of band: only the lower-numbered one counts.
    deviate(3, 1.0);
    cycles(2);
    EXPECT_EQ(5, mpb.collisionErrorCount[1]);
    EXPECT_EQ(0, mpb.collisionErrorCount[3]);
    deviate(1, 0);
    cycles(2);
    EXPECT_EQ(5, mpb.collisionErrorCount[1]);  // neither rises nor resets
    EXPECT_EQ(2, mpb.collisionErrorCount[3]);

    // Level 100 never counts.
    mpb.collisionLevel[3] = 100;
    cycles(20);
    EXPECT_EQ(0, mpb.collisionErrorCount[3]);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
}

TEST_F(CollisionTest, ErrorTimeZeroStillNeedsADeviation)
{
    mpb.collisionErrorTime = 0;
    cycles(50);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    EXPECT_EQ(0, mcb.collisionStateback);
    deviate(4, 0.5);
    cycles(1);
    EXPECT_EQ(kxCtlJ1CollisionError + 4, mcb.collisionError);
}

TEST_F(CollisionTest, AccelerationJumpsOpenTheWindow)
{
    // Seen through J2's band (level 1, value 0.05): a deviation 0.1 over it
    // counts only while the window adds its allowance.
    auto allowed = [&]() {
        deviate(1, 0.15);
        mpb.collisionErrorCount[1] = 0;
        kxmcCheckForCollisionError();
        return mpb.collisionErrorCount[1] == 0;
    };
    // A single jump of the J3 acceleration: the allowance is added in 201
    // cycles (t = 1 to 201).
    mpb.jCaccRaw.v[2] = 60e-6;
    int open = 0;
    for (int n = 0; n < 400; ++n)
        if (allowed()) ++open;
    EXPECT_EQ(201, open);

    // A jump of -60 restarts a running window exactly as +60 does.
    for (int sign : {1, -1}) {
        kxmcCollisionSupervisionReset();
        deviate(1, 0);
        mpb.jCaccRaw.v[2] = 0;
        kxmcCheckForCollisionError();
        mpb.jCaccRaw.v[2] = 60e-6;
        cycles(150);
        mpb.jCaccRaw.v[2] = 60e-6 + sign * 60e-6;
        int opened = 0;
        for (int n = 0; n < 300; ++n)
            if (allowed()) ++opened;
        EXPECT_EQ(201, opened) << sign;
    }
    // An acceleration change of 50 is no jump.
    kxmcCollisionSupervisionReset();
    mpb.jCaccRaw.v[2] = 50.9e-6;
    EXPECT_FALSE(allowed());
}

TEST_F(CollisionTest, GateSegmentEdgesAndResumeHoldOff)
{
    deviate(1, 1.0);
    // Standing still with the safety stop off: counts are cleared.
    mpb.state = TGEN_IDLE;
    mpb.collisionErrorCount[1] = 4;
    cycles(1);
    EXPECT_EQ(0, mpb.collisionErrorCount[1]);
    // First and last 100 cycles of a segment are never examined...
    mpb.state = TGEN_SERVICE;
    for (int c : {100, 4900}) {
        mpb.ci.c = c;
        cycles(20);
        EXPECT_EQ(0, mpb.collisionErrorCount[1]) << c;
    }
    // ...but a streamed set-point is.
    mpb.interMode = SERVOJOINT;
    cycles(3);
    EXPECT_EQ(3, mpb.collisionErrorCount[1]);
    // 200 cycles after a resume nothing runs and the counts keep their values.
    mpb.state = TGEN_PAUSE;
    cycles(1);
    mpb.collisionErrorCount[1] = 3;
    mpb.state = TGEN_SERVICE;
    cycles(200);
    EXPECT_EQ(3, mpb.collisionErrorCount[1]);
    cycles(1);
    EXPECT_EQ(4, mpb.collisionErrorCount[1]);
}

TEST_F(CollisionTest, StrategiesLoadTheReactionAndTheRingKeepsTwoHundredRows)
{
    const struct {
        uint8_t strategy;
        int afterTime;
        uint8_t startFlag;
    } rows[] = {{3, 1000, 0}, {4, 5000, 1}, {5, 700, 1}};
    for (const auto &r : rows) {
        kxmcCollisionSupervisionReset();
        mcb.collisionError = kxCtlCollisionOK;
        mcb.collisionPauseFlag = r.strategy;
        mcb.collisionDetection.safeTime = 700;
        mcb.collisionDetection.CustomCollisionFlag = 1;
        mcb.fricCompensationFlag = 1;
        deviate(0, 1.0);
        cycles(10);
        EXPECT_EQ(kxCtlJ1CollisionError, mcb.collisionError) << (int)r.strategy;
        EXPECT_EQ(r.afterTime, CollisionAfterTime) << (int)r.strategy;
        EXPECT_EQ(r.startFlag, CollisionStartFlag) << (int)r.strategy;
        EXPECT_EQ(0, mcb.collisionDetection.CustomCollisionFlag);
        EXPECT_EQ(0, mcb.fricCompensationFlag);
        EXPECT_EQ(1, mcb.stopReq);
        mcb.stopReq = 0;
    }
    // 201 detection cycles: the oldest row is dropped.
    kxmcCollisionSupervisionReset();
    deviate(0, 0);
    for (int n = 0; n < 201; ++n) {
        mpb.jC.v[0] = n;
        kxmcCheckForCollisionError();
    }
    EXPECT_EQ(200, saveMsgCount);
    EXPECT_EQ(1, collisionJointTarpos[collisionMessageIndex(0)][0]);
    EXPECT_EQ(200, collisionJointTarpos[collisionMessageIndex(199)][0]);
    // The dump reads row 0 as the oldest row.
    saveMsgPrintfCount = 0;
    collisionMessagePrintf(0);
    EXPECT_EQ(0, saveMsgCount);
    EXPECT_NE(std::string::npos, logText().find("0 tarpos 1.000000 "));
}

// ---- torque-record envelope ----

TEST_F(CollisionTest, RecordingSamplesEveryFiftyCyclesUpToTheStore)
{
    float neg[6] = {-1, -1, -1, -1, -1, -1}, pos[6] = {1, 1, 1, 1, 1, 1};
    int t[6] = {10, 10, 10, 10, 10, 10};
    float zero[6] = {0, -1, -1, -1, -1, -1}, nan[6] = {-1, -1, kNaN, -1, -1, -1};
    EXPECT_EQ(-1, jmcTorqueRecordStartEnd(1, 0, zero, pos, t, 1));
    EXPECT_EQ(-1, jmcTorqueRecordStartEnd(1, 0, nan, pos, t, 1));
    EXPECT_EQ(-1, jmcTorqueRecordStartEnd(1, 0, neg, nan, t, 1));
    EXPECT_EQ(0, mcb.torqueRecordCtl.torqueRecordStatus);
    ASSERT_EQ(0, jmcTorqueRecordStartEnd(1, 0, neg, pos, t, 2));
    for (int n = 0; n < 1000; ++n) kxmcTorqueRecordProcess();
    ASSERT_EQ(0, jmcTorqueRecordStartEnd(0, 0, nullptr, nullptr, nullptr, 3));
    EXPECT_EQ(20, mcb.torqueRecordCtl.torqueRecordNum);
    EXPECT_EQ(2, mcb.torqueRecordCtl.torqueRecordFlag);

    // 600 s fill the store; the 12001st sample sets the error.
    ASSERT_EQ(0, jmcTorqueRecordReset(4));
    kxmcTorqueRecordProcess();  // a cycle between the calls resets the recorder
    ASSERT_EQ(0, jmcTorqueRecordStartEnd(1, 0, neg, pos, t, 5));
    how.currentFeedback[2] = 77;
    for (int n = 0; n < 600000; ++n) ASSERT_EQ(0, kxmcTorqueRecordProcess()) << n;
    EXPECT_EQ(12000, mcb.torqueRecordCtl.torqueRecordNum);
    EXPECT_NE((uint32_t)kxCtlMaxTorqueRecordOver, mcb.cmdPointError);
    for (int n = 0; n < 49; ++n) kxmcTorqueRecordProcess();
    EXPECT_EQ(-1, kxmcTorqueRecordProcess());
    EXPECT_EQ((uint32_t)kxCtlMaxTorqueRecordOver, mcb.cmdPointError);
    EXPECT_EQ(77, mcb.torqueRecordCtl.torqueRecord[2][11999]);
}

TEST_F(CollisionTest, LinearReplayPauseAndTheEnd)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    tr.torqueRecordFlag = 2;
    tr.torqueRecordNum = 6;
    const int16_t samples[6] = {0, 0, 0, 100, 200, 250};
    for (int k = 0; k < 6; ++k) tr.torqueRecord[0][k] = tr.torqueRecord[1][k] = samples[k];
    tr.torqueRecord[1][4] = 101;
    float neg[6] = {-1, -1, -1, -1, -1, -1}, pos[6] = {1, 1, 1, 1, 1, 1};
    int t[6] = {10, 10, 10, 10, 10, 10};
    ASSERT_EQ(0, jmcTorqueRecordStartEnd(1, 0, neg, pos, t, 1));
    int16_t est[6];
    for (int n = 0; n < 3 * 50 + 25; ++n) kxmcTorqueRecordCollision(est);
    kxmcTorqueRecordCollision(est);  // n = 3, m = 25
    EXPECT_EQ(150, est[0]);
    EXPECT_EQ(100, est[1]);
    // A pause holds the replay and estimates from the drive words.
    mpb.state = TGEN_PAUSE;
    how.currentSet[0] = 1000;
    for (int n = 0; n < 500; ++n) kxmcTorqueRecordCollision(est);
    EXPECT_EQ(700, est[0]);
    mpb.state = TGEN_SERVICE;
    kxmcTorqueRecordCollision(est);  // n = 3, m = 26
    EXPECT_EQ(152, est[0]);
    // Past the recording the last sample is held.
    for (int n = 0; n < 1000; ++n) kxmcTorqueRecordCollision(est);
    EXPECT_EQ(250, est[0]);
}

TEST_F(CollisionTest, J2DelayHistory)
{
    mpb.interMode = JOINT;
    mpb.defaultJointVel.v[0] = 100;
    mpb.limitsJnt.maxVel.v[0] = 40;  // p = 40
    int16_t out = 0;
    for (int n = 0; n < 101; ++n) {
        findHistoryCurrentSet(500, &out);
        EXPECT_EQ(500, out);
    }
    // A step now arrives p - 1 cycles late.
    int late = 0;
    for (int n = 0; n < 100 && out != 900; ++n, ++late) findHistoryCurrentSet(900, &out);
    EXPECT_EQ(40, late);
}

// The delay is the running speed as a percent of the default limit, bounded
// to the history before it becomes a whole number: a zero default limit (an
// infinite or undefined ratio) or a negative speed reads a delay in range.
TEST_F(CollisionTest, J2DelayOfAnyRatioStaysWithinTheHistory)
{
    struct Case {
        int mode;
        double defaultVel, runningVel;
        int late;  // calls until a step shows: the delay, 1 for none
    };
    const Case cases[] = {
        {JOINT, 0, 40, 100},          {JOINT, 0, 0, 1},   {JOINT, 100, -5, 1},
        {JOINT, 100, 1e300, 100},     {CARTESIANLIN, 0, 250, 100},
        {CARTESIANLIN, 1000, 250, 25}, {CARTESIANLIN, 0, 0, 1},
    };
    const float transVel = mpb.defaultTransVel;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", default " << c.defaultVel << ", running "
                                        << c.runningVel);
        mpb.interMode = c.mode;
        mpb.defaultJointVel.v[0] = c.defaultVel;
        mpb.limitsJnt.maxVel.v[0] = c.runningVel;
        mpb.defaultTransVel = (float)c.defaultVel;
        mpb.limitsGoto.maxVel = c.runningVel;
        int16_t out = 0;
        for (int n = 0; n < 101; ++n) findHistoryCurrentSet(500, &out);
        ASSERT_EQ(500, out);
        int late = 0;
        for (int n = 0; n < 200 && out != 900; ++n, ++late) findHistoryCurrentSet(900, &out);
        EXPECT_EQ(c.late, late);
    }
    mpb.defaultTransVel = transVel;
}

// Without an envelope the estimate is the drive word times the feed-forward
// share: a share that takes it past the word's range saturates, never wraps.
TEST_F(CollisionTest, CommandedEstimateSaturatesAtTheWordRange)
{
    const int16_t words[6] = {30000, -30000, 1000, 0, 0, 0};
    for (int j = 0; j < 6; ++j) {
        how.currentSet[j] = words[j];
        mpb.jointDynFFRatio[j] = 3;
    }
    int16_t est[6];
    for (int n = 0; n < 101; ++n) kxmcTorqueRecordCollision(est);
    EXPECT_EQ(32767, est[0]);
    EXPECT_EQ(-32768, est[1]);
    EXPECT_EQ(2100, est[2]);
    for (int j = 0; j < 6; ++j) how.currentSet[j] = 0;
}

TEST_F(CollisionTest, EnvelopeTripsAtOnceBeyondFourTimesAndAfterTheCountingTimeBetween)
{
    TORQUE_RECORD &tr = mcb.torqueRecordCtl;
    tr.torqueRecordFlag = 2;
    tr.torqueRecordNum = 1;
    float neg[6] = {-0.2f, -0.2f, -0.2f, -0.2f, -0.2f, -0.2f}, pos[6] = {0.2f, 0.2f, 0.2f, 0.2f, 0.2f, 0.2f};
    int t[6] = {30, 30, 30, 30, 30, 30};
    ASSERT_EQ(0, jmcTorqueRecordStartEnd(1, 0, neg, pos, t, 1));
    mpb.ci.c = 5;  // envelope detection ignores the segment edges
    mcb.collisionPauseFlag = 0;
    deviate(2, 0.9);
    cycles(1);
    EXPECT_EQ(kxCtlJ1CollisionError + 2, mcb.collisionError);
    EXPECT_EQ(1, mcb.pauseReq);

    mcb.collisionError = kxCtlCollisionOK;
    mcb.collisionPauseFlag = 1;
    deviate(2, 0.5);
    cycles(30);
    EXPECT_NE((uint32_t)kxCtlCollisionAlarm, mcb.motionAlarm);
    cycles(1);
    EXPECT_EQ((uint32_t)kxCtlCollisionAlarm, mcb.motionAlarm);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
}

TEST_F(CollisionTest, StandstillCheckFactorsByFamily)
{
    mcb.mode = 1;
    const struct {
        int code;
        double factor;
        bool trips;
    } rows[] = {{50, 0.31, true}, {50, 0.29, false}, {250, 0.99, false}, {250, 1.01, true}};
    for (const auto &r : rows) {
        mcb.robotType = r.code;
        kxmcJointDefaultTorque(rated);
        CollisionStartFlag = 0;
        CollisionAfterTime = 0;
        memset(how.currentFeedback, 0, sizeof how.currentFeedback);
        memset(how.currentSet, 0, sizeof how.currentSet);
        how.currentFeedback[0] = (int16_t)(r.factor * 1000);
            const size_t mark = logText().size();
        jmcCheckTorqueError();
        EXPECT_EQ(r.trips ? 1 : 0, CollisionStartFlag) << r.code << " " << r.factor;
        EXPECT_EQ(r.trips ? 1000 : 0, CollisionAfterTime) << r.code;
        EXPECT_EQ(r.trips ? 1 : 0, CountOf(logText().substr(mark), "Static Collision After to DragMode"));
    }
}

// ---- custom detectors ----

TEST_F(CollisionTest, CustomJointAndTcpDetectors)
{
    float joint[6] = {1, 1, 1, 1, 1, 1}, tcp[6] = {1e6, 1e6, 1e6, 1e6, 1e6, 1e6};
    float nan[6] = {1, 1, kNaN, 1, 1, 1};
    mcb.collisionDetection.CustomCollisionFlag = 2;
    EXPECT_EQ(-1, kxmcSetCustomCollisionDetection(4, joint, tcp));
    EXPECT_EQ(-1, kxmcSetCustomCollisionDetection(1, nan, tcp));
    EXPECT_EQ(-1, kxmcSetCustomCollisionDetection(1, joint, nan));
    EXPECT_EQ(2, mcb.collisionDetection.CustomCollisionFlag);
    ASSERT_EQ(0, kxmcSetCustomCollisionDetection(1, joint, tcp));
    // J3 at 2 N*m against 1 N*m; the level detector switched off by mode 1.
    mpb.collisionThresholdMode = 1;
    deviate(2, 2.0);
    cycles(9);
    EXPECT_EQ(9, jointCollisionCount[2]);
    EXPECT_EQ(0, mpb.collisionErrorCount[2]);
    EXPECT_EQ((uint32_t)kxCtlCollisionOK, mcb.collisionError);
    cycles(1);
    EXPECT_EQ(kxCtlJ1CollisionError + 2, mcb.collisionError);
    EXPECT_EQ(0, jointCollisionCount[2]);

    // Flag 3 with a joint and a wrench component out: both count.
    const double pose[6] = {10, -70, 80, -30, 50, 20};
    memcpy(mpb.jC.v, pose, sizeof pose);
    tcp[0] = 0;
    ASSERT_EQ(0, kxmcSetCustomCollisionDetection(3, joint, tcp));
    double precent[6] = {0, 0, 2, 0, 0, 0}, feedback[6] = {0.1, 0.2, 0.3, 0.1, 0.1, 0.1};
    memset(tcpCollisionCount, 0, sizeof tcpCollisionCount);
    memset(jointCollisionCount, 0, sizeof jointCollisionCount);
    ASSERT_EQ(0, kxmcCustomCollisionDetectionMain(precent, feedback));
    EXPECT_EQ(1, tcpCollisionCount[0]);
    EXPECT_EQ(1, jointCollisionCount[2]);
}

TEST_F(CollisionTest, JacobianAgainstForwardKinematics)
{
    const float dh[6] = {152, -280, -240, 102, 102, 100};
    float J[6][6];
    const float zero[6] = {0, 0, 0, 0, 0, 0};
    velocityJacobOld(dh, zero, J);
    const float column1[6] = {0.202f, -0.52f, 0, 0, 0, 1};
    for (int r = 0; r < 6; ++r) EXPECT_NEAR(column1[r], J[r][0], 1e-6) << r;

    // The flange origin at q: the linear rows are its derivatives. With q
    // rotated about joint 1 alone the origin stays at radius sqrt(x^2+y^2).
    auto origin = [&](const float *q, double *p) {
        // The linear velocity of joint j's column is z x (p6 - p), so p6 at
        // q comes back from the Jacobian at q with the column of a joint at
        // the base: here the first column is (-y, x, 0) of the flange.
        float JJ[6][6];
        velocityJacobOld(dh, q, JJ);
        p[0] = JJ[1][0];
        p[1] = -JJ[0][0];
    };
    double p[2];
    origin(zero, p);
    EXPECT_NEAR(-0.52, p[0], 1e-6);
    EXPECT_NEAR(-0.202, p[1], 1e-6);
    const float q[6] = {0.3f, -0.7f, 1.1f, 0.4f, -0.5f, 0.9f};
    float Jq[6][6];
    velocityJacobOld(dh, q, Jq);
    const double h = 1e-3;
    for (int j = 1; j < 6; ++j) {
        float qp[6], qm[6];
        memcpy(qp, q, sizeof qp);
        memcpy(qm, q, sizeof qm);
        qp[j] += (float)h;
        qm[j] -= (float)h;
        double pp[2], pm[2];
        origin(qp, pp);
        origin(qm, pm);
        EXPECT_NEAR(Jq[0][j], (pp[0] - pm[0]) / (2 * h), 2e-3) << j;
        EXPECT_NEAR(Jq[1][j], (pp[1] - pm[1]) / (2 * h), 2e-3) << j;
    }
    // Codes 704 to 800 are singular: logged and skipped.
    mcb.robotType = 750;
    mcb.collisionDetection.CustomCollisionFlag = 2;
    double precent[6] = {}, feedback[6] = {};
    EXPECT_EQ(-1, kxmcCustomCollisionDetectionMain(precent, feedback));
    EXPECT_EQ(1, CountOf(logText(), "detValue = "));
    EXPECT_EQ(1, CountOf(logText(), "TJacob6: = "));
}

// ---- reaction in hand guiding ----

class ReactionTest : public CollisionTest {
protected:
    void SetUp() override
    {
        CollisionTest::SetUp();
        mpb.state = TGEN_DRAG;
        mcb.collisionStateback = 1;
        mcb.dragControl = 1;
        mcb.mode = 1;
        for (int j = 0; j < 6; ++j) forceCollisionError[j] = 0.1 * (j + 1);
        mcb.collisionDetection.safeTime = 500;
        mcb.collisionDetection.safeDistance = 10;
        mcb.collisionDetection.safeSpeed = 100;
        for (int j = 0; j < 6; ++j) mcb.collisionDetection.safetyMargin[j] = 2;
    }
    // The reaction's share of a cycle's model torque.
    void react(double *share)
    {
        for (int j = 0; j < 6; ++j) share[j] = 1.0;
        JNTS q = {};
        kxmcCollisionDragReaction(&q, share);
        for (int j = 0; j < 6; ++j) share[j] -= 1.0;
    }
};

TEST_F(ReactionTest, StrategyThreeYieldsAndEndsInCycleNPlusOne)
{
    mcb.collisionPauseFlag = 3;
    CollisionAfterTime = 5;
    double share[6];
    for (int n = 1; n <= 5; ++n) {
        react(share);
        for (int j = 0; j < 6; ++j) ASSERT_EQ(0.0, share[j]);
        ASSERT_EQ(1, mcb.dragControl) << n;
    }
    react(share);  // cycle N + 1
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, mcb.collisionStateback);
    EXPECT_EQ(0, CollisionAfterTime);
    EXPECT_EQ(1, CountOf(logText(), "mcb.collisionPauseFlag = : 2"));
}

TEST_F(ReactionTest, SpringAndDampingForNMinusOneCyclesThenTheEnd)
{
    mcb.collisionPauseFlag = 4;
    CollisionAfterTime = 5;
    CollisionStartFlag = 1;
    mpb.jC.v[0] = 3;  // captured in the first cycle
    mpb.j6vel.v[2] = 0.002;  // 2 deg/s on J3
    int withTorque = 0, endedIn = 0;
    for (int n = 1; n <= 8 && endedIn == 0; ++n) {
        double share[6];
        react(share);
        if (n == 2) mpb.jC.v[0] = 1;  // pushed 2 degrees off the pose
        if (share[2] != 0) {
            ++withTorque;
            EXPECT_DOUBLE_EQ(-1.0, share[2]) << n;  // 0.5 * -2 deg/s
            EXPECT_DOUBLE_EQ(n <= 2 ? 0.0 : 10.0, share[0]) << n;  // 5 * (3 - 1)
        }
        if (mcb.dragControl == 0) endedIn = n;
    }
    EXPECT_EQ(4, withTorque);
    EXPECT_EQ(6, endedIn);
}

TEST_F(ReactionTest, RetreatTouchesJ1ToJ3ScalesBySpeedAndEndsByDistance)
{
    mcb.collisionPauseFlag = 5;
    CollisionAfterTime = 500;
    CollisionStartFlag = 1;
    const struct {
        double tcpvel, scale;
    } rows[] = {{50, 1.0}, {100, 1.0}, {200, 0.5}};
    for (const auto &r : rows) {
        mpb.tcpvel = r.tcpvel;
        const double before = CollisionAfterTime - 1;
        double share[6];
        react(share);
        for (int j = 0; j < 3; ++j) {
            const double push = 1.0 - forceCollisionError[j] * 100 * exp((before - 500) * 0.001 * 2) * 0.5;
            EXPECT_NEAR(push * r.scale - 1.0, share[j], 1e-9) << r.tcpvel << " joint " << j;
        }
        for (int j = 3; j < 6; ++j) EXPECT_EQ(0.0, share[j]);
    }
    mpb.tC.p.x += 10.5;
    double share[6];
    react(share);
    EXPECT_EQ(0, mcb.dragControl);
    EXPECT_EQ(0, CollisionAfterTime);
    EXPECT_EQ(1, CountOf(logText(), "mcb.collisionPauseFlag = : 3"));
}

TEST_F(ReactionTest, StandstillCheckRunsBelowTwoMillimetresPerSecond)
{
    mcb.collisionStateback = 0;
    mcb.collisionDetection.staticCollisionFlag = 1;
    mpb.state = TGEN_IDLE;
    how.currentFeedback[0] = 900;  // far over the 0.5 of this family's J1
    for (double speed : {2.0, -2.0, 1.9}) {
        mpb.tcpvel = speed;
        CollisionStartFlag = 0;
        CollisionAfterTime = 0;
        double share[6];
        react(share);
        EXPECT_EQ(speed == 1.9 ? 1 : 0, CollisionStartFlag) << speed;
    }
    // The damping counts down outside a service state only.
    mpb.state = TGEN_SERVICE;
    const int left = CollisionAfterTime;
    double share[6];
    react(share);
    EXPECT_EQ(left, CollisionAfterTime);
}

}  // namespace
