// Joint-space quintic B-spline through a loaded point set: the points are
// timed segment by segment from their Cartesian distances, each joint gets
// its own control points over one shared knot vector, and playback advances
// the spline parameter once per cycle (on joint 0) for all joints.
//
// Blend mode 0 makes the curve meet every point at its time: the collocation
// system is banded (five basis functions a row), so it is solved by banded
// elimination in static storage, in time proportional to the points.
//
// A speed change clears and re-fits a running set within one motion cycle,
// so neither does work it can avoid: clearing leaves the arrays to the next
// build, which zeroes only the entries it does not write itself, and the
// segment lengths (the corner correction costs most of a fit) are taken over
// from the previous timing when the points are that set's points less the
// first few.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "basetools/tools_log.h"
#include "kxmcbspline.h"

Motion_GLOBAL_PARAM mgp;

namespace {

const int kDegree = 5;
enum { kMaxDof = 6, kMaxRows = MaxJSplinePoints + 4, kBandWidth = 7 };

// What the block holds beyond its published fields.
int splineMode = 0;
int ctrlCount = 0;  // control points per joint; 0 while nothing is built
// Segment whose six control points carry the stored parameter: a skipped
// zero-length segment keeps the parameter, and so keeps its window.
int uuWindow = 0;
// Entries of the arrays of mgp: beyond writtenEntries all are zero; below
// staleEntries they still hold an earlier build's values although the block
// has been cleared since, and are zeroed before anything reads them.
int writtenEntries = 0;
int staleEntries = 0;

// Lengths of the segments of the last timing, with the positions they came
// from; point i of the last set is entry first + i.
struct TimedSegments {
    float pos[MaxJSplinePoints][3];
    double raw[MaxJSplinePoints];    // distance to the point before
    double timed[MaxJSplinePoints];  // with the corner correction (from point 2 on)
    int first;
    int count;
};
TimedSegments segments;

// Banded system: row r keeps columns r-2 .. r+4 (two below, two above and
// two of fill-in from the row exchanges).
double band[kMaxRows][kBandWidth];
double rhs[kMaxRows][kMaxDof];

inline double &entry(int r, int c) { return band[r][c - r + 2]; }

void zeroStale(double *a, int from)
{
    if (from < staleEntries)
        std::memset(a + from, 0, sizeof(double) * static_cast<size_t>(staleEntries - from));
}

// Zeroes the stale entries a build does not write: entries from keepJoint of
// the joint values, keepTime of the times, keepKnot of the knots and
// keepCtrl of the control points (of the dof joints; the others wholly).
void settleStale(int dof, int keepJoint, int keepTime, int keepKnot, int keepCtrl)
{
    if (staleEntries == 0) return;
    for (int d = 0; d < kMaxDof; ++d) {
        zeroStale(mgp.NSD.data[d], d < dof ? keepJoint : 0);
        zeroStale(mgp.NSCP[d].P, d < dof ? keepCtrl : 0);
    }
    zeroStale(mgp.NSCP1.tm, keepTime);
    zeroStale(mgp.NSCP1.V, keepKnot);
    // Stale entries are those of writtenEntries: what is left below the
    // keeps is about to be overwritten.
    writtenEntries = std::max(std::max(keepJoint, keepTime), std::max(keepKnot, keepCtrl));
    staleEntries = 0;
}

// Before the arrays are read outside a build.
void settleAll() { settleStale(0, 0, 0, 0, 0); }

// Bit for bit, so that a NaN matches itself and nothing else does.
bool samePosition(const NSPLINEPOS &p, const float *q)
{
    uint32_t a[3], b[3];
    std::memcpy(&a[0], &p.a1, 4), std::memcpy(&a[1], &p.a2, 4), std::memcpy(&a[2], &p.a3, 4);
    std::memcpy(b, q, sizeof(b));
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// Joint values widened to double, one array per joint. True when the points
// are the last num of the previously timed set (compared in the same pass).
bool loadJoints(int num, int dof, const NSPLINEPOS *data)
{
    double *const out[kMaxDof] = {mgp.NSD.data[0], mgp.NSD.data[1], mgp.NSD.data[2],
                                  mgp.NSD.data[3], mgp.NSD.data[4], mgp.NSD.data[5]};
    const int drop = segments.count - num;
    bool timed = segments.count >= 2 && drop >= 0;
    const float(*pos)[3] = segments.pos + segments.first + (timed ? drop : 0);
    for (int i = 0; i < num; ++i) {
        const NSPLINEPOS &p = data[i];
        const float j[kMaxDof] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6};
        for (int d = 0; d < dof; ++d) out[d][i] = j[d];
        timed = timed && samePosition(p, pos[i]);
    }
    return timed;
}

// A curve that stays at the first point, with nothing to play.
void stillCurve(int dof)
{
    NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    for (int d = 0; d < dof; ++d) mgp.NSCP[d].P[0] = mgp.NSD.data[d][0];
    p.T = 0.0;
    p.total_ctrlpoints = 1;
    p.currentVector = 0;
    p.uu = 0.0;
    ctrlCount = 1;
}

// Lengths of the segments between the positions (a1, a2, a3), the corner
// correction applied from the second segment on.
void measureSegments(int num, const NSPLINEPOS *data)
{
    segments.first = 0;
    segments.count = num;
    segments.raw[0] = segments.timed[0] = 0.0;
    double prev = 0.0;
    for (int i = 0; i < num; ++i) {
        segments.pos[i][0] = data[i].a1, segments.pos[i][1] = data[i].a2, segments.pos[i][2] = data[i].a3;
        if (i == 0) continue;
        const float dx = data[i].a1 - data[i - 1].a1;
        const float dy = data[i].a2 - data[i - 1].a2;
        const float dz = data[i].a3 - data[i - 1].a3;
        double dist = std::sqrt(double(dx) * dx + double(dy) * dy + double(dz) * dz);
        const double raw = dist;
        if (i > 1) {
            if (dist < 0.2 * prev) dist = 0.2 * prev;
            // A segment much shorter or longer than the one before gets more time.
            const double rk = std::fabs(dist - prev) / std::pow(dist + 1.0, 1.5);
            dist = dist + std::atan(rk) * dist;
        }
        prev = raw;
        segments.raw[i] = raw;
        segments.timed[i] = dist;
    }
}

// Point times; timedBefore: the lengths of the previous timing hold.
void timePoints(int num, int dof, NEW_SPLINE_PARAM *NSP, const NSPLINEPOS *data, double vsum,
                bool timedBefore)
{
    for (int d = 0; d < dof; ++d) NSP[d].dof = d;
    if (timedBefore)
        segments.first += segments.count - num, segments.count = num;
    else
        measureSegments(num, data);
    const double *raw = segments.raw + segments.first;
    const double *timed = segments.timed + segments.first;
    double *tm = mgp.NSCP1.tm;
    tm[0] = 0.0;
    double t = 0.0;
    for (int i = 1; i < num; ++i) {
        // The first segment of a set has no predecessor to correct against.
        const double dist = (i == 1) ? raw[1] : timed[i];
        if (i > 1 && raw[i] < 0.2 * raw[i - 1])
            Write_Log(LOG_DEBUG, "sharp corner %lf %lf", raw[i], raw[i - 1]);
        const double dt = 1.2 * dist / vsum;
        // Whole milliseconds; a time already whole within rounding stays.
        t = t + std::ceil(dt * 1000.0 - 1e-9) * 0.001;
        tm[i] = t;
    }
}

// Knots of the collocation: six zeros, the inner point times, six times T.
void createNBVvector(int k, int n)
{
    double *V = mgp.NSCP1.V;
    const double *tm = mgp.NSCP1.tm;
    for (int i = 0; i <= k; ++i) V[i] = 0.0;
    for (int i = 1; i <= n - 1; ++i) V[k + i] = tm[i];
    for (int i = n + 4; i <= n + 9; ++i) V[i] = mgp.NSCP1.T;
}

// Span m (k <= m < nctrl) with V[m] <= u < V[m + 1], searched from a guess:
// point i normally lies at the start of span i + 5.
int findSpan(int k, int nctrl, double u, const double *V, int guess)
{
    int m = (guess < k) ? k : (guess > nctrl - 1 ? nctrl - 1 : guess);
    while (m < nctrl - 1 && V[m + 1] <= u) ++m;
    while (m > k && V[m] > u) --m;
    return m;
}

// The basis triangle from the distances of u to the knots: left[j] =
// u - V[m + 1 - j], right[j] = V[m + j] - u (j = 1 .. 5).
void basisOfDistances(const double left[kDegree + 1], const double right[kDegree + 1],
                      double N[kDegree + 1])
{
    N[0] = 1.0;
    for (int j = 1; j <= kDegree; ++j) {
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double den = right[r + 1] + left[j - r];
            const double tmp = (den == 0.0) ? 0.0 : N[r] / den;
            N[r] = saved + right[r + 1] * tmp;
            saved = left[j - r] * tmp;
        }
        N[j] = saved;
    }
}

