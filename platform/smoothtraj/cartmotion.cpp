// Cartesian moves: lines, arcs, full circles and spirals. The position runs
// along the path and the orientation turns about one fixed axis of the start
// tool frame, both on the same normalised profile, so translation and
// rotation start and end together; the one that needs longer sets the pace.

#include <math.h>
#include <string.h>

#include "cartpath.h"
#include "jubosmoothtrajectory.h"
#include "smoothprofile.h"
#include "trajgeometry.h"

using namespace smoothtraj;

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kStillLength = 1e-9;  // mm
constexpr double kStillAngle = 1e-9;   // deg
constexpr double kTightestRadius = 1.0;  // mm, floor of the radius used for the centripetal bound

bool PositiveLimit(double value)
{
    return value > 0.0 && isfinite(value);
}

// Share of the acceleration limit that the centripetal acceleration of a
// curved path may take; the path acceleration keeps the rest, so that their
// sum stays within the limit.
constexpr double kCentripetalShare = 0.5;

// Lays the common profile of a path of the given length (mm) and orientation
// change (deg) within the limits; curveRadius is the tightest radius of a
// curved path (0 for a line). rotAngle is the steepest turn per unit of the
// path parameter; rotBend (deg per unit squared) how fast that turn rate
// changes along the path, 0 for a turn in proportion to the way. On success
// the record is marked planned.
int PlanPath(JMC_TIMES *tTraj, JMC_ACC_CART *acc, double length, double curveRadius, double rotAngle,
             const JMC_LIMITS_CART &limits, double rotBend = 0.0)
{
    double vMax = INFINITY;
    double aMax = INFINITY;
    if (!isfinite(length) || !isfinite(rotAngle))
        return -1;
    if (length > kStillLength) {
        if (!PositiveLimit(limits.maxVel) || !PositiveLimit(limits.maxAcc))
            return -1;
        vMax = limits.maxVel / length;
        aMax = limits.maxAcc / length;
        if (curveRadius > 0.0) {
            vMax = fmin(vMax, sqrt(kCentripetalShare * limits.maxAcc * curveRadius) / length);
            aMax *= sqrt(1.0 - kCentripetalShare * kCentripetalShare);
        }
    }
    if (rotAngle > kStillAngle) {
        if (!PositiveLimit(limits.maxVelRot) || !PositiveLimit(limits.maxAccRot))
            return -1;
        vMax = fmin(vMax, limits.maxVelRot / rotAngle);
        if (rotBend > 0.0) {
            // The changing turn rate accelerates the turn even at a steady
            // pace: it and the path acceleration share the angular limit.
            vMax = fmin(vMax, sqrt(kCentripetalShare * limits.maxAccRot / rotBend));
            aMax = fmin(aMax, (1.0 - kCentripetalShare) * limits.maxAccRot / rotAngle);
        } else {
            aMax = fmin(aMax, limits.maxAccRot / rotAngle);
        }
    }
    const Shape shape = PlanShape(vMax, aMax);
    *tTraj = ShapeTimes(shape);
    double v, a, d;
    ShapePeaks(shape, &v, &a, &d);
    acc->planned = 1;
    acc->pathLength = length;
    acc->rotAngle = rotAngle;
    acc->aPs = a * length;
    acc->aCrs = v * length;
    acc->aNgt = -d * length;
    acc->aPsRot = a * rotAngle;
    acc->aCrsRot = v * rotAngle;
    acc->aNgtRot = -d * rotAngle;
    acc->tJerkPs = shape.tJerkAcc;
    acc->tJerkNgt = shape.tJerkDec;
    return 0;
}

void ClearPlan(JMC_TIMES *tTraj, JMC_ACC_CART *acc)
{
    memset(tTraj, 0, sizeof *tTraj);
    memset(acc, 0, sizeof *acc);
    acc->mToBase.n.x = acc->mToBase.o.y = acc->mToBase.a.z = 1.0;
    acc->rotAxis.z = 1.0;
}

