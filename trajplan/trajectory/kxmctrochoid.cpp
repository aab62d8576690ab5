// Horizontal trochoid: the tool point circles in the tool's own x-y plane
// while the nominal path advances, with the radius ramped in and out and the
// tool tilted in step with the circle.

#include <cmath>

#include "kxmctrajectoryblock.h"

namespace {

const double kPi = 3.141592653589793;
const double kCycle = 0.001;        // s
const double kRadiusRamp = 50.0;    // mm/s

struct Trochoid {
    double totalTime;  // cycles
    double halfTime;
    double rTime;      // cycles to ramp the radius
    double dr;
    double dtheta;     // radians per cycle
    double theta;
    double radius;     // current radius
};
Trochoid tr;

// Half a cosine wave from 0 up to 2 * amplitude over span cycles.
double rise(double amplitude, double c, double span)
{
    return amplitude * (std::sin(kPi * c / span - kPi / 2) + 1);
}

}  // namespace

int kxmcHorizonTrochoidMotion(TrochoidParam trocParam, TRSF curTrsf, unsigned long numPoint,
                              JMC_TIMES tTraj, TRSF *cPoint)
{
    const double R = trocParam.radius;
    if (numPoint == 0) {
        tr.totalTime = (tTraj.tPs + tTraj.tCrs + tTraj.tNgt) / kCycle;
        tr.halfTime = tr.totalTime / 2;
        tr.dr = kRadiusRamp * kCycle;
        tr.rTime = R / tr.dr;
        tr.dtheta = 2 * kPi * trocParam.revPerSec * kCycle;
        tr.theta = 0;
        tr.radius = 0;
        if (tr.totalTime <= 0.001) {
            *cPoint = curTrsf;
            return 0;
        }
    }

    const double c = static_cast<double>(numPoint);
    if (R == 0) {
        tr.radius = 0;  // nothing to ramp (and no 0/0 on the way)
    } else if (tr.halfTime > tr.rTime) {
        if (c <= tr.rTime) tr.radius = rise(R / 2, c, tr.rTime);
        else if (c <= tr.totalTime - tr.rTime) tr.radius = R;
        else tr.radius = rise(R / 2, tr.totalTime - c, tr.rTime);
    } else {
        const double A = R / 2 * tr.halfTime / tr.totalTime;
        tr.radius = rise(A, c <= tr.halfTime ? c : tr.totalTime - c, tr.halfTime);
    }
    const double r = tr.radius;

    tr.theta += tr.dtheta;
    const double d = std::fabs(trocParam.revDirection) < 0.5 ? 1.0 : -1.0;
    TRSF shift;
    zeroTrsf(&shift);
    shift.n.x = shift.o.y = shift.a.z = 1.0;
    shift.p = {r * std::cos(tr.theta), d * r * std::sin(tr.theta), 0.0};

    // The tilt grows with the radius; without a radius there is none.
    const double share = R != 0 ? r / R : 0.0;
    const double beta = std::cos(tr.theta) * trocParam.dipAngle * share;
    const double alpha = -d * std::sin(tr.theta) * trocParam.dipAngle * share;
    TRSF dip;
    zeroTrsf(&dip);
    rpyToTrsf(&dip, 0.0, beta, alpha);

    TRSF moved;
    multTrsf(&moved, &curTrsf, &shift);
    multTrsf(&moved, &moved, &dip);
    if (std::isnan(moved.p.x) || std::isnan(moved.p.y) || std::isnan(moved.p.z)) moved = curTrsf;
    *cPoint = moved;
    return 0;
}
