// Payload identification from an excitation motion. The samples run
// through the identification's filter record: angles relative to the first
// sample are low-pass filtered, the middle one of the last three filtered
// samples gives position, velocity and acceleration by central differences,
// and the wrist rows of the base regressor of the 101..200 arm enter the
// normal equations. The identified parameters are a hundredth of SI values
// (the result formulas assume that scale).

#include "forcectl/torque/kxmcexciteloadidentify.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/torque/kxmcdynfilter.h"

Store store;
double selftauHb_x0[54];

namespace {

const int kParams = kxExciteParams;
const int kWristRows = 3;
// First regressor column of link 4 (joint 4) in the 54-column base order,
// and its place in the 48-parameter order.
const int kWristColumn = 27;
const int kWristParam = 21;
const double kRowWeight[kWristRows] = {0.8151, 0.8407, 1.0};

// The unloaded arm, 48-parameter order: link 1 to 3 unused here; then links
// 4, 5, 6 with XX, XY, XZ, YY (link 6: YZ), YZ (link 6: ZZ), MX, MZ (link 6:
// MY), viscous, Coulomb.
const double kReference[48] = {
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    2.1e-05, 1.2e-06, -8.0e-07, 1.9e-05, 6.0e-07, 3.1e-05, 0.00183825144894316, 0.0121, 0.0187,
    1.7e-05, -9.0e-07, 5.0e-07, 1.6e-05, -4.0e-07, 2.4e-05, 4.71452717280863e-05, 0.0108, 0.0162,
    3.2e-06, 2.0e-07, -3.0e-07, 1.0e-07, 4.1e-06, 2.05075166264046e-05, -0.000140041683356046, 0.0065, 0.0094,
};

// Excitation coefficients: entry 0 unused, then per joint a1, b1, ..., a5,
// b5 and the offset q0 (rad).
const double kFourier[67] = {
    0,
    0.659117, 0.211265, -0.888235, 0.417053, -0.227611, 0.781222, 0.261866, -0.376524, -0.882555, -0.468362,
    0.0184362,
    0.312, -0.241, 0.185, 0.402, -0.276, 0.118, 0.097, -0.151, 0.204, 0.063, 0.1,
    -0.415, 0.288, 0.216, -0.173, 0.331, 0.095, -0.142, 0.187, 0.058, -0.226, 0.05,
    0.526, -0.318, -0.247, 0.433, 0.189, -0.355, 0.274, 0.162, -0.138, 0.301, -0.2,
    -0.487, 0.362, 0.295, 0.214, -0.336, -0.183, 0.158, 0.247, 0.212, -0.171, 0.3,
    0.604, 0.227, -0.371, -0.458, 0.262, 0.319, -0.205, 0.176, 0.144, -0.233, 0.0,
};

dmat *const kMatrices[7] = {&store.left_sum, &store.left, &store.right, &store.right_sum,
                            &store.joint, &store.Hb, &store.Hb_tr};
const int kMatrixRows[7] = {kParams, kParams, kParams, kParams, kWristRows, kWristRows, kParams};
const int kMatrixCols[7] = {kParams, kParams, 1, 1, 1, kParams, kWristRows};

void releaseMatrix(dmat *m)
{
    free(m->mat_sto);
    free(m->el);
    memset(m, 0, sizeof *m);
}

bool allocateMatrix(dmat *m, int rows, int cols)
{
    m->lb1 = 0;
    m->ub1 = rows - 1;
    m->lb2 = 0;
    m->ub2 = cols - 1;
    m->mat_sto = (double *)calloc((size_t)rows * cols, sizeof(double));
    m->el = (double **)malloc((size_t)rows * sizeof(double *));
    if (m->mat_sto == nullptr || m->el == nullptr) return false;
    for (int r = 0; r < rows; r++) m->el[r] = m->mat_sto + (size_t)r * cols;
    return true;
}

void releaseStorage(void)
{
    for (dmat *m : kMatrices) releaseMatrix(m);
    store.index = 0;
}

bool armed(void) { return store.left_sum.el != nullptr; }

}  // namespace

int kxmcdynstoreresert(void)
{
    // A second arming before the solve drops the storage still held; the
    // filter histories are the program's filter reset's to clear.
    releaseStorage();
    for (int i = 0; i < 7; i++) {
        if (!allocateMatrix(kMatrices[i], kMatrixRows[i], kMatrixCols[i])) {
            releaseStorage();
            solveX.flag = 0;
            return -1;
        }
    }
    store.index = 0;
    kxmcselectvalue(1);
    solveX.flag = 1;
    solveX.flag1 = 1;
    return 0;
}

int Store_free(void)
{
    kxmcdynfiltresert();
    releaseStorage();
    return 0;
}

int kxmcloadidentifymain(double *tau, double *joint_pos, double T)
{
    if (solveX.flag == 0 || !armed()) return 0;
    filter &f = *kxmcJointFilter(1);
    if (f.index < 1) {
        for (int j = 0; j < 6; j++) {
            f.j_pos0[j] = joint_pos[j] * M_PI / 180.0;
            f.tau0[j] = tau[j];
        }
    }
    if (f.index > 5) {
        double(*const rows[6])[6] = {f.j_pos, f.prej_pos, f.afterj_pos, f.tau, f.pre_tau, f.after_tau};
        for (double(*h)[6] : rows) memmove(h[0], h[1], 5 * sizeof h[0]);
        f.index = 5;
    }
    const int n = f.index < 0 ? 0 : f.index;
    for (int j = 0; j < 6; j++) {
        f.j_pos[n][j] = joint_pos[j] * M_PI / 180.0 - f.j_pos0[j];
        f.tau[n][j] = tau[j];
    }
    for (int j = 0; j < 6; j++) {
        double y = 0.0;
        filter_data(j, n, &y);
        f.prej_pos[n][j] = y;
        f.afterj_pos[n][j] = f.j_pos0[j] + y;
    }
    if (n > 1) jmcComIdentifySum(n - 1);
    // T x 1000 samples after the first: the solve.
    if (f.index1 > T * 1000.0 - 1) {
        jmcComIdentifyInv(solveX.X);
        Store_free();
        solveX.flag = 0;
    }
    f.index = n + 1;
    f.index1++;
    return 0;
}

