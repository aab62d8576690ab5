// Relative rotation as angle and axis, quaternion to rotation, the uniform
// cubic B-spline step and the small determinants and inverses used by the
// Cartesian planners. None keeps state or fails.

#include <cmath>

#include "kxmctrajinternal.h"

namespace {

const double kPi = 3.141592653589793;

}  // namespace

int TRSFToAngvec(TRSF T0, TRSF T1, double *angvec)
{
    TRSF invT0, TR;
    invertTrsf(&invT0, &T0);
    multTrsf(&TR, &invT0, &T1);
    QTRN q;
    trsfToQtrn(&q, &TR);
    unitQtrn(&q, &q);

    // Keep the angle in [0, 180] by flipping the axis with the scalar part.
    double angle;
    VECT vec;
    if (q.c >= 0) {
        angle = 2.0 * std::acos(q.c) * 180.0 / kPi;
        vec = {2.0 * q.v.x, 2.0 * q.v.y, 2.0 * q.v.z};
    } else {
        angle = 2.0 * std::acos(-q.c) * 180.0 / kPi;
        vec = {-2.0 * q.v.x, -2.0 * q.v.y, -2.0 * q.v.z};
    }
    const double n = normVect(&vec);
    angvec[0] = angle;
    if (n == 0.0) {
        angvec[1] = 1.0;
        angvec[2] = 0.0;
        angvec[3] = 0.0;
    } else {
        angvec[1] = vec.x / n;
        angvec[2] = vec.y / n;
        angvec[3] = vec.z / n;
    }
    return 0;
}

int QuatToTRSF(const double *quat, TRSF *TR)
{
    const double w = quat[0], a = quat[1], b = quat[2], c = quat[3];
    TR->n = {1 - 2 * b * b - 2 * c * c, 2 * a * b + 2 * c * w, 2 * a * c - 2 * b * w};
    TR->o = {2 * a * b - 2 * c * w, 1 - 2 * a * a - 2 * c * c, 2 * b * c + 2 * a * w};
    TR->a = {2 * a * c + 2 * b * w, 2 * b * c - 2 * a * w, 1 - 2 * a * a - 2 * b * b};
    TR->p = {0.0, 0.0, 0.0};
    return 0;
}

int AngvecToTRSF(double angle, const double *vector, TRSF *TR)
{
    const double h = angle * kPi / 180.0 / 2.0;
    const double s = std::sin(h);
    const double quat[4] = {std::cos(h), vector[0] * s, vector[1] * s, vector[2] * s};
    return QuatToTRSF(quat, TR);
}

int getURBSinterpMatrix(double t, double points[4][7], double *outpoints)
{
    // The weights sum to 6; callers normalise the quaternion part.
    const double t2 = t * t, t3 = t2 * t;
    const double b[4] = {1 - 3 * t + 3 * t2 - t3, 4 - 6 * t2 + 3 * t3, 1 + 3 * t + 3 * t2 - 3 * t3,
                         t3};
    for (int j = 0; j < 7; ++j) {
        double sum = 0.0;
        for (int i = 0; i < 4; ++i) sum += b[i] * points[i][j];
        outpoints[j] = sum;
    }
    return 0;
}

namespace {

// Laplace expansion along the first row of the leading n x n block of a
// matrix with rows of Stride doubles; minors are built with the same stride.
template <int Stride>
double laplaceDeterminant(double mat[][Stride], int n)
{
    if (n == 1) return mat[0][0];
    if (n == 2) return mat[0][0] * mat[1][1] - mat[0][1] * mat[1][0];
    double sum = 0.0;
    for (int x = 0; x < n; ++x) {
        double minor[Stride][Stride] = {};
        for (int i = 1; i < n; ++i) {
            int c = 0;
            for (int j = 0; j < n; ++j) {
                if (j == x) continue;
                minor[i - 1][c++] = mat[i][j];
            }
        }
        const double term = mat[0][x] * laplaceDeterminant<Stride>(minor, n - 1);
        sum += (x % 2 == 0) ? term : -term;
    }
    return sum;
}

}  // namespace

namespace kxtraj {

double determinant(double mat[][4], int n) { return laplaceDeterminant<4>(mat, n); }

}  // namespace kxtraj

double cubicDeterminant(double mat[3][3], int n) { return laplaceDeterminant<3>(mat, n); }

int getInvCubicMatrix(double matrix[3][3], double inverse[3][3])
{
    // Adjugate over the determinant; callers exclude a zero determinant.
    double cof[3][3];
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (i + 1) % 3, r1 = (i + 2) % 3;
            const int c0 = (j + 1) % 3, c1 = (j + 2) % 3;
            // Cyclic indices give the signed cofactor directly.
            cof[i][j] = matrix[r0][c0] * matrix[r1][c1] - matrix[r0][c1] * matrix[r1][c0];
        }
    }
    const double det = cubicDeterminant(matrix, 3);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) inverse[i][j] = cof[j][i] / det;
    return 0;
}

int getInvQuarticMatrix(double TA[4][4], double invTA[4][4])
{
    // LU factorisation with partial pivoting; callers exclude a singular matrix.
    double lu[4][4];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) lu[i][j] = TA[i][j];
    int perm[4] = {0, 1, 2, 3};
    for (int k = 0; k < 3; ++k) {
        int p = k;
        for (int i = k + 1; i < 4; ++i)
            if (std::fabs(lu[i][k]) > std::fabs(lu[p][k])) p = i;
        if (lu[p][k] != 0.0) {
            if (p != k) {
                for (int j = 0; j < 4; ++j) {
                    double t = lu[k][j];
                    lu[k][j] = lu[p][j];
                    lu[p][j] = t;
                }
                int t = perm[k];
                perm[k] = perm[p];
                perm[p] = t;
            }
            for (int i = k + 1; i < 4; ++i) lu[i][k] /= lu[k][k];
        }
        for (int i = k + 1; i < 4; ++i)
            for (int j = k + 1; j < 4; ++j) lu[i][j] -= lu[i][k] * lu[k][j];
    }
    for (int col = 0; col < 4; ++col) {
        // Column col of the inverse solves LU x = P e_col.
        double x[4];
        for (int i = 0; i < 4; ++i) x[i] = (perm[i] == col) ? 1.0 : 0.0;
        for (int i = 0; i < 4; ++i)
            for (int j = 0; j < i; ++j) x[i] -= lu[i][j] * x[j];
        for (int i = 3; i >= 0; --i) {
            for (int j = i + 1; j < 4; ++j) x[i] -= lu[i][j] * x[j];
            x[i] /= lu[i][i];
        }
        for (int i = 0; i < 4; ++i) invTA[i][col] = x[i];
    }
    return 0;
}
