// Segment timing and per-cycle pose of the Cartesian B-spline path: seven
// scalar splines (x, y, z and the quaternion components) through the four
// window poses, evenly spaced in time.

#include <cmath>

#include "basetools/tools_log.h"
#include "kxmcbspline.h"
#include "kxmctrajinternal.h"

namespace {

enum { kChannels = 7, kRingBlocks = 4, kRingOrder = 8 };

// Matrix storage of the plans, handed out in turn. The running segment's
// block is at most one plan old, so four never collide.
double ringStore[kRingBlocks][kRingOrder][kRingOrder];
double *ringRows[kRingBlocks][kRingOrder];
int ringNext = 0;

// Channel samples of the window: x, y, z, then quaternions made
// sign-continuous. The end boundary of the quaternion was taken at pose 2
// as it came; where pose 2 is flipped here, so is that slope.
struct WindowSamples {
    double ch[kChannels][BSPLINE_MAX_SAMPLES];
    Bsplinep rec;
};

void windowSamples(const Bsplinep &b, int n, WindowSamples *w)
{
    w->rec = b;
    double prev[4];
    for (int j = 0; j < n; ++j) {
        const TRSF &T = b.point[j];
        w->ch[0][j] = T.p.x;
        w->ch[1][j] = T.p.y;
        w->ch[2][j] = T.p.z;
        double q[4];
        kxtraj::alignedQuaternion(T, nullptr, q);
        if (j > 0 && prev[0] * q[0] + prev[1] * q[1] + prev[2] * q[2] + prev[3] * q[3] < 0) {
            for (double &c : q) c = -c;
            if (j == 2)
                for (int c = 3; c < 7; ++c) w->rec.sign[c] = -w->rec.sign[c];
        }
        for (int c = 0; c < 4; ++c) w->ch[3 + c][j] = prev[c] = q[c];
    }
}

// The last cycles of a block reach the end time, where every basis is 0:
// they evaluate at the end sample's own nudged time instead.
double cycleTime(unsigned long numPoint, int n, const double *tm)
{
    const double u = numPoint * 0.001;
    const double end = tm[n - 1] - 1e-8;
    return (u >= end) ? end : u;
}

void evaluate(const WindowSamples &w, int n, const double *tm, double u, const dmat *s,
              double *val)
{
    for (int c = 0; c < kChannels; ++c)
        val[c] = bspline_onec_at(w.rec, u, n, tm, w.ch[c], s, c);
}

void setPose(const double *val, TRSF *pose, QTRN *qUnit)
{
    QTRN q = {val[3], {val[4], val[5], val[6]}};
    unitQtrn(qUnit, &q);
    qtrnToTrsf(pose, qUnit);
    pose->p = {val[0], val[1], val[2]};
}

bool anyNaN(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (std::isnan(v[i])) return true;
    return false;
}

void logRows(const char *fmt, const TRSF &T)
{
    Write_Log(LOG_ERR, fmt, T.n.x, T.o.x, T.a.x, T.p.x, T.n.y, T.o.y, T.a.y, T.p.y, T.n.z, T.o.z,
              T.a.z, T.p.z);
}

void logRecord(const Bsplinep &b)
{
    Write_Log(LOG_ERR, "bsplinep.v1 2 lim %lf %lf %lf", b.v1, b.v2, b.vlimits);
    Write_Log(LOG_ERR, "bsplinep.signl %lf %lf %lf %lf %lf %lf %lf", b.signl[0], b.signl[1],
              b.signl[2], b.signl[3], b.signl[4], b.signl[5], b.signl[6]);
    Write_Log(LOG_ERR, "bsplinep.sign %lf %lf %lf %lf %lf %lf %lf", b.sign[0], b.sign[1],
              b.sign[2], b.sign[3], b.sign[4], b.sign[5], b.sign[6]);
}

void logSlots(const Bsplinep &b)
{
    for (int i = 0; i < 8; ++i)
        logRows("bsplinep.point\n%lf %lf %lf %lf\n%lf %lf %lf %lf\n%lf %lf %lf %lf", b.point[i]);
}

}  // namespace

double *time_min_B_common_main0(Bsplinep bsplinep, int n, double *tend, double tt, double vmax,
                                double Xmax, dmat *s)
{
    const int block = ringNext;
    ringNext = (ringNext + 1) % kRingBlocks;
    for (int r = 0; r < kRingOrder; ++r) ringRows[block][r] = ringStore[block][r];
    *s = {0, n + 3, 0, n + 3, nullptr, ringRows[block]};
    if (n < 2 || n + 4 > kRingOrder) {
        Write_Log(LOG_ERR, "B-spline window of %d poses not planned", n);
        for (int j = 0; j < n; ++j) tend[j] = 0.0;
        return tend;
    }
    return time_min_B_common_chabu(bsplinep, n, tend, bsplinep.point, tt, vmax, Xmax, s);
}