// Orientation change from start to goal as an axis of the start tool frame.
void SetRotationTo(JMC_ACC_CART *acc, const TRSF &start, const TRSF &goal, double *rotAngle)
{
    double angle;
    AxisAngleOf(TransposeMul(RotOf(start), RotOf(goal)), &acc->rotAxis, &angle);
    *rotAngle = angle / kDeg;
}

// A full circle turns the tool from the start's orientation to the via
// point's, on to the goal's and back to the start's, each stretch about one
// axis, the stretches split where the circle passes the points. Along a
// stretch the turn eases in and out (a smoothstep of the way), so the turn
// rate falls to zero at each point and rises again from it: the axis changes
// there with no step in the rate, which no slower pace could smooth away.
struct CircleStretches {
    const TRSF *key[4];
    double at[4];  // rad along the circle from the start
};

CircleStretches StretchesOf(const JMC_ACC_CART &acc, const TRSF &start, const TRSF &via, const TRSF &goal)
{
    auto angleOf = [&acc](const VECT &p) {
        const VECT d = Sub(p, acc.mToBase.p);
        double phi = atan2(Dot(d, acc.mToBase.o), Dot(d, acc.mToBase.n));
        if (phi <= 0.0)
            phi += 2.0 * M_PI;
        return phi;
    };
    CircleStretches c = {{&start, &via, &goal, &start}, {0.0, angleOf(via.p), angleOf(goal.p), 2.0 * M_PI}};
    return c;
}

void TurnOf(const TRSF &from, const TRSF &to, VECT *axis, double *angle)
{
    AxisAngleOf(TransposeMul(RotOf(from), RotOf(to)), axis, angle);
}

// Share of a stretch's turn made at its fraction f of the way, and the peaks
// of its first and second derivatives.
double EasedTurn(double f) { return f * f * (3.0 - 2.0 * f); }
constexpr double kEasedRatePeak = 1.5;
constexpr double kEasedBendPeak = 6.0;

// The steepest turn of the circle's stretches per unit of the path parameter
// (deg) and the largest change of that rate (deg per unit squared), which the
// common profile must keep within the angular limits.
void CircleTurnRate(const JMC_ACC_CART &acc, const TRSF &start, const TRSF &via, const TRSF &goal, double *rate,
                    double *bend)
{
    const CircleStretches c = StretchesOf(acc, start, via, goal);
    *rate = *bend = 0.0;
    for (int i = 0; i < 3; i++) {
        VECT axis;
        double angle;
        TurnOf(*c.key[i], *c.key[i + 1], &axis, &angle);
        const double span = c.at[i + 1] - c.at[i];
        if (!(angle / kDeg > kStillAngle))
            continue;
        if (!(span > 0.0)) {
            *rate = *bend = INFINITY;
            return;
        }
        const double perSpan = acc.angle / span;
        *rate = fmax(*rate, kEasedRatePeak * angle / kDeg * perSpan);
        *bend = fmax(*bend, kEasedBendPeak * angle / kDeg * perSpan * perSpan);
    }
}

Rot CircleRotation(const JMC_ACC_CART &acc, const TRSF &start, const TRSF &via, const TRSF &goal, double s)
{
    const CircleStretches c = StretchesOf(acc, start, via, goal);
    const double phi = fmod(s * acc.angle, 2.0 * M_PI);
    int i = 0;
    while (i < 2 && phi > c.at[i + 1])
        i++;
    const double span = c.at[i + 1] - c.at[i];
    const double f = span > 0.0 ? fmin(1.0, fmax(0.0, (phi - c.at[i]) / span)) : 1.0;
    VECT axis;
    double angle;
    TurnOf(*c.key[i], *c.key[i + 1], &axis, &angle);
    return Mul(RotOf(*c.key[i]), AxisRotation(axis, EasedTurn(f) * angle));
}

}  // namespace

