// Single-precision inverse dynamics by body Jacobians: each link's twist in
// its own centre-of-mass frame (axes of its DH frame), the spatial inertia
// diagonal there, and the Coriolis factor in the form that keeps
// Mdot - 2C skew-symmetric.

#include "forcectl/dynamics/jmckxdynamicblock.h"

#include <math.h>
#include <string.h>

namespace {

inline void cross3f(const float *a, const float *b, float *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// ad(V) x for the twist V = (v; w): (w x x_v + v x x_w; w x x_w).
inline void adApply(const float *V, const float *x, float *out)
{
    float t[3];
    cross3f(V + 3, x, out);
    cross3f(V, x + 3, t);
    out[0] += t[0], out[1] += t[1], out[2] += t[2];
    cross3f(V + 3, x + 3, out + 3);
}

// ad(V)' y for the wrench y = (f; n): (-w x f; -v x f - w x n).
inline void adTApply(const float *V, const float *y, float *out)
{
    float t[3];
    cross3f(V + 3, y, out);
    cross3f(V, y, out + 3);
    cross3f(V + 3, y + 3, t);
    for (int i = 0; i < 3; ++i) {
        out[i] = -out[i];
        out[3 + i] = -out[3 + i] - t[i];
    }
}

// diag(m 1, I) x
inline void inertiaApply(float m, const float *I, const float *x, float *out)
{
    for (int i = 0; i < 3; ++i) {
        out[i] = m * x[i];
        out[3 + i] = I[i] * x[3] + I[i + 3] * x[4] + I[i + 6] * x[5];
    }
}

inline float dot6(const float *a, const float *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3] + a[4] * b[4] + a[5] * b[5];
}

// Symmetric 3x3 (column-major) from xx, xy, xz, yy, yz, zz, scaled.
void expandInertiaf(const float *six, float scale, float *m)
{
    m[0] = six[0] * scale, m[3] = six[1] * scale, m[6] = six[2] * scale;
    m[1] = six[1] * scale, m[4] = six[3] * scale, m[7] = six[4] * scale;
    m[2] = six[2] * scale, m[5] = six[4] * scale, m[8] = six[5] * scale;
}

// m (|d|^2 1 - d d') added to I.
void addParallelAxis(float m, const float *d, float *I)
{
    const float n = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r) I[r + 3 * c] += m * ((r == c ? n : 0.0f) - d[r] * d[c]);
}

}  // namespace