void knotDistances(int m, double u, const double *V, double left[kDegree + 1],
                   double right[kDegree + 1])
{
    left[0] = right[0] = 0.0;
    #pragma GCC unroll 5
    for (int j = 1; j <= kDegree; ++j) {
        left[j] = u - V[m + 1 - j];
        right[j] = V[m + j] - u;
    }
}

// The six basis functions N[r] = N(m - 5 + r) that are not zero at u.
void nonzeroBasis(int m, double u, const double *V, double N[kDegree + 1])
{
    double left[kDegree + 1], right[kDegree + 1];
    knotDistances(m, u, V, left, right);
    basisOfDistances(left, right, N);
}

// Row r of the band system with its right-hand sides, scaled to a largest
// entry of 1. The system's rows: start slope, start curvature, the points,
// end curvature, end slope. Evenly timed points give point rows whose knot
// distances repeat exactly, and so the same scaled row: the last one is kept
// and taken over when its distances, and so its values, are the same.
enum { kWindow = 2 * kDegree };
struct PointRowCache {
    int offset;                // span less point index; -1 while none is kept
    double distances[kWindow];  // V[m - 4 + t] - u
    double row[kBandWidth];
    double inv;
    bool taken;  // the last row built was the kept one
};

bool scaleRow(double row[kBandWidth], double *inv)
{
    double scale = 0.0;
    for (int c = 0; c < kBandWidth; ++c) scale = (std::fabs(row[c]) > scale) ? std::fabs(row[c]) : scale;
    if (!(scale > 0.0) || !std::isfinite(scale)) return false;
    *inv = 1.0 / scale;
    for (int c = 0; c < kBandWidth; ++c) row[c] *= *inv;
    return true;
}

