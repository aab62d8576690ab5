// Coriolis matrix: linear in the velocities, the structural zeros, the two
// printed velocity-product vectors, its bond with the rate of change of M,
// and both independent evaluations. The size of entry (r, c) below is
// |dq|_1 * sqrt(M[r][r] * M[c][c]), the scale of the derivatives of M.

#include <gtest/gtest.h>

#include <limits>

#include "arm_model.h"
#include "closedform_eval.h"

namespace {

using closedform::Coriolis;

const double kNaN = std::numeric_limits<double>::quiet_NaN();

double Size(const double M[6][6], const double *dq, int r, int c)
{
    double l1 = 0;
    for (int i = 0; i < 6; ++i) l1 += fabs(dq[i]);
    return l1 * sqrt(M[r][r] * M[c][c]);
}

TEST(CoriolisTest, LinearInTheVelocities)
{
    closedform::Poses poses(19);
    for (int n = 0; n < 50; ++n) {
        double q[6], dq[6], C[6][6], Cs[6][6], Cz[6][6];
        poses.next(q, dq);
        const double zero[6] = {0, 0, 0, 0, 0, 0};
        Coriolis(q, zero, Cz);
        Coriolis(q, dq, C);
        double scaled[6];
        for (int i = 0; i < 6; ++i) scaled[i] = -2.5 * dq[i];
        Coriolis(q, scaled, Cs);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                EXPECT_EQ(0.0, Cz[r][c]);
                EXPECT_NEAR(-2.5 * C[r][c], Cs[r][c], 1e-13 * (1 + fabs(C[r][c])));
            }
        EXPECT_EQ(0.0, C[5][5]);
        EXPECT_FALSE(signbit(C[5][5]));
        EXPECT_FALSE(signbit(Cs[5][5]));
        // Additivity in the velocities.
        double other[6], sum[6], Co[6][6], Csum[6][6];
        poses.next(q, other);
        for (int i = 0; i < 6; ++i) sum[i] = dq[i] + other[i];
        Coriolis(q, dq, C);
        Coriolis(q, other, Co);
        Coriolis(q, sum, Csum);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) EXPECT_NEAR(C[r][c] + Co[r][c], Csum[r][c], 1e-12);
    }
}

TEST(CoriolisTest, StructuralZeros)
{
    const double q[6] = {0.4, -1.2, 0.8, 2.1, -0.6, 1.7}, dq[6] = {0.7, -1.1, 0.3, 1.9, -0.8, 1.3};
    double ref[6][6], C[6][6];
    Coriolis(q, dq, ref);
    // Velocities (1-based) that no term of the entry carries.
    const struct {
        int r, c;
        std::initializer_list<int> absent;
    } zeros[] = {{0, 0, {1}},         {1, 0, {2, 3, 4}},    {2, 0, {2, 3, 4}}, {3, 0, {2, 3, 4}},
                 {4, 0, {5}},         {5, 0, {6}},          {4, 1, {5}},       {4, 2, {5}},
                 {4, 3, {5}},         {4, 4, {1, 2, 3, 4, 5}}, {1, 1, {1, 2}}, {2, 2, {1, 2, 3}},
                 {3, 3, {1, 2, 3, 4}}, {5, 5, {1, 2, 3, 4, 5, 6}}};
    for (const auto &z : zeros)
        for (int v : z.absent) {
            double d[6];
            memcpy(d, dq, sizeof d);
            d[v - 1] = kNaN;
            Coriolis(q, d, C);
            EXPECT_EQ(ref[z.r][z.c], C[z.r][z.c]) << z.r << "," << z.c << " dq" << v;
        }
    // No entry reads q1.
    double p[6];
    memcpy(p, q, sizeof p);
    p[0] = kNaN;
    Coriolis(p, dq, C);
    EXPECT_EQ(0, memcmp(ref, C, sizeof C));
    // The wrist entries that the rule gives from M[4][4] and M[4][5].
    const double c6 = cos(q[5]), s6 = sin(q[5]), s26 = sin(2 * q[5]), c26 = cos(2 * q[5]);
    EXPECT_NEAR(-dq[5] * (1.3e-07 * c26 + 2e-07 * s26), ref[4][4], 1e-16);
    const double v5 = 1.3e-07 - 2.6e-07 * c6 * c6 - 2e-07 * s26, v6 = 0.0006572 * s6 - 5.86e-06 * c6;
    double ref45 = 0;
    for (int i = 0; i < 4; ++i) {
        double d[6] = {0, 0, 0, 0, 0, 0};
        d[i] = dq[i];
        Coriolis(q, d, C);
        ref45 += C[4][5];
    }
    EXPECT_NEAR(ref45 + v5 * dq[4] + v6 * dq[5], ref[4][5], 1e-15);
}

