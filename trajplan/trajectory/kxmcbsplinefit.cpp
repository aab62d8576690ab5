// Smooth reading of a coarsely sampled signal: the last four samples are
// interpolated by the quintic B-spline (level ends) and read at the current
// millisecond. One matrix serves the whole process: the times never change.

#include <cmath>
#include <limits>

#include "basetools/tools_log.h"
#include "kxmcbspline.h"
#include "kxmcbspline_testhooks.h"

namespace {

enum { kFitOrder = 8 };

double fitStore[kFitOrder][kFitOrder];
double *fitRows[kFitOrder];
int flag = 0;

}  // namespace

void bspline_fitting_reset(void) { flag = 0; }

int kxmcaddpointBfitting(Bsplinep *bsplinep, double point, int flag)
{
    (void)flag;
    static const int N = 4;
    if (bsplinep->filled == 0) {
        bsplinep->fitp[0] = point;
        for (int i = 1; i < N; ++i) bsplinep->fitp[i] = bsplinep->fitp[i - 1] + 0.001;
        bsplinep->filled = 1;
    } else {
        for (int i = 1; i < N; ++i) bsplinep->fitp[i - 1] = bsplinep->fitp[i];
        bsplinep->fitp[N - 1] = point;
    }
    return 0;
}

int kxmccomBfitting(Bsplinep bsplinep, int n, double *time, unsigned long numPoint, double *cpoint,
                    dmat *s)
{
    if (n < 2 || n + 4 > kFitOrder) {
        Write_Log(LOG_ERR, "kxmccomBfitting %d samples, at most 4", n);
        *cpoint = std::numeric_limits<double>::quiet_NaN();
        return -1;
    }
    // Built on the first call, and again for a descriptor that does not
    // point at the library's block (a cleared record).
    if (flag == 0 || s->el != fitRows) {
        for (int r = 0; r < kFitOrder; ++r) fitRows[r] = fitStore[r];
        *s = {0, n + 3, 0, n + 3, nullptr, fitRows};
        double q[4], dq[4];
        bspline_main0(bsplinep, 4, n, q, dq, s, time, bsplinep.fitp, 0);
        flag = 1;
    }
    const double q = bspline_onec_main1(bsplinep, static_cast<int>(numPoint), n, time,
                                        bsplinep.fitp, s, 0);
    if (std::isnan(q)) Write_Log(LOG_INFO, "kxmccomBfitting q isnan! %lf", q);
    *cpoint = q;
    return 0;
}
