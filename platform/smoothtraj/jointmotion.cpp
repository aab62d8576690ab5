// Joint moves: every joint follows the same normalised profile scaled by its
// own distance, so all joints start and end together and the slowest joint
// (relative to its limits) sets the pace.

#include <math.h>
#include <string.h>

#include "jubosmoothtrajectory.h"
#include "smoothprofile.h"

using namespace smoothtraj;

namespace {

constexpr double kStillJoint = 1e-9;  // deg: a joint this close to its goal does not move

bool PositiveLimit(double value)
{
    return value > 0.0 && isfinite(value);
}

}  // namespace

extern "C" int kxmcComputeJointsLinMotion(JMC_TIMES *tTraj, JMC_ACC_JNTS *accTraj, JNTS start, JNTS goal,
                                          JMC_LIMITS_JNTS limits)
{
    memset(tTraj, 0, sizeof *tTraj);
    memset(accTraj, 0, sizeof *accTraj);
    double vMax = INFINITY;
    double aMax = INFINITY;
    for (int j = 0; j < 6; ++j) {
        const double dist = fabs(goal.v[j] - start.v[j]);
        if (!isfinite(dist))
            return -1;
        if (!(dist > kStillJoint))
            continue;
        if (!PositiveLimit(limits.maxVel.v[j]) || !PositiveLimit(limits.maxAcc.v[j]))
            return -1;
        vMax = fmin(vMax, limits.maxVel.v[j] / dist);
        aMax = fmin(aMax, limits.maxAcc.v[j] / dist);
    }
    const Shape shape = PlanShape(vMax, aMax);
    *tTraj = ShapeTimes(shape);
    double v, a, d;
    ShapePeaks(shape, &v, &a, &d);
    accTraj->planned = 1;
    for (int j = 0; j < 6; ++j) {
        const double dist = goal.v[j] - start.v[j];
        accTraj->aPs.v[j] = a * dist;
        accTraj->aCrs.v[j] = v * dist;
        accTraj->aNgt.v[j] = -d * dist;
    }
    accTraj->tJerkPs = shape.tJerkAcc;
    accTraj->tJerkNgt = shape.tJerkDec;
    return 0;
}

extern "C" int kxmcComputeJointsLinAccVelPos(JNTS *out, JNTS start, JNTS goal, JMC_TIMES tTraj,
                                             JMC_ACC_JNTS accTraj, long n)
{
    *out = start;
    if (accTraj.planned != 1)
        return 0;
    if (AtOrPastEnd(tTraj, n)) {
        memcpy(out->v, goal.v, sizeof out->v);
        return 0;
    }
    const double s = ShapeAt(ShapeOf(tTraj, accTraj.tJerkPs, accTraj.tJerkNgt), (double)n * kCycle);
    for (int j = 0; j < 6; ++j)
        out->v[j] = start.v[j] + s * (goal.v[j] - start.v[j]);
    return 0;
}
