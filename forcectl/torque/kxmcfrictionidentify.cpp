// Online friction identification: the sampler of the torque cycle, the
// switch, and the fit of both tables with its check against the reference.

#include "forcectl/torque/kxmcfrictionidentify.h"
#include "forcectl/torque/kxmcfrictionidentify_testhooks.h"

#include <math.h>
#include <string.h>
#include <time.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal_types.h"
#include "forcectl/forcesensor/kxmcfitcurve.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcfriction.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "torquecomp_types.h"

namespace {

constexpr int kSlowRows = 20;  // per direction
constexpr int kFastRows = 30;
constexpr double kSlowEnd = 18;       // degrees per second
constexpr double kFastEnd = 126.1;    // degrees per second
constexpr double kDegToRad = 0.017453292519943;
constexpr double kMotorToJoint = 100;  // fixed joint-side / motor-side factor

// Sampler state of the current run.
int j_vel, j_velN, j_vel_high, j_velN_high;
int slowFlag;
uint8_t velFlag;

void resetStep()
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    s.count = 0;
    velFlag = 0;
    s.sumJointVel = 0;
    s.sumJointToruqe = 0;
}

// Files the average of the held samples at row base + *index and moves the
// index on, to at most last.
void storeStep(double *vel, double *torque, int base, int *index, int last)
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    velFlag = 1;
    for (int i = 0; i < s.count; i++) {
        s.sumJointVel += s.tempJointVel[i];
        s.sumJointToruqe += s.tempJointTorque[i];
    }
    vel[base + *index] = s.sumJointVel / s.count;
    torque[base + *index] = s.sumJointToruqe / s.count;
    if (*index < last) ++*index;
    s.sumJointVel = 0;
    s.sumJointToruqe = 0;
}

// One cycle of a phase: keep a steady sample inside the row's window, file
// the step once enough are held, reset outside the window.
void sampleStep(double v, double d, bool inWindow, int enough, double *vel, double *torque, int base,
                int *index, int last)
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    if (!inWindow) {
        resetStep();
        return;
    }
    if (s.count < enough && velFlag == 0) {
        s.tempJointVel[s.count] = (float)v;
        s.tempJointTorque[s.count] = (float)d;
        s.count++;
    } else {
        storeStep(vel, torque, base, index, last);
    }
}

double nowMicroseconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e6 + t.tv_nsec * 1e-3;
}

// The built-in curve of joint j (0..5) as ten single-precision values.
void referenceSet(int j, float *meo)
{
    const int code = mcb.robotType;
    double coef[10];
    if (j >= 3) frictionModuleCoefficients(14, 0, coef);
    else if (code >= 1 && code <= 100) frictionModuleCoefficients(17, 0, coef);
    else frictionModuleCoefficients(25, 1, coef);
    for (int k = 0; k < 10; k++) meo[k] = (float)coef[k];
}

// |trunc(reference)| <= 2 |trunc(identified)|; a non-finite value fails.
bool pairPasses(double reference, double identified)
{
    return fabs(trunc(reference)) <= 2 * fabs(trunc(identified));
}

// fc, fs and sita are torques (or torque per velocity); qs and yita are not.
bool isTorqueCoefficient(int k) { return k % 5 == 0 || k % 5 == 1 || k % 5 == 4; }

const double kTestVelocities[20] = {-90,  -75.6, -61.2, -46.8, -32.4, -18,  -14.4, -10.8, -7.2, -3.6,
                                    3.6,  7.2,   10.8,  14.4,  18,    32.4, 46.8,  61.2,  75.6, 90};

}  // namespace

int kxmcSingleJointFrictionOnlineOnOff(uint8_t joint_num, uint16_t flag)
{
    if (joint_num < 1 || joint_num > 6) return -1;
    singleJointIdentify.jointNum = joint_num - 1;
    singleJointIdentify.jointFrictionOnlineFlag = flag;
    return 0;
}