void jmckxdynamicblock(const float *paramDH, const float *joint_post, const float *joint_velocity,
                       const float *joint_accel, const float *extload, const float *inparaM, const float *inparaC,
                       const float *inparaI, const float *inparaIj, const float *gravity, float *TorqJoint,
                       float *TorqGravity, float *MassMatrix, float *CoriolMatrix)
{
    const float deg = 0.017453292f, mm = 0.001f, gmm2 = 1e-6f;
    float q[6], qd[6], qdd[6];
    for (int i = 0; i < 6; ++i) {
        q[i] = joint_post[i] * deg;
        qd[i] = joint_velocity[i] * deg;
        qdd[i] = joint_accel[i] * deg;
    }
    const float d[6] = {paramDH[0] * mm, 0.0f, 0.0f, paramDH[3] * mm, paramDH[4] * mm, paramDH[5] * mm};
    const float a[6] = {0.0f, -fabsf(paramDH[1]) * mm, -fabsf(paramDH[2]) * mm, 0.0f, 0.0f, 0.0f};
    const float cosAlpha[6] = {0, 1, 1, 0, 0, 1}, sinAlpha[6] = {1, 0, 0, 1, -1, 0};

    // Frames 0..6: rotation (column-major) and origin.
    float R[7][9] = {{1, 0, 0, 0, 1, 0, 0, 0, 1}}, p[7][3] = {{0, 0, 0}};
    for (int k = 0; k < 6; ++k) {
        const float ct = (float)cos((double)q[k]), st = (float)sin((double)q[k]);
        // Columns of Rz(theta) Rx(alpha) and the link offset.
        const float A[9] = {ct, st, 0, -st * cosAlpha[k], ct * cosAlpha[k], sinAlpha[k],
                            st * sinAlpha[k], -ct * sinAlpha[k], cosAlpha[k]};
        const float off[3] = {a[k] * ct, a[k] * st, d[k]};
        const float *Rp = R[k];
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r)
                R[k + 1][r + 3 * c] = Rp[r] * A[3 * c] + Rp[r + 3] * A[3 * c + 1] + Rp[r + 6] * A[3 * c + 2];
        for (int r = 0; r < 3; ++r)
            p[k + 1][r] = p[k][r] + Rp[r] * off[0] + Rp[r + 3] * off[1] + Rp[r + 6] * off[2];
    }

    // Link data in SI, the payload merged into link 6.
    float mass[6], centre[6][3], inertia[6][9];
    for (int k = 0; k < 6; ++k) {
        mass[k] = inparaM[k];
        for (int i = 0; i < 3; ++i) centre[k][i] = inparaC[3 * k + i] * mm;
        expandInertiaf(inparaI + 6 * k, gmm2, inertia[k]);
    }
    {
        const float mL = extload[0];
        const float cL[3] = {extload[1] * mm, extload[2] * mm, extload[3] * mm};
        const float m6 = mass[5], mSum = m6 + mL;
        float cm[3], d6[3], dL[3], IL[9];
        for (int i = 0; i < 3; ++i) {
            cm[i] = (m6 * centre[5][i] + mL * cL[i]) / mSum;
            d6[i] = centre[5][i] - cm[i];
            dL[i] = cL[i] - cm[i];
        }
        expandInertiaf(extload + 4, gmm2, IL);
        addParallelAxis(m6, d6, inertia[5]);
        for (int i = 0; i < 9; ++i) inertia[5][i] += IL[i];
        addParallelAxis(mL, dL, inertia[5]);
        mass[5] = mSum;
        memcpy(centre[5], cm, sizeof cm);
    }

    float M[36] = {}, C[36] = {}, G[6] = {};
    for (int k = 0; k < 6; ++k) {
        const int n = k + 1;
        const float *Rk = R[k + 1];
        float c0[3];  // centre of mass in the base frame
        for (int r = 0; r < 3; ++r)
            c0[r] = p[k + 1][r] + Rk[r] * centre[k][0] + Rk[r + 3] * centre[k][1] + Rk[r + 6] * centre[k][2];
        // Body Jacobian columns: R' (z x (c - p)) over R' z; gravity from the
        // base-frame linear part.
        float J[6][6];
        for (int i = 0; i < n; ++i) {
            const float *z = R[i] + 6;
            const float rel[3] = {c0[0] - p[i][0], c0[1] - p[i][1], c0[2] - p[i][2]};
            float v[3];
            cross3f(z, rel, v);
            G[i] -= mass[k] * (v[0] * gravity[0] + v[1] * gravity[1] + v[2] * gravity[2]);
            for (int r = 0; r < 3; ++r) {
                J[i][r] = Rk[3 * r] * v[0] + Rk[3 * r + 1] * v[1] + Rk[3 * r + 2] * v[2];
                J[i][3 + r] = Rk[3 * r] * z[0] + Rk[3 * r + 1] * z[1] + Rk[3 * r + 2] * z[2];
            }
        }
        float V[6] = {};
        for (int i = 0; i < n; ++i)
            for (int r = 0; r < 6; ++r) V[r] += J[i][r] * qd[i];
        // Column i: inertia times J, and the Coriolis wrench
        // M dJ_i + M ad(V) J_i - ad(V)' M J_i with dJ_i = -ad(W_i) J_i,
        // W_i the twist of the joints after i.
        float MJ[6][6], P[6][6];
        float W[6] = {};
        for (int i = n - 1; i >= 0; --i) {
            float t[6], u[6], s[6];
            inertiaApply(mass[k], inertia[k], J[i], MJ[i]);
            adApply(W, J[i], t);
            adApply(V, J[i], u);
            for (int r = 0; r < 6; ++r) u[r] -= t[r];
            inertiaApply(mass[k], inertia[k], u, P[i]);
            adTApply(V, MJ[i], s);
            for (int r = 0; r < 6; ++r) P[i][r] -= s[r];
            for (int r = 0; r < 6; ++r) W[r] += J[i][r] * qd[i];
        }
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) {
                M[i + 6 * j] += dot6(J[i], MJ[j]);
                C[i + 6 * j] += dot6(J[i], P[j]);
            }
    }
    for (int i = 0; i < 6; ++i) M[i * 7] += inparaIj[i] * gmm2;
    for (int i = 0; i < 6; ++i) {
        float t = G[i];
        for (int j = 0; j < 6; ++j) t += M[i + 6 * j] * qdd[j] + C[i + 6 * j] * qd[j];
        TorqJoint[i] = t;
        TorqGravity[i] = G[i];
    }
    memcpy(MassMatrix, M, sizeof M);
    memcpy(CoriolMatrix, C, sizeof C);
}
