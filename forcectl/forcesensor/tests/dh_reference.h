#ifndef FORCECTL_FORCESENSOR_TESTS_DH_REFERENCE_H
#define FORCECTL_FORCESENSOR_TESTS_DH_REFERENCE_H

// Reference geometry for the Jacobian tests: the flange pose as a product of
// standard-DH links written here, and the Jacobian of any flange-pose
// function by central differences (linear rows from the origin, angular rows
// from the rotation differences).

#include <math.h>

#include <array>
#include <functional>
#include <random>

#include "jubomath.h"

namespace dhref {

using Mat6 = std::array<std::array<double, 6>, 6>;

// Family geometry: twists (90, 0, 0, 90, -90, 0) degrees; lengths in metres.
struct Family {
    double d1, a2, a3, d4, d5, d6;
    void tables(double *alpha, double *a, double *d) const
    {
        const double al[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
        const double aa[6] = {0, a2, a3, 0, 0, 0};
        const double dd[6] = {d1, 0, 0, d4, d5, d6};
        for (int i = 0; i < 6; ++i) {
            alpha[i] = al[i];
            a[i] = aa[i];
            d[i] = dd[i];
        }
    }
};

// The closed forms' table values, with an arbitrary d1.
const Family kKx3 = {0.14, -0.28, -0.24, 0.102, 0.102, 0.1};
const Family kKx5 = {0.152, -0.425, -0.395, 0.13, 0.102, 0.1};
const Family kKx10 = {0.18, -0.7, -0.586, 0.195, 0.114, 0.106};
const Family kKx16 = {0.18, -0.52, -0.4, 0.195, 0.114, 0.106};

// Flange pose (rotation R row by row, origin p) of joint angles q (rad).
struct Pose {
    double R[3][3];
    double p[3];
};

inline Pose flangePose(const Family &f, const double *q)
{
    double alpha[6], a[6], d[6];
    f.tables(alpha, a, d);
    double T[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    for (int i = 0; i < 6; ++i) {
        const double ct = cos(q[i]), st = sin(q[i]), ca = cos(alpha[i]), sa = sin(alpha[i]);
        const double A[4][4] = {{ct, -st * ca, st * sa, a[i] * ct},
                                {st, ct * ca, -ct * sa, a[i] * st},
                                {0, sa, ca, d[i]},
                                {0, 0, 0, 1}};
        double N[4][4];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) {
                N[r][c] = 0;
                for (int k = 0; k < 4; ++k) N[r][c] += T[r][k] * A[k][c];
            }
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) T[r][c] = N[r][c];
    }
    Pose out;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out.R[r][c] = T[r][c];
        out.p[r] = T[r][3];
    }
    return out;
}

// Jacobian of pose(q) by central differences with step h (rad): column i is
// dp/dq_i over w_i, with [w_i]x = dR/dq_i R^T.
inline Mat6 finiteDifferenceJacobian(const std::function<Pose(const double *)> &pose, const double *q,
                                     double h = 1e-6)
{
    const Pose at = pose(q);
    Mat6 J{};
    for (int i = 0; i < 6; ++i) {
        double qp[6], qm[6];
        for (int k = 0; k < 6; ++k) qp[k] = qm[k] = q[k];
        qp[i] += h;
        qm[i] -= h;
        const Pose plus = pose(qp), minus = pose(qm);
        for (int r = 0; r < 3; ++r) J[r][i] = (plus.p[r] - minus.p[r]) / (2 * h);
        double W[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) {
                W[r][c] = 0;
                for (int k = 0; k < 3; ++k) W[r][c] += (plus.R[r][k] - minus.R[r][k]) / (2 * h) * at.R[c][k];
            }
        J[3][i] = (W[2][1] - W[1][2]) / 2;
        J[4][i] = (W[0][2] - W[2][0]) / 2;
        J[5][i] = (W[1][0] - W[0][1]) / 2;
    }
    return J;
}

// Random joint angles in [-pi, pi], the same sequence in every run.
class RandomPoses {
public:
    explicit RandomPoses(unsigned seed) : gen_(seed) {}
    std::array<double, 6> next()
    {
        std::uniform_real_distribution<double> u(-M_PI, M_PI);
        std::array<double, 6> q;
        for (double &v : q) v = u(gen_);
        return q;
    }

private:
    std::mt19937 gen_;
};

// A 6x6 dmat with bounds from 0 over caller-held rows.
struct DmatRows {
    double rows[6][6] = {};
    double *el[6];
    dmat m;
    DmatRows()
    {
        for (int r = 0; r < 6; ++r) el[r] = rows[r];
        m = dmat{0, 5, 0, 5, nullptr, el};
    }
    DmatRows(const DmatRows &) = delete;
    DmatRows &operator=(const DmatRows &) = delete;
};

}  // namespace dhref

#endif
