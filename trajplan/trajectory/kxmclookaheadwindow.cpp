// Spline mode of the look-ahead trajectory: speeds are planned one window of
// about 10 mm at a time, limited by curvature and orientation rate, held for
// whole cycles per fifth of a span and smoothed by a filter of two boxes
// (u/a and 2 a/jmax seconds, a at most amax), whose tail is carried into the next
// window. Each cycle the set-point moves the filtered speed's distance along
// the spline.
//
// The path is cut into stretches at the points where it turns back, where
// the set-point comes to rest. Each stretch has a top speed u of its own,
// the speed it can reach over its length under amax (and vmax at the most),
// and its acceleration box is u/amax: a filter sized by a vmax the stretch
// never reaches stretched every change of speed in it, and the rest at its
// end, so that a larger vmax made a path of strokes slower. Where the point
// of rest is the tip of a hairpin rather than a cusp, the few cycles that
// leave it and enter it run slower (tipZone): the tip's bend adds to the
// acceleration from rest.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kxmclookahead.h"

namespace {

// Working samples of one window.
float g_K[LA_WINDOW_MAXSAMPLES];
float g_AV[LA_WINDOW_MAXSAMPLES];
float g_Lequal[LA_WINDOW_MAXSAMPLES];
float g_vlimit[LA_WINDOW_MAXSAMPLES];

// Prefix sums of the window's speed sequence per entry: F, the speed summed
// over the cycles before the entry, and G, F summed the same way; with them
// the two-box filter is four look-ups instead of a tap sum.
double g_prefixF[MAXLOOKAHEAD + 1];
double g_prefixG[MAXLOOKAHEAD + 1];
int g_seqEnd;  // first cycle index of the sequence that carries no speed
// The arc the speeds planned so far do not deliver (mm). They are kept in
// single precision, each up to 6e-8 of its piece off, and summed over a
// path they missed its end by up to some tenths of a nanometre: where they
// carried the set-point past it, it stopped there in one cycle, a jump of
// acceleration of up to 0.2 mm/s^2 (more than a small amax allows); a
// reversal was missed the same way.
double g_arcShortfall = 0;

const double kPi = 3.141592653589793;

// Speed caps of the fifths of the whole spline (index 5 span + fifth), and
// the load they belong to.
const int kMaxFifths = 5 * MAXLOOKAHEAD;
float g_cap[kMaxFifths];
float g_ownCap[kMaxFifths];   // a fifth's own cap before it is spread
// A bend in the stop at a reversal: its cap, as a share of the stretch's
// top speed, unless its bend's own cap is higher (kNoCap: none).
float g_stopShare[kMaxFifths];
float g_stopBendCap[kMaxFifths];
float g_scratchCap[kMaxFifths];
// A fifth's limits that no filter changes: the curvature's floor of the
// window plan and the tool's turning rate.
float g_fifthLimit[kMaxFifths];
const float kNoCap = 1e30f;
float g_fifthLength[kMaxFifths];
int g_fifthStretch[kMaxFifths];  // first and last stretch a fifth lies in
int g_fifthLast[kMaxFifths];

// Stretches between rests (at most two reversals a span): top speed and
// acceleration box of each, and where each after the first begins in the
// speed sequence, counted in cycles from the path's first (the index of
// the filtered speed of cycle n is n - 1 throughout the run).
const int kMaxStretches = 2 * MAXLOOKAHEAD + 1;
float g_stretchSpeed[kMaxStretches];
int g_stretchFirstFifth[kMaxStretches], g_stretchLastFifth[kMaxStretches];
int g_stretchAcc[kMaxStretches];
int g_stretchJerk[kMaxStretches];
long g_stretchStart[kMaxStretches];
int g_stretches = 0;
int g_longestFilter = 2;   // the longest of their filters, both boxes
int g_stretchPlanned = 0;  // stretch of the next piece the windows plan
long g_windowBase = 0;     // cycle index of the window sequence's entry 0
long g_nextWindowBase = 0;  // the same of the next window
struct CapsFor {
    int spans;
    double vmax, amax, jmax;
} g_capsFor = {-1, 0, 0, 0};

bool capsValid()
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    return g_capsFor.spans == g.duanshu && g_capsFor.vmax == g.vmax && g_capsFor.amax == g.amax &&
           g_capsFor.jmax == g.jmax;
}

// Share of amax that a bend's centripetal acceleration may take at a
// capped speed, so that it adds to a full tangential amax within 5 %.
const double kBendShare = 0.3;
// Share of amax the filter's acceleration may take next to the tip of a
// hairpin, and the reach of that share in the tip's radii (see tipZone).
const double kTipShare = 0.75;
const double kTipReach = 8.0;
// Share of jmax that a bend may take where the set-point comes to rest at a
// reversal: the filter's own jerk there is at most jmax / 2, and the two
// stay within 1.5 jmax.
const double kStopShare = 0.9;

// Whole cycles a fifth of a span takes at most its planned speed. A
// remainder below a thousandth of a cycle is the single-precision rounding
// of a fifth that fits whole cycles exactly (6.0000002 for 1.2 mm at
// 200 mm/s), not time it needs: it adds no cycle, which would run the fifth
// at 6/7 of its speed; the speed it allows over the plan is at most a
// thousandth of a cycle's worth.
const double kRoundingRemainder = 1e-3;
int fifthCycles(double seconds)
{
    return static_cast<int>(std::ceil(seconds / 0.001 - kRoundingRemainder));
}

float rowDistance(const float *a, const float *b)
{
    VECT d = {static_cast<double>(b[0]) - a[0], static_cast<double>(b[1]) - a[1],
              static_cast<double>(b[2]) - a[2]};
    return norm2Vect(&d);
}

// Appends one (speed, cycles) entry with its running sum.
void appendEntry(int c, float speed, int cycles)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    g.ft[c] = speed;
    g.numft[c] = cycles;
    g.totalnumft[c] = (c == 0 ? 0 : g.totalnumft[c - 1]) + cycles;
}

// The last FTLength cycles of the sequence, for the next window.
void carryOver(int covered)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    if (covered < g.FTLength) {
        g.FTvalue[0] = 0;
        g.numFT[0] = g.FTLength - covered;
        for (int c = 0; c < g.ftlen; ++c) {
            g.FTvalue[c + 1] = g.ft[c];
            g.numFT[c + 1] = g.numft[c];
        }
        g.FTlen = g.ftlen + 1;
        return;
    }
    int first = g.ftlen, sum = 0;
    while (first > 0 && sum < g.FTLength) sum += g.numft[--first];
    g.FTlen = g.ftlen - first;
    for (int c = 0; c < g.FTlen; ++c) {
        g.FTvalue[c] = g.ft[first + c];
        g.numFT[c] = g.numft[first + c];
    }
    if (g.FTlen > 0) g.numFT[0] -= sum - g.FTLength;
}

// Entry c of the sequence holds the cycle indices from the running sum
// before it up to, not including, its own: numft[c] of them, the first
// entry too. Counted up to and including its running sum, the first entry
// lasted one cycle more than planned and the last one cycle was cut off by
// ftLen: the motion travelled the first fifth's cycle too far and the last
// fifth's too short, and stopped short of its end or reached it still moving.
int entryStart(int c) { return c == 0 ? 0 : kxlookaheadTraj.totalnumft[c - 1]; }

