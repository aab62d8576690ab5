#ifndef FORCECTL_DYNAMICS_TESTS_RNEA_ORACLE_H
#define FORCECTL_DYNAMICS_TESTS_RNEA_ORACLE_H

// A second method for checking the dynamics models: textbook recursive
// Newton-Euler in double precision on a standard-DH chain (outward
// velocities and accelerations, inward forces and moments, all in base
// coordinates). The payload is a body of its own fixed to link 6, and each
// rotor adds J * qdd to its joint. Also the kinetic and potential energy of
// the same chain. SI units and radians throughout.

#include <math.h>
#include <string.h>

struct OracleArm {
    double d[6], a[6], alpha[6], offset[6];
    double mass[6], centre[6][3], inertia[6][6];  // centre in link frame, inertia about it (xx xy xz yy yz zz)
    double rotor[6];
    double loadMass, loadCentre[3], loadInertia[6];  // in frame 6
};

namespace oracle {

inline void Cross(const double *a, const double *b, double *o)
{
    o[0] = a[1] * b[2] - a[2] * b[1];
    o[1] = a[2] * b[0] - a[0] * b[2];
    o[2] = a[0] * b[1] - a[1] * b[0];
}

// Rotation R (row-major 3x3) and origin p of frames 0..6.
struct Frames {
    double R[7][3][3], p[7][3];
};

inline Frames Kinematics(const OracleArm &arm, const double *q)
{
    Frames f;
    memset(&f, 0, sizeof f);
    for (int i = 0; i < 3; ++i) f.R[0][i][i] = 1.0;
    for (int k = 0; k < 6; ++k) {
        const double th = q[k] + arm.offset[k], ct = cos(th), st = sin(th);
        const double ca = cos(arm.alpha[k]), sa = sin(arm.alpha[k]);
        const double A[3][3] = {{ct, -st * ca, st * sa}, {st, ct * ca, -ct * sa}, {0, sa, ca}};
        const double off[3] = {arm.a[k] * ct, arm.a[k] * st, arm.d[k]};
        for (int r = 0; r < 3; ++r) {
            f.p[k + 1][r] = f.p[k][r];
            for (int c = 0; c < 3; ++c) {
                double s = 0;
                for (int i = 0; i < 3; ++i) s += f.R[k][r][i] * A[i][c];
                f.R[k + 1][r][c] = s;
                f.p[k + 1][r] += f.R[k][r][c] * off[c];
            }
        }
    }
    return f;
}

// One rigid body fixed to link k: mass, centre and inertia in base terms.
struct Body {
    int link;
    double m, c[3], I[3][3];
};

inline int Bodies(const OracleArm &arm, const Frames &f, Body *out)
{
    int n = 0;
    auto add = [&](int k, double m, const double *c, const double *six) {
        Body &b = out[n++];
        b.link = k;
        b.m = m;
        const double L[3][3] = {{six[0], six[1], six[2]}, {six[1], six[3], six[4]}, {six[2], six[4], six[5]}};
        const auto &R = f.R[k + 1];
        for (int r = 0; r < 3; ++r) {
            b.c[r] = f.p[k + 1][r];
            for (int i = 0; i < 3; ++i) b.c[r] += R[r][i] * c[i];
        }
        for (int r = 0; r < 3; ++r)
            for (int s = 0; s < 3; ++s) {
                double v = 0;
                for (int i = 0; i < 3; ++i)
                    for (int j = 0; j < 3; ++j) v += R[r][i] * L[i][j] * R[s][j];
                b.I[r][s] = v;
            }
    };
    for (int k = 0; k < 6; ++k) add(k, arm.mass[k], arm.centre[k], arm.inertia[k]);
    add(5, arm.loadMass, arm.loadCentre, arm.loadInertia);
    return n;
}

}  // namespace oracle

