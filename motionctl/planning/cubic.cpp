// Cubic interpolator of one joint, used by the spline moves.

#include "motionctl/planning/cubic.h"

#include <math.h>
#include <string.h>

namespace {

// Each setter raises its own bit, so segment time and rate may come in either order. cubicInit
// clears both bits, and points are refused until both are set again.
const int kSegmentTimeSet = 1;
const int kRateSet = 2;
const int kReady = kSegmentTimeSet | kRateSet;

bool isReady(const CUBIC_STRUCT *ci) { return ci != nullptr && ci->configured == kReady; }

}  // namespace

// Solves p(0) = x0, p'(0) = v0, p(deltaT) = xn and p'(deltaT) = vn. With x0 = 0, xn = 1, both
// velocities 0 and deltaT = 1, b is 3 and a is -2, so p(0.5) = 0.5. deltaT is a divisor and must
// not be zero.
CUBIC_COEFF cubicCoeff(double x0, double v0, double xn, double vn, double deltaT) {
    const double c2 = 3.0 * (xn - x0) / (deltaT * deltaT) - (2.0 * v0 + vn) / deltaT;
    const double c3 = (vn - v0) / (3.0 * deltaT * deltaT) - 2.0 * c2 / (3.0 * deltaT);
    CUBIC_COEFF coeff;
    coeff.a = c3;
    coeff.b = c2;
    coeff.c = v0;
    coeff.d = x0;
    return coeff;
}

double interpolateCubic(CUBIC_COEFF coeff, double t) {
    return ((coeff.a * t + coeff.b) * t + coeff.c) * t + coeff.d;
}

double interpolateVel(CUBIC_COEFF coeff, double t) {
    return (3.0 * coeff.a * t + 2.0 * coeff.b) * t + coeff.c;
}

double interpolateAccel(CUBIC_COEFF coeff, double t) { return 6.0 * coeff.a * t + 2.0 * coeff.b; }

// The third derivative of a cubic is constant, so t has no effect.
double interpolateJerk(CUBIC_COEFF coeff, double t) {
    (void)t;
    return 6.0 * coeff.a;
}

// The smoothing weights put the way point on the newest point itself.
double wayPoint(double xMinus1, double x, double xPlus1) {
    return (0.0 * xMinus1 + 0.0 * x + 6.0 * xPlus1) / 6.0;
}

double velPoint(double xMinus1, double xPlus1, double deltaT) {
    // Covers the first segment, where segmentTimeLast is still 0 after cubicInit.
    if (deltaT <= 0.0) return 0.0;
    return (xPlus1 - xMinus1) / deltaT;
}

// Forgets the points but keeps the segment time, rate and configured bits, so cubicAddPoint works
// again without new setup.
int cubicDrain(CUBIC_STRUCT *ci) {
    if (ci == nullptr) return -1;
    ci->x0 = ci->x1 = ci->x2 = ci->x3 = 0.0;
    ci->wp0 = ci->wp1 = 0.0;
    ci->velp0 = ci->velp1 = 0.0;
    memset(&ci->coeff, 0, sizeof(ci->coeff));
    ci->filled = 0;
    ci->needNextPoint = 1;
    return 0;
}

int cubicInit(CUBIC_STRUCT *ci) {
    if (ci == nullptr) return -1;
    ci->configured = 0;
    ci->segmentTime = 0.0;
    ci->segmentTimeLast = 0.0;
    ci->interpolationRate = 0;
    ci->interpolationIncrement = 0.0;
    ci->interpolationTime = 0.0;
    return cubicDrain(ci);
}

int cubicSetSegmentTime(CUBIC_STRUCT *ci, double time) {
    if (ci == nullptr || time <= 0.0) return -1;
    // The outgoing time is kept because cubicAddPoint derives the new segment's start velocity
    // from it. Calling this once before each point, even with an unchanged time, makes that
    // velocity equal the previous segment's end velocity.
    ci->segmentTimeLast = ci->segmentTime;
    ci->segmentTime = time;
    ci->configured |= kSegmentTimeSet;
    if (ci->configured == kReady) ci->interpolationIncrement = ci->segmentTime / ci->interpolationRate;
    return 0;
}

double cubicGetSegmentTime(CUBIC_STRUCT *ci) {
    if (ci == nullptr || (ci->configured & kSegmentTimeSet) == 0) return 0.0;
    return ci->segmentTime;
}

