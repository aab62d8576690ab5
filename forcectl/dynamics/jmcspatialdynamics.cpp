// Spatial-operator inverse dynamics. Twists and wrenches are linear part
// first; the common frame has its origin at the flange origin p6 and the
// axes of the base.

#include "forcectl/dynamics/jmcspatialdynamics.h"

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmclinearsolve.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

// Computes M, C and G of a six-joint arm, and from them the torque, by adding up Jacobian products
// link by link. Interface data enters through spatialLinkData and then spatialMergePayload, which
// folds the load into link 6; the caller fills d, a, alpha and offset before asking for the terms.
// spatialOperatorMCG walks the chain once for frames, joint twists and twist rates, then weighs
// them with the inertia from linkSpatialInertia. spatialOperatorTorque wraps it for arguments in
// degrees.
inline void cross3(const double *a, const double *b, double *out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// S(r): the cross-product matrix, column-major 3x3.
inline void skew3(const double *r, double *s)
{
    // Laid out by columns so that S(r) b = r x b: r = (0, 0, 1) gives column 0 = (0, 1, 0), which
    // is z x x = y.
    s[0] = 0.0, s[1] = r[2], s[2] = -r[1];
    s[3] = -r[2], s[4] = 0.0, s[5] = r[0];
    s[6] = r[1], s[7] = -r[0], s[8] = 0.0;
}

// ad(v; w) = [[S(w), S(v)], [0, S(w)]], column-major 6x6.
void cross_operator6(const double *input, double *output)
{
    double sv[9], sw[9];
    skew3(input, sv);
    skew3(input + 3, sw);
    memset(output, 0, 36 * sizeof *output);
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            output[r + 6 * c] = sw[r + 3 * c];
            output[(r + 3) + 6 * (c + 3)] = sw[r + 3 * c];
            output[r + 6 * (c + 3)] = sv[r + 3 * c];
        }
    }
}

// out = a * b for n-column b (6 x 6 times 6 x n).
void mul6(const double *a, const double *b, int n, double *out)
{
    // out must not overlap b: row 0 of a column is written before the later rows read that column
    // of b again.
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < 6; ++r) {
            double s = 0.0;
            for (int k = 0; k < 6; ++k) s += a[r + 6 * k] * b[k + 6 * c];
            out[r + 6 * c] = s;
        }
    }
}

// out = a' * b for n-column b.
void mul6t(const double *a, const double *b, int n, double *out)
{
    for (int c = 0; c < n; ++c) {
        for (int r = 0; r < 6; ++r) {
            double s = 0.0;
            for (int k = 0; k < 6; ++k) s += a[k + 6 * r] * b[k + 6 * c];
            out[r + 6 * c] = s;
        }
    }
}

void transpose6(const double *a, double *out)
{
    for (int c = 0; c < 6; ++c)
        for (int r = 0; r < 6; ++r) out[c + 6 * r] = a[r + 6 * c];
}

// Symmetric 3x3 from Ixx, Ixy, Ixz, Iyy, Iyz, Izz.
void expandInertia(const double *six, double *m)
{
    // Off-diagonals keep the sign they come with, so the input holds tensor elements (Ixy negative
    // for mass at positive x and y), matching the -d[r] * d[c] shift in spatialMergePayload.
    m[0] = six[0], m[3] = six[1], m[6] = six[2];
    m[1] = six[1], m[4] = six[3], m[7] = six[4];
    m[2] = six[2], m[5] = six[4], m[8] = six[5];
}

// Spatial inertia of link k in the common frame: Ad^-T B Ad^-1, with Ad the
// adjoint of the link's centre frame (rotation R, centre r from p6).
void linkSpatialInertia(const double *R, const double *r, double mass, const double *inertia6,
                        AdjointInverse form, double *Mk)
{
    double S[9], SR[9];
    skew3(r, S);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int k = 0; k < 3; ++k) s += S[i + 3 * k] * R[k + 3 * c];
            SR[i + 3 * c] = s;
        }
    double adInv[36], adInvT[36];
    if (form == kAdjointByInverse) {
        double ad[36] = {}, adT[36];
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                ad[i + 6 * c] = R[i + 3 * c];
                ad[(i + 3) + 6 * (c + 3)] = R[i + 3 * c];
                ad[i + 6 * (c + 3)] = SR[i + 3 * c];
            }
        transpose6(ad, adT);
        inv(ad, adInv);
        inv(adT, adInvT);
    } else {
        // [[R', -R' S(r)], [0, R']]
        memset(adInv, 0, sizeof adInv);
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 3; ++i) {
                // R is a rotation, so its inverse is its transpose: element (i, c) reads R[c +
                // 3i].
                adInv[i + 6 * c] = R[c + 3 * i];
                adInv[(i + 3) + 6 * (c + 3)] = R[c + 3 * i];
                double s = 0.0;
                for (int k = 0; k < 3; ++k) s += R[k + 3 * i] * S[k + 3 * c];
                // The minus comes from inverting the block form: -R' (S R) R' = -R' S.
                adInv[i + 6 * (c + 3)] = -s;
            }
        transpose6(adInv, adInvT);
    }
    double B[36] = {}, I[9];
    expandInertia(inertia6, I);
    for (int i = 0; i < 3; ++i) {
        // Steps of 7 hit elements 0, 7 and 14, the linear half of the diagonal. The frame sits at
        // the centre of mass, so no block couples mass and inertia.
        B[i * 7] = mass;
        for (int j = 0; j < 3; ++j) B[(i + 3) + 6 * (j + 3)] = I[i + 3 * j];
    }
    double tmp[36];
    mul6(B, adInv, 6, tmp);
    mul6(adInvT, tmp, 6, Mk);
}

}  // namespace