// The right-hand sides of row r: the joint values of point i (none on a
// boundary row, i < 0), scaled. All six columns are carried, those of absent
// joints as zeros, so that each step works on whole rows.
void rowValues(int r, int i, int dof, double inv)
{
    if (i < 0) {
        for (int d = 0; d < kMaxDof; ++d) rhs[r][d] = 0.0;
        return;
    }
    if (dof == kMaxDof) {
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) rhs[r][d] = mgp.NSD.data[d][i] * inv;
        return;
    }
    for (int d = 0; d < kMaxDof; ++d) rhs[r][d] = (d < dof) ? mgp.NSD.data[d][i] * inv : 0.0;
}

bool buildPointRow(int r, int k, int n, int dof, PointRowCache &cache)
{
    const double *V = mgp.NSCP1.V;
    double *row = band[r];
    const int i = r - 2;
    double u = mgp.NSCP1.tm[i];
    if (i == 0) u += 1e-5;
    if (i == n - 1) u -= 1e-5;
    const int m = findSpan(k, n + 4, u, V, i + k);
    // The knots V[m - 4] .. V[m + 5] as seen from u; a - b is -(b - a) exactly,
    // so these are the distances of the basis triangle up to their sign.
    const double *knots = V + (m - 4);
    double distances[kWindow];
    #pragma GCC unroll 10
    for (int t = 0; t < kWindow; ++t) distances[t] = knots[t] - u;
    bool same = cache.offset == m - i;
    #pragma GCC unroll 10
    for (int t = 0; t < kWindow; ++t) same &= distances[t] == cache.distances[t];
    cache.taken = same;
    if (same) {
        #pragma GCC unroll 7
        for (int c = 0; c < kBandWidth; ++c) row[c] = cache.row[c];
    } else {
        double left[kDegree + 1] = {0.0}, right[kDegree + 1] = {0.0};
        for (int j = 1; j <= kDegree; ++j) {
            left[j] = -distances[kDegree - j];
            right[j] = distances[kDegree - 1 + j];
        }
        double N[kDegree + 1];
        basisOfDistances(left, right, N);
        for (int c = 0; c < kBandWidth; ++c) row[c] = 0.0;
        for (int q = 0; q <= kDegree; ++q) {
            const int col = m - kDegree + q;
            if (col >= i && col <= i + 4) entry(r, col) = N[q];
        }
        if (!scaleRow(row, &cache.inv)) return false;
        cache.offset = m - i;
        std::memcpy(cache.distances, distances, sizeof distances);
        for (int c = 0; c < kBandWidth; ++c) cache.row[c] = row[c];
    }
    rowValues(r, i, dof, cache.inv);
    return true;
}

