// Conditioning measures of the arm for the end-force drag's admittance law.

#include "forcectl/forcesensor/kxmcadmittance.h"

#include <math.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "forcectl/forcesensor/kxmcludecomp.h"

namespace {

void multiply4(const float A[4][4], const float B[4][4], float C[4][4])
{
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += A[i][k] * B[k][j];
            C[i][j] = sum;
        }
    }
}

void linkTransform(float alpha, float a, float d, float theta, float T[4][4])
{
    const float ct = (float)cos((double)theta), st = (float)sin((double)theta);
    const float ca = (float)cos((double)alpha), sa = (float)sin((double)alpha);
    const float m[4][4] = {{ct, -st * ca, st * sa, a * ct},
                           {st, ct * ca, -ct * sa, a * st},
                           {0.0f, sa, ca, d},
                           {0.0f, 0.0f, 0.0f, 1.0f}};
    memcpy(T, m, sizeof m);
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
    const float d[6] = {paramDH[0] * 0.001f, 0.0f, 0.0f, paramDH[3] * 0.001f, paramDH[4] * 0.001f,
                        paramDH[5] * 0.001f};
    const float a[6] = {0.0f, -fabsf(paramDH[1]) * 0.001f, -fabsf(paramDH[2]) * 0.001f, 0.0f, 0.0f, 0.0f};
    const float halfPi = (float)(M_PI / 2);
    const float alpha[6] = {halfPi, 0.0f, 0.0f, halfPi, -halfPi, 0.0f};

    float T[7][4][4] = {};
    for (int i = 0; i < 4; ++i) T[0][i][i] = 1.0f;
    for (int i = 0; i < 6; ++i) {
        float A[4][4];
        linkTransform(alpha[i], a[i], d[i], joint_post[i], A);
        multiply4(T[i], A, T[i + 1]);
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