void kxmcSingleJointFrictionSaveData(const JNTS *torqueGravity)
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    const int j = s.jointNum;
    if (j > 5) return;
    float rated[6];
    kxmcJointDefaultTorque(rated);
    const double theory = torqueGravity->v[j] / kMotorToJoint;
    const double actual = SharedLoad(how.currentFeedback[j]) * 0.001 * rated[j];
    const double d = actual - theory;
    const double v = mpb.jCvel.v[j] * 1000;
    const double a = fabs(mpb.jCaccRaw.v[j] * 1000 * 1000);
    const double speed = fabs(v);

    if (speed >= kSlowEnd && slowFlag == 0) {
        slowFlag = 1;
        resetStep();
    }
    if (mpb.state == TGEN_SERVICE && speed > 0.01 && speed < kSlowEnd && slowFlag == 0) {
        if (a >= 0.000001) {
            s.count = 0;
            velFlag = 0;
            return;
        }
        int *index = v > 0 ? &j_vel : &j_velN;
        const int k = *index;
        const bool inWindow = k * 0.9 - 0.1 < speed && speed < (k + 1) * 0.9 + 0.1;
        sampleStep(v, d, inWindow, 10, s.slowJointVel, s.slowJointTorque, v > 0 ? 0 : kSlowRows, index,
                   kSlowRows - 1);
        return;
    }
    if (mpb.state != TGEN_SERVICE || speed < kSlowEnd || speed >= kFastEnd || slowFlag != 1 || a >= 0.1) {
        s.count = 0;
        velFlag = 0;
        return;
    }
    int *index = v > 0 ? &j_vel_high : &j_velN_high;
    const int k = *index;
    const bool inWindow = k * 3.6 + 17.9 < speed && speed < (k + 1) * 3.6 + 18.1;
    sampleStep(v, d, inWindow, 3, s.highJointVel, s.highJointTorque, v > 0 ? 0 : kFastRows, index,
               kFastRows - 1);
}

int kxmcGetJointFrictionStatus(uint16_t *status, float *realFriction, float *MeoFriction, float *ErrFriction)
{
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    if (s.jointFrictionOnlineFlag != 0) {
        for (int k = 0; k < 10; k++) realFriction[k] = MeoFriction[k] = ErrFriction[k] = 0;
        j_vel = j_velN = j_vel_high = j_velN_high = 0;
        slowFlag = 0;
        *status = 0;
        return 0;
    }
    const int j = s.jointNum;
    referenceSet(j, MeoFriction);

    // The tables stay in degrees per second: a second request fits the same
    // samples again.
    const double start = nowMicroseconds();
    const double guess[5] = {1, 1, 1, 1, 1};
    double slowVel[40], highVel[60], slow[5], high[5], resnorm;
    for (int i = 0; i < 40; i++) slowVel[i] = s.slowJointVel[i] * kDegToRad;
    fitCurve(40, guess, slowVel, s.slowJointTorque, slow, &resnorm);
    fitCurve_terminate();
    Write_Log(LOG_DEBUG, "slow fc fs qs yita sita = %lf %lf %lf %lf %lf\n", slow[0], slow[1], slow[2], slow[3],
              slow[4]);
    Write_Log(LOG_DEBUG, "slow time = %lf\n", nowMicroseconds() - start);

    Write_Log(LOG_DEBUG, "%d-------------\n", j);
    for (int i = 0; i < 60; i++) {
        highVel[i] = s.highJointVel[i] * kDegToRad;
        Write_Log(LOG_DEBUG, "singleJointIdentify.highJointVel[%d] = %lf", i, highVel[i]);
        Write_Log(LOG_DEBUG, "singleJointIdentify.highJointTorque[%d] = %lf", i, s.highJointTorque[i]);
    }
    fitCurve(60, guess, highVel, s.highJointTorque, high, &resnorm);
    fitCurve_terminate();
    Write_Log(LOG_DEBUG, "high fc fs qs yita sita = %lf %lf %lf %lf %lf\n", high[0], high[1], high[2], high[3],
              high[4]);
    Write_Log(LOG_DEBUG, "high time = %lf\n", nowMicroseconds() - start);

    bool pass = true;
    for (int k = 0; k < 10; k++) {
        realFriction[k] = (float)(k < 5 ? slow[k] : high[k - 5]);
        ErrFriction[k] = MeoFriction[k] - realFriction[k];
        const double scale = isTorqueCoefficient(k) ? kMotorToJoint : 1;
        pass = pairPasses(MeoFriction[k], realFriction[k] * scale) && pass;
    }
    // Both curves at the test velocities, in degrees per cycle; the
    // identified one is motor side, the reference joint side.
    for (double perSecond : kTestVelocities) {
        JNTS jvel;
        memset(&jvel, 0, sizeof jvel);
        jvel.v[j] = perSecond / 1000;
        double reference[6] = {0, 0, 0, 0, 0, 0};
        frictionCompensation(&jvel, reference);
        const double identified = frictionCalculate(realFriction, (float)(perSecond / 1000));
        pass = pairPasses(reference[j], identified * kMotorToJoint) && pass;
    }
    *status = pass ? 0 : 1;
    return 0;
}

float frictionCalculate(const float *param, float jointVel)
{
    const float *set = fabsf(jointVel) < (float)(kSlowEnd / 1000) ? param : param + 5;
    const double p[5] = {set[0], set[1], set[2], set[3], set[4]};
    const double w = (float)(jointVel / 180 * 3.141592653589793 * 1000);
    double torque;
    fitCurve_anonFcn1(1, p, &w, &torque);
    return (float)torque;
}

void kxmcFrictionIdentifyResetForTest(void)
{
    j_vel = j_velN = j_vel_high = j_velN_high = 0;
    slowFlag = 0;
    velFlag = 0;
}