TEST(CoriolisTest, PrintedVelocityProductsAtTheZeroPose)
{
    const double q[6] = {0, 0, 0, 0, 0, 0};
    // Joint 1 turning alone, then joint 2, at 1 rad/s; four digits each.
    const double printed[2][6] = {{0, 0.3116, 0.2330, 0.1923, -0.03334, 0.005396},
                                  {-5.669, 0, 0.1207, 0.1923, -0.03307, 0.005389}};
    for (int k = 0; k < 2; ++k) {
        double dq[6] = {0, 0, 0, 0, 0, 0}, C[6][6];
        dq[k] = 1;
        Coriolis(q, dq, C);
        for (int r = 0; r < 6; ++r) {
            const double v = C[r][k], p = printed[k][r];
            if (p == 0) {
                EXPECT_EQ(0.0, v) << k << " " << r;
                continue;
            }
            const double unit = pow(10.0, floor(log10(fabs(p))) - 3);
            // The model itself gives -0.033081 for joint 5 under joint 2:
            // that digit is the printed coefficients' own rounding.
            const double tol = (k == 1 && r == 4) ? 0.001 * fabs(p) : 0.5 * unit;
            EXPECT_NEAR(p, v, tol) << k << " " << r;
        }
        // Joint 1 alone leaves M unchanged: C is skew to the rounding.
        if (k == 0) {
            for (int r = 0; r < 6; ++r) EXPECT_NEAR(-C[r][0], C[0][r], 1e-5) << r;
        }
    }
}

TEST(CoriolisTest, RateOfChangeOfTheMassMatrix)
{
    closedform::Poses poses(23);
    for (int n = 0; n < 300; ++n) {
        double q[6], dq[6], C[6][6], M[6][6], Ma[6][6], Mb[6][6], a[6], b[6];
        poses.next(q, dq);
        Coriolis(q, dq, C);
        closedform::MassFull(q, M);
        const double e = 1e-6;
        for (int i = 0; i < 6; ++i) a[i] = q[i] + e * dq[i], b[i] = q[i] - e * dq[i];
        closedform::MassFull(a, Ma);
        closedform::MassFull(b, Mb);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                // dM/dt - 2C is skew: dM/dt = C + C^T, and C[k][k] is half of dM[k][k]/dt.
                const double dMdt = (Ma[r][c] - Mb[r][c]) / (2 * e);
                EXPECT_NEAR(dMdt, C[r][c] + C[c][r], 0.001 * Size(M, dq, r, c)) << r << "," << c;
            }
    }
}

TEST(CoriolisTest, BothEvaluationsOfTheArm)
{
    const OracleArm arm = armmodel::NewtonEulerArm(true);
    const double zero[6] = {0, 0, 0, 0, 0, 0}, none[3] = {0, 0, 0};
    closedform::Poses poses(29);
    double worstEntry = 0, worstProduct = 0;
    for (int n = 0; n < 1000; ++n) {
        double q[6], dq[6], C[6][6], model[6][6], M[6][6], tau[6];
        poses.next(q, dq);
        Coriolis(q, dq, C);
        armmodel::Coriolis(q, dq, model);
        closedform::MassFull(q, M);
        OracleTorque(arm, q, dq, zero, none, tau);
        for (int r = 0; r < 6; ++r) {
            double cq = 0, tol = 0;
            for (int c = 0; c < 6; ++c) {
                worstEntry = fmax(worstEntry, fabs(C[r][c] - model[r][c]) / (0.001 * Size(M, dq, r, c)));
                cq += C[r][c] * dq[c];
                tol += 0.001 * Size(M, dq, r, c) * fabs(dq[c]);
            }
            worstProduct = fmax(worstProduct, fabs(cq - tau[r]) / tol);
        }
    }
    // In units of the tolerance.
    EXPECT_LE(worstEntry, 1.0);
    EXPECT_LE(worstProduct, 1.0);
}

}  // namespace
