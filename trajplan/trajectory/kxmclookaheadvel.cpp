// Speed planning of the look-ahead polyline: every corner transition runs at
// a constant speed limited by its curvature, the straight pieces between
// accelerate and decelerate on double-S profiles; a forward and a backward
// pass make the corner speeds reachable from both sides.

#include <cmath>

#include "kxmclookahead.h"

namespace {

// A corner speed at or below this would give an endless transition.
const double kMinCornerSpeed = 1e-6;

// Samples of a transition's curvature in its search for the peak (even, so
// that the middle is one). The peak lies near the ends, about 0.08 of the
// parameter in, and 48 samples find it within 1 %.
const int kCurvatureSamples = 48;

VECT secondDerivative(const VECT P[6], double u)
{
    const double v = 1.0 - u;
    const double w[4] = {v * v * v, 3 * u * v * v, 3 * u * u * v, u * u * u};
    VECT d = {0, 0, 0};
    for (int i = 0; i < 4; ++i) {
        d.x += 20.0 * w[i] * (P[i + 2].x - 2 * P[i + 1].x + P[i].x);
        d.y += 20.0 * w[i] * (P[i + 2].y - 2 * P[i + 1].y + P[i].y);
        d.z += 20.0 * w[i] * (P[i + 2].z - 2 * P[i + 1].z + P[i].z);
    }
    return d;
}

double curvatureAt(const VECT P[6], double u)
{
    const VECT d1 = kxmcBezierDerivative(P, u), d2 = secondDerivative(P, u);
    VECT cross;
    crossVect(&cross, &d1, &d2);
    // No floor under |B'|^3: a transition a few hundredths of a millimetre
    // long has |B'|^3 far below any fixed floor and a curvature all the
    // higher. Only a curve that does not move (the straight stretch of a
    // corner that goes straight on, at its ends) has none.
    const double len = norm2Vect(&d1);
    if (!(len > 0)) return 0;
    return norm2Vect(&cross) / (len * len * len);
}

// Largest curvature of the transition: the coarse samples, then twice a
// finer look around the largest of them, so that the sharp peak at the tip
// of a hairpin is not missed between two samples.
double peakCurvature(const VECT P[6])
{
    double best = 0, at = 0, step = 1.0 / kCurvatureSamples;
    for (int j = 0; j <= kCurvatureSamples; ++j) {
        const double u = static_cast<double>(j) / kCurvatureSamples, k = curvatureAt(P, u);
        if (k > best) {
            best = k;
            at = u;
        }
    }
    for (int round = 0; round < 3; ++round) {
        const double from = std::fmax(0.0, at - step), to = std::fmin(1.0, at + step);
        step = (to - from) / 16;
        for (int j = 0; j <= 16; ++j) {
            const double u = from + j * step, k = curvatureAt(P, u);
            if (k > best) {
                best = k;
                at = u;
            }
        }
    }
    return best;
}

double pieceLength(int i, int N)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    return (i < N - 2) ? g.L[i][0] : g.L[N - 3][2];
}

// Plans piece i from speed a to speed b under its top speed; the speeds it
// used come back.
int planPiece(int i, int N, float *a, float *b, double vtop)
{
    if (kxmcPlanSlinePiece(0, pieceLength(i, N), *a, *b, vtop) != 0) return -1;
    *a = static_cast<float>(kxsparams.v0);
    *b = static_cast<float>(kxsparams.v1);
    return 0;
}

// A speed as a float no higher than the double it comes from.
float floatAtMost(double v)
{
    float f = static_cast<float>(v);
    if (f > v) f = std::nextafter(f, 0.0f);
    return f;
}

// Top speed per piece (the transition of a segment runs at the corner
// speed, no higher than its piece's top).
double g_top[MAXLOOKAHEAD];

