// Levenberg-Marquardt fit of the friction model; every damped step is one
// Householder least-squares solve of the Jacobian stacked on sqrt(gamma) I.
// All storage is on the stack, sized for at most 66 samples.

#include "forcectl/forcesensor/kxmcfitcurve.h"

#include <math.h>
#include <string.h>

#include "forcectl/forcesensor/kxmclinearsolve.h"

namespace {

constexpr int kParams = 5;
constexpr int kMax = kFitCurveMaxSamples;
constexpr double kEps26 = 1.4901161193847656e-8;  // 2^-26

bool isInitialized_fitCurve = false;

// Residuals model(p) - torque; true when every one is finite (the test stops
// at the first that is not).
bool residuals(int m, const double *p, const double *xdata, const double *ydata, double *r)
{
    fitCurve_anonFcn1(m, p, xdata, r);
    for (int i = 0; i < m; i++) {
        r[i] -= ydata[i];
        if (!isfinite(r[i])) return false;
    }
    return true;
}

double sumSquares(int m, const double *r)
{
    double s = 0;
    for (int i = 0; i < m; i++) s += r[i] * r[i];
    return s;
}

// Forward differences (backward when forward gives a non-finite residual)
// into J (column by column, leading dimension ld). Returns false when both
// directions fail for some parameter; its columns and later ones stay as
// they were. numEvals counts the model evaluations.
bool finiteDifferences(int m, const double *xdata, const double *ydata, const double *r, double *x, double *J,
                       int ld, int *numEvals)
{
    double plus[kMax];
    *numEvals = 0;
    for (int j = 0; j < kParams; j++) {
        const double xj = x[j];
        double delta = kEps26 * (isnan(xj) ? 1.0 : fmax(fabs(xj), 1.0));
        if (xj < 0) delta = -delta;
        x[j] = xj + delta;
        bool ok = residuals(m, x, xdata, ydata, plus);
        ++*numEvals;
        if (!ok) {
            delta = -delta;
            x[j] = xj + delta;
            ok = residuals(m, x, xdata, ydata, plus);
            ++*numEvals;
        }
        x[j] = xj;
        if (!ok) return false;
        for (int i = 0; i < m; i++) J[j * ld + i] = (plus[i] - r[i]) / delta;
    }
    return true;
}

double largestAbs(const double *g)
{
    double v = 0;
    for (int j = 0; j < kParams; j++) {
        if (isnan(g[j])) return NAN;
        v = fmax(v, fabs(g[j]));
    }
    return v;
}

int checkStoppingCriteria(const double *gradf, double relFactor, double funDiff, const double *x, const double *dx,
                          int funcCount, bool stepSuccessful, int *iter)
{
    if (largestAbs(gradf) <= 1e-10 * relFactor) return 1;
    if (funcCount > 999) return 0;
    if (*iter > 399) return 0;
    if (xnrm2(kParams, kParams, dx, 1) < 1e-6 * (xnrm2(kParams, kParams, x, 1) + kEps26)) {
        if (!stepSuccessful) ++*iter;
        return 4;
    }
    if (funDiff <= 1e-6) return 3;
    return -5;
}

// gradf = J' r with J column by column (leading dimension ld).
void gradient(int m, const double *J, int ld, const double *r, double *gradf)
{
    for (int j = 0; j < kParams; j++) {
        double s = 0;
        for (int i = 0; i < m; i++) s += J[j * ld + i] * r[i];
        gradf[j] = s;
    }
}

void setDamping(int m, double *A, double gamma)
{
    const int ld = m + kParams;
    for (int j = 0; j < kParams; j++) {
        for (int i = m; i < ld; i++) A[j * ld + i] = 0;
        A[j * ld + m + j] = sqrt(gamma);
    }
}

}  // namespace

void fitCurve_anonFcn1(int dim, const double P[5], const double *dq_m, double *varargout_1)
{
    const double qs2 = P[2] * P[2], rise = P[1] - P[0];
    for (int i = 0; i < dim; i++) {
        const double v = dq_m[i];
        const double e = exp(-P[3] * v);
        varargout_1[i] = ((P[0] + rise * exp(-(v * v) / qs2)) * (1.0 - e)) / (1.0 + e) + P[4] * v;
    }
}

void fitCurve_initialize(void) { isInitialized_fitCurve = true; }

void fitCurve_terminate(void) { isInitialized_fitCurve = false; }

void fitCurve(int dim, const double X0[5], const double *xdata, const double *ydata, double x[5], double *resnorm)
{
    if (!isInitialized_fitCurve) fitCurve_initialize();
    memcpy(x, X0, sizeof(double) * kParams);
    if (dim > kMax) {
        *resnorm = NAN;
        return;
    }
    const int m = dim < 0 ? 0 : dim;
    const int ld = m + kParams;
    double A[(kMax + kParams) * kParams], Jsaved[kMax * kParams], b[kMax + kParams];
    double r[kMax], fNew[kMax], dx[kParams] = {0}, gradf[kParams], xp[kParams];
    memset(A, 0, sizeof A);
    memset(Jsaved, 0, sizeof Jsaved);
    double funDiff = INFINITY;
    int iter = 0;

    residuals(m, x, xdata, ydata, r);
    *resnorm = sumSquares(m, r);
    int numEvals = 0;
    if (!finiteDifferences(m, xdata, ydata, r, x, Jsaved, m, &numEvals)) return;  // X0 and S(X0)
    int funcCount = 1 + numEvals;
    double gamma = 0.01;
    for (int j = 0; j < kParams; j++) memcpy(&A[j * ld], &Jsaved[j * m], sizeof(double) * m);
    setDamping(m, A, gamma);
    gradient(m, Jsaved, m, r, gradf);
    double relFactor = largestAbs(gradf);
    if (isnan(relFactor) || relFactor < kEps26) relFactor = kEps26;
    int flag = largestAbs(gradf) <= 1e-10 * relFactor ? 1 : funcCount >= 1000 ? 0 : -5;
    bool stepSuccessful = true;

    while (flag == -5) {
        for (int i = 0; i < m; i++) b[i] = -r[i];
        for (int i = m; i < ld; i++) b[i] = 0;
        linearLeastSquares(m, A, b, dx);
        for (int j = 0; j < kParams; j++) xp[j] = x[j] + dx[j];
        const bool evalOK = residuals(m, xp, xdata, ydata, fNew);
        const double Snew = sumSquares(m, fNew);
        funcCount += 1;
        if (evalOK && Snew < *resnorm) {
            iter += 1;
            funDiff = fabs(Snew - *resnorm) / *resnorm;
            *resnorm = Snew;
            const bool jacOK = finiteDifferences(m, xdata, ydata, fNew, xp, Jsaved, m, &numEvals);
            funcCount += numEvals;
            memcpy(r, fNew, sizeof(double) * m);
            if (!jacOK) break;  // x stays at the previous point, resnorm is the new one's
            memcpy(x, xp, sizeof(double) * kParams);
            if (stepSuccessful) gamma *= 0.1;
            stepSuccessful = true;
        } else {
            gamma *= 10.0;
            stepSuccessful = false;
        }
        for (int j = 0; j < kParams; j++) memcpy(&A[j * ld], &Jsaved[j * m], sizeof(double) * m);
        setDamping(m, A, gamma);
        gradient(m, Jsaved, m, r, gradf);
        flag = checkStoppingCriteria(gradf, relFactor, funDiff, x, dx, funcCount, stepSuccessful, &iter);
    }
}