namespace smoothtraj {

TRSF PathPose(const JMC_ACC_CART &acc, const TRSF &start, const TRSF &goal, double s)
{
    TRSF pose = start;
    if (acc.pathType == JMC_PATH_LINE) {
        pose.p = Add(start.p, Scale(Sub(goal.p, start.p), s));
    } else {
        const double phi = s * acc.angle;
        const double turns = phi / (2.0 * M_PI);
        const double r = acc.radius + acc.spiralAddon * turns;
        const VECT local = Vec(r * cos(phi), r * sin(phi), acc.helixAddon * turns);
        pose.p = Add(acc.mToBase.p, MulVec(RotOf(acc.mToBase), local));
    }
    // A circle's turn goes through its via point's orientation: its sampler sets it.
    if (acc.rotAngle > 0.0 && acc.pathType != JMC_PATH_CIRCLE)
        SetRot(&pose, Mul(RotOf(start), AxisRotation(acc.rotAxis, s * acc.rotAngle * kDeg)));
    return pose;
}

TRSF PathSample(const JMC_ACC_CART &acc, const JMC_TIMES &tTraj, const TRSF &start, const TRSF &goal, long n)
{
    if (acc.planned != 1)
        return start;
    if (AtOrPastEnd(tTraj, n)) {
        // Lines and arcs end on their goal exactly; circles and spirals where
        // the path ends.
        if (acc.pathType == JMC_PATH_LINE || acc.pathType == JMC_PATH_ARC)
            return goal;
        return PathPose(acc, start, goal, 1.0);
    }
    const double s = ShapeAt(ShapeOf(tTraj, acc.tJerkPs, acc.tJerkNgt), (double)n * kCycle);
    return PathPose(acc, start, goal, s);
}

double PathParameterAt(const JMC_ACC_CART &acc, const JMC_TIMES &tTraj, long n)
{
    if (acc.planned != 1)
        return 0.0;
    if (AtOrPastEnd(tTraj, n))
        return 1.0;
    return ShapeAt(ShapeOf(tTraj, acc.tJerkPs, acc.tJerkNgt), (double)n * kCycle);
}

}  // namespace smoothtraj

extern "C" int kxmcComputeCartLinMotion(JMC_TIMES *tTraj, JMC_ACC_CART *accTraj, TRSF start, TRSF goal,
                                        JMC_LIMITS_CART limits)
{
    ClearPlan(tTraj, accTraj);
    accTraj->pathType = JMC_PATH_LINE;
    double rotAngle;
    SetRotationTo(accTraj, start, goal, &rotAngle);
    const int ret = PlanPath(tTraj, accTraj, Norm(Sub(goal.p, start.p)), 0.0, rotAngle, limits);
    if (ret != 0)
        ClearPlan(tTraj, accTraj);
    return ret;
}