bool buildBoundaryRow(int r, int n, int dof)
{
    const double *V = mgp.NSCP1.V;
    double *row = band[r];
    for (int c = 0; c < kBandWidth; ++c) row[c] = 0.0;
    if (r == 0) {
        entry(0, 0) = -5.0 / (V[6] - V[1]);
        entry(0, 1) = 5.0 / (V[6] - V[1]);
    } else if (r == 1) {
        const double A = (V[6] - V[2]) * (V[6] - V[1]);
        const double B = (V[6] - V[2]) * (V[7] - V[2]);
        entry(1, 0) = 20.0 / A;
        entry(1, 1) = -20.0 * (1.0 / A + 1.0 / B);
        entry(1, 2) = 20.0 / B;
    } else if (r == n + 2) {
        const double C = (V[n + 7] - V[n + 3]) * (V[n + 7] - V[n + 2]);
        const double D = (V[n + 7] - V[n + 3]) * (V[n + 8] - V[n + 3]);
        entry(n + 2, n + 1) = 20.0 / C;
        entry(n + 2, n + 2) = -20.0 * (1.0 / C + 1.0 / D);
        entry(n + 2, n + 3) = 20.0 / D;
    } else {
        entry(n + 3, n + 2) = -5.0 / (V[n + 8] - V[n + 3]);
        entry(n + 3, n + 3) = 5.0 / (V[n + 8] - V[n + 3]);
    }
    double inv = 0.0;
    if (!scaleRow(row, &inv)) return false;
    rowValues(r, -1, dof, inv);
    return true;
}

// What a step with two rows below did: its pivot choice and factors, the
// pivot row it left and the windows it left the next step.
struct StepRecord {
    int pivot;  // rows below s of the row taken as pivot
    double invPivot;
    double factor[3];  // of rows s + 1 and s + 2
    double pivotRow[5];
    double next[2][5];  // rows s + 1 and s + 2 from the next step's columns on
};

