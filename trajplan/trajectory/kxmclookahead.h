#ifndef TRAJPLAN_TRAJECTORY_KXMCLOOKAHEAD_H
#define TRAJPLAN_TRAJECTORY_KXMCLOOKAHEAD_H

// Look-ahead replay of a recorded point list as one continuous motion.
// Modes 0 and 1 run a polyline whose corners are cut by quintic Bezier
// transitions, every straight piece on a double-S profile planned at load
// time; mode 2 runs a uniform cubic B-spline through the thinned points with
// speeds planned window by window while the motion runs.
//
// All state is the one static record below (no heap): the loader runs in a
// robot-program thread while the arm is idle, the per-cycle step in the
// motion thread; the callers' ordering is the only protection.

#include "kxmctrajectoryblock.h"

// Rows of one spline window at the most: thinned points lie more than 5 mm
// apart and a window covers about 10 mm, so real windows hold a handful.
#define LA_WINDOW_MAXROWS 128
// Speed samples of one window (five per span).
#define LA_WINDOW_MAXSAMPLES (5 * (LA_WINDOW_MAXROWS - 3) + 1)
// Longest speed filter of the spline mode (cycles), so that the carried-over
// tail and a full window fit the per-point arrays.
#define LA_MAXFILTER 49000

typedef struct {
    double TotalLength;            // modes 0/1: straight pieces plus transition arcs, mm
    int TotalPoints;               // rows in NewPoints
    double vmax, amax, jmax;
    double AVmax;                  // mode 2: orientation-rate limit
    double dt;                     // 0.001 s
    int curCount;                  // modes 0/1: current segment
    double curLength;              // modes 0/1: carry-over, ms of the segment run at its first cycle
    int curstarttime;              // modes 0/1: cycle at which the segment began
    int Totalnumpoint;             // mode 2: cycle at which the window began
    double lastPos[3];             // modes 0/1: orientation handed to the last segment
    double totaltime;              // modes 0/1: planned duration, s
    float NewPoints[MAXLOOKAHEAD][6];
    float limv[MAXLOOKAHEAD];      // modes 0/1: speed at each point
    float L[MAXLOOKAHEAD][3];      // modes 0/1: piece, transition, final piece lengths
    double precision;
    double lastP[6];               // modes 0/1: start of the current straight piece
    double lastCP[6];              // modes 0/1: latest position on the transition
    float sparam[MAXLOOKAHEAD][15];  // modes 0/1: double-S parameters per piece
    int type;
    double u;                      // modes 0/1: Bezier parameter reached
    int flag;                      // modes 0/1: in a transition; mode 2: window planned
    float LaPoints[MAXLOOKAHEAD][6];  // mode 2: current window
    int startidx;
    int Len;
    int FTLength;                  // mode 2: filter length, cycles
    float ft[MAXLOOKAHEAD];        // mode 2: window speed sequence
    int numft[MAXLOOKAHEAD];
    int totalnumft[MAXLOOKAHEAD];
    int ftLen;
    int ftlen;
    float LAV[MAXLOOKAHEAD];       // mode 2: filter kernel
    int LAVlen;                    // mode 2: cycles the window lasts
    double t;                      // mode 2: parameter within the span
    int ii;                        // mode 2: current span
    int s;                         // mode 2: span counter
    int duanshu;                   // mode 2: spans of the spline
    int interval;                  // mode 2: speed samples per span
    int mode;
    float FTvalue[MAXLOOKAHEAD];   // mode 2: carried-over speeds
    int numFT[MAXLOOKAHEAD];
    int FTlen;
    int nacc, njerk;               // mode 2: the two box filters, cycles
} KXMCLOOKAHEADTRAJ;

// Scratch record of the double-S planning and evaluation.
typedef struct {
    double Ta, Tv, Td, Tj1, Tj2, T;
    double q0, q1, v0, v1, vlim;
    double amax, amin, alima, alimd, jmax, jmin;
    double q, qd, qdd, qddd;
} KXMCSLINEPARAMS;

extern KXMCLOOKAHEADTRAJ kxlookaheadTraj;
extern KXMCSLINEPARAMS kxsparams;

// ---- Corner transitions (modes 0 and 1) ------------------------------------------

// Six control points of the quintic transition at the corner Ptrans.
int kxmcBesselPoint(float *Pstart, float *Ptrans, float *Pend, double *P0, double *P1,
                    double *P2, double *P3, double *P4, double *P5);
// arr[start] + arr[start + 2] + ... up to end.
double kxmcBesselsum(double *arr, int start, int end);
// Piece and transition lengths of the loaded polyline; -1 under 3 points.
int kxmcPathSmooth(void);
// Newton search of the parameter at arc length starget from P0, starting
// from the stored parameter; when it does not converge within [0, 1] the
// parameter comes from the bisection below, so um is always written and
// always within [0, 1].
int kxmcFindU1(double starget, VECT P0, VECT P1, VECT P2, VECT P3, VECT P4, VECT P5, double *um);
// The same by bisection on [0, 1].
int kxmcFindU(double starget, VECT P0, VECT P1, VECT P2, VECT P3, VECT P4, VECT P5, double *um);
// Control points of corner k (rows k, k+1, k+2 of the working points); all
// six on the corner itself where it has no transition (L[k][1] = 0).
void kxmcCornerPoints(int k, VECT P[6]);
// Lengths of the straight pieces and of the whole path from the corners'
// transitions as they stand.
void kxmcStraightLengths(void);
// First derivative of the quintic Bezier curve P at u.
VECT kxmcBezierDerivative(const VECT P[6], double u);
// Whole arc length of the transition P in double precision, as the
// per-cycle parameter search measures it.
double kxmcCurveLength(const VECT P[6]);

