// Base-parameter regressors of the arm families. Each column is the joint
// torque vector of one link parameter set to 1, evaluated by a numeric
// Newton-Euler pass: link rates and accelerations outward in world
// coordinates, then the unit wrench of every parameter of a link projected
// onto the axes of the joints at and before it.

#include "forcectl/dynamics/kxmcidentifydynamicblock.h"

#include <math.h>
#include <string.h>

#include "forcectl/torque/kxmcgravityteach.h"

const KxArmLengths kxArmKx3 = {0.14, -0.28, -0.24, 0.114, -0.114, 0.102, 0.102, 0.1};
const KxArmLengths kxArmKx5 = {0.152, -0.425, -0.395, 0, 0, 0.102, 0.102, 0.1};
const KxArmLengths kxArmKx10 = {0.18, -0.7, -0.586, 0.185, -0.185, 0.195, 0.114, 0.106};
const KxArmLengths kxArmKx16 = {0.18, -0.52, -0.4, 0.185, -0.185, 0.195, 0.114, 0.106};

namespace {

constexpr int kLinks = 9;
constexpr int kMountLinks = 3;
constexpr double kGravity = 9.81;

// Twist angles as exact cosine and sine, mounting links first.
constexpr double kCosAlpha[kLinks] = {0, 0, 1, 0, 1, 1, 0, 0, 1};
constexpr double kSinAlpha[kLinks] = {1, -1, 0, 1, 0, 0, 1, -1, 0};

// Inertial parameters a column can name.
enum Param { XX, XY, XZ, YY, YZ, ZZ, MX, MY, MZ };

// The seven inertial columns of each arm link, in the order of gtau.
constexpr Param kColumns[kxBaseJoints][7] = {
    {XX, XY, XZ, YY, YZ, MX, MZ}, {XX, XY, XZ, YZ, ZZ, MX, MY}, {XX, XY, XZ, YZ, ZZ, MX, MY},
    {XX, XY, XZ, YY, YZ, MX, MZ}, {XX, XY, XZ, YY, YZ, MX, MZ}, {XX, XY, XZ, YZ, ZZ, MX, MY},
};

inline void cross(const double *a, const double *b, double *o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

inline double dot(const double *a, const double *b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Wrench (force f, moment n about the origin) of a link in its own frame
// when parameter p is 1 and all others 0; w, wd, acc are the link's rate,
// angular acceleration and origin acceleration in that frame.
void unitWrench(Param p, const double *w, const double *wd, const double *acc, double *f, double *n)
{
    f[0] = f[1] = f[2] = 0;
    if (p >= MX) {
        double h[3] = {0, 0, 0}, wh[3], t[3];
        h[p - MX] = 1;
        cross(wd, h, f);
        cross(w, h, wh);
        cross(w, wh, t);
        for (int i = 0; i < 3; i++) f[i] += t[i];
        cross(h, acc, n);
        return;
    }
    // Unit inertia tensor E with E * v for the named element.
    static const int kRow[6] = {0, 0, 0, 1, 1, 2}, kCol[6] = {0, 1, 2, 1, 2, 2};
    const int r = kRow[p], c = kCol[p];
    double Ewd[3] = {0, 0, 0}, Ew[3] = {0, 0, 0}, t[3];
    Ewd[r] = wd[c];
    Ew[r] = w[c];
    if (r != c) {
        Ewd[c] = wd[r];
        Ew[c] = w[r];
    }
    cross(w, Ew, t);
    for (int i = 0; i < 3; i++) n[i] = Ewd[i] + t[i];
}

void regressor(const KxArmLengths &arm, const double *q, const double *dq, const double *ddq,
               double Y[kxBaseJoints][kxBaseColumns])
{
    const double a[kLinks] = {0, 0, 0, 0, arm.a2, arm.a3, 0, 0, 0};
    const double d[kLinks] = {0, 0, 0, arm.d1, arm.d2, arm.d3, arm.d4, arm.d5, arm.d6};

    // Frames 0..9: rotation (row-major) and origin in world coordinates.
    double R[kLinks + 1][3][3], O[kLinks + 1][3];
    double w[3] = {0, 0, 0}, wd[3] = {0, 0, 0}, acc[3] = {0, 0, kGravity};
    double wLocal[kLinks][3], wdLocal[kLinks][3], accLocal[kLinks][3];
    memset(R[0], 0, sizeof R[0]);
    memset(O[0], 0, sizeof O[0]);
    R[0][0][0] = R[0][1][1] = R[0][2][2] = 1;
    memset(Y, 0, sizeof(double) * kxBaseJoints * kxBaseColumns);

    for (int k = 0; k < kLinks; k++) {
        const double ct = cos(q[k]), st = sin(q[k]);
        const double ca = kCosAlpha[k], sa = kSinAlpha[k];
        const double A[3][3] = {{ct, -st * ca, st * sa}, {st, ct * ca, -ct * sa}, {0, sa, ca}};
        const double p[3] = {a[k] * ct, a[k] * st, d[k]};
        const double(*P)[3] = R[k];
        double r[3], z[3] = {P[0][2], P[1][2], P[2][2]};
        for (int i = 0; i < 3; i++) {
            r[i] = P[i][0] * p[0] + P[i][1] * p[1] + P[i][2] * p[2];
            O[k + 1][i] = O[k][i] + r[i];
            for (int j = 0; j < 3; j++) R[k + 1][i][j] = P[i][0] * A[0][j] + P[i][1] * A[1][j] + P[i][2] * A[2][j];
        }
        double spin[3], t[3];
        for (int i = 0; i < 3; i++) spin[i] = dq[k] * z[i];
        cross(w, spin, t);
        for (int i = 0; i < 3; i++) {
            wd[i] += ddq[k] * z[i] + t[i];
            w[i] += spin[i];
        }
        double wr[3], wwr[3];
        cross(wd, r, t);
        cross(w, r, wr);
        cross(w, wr, wwr);
        for (int i = 0; i < 3; i++) acc[i] += t[i] + wwr[i];
        const double(*Rk)[3] = R[k + 1];
        for (int i = 0; i < 3; i++) {
            wLocal[k][i] = Rk[0][i] * w[0] + Rk[1][i] * w[1] + Rk[2][i] * w[2];
            wdLocal[k][i] = Rk[0][i] * wd[0] + Rk[1][i] * wd[1] + Rk[2][i] * wd[2];
            accLocal[k][i] = Rk[0][i] * acc[0] + Rk[1][i] * acc[1] + Rk[2][i] * acc[2];
        }
    }

    for (int link = 0; link < kxBaseJoints; link++) {
        const int k = link + kMountLinks;  // chain link index 0..8
        const double(*Rk)[3] = R[k + 1];
        for (int c = 0; c < 7; c++) {
            double fl[3], nl[3], F[3], N[3];
            unitWrench(kColumns[link][c], wLocal[k], wdLocal[k], accLocal[k], fl, nl);
            for (int i = 0; i < 3; i++) {
                F[i] = Rk[i][0] * fl[0] + Rk[i][1] * fl[1] + Rk[i][2] * fl[2];
                N[i] = Rk[i][0] * nl[0] + Rk[i][1] * nl[1] + Rk[i][2] * nl[2];
            }
            // Arm joint j turns about the z axis of chain frame j + 3.
            for (int j = 0; j <= link; j++) {
                const int f = j + kMountLinks;
                const double z[3] = {R[f][0][2], R[f][1][2], R[f][2][2]};
                double lever[3], m[3];
                for (int i = 0; i < 3; i++) lever[i] = O[k + 1][i] - O[f][i];
                cross(lever, F, m);
                for (int i = 0; i < 3; i++) m[i] += N[i];
                Y[j][9 * link + c] = dot(z, m);
            }
        }
        const double rate = dq[k];
        Y[link][9 * link + 7] = rate;
        Y[link][9 * link + 8] = rate > 0 ? 1.0 : rate < 0 ? -1.0 : 0.0;
    }
}

int regressorTorques(const KxArmLengths &arm, const double *q, const double *dq, const double *ddq, dmat result)
{
    double Y[kxBaseJoints][kxBaseColumns];
    regressor(arm, q, dq, ddq, Y);
    for (int i = 0; i < kxBaseJoints; i++) {
        double sum = 0;
        for (int c = 0; c < kxBaseColumns; c++) sum += Y[i][c] * gtau[c];
        result.el[result.lb1 + i][result.lb2] = sum;
    }
    return 0;
}

}  // namespace

void kxmcBaseRegressor(const KxArmLengths &arm, const double *q, const double *dq, const double *ddq,
                       double Y[kxBaseJoints][kxBaseColumns])
{
    regressor(arm, q, dq, ddq, Y);
}

int computeKx3_selftautest(double *q, double *dq, double *ddq, dmat result)
{
    return regressorTorques(kxArmKx3, q, dq, ddq, result);
}

int computeKx5_selftautest(double *q, double *dq, double *ddq, dmat result)
{
    return regressorTorques(kxArmKx5, q, dq, ddq, result);
}

int computeKx10_selftautest(double *q, double *dq, double *ddq, dmat result)
{
    return regressorTorques(kxArmKx10, q, dq, ddq, result);
}

int computeKx16_selftautest(double *q, double *dq, double *ddq, dmat result)
{
    return regressorTorques(kxArmKx16, q, dq, ddq, result);
}
