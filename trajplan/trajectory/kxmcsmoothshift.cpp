// Protection mode 0, smooth shift: across a recorded singular area the joint
// set-point leaves the live solution, whose joints swing near the
// singularity, for the straight joint-space line through the critical part,
// and blends back onto the live solution after it.

#include <cmath>

#include "basetools/tools_log.h"
#include "kxmcsingular.h"
#include "kxmctrajinternal.h"

namespace {

// The set-point returned at the last phase boundary (S, E or AE).
double g_lastSegJnt[6];

// Blend weight of a phase: 1 at u = 1 falling smoothly to 0 at u = 0.
double fade(double u) { return std::pow(0.5 * std::sin((u - 0.5) * M_PI) + 0.5, 8); }

void keepBoundary(const double *out)
{
    for (int j = 0; j < 6; ++j) g_lastSegJnt[j] = out[j];
}

}  // namespace

int kxmcSmoothShiftInterplation(unsigned long numPoint, double *jntPos, double *calcJntPos)
{
    SmoothShiftParam &sp = shiftParam;
    const unsigned long n = numPoint;
    const int c = sp.curAreaCount;
    it_param[0] = 0.0f;
    it_param[2] = (float)n;
    if (n == 0) kxtraj::logSingularShiftArea(c, true);

    for (int j = 0; j < 6; ++j) calcJntPos[j] = jntPos[j];
    if (!kxtraj::singularAreaPending(sp.shiftAreaCount, c)) {
        it_param[1] = -1.0f;
    } else if (n < sp.shiftAreaStart[c]) {
        it_param[1] = 99.0f;
    } else if (n > sp.shiftAreaEnd[c]) {
        sp.curAreaCount = c + 1;
        it_param[1] = 101.0f;
    } else {
        const unsigned long AS = sp.shiftAreaStart[c], S = sp.shiftStart[c];
        const unsigned long E = sp.shiftEnd[c], AE = sp.shiftAreaEnd[c];
        const int L2 = (int)(E - S), L3 = (int)(AE - E);
        const double *PS = sp.startPos[c], *PE = sp.endPos[c];
        // Not clamped: slightly above 1 at AE.
        const double p = (double)(n - AS) / (double)(AE - AS - 1);
        it_param[1] = -100.0f;
        if (n <= S) {
            for (int j = 0; j < 6; ++j) calcJntPos[j] = jntPos[j] * (1 - p) + PE[j] * p;
            it_param[0] = 100.0f;
            if (n == S) keepBoundary(calcJntPos);
        } else if (n <= E) {
            const double f = fade(1.0 - (double)(n - S) / L2);
            for (int j = 0; j < 6; ++j)
                calcJntPos[j] = g_lastSegJnt[j] * f + (1 - f) * (PS[j] * (1 - p) + PE[j] * p);
            it_param[0] = -100.0f;
            if (n == E) keepBoundary(calcJntPos);
        } else {
            const double f = fade(1.0 - (double)(n - E) / L3);
            for (int j = 0; j < 6; ++j)
                calcJntPos[j] = g_lastSegJnt[j] * f + (1 - f) * (PS[j] * (1 - p) + jntPos[j] * p);
            it_param[0] = 100.0f;
            if (n == AE) keepBoundary(calcJntPos);
        }
    }
    if (n == singularRecord.totalNumPoint) {
        Write_Log(LOG_INFO, "interpEnd!");
        it_param[1] = 66.0f;
    }
    return 0;
}
