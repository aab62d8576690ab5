// The kinematics' sine, cosine and arc tangent against the C library's.
#include "mathfastangle.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

namespace {

TEST(FastAtan2, AgreesWithTheLibraryEverywhere)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-30.0, 30.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        // For even i the exponent is multiplied by 0 and y stays within -1 to 1. For odd i it is
        // scaled by up to 30 powers of ten either way, which drives the angle towards the axes.
        double y = unit(rng) * pow(10.0, exponent(rng) * (i % 2));
        double x = unit(rng);
        double want = atan2(y, x);
        double got = mathcore::fastAtan2(y, x);
        // The error is relative, so tiny angles must be just as accurate; the floor avoids
        // dividing by zero when the angle is 0.
        worst = fmax(worst, fabs(got - want) / fmax(fabs(want), 1e-300));
    }
    EXPECT_LT(worst, 1e-15);
    // Axes, the ratio 0.66 where the reduction switches, signed zeros.
    const double edges[][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0.66, 1}, {0.6600001, 1},
                               {1, 1}, {-1, -1}, {0.0, -2.0}, {-0.0, -2.0}, {-0.0, 2.0}};
    // The sign of a zero y matters when x is negative: (0.0, -2.0) gives pi and (-0.0, -2.0) gives
    // -pi, far outside the tolerance if confused.
    for (const auto &e : edges) {
        EXPECT_NEAR(mathcore::fastAtan2(e[0], e[1]), atan2(e[0], e[1]), 1e-15) << e[0] << " " << e[1];
    }
    EXPECT_TRUE(isnan(mathcore::fastAtan2(NAN, 1.0)));
    EXPECT_TRUE(isnan(mathcore::fastAtan2(1.0, NAN)));
}

TEST(FastAtan2, PairWithTheOppositePointMatchesTwoCallsBitForBit)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    // Comparing bytes tells 0.0 from -0.0, which == would treat as equal.
    auto same = [](double a, double b) { return memcmp(&a, &b, sizeof a) == 0; };
    auto check = [&](double y, double x) {
        double t, opposite;
        mathcore::fastAtan2AndOpposite(y, x, &t, &opposite);
        EXPECT_TRUE(same(t, mathcore::fastAtan2(y, x))) << y << " " << x;
        EXPECT_TRUE(same(opposite, mathcore::fastAtan2(-y, -x))) << y << " " << x;
    };
    for (int i = 0; i < 100000; ++i) {
        check(unit(rng), unit(rng));
    }
    // Axes, both zeros, the reduction's switch point.
    const double edges[][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0.0, 0.0}, {-0.0, 0.0},
                               {0.0, -0.0}, {-0.0, -0.0}, {0.66, 1}, {-1, 0.66}};
    for (const auto &e : edges) {
        check(e[0], e[1]);
    }
}

TEST(FastSinCos, AgreesWithTheLibraryOverJointRanges)
{
    std::mt19937 rng(13);
    std::uniform_real_distribution<double> angle(-4.0 * M_PI, 4.0 * M_PI);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        double x = angle(rng);
        double s, c;
        mathcore::fastSinCos(x, &s, &c);
        // Absolute error here, because a relative one would grow without bound where the sine or
        // cosine crosses zero.
        worst = fmax(worst, fmax(fabs(s - sin(x)), fabs(c - cos(x))));
    }
    EXPECT_LT(worst, 4e-16);
    // Quarter turns and the switch points of the reduction.
    for (int k = -8; k <= 8; ++k) {
        // The 1e-12 offset lands just past a quarter turn, where one of the two results is nearly
        // zero and errors in the reduction show most.
        for (double offset : {0.0, M_PI / 4, -M_PI / 4, 1e-12}) {
            double x = k * M_PI / 2 + offset;
            double s, c;
            mathcore::fastSinCos(x, &s, &c);
            EXPECT_NEAR(s, sin(x), 4e-16) << x;
            EXPECT_NEAR(c, cos(x), 4e-16) << x;
        }
    }
}

TEST(FastSinCos, HugeAndNanArguments)
{
    double s, c;
    mathcore::fastSinCos(1e12, &s, &c);
    // This argument lies far outside the joint range sampled above, yet must still match to within
    // a few units in the last place.
    EXPECT_DOUBLE_EQ(s, sin(1e12));
    mathcore::fastSinCos(NAN, &s, &c);
    EXPECT_TRUE(isnan(s) && isnan(c));
}

}  // namespace
