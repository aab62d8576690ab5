// Cartesian FIR profiles: the path length and the orientation angle of a
// move are each planned as a trapezoidal velocity profile smoothed by
// moving-average windows, then given one common duration.

#include <cmath>
#include <cstring>

#include "basetools/tools_log.h"
#include "kxmcfir.h"

// Plans position and orientation as two profiles that end in the same cycle. For each axis a
// trapezoid is laid out from the limits, sorted into a shape by comparing its segments with the
// smoothing windows, stretched to the longer axis, and turned into corner cycles for the per-cycle
// evaluation. The steps pass their results on through these four globals, so one Cartesian move
// can be planned or running at a time. The limits are stored first by
// kxmcLinArcFIRPlanningStartEnd, and the caller of firPlanMove must already have set both maxDIS
// values.
FIRparam posFIR;
FIRparam oriFIR;
ThreePointARCparam ARCparam;
FIRTRAOPTparam cstFIRparam;

namespace {

double wholeCyclesUp(double seconds) { return std::ceil(seconds * 1000.0) * 0.001; }

// The shortest whole-cycle window T for which four windows cover L within
// the limits: peak velocity L/(2T), acceleration L/(2T^2), jerk L/(2T^3).
double fourWindowMinimum(double L, double V, double A, double J)
{
    // Written as a negation so that a length that is not a number also ends here, along with zero
    // and negative ones.
    if (!(L > 0.0)) return 0.0;
    // Each limit gives its own least window and the largest wins. For L = 100, V = 250, A = 1000
    // and J = 10000 these are 0.2, 0.2236 and 0.171, so T becomes 0.224.
    double T = L / (2.0 * V);
    T = std::fmax(T, std::sqrt(L / (2.0 * A)));
    T = std::fmax(T, std::cbrt(L / (2.0 * J)));
    // The small subtraction keeps a time that is already a whole number of cycles from being
    // rounded up by floating-point noise.
    return std::ceil(T * 1000.0 - 1e-9) * 0.001;
}

// Four equal windows of T over the whole length.
void fourWindows(FIRparam *f, double T)
{
    // A nonzero Tj also marks the axis as four-window, which kxmcFIRTimeSynchronization tests.
    f->Tj = T;
    // Velocity rises for 2T and falls for 2T, symmetrically, so its mean over 4T is vr / 2 and the
    // length is 2 T vr.
    f->vr = f->maxDIS / (2.0 * T);
    f->ar = f->vr / T;
    f->dr = -f->vr / T;
    f->Tja = f->Tjv = f->Tjd = T;
}

void totals(FIRparam *f)
{
    // Tjd is added because smoothing lengthens the trapezoid by the length of the window.
    f->sumT = f->Ta + f->Tv + f->Td + f->Tjd;
    f->sumN = std::ceil(f->sumT * 1000.0) * 0.001 * 1000.0;
}

void zeroMotion(FIRparam *f)
{
    f->preACC = f->preVEL = f->preDIS = 0.0;
    f->curACC = f->curVEL = f->curDIS = 0.0;
}

// Re-plans the shorter axis as four windows lasting at least the longer
// axis's total, and no shorter than its own limits allow.
void stretchToFourWindows(FIRparam *f, double longerSumT, double V, double A, double J)
{
    // The quarter is rounded up, so the result can outlast the longer axis: 0.910 gives T = 0.228
    // and a total of 0.912.
    double T = std::ceil(longerSumT * 0.25 * 1000.0) * 0.001;
    T = std::fmax(T, fourWindowMinimum(f->maxDIS, V, A, J));
    fourWindows(f, T);
    // Set directly and not through totals, since Ta, Tv and Td still hold the earlier split.
    f->sumT = 4.0 * T;
    f->sumN = f->sumT * 1000.0;
    f->typeTree = 34;
}

void logArcPlan(const char *stage, const char *axis, const FIRparam &f)
{
    Write_Log(LOG_ERR,
              "%s -> ARC %s PLAN INFO: status %d tree %d maxdr %f \n vr %f ar %f dr %f \n Ta %f Tv "
              "%f Td %f \n Tja %f Tjv %f Tjd %f \n sumT %f sumN %f \n",
              stage, axis, f.status, f.typeTree, f.maxDIS, f.vr, f.ar, f.dr, f.Ta, f.Tv, f.Td,
              f.Tja, f.Tjv, f.Tjd, f.sumT, f.sumN);
}

}  // namespace

