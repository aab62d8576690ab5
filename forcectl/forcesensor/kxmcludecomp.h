#ifndef FORCECTL_FORCESENSOR_KXMCLUDECOMP_H
#define FORCECTL_FORCESENSOR_KXMCLUDECOMP_H

// LU factorisation with partial pivoting of a small N x N matrix stored
// column by column (element (r, c) at r + N c), and the inverse and
// determinant built on it; shared by the 4x4 inverse of the matrix toolkit
// and the single-precision conditioning measures. A zero pivot is not
// reported: the factor keeps it and a later division yields non-finite
// values, while the determinant comes out 0.

#include <cmath>

namespace kxmclu {

// Factors x in place into the unit lower and the upper triangle; swap[j] is
// the row exchanged with row j at step j (j itself when none).
template <typename Real, int N>
void factor(Real *x, int *swap)
{
    for (int j = 0; j < N; ++j) swap[j] = j;
    for (int j = 0; j < N - 1; ++j) {
        const int jj = j + N * j;
        int piv = 0;  // the first of equal magnitudes wins
        Real big = std::fabs(x[jj]);
        for (int k = 1; k < N - j; ++k) {
            if (std::fabs(x[jj + k]) > big) {
                big = std::fabs(x[jj + k]);
                piv = k;
            }
        }
        if (x[jj + piv] != Real(0)) {
            if (piv != 0) {
                swap[j] = j + piv;
                for (int c = 0; c < N; ++c) {
                    const Real t = x[j + N * c];
                    x[j + N * c] = x[j + piv + N * c];
                    x[j + piv + N * c] = t;
                }
            }
            for (int i = j + 1; i < N; ++i) x[i + N * j] /= x[jj];
        }
        for (int k = j + 1; k < N; ++k) {
            const Real top = x[j + N * k];
            if (top == Real(0)) continue;
            for (int i = j + 1; i < N; ++i) x[i + N * k] -= top * x[i + N * j];
        }
    }
}

// Inverse from the factors, column by column; each updated element is
// computed in Real and stored as Out before it is used again.
template <typename Real, typename Out, int N>
void invert(const Real *x, const int *swap, Out *out)
{
    int perm[N];
    for (int i = 0; i < N; ++i) perm[i] = i;
    for (int j = 0; j < N; ++j) {
        const int t = perm[j];
        perm[j] = perm[swap[j]];
        perm[swap[j]] = t;
    }
    for (int i = 0; i < N * N; ++i) out[i] = Out(0);
    // Row j of the permuted matrix is row perm[j] of the original, so result
    // column perm[j] solves against the unit vector e_j.
    for (int j = 0; j < N; ++j) {
        Out *col = out + N * perm[j];
        col[j] = Out(1);
        for (int k = j; k < N; ++k) {
            if (col[k] == Out(0)) continue;
            for (int i = k + 1; i < N; ++i) col[i] = Out(Real(col[i]) - Real(col[k]) * x[i + N * k]);
        }
    }
    for (int c = 0; c < N; ++c) {
        Out *col = out + N * c;
        for (int k = N - 1; k >= 0; --k) {
            if (col[k] == Out(0)) continue;
            col[k] = Out(Real(col[k]) / x[k + N * k]);
            for (int i = 0; i < k; ++i) col[i] = Out(Real(col[i]) - Real(col[k]) * x[i + N * k]);
        }
    }
}

// Determinant from the factors: the product of the diagonal, negated once
// for each row exchange.
template <typename Real, int N>
Real determinant(const Real *x, const int *swap)
{
    Real det = x[0];
    for (int j = 1; j < N; ++j) det *= x[j + N * j];
    for (int j = 0; j < N; ++j)
        if (swap[j] != j) det = -det;
    return det;
}

}  // namespace kxmclu

#endif
