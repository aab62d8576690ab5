// Feature points and posture adjustment of seam tracking.

#include "motionctl/welding/jmcweldposture.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrackqueue.h"

namespace {

// lookAhead turns this into a number of readings: a period of 50 gives 10.
constexpr int kPointJudgeMs = 500;  // slope look-ahead, ms of readings
constexpr double kPostureDiff = 1.0;  // degrees
// postureAdjustPlan counts a cycle as one millisecond, so this is a change of one second.
constexpr int kDefaultChangeTime = 1000;  // cycles
constexpr double kDeadBand = 0.001;
constexpr double kMinMove = 0.001;  // mm between readings
constexpr double kIdentifyThreshold = 10;
constexpr double kPlate0Threshold = 6;
constexpr double kPlate4Threshold = 5;
constexpr double kPointReach = 1.0;  // mm

// Step number of the running change, one counter for each of the three ways to trigger it; 0 means
// that no step has been made.
int s_featureCounter = 0;
int s_slopeCounter = 0;
int s_distanceCounter = 0;

struct Angles {
    double a, b, c;
};

Angles anglesOf(const TRSF &t)
{
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    return Angles{rx, ry, rz};
}

Angles posture(int n)
{
    const WELD_CONTROL &w = mcb.weldControl;
    const VECT &v = n == 1 ? w.postureAdjust_1 : n == 2 ? w.postureAdjust_2 : w.postureAdjust_3;
    return Angles{v.x, v.y, v.z};
}

bool near(const Angles &p, const Angles &q, double tol, bool inclusive)
{
    const double d[3] = {fabs(p.a - q.a), fabs(p.b - q.b), fabs(p.c - q.c)};
    for (double x : d)
        if (inclusive ? x > tol : x >= tol) return false;
    return true;
}

// Posture 1, 2 or 3 the pose is in; 0 none.
int postureClass(const TRSF &t)
{
    const Angles a = anglesOf(t);
    // The lowest number wins if the taught postures lie so close together that several match.
    for (int n = 1; n <= 3; ++n)
        if (near(a, posture(n), kPostureDiff, false)) return n;
    return 0;
}

// Events 1 and 2 lead from posture 1 to 2 and back, events 3 and 4 from posture 1 to 3 and back.
// This is why an event is accepted only in its start posture.
int startPosture(int e) { return e == 2 ? 2 : e == 4 ? 3 : 1; }
int endPosture(int e) { return e == 1 ? 2 : e == 3 ? 3 : 1; }
int requiredClass(int e) { return startPosture(e); }
// The event order 1, 2, 3, 4, 1, ...: each follows its predecessor or none.
bool allowedAfter(int e, int last) { return last == 0 || last == (e == 1 ? 4 : e - 1); }

bool slopeFires(int e, double s, double m, double threshold)
{
    // Events 1 and 2 need a falling y, 3 and 4 a rising one. Requiring both slopes beyond the dead
    // band on the same side keeps the ratio positive and its divisor away from zero.
    if (e == 1 || e == 2) {
        if (!(s < -kDeadBand && m < -kDeadBand)) return false;
    } else if (!(s > kDeadBand && m > kDeadBand)) {
        return false;
    }
    // Events 1 and 3 fire when the seam turns much steeper than its average, 2 and 4 when it
    // flattens. With s = -0.3 and m = -0.02 the ratio for event 1 is 15; with the values swapped
    // it is event 2 that reaches 15.
    return (e == 1 || e == 3) ? s / m > threshold : m / s > threshold;
}

// Readings in the look-ahead: 0 at period 0; slopes divide by at least 1.
int lookAhead()
{
    const int period = SharedLoad(mcb.weldControl.laserSensorPeriod);
    return period > 0 ? kPointJudgeMs / period : 0;
}

int changeTime()
{
    WELD_CONTROL &w = mcb.weldControl;
    if (w.postureAdjustTime < 1) w.postureAdjustTime = kDefaultChangeTime;
    return w.postureAdjustTime;
}

// Leaves the position of the target alone, so posture changes do not disturb the path.
void setRotation(TRSF *t, const TRSF &from)
{
    t->n = from.n;
    t->o = from.o;
    t->a = from.a;
}

void zeroStats(double *sum, double *avg, int *count)
{
    *sum = 0;
    *avg = 0;
    *count = 0;
}

// The mean runs since the last reset and includes the new slope, so the first reading gives a
// ratio of 1 and cannot fire. While all slopes have one sign, s / m cannot exceed their count: a
// threshold of 10 takes at least 11 readings for events 1 and 3.
double addSlope(double s, double *sum, double *avg, int *count)
{
    *sum += s;
    *count += 1;
    *avg = *sum / *count;
    return *avg;
}

// One step of the change of event e; true when it ended with this step.
bool stepChange(int e, int *counter, TRSF *cPoint)
{
    *counter += 1;
    // The ramp runs between the taught postures, not from the actual pose, so callers check that
    // the pose is near the start posture before the first step.
    const Angles from = posture(startPosture(e)), to = posture(endPosture(e));
    Angles a = from;
    postureAdjustPlan(from.a, to.a, *counter, &a.a);
    postureAdjustPlan(from.b, to.b, *counter, &a.b);
    postureAdjustPlan(from.c, to.c, *counter, &a.c);
    rpyToTrsf(cPoint, a.c, a.b, a.a);
    if (*counter < changeTime()) return false;
    *counter = 0;
    // Hands the end posture to the tracker's last pose once the change is complete.
    setRotation(&mcb.weldTrackControl.lastTrsf, *cPoint);
    return true;
}

// Restarts the averages so that the next event is judged on the seam after this one.
// postureAdjustStatus marks the change as running and is cleared at its end, while
// postureAdjustLast remains to enforce the event order.
void fire(int e)
{
    WELD_CONTROL &w = mcb.weldControl;
    zeroStats(&w.postureAdjustSum, &w.postureAdjustAverage, &w.postureAdjustCount);
    w.postureAdjustStatus = (uint8_t)e;
    w.postureAdjustLast = (uint8_t)e;
    Write_Log(LOG_INFO, "%d", e);
}

// A running slope- or distance-based change steps; none keeps the rotation.
int runChange(const TRSF &lastPoint, int *counter, TRSF *cPoint)
{
    WELD_CONTROL &w = mcb.weldControl;
    if (w.postureAdjustStatus == 0) {
        setRotation(cPoint, lastPoint);
        *counter = 0;
        return 0;
    }
    if (stepChange(w.postureAdjustStatus, counter, cPoint)) w.postureAdjustStatus = 0;
    return 0;
}

}  // namespace

