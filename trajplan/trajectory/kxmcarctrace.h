#ifndef TRAJPLAN_TRAJECTORY_KXMCARCTRACE_H
#define TRAJPLAN_TRAJECTORY_KXMCARCTRACE_H

// State of the through-arc seam tracker: the parameters in force, the
// running sums and corrections, and the correction kept for a replay. The
// entry points are declared in the library header.

#include "kxmcfilter.h"
#include "kxmctrajectoryblock.h"

typedef struct {
    kxtraj::SingleFilter filtcurrent;  // loaded at start; the tracker does not feed it
    double suml00, sumr00;             // left and right sums of the reference period
    double sumud00;                    // reference current, A
    double suml, sumr;                 // sums of the two halves of the running period
    double sumud0;                     // sum of the running period, up-down
    double sumlr;                      // total left-right correction, mm along weave y
    double sumud;                      // total up-down correction, mm along weave z
    double lastdx, lastdz;             // totals before the last update
    double udsign0;                    // 1 once the reference current is sampled
    double lastperiodpoint;            // position in the period at the previous cycle, ms
} ArcWeldTraceControlParam;

typedef struct {
    ArcWeldTraceParam arctrace;
    ArcWeldTraceControlParam arctracecontrol;
    kxtraj::SingleFilter EndForceDragfilter[6];  // cleared with the block, unused here
} ForceParamBlock;

// The correction reached, in base coordinates.
typedef struct {
    double avgdX, avgdY, avgdZ;  // per cycle, taken at a period start
    double sumX, sumY, sumZ;     // at the last tracked cycle
} ArcWeldTraceAdjustRecord;

extern ForceParamBlock fpb;
extern ArcWeldTraceAdjustRecord AWTRecord;

#endif
