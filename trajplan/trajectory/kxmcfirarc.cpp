// Circular Cartesian move through three poses with FIR profiles: the
// position runs along the circle from the start through the middle point to
// the end, the orientation turns about the fixed axis from start to end.

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmcfir.h"

namespace {

const double kTwoPi = 2.0 * 3.141592653589793;

double positiveAngle(double a) { return a < 0.0 ? a + kTwoPi : a; }

}  // namespace

double kxmcAngleAtanTwoSnf(double u0, double u1)
{
    if (std::isnan(u0) || std::isnan(u1)) return NAN;
    if (std::isinf(u0) && std::isinf(u1)) {
        return std::atan2(u0 > 0.0 ? 1.0 : -1.0, u1 > 0.0 ? 1.0 : -1.0);
    }
    if (u1 == 0.0) {
        if (u0 > 0.0) return kTwoPi / 4.0;
        if (u0 < 0.0) return -kTwoPi / 4.0;
        return 0.0;
    }
    return std::atan2(u0, u1);
}

int kxmcFIRCarteArcTrajectorOptimalPlanning(TRSF A0, TRSF A1, TRSF A2, float *maxVEL,
                                            unsigned long *interpCount)
{
    FIRTRAOPTparam &c = cstFIRparam;
    if (c.openflag == 0) return 1;

    const VECT p1 = A0.p, p2 = A1.p, p3 = A2.p;
    VECT c1, c2, c3;
    subtractVect(&c1, &p1, &p2);
    subtractVect(&c2, &p2, &p3);
    subtractVect(&c3, &p3, &p1);
    const float L1 = normVect(&c1), L2 = normVect(&c2), L3 = normVect(&c3);
    if (L1 == 0.0f && L2 == 0.0f && L3 == 0.0f) return -1;

    // Collinear points, or two that coincide (a zero chord stays zero as a
    // unit vector), leave no circle.
    VECT e1, e2, cross;
    unitVect(&e1, &c1);
    unitVect(&e2, &c2);
    crossVect(&cross, &e1, &e2);
    if (cross.x == 0.0 && cross.y == 0.0 && cross.z == 0.0) return -1;

    // Arc frame: x from the middle point towards the start, z the normal.
    VECT d, X, Y, Z, normal;
    subtractVect(&d, &p3, &p2);
    unitVect(&X, &c1);
    crossVect(&normal, &c1, &d);
    unitVect(&Z, &normal);
    crossVect(&Y, &Z, &X);
    unitVect(&Y, &Y);

    // The three points in the frame; the end point has a positive y.
    const float dn = normVect(&d);
    const float x1 = L1;
    const float x3 = dotVect(&d, &c1) / (dn * L1) * dn;
    const float y3 = dotVect(&d, &Y) / (dn * normVect(&Y)) * dn;

    // Centre of the circle through (L1, 0), the origin and (x3, y3).
    const float cx = x1 / 2.0f;
    const float cy = (x3 * x3 + y3 * y3 - x1 * x3) / (2.0f * y3);
    const VECT centre = {cx, cy, 0.0};
    const float cR = normVect(&centre);

    const double a1 = positiveAngle(kxmcAngleAtanTwoSnf(0.0 - cy, x1 - cx));
    const double a2 = positiveAngle(kxmcAngleAtanTwoSnf(0.0 - cy, 0.0 - cx));
    const double a3 = positiveAngle(kxmcAngleAtanTwoSnf(y3 - cy, x3 - cx));

    // Central angle through the middle point, and the direction it is swept
    // in: towards decreasing angle unless the middle point lies the other way.
    double central, sweep;
    if (a1 < a3) {
        central = std::fabs(kTwoPi - a3 + a1);
        sweep = -central;
    } else if (a3 < a2 && a2 < a1) {
        central = std::fabs(a1 - a3);
        sweep = -central;
    } else {
        central = std::fabs(kTwoPi - a1 + a3);
        sweep = central;
    }
    const double arcLength = cR * central;

    ARCparam.TR.n = X;
    ARCparam.TR.o = Y;
    ARCparam.TR.a = Z;
    ARCparam.TR.p = p2;
    ARCparam.cOUVW = centre;
    ARCparam.cR = cR;
    ARCparam.iniAngle = a1;
    ARCparam.finAngle = a3;
    ARCparam.sweep = sweep;
    c.arcP = ARCparam;
    const TRSF &T = ARCparam.TR;
    Write_Log(LOG_ERR,
              "T nx %f ny %f nz %f \n ox %f oy %f oz %f \n ax %f ay %f az %f \n px %f py %f pz %f "
              "\n",
              T.n.x, T.n.y, T.n.z, T.o.x, T.o.y, T.o.z, T.a.x, T.a.y, T.a.z, T.p.x, T.p.y, T.p.z);
    Write_Log(LOG_ERR, "ARC cOUVW->x %f cOUVW->y %f cOUVW->z %f \n", centre.x, centre.y, centre.z);
    Write_Log(LOG_ERR, "ARC cR %f iniA %f finA %f", ARCparam.cR, a1, a3);

    c.dt = 0.001;
    c.A0 = A0;
    c.A1 = A1;
    c.A2 = A2;
    c.maxCartePosVEL = maxVEL[0];
    c.maxCarteOriVEL = maxVEL[1];
    c.Pos = posFIR;
    c.Ori = oriFIR;

    double angvec[4];
    TRSFToAngvec(A0, A2, angvec);
    posFIR.maxDIS = arcLength;
    oriFIR.maxDIS = angvec[0];
    Write_Log(LOG_ERR, "angle %f axis %f axisy %f axisz %f", angvec[0], angvec[1], angvec[2],
              angvec[3]);
    Write_Log(LOG_ERR, "maxPOS %f maxOri %f \n", posFIR.maxDIS, oriFIR.maxDIS);
    for (int i = 0; i < 3; ++i) c.rotationAxis[i] = angvec[1 + i];

    kxtraj::firStartOutput(A0);

    const bool posMoves = posFIR.maxDIS >= 0.001;
    const bool oriMoves = oriFIR.maxDIS >= 0.001;
    if (posMoves && oriMoves) {
        c.modelCarte = 3;
    } else if (!posMoves && !oriMoves) {
        c.modelCarte = 0;
        c.sumInterp = 0;
        return 1;
    } else {
        c.modelCarte = posMoves ? 1 : 2;
    }
    return kxtraj::firPlanMove(true, interpCount);
}

