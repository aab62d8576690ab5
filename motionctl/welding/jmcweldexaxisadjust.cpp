// External-axis seam adjustment: while an external axis moves on its own the
// robot's tool steps along the queued seam points.

#include "motionctl/welding/jmcweldexaxisadjust.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrack.h"

namespace {

// Taken when sensitivePara is below 1e-6, so the limit in limitedTarget falls back to two thirds
// of posCmdDoneRange instead of zero.
constexpr float kDefaultSensitive = 0.6666667f;
constexpr double kWristBand = 0.01;  // degrees

// Kept across cycles: for usage 2 it is computed on the first cycle of a segment, and the
// remaining cycles interpolate towards the same target.
TRSF s_weldGoalPosTemp;  // target of the current segment

double clampTo(double v, double l) { return v > l ? l : (v < -l ? -l : v); }

// Mode 0 waits for more than delayTime motion cycles, a negative time counting as 0. Other modes
// wait until the commanded travel of one axis since the motion start exceeds delayDis. The axis
// number is 1-based, and outside 1..4 the delay never passes, which keeps the adjustment idle.
bool delayPassed(const WELD_TRACK_CONTROL &t, const EXTERNALAXIS_CONTROL &ex)
{
    const POS_SENSOR_DELAYPARA &d = t.delayPara;
    if (d.delayMode == 0) return ex.exAxisMotionCount > (uint64_t)(d.delayTime > 0 ? d.delayTime : 0);
    const int axis = d.delayDisExAxisNum;
    if (axis < 1 || axis > 4) return false;
    return fabs(how.auxAngSet[axis - 1] - ex.exAxisRequest.exAxisStartPos[axis - 1]) > d.delayDis;
}

TRSF commandedToolPose()
{
    ROBCARTPOS pos;
    jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &pos);
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, pos.c, pos.b, pos.a);
    t.p = VECT{pos.x, pos.y, pos.z};
    return t;
}

// The usage-2 target: the step towards the seam point limited and scaled,
// and a drift from the sensed seam corrected by at most the limit.
TRSF limitedTarget(WELD_TRACK_CONTROL &t, WELD_CONTROL &w)
{
    // The default is written back, so it also holds for later segments.
    if (t.delayPara.sensitivePara < 1e-6f) t.delayPara.sensitivePara = kDefaultSensitive;
    // Largest step per axis and segment before scaling. With a range of 0.3 and the default factor
    // it is about 0.2, so a seam step of 0.5 moves the target by 0.2 times the axis sensitivity.
    const double l = mpb.posCmdDoneRange * t.delayPara.sensitivePara;
    const VECT &p = t.wr.weldGoalPos.p, &last = t.lastWRCmd.p;
    TRSF target = t.lastTrsf;
    target.p.x += clampTo(p.x - last.x, l) * w.posSensorSensitiveX;
    target.p.y += clampTo(p.y - last.y, l) * w.posSensorSensitiveY;
    target.p.z += clampTo(p.z - last.z, l) * w.posSensorSensitiveZ;
    Write_Log(LOG_DEBUG, "weldGoalPosTemp0:%f %f %f", target.p.x, target.p.y, target.p.z);
    // Drift is the seam's travel since the first point minus the target's travel since the first
    // pose. With a limit of 0.2 and a target 0.9 behind, 0.2 is added now and the rest is left to
    // later segments. One axis over the limit triggers the correction on all three.
    const VECT &f = t.firstWRCmd.p, &ft = t.firstTrsf.p;
    const double e[3] = {(p.x - f.x) - (target.p.x - ft.x), (p.y - f.y) - (target.p.y - ft.y),
                         (p.z - f.z) - (target.p.z - ft.z)};
    if (fabs(e[0]) > l || fabs(e[1]) > l || fabs(e[2]) > l) {
        target.p.x += clampTo(e[0], l);
        target.p.y += clampTo(e[1], l);
        target.p.z += clampTo(e[2], l);
        Write_Log(LOG_DEBUG, "weldGoalPosTemp1:%f %f %f", target.p.x, target.p.y, target.p.z);
    }
    // Must follow the step calculation: last refers to this field, so assigning earlier would make
    // each step zero.
    t.lastWRCmd = t.wr.weldGoalPos;
    return target;
}

// Puts the previous cycle's joint and flange commands back, because the inverse kinematics writes
// straight into mpb.jC.
void restoreCommand()
{
    jmcStop();
    SharedStore(mpb.strangePos, 1);
    mpb.jC = mpb.jCLast;
    mpb.tC = mpb.tCLast;
}

}  // namespace

