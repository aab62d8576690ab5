#ifndef FORCECTL_FORCESENSOR_KXMCSIGNALFILTER_H
#define FORCECTL_FORCESENSOR_KXMCSIGNALFILTER_H

// Fixed-coefficient filters of force control at the 1 kHz motion cycle: the
// low-pass steps over six-row sample histories, a 100-sample moving average
// and a biquad notch. The steps only read their history; the caller shifts
// it, stores the new input and output rows and advances its index.

#include "torquecomp_types.h"

#define MOVING_AVERAGE_SAMPLES 100

// Moving average over the last 100 samples, in single precision; the running
// sum is never recomputed from the slots.
typedef struct {
    float buffer[MOVING_AVERAGE_SAMPLES];
    int index;  // slot of the next sample
    float buffer_sum;
    int count;  // samples held, 0..100
} MOVINGAVERAGEFILTER;

// Biquad in direct form I. After the design a0 keeps its raw value and the
// other coefficients are divided by it; x1, y1 are the newest samples.
typedef struct {
    double a0, a1, a2;
    double b0, b1, b2;
    double x1, x2;
    double y1, y2;
} BIQUAD;

// One output of a low-pass step on channel index1 (0..5) with the newest
// sample at row index (0..5) of the step's own history; rows before row 0
// count as 0. Each returns 0.
// Second order, 100 Hz, unit gain at rest; history 7 (the constant-force z
// error).
int buttordFTControl(int index1, int index, double *result);
// Second order, 4 Hz, its denominator rounded to four decimals (gain 1.0343
// at rest); history 8 (the contact angle).
int buttordFTControlThetaf(int index1, int index, double *result);
// Fourth order, 80 Hz, all coefficients rounded to four decimals (gain
// 0.99164 at rest), over the output rows afterj_pos; history 5 (the end-force
// drag's wrench).
int SensorDragbuttord(int index1, int index, double *result);

// The step histories of this library by number: 5, 7 or 8; nullptr for any
// other. They are zero at process start and cleared only by their owners.
filter *kxmcSignalFilterHistory(int number);

// One sample through a second-order step on channel 0 of its history: shift
// the rows once six are held, store the input, run the step, store the
// output and advance the index. Returns the output.
double kxmcSignalFilterPush(filter *history, int (*step)(int, int, double *), double input);

// Empties the moving average.
void init_filter(MOVINGAVERAGEFILTER *filter);
// Adds one sample; the mean of the samples held.
float update_filter(MOVINGAVERAGEFILTER *filter, float new_value);
// Notch at center_freq (Hz) with the bandwidth in octaves, sample rate
// 1000 Hz; the state is cleared.
void init_notch(BIQUAD *filter, double center_freq, double bandwidth);
// One sample through the notch.
double notch_process(BIQUAD *filter, double input);

#endif
