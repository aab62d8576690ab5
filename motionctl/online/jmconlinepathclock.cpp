// Clock of the paths sampled by their count: a scale on the path time,
// ramped within the joint limits, that carries the speed override and the
// pause of the kinds no re-planning engine serves.

#include "motionctl/online/jmconlinepathclock.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Smallest change of the scale per cycle: a pause still ends where the path
// itself already asks for all the acceleration a joint has.
constexpr double kLeastStep = 1e-5;
// Share of each joint's acceleration budget a scale over its limit comes
// down with.
constexpr double kEscapeShare = 0.5;
// Share of each joint's acceleration limit a scale coming down may take
// with a path whose own acceleration already takes more than the budget.
constexpr double kNearLimitShare = 0.98;
// Share of the allowed steps a return to the planned pace counts on.
constexpr double kBrakeMargin = 0.9;
// A point ahead: the share of each joint's limit its bend may take at the
// scale it is reached with, and the share the way down to that scale counts
// on. Both leave room for the other: the bend near such a point already
// takes most of the limit, and a steep descent there adds to it.
constexpr double kAheadBendShare = 0.8;
constexpr double kAheadRampShare = 0.1;
// The share a path held below its pace for its bends may take at them.
constexpr double kHeldBendShare = 0.85;

struct PathClock {
    uint8_t active;
    uint8_t pausing;
    double time;          // counts
    double scale;         // path counts per cycle
    double plannedAt;     // override the running block was built at
    int last;             // last count of the motion last sampled
    int join;             // how that motion meets the next one
    int countSent;        // the count it was given
    uint8_t rateNoted;    // the path gives its own rate
    double rate;          // that rate
    double perCount[6];   // |dq| per count at the sampled time
    double perCount2[6];  // |d2q| per count squared
    uint8_t slowsJoint[6];  // the path's own acceleration slows the joint
    uint8_t brakeNoted;   // the path's own braking begins at brakeAt
    double brakeAt;       // counts
    double brakeScale;    // scale the path's braking may run at (0: the plan's, 1)
    int motionType;       // the kind of request (mpbType) it runs for
    uint8_t aheadNoted;   // a point ahead caps the scale: aheadCap there
    double aheadAt;       // counts
    double aheadCap;      // scale
    double aheadStep;     // scale change a cycle the way there counts on
    uint8_t toolNoted;    // a line: its tool held to its full-speed plan
    double toolPerCount;  // mm of the tool's way per count
    double toolPerCount2; // mm per count squared, its second difference
    double toolVel;       // mm a cycle the full-speed plan allows
    double toolAcc;       // mm a cycle squared it allows
    uint8_t holdsBelowPace;  // a point ahead may hold the scale below the plan's
};
PathClock pathClock;  // the motion thread's alone
// The running line was taken onto the clock (read by the command thread's
// follow-or-refuse check as well).
uint8_t lineOnClock = 0;

// Full speed in a mode with no override.
double overrideNow() {
    float scale = 1.0f;
    jmcModeOverride(&scale, false);
    return scale;
}

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

// Largest change of the scale this cycle: the change times the path's joint
// speed, with the path's own acceleration at this scale, within each
// joint's acceleration limit.
double largestStep(bool down = false) {
    const PathClock &c = pathClock;
    const double dt2 = (double)mpb.sampleTime * mpb.sampleTime;
    const double bendShare = c.scale * c.scale;
    double step = 1e9;
    for (int j = 0; j < joints(); j++) {
        if (c.perCount[j] < 1e-12) continue;
        const double budget = kPathClockAccelShare * mpb.defaultJointAccel.v[j] * dt2;
        const double ownPart = bendShare * c.perCount2[j];
        double room = budget - ownPart;
        // On a path that names its braking (a line or a figure), a scale
        // coming down where the path's own acceleration already takes more
        // than the budget but less than the limit (braking as planned) takes
        // what is left of the limit: the path's part and the ramp's add up
        // where the path slows down. One that the path's own acceleration
        // has already taken over the limit comes down with a share of the
        // budget: the path's part shrinks with it. Between the two, where
        // the path itself slows the joint, the scale coming down slows it
        // further, and it comes down in its least steps. The blocks whose
        // plan itself asks more keep their plan's pace.
        const double limit = mpb.defaultJointAccel.v[j] * dt2;
        const double nearLimit = kNearLimitShare * limit - ownPart;
        if (down && room <= 0 && c.brakeNoted)
            room = nearLimit > 0 ? nearLimit : ownPart <= limit && c.slowsJoint[j] ? 0 : kEscapeShare * budget;
        // A path held below its pace for a bend ahead comes down in the
        // gentle steps that bend's descent counts on, even where its own
        // acceleration already takes the rest of the budget.
        if (down && c.holdsBelowPace && c.aheadNoted)
            room = fmax(room, kAheadRampShare * mpb.defaultJointAccel.v[j] * dt2);
        const double s = room / c.perCount[j];
        if (s < step) step = s;
    }
    // At or above the plan's pace a line's tool speeds up and slows down no
    // harder than its full-speed plan: the ramp's part comes on top of the
    // path's own, grown with the square of the scale.
    if (c.toolNoted && c.scale >= 1 - 1e-9 && c.toolPerCount > 1e-12) {
        const double room = kPathClockAccelShare * c.toolAcc - c.scale * c.scale * c.toolPerCount2;
        if (room > 0 || !down) {
            const double s = room / c.toolPerCount;
            if (s < step) step = s;
        }
    }
    return step < kLeastStep ? kLeastStep : step;
}

