// Seam-tracking start motion, compensation and seam speed estimate.

#include "motionctl/welding/jmcweldtrack.h"
#include "motionctl/welding/jmcweldtrack_testhooks.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldposture.h"
#include "motionctl/welding/jmcweldseamread.h"

namespace {

// Leads a linear move along a seam: a start motion to the first seam point, then straight segments
// from one queued point to the next, one step per cycle. weldTrackInit has to run with num 0
// first, because it fixes the start, the speed and the length of the start motion that
// weldTrackCompensation relies on. The open segment lives in mcb.weldTrackControl, and its end
// becomes lastTrsf, the start of the next one. The statics here also carry state between cycles,
// so they serve one tracked move at a time.
int s_identifyCount = 0;
// Result for the segment being travelled; it moves to s_postureAdjustResult when that segment
// ends, so the posture follows the segment just finished.
uint8_t s_identifyResult = 0;
uint8_t s_postureAdjustResult = 0;
// Set-point of the external axis at the segment start, to which the x progress is added.
float s_auxAng = 0;

// Start motion, fixed at its first sample.
struct StartMotion {
    double roll, pitch, yaw;  // c, b, a of the start pose
    double dx, dy, dz, distance;
    double da, db, dc;  // degrees per second
} s_start;

struct SpeedEstimate {
    bool init = false;
    double xLast = 0, yLast = 0, zLast = 0;
    int count50ms = 0;
    double speed = 0;
} s_speed;

double distanceOf(const VECT &a, const VECT &b)
{
    const double dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

void anglesOf(const TRSF &t, double *a, double *b, double *c)
{
    trsfToRpyRt(c, b, a, &t, &mpb.rpyRef);
}

// Corrects by one turn, enough for the difference of two angles within +-180: from 170 to -170 is
// -340 and becomes 20.
double wrap180(double v)
{
    if (v < -180) return v + 360;
    if (v > 180) return v - 360;
    return v;
}

void setRotation(TRSF *t, const TRSF &from)
{
    t->n = from.n;
    t->o = from.o;
    t->a = from.a;
}

bool synchronousAxes() { return mcb.exAxisControl.exAxisRequest.synFlag == 1; }

// The external-axis set-point at the segment start (the last enabled axis).
void recordAuxAng()
{
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisNum == 0) return;
    for (int i = 0; i < 4; ++i)
        if (ex.exAxisEnableState[i] == 1) s_auxAng = how.auxAngSet[i];
}

// Path speed of the tracking, mm/s: the start motion's cruise (record mode 0)
// or the move's own. A start motion without length reaches no speed; then
// the move's own speed applies.
double trackingSpeed(const WELD_TRACK_CONTROL &t, uint8_t record)
{
    // Acceleration time times acceleration is the speed reached: 0.5 s at 200 mm/s2 gives 100
    // mm/s.
    double v = record == 0 ? t.firstTrjTime.tPs * t.firstTrjAcc.aPs : t.firstTrjTime.tPs * fabs(t.firstTrjAcc.aPs);
    if (v <= 1e-9) v = mpb.finalTrjTime.tPs * fabs(mpb.finalTrjAcc.aPs);
    return v;
}

// The next segment's seam point; false when the queue ran empty.
bool takeSegment(WELD_TRACK_CONTROL &t, uint8_t record, uint8_t plate, int period)
{
    // For these plate types the count rises until the identification reports a result. A hit at
    // count 3 with a period of 50 gives a segment of 150 cycles. A result outside 1..4, or an
    // entry that cannot be fetched, falls through to the plain queue below.
    if (plate == 1 || plate == 2) {
        uint8_t result = 0;
        for (;;) {
            ++s_identifyCount;
            featurePointIdentify(s_identifyCount, &result);
            if (result != 0) break;
        }
        s_identifyResult = result;
        if (result >= 1 && result <= 4 && jmcWtqGetAtN(&t.wr, s_identifyCount) == 0) {
            t.totalCount = period * s_identifyCount > 0 ? period * s_identifyCount : 1;
            return true;
        }
    }
    const double step = trackingSpeed(t, record) * period / 1000.0;
    double d = 0;
    // Points within one step of the last position are passed over; each round takes a further one,
    // so an empty queue ends the loop.
    do {
        if (jmcWtqGetAtHead(&t.wr) != 0) return false;
        d = distanceOf(t.wr.weldGoalPos.p, t.lastTrsf.p);
    } while (d <= step);
    // d / step is the number of sensor periods, times period the number of cycles: at 10 mm/s and
    // 50 ms a step is 0.5 mm, so 2 mm take 200 cycles. The bounds keep the count at 1 or more, as
    // the interpolation requires, and inside int.
    const double cycles = step > 0 ? d / step * period : 1;
    t.totalCount = cycles >= 1 ? (cycles < 1e9 ? (int)cycles : 1000000000) : 1;
    return true;
}

// Rotation of the posture adjustment for this cycle into result and lastTrsf.
void orientation(WELD_TRACK_CONTROL &t, const WELD_CONTROL &w, int num, TRSF *result)
{
    const uint8_t plate = w.weldPlateType;
    TRSF turned = t.lastTrsf;
    if ((plate == 1 || plate == 2) && w.postureAdjust == 1) {
        featurePointPostureAdjust(t.lastTrsf, &s_postureAdjustResult, &turned);
    } else if ((plate == 0 || plate == 4) && w.postureAdjust == 1 && num > 200) {
        const POSTURE_ADJUST_DISTANCE &pd = w.pADistance;
        if (plate == 0 || pd.p1ToP2 + pd.p2ToP3 + pd.p3ToP4 + pd.p4ToP1 < 1e-6)
            postureAdjustCompute(t.lastTrsf, t.wr.weldGoalPos, &turned);
        else
            postureAdjustComputeDistance(t.startTrsf, t.lastTrsf, t.wr.weldGoalPos, &turned);
    } else if (plate == 3) {
        // Share of the planned length covered up to the previous cycle, because the caller updates
        // weldTrackActDist after this call. At 25 of 100 mm an angle going from 0 to 30 degrees
        // stands at 7.5.
        const double f = t.weldTrackPlanDist > 1e-9 ? t.weldTrackActDist / t.weldTrackPlanDist : 0;
        const VECT &s = w.postureStart, &e = w.postureEnd;
        rpyToTrsf(&turned, s.z + (e.z - s.z) * f, s.y + (e.y - s.y) * f, s.x + (e.x - s.x) * f);
    } else {
        return;
    }
    setRotation(result, turned);
    // The interpolation copies its rotation from lastTrsf; without this the next cycle would start
    // from the old posture.
    setRotation(&t.lastTrsf, turned);
}

}  // namespace

