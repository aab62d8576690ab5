// End-force drag cycle: wrench conditioning, damping choice, admittance
// integration, the displacement in the chosen frame, the set-point check and
// the new joint set-point; the singular-pose hand-over and hand-back.

#include "forcectl/forcesensor/kxmcenddragcycle.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcenddrag.h"
#include "forcectl/forcesensor/kxmcenddragwall.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcsignalfilter.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

double jCRecord[6];
double weakB[6];
uint8_t dragModelflag;
double shoulderSingularDis = 100;

namespace {

bool recorded = false;  // jCRecord taken on the first call

// The joints the set-point check solved for this cycle's target: the new
// set-point takes them rather than solving the same pose again.
bool targetSolved = false;
float solvedTarget[6];

const double kAdaptiveRate[6] = {30, 30, 30, 5, 5, 2};

bool anyNaN(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (isnan(v[i])) return true;
    return false;
}

void setAll(double *v, double value)
{
    for (int i = 0; i < 6; ++i) v[i] = value;
}

void restartIncrementFilters(void)
{
    memset(EndForceDragfilter, 0, sizeof EndForceDragfilter);
    for (int i = 0; i < 6; ++i) kxmcFiltInit(&EndForceDragfilter[i], 0);
}

bool massAndDampingSet(const EndForceDrag &d)
{
    for (int i = 0; i < 6; ++i)
        if (!(d.M[i] > 0) || !(d.B[i] > 0) || !isfinite(d.M[i]) || !isfinite(d.B[i])) return false;
    return true;
}

bool dragMayRun(void)
{
    const FORCE_CONTROL &fc = mcb.forceControl;
    return SharedLoad(mpb.state) == TGEN_IDLE && SharedLoad(mcb.mode) == 1 && !jmcJogCycleRuns() &&
           SharedLoad(fc.forceSensorAct) == 1 && SharedLoad(fc.endforcedrag.flag) == 1 &&
           SharedLoad(mcb.cmdPointError) == kxCtlCmdPointOK && SharedLoad(mcb.collisionError) == kxCtlCollisionOK &&
           SharedLoad(mcb.ioError) == kxCtlIOOK && SharedLoad(mcb.alarm) == kxCtlNoAlarm &&
           SharedLoad(mcb.interfereAlarm) != kxCtlEnterInterfereAlarm;
}

TRSF withRotation(const ROTRSF &r, const VECT &p)
{
    TRSF t = {r.n, r.o, r.a, p};
    return t;
}

TRSF rpyPose(double rz, double ry, double rx, VECT p)
{
    TRSF t;
    t.p = p;
    rpyToTrsf(&t, rz, ry, rx);
    return t;
}

TRSF product(const TRSF &a, const TRSF &b)
{
    TRSF out;
    multTrsf(&out, &a, &b);
    return out;
}

TRSF inverted(const TRSF &t)
{
    TRSF out;
    invertTrsf(&out, &t);
    return out;
}

// Conjugates the displacement D by the frame F it acts in: curpos F^-1 D F.
TRSF displaced(const TRSF &curpos, const TRSF &F, const TRSF &D)
{
    return product(product(product(curpos, inverted(F)), D), F);
}

// The wrench clamped, dead-banded and low-passed through the drag history.
void conditionWrench(double *Fc, double *Ff)
{
    const EndForceDrag &d = mcb.forceControl.endforcedrag;
    const FORCESENSOR_DATA &w = mpb.forceRCS;
    const double raw[6] = {w.fx, w.fy, w.fz, w.mx, w.my, w.mz};
    for (int i = 0; i < 6; ++i) Fc[i] = raw[i] > d.Fmax ? d.Fmax : (raw[i] < -d.Fmax ? -d.Fmax : raw[i]);

    double banded[6];
    memcpy(banded, Fc, sizeof banded);
    for (int part = 0; part < 6; part += 3) {
        const double *v = Fc + part;
        const double band = d.F[part];
        if (!(v[0] * v[0] + v[1] * v[1] + v[2] * v[2] > band * band))
            for (int i = part; i < part + 3; ++i) banded[i] = 0;
    }

    filter &h = *kxmcSignalFilterHistory(5);
    if (h.index > 5) {
        for (int r = 0; r < 5; ++r)
            for (int a = 0; a < 6; ++a) {
                h.j_pos[r][a] = h.j_pos[r + 1][a];
                h.afterj_pos[r][a] = h.afterj_pos[r + 1][a];
            }
        h.index = 5;
    }
    if (h.index < 0) h.index = 0;
    for (int a = 0; a < 6; ++a) {
        h.j_pos[h.index][a] = banded[a];
        SensorDragbuttord(a, h.index, &Ff[a]);
        h.afterj_pos[h.index][a] = Ff[a];
    }
}

// Damping from the estimated environment stiffness; none while the
// estimate is not a positive number.
void adaptiveDamping(const double *Ff, double *Ba)
{
    const EndForceDrag &d = mcb.forceControl.endforcedrag;
    double Q[3] = {0.002, 100, 10}, R[2] = {0.002, 1.0}, y[2] = {cur_vel[2], Ff[2]}, x[3];
    kxmcKalmanEnvironmenModelEvaluate(Q, R, y, x);
    const double ke = x[1];
    if (!(ke > 0) || !isfinite(ke)) return;
    for (int i = 0; i < 6; ++i) {
        const double scale = i < 3 ? 1 : (i < 5 ? 10 : 100);
        Ba[i] = 2 * sqrt(d.M[i] * ke) / scale;
    }
}

void wallDamping(const double *Ff, float *Bw)
{
    const EndForceDrag &d = mcb.forceControl.endforcedrag;
    float predicted[6];
    for (int i = 0; i < 6; ++i) {
        const double s = i < 3 ? 0.001 : M_PI / 180.0;
        predicted[i] = (float)(cur_vel[i] + 0.001 * (Ff[i] - d.B[i] * cur_vel[i] - d.K[i] * cur_pos[i] * s) / d.M[i]);
    }
    kxmcForceSensorVirtualWall(predicted, Bw);
}

bool nearSingular(const double *jC)
{
    const double j3 = fabs(jC[2]), j5 = fabs(jC[4]);
    return j3 < 20 || j3 > 160 || j5 < 20 || j5 > 160 || jC[3] > 70 || jC[3] < -250 || fabs(jC[5]) > 160 ||
           shoulderSingularDis < 0.01;
}

// Damped near a singular pose, then handed over to joint-space drag once
// the arm has slowed down.
void singularHandOver(const double *jC)
{
    if (nearSingular(jC)) {
        dragModelflag = 1;
        setAll(weakB, 5000);
    }
    if (dragModelflag == 1 && fabs(mpb.tcpvel) < 20) {
        setAll(weakB, 0);
        jmcDragSwitch(1);  // a refusal is ignored
        Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : 9");
        dragModelflag = 2;
    }
}

// Outside the comfortable region the constraint force replaces or joins the
// operator's wrench and damps motion against it; the wrist limits damp in
// either case.
void constraintSteering(const double *jC, const double *Fv, double *Ff)
{
    const double j3 = fabs(jC[2]), j5 = fabs(jC[4]);
    const bool comfortable = 30 <= j3 && j3 <= 150 && 20 <= j5 && j5 <= 160 && shoulderSingularDis >= 0.01;
    if (comfortable || dragModelflag != 0) {
        setAll(weakB, 0);
    } else {
        for (int part = 0; part < 6; part += 3) {
            const double threshold = part == 0 ? 3 : 0.5, component = part == 0 ? 1 : 0.5;
            const double extra = part == 0 ? 5000 : 100;
            const double *f = Fv + part;
            const double sum = f[0] * f[0] + f[1] * f[1] + f[2] * f[2];
            for (int i = part; i < part + 3; ++i) {
                if (sum >= threshold) Ff[i] = Fv[i];
                else if (sum > 0) Ff[i] += Fv[i];
            }
            for (int i = part; i < part + 3; ++i) {
                if (!(fabs(Fv[i]) > component)) continue;
                if (Fv[i] * cur_vel[i] < 0) weakB[i] = extra;
                else if (Fv[i] * cur_vel[i] > 0) weakB[i] = 0;
            }
        }
    }
    const double *v = mpb.jCvel.v;
    const bool wrist6 = (165 < jC[5] && jC[5] < 174 && v[5] > 0) || (-174 < jC[5] && jC[5] < -165 && v[5] < 0);
    const bool wrist4 = (70 < jC[3] && jC[3] < 84 && v[3] > 0) || (-264 < jC[3] && jC[3] < -250 && v[3] < 0);
    if (wrist6 || wrist4)
        for (int i = 0; i < 6; ++i) weakB[i] = i < 3 ? 5000 : 150;
}

// Back from joint-space drag once the joints are clear of the singular
// neighbourhoods and the operator moves the arm.
void singularHandBack(void)
{
    const double *jC = mpb.jC.v;
    if (dragModelflag == 2 && fabs(jC[2]) >= 20 && fabs(jC[4]) >= 20 && fabs(jC[5]) <= 160 &&
        shoulderSingularDis >= 0.01 && -250 <= jC[3] && jC[3] <= 70 && fabs(mpb.tcpvel) > 50) {
        dragModelflag = 0;
        jmcDragSwitch(0);
        Write_Log(LOG_INFO, "kxCtlTCPSpeedOver After to DragMode mcb.collisionPauseFlag = : 7");
    }
}

// The joints of the goal pose; false when it has no solution.
bool solveGoal(const TRSF &goal, float solved[6])
{
    if (targetSolved) {
        memcpy(solved, solvedTarget, sizeof solvedTarget);
        return true;
    }
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &goal, &mpb.rpyRef);
    const ROBCARTPOS pos = {(float)goal.p.x, (float)goal.p.y, (float)goal.p.z, (float)rx, (float)ry, (float)rz, -1};
    ROBPOS joints;
    memset(&joints, 0, sizeof joints);
    const int r = jmcGetInverseKinematicNoLine(0, pos, &joints);
    if (r == -1 || r == -2) return false;
    const float found[6] = {joints.j1, joints.j2, joints.j3, joints.j4, joints.j5, joints.j6};
    memcpy(solved, found, sizeof found);
    return true;
}

