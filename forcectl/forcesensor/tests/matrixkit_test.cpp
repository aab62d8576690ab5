// The matrix and vector toolkit: the orientation error, the inverses with
// and without their refusals, the determinants, the variable-size products
// and the Gaussian draw.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <deque>
#include <random>
#include <string>
#include <vector>

#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "logged_root.h"

// The C library's generator, with values a test puts in front of it.
static std::deque<int> scriptedRand;
extern "C" int rand(void) noexcept
{
    if (!scriptedRand.empty()) {
        const int v = scriptedRand.front();
        scriptedRand.pop_front();
        return v;
    }
    static int (*next)(void) = (int (*)(void))dlsym(RTLD_NEXT, "rand");
    return next();
}

namespace {

TRSF poseOf(double rz, double ry, double rx, VECT p)
{
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, rz, ry, rx);
    t.p = p;
    return t;
}

double length(const VECT &v) { return sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

TEST(Quattorpy, OrientationErrorCases)
{
    const TRSF base = poseOf(20, -35, 60, {100, -200, 300});
    TRSF turned;  // 90 degrees about the base z axis, then moved
    const TRSF rz90 = poseOf(90, 0, 0, {0, 0, 0});
    multTrsf(&turned, &rz90, &base);
    turned.p = VECT{-50, 40, 999};
    const TRSF ident = poseOf(0, 0, 0, {0, 0, 0});
    struct Case {
        const char *name;
        TRSF T1, T2;
        VECT want;
    } cases[] = {
        {"same pose", ident, ident, {0, 0, 0}},
        {"same rotation, other position", base, poseOf(20, -35, 60, {1, 2, 3}), {0, 0, 0}},
        {"90 degrees about z", base, turned, {0, 0, 2 * sin(4.5 * M_PI / 180)}},
        {"90 degrees about z, back", turned, base, {0, 0, -2 * sin(4.5 * M_PI / 180)}},
    };
    for (const Case &c : cases) {
        VECT e = {9, 9, 9};
        EXPECT_EQ(1, quattorpy(c.T1, c.T2, &e)) << c.name;
        EXPECT_NEAR(c.want.x, e.x, 1e-12) << c.name;
        EXPECT_NEAR(c.want.y, e.y, 1e-12) << c.name;
        EXPECT_NEAR(c.want.z, e.z, 1e-12) << c.name;
    }
    EXPECT_NEAR(0.157, 2 * sin(4.5 * M_PI / 180), 5e-4);
}

TEST(Quattorpy, RelativeIdentityUpToRoundingGivesZeroNotNan)
{
    // Equal rotations reached by different products, and rotation parts off
    // the identity by a few units in the last place: the quaternion scalar
    // rounds to 1 or just below, never to a NaN.
    std::mt19937 gen(3);
    std::uniform_real_distribution<double> ang(-180, 180);
    std::uniform_int_distribution<int> ulps(-4, 4);
    for (int n = 0; n < 2000; ++n) {
        const TRSF a = poseOf(ang(gen), ang(gen) / 2, ang(gen), {0, 0, 0});
        const TRSF b = poseOf(ang(gen), ang(gen) / 2, ang(gen), {0, 0, 0});
        TRSF ab, binv, T2;
        multTrsf(&ab, &a, &b);
        invertTrsf(&binv, &b);
        multTrsf(&T2, &ab, &binv);  // a, up to rounding
        TRSF near = poseOf(0, 0, 0, {0, 0, 0});
        for (double *v : {&near.n.x, &near.n.y, &near.n.z, &near.o.x, &near.o.y, &near.o.z, &near.a.x,
                          &near.a.y, &near.a.z})
            *v += ulps(gen) * 1.1102230246251565e-16;
        for (const auto &pair : {std::make_pair(a, T2), std::make_pair(poseOf(0, 0, 0, {0, 0, 0}), near)}) {
            VECT e;
            quattorpy(pair.first, pair.second, &e);
            ASSERT_TRUE(std::isfinite(e.x) && std::isfinite(e.y) && std::isfinite(e.z)) << n;
            EXPECT_LT(length(e), 1e-12) << n;
        }
    }
}

TEST(Quattorpy, HalfTurnGivesATenthOfItsHalfAngle)
{
    // 180 degrees about x: quaternion scalar 0, half angle 90 degrees.
    const TRSF T1 = poseOf(0, 0, 0, {0, 0, 0});
    const TRSF T2 = poseOf(0, 0, 180, {0, 0, 0});
    VECT e;
    quattorpy(T1, T2, &e);
    EXPECT_NEAR(2 * sin(M_PI / 20), fabs(e.x), 1e-12);
    EXPECT_NEAR(0.0, length(VECT{0, e.y, e.z}), 1e-12);
}

using Inverse2Test = LoggedRootTest;

TEST_F(Inverse2Test, InverseMatrix2RefusesOnlyAZeroDeterminant)
{
    const double singular[2][2] = {{1, 2}, {2, 4}};
    double inv[2][2] = {{5, 5}, {5, 5}};
    EXPECT_EQ(-1, inverseMatrix2(singular, inv));
    for (auto &row : inv)
        for (double v : row) EXPECT_EQ(5.0, v);
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("ERROR")) << log;
    EXPECT_NE(std::string::npos, log.find("Matrix is not invertible.")) << log;

    const double m[2][2] = {{4, 7}, {2, 6}};
    EXPECT_EQ(0, inverseMatrix2(m, inv));
    EXPECT_NEAR(0.6, inv[0][0], 1e-15);
    EXPECT_NEAR(-0.7, inv[0][1], 1e-15);
    EXPECT_NEAR(-0.2, inv[1][0], 1e-15);
    EXPECT_NEAR(0.4, inv[1][1], 1e-15);
}