int cubicSetInterpolationRate(CUBIC_STRUCT *ci, int rate) {
    if (ci == nullptr || rate <= 0) return -1;
    ci->interpolationRate = rate;
    ci->configured |= kRateSet;
    if (ci->configured == kReady) ci->interpolationIncrement = ci->segmentTime / rate;
    return 0;
}

int cubicGetInterpolationRate(CUBIC_STRUCT *ci) {
    if (ci == nullptr || (ci->configured & kRateSet) == 0) return 0;
    return ci->interpolationRate;
}

double cubicGetInterpolationIncrement(CUBIC_STRUCT *ci) {
    if (!isReady(ci)) return 0.0;
    return ci->interpolationIncrement;
}

CUBIC_COEFF cubicGetCubicCoeff(CUBIC_STRUCT *ci) {
    CUBIC_COEFF none = {0.0, 0.0, 0.0, 0.0};
    if (ci == nullptr || ci->filled == 0) return none;
    return ci->coeff;
}

int cubicAddPoint(CUBIC_STRUCT *ci, double point) {
    if (!isReady(ci)) return -1;
    // Later points shift the four-point history by one, dropping the oldest.
    if (ci->filled == 0) {
        // The first point fills the history, so the first segment is at rest.
        ci->x0 = ci->x1 = ci->x2 = ci->x3 = point;
        ci->filled = 1;
    } else {
        ci->x0 = ci->x1;
        ci->x1 = ci->x2;
        ci->x2 = ci->x3;
        ci->x3 = point;
    }
    ci->wp0 = wayPoint(ci->x0, ci->x1, ci->x2);
    ci->wp1 = wayPoint(ci->x1, ci->x2, ci->x3);
    // The segment runs from x2 to x3. It starts at the average velocity of the step x1 to x2 and
    // ends at that of x2 to x3: going from 0 to 10 in a time of 2 ends at 5.
    ci->velp0 = velPoint(ci->x1, ci->x2, ci->segmentTimeLast);
    ci->velp1 = velPoint(ci->x2, ci->x3, ci->segmentTime);
    ci->coeff = cubicCoeff(ci->wp0, ci->velp0, ci->wp1, ci->velp1, ci->segmentTime);
    ci->interpolationTime = 0.0;
    ci->needNextPoint = 0;
    return 0;
}

int cubicOffset(CUBIC_STRUCT *ci, double offset) {
    if (!isReady(ci)) return -1;
    ci->x0 += offset;
    ci->x1 += offset;
    ci->x2 += offset;
    ci->x3 += offset;
    ci->wp0 += offset;
    ci->wp1 += offset;
    // Only the constant term moves, so a segment under way shifts at once while its velocity,
    // acceleration and jerk stay the same.
    ci->coeff.d += offset;
    return 0;
}

int cubicFilled(CUBIC_STRUCT *ci) { return ci == nullptr ? 0 : ci->filled; }

int cubicNeedNextPoint(CUBIC_STRUCT *ci) { return ci == nullptr ? 0 : ci->needNextPoint; }

double cubicInterpolate(CUBIC_STRUCT *ci, double *x, double *v, double *a, double *j) {
    if (!isReady(ci)) return 0.0;
    const double t = ci->interpolationTime;
    const double pos = interpolateCubic(ci->coeff, t);
    if (x != nullptr) *x = pos;
    if (v != nullptr) *v = interpolateVel(ci->coeff, t);
    if (a != nullptr) *a = interpolateAccel(ci->coeff, t);
    if (j != nullptr) *j = interpolateJerk(ci->coeff, t);
    // The clock advances after sampling, so the first call returns the segment's start. With time
    // 8 and rate 4, samples fall at 0, 2, 4 and 6; the clock then reads 8 and a point is
    // requested. The half-step tolerance absorbs rounding in the summed increments.
    ci->interpolationTime += ci->interpolationIncrement;
    // The segment is used up once the next sample would fall on its end.
    if (fabs(ci->segmentTime - ci->interpolationTime) < 0.5 * ci->interpolationIncrement) ci->needNextPoint = 1;
    return pos;
}

double cubicSampleAt(const CUBIC_STRUCT *ci, double t, double *v, double *a) {
    if (!isReady(ci)) return 0.0;
    const double inc = ci->interpolationIncrement;
    const double time = t * inc;
    // The chain rule turns rates per time unit into rates per step: with an increment of 2, a
    // velocity of 5 becomes 10, and an acceleration is multiplied by 4.
    if (v != nullptr) *v = interpolateVel(ci->coeff, time) * inc;
    if (a != nullptr) *a = interpolateAccel(ci->coeff, time) * inc * inc;
    return interpolateCubic(ci->coeff, time);
}