// Clears the joint and Cartesian state alike, so it also ends a joint move in progress. The limits
// have to be stored after that reset. Velocity limits are not set here; they come with each move.
int kxmcLinArcFIRPlanningStartEnd(uint8_t status, float *maxACC, float *maxJEK)
{
    kxmcInitFIROptimalPlanning();
    if (status == 1) {
        // The robot-program call gives position acceleration and jerk, then
        // orientation acceleration and jerk, two in each array.
        cstFIRparam.maxCartePosACC = maxACC[0];
        cstFIRparam.maxCartePosJEK = maxACC[1];
        cstFIRparam.maxCarteOriACC = maxJEK[0];
        cstFIRparam.maxCarteOriJEK = maxJEK[1];
        cstFIRparam.openflag = 1;
    } else {
        cstFIRparam.openflag = 0;
    }
    return 0;
}

int kxmcFIRIniJLTrajectoryParam(int flag)
{
    FIRparam *f = (flag == 0) ? &posFIR : &oriFIR;
    const char *axis = (flag == 0) ? "pos" : "ori";
    const double V = (flag == 0) ? cstFIRparam.maxCartePosVEL : cstFIRparam.maxCarteOriVEL;
    const double A = (flag == 0) ? cstFIRparam.maxCartePosACC : cstFIRparam.maxCarteOriACC;
    const double J = (flag == 0) ? cstFIRparam.maxCartePosJEK : cstFIRparam.maxCarteOriJEK;
    const double L = f->maxDIS;

    f->vr = V;
    f->ar = A;
    f->dr = -A;
    f->jr = J;
    // Lacc is the length used by speeding up and braking together, and vf the peak reached if
    // there is no cruise. With V = 250 and A = 1000, L = 100 gives vf = 316, so the axis cruises
    // for 37.5 / 250 = 0.15; L = 40 gives vf = 200 and no cruise.
    const double Lacc = V * V / A;
    const double vf = std::sqrt(A * L);
    Write_Log(LOG_DEBUG, "ini %s FIRVEL Planning! vr %f vf %f \n", axis, f->vr, vf);

    if (vf < f->vr) {
        f->status = 2;
        f->vr = vf;
        f->Ta = f->vr / f->ar;
        f->Tv = 0.0;
        f->Td = -f->vr / f->dr;
        // The window is the time the jerk limit needs to build up the full acceleration.
        f->Tja = f->ar / f->jr;
        f->Tjv = 0.0;
        f->Tjd = std::fabs(f->dr) / f->jr;
    } else {
        f->status = 3;
        f->Ta = f->vr / f->ar;
        f->Tv = (L - Lacc) / f->vr;
        f->Td = -f->vr / f->dr;
        Write_Log(LOG_DEBUG, "ini %s ar %f jmax %f \n", axis, f->ar, f->jr);
        f->Tja = f->Tjv = f->ar / f->jr;
        f->Tjd = std::fabs(f->dr) / f->jr;
    }
    totals(f);
    return 0;
}

// Compares each segment with its window, as a segment shorter than the window never reaches its
// full value. Acceleration and deceleration are symmetric here, so Ta and Td fall on the same side
// and the mixed cases do not arise.
int kxmcFIRDecisionTree(FIRparam *expFIR)
{
    FIRparam &f = *expFIR;
    const double T4 = std::ceil(f.sumT * 0.25 * 1000.0) * 0.001;
    bool four = false;
    f.Tj = 0.0;
    if (f.status == 3) {
        if (f.Ta > f.Tja && f.Tv > f.Tjv && f.Td > f.Tjd) {
            f.typeTree = 30;
            f.flagTa = f.flagTv = f.flagTd = 0;
        } else if (f.Ta <= f.Tja && f.Tv > f.Tjv && f.Td <= f.Tjd) {
            f.typeTree = 33;
            f.flagTa = 1;
            f.flagTv = 0;
            f.flagTd = 1;
            f.ar = std::sqrt(f.jr * f.vr);
            f.dr = -std::sqrt(f.jr * f.vr);
            // Ta is raised to the window length, which merges the two corners between rising and
            // falling acceleration. As Tj is 0, the synchronization later replaces ar and dr by
            // values that fit the new times.
            f.Ta = f.Tja;
            f.Td = f.Tjd;
        } else if (f.Tv <= f.Tjv) {
            f.typeTree = 34;
            f.flagTa = f.flagTv = f.flagTd = 1;
            four = true;
        }
    } else if (f.status == 2) {
        if (f.Ta > f.Tja && f.Td > f.Tjd) {
            f.typeTree = 20;
            f.flagTa = 0;
            f.flagTv = -1;
            f.flagTd = 0;
        } else if (f.Ta <= f.Tja && f.Td <= f.Tjd) {
            f.typeTree = 23;
            f.flagTa = 1;
            f.flagTv = -1;
            f.flagTd = 1;
            four = true;
        }
    }
    if (four) {
        // A quarter of the trapezoid's total can be too short for four
        // windows to keep the limits; never go below the shortest that does.
        const double T = std::fmax(T4, fourWindowMinimum(f.maxDIS, f.vr, f.ar, f.jr));
        fourWindows(&f, T);
        // With Tjd equal to T as well, totals arrives at 4T.
        f.Ta = f.Tv = f.Td = T;
    }
    totals(&f);
    return 0;
}

