// Clamped quintic B-spline through n samples of one channel, with a given
// slope and zero curvature at both ends. The inverse collocation matrix
// depends on the times only: the caller keeps it, and a cycle redoes only
// the right-hand side, one product and the basis sums.

#include <cmath>
#include <limits>

#include "basetools/tools_log.h"
#include "kxmcbspline.h"

namespace {

// NaN is how this kernel reports failure: a rejected count or matrix fills the results with it,
// and the sums carry it through to the caller, so a result needs a NaN test before use.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// N(j, k) from the two functions of degree k - 1 below it, N(j, k - 1) and
// N(j + 1, k - 1).
double basisStep(int j, int k, double u, const double *V, double lower, double lowerNext)
{
    // A zero span comes from repeated knots. The lower function on that span is itself 0 because
    // its half-open support is empty, so the coefficient 1 adds nothing and only avoids a division
    // by zero.
    const double d1 = V[j + k] - V[j];
    const double d2 = V[j + k + 1] - V[j + 1];
    const double alpha = (d1 == 0.0) ? 1.0 : (u - V[j]) / d1;
    const double beta = (d2 == 0.0) ? 1.0 : (V[j + k + 1] - u) / d2;
    if (std::isnan(alpha) || std::isnan(beta))
        Write_Log(LOG_INFO, "abisnan alpha %lf beta %lf", alpha, beta);
    const double r = alpha * lower + beta * lowerNext;
    if (std::isnan(r))
        Write_Log(LOG_INFO, "getBase isnan u %lf i %d k %d length %lf %lf", u, j - 1, k, d1, d2);
    return r;
}

double basisN(int j, int k, double u, const double *V)
{
    // The span is closed on the left and open on the right. A repeated knot therefore gives 0, and
    // at the very last knot every function is 0, which is why callers evaluate slightly before the
    // end time.
    if (k == 0) return (V[j] <= u && u < V[j + 1]) ? 1.0 : 0.0;
    return basisStep(j, k, u, V, basisN(j, k - 1, u, V), basisN(j + 1, k - 1, u, V));
}

bool countFits(int n)
{
    // The upper bound protects the fixed stack arrays; the lower one keeps a first and a last
    // sample apart.
    if (n >= 2 && n <= BSPLINE_MAX_SAMPLES) return true;
    Write_Log(LOG_ERR, "bspline sample count %d outside 2..%d", n, BSPLINE_MAX_SAMPLES);
    return false;
}

bool squareOf(const dmat *s, int n)
{
    // Only the descriptor is compared: zero-based, n + 4 rows and columns. The contents are not
    // checked, so a matrix inverted for other times passes.
    return s && s->el && s->lb1 == 0 && s->lb2 == 0 && s->ub1 == n + 3 && s->ub2 == n + 3;
}

void fillNaN(double P[2][BSPLINE_MAX_CTRL])
{
    for (int i = 0; i < BSPLINE_MAX_CTRL; ++i) P[0][i] = P[1][i] = kNaN;
}

// Knots: six zeros, the interior sample times, six times the end time.
void buildKnots(int n, const double *f, double *v)
{
    // f[0] is never read: the curve is taken to start at time 0. With n = 4 the 14 knots are
    // v[0..5] = 0, v[6] = f[1], v[7] = f[2] and v[8..13] = f[3], which carry 8 control points.
    for (int i = 0; i < 6; ++i) v[i] = 0.0;
    for (int i = 1; i <= n - 2; ++i) v[5 + i] = f[i];
    for (int i = n + 4; i <= n + 9; ++i) v[i] = f[n - 1];
}

// Boundary rows of the right-hand side, then P = S^-1 c.
int solveControlPoints(const Bsplinep &b, int n, dmat *c, const double *f,
                       double P[2][BSPLINE_MAX_CTRL], const dmat *s, int index)
{
    // The order of these four rows must match rows n to n + 3 of the matrix in bspline_cc: start
    // slope, end slope, start curvature, end curvature. Column 1 belongs to the channel; index
    // picks its direction factors, which scale v1 at the start and v2 at the end.
    c->el[n][0] = 0.0;
    c->el[n][1] = b.v1 * b.signl[index];
    c->el[n + 1][0] = f[n - 1];
    c->el[n + 1][1] = b.v2 * b.sign[index];
    c->el[n + 2][0] = 0.0;
    c->el[n + 2][1] = 0.0;
    c->el[n + 3][0] = f[n - 1];
    c->el[n + 3][1] = 0.0;

    double pSto[BSPLINE_MAX_CTRL][2];
    double *pRows[BSPLINE_MAX_CTRL];
    for (int i = 0; i < n + 4; ++i) pRows[i] = pSto[i];
    const dmat p = {0, n + 3, 0, 1, nullptr, pRows};
    if (matmul(*s, *c, p) != 0) {
        fillNaN(P);
        return -1;
    }
    // The product comes out as one (time, value) pair per row and is turned round here, so that
    // P[1] is a contiguous array that bspline_GetPlace can take directly.
    for (int i = 0; i < n + 4; ++i) {
        P[0][i] = pSto[i][0];
        P[1][i] = pSto[i][1];
    }
    return 0;
}

// Right-hand side on the stack with rows 0..length_t-1 = (t_j, ql_j).
struct Rhs {
    // rows and c.el point into this same object, so a copy would still address the original's
    // storage. Rows from length_t on stay unset until solveControlPoints writes the boundary
    // values.
    double sto[BSPLINE_MAX_CTRL][2];
    double *rows[BSPLINE_MAX_CTRL];
    dmat c;
    Rhs(int length_t, const double *t, const double *ql)
    {
        for (int i = 0; i < BSPLINE_MAX_CTRL; ++i) rows[i] = sto[i];
        c = {0, length_t + 3, 0, 1, nullptr, rows};
        for (int j = 0; j < length_t; ++j) {
            sto[j][0] = t[j];
            sto[j][1] = ql[j];
        }
    }
};

// Value and slope of the fitted spline at n even parameters from eps.
void sample(int n, int length_t, double *q, double *dq, const double P[2][BSPLINE_MAX_CTRL],
            const double *v, double eps, bool floorSpans)
{
    double Q[BSPLINE_MAX_CTRL];
    // The slope of a quintic is a degree 4 spline with one control point fewer, each being 5 times
    // a difference of neighbours over its knot span. It uses the same knots without the first,
    // hence v + 1 in the evaluation below.
    for (int i = 1; i <= length_t + 3; ++i) {
        double d = v[i + 5] - v[i];
        if (floorSpans && std::fabs(d) < 1e-9) {
            Write_Log(LOG_INFO, "v[i+k]-v[i] = %lf", d);
            d = std::copysign(1e-9, d);
        }
        Q[i - 1] = 5.0 * (P[1][i] - P[1][i - 1]) / d;
    }
    const double end = v[length_t + 9];
    double u = eps;
    for (int j = 0; j < n; ++j) {
        // The parameters run from eps to end - eps, so the last one stays inside the final
        // half-open span. With n = 1 the step is never computed, which avoids dividing by zero.
        if (j > 0) u += (end - 2.0 * eps) / (n - 1);
        q[j] = bspline_GetPlace(length_t + 4, u, 5, P[1], v);
        dq[j] = bspline_GetPlace(length_t + 3, u, 4, Q, v + 1);
    }
}

void sampleNaN(int n, double *q, double *dq)
{
    for (int j = 0; j < n; ++j) q[j] = dq[j] = kNaN;
}

}  // namespace