int jmcSetWeldPlateType(uint8_t plateType)
{
    if (plateType > 4) return -1;
    SharedStore(mcb.weldControl.weldPlateType, plateType);
    return 0;
}

int featurePointIdentify(int num, uint8_t *result)
{
    WELD_CONTROL &w = mcb.weldControl;
    const int k = lookAhead();
    // The three entries together, so that a clear cannot come between them.
    const int at[3] = {num - 1, num, num + k};
    WELDTRACK_REQUEST e[3];
    // A missing entry discards the averages collected so far and reports 5, which is distinct from
    // 0 for no event and 1 to 4 for the events.
    if (jmcWtqReadEach(at, 3, e) != 0) {
        zeroStats(&w.featurePointSum, &w.featurePointAverage, &w.featurePointCount);
        *result = 5;
        return -1;
    }
    const WELDTRACK_REQUEST &a = e[0], &b = e[1], &c = e[2];
    // Change of y per reading: from 2.0 to 5.0 over 10 readings gives 0.3. With a look-ahead of 0
    // both entries are the same, the slope is 0 and no event can fire.
    const double s = (c.weldGoalPos.p.y - b.weldGoalPos.p.y) / (k > 1 ? k : 1);
    const double m = addSlope(s, &w.featurePointSum, &w.featurePointAverage, &w.featurePointCount);
    *result = 0;
    // The slope has already entered the average here, so readings without y movement count there
    // but cannot trigger an event.
    if (fabs(b.weldGoalPos.p.y - a.weldGoalPos.p.y) <= kMinMove) return 0;
    for (int e = 1; e <= 4; ++e) {
        if (!allowedAfter(e, w.featurePointLast) || !slopeFires(e, s, m, kIdentifyThreshold)) continue;
        zeroStats(&w.featurePointSum, &w.featurePointAverage, &w.featurePointCount);
        w.featurePointLast = (uint8_t)e;
        Write_Log(LOG_INFO, "%d", e);
        *result = (uint8_t)e;
        return 0;
    }
    return 0;
}

int featurePointPostureAdjust(TRSF lastPoint, uint8_t *postureAdjustStatus, TRSF *cPoint)
{
    const int e = *postureAdjustStatus;
    if (e < 1 || e > 4) {
        setRotation(cPoint, lastPoint);
        s_featureCounter = 0;
        return 0;
    }
    // Checked only before the first step, since the change itself leads away from the start
    // posture. On -1 the status stays set, so a later call can still start the change.
    if (s_featureCounter == 0 && !near(anglesOf(lastPoint), posture(startPosture(e)), kPostureDiff, true)) {
        setRotation(cPoint, lastPoint);
        return -1;
    }
    if (stepChange(e, &s_featureCounter, cPoint)) *postureAdjustStatus = 0;
    return 0;
}