// The tool turns within the rate the spline mode allows (its measure of
// the orientation rate within AVmax, in degrees per second), less a margin
// for the rounding of the segment's time to cycles.
double rotationLimit()
{
    const double degPerSecond = kxlookaheadTraj.AVmax / 0.02652582384864922;
    return 0.98 * degPerSecond * 3.141592653589793 / 180.0;
}

// Top speeds of the pieces from the tool's turn over each segment.
void computeTops(int N)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const double omega = rotationLimit();
    for (int i = 0; i <= N - 2; ++i) {
        const double length = (i < N - 2) ? g.L[i][0] + g.L[i][1] : g.L[N - 3][2];
        const double turn = kxmcSegmentTurnRate(i);
        g_top[i] = g.vmax;
        if (turn > 0) g_top[i] = std::fmin(g.vmax, omega * length / turn);
    }
}

// Time from rest to the speed v within amax and jmax.
double rampTime(double v)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    return (v * g.jmax >= g.amax * g.amax) ? v / g.amax + g.amax / g.jmax : 2.0 * std::sqrt(v / g.jmax);
}

// Shortest time over the distance s from rest, within amax, jmax and the
// top speed: the ramp to the top and on at it, or a ramp to the speed
// whose ramp covers s (a ramp to w covers w times its time over 2).
double fromRest(double s, double top)
{
    if (!(s > 0)) return 0;
    if (top * rampTime(top) / 2.0 <= s) return rampTime(top) + (s - top * rampTime(top) / 2.0) / top;
    double lo = 0, hi = top;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (mid * rampTime(mid) / 2.0 <= s ? lo : hi) = mid;
    }
    return rampTime(hi);
}

double distanceBetween(const VECT &a, const VECT &b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Speed of the transition of corner k from its curvature.
double transitionSpeed(int k)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    VECT P[6];
    kxmcCornerPoints(k, P);
    const double Kmax = std::fmax(curvatureAt(P, 0.0), std::fmax(curvatureAt(P, 0.5), curvatureAt(P, 1.0)));
    double v = (Kmax == 0) ? g.vmax : std::sqrt(150.0 / Kmax);
    // The three samples miss the curvature's peak near the ends, which on a
    // shallow corner is up to ten times that of the middle; at the peak the
    // acceleration across the path keeps within amax.
    const double Kpeak = peakCurvature(P);
    if (Kpeak > 0) v = std::fmin(v, std::sqrt(g.amax / Kpeak));
    return v;
}

// Turning angle (rad) of the legs at corner k.
double cornerAngle(int k)
{
    const float(*r)[6] = kxlookaheadTraj.NewPoints;
    double a[3], b[3], ab = 0, aa = 0, bb = 0;
    for (int c = 0; c < 3; ++c) {
        a[c] = static_cast<double>(r[k + 1][c]) - r[k][c];
        b[c] = static_cast<double>(r[k + 2][c]) - r[k + 1][c];
        ab += a[c] * b[c];
        aa += a[c] * a[c];
        bb += b[c] * b[c];
    }
    const double cs = ab / std::sqrt(aa * bb);
    return std::acos(std::fmax(-1.0, std::fmin(1.0, cs)));
}

}  // namespace

double kxmcCornerTime(int k)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    // A corner that stops has no transition and takes no time.
    if (!(g.L[k][1] > 0)) return 0;
    return static_cast<double>(g.L[k][1]) / g.limv[k + 1];
}

