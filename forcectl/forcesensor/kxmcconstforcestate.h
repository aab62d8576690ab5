#ifndef FORCECTL_FORCESENSOR_KXMCCONSTFORCESTATE_H
#define FORCECTL_FORCESENSOR_KXMCCONSTFORCESTATE_H

// State that the start and stop of constant-force control share with its
// cyclic loop and the loop's controller blocks and filters.

#include "forcectl/forcesensor/kxmcforceblocks.h"
#include "forcectl/forcesensor/kxmcforcefilter.h"
#include "forcectl/forcesensor/kxmcsignalfilter.h"
#include "forcectl_types.h"

// Smoothing of the x, y and z steps of constant-force control (design 2),
// kept apart from the filters of end-force drag, which re-initialises its
// own in every cycle without drag.
extern BUTTERWORTHFILTER ConstForcefilter[6];
extern MOVINGAVERAGEFILTER MovingAverageFilter;
extern BIQUAD notchFilter;
extern double thetaF;          // estimated contact angle of a disc tool, degrees
extern double xyBindingforce;  // target force magnitude in the x-y plane, N
extern double ft_cur_pos[6];   // admittance position (mm, degrees) of the loop
extern double ft_cur_vel[6];   // admittance velocity (m/s, rad/s) of the loop
extern double adjinitflag;     // 1.0 when the next z gain adjustment reseeds its ceiling

#endif
