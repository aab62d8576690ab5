// Per-cycle set-point of a look-ahead trajectory. On the polyline (modes 0
// and 1) each segment is a straight piece on its double-S profile followed by
// the transition of the next corner at the planned corner speed; the last
// segment is the final straight piece alone. The orientation blends the
// quaternions of three rows per segment.

#include <cmath>

#include "kxmclookahead.h"

namespace {

// Arc length of the current transition as the parameter search measures
// it, taken when the step enters it.
double g_curveLength = 0;

void rowQuaternion(const float *row, QTRN *q)
{
    TRSF T;
    zeroTrsf(&T);
    rpyToTrsf(&T, row[5], row[4], row[3]);
    trsfToQtrn(q, &T);
}

void anglesQuaternion(const double *rpy, QTRN *q)
{
    TRSF T;
    zeroTrsf(&T);
    rpyToTrsf(&T, rpy[2], rpy[1], rpy[0]);
    trsfToQtrn(q, &T);
}

void align(const QTRN &a, QTRN *b)
{
    const double dot = a.c * b->c + a.v.x * b->v.x + a.v.y * b->v.y + a.v.z * b->v.z;
    if (dot < 0) {
        b->c = -b->c;
        b->v = {-b->v.x, -b->v.y, -b->v.z};
    }
}

QTRN blend(const QTRN *q, const double *w, int count)
{
    QTRN r = {0, {0, 0, 0}};
    for (int i = 0; i < count; ++i) {
        r.c += w[i] * q[i].c;
        r.v.x += w[i] * q[i].v.x;
        r.v.y += w[i] * q[i].v.y;
        r.v.z += w[i] * q[i].v.z;
    }
    return r;
}

// The rotation of q written into cPoint; its angles come back (rx, ry, rz).
void outputQuaternion(const QTRN &q, TRSF *cPoint, double *rpy)
{
    QTRN u;
    unitQtrn(&u, &q);
    TRSF T;
    zeroTrsf(&T);
    qtrnToTrsf(&T, &u);
    double rz, ry, rx;
    trsfToRpy(&rz, &ry, &rx, &T);
    rpyToTrsf(cPoint, rz, ry, rx);
    if (rpy != nullptr) {
        rpy[0] = rx;
        rpy[1] = ry;
        rpy[2] = rz;
    }
}

// Position along piece i at time t (ms) into its segment. Past the piece's
// end it is the end itself: the profile comes to rest there with no speed
// and no acceleration. The stored profile is evaluated at a time in double
// precision: a time in single precision is off by up to some 1e-7 s late
// in a long piece, which the drive felt as a jerk of up to three times the
// limit. The parameters that follow from the others (the phases' peak
// accelerations, the top and end speed, the whole time and the end
// position) are derived again in double precision from the stored phase
// times: as stored, each rounded on its own, they leave the phases'
// formulas up to some nanometres apart where one hands over to the next,
// which at a low jerk limit reads as several times that limit.
double pieceAt(int i, double t)
{
    const float *p = kxlookaheadTraj.sparam[i];
    KXMCSLINEPARAMS &s = kxsparams;
    s.Ta = p[0];
    s.Tv = p[1];
    s.Td = p[2];
    s.Tj1 = p[3];
    s.Tj2 = p[4];
    s.T = kxmcPieceTime(i);
    s.q0 = p[6];
    s.v0 = p[8];
    s.jmax = p[13];
    s.jmin = -s.jmax;
    s.alima = s.jmax * s.Tj1;
    s.alimd = -s.jmax * s.Tj2;
    s.vlim = s.v0 + (s.Ta - s.Tj1) * s.alima;
    s.v1 = s.vlim + (s.Td - s.Tj2) * s.alimd;
    s.q1 = s.q0 + (s.vlim + s.v0) * s.Ta / 2.0 + s.vlim * s.Tv + (s.vlim + s.v1) * s.Td / 2.0;
    // The derived end lies a rounding off the piece's stored length, the
    // fraction of the piece is taken against: the profile is stretched by
    // that hair, so that it ends on the piece's end and not a few
    // nanometres from it (a step at the hand-over).
    const double stretch = (s.q1 > s.q0) ? (p[7] - s.q0) / (s.q1 - s.q0) : 1.0;
    if (t > s.T * 1000.0) return p[7];
    kxmcComputeSlineAt(t / 1000.0);
    return s.q0 + (s.q - s.q0) * stretch;
}

// Time (ms) segment k takes: its piece, then its corner's transition. The
// piece's time is the one its profile ends at: its stored whole time, in
// single precision, lies up to some microseconds off a piece of seconds,
// and the hand-over to the transition jumped by that time at its speed.
double segmentMs(int k)
{
    return kxmcPieceTime(k) * 1000.0 + kxmcCornerTime(k) * 1000.0;
}

// Quaternions of rows k, k+1, k+2, each aligned to the one before.
void segmentQuaternions(int k, QTRN Q[3])
{
    for (int r = 0; r < 3; ++r) rowQuaternion(kxlookaheadTraj.NewPoints[k + r], &Q[r]);
    align(Q[0], &Q[1]);
    align(Q[1], &Q[2]);
}

// Orientation of segment k at blend parameter uu: quadratic B-spline blend
// of its three row quaternions Q (not yet unit).
QTRN segmentBlend(int k, const QTRN Q[3], double uu)
{
    double w[3];
    if (k == 0) {
        w[0] = 0.5 * (1 - 2 * uu + uu * uu);
        w[1] = 0.5 * (2 * uu - 1.5 * uu * uu);
        w[2] = 0.5 * (0.5 * uu * uu);
    } else {
        w[0] = 0.5 * (0.5 - uu + 0.5 * uu * uu);
        w[1] = 0.5 * (0.5 + uu - uu * uu);
        w[2] = 0.5 * (0.5 * uu * uu);
    }
    return blend(Q, w, 3);
}

// Start and end quaternion of the last segment, the start aligned to the
// end.
void lastSegmentEnds(QTRN *Qa, QTRN *Qb)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    anglesQuaternion(g.lastPos, Qa);
    rowQuaternion(g.NewPoints[g.TotalPoints - 1], Qb);
    align(*Qa, Qb);
}

