// Line-circle blend path, per cycle: the position runs the straight part
// with its change of speed, cruise and braking into the arc where the arc
// runs slower, and then the corner arc (the final
// line: change of speed, cruise, braking); the orientation turns from the
// segment's first way-point to its second in proportion to the way run, as
// along a line move.

#include <algorithm>
#include <cmath>

#include "kxmccirclelin.h"
#include "kxmctrajinternal.h"
#include "basetools/tools_log.h"

namespace {

// Kept from the first cycle of a segment to its last.
TRSF lastOutput;
double vs, vm, vArc, tBrake, r, w, theta;  // entry, cruise and arc speeds; braking time
VECT p1, p11orietioneye, pt1, C, n;
double yAcc, tt;  // distance at the end of the change of speed; the cycle time
// Across the segments of a path.
double ufactor[3];
int lastindex;

// Way run T after the change of speed: vm for the cruise, then braking to
// vArc over tBrake.
double straightWayAt(double T, double cruise)
{
    if (T <= cruise || tBrake <= 0) return vm * T;
    return vm * cruise + circlelinChangeWay(std::min(T - cruise, tBrake), vm, vArc, tBrake);
}

// Way run at time T of a segment and the segment's whole length: the change
// of speed from vs to vm over tCrs, then vm, braking to vArc over the last
// tBrake of tNgt, then vArc over the arc; the final line changes speed over
// tPs, cruises and brakes to rest over tCrs.
double wayAt(double T, const JMC_TIMES &t, int flag, double *length)
{
    const double change = flag != 0 ? t.tCrs : t.tPs;
    const double sChange = (vs + vm) / 2.0 * change;
    if (flag != 0) {
        const double cruise = t.tNgt - tBrake;
        *length = sChange + vm * cruise + (vm + vArc) / 2.0 * tBrake + vArc * t.tPs;
        if (T <= change) return change > 0 ? circlelinChangeWay(T, vs, vm, change) : 0.0;
        if (T <= change + t.tNgt) return sChange + straightWayAt(T - change, cruise);
        return sChange + straightWayAt(t.tNgt, cruise) + vArc * (T - change - t.tNgt);
    }
    *length = sChange + vm * t.tNgt + vm * t.tCrs / 2.0;
    if (T <= change) return change > 0 ? circlelinChangeWay(T, vs, vm, change) : 0.0;
    double y = sChange + vm * (T - change);
    if (T > change + t.tNgt) {
        const double b = std::min(T - change - t.tNgt, t.tCrs);
        y = sChange + vm * t.tNgt + vm * b - (t.tCrs > 0 ? vm / t.tCrs / 2.0 * b * b : 0.0);
    }
    return y;
}

}  // namespace