extern "C" int kxmcComputeCartArcMotion(JMC_TIMES *tTraj, JMC_ACC_CART *accTraj, TRSF start, TRSF via, TRSF goal,
                                        JMC_ARC_OPTION arcOpt, JMC_LIMITS_CART limits)
{
    ClearPlan(tTraj, accTraj);
    int type = JMC_PATH_ARC;
    if (arcOpt.fTilt == 1)
        type = JMC_PATH_SPIRAL;
    else if (arcOpt.nbCircle > 0.0)
        type = JMC_PATH_CIRCLE;

    // Circle through the three points: centre = A + alpha u + beta w.
    const VECT a = start.p;
    const VECT u = Sub(via.p, a);
    const VECT w = Sub(goal.p, a);
    const VECT normal = Cross(u, w);
    const double uu = Dot(u, u), ww = Dot(w, w), uw = Dot(u, w);
    const double det = Dot(normal, normal);
    if (!(det > 1e-12 * uu * ww) || !(uu > 0.0) || !(ww > 0.0)) {
        // Collinear points lay no circle. An arc still reaches its goal on the
        // straight line; a circle or spiral has no goal of its own and stays.
        if (type != JMC_PATH_ARC)
            return -1;
        kxmcComputeCartLinMotion(tTraj, accTraj, start, goal, limits);
        return -1;
    }
    const double alpha = ww * (uu - uw) / (2.0 * det);
    const double beta = uu * (ww - uw) / (2.0 * det);
    const VECT centre = Add(a, Add(Scale(u, alpha), Scale(w, beta)));
    const VECT toStart = Sub(a, centre);
    const double radius = Norm(toStart);
    const VECT x = Scale(toStart, 1.0 / radius);
    const VECT z = Scale(normal, 1.0 / sqrt(det));
    const VECT y = Cross(z, x);

    accTraj->pathType = type;
    accTraj->mToBase.n = x;
    accTraj->mToBase.o = y;
    accTraj->mToBase.a = z;
    accTraj->mToBase.p = centre;
    accTraj->radius = radius;

    double rotAngle = 0.0;
    double rotBend = 0.0;
    double turns;
    if (type == JMC_PATH_ARC) {
        const VECT toGoal = Sub(goal.p, centre);
        double phi = atan2(Dot(toGoal, y), Dot(toGoal, x));
        if (phi <= 0.0)
            phi += 2.0 * M_PI;
        accTraj->angle = phi;
        turns = phi / (2.0 * M_PI);
        SetRotationTo(accTraj, start, goal, &rotAngle);
    } else {
        turns = arcOpt.nbCircle > 0.0 ? arcOpt.nbCircle : 0.0;
        accTraj->angle = 2.0 * M_PI * turns;
        if (type == JMC_PATH_CIRCLE)
            CircleTurnRate(*accTraj, start, via, goal, &rotAngle, &rotBend);
        if (type == JMC_PATH_SPIRAL) {
            accTraj->spiralAddon = arcOpt.spiralAddon;
            accTraj->helixAddon = arcOpt.helixAddon;
            accTraj->tilt = Vec(arcOpt.rx, arcOpt.ry, arcOpt.rz);
            rotAngle = Norm(accTraj->tilt);
            if (rotAngle > 0.0)
                accTraj->rotAxis = Scale(accTraj->tilt, 1.0 / rotAngle);
        }
    }
    // Path speed bound: the fastest point of the path moves at most
    // |dP/dphi| max times the angular rate.
    const double grow = accTraj->spiralAddon / (2.0 * M_PI);
    const double rise = accTraj->helixAddon / (2.0 * M_PI);
    const double rEnd = fabs(radius + accTraj->spiralAddon * turns);
    const double rMax = fmax(radius, rEnd);
    const double length = accTraj->angle * sqrt(rMax * rMax + grow * grow + rise * rise);
    // A spiral that shrinks through its centre still gets a usable pace.
    const double rMin = fmax(fmin(radius, rEnd), kTightestRadius);
    const int ret = PlanPath(tTraj, accTraj, length, rMin, rotAngle, limits, rotBend);
    if (ret != 0)
        ClearPlan(tTraj, accTraj);
    return ret;
}

extern "C" int kxmcComputeCartLinAccVelPos(TRSF *out, TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                           long n)
{
    *out = PathSample(accTraj, tTraj, start, goal, n);
    return 0;
}

extern "C" int kxmcComputeCartArcAccVelPos(TRSF *out, TRSF start, TRSF via, TRSF goal, JMC_ARC_OPTION arcOpt,
                                           JMC_TIMES tTraj, JMC_ACC_CART accTraj, long n)
{
    (void)arcOpt;
    *out = PathSample(accTraj, tTraj, start, goal, n);
    if (accTraj.planned == 1 && accTraj.pathType == JMC_PATH_CIRCLE)
        SetRot(out, CircleRotation(accTraj, start, via, goal, PathParameterAt(accTraj, tTraj, n)));
    return 0;
}