// One step of the elimination: column s of the rows below s cleared with
// the row of the largest entry there as pivot. below (rows taking part less
// one) is a constant, so that each case is compiled with fixed offsets.
template <int below>
bool eliminationStep(int s, StepRecord *record = nullptr)
{
    // Columns s .. s + 4 of the rows that take part, win[q] of row s + q.
    // Columns past the last are zero in every row and stay so, so the
    // window is five wide to the end. The pivot is chosen on scalars: an
    // index into the window kept it in memory. Rows past the last pivot are
    // not formed: the last steps have none below them.
    double *const win[3] = {band[s] + 2, below >= 1 ? band[s + 1] + 1 : nullptr,
                            below >= 2 ? band[s + 2] : nullptr};
    int p = 0;
    double largest = std::fabs(win[0][0]);
    if (below >= 1 && std::fabs(win[1][0]) > largest) p = 1, largest = std::fabs(win[1][0]);
    if (below >= 2 && std::fabs(win[2][0]) > largest) p = 2, largest = std::fabs(win[2][0]);
    if (!(largest > 1e-13)) return false;
    if (p != 0) {
        double *const other = (p == 1) ? win[1] : win[2];
        #pragma GCC unroll 6
        for (int c = 0; c < 5; ++c) std::swap(win[0][c], other[c]);
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) std::swap(rhs[s][d], rhs[s + p][d]);
    }
    const double invPivot = 1.0 / win[0][0];
    double pivotRow[5], pivotRhs[kMaxDof];
    #pragma GCC unroll 6
    for (int c = 0; c < 5; ++c) pivotRow[c] = win[0][c];
    #pragma GCC unroll 6
    for (int d = 0; d < kMaxDof; ++d) pivotRhs[d] = rhs[s][d];
    #pragma GCC unroll 2
    for (int q = 1; q <= below; ++q) {
        const double l = win[q][0] * invPivot;
        if (record) record->factor[q] = l;
        if (l == 0.0) continue;
        // Column s of the row is left as it is: no later step nor the back
        // substitution reads it.
        double w[5], v[kMaxDof];
        #pragma GCC unroll 4
        for (int c = 1; c < 5; ++c) w[c] = win[q][c] - l * pivotRow[c];
        #pragma GCC unroll 4
        for (int c = 1; c < 5; ++c) win[q][c] = w[c];
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) v[d] = rhs[s + q][d] - l * pivotRhs[d];
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) rhs[s + q][d] = v[d];
    }
    // The pivot row is kept divided by its pivot: the back substitution
    // then waits on the row solved before it for one product and one
    // difference, with no division.
    #pragma GCC unroll 4
    for (int c = 1; c < 5; ++c) win[0][c] = pivotRow[c] * invPivot;
    #pragma GCC unroll 6
    for (int d = 0; d < kMaxDof; ++d) rhs[s][d] = pivotRhs[d] * invPivot;
    if (below == 2 && record) {
        record->pivot = p;
        record->invPivot = invPivot;
        std::memcpy(record->pivotRow, win[0], sizeof record->pivotRow);
        std::memcpy(record->next[0], band[s + 1] + 2, sizeof record->next[0]);
        std::memcpy(record->next[1], band[s + 2] + 1, sizeof record->next[1]);
    }
    return true;
}

// Step s as the recorded one, whose rows it meets bit for bit: only the
// right-hand sides are worked, with the same operations.
void repeatStep(int s, const StepRecord &record)
{
    if (record.pivot != 0) {
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) std::swap(rhs[s][d], rhs[s + record.pivot][d]);
    }
    double pivotRhs[kMaxDof];
    #pragma GCC unroll 6
    for (int d = 0; d < kMaxDof; ++d) pivotRhs[d] = rhs[s][d];
    #pragma GCC unroll 2
    for (int q = 1; q <= 2; ++q) {
        const double l = record.factor[q];
        if (l == 0.0) continue;
        double v[kMaxDof];
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) v[d] = rhs[s + q][d] - l * pivotRhs[d];
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) rhs[s + q][d] = v[d];
    }
    #pragma GCC unroll 6
    for (int d = 0; d < kMaxDof; ++d) rhs[s][d] = pivotRhs[d] * record.invPivot;
    // The band as the step would leave it, so that a step that is not a
    // repeat can follow.
    std::memcpy(band[s] + 2, record.pivotRow, sizeof record.pivotRow);
    std::memcpy(band[s + 1] + 2, record.next[0], sizeof record.next[0]);
    std::memcpy(band[s + 2] + 1, record.next[1], sizeof record.next[1]);
}

