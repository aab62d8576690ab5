// Corner transitions of the look-ahead polyline: a quintic Bezier curve that
// leaves the incoming leg and joins the outgoing one tangentially and with
// zero curvature, its arc length, and the search of the parameter at a
// given arc length.

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmclookahead.h"

namespace {

VECT rowPosition(const float *row) { return VECT{row[0], row[1], row[2]}; }

VECT toVect(const double *p) { return VECT{p[0], p[1], p[2]}; }

double distance(const VECT &a, const VECT &b)
{
    VECT d;
    subtractVect(&d, &a, &b);
    return norm2Vect(&d);
}

// Intervals of the Simpson sums of the arc length (even). A transition of a
// nearly straight corner is slow at its ends (|B'| about 5c with c much
// below d) and turns there within a small part of the parameter; six
// intervals then misjudge the length by up to some per cent, and a point
// placed by that length runs that much off the corner speed and jumps at
// the switch to the next line.
const int kArcIntervals = 48;
const int kMaxArcIntervals = 48 * 32;

// Turning angle from which a corner is a full reversal (rad).
const double kReversal = 3.141592653589793 - 1e-3;

// Least shape ratio c/d of a transition that turns (see kxmcBesselPoint).
const double kMinShapeRatio = 0.3;

// Arc length of the curve from 0 to end by Simpson's rule over n intervals
// on the lengths of B', kept in single precision as the load-time sum keeps
// them (single) or in double precision as the per-cycle search takes them.
double simpsonLength(const VECT P[6], double end, bool single, int n)
{
    double f[kMaxArcIntervals + 1];
    const double h = end / n;
    for (int j = 0; j <= n; ++j) {
        const VECT d = kxmcBezierDerivative(P, j * h);
        if (single) {
            const VECT fd = {static_cast<float>(d.x), static_cast<float>(d.y), static_cast<float>(d.z)};
            f[j] = norm2Vect(&fd);
        } else {
            f[j] = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        }
    }
    return h / 3.0 * (f[0] + 4.0 * kxmcBesselsum(f, 1, n - 1) + 2.0 * kxmcBesselsum(f, 2, n - 2) + f[n]);
}

// Intervals of the curve's arc-length sums: from 48, doubled until the
// whole length agrees with the sum over half as many to 1e-7 of itself.
// The tip of a hairpin, where |B'| dips almost to 0 as |u| does, is summed
// that far off by 48 intervals, by an amount that changes from one
// parameter to the next, and the point placed by it jumped there by some
// tenths of its step at a slow vmax. One count serves the whole curve, at
// load and in every cycle: a count that changed with the parameter would
// put a step into the length where it changed.
int arcIntervals(const VECT P[6])
{
    // The per-cycle search asks for the same curve cycle after cycle.
    static VECT lastP[6];
    static int lastN = 0;
    if (lastN > 0 && std::memcmp(lastP, P, sizeof(lastP)) == 0) return lastN;
    double coarse = simpsonLength(P, 1.0, false, kArcIntervals / 2);
    int n = kArcIntervals;
    for (; n < kMaxArcIntervals; n *= 2) {
        const double fine = simpsonLength(P, 1.0, false, n);
        if (std::fabs(fine - coarse) <= 1e-7 * fine) break;
        coarse = fine;
    }
    std::memcpy(lastP, P, sizeof(lastP));
    lastN = n;
    return n;
}

}  // namespace

VECT kxmcBezierDerivative(const VECT P[6], double u)
{
    const double v = 1.0 - u;
    const double w[5] = {5 * v * v * v * v, 20 * u * v * v * v, 30 * u * u * v * v, 20 * u * u * u * v,
                         5 * u * u * u * u};
    VECT d = {0, 0, 0};
    for (int i = 0; i < 5; ++i) {
        d.x += w[i] * (P[i + 1].x - P[i].x);
        d.y += w[i] * (P[i + 1].y - P[i].y);
        d.z += w[i] * (P[i + 1].z - P[i].z);
    }
    return d;
}

