// Gravity-test teaching: the identified model of each arm family evaluated
// on a filtered joint-angle history, static and with motion, blended by the
// per-joint gains kp (gravity part) and kf (inertial part).

#include "forcectl/torque/kxmcgravityteach.h"

#include <math.h>
#include <string.h>

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/torque/kxmcdynfilter.h"
#include "forcectl/torque/kxmctorqueservices.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

double gtau[54];
double selftauHb_x[54];

namespace {

typedef int (*Regressor)(double *, double *, double *, dmat);

// Base parameters, six groups of nine (one a joint). Only the first twelve
// entries of each family are known yet; the rest stay zero until the
// identified sets are entered. The x100 families hold their parameters at a
// hundredth of their value.
// clang-format off
const double kParams3[54]  = {0, 0, 0, -0.0088187, 1.88e-16, 0.000224, 0.0072403, 0, 0, 0.00573, 0.000194444, -0.0032415};
const double kParams5[54]  = {0, 0, 0, -0.748809, 0, -0.113445, 1.02083, 0, 0, 1.1576, -0.295038, 0.580511};
const double kParams10[54] = {0, 0, 0, 0.0101241, -8.79e-15, -0.00125049, 0.0270945, 0, 0, 0.0484949, 0.00513084, -0.00333936};
const double kParams16[54] = {0, 0, 0, 0.0331565, 2.37e-15, -0.00455501, 0.029056, 0.130795, 0.0360545, 0.0385911, 0.0034852, -0.0101449};
// clang-format on

// Payload terms of the 101..200 family: entry and constant per kg.
const struct {
    int entry;
    double perKg;
} kPayloadTerms[16] = {{3, -0.326246}, {6, 0.102},     {9, 0.180625},  {11, 0.04335},
                       {13, -0.180625}, {14, -0.425},  {18, 0.156025}, {20, 0.04029},
                       {22, -0.156025}, {23, -0.395},  {27, 0.010404}, {30, 0.010404},
                       {33, 0.102},     {36, 0.01},    {39, 0.01},     {42, 0.1}};

// Rotor inertia term of the 101..200 family.
const float kRotorInertia[6] = {1615598, 1615598, 1615598, 425520, 425520, 425520};
const float kRotorGain[6] = {0.1f, 0.1f, 0.3f, 0.2f, 0.0f, 0.2f};
const double kDegToRadSingle = 0.01745329238474369;

void loadParameters(const double *table, double payloadMass)
{
    memcpy(gtau, table, sizeof gtau);
    if (payloadMass != 0.0) {
        for (const auto &t : kPayloadTerms) gtau[t.entry] += payloadMass * t.perKg;
    }
    memcpy(selftauHb_x, gtau, sizeof selftauHb_x);
}

// Six torques of the regressor into out, on fixed storage.
void evaluate(Regressor regressor, double *q, double *dq, double *ddq, double *out)
{
    double storage[6] = {0, 0, 0, 0, 0, 0};
    double *rows[6];
    for (int r = 0; r < 6; r++) rows[r] = storage + r;
    regressor(q, dq, ddq, dmat{0, 5, 0, 0, storage, rows});
    memcpy(out, storage, sizeof storage);
}

// Steps 2 to 6: the new sample in the history, filtered relative to the
// first angles; q gets the mounting angles and the filtered absolute angles.
int pushSample(filter &f, double q2, double q3, const double *joint_pos, double *q)
{
    if (f.index > 5) {
        memmove(f.j_pos[0], f.j_pos[1], 5 * sizeof f.j_pos[0]);
        memmove(f.prej_pos[0], f.prej_pos[1], 5 * sizeof f.prej_pos[0]);
        memmove(f.afterj_pos[0], f.afterj_pos[1], 5 * sizeof f.afterj_pos[0]);
        f.index = 5;
    }
    const int n = f.index < 0 ? 0 : f.index;
    q[0] = 0.0;
    q[1] = q2 * M_PI / 180.0;
    q[2] = q3 * M_PI / 180.0;
    for (int i = 0; i < 6; i++) {
        f.j_pos[n][i] = joint_pos[i] * M_PI / 180.0 - f.j_pos0[i];
        double r = 0.0;
        buttord(i, n, &r);
        f.prej_pos[n][i] = r;
        f.afterj_pos[n][i] = f.j_pos0[i] + r;
        q[i + 3] = f.afterj_pos[n][i];
    }
    return n;
}

void advance(filter &f)
{
    f.index += 1;
    if (f.index1 <= 501) f.index1 += 1;
}

// The x100 families.
int teachScaled(const double *table, Regressor regressor, int number, double q2, double q3, const Gain &gain,
                double *joint_pos, double *tau, int robot_model)
{
    filter &f = *kxmcJointFilter(0);
    if (f.index <= 0) {
        loadParameters(table, 0.0);
        for (int i = 0; i < 6; i++) f.j_pos0[i] = joint_pos[i] * M_PI / 180.0;
    }
    double q[9], dq[9] = {0}, ddq[9] = {0}, tauStatic[6] = {0}, tauDynamic[6] = {0};
    const int n = pushSample(f, q2, q3, joint_pos, q);
    if (robot_model == number) {
        evaluate(regressor, q, dq, ddq, tauStatic);
        if (f.index1 > 500 && n >= 2) {
            for (int i = 0; i < 6; i++) {
                dq[i + 3] = (f.afterj_pos[n][i] - f.afterj_pos[n - 2][i]) / 0.002;
                ddq[i + 3] = (f.afterj_pos[n][i] - 2.0 * f.afterj_pos[n - 1][i] + f.afterj_pos[n - 2][i]) / 1e-6;
            }
        }
        evaluate(regressor, q, dq, ddq, tauDynamic);
    }
    for (int i = 0; i < 6; i++)
        tau[i] = (gain.kp[i] * tauStatic[i] + gain.kf[i] * (tauDynamic[i] - tauStatic[i])) * 100.0;
    advance(f);
    return 0;
}

}  // namespace

