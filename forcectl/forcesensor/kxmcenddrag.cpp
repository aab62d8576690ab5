// End-force drag building blocks: settings, per-drag state, admittance
// step, set-point check and environment estimator.

#include "forcectl/forcesensor/kxmcenddrag.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcadmittance.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "forcectl/forcesensor/kxmcmatrixkit.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Provides the pieces a drag cycle is assembled from, with state kept in globals between calls.
// The setter checks and stores the tuning in the shared control block, and the target check reads
// its speed limit back from there. The admittance step turns a force into a velocity and an
// increment but does not integrate the displacement. The estimator feeds its own last state and
// covariance into the next step, so its result depends on all calls before it; the drag reset
// leaves both alone.
BUTTERWORTHFILTER EndForceDragfilter[6];
double cur_pos[6];
double cur_vel[6];
double lastF[6];
double Bmember[6];
double Bnum[6];
// In the model's equations x[1] multiplies x[0] as a stiffness and x[2] is the force. The first
// step therefore starts from a stiffness of 500, a displacement of 0.002 and no force.
double xn_pre[3] = {0.002, 500, 0};
double p_pre[3][3] = {{0.01, 0, 0}, {0, 100, 0}, {0, 0, 10}};

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kSection[] = "FORCE_SENSOR";

// Bounds for axes x, y, z, rx, ry, rz. An inertia of 2 on x becomes 5, and 12 on rx becomes 10.
const double kInertiaMin[6] = {5, 5, 5, 0.1, 0.1, 0.1};
const double kInertiaMax[6] = {30, 30, 30, 10, 10, 10};

// A fixed default seed keeps runs repeatable; tests reseed it.
const uint32_t kNoiseSeed = 0x2545F491u;
// Must not become 0: the shifts and xors would then yield 0 for ever.
uint32_t noiseState = kNoiseSeed;

// The value is narrowed to float, so the stored entry can differ in the last digits from the
// double in use.
void persist(const char *key, double value) { ConfigWriteEntry(kUserConfig, kSection, key, (float)value); }

void persistAxes(const char *const keys[6], const double *values)
{
    for (int i = 0; i < 6; ++i) persist(keys[i], values[i]);
}

int allFinite(const double *v, int n)
{
    for (int i = 0; i < n; ++i)
        if (!isfinite(v[i])) return 0;
    return 1;
}

int allPositive(const double *v, int n)
{
    // Written as a negated comparison so that NaN is refused too: NaN > 0 is false.
    for (int i = 0; i < n; ++i)
        if (!(v[i] > 0)) return 0;
    return 1;
}

double sign(double v) { return v > 0 ? 1.0 : (v < 0 ? -1.0 : 0.0); }

// The drag-model's first row, shared by the state and measurement Jacobians.
void modelRow(const double *x, double m, double row[3])
{
    // Partial derivatives of (-x[2] - x[1] x[0]) / m by x[0], x[1] and x[2]. With x = {0.002, 500,
    // 0} and m = 200000 they are -0.0025, -1e-8 and -5e-6.
    row[0] = (float)(-x[1] / m);
    row[1] = (float)(-x[0] / m);
    row[2] = (float)(-1.0 / m);
}

// sqrt det(Jb N Jb^T) with N = I - Ja+ Ja, the projector onto joint
// motions that Ja (rows rowsA..rowsA+2) does not see.
double dexterity(double J[6][6], int rowsA, int rowsB)
{
    double A[3][3], Ainv[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // A = Ja Ja^T, the 3x3 matrix whose inverse gives the pseudo-inverse Ja+ = Ja^T A^-1.
            A[r][c] = 0;
            for (int k = 0; k < 6; ++k) A[r][c] += J[rowsA + r][k] * J[rowsA + c][k];
        }
    memset(Ainv, 0, sizeof Ainv);
    inverseMatrix3(A, Ainv);
    double N[6][6];
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 6; ++c) {
            double pinvJa = 0;  // (Ja^T A^-1 Ja)(r, c)
            for (int i = 0; i < 3; ++i)
                for (int k = 0; k < 3; ++k) pinvJa += J[rowsA + i][r] * Ainv[i][k] * J[rowsA + k][c];
            N[r][c] = (r == c ? 1.0 : 0.0) - pinvJa;
        }
    double C[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // N is symmetric and equal to its own square, so Jb N Jb^T already equals (Jb N)(Jb
            // N)^T and one factor N is enough.
            C[r][c] = 0;
            for (int i = 0; i < 6; ++i)
                for (int k = 0; k < 6; ++k) C[r][c] += J[rowsB + r][i] * N[i][k] * J[rowsB + c][k];
        }
    double det = 0;
    det3(C, &det);
    return sqrt(det);
}

}  // namespace

