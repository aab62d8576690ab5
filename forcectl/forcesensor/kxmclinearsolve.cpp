// Householder least squares with column pivoting (the partial-norm
// downdating scheme of the classic QR routines) and the 6x6 LU inverse.
// Positions passed between these routines are 1-based, as the friction fit
// hands them over; the arrays themselves are ordinary C arrays.

#include "forcectl/forcesensor/kxmclinearsolve.h"

#include <math.h>

namespace {

const double kTinyBeta = 1.0020841800044864e-292;   // 2^-970
const double kTinyRescale = 9.9792015476736e291;    // 2^970
const double kNormScale = 3.312168642111238e-170;   // 2^-563
const double kNormRecompute = 1.4901161193847656e-8; // 2^-26

}  // namespace

// The loop keeps the sum of squares equal to scale^2 * ssq, with scale never below an element
// already seen, so the squared ratios stay at or below 1. For 3, 4: the 3 leaves scale 3 and ssq
// 1, the 4 gives t = 0.75, ssq 1.5625 and scale 4, and 4 * 1.25 = 5. A NaN element carries through
// ssq into the result.
double xnrm2(int dim, int n, const double *x, int ix0)
{
    (void)dim;
    double scale = kNormScale;
    double ssq = 0.0;
    for (int k = ix0; k < ix0 + n; ++k) {
        const double a = fabs(x[k - 1]);
        if (a > scale) {
            const double t = scale / a;
            ssq = 1.0 + ssq * t * t;
            scale = a;
        } else {
            const double t = a / scale;
            ssq += t * t;
        }
    }
    return n < 1 ? 0.0 : scale * sqrt(ssq);
}

double rt_hypotd_snf(double u0, double u1)
{
    double a = fabs(u0);
    double y = fabs(u1);
    if (a < y) {
        a /= y;
        y *= sqrt(a * a + 1.0);
    } else if (a > y) {
        y /= a;
        y = a * sqrt(y * y + 1.0);
    } else if (!isnan(y)) {
        y = a * 1.4142135623730951;  // equal, or a is NaN (then so is y)
    }
    return y;
}

int32_t div_nde_s32_floor(int32_t numerator, int32_t denominator)
{
    if (denominator == 0) return 0;
    // Negation in unsigned arithmetic: the most negative numerator wraps to
    // itself instead of overflowing.
    if (denominator == -1) return (int32_t)(0u - (uint32_t)numerator);
    // C++ division truncates towards zero, so a negative inexact quotient lies one above the
    // floor: -7 / 2 gives -3 and becomes -4, while -6 / 2 stays -3.
    const int32_t q = numerator / denominator;
    const bool signsDiffer = (numerator < 0) != (denominator < 0);
    return (signsDiffer && numerator % denominator != 0) ? q - 1 : q;
}

// With alpha1 = 3 and x = {4}: beta is -5, tau = (-5 - 3) / -5 = 1.6 and x becomes 4 / 8 = 0.5. If
// nothing below alpha1 is nonzero, or n = 1, the result is tau = 0, the identity, and alpha1 and x
// keep their values.
double xzlarfg(int dim, int n, double *alpha1, double *x, int ix0)
{
    if (n <= 0) return 0.0;
    double xnorm = xnrm2(dim, n - 1, x, ix0);
    if (xnorm == 0.0) return 0.0;
    double beta1 = rt_hypotd_snf(*alpha1, xnorm);
    // beta takes the sign opposite to alpha1, so alpha1 - beta1 adds two magnitudes: no digits
    // cancel and the divisor below cannot be zero.
    if (*alpha1 >= 0.0) beta1 = -beta1;
    int passes = 0;
    if (fabs(beta1) < kTinyBeta) {
        // Scale up until beta is representable with full precision; a
        // nonzero beta needs one pass.
        do {
            ++passes;
            for (int k = ix0; k < ix0 + n - 1; ++k) x[k - 1] *= kTinyRescale;
            beta1 *= kTinyRescale;
            *alpha1 *= kTinyRescale;
        } while (fabs(beta1) < kTinyBeta);
        xnorm = xnrm2(dim, n - 1, x, ix0);
        beta1 = rt_hypotd_snf(*alpha1, xnorm);
        if (*alpha1 >= 0.0) beta1 = -beta1;
    }
    const double tau = (beta1 - *alpha1) / beta1;
    const double a = 1.0 / (*alpha1 - beta1);
    for (int k = ix0; k < ix0 + n - 1; ++k) x[k - 1] *= a;
    // Only beta carries the scaling; in tau and the reflector vector it cancels, as both are
    // ratios.
    for (int k = 0; k < passes; ++k) beta1 *= kTinyBeta;
    *alpha1 = beta1;
    return tau;
}

