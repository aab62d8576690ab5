// Dense matrix and vector routines of the force/torque library.

#include "forcectl/forcesensor/kxmcmatrixkit.h"

#include <math.h>
#include <stdlib.h>

#include <algorithm>
#include <vector>

#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcludecomp.h"

namespace {

// Elements of result are written while A and B are still being read, so it must be a separate
// array.
template <int N>
void squareProduct(const double A[N][N], const double B[N][N], double result[N][N])
{
    for (int i = 0; i < N; ++i) {
        for (int j = 0; j < N; ++j) {
            double sum = 0.0;
            for (int k = 0; k < N; ++k) sum += A[i][k] * B[k][j];
            result[i][j] = sum;
        }
    }
}

// LU elimination with partial pivoting of an n x n matrix with rows of
// `stride` doubles: the product of the pivots, negated once per row
// exchange. Work grows with n cubed; up to 36 values stay on the stack.
double luDeterminant(const double *mat, int stride, int n)
{
    if (n < 1) return 0.0;
    double local[36];
    std::vector<double> heap;
    double *a = local;
    if (n * n > 36) {
        heap.resize(static_cast<size_t>(n) * n);
        a = heap.data();
    }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[i * n + j] = mat[i * stride + j];
    // For the rows {0, 2} and {3, 4} the second row becomes the pivot row and the sign turns to
    // -1; the pivots 3 and 2 then give -3 and -6, which is 0 * 4 - 2 * 3.
    double det = 1.0;
    for (int k = 0; k < n; ++k) {
        int piv = k;
        for (int i = k + 1; i < n; ++i)
            if (fabs(a[i * n + k]) > fabs(a[piv * n + k])) piv = i;
        // The largest remaining entry of the column is zero, so the matrix is singular; returning
        // here also avoids a division by zero.
        if (a[piv * n + k] == 0.0) return 0.0;
        if (piv != k) {
            for (int j = k; j < n; ++j) std::swap(a[k * n + j], a[piv * n + j]);
            det = -det;
        }
        const double pivot = a[k * n + k];
        det *= pivot;
        for (int i = k + 1; i < n; ++i) {
            const double l = a[i * n + k] / pivot;
            if (l == 0.0) continue;
            for (int j = k + 1; j < n; ++j) a[i * n + j] -= l * a[k * n + j];
        }
    }
    return det;
}

}  // namespace

// result[0] is stored before A[0] and B[0] are read, so result must be neither A nor B.
int crossProduct(const double *A, const double *B, double *result)
{
    result[0] = A[1] * B[2] - A[2] * B[1];
    result[1] = A[2] * B[0] - A[0] * B[2];
    result[2] = A[0] * B[1] - A[1] * B[0];
    return 0;
}

int MatrixMul(const double A[4][4], const double B[4][4], double result[4][4])
{
    squareProduct<4>(A, B, result);
    return 0;
}

int MatrixMul3(const double A[3][3], const double B[3][3], double result[3][3])
{
    squareProduct<3>(A, B, result);
    return 0;
}

int MatrixMul6(const double A[6][6], const double B[6][6], double result[6][6])
{
    squareProduct<6>(A, B, result);
    return 0;
}

int MatrixMul6and1(const double A[6][6], const double *B, double *result)
{
    return MatrixMulDimen(6, 6, 1, &A[0][0], B, result);
}

void transposeMatrix(const double mat[6][6], double result[6][6])
{
    transposeMatrixDimen(6, 6, &mat[0][0], &result[0][0]);
}

// All three matrices are packed row by row, A with cols1 and B with cols2 values per row, and
// result must not overlap either.
int MatrixMulDimen(int rows1, int cols1, int cols2, const double *A, const double *B, double *result)
{
    for (int i = 0; i < rows1; ++i) {
        for (int j = 0; j < cols2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < cols1; ++k) sum += A[i * cols1 + k] * B[k * cols2 + j];
            result[i * cols2 + j] = sum;
        }
    }
    return 0;
}

// B is indexed by k alone, so it is one column of cols1 values and result gets one value per row.
// The load identification calls it with cols2 = 1.
int MatrixMulDimenSingle(int rows1, int cols1, int cols2, const double *A, const double *B,
                         double *result)
{
    for (int i = 0; i < rows1; ++i) {
        for (int j = 0; j < cols2; ++j) {
            double sum = 0.0;
            for (int k = 0; k < cols1; ++k) sum += A[i * cols1 + k] * B[k];
            result[i] = sum;
        }
    }
    return 0;
}

void transposeMatrixDimen(int rows, int cols, const double *matrix, double *result)
{
    // In a 3x6 matrix the element of row 1, column 2 moves from 1 * 6 + 2 = 8 to 2 * 3 + 1 = 7.
    // Source and result must be separate arrays.
    for (int i = 0; i < rows; ++i)
        for (int j = 0; j < cols; ++j) result[j * rows + i] = matrix[i * cols + j];
}

int MatrixSubDimen(int rows, int cols, const double *matrix1, const double *matrix2, double *result)
{
    for (int i = 0; i < rows * cols; ++i) result[i] = matrix1[i] - matrix2[i];
    return 0;
}

