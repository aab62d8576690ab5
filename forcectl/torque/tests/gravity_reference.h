#ifndef FORCECTL_TORQUE_TESTS_GRAVITY_REFERENCE_H
#define FORCECTL_TORQUE_TESTS_GRAVITY_REFERENCE_H

// A second way to the holding torques of a six-joint arm: the potential
// energy V = -sum m_i g . p_i over a standard-DH product, and its gradient
// by central differences. The torque the motors hold the arm with is dV/dq.

#include <math.h>

namespace gravref {

struct Arm {
    double sdh[6];  // d1, a2, a3, d4, d5, d6 in mm; a2 and a3 used as negative
    double mass[6];  // kg
    double centre[18];  // mm, each in the frame at the distal end of its link
    double loadMass;  // kg, fixed to the flange
    double loadCentre[3];  // mm, flange frame
};

inline double Potential(const Arm &arm, const double *g, const double *degrees)
{
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    const double d[6] = {arm.sdh[0], 0, 0, arm.sdh[3], arm.sdh[4], arm.sdh[5]};
    const double a[6] = {0, -fabs(arm.sdh[1]), -fabs(arm.sdh[2]), 0, 0, 0};
    double T[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    double V = 0.0;
    for (int i = 0; i < 6; ++i) {
        const double th = degrees[i] * M_PI / 180, ct = cos(th), st = sin(th);
        const double ca = cos(alpha[i]), sa = sin(alpha[i]);
        const double A[4][4] = {{ct, -st * ca, st * sa, a[i] * ct},
                                {st, ct * ca, -ct * sa, a[i] * st},
                                {0, sa, ca, d[i]},
                                {0, 0, 0, 1}};
        double N[4][4] = {};
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                for (int k = 0; k < 4; ++k) N[r][c] += T[r][k] * A[k][c];
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) T[r][c] = N[r][c];
        auto weight = [&](double m, const double *c) {
            double p[3];
            for (int r = 0; r < 3; ++r) p[r] = (T[r][0] * c[0] + T[r][1] * c[1] + T[r][2] * c[2] + T[r][3]) / 1000;
            V -= m * (g[0] * p[0] + g[1] * p[1] + g[2] * p[2]);
        };
        weight(arm.mass[i], &arm.centre[3 * i]);
        if (i == 5) weight(arm.loadMass, arm.loadCentre);
    }
    return V;
}

// dV/dq_j (N*m) at the joint angles (degrees).
inline void HoldingTorques(const Arm &arm, const double *g, const double *degrees, double *torque)
{
    const double h = 1e-4;  // degrees
    for (int j = 0; j < 6; ++j) {
        double plus[6], minus[6];
        for (int k = 0; k < 6; ++k) plus[k] = minus[k] = degrees[k];
        plus[j] += h;
        minus[j] -= h;
        torque[j] = (Potential(arm, g, plus) - Potential(arm, g, minus)) / (2 * h * M_PI / 180);
    }
}

// Gravity in the base frame of an arm tilted by Y about its y axis and Z
// about its z axis (degrees).
inline void TiltedGravity(double y, double z, double *g)
{
    y *= M_PI / 180;
    z *= M_PI / 180;
    g[0] = 9.8 * sin(y) * cos(z);
    g[1] = -9.8 * sin(y) * sin(z);
    g[2] = -9.8 * cos(y);
}

}  // namespace gravref

#endif