int kxmcFIRCarteArcInterpolation(int num, TRSF *cCarte)
{
    FIRTRAOPTparam &c = cstFIRparam;
    if (!kxtraj::firCycleInForce(num)) return 1;
    if (c.modelCarte == 0) {
        *cCarte = c.A2;
        return 1;
    }

    kxtraj::firEvaluateAxes(num);

    const ThreePointARCparam &arc = c.arcP;
    const double s = posFIR.curDIS / posFIR.maxDIS;
    const double thetaO = oriFIR.curDIS;
    const double theta = arc.iniAngle + arc.sweep * s;
    const double x = arc.cOUVW.x + arc.cR * std::cos(theta);
    const double y = arc.cOUVW.y + arc.cR * std::sin(theta);
    const VECT p = {arc.TR.p.x + x * arc.TR.n.x + y * arc.TR.o.x,
                    arc.TR.p.y + x * arc.TR.n.y + y * arc.TR.o.y,
                    arc.TR.p.z + x * arc.TR.n.z + y * arc.TR.o.z};

    TRSF R;
    switch (c.modelCarte) {
    case 3:
        AngvecToTRSF(thetaO, c.rotationAxis, &R);
        multTrsf(cCarte, &c.A0, &R);
        cCarte->p = p;
        if (num < 2) {
            double rz, ry, rx;
            trsfToRpy(&rz, &ry, &rx, cCarte);
            Write_Log(LOG_ERR, "ARC x %f y %f z %f \n ", p.x, p.y, p.z);
            Write_Log(LOG_ERR, "ARC Rx %f Ry %f Rz %f \n ", rx, ry, rz);
        }
        break;
    case 1:
        *cCarte = c.A2;
        cCarte->p = p;
        break;
    case 2:
        AngvecToTRSF(thetaO, c.rotationAxis, &R);
        multTrsf(cCarte, &c.A0, &R);
        cCarte->p = c.A2.p;
        break;
    default:
        return -1;
    }
    c.curPi = *cCarte;
    c.curOi = thetaO;

    kxtraj::firFinishCycle();
    return 0;
}
