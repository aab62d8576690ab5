// Straight-line Cartesian move with FIR profiles: the position runs along
// the segment, the orientation turns about the fixed axis of the relative
// rotation, both in one common number of cycles.

#include "basetools/tools_log.h"
#include "kxmcfir.h"

// Turns a move between two poses into a path length and a rotation angle, has both planned as FIR
// profiles, and then rebuilds one pose per cycle from the two travelled amounts. Planning leaves
// the poses, the axis and the mode in cstFIRparam, where the interpolation reads them, so it has
// to run first, after kxmcLinArcFIRPlanningStartEnd has set the limits. Mode 3 moves both, 1 the
// position, 2 the orientation and 0 neither.
int kxmcFIRCarteLinPlanning(TRSF P0, TRSF P1, float *maxVEL, unsigned long *interpCount)
{
    FIRTRAOPTparam &c = cstFIRparam;
    if (c.openflag == 0) return 1;

    c.dt = 0.001;
    c.P0 = P0;
    c.P1 = P1;
    c.maxCartePosVEL = maxVEL[0];
    c.maxCarteOriVEL = maxVEL[1];

    c.Pos = posFIR;
    VECT d;
    subtractVect(&d, &P1.p, &P0.p);
    posFIR.maxDIS = normVect(&d);
    c.Ori = oriFIR;
    double angvec[4];
    TRSFToAngvec(P0, P1, angvec);
    oriFIR.maxDIS = angvec[0];
    for (int i = 0; i < 3; ++i) c.rotationAxis[i] = angvec[1 + i];

    kxtraj::firStartOutput(P0);

    const bool posMoves = posFIR.maxDIS >= 0.001;
    const bool oriMoves = oriFIR.maxDIS >= 0.001;
    if (posMoves && oriMoves) {
        c.modelCarte = 3;
    } else if (!posMoves && !oriMoves) {
        Write_Log(LOG_ERR, "no start pos and ori interp!");
        c.modelCarte = 0;
        // interpCount is not written on this path. With sumInterp at 0 only cycle 0 is still in
        // force, and it yields P1.
        c.sumInterp = 0;
        return 1;
    } else if (posMoves) {
        Write_Log(LOG_INFO, "only start pos interp!");
        c.modelCarte = 1;
    } else {
        Write_Log(LOG_INFO, "only ori interp!");
        c.modelCarte = 2;
    }
    return kxtraj::firPlanMove(false, interpCount);
}

int kxmcFIRCarteLinInterpolation(int num, TRSF *cCarte)
{
    FIRTRAOPTparam &c = cstFIRparam;
    if (!kxtraj::firCycleInForce(num)) return 1;
    if (c.modelCarte == 0) {
        *cCarte = c.P1;
        return 1;
    }

    kxtraj::firEvaluateAxes(num);

    const double s = posFIR.curDIS / posFIR.maxDIS;
    const double theta = oriFIR.curDIS;
    VECT p = {c.P0.p.x * (1.0 - s) + c.P1.p.x * s, c.P0.p.y * (1.0 - s) + c.P1.p.y * s,
              c.P0.p.z * (1.0 - s) + c.P1.p.z * s};

    TRSF R;
    switch (c.modelCarte) {
    case 3:
        AngvecToTRSF(theta, c.rotationAxis, &R);
        multTrsf(cCarte, &c.P0, &R);
        cCarte->p = p;
        break;
    // The position comes from P1 and not from p, because the path length may be zero here and s is
    // then not a number.
    case 2:
        AngvecToTRSF(theta, c.rotationAxis, &R);
        multTrsf(cCarte, &c.P0, &R);
        cCarte->p = c.P1.p;
        break;
    // The turn is below the 0.001 threshold, so the end orientation serves for the whole move.
    case 1:
        *cCarte = c.P1;
        cCarte->p = p;
        break;
    default:
        Write_Log(LOG_ERR, "ERR: no found interp type! no pos no ori no pos and ori!");
        return -1;
    }
    c.curPi = *cCarte;
    c.curOi = theta;

    kxtraj::firFinishCycle();
    return 0;
}
