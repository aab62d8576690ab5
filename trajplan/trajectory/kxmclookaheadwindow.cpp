// Spline mode of the look-ahead trajectory: speeds are planned one window of
// about 10 mm at a time, limited by curvature and orientation rate, held for
// whole cycles per fifth of a span and smoothed by a filter of two boxes
// (vmax/amax and 2 amax/jmax seconds), whose tail is carried into the next
// window. Each cycle the set-point moves the filtered speed's distance along
// the spline.

#include <cmath>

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

const double kPi = 3.141592653589793;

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

// G(x) = sum over y < x of F(y), F(y) = sum over z < y of the speed at z.
double prefixG(long x)
{
    if (x <= 0) return 0;
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const long xe = (x < g_seqEnd) ? x : g_seqEnd;
    if (xe <= 0) return 0;
    const int c = entryOf(static_cast<int>(xe - 1));
    const double k = static_cast<double>(xe - entryStart(c));
    const double G = g_prefixG[c] + k * g_prefixF[c] + g.ft[c] * (k - 1) * k / 2.0;
    const double F = g_prefixF[c] + g.ft[c] * k;
    return G + static_cast<double>(x - xe) * F;
}

double derivativeLength(double t, int i)
{
    double dp;
    kxmcGetQURBSdPmatrix(t, i, &dp);
    return dp;
}

// Parameter on span i whose arc from t is ds, shorter than the rest of the
// span: Newton's method on the arc length from the first-order step.
double parameterAfter(double t, int i, double ds)
{
    const double dp = derivativeLength(t, i);
    if (dp == 0) return t + 1e-9;
    double u = t + ds / dp;
    for (int k = 0; k < 6; ++k) {
        if (u > 1.0) u = 1.0;
        double arc;
        kxmcGetQURBSArcLength(t, u, i, &arc);
        const double d = derivativeLength(u, i);
        if (std::fabs(arc - ds) < 1e-13 || d == 0) break;
        u -= (arc - ds) / d;
    }
    return (u < t) ? t : (u > 1.0 ? 1.0 : u);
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
        double rest;
        kxmcGetQURBSArcLength(g.t, 1.0, g.ii, &rest);
        if (ds < rest) {
            g.t = parameterAfter(g.t, g.ii, ds);
            return;
        }
        if (g.s >= g.duanshu - 1) {
            g.t = 1.0;
            *flag = 1;
            return;
        }
        ds -= rest;
        ++g.s;
        ++g.ii;
        g.t = 0;
    }
}

}  // namespace

void kxmcSplineFilterBoxes(double vmax, double amax, double jmax, double *nacc, double *njerk)
{
    // The filtered speed's jerk is the change of the sequence over the
    // jerk box less its change over the same box one acceleration box
    // earlier, over both boxes' product; each change is at most vmax, so a
    // rise followed by a fall an acceleration box later (a straight end span
    // before a bend, a bend between two straights) reaches twice vmax over
    // that product. A jerk box of twice amax/jmax keeps that within jmax; the
    // acceleration, the change over one acceleration box, stays within amax.
    *nacc = std::ceil((vmax / amax) / 0.001);
    *njerk = std::ceil((2.0 * amax / jmax) / 0.001);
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
    const double sum = prefixG(x) - prefixG(x - g.nacc) - prefixG(x - g.njerk) +
                       prefixG(x - g.nacc - g.njerk);
    return sum / (static_cast<double>(g.nacc) * g.njerk);
}

int kxmcGetvelocity(void)
{
    KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    kxmcGetLaPoints();
    const int m = g.Len - 3, n = g.interval * m;
    double accBox, jerkBox;
    kxmcSplineFilterBoxes(g.vmax, g.amax, g.jmax, &accBox, &jerkBox);
    const int nacc = static_cast<int>(accBox), njerk = static_cast<int>(jerkBox);
    g.FTLength = nacc + njerk;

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
        double v = std::sqrt(1.0 / K);
        v = std::fmin(v, g.vmax);
        g_vlimit[c] = static_cast<float>(std::fmax(v, 1.0));
    }
    for (int c = 0; c < n; ++c) {
        const double rate = 0.02652582384864922 * (g_AV[c] / g_Lequal[c]) * g_vlimit[c];
        if (rate > g.AVmax) g_vlimit[c] = static_cast<float>(g_vlimit[c] * g.AVmax / rate);
    }

    const bool firstWindow = (g.startidx == 0);
    if (firstWindow) {
        g.nacc = nacc;
        g.njerk = njerk;
        // The convolution of the two boxes in closed form (a trapezoid): the
        // same taps as the direct convolution, in time linear in its length.
        const double scale = 1.0 / (static_cast<double>(nacc) * njerk);
        for (int i = 0; i <= nacc + njerk - 2; ++i) {
            const int lo = (i - njerk + 1 > 0) ? i - njerk + 1 : 0;
            const int hi = (i < nacc - 1) ? i : nacc - 1;
            g.LAV[i] = static_cast<float>((hi - lo + 1) * scale);
        }
        g.ftlen = 0;
    } else {
        for (int c = 0; c < g.FTlen; ++c) appendEntry(c, g.FTvalue[c], g.numFT[c]);
        g.ftlen = g.FTlen;
    }
    int total = 0;
    for (int c = 0; c < n; ++c) {
        const double vc = (g_vlimit[c] + g_vlimit[c + 1]) / 2.0;
        const double Tfirst = g_Lequal[c] / vc;
        // A fifth of no length still takes one cycle.
        int nc = fifthCycles(Tfirst);
        if (nc < 1) nc = 1;
        const float vf = static_cast<float>((g_Lequal[c] / nc) / 0.001);
        appendEntry(g.ftlen + c, vf, nc);
        total += nc;
    }
    g.ftlen += n;
    g.ftLen = total + g.FTLength;
    int covered;
    if (firstWindow) {
        appendEntry(g.ftlen, 0.0f, g.nacc + g.njerk);
        covered = total;
    } else {
        covered = total + g.FTLength;
    }
    carryOver(covered);

    // The last window runs until the filtered speed has decayed, also when
    // it is the first: a path of one window otherwise stopped from speed
    // after its own fifths' cycles, short of its end and with no end flag.
    if (g.startidx + g.Len == g.TotalPoints)
        g.LAVlen = g.FTLength + total + 1;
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
        if (g.s == g.duanshu - 1) *flag = 1;
    }
    for (int a = 0; a < 3; ++a)
        if (std::fabs(ang[a]) > kPi) ang[a] -= 6.283185307179586 * std::round(ang[a] / 6.283185307179586);
    rpyToTrsf(cPoint, ang[2] * 180.0 / kPi, ang[1] * 180.0 / kPi, ang[0] * 180.0 / kPi);
    cPoint->p = {pos[0], pos[1], pos[2]};
    return 0;
}
