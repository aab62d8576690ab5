#ifndef TRAJPLAN_TRAJECTORY_KXMCTRAJECTORYBLOCK_H
#define TRAJPLAN_TRAJECTORY_KXMCTRAJECTORYBLOCK_H

// Public interface of the trajectory library: planners and per-cycle
// interpolators for the motion controller, and the geometry and calibration
// computations behind the robot-program functions.
//
// Conventions: 0 success, -1 failure (the caller raises a motion error), 1
// from per-cycle functions that are not in force or have finished. Positions
// in mm, angles in degrees, times in seconds, quaternions scalar first.
// Matrices are row-major arrays passed as a pointer to their first element.

#include <stdint.h>

#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "trajectory_types.h"

// ---- Dense matrices ----------------------------------------------------------

// Determinant of the leading n x n block of arcs (rows of length N).
double getA(int N, const double *arcs, int n);
// Adjugate of the leading n x n block of arcs into ans (rows of length N).
void getAStart(int N, const double *arcs, int n, double *ans);
// Inverse of the n x n matrix arcs into astar; -1 (astar untouched) when the
// determinant is exactly zero.
int matrix_inv(int n, const double *arcs, double *astar);
// a3 (m1 x m3) = a1 (m1 x m2) * a2 (m2 x m3); a3 must not overlap a1 or a2.
void matrix_mul(int m1, int m2, int m3, const double *a1, const double *a2, double *a3);

// ---- Rotations and small matrices ----------------------------------------------

// Rotation carrying T0's orientation into T1's, in T0's frame:
// angvec[0] angle (0..180 degrees), angvec[1..3] unit axis.
int TRSFToAngvec(TRSF T0, TRSF T1, double *angvec);
// Rotation by angle (degrees) about the unit axis vector[0..2]; position 0.
int AngvecToTRSF(double angle, const double *vector, TRSF *TR);
// Rotation matrix of quat (scalar, x, y, z); position 0.
int QuatToTRSF(const double *quat, TRSF *TR);
// Six times the uniform cubic B-spline point of four 7-component points at t.
int getURBSinterpMatrix(double t, double points[4][7], double *outpoints);
double cubicDeterminant(double mat[3][3], int n);
int getInvCubicMatrix(double matrix[3][3], double inverse[3][3]);
int getInvQuarticMatrix(double TA[4][4], double invTA[4][4]);

// ---- Calibration and geometry --------------------------------------------------

// Tool tip offset in the flange frame from four flange poses touching one
// point; -1 (Ptcp untouched) when the orientations do not determine it.
int kxcompute_tcp4_Ptcp(VECT *Ptcp, TRSF *T);
// Least-squares fixed point in the flange frame of count >= 3 flange poses.
int kxmcMultiPointTCPcalc(TRSF *inputTR, uint8_t count, VECT *focusPoint, float *error);
// The fixed point in the base frame of 3 to 8 flange poses.
int kxmcFocusPointCalc(TRSF *inputTR, uint8_t count, VECT *focusPoint, float *error);

// Centre and unit normal of the circle through point[0..2]; -1 when collinear.
int kxmcitSolveCircleCenter(VECT *center, KINROBCARTPOS *point);
int kxmcitSolveNorm_3D(VECT *norm, KINROBCARTPOS *point);

// Foot of the perpendicular from P3 on the line P1-P2 (P3's orientation).
int kxmcGetIntersectionThrough3Point(KINROBCARTPOS P1, KINROBCARTPOS P2, KINROBCARTPOS P3,
                                     KINROBCARTPOS *cPoint);
// Midpoint of the closest approach of the lines P1-P2 and P3-P4 (P4's orientation).
int kxmcGetIntersectionThrough4Point(KINROBCARTPOS P1, KINROBCARTPOS P2, KINROBCARTPOS P3,
                                     KINROBCARTPOS P4, KINROBCARTPOS *cPoint);

// ---- Diagnostics and set-point shift ---------------------------------------------

// Copies the library's ten diagnostic values of the last cycle.
int jmcGetITmsBack(float *param);
// Shifts the set-point along x, y or z by curDist - initDist.
int kxmcTCPShiftAlongCoord(KXMCTCPSHIFTALONGCOORD param, double *distance, TRSF *cPoint);

// ---- Trapezoidal PVT profiles --------------------------------------------------

int TrapSpeedPlanning(double vs, double vmax, double ve, double amax, double dmax, double L,
                      double ts, PVTparam *tp);
int kxmcPVTPlanning(TRSF T0, TRSF T1, double tInterp, PVTinputParam planningParam,
                    PVTplanningResult *pvt);
