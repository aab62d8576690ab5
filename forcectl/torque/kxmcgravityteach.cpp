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

// Computes gravity and inertia torques for hand teaching from fitted parameter sets. While the
// filter index is zero or less, a teach call loads its family's set into gtau and takes the
// present angles as reference. It then adds the sample to the history, evaluates the regressor
// once at rest and once with motion, blends both results by gain and advances the index. The
// parameters reach the regressors through this global, not as an argument, so loading has to come
// before evaluation. The history and its counters live in joint filter 0 and carry over from call
// to call.
double gtau[54];
double selftauHb_x[54];

namespace {

// Takes position, rate and acceleration, nine entries each (three for the mounting, then the six
// joints), and the matrix that receives the six torques.
typedef int (*Regressor)(double *, double *, double *, dmat);

// Base parameters, six groups of nine (one a joint). Entries 0 to 11 are
// given; the rest are fitted to the family's link data by
// scripts/gen_teach_params.py (make teach-params), which rewrites these
// tables. The x100 families hold their parameters at a hundredth of their
// value.
// clang-format off
const double kParams3[54] = {
    0, 0, 0, -0.0088187, 1.88e-16, 0.000224, 0.0072403, 0, 0,
    0.00573, 0.000194444, -0.0032415, 0.0001268016465598999, -0.007652120956855538, -0.0240148812996555, -2.100463173482399e-05, 0.00011600689119652441, -0.00019728481133807357,
    0.0035804731583327976, 0.0001360222100418385, 0.0009356537610585333, 2.3884372225166465e-05, -0.0033421621942324896, -0.013199113792494395, 3.098609202383624e-06, -2.0152616436419907e-05, 2.6723266179819154e-05,
    0.0002575842258178419, -2.1297852609418596e-05, -0.00010473743910857503, 0.0002268640521895693, 6.311505086744405e-05, 1.784041094910903e-06, 0.0021590004511755283, -1.2408355070125246e-05, 9.532347789324214e-06,
    1.288658912979078e-05, 1.0399655278752612e-05, -1.828383069539313e-05, 1.2903393732321196e-05, 7.792767723274014e-06, -5.590930360016002e-06, 0.0004035656841800228, 9.29818786151913e-06, -7.055049623833288e-07,
    3.0614312635543744e-05, 2.7560330513479257e-05, 2.2544997084354744e-06, -1.2795391894080462e-06, 2.5208169088159794e-06, 8.332899267020659e-06, 5.909337115727925e-06, 3.149113057799772e-06, -4.843227526266995e-06,
};
// Held at full value, so the function using it applies no factor of 100. The payload is added to
// the copy in gtau, never here.
const double kParams5[54] = {
    0, 0, 0, -0.748809, 0, -0.113445, 1.02083, 0, 0,
    1.1576, -0.295038, 0.580511, -0.012784885830272562, -2.4214856868059296, -4.768964466226898, 0.0059965656534073375, -0.0001214874119464445, -0.047678525892900094,
    0.14446409637649027, 0.03033948310325263, 0.13971855457666288, 0.005232094078794297, -0.916592348371136, -2.110950818902638, 0.00045422283763684596, 0.011982531102814019, 0.007636410290388406,
    -0.8268574796359527, 0.021865520935101548, -0.033365800063350354, 0.015061048366944926, -0.017670139785533084, 0.002294619709888226, 0.2125271754019532, 0.02597468474828853, -0.01562858022980767,
    0.011383766679155471, 0.0006668899636030536, -0.005096224568322691, -0.22151994671795122, 0.010806557828835342, 0.002588764598304061, 0.0557350613818993, -0.03650705831169364, 0.04457598315743385,
    0.0015775062339755397, 0.0034820005851611407, 0.01047635584323068, 0.0017119914144456821, 0.0061273536338752495, -0.0021168778820978094, -9.07149410413477e-05, -0.00011665322432501964, -0.00015274455483066965,
};
const double kParams10[54] = {
    0, 0, 0, 0.0101241, -8.79e-15, -0.00125049, 0.0270945, 0, 0,
    0.0484949, 0.00513084, -0.00333936, -0.000143464769442143, -0.08734768632020798, -0.09958099398286624, 1.1470080163292207e-05, -0.0013206918183236384, 0.0014412316537306036,
    -0.013882122480006295, -0.0002311702164248127, 0.005423520894526144, 0.0013416661983110343, -0.027161455105035988, -0.04255900417685931, 3.280605343644258e-05, -0.00016736099482171787, 0.0009414782672237411,
    -0.044262396086926906, -0.00035525049315503904, -0.0012544979811543915, 0.0003880839780281166, -0.0006460889328561178, -0.0010330142512390058, 0.002525345839608664, -0.0006401949846752841, -0.0001611593247901428,
    0.0002634265259971007, -2.2959787676713264e-05, -9.269936459610842e-05, -0.012656685827471146, 7.88608737462785e-06, -8.341447410686181e-05, 0.00046561963336667206, -0.0019363086455489308, 0.003035351289565912,
    -0.00010987837201448594, -9.87949162371618e-05, 3.9619300883286454e-05, -0.00017239303250700735, -0.00036239569672703257, 3.1646777807155246e-05, -5.578346206420309e-06, -4.707182282475477e-06, 5.500143315513095e-05,
};
const double kParams16[54] = {
    0, 0, 0, 0.0331565, 2.37e-15, -0.00455501, 0.029056, 0.130795, 0.0360545,
    0.0385911, 0.0034852, -0.0101449, -0.0005869267124808894, -0.04728633243618831, -0.07384741648258772, 9.144870732658017e-05, -0.00011110564993910765, 0.001612642263337707,
    -0.024905559860818882, -0.00028749269553779433, 0.004422583297333561, 0.000535144305084021, -0.013175069093408357, -0.02958029281477214, -8.338276950894605e-06, -0.00030339069132016995, 0.0006982289231729568,
    -0.03815455345598461, 2.5717557637001433e-05, -0.0006072127031819443, 0.00045963071101466375, -0.0015172054711296177, -2.639921767753038e-05, 0.002683151184888547, 1.4188656664871324e-05, 0.00032680185932443956,
    0.0005263479208046373, 0.00011282864053185123, 0.0002498519236432614, -0.010652049734585464, 9.481095244422925e-05, -0.0001546280404549664, 0.00032265657688343094, -0.0005248701185579677, 0.0005369011548460879,
    -0.00033075573249465723, -6.048461627448584e-05, -4.854131076405016e-05, -9.86594781809437e-05, -8.00402607689819e-05, 1.3110332361948064e-05, -2.305643848090743e-05, 2.1387934413743474e-05, -2.758587079365129e-05,
};
// clang-format on

// Payload terms of the 101..200 family: entry and constant per kg.
const struct {
    // Index into gtau counted from 0: entry 13 is 9 + 4, the fifth parameter in the group of joint
    // 2.
    int entry;
    double perKg;
} kPayloadTerms[16] = {{3, -0.326246}, {6, 0.102},     {9, 0.180625},  {11, 0.04335},
                       {13, -0.180625}, {14, -0.425},  {18, 0.156025}, {20, 0.04029},
                       {22, -0.156025}, {23, -0.395},  {27, 0.010404}, {30, 0.010404},
                       {33, 0.102},     {36, 0.01},    {39, 0.01},     {42, 0.1}};

// Rotor inertia term of the 101..200 family.
const float kRotorInertia[6] = {1615598, 1615598, 1615598, 425520, 425520, 425520};
// Multiplies kRotorInertia joint by joint; the zero leaves joint 5 without a rotor term.
const float kRotorGain[6] = {0.1f, 0.1f, 0.3f, 0.2f, 0.0f, 0.2f};
// Pi / 180 rounded to single precision; it departs from M_PI / 180 at the tenth decimal, so
// swapping the two changes the results slightly.
const double kDegToRadSingle = 0.01745329238474369;

// Starts from the constant table on each load, so payload terms do not add up over repeated loads.
// With 2 kg, entry 3 of kParams5 becomes -0.748809 - 2 * 0.326246 = -1.401301.
void loadParameters(const double *table, double payloadMass)
{
    memcpy(gtau, table, sizeof gtau);
    // The x100 families pass 0.0 and skip this, since the terms belong to the full-value table.
    if (payloadMass != 0.0) {
        for (const auto &t : kPayloadTerms) gtau[t.entry] += payloadMass * t.perKg;
    }
    // Comes after the payload terms so that the copy holds them too.
    memcpy(selftauHb_x, gtau, sizeof selftauHb_x);
}

// Six torques of the regressor into out, on fixed storage.
void evaluate(Regressor regressor, double *q, double *dq, double *ddq, double *out)
{
    double storage[6] = {0, 0, 0, 0, 0, 0};
    double *rows[6];
    // Each row pointer is one double further on, which makes the result a column of six and lets
    // storage be copied out as six consecutive torques.
    for (int r = 0; r < 6; r++) rows[r] = storage + r;
    regressor(q, dq, ddq, dmat{0, 5, 0, 0, storage, rows});
    memcpy(out, storage, sizeof storage);
}

// Steps 2 to 6: the new sample in the history, filtered relative to the
// first angles; q gets the mounting angles and the filtered absolute angles.
int pushSample(filter &f, double q2, double q3, const double *joint_pos, double *q)
{
    // Calls with index 0 to 5 fill rows 0 to 5. From then on the index arrives as 6, the oldest
    // row drops out, the others move down one and the new sample goes into row 5. The three
    // histories must shift together, because one row number is used for all of them.
    if (f.index > 5) {
        // Source and destination overlap by four rows, so this has to be memmove.
        memmove(f.j_pos[0], f.j_pos[1], 5 * sizeof f.j_pos[0]);
        memmove(f.prej_pos[0], f.prej_pos[1], 5 * sizeof f.prej_pos[0]);
        memmove(f.afterj_pos[0], f.afterj_pos[1], 5 * sizeof f.afterj_pos[0]);
        f.index = 5;
    }
    const int n = f.index < 0 ? 0 : f.index;
    // Three mounting entries come ahead of the joints, which is why joint i sits at q[i + 3].
    // Their rates stay zero in both callers.
    q[0] = 0.0;
    q[1] = q2 * M_PI / 180.0;
    q[2] = q3 * M_PI / 180.0;
    for (int i = 0; i < 6; i++) {
        // Filtering the offset from the reference makes the first sample zero: a joint resting at
        // 90 degrees enters as 0, not as a step of 1.57 rad. The reference is added back after the
        // filter.
        f.j_pos[n][i] = joint_pos[i] * M_PI / 180.0 - f.j_pos0[i];
        double r = 0.0;
        // The call passes a joint and a row but no sample, so the raw value has to be in the
        // history before it.
        buttord(i, n, &r);
        f.prej_pos[n][i] = r;
        f.afterj_pos[n][i] = f.j_pos0[i] + r;
        q[i + 3] = f.afterj_pos[n][i];
    }
    return n;
}

// Runs last in a cycle, since the index must still name the current row while the torques are
// computed. index1 stops at 502, just past the threshold of 500 that teachScaled tests, and so
// cannot overflow.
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
    // Parameters and reference are taken together at the start of a history. A different table has
    // no effect until the index is back at zero or below.
    if (f.index <= 0) {
        loadParameters(table, 0.0);
        for (int i = 0; i < 6; i++) f.j_pos0[i] = joint_pos[i] * M_PI / 180.0;
    }
    double q[9], dq[9] = {0}, ddq[9] = {0}, tauStatic[6] = {0}, tauDynamic[6] = {0};
    const int n = pushSample(f, q2, q3, joint_pos, q);
    if (robot_model == number) {
        evaluate(regressor, q, dq, ddq, tauStatic);
        // Until index1 passes 500 the rates stay zero, both evaluations agree and the inertial
        // part vanishes. The test on n keeps row n - 2 inside the history.
        if (f.index1 > 500 && n >= 2) {
            for (int i = 0; i < 6; i++) {
                // Differences over 1 ms samples: two steps span 0.002 s, and the second difference
                // is divided by 0.001 squared. Filtered angles 0.100, 0.101 and 0.103 rad give 1.5
                // rad/s and 1000 rad/s^2.
                dq[i + 3] = (f.afterj_pos[n][i] - f.afterj_pos[n - 2][i]) / 0.002;
                ddq[i + 3] = (f.afterj_pos[n][i] - 2.0 * f.afterj_pos[n - 1][i] + f.afterj_pos[n - 2][i]) / 1e-6;
            }
        }
        evaluate(regressor, q, dq, ddq, tauDynamic);
    }
    // The static run has zero rates, so dynamic minus static is the share due to motion. With kp
    // 1.43, kf 1, static 0.2 and dynamic 0.25 the result is (0.286 + 0.05) * 100 = 33.6.
    for (int i = 0; i < 6; i++)
        tau[i] = (gain.kp[i] * tauStatic[i] + gain.kf[i] * (tauDynamic[i] - tauStatic[i])) * 100.0;
    advance(f);
    return 0;
}

}  // namespace

