// Mass matrix: the printed poses and rows, both independent evaluations at
// a thousand poses, symmetry and positive definiteness of the mirrored
// matrix, which angles each row reads, and periodicity.

#include <gtest/gtest.h>

#include <limits>

#include "arm_model.h"
#include "closedform_eval.h"

namespace {

using closedform::MassFull;
using closedform::MassUpper;

// Checks the upper-triangle and mirrored forms of the mass matrix against printed numbers, the
// energy model and Newton-Euler torques. Tolerances come from the diagonal of the computed matrix,
// so each entry is judged on the scale of its own two joints. The eigenvalue helpers need both
// halves of the matrix and therefore run on MassFull output, while the triangle checks use
// MassUpper. A NaN angle serves as a probe for which entries depend on which joint.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
// A quarter turn; the poses are in radians.
const double h = M_PI / 2;

// The bound of the four-digit coefficients on entry (r, c).
double Bound(const double M[6][6], int r, int c) { return 0.0005 * sqrt(M[r][r] * M[c][c]); }

// Eigenvalues of a symmetric 6x6 matrix by cyclic Jacobi rotations.
void Eigenvalues(const double in[6][6], double out[6])
{
    double a[6][6];
    memcpy(a, in, sizeof a);
    for (int sweep = 0; sweep < 60; ++sweep)
        for (int p = 0; p < 6; ++p)
            for (int q = p + 1; q < 6; ++q) {
                // The next step divides by this entry, so one that is already zero must be
                // skipped; it needs no rotation anyway.
                if (fabs(a[p][q]) < 1e-300) continue;
                const double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                // The smaller root of t*t + 2*theta*t - 1 = 0, which keeps the rotation within 45
                // degrees. With both diagonals 2 and the off-diagonal 1, theta is 0, t is 1, and
                // the pair becomes 1 and 3.
                const double t = (theta >= 0 ? 1 : -1) / (fabs(theta) + sqrt(theta * theta + 1));
                const double c = 1 / sqrt(t * t + 1), s = t * c;
                // Columns first, then rows: only the two together form a similarity transform,
                // which preserves the eigenvalues and the symmetry. The old values are saved
                // because both updates read them.
                for (int k = 0; k < 6; ++k) {
                    const double kp = a[k][p], kq = a[k][q];
                    a[k][p] = c * kp - s * kq, a[k][q] = s * kp + c * kq;
                }
                for (int k = 0; k < 6; ++k) {
                    const double pk = a[p][k], qk = a[q][k];
                    a[p][k] = c * pk - s * qk, a[q][k] = s * pk + c * qk;
                }
            }
    // After the sweeps the diagonal holds the eigenvalues in no particular order.
    for (int i = 0; i < 6; ++i) out[i] = a[i][i];
}

// Scans all six, as the solver does not sort. M must hold both halves; a positive result means M
// is positive definite.
double Smallest(const double M[6][6])
{
    double e[6];
    Eigenvalues(M, e);
    double m = e[0];
    for (double x : e) m = fmin(m, x);
    return m;
}

TEST(MassTest, ZeroPoseRows)
{
    const double zero[6] = {0, 0, 0, 0, 0, 0};
    const double rows[6][6] = {{11.90115, -0.2824291, -0.2041191, -0.1634891, 0.02308675, -0.0040678},
                               {0, 6.523421, 2.107141, 0.03086929, -0.0048332, 0.00108659},
                               {0, 0, 1.067859, 0.03058822, -0.0048332, 0.00105752},
                               {0, 0, 0, 0.030327, -0.0048332, 0.0010305},
                               {0, 0, 0, 0, 0.0055734, -0.0006572},
                               {0, 0, 0, 0, 0, 0.0003593}};
    double M[6][6];
    MassUpper(zero, M);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            if (c < r) {
                EXPECT_EQ(0.0, M[r][c]);
                // The comparison above accepts -0.0 as equal to 0.0, so the sign is checked
                // separately.
                EXPECT_FALSE(signbit(M[r][c]));
            } else {
                // For entry (0,5) the bound is 0.0005 * sqrt(11.90115 * 0.0003593), about 3.3e-5;
                // for (0,0) it is about 0.006.
                EXPECT_NEAR(rows[r][c], M[r][c], Bound(M, r, c)) << r << "," << c;
            }
        }
    // Compared exactly, because this entry is a constant that depends on no angle.
    EXPECT_EQ(0.0003593, M[5][5]);
    // The model itself at this pose, within the same bound.
    double model[6][6];
    armmodel::Mass(zero, model);
    EXPECT_NEAR(11.902, M[0][0], Bound(M, 0, 0));
    EXPECT_NEAR(model[1][2], M[1][2], Bound(M, 1, 2));
    // Overwrites the upper-only matrix, whose zeros below the diagonal would give the eigenvalue
    // solver an asymmetric input.
    MassFull(zero, M);
    EXPECT_NEAR(0.00027046, Smallest(M), 2e-6);
}

