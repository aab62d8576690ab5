// The normalised seven-segment profile behind every planner of the library.
//
// Each acceleration phase is jerk up, constant acceleration, jerk down, the
// ramps taking kJerkShare of the phase; between them the speed is constant.
// Because each phase's acceleration curve is symmetric, a phase of length T
// that changes the speed by V covers V*T/2, so the path length 1 fixes the
// cruise speed: V = 1 / (tAcc/2 + tCruise + tDec/2).

#include "smoothprofile.h"

#include <math.h>

namespace smoothtraj {

namespace {

// Keeps int(total / kCycle) at the whole number of cycles of a plan although
// the three phase times are summed in floating point.
constexpr double kTimeGuard = 1e-10;

// Distance covered from rest after tau seconds of an accelerating phase of
// length phase, jerk ramps jerkTime, peak acceleration acc.
double PhaseDistance(double tau, double phase, double jerkTime, double acc)
{
    if (tau <= 0.0 || phase <= 0.0)
        return 0.0;
    if (tau > phase)
        tau = phase;
    if (jerkTime <= 0.0) {
        return 0.5 * acc * tau * tau;
    }
    const double jerk = acc / jerkTime;
    if (tau <= jerkTime)
        return jerk * tau * tau * tau / 6.0;
    const double v1 = 0.5 * acc * jerkTime;
    const double s1 = acc * jerkTime * jerkTime / 6.0;
    const double flat = phase - 2.0 * jerkTime;
    if (tau <= phase - jerkTime) {
        const double u = tau - jerkTime;
        return s1 + v1 * u + 0.5 * acc * u * u;
    }
    const double v2 = v1 + acc * flat;
    const double s2 = s1 + v1 * flat + 0.5 * acc * flat * flat;
    const double u = tau - (phase - jerkTime);
    return s2 + v2 * u + 0.5 * acc * u * u - jerk * u * u * u / 6.0;
}

double WholeCycles(double t)
{
    if (!(t > 0.0))
        return 0.0;
    return ceil(t / kCycle - 1e-9) * kCycle;
}

}  // namespace

Shape PlanShape(double vMax, double aMax)
{
    Shape shape = {0.0, 0.0, 0.0, 0.0, 0.0};
    if (isinf(vMax) && isinf(aMax))
        return shape;
    const double share = 1.0 - kJerkShare;
    double tAcc;
    double tCruise;
    if (!isinf(vMax) && vMax * vMax <= aMax * share) {
        // The cruise speed is reached: accelerate to vMax, cruise the rest.
        tAcc = vMax / (aMax * share);
        tCruise = 1.0 / vMax - tAcc;
    } else {
        tAcc = sqrt(1.0 / (aMax * share));
        tCruise = 0.0;
    }
    // Rounding the phases up only lowers the speed and the acceleration.
    tAcc = WholeCycles(tAcc);
    if (tAcc < kCycle)
        tAcc = kCycle;
    tCruise = WholeCycles(tCruise);
    shape.tAcc = tAcc;
    shape.tDec = tAcc;
    shape.tCruise = tCruise;
    shape.tJerkAcc = kJerkShare * tAcc;
    shape.tJerkDec = kJerkShare * tAcc;
    return shape;
}

JMC_TIMES ShapeTimes(const Shape &shape)
{
    JMC_TIMES t;
    t.tPs = shape.tAcc > 0.0 ? shape.tAcc + kTimeGuard : 0.0;
    t.tCrs = shape.tCruise > 0.0 ? shape.tCruise + kTimeGuard : 0.0;
    t.tNgt = shape.tDec > 0.0 ? shape.tDec + kTimeGuard : 0.0;
    return t;
}

Shape ShapeOf(const JMC_TIMES &times, double tJerkAcc, double tJerkDec)
{
    Shape shape;
    shape.tAcc = times.tPs > 0.0 ? times.tPs : 0.0;
    shape.tCruise = times.tCrs > 0.0 ? times.tCrs : 0.0;
    shape.tDec = times.tNgt > 0.0 ? times.tNgt : 0.0;
    // A ramp longer than half its phase would leave no room for the rest.
    shape.tJerkAcc = fmin(fmax(tJerkAcc, 0.0), 0.5 * shape.tAcc);
    shape.tJerkDec = fmin(fmax(tJerkDec, 0.0), 0.5 * shape.tDec);
    return shape;
}

double ShapeTotal(const Shape &shape)
{
    return shape.tAcc + shape.tCruise + shape.tDec;
}

void ShapePeaks(const Shape &shape, double *v, double *a, double *d)
{
    const double span = 0.5 * shape.tAcc + shape.tCruise + 0.5 * shape.tDec;
    const double speed = span > 0.0 ? 1.0 / span : 0.0;
    const double accTime = shape.tAcc - shape.tJerkAcc;
    const double decTime = shape.tDec - shape.tJerkDec;
    *v = speed;
    *a = accTime > 0.0 ? speed / accTime : 0.0;
    *d = decTime > 0.0 ? speed / decTime : 0.0;
}

double ShapeAt(const Shape &shape, double t)
{
    const double total = ShapeTotal(shape);
    if (t <= 0.0)
        return 0.0;
    if (t >= total)
        return 1.0;
    double v, a, d;
    ShapePeaks(shape, &v, &a, &d);
    if (t < shape.tAcc)
        return PhaseDistance(t, shape.tAcc, shape.tJerkAcc, a);
    if (t < shape.tAcc + shape.tCruise)
        return 0.5 * v * shape.tAcc + v * (t - shape.tAcc);
    // The decelerating phase is the accelerating one run backwards from the end.
    return 1.0 - PhaseDistance(total - t, shape.tDec, shape.tJerkDec, d);
}

long PlanCycles(const JMC_TIMES &times)
{
    const double total = times.tPs + times.tCrs + times.tNgt;
    if (!(total > 0.0))
        return 0;
    return (long)(total / kCycle);
}

bool AtOrPastEnd(const JMC_TIMES &times, long n)
{
    return n >= PlanCycles(times);
}

}  // namespace smoothtraj