// Model torques are computed for robot_model 1; for another number the history still advances, but
// both evaluations are skipped and stay zero.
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
        // The payload mass is read here, at the start of a history, so a later change of
        // loadWeight has no effect until the index falls below 1 again.
        loadParameters(kParams5, mpb.loadWeight);
        for (int i = 0; i < 6; i++) f.j_pos0[i] = joint_pos[i] * M_PI / 180.0;
    }
    double q[9], dq[9] = {0}, ddq[9] = {0}, tauStatic[6] = {0}, tauDynamic[6] = {0};
    // The row number is not needed, because the rates come from the commanded motion and not from
    // differences. The mounting angles in q[0] to q[2] are kept.
    pushSample(f, q2, q3, joint_pos, q);
    if (robot_model == 102) {
        for (int i = 0; i < 6; i++) q[i + 3] = joint_pos[i] * kDegToRadSingle;
        evaluate(computeKx5_selftautest, q, dq, ddq, tauStatic);
        for (int i = 0; i < 6; i++) {
            // Converts degrees per 1 ms cycle to rad/s: 0.018 becomes 18 degrees per second, or
            // 0.314 rad/s. The acceleration takes the factor 1000 twice.
            dq[i + 3] = mpb.jCvel.v[i] * 1000.0 * kDegToRadSingle;
            ddq[i + 3] = mpb.jCaccRaw.v[i] * 1e6 * kDegToRadSingle;
        }
        evaluate(computeKx5_selftautest, q, dq, ddq, tauDynamic);
    }
    // The rotor term is added outside the model check and without kp or kf, so it remains when
    // robot_model is not 102. For joint 1 at 1e-5 degrees per cycle squared it is 161559.8 * 1e-5
    // * 0.0174533 = 0.0282.
    for (int i = 0; i < 6; i++) {
        const float rotor = kRotorGain[i] * kRotorInertia[i];
        tau[i] = gain.kp[i] * tauStatic[i] + gain.kf[i] * (tauDynamic[i] - tauStatic[i]) +
                 rotor * 1e-6 * mpb.jCaccRaw.v[i] * 1e6 * kDegToRadSingle;
    }
    advance(f);
    return 0;
}
