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

// The six basis functions N[r] = N(m - 5 + r) that are not zero at u.
void nonzeroBasis(int m, double u, const double *V, double N[kDegree + 1])
{
    double left[kDegree + 1], right[kDegree + 1];
    N[0] = 1.0;
    for (int j = 1; j <= kDegree; ++j) {
        left[j] = u - V[m + 1 - j];
        right[j] = V[m + j] - u;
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

// The collocation matrix in band form, boundary rows moved to the ends:
// start slope, start curvature, point rows, end curvature, end slope.
void createNBsMatrix(int k, int n)
{
    const double *V = mgp.NSCP1.V;
    const double *tm = mgp.NSCP1.tm;
    const int rows = n + 4;
    std::memset(band, 0, sizeof(band[0]) * rows);
    entry(0, 0) = -5.0 / (V[6] - V[1]);
    entry(0, 1) = 5.0 / (V[6] - V[1]);
    const double A = (V[6] - V[2]) * (V[6] - V[1]);
    const double B = (V[6] - V[2]) * (V[7] - V[2]);
    entry(1, 0) = 20.0 / A;
    entry(1, 1) = -20.0 * (1.0 / A + 1.0 / B);
    entry(1, 2) = 20.0 / B;
    for (int i = 0; i < n; ++i) {
        double u = tm[i];
        if (i == 0) u += 1e-5;
        if (i == n - 1) u -= 1e-5;
        const int m = findSpan(k, rows, u, V, i + k);
        double N[kDegree + 1];
        nonzeroBasis(m, u, V, N);
        for (int r = 0; r <= kDegree; ++r) {
            const int col = m - kDegree + r;
            if (col >= i && col <= i + 4) entry(i + 2, col) = N[r];
        }
    }
    const double C = (V[n + 7] - V[n + 3]) * (V[n + 7] - V[n + 2]);
    const double D = (V[n + 7] - V[n + 3]) * (V[n + 8] - V[n + 3]);
    entry(n + 2, n + 1) = 20.0 / C;
    entry(n + 2, n + 2) = -20.0 * (1.0 / C + 1.0 / D);
    entry(n + 2, n + 3) = 20.0 / D;
    entry(n + 3, n + 2) = -5.0 / (V[n + 8] - V[n + 3]);
    entry(n + 3, n + 3) = 5.0 / (V[n + 8] - V[n + 3]);
}

// Solves the band system for every joint at once (right-hand sides in rhs,
// solutions left there). Rows are scaled to a largest entry of 1, pivots
// chosen within the band. -1 when the system is singular.
int solveBand(int rows, int dof)
{
    for (int r = 0; r < rows; ++r) {
        double scale = 0.0;
        for (double e : band[r]) scale = (std::fabs(e) > scale) ? std::fabs(e) : scale;
        if (!(scale > 0.0) || !std::isfinite(scale)) return -1;
        const double inv = 1.0 / scale;
        for (double &e : band[r]) e *= inv;
        for (int d = 0; d < dof; ++d) rhs[r][d] *= inv;
    }
    for (int k = 0; k < rows; ++k) {
        const int last = (k + 2 < rows) ? k + 2 : rows - 1;
        int p = k;
        for (int r = k + 1; r <= last; ++r)
            if (std::fabs(entry(r, k)) > std::fabs(entry(p, k))) p = r;
        if (!(std::fabs(entry(p, k)) > 1e-13)) return -1;
        const int right = (k + 4 < rows) ? k + 4 : rows - 1;
        if (p != k) {
            for (int c = k; c <= right; ++c) std::swap(entry(k, c), entry(p, c));
            for (int d = 0; d < dof; ++d) std::swap(rhs[k][d], rhs[p][d]);
        }
        const double invPivot = 1.0 / entry(k, k);
        for (int r = k + 1; r <= last; ++r) {
            const double l = entry(r, k) * invPivot;
            if (l == 0.0) continue;
            for (int c = k; c <= right; ++c) entry(r, c) -= l * entry(k, c);
            for (int d = 0; d < dof; ++d) rhs[r][d] -= l * rhs[k][d];
        }
    }
    for (int r = rows - 1; r >= 0; --r) {
        const int right = (r + 4 < rows) ? r + 4 : rows - 1;
        const double invDiag = 1.0 / entry(r, r);
        for (int d = 0; d < dof; ++d) {
            double x = rhs[r][d];
            for (int c = r + 1; c <= right; ++c) x -= entry(r, c) * rhs[c][d];
            x *= invDiag;
            if (!std::isfinite(x)) return -1;
            rhs[r][d] = x;
        }
    }
    return 0;
}

// Control points of every joint: the band system with the joint values on
// the point rows and zero slope and curvature at both ends.
int bspline_new_cc(int k, int n, int dof)
{
    const int rows = n + 4;
    createNBsMatrix(k, n);
    for (int d = 0; d < dof; ++d) {
        rhs[0][d] = rhs[1][d] = rhs[n + 2][d] = rhs[n + 3][d] = 0.0;
        for (int i = 0; i < n; ++i) rhs[i + 2][d] = mgp.NSD.data[d][i];
    }
    if (solveBand(rows, dof) != 0) return -1;
    for (int d = 0; d < dof; ++d)
        for (int c = 0; c < rows; ++c) mgp.NSCP[d].P[c] = rhs[c][d];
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
    // points, the knots of a timed set, the control points of blend mode 1
    // (a failed fit of mode 0 keeps the first alone).
    settleStale(dof, num, num, fits ? num + 10 : 0, (fits && mode != 0) ? num + 6 : 1);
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