int kxmcFIRTimeSynchronization(FIRparam *exp1FIR, FIRparam *exp2FIR)
{
    FIRparam *both[2] = {exp1FIR, exp2FIR};
    for (FIRparam *f : both) {
        // Four-window axes already have whole-cycle times and keep them.
        if (f->Tj != 0.0) continue;
        f->Ta = wholeCyclesUp(f->Ta);
        f->Tv = wholeCyclesUp(f->Tv);
        f->Td = wholeCyclesUp(f->Td);
        // Longer segments need a lower peak to cover the same length. For a length of 100 with Ta
        // = Td = 0.25, a Tv of 0.1504 becomes 0.151 and vr = 200 / 0.802 = 249.4, so rounding up
        // does not raise the velocity.
        f->vr = 2.0 * f->maxDIS / (f->Ta + 2.0 * f->Tv + f->Td);
        f->ar = f->vr / f->Ta;
        f->dr = -f->vr / f->Td;
        totals(f);
    }

    FIRparam &pos = *exp1FIR, &ori = *exp2FIR;
    const bool planned = (pos.status == 2 || pos.status == 3) && (ori.status == 2 || ori.status == 3);
    if (planned) {
        if (pos.sumT > ori.sumT) {
            stretchToFourWindows(&ori, pos.sumT, cstFIRparam.maxCarteOriVEL,
                                 cstFIRparam.maxCarteOriACC, cstFIRparam.maxCarteOriJEK);
        } else if (ori.sumT > pos.sumT) {
            stretchToFourWindows(&pos, ori.sumT, cstFIRparam.maxCartePosVEL,
                                 cstFIRparam.maxCartePosACC, cstFIRparam.maxCartePosJEK);
        }
    }

    // The shorter motion rests at its end for the remaining cycles.
    const double D = std::fabs(pos.sumT - ori.sumT);
    // Compared again because the stretched axis may now be the longer one. Only the totals grow;
    // the windows stay, and the evaluation gives zero acceleration beyond the last corner.
    if (pos.sumT > ori.sumT) {
        ori.sumT += D;
        ori.sumN = ori.sumT * 1000.0;
    } else if (ori.sumT > pos.sumT) {
        pos.sumT += D;
        pos.sumN = pos.sumT * 1000.0;
    }
    cstFIRparam.sumInterp = kxtraj::firCycles(pos.sumN);
    return 0;
}

int kxmcFIRSlidingWindow(FIRparam *expFIR)
{
    FIRparam &f = *expFIR;
    switch (f.typeTree) {
    case 30:
        // Corners are cumulative and may be fractional. Ta = Td = 0.25, Tv = 0.15 and windows of
        // 0.1 give 100, 250, 350, 400, 500, 650 and 750. They rise only because this shape
        // requires each segment to be longer than its window.
        f.Se1 = f.Tja * 1000.0;
        f.Se2 = f.Ta * 1000.0;
        f.Se3 = (f.Ta + f.Tjv) * 1000.0;
        f.Se4 = (f.Ta + f.Tv) * 1000.0;
        f.Se5 = (f.Ta + f.Tv + f.Tjd) * 1000.0;
        f.Se6 = (f.Ta + f.Tv + f.Td) * 1000.0;
        f.Se7 = (f.Ta + f.Tv + f.Td + f.Tjd) * 1000.0;
        f.Nja = f.Tja * 1000.0;
        f.Njv = f.Tjv * 1000.0;
        f.Njd = f.Tjd * 1000.0;
        break;
    case 33:
        f.Fi1 = f.Tja * 1000.0;
        f.Fi2 = (f.Ta + f.Tjv) * 1000.0;
        f.Fi3 = (f.Ta + f.Tv) * 1000.0;
        f.Fi4 = (f.Ta + f.Tv + f.Td) * 1000.0;
        f.Fi5 = (f.Ta + f.Tv + f.Td + f.Tjd) * 1000.0;
        f.Nja = f.Tja * 1000.0;
        f.Njv = f.Tjv * 1000.0;
        f.Njd = f.Tjd * 1000.0;
        break;
    case 20:
        f.Fi1 = f.Tja * 1000.0;
        f.Fi2 = f.Ta * 1000.0;
        f.Fi3 = (f.Ta + f.Tjd) * 1000.0;
        f.Fi4 = (f.Ta + f.Td) * 1000.0;
        f.Fi5 = (f.Ta + f.Td + f.Tjd) * 1000.0;
        f.Nja = f.Tja * 1000.0;
        f.Njd = f.Tjd * 1000.0;
        break;
    case 23:
    case 34:
        f.Fo1 = f.Tj * 1000.0;
        f.Fo2 = 2.0 * f.Tj * 1000.0;
        f.Fo3 = 3.0 * f.Tj * 1000.0;
        f.Fo4 = 4.0 * f.Tj * 1000.0;
        f.Nj = f.Tj * 1000.0;
        break;
    default:
        Write_Log(LOG_ERR, " no found adaptation sliding window number!");
        return -1;
    }
    return 0;
}