// Control points of every joint: the band system with the joint values on
// the point rows and zero slope and curvature at both ends, built row by
// row just ahead of the elimination that first needs the row, pivots chosen
// within the band. -1 when the system is singular.
//
// Evenly timed points repeat their point row, and the elimination of such
// rows soon leaves the next step the very rows it met itself: from there on
// every step repeats the last one on the band until a point row differs, so
// only its right-hand sides are worked, as the full step would.
int bspline_new_cc(int k, int n, int dof)
{
    const int rows = n + 4;
    PointRowCache cache;
    cache.offset = -1;
    cache.taken = false;
    StepRecord record;
    bool repeating = false;  // the last step left the rows it met
    for (int r = 0; r < 2; ++r)
        if (!buildBoundaryRow(r, n, dof)) return -1;
    for (int s = 0; s < n; ++s) {
        if (!buildPointRow(s + 2, k, n, dof, cache)) return -1;
        if (repeating && cache.taken) {
            repeatStep(s, record);
            continue;
        }
        double met[2][5];
        std::memcpy(met[0], band[s] + 2, sizeof met[0]);
        std::memcpy(met[1], band[s + 1] + 1, sizeof met[1]);
        if (!eliminationStep<2>(s, &record)) return -1;
        repeating = std::memcmp(met, record.next, sizeof met) == 0;
    }
    for (int s = n; s < n + 2; ++s)
        if (!buildBoundaryRow(s + 2, n, dof) || !eliminationStep<2>(s)) return -1;
    if (!eliminationStep<1>(n + 2) || !eliminationStep<0>(n + 3)) return -1;
    // Back substitution straight into the control points; row r holds
    // columns r + 1 .. r + 4 from its fourth entry on, divided by its pivot,
    // and the row solved last enters last. Each row takes the row after it
    // with some factor, and a value that is not finite stays so through a
    // product (0 times infinity is not a number) and a difference: the first
    // row is finite just when all are, so that is the one test.
    // The row solved last is carried, not read back: each row waits on it.
    double last[kMaxDof] = {0.0};
    for (int r = rows - 1; r >= 0; --r) {
        const double *e = band[r] + 2;
        double *x = rhs[r];
        double v[kMaxDof];
        if (r + 4 < rows) {
            const double *y2 = rhs[r + 2], *y3 = rhs[r + 3], *y4 = rhs[r + 4];
            #pragma GCC unroll 6
            for (int d = 0; d < kMaxDof; ++d)
                v[d] = (((x[d] - e[4] * y4[d]) - e[3] * y3[d]) - e[2] * y2[d]) - e[1] * last[d];
        } else {
            for (int d = 0; d < kMaxDof; ++d) {
                v[d] = x[d];
                for (int c = rows - 1 - r; c >= 1; --c) v[d] -= e[c] * rhs[r + c][d];
            }
        }
        #pragma GCC unroll 6
        for (int d = 0; d < kMaxDof; ++d) x[d] = v[d], last[d] = v[d];
        if (dof == kMaxDof) {
            #pragma GCC unroll 6
            for (int d = 0; d < kMaxDof; ++d) mgp.NSCP[d].P[r] = v[d];
        } else {
            for (int d = 0; d < dof; ++d) mgp.NSCP[d].P[r] = v[d];
        }
    }
    for (int d = 0; d < dof; ++d)
        if (!std::isfinite(rhs[0][d])) return -1;
    return 0;
}

// The points themselves as control points, the ends repeated.
void controlPointsOfPoints(int num, int dof)
{
    double *V = mgp.NSCP1.V;
    const double T = mgp.NSCP1.T;
    for (int i = 0; i <= kDegree; ++i) V[i] = 0.0;
    for (int j = 1; j <= num - 1; ++j) V[kDegree + j] = j * T / (num - 1);
    for (int i = num + 4; i <= num + 9; ++i) V[i] = T;
    for (int d = 0; d < dof; ++d) {
        double *P = mgp.NSCP[d].P;
        const double *q = mgp.NSD.data[d];
        for (int i = 0; i < 3; ++i) P[i] = q[0];
        for (int i = 0; i < num; ++i) P[3 + i] = q[i];
        for (int i = num + 3; i <= num + 5; ++i) P[i] = q[num - 1];
    }
}

