// The dual-encoder collision detector called directly: allowed deviations
// from the band tables, the warm-up, peaks and valleys of the filtered
// deviation, the passes in which each joint can trip, the safety board's
// codes and the reactions by strategy.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include "ecathal_types.h"
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/torque/kxmcdualencoder.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

const double kCountsPerDegree = 16384.0 * 101.0 / 360.0;

class DualEncoderTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        mcb.robotType = 102;
        mcb.collisionPauseFlag = 1;
        mcb.collisionError = kxCtlCollisionOK;
        mcb.safetyPara.safetyIslandErrorCode = 0;
        mpb.state = TGEN_SERVICE;
        for (int j = 0; j < 6; ++j) {
            mpb.collisionLevel[j] = 1;
            how.enc[j] = 1000;
            how.HSEnc[j] = 1000;
            mpb.dualEncCollisionValue[j] = -1;
        }
        CollisionAfterTime = 0;
        CollisionStartFlag = 0;
        initCollisionDetection();
    }
    // The second encoder of joint j ahead of the drive by deg degrees.
    void deviate(int j, double deg) { how.HSEnc[j] = (int32_t)(1000 + lround(deg * kCountsPerDegree)); }
    void calls(int n, int joint = 0)
    {
        for (int i = 0; i < n; ++i) kxmcCollisionDetection(joint, torques);
    }
    // Published allowed deviation of joint j after the warm-up.
    double published(int j)
    {
        initCollisionDetection();
        calls(100, -1);
        kxmcCollisionDetection(j, torques);
        return mpb.dualEncCollisionValue[j];
    }
    // A steady oscillation of amplitude amp (degrees) on joint j for n calls.
    void oscillate(int j, double amp, int n, int joint = 0)
    {
        for (int i = 0; i < n; ++i, ++phase) {
            deviate(j, amp * sin(2 * M_PI * phase / 40.0));
            kxmcCollisionDetection(joint, torques);
        }
    }
    float torques[6] = {10, 10, 10, 1, 1, 1};
    int phase = 0;
};

TEST_F(DualEncoderTest, AllowedDeviationFromTheBandTables)
{
    const struct {
        int code, joint;
        float level, tau;
        double expect;
    } rows[] = {
        {150, 0, 1, 10, 25 / 566.25},     {150, 0, 1, 15, 25 / 566.25},       {150, 0, 1, 15.001f, 25 / 712.5},
        {450, 0, 10, 100, 680 / 8360.0},  {450, 0, 10, 300, 680 / 7274.7},    {450, 0, 10, 701, 680 / 9274.7},
        {1050, 1, 10, 100, 680 / 8360.0}, {1050, 2, 2, 30, 70 / 1630.0},      {1050, 3, 1, 14, 24 / 410.0},
        {0, 0, 1, 10, 25 / 410.0},        {0, 0, 1, 41, 25 / 700.0},          {0, 4, 1, 5, 8.5 / 52},
        {0, 4, 1, 21, 8.5 / 170},         {50, 0, 1, 2, 16 / 195.0},          {50, 1, 1, 6.9f, 16 / 308.0},
        {50, 5, 1, 6.9f, 8.5 / 140},      {250, 0, 1, 30, 90 / 850.0},        {350, 2, 1, 30, 25 / 700.0},
        {350, 5, 1, 7, 16 / 116.4},       {600, 0, 1, 10, 25 / 410.0},        {-5, 0, 1, 10, 25 / 410.0},
        {1200, 4, 1, 3, 8.5 / 140},       {102, 0, 2.7f, 10, 33 / 566.25},    {102, 0, 0.5f, 10, 25 / 566.25},
        {102, 0, 50, 10, 100 / 566.25},   {102, 0, 0, 10, 25 / 566.25},       {102, 0, -3, 10, 25 / 566.25},
        {102, 0, NAN, 10, 25 / 566.25},   {102, 0, -10, -10, 25 / 566.25},
    };
    for (const auto &r : rows) {
        mcb.robotType = r.code;
        mpb.collisionLevel[r.joint] = r.level;
        torques[r.joint] = r.tau;
        EXPECT_NEAR(r.expect, published(r.joint), 1e-12) << r.code << " J" << r.joint + 1 << " level " << r.level
                                                         << " tau " << r.tau;
        EXPECT_EQ(0, mpb.jointCollisionMode[r.joint]);
    }
}