int kxmcLookAheadVel(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints;
    float *limv = g.limv;

    // Each corner's transition runs at a constant speed that its curvature
    // allows. Where that speed is so low that the transition would take
    // longer than stopping at the corner and starting again from the top
    // speed, the corner has no transition: the path stops there (a full
    // reversal, the tip of a hairpin).
    computeTops(N);
    bool stops = false;
    for (int k = 0; k <= N - 3; ++k) {
        if (!(g.L[k][1] > 0)) continue;
        const double v = transitionSpeed(k);
        // A stop runs the legs to the corner point in place of the curve:
        // into it and out of it from rest, each no slower than the legs'
        // own top speed allows. Where that is quicker than the curve at its
        // speed, the corner stops; a larger vmax only makes the stop
        // quicker, so it never turns a stop into a slower curve.
        VECT P[6];
        kxmcCornerPoints(k, P);
        const VECT corner = {g.NewPoints[k + 1][0], g.NewPoints[k + 1][1], g.NewPoints[k + 1][2]};
        const double stopAndGo = fromRest(distanceBetween(P[0], corner), g_top[k]) +
                                 fromRest(distanceBetween(P[5], corner), g_top[k + 1]);
        if (!(v > kMinCornerSpeed) || g.L[k][1] / v > stopAndGo) {
            g.L[k][1] = 0;
            stops = true;
        }
        limv[k + 1] = floatAtMost(v);
    }
    if (stops) {
        kxmcStraightLengths();
        computeTops(N);
    }

    limv[0] = 0;
    for (int k = 0; k <= N - 3; ++k) {
        const double top = std::fmin(g_top[k], g_top[k + 1]);
        // A corner passed at its point turns the speed's direction within
        // one cycle: the speed keeps that change within a twentieth of amax.
        const double v = (g.L[k][1] > 0) ? limv[k + 1] : g.amax * g.dt / 20.0 / cornerAngle(k);
        limv[k + 1] = floatAtMost(std::fmin(v, top));
    }
    limv[N - 1] = 0;

    // The passes first lower each end speed to what the piece can reach
    // from the other within the limits, so that the planner never has to
    // move a speed the piece before has already been planned to. Before
    // them each speed comes down to what its piece can fall from to the
    // speed after it: the forward pass would otherwise hand the planner a
    // fall it cannot make, which it meets by halving the start speed until
    // it can, far below the speed it could keep (a larger vmax, raising the
    // speeds before a slow corner, then made the path slower).
    for (int i = N - 2; i >= 1; --i)
        limv[i] = floatAtMost(std::fmin(limv[i], kxmcReachableSpeed(limv[i + 1], pieceLength(i, N), g_top[i])));
    for (int i = 0; i <= N - 2; ++i) {
        limv[i + 1] = floatAtMost(std::fmin(limv[i + 1], kxmcReachableSpeed(limv[i], pieceLength(i, N), g_top[i])));
        if (planPiece(i, N, &limv[i], &limv[i + 1], g_top[i]) != 0) return -1;
    }
    limv[0] = limv[N - 1] = 0;

    for (int i = N - 1; i >= 1; --i) {
        limv[i - 1] = floatAtMost(std::fmin(limv[i - 1], kxmcReachableSpeed(limv[i], pieceLength(i - 1, N), g_top[i - 1])));
        if (planPiece(i - 1, N, &limv[i], &limv[i - 1], g_top[i - 1]) != 0) return -1;
    }
    limv[0] = limv[N - 1] = 0;

    for (int i = 0; i <= N - 2; ++i) {
        if (planPiece(i, N, &limv[i], &limv[i + 1], g_top[i]) != 0) return -1;
        const KXMCSLINEPARAMS &s = kxsparams;
        const double values[15] = {s.Ta, s.Tv, s.Td, s.Tj1, s.Tj2, s.T, s.q0, s.q1,
                                   s.v0, s.v1, s.vlim, s.alima, s.alimd, s.jmax, s.jmin};
        for (int f = 0; f < 15; ++f) g.sparam[i][f] = static_cast<float>(values[f]);
        if (i < N - 2 && g.L[i][1] > 0 && !(limv[i + 1] > kMinCornerSpeed)) return -1;
    }
    // The run ends in the cycle the step's set-point reaches the path's end.
    const long cycles = kxmcPolylineEndCycle();
    if (cycles < 0) return -1;
    g.totaltime += static_cast<double>(cycles) * g.dt;
    limv[0] = limv[N - 1] = 0;
    return 0;
}