void applyGoal(const TRSF &goal)
{
    float solved[6];
    if (!solveGoal(goal, solved)) return;  // the set-point stays for this cycle
    for (int i = 0; i < 6; ++i) mpb.jC.v[i] = solved[i];
    unsigned long config = 0;
    newFwdKinematics(&mpb.tC, &config, mpb.jC.v);
    jmcUpdateJointCartGoalPos();
}

void activeDrag(void)
{
    EndForceDrag &d = mcb.forceControl.endforcedrag;
    mcb.forceSensorDragFlagLast = d.flag;
    ROBCARTPOS c;
    memset(&c, 0, sizeof c);
    jointTrsfToToolCartTCF_RT(0, jCRecord, &c);
    const TRSF start = rpyPose(c.c, c.b, c.a, VECT{c.x, c.y, c.z});
    const double pose[6] = {c.x, c.y, c.z, c.a, c.b, c.c};
    if (anyNaN(pose, 6)) {
        Write_Log(LOG_ERR, "curPos %f %f %f %f %f %f", pose[0], pose[1], pose[2], pose[3], pose[4], pose[5]);
        Write_Log(LOG_ERR, "jCRecord %f %f %f %f %f %f", jCRecord[0], jCRecord[1], jCRecord[2], jCRecord[3],
                  jCRecord[4], jCRecord[5]);
    }
    TRSF goal;
    const int r = kxmcEndForceDragToCart(start, &goal);
    const double p[3] = {goal.p.x, goal.p.y, goal.p.z};
    if (anyNaN(p, 3)) Write_Log(LOG_ERR, "goalPos %f %f %f", p[0], p[1], p[2]);
    if (r <= -1 && r >= -6) {
        d.flag = 0;
        mcb.motionAlarm = (KX_MOTION_ALARM)(kxCtlJ1SpeedOver + (-r - 1));
    } else if (r == -7) {
        d.flag = 0;
        mcb.motionAlarm = kxCtlStrangPosAlarm;
    } else if (r == 0) {
        applyGoal(goal);
    }
}