int exAxisMotion_RobotPosAdjust(void)
{
    const EXTERNALAXIS_CONTROL &ex = mcb.exAxisControl;
    if (ex.exAxisMotionStatus != 1 || ex.exAxisRequest.synFlag != 0) return 0;
    WELD_TRACK_CONTROL &t = mcb.weldTrackControl;
    WELD_CONTROL &w = mcb.weldControl;
    if (!delayPassed(t, ex)) return 0;
    const uint8_t record = SharedLoad(w.weldRecord);
    if (record != 1 && record != 3 && record != 4) return 0;

    if (t.getCmdFlag == 0) {
        // An empty queue returns before getCmdFlag is set, so the next cycle tries the same
        // segment start again.
        if (jmcWtqGetAtHead(&t.wr) != 0) return -1;
        if (fabs(w.posSensorRecordSpeed) < 1e-6) w.posSensorRecordSpeed = 100;
        // Cycles per segment: a period of 50 gives 50 cycles at speed 100 and 100 cycles at speed
        // 50. The speed was made non-zero above, and the count is at least 1 because it becomes
        // the interpolation length.
        const int cycles = (int)(w.laserSensorPeriod * 100 / w.posSensorRecordSpeed);
        t.totalCount = cycles > 0 ? cycles : 1;
        t.getCmdFlag = 1;
        t.weldTrackCount = 0;
        // The first seam point and the tool pose at that moment anchor the drift calculation, and
        // the first usage-2 step is therefore zero.
        if (t.firstCmdFlag == 0) {
            t.firstWRCmd = t.lastWRCmd = t.wr.weldGoalPos;
            t.lastTrsf = commandedToolPose();
            t.firstTrsf = t.lastTrsf;
            t.firstCmdFlag = 1;
        }
    }
    if (w.posSensorUsage != 2)
        s_weldGoalPosTemp = t.wr.weldGoalPos;
    else if (t.weldTrackCount == 0)
        s_weldGoalPosTemp = limitedTarget(t, w);

    t.weldTrackCount += 1;
    TRSF p = t.lastTrsf;
    weldTrackInterpolation(t.lastTrsf, s_weldGoalPosTemp, t.weldTrackCount, t.totalCount, &p);
    // lastTrsf stays at the segment's start while the steps are interpolated and moves on only
    // with the last one.
    if (t.weldTrackCount >= t.totalCount) {
        t.getCmdFlag = 0;
        t.weldTrackCount = 0;
        t.lastTrsf = p;
    }
    weldTrackSpeedCalculate(p.p.x, p.p.y, p.p.z, &mpb.weldTrackSpeed);

    TRSF tool;
    toolInExAxisTrsfToToolInBase_Order(p, mcb.exAxisDHPara, how.auxAngSet, &tool);
    TRSF flange = tool;
    // Tools 20 to 39 have their own conversion to the flange. For other non-zero numbers the tool
    // frame is removed by multiplying its inverse on the right; with number 0 the tool pose
    // already is the flange pose.
    if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
        trsfToEndInBase(SharedLoad(mpb.toolNum), tool, &flange);
    } else if (SharedLoad(mpb.toolNum) != 0) {
        TRSF inv;
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        invertTrsf(&inv, &activeTool);
        multTrsf(&flange, &tool, &inv);
    }
    // A copy, because the same call takes the reference joints and overwrites mpb.jC.v.
    double ref[6];
    for (int i = 0; i < 6; ++i) ref[i] = mpb.jC.v[i];
    unsigned long config = 0;
    if (newInvKinematics(1, ref, mpb.jC.v, flange, &config) == 1) {
        restoreCommand();
        return 0;
    }
    SharedStore(mpb.strangePos, 0);
    const double j5 = mpb.jC.v[4];
    // Joint 5 close to 0, or for types 901 and 902 also close to 180, counts as the wrist
    // singularity. The solution is already in mpb.jC here, so it has to be rolled back.
    if (fabs(j5) < kWristBand || ((mcb.robotType == 901 || mcb.robotType == 902) && fabs(j5 - 180) < kWristBand)) {
        restoreCommand();
        return -1;
    }
    if (checkForLinArcJointCmdOver() == -1 || checkForJointCmdNAN() == -1) return -1;
    mpb.tC = flange;
    return 0;
}