TEST_F(DualEncoderTest, WarmUpPublishesNothingAndAJointOutsideTheSixPublishesNothing)
{
    calls(100);
    EXPECT_EQ(-1, mpb.dualEncCollisionValue[0]) << "no threshold in the warm-up";
    EXPECT_EQ(6, kxmcJointFilter(4)->index) << "the newest row is row 5, the next goes to 6 and shifts";
    kxmcCollisionDetection(6, torques);
    kxmcCollisionDetection(-1, torques);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(-1, mpb.dualEncCollisionValue[j]);
    kxmcCollisionDetection(3, torques);
    EXPECT_NEAR(8.5 / 52, mpb.dualEncCollisionValue[3], 1e-12);
    EXPECT_EQ(100, kxmcJointFilter(4)->index1) << "held at 100";
}

TEST_F(DualEncoderTest, SafetyBoardCodeTripsItsJointAfterTheWarmUpWithoutDeviation)
{
    for (int j = 0; j < 6; ++j) {
        SetUp();
        mcb.safetyPara.safetyIslandErrorCode = (uint16_t)(7 + j);
        calls(100);
        EXPECT_EQ(kxCtlCollisionOK, mcb.collisionError) << "nothing in the warm-up";
        calls(1);
        EXPECT_EQ(kxCtlJ1CollisionError + (uint32_t)j, mcb.collisionError) << "J" << j + 1;
    }
    SetUp();
    mcb.safetyPara.safetyIslandErrorCode = 13;
    calls(150);
    EXPECT_EQ(kxCtlCollisionOK, mcb.collisionError);
}

TEST_F(DualEncoderTest, FlatRisingAndPlateauDeviationsRecordNoExtremum)
{
    // A constant offset, a steady ramp and a staircase whose steps repeat
    // (equal neighbours) never form a peak or valley far from its mean.
    mpb.collisionLevel[0] = 1;  // 0.044 degrees on J1
    for (int i = 0; i < 400; ++i) {
        deviate(0, 0.5);
        calls(1);
    }
    for (int i = 0; i < 400; ++i) {
        deviate(0, 0.5 + 0.01 * i);
        calls(1);
    }
    EXPECT_EQ(kxCtlCollisionOK, mcb.collisionError);
    // The uncalled scan: a strict rise, then not below on the right.
    const double x[5] = {0, 0, 1, 1, 0};
    int peaks = -1, valleys = -1;
    double p[4], v[4];
    findPeaksAndValleys(x, 5, p, v, &peaks, &valleys);
    ASSERT_EQ(1, peaks);
    EXPECT_EQ(1, p[0]);
    EXPECT_EQ(0, valleys);
    const double y[6] = {0, 1, 1, 0, -1, -1};
    findPeaksAndValleys(y, 6, p, v, &peaks, &valleys);
    ASSERT_EQ(1, peaks);
    EXPECT_EQ(1, p[0]);
    ASSERT_EQ(1, valleys);
    EXPECT_EQ(-1, v[0]);
    const double z[5] = {3, 1, 4, 1, 5};
    findPeaksAndValleys(z, 5, p, v, &peaks, &valleys);
    ASSERT_EQ(1, peaks);
    EXPECT_EQ(4, p[0]);
    ASSERT_EQ(2, valleys);
}

// A joint's own record of the filtered deviation: peaks counted from the
// detection stage on, as the detector counts them.
struct PeakCounter {
    double last[2] = {0, 0};
    int peaks = 0;
    void add(double x, bool detecting)
    {
        if (detecting && last[1] - last[0] > 0 && last[1] - x > 0) ++peaks;
        last[0] = last[1];
        last[1] = x;
    }
};

