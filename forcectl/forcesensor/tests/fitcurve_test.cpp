// The friction-model fit: recovery of known coefficients from synthetic
// samples, and the model's and the fit's edge cases.

#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "forcectl/forcesensor/kxmcfitcurve.h"

namespace {

const double kStart[5] = {1, 1, 1, 1, 1};

void Samples(int m, double from, double to, const double *p, double *v, double *t)
{
    for (int i = 0; i < m; i++) {
        // Both directions, spread over the band.
        const double s = from + (to - from) * (i / 2) / (m / 2 - 1 > 0 ? m / 2 - 1 : 1);
        v[i] = i % 2 ? -s : s;
    }
    fitCurve_anonFcn1(m, p, v, t);
}

struct Recovery {
    int m;
    double from, to;
    double truth[5];
};

TEST(FitCurve, RecoversKnownCoefficientsFromNoiseFreeAndNoisySamples)
{
    const Recovery cases[] = {
        {40, 0.02, 0.3, {0.8, 1.3, 0.12, 30, 0.6}},
        {60, 0.3, 2.2, {0.9, 1.1, 0.6, 8, 0.5}},
    };
    for (const Recovery &c : cases) {
        double v[66], t[66], x[5], resnorm = -1;
        Samples(c.m, c.from, c.to, c.truth, v, t);
        fitCurve(c.m, kStart, v, t, x, &resnorm);
        fitCurve_terminate();
        for (int j = 0; j < 5; j++) EXPECT_NEAR(c.truth[j], x[j], 1e-6) << c.m << " p" << j;
        EXPECT_LT(resnorm, 1e-12);

        // Small noise: the fit is no worse than the truth itself.
        std::mt19937 gen(c.m);
        std::uniform_real_distribution<double> u(-1e-4, 1e-4);
        double noisy[66], model[66], truthNorm = 0;
        for (int i = 0; i < c.m; i++) noisy[i] = t[i] + u(gen);
        for (int i = 0; i < c.m; i++) truthNorm += (t[i] - noisy[i]) * (t[i] - noisy[i]);
        fitCurve(c.m, kStart, v, noisy, x, &resnorm);
        EXPECT_LE(resnorm, truthNorm * (1 + 1e-9));
        fitCurve_anonFcn1(c.m, x, v, model);
        for (int i = 0; i < c.m; i++) EXPECT_NEAR(t[i], model[i], 1e-3) << c.m << " sample " << i;
    }
}

TEST(FitCurve, EdgeCases)
{
    double v[67], t[67], x[5], resnorm;
    // Samples the start already fits: no step, X0 and S(X0) = 0.
    Samples(40, 0.05, 1.0, kStart, v, t);
    fitCurve(40, kStart, v, t, x, &resnorm);
    for (int j = 0; j < 5; j++) EXPECT_EQ(1.0, x[j]);
    EXPECT_EQ(0.0, resnorm);
    // No samples.
    fitCurve(0, kStart, v, t, x, &resnorm);
    for (int j = 0; j < 5; j++) EXPECT_EQ(1.0, x[j]);
    EXPECT_EQ(0.0, resnorm);
    // A sample that cannot be fitted: the start Jacobian fails, X0 stays.
    Samples(40, 0.05, 1.0, kStart, v, t);
    t[7] = NAN;
    fitCurve(40, kStart, v, t, x, &resnorm);
    for (int j = 0; j < 5; j++) EXPECT_EQ(1.0, x[j]);
    EXPECT_FALSE(isfinite(resnorm));
    // Beyond the workspace: refused with X0 and a NaN sum.
    for (int i = 0; i < 67; i++) v[i] = 0.1 + i * 0.01, t[i] = 3.0;
    x[0] = 7;
    fitCurve(67, kStart, v, t, x, &resnorm);
    for (int j = 0; j < 5; j++) EXPECT_EQ(1.0, x[j]);
    EXPECT_TRUE(isnan(resnorm));
}

TEST(FitCurve, ModelAtZeroVelocityAndOverflow)
{
    const double p[5] = {0.5, 0.9, 0.2, 40, 0.3};
    double v[3] = {0, -5, 20}, out[3];  // -yita * v = 200 still finite
    fitCurve_anonFcn1(3, p, v, out);
    EXPECT_EQ(0.0, out[0]);
    EXPECT_TRUE(isfinite(out[1]));
    EXPECT_NEAR(0.5 + 0.3 * 20, out[2], 1e-9);
    const double steep[5] = {0.5, 0.9, 0.2, 40, 0.3};
    double far[1] = {-18};  // -yita * v = 720: exp overflows
    fitCurve_anonFcn1(1, steep, far, out);
    EXPECT_TRUE(isnan(out[0]));
    const double noStribeck[5] = {0.5, 0.9, 0, 40, 0.3};
    fitCurve_anonFcn1(1, noStribeck, v, out);
    EXPECT_TRUE(isnan(out[0]));
}

}  // namespace