// The index is shifted by one: i = -1 names the first function, whose support starts at V[0].
double BaseFunction(int i, int k, double u, const double *V) { return basisN(i + 1, k, u, V); }

void bspline_BasisRow(int count, int k, double u, const double *V, double *out)
{
    // The recursion of one function reaches each lower function of its
    // support many times over (2^k leaves), and the functions of a row share
    // them: the row is built level by level instead, each function from the
    // two below it by the same products and sums, so every value is the one
    // the recursion gives.
    if (count <= 0) return;
    // Larger requests would overrun the fixed level array, so they take the plain recursion.
    if (k < 0 || k > BSPLINE_MAX_DEGREE || count > BSPLINE_MAX_CTRL) {
        for (int i = 0; i < count; ++i) out[i] = basisN(i, k, u, V);
        return;
    }
    double level[BSPLINE_MAX_CTRL + BSPLINE_MAX_DEGREE];
    // V must hold count + k + 1 knots. For count = 8 and k = 5 this level has 13 entries, and each
    // pass below needs one fewer until 8 are left.
    for (int j = 0; j < count + k; ++j) level[j] = basisN(j, 0, u, V);
    // The update is done in place and depends on j rising: entry j reads the old j and j + 1, and
    // j + 1 is overwritten only afterwards.
    for (int m = 1; m <= k; ++m)
        for (int j = 0; j < count + k - m; ++j) level[j] = basisStep(j, m, u, V, level[j], level[j + 1]);
    for (int i = 0; i < count; ++i) out[i] = level[i];
}