int kxmcPVTInterpolation(TRSF T0, TRSF T1, PVTplanningResult pvt, int num, TRSF *cPoint);
int kxmcPVTTrakerDifferentiatorInterpolation(TRSF T0, TRSF T1, PVTplanningResult pvt, int num,
                                             TRSF *cPoint);
int TrakerdiffSpeedPlanning(double OriginalSpeed);
int FastestControlSynthesisFunction(double x1, double x2, double r, double h);

// ---- Arc and circle orientation ----------------------------------------------------

int kxmcArcCirclePosePlanning(TRSF T0, TRSF T1, TRSF T2, uint8_t isCircleFlag, JMC_TIMES tTraj,
                              PVTinputParam planningParam, uint8_t passMidFlag,
                              CubicCoeff *cubicCoeff, PVTplanningResult *calcPVT);
int kxmcArcCirclePoseInterpolation(CubicCoeff *cubicCoeff, PVTplanningResult calcPVT,
                                   uint8_t passMidFlag, int numPoint, TRSF *cPose);

// ---- Acceleration smoothing ----------------------------------------------------------

int kxmcAccSmoothStartEnd(uint8_t status);
int kxmcInitAccSmooth(void);
int kxmcGetAccSmoothPlanningPara(uint8_t status, KXMCACCSMOOTHPLANNING accsmooth);
int kxmcAccSmoothPlanning(void);
int kxmcAccSmoothPTPInterpolation(uint8_t status, int num, double *cJoint);
int kxmcAccSmoothLINInterpolation(uint8_t status, int num, TRSF *cPoint);
int kxmcAccSmoothArcCircleInterpolation(uint8_t status, int num, TRSF *cPose);
int kxmcMultTrsfVect(VECT *V1, TRSF TR, VECT V2);
int kxmcMultTrsf(TRSF *r, TRSF t1, TRSF t2);

// ---- B-spline paths and sample fitting -----------------------------------------------

int kxmcinitBtraj(Bsplinep *bsplinep);
int kxmcaddpointBtraj(Bsplinep *bsplinep, TRSF point, double Vmax, double Rotmax, int flag);
int kxmcrecordrobotvelrot(unsigned long numPoint, TRSF curTrsf);
double *time_min_B_common_main0(Bsplinep bsplinep, int n, double *tend, double tt, double vmax,
                                double Xmax, dmat *s);
int kxmcComputepretime_min_Btraj_Pos(Bsplinep bsplinep, int n, double *tm, unsigned long numPoint,
                                     dmat *s);
// Plans the window planned last by time_min_B_common_main0 again, its speed
// lowered by k (its time 1/k as long), into the same matrix s: the window
// keeps its start, the pose and speed where the segment before it ends.
double *kxmcslowBtrajWindow(Bsplinep *bsplinep, double k, double *tend, double tt, dmat *s);
int kxmcComputetime_min_Btraj_Pos(Bsplinep bsplinep, int n, double *tm, unsigned long numPoint,
                                  TRSF *cpoint, dmat *s);
// The window's poses at count cycles first, first + stride, ... into poses,
// as kxmcComputetime_min_Btraj_Pos gives them one by one; -1 where the
// window cannot be evaluated.
int kxmcBtrajWindowPoses(Bsplinep bsplinep, int n, const double *tm, unsigned long first,
                         unsigned long stride, int count, TRSF *poses, const dmat *s);
int kxmcaddpointBfitting(Bsplinep *bsplinep, double point, int flag);
int kxmccomBfitting(Bsplinep bsplinep, int n, double *time, unsigned long numPoint, double *cpoint,
                    dmat *s);

// Joint-space spline through a loaded point set.
int kxmcinitNewBsplineParam(void);
int kxmcComNewBsplineParam(int mode, int num, int dof, NEW_SPLINE_PARAM *NSP, NSPLINEPOS *data);
int kxmcNewBsplinemotion(NEW_SPLINE_PARAM *NSP, JMC_TIMES *tTraj);
int kxmcNewBsplinemotionacc(NEW_SPLINE_PARAM *NSP, unsigned long numPoint, double *jnt);

// ---- B-spline window helpers and vector B-spline planner ----------------------------

// Speed scaling of a filled window: vlimits, and the scaled rotational speed.
int kxmccomBtrajvel(Bsplinep *bsplinep, double Vmax, double *Rotmax);
// Rotation from T1 to T2: waxis[0] angle (0..180 degrees), waxis[1..3] unit
// axis in T1's frame (zero without rotation).
int kxmccomBquatrotaxis(TRSF T1, TRSF T2, double *waxis);
// N = 4: quaternion slope at the window's end; otherwise the start slope
// from the last recorded cycle.
int kxmccomBtrajqrtnv(Bsplinep *bsplinep, int N, double Vmax, double Rotmax, double cur_v,
                      double cur_w);
