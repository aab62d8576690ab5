#ifndef FORCECTL_FORCESENSOR_KXMCLINEARSOLVE_H
#define FORCECTL_FORCESENSOR_KXMCLINEARSOLVE_H

// Small dense solvers of the force/torque library: the least-squares solve of
// one damped step of the friction-model fit and the 6x6 inverse of the
// dynamics models. Matrices are stored column by column. Nothing is checked:
// a singular or rank-deficient matrix gives infinite or NaN entries.

#include <stdint.h>

// Least-squares solution dx (5) of lhs * dx = rhs by Householder QR with
// column pivoting. lhs is (dim + 5) x 5 with leading dimension dim + 5, rhs
// has dim + 5 elements; both are overwritten (lhs by the factorisation).
void linearLeastSquares(int dim, double *lhs, double *rhs, double *dx);

// Euclidean norm of the n elements of x from the 1-based position ix0,
// scaled so that it neither overflows nor underflows. 0 for n < 1.
double xnrm2(int dim, int n, const double *x, int ix0);

// Householder reflector for the vector (alpha1, the n - 1 elements of x from
// the 1-based position ix0): returns tau, leaves beta in alpha1 and the
// reflector vector (first element an implicit 1) in those elements of x.
double xzlarfg(int dim, int n, double *alpha1, double *x, int ix0);

// Applies I - tau * v * v' from the left to the m x n block of C that starts
// at the 1-based position ic0 (columns dim + 5 elements apart); v is the run
// of m elements of C from iv0. work holds n doubles.
void xzlarf(int dim, int m, int n, int iv0, double tau, double *C, int ic0, double *work);

// sqrt(u0^2 + u1^2) without overflow; NaN when either argument is NaN.
double rt_hypotd_snf(double u0, double u1);

// Quotient rounded towards minus infinity; 0 for a zero denominator.
int32_t div_nde_s32_floor(int32_t numerator, int32_t denominator);

// y = inverse of the 6x6 matrix x (36 doubles each) by LU factorisation with
// partial pivoting. Serves either storage order: the inverse of the
// transpose is the transpose of the inverse.
void invNxN(const double *x, double *y);

// The 6x6 inverse the dynamics models call: invNxN(x, y).
void inv(const double *x, double *y);

#endif
