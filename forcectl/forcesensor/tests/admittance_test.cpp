// The single-precision Jacobian and the conditioning measures of the
// end-force drag, and the logged 3x3 inverse.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <array>
#include <string>
#include <vector>

#include "dh_reference.h"
#include "forcectl/forcesensor/kxmcadmittance.h"
#include "forcectl/forcesensor/kxmcludecomp.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "logged_root.h"

namespace {

const float kLengths[6] = {180, -520, -400, 159, 114, 106};  // d1, a2, a3, d4, d5, d6 in mm
const dhref::Family kFamily = {0.18, -0.52, -0.4, 0.159, 0.114, 0.106};

float at(const float *J, int r, int c) { return J[r + 6 * c]; }

void jacobianOfDegrees(const float *lengths, const double *degrees, float *J)
{
    float q[6];
    for (int i = 0; i < 6; ++i) q[i] = (float)(degrees[i] * M_PI / 180);
    velocityJacob(lengths, q, J);
}

TEST(Admittance, WorkedExample)
{
    const double q[6] = {0, -90, 90, -90, -90, 0};
    float J[36];
    jacobianOfDegrees(kLengths, q, J);
    // Column 0 is (-p_y, p_x, 0, 0, 0, 1) for the flange at (-0.514, -0.159, 0.594).
    const float cols[3][6] = {{0.159f, -0.514f, 0, 0, 0, 1}, {-0.414f, 0, -0.514f, 0, -1, 0}, {0, 0, 0, 0, 0, -1}};
    const int which[3] = {0, 1, 5};
    for (int k = 0; k < 3; ++k)
        for (int r = 0; r < 6; ++r) EXPECT_NEAR(cols[k][r], at(J, r, which[k]), 1e-6) << "column " << which[k] << " row " << r;
    EXPECT_NEAR(0.7023, testOutRot(J), 1e-4);
    EXPECT_NEAR(0.04365, testOutTrans(J), 1e-5);

    // The signs of a2 and a3 play no part.
    const float positive[6] = {180, 520, 400, 159, 114, 106};
    float Jp[36];
    jacobianOfDegrees(positive, q, Jp);
    EXPECT_EQ(0, memcmp(J, Jp, sizeof J));
}

TEST(Admittance, JacobianMatchesFiniteDifferences)
{
    dhref::RandomPoses poses(204);
    for (int n = 0; n < 20; ++n) {
        const auto q = poses.next();
        float qf[6];
        for (int i = 0; i < 6; ++i) qf[i] = (float)q[i];
        double qd[6];
        for (int i = 0; i < 6; ++i) qd[i] = qf[i];
        const dhref::Mat6 ref = dhref::finiteDifferenceJacobian(
            [](const double *x) { return dhref::flangePose(kFamily, x); }, qd);
        float J[36];
        velocityJacob(kLengths, qf, J);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(ref[r][c], at(J, r, c), 2e-6) << "pose " << n << " (" << r << ", " << c << ")";
    }
}

// Steps on both sides of the angle-sum limit, and none: the near Jacobian is
// the one of the stepped angles.
TEST(Admittance, NearJacobianEqualsTheDirectOne)
{
    dhref::RandomPoses poses(91);
    const double steps[] = {0, 3e-7, -4e-5, 9e-4, -9.9e-4, 1.5e-3, -0.4};
    for (int n = 0; n < 10; ++n) {
        const auto pose = poses.next();
        float q[6];
        double sinq[6], cosq[6];
        for (int i = 0; i < 6; ++i) {
            q[i] = (float)pose[i];
            sinq[i] = sin((double)q[i]);
            cosq[i] = cos((double)q[i]);
        }
        for (double h : steps) {
            float at[6], near[36], direct[36];
            for (int i = 0; i < 6; ++i) at[i] = (float)(q[i] + (i % 2 ? h : -h) * (1 + 0.1 * i));
            velocityJacobNear(kLengths, at, q, sinq, cosq, near);
            velocityJacob(kLengths, at, direct);
            for (int k = 0; k < 36; ++k)
                EXPECT_FLOAT_EQ(direct[k], near[k]) << "pose " << n << " step " << h << " entry " << k;
        }
    }
}

// Determinant of the 3x3 product X X^T of a row block of J, in double.
double gramDeterminant(const float *J, int first)
{
    double G[9];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            G[i * 3 + k] = 0;
            for (int c = 0; c < 6; ++c) G[i * 3 + k] += (double)at(J, first + i, c) * at(J, first + k, c);
        }
    return determinantDimen(3, G);
}