double spatialRadians(double degrees) { return degrees * 3.141592653589793 / 180.0; }

// Writes the link data and leaves the geometry alone. Link 6 is overwritten too, so a payload
// merged earlier is lost and has to be merged again.
void spatialLinkData(SpatialArm *arm, const double *inparaM, const double *inparaC, const double *inparaI,
                     const double *inparaIj)
{
    for (int k = 0; k < 6; ++k) {
        arm->mass[k] = inparaM[k];
        for (int i = 0; i < 3; ++i) arm->centre[k][i] = inparaC[3 * k + i] * 0.001;
        // 1000 kg*mm^2 becomes 0.001 kg*m^2.
        for (int i = 0; i < 6; ++i) arm->inertia[k][i] = inparaI[6 * k + i] * 1e-6;
        arm->rotor[k] = inparaIj[k] * 1e-6;
    }
}

// Adds to link 6 in place, so a second call on the same arm would count the load twice. Example: 2
// kg at the frame origin and 1 kg at z = 40 mm give a centre at 13.33 mm; Ixx grows by 2 *
// 0.01333^2 + 1 * 0.02667^2 = 0.001067 kg*m^2, and Izz by nothing, since the shift is along z.
void spatialMergePayload(SpatialArm *arm, const double *load)
{
    const double m6 = arm->mass[5], mL = load[0];
    const double mSum = m6 + mL;
    const double c6[3] = {arm->centre[5][0], arm->centre[5][1], arm->centre[5][2]};
    const double cL[3] = {load[1] * 0.001, load[2] * 0.001, load[3] * 0.001};
    double cm[3];
    for (int i = 0; i < 3; ++i) {
        // No combined mass: nothing to weigh, link 6 keeps its centre.
        cm[i] = mSum != 0.0 ? (m6 * c6[i] + mL * cL[i]) / mSum : c6[i];
    }
    const double d6[3] = {cm[0] - c6[0], cm[1] - c6[1], cm[2] - c6[2]};
    const double dL[3] = {cm[0] - cL[0], cm[1] - cL[1], cm[2] - cL[2]};
    // Tensor order Ixx, Ixy, Ixz, Iyy, Iyz, Izz; |r|^2 1 - r r' per element.
    const int rows[6] = {0, 0, 0, 1, 1, 2}, cols[6] = {0, 1, 2, 1, 2, 2};
    const double n6 = d6[0] * d6[0] + d6[1] * d6[1] + d6[2] * d6[2];
    const double nL = dL[0] * dL[0] + dL[1] * dL[1] + dL[2] * dL[2];
    for (int e = 0; e < 6; ++e) {
        const int r = rows[e], c = cols[e];
        const double shift6 = (r == c ? n6 : 0.0) - d6[r] * d6[c];
        const double shiftL = (r == c ? nL : 0.0) - dL[r] * dL[c];
        // The payload's own inertia goes in even when its mass is 0; its axes are taken as
        // parallel to those of frame 6.
        arm->inertia[5][e] += m6 * shift6 + load[4 + e] * 1e-6 + mL * shiftL;
    }
    arm->mass[5] = mSum;
    for (int i = 0; i < 3; ++i) arm->centre[5][i] = cm[i];
}