TEST(MassTest, PrintedPoses)
{
    const struct {
        double q[6];
        int r, c;
        double value;
    } cases[] = {
        {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 0, 0, 10.90462}, {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 1, 1, 5.795789},
        {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 2, 2, 1.019963}, {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 3, 3, 0.03069606},
        {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 4, 4, 0.005573199}, {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 5, 5, 0.0003593},
        {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 0, 1, 0.685045},  {{0.1, -0.4, 0.7, 0.2, -0.3, 0.5}, 1, 2, 1.719498},
        {{0, 0, M_PI, 0, 0, 0}, 0, 0, 7.744031},           {{0, 0, M_PI, 0, 0, 0}, 1, 1, 2.364298},
        {{0, 0, M_PI, 0, 0, 0}, 1, 2, 0.02857837},         {{0, -h, 0, -h, 0, 0}, 0, 0, 5.42987},
        {{0, -h, 0, -h, 0, 0}, 1, 1, 6.90683},             {{0, -h, 0, -h, 0, 0}, 2, 2, 1.252536},
        {{0, 0, 0, -h, 0, 0}, 0, 0, 12.31213},             {{0, 0, 0, -h, 0, 0}, 0, 1, -0.1184705},
        {{0, 0, 0, -h, 0, 0}, 1, 1, 6.90683},              {{0, 0, 0, -h, 0, 0}, 1, 2, 2.391183},
        {{0, 0, 0, -h, 0, 0}, 2, 2, 1.252536},
    };
    for (const auto &k : cases) {
        double M[6][6];
        MassUpper(k.q, M);
        // The whole matrix is computed for each case since the bound needs the diagonal entries of
        // both r and c.
        EXPECT_NEAR(k.value, M[k.r][k.c], Bound(M, k.r, k.c)) << k.r << "," << k.c << " q2 " << k.q[1];
    }
    // Rows 1 to 5 of the upright and the stretched arm are the same.
    double up[6][6], out[6][6];
    // The poses differ only in the second angle, which reaches row 0 alone: M[0][0] is 5.42987 in
    // one and 12.31213 in the other. The rows below must match exactly.
    const double qu[6] = {0, -h, 0, -h, 0, 0}, qo[6] = {0, 0, 0, -h, 0, 0};
    MassUpper(qu, up);
    MassUpper(qo, out);
    for (int r = 1; r < 6; ++r)
        for (int c = 0; c < 6; ++c) EXPECT_EQ(up[r][c], out[r][c]);
}

// The wrist rows as printed, four-digit products of sines and cosines.
void PrintedWrist(const double *q, double W[6][6])
{
    // These rows depend on the last two angles only. Just the upper entries from row 3 on are
    // filled; the rest of W stays unset and must not be read.
    const double c5 = cos(q[4]), s5 = sin(q[4]), c6 = cos(q[5]), s6 = sin(q[5]);
    W[5][5] = 0.0003593;
    W[4][5] = -0.0006572 * c6 - 5.86e-06 * s6;
    W[4][4] = 0.005573 + 4e-07 * c6 * c6 - 1.3e-07 * sin(2 * q[5]);
    W[3][5] = 0.0006712 * c5 * c6 - 0.0006572 * s5 * s6 + 0.0003593 * c5 + 6.977e-06 * c5 * s6 + 5.86e-06 * s5 * c6;
    W[3][4] = -0.004176 * c5 - 0.0006712 * s5 * s6 - 0.0006572 * c5 * c6 + 2.725e-05 * s5 + 6.977e-06 * s5 * c6 -
              5.86e-06 * c5 * s6 + 4e-07 * s5 * s6 * c6 + 2.6e-07 * s5 * c6 * c6;
    // At the zero pose this gives 0.03299 - 0.004005 + 0.001342 = 0.030327, the value in the
    // zero-pose table.
    W[3][3] = 0.03299 - 0.004005 * c5 * c5 + 0.001342 * c6 - 0.001314 * s5 * c5 * s6 + 1.395e-05 * s6 +
              1.172e-05 * s5 * c5 * c6 - 3.47e-06 * sin(2 * q[4]) - 4e-07 * c6 * c6 + 4e-07 * c5 * c5 * c6 * c6 -
              2.6e-07 * c5 * c5 * s6 * c6 + 1.3e-07 * sin(2 * q[5]);
}