TEST(Admittance, MeasuresEqualTheSchurComplementForm)
{
    // For a regular J: det(J)^2 = det(X X^T) det(Y N_X Y^T).
    dhref::RandomPoses poses(17);
    int checked = 0;
    while (checked < 20) {
        const auto q = poses.next();
        if (fabs(sin(q[2])) < 0.3 || fabs(sin(q[4])) < 0.3) continue;  // well away from singular poses
        float qf[6], J[36];
        for (int i = 0; i < 6; ++i) qf[i] = (float)q[i];
        velocityJacob(kLengths, qf, J);
        double Jd[36];
        for (int i = 0; i < 36; ++i) Jd[i] = J[i];
        const double detJ = fabs(determinantDimen(6, Jd));  // the transpose has the same determinant
        if (detJ < 1e-3) continue;
        EXPECT_NEAR(detJ / sqrt(gramDeterminant(J, 3)), testOutTrans(J), 2e-3 * detJ / sqrt(gramDeterminant(J, 3)));
        EXPECT_NEAR(detJ / sqrt(gramDeterminant(J, 0)), testOutRot(J), 2e-3 * detJ / sqrt(gramDeterminant(J, 0)));
        ++checked;
    }
}

TEST(Admittance, ZeroPoseHasNoRotationalFreedom)
{
    const double q[6] = {};
    float J[36];
    jacobianOfDegrees(kLengths, q, J);
    for (int c = 0; c < 6; ++c) EXPECT_EQ(0.0f, at(J, 3, c)) << c;
    EXPECT_EQ(0.0f, testOutRot(J));
}

// The Jacobian and the measures element by element in single precision,
// each sum from 0 in index order: the production code takes four elements
// at a time and must give the same bits.
namespace elementwise {

typedef float Frame[3][4];

void multiply(const Frame A, const Frame B, Frame C)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += A[i][k] * B[k][j];
            C[i][j] = j == 3 ? sum + A[i][3] : sum;
        }
}

void jacobian(const float *L, const float *q, float *J)
{
    const float twist[6] = {(float)(M_PI / 2), 0, 0, (float)(M_PI / 2), -(float)(M_PI / 2), 0};
    const float d[6] = {L[0] * 0.001f, 0, 0, L[3] * 0.001f, L[4] * 0.001f, L[5] * 0.001f};
    const float a[6] = {0, -fabsf(L[1]) * 0.001f, -fabsf(L[2]) * 0.001f, 0, 0, 0};
    Frame T[7] = {};
    for (int i = 0; i < 3; ++i) T[0][i][i] = 1.0f;
    for (int i = 0; i < 6; ++i) {
        const float ct = (float)cos((double)q[i]), st = (float)sin((double)q[i]);
        const float ca = (float)cos((double)twist[i]), sa = (float)sin((double)twist[i]);
        const Frame A = {{ct, -st * ca, st * sa, a[i] * ct}, {st, ct * ca, -ct * sa, a[i] * st}, {0.0f, sa, ca, d[i]}};
        if (i == 0) memcpy(T[1], A, sizeof A);
        else multiply(T[i], A, T[i + 1]);
    }
    for (int c = 0; c < 6; ++c) {
        const float z[3] = {T[c][0][2], T[c][1][2], T[c][2][2]};
        const float r[3] = {T[6][0][3] - T[c][0][3], T[6][1][3] - T[c][1][3], T[6][2][3] - T[c][2][3]};
        float *col = J + 6 * c;
        const float v[6] = {z[1] * r[2] - z[2] * r[1], z[2] * r[0] - z[0] * r[2], z[0] * r[1] - z[1] * r[0], z[0], z[1], z[2]};
        memcpy(col, v, sizeof v);
    }
}

