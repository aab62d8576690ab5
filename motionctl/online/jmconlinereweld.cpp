// Re-weld start point on the interrupted motion's plan.

#include "motionctl/online/jmconlinereweld.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconline_internal.h"

namespace {

constexpr double kZeroLength = 0.000001;

struct Path {
    bool arc;
    TRSF s, m, e;
};

ROBCARTPOS poseOf(const TRSF &t)
{
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &t, &mpb.rpyRef);
    return ROBCARTPOS{(float)t.p.x, (float)t.p.y, (float)t.p.z, (float)rx, (float)ry, (float)rz, -1};
}

ROBCARTPOS sampleAt(const Path &path, int n)
{
    if (path.arc) return poseOf(online::arcPoseAt(path.s, path.m, path.e, n));
    TRSF out = path.s;
    kxmcComputeCartLinAccVelPos(&out, path.s, path.e, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    return poseOf(out);
}

double distance(const ROBCARTPOS &a, const ROBCARTPOS &b)
{
    const double dx = (double)a.x - b.x, dy = (double)a.y - b.y, dz = (double)a.z - b.z;
    return sqrt(dx * dx + dy * dy + dz * dz);
}

// Six Cartesian values with the active tool and work piece.
void setPose(const ROBCARTPOS &pose, ROBPOS *out)
{
    out->a1 = pose.x;
    out->a2 = pose.y;
    out->a3 = pose.z;
    out->a4 = pose.a;
    out->a5 = pose.b;
    out->a6 = pose.c;
    out->toolNum = SharedLoad(mpb.toolNum);
    out->workPieceNum = SharedLoad(mpb.workPieceNum);
}

// The pose's six values, the active tool and work piece and, through the
// inverse kinematics nearest the commanded joints, its joints. false when
// there is no joint solution (the Cartesian values stay written).
bool writePoint(const ROBCARTPOS &pose, ROBPOS *out)
{
    setPose(pose, out);
    ROBCARTPOS target = pose;
    target.config = -1;
    ROBPOS solved = *out;
    const int rc = jmcGetInverseKinematicNoLineToolWorkPiece(0, target, SharedLoad(mpb.toolNum), SharedLoad(mpb.workPieceNum), &solved);
    if (rc == -1 || rc == -2) return false;
    out->j1 = solved.j1;
    out->j2 = solved.j2;
    out->j3 = solved.j3;
    out->j4 = solved.j4;
    out->j5 = solved.j5;
    out->j6 = solved.j6;
    return true;
}

// Cycle of the arc middle point, half-way between cycle n and sigma - 3; a
// plan too short for that gives cycle 0.
int middleCycle(int n)
{
    const int m = (mpb.ci.sigma - 3 + n) / 2;
    return m < 0 ? 0 : m;
}

// Where the robot stands, with the commanded joints.
void writeCurrent(const ROBCARTPOS &here, ROBPOS *out)
{
    setPose(here, out);
    float *j[6] = {&out->j1, &out->j2, &out->j3, &out->j4, &out->j5, &out->j6};
    for (int k = 0; k < 6; k++) *j[k] = (float)mpb.jC.v[k];
}

void logPoints(uint8_t motionType, const ROBPOS &s, const ROBPOS &m)
{
    Write_Log(LOG_DEBUG, "motionType %d", motionType);
    Write_Log(LOG_DEBUG, "interMode %d", (int)mpb.interMode);
    Write_Log(LOG_DEBUG, "startPointCart %f %f %f %f %f %f", s.a1, s.a2, s.a3, s.a4, s.a5, s.a6);
    Write_Log(LOG_DEBUG, "startPointJ %f %f %f %f %f %f", s.j1, s.j2, s.j3, s.j4, s.j5, s.j6);
    Write_Log(LOG_DEBUG, "middlePointCart %f %f %f %f %f %f", m.a1, m.a2, m.a3, m.a4, m.a5, m.a6);
    Write_Log(LOG_DEBUG, "middlePointJ %f %f %f %f %f %f", m.j1, m.j2, m.j3, m.j4, m.j5, m.j6);
}

}  // namespace

