// Plausibility of the joint command that the inverse kinematics derived from
// a Cartesian set-point: joint steps too large for one cycle, joints outside
// the soft limits, values that are not numbers, and the points of a
// simulated weaving path.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

// A step at the limit differs from it by the rounding of the commands.
constexpr double kRounding = 1e-9;

// Joint command of the previous call and the set-point of the previous call
// for the log.
double jCLast[6];
TRSF curTrsfLast;

// Joints of the previous simulated weave point.
double vLast[6];

void logVector(int level, const char *fmt, const double *v)
{
    Write_Log(level, fmt, v[0], v[1], v[2], v[3], v[4], v[5]);
}

void logFrame(int level, const char *prefix, const char *name, const TRSF &t)
{
    Write_Log(level, "%s%s.n %f %f %f", prefix, name, t.n.x, t.n.y, t.n.z);
    Write_Log(level, "%s%s.o %f %f %f", prefix, name, t.o.x, t.o.y, t.o.z);
    Write_Log(level, "%s%s.a %f %f %f", prefix, name, t.a.x, t.a.y, t.a.z);
    Write_Log(level, "%s%s.p %f %f %f", prefix, name, t.p.x, t.p.y, t.p.z);
}

void logLongBlock(const TRSF &curTrsf)
{
    Write_Log(LOG_FATAL, "line: %d", SharedLoad(mpb.currentLine));
    Write_Log(LOG_FATAL, "c %d sigma %d", mpb.ci.c, mpb.ci.sigma);
    Write_Log(LOG_FATAL, "state: %d", mpb.state);
    Write_Log(LOG_FATAL, "toolNum: %d workPieceNum: %d", SharedLoad(mpb.toolNum), SharedLoad(mpb.workPieceNum));
    logVector(LOG_FATAL, "jCLast %f %f %f %f %f %f", jCLast);
    logVector(LOG_FATAL, "jC %f %f %f %f %f %f", mpb.jC.v);
    logFrame(LOG_FATAL, "", "curTrsf", curTrsf);
    logFrame(LOG_FATAL, "", "curTrsfLast", curTrsfLast);
    TRSF preEnd, end;
    unitTrsf(&preEnd);
    unitTrsf(&end);
    getMotionPreEndTrsfEndTrsf(&preEnd, &end);
    logFrame(LOG_FATAL, "", "preEndTrsf", preEnd);
    logFrame(LOG_FATAL, "", "endTrsf", end);
    Write_Log(LOG_FATAL, "finalTrjTime %f %f %f", mpb.finalTrjTime.tPs, mpb.finalTrjTime.tCrs, mpb.finalTrjTime.tNgt);
}

void restoreFromOwnCopy(void)
{
    for (int k = 0; k < joints(); k++) mpb.jC.v[k] = jCLast[k];
}

// The first joint that fails the test, or -1.
template <typename Test>
int firstJoint(Test fails)
{
    for (int i = 0; i < joints(); i++)
        if (fails(i)) return i;
    return -1;
}

int refuseJointCommand(void)
{
    SharedStore(mcb.cmdPointError, kxCtlJointCmdOver);
    logVector(LOG_ERR, "Lin/Arc cmd over-jC:%f %f %f %f %f %f", mpb.jC.v);
    SharedStoreJoints(mpb.jC, mpb.jCLast);
    SharedStoreFrame(mpb.tC, mpb.tCLast);
    return -1;
}

bool wristSingular(double j5)
{
    if (fabs(j5) < 0.01) return true;
    return (mcb.robotType == 901 || mcb.robotType == 902) && fabs(j5 - 180.0) < 0.01;
}

}  // namespace