float measure(const float *J, int x0, int y0)
{
    auto X = [&](int r, int c) { return J[x0 + r + 6 * c]; };
    auto Y = [&](int r, int c) { return J[y0 + r + 6 * c]; };
    float A[9];
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < 6; ++c) sum += X(i, c) * X(k, c);
            A[i + 3 * k] = sum;
        }
    int swap[3];
    kxmclu::factor<float, 3>(A, swap);
    float Ainv[9];
    kxmclu::invert<float, float, 3>(A, swap, Ainv);
    float P[3][6], N[6][6], YN[3][6], B[9];
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += Ainv[i + 3 * k] * X(k, c);
            P[i][c] = sum;
        }
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += X(k, r) * P[k][c];
            N[r][c] = (r == c ? 1.0f : 0.0f) - sum;
        }
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k) sum += Y(i, k) * N[k][c];
            YN[i][c] = sum;
        }
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < 6; ++c) sum += YN[i][c] * Y(k, c);
            B[i + 3 * k] = sum;
        }
    kxmclu::factor<float, 3>(B, swap);
    return (float)sqrt((double)kxmclu::determinant<float, 3>(B, swap));
}

}  // namespace elementwise

// Random poses, the zero pose and singular ones (wrist, elbow), for every
// family's lengths: Jacobians and both measures equal to the bit.
TEST(Admittance, JacobianAndMeasuresEqualTheElementwiseFormToTheBit)
{
    const float lengths[3][6] = {{152, -280, -240, 102, 102, 100}, {152, -425, -395, 102, 102, 100},
                                 {180, -520, -400, 159, 114, 106}};
    std::vector<std::array<double, 6>> poses = {{0, 0, 0, 0, 0, 0}, {0.3, -1.2, 1.1, -0.4, 0, 0.5},
                                                {0.3, -1.2, 0, -0.4, 1.1, 0.5}, {-0.2, -M_PI / 2, M_PI / 2, 0, -M_PI / 2, 0}};
    dhref::RandomPoses random(58);
    for (int n = 0; n < 40; ++n) poses.push_back(random.next());
    for (const float *L : lengths)
        for (size_t n = 0; n < poses.size(); ++n) {
            float q[6], J[36], want[36];
            for (int i = 0; i < 6; ++i) q[i] = (float)poses[n][i];
            velocityJacob(L, q, J);
            elementwise::jacobian(L, q, want);
            EXPECT_EQ(0, memcmp(want, J, sizeof J)) << "pose " << n;
            const float rot = elementwise::measure(J, 0, 3), trans = elementwise::measure(J, 3, 0);
            const float gotRot = testOutRot(J), gotTrans = testOutTrans(J);
            EXPECT_EQ(0, memcmp(&rot, &gotRot, sizeof rot)) << "pose " << n << " " << rot << " " << gotRot;
            EXPECT_EQ(0, memcmp(&trans, &gotTrans, sizeof trans)) << "pose " << n << " " << trans << " " << gotTrans;
        }
}

using Inverse3Test = LoggedRootTest;

TEST_F(Inverse3Test, RegularAndSingular)
{
    const double diag[3][3] = {{2, 0, 0}, {0, 4, 0}, {0, 0, 8}};
    double inv[3][3];
    EXPECT_EQ(0, inverseMatrix3(diag, inv));
    const double want[3][3] = {{0.5, 0, 0}, {0, 0.25, 0}, {0, 0, 0.125}};
    EXPECT_EQ(0, memcmp(want, inv, sizeof inv));

    const double m[3][3] = {{2, -1, 0.5}, {1, 3, -2}, {0.25, 1, 4}};
    EXPECT_EQ(0, inverseMatrix3(m, inv));
    double prod[3][3];
    MatrixMul3(m, inv, prod);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(i == j ? 1.0 : 0.0, prod[i][j], 1e-15);

    const double equalRows[3][3] = {{1, 2, 3}, {1, 2, 3}, {4, 5, 6}};
    double kept[3][3] = {{9, 9, 9}, {9, 9, 9}, {9, 9, 9}};
    EXPECT_EQ(-1, inverseMatrix3(equalRows, kept));
    for (auto &row : kept)
        for (double v : row) EXPECT_EQ(9.0, v);
    const std::string log = logText();
    size_t first = log.find("Matrix is not invertible.");
    ASSERT_NE(std::string::npos, first) << log;
    EXPECT_EQ(std::string::npos, log.find("Matrix is not invertible.", first + 1)) << log;
    EXPECT_NE(std::string::npos, log.find("INFO")) << log;
}

}  // namespace
