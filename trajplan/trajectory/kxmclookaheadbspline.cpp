// Uniform cubic B-spline of the look-ahead spline mode: position and
// orientation with their derivatives over the whole point list or the
// current window, the arc length of a piece of a window span, and the
// curvature and orientation-rate samples of a window.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "kxmclookahead.h"

namespace {

typedef float Rows[6];

enum Order { kValue, kFirst, kSecond };

// Weights of the four control rows at t (times 6).
void weightsOf(Order order, double t, double w[4])
{
    const double t2 = t * t, t3 = t2 * t;
    switch (order) {
    case kValue:
        w[0] = 1 - 3 * t + 3 * t2 - t3;
        w[1] = 4 - 6 * t2 + 3 * t3;
        w[2] = 1 + 3 * t + 3 * t2 - 3 * t3;
        w[3] = t3;
        break;
    case kFirst:
        w[0] = -3 + 6 * t - 3 * t2;
        w[1] = -12 * t + 9 * t2;
        w[2] = 3 + 6 * t - 9 * t2;
        w[3] = 3 * t2;
        break;
    case kSecond:
        w[0] = 6 - 6 * t;
        w[1] = -12 + 18 * t;
        w[2] = 6 - 18 * t;
        w[3] = 6 * t;
        break;
    }
}

// Three columns from col of span i of the rows. A value is taken as the
// second row plus the weighted differences from it (the weights sum to 6):
// the weighted rows themselves, some times the coordinates, rounded the
// set-point by more than a unit in its last place, a jitter that a small
// jmax feels as jerk.
int evaluate(const Rows *rows, Order order, int col, double t, int i, double *out)
{
    double w[4];
    weightsOf(order, t, w);
    for (int c = 0; c < 3; ++c) {
        if (order == kValue) {
            const double base = rows[i + 1][col + c];
            double sum = 0;
            for (int r = 0; r < 4; ++r) sum += w[r] * (static_cast<double>(rows[i + r][col + c]) - base);
            out[c] = base + sum / 6.0;
            continue;
        }
        double sum = 0;
        for (int r = 0; r < 4; ++r) sum += w[r] * static_cast<double>(rows[i + r][col + c]);
        out[c] = sum / 6.0;
    }
    return 0;
}

const Rows *all() { return kxlookaheadTraj.NewPoints; }
const Rows *window() { return kxlookaheadTraj.LaPoints; }

double length3(const double *v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// |p'|^3 below this (mm^3 per unit of t) counts as no derivative at all;
// window rows lie millimetres apart, so a real span's is of order 100.
const double kNoDerivative = 1e-12;
// Curvature of a cusp: the speed limit falls to its floor.
const float kCusp = 1e30f;

// The path's own curvature |p' x p''| / |p'|^3 at t on span i, independent
// of how fast the parameter runs (the end spans run it slower than the
// others); a vanishing derivative is a cusp, bent without limit.
float curvatureOf(const Rows *rows, double t, int i)
{
    double d1[3], d2[3];
    evaluate(rows, kFirst, 0, t, i, d1);
    evaluate(rows, kSecond, 0, t, i, d2);
    const double cross[3] = {d1[1] * d2[2] - d1[2] * d2[1], d1[2] * d2[0] - d1[0] * d2[2],
                             d1[0] * d2[1] - d1[1] * d2[0]};
    const double dp = length3(d1), dp3 = dp * dp * dp;
    return (dp3 > kNoDerivative) ? static_cast<float>(length3(cross) / dp3) : kCusp;
}

// Rotation rate of the tool (degrees per unit of t) at t on span i, from
// the fixed-axis angles and their rates.
double orientationRateOf(const Rows *rows, double t, int i)
{
    double d[3], r[3];
    evaluate(rows, kFirst, 3, t, i, d);
    evaluate(rows, kValue, 3, t, i, r);
    const double ry = r[1], rz = r[2];
    const double w[3] = {std::cos(ry) * std::cos(rz) * d[0] - std::sin(rz) * d[1],
                         std::cos(ry) * std::sin(rz) * d[0] + std::cos(rz) * d[1], -std::sin(ry) * d[0] + d[2]};
    return length3(w) * 180.0 / 3.141592653589793;
}

// Walks the window's sample points: five per span, then the end of the last.
template <typename Param, typename Sample>
void walkWindow(Sample sample)
{
    const KXMCLOOKAHEADTRAJ &g = kxlookaheadTraj;
    const int n = g.interval * (g.Len - 3);
    Param t = 0;
    int span = 0;
    for (int count = 0; count < n; ++count) {
        sample(count, static_cast<double>(t), span);
        t += static_cast<Param>(1.0 / g.interval);
        if (std::fabs(t - 1) < 1e-5) {
            t = std::fabs(t - 1);
            ++span;
        }
    }
    sample(n, 1.0, span - 1);
}

// Coefficients of p'(t) = A + B t + C t^2 on span i.
void derivativeOf(const Rows *rows, int i, double A[3], double B[3], double C[3])
{
    for (int c = 0; c < 3; ++c) {
        const double r0 = rows[i][c], r1 = rows[i + 1][c], r2 = rows[i + 2][c], r3 = rows[i + 3][c];
        A[c] = (-3 * r0 + 3 * r2) / 6.0;
        B[c] = (6 * r0 - 12 * r1 + 6 * r2) / 6.0;
        C[c] = (-3 * r0 + 9 * r1 - 9 * r2 + 3 * r3) / 6.0;
    }
}

double dot3(const double *u, const double *v) { return u[0] * v[0] + u[1] * v[1] + u[2] * v[2]; }

// Parameters in (0, 1] of the local minima of |p'| on span i, ascending;
// |p'|^2 is a quartic, so at most two. A minimum right on the span's end
// comes out as exactly 1.
int slowestOf(const Rows *rows, int i, double *at)
{
    double A[3], B[3], C[3];
    derivativeOf(rows, i, A, B, C);
    // Half the slope of |p'|^2: a cubic in t.
    const double k0 = dot3(A, B), k1 = dot3(B, B) + 2 * dot3(A, C), k2 = 3 * dot3(B, C), k3 = 2 * dot3(C, C);
    // At the span's ends the slope comes from the rows themselves, exact
    // where a back-and-forth is recorded symmetric: p'(0) = (R2 - R0) / 2,
    // p''(0) = R0 - 2 R1 + R2, p'(1) = (R3 - R1) / 2, p''(1) = R1 - 2 R2 + R3.
    double d0[3], dd0[3], d1[3], dd1[3];
    for (int c = 0; c < 3; ++c) {
        const double r0 = rows[i][c], r1 = rows[i + 1][c], r2 = rows[i + 2][c], r3 = rows[i + 3][c];
        d0[c] = (r2 - r0) / 2;
        dd0[c] = r0 - 2 * r1 + r2;
        d1[c] = (r3 - r1) / 2;
        dd1[c] = r1 - 2 * r2 + r3;
    }
    const double start = dot3(d0, dd0), end = dot3(d1, dd1);
    auto slope = [&](double t) { return t == 0 ? start : t == 1 ? end : k0 + t * (k1 + t * (k2 + t * k3)); };
    int found = 0;
    const int kCells = 16;
    for (int k = 0; k < kCells && found < 2; ++k) {
        double lo = static_cast<double>(k) / kCells, hi = static_cast<double>(k + 1) / kCells;
        if (!(slope(lo) < 0 && slope(hi) >= 0)) continue;
        for (int it = 0; it < 60; ++it) {
            const double mid = (lo + hi) / 2;
            (slope(mid) < 0 ? lo : hi) = mid;
        }
        at[found++] = hi;
    }
    return found;
}

// Gauss-Legendre's rule of five nodes.
const double kGaussNode[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                              0.9061798459386640};
const double kGaussWeight[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889,
                                0.4786286704993665, 0.2369268850561891};

double derivativeLengthOf(const Rows *rows, double t, int i)
{
    double d[3];
    evaluate(rows, kFirst, 0, t, i, d);
    return length3(d);
}

// A narrow bend of a span, the tip of a hairpin: where |p'| falls to a
// least value b small against |p''| = c, it runs close to
// sqrt(b^2 + c^2 (t - r)^2), a dip of the width b / c around r. The rule
// on nine pieces passes over a dip much narrower than a piece: the arc it
// measured from a piece's start grew at half the rate of the true one
// towards a tip of 0.15 um radius between legs of 500 mm, and the
// set-point, moved by that measure, ran twice the filter's speed there, a
// stop of 1.35 amax. Over z with t = r + width sinh(z) the dip is smooth
// (|p'| dt/dz is nearly b width cosh(z)^2), and evenly spaced pieces in z
// are fine at the tip and coarse along the legs.
struct NarrowBend {
    double from, to;    // the part of the span measured around it
    double at, width;   // r and b / c
    int pieces;         // of the rule, over z
};
// A least |p'| below this share of |p''| makes a narrow bend: wider dips
// the rule on nine pieces measures within 2e-7 of the speed.
const double kNarrowBend = 0.1;
// The least width taken: a narrower dip holds an arc of a few picometres
// and is measured as one of this width, whose pieces stay few.
const double kLeastBendWidth = 1e-6;
// Width of the rule's pieces in z: the speed it measures stays within
// 2e-5 of the true one down to a width of 1e-4.
const double kBendPiece = 0.5;

// The narrow bends of span i in parameter order, each with the part of
// the span nearer to it than to any other (at most four: one at each end
// where |p'| still falls beyond it, and the slowest points inside).
int findNarrowBends(const Rows *rows, int i, NarrowBend *bend)
{
    double at[4], inside[2];
    int candidates = 0;
    auto slope = [&](double t) {
        double d[3], e[3];
        evaluate(rows, kFirst, 0, t, i, d);
        evaluate(rows, kSecond, 0, t, i, e);
        return d[0] * e[0] + d[1] * e[1] + d[2] * e[2];
    };
    if (slope(0.0) > 0) at[candidates++] = 0.0;
    const int count = slowestOf(rows, i, inside);
    for (int k = 0; k < count; ++k) at[candidates++] = inside[k];
    if ((count == 0 || inside[count - 1] < 1.0) && slope(1.0) < 0) at[candidates++] = 1.0;
    int bends = 0;
    for (int k = 0; k < candidates; ++k) {
        double d[3], e[3];
        evaluate(rows, kFirst, 0, at[k], i, d);
        evaluate(rows, kSecond, 0, at[k], i, e);
        const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2], ee = e[0] * e[0] + e[1] * e[1] + e[2] * e[2];
        const double de = d[0] * e[0] + d[1] * e[1] + d[2] * e[2];
        if (!(ee > 0) || !(dd < kNarrowBend * kNarrowBend * ee)) continue;
        NarrowBend &b = bend[bends++];
        b.at = at[k] - de / ee;
        b.width = std::fmax(std::sqrt(std::fmax(dd - de * de / ee, 0.0) / ee), kLeastBendWidth);
    }
    for (int k = 0; k < bends; ++k) {
        NarrowBend &b = bend[k];
        b.from = (k == 0) ? 0.0 : (bend[k - 1].at + b.at) / 2;
        b.to = (k == bends - 1) ? 1.0 : (b.at + bend[k + 1].at) / 2;
        const double span = std::asinh((b.to - b.at) / b.width) - std::asinh((b.from - b.at) / b.width);
        b.pieces = std::max(9, static_cast<int>(std::ceil(span / kBendPiece)));
    }
    return bends;
}

// The narrow bends of the span last asked about, by its rows: the plan and
// the set-point measure the same span many times over.
struct BendsOfRows {
    bool valid = false;
    Rows rows[4];
    int count = 0;
    NarrowBend bend[4];
};
BendsOfRows g_lastBends;

int narrowBendsOf(const Rows *rows, int i, NarrowBend *bend)
{
    BendsOfRows &last = g_lastBends;
    if (!last.valid || std::memcmp(last.rows, rows[i], sizeof(last.rows)) != 0) {
        last.valid = true;
        std::memcpy(last.rows, rows[i], sizeof(last.rows));
        last.count = findNarrowBends(rows, i, last.bend);
    }
    std::copy(last.bend, last.bend + last.count, bend);
    return last.count;
}

// Arc length of span i between the parameters a and b: Gauss-Legendre's
// rule of five nodes on each of nine pieces over the derivative length,
// over z around a narrow bend (see NarrowBend). The set-point is moved by
// this measure and the speed plan sums it, so that its error is a jump of
// the set-point's speed where one piece of the plan ends and the next
// begins; Simpson's rule on nine pieces erred by a ten-thousandth of the
// speed along a hairpin's legs, a jerk of twice jmax.
double arcOf(const Rows *rows, double a, double b, int i)
{
    NarrowBend bend[4];
    const int bends = narrowBendsOf(rows, i, bend);
    double sum = 0;
    if (bends == 0) {
        const double step = (b - a) / 9.0;
        for (int j = 0; j < 9; ++j) {
            const double mid = a + (j + 0.5) * step;
            for (int q = 0; q < 5; ++q)
                sum += 0.5 * step * kGaussWeight[q] * derivativeLengthOf(rows, mid + 0.5 * step * kGaussNode[q], i);
        }
        return sum;
    }
    const double lo = std::fmin(a, b), hi = std::fmax(a, b);
    for (int k = 0; k < bends; ++k) {
        const NarrowBend &n = bend[k];
        const double from = (k == 0) ? lo : std::fmax(lo, n.from), to = (k == bends - 1) ? hi : std::fmin(hi, n.to);
        if (!(to > from)) continue;
        const double z0 = std::asinh((from - n.at) / n.width), z1 = std::asinh((to - n.at) / n.width);
        const double step = (z1 - z0) / n.pieces;
        for (int j = 0; j < n.pieces; ++j) {
            const double mid = z0 + (j + 0.5) * step;
            for (int q = 0; q < 5; ++q) {
                const double sh = std::sinh(mid + 0.5 * step * kGaussNode[q]);
                sum += 0.5 * step * kGaussWeight[q] * derivativeLengthOf(rows, n.at + n.width * sh, i) * n.width *
                       std::sqrt(1 + sh * sh);
            }
        }
    }
    return (a <= b) ? sum : -sum;
}

// Where span i turns back on itself: the slowest points of the parameter
// (least |p'|) at which the tangent turns by more than 90 degrees between a
// tenth of a span before and after. A collinear back-and-forth has p' = 0
// there, a hairpin nearly so; the speed must vanish at such a point,
// however short the bend, for the velocity turns round. The points lie in
// [0, 1): one on the span's end belongs to the next span, which finds it
// as the previous span's minimum at 1.
int reversalsOf(const Rows *rows, int i, double *at)
{
    double A[3], B[3], C[3];
    derivativeOf(rows, i, A, B, C);
    auto turnsBack = [&](double t) {
        double before[3], after[3];
        for (int c = 0; c < 3; ++c) {
            const double tb = t - 0.1, ta = t + 0.1;
            before[c] = A[c] + tb * (B[c] + tb * C[c]);
            after[c] = A[c] + ta * (B[c] + ta * C[c]);
        }
        return dot3(before, after) < 0;
    };
    int found = 0;
    double slowest[2];
    if (i > 0) {
        const int before = slowestOf(rows, i - 1, slowest);
        if (before > 0 && slowest[before - 1] == 1.0 && turnsBack(0)) at[found++] = 0;
    }
    const int count = slowestOf(rows, i, slowest);
    for (int k = 0; k < count && found < 2; ++k)
        if (slowest[k] < 1.0 && turnsBack(slowest[k])) at[found++] = slowest[k];
    return found;
}

}  // namespace