void spatialOperatorMCG(const SpatialArm *arm, const double *q, const double *qd, const double *g,
                        AdjointInverse form, double *M, double *C, double *G)
{
    // Forward kinematics: rotation (column-major 3x3) and origin of frames 0..6.
    double R[7][9], p[7][3];
    double T[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int k = 0; k <= 6; ++k) {
        if (k > 0) {
            const double row[3] = {arm->d[k - 1], arm->a[k - 1], arm->alpha[k - 1]};
            double A[16], N[16];
            TransMatSDH(row, q[k - 1] + arm->offset[k - 1], A);
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) {
                    double s = 0.0;
                    for (int i = 0; i < 4; ++i) s += T[r + 4 * i] * A[i + 4 * c];
                    N[r + 4 * c] = s;
                }
            // The product is built in N because T is still being read while it forms.
            memcpy(T, N, sizeof T);
        }
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 3; ++r) R[k][r + 3 * c] = T[r + 4 * c];
        for (int r = 0; r < 3; ++r) p[k][r] = T[r + 12];
    }
    // Joint twists about p6 and their time derivatives.
    double J[36], dJ[36] = {}, V[6][6];
    double running[6] = {};
    for (int k = 0; k < 6; ++k) {
        const double *z = R[k] + 6;
        const double rel[3] = {p[k][0] - p[6][0], p[k][1] - p[6][1], p[k][2] - p[6][2]};
        double *col = J + 6 * k;
        // Velocity at p6 from turning about z through p[k]: z x (p6 - p[k]), which equals rel x z.
        // Joint k turns about the z axis of the frame before it, hence R[k] and p[k].
        cross3(rel, z, col);
        col[3] = z[0], col[4] = z[1], col[5] = z[2];
        if (k > 0) {
            // sum over i < k of qd_i ad(J_i) J_k = ad(V_(k-1)) J_k
            double ad[36];
            cross_operator6(running, ad);
            mul6(ad, col, 1, dJ + 6 * k);
        }
        // Updated after the ad step above, which needs the twist of the links before joint k. The
        // copy in V[k] then includes joint k and is the twist of link k itself.
        for (int i = 0; i < 6; ++i) running[i] += qd[k] * col[i];
        memcpy(V[k], running, sizeof running);
    }
    memset(M, 0, 36 * sizeof *M);
    memset(C, 0, 36 * sizeof *C);
    memset(G, 0, 6 * sizeof *G);
    for (int k = 0; k < 6; ++k) {
        const int n = k + 1;  // columns of the truncated Jacobians
        // Link k is fixed in frame k + 1, the frame behind its joint.
        const double *Rk = R[k + 1];
        double r[3];
        for (int i = 0; i < 3; ++i) {
            double s = 0.0;
            for (int j = 0; j < 3; ++j) s += Rk[i + 3 * j] * arm->centre[k][j];
            r[i] = p[k + 1][i] - p[6][i] + s;
        }
        double Mk[36];
        linkSpatialInertia(Rk, r, arm->mass[k], arm->inertia[k], form, Mk);
        double MJ[36], MdJ[36], ad[36], adTMJ[36];
        mul6(Mk, J, n, MJ);
        mul6(Mk, dJ, n, MdJ);
        cross_operator6(V[k], ad);
        mul6t(ad, MJ, n, adTMJ);
        // Mk turns with the link at the rate -(ad' Mk + Mk ad). The second part gives nothing on
        // the link's own twist, as ad(V) V = 0, so C keeps Mk dJ - ad' Mk J.
        for (int c = 0; c < n; ++c)
            for (int i = 0; i < 6; ++i) MdJ[i + 6 * c] -= adTMJ[i + 6 * c];
        // Joints beyond link k do not move it, so rows and columns past n get no share; M[35]
        // comes from link 6 and its rotor.
        for (int c = 0; c < n; ++c)
            for (int row = 0; row < n; ++row) {
                double sm = 0.0, sc = 0.0;
                for (int i = 0; i < 6; ++i) {
                    sm += J[i + 6 * row] * MJ[i + 6 * c];
                    sc += J[i + 6 * row] * MdJ[i + 6 * c];
                }
                M[row + 6 * c] += sm;
                C[row + 6 * c] += sc;
            }
        // Weight of the link at its centre, as a wrench about p6.
        double w[6] = {arm->mass[k] * g[0], arm->mass[k] * g[1], arm->mass[k] * g[2]};
        // Fills the moment half of w from its force half.
        cross3(r, w, w + 3);
        for (int row = 0; row < n; ++row) {
            double s = 0.0;
            for (int i = 0; i < 6; ++i) s += J[i + 6 * row] * w[i];
            // J' w is what the weight does to the joint; G is the torque that holds against it,
            // hence the minus.
            G[row] -= s;
        }
    }
    // Added once, after the sum over links. Rotors therefore enter M alone and leave C and G
    // unchanged.
    for (int k = 0; k < 6; ++k) M[k * 7] += arm->rotor[k];
}

void spatialOperatorTorque(const SpatialArm *arm, const double *jointDeg, const double *velDeg,
                           const double *accDeg, const double *g, AdjointInverse form, double *tau)
{
    double q[6], qd[6], qdd[6];
    for (int k = 0; k < 6; ++k) {
        q[k] = spatialRadians(jointDeg[k]);
        qd[k] = spatialRadians(velDeg[k]);
        qdd[k] = spatialRadians(accDeg[k]);
    }
    double M[36], C[36], G[6];
    spatialOperatorMCG(arm, q, qd, g, form, M, C, G);
    for (int r = 0; r < 6; ++r) {
        // Starts from gravity, so with zero rates and accelerations the torque is G itself.
        double s = G[r];
        for (int c = 0; c < 6; ++c) s += M[r + 6 * c] * qdd[c] + C[r + 6 * c] * qd[c];
        tau[r] = s;
    }
}