void buildPrefixSums()
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    g_prefixF[0] = g_prefixG[0] = 0;
    for (int c = 0; c < g.ftlen; ++c) {
        const double len = g.totalnumft[c] - entryStart(c);
        g_prefixG[c + 1] = g_prefixG[c] + len * g_prefixF[c] + g.ft[c] * (len - 1) * len / 2.0;
        g_prefixF[c + 1] = g_prefixF[c] + g.ft[c] * len;
    }
    g_seqEnd = (g.ftlen > 0) ? g.totalnumft[g.ftlen - 1] : 0;
    if (g.ftLen < g_seqEnd) g_seqEnd = g.ftLen;
}

// Entry holding cycle index y: the first whose running sum exceeds y.
int entryOf(int y)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    int lo = 0, hi = g.ftlen - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        if (y >= g.totalnumft[mid])
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The sequence's entry that holds cycle xe - 1, xe being x cut at the
// sequence's end, and the k cycles of it before xe; false when xe <= 0.
bool entryBefore(long x, long *xe, int *c, double *k)
{
    *xe = (x < g_seqEnd) ? x : g_seqEnd;
    if (*xe <= 0) return false;
    *c = entryOf(static_cast<int>(*xe - 1));
    *k = static_cast<double>(*xe - entryStart(*c));
    return true;
}

// F(x) = sum over z < x of the speed at z.
double prefixF(long x)
{
    long xe;
    int c;
    double k;
    if (!entryBefore(x, &xe, &c, &k)) return 0;
    return g_prefixF[c] + kxlookaheadTraj.ft[c] * k;
}

// G(x) = sum over y < x of F(y), F(y) = sum over z < y of the speed at z.
double prefixG(long x)
{
    long xe;
    int c;
    double k;
    if (!entryBefore(x, &xe, &c, &k)) return 0;
    const float v = kxlookaheadTraj.ft[c];
    const double G = g_prefixG[c] + k * g_prefixF[c] + v * (k - 1) * k / 2.0;
    const double F = g_prefixF[c] + v * k;
    return G + static_cast<double>(x - xe) * F;
}

// The arc of a span is measured piece by piece, at the fifths and at a
// reversal: the same pieces, the same rule, as the window's plan measured
// them, so that the set-point is at a fifth's end (or at the reversal) when
// the filter has delivered that far, and at the path's end when it has
// delivered all. One rule over the span from t to 1 measured the kink of a
// reversal otherwise and drifted from the plan by hundredths of a
// millimetre a reversal, so that a path ended short of its end.
struct SpanPieces {
    int span = -1;
    float rows[4][6];
    int count = 0;          // pieces
    double node[8];         // parameters of their ends, node[0] = 0
    double arc[8];          // arc from the span's start to each node
};
SpanPieces g_pieces;

// Parameters of the pieces of a span with its reversals rev[0 .. reversals
// - 1]: the fifths, each split at a reversal inside it. Returns the count.
int pieceNodes(int interval, int reversals, const double *rev, double *node)
{
    int count = 0, r = 0;
    node[0] = 0;
    for (int j = 1; j <= interval; ++j) {
        const double b = j / 5.0;
        for (; r < reversals && rev[r] <= b; ++r)
            if (rev[r] > node[count] && rev[r] < b) node[++count] = rev[r];
        node[++count] = b;
    }
    return count;
}

const SpanPieces &piecesOf(int i)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    SpanPieces &p = g_pieces;
    if (p.span == i && std::memcmp(p.rows, g.NewPoints[i], sizeof(p.rows)) == 0) return p;
    p.span = i;
    std::memcpy(p.rows, g.NewPoints[i], sizeof(p.rows));
    double rev[2];
    const int reversals = kxmcGetQURBSReversal(i, rev);
    p.count = pieceNodes(g.interval, reversals, rev, p.node);
    p.arc[0] = 0;
    for (int k = 1; k <= p.count; ++k) {
        double piece;
        kxmcGetQURBSArcLength(p.node[k - 1], p.node[k], i, &piece);
        p.arc[k] = p.arc[k - 1] + piece;
    }
    return p;
}

// Arc of span i from its start to t.
double arcTo(const SpanPieces &p, int i, double t)
{
    int k = 1;
    while (k < p.count && p.node[k] <= t) ++k;
    double part = 0;
    if (t > p.node[k - 1]) kxmcGetQURBSArcLength(p.node[k - 1], t, i, &part);
    return p.arc[k - 1] + part;
}

double derivativeLength(double t, int i)
{
    double dp;
    kxmcGetQURBSdPmatrix(t, i, &dp);
    return dp;
}

// Parameter of span i at the arc s from its start (below the span's arc):
// Newton's method inside the piece that holds s, kept within the piece by
// bisection where the derivative vanishes (a reversal) or a step leaves it.
// Once within 1e-12 mm it takes one step more without measuring again,
// which leaves about the square of that: a miss of up to 1e-12 mm in each
// cycle's step is a jerk of up to 4e-12 mm / (1 ms)^3 = 0.004 mm/s^3, as
// much as a small jmax allows.
double parameterAt(const SpanPieces &p, int i, double s)
{
    int k = 1;
    while (k < p.count && p.arc[k] <= s) ++k;
    double lo = p.node[k - 1], hi = p.node[k];
    const double from = lo, want = s - p.arc[k - 1];
    double u = lo + (hi - lo) * want / (p.arc[k] - p.arc[k - 1]);
    for (int it = 0; it < 60; ++it) {
        double arc;
        kxmcGetQURBSArcLength(from, u, i, &arc);
        const double miss = arc - want;
        if (miss != 0) (miss < 0 ? lo : hi) = u;
        const double d = derivativeLength(u, i);
        double next = (d > 0) ? u - miss / d : lo;
        const bool inside = next > lo && next < hi;
        if (std::fabs(miss) < 1e-12) {
            // Not where the derivative all but vanishes (a set-point that
            // comes to rest on a reversal): a step there is no refinement.
            if (inside && std::fabs(next - u) < 1e-9) u = next;
            break;
        }
        u = inside ? next : (lo + hi) / 2;
    }
    return u;
}

// Moves the set-point ds mm along the spline's arc length, so that it
// travels what the filter planned: the first-order step ds/|p'| runs ahead
// where the parameter speeds up and behind where it slows down (the end
// spans), and the path then ended before the filter did, or short of its
// end. At the end of the last span the set-point holds the last kept point.
void advanceAlongArc(double ds, int *flag)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    for (;;) {
        const SpanPieces &p = piecesOf(g.ii);
        const double at = arcTo(p, g.ii, g.t), total = p.arc[p.count];
        if (at + ds < total) {
            g.t = (ds > 0) ? parameterAt(p, g.ii, at + ds) : g.t;
            return;
        }
        if (g.s >= g.duanshu - 1) {
            g.t = 1.0;
            *flag = 1;
            return;
        }
        ds -= total - at;
        if (ds < 0) ds = 0;
        ++g.s;
        ++g.ii;
        g.t = 0;
    }
}

