// The kinematics' arc tangent against the C library's.
#include "mathfastangle.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>

namespace {

TEST(FastAtan2, AgreesWithTheLibraryEverywhere)
{
    std::mt19937 rng(9);
    std::uniform_real_distribution<double> unit(-1.0, 1.0), exponent(-30.0, 30.0);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i) {
        double y = unit(rng) * pow(10.0, exponent(rng) * (i % 2));
        double x = unit(rng);
        double want = atan2(y, x);
        double got = mathcore::fastAtan2(y, x);
        worst = fmax(worst, fabs(got - want) / fmax(fabs(want), 1e-300));
    }
    EXPECT_LT(worst, 1e-15);
    // Axes, the ratio 0.66 where the reduction switches, signed zeros.
    const double edges[][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0.66, 1}, {0.6600001, 1},
                               {1, 1}, {-1, -1}, {0.0, -2.0}, {-0.0, -2.0}, {-0.0, 2.0}};
    for (const auto &e : edges) {
        EXPECT_NEAR(mathcore::fastAtan2(e[0], e[1]), atan2(e[0], e[1]), 1e-15) << e[0] << " " << e[1];
    }
    EXPECT_TRUE(isnan(mathcore::fastAtan2(NAN, 1.0)));
    EXPECT_TRUE(isnan(mathcore::fastAtan2(1.0, NAN)));
}

}  // namespace
