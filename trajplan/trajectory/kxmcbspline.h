#ifndef TRAJPLAN_TRAJECTORY_KXMCBSPLINE_H
#define TRAJPLAN_TRAJECTORY_KXMCBSPLINE_H

// Quintic B-spline machinery shared by the Cartesian B-spline path, the
// sample fitting, the vector planner and the joint-space point-set spline.
// Declarations for the modules of the trajectory library and its tests.

#include "kxmctrajectoryblock.h"

// ---- Interpolating kernel ---------------------------------------------------

// Working storage of the kernel lives on the stack: up to this many fitted
// samples (the callers use four); a larger count gives NaN.
enum { BSPLINE_MAX_SAMPLES = 8, BSPLINE_MAX_CTRL = BSPLINE_MAX_SAMPLES + 4 };
// The highest degree whose basis rows are built level by level (the callers
// use 5 and 4; a higher one is evaluated function by function).
enum { BSPLINE_MAX_DEGREE = 5 };

// Basis function N(i + 1, k) over the knots V at u (Cox-de Boor; a zero
// denominator makes its coefficient 1).
double BaseFunction(int i, int k, double u, const double *V);
// The count basis functions of degree k at u: out[i] = BaseFunction(i - 1,
// k, u, V), each value the one BaseFunction gives.
void bspline_BasisRow(int count, int k, double u, const double *V, double *out);
// Sum over the length_P control points ctrl[i] times the degree-k basis of
// control point i.
double bspline_GetPlace(int length_P, double u, int k, const double *ctrl, const double *V);
// Knots of the times f into v, the collocation matrix of the n samples into
// s (inverted in place), then the control points P from the right-hand side
// c, whose rows 0..n-1 (time, value) the caller filled. Boundary slopes from
// the record's channel index. -1 (P all NaN) on a bad count or bounds.
int bspline_cc(const Bsplinep &bsplinep, int k, int n, dmat *c, const double *f,
               double P[2][BSPLINE_MAX_CTRL], double *v, dmat *s, int index);
// As bspline_cc, with s already holding the inverse.
int bspline_two_cc(const Bsplinep &bsplinep, int k, int n, dmat *c, const double *f,
                   double P[2][BSPLINE_MAX_CTRL], double *v, const dmat *s, int index);
// Fits length_t samples (fresh matrix into s) and writes value and slope at
// n even parameters into q and dq.
void bspline_main0(const Bsplinep &bsplinep, int n, int length_t, double *q, double *dq, dmat *s,
                   const double *t, const double *ql, int index);
// As bspline_main0, reusing the inverse in s.
void bspline_main1(const Bsplinep &bsplinep, int n, int length_t, double *q, double *dq,
                   const dmat *s, const double *t, const double *ql, int index);
// Value at numPoint * 1 ms, reusing the inverse in s.
double bspline_onec_main1(const Bsplinep &bsplinep, int numPoint, int length_t, const double *t,
                          const double *ql, const dmat *s, int index);
// Value at the parameter u (seconds), reusing the inverse in s.
double bspline_onec_at(const Bsplinep &bsplinep, double u, int length_t, const double *t,
                       const double *ql, const dmat *s, int index);
// Value at cycle numPoint with a fresh matrix in s, the end nudged inside.
double bspline_onec_main0(const Bsplinep &bsplinep, int numPoint, int length_t, const double *t,
                          const double *ql, dmat *s, int index);

// ---- Way-point window of the Cartesian path ---------------------------------

// Pose and velocity of the last recorded cycle.
typedef struct {
    double v;          // mm/s between the last two recorded poses
    double w;          // degrees per second between them
    double vaxis[3];   // unit direction of that displacement
    double waxis[4];   // quaternion derivative per mm of path
    TRSF lastpoint;
} LastVelRot;

extern LastVelRot lastvelrot;

// Quaternion of the rotation of T1 (scalar first).
void time_min_traj_siyuan(QTRN *xn, TRSF *T1);

// ---- Segment timing ----------------------------------------------------------

double *time_min_B_common_chabu(Bsplinep bsplinep, int n, double *tend, TRSF *T, double tt,
                                double vmax, double Xmax, dmat *s);
double max_lamda(int num, double *xy, double *xdy, double *yy, double *ydy, double *zy,
                 double *zdy, double vmax, double Xmax);

// ---- Vector planner ------------------------------------------------------------

// Most poses of one list.
enum { VECTOR_MAX_POINTS = 64 };

double *time_min_B_vector_main0(int n, double *tend, TRSF *t, double tt, double vmax,
                                double dqmax);
double *time_min_B_vector_chabu(int n, double *tend, TRSF *T, double tt, double vmax,
                                double dqmax);
void vector_control_main0(int n, int length_t, double *q, double *dq, double *dqq, double *dqqq,
                          double *t, double *ql);
double vector_onec_main0(int numPoint, int length_t, double *t, double *ql);
double max_lamda1(int num, double *xy, double *xdy, double *yy, double *ydy, double *zy,
                  double *zdy, double *wx, double *wy, double *wz, double vmax, double dqmax);

// ---- Joint-space spline through a point set ---------------------------------

enum { MaxSplineNum = 56000, MaxJSplinePoints = 50000 };

typedef struct {
    double P[MaxSplineNum];
} NEW_SPLINE_CONTROL_PARAM;

typedef struct {
    double V[MaxSplineNum];
    double tm[MaxSplineNum];
    double T;
    int total_ctrlpoints;
    int currentIndex;
    int currentVector;
    double uu;
} NEW_SPLINE_CONTROL_PARAM1;

typedef struct {
    double data[7][MaxSplineNum];
} NEW_SPLINE_DATA;

typedef struct {
    NEW_SPLINE_CONTROL_PARAM NSCP[7];
    NEW_SPLINE_CONTROL_PARAM1 NSCP1;
    NEW_SPLINE_DATA NSD;
} Motion_GLOBAL_PARAM;

// After kxmcinitNewBsplineParam the arrays read as zero through the
// functions of this library; their storage is zeroed by the next build (or
// the next such read), which overwrites most of it anyway.
extern Motion_GLOBAL_PARAM mgp;

// Basis of degree k whose support starts at knot V[i + 1] of mgp.
double BaseNewFunction(int i, int k, double u);
// Joint dof's spline at u from the six control points starting at vindex.
double bspline_GetnewPlace(double u, int k, int dof, int vindex);
int ComNewBsplineSingletime(int dof, int num, NEW_SPLINE_PARAM NSP, double *tm);
int compareNBtime(int dof, int num, double *tm);

#endif