// Samples of a fifth that its caps take (intervals between them).
const int kFifthSamples = 8;

double dot3(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// |T''| at t on span i of the whole list: the second derivative of the unit
// tangent along the arc (1/mm^2), from p' and p'' at t and the span's
// constant third derivative; 0 where p' vanishes (a reversal's standstill).
double tangentBend(double t, int i)
{
    double r1[3], r2[3], r20[3], r21[3];
    kxmcGetQURBSdXYZmatrix(t, i, r1);
    kxmcGetQURBSddXYZmatrix(t, i, r2);
    kxmcGetQURBSddXYZmatrix(0.0, i, r20);
    kxmcGetQURBSddXYZmatrix(1.0, i, r21);
    const double sp = std::sqrt(dot3(r1, r1));
    if (!(sp > 1e-9)) return 0;
    double T[3], r3[3], n[3], out[3];
    for (int c = 0; c < 3; ++c) {
        T[c] = r1[c] / sp;
        r3[c] = r21[c] - r20[c];
    }
    const double a = dot3(T, r2);  // d|p'|/dt
    for (int c = 0; c < 3; ++c) n[c] = r2[c] - a * T[c];
    const double da = dot3(n, r2) / sp + dot3(T, r3);
    for (int c = 0; c < 3; ++c)
        out[c] = ((r3[c] - da * T[c] - a * n[c] / sp) / (sp * sp) - 2 * a * n[c] / (sp * sp * sp)) / sp;
    return std::sqrt(dot3(out, out));
}

// The tool's turning rate the window plan allows, in degrees per second
// of the rate per unit of t over |p'|.
double turningLimit()
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    return g.AVmax / 0.02652582384864922 / g.interval;
}

// Parameter distance within which a piece's end counts as on a reversal:
// |p'| nearly vanishes there too, and a piece whose end lay a ten-thousandth
// from one (across a span's end) took its rate per mm there, some hundred
// times the rate a span away, and crawled along at 0.05 mm/s.
const double kNearReversal = 1e-3;

// Whether t of a span lies on one of its reversals rev[0 .. reversals - 1],
// or on its start (end) where the span before (after) turns back within
// kNearReversal of it: startTurns (endTurns).
bool onReversalOf(double t, int reversals, const double *rev, bool startTurns, bool endTurns)
{
    for (int r = 0; r < reversals; ++r)
        if (std::fabs(t - rev[r]) < kNearReversal) return true;
    return (t == 0.0 && startTurns) || (t == 1.0 && endTurns);
}

// Speed at which the tool turns no faster than that rate anywhere on the
// piece [a, b] of span i: the rate per unit of t over the derivative length,
// AV / |p'|, sampled along the piece. The fifth's own limit takes AV at its
// start over its mean |p'| (Lequal), and a piece where |p'| falls well below
// that mean (the end spans of two kept points, a bend before a reversal)
// turned the tool several times faster. An end on a reversal, where |p'|
// vanishes, is not sampled: the set-point comes to rest there, and
// turningStop slows its way in and out.
double turningSpeed(int i, double a, double b, bool aTurns, bool bTurns)
{
    const double limit = turningLimit();
    double worst = 0;
    for (int q = 0; q <= 4; ++q) {
        if ((q == 0 && aTurns) || (q == 4 && bTurns)) continue;
        const double t = a + (b - a) * q / 4.0;
        const double dp = derivativeLength(t, i);
        if (dp > 0) worst = std::fmax(worst, kxmcGetQURBSOrientationRate(t, i) / dp);
    }
    return (worst > 0) ? std::fmax(limit / worst, 0.01) : 1e30;
}

// Parts of a piece of span i (window span w) from a to b, of arc `total`,
// at vc, where an end lies on a reversal at which the tool turns: there |p'|
// vanishes while the orientation turns on at its rate per unit of t, so
// that at a steady speed the tool turned ever faster as the set-point
// neared the reversal, the more the shorter the filter (692 deg/s in the
// last cycle at 0.16 mm/s with a filter of two cycles). The piece keeps vc
// up to where the turning allows it; nearer the reversal it runs parts of
// halving parameter length, each at the speed its end nearest the reversal
// allows, and last the part in which the tool turns its limit, in one
// cycle. The filter's output, a weighted mean of such a sequence, is no
// faster where the speed allowed grows as the square root of the distance.
// Fills len[] and speed[] in order (the one-cycle parts at len / 1 ms, or
// vc where that is lower, as at a hairpin's tip, where |p'| stays above 0)
// and returns their count; the middle part takes what is left of `total`.
const int kStopParts = 24;  // parts at most on either end
int turningStop(int i, int w, double a, double b, bool aTurns, bool bTurns, double total, double vc, double *len,
                double *speed)
{
    const double limit = turningLimit();
    // Parameter distances from the reversal of each end's parts.
    double from[2][kStopParts], to[2][kStopParts], partSpeed[2][kStopParts];
    int count[2] = {0, 0};
    double middleSpeed = vc;
    const double room = (aTurns && bTurns) ? (b - a) / 2 : b - a;
    for (int e = 0; e < 2; ++e) {
        const double end = (e == 0) ? a : b, dir = (e == 0) ? 1.0 : -1.0;
        const double rate = (e == 0 ? aTurns : bTurns) ? kxmcGetQURBSOrientationRate(end, i) : 0.0;
        if (!(rate > 0) || !(limit * 0.001 / rate < room)) continue;
        double x = limit * 0.001 / rate;
        from[e][0] = 0;
        to[e][0] = x;
        partSpeed[e][0] = 0;  // one cycle
        count[e] = 1;
        while (x < room) {
            const double y = std::fmin(2 * x, room);
            const double v = turningSpeed(i, std::fmin(end + dir * x, end + dir * y),
                                          std::fmax(end + dir * x, end + dir * y), false, false);
            if (v >= vc) break;
            if (count[e] == kStopParts) {
                middleSpeed = std::fmin(middleSpeed, v);
                break;
            }
            from[e][count[e]] = x;
            to[e][count[e]] = y;
            partSpeed[e][count[e]++] = v;
            x = y;
        }
    }
    if (count[0] + count[1] == 0) {
        len[0] = total;
        speed[0] = vc;
        return 1;
    }
    int n = 0;
    double rest = total;
    auto part = [&](int e, int k) {
        const double end = (e == 0) ? a : b, dir = (e == 0) ? 1.0 : -1.0;
        const double p = end + dir * from[e][k], q = end + dir * to[e][k];
        kxmcGetQURBSSimpsonmatrix(std::fmin(p, q), std::fmax(p, q), w, &len[n]);
        speed[n] = (k == 0) ? std::fmin(vc, len[n] / 0.001) : partSpeed[e][k];
        rest -= len[n++];
    };
    for (int k = 0; k < count[0]; ++k) part(0, k);
    const int middle = n++;
    for (int k = count[1] - 1; k >= 0; --k) part(1, k);
    len[middle] = std::fmax(rest, 0.0);
    speed[middle] = middleSpeed;
    return n;
}