// Scale the override asks for, within each joint's speed limit at the path's
// present point.
double targetScale() {
    PathClock &c = pathClock;
    if (c.pausing) return 0;
    const double now = overrideNow();
    double target = c.plannedAt > 1e-6 ? now / c.plannedAt : 1.0;
    if (c.rateNoted) target = c.rate;
    if (now < 1e-6) target = 0;
    const double dt = mpb.sampleTime;
    for (int j = 0; j < joints(); j++) {
        if (c.perCount[j] > 1e-12) {
            const double cap = kPathClockSpeedShare * mpb.defaultJointVel.v[j] * dt / c.perCount[j];
            if (target > cap) target = cap;
        }
        // Above the planned speed the path's own acceleration grows with the
        // square of the scale; where the plan itself asks for more than the
        // limit the scale stays at the plan's.
        if (c.perCount2[j] > 1e-15 && target > 1) {
            const double cap = sqrt(kPathClockAccelShare * mpb.defaultJointAccel.v[j] * dt * dt / c.perCount2[j]);
            if (target > (cap > 1 ? cap : 1)) target = cap > 1 ? cap : 1;
        }
    }
    // A line's tool above its plan's pace: no faster than its full-speed
    // plan, and its path's own acceleration within that plan's.
    if (c.toolNoted && target > 1) {
        if (c.toolPerCount > 1e-12) target = fmin(target, fmax(1.0, c.toolVel / c.toolPerCount));
        if (c.toolPerCount2 > 1e-15)
            target = fmin(target, fmax(1.0, sqrt(kPathClockAccelShare * c.toolAcc / c.toolPerCount2)));
    }
    // A point seen ahead whose bend asks for a lower scale: the scale is on
    // its way down to it in gentle steps before it is reached, since by then
    // the bend leaves little room for the descent.
    if (c.aheadNoted && c.time >= c.aheadAt) c.aheadNoted = 0;
    if (c.aheadNoted) {
        const double cap = sqrt(c.aheadCap * c.aheadCap + 2 * kBrakeMargin * c.aheadStep * (c.aheadAt - c.time));
        if (target > cap) target = cap;
    }
    // Above the planned pace the path's own braking, sped up, would ask for
    // the square of the scale times its deceleration: the scale comes back
    // to the plan's (or to the braking's own noted scale b) by the time the
    // braking begins, within the steps allowed (ramping from s to b in steps
    // of d covers (s^2 - b^2) / 2d counts).
    const double braking = c.brakeScale > 1 ? c.brakeScale : 1;
    if (c.brakeNoted && target > braking) {
        const double left = c.brakeAt - c.time;
        const double cap =
            sqrt(braking * braking + 2 * kBrakeMargin * largestStep(true) * (left > 0 ? left : 0));
        if (target > cap) target = cap;
    }
    return target;
}

// The Cartesian spline block's lines and arcs: each runs from rest to rest
// and is sampled by its count.
bool splineLineOrArc(int mpbType, int interMode) {
    return mpbType == SplineCmd && (interMode == SLIN || interMode == SARC);
}

// The recorded playbacks, joint-space and Cartesian, sampled by their count.
bool recordedPlayback(int mpbType, int interMode) {
    return mpbType == TPDCmd && (interMode == JOINT || interMode == CARTESIANLIN);
}

}  // namespace

