// Conditioning measures of the arm for the end-force drag's admittance law.

#include "forcectl/forcesensor/kxmcadmittance.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcludecomp.h"

namespace {

// Four floats in the lanes of one vector. Lane by lane the arithmetic is
// that of single floats, in the same order, so the Jacobians and measures
// come out the same to the bit as element by element; four lanes at once
// spare most of the time of the drag cycle's thirteen Jacobians and
// fourteen measures.
typedef float Quad __attribute__((vector_size(16)));

// Rows 0..2 of a homogeneous transform; the fourth row is (0, 0, 0, 1).
struct Frame {
    Quad row[3];
};

// Adds nothing to a lane, not even to the sign of a zero.
const float kNoAdd = -0.0f;

// C = A B of two frames. The terms of the implicit fourth row are left out:
// they add zeros, and the position column takes A's own position once.
void multiply(const Frame &A, const Frame &B, Frame &C)
{
    for (int i = 0; i < 3; ++i) {
        const Quad &a = A.row[i];
        Quad sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 3; ++k) sum += a[k] * B.row[k];
        C.row[i] = sum + Quad{kNoAdd, kNoAdd, kNoAdd, a[3]};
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

Frame linkTransform(const Twist &twist, float a, float d, float ct, float st)
{
    const float ca = twist.ca, sa = twist.sa;
    return Frame{{Quad{ct, -st * ca, st * sa, a * ct}, Quad{st, ct * ca, -ct * sa, a * st}, Quad{0.0f, sa, ca, d}}};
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

// A row of six floats in two groups of four lanes, the last two lanes zero.
struct Row {
    Quad lo, hi;  // elements 0..3, and 4, 5
};

// Row r of the 3x6 block of rows first..first+2 of J (stored column by column).
Row blockRow(const float *J, int first, int r)
{
    const float *e = J + first + r;
    return Row{Quad{e[0], e[6], e[12], e[18]}, Quad{e[24], e[30], 0.0f, 0.0f}};
}

// sum + f a, lane by lane.
void addScaled(Row &sum, float f, const Row &a)
{
    sum.lo += f * a.lo;
    sum.hi += f * a.hi;
}

// Sum of the six products of a and b, from 0 and in element order.
float rowDot(const Row &a, const Row &b)
{
    const Quad lo = a.lo * b.lo, hi = a.hi * b.hi;
    return 0.0f + lo[0] + lo[1] + lo[2] + lo[3] + hi[0] + hi[1];
}

const Row kUnit[6] = {{{1, 0, 0, 0}, {0, 0, 0, 0}}, {{0, 1, 0, 0}, {0, 0, 0, 0}}, {{0, 0, 1, 0}, {0, 0, 0, 0}},
                      {{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 0}, {1, 0, 0, 0}}, {{0, 0, 0, 0}, {0, 1, 0, 0}}};

// sqrt(det(Y N Y^T)), N = I - X^T (X X^T)^-1 X, X and Y the row blocks of J
// starting at rows x0 and y0.
float conditioningMeasure(const float *J, int x0, int y0)
{
    Row X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        X[i] = blockRow(J, x0, i);
        Y[i] = blockRow(J, y0, i);
    }
    float A[9];  // X X^T, column by column (it is symmetric)
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) A[i + 3 * k] = rowDot(X[i], X[k]);
    int swap[3];
    kxmclu::factor<float, 3>(A, swap);
    float Ainv[9];
    kxmclu::invert<float, float, 3>(A, swap, Ainv);

    Row P[3];  // A^-1 X
    for (int i = 0; i < 3; ++i) {
        Row sum = {};
        for (int k = 0; k < 3; ++k) addScaled(sum, Ainv[i + 3 * k], X[k]);
        P[i] = sum;
    }
    Row N[6];  // I - X^T P
    for (int r = 0; r < 6; ++r) {
        Row sum = {};
        for (int k = 0; k < 3; ++k) addScaled(sum, J[x0 + k + 6 * r], P[k]);
        N[r] = Row{kUnit[r].lo - sum.lo, kUnit[r].hi - sum.hi};
    }
    Row YN[3];
    for (int i = 0; i < 3; ++i) {
        Row sum = {};
        for (int k = 0; k < 6; ++k) addScaled(sum, J[y0 + i + 6 * k], N[k]);
        YN[i] = sum;
    }
    float B[9];  // Y N Y^T, column by column
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) B[i + 3 * k] = rowDot(YN[i], Y[k]);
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

    Frame T[7];
    T[0] = Frame{{Quad{1, 0, 0, 0}, Quad{0, 1, 0, 0}, Quad{0, 0, 1, 0}}};
    T[1] = linkTransform(kTwist[0], a[0], d[0], ct[0], st[0]);  // the base frame is the identity
    for (int i = 1; i < 6; ++i) multiply(T[i], linkTransform(kTwist[i], a[i], d[i], ct[i], st[i]), T[i + 1]);
    const float p[3] = {T[6].row[0][3], T[6].row[1][3], T[6].row[2][3]};
    for (int c = 0; c < 6; ++c) {
        const Quad *t = T[c].row;
        const float z[3] = {t[0][2], t[1][2], t[2][2]};
        const float r[3] = {p[0] - t[0][3], p[1] - t[1][3], p[2] - t[2][3]};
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