// The window plan's limit of fifth f, the mean of its two end samples as
// the plan takes them: sqrt(1/K) of the path's curvature K (at least
// 1e-7) and at least 1 mm/s, lowered where the tool's turning rate over
// the fifth's length would exceed its limit (every sample but the path's
// last); vmax left out. Measured with another curvature than the plan's
// (|p''| / (|p'|^2 + 1)^1.5, which grows with the parameter's own change
// of speed), the ends of a straight stroke came out at a few mm/s, the
// top speed chosen by it was no model of the run, and a larger vmax made
// a path of strokes slower. Needs the lengths of fifths f and f + 1.
double windowLimit(int f)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    double v[2];
    for (int e = 0; e < 2; ++e) {
        const bool last = (f + e) / 5 >= g.duanshu;
        const int span = last ? f / 5 : (f + e) / 5;
        const double t = last ? 1.0 : ((f + e) % 5) / 5.0;
        float K = kxmcGetQURBSCurvature(t, span);
        if (std::fabs(K) < 1e-7f) K = 1e-7f;
        v[e] = std::fmax(std::sqrt(1.0 / K), 1.0);
        if (last) continue;
        const double rate = 0.02652582384864922 * (kxmcGetQURBSOrientationRate(t, span) / g_fifthLength[f + e]) * v[e];
        if (rate > g.AVmax) v[e] *= g.AVmax / rate;
    }
    return (v[0] + v[1]) / 2;
}

// Filter of a stretch whose top speed is u: its two boxes in cycles, the
// acceleration box at least one.
void stretchBoxes(double u, double amax, double jmax, int *acc, int *jerk)
{
    double a, j;
    kxmcSplineFilterBoxes(u, amax, jmax, &a, &j);
    *acc = static_cast<int>(std::fmax(a, 1.0));
    *jerk = static_cast<int>(std::fmax(j, 1.0));
}

// Own cap of fifth f in a stretch whose top speed is u.
float ownCapAt(int f, double u)
{
    if (g_stopShare[f] >= kNoCap) return g_ownCap[f];
    const double stop = std::fmax(std::fmax(g_stopBendCap[f], g_stopShare[f] * u), 0.01);
    return static_cast<float>(std::fmin(g_ownCap[f], stop));
}

// Spreads the own caps of the fifths from .. to of a stretch with top
// speed u over the fifths between, into cap[], each over the path its
// filter covers at the cap either side (speeds at or above u need none).
// Returns the seconds the stretch takes at these caps: its fifths at their
// caps or u in whole cycles, and its filter's length once, the rest at its
// end.
double spreadCaps(int from, int to, double u, float *cap)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    int accBox, jerkBox;
    stretchBoxes(u, g.amax, g.jmax, &accBox, &jerkBox);
    const double seconds = (accBox + jerkBox) * 0.001;
    for (int f = from; f <= to; ++f) cap[f] = static_cast<float>(u);
    for (int f = from; f <= to; ++f) {
        const float own = ownCapAt(f, u);
        if (own >= u) continue;
        const double reach = own * seconds;
        if (cap[f] > own) cap[f] = own;
        double gap = 0;
        for (int e = f + 1; e <= to && gap <= reach; gap += g_fifthLength[e++])
            if (cap[e] > own) cap[e] = own;
        gap = 0;
        for (int e = f - 1; e >= from && gap <= reach; gap += g_fifthLength[e--])
            if (cap[e] > own) cap[e] = own;
    }
    // Each fifth in whole cycles, at least one, as the window plan holds it.
    // (in double: at the least speeds tried a fifth may take more cycles
    // than an int holds).
    double cycles = 0;
    for (int f = from; f <= to; ++f) {
        const double c = std::ceil(g_fifthLength[f] / std::fmin(cap[f], g_fifthLimit[f]) / 0.001 - kRoundingRemainder);
        cycles += std::fmax(c, 1.0);
    }
    return cycles * 0.001 + seconds;
}

// The least top speed a stretch is given, a thousandth of the least vmax
// the loader takes: a floor of 0.01 mm/s ran a stretch whose best top
// speed is below that (a fraction of a millimetre under an amax of some
// 1e-4 mm/s^2) at vmax, with a filter the longer the larger vmax was.
const double kLeastTopSpeed = 1e-6;

// The top speed at which a stretch of the given length takes least time:
// from rest to rest it is sqrt(amax length) (length / u at u, u / amax
// for the filter); its bends' caps, spread over a longer filter the higher
// u is, make it lower. Searched on a coarse and then a fine ladder of
// speeds below that.
double fastestSpeed(int from, int to, double length)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const double top = std::fmax(std::sqrt(length * g.amax), kLeastTopSpeed);
    double best = top, least = spreadCaps(from, to, top, g_scratchCap);
    for (double u = top / 1.15; u >= kLeastTopSpeed; u /= 1.15) {
        const double t = spreadCaps(from, to, u, g_scratchCap);
        if (t < least) {
            least = t;
            best = u;
        }
    }
    const double around = best;
    for (double u = std::fmin(top, around * 1.15); u >= around / 1.15 && u >= kLeastTopSpeed; u /= 1.01) {
        const double t = spreadCaps(from, to, u, g_scratchCap);
        if (t < least) {
            least = t;
            best = u;
        }
    }
    return best;
}

// Seconds a filter of the boxes acc and jerk (cycles) takes from rest to
// carry the set-point the distance d along a sequence that holds the speed
// w: its acceleration rises over the shorter box to w over the longer one,
// holds until the longer box has passed and then falls, while the speed
// keeps rising (counted from there at the speed it has then).
double secondsToCover(double d, double w, int acc, int jerk)
{
    const double rise = std::min(acc, jerk) * 0.001, hold = std::max(acc, jerk) * 0.001;
    const double slope = w / hold;
    if (d <= slope * rise * rise / 6) return std::cbrt(6 * d * rise / slope);
    const double atHold = slope * ((hold - rise / 2) * (hold - rise / 2) / 2 + rise * rise / 24);
    if (d <= atHold) return rise / 2 + std::sqrt(2 * (d - slope * rise * rise / 24) / slope);
    return hold + (d - atHold) / (slope * (hold - rise / 2));
}

// Arc next to a reversal whose tip turns on the radius 1/K (mm, 0: none)
// that a stretch of top speed u and the boxes acc and jerk runs at no more
// than the speed *w. Leaving a tip from rest at the tangential
// acceleration a, the set-point takes up to 0.83 a more of centripetal
// acceleration within a radius or so of it, however small the radius, and
// sqrt(1 / (2 d K)) of a at the distance d farther out: a quarter at
// kTipReach radii. Within that reach the filter's acceleration is held to
// kTipShare of amax, which the two then keep within amax: the sequence
// holds *w for as many cycles as the filter takes to carry the set-point
// out of it, and the arc is what those cycles deliver. Entering the tip is
// the same backwards. A cusp (K of no finite value) turns at rest; a filter
// whose acceleration is within the share by the time the set-point leaves
// the reach needs no slower part.
double tipZone(float K, double u, int acc, int jerk, double amax, double *w)
{
    *w = u;
    if (!(K > 0) || K >= 1e29f) return 0;
    const double reach = kTipReach / K, hold = std::max(acc, jerk) * 0.001;
    const double out = secondsToCover(reach, u, acc, jerk);
    const double rise = std::min(acc, jerk) * 0.001;
    if ((u / hold) * std::fmin(out / rise, 1.0) <= kTipShare * amax) return 0;
    *w = kTipShare * amax * hold;
    const int cycles = static_cast<int>(std::ceil(secondsToCover(reach, *w, acc, jerk) / 0.001)) + 1;
    return *w * cycles * 0.001;
}

}  // namespace