double unitDot(const QTRN &a, const QTRN &b)
{
    const double na = std::sqrt(a.c * a.c + a.v.x * a.v.x + a.v.y * a.v.y + a.v.z * a.v.z);
    const double nb = std::sqrt(b.c * b.c + b.v.x * b.v.x + b.v.y * b.v.y + b.v.z * b.v.z);
    if (!(na > 0) || !(nb > 0)) return 1;
    return std::fabs(a.c * b.c + a.v.x * b.v.x + a.v.y * b.v.y + a.v.z * b.v.z) / (na * nb);
}

VECT rowPosition(const float *row) { return VECT{row[0], row[1], row[2]}; }

VECT lerp(const VECT &a, const VECT &b, double f)
{
    return VECT{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

VECT bezierPoint(const VECT P[6], double u)
{
    const double v = 1.0 - u;
    const double w[6] = {v * v * v * v * v, 5 * u * v * v * v * v, 10 * u * u * v * v * v,
                         10 * u * u * u * v * v, 5 * u * u * u * u * v, u * u * u * u * u};
    VECT r = {0, 0, 0};
    for (int i = 0; i < 6; ++i) {
        r.x += w[i] * P[i].x;
        r.y += w[i] * P[i].y;
        r.z += w[i] * P[i].z;
    }
    return r;
}

void lastSegment(int k, double t, TRSF *cPoint)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const double q = pieceAt(k, t);
    const double Lf = g.L[k - 1][2];
    const VECT start = {g.lastP[0], g.lastP[1], g.lastP[2]};
    const float *end = g.NewPoints[k + 1];
    QTRN Qa, Qb;
    lastSegmentEnds(&Qa, &Qb);
    const double f = (Lf > 0) ? q / Lf : 1.0, w[2] = {1.0 - f, f};
    const QTRN Q2[2] = {Qa, Qb};
    outputQuaternion(blend(Q2, w, 2), cPoint, nullptr);
    cPoint->p = lerp(start, rowPosition(end), f);
}

// Segment k at time t (ms) since it began.
void segment(int k, double t, TRSF *cPoint)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    VECT P[6];
    kxmcCornerPoints(k, P);
    const double straightEnd = kxmcPieceTime(k) * 1000.0;
    const double total = segmentMs(k);

    const double uu = (total > 0) ? std::fmin(1.0, t / total) : 1.0;
    QTRN Q[3];
    segmentQuaternions(k, Q);
    outputQuaternion(segmentBlend(k, Q, uu), cPoint, g.lastPos);

    if (t <= straightEnd) {
        const double q = pieceAt(k, t);
        const VECT start = (k == 0) ? rowPosition(g.NewPoints[0]) : VECT{g.lastP[0], g.lastP[1], g.lastP[2]};
        const double L0 = g.L[k][0];
        cPoint->p = lerp(start, P[0], (L0 > 0) ? q / L0 : 1.0);
        return;
    }
    if (g.flag == 0) {
        g.flag = 1;
        g.u = 0.1;
        g_curveLength = kxmcCurveLength(P);
    }
    // The transition takes its planned time over its length as kept, in
    // single precision; the point is placed by the same share of the
    // length the search measures, so that it ends on the curve's end. Placed
    // by the kept length, it stopped up to half a unit in its last place
    // short of the end (some 5e-7 mm on a curve of 13 mm) and jumped there
    // at the hand-over to the next line, which read as a tenth of an amax
    // of 3 mm/s^2 more.
    const double L1 = g.L[k][1];
    const double s = std::fmin(L1, g.limv[k + 1] * (t - straightEnd) / 1000.0) * (L1 > 0 ? g_curveLength / L1 : 1.0);
    double um = g.u;
    kxmcFindU1(s, P[0], P[1], P[2], P[3], P[4], P[5], &um);
    g.u = um;
    const VECT pos = bezierPoint(P, um);
    cPoint->p = pos;
    g.lastCP[0] = pos.x;
    g.lastCP[1] = pos.y;
    g.lastCP[2] = pos.z;
}

