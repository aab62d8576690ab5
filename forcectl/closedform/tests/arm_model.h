#ifndef FORCECTL_CLOSEDFORM_TESTS_ARM_MODEL_H
#define FORCECTL_CLOSEDFORM_TESTS_ARM_MODEL_H

// Independent numeric evaluations of the reference arm, from its printed
// link data: the kinetic-energy mass matrix, the Christoffel Coriolis matrix
// (derivatives of M by forward-mode dual numbers, exact to rounding) and the
// gravity vector of the per-link centres; and the same arm set up for the
// recursive Newton-Euler evaluator of the dynamics tests. SI units, radians.

#include <math.h>
#include <string.h>

#include "forcectl/dynamics/tests/rnea_oracle.h"

namespace armmodel {

const double kAlpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
const double kA[6] = {0, -0.425, -0.395, 0, 0, 0};
// M and C take d2 = a2 and d3 = a3; the nominal row has 0 there.
const double kDModel[6] = {0.152, -0.425, -0.395, 0.102, 0.102, 0.100};
const double kDNominal[6] = {0.152, 0, 0, 0.102, 0.102, 0.100};
const double kMass[6] = {4.64, 10.08, 2.71, 1.56, 1.56, 0.36};
// mm, link frames; M and C put every link's centre at that of link 1.
const double kCentre[6][3] = {{-0.19, -18.28, 2.26}, {212.47, 0, 121.2},   {122.62, 0.17, 12.59},
                              {0.05, -2.33, 14.68},  {-0.05, 2.33, 14.68}, {0.93, 0.81, -20.05}};
// kg*mm^2 as stored: xx, xy, xz, yy, yz, zz (products, the tensor has their negatives).
const double kInertia[6][6] = {{9383.91, -58.83, -33.05, 7742.2, 222.87, 9324.49},
                               {20604.96, 280.19, 2.62, 438994.3, -2.68, 435456},
                               {3575.41, 95.7, 224.85, 71482.85, 3.43, 71119.15},
                               {1625.95, -2.85, -3.47, 1580.2, 61.31, 1255.26},
                               {1625.95, -2.85, 3.47, 1580.2, -61.31, 1255.26},
                               {230.09, 0.13, 0.98, 230.49, 0.85, 359.3}};
const double kG = 9.8;

// A value with its derivative along one direction.
struct Dual {
    double v, d;
    Dual(double x = 0, double dx = 0) : v(x), d(dx) {}
};
inline Dual operator+(Dual a, Dual b) { return Dual(a.v + b.v, a.d + b.d); }
inline Dual operator-(Dual a, Dual b) { return Dual(a.v - b.v, a.d - b.d); }
inline Dual operator*(Dual a, Dual b) { return Dual(a.v * b.v, a.d * b.v + a.v * b.d); }
inline Dual Sin(Dual a) { return Dual(sin(a.v), cos(a.v) * a.d); }
inline Dual Cos(Dual a) { return Dual(cos(a.v), -sin(a.v) * a.d); }
inline double Sin(double a) { return sin(a); }
inline double Cos(double a) { return cos(a); }

template <class T>
struct Chain {
    T R[7][3][3], o[7][3];  // frames 0..6 in base coordinates
};

template <class T>
Chain<T> Kinematics(const T *q, const double *d)
{
    Chain<T> f;
    for (int r = 0; r < 3; ++r) {
        f.o[0][r] = T(0);
        for (int c = 0; c < 3; ++c) f.R[0][r][c] = T(r == c ? 1.0 : 0.0);
    }
    for (int k = 0; k < 6; ++k) {
        const T ct = Cos(q[k]), st = Sin(q[k]);
        const double ca = fabs(kAlpha[k]) > 1 ? 0.0 : 1.0, sa = kAlpha[k] > 1 ? 1.0 : (kAlpha[k] < -1 ? -1.0 : 0.0);
        const T A[3][3] = {{ct, st * T(-ca), st * T(sa)}, {st, ct * T(ca), ct * T(-sa)}, {T(0), T(sa), T(ca)}};
        const T p[3] = {ct * T(kA[k]), st * T(kA[k]), T(d[k])};
        for (int r = 0; r < 3; ++r) {
            f.o[k + 1][r] = f.o[k][r];
            for (int c = 0; c < 3; ++c) {
                T s(0);
                for (int i = 0; i < 3; ++i) s = s + f.R[k][r][i] * A[i][c];
                f.R[k + 1][r][c] = s;
                f.o[k + 1][r] = f.o[k + 1][r] + f.R[k][r][c] * p[c];
            }
        }
    }
    return f;
}

template <class T>
void Cross(const T *a, const T *b, T *o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// Full symmetric M of the kinetic energy (shared centre, tensors about the
// frame origins).
template <class T>
void Mass(const T *q, T M[6][6])
{
    const Chain<T> f = Kinematics(q, kDModel);
    for (int j = 0; j < 6; ++j)
        for (int k = 0; k < 6; ++k) M[j][k] = T(0);
    for (int i = 0; i < 6; ++i) {
        const double m = kMass[i];
        double h[3], J[3][3];
        for (int n = 0; n < 3; ++n) h[n] = m * kCentre[0][n] * 1e-3;
        const double *s = kInertia[i];
        const double Jv[3][3] = {{s[0], -s[1], -s[2]}, {-s[1], s[3], -s[4]}, {-s[2], -s[4], s[5]}};
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) J[r][c] = Jv[r][c] * 1e-6;
        T v[6][3], w[6][3];  // per unit speed of joint j, in frame i + 1
        for (int j = 0; j <= i; ++j) {
            const T z[3] = {f.R[j][0][2], f.R[j][1][2], f.R[j][2][2]};
            T dp[3], vb[3];
            for (int n = 0; n < 3; ++n) dp[n] = f.o[i + 1][n] - f.o[j][n];
            Cross(z, dp, vb);
            for (int n = 0; n < 3; ++n) {
                v[j][n] = T(0), w[j][n] = T(0);
                for (int r = 0; r < 3; ++r) {
                    v[j][n] = v[j][n] + f.R[i + 1][r][n] * vb[r];
                    w[j][n] = w[j][n] + f.R[i + 1][r][n] * z[r];
                }
            }
        }
        for (int j = 0; j <= i; ++j)
            for (int k = 0; k <= i; ++k) {
                T a[3], b[3], e(0);
                Cross(v[j], w[k], a);
                Cross(v[k], w[j], b);
                for (int n = 0; n < 3; ++n) {
                    e = e + T(m) * v[j][n] * v[k][n] + T(h[n]) * (a[n] + b[n]);
                    for (int c = 0; c < 3; ++c) e = e + w[j][n] * T(J[n][c]) * w[k][c];
                }
                M[j][k] = M[j][k] + e;
            }
    }
}

// C[k][j] = sum_i Gamma(i, j, k) dq_i from the exact derivatives of M.
inline void Coriolis(const double *q, const double *dq, double C[6][6])
{
    double dM[6][6][6];  // dM[l] = dM / dq_l
    for (int l = 0; l < 6; ++l) {
        Dual qd[6], Md[6][6];
        for (int i = 0; i < 6; ++i) qd[i] = Dual(q[i], i == l ? 1.0 : 0.0);
        Mass(qd, Md);
        for (int r = 0; r < 6; ++r)
            for (int c = 0; c < 6; ++c) dM[l][r][c] = Md[r][c].d;
    }
    for (int k = 0; k < 6; ++k)
        for (int j = 0; j < 6; ++j) {
            double s = 0;
            for (int i = 0; i < 6; ++i) s += 0.5 * (dM[i][k][j] + dM[j][k][i] - dM[k][i][j]) * dq[i];
            C[k][j] = s;
        }
}

// Gravity torques of the per-link centres: G_j = sum_i m_i g . dp_i/dq_j.
inline void Gravity(const double *q, double G[6])
{
    const Chain<double> f = Kinematics(q, kDNominal);
    for (int j = 0; j < 6; ++j) G[j] = 0;
    for (int i = 0; i < 6; ++i) {
        double p[3];
        for (int n = 0; n < 3; ++n) {
            p[n] = f.o[i + 1][n];
            for (int c = 0; c < 3; ++c) p[n] += f.R[i + 1][n][c] * kCentre[i][c] * 1e-3;
        }
        for (int j = 0; j <= i; ++j) {
            const double z[3] = {f.R[j][0][2], f.R[j][1][2], f.R[j][2][2]};
            const double dp[3] = {p[0] - f.o[j][0], p[1] - f.o[j][1], p[2] - f.o[j][2]};
            double t[3];
            Cross(z, dp, t);
            G[j] += kMass[i] * -kG * t[2];
        }
    }
}

// The arm for the Newton-Euler evaluator. sharedCentre: the M and C model
// (d2 = a2, d3 = a3, one centre, the tensors moved from the frame origin to
// that centre by the parallel-axis rule, since the evaluator takes them
// about the centre); otherwise the gravity model (nominal row, own centres).
inline OracleArm NewtonEulerArm(bool sharedCentre)
{
    OracleArm arm;
    memset(&arm, 0, sizeof arm);
    for (int k = 0; k < 6; ++k) {
        arm.d[k] = sharedCentre ? kDModel[k] : kDNominal[k];
        arm.a[k] = kA[k];
        arm.alpha[k] = kAlpha[k];
        arm.mass[k] = kMass[k];
        const double *c = sharedCentre ? kCentre[0] : kCentre[k];
        for (int n = 0; n < 3; ++n) arm.centre[k][n] = c[n] * 1e-3;
        const double *s = kInertia[k];
        double six[6] = {s[0] * 1e-6, -s[1] * 1e-6, -s[2] * 1e-6, s[3] * 1e-6, -s[4] * 1e-6, s[5] * 1e-6};
        if (sharedCentre) {
            const double *r = arm.centre[k], m = kMass[k], rr = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
            six[0] -= m * (rr - r[0] * r[0]), six[3] -= m * (rr - r[1] * r[1]), six[5] -= m * (rr - r[2] * r[2]);
            six[1] += m * r[0] * r[1], six[2] += m * r[0] * r[2], six[4] += m * r[1] * r[2];
        }
        memcpy(arm.inertia[k], six, sizeof six);
    }
    return arm;
}

}  // namespace armmodel

#endif