TEST_F(DualEncoderTest, PeakStatisticStaysZeroUntilTheSixthPeak)
{
    // A growing oscillation on J1: every peak is far above the mean of the
    // four before it, so the trip comes exactly with the sixth peak.
    PeakCounter counter;
    filter &f = *kxmcJointFilter(4);
    int tripPeak = -1;
    for (int n = 0; n < 2000 && tripPeak < 0; ++n) {
        const double amp = n < 100 ? 0.0 : 0.1 * (n - 100) / 40.0;
        deviate(0, amp * sin(2 * M_PI * (n - 100) / 40.0));
        const bool detecting = f.index1 >= 100;
        kxmcCollisionDetection(0, torques);
        counter.add(f.afterj_pos[f.index - 1][0], detecting);
        if (mcb.collisionError != kxCtlCollisionOK) tripPeak = counter.peaks;
    }
    EXPECT_EQ(6, tripPeak);
    EXPECT_EQ(kxCtlJ1CollisionError, mcb.collisionError);
}

TEST_F(DualEncoderTest, SuddenPeakTripsJ1ToJ3ButNeverJ4ToJ6)
{
    for (int j = 0; j < 6; ++j) {
        SetUp();
        oscillate(j, 0.01, 600);
        EXPECT_EQ(kxCtlCollisionOK, mcb.collisionError) << "steady oscillation on J" << j + 1;
        oscillate(j, 3.0, 40);
        const uint32_t expect = j < 3 ? kxCtlJ1CollisionError + (uint32_t)j : (uint32_t)kxCtlCollisionOK;
        EXPECT_EQ(expect, mcb.collisionError) << "J" << j + 1;
    }
}

TEST_F(DualEncoderTest, ReactionsByStrategy)
{
    // Strategy 1: the code on every trip, nothing moves.
    mcb.stopReq = mcb.pauseReq = 0;
    mcb.safetyPara.safetyIslandErrorCode = 7;
    calls(101);
    EXPECT_EQ(kxCtlJ1CollisionError, mcb.collisionError);
    mcb.collisionError = kxCtlCollisionOK;
    calls(1);
    EXPECT_EQ(kxCtlJ1CollisionError, mcb.collisionError) << "trips again";
    EXPECT_EQ(0, mcb.stopReq + mcb.pauseReq);

    // Strategies 0 and 2 reset the detector: the next 99 calls detect nothing.
    for (uint8_t strategy : {0, 2}) {
        SetUp();
        mcb.collisionPauseFlag = strategy;
        mcb.stopReq = mcb.pauseReq = 0;
        mcb.safetyPara.safetyIslandErrorCode = 8;
        calls(101);
        EXPECT_EQ(kxCtlJ2CollisionError, mcb.collisionError) << (int)strategy;
        EXPECT_EQ(strategy == 0 ? 1 : 0, mcb.pauseReq);
        EXPECT_EQ(strategy == 2 ? 1 : 0, mcb.stopReq);
        mcb.collisionError = kxCtlCollisionOK;
        calls(99);
        EXPECT_EQ(kxCtlCollisionOK, mcb.collisionError) << (int)strategy;
        calls(1);
        EXPECT_EQ(kxCtlJ2CollisionError, mcb.collisionError) << (int)strategy;
    }

    // Strategies 3 to 5 arm the timed reaction and its state byte.
    const struct {
        uint8_t strategy;
        int afterTime;
        uint8_t startFlag;
    } rows[] = {{3, 1000, 0}, {4, 5000, 1}, {5, 700, 1}};
    for (const auto &r : rows) {
        SetUp();
        mcb.collisionPauseFlag = r.strategy;
        mcb.collisionDetection.safeTime = 700;
        mcb.collisionStateback = 0;
        mcb.fricCompensationFlag = 1;
        mcb.stopReq = 0;
        mcb.safetyPara.safetyIslandErrorCode = 9;
        calls(101);
        EXPECT_EQ(kxCtlJ3CollisionError, mcb.collisionError) << (int)r.strategy;
        EXPECT_EQ(r.afterTime, CollisionAfterTime);
        EXPECT_EQ(r.startFlag, CollisionStartFlag);
        EXPECT_EQ(1, mcb.collisionStateback);
        EXPECT_EQ(0, mcb.fricCompensationFlag);
        EXPECT_EQ(1, mcb.stopReq);
    }
}

}  // namespace