// Pose of cycle numPoint on the vector B-spline of the n poses T timed by tm.
int kxmcComputetime_min_Vtraj_Pos(int n, double *tm, TRSF *T, unsigned long numPoint,
                                  TRSF *cpoint);
// num even parameters over t, 1e-10 in from both ends.
int kxcompute_chabu_u(double *u, double t, int num);
// The n poses with the first and the last repeated; returns n + 2.
int kxcompute_V_controlP(int n, TRSF *point, TRSF *cpoint);

// ---- Line-circle blend path ----------------------------------------------------------

int kxmcinitcirclelin(Circlelin *circlelin);
int kxmcaddpointcirclelin(Circlelin *circlelin, TRSF point, double r);
int kxmccomcirclelinmotion(Circlelin *circlelin, JMC_LIMITS_CART limitsGoto, int flag,
                           JMC_TIMES *tTraj, int *flagr);
int kxmccomcirclelinmotionvelacc(Circlelin circlelin, JMC_TIMES tTraj, unsigned long numPoint,
                                 int averageT, TRSF *cpoint);
// Time the planned segment c would take planned at the limits, entered at
// the speed entry.
double circlelinPlannedTimeAt(const Circlelin &c, const JMC_LIMITS_CART &limits, double entry);

// ---- Force-guided moves ----------------------------------------------------------------

int kxmcSpiralSearch(SPRL_SRCH param, TRSF startpoint, JMC_TIMES *tTraj);
int kxmcRotationalInsertion(ROT_INSRT param, TRSF startpoint, JMC_TIMES *tTraj);
int kxmcLinearInsertion(LIN_INSRT param, TRSF startpoint, JMC_TIMES *tTraj);
int kxmcFindSurface(FIND_SURFACE_PARA param, TRSF startpoint, JMC_TIMES *tTraj);
int kxmcSpiralSearchvelacc(JMC_TIMES tTraj, SEARCH_FORCESENSOR_DATA wrench, SPRL_SRCH param,
                           TRSF startpoint, unsigned long numPoint, TRSF *cpoint, int *flag);
int kxmcRotationalInsertionvelacc(JMC_TIMES tTraj, VECT rpyRef, SEARCH_FORCESENSOR_DATA wrench,
                                  ROT_INSRT param, TRSF startpoint, int numpoint, TRSF *cpoint,
                                  int *flag);
int kxmcLinearInsertionvelacc(JMC_TIMES tTraj, SEARCH_FORCESENSOR_DATA wrench, LIN_INSRT param,
                              TRSF startpoint, int numpoint, TRSF *cpoint, int *flag);
int kxmcFindSurfacevelacc(JMC_TIMES tTraj, SEARCH_FORCESENSOR_DATA wrench, FIND_SURFACE_PARA param,
                          TRSF startpoint, int numpoint, TRSF *cpoint, int *flag,
                          CAL_CENTER_PARA *collection);
int kxmccalCenter(CAL_CENTER_PARA *collection, uint8_t sign, TRSF startpoint, int forceSensorRcs,
                  VECT rpyRef, KINROBCARTPOS *result);

// ---- Dynamic movement primitive and TCP circle ------------------------------------------

int kxmcDMPmotion(JMC_LIMITS_CART limitsGoto, double *s, JMC_TIMES *tTraj);
int kxmcDMPmotionvelacc(double s, JMC_TIMES tTraj, TRSF endpoint, TRSF startpoint,
                        unsigned long numPoint, TRSF *cpoint);
int kxmctcpcirclemotion(double w, JMC_TIMES *tTraj);
int kxmctcpcirclemotionaccvel(double R, double w, int sign, unsigned long numPoint, TRSF startpoint,
                              TRSF *cpoint);
int kxmccomtcpmotioncentral(double R, double *O);
int kxmccomtcpmotionrpy(double R, double dz, double *O1, double *O2, double *RPY);
int kxmccomtcpmotionxyz(int select, int ori, double *xyz1, double *xyz2, double *xyz3,
                        double *xyz4, double *tcp, VECT rpyRef);
int kxmcrecordendposstartstop(int status);
int kxmcrecordendpos(int sign, double *endpos);
int kxmcgetendpos(int index, double *endpos);

// ---- Weaving -----------------------------------------------------------------------------

int kxmcitSolveWeaveTcfAuto(TRSF *tcfTrsf, VECT toolZ, TRSF trsfOrigin, TRSF trsfX);
int kxmcitSolveWeaveTcfAutoARC(TRSF *tcfTrsf, TRSF trsfOrigin, TRSF trsfMiddle, TRSF trsfX);
int kxmcitWeaveSineMotionLIN(WEAVE_PARA weaveParaP, WEAVE_PARA weaveParaN, uint8_t isShift,
                             JMC_TIMES tTraj, double *speedCoefficient);
