// Work-piece frames: the table, the current frame, three-point solutions,
// reference frames and the conversions between the base and a frame that may
// ride on a conveyor, a positioner or a turntable.

#include <cmath>
#include <cstdlib>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/kinematics_internal.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcconveyor.h"

namespace {

const char *const kWorkPieceKeys[6] = {"WORKPIECE_X", "WORKPIECE_Y", "WORKPIECE_Z",
                                       "WORKPIECE_A", "WORKPIECE_B", "WORKPIECE_C"};

// A positioner or turntable whose base is calibrated carries the frames
// stored relative to its end.
bool carriedByAxis() {
    const uint8_t config = mcb.exAxisDHPara.exAxisConfigure;
    return (config == 1 || config == 4) && mcb.exAxisControl.exAxisCalibFlag == 1;
}

// Belt travel since the object passed the detection point, always positive.
double conveyorTravel() {
    CONVEYOR_PARA &c = mcb.conveyorPara;
    const int64_t taught = std::llabs(conveyorCountDiff(c.pointAEncoder, c.pointIOEncoder));
    const int64_t d = std::llabs(conveyorCountDiff(c.encoderPos, c.cr.conveyorIOEncoder) - taught);
    double travel = 0;
    conveyorPosCalculate_mm(d, &travel);
    c.workPiecePos = travel;
    return travel;
}

enum class Frame { Unchanged, Effective };

// The frame W of work piece n in the base at this moment. axisEnd is the end
// frame of the external axis to use; the conveyor shift only applies to the
// current frame (withConveyor).
Frame effectiveFrame(int n, const TRSF &axisEnd, bool withConveyor, TRSF *w) {
    if (n == 0) return Frame::Unchanged;
    if (mcb.exAxisControl.exAxisNum == 0) {
        *w = jmcLoadFrame(mpb.WPList[n]);
        const CONVEYOR_PARA &c = mcb.conveyorPara;
        if (withConveyor && c.conveyorTrack == 2 && c.followType == 0) {
            TRSF shift = kin::identity();
            const double travel = conveyorTravel();
            if (c.workPieceAxis == 0) shift.p.x = travel;
            if (c.workPieceAxis == 1) shift.p.y = travel;
            if (c.workPieceAxis == 2) shift.p.z = travel;
            *w = kin::mult(jmcLoadFrame(mpb.WPList[n]), shift);
        }
        return Frame::Effective;
    }
    const uint8_t config = mcb.exAxisDHPara.exAxisConfigure;
    const uint8_t calib = mcb.exAxisControl.exAxisCalibFlag;
    if ((config == 0 && calib <= 1) || ((config == 1 || config == 4) && calib == 0)) {
        *w = jmcLoadFrame(mpb.WPList[n]);
        return Frame::Effective;
    }
    if (carriedByAxis()) {
        *w = kin::mult(kin::mult(mpb.externalAxisInBase_Origin, axisEnd), jmcLoadFrame(mpb.WPList[n]));
        return Frame::Effective;
    }
    return Frame::Unchanged;
}

int toWorkPiece(int n, const TRSF &in, const TRSF &axisEnd, bool withConveyor, TRSF *out) {
    if (!kin::workPieceNumOk(n)) return -1;
    TRSF w;
    if (effectiveFrame(n, axisEnd, withConveyor, &w) == Frame::Unchanged) {
        *out = in;
    } else {
        *out = kin::mult(kin::inverse(w), in);
    }
    return 0;
}

// Points taught in the current work piece are solved in the base.
void pointsToBase(TRSF *points) {
    if (SharedLoad(mpb.workPieceNum) == 0) return;
    for (int i = 0; i < 3; i++) points[i] = kin::mult(jmcLoadFrame(mpb.wpInBase), points[i]);
}

// A solved frame of a positioner or turntable is stored relative to its end.
void storeRelativeToAxis(TRSF *frame) {
    if (mcb.exAxisControl.exAxisNum != 0 && carriedByAxis()) {
        workPieceTrsfToExAxisEnd(*frame, mpb.externalAxisInBase_Origin, frame);
    }
}

// Directions from the origin P0 to P1 and P2; false when a direction or the
// plane of the three points is undefined (coincident or collinear points).
bool threePointDirections(const TRSF *points, VECT *x, VECT *toThird) {
    VECT d1, d2, normal;
    subtractVect(&d1, &points[1].p, &points[0].p);
    subtractVect(&d2, &points[2].p, &points[0].p);
    const double l1 = std::sqrt(d1.x * d1.x + d1.y * d1.y + d1.z * d1.z);
    const double l2 = std::sqrt(d2.x * d2.x + d2.y * d2.y + d2.z * d2.z);
    if (l1 < 1e-6 || l2 < 1e-6) return false;
    *x = {d1.x / l1, d1.y / l1, d1.z / l1};
    *toThird = {d2.x / l2, d2.y / l2, d2.z / l2};
    crossVect(&normal, x, toThird);
    return std::sqrt(normal.x * normal.x + normal.y * normal.y + normal.z * normal.z) > 1e-9;
}

}  // namespace

