// Per-cycle set-point of a look-ahead trajectory. On the polyline (modes 0
// and 1) each segment is a straight piece on its double-S profile followed by
// the transition of the next corner at the planned corner speed; the last
// segment is the final straight piece alone. The orientation blends the
// quaternions of three rows per segment.

#include <cmath>

#include "kxmclookahead.h"

namespace {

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

// Position along piece i at cycle num. Past the piece's end it is the end
// itself: the profile comes to rest there with no speed and no acceleration,
// whereas the last whole cycle before the end still moves, and holding that
// cycle's position stopped the arm with a jump of speed (and short of the
// end). The stored profile is evaluated at a time in double precision: a
// time in single precision is off by up to some 1e-7 s late in a long
// piece, which the drive felt as a jerk of up to three times the limit.
double pieceAt(int i, long num)
{
    const float *p = kxlookaheadTraj.sparam[i];
    if (num > p[5] * 1000.0) return p[7];
    KXMCSLINEPARAMS &s = kxsparams;
    s.Ta = p[0];
    s.Tv = p[1];
    s.Td = p[2];
    s.Tj1 = p[3];
    s.Tj2 = p[4];
    s.T = p[5];
    s.q0 = p[6];
    s.q1 = p[7];
    s.v0 = p[8];
    s.v1 = p[9];
    s.vlim = p[10];
    s.alima = p[11];
    s.alimd = p[12];
    s.jmax = p[13];
    s.jmin = p[14];
    kxmcComputeSline(static_cast<int>(num));
    return s.q;
}

VECT rowPosition(const float *row) { return VECT{row[0], row[1], row[2]}; }

VECT lerp(const VECT &a, const VECT &b, double f)
{
    return VECT{a.x + f * (b.x - a.x), a.y + f * (b.y - a.y), a.z + f * (b.z - a.z)};
}

double distance(const VECT &a, const VECT &b)
{
    VECT d;
    subtractVect(&d, &a, &b);
    return norm2Vect(&d);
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

void lastSegment(int k, long num, TRSF *cPoint)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const double q = pieceAt(k, num);
    const double Lf = g.L[k - 1][2];
    const VECT start = {g.lastP[0], g.lastP[1], g.lastP[2]};
    const float *end = g.NewPoints[k + 1];
    QTRN Qa, Qb;
    anglesQuaternion(g.lastPos, &Qa);
    rowQuaternion(end, &Qb);
    align(Qa, &Qb);
    const double f = q / Lf, w[2] = {1.0 - f, f};
    const QTRN Q2[2] = {Qa, Qb};
    outputQuaternion(blend(Q2, w, 2), cPoint, nullptr);
    cPoint->p = lerp(start, rowPosition(end), (q + g.curLength) / Lf);
}

void segment(int k, long num, TRSF *cPoint)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    VECT P[6];
    kxmcCornerPoints(k, P);
    const double T = g.sparam[k][5];
    const float vc = g.limv[k + 1];
    const float tc = g.L[k][1] / vc;
    const float tcms = tc * 1000.0f;
    const double straightEnd = T * 1000.0;

    // Orientation: quadratic B-spline blend of rows k, k+1, k+2.
    const double uu = num / (straightEnd + tcms);
    QTRN Q[3];
    for (int r = 0; r < 3; ++r) rowQuaternion(g.NewPoints[k + r], &Q[r]);
    align(Q[0], &Q[1]);
    align(Q[1], &Q[2]);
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
    outputQuaternion(blend(Q, w, 3), cPoint, g.lastPos);

    if (num <= straightEnd) {
        const double q = pieceAt(k, num);
        if (k == 0) {
            cPoint->p = lerp(rowPosition(g.NewPoints[0]), P[0], q / g.L[0][0]);
        } else {
            const VECT start = {g.lastP[0], g.lastP[1], g.lastP[2]};
            cPoint->p = lerp(start, P[0], (q + g.curLength) / g.L[k][0]);
        }
        return;
    }
    // The target arc length on the transition; the carry-over from the last
    // switch runs the point ahead of the corner's clock. A target within the
    // transition places the point on the curve; a target past its length
    // ends the transition in this cycle, so that the parameter never runs
    // beyond the curve's end.
    const double s = vc * (num - straightEnd) / 1000.0 + g.curLength;
    if (num <= straightEnd + tcms && s < g.L[k][1]) {
        if (g.flag == 0) {
            g.flag = 1;
            g.u = 0.1;
        }
        double um = g.u;
        kxmcFindU1(s, P[0], P[1], P[2], P[3], P[4], P[5], &um);
        g.u = um;
        const VECT pos = bezierPoint(P, um);
        cPoint->p = pos;
        g.lastCP[0] = pos.x;
        g.lastCP[1] = pos.y;
        g.lastCP[2] = pos.z;
        return;
    }
    // Transition done: what the target runs past the curve's end goes onto
    // the next line, so the step keeps the corner speed across the switch,
    // also for a transition shorter than one cycle. The remainder keeps its
    // sign: when the corner's time runs out a hair before its length (the
    // time is in single precision), the point stays that much before P5 on
    // the line's tangent rather than jumping past it.
    const VECT next = rowPosition(g.NewPoints[k + 2]);
    const double rest = s - g.L[k][1];
    const VECT pos = lerp(P[5], next, rest / distance(P[5], next));
    cPoint->p = pos;
    g.curstarttime += static_cast<int>(num);
    g.curLength = rest;
    g.curCount += 1;
    g.lastP[0] = P[5].x;
    g.lastP[1] = P[5].y;
    g.lastP[2] = P[5].z;
    g.flag = 0;
}

}  // namespace

int kxmcLookAheadTrajInterp(unsigned long numPoint, TRSF *cPoint, int *flag)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    if (g.mode == 2) return kxmcLookAheadSplineStep(numPoint, cPoint, flag);
    // A polyline has at least one corner; fewer rows are a refused load.
    if ((g.mode != 0 && g.mode != 1) || g.TotalPoints < 3) return 0;
    const int k = g.curCount, N = g.TotalPoints;
    const long num = static_cast<long>(numPoint) - g.curstarttime;
    if (k == N - 2)
        lastSegment(k, num, cPoint);
    else if (k < N - 2)
        segment(k, num, cPoint);
    return 0;
}