int kxmcteachcontrol3_gravitytest(double q2, double q3, Gain gain, TRSF, double *joint_pos, double *tau,
                                  int robot_model)
{
    return teachScaled(kParams3, computeKx3_selftautest, 1, q2, q3, gain, joint_pos, tau, robot_model);
}

int kxmcteachcontrol10_gravitytest(double q2, double q3, Gain gain, TRSF, double *joint_pos, double *tau,
                                   int robot_model)
{
    return teachScaled(kParams10, computeKx10_selftautest, 201, q2, q3, gain, joint_pos, tau, robot_model);
}

int kxmcteachcontrol16_gravitytest(double q2, double q3, Gain gain, TRSF, double *joint_pos, double *tau,
                                   int robot_model)
{
    return teachScaled(kParams16, computeKx16_selftautest, 301, q2, q3, gain, joint_pos, tau, robot_model);
}

// The 101..200 family: payload terms in its parameters, the raw angles and
// the commanded rates in the model, no x100, and the rotor inertia term.
int kxmcteachcontrol5_gravitytest(double q2, double q3, Gain gain, TRSF, double *joint_pos, double *tau,
                                  int robot_model)
{
    filter &f = *kxmcJointFilter(0);
    if (f.index < 1) {
        loadParameters(kParams5, mpb.loadWeight);
        for (int i = 0; i < 6; i++) f.j_pos0[i] = joint_pos[i] * M_PI / 180.0;
    }
    double q[9], dq[9] = {0}, ddq[9] = {0}, tauStatic[6] = {0}, tauDynamic[6] = {0};
    pushSample(f, q2, q3, joint_pos, q);
    if (robot_model == 102) {
        for (int i = 0; i < 6; i++) q[i + 3] = joint_pos[i] * kDegToRadSingle;
        evaluate(computeKx5_selftautest, q, dq, ddq, tauStatic);
        for (int i = 0; i < 6; i++) {
            dq[i + 3] = mpb.jCvel.v[i] * 1000.0 * kDegToRadSingle;
            ddq[i + 3] = mpb.jCaccRaw.v[i] * 1e6 * kDegToRadSingle;
        }
        evaluate(computeKx5_selftautest, q, dq, ddq, tauDynamic);
    }
    for (int i = 0; i < 6; i++) {
        const float rotor = kRotorGain[i] * kRotorInertia[i];
        tau[i] = gain.kp[i] * tauStatic[i] + gain.kf[i] * (tauDynamic[i] - tauStatic[i]) +
                 rotor * 1e-6 * mpb.jCaccRaw.v[i] * 1e6 * kDegToRadSingle;
    }
    advance(f);
    return 0;
}
