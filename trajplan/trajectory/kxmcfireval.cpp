// Per-cycle evaluation of the two Cartesian FIR profiles: the acceleration of
// the cycle read off the profile's piecewise-linear shape, integrated twice,
// and backward differences of the output pose for the diagnostic values.

#include <cmath>

#include "basetools/tools_log.h"
#include "kxmcfir.h"

namespace {

// Linear ramp over N cycles ending at boundary B, from C to D.
double ramp(double num, double B, double N, double C, double D)
{
    // k counts the cycles left until B and m those gone since the ramp began, so the weights add
    // up to N. With B = 350, N = 100 and num = 280, k is 70 and m is 30, giving 0.7 C + 0.3 D.
    const double k = B - num;
    const double m = N - k;
    return (C * k + D * m) / (k + m);
}

}  // namespace

// Tests the corners in rising order, so each test needs only its upper bound. Past the last corner
// a stays 0, which lets an axis rest until the common end. An unhandled shape returns -1 and
// leaves curACC as it was.
int kxmcFIRTreeInterpolation(int num, FIRparam *expFIR)
{
    FIRparam &f = *expFIR;
    const double n = num;
    double a = 0.0;
    switch (f.typeTree) {
    case 30:
        if (n < f.Se1) a = ramp(n, f.Se1, f.Nja, 0.0, f.ar);
        else if (n < f.Se2) a = f.ar;
        else if (n < f.Se3) a = ramp(n, f.Se3, f.Njv, f.ar, 0.0);
        else if (n < f.Se4) a = 0.0;
        else if (n < f.Se5) a = ramp(n, f.Se5, f.Njd, 0.0, f.dr);
        else if (n < f.Se6) a = f.dr;
        else if (n < f.Se7) a = ramp(n, f.Se7, f.Njd, f.dr, 0.0);
        break;
    case 33:
        if (n < f.Fi1) a = ramp(n, f.Fi1, f.Nja, 0.0, f.ar);
        else if (n < f.Fi2) a = ramp(n, f.Fi2, f.Njv, f.ar, 0.0);
        else if (n < f.Fi3) a = 0.0;
        else if (n < f.Fi4) a = ramp(n, f.Fi4, f.Njd, 0.0, f.dr);
        else if (n < f.Fi5) a = ramp(n, f.Fi5, f.Njd, f.dr, 0.0);
        break;
    case 20:
        // This shape has no cruise, so its third segment runs straight from ar to dr within one
        // window.
        if (n < f.Fi1) a = ramp(n, f.Fi1, f.Nja, 0.0, f.ar);
        else if (n < f.Fi2) a = f.ar;
        else if (n < f.Fi3) a = ramp(n, f.Fi3, f.Njd, f.ar, f.dr);
        else if (n < f.Fi4) a = f.dr;
        else if (n < f.Fi5) a = ramp(n, f.Fi5, f.Njd, f.dr, 0.0);
        break;
    case 23:
    case 34:
        if (n < f.Fo1) a = ramp(n, f.Fo1, f.Nj, 0.0, f.ar);
        else if (n < f.Fo2) a = ramp(n, f.Fo2, f.Nj, f.ar, 0.0);
        else if (n < f.Fo3) a = ramp(n, f.Fo3, f.Nj, 0.0, f.dr);
        else if (n < f.Fo4) a = ramp(n, f.Fo4, f.Nj, f.dr, 0.0);
        break;
    // kxmcFIRDecisionTree sets none of these four, because the planned dr has the same size as ar.
    case 21:
    case 22:
    case 31:
    case 32:
        Write_Log(LOG_ERR, " no acc and dec symmetry!");
        return -1;
    default:
        Write_Log(LOG_ERR, " no found adapttation decision tree!");
        return -1;
    }
    f.curACC = a;
    return 0;
}

int kxmcFIRinte2diff(int status, int flag, int cond, int type, FIRparam *expFIR)
{
    FIRTRAOPTparam &c = cstFIRparam;
    const double dt = c.dt;
    if (status == 0) {
        if (flag == 0) {
            expFIR->curVEL = expFIR->preVEL + (expFIR->curACC + expFIR->preACC) * 0.5 * dt;
        } else if (flag == 1) {
            expFIR->curDIS = expFIR->preDIS + (expFIR->curVEL + expFIR->preVEL) * 0.5 * dt;
        }
        return 0;
    }
    if (status != 1) return 0;
    if (flag == 0) {
        if (cond == 3 && type == 0) {
            VECT d;
            subtractVect(&d, &c.curPi.p, &c.prePi.p);
            // The position speed is the length of the step and so has no sign, unlike the
            // orientation rate below.
            c.curPv[0] = static_cast<double>(normVect(&d)) / dt;
        } else if (cond == 0 && type == 1) {
            c.curPv[1] = (c.curOi - c.preOi) / dt;
        }
    } else if (flag == 1 && (type == 0 || type == 1)) {
        c.curPa[type] = (c.curPv[type] - c.prePv[type]) / dt;
    } else if (flag == 2 && (type == 0 || type == 1)) {
        c.curPjk[type] = (c.curPa[type] - c.prePa[type]) / dt;
    }
    return 0;
}

namespace kxtraj {

// Needs one call per cycle, in order, since each call adds one dt to the stored state whatever num
// is. Velocity is integrated before distance, which averages the new and the previous velocity.
void firEvaluateAxes(int num)
{
    kxmcFIRTreeInterpolation(num, &posFIR);
    kxmcFIRTreeInterpolation(num, &oriFIR);
    kxmcFIRinte2diff(0, 0, 0, 0, &posFIR);
    kxmcFIRinte2diff(0, 0, 0, 0, &oriFIR);
    kxmcFIRinte2diff(0, 1, 0, 0, &posFIR);
    kxmcFIRinte2diff(0, 1, 0, 0, &oriFIR);
    FIRparam *both[2] = {&posFIR, &oriFIR};
    for (FIRparam *f : both) {
        f->preACC = f->curACC;
        f->preVEL = f->curVEL;
        f->preDIS = f->curDIS;
    }
}

// The rising i matters: acceleration is the difference of the velocities just found, and jerk that
// of the accelerations. The pre values may move on only after all three.
void firFinishCycle(void)
{
    FIRTRAOPTparam &c = cstFIRparam;
    for (int i = 0; i < 3; ++i) {
        kxmcFIRinte2diff(1, i, 3, 0, &posFIR);
        kxmcFIRinte2diff(1, i, 0, 1, &oriFIR);
    }
    c.prePi = c.curPi;
    c.preOi = c.curOi;
    for (int i = 0; i < 2; ++i) {
        c.prePv[i] = c.curPv[i];
        c.prePa[i] = c.curPa[i];
        c.prePjk[i] = c.curPjk[i];
    }
    it_param[0] = static_cast<float>(c.curPa[0]);
    it_param[1] = static_cast<float>(c.curPa[1]);
    it_param[2] = static_cast<float>(c.curPjk[0]);
    it_param[3] = static_cast<float>(c.curPjk[1]);
}

}  // namespace kxtraj