// Joint torques for q, qd, qdd under gravity g (base frame).
inline void OracleTorque(const OracleArm &arm, const double *q, const double *qd, const double *qdd, const double *g,
                         double *tau)
{
    using namespace oracle;
    const Frames f = Kinematics(arm, q);
    Body bodies[7];
    const int nb = Bodies(arm, f, bodies);
    // Outward: angular velocity and acceleration of each link, acceleration
    // of its frame origin (gravity as an upward acceleration of the base).
    double w[7][3] = {}, dw[7][3] = {}, ap[7][3] = {};
    for (int i = 0; i < 3; ++i) ap[0][i] = -g[i];
    for (int k = 0; k < 6; ++k) {
        const double z[3] = {f.R[k][0][2], f.R[k][1][2], f.R[k][2][2]};
        double t[3], u[3];
        for (int i = 0; i < 3; ++i) w[k + 1][i] = w[k][i] + qd[k] * z[i];
        const double qz[3] = {qd[k] * z[0], qd[k] * z[1], qd[k] * z[2]};
        Cross(w[k], qz, t);
        for (int i = 0; i < 3; ++i) dw[k + 1][i] = dw[k][i] + qdd[k] * z[i] + t[i];
        const double r[3] = {f.p[k + 1][0] - f.p[k][0], f.p[k + 1][1] - f.p[k][1], f.p[k + 1][2] - f.p[k][2]};
        Cross(dw[k + 1], r, t);
        Cross(w[k + 1], r, u);
        double wwr[3];
        Cross(w[k + 1], u, wwr);
        for (int i = 0; i < 3; ++i) ap[k + 1][i] = ap[k][i] + t[i] + wwr[i];
    }
    // Force and moment (about its centre) each body needs.
    double F[7][3] = {}, N[7][3] = {};  // per link, moment about the link's frame origin p_(k+1)
    for (int b = 0; b < nb; ++b) {
        const Body &B = bodies[b];
        const int k = B.link;
        const double r[3] = {B.c[0] - f.p[k + 1][0], B.c[1] - f.p[k + 1][1], B.c[2] - f.p[k + 1][2]};
        double t[3], u[3], wwr[3], ac[3], fb[3], Iw[3], Idw[3], gyro[3], rf[3];
        Cross(dw[k + 1], r, t);
        Cross(w[k + 1], r, u);
        Cross(w[k + 1], u, wwr);
        for (int i = 0; i < 3; ++i) ac[i] = ap[k + 1][i] + t[i] + wwr[i];
        for (int i = 0; i < 3; ++i) fb[i] = B.m * ac[i];
        for (int i = 0; i < 3; ++i) {
            Iw[i] = Idw[i] = 0;
            for (int j = 0; j < 3; ++j) {
                Iw[i] += B.I[i][j] * w[k + 1][j];
                Idw[i] += B.I[i][j] * dw[k + 1][j];
            }
        }
        Cross(w[k + 1], Iw, gyro);
        Cross(r, fb, rf);
        for (int i = 0; i < 3; ++i) {
            F[k][i] += fb[i];
            N[k][i] += Idw[i] + gyro[i] + rf[i];
        }
    }
    // Inward: what link k and everything beyond it need, about p_k.
    double Fo[3] = {}, No[3] = {};  // of links k+1.. about p_(k+1)
    for (int k = 5; k >= 0; --k) {
        const double r[3] = {f.p[k + 1][0] - f.p[k][0], f.p[k + 1][1] - f.p[k][1], f.p[k + 1][2] - f.p[k][2]};
        double rF[3], Ftot[3], Ntot[3];
        for (int i = 0; i < 3; ++i) Ftot[i] = F[k][i] + Fo[i];
        Cross(r, Ftot, rF);
        for (int i = 0; i < 3; ++i) Ntot[i] = N[k][i] + No[i] + rF[i];
        const double z[3] = {f.R[k][0][2], f.R[k][1][2], f.R[k][2][2]};
        tau[k] = Ntot[0] * z[0] + Ntot[1] * z[1] + Ntot[2] * z[2] + arm.rotor[k] * qdd[k];
        memcpy(Fo, Ftot, sizeof Fo);
        memcpy(No, Ntot, sizeof No);
    }
}