int jmcComIdentifySum(int index)
{
    if (!armed() || index < 1 || index > 4) return 0;
    const filter &f = *kxmcJointFilter(1);
    const double(*p)[6] = f.afterj_pos;
    double q[6], dq[6], ddq[6];
    for (int j = 0; j < 6; j++) {
        q[j] = p[index][j];
        dq[j] = (p[index + 1][j] - p[index - 1][j]) / 0.002;
        ddq[j] = (p[index + 1][j] + p[index - 1][j] - 2 * p[index][j]) / 0.000001;
    }
    for (int r = 0; r < kWristRows; r++) store.joint.el[r][0] = f.tau[index - 1][3 + r];
    solve_Hb5(q, dq, ddq, store.Hb);
    for (int r = 0; r < kWristRows; r++)
        for (int c = 0; c < kParams; c++) store.Hb_tr.el[c][r] = store.Hb.el[r][c];
    matmul(store.Hb_tr, store.Hb, store.left);
    matmul(store.Hb_tr, store.joint, store.right);
    matSum(store.left_sum, store.left, store.left_sum);
    matSum(store.right_sum, store.right, store.right_sum);
    store.index++;
    return 0;
}

int jmcComIdentifyInv(double *X)
{
    if (!armed()) return -1;
    if (matinvert(store.left_sum) != 0) {
        Write_Log(LOG_ERR, "loadIdentify: normal equations singular after %d samples, parameters kept",
                  store.index);
        return -1;
    }
    matmul(store.left_sum, store.right_sum, store.right_sum);
    for (int i = 0; i < kParams; i++) X[i] = store.right_sum.el[i][0];
    return 0;
}

int solve_Hb5(double *q, double *dq, double *ddq, dmat Hb)
{
    // The mounting joints of the chain at rest in the floor position.
    double q9[9] = {}, dq9[9] = {}, ddq9[9] = {};
    memcpy(q9 + 3, q, 6 * sizeof *q);
    memcpy(dq9 + 3, dq, 6 * sizeof *dq);
    memcpy(ddq9 + 3, ddq, 6 * sizeof *ddq);
    double Y[kxBaseJoints][kxBaseColumns];
    kxmcBaseRegressor(kxArmKx5, q9, dq9, ddq9, Y);
    for (int r = 0; r < kWristRows; r++)
        for (int c = 0; c < kParams; c++)
            Hb.el[Hb.lb1 + r][Hb.lb2 + c] = kRowWeight[r] * Y[3 + r][kWristColumn + c];
    return 0;
}

int kxmcgetloadidentifyresult(Gain gain, double *m, VECT *r)
{
    double theta[48] = {};
    memcpy(theta + kWristParam, solveX.X, kParams * sizeof *theta);
    const double *x0 = selftauHb_x0;
    const double mp = (gain.kp[4] * theta[27] - x0[27]) / 51 * 500;
    if (mp == 0) {
        // No mass: no centre either.
        *m = 0;
        r->x = r->y = r->z = 0;
        return 0;
    }
    r->x = (theta[44] - x0[44]) / mp * 1000;
    r->y = (theta[45] - x0[45]) / mp * 1000;
    r->z = ((theta[36] - x0[36]) - mp / 10) / mp * 1000;
    *m = fabs(mp) * 100;
    return 0;
}

int kxmcselectvalue(int flag)
{
    if (flag == 1) memcpy(selftauHb_x0, kReference, sizeof kReference);
    return 0;
}

int kxmcloadidentifyvalue(int flag)
{
    // The solution holds links 4 to 6 only: it goes to their places.
    if (flag == 1) {
        memset(selftauHb_x0, 0, 48 * sizeof *selftauHb_x0);
        memcpy(selftauHb_x0 + kWristParam, solveX.X, kParams * sizeof *selftauHb_x0);
    }
    return 0;
}

int kxmcComputefourierMotion(JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj)
{
    tTraj->tNgt = 12.0;
    tTraj->tCrs = 12.0 / (limitsGoto.maxVel / 1000);
    return 0;
}

int kxmcComputefourierAccVelPos(JMC_TIMES tTraj, unsigned long numPoint, double *qPoint)
{
    const double t = numPoint * 0.008 * tTraj.tNgt / tTraj.tCrs;
    const double w = 2 * M_PI / tTraj.tNgt;
    const double shift[6] = {0, 1.0, 0.2, 0, 0, 0};
    for (int j = 0; j < 6; j++) {
        const double *c = kFourier + 1 + 11 * j;
        double q = c[10];
        for (int k = 1; k <= 5; k++) {
            const double kw = k * w;
            q += c[2 * (k - 1)] / kw * sin(kw * t) - c[2 * (k - 1) + 1] / kw * cos(kw * t);
        }
        qPoint[j] = (q - shift[j]) * 180.0 / M_PI;
    }
    return 0;
}