int kxmcBesselPoint(float *Pstart, float *Ptrans, float *Pend, double *P0, double *P1,
                    double *P2, double *P3, double *P4, double *P5)
{
    const VECT s = rowPosition(Pstart), c = rowPosition(Ptrans), e = rowPosition(Pend);
    VECT vector1, vector2;
    subtractVect(&vector1, &c, &s);
    subtractVect(&vector2, &e, &c);
    const float L1 = norm2Vect(&vector1), L2 = norm2Vect(&vector2);
    const double Lmin = std::fmin(L1, L2);
    float ctheta = dotVect(&vector1, &vector2) / (L1 * L2);
    ctheta = std::fmax(-1.0f, std::fmin(1.0f, ctheta));
    // In double precision, so that a full reversal gives exactly pi.
    const double theta = std::acos(static_cast<double>(ctheta));
    // The shape ratio n = c/d has a floor on a turning corner: below it the
    // spacing c next to the legs shrinks with theta, and the curve turns
    // almost all of the corner within its slow ends, where its curvature
    // peaks at many times that of its middle (over 100 times at n = 0.1),
    // which the corner speed is taken from. At the floor the peak is ten
    // times the middle's; the middle's distance from the corner does not
    // depend on n, so the tolerance holds.
    double n = std::pow(theta, 0.9927) / 2.0769;
    if (theta > 0) n = std::fmax(n, kMinShapeRatio);
    const double root = std::sqrt(2.0 * std::cos(theta) + 2.0);
    double cc = kxlookaheadTraj.precision * 32.0 * n / (7.0 * n + 16.0) / root;
    double d = kxlookaheadTraj.precision * 32.0 / (7.0 * n + 16.0) / root;
    // A full reversal gives no finite spacing; it then takes 40 % of the
    // shorter leg like any transition that would take more.
    if (!std::isfinite(cc) || !std::isfinite(d) || 2.0 * cc + d > 0.4 * Lmin) {
        cc = Lmin * 0.4 * n / (2.0 * n + 1.0);
        d = Lmin * 0.4 / (2.0 * n + 1.0);
    }
    // A full reversal turns back on its own line: no curve can run through
    // it at any speed, so the path stops at the corner (no transition).
    if (theta >= kReversal) {
        double *all[6] = {P0, P1, P2, P3, P4, P5};
        for (double *p : all)
            for (int a = 0; a < 3; ++a) p[a] = Ptrans[a];
        return 0;
    }
    const double in[3] = {(L1 - 2 * cc - d) / L1, (L1 - cc - d) / L1, (L1 - d) / L1};
    const double out[3] = {d / L2, (d + cc) / L2, (2 * cc + d) / L2};
    double *before[3] = {P0, P1, P2};
    double *after[3] = {P3, P4, P5};
    // The legs in double precision: a difference of two rows a metre
    // apart rounded to single precision is off by some 3e-5 mm, which set
    // the points off the legs and, at a tolerance of 0, made a curve of
    // that size out of a corner that has none.
    for (int i = 0; i < 3; ++i) {
        for (int a = 0; a < 3; ++a) {
            before[i][a] = Pstart[a] + (static_cast<double>(Ptrans[a]) - Pstart[a]) * in[i];
            after[i][a] = Ptrans[a] + (static_cast<double>(Pend[a]) - Ptrans[a]) * out[i];
        }
    }
    return 0;
}

namespace {

void besselPoints(int k, VECT P[6])
{
    float(*rows)[6] = kxlookaheadTraj.NewPoints;
    double p[6][3];
    kxmcBesselPoint(rows[k], rows[k + 1], rows[k + 2], p[0], p[1], p[2], p[3], p[4], p[5]);
    for (int i = 0; i < 6; ++i) P[i] = toVect(p[i]);
}

}  // namespace

void kxmcCornerPoints(int k, VECT P[6])
{
    // A corner without transition (one that stops, or one with no room for
    // a curve) is passed at its point.
    if (!(kxlookaheadTraj.L[k][1] > 0)) {
        const VECT c = rowPosition(kxlookaheadTraj.NewPoints[k + 1]);
        for (int i = 0; i < 6; ++i) P[i] = c;
        return;
    }
    besselPoints(k, P);
}