int segmentCycles(int cv)
{
    const double *tm = mgp.NSCP1.tm;
    return static_cast<int>(std::lround((tm[cv + 1] - tm[cv]) * 1000.0));
}

bool usedUp()
{
    const NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    return p.currentVector >= p.total_ctrlpoints - 1 || segmentCycles(p.currentVector) < 0;
}

// One cycle on: the parameter of this cycle, or the next segment.
void advance()
{
    NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    const double du = p.T / (p.total_ctrlpoints - 1);
    for (int round = 0; round < 20 && !usedUp(); ++round) {
        const int cv = p.currentVector;
        const int count = segmentCycles(cv);
        if (count > 0 && count > p.currentIndex) {
            p.uu = (splineMode == 0) ? p.tm[cv] + p.currentIndex * 0.001
                                     : p.currentIndex * (du / count) + cv * du;
            p.currentIndex += 1;
            uuWindow = cv;
            return;
        }
        p.currentVector += 1;
        p.currentIndex = 0;
        if (count == 0) return;  // a zero-length segment, skipped in place
    }
}

}  // namespace

int kxmcinitNewBsplineParam(void)
{
    NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    p.T = 0.0;
    p.total_ctrlpoints = p.currentIndex = p.currentVector = 0;
    p.uu = 0.0;
    staleEntries = writtenEntries;
    splineMode = 0;
    ctrlCount = 0;
    uuWindow = 0;
    return 0;
}

int kxmcComNewBsplineParam(int mode, int num, int dof, NEW_SPLINE_PARAM *NSP, NSPLINEPOS *data)
{
    if (num < 1 || num > MaxJSplinePoints || dof < 1 || dof > kMaxDof) {
        Write_Log(LOG_ERR, "joint spline of %d points and %d joints refused", num, dof);
        return -1;
    }
    NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    double vsum = 0.0;
    for (int d = 0; d < dof; ++d) vsum += NSP[d].vmax / 6.0 + NSP[d].vmax / 6.0;
    const bool fits = num >= 2 && vsum > 0.0;
    // What every path below writes: the joint values and times of the
    // points, the knots of a timed set, the control points of a fit (a
    // failed fit of mode 0 keeps the first alone and zeroes the others).
    const int fitCtrl = (mode != 0) ? num + 6 : num + 4;
    settleStale(dof, num, num, fits ? num + 10 : 0, fits ? fitCtrl : 1);
    writtenEntries = std::max(writtenEntries, num + 10);
    const bool timedBefore = loadJoints(num, dof, data);
    splineMode = mode;
    if (!fits) {
        Write_Log(LOG_ERR, "joint spline of %d points at speed %lf held at its first point", num,
                  vsum);
        std::memset(p.tm, 0, sizeof(double) * static_cast<size_t>(num));
        stillCurve(dof);
        return -1;
    }

    timePoints(num, dof, NSP, data, vsum, timedBefore);
    p.T = p.tm[num - 1];
    p.total_ctrlpoints = num;
    p.currentVector = 0;
    p.uu = 0.0;
    uuWindow = 0;
    Write_Log(LOG_DEBUG, "total time:%lfs vmax:%lfmm/s", p.T, vsum);

    if (mode != 0) {
        controlPointsOfPoints(num, dof);
        ctrlCount = num + 6;
        return 0;
    }
    createNBVvector(kDegree, num);
    if (!(p.T > 0.0) || bspline_new_cc(kDegree, num, dof) != 0) {
        Write_Log(LOG_ERR, "joint spline of %d points: singular fit, held at its first point",
                  num);
        for (int d = 0; d < dof; ++d)
            std::memset(mgp.NSCP[d].P + 1, 0, sizeof(double) * static_cast<size_t>(fitCtrl - 1));
        stillCurve(dof);
        return -1;
    }
    ctrlCount = num + 4;
    return 0;
}