TEST(MassTest, BothEvaluationsAndThePrintedWristRows)
{
    const OracleArm arm = armmodel::NewtonEulerArm(true);
    const double zero[6] = {0, 0, 0, 0, 0, 0}, none[3] = {0, 0, 0};
    closedform::Poses poses(17);
    double worstModel = 0, worstNE = 0, worstWrist = 0, smallest = 1e9;
    for (int n = 0; n < 1000; ++n) {
        double q[6], M[6][6], model[6][6], W[6][6];
        poses.next(q);
        MassFull(q, M);
        armmodel::Mass(q, model);
        PrintedWrist(q, W);
        for (int c = 0; c < 6; ++c) {
            double e[6] = {0, 0, 0, 0, 0, 0}, col[6];
            e[c] = 1;
            // With zero velocity and no gravity, the torque for a unit acceleration of joint c is
            // column c of M.
            OracleTorque(arm, q, zero, e, none, col);
            for (int r = 0; r < 6; ++r) {
                const double b = Bound(M, r, c);
                // Dividing by the bound puts large and tiny entries on one scale, so a single
                // maximum covers the matrix.
                worstModel = fmax(worstModel, fabs(M[r][c] - model[r][c]) / b);
                worstNE = fmax(worstNE, fabs(M[r][c] - col[r]) / b);
                // Limited to the entries that PrintedWrist sets.
                if (r >= 3 && c >= r) worstWrist = fmax(worstWrist, fabs(M[r][c] - W[r][c]) / b);
            }
        }
        smallest = fmin(smallest, Smallest(M));
    }
    // In units of the bound.
    RecordProperty("worst_model", std::to_string(worstModel));
    RecordProperty("worst_newton_euler", std::to_string(worstNE));
    RecordProperty("worst_printed_wrist", std::to_string(worstWrist));
    // A value of 1.0 means a difference of exactly one bound. The maxima are recorded first, so
    // they are reported even when a check fails.
    EXPECT_LE(worstModel, 1.0);
    EXPECT_LE(worstNE, 1.0);
    EXPECT_LE(worstWrist, 1.0);
    // Sits a little under the 0.00027 found at the zero pose, so the matrix must stay positive
    // definite with a margin at every sampled pose.
    EXPECT_GT(smallest, 0.00025);
}

TEST(MassTest, AnglesEachRowReads)
{
    const double base[6] = {0.4, -1.2, 0.8, 2.1, -0.6, 1.7};
    double ref[6][6], M[6][6];
    MassUpper(base, ref);
    // q1 is read by no entry, even when it is not a number.
    for (double q1 : {kNaN, 3.0}) {
        double q[6];
        memcpy(q, base, sizeof q);
        q[0] = q1;
        MassUpper(q, M);
        // A bytewise comparison, which also catches a changed sign of zero.
        EXPECT_EQ(0, memcmp(ref, M, sizeof M));
    }
    // Angle j (element j) reaches rows 0 to j - 1 only; the lower triangle
    // and M[5][5] never change.
    for (int j = 1; j < 6; ++j) {
        double q[6];
        memcpy(q, base, sizeof q);
        // NaN survives arithmetic, even a product with zero, so an entry computed from this angle
        // shows it.
        q[j] = kNaN;
        MassUpper(q, M);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) {
                // For j = 3, the upper entries of rows 0 to 2 must turn NaN while rows 3 to 5 and
                // the lower triangle keep their reference values.
                if (c < r || r >= j) {
                    EXPECT_EQ(ref[r][c], M[r][c]) << j << ": " << r << "," << c;
                    EXPECT_TRUE(c >= r || !signbit(M[r][c]));
                } else {
                    EXPECT_TRUE(isnan(M[r][c])) << j << ": " << r << "," << c;
                }
            }
    }
    // Two turns added to any angle.
    for (int j = 0; j < 6; ++j) {
        double q[6];
        memcpy(q, base, sizeof q);
        // Adds 2*pi, one full turn. The shifted angle is rounded, so its sines and cosines may
        // differ in the last digits; hence a tolerance, not equality.
        q[j] += 2 * M_PI;
        MassUpper(q, M);
        for (int r = 0; r < 6; ++r)
            for (int c = r; c < 6; ++c) EXPECT_NEAR(ref[r][c], M[r][c], 1e-12) << j;
    }
}

}  // namespace
