#ifndef TRAJPLAN_TRAJECTORY_KXMCCIRCLELIN_H
#define TRAJPLAN_TRAJECTORY_KXMCCIRCLELIN_H

// Line-circle blend path: the pieces its planner shares with the per-cycle
// interpolation.

#include "kxmctrajectoryblock.h"

// Running position correction of the path: where the previous segments
// actually ended minus where they were planned to end.
typedef struct {
    VECT e;
} Circleline;

extern Circleline circleline __attribute__((visibility("hidden")));

// Corner arc of point[0], point[1], point[2] with radius r into C, n, theta
// and d1: 0 when the arc fits into the first leg, 1 when it does not or the
// corner is degenerate (then C = point[1], n = 0, theta = pi, d1 the leg).
// Three points on a line in their order give 0 with no arc: C = point[1],
// n = 0, theta = 0, d1 the whole first leg.
int PathSegmentTrans(Circlelin *circlelin);

// from turned about C by phi (rad) with the transposed rotation of the
// quaternion (cos phi/2, sin phi/2 n): with n as the corner arc stores it,
// the first tangent point moves toward the second.
void circlelinArcPoint(const VECT &C, const VECT &n, double phi, const VECT &from, VECT *out);

// Orientation along a segment, as along a line move: from's rotation turned
// toward to's about the one axis that carries it there, by the fraction f of
// the turn (0 from's rotation, 1 to's); out's position is left as it is.
// The whole turn in degrees.
// A change of a straight part's speed from a moving speed runs on a smooth
// step (3u^2 - 2u^3 of the change), starting and ending with no
// acceleration, so that the tool's turn rate, which follows the speed, has
// no step in its change where a leg meets an arc; from rest it is even. The
// stretch is how many times as long it takes as an even change at the same
// top acceleration; the way is the way run T into a change over duration.
double circlelinChangeStretch(double from);
double circlelinChangeWay(double T, double from, double to, double duration);

void circlelinTurn(const TRSF &from, const TRSF &to, double f, TRSF *out);
double circlelinTurnAngle(const TRSF &from, const TRSF &to);

#endif