// ---- Double-S piece profile ---------------------------------------------------------

// Plans Q0 -> Q1 from speed V0 to V1 into kxsparams; -1 when its reduction
// loops do not settle within their bounds.
int kxmcMySlinePara(double Q0, double Q1, double V0, double V1);
// The same under a top speed vtop of its own (at most vmax); end speeds
// above it are taken as vtop.
int kxmcPlanSlinePiece(double Q0, double Q1, double V0, double V1, double vtop);
// Highest speed a piece of length h can reach from speed v (or come down
// from to v) under the limits, the top speed vtop at most.
double kxmcReachableSpeed(double v, double h, double vtop);
int kxmcComputeSline1(int numpoint, float Ta, float Tv, float Td, float Tj1, float Tj2, float T,
                      float q0, float q1, float v0, float v1, float vlim, float alima,
                      float alimd, float jmax, float jmin);
int kxmcComputeSline(int numpoint);
// The same at a time t (s) between cycles.
int kxmcComputeSlineAt(double t);

// ---- Corner speeds ---------------------------------------------------------------------

// Corner speeds, piece profiles and total time; -1 when a piece cannot be
// planned or a corner speed vanishes.
int kxmcLookAheadVel(void);
// Time (s) the transition of corner k takes at its corner speed; 0 for a
// corner that stops (a full reversal, which has no transition).
double kxmcCornerTime(int k);

// ---- Per-cycle step of the polyline ------------------------------------------------------

// Largest rate (rad per unit of its blend parameter) at which segment k
// turns the tool; for the last segment per unit of its travelled fraction.
double kxmcSegmentTurnRate(int k);
// Duration (s) of the straight piece of segment k: the sum of its stored
// phase times in double precision, the time its profile ends at.
double kxmcPieceTime(int k);
// Cycle in which the set-point reaches the end of the planned polyline,
// counted from the first cycle (0): the step's own clock run over the
// segments, so that a duration of that many cycles ends as the motion does;
// -1 when a segment's time is not finite.
long kxmcPolylineEndCycle(void);

// ---- Cubic B-spline of the spline mode ------------------------------------------------

int kxmcGetQURBSXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSdXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSLAdXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSddXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSLAddXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSrXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSLArXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSdrXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSLAdrXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSddrXYZmatrix(double t, int i, double *out);
int kxmcGetQURBSLAdPmatrix(double t, int i, double *out);
int kxmcGetQURBSdPmatrix(double t, int i, double *out);
int kxmcGetQURBSSimpsonmatrix(double a, double b, int i, double *length);
// The same over the whole point list: what the per-cycle step walks.
int kxmcGetQURBSArcLength(double a, double b, int i, double *length);
// Points (at most two, ascending parameters in [0, 1) into t[]) where span
// i of the whole list turns back on itself; the set-point stops there.
// Returns their count.
int kxmcGetQURBSReversal(int i, double *t);
// Curvature (1/mm) of the whole list's span i at t; 1e30 where p' vanishes.
float kxmcGetQURBSCurvature(double t, int i);
// Tool rotation rate (degrees per unit of t) of the whole list's span i at t.
double kxmcGetQURBSOrientationRate(double t, int i);
int kxmcGetCurvityQURBS(float *K);
int kxmcGetAngularVelocityQURBS(float *AV);

// ---- Spline-mode speed windows and step ------------------------------------------------

// Lengths (cycles) of the two box filters of the spline mode's speed for
// the limits: vmax/a and twice a/jmax seconds, a the acceleration a stop
// from vmax needs, amax at the most.
void kxmcSplineFilterBoxes(double vmax, double amax, double jmax, double *nacc, double *njerk);
// Speed caps of the loaded spline's fifths, once per load (see the window
// planning): the filter carries speed a filter's length of cycles into and
// out of a bend, which must still be taken within amax.
void kxmcSplineSpeedCaps(void);
int kxmcGetLaPoints(void);
int kxmcGetvelocity(void);
int kxmcConv(float *A, int n, float *B, int m);
float kxmccomputeft(int i);
// Filtered speed at sequence index i, the direct tap sum.
int kxmcConv2(int i, float *C);
// The same value from prefix sums of the window's sequence (the kernel is
// two boxes), in constant time; what the per-cycle step uses.
double kxmcFilteredSpeed(int i);
// One cycle of the spline mode.
int kxmcLookAheadSplineStep(unsigned long numPoint, TRSF *cPoint, int *flag);

#endif
