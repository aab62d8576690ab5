#ifndef FORCECTL_FORCESENSOR_KXMCFORCEFILTER_H
#define FORCECTL_FORCESENSOR_KXMCFORCEFILTER_H

// The force library's own one-channel low-pass filter and matrix sum. The
// trajectory library keeps a copy under the same names in its namespace;
// this one loads a slower design for flag 0.

#define FORCE_FILTER_HISTORY 6

typedef struct {
    double pos[FORCE_FILTER_HISTORY];        // inputs minus pos0; newest at index
    double pre_pos[FORCE_FILTER_HISTORY];    // outputs relative to pos0
    double after_pos[FORCE_FILTER_HISTORY];  // outputs with pos0 added back
    double pos0;                             // first input after initialisation
    int index;
    int N;  // coefficients in use (order + 1)
    double a[10];
    double b[10];
} BUTTERWORTHFILTER;

// Clears the filter and loads design 0 (second order, about 2.8 Hz), 1
// (fourth order) or 2 (second order, about 15 Hz) at the 1 kHz cycle; any
// other flag leaves it cleared. 0.
int kxmcFiltInit(BUTTERWORTHFILTER *filter, int flag);
// Feeds x; *y is the filtered signal (flag 0) or its deviation from the
// first input (any other flag). 0.
int kxmcFiltProcessData(BUTTERWORTHFILTER *filter, double x, double *y, int flag);

#endif
