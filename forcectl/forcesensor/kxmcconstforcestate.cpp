// Controllers and filters of the constant-force loop and their set-up.

#include "forcectl/forcesensor/kxmcconstforcestate.h"

#include <math.h>
#include <string.h>

BUTTERWORTHFILTER ConstForcefilter[6];
MOVINGAVERAGEFILTER MovingAverageFilter;
BIQUAD notchFilter;
double thetaF;
double xyBindingforce;
double ft_cur_pos[6];
double ft_cur_vel[6];
BUTTERWORTHFILTER filt7;
double adjinitflag = 1.0;

int PIDInit(PID *pid, double p, double i, double d)
{
    pid->P = p;
    pid->I = i;
    pid->D = d;
    pid->lastError = pid->prevError = pid->sumError = 0.0;
    return 0;
}

int kxmcILCinit(ILC *ilc, double, double, int flag)
{
    ilc->flag = flag;
    if (flag == 1) ilc->e_1 = 0.0;
    ilc->index = 0;
    ilc->p = 5e-6;
    ilc->d = 5e-6;
    return 0;
}

void init_filter(MOVINGAVERAGEFILTER *filter) { memset(filter, 0, sizeof(*filter)); }

void init_notch(BIQUAD *filter, double center_freq, double bandwidth)
{
    const double w = 2.0 * M_PI * center_freq / 1000.0;
    const double alpha = sin(w) * sinh(log(2.0) / 2.0 * bandwidth * w / sin(w));
    const double a0 = 1.0 + alpha;
    memset(filter, 0, sizeof(*filter));
    filter->b0 = 1.0 / a0;
    filter->b1 = -2.0 * cos(w) / a0;
    filter->b2 = 1.0 / a0;
    filter->a1 = -2.0 * cos(w) / a0;
    filter->a2 = (1.0 - alpha) / a0;
}
