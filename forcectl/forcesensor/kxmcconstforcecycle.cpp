// The cycle of constant-force control.

#include "forcectl/forcesensor/kxmcconstforcecycle.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "forcectl/forcesensor/kxmcconstforce.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// The admittance that tilts the z correction: fixed mass, damping and no
// spring, so the angles follow the integrated moments.
const double kMass[6] = {0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
const double kDamping[6] = {2.0, 2.0, 2.0, 1.5, 1.5, 1.5};
const double kStiffness[6] = {0, 0, 0, 0, 0, 0};
const double kCycleTime = 0.001;

const uint32_t kTripWord[6] = {kxCtlConstForceXOver,  kxCtlConstForceYOver,  kxCtlConstForceZOver,
                               kxCtlConstForceRXOver, kxCtlConstForceRYOver, kxCtlConstForceRZOver};

double signOf(double v) { return v < 0 ? -1.0 : (v > 0 ? 1.0 : 0.0); }

// The z error in bands, so that small errors do not move the arm and
// moderate ones move it at fixed rates; above 20 N it passes.
double quantise(double e)
{
    const double a = fabs(e);
    double band;
    if (a <= 1) {
        band = 0;
    } else if (a <= 3) {
        band = 1.5;
    } else if (a <= 5) {
        band = 3;
    } else if (a <= 10) {
        band = 5;
    } else if (a <= 20) {
        band = 10;
    } else {
        return e;
    }
    return signOf(e) * band;
}

struct Axis {
    PID *pid;
    ILC *ilc;
    double *offset;
};

Axis axisOf(FORCE_CONTROL &fc, int i)
{
    switch (i) {
    case 0: return {&fc.constForceFx, &fc.ilcconstForceFx, &fc.dxSum};
    case 1: return {&fc.constForceFy, &fc.ilcconstForceFy, &fc.dySum};
    case 2: return {&fc.constForceFz, &fc.ilcconstForceFz, &fc.dzSum};
    case 3: return {&fc.constForceMx, &fc.ilcconstForceMx, &fc.daSum};
    case 4: return {&fc.constForceMy, &fc.ilcconstForceMy, &fc.dbSum};
    default: return {&fc.constForceMz, &fc.ilcconstForceMz, &fc.dcSum};
    }
}

// Gain adaptation, PID step and learning term of one axis on its error; a
// learning memory that refuses leaves the term at 0.
void controllerStep(FORCE_CONTROL &fc, const Axis &axis, int i, double error, double adjustFlag, double *step,
                    double *learned)
{
    kxmcPIDAdjust((uint8_t)(fc.forceadjustsign + 10 * i), adjustFlag, axis.pid);
    PIDCalc(axis.pid, error, step);
    double term = 0.0;
    if (kxmcILCcontrol(axis.ilc, error, &term) == 0) *learned = term;
}

// The offset decays while compliance is on and the force is below its
// threshold; the setting comes from command threads.
void comply(const FORCE_CONTROL &fc, double measured, double *offset)
{
    const COMPLIANCE &c = fc.compliance;
    Compliancecontrol(SharedLoad(c.p), SharedLoad(c.Fd), measured, SharedLoad(c.flag), *offset, offset);
}

void zeroOffsets(FORCE_CONTROL &fc)
{
    fc.dxSum = fc.dySum = fc.dzSum = 0.0;
    fc.daSum = fc.dbSum = fc.dcSum = 0.0;
}

// Target fx and fy along the estimated contact of a disc tool, each keeping
// its sign (a target of 0 stays 0).
void retargetAlongContact(FORCE_CONTROL &fc)
{
    double tangential = 0.0;
    kxmcFTNormal_estimation(&thetaF, &tangential);
    const double th = thetaF * M_PI / 180.0;
    FORCESENSOR_DATA &t = fc.constForceValue;
    const double sx = signOf(t.fx), sy = signOf(t.fy);
    t.fx = sx * xyBindingforce * sin(th) + sx * fabs(tangential) * cos(th);
    t.fy = sy * xyBindingforce * fabs(cos(th)) - sy * fabs(tangential) * sin(th);
}

// x, y and the three moments: PID and learning, the forces also smoothed.
void planarOrRotationalAxis(FORCE_CONTROL &fc, int i, double measured, double target)
{
    const Axis axis = axisOf(fc, i);
    const double e = measured - target;
    double step = 0.0, learned = 0.0;
    controllerStep(fc, axis, i, e, 0.0, &step, &learned);
    if (i < 3) {
        double smoothed = step;
        kxmcFiltProcessData(&ConstForcefilter[i], step, &smoothed, 0);
        step = smoothed;
    }
    *axis.offset += step + learned;
    comply(fc, measured, axis.offset);
}

// z: banded error, optional low-pass, PID and learning, smoothing, a clamp,
// and with position adaptation the step tilted by the admittance angles.
void pressingAxis(FORCE_CONTROL &fc, const double *wrench)
{
    double tilt[3] = {0, 0, 0};
    if (fc.posAdapt_sign == 1) {
        double delta[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < 6; ++i) kxmcFTControl_Admittance(i, kMass, kDamping, kStiffness, wrench, kCycleTime, delta);
        for (int i = 0; i < 3; ++i) tilt[i] = delta[3 + i] * 180.0 / M_PI;
    }
    const double measured = mpb.forceRCS.fz;
    double e = quantise(measured - fc.constForceValue.fz);
    if (fc.filter_Sign == 1) e = kxmcSignalFilterPush(kxmcSignalFilterHistory(7), buttordFTControl, e);

    const Axis axis = axisOf(fc, 2);
    double step = 0.0, learned = 0.0;
    controllerStep(fc, axis, 2, e, adjinitflag, &step, &learned);
    double smoothed = step;
    kxmcFiltProcessData(&ConstForcefilter[2], step, &smoothed, 0);
    if (fabs(smoothed) > PID_STEP_LIMIT) smoothed = signOf(smoothed) * PID_STEP_LIMIT;

    if (fc.posAdapt_sign == 1) {
        TRSF tilted;
        rpyToTrsf(&tilted, ft_cur_pos[5], ft_cur_pos[4], ft_cur_pos[3]);
        for (int i = 0; i < 3; ++i) ft_cur_pos[3 + i] += tilt[i];
        fc.dzSum += tilted.a.z * smoothed + learned;
    } else {
        fc.dzSum += smoothed + learned;
    }
    comply(fc, measured, &fc.dzSum);
}

// The offsets applied to the planned pose in the wrench's frame.
void compose(const FORCE_CONTROL &fc, const TRSF &posBefore, TRSF *posAfter)
{
    const VECT shift = {fc.dxSum, fc.dySum, fc.dzSum};
    if (SharedLoad(fc.forceSensorRcs) == 0) {
        // In the sensor frame E: posBefore E D E^-1.
        TRSF D;
        rpyToTrsf(&D, fc.dcSum, fc.dbSum, fc.daSum);
        D.p = shift;
        const TRSF &E = mpb.posSensorCtl.posSensorInEnd;
        const ROTRSF rotE = {E.n, E.o, E.a};
        ROTRSF inv;
        invRotrsf(&inv, &rotE);
        VECT back;
        multRotrsfVect(&back, &inv, &E.p);
        const TRSF Einv = {inv.n, inv.o, inv.a, {-back.x, -back.y, -back.z}};
        TRSF T1, T2;
        multTrsf(&T1, &E, &D);
        multTrsf(&T2, &posBefore, &T1);
        multTrsf(posAfter, &T2, &Einv);
    } else if (SharedLoad(fc.forceSensorRcs) == 2) {
        // In the custom frame: the shift and the admittance tilt, no
        // rotation offsets.
        TRSF C;
        rpyToTrsf(&C, 0.0, ft_cur_pos[4], ft_cur_pos[3]);
        C.p = shift;
        multTrsf(posAfter, &posBefore, &C);
    } else {
        double rz = 0, ry = 0, rx = 0;
        trsfToRpyRt(&rz, &ry, &rx, &posBefore, &mpb.rpyRef);
        TRSF out;
        rpyToTrsf(&out, rz + fc.dcSum, ry + fc.dbSum, rx + fc.daSum);
        out.p = VECT{posBefore.p.x + shift.x, posBefore.p.y + shift.y, posBefore.p.z + shift.z};
        *posAfter = out;
    }
}

bool beyond(double value, double limit) { return !isfinite(value) || fabs(value) > limit; }

// The axis whose offset is past its limit or not a number, or -1. In the
// custom frame the two admittance angles that turn the pose count as rx
// and ry after the six offsets.
int trippedAxis(const FORCE_CONTROL &fc, bool *notANumber)
{
    const double offsets[6] = {fc.dxSum, fc.dySum, fc.dzSum, fc.daSum, fc.dbSum, fc.dcSum};
    for (int i = 0; i < 6; ++i) {
        if (beyond(offsets[i], i < 3 ? fc.constForceMaxDis : fc.constForceMaxAng)) {
            *notANumber = !isfinite(offsets[i]);
            return i;
        }
    }
    if (SharedLoad(fc.forceSensorRcs) == 2) {
        for (int i = 3; i < 5; ++i) {
            if (beyond(ft_cur_pos[i], fc.constForceMaxAng)) {
                *notANumber = !isfinite(ft_cur_pos[i]);
                return i;
            }
        }
    }
    return -1;
}

int trip(FORCE_CONTROL &fc, int axis)
{
    SharedStore(mcb.cmdPointError, kTripWord[axis]);
    SharedStore(fc.constForceFlag, (uint8_t)0);
    jmcConstForceGoalToCommand();
    zeroOffsets(fc);
    fc.forceadjustsign = 0;
    adjinitflag = 1.0;
    return -1;
}

}  // namespace

