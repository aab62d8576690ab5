// Tool poses and flange frames of the running motion: external-TCP tools go
// through their own conversions, ordinary tools through the tool transform.

#include "basetools/sharedword.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconline_internal.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace online {

// Converts between flange frames and tool poses, and samples the planned arc. Tool numbers 20 to
// 39 go through the external-TCP conversions, the others through the transform in mpb.TOOL.
// toolPoseOf and flangeOf are the two directions of that conversion, and startToolPoseOf builds on
// the first to carry a start pose into the present work piece.
bool isEtcpTool(int toolNum) { return toolNum >= 20 && toolNum <= 39; }

TRSF toolPoseOf(const TRSF &flange) {
    if (isEtcpTool(SharedLoad(mpb.toolNum))) {
        double x = 0, y = 0, z = 0, roll = 0, pitch = 0, yaw = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), flange, &x, &y, &z, &roll, &pitch, &yaw);
        TRSF t;
        unitTrsf(&t);
        rpyToTrsf(&t, roll, pitch, yaw);
        t.p = VECT{x, y, z};
        return t;
    }
    // Tool 0 counts as no tool, so flange and tool pose are the same frame and mpb.TOOL is not
    // read.
    if (SharedLoad(mpb.toolNum) == 0) return flange;
    TRSF t;
    const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
    multTrsf(&t, &flange, &activeTool);
    return t;
}

// The pose is taken as given in the last move's work piece, brought to the base, then expressed in
// the present one. External-TCP poses skip this change of work piece.
TRSF startToolPoseOf(const TRSF &flange) {
    TRSF p = toolPoseOf(flange);
    if (isEtcpTool(SharedLoad(mpb.toolNum))) return p;
    TRSF inBase = p;
    workPieceTrsfToBase(mpb.lastWorkPieceNum, p, &inBase);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), inBase, &p);
    return p;
}

TRSF flangeOf(const TRSF &toolPose) {
    if (isEtcpTool(SharedLoad(mpb.toolNum))) {
        TRSF f = toolPose;
        trsfToEndInBase(SharedLoad(mpb.toolNum), toolPose, &f);
        return f;
    }
    if (SharedLoad(mpb.toolNum) == 0) return toolPose;
    TRSF inv, f;
    const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
    // The tool pose is flange times tool, so the flange is tool pose times inverse tool. The
    // inverse must stay on the right, since matrix products do not commute.
    invertTrsf(&inv, &activeTool);
    multTrsf(&f, &toolPose, &inv);
    return f;
}

TRSF arcPoseAt(const TRSF &s, const TRSF &m, const TRSF &e, int n) {
    TRSF out = s;
    kxmcComputeCartArcAccVelPos(&out, s, m, e, mpb.arcOpt, mpb.finalTrjTime, mpb.finalTrjAcc, n);
    if (mcb.arccirclePostureStrategy == 1) {
        // Orientation from the arc posture plan, position from the arc.
        TRSF pose = out;
        kxmcArcCirclePoseInterpolation(mpb.cubicCoeff, mpb.calcPVT, 1, n, &pose);
        out.n = pose.n;
        out.o = pose.o;
        out.a = pose.a;
    }
    return out;
}

bool isPausableCartesian(int interMode) {
    switch (interMode) {
        case 2: case 3: case 7: case 8: case 11: case 12: case 15: case 16:
        case 17: case 18: case 19: case 20: case 21: case 24:
            return true;
        default:
            return false;
    }
}

bool pathFollowsOutsideInput(void) {
    // Conveyor mode 2 counts just when followType is 1, while mode 1 counts whatever the type.
    const CONVEYOR_PARA &cv = mcb.conveyorPara;
    return cv.conveyorTrack == 1 || (cv.conveyorTrack == 2 && cv.followType == 1) ||
           mcb.weldControl.weaveStart == 1 || mcb.weldControl.weldTrack == 1;
}

}  // namespace online