void idleDrag(void)
{
    const int n = mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6;
    for (int i = 0; i < n; ++i) jCRecord[i] = mpb.jC.v[i];
    kxmcEndForceDragParamReset();
    restartIncrementFilters();
    // A new drag starts from a quiet wrench history, not the last drag's.
    memset(kxmcSignalFilterHistory(5), 0, sizeof(filter));
    kxmcJointInterferenceRelease();
}

}  // namespace

int kxmcEndForceDragToCart(TRSF curpos, TRSF *cpoint)
{
    EndForceDrag &d = mcb.forceControl.endforcedrag;
    filter &history = *kxmcSignalFilterHistory(5);
    targetSolved = false;
    // Without inertia or damping the admittance has no meaning (the shipped
    // settings hold zeros until the setter is called): the pose is held.
    if (SharedLoad(mcb.forceControl.forceSensorAct) != 1 || SharedLoad(d.flag) != 1 || !massAndDampingSet(d)) {
        *cpoint = curpos;
        ++history.index;
        return 0;
    }
    const double *jC = mpb.jC.v;
    double Fc[6], Ff[6];
    conditionWrench(Fc, Ff);

    double Ba[6] = {0, 0, 0, 0, 0, 0};
    if (d.adaptive_sign == 1) adaptiveDamping(Ff, Ba);
    float Bw[6] = {0, 0, 0, 0, 0, 0};
    if (d.interfere_drag_sign == 1) wallDamping(Ff, Bw);
    double Fv[6] = {0, 0, 0, 0, 0, 0};
    kxmcConstraintsAdmittance(Fv, 0);
    if (d.singularityConstraintsFlag == 1) singularHandOver(jC);
    else constraintSteering(jC, Fv, Ff);

    double Be[6], step[6];
    for (int i = 0; i < 6; ++i) {
        const double deltaF = Ff[i] - lastF[i];
        lastF[i] = Ff[i];
        double Bx = 0, b;
        if (d.adaptive_sign == 1) {
            Bx = 0.25 * fabs(Fc[i]) + kAdaptiveRate[i] * fabs(deltaF) / 0.01;
            b = d.B[i] + Bx + Ba[i];
        } else {
            b = d.B[i] + weakB[i];
        }
        // A force jump holds its damping for four cycles; after a reset the
        // held value is 0 for the first step.
        if (Bx > (i < 3 ? 10000 : 50)) {
            Bmember[i] = b;
            Bnum[i] = 3;
        }
        if (Bnum[i] >= 0) {
            b = Bmember[i];
            Bnum[i] -= 1;
        }
        if (d.interfere_drag_sign == 1) b += Bw[i];
        Be[i] = b;
        kxmcAdmittanceControl(i, d.M, Be, d.K, Ff, 0.001, cur_pos, cur_vel, step);
        step[i] *= i < 3 ? 1000.0 : 180.0 / M_PI;
        kxmcFiltProcessData(&EndForceDragfilter[i], step[i], &step[i], 0);
    }

    // The increment is taken in the displacement's own moving frame.
    const VECT zero = {0, 0, 0};
    const TRSF R = rpyPose(cur_pos[5], cur_pos[4], cur_pos[3], zero);
    const ROTRSF rot = {R.n, R.o, R.a};
    const VECT delta = {step[0], step[1], step[2]};
    VECT turned;
    multRotrsfVect(&turned, &rot, &delta);
    const TRSF turnedBy = product(R, rpyPose(step[5], step[4], step[3], zero));
    double rz, ry, rx;
    trsfToRpy(&rz, &ry, &rx, &turnedBy);
    cur_pos[0] += turned.x;
    cur_pos[1] += turned.y;
    cur_pos[2] += turned.z;
    cur_pos[3] = rx, cur_pos[4] = ry, cur_pos[5] = rz;
    const TRSF D = rpyPose(cur_pos[5], cur_pos[4], cur_pos[3], VECT{cur_pos[0], cur_pos[1], cur_pos[2]});

    TRSF target;
    const int frame = SharedLoad(mcb.forceControl.forceSensorRcs);
    if (frame == 0) {
        target = displaced(curpos, mpb.TOOL, D);
    } else if (frame == 1) {
        // About the start flange origin along the base axes, the tool carried along.
        const ROTRSF last = {t06Last.n, t06Last.o, t06Last.a}, tool = {mpb.TOOL.n, mpb.TOOL.o, mpb.TOOL.a};
        ROTRSF qr;
        multRotrsf(&qr, &last, &tool);
        VECT qp;
        multRotrsfVect(&qp, &last, &mpb.TOOL.p);
        target = displaced(curpos, withRotation(qr, qp), D);
    } else {
        target = product(curpos, D);
    }

    const int r = kxmcCheckDragTarget(target, solvedTarget);
    if (r < 0) {
        *cpoint = curpos;
        restartIncrementFilters();
        return r;
    }
    targetSolved = true;
    *cpoint = target;
    ++history.index;
    return 0;
}

int kxmcForceSensorDragProcess(void)
{
    if (!recorded) {
        for (int i = 0; i < 6; ++i) jCRecord[i] = mpb.jC.v[i];
        recorded = true;
    }
    if (dragMayRun()) activeDrag();
    else idleDrag();
    shoulderSingularDis = kxmcShoulderSingularDistance(&mpb.tC);
    singularHandBack();
    return 0;
}