int constForceControl(TRSF posBefore, TRSF *posAfter)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    if (SharedLoad(fc.forceSensorAct) != 1 || SharedLoad(fc.constForceFlag) != 1) {
        *posAfter = posBefore;
        zeroOffsets(fc);
        adjinitflag = 1.0;
        return 0;
    }
    const FORCESENSOR_DATA measured = mpb.forceRCS;
    const double wrench[6] = {measured.fx, measured.fy, measured.fz, measured.mx, measured.my, measured.mz};
    const uint8_t *select = fc.constForceSelect;

    if (select[0] == 1 && select[1] == 1) retargetAlongContact(fc);
    const FORCESENSOR_DATA &target = fc.constForceValue;
    if (select[0] == 1) planarOrRotationalAxis(fc, 0, measured.fx, target.fx);
    if (select[1] == 1) planarOrRotationalAxis(fc, 1, measured.fy, target.fy);
    if (select[2] == 1) pressingAxis(fc, wrench);
    if (select[3] == 1) planarOrRotationalAxis(fc, 3, measured.mx, target.mx);
    if (select[4] == 1) planarOrRotationalAxis(fc, 4, measured.my, target.my);
    if (select[5] == 1) planarOrRotationalAxis(fc, 5, measured.mz, target.mz);

    compose(fc, posBefore, posAfter);

    bool notANumber = false;
    const int axis = trippedAxis(fc, &notANumber);
    if (axis >= 0) {
        // A pose made of a non-number is no pose: the planned one goes on.
        if (notANumber) *posAfter = posBefore;
        return trip(fc, axis);
    }
    adjinitflag = 0.0;
    return 0;
}

int resetForceControlPara(void)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    if (fc.collisionFlag == 1) fc.collisionFlag = 0;
    if (SharedLoad(fc.constForceFlag) == 1) {
        SharedStore(fc.constForceFlag, (uint8_t)0);
        zeroOffsets(fc);
        fc.forceadjustsign = 0;
    }
    return 0;
}
