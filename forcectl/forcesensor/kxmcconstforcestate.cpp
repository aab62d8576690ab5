// State shared by the start and stop of constant-force control and its loop.

#include "forcectl/forcesensor/kxmcconstforcestate.h"

BUTTERWORTHFILTER ConstForcefilter[6];
MOVINGAVERAGEFILTER MovingAverageFilter;
BIQUAD notchFilter;
double thetaF;
double xyBindingforce;
double ft_cur_pos[6];
double ft_cur_vel[6];
double adjinitflag = 1.0;