int jmcGetReWeldStartPoint(float backlength, uint8_t *motionType, ROBPOS *startPoint, ROBPOS *middlePoint)
{
    if (backlength < -0.000001f || backlength > 50) return -2;
    ROBCARTPOS here{};
    jointTrsfToToolCartTCF_ToolWorkPiece(0, mpb.jC.v, SharedLoad(mpb.toolNum), SharedLoad(mpb.workPieceNum), mpb.rpyRef, &here);
    Write_Log(LOG_DEBUG, "toolCartPos_cmd0 %f %f %f", here.x, here.y, here.z);

    Path path{};
    if (mpb.interMode == CARTESIANLIN) {
        *motionType = 1;
        memset(middlePoint, 0, sizeof *middlePoint);
        getMotionPreEndTrsfEndTrsfGoalPos(&path.s, &path.e, mpb.originGoalPos);
        Write_Log(LOG_DEBUG, "preEndTrsf %f %f %f", path.s.p.x, path.s.p.y, path.s.p.z);
        Write_Log(LOG_DEBUG, "endTrsf %f %f %f", path.e.p.x, path.e.p.y, path.e.p.z);
    } else if (mpb.interMode == CARTESIANARC) {
        *motionType = 2;
        path.arc = true;
        getMotionPreEndTrsfMiddleTrsfEndTrsfGoalPos(&path.s, &path.m, &path.e, mpb.originGoalPos);
        Write_Log(LOG_DEBUG, "preEndTrsf %f %f %f", path.s.p.x, path.s.p.y, path.s.p.z);
        Write_Log(LOG_DEBUG, "middleTrsf %f %f %f", path.m.p.x, path.m.p.y, path.m.p.z);
        Write_Log(LOG_DEBUG, "endTrsf %f %f %f", path.e.p.x, path.e.p.y, path.e.p.z);
    } else {
        *motionType = 0;
        writeCurrent(here, startPoint);
        memset(middlePoint, 0, sizeof *middlePoint);
        logPoints(*motionType, *startPoint, *middlePoint);
        return 0;
    }

    // A plan without cycles has nothing to walk back on: where the robot
    // stands is the start (and the arc middle) point.
    const int sigma = mpb.ci.sigma;
    if (sigma <= 0) {
        writeCurrent(here, startPoint);
        if (path.arc) writeCurrent(here, middlePoint);
        logPoints(*motionType, *startPoint, *middlePoint);
        return -1;
    }

    // The plan's sample nearest where the robot stands; the robot's own
    // pose when the first sample is the nearest.
    ROBCARTPOS nearest = here;
    int nearestCycle = 0;
    double best = 0;
    for (int n = 0; n < sigma; n++) {
        const ROBCARTPOS p = sampleAt(path, n);
        const double d = distance(p, here);
        if (n == 0) {
            best = d;
        } else if (d < best) {
            best = d;
            nearest = p;
            nearestCycle = n;
        }
    }
    Write_Log(LOG_DEBUG, "toolCartPos_cmd %f %f %f", nearest.x, nearest.y, nearest.z);

    if (fabs(backlength) < kZeroLength) {
        if (!writePoint(nearest, startPoint)) return -3;
        if (!path.arc) return 0;
        if (!writePoint(sampleAt(path, middleCycle(nearestCycle)), middlePoint)) return -3;
    } else {
        for (int n = 0; n < sigma; n++) {
            const ROBCARTPOS p = sampleAt(path, n);
            if (!(distance(p, nearest) < backlength)) continue;
            if (!writePoint(p, startPoint)) return -3;
            if (path.arc && !writePoint(sampleAt(path, middleCycle(n)), middlePoint)) return -3;
            if (n == 0) return -1;
            break;
        }
    }
    logPoints(*motionType, *startPoint, *middlePoint);
    return 0;
}