TEST(MatrixKit, InversesAndTheirLimits)
{
    // Gauss-Jordan without pivot search: a zero at (0, 0) breaks it although
    // the matrix is regular.
    double m[6][6] = {};
    for (int i = 0; i < 6; ++i) m[i][i] = 2.0;
    m[0][0] = 0.0;
    m[1][0] = 1.0;
    m[0][1] = 1.0;
    ASSERT_NE(0.0, determinant(m, 6));
    double inv[6][6];
    inverseJacobi(m, inv);
    bool nonFinite = false;
    for (auto &row : inv)
        for (double v : row) nonFinite |= !std::isfinite(v);
    EXPECT_TRUE(nonFinite);

    // A regular matrix with a usable diagonal: A * A^-1 = I.
    double r[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) r[i][j] = (i == j ? 8.0 : 0.0) + sin(1.0 + i * 6 + j);
    inverseJacobi(r, inv);
    double prod[6][6];
    MatrixMul6(r, inv, prod);
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) EXPECT_NEAR(i == j ? 1.0 : 0.0, prod[i][j], 1e-14);

    // The exchange of the first two coordinates is its own inverse, exactly.
    const float swap[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float out[16];
    invMatrix(swap, out);
    EXPECT_EQ(0, memcmp(swap, out, sizeof out));

    // A general 4x4, row-major in and out, through the four-row form.
    const float g[4][4] = {{4, 1, 0, 2}, {1, 3, -1, 0}, {0, 2, 5, 1}, {3, 0, 1, 6}};
    float gi[4][4];
    EXPECT_EQ(0, inverseMatrix4(g, gi));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += (double)g[i][k] * gi[k][j];
            EXPECT_NEAR(i == j ? 1.0 : 0.0, s, 1e-6) << i << "," << j;
        }
}

TEST(MatrixKit, Determinants)
{
    const double m3[9] = {1, 2, 3, 0, 1, 4, 5, 6, 0};
    // Elimination rounds where the expansion was exact: 1e-12 relative.
    EXPECT_NEAR(1.0, determinantDimen(3, m3), 1e-12);
    const double id4[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_DOUBLE_EQ(1.0, determinantDimen(4, id4));
    EXPECT_EQ(0.0, determinantDimen(0, m3));

    double m6[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) m6[i][j] = cos(0.7 * i + 1.3 * j * j) + (i == j);
    EXPECT_EQ(determinant(m6, 6), determinantDimen(6, &m6[0][0]));
    // The leading block of the six-row array.
    double lead[9];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) lead[i * 3 + j] = m6[i][j];
    EXPECT_EQ(determinantDimen(3, lead), determinant(m6, 3));
    EXPECT_EQ(m6[0][0], determinant(m6, 1));
    // Seven rows take the variable-size minors off the stack.
    double m7[49];
    for (int i = 0; i < 49; ++i) m7[i] = (i % 8 == 0) ? 2.0 : 0.0;
    EXPECT_NEAR(128.0, determinantDimen(7, m7), 128e-12);
}

// Cofactor expansion along the first row, the reference for elimination.
double CofactorDeterminant(const std::vector<double> &m, int n)
{
    if (n == 1) return m[0];
    double sum = 0;
    for (int x = 0; x < n; ++x) {
        std::vector<double> minor;
        for (int i = 1; i < n; ++i)
            for (int j = 0; j < n; ++j)
                if (j != x) minor.push_back(m[i * n + j]);
        sum += (x % 2 ? -1 : 1) * m[x] * CofactorDeterminant(minor, n - 1);
    }
    return sum;
}

