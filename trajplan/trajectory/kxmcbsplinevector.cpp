// Vector B-spline planner: the poses of a list are the control points of a
// clamped quintic B-spline with uniform knots per channel; the list is timed
// at once from its path length, then rescaled so that the peak linear or
// angular speed meets its limit.

#include <cmath>
#include <limits>

#include "basetools/tools_log.h"
#include "kxmcbspline.h"
#include "kxmctrajinternal.h"

namespace {

// A quintic needs six more knots than control points, so kMaxKnots covers the longest list that
// listFits accepts. kMaxSamples counts both ends of the plan.
enum { kChannels = 7, kMaxSamples = 1001, kMaxKnots = VECTOR_MAX_POINTS + 6 };

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sampled channels of the plan (one plan at a time, no caller in the cycle).
double sampleQ[kChannels][kMaxSamples];
double sampleDQ[kChannels][kMaxSamples];
double sampleW[3][kMaxSamples];

// Six poses are the least a degree 5 spline can be built from. The callers test this first,
// because their fixed arrays hold no more than VECTOR_MAX_POINTS entries.
bool listFits(int n)
{
    if (n >= 6 && n <= VECTOR_MAX_POINTS) return true;
    Write_Log(LOG_ERR, "vector B-spline of %d poses outside 6..%d", n, VECTOR_MAX_POINTS);
    return false;
}

// Six zeros, uniform interior knots, six times the end time T.
void uniformKnots(int n, double T, double *v)
{
    for (int i = 0; i < 6; ++i) v[i] = 0.0;
    // The n - 6 interior knots cut the time into n - 5 equal spans. With n = 8 and T = 6 they are
    // v[6] = 2 and v[7] = 4; with n = 6 there are none.
    for (int j = 1; j <= n - 6; ++j) v[5 + j] = j * T / (n - 5);
    for (int i = n; i <= n + 5; ++i) v[i] = T;
}

// Positions and sign-continuous quaternions of the poses.
void listChannels(int n, const TRSF *T, double ch[kChannels][VECTOR_MAX_POINTS])
{
    double prev[4];
    for (int j = 0; j < n; ++j) {
        ch[0][j] = T[j].p.x;
        ch[1][j] = T[j].p.y;
        ch[2][j] = T[j].p.z;
        double q[4];
        kxtraj::alignedQuaternion(T[j], (j > 0) ? prev : nullptr, q);
        for (int c = 0; c < 4; ++c) ch[3 + c][j] = prev[c] = q[c];
    }
}

double peakAbs(int num, const double *a)
{
    double m = 0.0;
    // fmax drops a NaN operand, so a NaN sample does not affect the peak.
    for (int i = 0; i < num; ++i) m = std::fmax(m, std::fabs(a[i]));
    return m;
}

}  // namespace

// Samples one channel and its time derivative at n evenly spread times. Of t only the last entry
// is read, as the end time. A refused list or n below 2 fills both outputs with NaN.
void vector_control_main0(int n, int length_t, double *q, double *dq, double *dqq, double *dqqq,
                          double *t, double *ql)
{
    (void)dqq;
    (void)dqqq;
    if (!listFits(length_t) || n < 2) {
        for (int j = 0; j < n; ++j) q[j] = dq[j] = kNaN;
        return;
    }
    const double T = t[length_t - 1];
    double v[kMaxKnots];
    uniformKnots(length_t, T, v);
    double Q[VECTOR_MAX_POINTS];
    // The derivative of a quintic spline is a quartic one whose control points are these scaled
    // differences. For six poses and T = 2, neighbours 1 apart give 5 * 1 / 2 = 2.5. Its knots are
    // the same without the first and last, hence v + 1 below.
    for (int i = 1; i <= length_t - 1; ++i) Q[i - 1] = 5.0 * (ql[i] - ql[i - 1]) / (v[i + 5] - v[i]);
    // The samples run from 1e-6 to T - 1e-6, so they stay strictly between the end knots.
    double u = 1e-6;
    for (int j = 0; j < n; ++j) {
        if (j > 0) u += (T - 2e-6) / (n - 1);
        q[j] = bspline_GetPlace(length_t, u, 5, ql, v);
        dq[j] = bspline_GetPlace(length_t - 1, u, 4, Q, v + 1);
    }
}

double vector_onec_main0(int numPoint, int length_t, double *t, double *ql)
{
    if (!listFits(length_t)) return kNaN;
    const double T = t[length_t - 1];
    double v[kMaxKnots];
    uniformKnots(length_t, T, v);
    // numPoint counts milliseconds. The small offset moves the time off a knot, forwards normally
    // and backwards from the last whole millisecond on, so that point 2000 of a 2 s plan is still
    // inside it.
    double u = numPoint * 0.001 + 1e-9;
    if (numPoint >= std::floor(T / 0.001)) u = numPoint * 0.001 - 1e-9;
    return bspline_GetPlace(length_t, u, 5, ql, v);
}

// Returns how far the plan uses its limits, taking the largest single component rather than the
// vector length: a peak of 300 against a vmax of 250 gives 1.2. The angular samples and dqmax must
// share a unit.
double max_lamda1(int num, double *xy, double *xdy, double *yy, double *ydy, double *zy,
                  double *zdy, double *wx, double *wy, double *wz, double vmax, double dqmax)
{
    (void)xy;
    (void)yy;
    (void)zy;
    const double lin = std::fmax(std::fmax(peakAbs(num, xdy), peakAbs(num, ydy)), peakAbs(num, zdy));
    const double ang = std::fmax(std::fmax(peakAbs(num, wx), peakAbs(num, wy)), peakAbs(num, wz));
    return std::fmax(lin / vmax, ang / dqmax);
}