// v is read from C with its first element included, so the caller has to store the leading 1 there
// beforehand. The update takes two passes: work = C' v, then C -= tau * v * work'.
void xzlarf(int dim, int m, int n, int iv0, double tau, double *C, int ic0, double *work)
{
    if (tau == 0.0) return;
    const int ld = dim + 5;
    int lastv = m;
    while (lastv > 0 && C[iv0 + lastv - 2] == 0.0) --lastv;
    // The last column with a nonzero among the first lastv rows.
    int lastc = n;
    for (; lastc > 0; --lastc) {
        const int top = ic0 + (lastc - 1) * ld;
        bool nonzero = false;
        for (int ia = top; ia < top + lastv && !nonzero; ++ia) nonzero = C[ia - 1] != 0.0;
        if (nonzero) break;
    }
    if (lastv == 0 || lastc == 0) return;
    for (int j = 0; j < lastc; ++j) work[j] = 0.0;
    for (int iac = ic0; iac <= ic0 + ld * (lastc - 1); iac += ld) {
        double c = 0.0;
        for (int r = 0; r < lastv; ++r) c += C[iac - 1 + r] * C[iv0 - 1 + r];
        // iac - ic0 is a multiple of ld, so the quotient is the zero-based column: with dim = 3,
        // ld is 8 and an offset of 16 means column 2.
        work[div_nde_s32_floor(iac - ic0, ld)] += c;
    }
    for (int j = 0; j < lastc; ++j) {
        if (work[j] == 0.0) continue;
        const double temp = -tau * work[j];
        const int col = ic0 - 1 + j * ld;
        for (int r = 0; r < lastv; ++r) C[col + r] += C[iv0 - 1 + r] * temp;
    }
}

// Each step picks a pivot column, lets xzlarfg clear it below the diagonal and applies that
// reflector to the columns on its right with xzlarf. Afterwards lhs holds R on and above the
// diagonal and the reflector vectors below it, which is what the last two stages read. dim must
// not be negative, or there are fewer rows than unknowns.
void linearLeastSquares(int dim, double *lhs, double *rhs, double *dx)
{
    const int m = dim + 5;  // rows, and the leading dimension
    double jpvt[5], tau[5], vn1[5], vn2[5], work[5];
    for (int j = 0; j < 5; ++j) {
        jpvt[j] = j + 1;
        tau[j] = 0.0;
        work[j] = 0.0;
        vn1[j] = vn2[j] = xnrm2(dim, m, lhs, j * m + 1);
    }
    for (int i = 0; i < 5; ++i) {
        const int ii = i * m + i;  // A(i, i)
        // The first of equal partial norms stays the pivot.
        int pvt = i;
        for (int k = i + 1; k < 5; ++k) {
            if (vn1[k] > vn1[pvt]) pvt = k;
        }
        if (pvt != i) {
            // Whole columns are swapped, since the rows above i already belong to R and must
            // follow their column.
            for (int r = 0; r < m; ++r) {
                const double t = lhs[pvt * m + r];
                lhs[pvt * m + r] = lhs[i * m + r];
                lhs[i * m + r] = t;
            }
            const double t = jpvt[pvt];
            jpvt[pvt] = jpvt[i];
            jpvt[i] = t;
            vn1[pvt] = vn1[i];
            vn2[pvt] = vn2[i];
        }
        double diag = lhs[ii];
        tau[i] = xzlarfg(dim, m - i, &diag, lhs, ii + 2);
        lhs[ii] = diag;
        if (i < 4) {
            lhs[ii] = 1.0;
            xzlarf(dim, m - i, 4 - i, ii + 1, tau[i], lhs, ii + m + 1, work);
            lhs[ii] = diag;
        }
        for (int j = i + 1; j < 5; ++j) {
            if (vn1[j] == 0.0) continue;
            // Takes the entry that has just become part of R out of the column norm: norm 5 and
            // entry 3 give t = 1 - 0.36 = 0.64 and a new norm 5 * 0.8 = 4.
            double t = fabs(lhs[j * m + i]) / vn1[j];
            t = 1.0 - t * t;
            if (t < 0.0) t = 0.0;
            // vn2 is the norm when it was last summed in full. Once too little of it is left, the
            // subtraction has cancelled most digits, and the norm is summed afresh.
            const double ratio = vn1[j] / vn2[j];
            if (t * ratio * ratio > kNormRecompute) {
                vn1[j] *= sqrt(t);
            } else {
                vn1[j] = xnrm2(dim, m - i - 1, lhs, j * m + i + 2);
                vn2[j] = vn1[j];
            }
        }
    }
    // b := Q' b
    for (int j = 0; j < 5; ++j) {
        if (tau[j] == 0.0) continue;
        // The leading 1 of the reflector is not stored, as the diagonal holds R, so rhs[j] enters
        // separately.
        double w = rhs[j];
        for (int k = j + 1; k < m; ++k) w += lhs[j * m + k] * rhs[k];
        w *= tau[j];
        if (w == 0.0) continue;
        rhs[j] -= w;
        for (int k = j + 1; k < m; ++k) rhs[k] -= lhs[j * m + k] * w;
    }
    // R y = b, no test on the diagonal.
    double y[5];
    for (int j = 0; j < 5; ++j) y[j] = rhs[j];
    for (int j = 4; j >= 0; --j) {
        y[j] /= lhs[j * m + j];
        for (int k = j - 1; k >= 0; --k) y[k] -= y[j] * lhs[j * m + k];
    }
    // jpvt[k] names the original column, counted from 1, that ended at place k: a 3 in jpvt[0]
    // sends y[0] to dx[2].
    for (int k = 0; k < 5; ++k) dx[(int)jpvt[k] - 1] = y[k];
}