bool jmcPathClockServes(int mpbType, int interMode) {
    if (splineLineOrArc(mpbType, interMode) || recordedPlayback(mpbType, interMode)) return true;

    if (mpbType == MotionCmd && interMode == CARTESIANLIN && SharedLoad(lineOnClock)) return true;
    // Circles and spirals: sampled by their count, re-timed by no engine.
    if (mpbType == MotionCmd) return interMode == CARTESIANCIRCLE || interMode == CARTESIANSPIRAL;
    if (mpbType != SplineCmd) return false;
    if (interMode == SPTP) return true;
    if (interMode != NEWSPLINE) return false;
    const uint8_t splineType = SharedLoad(mcb.nsplineType);
    // The line-circle block's samples are taken in order of their count, one
    // each, as the clock's sampler takes them.
    return jmcNewSplineIsBSpline(splineType) || splineType == 0;
}

void jmcPathClockReset(void) {
    if (pathClock.active) memset(&pathClock, 0, sizeof pathClock);
    if (SharedLoad(lineOnClock)) SharedStore(lineOnClock, 0);
}

void jmcPathClockForgetUnlessFor(int mpbType, int interMode) {
    // A motion of another kind may start on the cycle after the last one on
    // the clock ended (a block queued behind a line that ran on it): that
    // clock's override, time and braking are not the new motion's.
    if (!jmcPathClockServes(mpbType, interMode) || (pathClock.active && pathClock.motionType != mpbType))
        jmcPathClockReset();
}

void jmcPathClockTakeLine(int num, double plannedAt) {
    PathClock &c = pathClock;
    memset(&c, 0, sizeof c);
    c.active = 1;
    c.motionType = MotionCmd;
    c.scale = 1;  // the line's own pace at this count
    c.plannedAt = plannedAt;
    c.time = num - c.scale;
    c.countSent = num;
    SharedStore(lineOnClock, 1);
}

bool jmcPathClockRunning(void) { return pathClock.active != 0; }

void jmcPathClockPause(void) {
    if (pathClock.active) pathClock.pausing = 1;
}

bool jmcPathClockBraking(void) { return pathClock.active && pathClock.pausing && pathClock.scale > 0; }

bool jmcPathClockBrakesThrough(void) {
    const PathClock &c = pathClock;
    if (!c.active || c.join != PATH_CLOCK_RUNS_THROUGH || !(c.scale > 0)) return false;
    // A pause asked in the cycle the motion sent its last sample reaches the
    // planner as that motion ends, before the clock has taken it: it brakes
    // on into the next motion all the same, never halting at the join.
    return c.pausing || SharedLoad(mcb.pauseReq) != 0;
}

double jmcPathClockAdvance(int num, int last, int join) {
    PathClock &c = pathClock;
    if (!c.active) {
        memset(&c, 0, sizeof c);
        c.active = 1;
        c.motionType = SharedLoad(mpb.mpbType);
        c.scale = 1;
        c.plannedAt = overrideNow();
        c.time = num - c.scale;  // the first sample at the motion's own count
    } else if (num < c.countSent || (num == 0 && c.last == 0 && last > 0)) {
        // The next motion of the block: the block's requests were all built
        // at the override it started at, and keep it. A chained motion's
        // count -1 is where the one before ended, so its time carries on.
        // A motion of one count (a block's first point, where the arm
        // stands) sends count 0 and ends: one of more counts at count 0 is
        // the next, and its count -1 is where the arm stands.
        c.time = c.join == PATH_CLOCK_OWN_COUNT ? num - c.scale : c.time - (c.last + 1);
        // A path held below its pace keeps the point ahead on the next
        // motion's counts: forgotten, the scale would rise for a cycle
        // toward a bend already on its way.
        if (c.holdsBelowPace && c.join != PATH_CLOCK_OWN_COUNT)
            c.aheadAt -= c.last + 1;
        else
            c.aheadNoted = 0;
    }
    if (c.pausing && SharedLoad(mcb.pauseReq) == 0) c.pausing = 0;
    const double target = targetScale();
    const double step = largestStep(target < c.scale);
    double change = target - c.scale;
    if (change > step) change = step;
    if (change < -step) change = -step;
    c.scale += change;
    if (c.scale < 0) c.scale = 0;
    c.time += c.scale;
    // A motion that runs on may pass its last count by this cycle's scale.
    if (join != PATH_CLOCK_RUNS_THROUGH && c.time > last) c.time = last;
    if (c.time < 0 && join == PATH_CLOCK_OWN_COUNT) c.time = 0;
    c.last = last;
    c.join = join;
    // The motion ends on the cycle after its last sample was sent.
    int count = (int)floor(c.time);
    if (count > last) count = last;
    if (count < 0) count = 0;
    c.countSent = count;
    SharedStore(mpb.ci.c, count);
    return c.time;
}