int kxmcGetQURBSReversal(int i, double *t) { return reversalsOf(all(), i, t); }

int kxmcGetQURBSXYZmatrix(double t, int i, double *out) { return evaluate(all(), kValue, 0, t, i, out); }
int kxmcGetQURBSdXYZmatrix(double t, int i, double *out) { return evaluate(all(), kFirst, 0, t, i, out); }
int kxmcGetQURBSLAdXYZmatrix(double t, int i, double *out) { return evaluate(window(), kFirst, 0, t, i, out); }
int kxmcGetQURBSddXYZmatrix(double t, int i, double *out) { return evaluate(all(), kSecond, 0, t, i, out); }
int kxmcGetQURBSLAddXYZmatrix(double t, int i, double *out) { return evaluate(window(), kSecond, 0, t, i, out); }
int kxmcGetQURBSrXYZmatrix(double t, int i, double *out) { return evaluate(all(), kValue, 3, t, i, out); }
int kxmcGetQURBSLArXYZmatrix(double t, int i, double *out) { return evaluate(window(), kValue, 3, t, i, out); }
int kxmcGetQURBSdrXYZmatrix(double t, int i, double *out) { return evaluate(all(), kFirst, 3, t, i, out); }
int kxmcGetQURBSLAdrXYZmatrix(double t, int i, double *out) { return evaluate(window(), kFirst, 3, t, i, out); }
int kxmcGetQURBSddrXYZmatrix(double t, int i, double *out) { return evaluate(all(), kSecond, 3, t, i, out); }

