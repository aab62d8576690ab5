#ifndef TRAJPLAN_TRAJECTORY_KXMCTRAJINTERNAL_H
#define TRAJPLAN_TRAJECTORY_KXMCTRAJINTERNAL_H

// Declarations shared by the modules of the trajectory library only.

#include "kxmctrajectoryblock.h"

// Ten diagnostic values of the cycle just computed; each writer stores its
// own slots and leaves the others as they were. Hidden from other libraries.
extern float it_param[10] __attribute__((visibility("hidden")));

// The acceleration-smooth plan: the library's switch and the motion last
// planned (the caller's record, completed by the planner), shared by the
// planner and the per-cycle interpolations.
typedef struct {
    uint8_t status;                 // the library's switch: 0 off
    KXMCACCSMOOTHPLANNING move;     // totalInterpNum: cycles of the planned motion
    CubicCoeff cubicCoeff[4];
    double radius;
    TRSF TR;                        // circle frame: n towards the start, a the normal
} KXMCGETACCSMOOTHPLANNING;

extern KXMCGETACCSMOOTHPLANNING kxGetAccSmoothPara __attribute__((visibility("hidden")));

namespace kxtraj {

// Determinant of the leading n x n block (1..4) of a matrix with rows of four.
// Kept inside this library: another library has its own routine of this name.
double determinant(double mat[][4], int n);

// Circle through the positions of three poses and the angles between their
// radius vectors, corrected to the angles actually travelled P0 -> P1 -> P2
// (ang01, ang12 may exceed pi; ang02 stays in [0, pi]). Logs "3 points
// collinear!" and returns -1 when there is no circle.
struct ArcGeometry {
    VECT center;
    double ang01;
    double ang12;
    double ang02;
};
int arcGeometry(const TRSF &T0, const TRSF &T1, const TRSF &T2, ArcGeometry *geo);

// Quaternion of a pose's rotation (scalar first), negated when its
// four-component dot product with ref is negative; ref may be null.
void alignedQuaternion(const TRSF &T, const double *ref, double *q);

// Fits one polynomial per quaternion component through n = 3 or 4 knots
// (fucX[0] = 0): a quadratic into b, c, d for three knots, a cubic for four.
// Logs and returns -1 when the knot matrix is singular.
int fitOrientation(int n, const double *fucX, double Q[][4], CubicCoeff *coeff);

// Normalised profile of the path fraction X over the position's phases.
void fractionProfile(double t1, double t2, double t3, PVTparam *p);

// ---- Weaving: pieces shared by the plans and the linear and arc weaves ----

// Effective weave frequency: with the stays added to the period (stay
// inclusion 0) the frequency drops, otherwise it is the set's own.
double weaveEffectiveFrequency(const WEAVE_PARA &p, double staySumMs);

// Difference code of two sets: 1 frequency, 10 stay inclusion, 100 range,
// 1000 left stay, 10000 right stay, 100000 pattern, 1000000 circle ratio.
int weaveDifferenceCode(const WEAVE_PARA &a, const WEAVE_PARA &b);

// Offsets of the lateral and L-shaped patterns 0, 1, 4 and 5 at time t (ms)
// of a period with quarter moving time T0 and stays L and R: s is 1 in the
// moving segments, v the lateral speed of pattern 0 (mm/ms) and tau the
// phase time of the sine patterns.
struct WeaveWave {
    double y;
    double z;
    double v;
    double tau;
    int s;
};
void weaveWaveform(int type, double A, double T0, double L, double R, double t, WeaveWave *w);

// Whole periods in the time left of a motion at cycle numPoint.
int weavePeriodsLeft(const JMC_TIMES &tTraj, unsigned long numPoint, double freq);

}  // namespace kxtraj

#endif
