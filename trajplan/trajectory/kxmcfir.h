#ifndef TRAJPLAN_TRAJECTORY_KXMCFIR_H
#define TRAJPLAN_TRAJECTORY_KXMCFIR_H

// Records and steps of the moving-average (FIR) time-optimal planners, shared
// by the joint planner and the Cartesian linear and arc moves. All FIR state
// of the library lives in the global records declared here.

#include "kxmctrajinternal.h"

// ---- Joint moves ------------------------------------------------------------------

typedef struct {
    int openFlag;          // nonzero while joint FIR planning is on
    double Q0[6];          // start joints of the planned move
    double Q1[6];          // target joints
    double maxACC;         // acceleration limit of the normalised motion
    double maxVEL[6];      // joint velocity limits, copied at planning
    double dt;             // cycle time
    double mJ;             // jerk value the search settled on
    double mV;             // peak velocity of the normalised motion
    double mA;             // peak acceleration of the normalised motion
    double mD;             // largest joint distance: length of the normalised motion
    double Tj;             // window length (s), whole cycles
    double t2;
    double t3;
    int n1;                // window boundaries in cycles
    int n2;
    int n3;
    int n4;
    int sumInterpNum;      // cycles of the move
    double sumTime;        // 4 * Tj
    double preVEL[6];
    double preJOT[6];
    double preACC[6];
    double preNOR;         // filter output: normalised acceleration of this cycle
    double prevel;
    double preacc;
    double predis;
    int status;            // 0 profile in force, 1 too short: the target at once
} FIRtimeoptimalparameter;

extern FIRtimeoptimalparameter cstFIR __attribute__((visibility("hidden")));

int kxmcLinearIterationMethod(void);
int kxmcIterationFactor(double val);
int kxmcFilteringTime(double ar, double a0f, double dr, double jr);
int kxmcMaxAchievableExerciseVolume(double L, double v0, double tj);
int kxmcMovingAverageFilter(int A, int B, double C, double D);
int kxmcNewtonCortesIntegrationAndDifferentiation(int status, int flag, double curData,
                                                   double preData, double *tarData);
int kxmcLinearPositionInterpolation(double q1, double q2, double c, double *tarq);

// ---- Cartesian moves ----------------------------------------------------------------

// One planned one-dimensional motion (path length in mm or angle in degrees).
// Boundaries and window lengths are in cycles, held as doubles.
typedef struct {
    double maxDIS;
    int status;            // 2 below the velocity limit, 3 reaches it
    int typeTree;          // 20, 23, 30, 33 or 34
    double Ta, Tv, Td;     // trapezoid phases
    double Tja, Tjv, Tjd;  // windows at start and end of acceleration, of deceleration
    double Tj;             // common window of the four-window types 23 and 34
    double sumT;
    double sumN;
    int flagTa, flagTv, flagTd;
    double ar, vr, dr, jr;
    double Se1, Se2, Se3, Se4, Se5, Se6, Se7;
    double Fi1, Fi2, Fi3, Fi4, Fi5;
    double Fo1, Fo2, Fo3, Fo4;
    double Nja, Njv, Njd;
    double Nj;
    double preACC, preVEL, preDIS;
    double curACC, curVEL, curDIS;
} FIRparam;

// Geometry of a three-point arc.
typedef struct {
    TRSF TR;               // n towards the start, a the normal, p the middle point
    VECT cOUVW;            // centre in the arc frame
    double cR;             // radius
    double iniAngle;       // angle of the start point, [0, 2pi)
    double finAngle;       // angle of the end point, [0, 2pi)
    double sweep;          // signed angle from start through middle to end
} ThreePointARCparam;

typedef struct {
    int openflag;          // 1 while Cartesian FIR planning is on
    double dt;
    double Q0[6], Q1[6];
    double rotationAxis[3];
    TRSF P0, P1;
    TRSF A0, A1, A2;
    ThreePointARCparam arcP;
    unsigned long sumInterp;
    double sumTime;
    float maxJointVEL[6];
    float maxJointACC, maxJointJEK;
    double maxCartePosVEL, maxCartePosACC, maxCartePosJEK;
    double maxCarteOriVEL, maxCarteOriACC, maxCarteOriJEK;
    double preQj[6], preQv[6], preQa[6], curQj[6], curQv[6], curQa[6], curQjk[6];
    double prePv[2], prePa[2], prePjk[2];
    double curPv[2], curPa[2], curPjk[2];
    TRSF prePi, curPi;
    double preOi, curOi;
    int modelCarte;        // 0 nothing, 1 position, 2 orientation, 3 both
    FIRparam J1, J2, J3, J4, J5, J6;
    FIRparam Pos, Ori;
} FIRTRAOPTparam;

extern FIRparam posFIR __attribute__((visibility("hidden")));
extern FIRparam oriFIR __attribute__((visibility("hidden")));
extern ThreePointARCparam ARCparam __attribute__((visibility("hidden")));
extern FIRTRAOPTparam cstFIRparam __attribute__((visibility("hidden")));

int kxmcFIRIniJLTrajectoryParam(int flag);
int kxmcFIRDecisionTree(FIRparam *expFIR);
int kxmcFIRTimeSynchronization(FIRparam *exp1FIR, FIRparam *exp2FIR);
int kxmcFIRSlidingWindow(FIRparam *expFIR);
int kxmcFIRTreeInterpolation(int num, FIRparam *expFIR);
int kxmcFIRinte2diff(int status, int flag, int cond, int type, FIRparam *expFIR);
double kxmcAngleAtanTwoSnf(double u0, double u1);

namespace kxtraj {

// Plans both axes once their lengths and the mode are set: -1 (and a
// level-4 line) unless the six limits are positive and finite, since the
// profiles divide by each; otherwise the planning sequence, then the common
// count: 0 with the count written when both axes end in the same cycle, else
// -1 with a count of 1. The arc adds the plan lines that every arc plan
// writes and logs unequal counts as integers, the line their ceilings.
int firPlanMove(bool arc, unsigned long *interpCount);

// Whole-cycle number of a cycle count that is meant to be whole.
unsigned long firCycles(double sumN);

// Output differences start from the start pose at rest.
void firStartOutput(const TRSF &start);

// False when the switch is off or num (a negative one counts as beyond) is
// past the move's last cycle.
bool firCycleInForce(int num);

// Evaluation frame around the interpolators' pose: the first computes the
// distances of this cycle, the second the output differences and diagnostics.
void firEvaluateAxes(int num);
void firFinishCycle(void);

}  // namespace kxtraj

#endif