// With acceleration 200 and speed 100 the ramp takes 0.5 s and 25 mm. Over 100 mm a cruise of 75 /
// 100 = 0.75 s follows; over 16 mm the speed is not reached and the ramp lasts sqrt(2 * 16 / 200)
// = 0.4 s. Zero or negative limits leave the times at 0.
int weldTrackStartMotion(TRSF startPoint, TRSF endPoint, JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj,
                         JMC_ACC_CART *accTraj)
{
    const double d = distanceOf(endPoint.p, startPoint.p);
    const double a = limitsGoto.maxAcc, v = limitsGoto.maxVel;
    tTraj->tPs = tTraj->tCrs = tTraj->tNgt = 0;
    accTraj->aPs = a;
    if (a <= 0 || v <= 0) return 0;
    const double t1 = v / a, s1 = v * t1 / 2;
    if (s1 > d) {
        tTraj->tPs = sqrt(2 * d / a);
    } else {
        tTraj->tPs = t1;
        tTraj->tCrs = (d - s1) / v;
    }
    return 0;
}

// Needs a call with numPoint 0 first: it stores the distances and turning rates in s_start, which
// later samples reuse without looking at goal again.
int weldTrackStartComputeAccVelPos(TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                   unsigned long numPoint, TRSF *out)
{
    StartMotion &m = s_start;
    const double duration = tTraj.tPs + tTraj.tCrs;
    if (numPoint == 0) {
        double a0, b0, c0, a1, b1, c1;
        anglesOf(start, &a0, &b0, &c0);
        anglesOf(goal, &a1, &b1, &c1);
        m.roll = c0;
        m.pitch = b0;
        m.yaw = a0;
        m.dx = goal.p.x - start.p.x;
        m.dy = goal.p.y - start.p.y;
        m.dz = goal.p.z - start.p.z;
        m.distance = sqrt(m.dx * m.dx + m.dy * m.dy + m.dz * m.dz);
        // The short way round: a change across +-180 degrees.
        m.da = duration > 0 ? wrap180(a1 - a0) / duration : 0;
        m.db = duration > 0 ? wrap180(b1 - b0) / duration : 0;
        m.dc = duration > 0 ? wrap180(c1 - c0) / duration : 0;
    }
    const double a = accTraj.aPs, tPs = tTraj.tPs, v = a * tPs;
    double t = numPoint / 1000.0;
    double s;
    if (t < tPs) {
        s = a * t * t / 2;
    } else if (t < duration) {
        s = v * v / (2 * a) + v * (t - tPs);
    } else {
        // Late samples stay at the end of the plan, in position and, through t, in rotation.
        t = duration;
        s = a > 0 ? v * v / (2 * a) + v * tTraj.tCrs : 0;
    }
    *out = start;
    if (m.distance > 1e-9) {
        out->p.x = start.p.x + m.dx * s / m.distance;
        out->p.y = start.p.y + m.dy * s / m.distance;
        out->p.z = start.p.z + m.dz * s / m.distance;
    }
    // The angles run evenly over the whole duration while the position accelerates; a sum past 180
    // is brought back into range.
    rpyToTrsf(out, wrap180(m.roll + m.dc * t), wrap180(m.pitch + m.db * t), wrap180(m.yaw + m.da * t));
    return 0;
}