int jointCmdSpeedOver_CartMotion(int num, double *callerLast, TRSF curTrsf)
{
    (void)callerLast;
    if (num == 0) {
        for (int i = 0; i < 6; i++) jCLast[i] = mpb.jC.v[i];
    }
    for (int i = 0; i < joints(); i++) {
        const double s = fabs(mpb.jC.v[i] - jCLast[i]) * 1000;
        const double v = mpb.defaultJointVel.v[i];
        // A drive is never sent a step over its joint's speed limit: the
        // path is slowed to keep within it before it runs, and a step over
        // it here stops the arm.
        if (SharedLoad(mpb.strangePos) == 0 && s > v * (1 + kRounding)) {
            SharedStore(mcb.cmdPointError, kxCtlJoint1CmdSpeedOver + i);
            Write_Log(LOG_FATAL, "joint %d command step %.1f deg/s over its limit %.1f deg/s", i + 1, s, v);
            logLongBlock(curTrsf);
            restoreFromOwnCopy();
            return -1;
        }
        // A joint within its limit clears only its own speed alarm.
        if (SharedLoad(mcb.motionAlarm) == kxCtlJ1SpeedOver + (uint32_t)i)
            SharedStore(mcb.motionAlarm, kxCtlMotionNoAlarm);
    }
    if (SharedLoad(mpb.strangePos) == 1) {
        Write_Log(LOG_FATAL, "3 strangePos");
        logVector(LOG_FATAL, "3 jCLast %f %f %f %f %f %f", jCLast);
        logVector(LOG_FATAL, "3 jC %f %f %f %f %f %f", mpb.jC.v);
        restoreFromOwnCopy();
        SharedStore(mcb.motionAlarm, kxCtlStrangPosAlarm);
    } else if (SharedLoad(mcb.motionAlarm) == kxCtlStrangPosAlarm && mcb.strangeProtectFlag != 1) {
        SharedStore(mcb.motionAlarm, kxCtlMotionNoAlarm);
    }
    for (int i = 0; i < 6; i++) jCLast[i] = mpb.jC.v[i];
    curTrsfLast = curTrsf;
    return 0;
}

int checkForLinArcJointCmdOver(void)
{
    const int i = firstJoint([](int j) {
        return mpb.jC.v[j] < (double)jlc.jmin[j] || mpb.jC.v[j] > (double)jlc.jmax[j];
    });
    return i < 0 ? 0 : refuseJointCommand();
}

int checkForJointCmdNAN(void)
{
    const int i = firstJoint([](int j) { return isnan(mpb.jC.v[j]); });
    return i < 0 ? 0 : refuseJointCommand();
}

int checkForWeaveSimError(uint64_t numPoint, TRSF weaveSimCurTrsf)
{
    TRSF t = weaveSimCurTrsf;
    TRSF inBase;
    workPieceTrsfToBase(SharedLoad(mpb.workPieceNum), t, &inBase);
    toolInExAxisTrsfToToolInBase_Order(inBase, mcb.exAxisDHPara, how.auxAngSet, &t);
    if (SharedLoad(mpb.toolNum) >= 20 && SharedLoad(mpb.toolNum) <= 39) {
        TRSF flange = t;
        trsfToEndInBase(SharedLoad(mpb.toolNum), t, &flange);
        t = flange;
    } else if (SharedLoad(mpb.toolNum) != 0) {
        TRSF invTool, flange;
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        invertTrsf(&invTool, &activeTool);
        multTrsf(&flange, &t, &invTool);
        t = flange;
    }
    if (numPoint == 0)
        for (int i = 0; i < 6; i++) vLast[i] = mpb.jC.v[i];

    double vSim[6] = {0, 0, 0, 0, 0, 0};
    unsigned long config = 0;
    if (newInvKinematics(0, vLast, vSim, t, &config) == 1 || wristSingular(vSim[4])) {
        Write_Log(LOG_WARN, "WeavePointSimAlarm -1");
        return -1;
    }
    const bool outside = firstJoint([&](int j) { return vSim[j] < jlc.jmin[j] || vSim[j] > jlc.jmax[j]; }) >= 0;
    const bool notNumber = firstJoint([&](int j) { return isnan(vSim[j]); }) >= 0;
    if (outside || notNumber) {
        Write_Log(LOG_WARN, "WeavePointSimAlarm -2");
        logVector(LOG_WARN, "vSim %f %f %f %f %f %f", vSim);
        return -2;
    }
    if (firstJoint([&](int j) { return fabs(vSim[j] - vLast[j]) * 1000 > 4 * mpb.defaultJointVel.v[j]; }) >= 0) {
        Write_Log(LOG_WARN, "WeavePointSimAlarm -1");
        logVector(LOG_WARN, "vSim %f %f %f %f %f %f", vSim);
        logVector(LOG_WARN, "vLast %f %f %f %f %f %f", vLast);
        return -1;
    }
    for (int i = 0; i < 6; i++) vLast[i] = vSim[i];
    mpb.msChangeTest[0] = (float)vSim[0];
    return 0;
}