void kxmcSplineFilterBoxes(double vmax, double amax, double jmax, double *nacc, double *njerk)
{
    // The filtered speed's jerk is the change of the sequence over the
    // jerk box less its change over the same box one acceleration box
    // earlier, over both boxes' product; each change is at most vmax, so a
    // rise followed by a fall an acceleration box later (a straight end span
    // before a bend, a bend between two straights) reaches twice vmax over
    // that product. A jerk box of twice a/jmax keeps that within jmax; the
    // acceleration, the change over one acceleration box, stays within a.
    // a is amax, or less where a speed of vmax is reached sooner than amax
    // is, sqrt(vmax jmax / 2): with a jmax small against amax, boxes sized
    // by amax alone made every stop last 2 amax/jmax seconds (minutes on a
    // path of a fraction of a millimetre) while the speed never came near
    // needing amax. Both boxes then last sqrt(2 vmax/jmax) seconds, never
    // longer than with amax.
    const double a = std::fmin(amax, std::sqrt(vmax * jmax / 2.0));
    *nacc = std::ceil((vmax / a) / 0.001);
    *njerk = std::ceil((2.0 * a / jmax) / 0.001);
}

// The filter's output at any cycle is a weighted mean of the last
// FTLength cycles of the window sequence, which cover a stretch of the path
// around the set-point; a bend the sequence takes slowly is thus entered
// and left at speeds of the sequence before and after it. Once the
// sequence holds a speed u for FTLength cycles on both sides of a bend, the
// set-point in the bend is no faster than u. Each fifth whose curvature K
// would take more than a share of amax at vmax gets the cap
// u = sqrt(share amax / K), and where K changes by dK over the fifth's half
// length ds, no more than cbrt(share jmax ds / dK), as the centripetal
// acceleration changes at v^3 dK/ds; the cap is spread over u * FTLength
// cycles of path either side of the fifth, within its stretch (the filter
// starts afresh after a rest). With a short filter the caps are loose and
// rarely bind, with a long one (u / amax of seconds) they keep its tight
// bends within amax and jmax. A cusp (p' = 0) is left to the standstill of
// the reversal.
void kxmcSplineSpeedCaps(void)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int spans = g.duanshu, n = 5 * spans;
    g_capsFor.spans = -1;
    g_stretches = 0;
    if (spans <= 0 || n > kMaxFifths) return;
    for (int f = 0; f < n; ++f) {
        g_cap[f] = static_cast<float>(g.vmax);
        g_ownCap[f] = kNoCap;
        g_stopShare[f] = g_stopBendCap[f] = kNoCap;
        double length;
        kxmcGetQURBSArcLength((f % 5) / 5.0, (f % 5 + 1) / 5.0, f / 5, &length);
        g_fifthLength[f] = static_cast<float>(length);
    }
    for (int f = 0; f < n; ++f)
        g_fifthLimit[f] = static_cast<float>(std::fmin(windowLimit(f), turningSpeed(f / 5, (f % 5) / 5.0, (f % 5 + 1) / 5.0, false, false)));
    // The stretches: the rests in path order, the fifth each lies in, and
    // the arc of the path up to each.
    int stretch = 0;
    double arc = 0, stretchFrom = 0;
    // The stretch's top speed comes later; its length for now.
    auto closeStretch = [&](double at) {
        g_stretchSpeed[stretch] = static_cast<float>(std::fmax(at - stretchFrom, 0.0));
        stretchFrom = at;
        ++stretch;
    };
    for (int span = 0; span < spans; ++span) {
        double rev[2];
        const int reversals = kxmcGetQURBSReversal(span, rev);
        int r = 0;
        for (int j = 0; j < 5; ++j) {
            const int f = 5 * span + j;
            const double from = j / 5.0, to = (j + 1) / 5.0;
            for (; r < reversals && rev[r] <= from; ++r) closeStretch(arc);
            g_fifthStretch[f] = stretch;
            for (; r < reversals && rev[r] < to; ++r) {
                double part;
                kxmcGetQURBSArcLength(from, rev[r], span, &part);
                closeStretch(arc + part);
            }
            g_fifthLast[f] = stretch;
            arc += g_fifthLength[f];
        }
    }
    closeStretch(arc);
    g_stretches = stretch;

    // Reversals of the span before, of the span and of the one after.
    double rev[3][2];
    int reversals[3] = {0, 0, (spans > 0) ? kxmcGetQURBSReversal(0, rev[2]) : 0};
    for (int f = 0; f < n; ++f) {
        const int span = f / 5, j = f % 5;
        if (j == 0) {
            for (int w = 0; w < 2; ++w) {
                reversals[w] = reversals[w + 1];
                for (int r = 0; r < reversals[w]; ++r) rev[w][r] = rev[w + 1][r];
            }
            reversals[2] = (span + 1 < spans) ? kxmcGetQURBSReversal(span + 1, rev[2]) : 0;
        }
        // Arc from t to the nearest reversal of its span or, from a span's
        // end, of the span across it (1e30: none).
        auto toReversal = [&](double t) {
            double d = 1e30, part;
            for (int r = 0; r < reversals[1]; ++r) {
                kxmcGetQURBSArcLength(std::fmin(t, rev[1][r]), std::fmax(t, rev[1][r]), span, &part);
                d = std::fmin(d, part);
            }
            // Across the span's start to the last reversal of the one
            // before, across its end to the first of the one after.
            if (span > 0 && reversals[0] > 0) {
                double before;
                kxmcGetQURBSArcLength(rev[0][reversals[0] - 1], 1.0, span - 1, &before);
                kxmcGetQURBSArcLength(0.0, t, span, &part);
                d = std::fmin(d, before + part);
            }
            if (reversals[2] > 0) {
                double after;
                kxmcGetQURBSArcLength(0.0, rev[2][0], span + 1, &after);
                kxmcGetQURBSArcLength(t, 1.0, span, &part);
                d = std::fmin(d, after + part);
            }
            return d;
        };
        // Samples along the fifth: at speed v its bend takes v^2 K of
        // centripetal acceleration and v^3 |T''| of jerk (T'' the change of
        // the tangent's turning along the path: the curvature's own change,
        // K^2 and the twist), which the caps hold to shares of amax and jmax.
        double u = kNoCap;
        for (int q = 0; q <= kFifthSamples; ++q) {
            const double t = (j + static_cast<double>(q) / kFifthSamples) / 5.0;
            const float K = kxmcGetQURBSCurvature(t, span);
            if (K >= 1e29f || !(K > 0)) continue;
            const double bend = tangentBend(t, span);
            // Within d of the standstill at a reversal the set-point runs
            // no faster than a stop there allows, sqrt(2 amax d) and
            // cbrt(jmax) (6 d)^(2/3) / 2, and slows at most sqrt(2 jmax v):
            // a bend there that takes no more than the shares of amax and
            // jmax at that speed, its slowing included (3 v a K), needs no
            // cap.
            double own = std::sqrt(kBendShare * g.amax / K);
            if (bend > 0) own = std::fmin(own, std::cbrt(kBendShare * g.jmax / bend));
            if (reversals[0] + reversals[1] + reversals[2] > 0) {
                const double d = toReversal(t);
                const double v = std::fmin(std::sqrt(2 * g.amax * d), std::cbrt(g.jmax / 2) * std::pow(6 * d, 2.0 / 3) / 2);
                const double a = std::fmin(g.amax, std::sqrt(g.jmax * v));
                const double acc = v * v * K / (kBendShare * g.amax);
                const double jerk = (v * v * v * bend + 3 * v * a * K) / (kStopShare * g.jmax);
                if (acc <= 1 && jerk <= 1) continue;
                // Such a stop is the filter's tail, whose jerk c = w / (acc
                // box * jerk box) grows with the speed w the sequence comes
                // in at (jmax / 2 at the stretch's top speed); at d its speed
                // goes with the cube root of c, its slowing with c^(2/3), so
                // the bend's jerk there with c and its acceleration with
                // c^(2/3): a sequence held to the share 1 / max(jerk,
                // acc^1.5) of the top speed keeps both. Taken as a bend
                // passed at a steady speed instead, the tip of a hairpin
                // capped its fifths at hundredths of a mm/s, far below what
                // the stop there needs, and its neighbours with them.
                g_stopShare[f] = static_cast<float>(std::fmin(g_stopShare[f], 1 / std::fmax(jerk, std::pow(acc, 1.5))));
                g_stopBendCap[f] = static_cast<float>(std::fmin(g_stopBendCap[f], own));
                continue;
            }
            u = std::fmin(u, own);
        }
        if (u >= kNoCap) continue;
        u = std::fmax(u, 0.01);
        g_ownCap[f] = static_cast<float>(u);
    }

    // Top speed of each stretch: the one it takes least time at, as far as
    // its length and bends tell, and vmax at the most. Taken from the
    // stretch's own geometry and amax and jmax alone, so that a larger vmax
    // never slows it: once vmax is above it nothing changes, and below it a
    // larger one is faster (the time falls as the top speed rises to it).
    for (int k = 0; k < g_stretches; ++k) g_stretchFirstFifth[k] = -1;
    for (int f = 0; f < n; ++f)
        for (int k = g_fifthStretch[f]; k <= g_fifthLast[f]; ++k) {
            if (g_stretchFirstFifth[k] < 0) g_stretchFirstFifth[k] = f;
            g_stretchLastFifth[k] = f;
        }
    // Each stretch has both boxes of its own: with a jerk box shared by
    // all, sized by the fastest, a slow stretch took the filter of a faster
    // one, longer than its caps were spread for.
    int longest = 2;
    for (int k = 0; k < g_stretches; ++k) {
        double u = kLeastTopSpeed;
        if (g_stretchFirstFifth[k] >= 0)
            u = fastestSpeed(g_stretchFirstFifth[k], g_stretchLastFifth[k], g_stretchSpeed[k]);
        u = std::fmin(g.vmax, std::fmax(u, kLeastTopSpeed));
        g_stretchSpeed[k] = static_cast<float>(u);
        stretchBoxes(u, g.amax, g.jmax, &g_stretchAcc[k], &g_stretchJerk[k]);
        longest = std::max(longest, g_stretchAcc[k] + g_stretchJerk[k]);
    }
    // Each stretch's caps spread at its top speed; a fifth in two
    // stretches (a rest inside it) keeps the lower.
    for (int k = 0; k < g_stretches; ++k) {
        const int from = g_stretchFirstFifth[k], to = g_stretchLastFifth[k];
        if (from < 0) continue;
        spreadCaps(from, to, g_stretchSpeed[k], g_scratchCap);
        for (int f = from; f <= to; ++f) g_cap[f] = std::fmin(g_cap[f], g_scratchCap[f]);
    }
    g_longestFilter = longest;

    g_capsFor = {spans, g.vmax, g.amax, g.jmax};
}