TEST(MatrixKit, EliminationDeterminantMatchesCofactorExpansion)
{
    struct Case {
        const char *name;
        double (*entry)(int i, int j);
    };
    const Case cases[] = {
        {"diagonally dominant", [](int i, int j) { return cos(0.7 * i + 1.3 * j * j) + (i == j) * 3.0; }},
        {"zero leading pivot", [](int i, int j) { return (i + j) % 6 == 1 ? 2.0 + i : 0.1 * sin(i * j + 1.0); }},
        {"wide scale", [](int i, int j) { return pow(10.0, i - j) * (1.0 + 0.1 * i * j) + (i == j); }},
        {"negative", [](int i, int j) { return (i == (j + 1) % 6) ? -1.5 : 0.01 * (i - j); }},
    };
    for (const Case &c : cases) {
        double m6[6][6];
        std::vector<double> flat;
        for (int i = 0; i < 6; ++i)
            for (int j = 0; j < 6; ++j) flat.push_back(m6[i][j] = c.entry(i, j));
        const double want = CofactorDeterminant(flat, 6);
        ASSERT_NE(0.0, want) << c.name;
        EXPECT_NEAR(want, determinant(m6, 6), 1e-12 * fabs(want)) << c.name;
        EXPECT_NEAR(want, determinantDimen(6, flat.data()), 1e-12 * fabs(want)) << c.name;
    }
    // Two equal rows: no pivot is left for the last column.
    double twin[6][6];
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) twin[i][j] = (i == 5) ? twin[0][j] : (i == j) + 0.5;
    EXPECT_NEAR(0.0, determinant(twin, 6), 1e-12);
}

TEST(MatrixKit, ProductsTransposesSumsAndDifferences)
{
    const double A[6] = {1, 2, 3, 4, 5, 6};  // 2 x 3
    const double v[3] = {1, -1, 2};
    for (int cols2 : {1, 3, 0}) {
        double result[2] = {99, 99};
        EXPECT_EQ(0, MatrixMulDimenSingle(2, 3, cols2, A, v, result)) << cols2;
        if (cols2 >= 1) {
            EXPECT_EQ(5.0, result[0]) << cols2;
            EXPECT_EQ(11.0, result[1]) << cols2;
        } else {
            EXPECT_EQ(99.0, result[0]);
            EXPECT_EQ(99.0, result[1]);
        }
    }
    double At[6], AAt[4];
    transposeMatrixDimen(2, 3, A, At);
    EXPECT_EQ(4.0, At[1]);
    EXPECT_EQ(2.0, At[2]);
    MatrixMulDimen(2, 3, 2, A, At, AAt);
    EXPECT_EQ(14.0, AAt[0]);
    EXPECT_EQ(32.0, AAt[1]);
    EXPECT_EQ(77.0, AAt[3]);

    double sum[6];
    memcpy(sum, A, sizeof sum);
    MatrixAddDimen(2, 3, sum, A, sum);  // into the first operand
    EXPECT_EQ(12.0, sum[5]);
    MatrixSubDimen(2, 3, sum, A, sum);
    EXPECT_EQ(0, memcmp(sum, A, sizeof sum));

    const double x[3] = {1, 0, 0}, y[3] = {0, 1, 0};
    double z[3];
    crossProduct(x, y, z);
    EXPECT_EQ(1.0, z[2]);
    EXPECT_EQ(0.0, z[0]);
}

TEST(MatrixKit, GenerateNormal)
{
    // Box-Muller: u1 = 0.5 and u2 = 0 give sqrt(2 ln 2).
    scriptedRand = {1073741824, 0};
    EXPECT_DOUBLE_EQ(sqrt(2 * log(2.0)) * 3 + 1, generate_normal(1, 3));
    // A first draw of 0 is drawn again.
    scriptedRand = {0, 0, 1073741824, 0};
    EXPECT_DOUBLE_EQ(sqrt(2 * log(2.0)), generate_normal(0, 1));
    EXPECT_TRUE(scriptedRand.empty());
    scriptedRand = {0, 5};
    const double v = generate_normal(5, 0);
    EXPECT_EQ(5.0, v);
    scriptedRand.clear();
    for (int n = 0; n < 1000; ++n) ASSERT_EQ(5.0, generate_normal(5, 0));
}

}  // namespace