// Writes n times into the caller's tend and returns that same pointer, also when the list is
// refused and tend is left unchanged.
double *time_min_B_vector_chabu(int n, double *tend, TRSF *T, double tt, double vmax,
                                double dqmax)
{
    if (!listFits(n)) return tend;
    double ch[kChannels][VECTOR_MAX_POINTS];
    listChannels(n, T, ch);

    double L[VECTOR_MAX_POINTS];
    L[0] = 0.0;
    for (int j = 1; j < n; ++j) {
        const double dx = ch[0][j] - ch[0][j - 1], dy = ch[1][j] - ch[1][j - 1],
                     dz = ch[2][j] - ch[2][j - 1];
        L[j] = L[j - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // The added second keeps the duration above zero for a list that turns without moving.
    const double Tend = 1.5 * L[n - 2] / vmax + 1.0;
    const double step = Tend / (n - 3);
    tend[0] = 0.0;
    tend[1] = L[1];
    for (int j = 2; j <= n - 2; ++j) tend[j] = tend[j - 1] + step;
    tend[n - 1] = tend[n - 2];
    tend[1] = tend[0];

    // The sample count follows tt but is held to 2..kMaxSamples: 0.5 gives 2, and 5000 gives 1001.
    int num = static_cast<int>(std::floor(tt)) + 1;
    if (!(num >= 2)) num = 2;
    if (num > kMaxSamples) num = kMaxSamples;
    for (int c = 0; c < kChannels; ++c)
        vector_control_main0(num, n, sampleQ[c], sampleDQ[c], nullptr, nullptr, tend, ch[c]);

    for (int i = 0; i < num; ++i) {
        // Interpolating the four components separately does not keep unit length, so the
        // quaternion is normalised before it is conjugated.
        const double nr = std::sqrt(sampleQ[3][i] * sampleQ[3][i] + sampleQ[4][i] * sampleQ[4][i] +
                                    sampleQ[5][i] * sampleQ[5][i] + sampleQ[6][i] * sampleQ[6][i]);
        // r* = conjugate of the unit quaternion, rd the derivative sample.
        const double rs[4] = {sampleQ[3][i] / nr, -sampleQ[4][i] / nr, -sampleQ[5][i] / nr,
                              -sampleQ[6][i] / nr};
        const double rd[4] = {sampleDQ[3][i], sampleDQ[4][i], sampleDQ[5][i], sampleDQ[6][i]};
        // Twice the vector part of the quaternion product of rd and r* is the angular velocity in
        // rad/s.
        sampleW[0][i] = 2.0 * (rd[0] * rs[1] + rs[0] * rd[1] + rd[2] * rs[3] - rd[3] * rs[2]);
        sampleW[1][i] = 2.0 * (rd[0] * rs[2] + rs[0] * rd[2] + rd[3] * rs[1] - rd[1] * rs[3]);
        sampleW[2][i] = 2.0 * (rd[0] * rs[3] + rs[0] * rd[3] + rd[1] * rs[2] - rd[2] * rs[1]);
    }
    const double lambda = max_lamda1(num, sampleQ[0], sampleDQ[0], sampleQ[1], sampleDQ[1],
                                     sampleQ[2], sampleDQ[2], sampleW[0], sampleW[1], sampleW[2],
                                     vmax, dqmax);
    // Stretching the time by lambda divides the speeds by it: at 1.2, an end time of 5 becomes 6
    // and the peak drops to its limit. From 0.9 to 1.0 the plan is close enough to stay as it is.
    if (lambda < 0.9 || lambda > 1.0)
        for (int j = 0; j < n; ++j) tend[j] *= lambda;
    return tend;
}

double *time_min_B_vector_main0(int n, double *tend, TRSF *t, double tt, double vmax,
                                double dqmax)
{
    return time_min_B_vector_chabu(n, tend, t, tt, vmax, dqmax);
}

// Rebuilds the control points on each call, so n, T and tm must be those of the planned list. The
// result is 1 even for a refused list, which leaves cpoint untouched.
int kxmcComputetime_min_Vtraj_Pos(int n, double *tm, TRSF *T, unsigned long numPoint,
                                  TRSF *cpoint)
{
    if (!listFits(n)) return 1;
    double ch[kChannels][VECTOR_MAX_POINTS];
    listChannels(n, T, ch);
    double val[kChannels];
    for (int c = 0; c < kChannels; ++c)
        val[c] = vector_onec_main0(static_cast<int>(numPoint), n, tm, ch[c]);
    QTRN q = {val[3], {val[4], val[5], val[6]}};
    unitQtrn(&q, &q);
    qtrnToTrsf(cpoint, &q);
    cpoint->p = {val[0], val[1], val[2]};
    return 1;
}

// Spreads num values evenly from 1e-10 to t - 1e-10. With num = 1 just u[0] is written and the
// division is not reached.
int kxcompute_chabu_u(double *u, double t, int num)
{
    u[0] = 1e-10;
    for (int i = 1; i < num; ++i) u[i] = u[i - 1] + (t - 2.0 * u[0]) / (num - 1);
    return 1;
}

// Doubles the end poses, so A B C D becomes A A B C D D. Equal control points at a clamped end
// make the speed there zero. cpoint needs room for n + 2 poses and must not overlap point, whose
// entries are still read after cpoint is written.
int kxcompute_V_controlP(int n, TRSF *point, TRSF *cpoint)
{
    cpoint[0] = point[0];
    for (int i = 1; i <= n; ++i) cpoint[i] = point[i - 1];
    cpoint[n + 1] = point[n - 1];
    return n + 2;
}
