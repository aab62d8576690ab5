// Line-circle blend path, per cycle: the position runs the straight part
// with its acceleration, cruise or braking law and then the corner arc; the
// orientation follows a uniform cubic B-spline through the way-points'
// quaternions, re-timed so that its rate matches at every segment boundary
// as far as a warp that runs forward allows.

#include <algorithm>
#include <cmath>

#include "kxmccirclelin.h"
#include "kxmccirclelininterp.h"
#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kSteepestForwardWarp = 4.0;

// Kept from the first cycle of a segment to its last.
TRSF lastOutput;
double vs, vm, a, r, w, theta;
VECT p1, p11orietioneye, pt1, C, n;
double yAcc, tt;  // distance at the end of the acceleration; the cycle time
// Across the segments of a path.
double ufactor[3];
int lastindex;

void setRows(double rows[4][7], const double *a0, const double *a1, const double *a2,
             const double *a3)
{
    const double *src[4] = {a0, a1, a2, a3};
    for (int i = 0; i < 4; ++i) {
        rows[i][0] = rows[i][1] = rows[i][2] = 0.0;
        for (int j = 0; j < 4; ++j) rows[i][3 + j] = src[i][j];
    }
}

}  // namespace

double circlelinParamWarp(double x, double c)
{
    double g;
    if (x < 0.25)
        g = 4 * kPi * x - std::cos(4 * kPi * x - kPi / 2);
    else if (x < 0.75)
        g = 2 * (4 * kPi * x - kPi) + kPi;
    else
        g = (4 * kPi * x + 2 * kPi) - std::cos(4 * kPi * x - 3 * kPi + kPi / 2);
    // c = 1 (averaging time equal to the time warped) leaves x unchanged.
    return c * x + g * (1 - c) / (6 * kPi);
}