int kxmcGetLaPoints(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int N = g.TotalPoints, start = g.startidx;
    int last;
    if (start < N - 3) {
        float sum = 0;
        int e = -1;
        for (int j = start; j + 1 < N; ++j) {
            sum += rowDistance(g.NewPoints[j], g.NewPoints[j + 1]);
            if (sum >= 10.0f) {
                e = j + 1;
                break;
            }
        }
        if (e < 0)
            last = N - 1;
        else
            last = (e - start < 4) ? start + 3 : e;
    } else {
        last = ((start + 3 < N) ? start + 3 : N) - 1;
    }
    // A window longer than the working samples is cut short; windows of
    // thinned points never come near it.
    if (last - start + 1 > LA_WINDOW_MAXROWS) last = start + LA_WINDOW_MAXROWS - 1;
    g.Len = (last >= start) ? last - start + 1 : 0;
    for (int r = 0; r < g.Len; ++r)
        for (int c = 0; c < 6; ++c) g.LaPoints[r][c] = g.NewPoints[start + r][c];
    return 0;
}

int kxmcConv(float *A, int n, float *B, int m)
{
    for (int i = 0; i <= n + m - 2; ++i) {
        float sum = 0;
        for (int j = 0; j < m; ++j)
            if (i - j >= 0 && i - j < n) sum += A[i - j] * B[j];
        kxlookaheadTraj.LAV[i] = sum;
    }
    return 0;
}

float kxmccomputeft(int i)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int lo = entryOf(i);
    return (i >= g.totalnumft[lo]) ? 0.0f : g.ft[lo];
}

int kxmcConv2(int i, float *C)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    float sum = 0;
    for (int j = 0; j <= g.FTLength - 2; ++j)
        if (i - j >= 0 && i - j < g.ftLen) sum += g.LAV[j] * kxmccomputeft(i - j);
    *C = sum;
    return 0;
}

double kxmcFilteredSpeed(int i)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const long x = static_cast<long>(i) + 2;
    // The stretch the cycle belongs to: its own acceleration box, over the
    // sequence from the stretch's start on (the one before has come to
    // rest by then, its sequence standing still for its whole filter).
    int nacc = g.nacc, njerk = g.njerk;
    long from = 0;
    if (capsValid() && g_stretches > 0) {
        const long at = g_windowBase + i;
        int lo = 0, hi = g_stretchPlanned;
        while (lo < hi) {
            const int mid = lo + (hi - lo + 1) / 2;
            if (g_stretchStart[mid] <= at)
                lo = mid;
            else
                hi = mid - 1;
        }
        nacc = g_stretchAcc[lo];
        njerk = g_stretchJerk[lo];
        if (lo > 0) from = g_stretchStart[lo] - g_windowBase;
    }
    const double Gfrom = prefixG(from), Ffrom = prefixF(from);
    auto G = [&](long y) { return (y <= from) ? 0.0 : prefixG(y) - Gfrom - static_cast<double>(y - from) * Ffrom; };
    const double sum = G(x) - G(x - nacc) - G(x - njerk) + G(x - nacc - njerk);
    return sum / (static_cast<double>(nacc) * njerk);
}

