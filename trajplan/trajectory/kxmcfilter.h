#ifndef TRAJPLAN_TRAJECTORY_KXMCFILTER_H
#define TRAJPLAN_TRAJECTORY_KXMCFILTER_H

// One-channel IIR low-pass filter with three fixed Butterworth designs. The
// force library has its own filter under the same names with other
// coefficients, so this one stays inside the trajectory library.

#define AWTMAXLEN 6

namespace kxtraj {

typedef struct {
    double pos[AWTMAXLEN];        // inputs minus pos0; newest at index
    double pre_pos[AWTMAXLEN];    // outputs relative to pos0
    double after_pos[AWTMAXLEN];  // outputs with pos0 added back
    double pos0;                  // first input after initialisation
    int index;
    int N;                        // coefficients in use (order + 1)
    double a[10];
    double b[10];
} SingleFilter;

// Clears the filter and loads design 0 (320 Hz), 1 (2.8 Hz) or 2 (15.8 Hz);
// any other flag leaves it cleared.
int kxmcFiltInit(SingleFilter *filtmode, int flag);
// Feeds x; y is the filtered signal (flag 0) or its deviation from pos0.
int kxmcFiltProcessData(SingleFilter *filtmode, double x, double *y, int flag);
// Difference equation at the current index.
int kxmcFiltABComputer(SingleFilter filtmode, double *result);

}  // namespace kxtraj

#endif
