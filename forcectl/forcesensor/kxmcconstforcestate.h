#ifndef FORCECTL_FORCESENSOR_KXMCCONSTFORCESTATE_H
#define FORCECTL_FORCESENSOR_KXMCCONSTFORCESTATE_H

// State that the start and stop of constant-force control share with its
// cyclic loop, and the set-up of the loop's controllers and filters.

#include "forcectl/forcesensor/kxmcforcefilter.h"
#include "forcectl_types.h"

#define MOVING_AVERAGE_SAMPLES 100

// Moving average over the last 100 samples.
typedef struct {
    float samples[MOVING_AVERAGE_SAMPLES];
    int index;
    float sum;
    int count;
} MOVINGAVERAGEFILTER;

// Second-order section in direct form I: normalised coefficients and the
// last two inputs and outputs.
typedef struct {
    double b0, b1, b2;
    double a1, a2;
    double x1, x2;
    double y1, y2;
} BIQUAD;

// Low-pass of each wrench axis of constant-force control (design 2), kept
// apart from the filters of end-force drag, which re-initialises its own
// in every cycle without drag.
extern BUTTERWORTHFILTER ConstForcefilter[6];
extern MOVINGAVERAGEFILTER MovingAverageFilter;
extern BIQUAD notchFilter;
extern double thetaF;          // estimated surface-normal angle in the x-y plane, degrees
extern double xyBindingforce;  // target force magnitude in the x-y plane, N
extern double ft_cur_pos[6];   // admittance position of the loop
extern double ft_cur_vel[6];   // admittance velocity of the loop
extern BUTTERWORTHFILTER filt7;  // filter of the surface-normal estimation
extern double adjinitflag;

// Stores the three gains and zeroes the error terms. 0.
int PIDInit(PID *pid, double p, double i, double d);
// Stores the learning mode, clears the previous error in mode 1 and the
// index; the learning gains are fixed at 5e-6 whatever is passed, and the
// learned corrections stay. 0.
int kxmcILCinit(ILC *ilc, double p, double d, int flag);
// Empties the moving average.
void init_filter(MOVINGAVERAGEFILTER *filter);
// A notch at center_freq (Hz) with the bandwidth in octaves, for the 1 kHz
// cycle; the state is cleared.
void init_notch(BIQUAD *filter, double center_freq, double bandwidth);

// Disarms the sensor collision guard and switches constant-force control
// off with its corrections cleared. 0.
int resetForceControlPara(void);

#endif