int kxmcGetQURBSLAdPmatrix(double t, int i, double *out)
{
    double d[3];
    evaluate(window(), kFirst, 0, t, i, d);
    *out = length3(d);
    return 0;
}

int kxmcGetQURBSdPmatrix(double t, int i, double *out)
{
    double d[3];
    evaluate(all(), kFirst, 0, t, i, d);
    *out = length3(d);
    return 0;
}

int kxmcGetQURBSSimpsonmatrix(double a, double b, int i, double *length)
{
    *length = arcOf(window(), a, b, i);
    return 0;
}

int kxmcGetQURBSArcLength(double a, double b, int i, double *length)
{
    *length = arcOf(all(), a, b, i);
    return 0;
}

float kxmcGetQURBSCurvature(double t, int i) { return curvatureOf(all(), t, i); }
double kxmcGetQURBSOrientationRate(double t, int i) { return orientationRateOf(all(), t, i); }

int kxmcGetCurvityQURBS(float *K)
{
    walkWindow<float>([K](int c, double t, int span) { K[c] = curvatureOf(window(), t, span); });
    return 0;
}

int kxmcGetAngularVelocityQURBS(float *AV)
{
    walkWindow<double>([AV](int c, double t, int span) { AV[c] = static_cast<float>(orientationRateOf(window(), t, span)); });
    return 0;
}