int postureAdjustCompute(TRSF lastPoint, TRSF curPoint, TRSF *cPoint)
{
    WELD_CONTROL &w = mcb.weldControl;
    WELDTRACK_REQUEST ahead;
    // Too few points queued for the look-ahead: no slope this cycle.
    if (jmcWtqReadAtHead(&ahead) == 0) {
        const int k = lookAhead();
        const double s = (ahead.weldGoalPos.p.y - curPoint.p.y) / (k > 1 ? k : 1);
        const double m = addSlope(s, &w.postureAdjustSum, &w.postureAdjustAverage, &w.postureAdjustCount);
        // Slopes are also averaged while a change is running, but a new event is considered only
        // once it has ended.
        if (w.postureAdjustStatus == 0 && fabs(curPoint.p.y - lastPoint.p.y) > kMinMove) {
            const double threshold = w.weldPlateType == 0 ? kPlate0Threshold : kPlate4Threshold;
            const int cls = postureClass(lastPoint);
            for (int e = 1; e <= 4; ++e) {
                if (!allowedAfter(e, w.postureAdjustLast) || cls != requiredClass(e)) continue;
                if (!slopeFires(e, s, m, threshold)) continue;
                // The cycle that fires still holds the old rotation; the first step of the change
                // comes with the next call.
                fire(e);
                setRotation(cPoint, lastPoint);
                s_slopeCounter = 0;
                return 0;
            }
        }
    }
    return runChange(lastPoint, &s_slopeCounter, cPoint);
}

int postureAdjustComputeDistance(TRSF startPoint, TRSF lastPoint, TRSF curPoint, TRSF *cPoint)
{
    WELD_CONTROL &w = mcb.weldControl;
    if (w.postureAdjustStatus == 0) {
        const POSTURE_ADJUST_DISTANCE &pd = w.pADistance;
        const int cls = postureClass(lastPoint);
        const double d = fabs(curPoint.p.x - startPoint.p.x);
        // Distance along x to point 4 of the first lap; from there the pattern repeats and is
        // measured from the last point 4. With sections 50, 100, 20, 100 and p4ToP1 30, d0 is 270
        // and the period 250, so d = 300 and d = 550 both give at = 30, which is point 1.
        const double d0 = pd.startToP1 + pd.p1ToP2 + pd.p2ToP3 + pd.p3ToP4;
        double at = d, first = pd.startToP1;
        if (d >= d0) {
            const double period = pd.p1ToP2 + pd.p2ToP3 + pd.p3ToP4 + pd.p4ToP1;
            at = period > 0 ? (d - d0) - period * floor((d - d0) / period) : d - d0;
            first = pd.p4ToP1;
        }
        const double points[4] = {first, first + pd.p1ToP2, first + pd.p1ToP2 + pd.p2ToP3,
                                  first + pd.p1ToP2 + pd.p2ToP3 + pd.p3ToP4};
        // p1Type selects whether points 1 and 2 carry events 1 and 2 or events 3 and 4.
        static const int kEvents[2][4] = {{1, 2, 3, 4}, {3, 4, 1, 2}};
        for (int i = 0; i < 4; ++i) {
            if (fabs(at - points[i]) >= kPointReach) continue;
            const int e = kEvents[pd.p1Type != 0 ? 1 : 0][i];
            // The order check also stops an event from firing again while the tool is still within
            // reach of its point.
            if (!allowedAfter(e, w.postureAdjustLast) || cls != requiredClass(e)) continue;
            fire(e);
            setRotation(cPoint, lastPoint);
            s_distanceCounter = 0;
            return 0;
        }
    }
    return runChange(lastPoint, &s_distanceCounter, cPoint);
}

int postureAdjustPlan(double start, double end, int numPoint, double *planPoint)
{
    const int time = changeTime();
    // A step beyond the change time leaves planPoint untouched.
    if (numPoint > time) return -1;
    const double D = end - start, absD = fabs(D);
    // The last step returns the end exactly, free of rounding. Equal angles leave here too, as the
    // fallback acceleration below would become 0 and then be a divisor.
    if (absD == 0 || numPoint >= time) {
        *planPoint = numPoint >= time ? end : start;
        return 0;
    }
    const double T = time / 1000.0;
    double a = mpb.defaultRotAccel;
    double disc = a * T * a * T - 4 * a * absD;
    // Too little acceleration for the change time: the least acceleration
    // that completes it, so the end comes at the last step without a jump.
    if (a <= 0 || disc < 0) {
        a = 4 * absD / (T * T);
        disc = 0;
    }
    // Smaller root of v * (T - v / a) = absD, the cruise speed that covers the angle in exactly T.
    // For 9 degrees in 1 s at acceleration 100, disc is 6400, v 10, ta 0.1 and tc 0.8. For 30
    // degrees disc would be negative, so the acceleration becomes 120 and the profile a triangle
    // peaking at 60.
    const double v = (a * T - sqrt(disc)) / 2;
    const double ta = v / a;
    double tc = T - 2 * ta;
    if (tc < 0) tc = 0;
    const double t = numPoint / 1000.0;
    double s;
    // Speeding up, cruising and slowing down. In the 9 degree example step 50 gives 0.125, step
    // 500 gives 4.5 and step 950 gives 8.875.
    if (t <= ta) {
        s = a * t * t / 2;
    } else if (t <= ta + tc) {
        s = v * v / (2 * a) + v * (t - ta);
    } else {
        const double t3 = t - ta - tc;
        s = v * v / (2 * a) + v * tc + v * t3 - a * t3 * t3 / 2;
    }
    *planPoint = start + (D > 0 ? s : -s);
    return 0;
}
