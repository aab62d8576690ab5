// Geometric Jacobian of the six-axis arm: the general DH form and the closed
// forms of the arm families whose joints 2, 3 and 4 are parallel.

#include "forcectl/forcesensor/kxmcjacobian.h"

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmcmatrixkit.h"

namespace {

void linkTransform(double alpha, double a, double d, double theta, double T[4][4])
{
    const double ct = cos(theta), st = sin(theta), ca = cos(alpha), sa = sin(alpha);
    const double m[4][4] = {{ct, -st * ca, st * sa, a * ct},
                            {st, ct * ca, -ct * sa, a * st},
                            {0.0, sa, ca, d},
                            {0.0, 0.0, 0.0, 1.0}};
    memcpy(T, m, sizeof m);
}

// Nominal lengths (m) of one family; d1 shifts every origin along the base
// z axis and does not enter.
struct FamilyLengths {
    double a2, a3, d4, d5, d6;
};

// The Jacobian of the family geometry expanded by hand. With x1 = (c1, s1, 0)
// the radial, y1 = (0, 0, 1) the vertical and z1 = (s1, -c1, 0) the axis of
// joints 2..4, the flange origin relative to frame 1 is rx x1 + ry y1 + rz z1;
// column i is z_(i-1) x (p - o_(i-1)) over z_(i-1).
void familyJacobian(const FamilyLengths &L, const double *q, dmat J)
{
    const double s1 = sin(q[0]), c1 = cos(q[0]);
    const double s2 = sin(q[1]), c2 = cos(q[1]);
    const double s23 = sin(q[1] + q[2]), c23 = cos(q[1] + q[2]);
    const double s234 = sin(q[1] + q[2] + q[3]), c234 = cos(q[1] + q[2] + q[3]);
    const double s5 = sin(q[4]), c5 = cos(q[4]);

    // Flange origin seen from the origins of frames 3, 2 and 1.
    const double rx3 = L.d5 * s234 - L.d6 * s5 * c234;
    const double ry3 = -L.d5 * c234 - L.d6 * s5 * s234;
    const double rx2 = L.a3 * c23 + rx3, ry2 = L.a3 * s23 + ry3;
    const double rx1 = L.a2 * c2 + rx2, ry1 = L.a2 * s2 + ry2;
    const double rz = L.d4 + L.d6 * c5;

    double **m = J.el;
    // Joint 1 about the base z axis.
    m[0][0] = -(rx1 * s1 - rz * c1);
    m[1][0] = rx1 * c1 + rz * s1;
    m[2][0] = 0.0;
    m[3][0] = 0.0;
    m[4][0] = 0.0;
    m[5][0] = 1.0;
    // Joints 2, 3, 4 about z1: z1 x (rx x1 + ry y1) = rx y1 - ry x1.
    const double ry[3] = {ry1, ry2, ry3}, rx[3] = {rx1, rx2, rx3};
    for (int c = 1; c <= 3; ++c) {
        m[0][c] = -ry[c - 1] * c1;
        m[1][c] = -ry[c - 1] * s1;
        m[2][c] = rx[c - 1];
        m[3][c] = s1;
        m[4][c] = -c1;
        m[5][c] = 0.0;
    }
    // Joint 5 about z4 = s234 x1 - c234 y1; the flange origin is d6 z5 away.
    m[0][4] = L.d6 * (-c234 * c5 * c1 - s5 * s1);
    m[1][4] = L.d6 * (-c234 * c5 * s1 + s5 * c1);
    m[2][4] = -L.d6 * s234 * c5;
    m[3][4] = s234 * c1;
    m[4][4] = s234 * s1;
    m[5][4] = -c234;
    // Joint 6 about z5 = -s5 c234 x1 - s5 s234 y1 + c5 z1, through the flange.
    m[0][5] = 0.0;
    m[1][5] = 0.0;
    m[2][5] = 0.0;
    m[3][5] = -s5 * c234 * c1 + c5 * s1;
    m[4][5] = -s5 * c234 * s1 - c5 * c1;
    m[5][5] = -s5 * s234;
}

}  // namespace

int Jacobian_com(const double *alpha, const double *a, const double *d, const double *q, double J[6][6])
{
    double T1[4][4], T2[4][4], T3[4][4], T4[4][4], T5[4][4], T6[4][4];
    linkTransform(alpha[0], a[0], d[0], q[0], T1);
    linkTransform(alpha[1], a[1], d[1], q[1], T2);
    linkTransform(alpha[2], a[2], d[2], q[2], T3);
    linkTransform(alpha[3], a[3], d[3], q[3], T4);
    linkTransform(alpha[4], a[4], d[4], q[4], T5);
    linkTransform(alpha[5], a[5], d[5], q[5], T6);

    // Flange pose seen from frame k, k = 5 down to 0.
    double T6k[6][4][4];
    memcpy(T6k[5], T6, sizeof T6);
    MatrixMul(T5, T6k[5], T6k[4]);
    MatrixMul(T4, T6k[4], T6k[3]);
    MatrixMul(T3, T6k[3], T6k[2]);
    MatrixMul(T2, T6k[2], T6k[1]);
    MatrixMul(T1, T6k[1], T6k[0]);

    // Joint k+1 in flange coordinates: its axis is z of frame k.
    double J_temp[6][6];
    for (int k = 0; k < 6; ++k) {
        const double(*T)[4] = T6k[k];
        const double n[3] = {T[0][0], T[1][0], T[2][0]};
        const double o[3] = {T[0][1], T[1][1], T[2][1]};
        const double ap[3] = {T[0][2], T[1][2], T[2][2]};
        const double p[3] = {T[0][3], T[1][3], T[2][3]};
        double pn[3], po[3], pa[3];
        crossProduct(p, n, pn);
        crossProduct(p, o, po);
        crossProduct(p, ap, pa);
        const double col[6] = {pn[2], po[2], pa[2], n[2], o[2], ap[2]};
        memcpy(J_temp[k], col, sizeof col);
    }
    double JJ_TR[6][6];
    transposeMatrix(J_temp, JJ_TR);

    // Both halves of every column turned into base coordinates.
    double TT[6][6] = {};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            TT[r][c] = T6k[0][r][c];
            TT[r + 3][c + 3] = T6k[0][r][c];
        }
    }
    MatrixMul6(TT, JJ_TR, J);
    return 0;
}

int kx3_jacob(const double *joint_pos, dmat kx_J)
{
    familyJacobian({-0.28, -0.24, 0.102, 0.102, 0.1}, joint_pos, kx_J);
    return 0;
}

int kx5_jacob(const double *joint_pos, dmat kx_J)
{
    familyJacobian({-0.425, -0.395, 0.13, 0.102, 0.1}, joint_pos, kx_J);
    return 0;
}

int kx10_jacob(const double *joint_pos, dmat kx_J)
{
    familyJacobian({-0.7, -0.586, 0.195, 0.114, 0.106}, joint_pos, kx_J);
    return 0;
}

int kx16_jacob(const double *joint_pos, dmat kx_J)
{
    familyJacobian({-0.52, -0.4, 0.195, 0.114, 0.106}, joint_pos, kx_J);
    return 0;
}