int weldTrackInit(TRSF preEndTrsf, TRSF endTrsf, int num)
{
    const WELD_CONTROL &w = mcb.weldControl;
    if (SharedLoad(w.weaveStart) != 0 || SharedLoad(w.weldTrack) != 1) return 0;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    const uint8_t record = SharedLoad(w.weldRecord);
    int ret = 0;
    if (num == 0) {
        t.weldTrackPlanDist = distanceOf(endTrsf.p, preEndTrsf.p);
        t.startTrsf = preEndTrsf;
    }
    if (num == 0 && record == 0) {
        bool first = jmcWtqGetAtHead(&t.wrFirst) == 0;
        // The sensor is read directly only if the queue gave no point.
        if (!first && weldReadSensor(&mpb.weldPos) == 0 && mpb.weldPos.idenify == 1) {
            weldSeamPointOf(mpb.weldPos, mpb.t6, 0, &t.wrFirst.weldGoalPos);
            first = true;
        }
        if (first) {
            weldTrackStartMotion(preEndTrsf, t.wrFirst.weldGoalPos, mpb.limitsGoto, &t.firstTrjTime,
                                 &t.firstTrjAcc);
            const double total = t.firstTrjTime.tPs + t.firstTrjTime.tCrs + t.firstTrjTime.tNgt;
            // The added cycle covers the fraction the conversion cuts off: 1.2505 s at a
            // sampleTime of 0.001 gives 1251.
            t.firstPoints = (int)(total / mpb.sampleTime) + 1;
        } else {
            // No seam to head for: no start motion, the move holds where it
            // starts until the empty-queue supervision ends it.
            memset(&t.firstTrjTime, 0, sizeof t.firstTrjTime);
            memset(&t.firstTrjAcc, 0, sizeof t.firstTrjAcc);
            t.firstPoints = 0;
            t.wrFirst.weldGoalPos = preEndTrsf;
            t.lastTrsf = preEndTrsf;
            ret = -1;
        }
    } else if (num == 0) {
        // With a record mode set there is no start motion: the move's own plan supplies the speed,
        // and firstPoints 0 lets the compensation start at once.
        t.firstTrjTime = mpb.finalTrjTime;
        t.firstTrjAcc = mpb.finalTrjAcc;
        t.firstPoints = 0;
    }
    if (SharedLoad(w.weldPlateType) == 3) {
        WELD_CONTROL &wc = mcb.weldControl;
        anglesOf(preEndTrsf, &wc.postureStart.x, &wc.postureStart.y, &wc.postureStart.z);
        anglesOf(endTrsf, &wc.postureEnd.x, &wc.postureEnd.y, &wc.postureEnd.z);
    }
    return ret;
}