int MatrixAddDimen(int rows, int cols, const double *m1, const double *m2, double *result)
{
    for (int i = 0; i < rows * cols; ++i) result[i] = m1[i] + m2[i];
    return 0;
}

int inverseMatrix2(const double matrix[2][2], double inverse[2][2])
{
    const double det = matrix[0][0] * matrix[1][1] - matrix[0][1] * matrix[1][0];
    // Only an exact zero is refused, and inverse then stays unwritten. For {1, 2}, {3, 4} the
    // determinant is -2 and the inverse is {-2, 1}, {1.5, -0.5}.
    if (det == 0.0) {
        Write_Log(LOG_ERR, "Matrix is not invertible.\n");
        return -1;
    }
    inverse[0][0] = matrix[1][1] / det;
    inverse[0][1] = -matrix[0][1] / det;
    inverse[1][0] = -matrix[1][0] / det;
    inverse[1][1] = matrix[0][0] / det;
    return 0;
}

// Takes the leading n x n block; the stride stays 6 whatever n is, and n is capped at 6 because
// mat has no more rows.
double determinant(const double mat[6][6], int n)
{
    return luDeterminant(&mat[0][0], 6, std::min(n, 6));
}

double determinantDimen(int n, const double *mat) { return luDeterminant(mat, n, n); }

// The matrix stands beside the identity; as the left half is reduced to the identity, the right
// half becomes the inverse. Rows are not exchanged, so each diagonal entry must be nonzero when
// its turn comes. A nonsingular normal matrix, as solveRecords passes, is positive definite and
// meets this.
void inverseJacobi(const double matrix[6][6], double inverse[6][6])
{
    double aug[6][12];
    for (int i = 0; i < 6; ++i) {
        for (int j = 0; j < 6; ++j) {
            aug[i][j] = matrix[i][j];
            aug[i][j + 6] = (i == j) ? 1.0 : 0.0;
        }
    }
    for (int i = 0; i < 6; ++i) {
        // Copied first, because the division turns aug[i][i] itself into 1 while the rest of the
        // row still needs the old value.
        const double pivot = aug[i][i];
        for (int j = 0; j < 12; ++j) aug[i][j] /= pivot;
        for (int k = 0; k < 6; ++k) {
            if (k == i) continue;
            const double f = aug[k][i];
            for (int j = 0; j < 12; ++j) aug[k][j] -= f * aug[i][j];
        }
    }
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 6; ++j) inverse[i][j] = aug[i][j + 6];
}

void invMatrix(const float *a, float *matrixA)
{
    // Read as stored column by column: the inverse of the transpose is the
    // transpose of the inverse, so row-major in gives row-major out.
    double x[16];
    // a is copied whole before anything is written, so matrixA may be the same array. The factors
    // are computed in double and the inverse is stored in float.
    for (int i = 0; i < 16; ++i) x[i] = a[i];
    int swap[4];
    kxmclu::factor<double, 4>(x, swap);
    kxmclu::invert<double, float, 4>(x, swap, matrixA);
}

int inverseMatrix4(const float matrix[4][4], float result[4][4])
{
    float a[16], inv[16];
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) a[i * 4 + j] = matrix[i][j];
    invMatrix(a, inv);
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) result[i][j] = inv[i * 4 + j];
    return 0;
}

double generate_normal(double mean, double stddev)
{
    // ln(0) has no finite value: a first draw of 0 is drawn again.
    int r1;
    do {
        r1 = rand();
    } while (r1 == 0);
    const int r2 = rand();
    // The Box-Muller transform: two uniform draws give one normal value. Where RAND_MAX is 2^31 -
    // 1, u1 lies between 2^-31 and 1, so the result stays within about 6.6 stddev of the mean.
    const double u1 = r1 / 2147483648.0;
    const double u2 = r2 / 2147483648.0;
    return sqrt(-2.0 * log(u1)) * cos(2.0 * M_PI * u2) * stddev + mean;
}

int quattorpy(TRSF T1, TRSF T2, VECT *e)
{
    TRSF inv1, m;
    invertTrsf(&inv1, &T1);
    multTrsf(&m, &T2, &inv1);
    QTRN raw, q;
    trsfToQtrn(&raw, &m);
    unitQtrn(&q, &raw);
    // Rounding after the normalisation can put the scalar just outside
    // [-1, 1], where acos has no value.
    const double c = std::max(-1.0, std::min(1.0, q.c));
    const double theta1 = acos(c);
    // No rotation; and c = -1 is the identity rotation as well (q and -q).
    if (theta1 == 0.0 || c == -1.0) {
        *e = VECT{0.0, 0.0, 0.0};
        return 1;
    }
    const double theta2 = c >= 0.0 ? theta1 : -theta1;
    // The angles with a zero sine, 0 and pi, have returned above, so the division by s2 squared is
    // defined.
    const double s2 = sin(theta2);
    // q.v is the rotation axis times sin(theta1), so e is the axis times 2 * sin(0.1 * theta2).
    // For 60 degrees about z, theta1 is 0.5236, q.v.z is 0.5, k is 0.2093 and e.z is 0.1047.
    const double k = 2.0 * sin(0.1 * theta2) * sin(theta1) / (s2 * s2);
    *e = VECT{q.v.x * k, q.v.y * k, q.v.z * k};
    return 1;
}