int kxmccomcirclelinmotionvelacc(Circlelin circlelin, JMC_TIMES tTraj, unsigned long numPoint,
                                 int averageT, TRSF *cpoint)
{
    const double Tend = tTraj.tCrs + tTraj.tNgt + tTraj.tPs;
    const double Taverage = averageT * 0.001;
    const long endnum = static_cast<long>(std::ceil(Tend * 1000) - 1);
    const double rate = endnum > 0 ? static_cast<double>(numPoint) / endnum : 1.0;

    // Orientation keys, each sign-aligned to the one before.
    double Q[4][4];
    for (int j = 0; j < 4; ++j) Q[0][j] = circlelin.av[j];
    for (int i = 1; i < 4; ++i) kxtraj::alignedQuaternion(circlelin.point[i - 1], Q[i - 1], Q[i]);

    double rows[4][7];
    double c, x;
    if (circlelin.index == 3) {  // the path's first segment
        c = (Tend / 2) / Taverage;
        if (rate < 0.5) {
            x = 2 * rate;
            setRows(rows, Q[0], Q[0], Q[0], Q[2]);
        } else {
            x = 2 * (rate - 0.5);
            setRows(rows, Q[0], Q[1], Q[2], Q[3]);
        }
    } else if (circlelin.flag == 1) {
        c = Tend / Taverage;
        x = rate;
        setRows(rows, Q[0], Q[1], Q[2], Q[3]);
    } else {  // the final segment
        c = (Tend / 2) / Taverage;
        if (rate < 0.5) {
            x = 2 * rate;
            setRows(rows, Q[0], Q[1], Q[2], Q[3]);
        } else {
            x = 2 * (rate - 0.5);
            setRows(rows, Q[1], Q[3], Q[3], Q[3]);
        }
    }
    // Past a ratio of 4 the warp runs backwards in the middle of the segment
    // (its slope there is (4 - c) / 3) and leaves [0, 1]: the orientation
    // would swing back and forth between its keys. A short averaging time
    // against a long segment therefore keeps the steepest warp that still
    // runs forward.
    c = std::min(c, kSteepestForwardWarp);
    double uu = circlelinParamWarp(x, c);
    if (uu < 0 || uu > 1) {
        Write_Log(LOG_DEBUG, "!uu %lf index %d", uu, circlelin.index);
        uu = uu < 0 ? 0.0 : 1.0;
    }
    double out[7];
    getURBSinterpMatrix(uu, rows, out);
    const QTRN raw = {out[3], {out[4], out[5], out[6]}};
    QTRN q;
    unitQtrn(&q, &raw);  // also removes the spline's factor 6
    TRSF rot;
    zeroTrsf(&rot);
    qtrnToTrsf(&rot, &q);

    if (numPoint <= 1) {
        lastOutput = circlelin.point[0];
        yAcc = 0;
        tt = 0.001;
        w = 0;
        r = circlelin.r;
        vs = circlelin.vc0;
        vm = circlelin.vc;
        a = 2 * circlelin.limitsGoto.maxVel;
        p1 = pt1 = circlelin.point[0].p;
        VECT leg;
        subtractVect(&leg, &circlelin.point[1].p, &circlelin.point[0].p);
        unitVect(&p11orietioneye, &leg);
        if (r > 0) {
            w = vm / r;
            theta = circlelin.theta;
            if (std::fabs(theta) > 0) {
                C = circlelin.C;
                n = circlelin.n;
            }
        }
    }
    *cpoint = lastOutput;
    if (averageT <= 9) return -1;
    if (endnum >= 0 && numPoint > static_cast<unsigned long>(endnum)) return 0;  // the end held

    const long t1 = static_cast<long>(tTraj.tCrs * 1000);
    const long t2 = static_cast<long>(t1 + tTraj.tNgt * 1000);
    const long k = static_cast<long>(numPoint);
    VECT P, along;
    double y;
    if (circlelin.flag != 0) {
        if (k <= t1) {
            const double T = k * tt;
            y = vs * T + a / 2 * T * T;
            scaleVect(&along, &p11orietioneye, y);
            addVect(&P, &p1, &along);
            pt1 = P;
            yAcc = y;
        } else if (k <= t2) {
            const double T = (k - t1) * tt;
            y = vm * T + yAcc;
            scaleVect(&along, &p11orietioneye, y);
            addVect(&P, &p1, &along);
            pt1 = P;
        } else if (tTraj.tPs > 0 && w != 0) {
            circlelinArcPoint(C, n, (k - t2) * tt * w, pt1, &P);
        } else {
            P = pt1;  // no arc: the straight part's end is held
        }
    } else {
        const double T = k * tt;
        if (tTraj.tCrs == 0) {
            y = 0;  // nothing planned to brake over: P0 held
        } else {
            const double ad = vs / tTraj.tCrs;
            y = T < tTraj.tNgt ? vs * T : vs * T - ad / 2 * (T - tTraj.tNgt) * (T - tTraj.tNgt);
        }
        scaleVect(&along, &p11orietioneye, y);
        addVect(&P, &p1, &along);
        // The last sample falls short of the planned time by up to a cycle:
        // the path closes on its last point itself.
        if (k >= endnum) P = circlelin.point[1].p;
    }
    // Where the previous segment really ended is this segment's start; the
    // offset fades out along the segment, so that no segment's error is
    // carried into the next and the path closes on its last point.
    VECT carried;
    scaleVect(&carried, &circleline.e, endnum > 0 ? 1.0 - static_cast<double>(k) / endnum : 0.0);
    addVect(&P, &P, &carried);
    if (k == endnum) subtractVect(&circleline.e, &P, &circlelin.p);

    cpoint->n = rot.n;
    cpoint->o = rot.o;
    cpoint->a = rot.a;
    cpoint->p = P;
    lastOutput = *cpoint;

    const int index = circlelin.index;
    it_param[0] = static_cast<float>(index);
    if (index == 3 && numPoint == 1) ufactor[1] = ufactor[2] = 0;
    ufactor[0] = ufactor[1];
    ufactor[1] = ufactor[2];
    double u;
    if (index == 3 && rate < 0.5)
        u = index + uu - 3;
    else if (circlelin.flag != 1 && rate > 0.5)
        u = index + uu - 1;
    else
        u = index + uu - 2;
    ufactor[2] = u;
    it_param[1] = static_cast<float>(u);
    it_param[2] = static_cast<float>((ufactor[2] - ufactor[1]) * 1000);
    it_param[3] = index != lastindex
                      ? 0.0f
                      : static_cast<float>(((ufactor[2] - ufactor[1]) - (ufactor[1] - ufactor[0])) *
                                           1000 * 1000);
    lastindex = index;
    return 0;
}
