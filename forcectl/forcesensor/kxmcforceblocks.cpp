// Controller blocks of constant-force control.

#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/forcesensor/kxmcforceblocks_testhooks.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcsignalfilter.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Gain adaptation, shared by every call whatever record is passed and never
// reset: a lowered ceiling stays lowered until a reseed.
const double kAdjustStep = 0.0001;
// It starts at 0.001, below the 0.005 that a reseed gives at least, so until the first reseed P is
// held between 0.0001 and 0.001.
double pmax = 0.001;
const double pmin = 0.0001;
double sumFe;
int findex;
double lastdist;

// The angle the estimation gave last, for the cycles it cannot estimate.
double lastTheta;

double clampStep(double v) { return fabs(v) > PID_STEP_LIMIT ? copysign(PID_STEP_LIMIT, v) : v; }

}  // namespace

int PIDInit(PID *pid, double p, double i, double d)
{
    pid->P = p;
    pid->I = i;
    pid->D = d;
    pid->lastError = pid->prevError = pid->sumError = 0.0;
    return 0;
}

int PIDCalc(PID *pid, double error, double *result)
{
    pid->sumError += error;
    const double out = pid->P * error + pid->I * pid->sumError + pid->D * (error - pid->lastError);
    // The shift has to follow the calculation, because the D term needs the error of the previous
    // call. prevError is kept but does not enter the output.
    pid->prevError = pid->lastError;
    pid->lastError = error;
    *result = clampStep(out);
    return 0;
}

int kxmcPIDAdjust(uint8_t sign, double initflag, PID *pid)
{
    if (initflag == 1.0) pmax = pid->P > 0.005 ? pid->P : 0.005;
    if (sign < 21 || sign > 29) return 0;

    const FORCE_CONTROL &fc = mcb.forceControl;
    const double measured = mpb.forceRCS.fz, target = fc.constForceValue.fz;
    sumFe += fabs(measured) - fabs(target);
    // The step P alone would give this cycle, before P is adapted. Its change since the last call
    // measures how restless the loop is; both steps are clamped, so the change is at most 0.1.
    const double step = clampStep((measured - target) * pid->P);
    const double change = fabs(step - lastdist);
    lastdist = step;
    if (change > 0.05) {
        // Only the ceiling drops here; P follows at the limits below. With pmax 0.006 and P 0.005
        // the ceiling becomes 0.004 and P is cut to 0.004 in the same call.
        pmax = pmax * 0.6666666666666666;
    } else if (change > 0.03) {
        pmax -= kAdjustStep;
    } else if (change > 0.01) {
        pid->P -= kAdjustStep;
    }
    // A closed window leaves this call with findex at 1, so the next 50 calls fill the following
    // one.
    if (findex == 50) {
        const double mean = sumFe / 50.0;
        // A mean error beyond 0.1 either way raises P and a smaller one lowers it, so P keeps
        // moving by one step per window instead of settling.
        if (mean > 0.1 || mean < -0.1) {
            pid->P += kAdjustStep;
        } else if (mean >= -0.1 && mean <= 0.1) {
            pid->P -= kAdjustStep;
        }
        sumFe = 0.0;
        findex = 0;
    }
    if (pid->P > pmax) pid->P = pmax;
    // The floor is applied after the ceiling, so it wins once pmax has sunk below pmin.
    if (pid->P < pmin) pid->P = pmin;
    findex += 1;
    return 0;
}

int kxmcILCinit(ILC *ilc, double, double, int flag)
{
    ilc->flag = flag;
    // Only learning reads e_1, so replay can leave it as it is.
    if (flag == 1) ilc->e_1 = 0.0;
    SharedStore(ilc->index, 0);
    ilc->p = 5e-6;
    ilc->d = 5e-6;
    return 0;
}

int kxmcILCcontrol(ILC *ilc, double dF, double *C)
{
    if (ilc->flag != 1 && ilc->flag != 2) {
        *C = 0.0;
        return 0;
    }
    // The index is reset from command threads.
    const int index = SharedLoad(ilc->index);
    // Tested after the mode, so a memory that is off neither fails nor advances.
    if (index > ILC_STEPS - 1 || index < 0) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    if (ilc->flag == 1) {
        // u[index] still holds the previous run's correction for this cycle; the factor 0.9 lets
        // old learning fade. Dividing by 0.001 s makes the error difference a rate. With u 0.01,
        // dF 2 and e_1 1 the sum is 0.01 + 0.00001 + 0.005, and the result 0.013509.
        const double learned = 0.9 * (ilc->p * dF + ilc->u[index] + ilc->d * (dF - ilc->e_1) / 0.001);
        *C = learned;
        ilc->u[index] = learned;
        ilc->e_1 = dF;
    } else {
        *C = ilc->u[index];
    }
    SharedStore(ilc->index, index + 1);
    return 0;
}

