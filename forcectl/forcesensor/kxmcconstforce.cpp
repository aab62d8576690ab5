// Start and stop of constant-force control.

#include "forcectl/forcesensor/kxmcconstforce.h"
#include "basetools/sharedword.h"

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

int checkArguments(uint8_t status, int sensorNum, const uint8_t *select, uint8_t adj_sign, uint8_t ILCsign,
                   double maxDis, double maxAng, double r)
{
    if (status > 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    if (sensorNum < 0 || sensorNum >= MAXTOOLNUM) return -1;
    if (adj_sign > 1 || ILCsign > 2) return -1;
    for (int i = 0; i < 6; ++i) {
        if (select[i] > 1) return -1;
    }
    // A limit that is not a finite number would switch off the loop's guard.
    if (!isfinite(maxDis) || !isfinite(maxAng) || !isfinite(r)) return -1;
    if (SharedLoad(mcb.forceControl.forceSensorAct) == 0) return -2;
    return 0;
}

}  // namespace

void jmcConstForceGoalToCommand(void)
{
    mpb.goalPos = mpb.tC;
    mpb.jointPos = mpb.jC;
    TRSF inExAxis;
    toolInBaseTrsfToToolInExAxis_RealTime(mpb.goalPos, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &inExAxis);
    TRSF inWorkPiece;
    baseTrsfToWorkPiece(mpb.workPieceNum, inExAxis, &inWorkPiece);
    mpb.goalPos = inWorkPiece;
}

int jmcConstForceStartStop(uint8_t status, int sensorNum, const uint8_t *select, FORCESENSOR_DATA constforce,
                           double p_f, double i_f, double d_f, double p_m, double i_m, double d_m, uint8_t adj_sign,
                           uint8_t ILCsign, double maxDis, double maxAng, double r, uint8_t filter_Sign,
                           uint8_t posAdapt_sign, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    const int refused = checkArguments(status, sensorNum, select, adj_sign, ILCsign, maxDis, maxAng, r);
    if (refused != 0) return refused;

    FORCE_CONTROL &fc = mcb.forceControl;
    // The loop must never run on half-set state: off first on a stop, on
    // last on a start.
    if (status == 0) {
        fc.constForceFlag = 0;
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    }
    if (status == 1) mpb.posSensorCtl = mpb.posSensorCtlList[sensorNum];
    for (int i = 0; i < 6; ++i) {
        fc.constForceSelect[i] = select[i];
        kxmcFiltInit(&ConstForcefilter[i], 2);
    }
    init_filter(&MovingAverageFilter);
    init_notch(&notchFilter, 10.0, 5.0);
    fc.forceadjustsign = adj_sign;
    ILC *ilcs[6] = {&fc.ilcconstForceFx, &fc.ilcconstForceFy, &fc.ilcconstForceFz,
                    &fc.ilcconstForceMx, &fc.ilcconstForceMy, &fc.ilcconstForceMz};
    for (ILC *ilc : ilcs) kxmcILCinit(ilc, p_f, d_f, ILCsign);
    fc.constForceValue = constforce;
    PIDInit(&fc.constForceFx, p_f, i_f, d_f);
    PIDInit(&fc.constForceFy, p_f, i_f, d_f);
    PIDInit(&fc.constForceFz, p_f, i_f, d_f);
    PIDInit(&fc.constForceMx, p_m, i_m, d_m);
    PIDInit(&fc.constForceMy, p_m, i_m, d_m);
    PIDInit(&fc.constForceMz, p_m, i_m, d_m);
    fc.filter_Sign = filter_Sign;
    fc.posAdapt_sign = posAdapt_sign;
    fc.constForceMaxDis = maxDis;
    fc.constForceMaxAng = maxAng;
    fc.grindingToolR = r;

    FORCESENSOR_DATA &target = fc.constForceValue;
    if (status == 0) {
        // Mirror the target by the last estimated surface angle.
        if ((thetaF >= 0 && thetaF < 30) || (thetaF > 150 && thetaF <= 180)) target.fx = -target.fx;
        if (thetaF > 70 && thetaF < 120) target.fy = -target.fy;
    }
    xyBindingforce = sqrt(target.fx * target.fx + target.fy * target.fy);
    memset(ft_cur_pos, 0, sizeof ft_cur_pos);
    memset(ft_cur_vel, 0, sizeof ft_cur_vel);

    if (status == 0) {
        memset(kxmcSignalFilterHistory(7), 0, sizeof(filter));
        // The goal belongs to the motion thread, which may be instantiating
        // its idle state right now: it moves the goal onto the command in
        // its next cycle, before it fetches the next motion.
        jmcRequestGoalUpdate(0);
        fc.dxSum = fc.dySum = fc.dzSum = 0.0;
        fc.daSum = fc.dbSum = fc.dcSum = 0.0;
        fc.forceadjustsign = 0;
    }
    adjinitflag = 1.0;
    if (status == 1) {
        __atomic_thread_fence(__ATOMIC_RELEASE);
        __atomic_store_n(&fc.constForceFlag, (uint8_t)1, __ATOMIC_RELEASE);
    }
    return 0;
}
