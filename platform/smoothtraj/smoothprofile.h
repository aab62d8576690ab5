#ifndef PLATFORM_SMOOTHTRAJ_SMOOTHPROFILE_H
#define PLATFORM_SMOOTHTRAJ_SMOOTHPROFILE_H

// Internals of the planner library, shared by its modules only.

#include "jubosmoothtrajectory.h"

namespace smoothtraj {

constexpr double kCycle = 0.001;     // one set-point cycle (s)
constexpr double kJerkShare = 0.25;  // jerk ramp as a share of each acceleration phase

// A normalised seven-segment profile: the path parameter s runs from 0 to 1.
struct Shape {
    double tAcc;    // accelerating phase (s), jerk ramps included
    double tCruise;
    double tDec;
    double tJerkAcc;
    double tJerkDec;
};

// Lays the fastest normalised profile whose speed ds/dt stays within vMax and
// whose acceleration stays within aMax (1/s, 1/s^2), each phase rounded up to
// whole cycles. Infinite limits (nothing moves) give a still profile.
Shape PlanShape(double vMax, double aMax);

// The phase times of a shape as stored for the callers.
JMC_TIMES ShapeTimes(const Shape &shape);

// The shape that a stored plan describes.
Shape ShapeOf(const JMC_TIMES &times, double tJerkAcc, double tJerkDec);

double ShapeTotal(const Shape &shape);

// Peak speed, acceleration and deceleration of the path parameter.
void ShapePeaks(const Shape &shape, double *v, double *a, double *d);

// Path parameter at time t; 0 before the start, 1 from the end on.
double ShapeAt(const Shape &shape, double t);

// Whole cycles of a stored plan.
long PlanCycles(const JMC_TIMES &times);

// True when sample n of a plan is its last one or beyond.
bool AtOrPastEnd(const JMC_TIMES &times, long n);

}  // namespace smoothtraj

#endif