int kxmcGetvelocity(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    kxmcGetLaPoints();
    const int m = g.Len - 3, n = g.interval * m;
    double accBox, jerkBox;
    const bool caps = capsValid();
    kxmcSplineFilterBoxes(g.vmax, g.amax, g.jmax, &accBox, &jerkBox);
    const int nacc = static_cast<int>(accBox), njerk = static_cast<int>(jerkBox);
    // The carried tail covers the longest filter of the stretches.
    g.FTLength = caps ? g_longestFilter : nacc + njerk;
    // The filter of the stretch the windows plan now, ending in a rest.
    auto stretchFilter = [&]() { return caps ? g_stretchAcc[g_stretchPlanned] + g_stretchJerk[g_stretchPlanned] : g.FTLength; };
    // Its top speed and boxes.
    auto stretchU = [&]() { return caps ? static_cast<double>(g_stretchSpeed[g_stretchPlanned]) : g.vmax; };
    auto stretchAcc = [&]() { return caps ? g_stretchAcc[g_stretchPlanned] : nacc; };
    auto stretchJerk = [&]() { return caps ? g_stretchJerk[g_stretchPlanned] : njerk; };

    kxmcGetCurvityQURBS(g_K);
    kxmcGetAngularVelocityQURBS(g_AV);
    for (int s = 0; s < m; ++s) {
        for (int j = 1; j <= g.interval; ++j) {
            double len;
            kxmcGetQURBSSimpsonmatrix((j - 1) / 5.0, j / 5.0, s, &len);
            g_Lequal[g.interval * s + j - 1] = static_cast<float>(len);
        }
    }
    for (int c = 0; c <= n; ++c) {
        float K = g_K[c];
        if (std::fabs(K) < 1e-7f) K = 1e-7f;
        // The floor of 1 mm/s keeps a sharp bend from crawling; vmax bounds
        // it too, or a path told less than 1 mm/s ran at 1.
        const double v = std::fmax(std::sqrt(1.0 / K), 1.0);
        g_vlimit[c] = static_cast<float>(std::fmin(v, g.vmax));
    }
    for (int c = 0; c < n; ++c) {
        const double rate = 0.02652582384864922 * (g_AV[c] / g_Lequal[c]) * g_vlimit[c];
        if (rate > g.AVmax) g_vlimit[c] = static_cast<float>(g_vlimit[c] * g.AVmax / rate);
    }

    const bool firstWindow = (g.startidx == 0);
    if (firstWindow) {
        g_stretchPlanned = 0;
        g_stretchStart[0] = 0;
        g_windowBase = 0;
        g.nacc = caps ? g_stretchAcc[0] : nacc;
        g.njerk = caps ? g_stretchJerk[0] : njerk;
        // The convolution of the two boxes in closed form (a trapezoid): the
        // same taps as the direct convolution, in time linear in its length.
        const double scale = 1.0 / (static_cast<double>(g.nacc) * g.njerk);
        for (int i = 0; i <= g.nacc + g.njerk - 2; ++i) {
            const int lo = (i - g.njerk + 1 > 0) ? i - g.njerk + 1 : 0;
            const int hi = (i < g.nacc - 1) ? i : g.nacc - 1;
            g.LAV[i] = static_cast<float>((hi - lo + 1) * scale);
        }
        g.ftlen = 0;
    } else {
        g_windowBase = g_nextWindowBase;
        for (int c = 0; c < g.FTlen; ++c) appendEntry(c, g.FTvalue[c], g.numFT[c]);
        g.ftlen = g.FTlen;
    }
    if (firstWindow) g_arcShortfall = 0;
    int total = 0, entries = g.ftlen;
    // One piece of a fifth at the fifth's speed vc, in whole cycles, with
    // what the pieces before fell short of their arc. A piece that ends in
    // a rest (a reversal or the path's end) keeps its last cycle apart, at
    // the speed that delivers the rest of its arc: the set-point then comes
    // to rest on the reversal, not a rounding short of it or past it.
    auto appendPiece = [&](double length, double vc, bool endsAtRest) {
        // A piece of no length still takes one cycle.
        int nc = fifthCycles(length / vc);
        if (nc < 1) nc = 1;
        const double want = length + g_arcShortfall;
        const int even = (endsAtRest && nc > 1) ? nc - 1 : nc;
        const float speed = static_cast<float>((want / nc) / 0.001);
        appendEntry(entries++, speed, even);
        double left = want - static_cast<double>(speed) * even * 0.001;
        if (even < nc) {
            const float last = static_cast<float>(left / 0.001);
            appendEntry(entries++, last, 1);
            left -= static_cast<double>(last) * 0.001;
        }
        g_arcShortfall = left;
        total += nc;
    };
    for (int s = 0; s < m; ++s) {
        double rev[2];
        // Found on the whole list: a reversal on the window's first row is
        // told by the span before it.
        const int reversals = kxmcGetQURBSReversal(g.startidx + s, rev);
        double node[8];
        const int pieces = pieceNodes(g.interval, reversals, rev, node);
        // A piece's end on a reversal, of the span or at the span's ends
        // of the spans either side, where |p'| vanishes.
        const int span = g.startidx + s;
        double nextRev[2], lastRev[2];
        const int nextReversals = (span + 1 < g.duanshu) ? kxmcGetQURBSReversal(span + 1, nextRev) : 0;
        const int lastReversals = (span > 0) ? kxmcGetQURBSReversal(span - 1, lastRev) : 0;
        const bool startTurns = lastReversals > 0 && lastRev[lastReversals - 1] > 1 - kNearReversal;
        const bool endTurns = nextReversals > 0 && nextRev[0] < kNearReversal;
        auto onReversal = [&](double t) { return onReversalOf(t, reversals, rev, startTurns, endTurns); };
        for (int k = 1, c = g.interval * s; k <= pieces; ++k) {
            // Where the path turns back the set-point comes to rest: the
            // sequence stands still for the whole filter, whose output is
            // then 0 at that point, wherever the point lies in its fifth.
            if ((reversals > 0 && node[k - 1] == rev[0]) || (reversals > 1 && node[k - 1] == rev[1])) {
                // The filter of the stretch that ends here; the next one
                // starts afresh after it.
                const int rest = stretchFilter();
                appendEntry(entries, 0.0f, rest);
                total += rest;
                if (caps && g_stretchPlanned + 1 < g_stretches)
                    g_stretchStart[++g_stretchPlanned] = g_windowBase + g.totalnumft[entries];
                ++entries;
            }
            double vc = (g_vlimit[c] + g_vlimit[c + 1]) / 2.0;
            if (caps) vc = std::fmin(vc, std::fmin(g_cap[5 * g.startidx + c], g_stretchSpeed[g_stretchPlanned]));
            vc = std::fmin(vc, turningSpeed(g.startidx + s, node[k - 1], node[k], onReversal(node[k - 1]),
                                            onReversal(node[k])));
            double length;
            kxmcGetQURBSSimpsonmatrix(node[k - 1], node[k], s, &length);
            const bool pathEnd = g.startidx + s == g.duanshu - 1 && k == pieces;
            const bool arrives = onReversal(node[k]);
            // The parts of the piece within the tip zones of the reversals
            // before and after it, on its span or the one either side:
            // the reversal at `at` on span `on` (none where at < 0), the
            // piece's end next to it at `end`.
            auto tipPart = [&](int on, double at, double end, double *w) {
                *w = vc;
                if (at < 0) return 0.0;
                const double zone =
                    tipZone(kxmcGetQURBSCurvature(at, on), stretchU(), stretchAcc(), stretchJerk(), g.amax, w);
                if (!(zone > 0) || *w >= vc) {
                    *w = vc;
                    return 0.0;
                }
                double gap = 0, part = 0;
                if (on == span) {
                    kxmcGetQURBSArcLength(std::fmin(at, end), std::fmax(at, end), span, &gap);
                } else if (on < span) {
                    kxmcGetQURBSArcLength(at, 1.0, on, &gap);
                    kxmcGetQURBSArcLength(0.0, end, span, &part);
                } else {
                    kxmcGetQURBSArcLength(end, 1.0, span, &gap);
                    kxmcGetQURBSArcLength(0.0, at, on, &part);
                }
                return std::fmin(std::fmax(zone - gap - part, 0.0), length);
            };
            int last = reversals - 1, next = 0;
            while (last >= 0 && rev[last] > node[k - 1]) --last;
            while (next < reversals && rev[next] < node[k]) ++next;
            const double lastAt = (last >= 0) ? rev[last] : (lastReversals > 0 ? lastRev[lastReversals - 1] : -1);
            const double nextAt = (next < reversals) ? rev[next] : (nextReversals > 0 ? nextRev[0] : -1);
            double wBefore, wAfter;
            const double before = tipPart(last >= 0 ? span : span - 1, lastAt, node[k - 1], &wBefore);
            const double after = tipPart(next < reversals ? span : span + 1, nextAt, node[k], &wAfter);
            // The turning stop's parts in turn, each within the tip zones no
            // faster than they allow; the last piece of arc that ends at a
            // rest delivers its exact remainder.
            double parts[2 * kStopParts + 1], speeds[2 * kStopParts + 1];
            const int count = turningStop(g.startidx + s, s, node[k - 1], node[k], onReversal(node[k - 1]),
                                          onReversal(node[k]), length, vc, parts, speeds);
            const bool wholeInZones = before + after >= length;
            const double zoneEnd = wholeInZones ? length : before, zoneStart = wholeInZones ? length : length - after;
            int lastKept = 0;
            for (int q = 0; q < count; ++q)
                if (parts[q] > 0) lastKept = q;
            double from = 0;
            for (int q = 0; q < count; ++q) {
                // A middle part that nothing is left of takes no cycle.
                if (!(parts[q] > 0) && count > 1) continue;
                const double to = from + parts[q];
                const double slow = wholeInZones ? std::fmin(wBefore, wAfter) : wBefore;
                const double cut[4] = {from, std::fmin(std::fmax(zoneEnd, from), to),
                                       std::fmin(std::fmax(zoneStart, from), to), to};
                const double speed[3] = {std::fmin(speeds[q], slow), speeds[q], std::fmin(speeds[q], wAfter)};
                int lastSub = 0;
                for (int e = 0; e < 3; ++e)
                    if (cut[e + 1] > cut[e]) lastSub = e;
                for (int e = 0; e < 3; ++e) {
                    if (!(cut[e + 1] > cut[e]) && e != lastSub) continue;
                    const bool last = (q == lastKept && e == lastSub);
                    appendPiece(cut[e + 1] - cut[e], speed[e], last && (pathEnd || arrives));
                }
                from = to;
            }
            if (node[k] == (c - g.interval * s + 1) / 5.0) ++c;
        }
    }
    g.ftlen = entries;
    g.ftLen = total + g.FTLength;
    int covered;
    if (firstWindow) {
        appendEntry(g.ftlen, 0.0f, g.FTLength);
        covered = total;
    } else {
        covered = total + g.FTLength;
    }
    carryOver(covered);
    g_nextWindowBase = g_windowBase + covered - g.FTLength;

    // The last window runs until the filtered speed has decayed, also when
    // it is the first: a path of one window otherwise stopped from speed
    // after its own fifths' cycles, short of its end and with no end flag.
    if (g.startidx + g.Len == g.TotalPoints)
        g.LAVlen = stretchFilter() + total + 1;
    else if (firstWindow)
        g.LAVlen = total - 1;
    else
        g.LAVlen = total;
    buildPrefixSums();
    return 0;
}