int kxmcNewBsplinemotion(NEW_SPLINE_PARAM *NSP, JMC_TIMES *tTraj)
{
    tTraj->tCrs = mgp.NSCP1.T;
    NSP->vindex = 0;
    return 0;
}

int kxmcNewBsplinemotionacc(NEW_SPLINE_PARAM *NSP, unsigned long numPoint, double *jnt)
{
    (void)numPoint;
    NEW_SPLINE_CONTROL_PARAM1 &p = mgp.NSCP1;
    if (ctrlCount < 1 || p.total_ctrlpoints < 1) return -1;
    const int dof = NSP->dof;
    if (dof < 0 || dof >= kMaxDof) return -1;
    if (dof == 0 && !usedUp()) advance();
    if (usedUp()) {
        Write_Log(LOG_DEBUG, "vector series already end");
        *jnt = mgp.NSCP[dof].P[ctrlCount - 1];
        return -1;
    }
    NSP->vindex = p.currentIndex;
    *jnt = bspline_GetnewPlace(p.uu, kDegree, dof, uuWindow);
    if (std::isnan(*jnt)) Write_Log(LOG_INFO, "joint angle isnan");
    return 0;
}

double BaseNewFunction(int i, int k, double u)
{
    settleAll();
    const double *V = mgp.NSCP1.V;
    if (k == 0) return (V[i + 1] <= u && u < V[i + 2]) ? 1.0 : 0.0;
    double l1 = V[i + k + 1] - V[i + 1];
    double l2 = V[i + k + 2] - V[i + 2];
    if (l1 == 0.0) l1 = 1.0;
    if (l2 == 0.0) l2 = 1.0;
    return (u - V[i + 1]) / l1 * BaseNewFunction(i, k - 1, u) +
           (V[i + k + 2] - u) / l2 * BaseNewFunction(i + 1, k - 1, u);
}

double bspline_GetnewPlace(double u, int k, int dof, int vindex)
{
    settleAll();
    const double *P = mgp.NSCP[dof].P;
    const double *V = mgp.NSCP1.V;
    const bool nearEnd = u > mgp.NSCP1.T - 0.005;
    // The basis functions of the window from the one knot span that holds u,
    // in one triangular pass: the recursion of BaseNewFunction gives the same
    // values but costs some sixty calls a function, six times per joint.
    double basis[kDegree + 1] = {0.0};
    int span = -1;
    if (k == kDegree) {
        for (int m = vindex; m <= vindex + 2 * k; ++m)
            if (V[m] <= u && u < V[m + 1]) {
                span = m;
                break;
            }
        if (span >= 0) nonzeroBasis(span, u, V, basis);
    }
    double sum = 0.0;
    for (int j = vindex; j <= vindex + k; ++j) {
        double N = 0.0;
        if (k != kDegree)
            N = BaseNewFunction(j - 1, k, u);
        else if (span >= 0 && j >= span - k && j <= span)
            N = basis[j - (span - k)];
        if (nearEnd) Write_Log(LOG_DEBUG, "ctrl_point%d %d\t%lf\tNik %lf", j, dof, P[j], N);
        sum += P[j] * N;
    }
    return sum;
}

int ComNewBsplineSingletime(int dof, int num, NEW_SPLINE_PARAM NSP, double *tm)
{
    settleAll();
    const double *q = mgp.NSD.data[dof];
    *tm = 0.0;
    for (int i = 1; i < num; ++i) *tm += 1.1 * std::fabs(q[i] - q[i - 1]) / NSP.vmax;
    return 0;
}

int compareNBtime(int dof, int num, double *tm)
{
    settleAll();
    writtenEntries = std::max(writtenEntries, std::min(num, static_cast<int>(MaxSplineNum)));
    double total = 0.0;
    for (int d = 0; d < dof; ++d) total = std::fmax(total, tm[d]);
    for (int i = 0; i < num; ++i) mgp.NSCP1.tm[i] = (num > 1) ? total * i / (num - 1) : 0.0;
    return 0;
}