namespace kxtraj {

namespace {

bool carteLimitsValid(void)
{
    const FIRTRAOPTparam &c = cstFIRparam;
    const double limits[6] = {c.maxCartePosVEL, c.maxCartePosACC, c.maxCartePosJEK,
                              c.maxCarteOriVEL, c.maxCarteOriACC, c.maxCarteOriJEK};
    for (double l : limits) {
        // The limits serve as divisors in the planning, so zero, negative, infinite and
        // not-a-number values are all refused.
        if (!(l > 0.0) || !std::isfinite(l)) {
            Write_Log(LOG_ERR,
                      "FIR carte limit err! posVEL %f posACC %f posJEK %f oriVEL %f oriACC %f "
                      "oriJEK %f \n",
                      limits[0], limits[1], limits[2], limits[3], limits[4], limits[5]);
            return false;
        }
    }
    return true;
}

// The planning sequence of both axes; logArc adds the arc plan lines.
void planBothAxes(bool logArc)
{
    // The order is fixed: synchronization needs the shapes of both axes, and the sliding windows
    // need the times it has changed.
    kxmcFIRIniJLTrajectoryParam(0);
    zeroMotion(&posFIR);
    kxmcFIRIniJLTrajectoryParam(1);
    zeroMotion(&oriFIR);
    if (logArc) {
        logArcPlan("INI", "POS", posFIR);
        logArcPlan("INI", "ORI", oriFIR);
    }
    kxmcFIRDecisionTree(&posFIR);
    kxmcFIRDecisionTree(&oriFIR);
    if (logArc) {
        logArcPlan("DECISION", "POS", posFIR);
        logArcPlan("DECISION", "ORI", oriFIR);
    }
    kxmcFIRTimeSynchronization(&posFIR, &oriFIR);
    if (logArc) {
        logArcPlan("DECISION", "POS", posFIR);
        logArcPlan("DECISION", "ORI", oriFIR);
    }
    kxmcFIRSlidingWindow(&posFIR);
    kxmcFIRSlidingWindow(&oriFIR);
}

}  // namespace

unsigned long firCycles(double sumN)
{
    // Rounding to nearest keeps a count such as 749.9999999 at 750, where a plain cast would drop
    // a cycle.
    return static_cast<unsigned long>(std::llround(sumN));
}

// Without this the first backward difference would span the jump from the last pose of the
// previous move.
void firStartOutput(const TRSF &start)
{
    FIRTRAOPTparam &c = cstFIRparam;
    c.prePi = start;
    c.preOi = c.curOi = 0.0;
    for (int i = 0; i < 2; ++i) {
        c.prePv[i] = c.prePa[i] = c.prePjk[i] = 0.0;
        c.curPv[i] = c.curPa[i] = c.curPjk[i] = 0.0;
    }
}

// Returns 0 with the cycle count, or -1. Refused limits leave interpCount untouched, while unequal
// axis counts set it to 1.
int firPlanMove(bool arc, unsigned long *interpCount)
{
    if (!carteLimitsValid()) return -1;
    planBothAxes(arc);

    FIRTRAOPTparam &c = cstFIRparam;
    const unsigned long posNum = firCycles(posFIR.sumN);
    const unsigned long oriNum = firCycles(oriFIR.sumN);
    if (posNum == oriNum) {
        c.sumInterp = posNum;
        *interpCount = c.sumInterp;
        return 0;
    }
    Write_Log(LOG_ERR, "posNum %f oriNum %f \n", posFIR.sumN, oriFIR.sumN);
    if (arc) {
        Write_Log(LOG_ERR, "posNum %d oriNum %d \n", static_cast<int>(posNum),
                  static_cast<int>(oriNum));
    } else {
        Write_Log(LOG_ERR, "posNumceil %f oriNumceil %f \n", std::ceil(posFIR.sumN),
                  std::ceil(oriFIR.sumN));
    }
    c.sumInterp = 1;
    *interpCount = 1;
    return -1;
}

bool firCycleInForce(int num)
{
    const FIRTRAOPTparam &c = cstFIRparam;
    // A negative num becomes a huge unsigned value and so counts as past the end. Cycle sumInterp
    // itself is still in force.
    return c.openflag != 0 && static_cast<unsigned long>(static_cast<long>(num)) <= c.sumInterp;
}

}  // namespace kxtraj