void invNxN(const double *x, double *y)
{
    double w[36];
    int8_t ipiv[6];
    for (int i = 0; i < 36; ++i) {
        // y[i] is cleared before x[i] is read, so x and y must be different arrays.
        y[i] = 0.0;
        w[i] = x[i];
    }
    for (int i = 0; i < 6; ++i) ipiv[i] = (int8_t)(i + 1);
    for (int j = 0; j < 5; ++j) {
        // The first of equal magnitudes stays the pivot row.
        int piv = j;
        for (int r = j + 1; r < 6; ++r) {
            if (fabs(w[r + 6 * j]) > fabs(w[piv + 6 * j])) piv = r;
        }
        if (w[piv + 6 * j] != 0.0) {
            if (piv != j) {
                ipiv[j] = (int8_t)(piv + 1);
                // The full row moves, multipliers of earlier steps included, so that L stays
                // consistent with the row order.
                for (int c = 0; c < 6; ++c) {
                    const double t = w[j + 6 * c];
                    w[j + 6 * c] = w[piv + 6 * c];
                    w[piv + 6 * c] = t;
                }
            }
            for (int r = j + 1; r < 6; ++r) w[r + 6 * j] /= w[j + 6 * j];
        }
        for (int c = j + 1; c < 6; ++c) {
            const double u = w[j + 6 * c];
            if (u == 0.0) continue;
            for (int r = j + 1; r < 6; ++r) w[r + 6 * c] -= w[r + 6 * j] * u;
        }
    }
    int8_t p[6];
    for (int i = 0; i < 6; ++i) p[i] = (int8_t)(i + 1);
    for (int k = 0; k < 5; ++k) {
        if (ipiv[k] > k + 1) {
            const int8_t t = p[ipiv[k] - 1];
            p[ipiv[k] - 1] = p[k];
            p[k] = t;
        }
    }
    for (int k = 0; k < 6; ++k) {
        // Row k of the reordered system was row p[k] of x, so its unit entry belongs in column
        // p[k]. If the only exchange is row 1 with row 3, p is 3,2,1,4,5,6 and the first pass
        // fills the third column.
        double *col = y + 6 * (p[k] - 1);
        col[k] = 1.0;
        for (int j = k; j < 6; ++j) {
            if (col[j] == 0.0) continue;
            for (int i = j + 1; i < 6; ++i) col[i] -= col[j] * w[i + 6 * j];
        }
    }
    for (int c = 0; c < 6; ++c) {
        double *col = y + 6 * c;
        for (int k = 5; k >= 0; --k) {
            if (col[k] == 0.0) continue;
            col[k] /= w[k + 6 * k];
            for (int i = 0; i < k; ++i) col[i] -= col[k] * w[i + 6 * k];
        }
    }
}

void inv(const double *x, double *y) { invNxN(x, y); }