double bspline_GetPlace(int length_P, double u, int k, const double *ctrl, const double *V)
{
    double basis[BSPLINE_MAX_CTRL];
    const bool row = length_P <= BSPLINE_MAX_CTRL;
    if (row) bspline_BasisRow(length_P, k, u, V, basis);
    double sum = 0.0;
    for (int i = 0; i < length_P; ++i) {
        // Control point i goes with function i - 1 in BaseFunction's shifted numbering, which is
        // basis[i] in the row.
        const double m = row ? basis[i] : BaseFunction(i - 1, k, u, V);
        if (std::isnan(ctrl[i]) || std::isnan(m))
            Write_Log(LOG_INFO, "P*m isnan getplace P[1][%d] %lf m %lf", i, ctrl[i], m);
        sum += ctrl[i] * m;
    }
    if (std::isnan(sum)) Write_Log(LOG_INFO, "ssisnan getplace isnan u %lf k %d", u, k);
    return sum;
}

int bspline_cc(const Bsplinep &bsplinep, int k, int n, dmat *c, const double *f,
               double P[2][BSPLINE_MAX_CTRL], double *v, dmat *s, int index)
{
    // The knots and boundary rows below are fixed for degree 5; k only selects the basis in the
    // sample rows, so it has to be 5 for the system to be consistent.
    if (!countFits(n) || !squareOf(s, n)) {
        fillNaN(P);
        return -1;
    }
    buildKnots(n, f, v);
    double **S = s->el;
    for (int j = 0; j < n; ++j) {
        // The end samples move inside the half-open spans.
        double tau = f[j];
        if (j == 0) tau += 1e-8;
        // Without this shift the last sample's row would be all zeros and the matrix could not be
        // inverted.
        if (j == n - 1) tau -= 1e-8;
        bspline_BasisRow(n + 4, k, tau, v, S[j]);
    }
    // s may still hold an earlier inverse, and the boundary rows set only two or three entries
    // each.
    for (int r = n; r < n + 4; ++r)
        for (int i = 0; i < n + 4; ++i) S[r][i] = 0.0;
    // Slope at a clamped end is 5 (P1 - P0) / span. For times 0, 0.001, 0.002, 0.003 the span is
    // 0.001 and the entries are -5000 and 5000.
    S[n][0] = -5.0 / (v[6] - v[1]);
    S[n][1] = 5.0 / (v[6] - v[1]);
    S[n + 1][n + 2] = -5.0 / (v[n + 8] - v[n + 3]);
    S[n + 1][n + 3] = 5.0 / (v[n + 8] - v[n + 3]);
    // Second derivative at the start, from the first three control points. With the same times A =
    // 1e-6 and B = 2e-6, giving 2e7, -3e7 and 1e7; they sum to 0, as a constant curve has no
    // curvature.
    const double A = (v[6] - v[2]) * (v[6] - v[1]);
    const double B = (v[6] - v[2]) * (v[7] - v[2]);
    S[n + 2][0] = 20.0 / A;
    S[n + 2][1] = -20.0 * (1.0 / A + 1.0 / B);
    S[n + 2][2] = 20.0 / B;
    // The mirror image at the end, on the last three control points.
    const double C = (v[n + 7] - v[n + 3]) * (v[n + 7] - v[n + 2]);
    const double D = (v[n + 7] - v[n + 3]) * (v[n + 8] - v[n + 3]);
    S[n + 3][n + 1] = 20.0 / C;
    S[n + 3][n + 2] = -20.0 * (1.0 / C + 1.0 / D);
    S[n + 3][n + 3] = 20.0 / D;
    if (matinvert(*s) != 0) {
        // Repeated times: every later evaluation with this matrix gives NaN.
        Write_Log(LOG_ERR, "bspline collocation matrix of %d samples is singular", n);
        for (int r = 0; r < n + 4; ++r)
            for (int i = 0; i < n + 4; ++i) S[r][i] = kNaN;
    }
    (void)k;
    // From here s holds the inverse. It depends on the times alone, so other channels with the
    // same times can go through bspline_two_cc.
    return solveControlPoints(bsplinep, n, c, f, P, s, index);
}

int bspline_two_cc(const Bsplinep &bsplinep, int k, int n, dmat *c, const double *f,
                   double P[2][BSPLINE_MAX_CTRL], double *v, const dmat *s, int index)
{
    (void)k;
    // f must be the times that s was built from. The knots are rebuilt because the caller needs v
    // to evaluate the curve.
    if (!countFits(n) || !squareOf(s, n)) {
        fillNaN(P);
        return -1;
    }
    buildKnots(n, f, v);
    const int rc = solveControlPoints(bsplinep, n, c, f, P, s, index);
    for (int i = 0; i < n + 4; ++i)
        if (std::isnan(P[0][i]) || std::isnan(P[1][i]))
            Write_Log(LOG_INFO, "2cc P[0][%d] %lf P[1][%d] %lf", i, P[0][i], i, P[1][i]);
    return rc;
}