double *time_min_B_common_chabu(Bsplinep bsplinep, int n, double *tend, TRSF *T, double tt,
                                double vmax, double Xmax, dmat *s)
{
    (void)vmax;
    (void)Xmax;
    for (int r = n; r < n + 4; ++r)
        for (int c = 0; c < n + 4; ++c) s->el[r][c] = 0.0;
    double L = 0.0;
    for (int j = 1; j < n; ++j) {
        const double dx = T[j].p.x - T[j - 1].p.x, dy = T[j].p.y - T[j - 1].p.y,
                     dz = T[j].p.z - T[j - 1].p.z;
        L += std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    const double Tend = 1.5 * L / bsplinep.vlimits;
    double t[BSPLINE_MAX_SAMPLES];
    t[0] = 0.0;
    for (int j = 1; j < n; ++j) t[j] = t[j - 1] + Tend / (n - 1);

    if (bsplinep.index >= 1 && bsplinep.index <= 3) {
        for (int j = 0; j < n; ++j) tend[j] = 0.0;
        return tend;
    }

    // The samples are not used; only the matrix they leave in s is.
    enum { kMaxSamples = 64 };
    int samples = static_cast<int>(std::floor(tt)) + 1;
    if (!(samples >= 2)) samples = 2;
    if (samples > kMaxSamples) samples = kMaxSamples;
    double xs[BSPLINE_MAX_SAMPLES], q[kMaxSamples], dq[kMaxSamples];
    for (int j = 0; j < n; ++j) xs[j] = T[j].p.x;
    bspline_main0(bsplinep, samples, n, q, dq, s, t, xs, 0);
    for (int j = 0; j < n; ++j) tend[j] = t[j];

    // Where the segment ends: the next window starts from there.
    const long m = (bsplinep.flag != 0) ? static_cast<long>(std::ceil(1000.0 * t[1]))
                                        : static_cast<long>(std::ceil(1000.0 * t[3])) - 1;
    const long first = (m - 2 > 0) ? m - 2 : 0;
    const long second = (m - 1 > 0) ? m - 1 : 0;
    kxmcComputepretime_min_Btraj_Pos(bsplinep, n, tend, static_cast<unsigned long>(first), s);
    kxmcComputepretime_min_Btraj_Pos(bsplinep, n, tend, static_cast<unsigned long>(second), s);
    return tend;
}

// The segment's end is recorded from the window's start on (the pose
// the segment before ended at, which the window keeps as its point 0), so a
// window planned again records its own end, not one after the first plan's.
double *kxmcslowBtrajWindow(Bsplinep *bsplinep, double k, double *tend, double tt, dmat *s)
{
    bsplinep->vlimits *= k;
    if (bsplinep->flag != 0) bsplinep->v2 = bsplinep->vlimits;
    lastvelrot.lastpoint = bsplinep->point[0];
    return time_min_B_common_chabu(*bsplinep, 4, tend, bsplinep->point, tt, 0.0, 0.0, s);
}

// The same poses as kxmcComputetime_min_Btraj_Pos, for many cycles of one
// window: each channel's control points and the basis at a time do not
// change between the channels or the cycles, so they are found once.
int kxmcBtrajWindowPoses(Bsplinep bsplinep, int n, const double *tm, unsigned long first,
                         unsigned long stride, int count, TRSF *poses, const dmat *s)
{
    if (n < 2 || n > BSPLINE_MAX_SAMPLES || count < 0) return -1;
    WindowSamples w;
    windowSamples(bsplinep, n, &w);
    double P[kChannels][2][BSPLINE_MAX_CTRL];
    double v[BSPLINE_MAX_SAMPLES + 10];
    for (int c = 0; c < kChannels; ++c) {
        double sto[BSPLINE_MAX_CTRL][2];
        double *rows[BSPLINE_MAX_CTRL];
        for (int i = 0; i < BSPLINE_MAX_CTRL; ++i) rows[i] = sto[i];
        dmat rhs = {0, n + 3, 0, 1, nullptr, rows};
        for (int j = 0; j < n; ++j) {
            sto[j][0] = tm[j];
            sto[j][1] = w.ch[c][j];
        }
        if (bspline_two_cc(w.rec, 5, n, &rhs, tm, P[c], v, s, c) != 0) return -1;
    }
    for (int k = 0; k < count; ++k) {
        const double u = cycleTime(first + (unsigned long)k * stride, n, tm);
        double basis[BSPLINE_MAX_CTRL];
        bspline_BasisRow(n + 4, 5, u, v, basis);
        double val[kChannels];
        for (int c = 0; c < kChannels; ++c) {
            double sum = 0.0;
            for (int i = 0; i < n + 4; ++i) sum += P[c][1][i] * basis[i];
            val[c] = sum;
        }
        if (anyNaN(val, kChannels)) return -1;
        QTRN qUnit;
        setPose(val, &poses[k], &qUnit);
    }
    return 0;
}

int kxmcComputepretime_min_Btraj_Pos(Bsplinep bsplinep, int n, double *tm, unsigned long numPoint,
                                     dmat *s)
{
    WindowSamples w;
    windowSamples(bsplinep, n, &w);
    double val[kChannels];
    evaluate(w, n, tm, cycleTime(numPoint, n, tm), s, val);
    if (anyNaN(val, kChannels))
        Write_Log(LOG_INFO, "kxmcComputepretime_min_Btraj_Pos isnan %lf %lf %lf %lf %lf %lf %lf",
                  val[0], val[1], val[2], val[3], val[4], val[5], val[6]);
    TRSF pose;
    QTRN qUnit;
    setPose(val, &pose, &qUnit);
    if (numPoint != 0) kxmcrecordrobotvelrot(numPoint, pose);
    return 1;
}

int kxmcComputetime_min_Btraj_Pos(Bsplinep bsplinep, int n, double *tm, unsigned long numPoint,
                                  TRSF *cpoint, dmat *s)
{
    if (n < 2 || n > BSPLINE_MAX_SAMPLES) {
        Write_Log(LOG_ERR, "B-spline window of %d poses not evaluated", n);
        return -1;
    }
    WindowSamples w;
    windowSamples(bsplinep, n, &w);
    for (int j = 0; j < n; ++j) {
        const double q[4] = {w.ch[3][j], w.ch[4][j], w.ch[5][j], w.ch[6][j]};
        if (anyNaN(q, 4)) {
            Write_Log(LOG_ERR, "trsf2quat isnan \n%lf %lf %lf %lf", q[0], q[1], q[2], q[3]);
            return -1;
        }
    }
    double val[kChannels];
    evaluate(w, n, tm, cycleTime(numPoint, n, tm), s, val);

    const int nump = static_cast<int>(numPoint);
    if (anyNaN(val, 3)) {
        Write_Log(LOG_ERR, "bspline xyz isnan \n%lf %lf %lf n=%d numP %d", val[0], val[1],
                  val[2], n, nump);
        logRecord(bsplinep);
        for (int j = 0; j < n; ++j)
            Write_Log(LOG_ERR, "%d t %lf %lf %lf %lf", j, tm[j], w.ch[0][j], w.ch[1][j],
                      w.ch[2][j]);
        logSlots(bsplinep);
    }
    if (anyNaN(val + 3, 4)) {
        Write_Log(LOG_ERR, "bspline quat isnan \n%lf %lf %lf %lf n=%d numP %d", val[3], val[4],
                  val[5], val[6], n, nump);
        logRecord(bsplinep);
        for (int j = 0; j < n; ++j)
            Write_Log(LOG_ERR, "%d t %lf r %lf %lf %lf %lf", j, tm[j], w.ch[3][j], w.ch[4][j],
                      w.ch[5][j], w.ch[6][j]);
        logSlots(bsplinep);
    }

    const double sr = std::sqrt(val[3] * val[3] + val[4] * val[4] + val[5] * val[5] +
                                val[6] * val[6]);
    QTRN qUnit;
    setPose(val, cpoint, &qUnit);
    const TRSF &c = *cpoint;
    const double e[12] = {c.n.x, c.o.x, c.a.x, c.p.x, c.n.y, c.o.y,
                          c.a.y, c.p.y, c.n.z, c.o.z, c.a.z, c.p.z};
    if (!anyNaN(e, 12)) return 1;
    Write_Log(LOG_INFO,
              "cpoint isnan \n%lf %lf %lf %lf\n%lf %lf %lf %lf\n%lf %lf %lf %lf\nsr is %lf\n"
              "bspline quat \n%lf %lf %lf %lf\nbspline quat unit \n%lf %lf %lf %lf",
              e[0], e[1], e[2], e[3], e[4], e[5], e[6], e[7], e[8], e[9], e[10], e[11], sr, val[3],
              val[4], val[5], val[6], qUnit.c, qUnit.v.x, qUnit.v.y, qUnit.v.z);
    Write_Log(LOG_INFO, "sr is %lf", sr);
    Write_Log(LOG_INFO, "bspline quat \n%lf %lf %lf %lf", val[3], val[4], val[5], val[6]);
    Write_Log(LOG_INFO, "bspline quat unit \n%lf %lf %lf %lf", qUnit.c, qUnit.v.x, qUnit.v.y,
              qUnit.v.z);
    return -1;
}

double max_lamda(int num, double *xy, double *xdy, double *yy, double *ydy, double *zy,
                 double *zdy, double vmax, double Xmax)
{
    double lam = 0.0;
    for (int i = 0; i < num; ++i) {
        lam = std::fmax(lam, std::fabs(xdy[i]) / vmax);
        lam = std::fmax(lam, std::fabs(ydy[i]) / vmax);
        lam = std::fmax(lam, std::fabs(zdy[i]) / vmax);
        lam = std::fmax(lam, std::fabs(xy[i]) / Xmax);
        lam = std::fmax(lam, std::fabs(yy[i]) / Xmax);
        lam = std::fmax(lam, std::fabs(zy[i]) / Xmax);
    }
    return lam;
}