double kxmcShoulderSingularDistance(const TRSF *t06)
{
    // Offset of the wrist centre from the flange along the approach axis (m)
    // and the squared radius of the shoulder singularity (m^2), per family.
    const int type = mcb.robotType;
    double d = 0.1, r2 = 0.010404;
    if (type >= 201 && type <= 400) {
        d = 0.106;
        r2 = 0.025281;
    } else if ((type >= 401 && type <= 500) || (type >= 1001 && type <= 1100)) {
        d = 0.12;
        r2 = 0.027556;
    }
    // The wrist centre is p - d a, with p converted from mm to m. Only its x and y count, and the
    // sign of ex vanishes in the square. In the default family, a = (0, 0, -1) and p.x = 200, p.y
    // = 0 give 0.2^2 - 0.010404 = 0.029596.
    const double ex = t06->a.y * d - t06->p.y * 0.001;
    const double ey = t06->p.x * 0.001 - t06->a.x * d;
    return ex * ex + ey * ey - r2;
}

int kxmcInitEndForceDragParam(void)
{
    memset(EndForceDragfilter, 0, sizeof EndForceDragfilter);
    // Has to follow the memset, which would otherwise wipe the design just set.
    for (int i = 0; i < 6; ++i) kxmcFiltInit(&EndForceDragfilter[i], 0);
    mcb.forceControl.forceandtorquedrag.status = 0;
    return 0;
}