int kxmcLookAheadSplineStep(unsigned long numPoint, TRSF *cPoint, int *flag)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const bool ended = (g.s == g.duanshu - 1 && g.t >= 1.0);
    if (g.flag == 0 && !ended && g.startidx + 4 <= g.TotalPoints) {
        kxmcGetvelocity();
        g.flag = 1;
    }
    const long count = static_cast<long>(numPoint) - g.Totalnumpoint;
    double V = 0;
    if (g.flag == 1 && !ended) {
        if (g.startidx == 0)
            V = (numPoint == 0) ? 0.0 : kxmcFilteredSpeed(static_cast<int>(numPoint) - 1);
        else
            V = kxmcFilteredSpeed(g.FTLength - 2 + static_cast<int>(count));
    }
    advanceAlongArc(V * 0.001, flag);
    double pos[3], ang[3];
    kxmcGetQURBSXYZmatrix(g.t, g.ii, pos);
    kxmcGetQURBSrXYZmatrix(g.t, g.ii, ang);
    if (g.flag == 1 && count >= g.LAVlen - 1) {
        g.Totalnumpoint += g.LAVlen;
        g.flag = 0;
        g.startidx += g.Len - 3;
        // The last window's plan has run out with the set-point a rounding
        // short of the path's end, on the last span: the motion is over.
        // The plan delivers the arc it measured by the same rule as the
        // step, so the set-point misses the end by no more than some
        // nanometres, while the last span runs straight over at least a
        // quarter of the last kept leg, itself longer than 0.03 mm.
        if (g.s == g.duanshu - 1) *flag = 1;
    }
    for (int a = 0; a < 3; ++a)
        if (std::fabs(ang[a]) > kPi) ang[a] -= 6.283185307179586 * std::round(ang[a] / 6.283185307179586);
    rpyToTrsf(cPoint, ang[2] * 180.0 / kPi, ang[1] * 180.0 / kPi, ang[0] * 180.0 / kPi);
    cPoint->p = {pos[0], pos[1], pos[2]};
    return 0;
}