int baseTrsfToWorkPiece(int workPieceNum, TRSF trsfInBase, TRSF *trsf) {
    return toWorkPiece(workPieceNum, trsfInBase, mpb.exAxisT6, true, trsf);
}

int workPieceTrsfToBase(int workPieceNum, TRSF trsfInWorkPiece, TRSF *trsf) {
    if (!kin::workPieceNumOk(workPieceNum)) return -1;
    TRSF w;
    if (effectiveFrame(workPieceNum, mpb.exAxisT6, true, &w) == Frame::Unchanged) {
        *trsf = trsfInWorkPiece;
    } else {
        *trsf = kin::mult(w, trsfInWorkPiece);
    }
    return 0;
}

int baseTrsfToWorkPiece_Order(int workPieceNum, TRSF trsfInBase, EXAXIS_POS exAxis_Pos, TRSF *trsf) {
    TRSF axisEnd = mpb.exAxisT6;
    if (mcb.exAxisControl.exAxisNum != 0 && carriedByAxis()) {
        exAxisFwdKinematics(&axisEnd, exAxis_Pos.exAxisPos, mcb.exAxisDHPara);
    }
    return toWorkPiece(workPieceNum, trsfInBase, axisEnd, false, trsf);
}

int workPieceTrsfToExAxisEnd(TRSF workPieceInBase, TRSF exAxisBaseInBase, TRSF *trsf) {
    const TRSF end = kin::mult(exAxisBaseInBase, mpb.exAxisT6);
    *trsf = kin::mult(kin::inverse(end), workPieceInBase);
    return 0;
}

int jmcSetWorkPiece(int workPieceNum, TOOL workPiece) {
    if (!kin::workPieceNumOk(workPieceNum)) return -1;
    const TRSF t = kin::toolToTrsf(workPiece);
    {
        kin::FrameWrite w;
        jmcStoreFrame(mpb.WPList[workPieceNum], t);
        SharedStore(mpb.workPieceNum, workPieceNum);
        jmcStoreFrame(mpb.wpInBase, t);
    }
    Write_Log(LOG_INFO, "workPieceNum %d workPiece %f %f %f %f %f %f", workPieceNum, workPiece.x, workPiece.y,
              workPiece.z, workPiece.a, workPiece.b, workPiece.c);
    kin::persist(USER_CONFIG, "USER_PARAM", "WORKPIECE_NUM", workPieceNum);
    const float values[6] = {workPiece.x, workPiece.y, workPiece.z, workPiece.a, workPiece.b, workPiece.c};
    for (int i = 0; i < 6; i++) kin::persist(USER_CONFIG, "USER_PARAM", kWorkPieceKeys[i], values[i]);
    return 0;
}

int jmcSetWorkPieceList(int workPieceNum, TOOL workPiece, int curLine) {
    SharedStore(mpb.currentLine, curLine);
    if (!kin::workPieceNumOk(workPieceNum)) return -1;
    const TRSF t = kin::toolToTrsf(workPiece);
    // The frame of a running motion changes only when that motion has ended.
    {
        kin::FrameWrite w;
        if (SharedLoad(mpb.state) == TGEN_SERVICE && workPieceNum == SharedLoad(mpb.workPieceNum)) {
            jmcStoreFrame(mpb.WPListTemp, t);
            SharedStore(mpb.WPListUpdateFlag, 1);
        } else {
            jmcStoreFrame(mpb.WPList[workPieceNum], t);
        }
    }
    Write_Log(LOG_INFO, "workPieceNumL %d workPiece %f %f %f %f %f %f", workPieceNum, workPiece.x,
              workPiece.y, workPiece.z, workPiece.a, workPiece.b, workPiece.c);
    return 0;
}

