// Conditioning measures of the arm for the end-force drag's admittance law.

#include "forcectl/forcesensor/kxmcadmittance.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcludecomp.h"

namespace {

// Rows 0..2 of a homogeneous transform; the fourth row is (0, 0, 0, 1).
typedef float Frame[3][4];

// C = A B of two frames. The terms of the implicit fourth row are left out:
// they add zeros, and the position column takes A's own position once.
void multiply(const Frame A, const Frame B, Frame C)
{
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += A[i][k] * B[k][j];
            C[i][j] = j == 3 ? sum + A[i][3] : sum;
        }
    }
}

struct Twist {
    float ca, sa;
};

Twist twistOf(float alpha) { return Twist{(float)cos((double)alpha), (float)sin((double)alpha)}; }

// The twists are fixed: their cosines and sines are taken once, not in
// every one of the drag cycle's thirteen Jacobians.
const float kHalfPi = (float)(M_PI / 2);
const Twist kTwist[6] = {twistOf(kHalfPi), twistOf(0.0f), twistOf(0.0f),
                         twistOf(kHalfPi), twistOf(-kHalfPi), twistOf(0.0f)};

void linkTransform(const Twist &twist, float a, float d, float ct, float st, Frame T)
{
    const float ca = twist.ca, sa = twist.sa;
    const Frame m = {{ct, -st * ca, st * sa, a * ct}, {st, ct * ca, -ct * sa, a * st}, {0.0f, sa, ca, d}};
    memcpy(T, m, sizeof m);
}

// Below this step (rad) the angle sum from the base angle's sine and cosine,
// with the step's own taken by their series, stays within a few units of the
// last place of the double the library gives.
const double kNearStep = 1e-3;

void jointTrig(double theta, double base, double sinBase, double cosBase, float *st, float *ct)
{
    const double h = theta - base;
    if (h == 0.0) {
        *st = (float)sinBase, *ct = (float)cosBase;
    } else if (fabs(h) < kNearStep) {
        const double h2 = h * h;
        const double sh = h * (1 - h2 / 6 * (1 - h2 / 20)), ch = 1 - h2 / 2 * (1 - h2 / 12 * (1 - h2 / 30));
        *st = (float)(sinBase * ch + cosBase * sh);
        *ct = (float)(cosBase * ch - sinBase * sh);
    } else {
        *st = (float)sin(theta), *ct = (float)cos(theta);
    }
}

// Element (r, c) of the 3x6 block of rows first..first+2 of J.
inline float block(const float *J, int first, int r, int c) { return J[first + r + 6 * c]; }

// sqrt(det(Y N Y^T)), N = I - X^T (X X^T)^-1 X, X and Y the row blocks of J
// starting at rows x0 and y0.
float conditioningMeasure(const float *J, int x0, int y0)
{
    float A[9];  // X X^T, column by column (it is symmetric)
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < 6; ++c) sum += block(J, x0, i, c) * block(J, x0, k, c);
            A[i + 3 * k] = sum;
        }
    }
    int swap[3];
    kxmclu::factor<float, 3>(A, swap);
    float Ainv[9];
    kxmclu::invert<float, float, 3>(A, swap, Ainv);

    float P[3][6];  // A^-1 X
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += Ainv[i + 3 * k] * block(J, x0, k, c);
            P[i][c] = sum;
        }
    }
    float N[6][6];  // I - X^T P
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 3; ++k) sum += block(J, x0, k, r) * P[k][c];
            N[r][c] = (r == c ? 1.0f : 0.0f) - sum;
        }
    }
    float YN[3][6];
    for (int i = 0; i < 3; ++i) {
        for (int c = 0; c < 6; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 6; ++k) sum += block(J, y0, i, k) * N[k][c];
            YN[i][c] = sum;
        }
    }
    float B[9];  // Y N Y^T, column by column
    for (int i = 0; i < 3; ++i) {
        for (int k = 0; k < 3; ++k) {
            float sum = 0.0f;
            for (int c = 0; c < 6; ++c) sum += YN[i][c] * block(J, y0, k, c);
            B[i + 3 * k] = sum;
        }
    }
    kxmclu::factor<float, 3>(B, swap);
    return (float)sqrt((double)kxmclu::determinant<float, 3>(B, swap));
}

}  // namespace

void velocityJacob(const float *paramDH, const float *joint_post, float *Jacob)
{
    double sinq[6], cosq[6];
    for (int i = 0; i < 6; ++i) {
        sinq[i] = sin((double)joint_post[i]);
        cosq[i] = cos((double)joint_post[i]);
    }
    velocityJacobNear(paramDH, joint_post, joint_post, sinq, cosq, Jacob);
}

void velocityJacobNear(const float *paramDH, const float *joint_post, const float *base, const double *sinBase,
                       const double *cosBase, float *Jacob)
{
    const float d[6] = {paramDH[0] * 0.001f, 0.0f, 0.0f, paramDH[3] * 0.001f, paramDH[4] * 0.001f,
                        paramDH[5] * 0.001f};
    const float a[6] = {0.0f, -fabsf(paramDH[1]) * 0.001f, -fabsf(paramDH[2]) * 0.001f, 0.0f, 0.0f, 0.0f};
    float st[6], ct[6];
    for (int i = 0; i < 6; ++i) jointTrig(joint_post[i], base[i], sinBase[i], cosBase[i], &st[i], &ct[i]);

    Frame T[7] = {};
    for (int i = 0; i < 3; ++i) T[0][i][i] = 1.0f;
    linkTransform(kTwist[0], a[0], d[0], ct[0], st[0], T[1]);  // the base frame is the identity
    for (int i = 1; i < 6; ++i) {
        Frame A;
        linkTransform(kTwist[i], a[i], d[i], ct[i], st[i], A);
        multiply(T[i], A, T[i + 1]);
    }
    const float p[3] = {T[6][0][3], T[6][1][3], T[6][2][3]};
    for (int c = 0; c < 6; ++c) {
        const float z[3] = {T[c][0][2], T[c][1][2], T[c][2][2]};
        const float r[3] = {p[0] - T[c][0][3], p[1] - T[c][1][3], p[2] - T[c][2][3]};
        float *col = Jacob + 6 * c;
        col[0] = z[1] * r[2] - z[2] * r[1];
        col[1] = z[2] * r[0] - z[0] * r[2];
        col[2] = z[0] * r[1] - z[1] * r[0];
        col[3] = z[0];
        col[4] = z[1];
        col[5] = z[2];
    }
}

float testOutRot(const float *J) { return conditioningMeasure(J, 0, 3); }

float testOutTrans(const float *J) { return conditioningMeasure(J, 3, 0); }

int inverseMatrix3(const double matrix[3][3], double inverse[3][3])
{
    const double(*m)[3] = matrix;
    const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                       m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                       m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (det == 0.0) {
        Write_Log(LOG_INFO, "Matrix is not invertible.\n");
        return -1;
    }
    // inverse[i][j] = cofactor of (j, i) over det; cyclic indices give the
    // signed cofactor directly.
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
            inverse[i][j] = (m[r0][c0] * m[r1][c1] - m[r0][c1] * m[r1][c0]) / det;
        }
    }
    return 0;
}