// Ends segment k: the next one starts at its transition's end, with the
// time t (ms) already run on it. The last segment starts from the
// orientation the blend of the segment before reaches at its end.
void nextSegment(int k, unsigned long numPoint, double t)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    VECT P[6];
    kxmcCornerPoints(k, P);
    g.lastP[0] = P[5].x;
    g.lastP[1] = P[5].y;
    g.lastP[2] = P[5].z;
    g.lastCP[0] = P[5].x;
    g.lastCP[1] = P[5].y;
    g.lastCP[2] = P[5].z;
    if (k + 1 == g.TotalPoints - 2) {
        TRSF end;
        zeroTrsf(&end);
        QTRN Q[3];
        segmentQuaternions(k, Q);
        outputQuaternion(segmentBlend(k, Q, 1.0), &end, g.lastPos);
    }
    g.curCount = k + 1;
    g.curstarttime = static_cast<int>(numPoint);
    g.curLength = t;
    g.flag = 0;
}

}  // namespace

double kxmcPieceTime(int k)
{
    const float *p = kxlookaheadTraj.sparam[k];
    return static_cast<double>(p[0]) + p[1] + p[2];
}

long kxmcPolylineEndCycle(void)
{
    const int N = kxlookaheadTraj.TotalPoints;
    // The step's clock: the cycle its segment began in and the time it had
    // run on it then; the same sums in the same order as the step takes.
    long start = 0;
    double carried = 0;
    // The first cycle from start whose time into the segment is past ms.
    auto firstPast = [&](double ms) {
        long n = start + static_cast<long>(std::fmax(0.0, std::floor(ms - carried)));
        while (n > start && static_cast<double>(n - 1 - start) + carried > ms) --n;
        while (!(static_cast<double>(n - start) + carried > ms)) ++n;
        return n;
    };
    for (int k = 0; k < N - 2; ++k) {
        const double ms = segmentMs(k);
        if (!std::isfinite(ms)) return -1;
        const long n = firstPast(ms);
        carried = (static_cast<double>(n - start) + carried) - ms;
        start = n;
    }
    // The last piece is on its end once its time is past.
    const double last = kxmcPieceTime(N - 2) * 1000.0;
    return std::isfinite(last) ? firstPast(last) : -1;
}

double kxmcSegmentTurnRate(int k)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints, samples = 32;
    double rate = 0;
    QTRN prev = {0, {0, 0, 0}}, Qa, Qb, Q[3];
    if (k < N - 2) {
        segmentQuaternions(k, Q);
        // Rows of one orientation (most recorded paths) do not turn.
        if (unitDot(Q[0], Q[1]) == 1.0 && unitDot(Q[1], Q[2]) == 1.0) return 0;
    }
    if (k == N - 2) {
        // The segment before ends on the middle of the last two rows.
        rowQuaternion(g.NewPoints[N - 2], &Qa);
        rowQuaternion(g.NewPoints[N - 1], &Qb);
        align(Qa, &Qb);
    }
    for (int j = 0; j <= samples; ++j) {
        const double x = static_cast<double>(j) / samples;
        QTRN q;
        if (k < N - 2) {
            q = segmentBlend(k, Q, x);
        } else {
            const double w[2] = {0.5 * (1.0 - x), 0.5 * (1.0 - x) + x};
            const QTRN Q2[2] = {Qa, Qb};
            q = blend(Q2, w, 2);
        }
        if (j > 0) rate = std::fmax(rate, 2.0 * std::acos(std::fmin(1.0, unitDot(prev, q))) * samples);
        prev = q;
    }
    return rate;
}

int kxmcLookAheadTrajInterp(unsigned long numPoint, TRSF *cPoint, int *flag)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    if (g.mode == 2) return kxmcLookAheadSplineStep(numPoint, cPoint, flag);
    // A polyline has at least one corner; fewer rows are a refused load.
    if ((g.mode != 0 && g.mode != 1) || g.TotalPoints < 3) return 0;
    const int N = g.TotalPoints;
    // Time into the current segment (ms): the cycles since it began and the
    // part of its first cycle that the segment before left over. The
    // segments run back to back on that one clock, as many in one cycle as
    // end within it, so the point neither falls behind on segments shorter
    // than a cycle nor runs past the path's end.
    double t = static_cast<double>(static_cast<long>(numPoint) - g.curstarttime) + g.curLength;
    while (g.curCount < N - 2 && t > segmentMs(g.curCount)) {
        t -= segmentMs(g.curCount);
        nextSegment(g.curCount, numPoint, t);
    }
    const int k = g.curCount;
    if (k == N - 2)
        lastSegment(k, t, cPoint);
    else if (k < N - 2)
        segment(k, t, cPoint);
    return 0;
}
