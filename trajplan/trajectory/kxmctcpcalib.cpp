// Tool point calibration from flange poses that touch or aim at one fixed
// point: R_i * t + p_i is the same for every pose, solved for t by least
// squares over the differences of consecutive poses.

#include <cmath>
#include <vector>

#include "kxmctrajectoryblock.h"
#include "basetools/tools_log.h"

namespace {

// Rows 3i..3i+2 of X hold the rotation difference D_i (row r: the r
// components of n, o, a); Y holds minus its position difference.
void stackDifference(const TRSF &d, int i, double *X, double *Y)
{
    const VECT *cols[3] = {&d.n, &d.o, &d.a};
    for (int c = 0; c < 3; ++c) {
        X[(3 * i + 0) * 3 + c] = cols[c]->x;
        X[(3 * i + 1) * 3 + c] = cols[c]->y;
        X[(3 * i + 2) * 3 + c] = cols[c]->z;
    }
    Y[3 * i + 0] = -d.p.x;
    Y[3 * i + 1] = -d.p.y;
    Y[3 * i + 2] = -d.p.z;
}

// Solves t = (X^T X)^-1 X^T Y for X with rows rows x 3. Refuses a normal
// matrix whose determinant is negligible against the product of its diagonal
// (orientations turning about one axis only), which would give no answer.
int solveNormalEquations(int rows, const double *X, const double *Y, double *t)
{
    std::vector<double> Xt(3 * rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 3; ++c) Xt[c * rows + r] = X[r * 3 + c];
    double G[9], Ginv[9];
    matrix_mul(3, rows, 3, Xt.data(), X, G);
    if (matrix_inv(3, G, Ginv) != 0) return -1;
    const double scale = G[0] * G[4] * G[8];
    if (!(scale > 0.0) || std::fabs(getA(3, G, 3)) <= 1e-9 * scale) return -1;
    std::vector<double> H(3 * rows);
    matrix_mul(3, 3, rows, Ginv, Xt.data(), H.data());
    matrix_mul(3, rows, 1, H.data(), Y, t);
    return 0;
}

}  // namespace

int kxcompute_tcp4_Ptcp(VECT *Ptcp, TRSF *T)
{
    double X[9 * 3], Y[9], t[3];
    for (int i = 0; i < 3; ++i) {
        TRSF d;
        subtractTrsf(&d, &T[i + 1], &T[i]);
        stackDifference(d, i, X, Y);
    }
    if (solveNormalEquations(9, X, Y, t) != 0) return -1;
    *Ptcp = {t[0], t[1], t[2]};
    return 0;
}

int kxmcMultiPointTCPcalc(TRSF *inputTR, uint8_t count, VECT *focusPoint, float *error)
{
    if (count < 3) return -1;
    const int rows = 3 * (count - 1);
    std::vector<double> X(rows * 3), Y(rows);
    for (int i = 0; i < count - 1; ++i) {
        TRSF d;
        subtractTrsf(&d, &inputTR[i], &inputTR[i + 1]);
        stackDifference(d, i, X.data(), Y.data());
    }
    double t[3];
    if (solveNormalEquations(rows, X.data(), Y.data(), t) != 0) return -1;
    *focusPoint = {t[0], t[1], t[2]};

    // Root mean square residual over the 3(count - 1) equations.
    double sum = 0.0;
    for (int r = 0; r < rows; ++r) {
        const double e = X[r * 3] * t[0] + X[r * 3 + 1] * t[1] + X[r * 3 + 2] * t[2] - Y[r];
        sum += e * e;
    }
    *error = static_cast<float>(std::sqrt(sum / 3.0 / (count - 1)));
    Write_Log(LOG_INFO, "calcTCP %lf %lf %lf error %lf", t[0], t[1], t[2],
              static_cast<double>(*error));
    return 0;
}

int kxmcFocusPointCalc(TRSF *inputTR, uint8_t count, VECT *focusPoint, float *error)
{
    VECT t;
    float tcpError = 0.0f;
    if (count < 3 || count > 8) return -1;
    if (kxmcMultiPointTCPcalc(inputTR, count, &t, &tcpError) != 0) return -1;

    TRSF TR;
    zeroTrsf(&TR);
    rpyToTrsf(&TR, 0.0, 0.0, 0.0);
    TR.p = t;
    TRSF F[8];
    VECT sum = {0.0, 0.0, 0.0};
    for (int i = 0; i < count; ++i) {
        multTrsf(&F[i], &inputTR[i], &TR);
        sum.x += F[i].p.x;
        sum.y += F[i].p.y;
        sum.z += F[i].p.z;
        Write_Log(LOG_INFO, "calcfocus %d %lf %lf %lf", i, F[i].p.x, F[i].p.y, F[i].p.z);
    }
    VECT mean = {sum.x / count, sum.y / count, sum.z / count};

    // Mean distance of the per-pose points from their mean.
    float err = 0.0f;
    for (int i = 0; i < count; ++i) {
        VECT d = {(mean.x - F[i].p.x) / count, (mean.y - F[i].p.y) / count,
                  (mean.z - F[i].p.z) / count};
        err += normVect(&d);
    }
    *focusPoint = mean;
    *error = err;
    return 0;
}
