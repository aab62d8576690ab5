// Way-point window of the Cartesian B-spline path: four poses at a time,
// the window's mean speed and the boundary slopes of the spline through
// them, and the pose and velocity of the last recorded cycle, where the
// next window starts.

#include <cmath>
#include <cstring>

#include "kxmcbspline.h"

LastVelRot lastvelrot;

namespace {

const double kPi = 3.141592653589793;

// After a final way-point every later one is refused until a new block.
int lastflag = 0;

double distance(const TRSF &a, const TRSF &b)
{
    const double dx = b.p.x - a.p.x, dy = b.p.y - a.p.y, dz = b.p.z - a.p.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Derivative per mm of path of the quaternion q turning at w (rad/s, body
// frame) while the path runs at s mm/s.
void quaternionRate(const QTRN &q, const double w[3], double s, double *d)
{
    const double q0 = q.c, q1 = q.v.x, q2 = q.v.y, q3 = q.v.z;
    d[0] = (-q1 * w[0] - q2 * w[1] - q3 * w[2]) / (2.0 * s);
    d[1] = (q0 * w[0] - q3 * w[1] + q2 * w[2]) / (2.0 * s);
    d[2] = (q3 * w[0] + q0 * w[1] - q1 * w[2]) / (2.0 * s);
    d[3] = (-q2 * w[0] + q1 * w[1] + q0 * w[2]) / (2.0 * s);
}

// Path length and rotation of the three segments of a window.
void windowLength(const TRSF *point, double *sump, double *sumw)
{
    *sump = 0.0;
    *sumw = 0.0;
    for (int i = 0; i < 3; ++i) {
        double waxis[4];
        kxmccomBquatrotaxis(point[i], point[i + 1], waxis);
        *sump += distance(point[i], point[i + 1]);
        *sumw += waxis[0];
    }
}

// Duration of a window: the slower of the two motions sets the pace. A
// rotation term 0/0 (no rotation, no limit) counts as 0.
double windowTime(double sump, double sumw, double Vmax, double Rotmax)
{
    const double rot = (sumw == 0.0) ? 0.0 : sumw / Rotmax;
    double tf = std::fmax(rot, sump / Vmax);
    if (std::fabs(tf) < 1e-9) tf = std::copysign(1e-9, tf);
    return tf;
}

}  // namespace

void time_min_traj_siyuan(QTRN *xn, TRSF *T1) { trsfToQtrn(xn, T1); }

int kxmcinitBtraj(Bsplinep *bsplinep)
{
    std::memset(bsplinep, 0, sizeof(*bsplinep));
    return 0;
}

int kxmccomBquatrotaxis(TRSF T1, TRSF T2, double *waxis)
{
    TRSF inv, R;
    invertTrsf(&inv, &T1);
    multTrsf(&R, &inv, &T2);
    QTRN q;
    time_min_traj_siyuan(&q, &R);
    unitQtrn(&q, &q);
    if (std::fabs(q.c) > 1.0) q.c = (q.c > 0) ? 1.0 : -1.0;
    double axis[3] = {q.v.x, q.v.y, q.v.z};
    double angle;
    if (q.c >= 0) {
        angle = 2.0 * std::acos(q.c) * 180.0 / kPi;
    } else {
        angle = 2.0 * std::acos(-q.c) * 180.0 / kPi;
        for (double &a : axis) a = -a;
    }
    const double n = std::sqrt(axis[0] * axis[0] + axis[1] * axis[1] + axis[2] * axis[2]);
    waxis[0] = angle;
    for (int i = 0; i < 3; ++i) waxis[i + 1] = (n == 0.0) ? 0.0 : axis[i] / n;
    return 0;
}

int kxmcrecordrobotvelrot(unsigned long numPoint, TRSF curTrsf)
{
    LastVelRot &r = lastvelrot;
    if (numPoint == 0) {
        r.v = r.w = 0.0;
        for (double &a : r.vaxis) a = 0.0;
        for (double &a : r.waxis) a = 0.0;
    } else {
        const double d[3] = {curTrsf.p.x - r.lastpoint.p.x, curTrsf.p.y - r.lastpoint.p.y,
                             curTrsf.p.z - r.lastpoint.p.z};
        const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        r.v = 1000.0 * len;
        for (int i = 0; i < 3; ++i) r.vaxis[i] = (len == 0.0) ? 0.0 : d[i] / len;
        double waxis[4];
        kxmccomBquatrotaxis(r.lastpoint, curTrsf, waxis);
        r.w = 1000.0 * waxis[0];
        if (r.v == 0.0) {
            for (double &a : r.waxis) a = 0.0;
        } else {
            const double w[3] = {r.w * waxis[1] * kPi / 180.0, r.w * waxis[2] * kPi / 180.0,
                                 r.w * waxis[3] * kPi / 180.0};
            QTRN q;
            time_min_traj_siyuan(&q, &curTrsf);
            quaternionRate(q, w, r.v, r.waxis);
        }
    }
    r.lastpoint = curTrsf;
    return 0;
}

int kxmccomBtrajvel(Bsplinep *bsplinep, double Vmax, double *Rotmax)
{
    double sump, sumw;
    windowLength(bsplinep->point, &sump, &sumw);
    const double tf = windowTime(sump, sumw, Vmax, *Rotmax);
    bsplinep->vlimits = sump / tf;
    *Rotmax = sumw / tf;
    return 0;
}

int kxmccomBtrajqrtnv(Bsplinep *bsplinep, int N, double Vmax, double Rotmax, double cur_v,
                      double cur_w)
{
    (void)Vmax;
    (void)cur_v;
    (void)cur_w;
    if (N == 4) {
        double waxis[4];
        kxmccomBquatrotaxis(bsplinep->point[2], bsplinep->point[3], waxis);
        const double w[3] = {waxis[1] * Rotmax * kPi / 180.0, waxis[2] * Rotmax * kPi / 180.0,
                             waxis[3] * Rotmax * kPi / 180.0};
        QTRN q;
        time_min_traj_siyuan(&q, &bsplinep->point[2]);
        quaternionRate(q, w, bsplinep->vlimits, &bsplinep->sign[3]);
    } else {
        for (int i = 0; i < 4; ++i) bsplinep->signl[3 + i] = lastvelrot.waxis[i];
    }
    return 0;
}

int kxmcaddpointBtraj(Bsplinep *bsplinep, TRSF point, double Vmax, double Rotmax, int flag)
{
    static const int N = 4;
    if (bsplinep->index < 4) lastflag = 0;
    if (lastflag == 1) return -1;

    if (bsplinep->filled == 0) {
        if (flag == 0) lastflag = 1;
        for (int i = 0; i < N; ++i) bsplinep->point[i] = point;
        bsplinep->filled = 1;
        bsplinep->num = 2;
        bsplinep->index += 1;
        kxmcrecordrobotvelrot(0, point);
        bsplinep->flag = flag;
        return 0;
    }

    // The window this way-point would make must have a finite speed;
    // otherwise it is refused before anything changes.
    const TRSF next[4] = {lastvelrot.lastpoint, bsplinep->point[2], bsplinep->point[3], point};
    double sump, sumw;
    windowLength(next, &sump, &sumw);
    const double tf = windowTime(sump, sumw, Vmax, Rotmax);
    const double speed = sump / tf;
    if (!(sump > 0.0) || !std::isfinite(speed) || !(speed > 0.0)) return -1;
    if (flag == 0) lastflag = 1;

    const double cur_v = lastvelrot.v, cur_w = lastvelrot.w;
    for (int i = 1; i < N; ++i) bsplinep->point[i - 1] = bsplinep->point[i];
    bsplinep->point[0] = lastvelrot.lastpoint;
    bsplinep->point[N - 1] = point;
    bsplinep->index += 1;
    bsplinep->vlimits = Vmax;
    kxmccomBtrajvel(bsplinep, Vmax, &Rotmax);
    kxmccomBtrajqrtnv(bsplinep, 4, Vmax, Rotmax, cur_v, cur_w);
    kxmccomBtrajqrtnv(bsplinep, 2, Vmax, Rotmax, cur_v, cur_w);

    const double d[3] = {point.p.x - bsplinep->point[2].p.x, point.p.y - bsplinep->point[2].p.y,
                         point.p.z - bsplinep->point[2].p.z};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    for (int i = 0; i < 3; ++i) bsplinep->sign[i] = (len == 0.0) ? 0.0 : d[i] / len;
    for (int i = 0; i < 3; ++i) bsplinep->signl[i] = lastvelrot.vaxis[i];
    bsplinep->v1 = cur_v;
    bsplinep->v2 = (flag != 0) ? bsplinep->vlimits : 0.0;
    bsplinep->flag = flag;
    return 0;
}
