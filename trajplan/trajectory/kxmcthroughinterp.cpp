// Protection mode 2, through: a recorded singular area is crossed in joint
// space along the straight line from the joints at its start to those at its
// end, with a quintic matching the recorded speeds and accelerations blended
// in over the first and last tenth; the area is stretched in time by its
// multiple while the move's own cycle counter is held.

#include <cmath>

#include "basetools/tools_log.h"
#include "kxmcsingular.h"
#include "kxmctrajinternal.h"

namespace {

// Cycles already spent inside the area (0 outside it).
int g_addpoint;
// The last call held the counter at 0 (an area starting at sample 0): the
// next call at 0 is the same cycle again, not a new move.
bool g_heldAtZero;
// Joint offset: at the area's start the live solution minus the recorded
// start, from its end on the recorded end minus the live solution.
double g_lastSegJnt[6];

// Share of the area over which the quintic is blended into the line.
const double kBlend = 0.1;
const double kPi = 3.141592654;

bool undefinedOrNegative(double v) { return std::isnan(v) || v < 0.0; }

// One cycle inside area c: joint set-point at progress pc of the stretched
// duration T (seconds).
void throughArea(const SmoothShiftParam &sp, int c, double pc, double T, double *out)
{
    const double t = T * pc;
    if (undefinedOrNegative(t)) Write_Log(LOG_ERR, "SingleTime is %lf !", t);
    double g = 1.0;
    if (pc <= kBlend) g = std::sin((pc * kPi / 2) / kBlend);
    else if (pc >= 1.0 - kBlend) g = std::sin(((1 - pc) * kPi / 2) / kBlend);
    for (int j = 0; j < 6; ++j) {
        const double q0 = sp.startAreaPos[c][j], h = sp.endAreaPos[c][j] - q0;
        const double v0 = sp.startJntV[c][j], v1 = sp.endJntV[c][j];
        const double A0 = sp.startJntA[c][j], A1 = sp.endJntA[c][j];
        const double a[6] = {
            q0,
            v0,
            A0 / 2,
            (20 * h - (8 * v1 + 12 * v0) * T + (A1 - 3 * A0) * T * T) / (2 * std::pow(T, 3)),
            (-30 * h + (14 * v1 + 16 * v0) * T + (3 * A0 - 2 * A1) * T * T) / (2 * std::pow(T, 4)),
            (12 * h - 6 * (v1 + v0) * T + (A1 - A0) * T * T) / (2 * std::pow(T, 5)),
        };
        bool undefined = false;
        for (double k : a) undefined = undefined || !std::isfinite(k);
        if (undefined)
            Write_Log(LOG_ERR, "factor %lf %lf %lf %lf %lf %lf !", a[0], a[1], a[2], a[3], a[4], a[5]);
        const double poly = a[0] + t * (a[1] + t * (a[2] + t * (a[3] + t * (a[4] + t * a[5]))));
        const double line = q0 + h * pc;
        out[j] = g_lastSegJnt[j] * (1 - pc) + line * g + poly * (1 - g);
    }
}

}  // namespace

void kxtraj::resetThroughInterplation()
{
    g_addpoint = 0;
    g_heldAtZero = false;
}

int kxmcThroughInterplation(unsigned long *numPoint, double *jntPos, double *calcJntPos)
{
    SmoothShiftParam &sp = shiftParam;
    const unsigned long n = *numPoint;
    const int c = sp.curAreaCount;
    const bool inTable = c >= 0 && c < SINGULAR_ROWS;
    if (n == 0 && !g_heldAtZero) g_addpoint = 0;
    g_heldAtZero = false;
    it_param[0] = 0.0f;
    if (n == 0) kxtraj::logSingularShiftArea(c, true);
    if (inTable && n == sp.shiftAreaStart[c] && g_addpoint == 0)
        for (int j = 0; j < 6; ++j) g_lastSegJnt[j] = jntPos[j] - sp.startAreaPos[c][j];

    double out[6];
    for (int j = 0; j < 6; ++j) out[j] = jntPos[j];
    if (!kxtraj::singularAreaPending(sp.shiftAreaCount, c)) {
        it_param[1] = -1.0f;
        if (c < SINGULAR_ROWS) sp.curAreaCount = c + 1;  // the cursor stays within the tables
    } else if (n < sp.shiftAreaStart[c]) {
        it_param[1] = 99.0f;
    } else if (n >= sp.shiftAreaEnd[c]) {
        const unsigned long AE = sp.shiftAreaEnd[c], total = singularRecord.totalNumPoint;
        if (n == AE)
            for (int j = 0; j < 6; ++j) g_lastSegJnt[j] = sp.endAreaPos[c][j] - jntPos[j];
        // The offset fades to zero at the move's last sample.
        const double r = AE == total ? 0.0 : (double)(long)(n - AE) / (double)(long)(total - AE);
        for (int j = 0; j < 6; ++j) out[j] = jntPos[j] + g_lastSegJnt[j] * (1 - r);
        it_param[0] = 100.0f;
        it_param[1] = 101.0f;
    } else {
        const int Lp = (int)(sp.shiftAreaEnd[c] - sp.shiftAreaStart[c]);
        // No joint moves over an area whose multiple stayed 0: no stretching.
        const int m = sp.multiple[c] < 1 ? 1 : sp.multiple[c];
        const double T = Lp / 1000.0 * m;
        const double pc = ((double)(n - sp.shiftAreaStart[c]) + g_addpoint) / ((double)m * Lp);
        if (undefinedOrNegative(pc)) Write_Log(LOG_ERR, "pcnt1 is %lf !", pc);
        if (g_addpoint <= m * Lp) {
            throughArea(sp, c, pc, T, out);
            it_param[0] = -100.0f;
            *numPoint = n - 1;  // the caller's increment holds the counter
            ++g_addpoint;
        }
        if (g_addpoint == m * Lp) {
            g_addpoint = 0;
            *numPoint += Lp;
        }
        g_heldAtZero = n == 0 && g_addpoint != 0;
    }
    if (std::isnan(out[0]) || std::isnan(out[1]) || std::isnan(out[2]) || std::isnan(out[3]) ||
        std::isnan(out[4]) || std::isnan(out[5]))
        Write_Log(LOG_ERR, "output NAN %lf %lf %lf %lf %lf %lf ! numP %d add %d", out[0], out[1],
                  out[2], out[3], out[4], out[5], (int)*numPoint, g_addpoint);
    for (int j = 0; j < 6; ++j) calcJntPos[j] = out[j];
    if (*numPoint == singularRecord.totalNumPoint) {
        Write_Log(LOG_INFO, "Through interpEnd!\ntotal %ld numP %ld", (long)singularRecord.totalNumPoint,
                  (long)*numPoint);
        it_param[1] = 66.0f;
    }
    it_param[2] = (float)*numPoint;
    return 0;
}