int kxmcitWeaveSineMotionARC(WEAVE_PARA weavePara, JMC_TIMES tTraj, double *speedCoefficient);
int kxmcitWeaveSineComputeAccVelPosLIN(WEAVE_PARA weaveParaP, WEAVE_PARA weaveParaN,
                                       uint8_t isShift, TRSF startPoint, TRSF endPoint,
                                       TRSF curTrsf, JMC_TIMES tTraj, unsigned long numPoint,
                                       TRSF *cPoint, WEAVE_STATUS *weaveStatus);
int kxmcitWeaveSineComputeAccVelPosARC(WEAVE_PARA weavePara, TRSF startPoint, TRSF middlePoint,
                                       TRSF endPoint, TRSF curTrsf, JMC_TIMES tTraj,
                                       unsigned long numPoint, TRSF *cPoint,
                                       WEAVE_STATUS *weaveStatus, uint8_t isCircle);
int kxmcHorizonTrochoidMotion(TrochoidParam trocParam, TRSF curTrsf, unsigned long numPoint,
                              JMC_TIMES tTraj, TRSF *cPoint);

// ---- Through-arc seam tracking -------------------------------------------------------------

int kxmcInitForceParamBlock(void);
int kxmcArcWeldTraceStartStop(ArcWeldTraceParam arcweldtrace);
int kxmcArcWeldTraceCom(int numpoint, double current, double periodtime, int iswave,
                        TRSF weaveToBase, TRSF curpos, TRSF *cpoint);
int kxmcArcWeldCmpstReplay(int numpoint, JMC_TIMES tTraj, TRSF curpos, TRSF *cpoint);

// ---- Tool aim and focus tracing --------------------------------------------------------------

int kxmcToolZAimToFocus(TRSF inputTR, VECT focusPoint, uint8_t type, TRSF *outputTR);
int kxmcAutoFocusTraceInit(AutoTraceParam *ATparam);
int kxmcAutoFocusTraceBlock(VECT focusAim, AutoTraceCoeff ATcoeff, AutoTraceParam *ATparam,
                            TRSF curPoint, TRSF *cPoint);

// ---- Time-optimal moving-average (FIR) planning ------------------------------------------------

int kxmcPtpFIRPlanningStartEnd(uint8_t status, float maxACC);
int kxmcInitFIROptimalPlanning(void);
int kxmcFIROptimalParameter(double *Q0, double *Q1, double *maxVEL, unsigned long *interpCount);
// The same plan with its acceleration held to each joint's own limit as well
// as to the profile's: the joint of the largest share of its limit sets it.
int kxmcFIRJointLimitedParameter(double *Q0, double *Q1, double *maxVEL, const double *maxJointACC,
                                 unsigned long *interpCount);
int kxmcFIROptimalInterpolation(int num, double *cJoint);
int kxmcLinArcFIRPlanningStartEnd(uint8_t status, float *maxACC, float *maxJEK);
int kxmcFIRCarteLinPlanning(TRSF P0, TRSF P1, float *maxVEL, unsigned long *interpCount);
int kxmcFIRCarteLinInterpolation(int num, TRSF *cCarte);
int kxmcFIRCarteArcTrajectorOptimalPlanning(TRSF A0, TRSF A1, TRSF A2, float *maxVEL,
                                            unsigned long *interpCount);
int kxmcFIRCarteArcInterpolation(int num, TRSF *cCarte);

// ---- Singularity protection --------------------------------------------------------------------

int kxmcSingularJudgement(int robotType, double *DHcmpst, double *refJntPos, TRSF tr,
                          float minShoulderPos, float minElbowPos, float minWristPos);
int kxmcSingularRecordInit(double *initJntPos);
int kxmcSingularRecord(int robotType, double *DHcmpst, TRSF tr, float minShoulderPos,
                       float minElbowPos, float minWristPos, unsigned long numPoint,
                       unsigned long totalNumPoint, uint8_t avoidType);
int kxmcSmoothShiftInterplation(unsigned long numPoint, double *jntPos, double *calcJntPos);
int kxmcDescQuatSingularAvoid(unsigned long numPoint, TRSF tr, float minShoulderPos,
                              float minElbowPos, float minWristPos, TRSF *cPoint);
int kxmcThroughInterplation(unsigned long *numPoint, double *jntPos, double *calcJntPos);

// ---- Look-ahead trajectories ---------------------------------------------------------------------

int kxmcInitLookAhead(void);
int kxmcGetLookAheadTime(JMC_TIMES *interpTime, uint8_t *laType);
int kxmcLoadLookAheadTraj(OriginalTraj *originalTraj);
int kxmcLookAheadTrajInterp(unsigned long numPoint, TRSF *cPoint, int *flag);

#endif
