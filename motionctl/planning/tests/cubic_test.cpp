/*
 * Drives the cubic interpolator through its whole cycle: configure, add points, read samples,
 * refill. Each test owns its record, which must have both a segment time and a rate before it
 * takes a point. A point added after others becomes the end of a new segment that starts at the
 * previous point, and each read then moves the record's clock on by one increment. The expected
 * values follow from the end positions and the mean velocities, or from evaluating the record's
 * own coefficients at a known time.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "motionctl/planning/cubic.h"

namespace {

// Returns a configured record that holds no point yet, so the caller must add one before reading.
// The results of the setters are not checked here, so pass a positive time and rate.
CUBIC_STRUCT readyInterpolator(double segmentTime, int rate) {
    CUBIC_STRUCT ci;
    cubicInit(&ci);
    cubicSetSegmentTime(&ci, segmentTime);
    cubicSetInterpolationRate(&ci, rate);
    return ci;
}

TEST(CubicInterpolator, RefusesPointsUntilTimeAndRateAreSet) {
    CUBIC_STRUCT ci;
    ASSERT_EQ(cubicInit(&ci), 0);
    EXPECT_EQ(cubicAddPoint(&ci, 5.0), -1);
    EXPECT_EQ(cubicSetSegmentTime(&ci, 0.0), -1);
    EXPECT_EQ(cubicSetSegmentTime(&ci, 0.1), 0);
    // A segment time alone is not enough: without a rate the point is refused and the record stays
    // unfilled.
    EXPECT_EQ(cubicAddPoint(&ci, 5.0), -1);
    EXPECT_EQ(cubicFilled(&ci), 0);
    EXPECT_EQ(cubicSetInterpolationRate(&ci, 0), -1);
    EXPECT_EQ(cubicSetInterpolationRate(&ci, 10), 0);
    // The increment is the segment time over the rate: 0.1 / 10 = 0.01.
    EXPECT_DOUBLE_EQ(cubicGetInterpolationIncrement(&ci), 0.01);
    EXPECT_EQ(cubicAddPoint(&ci, 5.0), 0);

    EXPECT_EQ(cubicInit(nullptr), -1);
    EXPECT_EQ(cubicAddPoint(nullptr, 1.0), -1);
    EXPECT_EQ(cubicInterpolate(nullptr, nullptr, nullptr, nullptr, nullptr), 0.0);
}

TEST(CubicInterpolator, FirstPointGivesASegmentAtRest) {
    CUBIC_STRUCT ci = readyInterpolator(0.5, 5);
    // A single point has no predecessor to move from, so it fills the record by itself and all
    // five samples hold 7 instead of ramping up from 0.
    cubicAddPoint(&ci, 7.0);
    for (int k = 0; k < 5; ++k) {
        double x, v, a;
        EXPECT_DOUBLE_EQ(cubicInterpolate(&ci, &x, &v, &a, nullptr), 7.0);
        EXPECT_DOUBLE_EQ(v, 0.0);
        EXPECT_DOUBLE_EQ(a, 0.0);
    }
}

TEST(CubicInterpolator, SegmentEndsOnTheNewPointWithTheMeanVelocities) {
    // Previous segment time 0: the start velocity is 0; the end velocity is
    // the mean velocity of the new segment.
    CUBIC_STRUCT ci = readyInterpolator(1.0, 4);
    cubicAddPoint(&ci, 0.0);
    cubicAddPoint(&ci, 10.0);
    EXPECT_DOUBLE_EQ(ci.velp0, 0.0);
    EXPECT_DOUBLE_EQ(ci.velp1, 10.0);
    EXPECT_NEAR(interpolateCubic(ci.coeff, 1.0), 10.0, 1e-12);
    EXPECT_NEAR(interpolateVel(ci.coeff, 1.0), 10.0, 1e-12);

    // A new segment time keeps the old one for the next start velocity.
    cubicSetSegmentTime(&ci, 2.0);
    EXPECT_DOUBLE_EQ(ci.segmentTimeLast, 1.0);
    cubicAddPoint(&ci, 14.0);
    EXPECT_DOUBLE_EQ(ci.velp0, 10.0);  // (10 - 0) / 1
    EXPECT_DOUBLE_EQ(ci.velp1, 2.0);   // (14 - 10) / 2
    EXPECT_NEAR(interpolateCubic(ci.coeff, 0.0), 10.0, 1e-12);
    EXPECT_NEAR(interpolateCubic(ci.coeff, 2.0), 14.0, 1e-12);
    EXPECT_NEAR(interpolateVel(ci.coeff, 2.0), 2.0, 1e-12);
}

TEST(CubicInterpolator, LastSampleOfASegmentAsksForTheNextPoint) {
    CUBIC_STRUCT ci = readyInterpolator(1.0, 4);
    cubicAddPoint(&ci, 0.0);
    cubicAddPoint(&ci, 10.0);
    // With start 0, end 10 and velocities 0 and 10, the segment is 20t^2 - 10t^3, so the samples
    // are 0, 1.09375, 3.75 and 7.03125. The end value 10 is not among them: it is the first sample
    // of the next segment, so no position is sent twice.
    const double expected[4] = {interpolateCubic(ci.coeff, 0.0), interpolateCubic(ci.coeff, 0.25),
                                interpolateCubic(ci.coeff, 0.5), interpolateCubic(ci.coeff, 0.75)};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(cubicNeedNextPoint(&ci), 0) << k;
        EXPECT_DOUBLE_EQ(cubicInterpolate(&ci, nullptr, nullptr, nullptr, nullptr), expected[k]);
    }
    EXPECT_EQ(cubicNeedNextPoint(&ci), 1);
    cubicAddPoint(&ci, 12.0);
    EXPECT_EQ(cubicNeedNextPoint(&ci), 0);
    // Adding the point restarts the clock. Otherwise the new coefficients would be read from time
    // 1, the end of their segment.
    EXPECT_DOUBLE_EQ(ci.interpolationTime, 0.0);
}

TEST(CubicInterpolator, OffsetShiftsPositionsNotVelocities) {
    CUBIC_STRUCT ci = readyInterpolator(1.0, 4);
    cubicAddPoint(&ci, 0.0);
    cubicAddPoint(&ci, 10.0);
    CUBIC_STRUCT shifted = ci;
    ASSERT_EQ(cubicOffset(&shifted, 3.0), 0);
    for (int k = 0; k < 4; ++k) {
        double v0, v1, a0, a1;
        const double x0 = cubicInterpolate(&ci, nullptr, &v0, &a0, nullptr);
        const double x1 = cubicInterpolate(&shifted, nullptr, &v1, &a1, nullptr);
        EXPECT_NEAR(x1 - x0, 3.0, 1e-12);
        EXPECT_DOUBLE_EQ(v1, v0);
        EXPECT_DOUBLE_EQ(a1, a0);
    }
    // The shifted history carries on: the next segment starts at 13.
    cubicAddPoint(&shifted, 20.0);
    // If only the coefficients had moved, this segment would start at 10 and the position would
    // jump back by 3.
    EXPECT_NEAR(interpolateCubic(shifted.coeff, 0.0), 13.0, 1e-12);
}

TEST(CubicInterpolator, DrainKeepsTheConfiguration) {
    CUBIC_STRUCT ci = readyInterpolator(1.0, 4);
    cubicAddPoint(&ci, 3.0);
    ASSERT_EQ(cubicDrain(&ci), 0);
    EXPECT_EQ(cubicFilled(&ci), 0);
    EXPECT_EQ(cubicNeedNextPoint(&ci), 1);
    EXPECT_EQ(cubicGetInterpolationRate(&ci), 4);
    EXPECT_DOUBLE_EQ(cubicGetSegmentTime(&ci), 1.0);
    CUBIC_COEFF none = cubicGetCubicCoeff(&ci);
    EXPECT_EQ(none.d, 0.0);
    EXPECT_EQ(cubicAddPoint(&ci, 9.0), 0);
    // The drained 3 has left no trace: had it stayed as the previous point, the first sample would
    // be 3, not 9.
    EXPECT_DOUBLE_EQ(cubicInterpolate(&ci, nullptr, nullptr, nullptr, nullptr), 9.0);
}

// The joint spline's segments step by one count: sampled at a whole step the
// segment gives exactly what stepping gave; between steps it lies on the
// same cubic, with its change per step and per step squared; the record is
// not advanced. An unconfigured record gives 0.
TEST(CubicInterpolator, SampleAtAFractionOfAStepLiesOnTheSteppedSegment) {
    // Time and rate are equal, so the increment is exactly 1 and the summed clock has no rounding
    // error. This is what lets the loop compare with exact equality.
    CUBIC_STRUCT ci = readyInterpolator(771.0, 771);
    cubicAddPoint(&ci, 12.5);
    cubicAddPoint(&ci, 22.5);
    cubicAddPoint(&ci, 27.25);
    const CUBIC_STRUCT before = ci;
    CUBIC_STRUCT stepped = ci;
    // The bound is inclusive: the read at 771 lies on the segment's end, one past the 771 samples
    // of normal stepping.
    for (int k = 0; k <= 771; ++k) {
        const double x = cubicInterpolate(&stepped, nullptr, nullptr, nullptr, nullptr);
        ASSERT_EQ(x, cubicSampleAt(&ci, k, nullptr, nullptr)) << k;
    }
    // Stepping ran on the copy, so ci has seen nothing but cubicSampleAt and must still match byte
    // for byte.
    EXPECT_EQ(0, memcmp(&before, &ci, sizeof ci));
    double v = 0, a = 0;
    const double x = cubicSampleAt(&ci, 300.25, &v, &a);
    EXPECT_DOUBLE_EQ(interpolateCubic(ci.coeff, 300.25), x);
    EXPECT_DOUBLE_EQ(interpolateVel(ci.coeff, 300.25), v);
    EXPECT_DOUBLE_EQ(interpolateAccel(ci.coeff, 300.25), a);
    EXPECT_GT(x, cubicSampleAt(&ci, 300, nullptr, nullptr));
    EXPECT_LT(x, cubicSampleAt(&ci, 301, nullptr, nullptr));
    // A rate that is not the segment's length: the step is a fraction.
    CUBIC_STRUCT fine = readyInterpolator(1.0, 4);
    cubicAddPoint(&fine, 0.0);
    cubicAddPoint(&fine, 10.0);
    // One step is 1.0 / 4 = 0.25, so step 2.5 is time 0.625. The velocity per step scales by 0.25
    // and the acceleration by 0.25 squared, 0.0625.
    EXPECT_DOUBLE_EQ(interpolateCubic(fine.coeff, 0.625), cubicSampleAt(&fine, 2.5, &v, &a));
    EXPECT_DOUBLE_EQ(interpolateVel(fine.coeff, 0.625) * 0.25, v);
    EXPECT_DOUBLE_EQ(interpolateAccel(fine.coeff, 0.625) * 0.0625, a);

    CUBIC_STRUCT none;
    cubicInit(&none);
    EXPECT_EQ(0.0, cubicSampleAt(&none, 1.0, &v, &a));
    EXPECT_EQ(0.0, cubicSampleAt(nullptr, 1.0, nullptr, nullptr));
}

}  // namespace