void jmcPathClockNotePath(const double *perCount, const double *perCount2, int joints) {
    for (int j = 0; j < 6 && j < joints; j++) {
        pathClock.perCount[j] = fabs(perCount[j]);
        pathClock.perCount2[j] = fabs(perCount2[j]);
        pathClock.slowsJoint[j] = perCount[j] * perCount2[j] < 0;
    }
}

double jmcPathClockOverrideRatio(void) {
    const PathClock &c = pathClock;
    if (!c.active || c.plannedAt < 1e-6) return 1.0;
    return overrideNow() / c.plannedAt;
}

void jmcPathClockLowerScale(double scale) {
    if (pathClock.active && scale >= 0 && scale < pathClock.scale) pathClock.scale = scale;
}

void jmcPathClockNoteRate(double scale) {
    pathClock.rateNoted = 1;
    pathClock.rate = scale > 0 ? scale : 0;
}

void jmcPathClockNoteBrakeAt(double count) {
    pathClock.brakeNoted = 1;
    pathClock.brakeAt = count;
}

void jmcPathClockNoteBrakeScale(double scale) { pathClock.brakeScale = scale; }

void jmcPathClockNoteTool(double perCount, double perCount2, double allowVel, double allowAcc) {
    PathClock &c = pathClock;
    c.toolNoted = allowVel > 0 && allowAcc > 0;
    c.toolPerCount = fabs(perCount);
    c.toolPerCount2 = fabs(perCount2);
    c.toolVel = allowVel;
    c.toolAcc = allowAcc;
}

void jmcPathClockNoteAhead(const double *perCount, const double *perCount2, int joints, double atCount) {
    PathClock &c = pathClock;
    const double dt = mpb.sampleTime;
    double cap = 1e9, step = 1e9;
    for (int j = 0; j < 6 && j < joints; j++) {
        const double p1 = fabs(perCount[j]), p2 = fabs(perCount2[j]);
        const double limit = mpb.defaultJointAccel.v[j] * dt * dt;
        if (p1 > 1e-12) {
            cap = fmin(cap, kPathClockSpeedShare * mpb.defaultJointVel.v[j] * dt / p1);
            step = fmin(step, kAheadRampShare * limit / p1);
        }
        // A path held below its pace takes its bend at most of the limit,
        // the rest left to the cubic between its counts and the ramps.
        if (p2 > 1e-15 && c.holdsBelowPace)
            cap = fmin(cap, sqrt(kHeldBendShare * limit / p2));
        else if (p2 > 1e-15)
            cap = fmin(cap, fmax(1.0, sqrt(kAheadBendShare * limit / p2)));
    }
    if (cap >= 1e9) return;
    // At or below the planned pace the plan's own limits hold, but for a
    // path whose plan may ask more than a joint has.
    if (cap < 1 && !c.holdsBelowPace) cap = 1;
    if (step < kLeastStep) step = kLeastStep;
    if (c.aheadNoted && c.time < c.aheadAt) {
        // The point that asks the lower scale now is kept. A path held
        // below its pace weighs both on the gentler step and keeps it: its
        // bends stretch over many counts, and a later point's smaller step
        // would carry the point ahead along with the look-ahead.
        if (c.holdsBelowPace) step = fmin(step, c.aheadStep);
        const double keptStep = c.holdsBelowPace ? step : c.aheadStep;
        const double kept = c.aheadCap * c.aheadCap + 2 * keptStep * (c.aheadAt - c.time);
        const double fresh = cap * cap + 2 * step * (atCount - c.time);
        if (kept <= fresh) {
            c.aheadStep = keptStep;
            return;
        }
    }
    c.aheadNoted = 1;
    c.aheadAt = atCount;
    c.aheadCap = cap;
    c.aheadStep = step;
}

void jmcPathClockHoldBelowPace(void) { pathClock.holdsBelowPace = 1; }

bool jmcPathClockAheadNoted(void) { return pathClock.aheadNoted && pathClock.time < pathClock.aheadAt; }
