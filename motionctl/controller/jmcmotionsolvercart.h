#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONSOLVERCART_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONSOLVERCART_H

// Main window of the Cartesian path motions in the set-point solver: the TCP
// pose of this cycle, in the active work-piece frame with the active tool,
// for a line (jmcLinMotionCycle) and for an arc, circle or spiral
// (jmcArcMotionCycle). The solver calls them with the motion's cycle index
// num and its profile index blendTime; look-ahead services may hold both at 0
// while they simulate. curTrsf comes in as the last accepted set-point and
// leaves as this cycle's pose; weaveSimCurTrsf receives the woven pose of a
// weave simulation. 0: continue with the Cartesian tail; -1: a planning or
// tracing service failed, the error word is set and no set-point is sent
// this cycle. Motion thread only.

#include <stdint.h>

#include "jubomath.h"

int jmcLinMotionCycle(int *num, long *blendTime, TRSF *curTrsf, TRSF *weaveSimCurTrsf);
int jmcArcMotionCycle(int *num, long *blendTime, TRSF *curTrsf, TRSF *weaveSimCurTrsf);

// Segments of a line that replace the ordinary sampling, and the weld
// modifiers of an ordinary line: the approach onto a seam when seam tracking
// starts, the conveyor catch, raise and follow motions, and weaving,
// trochoid, multi-layer replay and through-arc tracking. Each writes
// this cycle's pose into curTrsf; 0.
int jmcLinSeamApproachCycle(TRSF preEndTrsf, TRSF endTrsf, long blendTime, TRSF *curTrsf);
int jmcLinConveyorCycle(TRSF preEndTrsf, TRSF endTrsf, long blendTime, TRSF *curTrsf);
int jmcLinWeldModifiers(TRSF preEndTrsf, TRSF endTrsf, int num, long blendTime, TRSF *curTrsf,
                        TRSF *weaveSimCurTrsf);
// Welding current of the through-arc tracking channel, A: the 12-bit
// extended analog input on 500 A full scale, in whole amperes (0 for a
// channel above 3).
double jmcWeldTraceCurrent(void);

// Target path speed of an on-line speed change after an override change,
// by the rule shared by the branches: maxVel x new / old override, the old
// one being the last non-zero override of the branch while the override is
// at 0. The memories are per branch; the change flag to act on is returned
// through changeFlag (jmcModeOverrideEngineFlag: the active mode's while its
// change was raised with the overrides read). 0, or -1 outside the
// automatic and manual modes (no retargeting).
typedef struct {
    float zeroSpeedAutoLast;
    float zeroSpeedManualLast;
} SPEED_OVERRIDE_MEMORY;
int jmcOverrideTargetSpeed(double maxVel, SPEED_OVERRIDE_MEMORY *memory, double *target, uint8_t **changeFlag,
                           float *newScale, float *oldScale);
void jmcOverrideRemember(SPEED_OVERRIDE_MEMORY *memory, float newScale, float oldScale);

// Steps shared by lines and arcs. The singularity avoidance bends the pose
// away from recorded singular areas while that protection is on. The speed
// change re-targets the running path after an override change. Focus
// tracing replaces the pose; -1 with the error word set when it fails. The
// FIR step plans (first cycle) and samples the moving-average profile while
// it is switched on; -1 with errorWord set when either fails.
void jmcCartSingularAvoid(long blendTime, TRSF *curTrsf);
// A move under the FIR profile, and the cycle num 0, run no re-timing.
void jmcCartSpeedChange(int num, SPEED_OVERRIDE_MEMORY *memory, TRSF start, TRSF middle, TRSF end, TRSF *curTrsf);
int jmcCartFocusTrace(TRSF *curTrsf);
typedef int (*CART_FIR_PLAN)(TRSF start, TRSF middle, TRSF end, float *maxVel, unsigned long *total);
typedef int (*CART_FIR_SAMPLE)(int num, TRSF *curTrsf);
int jmcCartFirStep(int num, TRSF start, TRSF middle, TRSF end, CART_FIR_PLAN plan, const char *planName,
                   CART_FIR_SAMPLE sample, const char *sampleName, int errorWord, TRSF *curTrsf);
// True while the running line or arc follows its FIR profile, which keeps
// the speed it was planned at: any thread may ask.
bool jmcCartFirProfileRuns(void);

// Spline requests (joint points, joint-spline sets, spline lines and arcs,
// new-spline paths), each with its own tail: 0 continue with the output
// stage, -1 the cycle ended early.
int jmcSplineMotionCycle(int num);
// For a Cartesian path on the path clock: the pose a fraction f of the way
// between two planned poses one count apart, the pose a fraction f past the
// second of four poses a count apart on the cubic through them, and the
// path's joint rates per count at three poses one count apart, solved near
// the command (false where a pose has no solution).
TRSF jmcPathBlendPoses(const TRSF &a, const TRSF &b, double f);
TRSF jmcPathCubicBetweenCounts(const TRSF *four, double f);
bool jmcPathJointRates(const TRSF *poses, double *perCount, double *perCount2);
// The last count of its running segment that the line-circle block's
// look-ahead has sampled, -1 none.
long jmcLineCircleSampledUpTo(void);
// Main window of the special Cartesian motions (seam replay, force-guided
// moves, DMP, TCP circle, discrete points, look-ahead trajectory): this
// cycle's pose into curTrsf; -1 when no seam point is left (early end).
int jmcSpecialMotionCycle(int num, long blendTime, TRSF *curTrsf);

// Orientation of an unblended line from start to end, as the solver turns
// it, written into *pose: the share of the turn is the share of the way
// *pose's position has gone (set before the call); a turn in place takes it
// from blendTime (ms into its own profile).
void jmcLinProfileOrientation(TRSF start, TRSF end, long blendTime, TRSF *pose);

// Steps of the solver shared with the spline and special motions.
// TCP pose, in the active work-piece frame, of the last accepted set-point.
TRSF jmcLastAcceptedTcp(void);
// Work-piece TCP pose to flange pose in the base (external axes, tool).
TRSF jmcTcpToFlangeInBase(TRSF tcpInWorkPiece);
// The flange pose with the constant-force correction.
TRSF jmcConstForce(TRSF flange);
// Stop request; the arm holds the last accepted command.
void jmcRefuseSingular(void);
// Joint 5 at the wrist singularity (also at 180 for the folding wrists).
bool jmcWristSingular(double j5);

#endif
