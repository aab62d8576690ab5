// The least-squares solver and the 6x6 inverse against the reference LAPACK
// routines, and the edge cases of their building blocks.

#include <gtest/gtest.h>
#include <limits.h>
#include <math.h>

#include <random>
#include <vector>

#include "forcectl/forcesensor/kxmclinearsolve.h"

// Reference LAPACK (Fortran calling convention); Debian ships no C header
// for it.
extern "C" {
void dgelsy_(const int *m, const int *n, const int *nrhs, double *a, const int *lda, double *b,
             const int *ldb, int *jpvt, const double *rcond, int *rank, double *work, const int *lwork,
             int *info);
void dgesv_(const int *n, const int *nrhs, double *a, const int *lda, int *ipiv, double *b, const int *ldb,
            int *info);
}

namespace {

std::vector<double> RandomMatrix(std::mt19937 &rng, int n)
{
    std::uniform_real_distribution<double> u(-10.0, 10.0);
    std::vector<double> v(n);
    for (double &e : v) e = u(rng);
    return v;
}

TEST(LinearLeastSquares, MatchesPivotedQrOfLapack)
{
    std::mt19937 rng(48);
    for (int dim : {0, 1, 40, 66}) {
        for (int trial = 0; trial < 20; ++trial) {
            const int m = dim + 5, n = 5, one = 1;
            std::vector<double> a = RandomMatrix(rng, m * n), b = RandomMatrix(rng, m);
            std::vector<double> ra = a, rb = b;
            int jpvt[5] = {0, 0, 0, 0, 0}, rank = 0, info = 0, lwork = 1024;
            const double rcond = 1e-14;
            std::vector<double> work(lwork);
            dgelsy_(&m, &n, &one, ra.data(), &m, rb.data(), &m, jpvt, &rcond, &rank, work.data(), &lwork,
                    &info);
            ASSERT_EQ(info, 0);
            ASSERT_EQ(rank, 5);
            double dx[5];
            linearLeastSquares(dim, a.data(), b.data(), dx);
            double scale = 0;
            for (int k = 0; k < 5; ++k) scale = fmax(scale, fabs(rb[k]));
            for (int k = 0; k < 5; ++k) EXPECT_NEAR(dx[k], rb[k], 1e-12 * scale) << "dim " << dim << " k " << k;
        }
    }
}

// x * y in either storage order: element (r, c) at r + 6c or at 6r + c.
double ProductElement(const double *x, const double *y, int r, int c, bool byRows)
{
    double s = 0;
    for (int k = 0; k < 6; ++k) s += byRows ? x[6 * r + k] * y[6 * k + c] : x[r + 6 * k] * y[k + 6 * c];
    return s;
}

TEST(Inverse6x6, MatchesLapackAndGivesTheIdentityInBothStorageOrders)
{
    std::mt19937 rng(6);
    for (int trial = 0; trial < 50; ++trial) {
        std::vector<double> x = RandomMatrix(rng, 36);
        if (trial % 5 == 0) {
            // Ties in the pivot column: equal magnitudes in rows 1 and 3.
            x[1] = 7.0;
            x[3] = -7.0;
            x[0] = 2.0;
        }
        double y[36];
        inv(x.data(), y);
        std::vector<double> a = x, ident(36, 0.0);
        for (int i = 0; i < 6; ++i) ident[i * 7] = 1.0;
        int n = 6, ipiv[6], info = 0;
        dgesv_(&n, &n, a.data(), &n, ipiv, ident.data(), &n, &info);
        ASSERT_EQ(info, 0);
        for (int i = 0; i < 36; ++i) EXPECT_NEAR(y[i], ident[i], 1e-11 * (1 + fabs(ident[i]))) << i;
        for (bool byRows : {false, true}) {
            for (int r = 0; r < 6; ++r)
                for (int c = 0; c < 6; ++c)
                    EXPECT_NEAR(ProductElement(x.data(), y, r, c, byRows), r == c ? 1.0 : 0.0, 1e-11)
                        << "by rows " << byRows;
        }
    }
}

TEST(Inverse6x6, IdentityRowExchangeAndSingular)
{
    double ident[36] = {}, y[36];
    for (int i = 0; i < 6; ++i) ident[i * 7] = 1.0;
    inv(ident, y);
    for (int i = 0; i < 36; ++i) EXPECT_EQ(y[i], ident[i]) << i;

    // Zero in the first diagonal place: only a row exchange makes it work.
    double x[36] = {};
    for (int i = 0; i < 6; ++i) x[i * 7] = 2.0 + i;
    x[0] = 0.0;
    x[1] = 3.0;      // (1, 0)
    x[6] = 5.0;      // (0, 1)
    x[6 * 5] = 1.5;  // (0, 5)
    inv(x, y);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_NEAR(ProductElement(x, y, r, c, false), r == c ? 1.0 : 0.0, 1e-14);

    // Two equal columns: no test, the result is not finite.
    double s[36];
    for (int i = 0; i < 36; ++i) s[i] = (double)((i * 7) % 11) - 5.0;
    for (int r = 0; r < 6; ++r) s[r + 6 * 4] = s[r + 6 * 2];
    inv(s, y);
    bool nonFinite = false;
    for (double e : y) nonFinite = nonFinite || !isfinite(e);
    EXPECT_TRUE(nonFinite);
}

TEST(LinearLeastSquares, EqualColumnNormsKeepTheEarlierColumn)
{
    // Columns 1 and 2 have the largest norm, 5, and differ in content; the
    // reflector left below the diagonal tells which one came first.
    double a[25] = {}, b[5] = {1, 2, 3, 4, 5}, dx[5];
    a[0] = 3.0, a[1] = 4.0;                       // column 1: (3, 4, 0, 0, 0)
    a[5 + 2] = 5.0;                               // column 2: (0, 0, 5, 0, 0)
    a[10 + 3] = 2.0, a[15 + 4] = 1.0, a[20 + 0] = 0.5, a[20 + 1] = 0.25;
    linearLeastSquares(0, a, b, dx);
    EXPECT_DOUBLE_EQ(a[0], -5.0);
    EXPECT_DOUBLE_EQ(a[1], 0.5);  // 4 / (3 + 5)
    EXPECT_EQ(a[2], 0.0);
}

TEST(LinearLeastSquares, TriangularColumnsNeedNoReflectorAndAZeroColumnIsNotFinite)
{
    // Upper triangular with falling column norms: no column moves, every
    // tau is 0, the matrix stays as it is and the solve is exact.
    double a[25] = {10, 0, 0, 0, 0, 1, 9, 0, 0, 0, 1, 1, 8, 0, 0, 0, 2, 0, 4, 0, 1, 0, 0, 1, 2};
    const double x[5] = {1, -2, 0.5, 4, -1};
    double b[5] = {}, dx[5];
    for (int r = 0; r < 5; ++r)
        for (int c = 0; c < 5; ++c) b[r] += a[r + 5 * c] * x[c];
    double before[25];
    for (int i = 0; i < 25; ++i) before[i] = a[i];
    linearLeastSquares(0, a, b, dx);
    for (int i = 0; i < 25; ++i) EXPECT_EQ(a[i], before[i]) << i;
    for (int k = 0; k < 5; ++k) EXPECT_DOUBLE_EQ(dx[k], x[k]) << k;

    // Rank deficient: no test, the solution is not finite.
    double d[25] = {10, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 4, 0, 1, 0, 0, 1, 2};
    double e[5] = {1, 1, 1, 1, 1};
    linearLeastSquares(0, d, e, dx);
    EXPECT_FALSE(isfinite(dx[2]));
}

TEST(Reflector, ZerosBelowTheDiagonalAndTinyBeta)
{
    // Nothing to annihilate: tau 0, nothing changes.
    double x[3] = {0.0, 0.0, 0.0}, alpha = -2.5;
    EXPECT_EQ(xzlarfg(0, 4, &alpha, x, 1), 0.0);
    EXPECT_EQ(alpha, -2.5);
    for (double e : x) EXPECT_EQ(e, 0.0);

    // beta = -sqrt(2) * 1e-300 lies below 2^-970: one rescaling pass, and beta
    // comes back at its own scale.
    double tiny[1] = {1e-300};
    alpha = 1e-300;
    const double tau = xzlarfg(0, 2, &alpha, tiny, 1);
    EXPECT_NEAR(alpha / 1e-300, -sqrt(2.0), 1e-14);
    EXPECT_NEAR(tau, 1.0 + 1.0 / sqrt(2.0), 1e-14);
    EXPECT_NEAR(tiny[0], 1.0 / (1.0 + sqrt(2.0)), 1e-14);
}

TEST(SolverHelpers, NormHypotenuseAndFloorDivision)
{
    const double x[2] = {-3.7, 1e-200};
    EXPECT_EQ(xnrm2(0, 0, x, 1), 0.0);
    EXPECT_EQ(xnrm2(0, 1, x, 1), 3.7);
    EXPECT_NEAR(xnrm2(0, 2, x, 1), 3.7, 1e-15);

    EXPECT_EQ(rt_hypotd_snf(3.0, 3.0), 3.0 * 1.4142135623730951);
    EXPECT_EQ(rt_hypotd_snf(-2.0, 2.0), 2.0 * 1.4142135623730951);
    EXPECT_EQ(rt_hypotd_snf(3.0, -4.0), 5.0);
    EXPECT_TRUE(isfinite(rt_hypotd_snf(1e300, 1e300)));
    EXPECT_TRUE(isnan(rt_hypotd_snf(NAN, 1.0)));
    EXPECT_TRUE(isnan(rt_hypotd_snf(1.0, NAN)));
    EXPECT_TRUE(isnan(rt_hypotd_snf(NAN, NAN)));

    const struct {
        int32_t n, d, q;
    } cases[] = {
        {7, 2, 3},    {-7, 2, -4}, {7, -2, -4}, {-7, -2, 3},          {6, -3, -2},
        {0, -3, 0},   {5, 0, 0},   {5, -1, -5}, {INT_MIN, -1, INT_MIN}, {INT_MIN, 1, INT_MIN},
    };
    for (const auto &c : cases) EXPECT_EQ(div_nde_s32_floor(c.n, c.d), c.q) << c.n << " / " << c.d;
}

}  // namespace
