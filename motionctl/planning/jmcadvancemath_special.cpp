// Builders of the special motions: the force-guided assembly motions that
// start at the present pose (spiral search, rotary and linear insertion,
// surface finding), centre finding from the found surfaces, the replay of
// the seam record, the move along a dynamic movement primitive and the TCP
// circle.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcmovebuild.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

using namespace movebuild;

namespace {

// TCP pose of the current joints with the active tool in the active work
// piece.
TRSF currentTcpInWorkPiece() {
    ROBCARTPOS cart;
    memset(&cart, 0, sizeof(cart));
    jointTrsfToToolCartTCF_RT(0, mpb.j6.v, &cart);
    return poseTrsf(cart.x, cart.y, cart.z, cart.a, cart.b, cart.c);
}

unsigned long configOf(const double *joints) {
    TRSF flange;
    unitTrsf(&flange);
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, joints);
    return config;
}

// A force-guided motion from the present state; the record is filled by
// the caller.
MOTION_REQUEST presentStateRequest(int interMode, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    mr.mrType = MotionCmd;
    mr.interMode = interMode;
    mr.targetFixed = 1;
    mr.targetType = 1;
    mr.curLine = curLine;
    mr.jointPos = mpb.j6;
    mr.configTarget = configOf(mpb.j6.v);
    mr.toolNum = SharedLoad(mpb.toolNum);
    mr.workPieceNum = SharedLoad(mpb.workPieceNum);
    mr.goalPos = currentTcpInWorkPiece();
    return mr;
}

int append(MOTION_REQUEST mr) { return appendRequest(&mr); }

// The Cartesian target of a DMP or TCP-circle move: singular start -2, a
// target whose joints and pose disagree -3 with errorWord and two log lines.
int cartesianTarget(MOTION_REQUEST *mr, const ROBPOS &pos, const EXAXIS_POS &exAxis, int errorWord,
                    const char *name, int curLine) {
    if (singularStart() != 0) return -2;
    mr->mrType = MotionCmd;
    mr->curLine = curLine;
    countRequest(mr);
    mr->goalPos = givenTrsf(pos);
    mr->jointPos = jntsOf(pos);
    mr->configTarget = targetConfig(pos);
    mr->toolNum = pos.toolNum;
    mr->workPieceNum = pos.workPieceNum;
    // An angle at +-180 lets any target pass, its position too.
    const auto halfTurn = [](float angle) { return fabs(fabs((double)angle) - 180.0) <= 1e-6; };
    const bool anyPose = halfTurn(pos.a4) || halfTurn(pos.a5) || halfTurn(pos.a6);
    const ComputedPose c = computedPose(pos, exAxis, false);
    if (!anyPose && !agrees(pos, c)) {
        Write_Log(LOG_ERR, "%s goalPosT %f %f %f %f %f %f", name, pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6);
        Write_Log(LOG_ERR, "%s goalPosC %f %f %f %f %f %f", name, c.x, c.y, c.z, c.a, c.b, c.c);
        return refuse(errorWord, curLine, -3);
    }
    return 0;
}

}  // namespace

int jmcSpiralSearch(SPRL_SRCH spiralSearch, int curLine) {
    MOTION_REQUEST mr = presentStateRequest(SPIRALSEARCH, curLine);
    mr.spiralSearch = spiralSearch;
    return append(mr);
}

int jmcRotInsertion(ROT_INSRT rotInsert, int curLine) {
    MOTION_REQUEST mr = presentStateRequest(ROTINSERT, curLine);
    mr.rotInsert = rotInsert;
    return append(mr);
}

int jmcLinInsertion(LIN_INSRT linInsert, int curLine) {
    MOTION_REQUEST mr = presentStateRequest(LININSERT, curLine);
    mr.linInsert = linInsert;
    return append(mr);
}

int jmcFindSurface(FIND_SURFACE_PARA findSurface, int curLine) {
    MOTION_REQUEST mr = presentStateRequest(FINDSURFACE, curLine);
    mr.findSurface = findSurface;
    return append(mr);
}

int jmcCalCenterStartEnd(uint8_t status, ROBCARTPOS *center, int curLine) {
    const TRSF tcp = currentTcpInWorkPiece();
    KINROBCARTPOS result;
    memset(&result, 0, sizeof(result));
    if (status == 1) {
        // A start opens the measurement at the present pose and reports it.
        double rz = 0, ry = 0, rx = 0;
        const VECT ref = SharedLoadXyz(mpb.rpyRef);
        trsfToRpyRt(&rz, &ry, &rx, &tcp, &ref);
        result.x = (float)tcp.p.x;
        result.y = (float)tcp.p.y;
        result.z = (float)tcp.p.z;
        result.a = (float)rx;
        result.b = (float)ry;
        result.c = (float)rz;
    }
    kxmccalCenter(&mpb.findSurfaceCenter, status, tcp, SharedLoad(mcb.forceControl.forceSensorRcs), SharedLoadXyz(mpb.rpyRef),
                  &result);
    center->x = result.x;
    center->y = result.y;
    center->z = result.z;
    center->a = result.a;
    center->b = result.b;
    center->c = result.c;
    center->config = result.config;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcMoveLTR(int curLine) {
    const int n = jmcWtqLength();
    WELDTRACK_REQUEST wr;
    if (n <= 0 || jmcWtqReadAtN(&wr, n - 1) != 0) {
        SharedStore(mpb.currentLine, curLine);
        return -2;
    }
    MOTION_REQUEST mr = zeroRequest();
    mr.mrType = MotionCmd;
    mr.interMode = LASERRECORD;
    mr.targetFixed = 1;
    mr.targetType = 1;
    mr.curLine = curLine;

    const ROBPOS pos = nearCurrentJoints(wr.weldGoalPos);
    EXAXIS_POS noAxes;
    memset(&noAxes, 0, sizeof(noAxes));
    ROBPOS solved = pos;
    // Unsolved joints would become the start of the next joint move.
    if (jmcCartTcfTOJointOptimal(pos, noAxes, &solved) != 0) {
        SharedStore(mpb.currentLine, curLine);
        return -3;
    }
    double j[6];
    jointsOf(solved, j);
    for (int i = 0; i < 6; i++) {
        if (!(j[i] > jlc.jmin[i] && j[i] < jlc.jmax[i])) {
            SharedStore(mpb.currentLine, curLine);
            return -3;
        }
    }
    mr.jointPos = jntsOf(solved);
    mr.configTarget = configOf(j);
    mr.toolNum = SharedLoad(mpb.toolNum);
    mr.workPieceNum = SharedLoad(mpb.workPieceNum);
    mr.goalPos = wr.weldGoalPos;
    return append(mr);
}

int jmcDMP(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    const ScaleFactors f = scaleFactors(ova);
    mr.interMode = CARTESIANDMP;
    cartesianSpeeds(&mr, f, dyn.vel, dyn.acc);
    const int ret = cartesianTarget(&mr, pos, exAxis_Pos, kxCtlDMPCmdPointError, "DMP", curLine);
    if (ret != 0) return ret;
    return append(mr);
}

int jmcSSCircle(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC, double radius, double angvel, int curLine) {
    MOTION_REQUEST mr = zeroRequest();
    mr.interMode = CARTSSCIRCLE;
    mr.sscircleRadius = radius;
    mr.sscircleAngvel = angvel;
    const int ret = cartesianTarget(&mr, pos, exAxis_Pos, kxCtlArcCmdPointError, "SSCircle", curLine);
    if (ret != 0) return ret;
    return append(mr);
}
