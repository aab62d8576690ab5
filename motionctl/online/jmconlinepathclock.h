#ifndef MOTIONCTL_ONLINE_JMCONLINEPATHCLOCK_H
#define MOTIONCTL_ONLINE_JMCONLINEPATHCLOCK_H

// Clock of the paths sampled by their count (the B-spline blocks, the joint
// spline blocks, the Cartesian spline blocks, the recorded playbacks,
// circles and spirals, and a line once its speed changes): the path is sampled at a path time that advances by a
// scale each cycle. The scale
// follows the global speed override against the override the block was
// built at, and falls to 0 for a pause; it changes no faster than each joint's acceleration allows at the
// path's present point, and never drives a joint over its speed limit.

// Shares of each joint's limits the clock keeps its paths to, each leaving
// room for what else the joint feels in that cycle. The acceleration share
// is taken by the scale's ramp together with the path's own bend, the rest
// left to the cubic between counts. The speed share leaves room for the
// joint's speed running on past its cap while a path whose bend takes the
// whole budget comes down only in the clock's least steps. The set-out
// share is near the whole limit: the first step from rest is all the
// acceleration of that cycle, nothing else adds to it. Below the standing
// share of the acceleration limit a path's joint step per count is not
// felt when the scale drops at once (the inverse kinematics' rounding is
// far below it).
constexpr double kPathClockAccelShare = 0.9;
constexpr double kPathClockSpeedShare = 0.95;
constexpr double kPathClockSetOutShare = 0.98;
constexpr double kPathClockStandingShare = 0.01;

// True for the motions whose cycle samples its path through this clock.
bool jmcPathClockServes(int mpbType, int interMode);
// A line whose speed changes while it runs goes on on the clock from count
// num, its position and orientation sampled at the clock's time; plannedAt
// is the override it was planned at. It stays on the clock until the clock
// is forgotten.
void jmcPathClockTakeLine(int num, double plannedAt);
// The clock forgotten: a stop, or a cycle that runs no path on the clock
// (the block has ended).
void jmcPathClockReset(void);
// Once a cycle, before the motion is sampled: the clock forgotten unless the
// motion of that kind and mode runs on it and it was started for that kind.
void jmcPathClockForgetUnlessFor(int mpbType, int interMode);
// True while a block runs on the clock (false before its first cycle).
bool jmcPathClockRunning(void);
// A pause: the scale ramps to 0 along the path, then the arm stands; once
// the pause is withdrawn it ramps back to the override.
void jmcPathClockPause(void);
// True while the pause still brakes (the cycle goes on sampling the path).
bool jmcPathClockBraking(void);
// True while the pause still brakes a motion whose braking may go on into
// the next one (the planner starts it then, as if no pause were asked), and
// for a pause asked but not yet taken by such a motion still under way.
bool jmcPathClockBrakesThrough(void);
// How a motion's path time meets the next motion's.
enum PathClockJoin {
    PATH_CLOCK_OWN_COUNT = 0,  // each motion's time starts at its own first count
    PATH_CLOCK_CHAINED = 1,    // the next motion's count -1 is this one's last count
    PATH_CLOCK_RUNS_THROUGH = 3,  // chained, and the next motion is ready: the
                                  // time may pass the last count into it, a
                                  // pause's braking too
};
// Path time, in counts, of this cycle for the motion at count num whose last
// sample is at count last; the motion's count follows it, so that the motion
// ends once its last sample was sent. A chained motion's time goes on from
// where the one before left it.
double jmcPathClockAdvance(int num, int last, int join);
// The path's joint derivatives per count at the time just sampled: the
// change over one count and the second difference.
void jmcPathClockNotePath(const double *perCount, const double *perCount2, int joints);
// The override now against the one the running block was built at (1 with
// no clock running).
double jmcPathClockOverrideRatio(void);
// For a path whose time does not follow the override inversely: the scale at
// which it runs as it would have been planned at the override now; the clock
// ramps to it in place of the override ratio.
void jmcPathClockNoteRate(double scale);

// Lowers the scale at once, for a path standing still where the clock is:
// there no joint feels the change.
void jmcPathClockLowerScale(double scale);
// For a path whose plan brakes to its end from count on: the clock is back
// at the planned pace by then, so the braking keeps the plan's deceleration.
void jmcPathClockNoteBrakeAt(double count);
// For such a path whose braking, sped up by scale, stays within the joint
// limits: the clock need come back only to that scale by then.
void jmcPathClockNoteBrakeScale(double scale);
// For a line: its tool's way per count and the second difference at the
// time just sampled (mm), and the speed and acceleration its plan at full
// speed allows (mm a cycle, mm a cycle squared). Above the plan's pace the
// scale takes the tool no faster, and speeds it up no harder, than that.
void jmcPathClockNoteTool(double perCount, double perCount2, double allowVel, double allowAcc);
// A point of the path ahead, at count atCount, with its joint derivatives
// per count: the scale comes down to what its joints allow there by the time
// it is reached, however far the path has run past the look-ahead since.
void jmcPathClockNoteAhead(const double *perCount, const double *perCount2, int joints, double atCount);
// For a path whose plan may ask a joint for more than its limit (a B-spline
// window planned from the speed it starts with): its points ahead may hold
// the scale below the planned pace, down to where their bend takes the
// limit. Noted each cycle, before its points ahead; the path stays as planned.
void jmcPathClockHoldBelowPace(void);
// True while a point seen ahead still caps the scale (false once passed).
bool jmcPathClockAheadNoted(void);

#endif