int jmcGetWorkPieceNum(int *workPieceNum) {
    *workPieceNum = SharedLoad(mpb.workPieceNum);
    return 0;
}

namespace {

// Completes a frame from its x axis and a direction in its xz plane (zx) or
// xy plane (xy), with unit axes whatever the angle between the two.
void squareFrame(const VECT &x, const VECT &toThird, bool thirdIsZ, TRSF *f) {
    f->n = x;
    VECT y;
    if (thirdIsZ) {
        crossVect(&y, &toThird, &x);
    } else {
        VECT z;
        crossVect(&z, &x, &toThird);
        crossVect(&y, &z, &x);
    }
    unitVect(&f->o, &y);
    crossVect(&f->a, &f->n, &f->o);
}

int solveWorkPieceFrame(TRSF *tcfTrsf, TRSF *trsfTtoB, bool thirdIsZ) {
    pointsToBase(trsfTtoB);
    VECT x, toThird;
    if (!threePointDirections(trsfTtoB, &x, &toThird)) return -1;
    TRSF f;
    squareFrame(x, toThird, thirdIsZ, &f);
    f.p = trsfTtoB[0].p;
    storeRelativeToAxis(&f);
    *tcfTrsf = f;
    return 0;
}

}  // namespace

int jmcSolveWorkPieceTcfZX(TRSF *tcfTrsf, TRSF *trsfTtoB) { return solveWorkPieceFrame(tcfTrsf, trsfTtoB, true); }

int jmcSolveWorkPieceTcfXYX(TRSF *tcfTrsf, TRSF *trsfTtoB) { return solveWorkPieceFrame(tcfTrsf, trsfTtoB, false); }

int jmcRefTrsfToBase(TOOL *result, int refInBaseNum, TOOL wpInRef) {
    if (!kin::workPieceNumOk(refInBaseNum)) return -1;
    Write_Log(LOG_INFO, "refInBaseNum %d wpInRef %f %f %f %f %f %f", refInBaseNum, wpInRef.x, wpInRef.y,
              wpInRef.z, wpInRef.a, wpInRef.b, wpInRef.c);
    *result = kin::trsfToTool(kin::mult(jmcLoadFrame(mpb.WPList[refInBaseNum]), kin::toolToTrsf(wpInRef)), SharedLoadXyz(mpb.rpyRef));
    Write_Log(LOG_INFO, "result %f %f %f %f %f %f", result->x, result->y, result->z, result->a, result->b,
              result->c);
    return 0;
}

int jmcBaseTrsfToRef(TOOL *result, int refInBaseNum, TRSF wpInBase) {
    if (!kin::workPieceNumOk(refInBaseNum)) return -1;
    *result = kin::trsfToTool(kin::mult(kin::inverse(jmcLoadFrame(mpb.WPList[refInBaseNum])), wpInBase), SharedLoadXyz(mpb.rpyRef));
    return 0;
}

int jmcWorkPieceTrsfStartEnd(uint8_t status, int workPieceNum, int curLine) {
    SharedStore(mpb.currentLine, curLine);
    if (status >= 2) return -1;
    if (!kin::workPieceNumOk(workPieceNum)) return -1;
    mcb.workPieceTrsfCtl = status;
    mcb.workPieceTrsfNum = workPieceNum;
    return 0;
}

int jmcResetWorkPieceTrsf(void) {
    if (mcb.workPieceTrsfCtl == 1) {
        mcb.workPieceTrsfCtl = 0;
        mcb.workPieceTrsfNum = 0;
    }
    return 0;
}

int jmcJointTrsfToWorkPiece(const double *jPos, TOOL workPiece, ROBCARTPOS *workPiecePos) {
    TRSF flange;
    unsigned long config = 0;
    newFwdKinematics(&flange, &config, jPos);
    if (kin::isEtcpTool(SharedLoad(mpb.toolNum))) {
        double x, y, z, c, b, a;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), flange, &x, &y, &z, &c, &b, &a);
        *workPiecePos = ROBCARTPOS{(float)x, (float)y, (float)z, (float)a, (float)b, (float)c,
                                   workPiecePos->config};
        return 0;
    }
    const TRSF tcp = SharedLoad(mpb.toolNum) == 0 ? flange : kin::mult(flange, jmcLoadFrame(mpb.TOOL));
    kin::trsfToCart(kin::mult(kin::inverse(kin::toolToTrsf(workPiece)), tcp), SharedLoadXyz(mpb.rpyRef), workPiecePos);
    return 0;
}
