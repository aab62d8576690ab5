#ifndef FORCECTL_CLOSEDFORM_TESTS_CLOSEDFORM_EVAL_H
#define FORCECTL_CLOSEDFORM_TESTS_CLOSEDFORM_EVAL_H

// The closed forms into plain arrays, and random poses for the comparisons.

#include <math.h>
#include <string.h>

#include <random>

#include "forcectl/closedform/jmcforceblock.h"

namespace closedform {

// A 6x6 dmat over its own storage; every element starts as a marker so that
// an element left unwritten shows.
struct Mat6 {
    double sto[6][6];
    double *rows[6];
    dmat m;
    explicit Mat6(double fill = 12345.0)
    {
        for (int r = 0; r < 6; ++r) {
            rows[r] = sto[r];
            for (int c = 0; c < 6; ++c) sto[r][c] = fill;
        }
        m.lb1 = m.lb2 = 0;
        m.ub1 = m.ub2 = 5;
        m.mat_sto = &sto[0][0];
        m.el = rows;
    }
};

// As written: upper triangle only.
inline void MassUpper(const double *q, double out[6][6])
{
    Mat6 M;
    com_M_matrix(q, M.m);
    memcpy(out, M.sto, sizeof M.sto);
}

// Mirrored into the full symmetric matrix.
inline void MassFull(const double *q, double out[6][6])
{
    MassUpper(q, out);
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < r; ++c) out[r][c] = out[c][r];
}

inline void Coriolis(const double *q, const double *dq, double out[6][6])
{
    Mat6 C;
    com_C_matrix(q, dq, C.m);
    memcpy(out, C.sto, sizeof C.sto);
}

inline void Gravity(const double *q, double out[6])
{
    Mat6 G;
    com_G_matrix(q, G.m);
    for (int r = 0; r < 6; ++r) out[r] = G.sto[r][0];
}

// Angles over two turns either way, velocities up to 3 rad/s.
struct Poses {
    std::mt19937 rng;
    explicit Poses(unsigned seed) : rng(seed) {}
    void next(double *q, double *dq = nullptr)
    {
        std::uniform_real_distribution<double> a(-2 * M_PI, 2 * M_PI), v(-3, 3);
        for (int i = 0; i < 6; ++i) q[i] = a(rng);
        if (dq != nullptr)
            for (int i = 0; i < 6; ++i) dq[i] = v(rng);
    }
};

}  // namespace closedform

#endif
