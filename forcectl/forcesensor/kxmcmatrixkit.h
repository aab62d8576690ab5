#ifndef FORCECTL_FORCESENSOR_KXMCMATRIXKIT_H
#define FORCECTL_FORCESENSOR_KXMCMATRIXKIT_H

// Dense matrix and vector routines of the force/torque library: fixed-size
// products, transposes, inverses and determinants, variable-size products,
// transposes, sums and differences, a Gaussian random number and the scaled
// orientation error between two poses.
//
// Matrices are doubles row by row unless a routine says otherwise. Every
// result goes into a caller's array that must not share storage with an
// input, except for the element-wise sum and difference. Products sum their
// terms in increasing index order. Nothing here keeps state, allocates in the
// fixed-size routines or reports anything but where said.
//
// C++ linkage on purpose: `determinant` shares its name with the trajectory
// library's four-column routine, and each caller's array type picks its own.

#include "jubomath.h"

// result = A x B (three doubles each). Returns 0.
int crossProduct(const double *A, const double *B, double *result);

// result = A * B for 4x4, 3x3 and 6x6 matrices. Return 0.
int MatrixMul(const double A[4][4], const double B[4][4], double result[4][4]);
int MatrixMul3(const double A[3][3], const double B[3][3], double result[3][3]);
int MatrixMul6(const double A[6][6], const double B[6][6], double result[6][6]);
// result = A * B, A 6x6 and B a vector of six. Returns 0.
int MatrixMul6and1(const double A[6][6], const double *B, double *result);
void transposeMatrix(const double mat[6][6], double result[6][6]);

// result (rows1 x cols2) = A (rows1 x cols1) * B (cols1 x cols2). Returns 0.
int MatrixMulDimen(int rows1, int cols1, int cols2, const double *A, const double *B, double *result);
// result (rows1) = A (rows1 x cols1) * B (cols1), B as a column vector. Each
// element is computed cols2 times over: any cols2 of 1 or more gives the same
// result, below 1 the result is left unwritten. Returns 0.
int MatrixMulDimenSingle(int rows1, int cols1, int cols2, const double *A, const double *B,
                         double *result);
// result (cols x rows) = transpose of matrix (rows x cols).
void transposeMatrixDimen(int rows, int cols, const double *matrix, double *result);
// Element by element; result may be either operand. Return 0.
int MatrixSubDimen(int rows, int cols, const double *matrix1, const double *matrix2, double *result);
int MatrixAddDimen(int rows, int cols, const double *m1, const double *m2, double *result);

// 2x2 inverse. An exactly zero determinant logs "Matrix is not invertible."
// at level 4, leaves inverse unwritten and returns -1; otherwise 0.
int inverseMatrix2(const double matrix[2][2], double inverse[2][2]);

// Determinant of the leading n x n block (n 1..6) by LU elimination with
// partial pivoting; n below 1, or a column without a non-zero pivot, gives 0.
double determinant(const double mat[6][6], int n);
// The same for an n x n matrix of any size (work grows with n cubed).
double determinantDimen(int n, const double *mat);

// 6x6 inverse by Gauss-Jordan elimination without pivot search: a zero on
// the diagonal during elimination gives non-finite entries. Callers that
// invert a Jacobian test its determinant first.
void inverseJacobi(const double matrix[6][6], double inverse[6][6]);

// 4x4 inverse of single-precision values by LU factorisation with partial
// pivoting, computed in double. A singular matrix gives non-finite entries.
void invMatrix(const float *a, float *matrixA);
// The same on four rows of four floats. Returns 0.
int inverseMatrix4(const float matrix[4][4], float result[4][4]);

// One normally distributed value (Box-Muller on the C library's rand, never
// seeded here). A first uniform value of 0 is drawn again.
double generate_normal(double mean, double stddev);

// Orientation error from T1 to T2, a tenth of the way: with (c, v) the unit
// quaternion of T2 * T1^-1 and theta = acos(c), e = 2 sin(theta / 10) u along
// the rotation axis u (sign reversed for c < 0). Positions play no part.
// Zero for no rotation and for c = -1. Returns 1.
int quattorpy(TRSF T1, TRSF T2, VECT *e);

#endif