int kxmccomcirclelinmotionvelacc(Circlelin circlelin, JMC_TIMES tTraj, unsigned long numPoint,
                                 int averageT, TRSF *cpoint)
{
    const double Tend = tTraj.tCrs + tTraj.tNgt + tTraj.tPs;
    const long endnum = static_cast<long>(std::ceil(Tend * 1000) - 1);

    if (numPoint <= 1) {
        lastOutput = circlelin.point[0];
        yAcc = 0;
        tt = 0.001;
        w = 0;
        r = circlelin.r;
        vs = circlelin.vc0;
        vArc = circlelin.vc;
        tBrake = circlelin.flag != 0 && circlelin.pose[3] > 0 ? circlelin.pose[3] : 0.0;
        vm = tBrake > 0 ? circlelin.pose[2] : vArc;
        p1 = pt1 = circlelin.point[0].p;
        VECT leg;
        subtractVect(&leg, &circlelin.point[1].p, &circlelin.point[0].p);
        unitVect(&p11orietioneye, &leg);
        if (r > 0) {
            w = vArc / r;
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
            y = circlelinChangeWay(T, vs, vm, tTraj.tCrs);
            scaleVect(&along, &p11orietioneye, y);
            addVect(&P, &p1, &along);
            pt1 = P;
            yAcc = y;
        } else if (k <= t2) {
            const double T = (k - t1) * tt;
            y = straightWayAt(T, tTraj.tNgt - tBrake) + yAcc;
            scaleVect(&along, &p11orietioneye, y);
            addVect(&P, &p1, &along);
            pt1 = P;
        } else if (tTraj.tPs > 0 && w != 0) {
            circlelinArcPoint(C, n, (k - t2) * tt * w, pt1, &P);
        } else {
            P = pt1;  // no arc: the straight part's end is held
        }
    } else {
        double length;
        y = wayAt(k * tt, tTraj, 0, &length);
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

    // The orientation: along the straight part as a line move along this
    // leg turns, from the segment's first way-point toward its second; over
    // the arc it passes smoothly from this leg's turn into the next leg's.
    // The segment's last sample falls up to a cycle short of its planned
    // time: the way is scaled to end there, so that the turn ends in it.
    double length = 0;
    const double wayAtLast = endnum > 0 ? wayAt(endnum * tt, tTraj, circlelin.flag, &length) : 0.0;
    double way = wayAt(k * tt, tTraj, circlelin.flag, &length);
    if (wayAtLast > 0) way *= length / wayAtLast;
    VECT leg;
    subtractVect(&leg, &circlelin.point[1].p, &circlelin.point[0].p);
    const double lead = circlelin.pose[0];
    const double arcLength = circlelin.flag != 0 ? vArc * tTraj.tPs : 0.0;
    const double straight = length - arcLength;
    const double tangent = circlelin.pose[1];
    if (arcLength > 0 && tangent > 0 && way > straight && k < endnum) {
        const double g = std::min(1.0, (way - straight) / arcLength);
        VECT next;
        subtractVect(&next, &circlelin.point[2].p, &circlelin.point[1].p);
        const double legIn = lead + normVect(&leg), legOut = normVect(&next);
        TRSF along = circlelin.point[0], onto = circlelin.point[1];
        // Both turns go on at the way's own rate, this leg's as if the arc
        // ran on along it and the next leg's as if it had begun: the tool's
        // turn rate meets the legs' on both ends of the arc, with no step.
        // The passage from one to the other starts and ends with no change
        // of the turn rate either (a quintic blend), so that the wrist's
        // acceleration does not step where a leg meets its arc.
        circlelinTurn(circlelin.point[0], circlelin.point[1], (lead + way) / legIn, &along);
        circlelinTurn(circlelin.point[1], circlelin.point[2],
                      legOut > 0 ? (tangent - arcLength + way - straight) / legOut : 0.0, &onto);
        circlelinTurn(along, onto, g * g * g * (10.0 + g * (6.0 * g - 15.0)), cpoint);
    } else if (arcLength > 0 && tangent > 0 && k >= endnum) {
        VECT next;
        subtractVect(&next, &circlelin.point[2].p, &circlelin.point[1].p);
        const double legOut = normVect(&next);
        circlelinTurn(circlelin.point[1], circlelin.point[2], legOut > 0 ? tangent / legOut : 0.0, cpoint);
    } else {
        // On the straight part; with no arc after it the leg's turn ends
        // with the segment.
        const double whole = arcLength > 0 && tangent > 0 ? lead + normVect(&leg) : lead + straight;
        double f = k >= endnum || whole <= 0 ? 1.0 : (lead + std::min(way, straight)) / whole;
        f = std::min(1.0, std::max(0.0, f));
        circlelinTurn(circlelin.point[0], circlelin.point[1], f, cpoint);
    }
    const double f = k >= endnum || length <= 0 ? 1.0 : std::min(1.0, std::max(0.0, way / length));
    cpoint->p = P;
    lastOutput = *cpoint;

    const int index = circlelin.index;
    it_param[0] = static_cast<float>(index);
    if (index == 3 && numPoint == 1) {
        ufactor[1] = ufactor[2] = 0;  // a new path
        lastindex = -1;
    }
    ufactor[0] = ufactor[1];
    ufactor[1] = ufactor[2];
    const double u = index - 3 + f;  // one unit per way-point over the whole path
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
