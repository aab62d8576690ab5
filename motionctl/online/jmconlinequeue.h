#ifndef MOTIONCTL_ONLINE_JMCONLINEQUEUE_H
#define MOTIONCTL_ONLINE_JMCONLINEQUEUE_H

// Helpers shared by the re-timing engines: the override ratio of the active
// mode, and the rescaling of the pending move and the queued requests when
// the running move is re-timed. Motion thread only.

// Multiplies the joint speeds and accelerations of the pending move and of
// every queued request by jointRatio[j], and their TCP and rotation speeds
// and accelerations by cartRatio; the pending move is planned again. A ratio
// that is not finite, or not above 1e-6, leaves every request as it is: a
// request scaled to zero could never be given its speed back. true when the
// requests were rewritten. Every rescale brings the queue to the mode's
// present override: a request that stands at it already (one built after
// the change was stored) keeps its speed.
bool onlineRescaleQueuedMoves(const double *jointRatio, int joints, double cartRatio);

// New / last override of the active mode (0 automatic, 1 manual) into *ratio;
// false when either is below 1e-6 or the mode has no override pair.
bool onlineOverrideRatio(double *ratio);

// target / base, or NaN when base is not above 1e-6.
double onlineSpeedRatio(double target, double base);

// An override change raised while a motion runs is carried out by the
// re-timing engine of a joint, linear or arc move, which calls
// onlineOverrideEngineRan in each of its cycles. A motion without one (a
// circle, a spiral, a spline, a stream, a replay, a jog) keeps its planned
// speed: onlineOverrideForMovesBehind, once per cycle after the motion
// branch, then rescales the pending and queued moves to the new override and
// clears the request, so that the next move runs at it and the next change
// is not refused. Motion thread only.
void onlineOverrideEngineRan(void);
void onlineOverrideForMovesBehind(void);

#endif