// Kinetic energy summed from the link velocities (rotors included).
inline double OracleKinetic(const OracleArm &arm, const double *q, const double *qd)
{
    using namespace oracle;
    const Frames f = Kinematics(arm, q);
    Body bodies[7];
    const int nb = Bodies(arm, f, bodies);
    double e = 0;
    for (int k = 0; k < 6; ++k) e += 0.5 * arm.rotor[k] * qd[k] * qd[k];
    for (int b = 0; b < nb; ++b) {
        const Body &B = bodies[b];
        double w[3] = {}, v[3] = {};
        for (int j = 0; j <= B.link; ++j) {
            const double z[3] = {f.R[j][0][2], f.R[j][1][2], f.R[j][2][2]};
            const double r[3] = {B.c[0] - f.p[j][0], B.c[1] - f.p[j][1], B.c[2] - f.p[j][2]};
            double zr[3];
            Cross(z, r, zr);
            for (int i = 0; i < 3; ++i) {
                w[i] += qd[j] * z[i];
                v[i] += qd[j] * zr[i];
            }
        }
        double Iw = 0;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) Iw += w[i] * B.I[i][j] * w[j];
        e += 0.5 * B.m * (v[0] * v[0] + v[1] * v[1] + v[2] * v[2]) + 0.5 * Iw;
    }
    return e;
}

// Potential energy -sum m g . c.
inline double OraclePotential(const OracleArm &arm, const double *q, const double *g)
{
    using namespace oracle;
    const Frames f = Kinematics(arm, q);
    Body bodies[7];
    const int nb = Bodies(arm, f, bodies);
    double e = 0;
    for (int b = 0; b < nb; ++b) e -= bodies[b].m * (g[0] * bodies[b].c[0] + g[1] * bodies[b].c[1] + g[2] * bodies[b].c[2]);
    return e;
}

// The two DH tables of the models, from the six lengths in mm: the arm with
// offset joints, and the arm with parallel joints 2 to 4 and no offsets.
inline void OracleOffsetGeometry(const double *sdh, OracleArm *arm)
{
    const double h = M_PI / 2;
    const double d[6] = {sdh[0], 0, fabs(sdh[2]), sdh[3], sdh[4], sdh[5]};
    const double a[6] = {0, -fabs(sdh[1]), 0, 0, 0, 0};
    const double alpha[6] = {h, 0, h, -h, -h, 0}, offset[6] = {0, 0, -h, -h, h, 0};
    for (int k = 0; k < 6; ++k) {
        arm->d[k] = d[k] * 1e-3, arm->a[k] = a[k] * 1e-3, arm->alpha[k] = alpha[k], arm->offset[k] = offset[k];
    }
}

inline void OracleParallelGeometry(const double *sdh, OracleArm *arm)
{
    const double h = M_PI / 2;
    const double d[6] = {sdh[0], 0, 0, sdh[3], sdh[4], sdh[5]};
    const double a[6] = {0, -fabs(sdh[1]), -fabs(sdh[2]), 0, 0, 0};
    const double alpha[6] = {h, 0, 0, h, -h, 0};
    for (int k = 0; k < 6; ++k) {
        arm->d[k] = d[k] * 1e-3, arm->a[k] = a[k] * 1e-3, arm->alpha[k] = alpha[k], arm->offset[k] = 0;
    }
}

// Link data and payload from the models' interface units (kg, mm, kg*mm^2).
inline void OracleLinks(const double *m, const double *c, const double *I, const double *Ij, const double *load,
                        OracleArm *arm)
{
    for (int k = 0; k < 6; ++k) {
        arm->mass[k] = m[k];
        for (int i = 0; i < 3; ++i) arm->centre[k][i] = c[3 * k + i] * 1e-3;
        for (int i = 0; i < 6; ++i) arm->inertia[k][i] = I[6 * k + i] * 1e-6;
        arm->rotor[k] = Ij[k] * 1e-6;
    }
    arm->loadMass = load[0];
    for (int i = 0; i < 3; ++i) arm->loadCentre[i] = load[1 + i] * 1e-3;
    for (int i = 0; i < 6; ++i) arm->loadInertia[i] = load[4 + i] * 1e-6;
}

#endif