int kxmcEndForceDragstartstop(int status, int adaptive_sign, int interfere_drag_sign,
                              int singularityConstraintsFlag, double *M, double *B, double *K,
                              double *F, double Fmax, double Vmax)
{
    // A crossed or non-finite clamp, a non-finite speed limit or a
    // non-finite gain would move the arm with no hand on it.
    if (status < 0 || !allPositive(B, 6) || !allPositive(M, 6) || !allFinite(K, 6) ||
        !allFinite(F, 6) || !isfinite(Vmax) || !isfinite(Fmax) || Fmax < 0) {
        // Every check comes before the first store, so a refused call leaves the previous
        // settings, the filters and the caller's M as they were.
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    EndForceDrag &d = mcb.forceControl.endforcedrag;
    d.flag = status;
    d.adaptive_sign = adaptive_sign;
    d.singularityConstraintsFlag = singularityConstraintsFlag;

    // Each accepted call also empties the filter histories, whatever the status, so no increment
    // from an earlier drag is carried on.
    memset(EndForceDragfilter, 0, sizeof EndForceDragfilter);
    for (int i = 0; i < 6; ++i) {
        if (M[i] <= kInertiaMin[i]) M[i] = kInertiaMin[i];
        if (M[i] >= kInertiaMax[i]) M[i] = kInertiaMax[i];
    }
    for (int i = 0; i < 6; ++i) {
        d.B[i] = B[i];
        d.K[i] = K[i];
        d.F[i] = F[i];
        d.M[i] = M[i];
        kxmcFiltInit(&EndForceDragfilter[i], 0);
    }
    d.interfere_drag_sign = interfere_drag_sign;
    d.Fmax = Fmax;
    d.Vmax = Vmax;

    static const char *const deadBand[6] = {"FORCESENSOR_ENDDRAGFX", "FORCESENSOR_ENDDRAGFY",
                                            "FORCESENSOR_ENDDRAGFZ", "FORCESENSOR_ENDDRAGMX",
                                            "FORCESENSOR_ENDDRAGMY", "FORCESENSOR_ENDDRAGMZ"};
    static const char *const inertia[6] = {"FORCESENSOR_INERTIA_X",  "FORCESENSOR_INERTIA_Y",
                                           "FORCESENSOR_INERTIA_Z",  "FORCESENSOR_INERTIA_MX",
                                           "FORCESENSOR_INERTIA_MY", "FORCESENSOR_INERTIA_MZ"};
    static const char *const damp[6] = {"FORCESENSOR_DAMP_X",  "FORCESENSOR_DAMP_Y",
                                        "FORCESENSOR_DAMP_Z",  "FORCESENSOR_DAMP_MX",
                                        "FORCESENSOR_DAMP_MY", "FORCESENSOR_DAMP_MZ"};
    static const char *const stiffness[6] = {"FORCESENSOR_STIFFNESS_X",  "FORCESENSOR_STIFFNESS_Y",
                                             "FORCESENSOR_STIFFNESS_Z",  "FORCESENSOR_STIFFNESS_MX",
                                             "FORCESENSOR_STIFFNESS_MY", "FORCESENSOR_STIFFNESS_MZ"};
    // Written from the stored settings, so the file receives the inertias after clamping, not the
    // values first passed in.
    persistAxes(deadBand, d.F);
    persistAxes(inertia, d.M);
    persistAxes(damp, d.B);
    persistAxes(stiffness, d.K);
    persist("FORCESENSOR_ADAPTIVE_SIGN", d.adaptive_sign);
    persist("FORCESENSOR_INTERFERE_SIGN", d.interfere_drag_sign);
    persist("SINGULARITYCONSTRAINTSFLAG", d.singularityConstraintsFlag);
    persist("FORCESENSOR_ENDDRAGFMAX", d.Fmax);
    persist("FORCESENSOR_ENDDRAGVMAX", d.Vmax);
    return 0;
}

int kxmcEndForceDragParamReset(void)
{
    // The displacement filters are not touched here; start-up and the settings call re-initialise
    // them.
    memset(cur_pos, 0, sizeof cur_pos);
    memset(cur_vel, 0, sizeof cur_vel);
    memset(lastF, 0, sizeof lastF);
    memset(Bmember, 0, sizeof Bmember);
    memset(Bnum, 0, sizeof Bnum);
    DragToCartFlag = 0;
    return 0;
}

// The parameters cur_pos and cur_vel hide the globals of the same names, so the step works on
// whichever arrays the caller passes.
int kxmcAdmittanceControl(int i, double *m, double *b, double *k, double *realF, double delta_t,
                          double *cur_pos, double *cur_vel, double *delt_pos)
{
    // Brings the displacement from mm or degrees to m or rad for the spring term. The increment
    // written below stays in m or rad, so it needs the opposite conversion before it is added to
    // cur_pos.
    const double s = i < 3 ? 0.001 : M_PI / 180.0;
    // The damping acts on the new velocity: v = v0 + dt (F - b v - k x) / m
    // solved for v. This agrees with the plain step to first order, and no
    // damping, however heavy near a wall, makes the velocity swing.
    const double drive = realF[i] - k[i] * cur_pos[i] * s;
    // With m = 5, b = 20, no spring, the axis at rest and 10 N over 0.001 s, v = 0.01 / 5.02,
    // about 0.00199 m/s. The divisor stays above 0 as long as m > 0 and b >= 0.
    double v = (m[i] * cur_vel[i] + drive * delta_t) / (m[i] + b[i] * delta_t);
    if (i < 3) {
        if (fabs(v) > 0.2) {
            v = sign(v) * 0.2;
            // The reduction applies only once the cap is hit: b = 20000 gives 0.2 * 0.5^2 = 0.05
            // m/s, while a slower v passes unchanged.
            if (b[i] > 10000) v *= (10000 / b[i]) * (10000 / b[i]);
        }
    } else if (fabs(v) > 0.349) {
        v = sign(v) * 0.349;
        // The same rule with the rotational threshold: b = 100 gives 0.349 * 0.25, about 0.087
        // rad/s.
        if (b[i] > 50) v *= (50 / b[i]) * (50 / b[i]);
    }
    // The limited speed is what gets stored, so the next step starts from it and no excess builds
    // up behind the cap.
    cur_vel[i] = v;
    delt_pos[i] = v * delta_t;
    return 0;
}

int kxmcIsOverJntvel(TRSF afterpos)
{
    float unused[6];
    return kxmcCheckDragTarget(afterpos, unused);
}

int kxmcCheckDragTarget(const TRSF &afterpos, float solved[6])
{
    double rz, ry, rx;
    trsfToRpyRt(&rz, &ry, &rx, &afterpos, &mpb.rpyRef);
    ROBCARTPOS pos = {(float)afterpos.p.x, (float)afterpos.p.y, (float)afterpos.p.z,
                      (float)rx, (float)ry, (float)rz, -1};
    ROBPOS joints;
    memset(&joints, 0, sizeof joints);
    // The inverse solution comes first; without one there are no joints to compare and the pose is
    // refused.
    if (jmcGetInverseKinematicNoLine(0, pos, &joints) < 0) return -7;

    const double S = kxmcShoulderSingularDistance(&mpb.tC);
    const double *jC = mpb.jC.v;
    // Judged on the commanded joints and flange pose, not on the candidate: joint 3 near 0 or
    // beyond 160 degrees, joint 5 near 0 or 180, or the wrist centre near the first joint's axis.
    // While the arm stands in such a zone every candidate is refused.
    if (fabs(jC[2]) <= 5 || fabs(jC[2]) >= 160 || fabs(jC[4]) <= 5 || fabs(jC[4]) >= 175 || S <= 0.001)
        return -7;

    const float next[6] = {joints.j1, joints.j2, joints.j3, joints.j4, joints.j5, joints.j6};
    const double Vmax = mcb.forceControl.endforcedrag.Vmax;
    for (int i = 0; i < 6; ++i) {
        const double dv = fabs(jC[i] - next[i]);
        // One cycle lasts 1 ms, so the joint step times 1000 is a speed in degrees per second. A
        // step of 0.2 is 200 and fails a Vmax of 180; a Vmax of 0 refuses even a pose that moves
        // nothing.
        if (dv * 1000 >= Vmax) {
            Write_Log(LOG_INFO, "dv[%d] = :%lf\t-- max=%lf\n", i, dv, Vmax);
            // ~i equals -(i + 1), so the joints give -1 to -6 and stay distinct from -7.
            return ~i;
        }
    }
    // solved is written only here, so after a refusal it holds what the caller had in it.
    memcpy(solved, next, sizeof next);
    return 0;
}

void kxmcEndDragNoiseSeed(uint32_t seed) { noiseState = seed ? seed : kNoiseSeed; }

double kxmcEndDragNoiseNext(void)
{
    // xorshift32: enough for a noise term, and the same in every run.
    noiseState ^= noiseState << 13;
    noiseState ^= noiseState >> 17;
    noiseState ^= noiseState << 5;
    // The state runs from 1 to 2^32 - 1, so the quotient lies in (0, 1] and the sample just above
    // -1 up to exactly 1.
    return (double)noiseState / 4294967295.0 * 2.0 - 1.0;
}

int kxmcKalmanEnvironmenModelEvaluate(double *Q, double *R, double *y, double *x_eval)
{
    const double m = 200000;
    const double dt = 0.001;
    double w[3], e[2];
    // Five samples are drawn per call in a fixed order, so the same seed and inputs repeat the
    // same estimates. Q must not be negative, and R must be above 0 because it also divides below.
    for (int j = 0; j < 3; ++j) w[j] = sqrt(Q[j]) * kxmcEndDragNoiseNext();
    for (int j = 0; j < 2; ++j) e[j] = sqrt(R[j]) * kxmcEndDragNoiseNext();

    const double *x = xn_pre;
    double xp[3];
    // Euler step of the model. Without noise the starting state gives 0.002 - 0.001 * 1 / 200000,
    // a change of -5e-9. Stiffness and force have no dynamics of their own and move by noise
    // alone.
    xp[0] = x[0] + dt * (float)((-x[2] - x[1] * x[0] + w[0]) / m);
    xp[1] = x[1] + dt * w[1];
    xp[2] = x[2] + dt * w[2];

    // Jacobians at the prior state: A and H share their first row, H's
    // second row picks x3; G = diag(1/m, 1, 1).
    double row[3];
    modelRow(x, m, row);
    const double g[3] = {1.0 / m, 1.0, 1.0};
    double AP[3][3], PHt[3][2];
    for (int c = 0; c < 3; ++c) {
        AP[0][c] = row[0] * p_pre[0][c] + row[1] * p_pre[1][c] + row[2] * p_pre[2][c];
        // The last two rows of A are zero because x[1] and x[2] have no dynamics, so only the
        // first row of A P is computed.
        AP[1][c] = AP[2][c] = 0;
    }
    for (int r = 0; r < 3; ++r) {
        PHt[r][0] = p_pre[r][0] * row[0] + p_pre[r][1] * row[1] + p_pre[r][2] * row[2];
        PHt[r][1] = p_pre[r][2];
    }
    double Pp[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            const double noise = r == c ? g[r] * Q[r] * g[r] : 0.0;
            const double gainTerm = PHt[r][0] * PHt[c][0] / R[0] + PHt[r][1] * PHt[c][1] / R[1];
            // Euler step of the continuous Riccati equation, P' = A P + P A^T + G Q G^T - P H^T
            // R^-1 H P. AP[c][r] supplies the transposed term, which relies on P being symmetric.
            Pp[r][c] = p_pre[r][c] + dt * (AP[r][c] + AP[c][r] + noise - gainTerm);
        }

    // Update with the measurement Jacobian at the predicted state.
    double hrow[3];
    modelRow(xp, m, hrow);
    double PpHt[3][2];
    for (int r = 0; r < 3; ++r) {
        PpHt[r][0] = Pp[r][0] * hrow[0] + Pp[r][1] * hrow[1] + Pp[r][2] * hrow[2];
        PpHt[r][1] = Pp[r][2];
    }
    double Sm[2][2], Sinv[2][2];
    // Innovation covariance H P H^T + R. The second row of H is (0, 0, 1), so its products reduce
    // to the third row of PpHt.
    Sm[0][0] = hrow[0] * PpHt[0][0] + hrow[1] * PpHt[1][0] + hrow[2] * PpHt[2][0] + R[0];
    Sm[0][1] = hrow[0] * PpHt[0][1] + hrow[1] * PpHt[1][1] + hrow[2] * PpHt[2][1];
    Sm[1][0] = PpHt[2][0];
    Sm[1][1] = PpHt[2][1] + R[1];
    memset(Sinv, 0, sizeof Sinv);
    inverseMatrix2(Sm, Sinv);
    double Kg[3][2];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 2; ++c) Kg[r][c] = PpHt[r][0] * Sinv[0][c] + PpHt[r][1] * Sinv[1][c];

    // The predicted velocity and force carry sampled measurement noise, so the innovation is not
    // zero even when y matches the model exactly.
    const double h[2] = {(float)((-xp[2] - xp[1] * xp[0]) / m) + e[0], xp[2] + e[1]};
    const double innov[2] = {y[0] - h[0], y[1] - h[1]};
    double xn[3];
    for (int r = 0; r < 3; ++r) xn[r] = xp[r] + Kg[r][0] * innov[0] + Kg[r][1] * innov[1];

    double Pn[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            double v = Pp[r][c];
            for (int k = 0; k < 3; ++k) {
                // Entry (r, k) of K H; the loop forms (I - K H) P from the predicted covariance.
                const double kh = Kg[r][0] * hrow[k] + Kg[r][1] * (k == 2 ? 1.0 : 0.0);
                v -= kh * Pp[k][c];
            }
            Pn[r][c] = v;
        }

    // The caller gets the estimate before the limits below, which shape only the state kept for
    // the next step. A stiffness of 0.4 is reported as 0.4 but carried on as 0, as is a negative
    // one.
    for (int r = 0; r < 3; ++r) x_eval[r] = xn[r];
    memcpy(p_pre, Pn, sizeof p_pre);
    if (fabs(xn[0]) > 0.5) xn[0] = sign(xn[0]) * 0.5;
    if (xn[1] < 0.5) xn[1] = 0;
    memcpy(xn_pre, xn, sizeof xn_pre);
    return 0;
}

int det3(double m[3][3], double *determinant)
{
    *determinant = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                   m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                   m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return 0;
}

// The first row index names the block held still, the second the block whose remaining freedom is
// measured.
double kxmcInputJJOutROT(double J[6][6]) { return dexterity(J, 0, 3); }
double kxmcInputJJOutTrans(double J[6][6]) { return dexterity(J, 3, 0); }