// getCmdFlag 0 asks for a new seam point; otherwise weldTrackCount advances by one per call until
// it reaches totalCount. During the start motion the programmed sample passes through unchanged.
int weldTrackCompensation(TRSF in, int num, TRSF *out)
{
    *out = in;
    const WELD_CONTROL &w = mcb.weldControl;
    if (SharedLoad(w.weaveStart) != 0 || SharedLoad(w.weldTrack) != 1) return 0;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    const uint8_t record = SharedLoad(w.weldRecord);
    const uint8_t plate = SharedLoad(w.weldPlateType);
    const int period = SharedLoad(w.laserSensorPeriod);
    const bool axes = mcb.exAxisControl.exAxisNum != 0;
    TRSF result = in;
    if (num < t.firstPoints) {
        if (record != 0) return 0;
        // Repeated through the start motion, so the first segment begins at the first seam point
        // with the axis set-point of the last start cycle.
        t.lastTrsf = t.wrFirst.weldGoalPos;
        recordAuxAng();
        t.weldTrackActDist = distanceOf(in.p, t.startTrsf.p);
        return 0;
    }
    if (record == 1 && num == 0) {
        t.lastTrsf = t.startTrsf;
        if (synchronousAxes()) recordAuxAng();
    }
    if (t.getCmdFlag == 0) {
        if (!takeSegment(t, record, plate, period)) return -1;
        t.getCmdFlag = 1;
        t.weldTrackCount = 0;
        if (plate == 1 || plate == 2) s_identifyCount = 0;
    }
    t.weldTrackCount += 1;
    if (synchronousAxes()) {
        double x = 0;
        if (axes && externalAxisInterpolation(t.lastTrsf, t.wr.weldGoalPos, t.weldTrackCount, t.totalCount, &x,
                                              &result) == 0) {
            // The axis follows the x progress of the segment: from set-point 100 and a segment
            // from x 20 to 24, halfway gives 100 + 22 - 20 = 102.
            const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
            for (int i = 0; i < 4; ++i)
                if (ex.exAxisEnableState[i] == 1) how.auxAngSet[i] = (float)(s_auxAng + x - t.lastTrsf.p.x);
        }
    } else {
        weldTrackInterpolation(t.lastTrsf, t.wr.weldGoalPos, t.weldTrackCount, t.totalCount, &result);
    }
    if (t.weldTrackCount >= t.totalCount) {
        if (plate == 1 || plate == 2) s_postureAdjustResult = s_identifyResult;
        t.getCmdFlag = 0;
        t.weldTrackCount = 0;
        t.lastTrsf = result;
        // Taken after the set-point above is written, so the next segment adds to where this one
        // ended.
        if (synchronousAxes()) recordAuxAng();
    }
    orientation(t, w, num, &result);
    t.weldTrackActDist = distanceOf(result.p, t.startTrsf.p);
    *out = result;
    return 0;
}

// A new point is needed only once a segment or the start motion is over, and lastTrsf is the
// position reached there.
TRSF weldTrackHoldPose(void) { return mcb.weldTrackControl.lastTrsf; }

int weldTrackInterpolation(TRSF start, TRSF end, int step, int total, TRSF *out)
{
    double x = 0;
    return externalAxisInterpolation(start, end, step, total, &x, out);
}

int externalAxisInterpolation(TRSF start, TRSF end, int step, int total, double *exPoint, TRSF *out)
{
    if (SharedLoad(mcb.weldControl.laserSensorPeriod) == 0 || total <= 0) return -1;
    const double f = (double)step / total;
    *out = start;
    out->p.x = start.p.x + (end.p.x - start.p.x) * f;
    out->p.y = start.p.y + (end.p.y - start.p.y) * f;
    out->p.z = start.p.z + (end.p.z - start.p.z) * f;
    *exPoint = out->p.x;
    return 0;
}

void weldTrackSpeedReset(void) { s_speed = SpeedEstimate(); }

// The first call stores the position and hands back 0; calls between two estimates repeat the last
// value.
int weldTrackSpeedCalculate(double x, double y, double z, double *speed)
{
    SpeedEstimate &e = s_speed;
    if (!e.init) {
        e.init = true;
        e.xLast = x;
        e.yLast = y;
        e.zLast = z;
    } else if (e.count50ms >= 50) {
        const double dx = x - e.xLast, dy = y - e.yLast, dz = z - e.zLast;
        e.speed = sqrt(dx * dx + dy * dy + dz * dz) * 20;
        e.xLast = x;
        e.yLast = y;
        e.zLast = z;
        e.count50ms = 0;
    } else {
        e.count50ms++;
    }
    *speed = e.speed;
    return 0;
}