void kxmcStraightLengths(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints;
    g.TotalLength = 0;
    VECT prev5 = rowPosition(g.NewPoints[0]);
    for (int k = 0; k <= N - 3; ++k) {
        VECT P[6];
        kxmcCornerPoints(k, P);
        g.L[k][0] = static_cast<float>(distance(prev5, P[0]));
        g.TotalLength += g.L[k][0] + g.L[k][1];
        if (k == N - 3) {
            g.L[k][2] = static_cast<float>(distance(rowPosition(g.NewPoints[N - 1]), P[5]));
            g.TotalLength += g.L[k][2];
        }
        prev5 = P[5];
    }
}

double kxmcBesselsum(double *arr, int start, int end)
{
    double sum = 0;
    for (int i = start; i <= end; i += 2) sum += arr[i];
    return sum;
}

int kxmcPathSmooth(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints;
    if (N < 3) {
        Write_Log(LOG_ERR, "kxmcPathSmooth Error! Too few points!");
        return -1;
    }
    if (g.type != 0) return 0;
    for (int k = 0; k <= N - 3; ++k) {
        VECT P[6];
        besselPoints(k, P);
        g.L[k][1] = static_cast<float>(simpsonLength(P, 1.0, true, arcIntervals(P)));
    }
    kxmcStraightLengths();
    return 0;
}

double kxmcCurveLength(const VECT P[6]) { return simpsonLength(P, 1.0, false, arcIntervals(P)); }

int kxmcFindU1(double starget, VECT P0, VECT P1, VECT P2, VECT P3, VECT P4, VECT P5, double *um)
{
    const VECT P[6] = {P0, P1, P2, P3, P4, P5};
    const int n = arcIntervals(P);
    double u = kxlookaheadTraj.u;
    for (int round = 0; round < 100; ++round) {
        const double s = simpsonLength(P, u, false, n);
        const VECT du = kxmcBezierDerivative(P, u);
        double fu = std::sqrt(du.x * du.x + du.y * du.y + du.z * du.z);
        if (std::fabs(fu) < 1e-6) fu = 1e-6;
        const double unew = u - (s - starget) / fu;
        // A step off the curve is no way to a root on it: the curve is flat
        // at both ends, where a step can land far past them and wander.
        if (unew < 0.0 || unew > 1.0) break;
        // Converged when the step moves the point by under a picometre: a
        // step of 1e-5 in the parameter, as long as it moves the point by
        // up to some 1e-5 mm, read as a jitter of the speed of a tenth of
        // a per cent at a slow vmax, and a nanometre as one of several
        // times the speed at the least vmax, 0.001 mm/s (a micrometre a
        // cycle). The lengths are in double precision, so Newton's steps
        // get there in a round or two; in single precision they could not,
        // and ran all their rounds and the bisection after them.
        if (std::fabs(unew - u) * fu < 1e-9) {
            *um = unew;
            return 0;
        }
        u = unew;
    }
    // Newton's steps wander where the curve is nearly straight and slow at
    // its ends (|B'| near 0); bisection on [0, 1] always gives a parameter.
    return kxmcFindU(starget, P0, P1, P2, P3, P4, P5, um);
}

int kxmcFindU(double starget, VECT P0, VECT P1, VECT P2, VECT P3, VECT P4, VECT P5, double *um)
{
    const VECT P[6] = {P0, P1, P2, P3, P4, P5};
    const int n = arcIntervals(P);
    double umin = 0, umax = 1;
    for (int round = 0; round < 1000; ++round) {
        *um = (umin + umax) / 2.0;
        const double s = simpsonLength(P, *um, false, n);
        // A target at or past the curve's length meets no midpoint; the
        // bracket then closes on the end within some 40 rounds. Within a
        // nanometre the point would jitter by a tenth of a per cent of its
        // step at a slow vmax; within a picometre it does not.
        if (std::fabs(s - starget) < 1e-9 || umax - umin < 1e-12) break;
        if (s < starget)
            umin = *um;
        else
            umax = *um;
    }
    return 0;
}