void bspline_main0(const Bsplinep &bsplinep, int n, int length_t, double *q, double *dq, dmat *s,
                   const double *t, const double *ql, int index)
{
    // The count is tested before Rhs, whose constructor writes length_t rows into fixed arrays.
    if (!countFits(length_t)) return sampleNaN(n, q, dq);
    Rhs rhs(length_t, t, ql);
    double P[2][BSPLINE_MAX_CTRL];
    double v[BSPLINE_MAX_SAMPLES + 10];
    // The return code can be dropped: on -1 the control points are all NaN, and so are the
    // samples.
    bspline_cc(bsplinep, 5, length_t, &rhs.c, t, P, v, s, index);
    sample(n, length_t, q, dq, P, v, 1e-6, true);
}

void bspline_main1(const Bsplinep &bsplinep, int n, int length_t, double *q, double *dq,
                   const dmat *s, const double *t, const double *ql, int index)
{
    if (!countFits(length_t)) return sampleNaN(n, q, dq);
    Rhs rhs(length_t, t, ql);
    double P[2][BSPLINE_MAX_CTRL];
    double v[BSPLINE_MAX_SAMPLES + 10];
    bspline_two_cc(bsplinep, 5, length_t, &rhs.c, t, P, v, s, index);
    sample(n, length_t, q, dq, P, v, 1e-8, false);
}

double bspline_onec_at(const Bsplinep &bsplinep, double u, int length_t, const double *t,
                       const double *ql, const dmat *s, int index)
{
    // u is not clamped. Below 0, or at the end time and beyond, every basis function is 0 and so
    // is the result, instead of the nearest sample.
    if (!countFits(length_t)) return kNaN;
    for (int j = 0; j < length_t; ++j)
        if (std::isnan(t[j]) || std::isnan(ql[j]))
            Write_Log(LOG_INFO, "c.el[%d][0]=%lf  c.el[%d][1]=%lf", j, t[j], j, ql[j]);
    Rhs rhs(length_t, t, ql);
    double P[2][BSPLINE_MAX_CTRL];
    double v[BSPLINE_MAX_SAMPLES + 10];
    bspline_two_cc(bsplinep, 5, length_t, &rhs.c, t, P, v, s, index);
    // Used only in the log lines; u = 0.002 gives 2.
    const int numPoint = static_cast<int>(std::lround(u * 1000.0));
    if (std::isnan(u))
        Write_Log(LOG_INFO, "main1 nump %d uu %lf t %lf length_t %d index %d", numPoint, u,
                  t[length_t - 1], length_t, index);
    double ss = bspline_GetPlace(length_t + 4, u, 5, P[1], v);
    for (int attempt = 1; attempt <= 6 && std::isnan(ss); ++attempt) {
        Write_Log(LOG_INFO, "re-calc ss %d times numP %d", attempt, numPoint);
        ss = bspline_GetPlace(length_t + 4, u, 5, P[1], v);
    }
    if (std::isnan(ss)) {
        Write_Log(LOG_INFO, "ss isnan nump %d uu %lf k %d length_t %d index %d", numPoint, u, 5,
                  length_t, index);
        for (int j = 0; j < length_t + 4; ++j)
            Write_Log(LOG_INFO, "c.el[%d][0]=%lf  c.el[%d][1]=%lf", j, rhs.sto[j][0], j,
                      rhs.sto[j][1]);
        for (int i = 0; i < length_t + 4; ++i)
            Write_Log(LOG_INFO, "P[0][%d]=%lf P[1][%d]=%lf", i, P[0][i], i, P[1][i]);
        for (int i = 0; i < length_t + 10; ++i) Write_Log(LOG_INFO, "v[%d]=%lf", i, v[i]);
    }
    return ss;
}

double bspline_onec_main1(const Bsplinep &bsplinep, int numPoint, int length_t, const double *t,
                          const double *ql, const dmat *s, int index)
{
    return bspline_onec_at(bsplinep, numPoint * 0.001, length_t, t, ql, s, index);
}

double bspline_onec_main0(const Bsplinep &bsplinep, int numPoint, int length_t, const double *t,
                          const double *ql, dmat *s, int index)
{
    if (!countFits(length_t)) return kNaN;
    Rhs rhs(length_t, t, ql);
    double P[2][BSPLINE_MAX_CTRL];
    double v[BSPLINE_MAX_SAMPLES + 10];
    bspline_cc(bsplinep, 5, length_t, &rhs.c, t, P, v, s, index);
    double u = numPoint * 0.001 + 1e-9;
    // From the last whole millisecond on, the nudge goes backwards. With an end time of 0.0205,
    // cycle 19 is read at 0.019 + 1e-9 and cycle 20 at 0.02 - 1e-9.
    if (numPoint >= std::floor(t[length_t - 1] / 0.001)) u = numPoint * 0.001 - 1e-9;
    return bspline_GetPlace(length_t + 4, u, 5, P[1], v);
}