int kxmcILCreset(void)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    ILC *ilcs[6] = {&fc.ilcconstForceFx, &fc.ilcconstForceFy, &fc.ilcconstForceFz,
                    &fc.ilcconstForceMx, &fc.ilcconstForceMy, &fc.ilcconstForceMz};
    // Corrections, modes and previous errors stay, so the next run starts again from the first
    // stored cycle.
    for (ILC *ilc : ilcs) SharedStore(ilc->index, 0);
    return 0;
}

int kxmcFTControl_Admittance(int i, const double *m, const double *b, const double *k, const double *realF,
                             double delta_t, double *delt_pos)
{
    const double toSi = i > 2 ? M_PI / 180.0 : 0.001;
    const double spring = k[i] * ft_cur_pos[i] * toSi;
    // Damping taken at the new velocity, stable for any positive m, b, dt.
    const double v = (m[i] * ft_cur_vel[i] + (realF[i] - spring) * delta_t) / (m[i] + b[i] * delta_t);
    // m + b dt must not be 0. With m 10, b 100, a net force of 10.1 and 1 ms, v goes from 0 to
    // 0.0101 / 10.1 = 0.001. The position ft_cur_pos is only read here, not advanced.
    ft_cur_vel[i] = v;
    delt_pos[i] = v * delta_t;
    return 0;
}

int kxmcFTNormal_estimation(double *thetaF, double *Fc)
{
    const VECT &tool = mpb.TOOL.p;
    const double dx = tool.x * 0.001, dy = tool.y * 0.001, dz = tool.z * 0.001;
    const float r = (float)(mcb.forceControl.grindingToolR * 0.001);
    const FORCESENSOR_DATA &w = mcb.forceControl.forceOriginEnd;
    const double mx = w.mx, my = w.my, mz = w.mz;
    // No radius, a moment that is not a number or none about x and y would
    // make the angle NaN, and the never-cleared filter with it.
    if (!(r > 0.0f) || !isfinite(r) || !isfinite(mx) || !isfinite(my) || !isfinite(mz) || (mx == 0.0 && my == 0.0)) {
        *thetaF = lastTheta;
        *Fc = 0.0;
        return 0;
    }
    *Fc = mz / r;
    const double s = (mx * dx + my * dy + mz * dz) / (r * sqrt(mx * mx + my * my));
    // mx may be 0 here, since my is then not 0: the quotient is infinite and atan gives a quarter
    // turn.
    const double lean = atan(my / mx);
    double t;
    // Beyond +-1 asin would return NaN, so its end values of +-90 degrees are used instead.
    if (s < -1.0) {
        t = lean - M_PI / 2;
    } else if (s > 1.0) {
        t = lean + M_PI / 2;
    } else {
        t = asin(s) + lean;
    }
    const double theta = fabs(t * 180.0 / M_PI);
    lastTheta = kxmcSignalFilterPush(kxmcSignalFilterHistory(8), buttordFTControlThetaf, theta);
    *thetaF = lastTheta;
    return 0;
}

int kxmcCompliancestartstop(double p, double Fd, int flag, int curline)
{
    // The finite tests are needed because a NaN passes the comparisons with 0. They also apply
    // when flag is 0.
    if (flag < 0 || !isfinite(p) || p < 0.0 || !isfinite(Fd) || Fd < 0.0) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        SharedStore(mpb.currentLine, curline);
        return -1;
    }
    COMPLIANCE &c = mcb.forceControl.compliance;
    SharedStore(c.Fd, Fd);
    SharedStore(c.p, p);
    // Stored last, so that compliance is not switched on ahead of its threshold and decay.
    SharedStore(c.flag, flag);
    return 0;
}

int Compliancecontrol(double p, double Fd, double F, int flag, double Xe, double *remain_Xe)
{
    // Equal forces do not decay. With p 0.01 an offset of 2 becomes 1.98.
    if (flag != 0 && fabs(F) < fabs(Fd)) *remain_Xe = Xe - p * Xe;
    return 0;
}

void kxmcPIDAdjustStateForTest(double *pmax_, double *sumFe_, int *findex_)
{
    *pmax_ = pmax;
    *sumFe_ = sumFe;
    *findex_ = findex;
}

void kxmcForceBlocksResetForTest(void)
{
    // The angle filter's history and the admittance velocities are not reset here.
    pmax = 0.001;
    sumFe = 0.0;
    findex = 0;
    lastdist = 0.0;
    lastTheta = 0.0;
}
