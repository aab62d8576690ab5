#ifndef MOTIONCTL_PLANNING_JMCADVANCEMATH_H
#define MOTIONCTL_PLANNING_JMCADVANCEMATH_H

// Motion command planning: the move builders that turn one command into a
// checked request on the motion queue (or the simulation queue), and the
// planning services used by the motion data model, the kinematics and the
// motion cycle.

#include <stdint.h>

#include <mutex>

#include "jubomath.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

// ---- Rotations, new spiral and smoothing curves ----

// Rotation matrix of sitarad radians about the unit axis (fx, fy, fz); 0.
int rotAxisFSita(double fx, double fy, double fz, double sitarad, ROTRSF *rotrsf);
// Angle (degrees) and unit axis, in the start frame, of the one rotation
// that turns the start orientation into the end orientation; 0.
int calRotAxisSita(TRSF startTrsf, TRSF endTrsf, double *sita, VECT *rotaxis);

// New spiral around its start: 0 queued, -1 queue refused, -2 singular start
// or tool transfer failed, -3 the start pose and its joints disagree, -4
// parameters jmcNewSpiralParaAccepted refuses (nothing counted or queued).
int jmcNewSpiral(ROBPOS pos1, EXAXIS_POS exAxis_Pos1, DYNAMIC dyn, SPEED_ACC_SCALE ova,
                 NEWSPIRAL_PARA newSpiralPara, int curLine);
// Whether a new spiral's parameters make a path: all finite, more than 0
// turns, a cone angle inside +-90 degrees, an initial and a final radius of
// 0 or more. Any other spiral would have no time profile (the square root
// of a negative angle) and keep the planner busy without moving.
bool jmcNewSpiralParaAccepted(const NEWSPIRAL_PARA &para);
// Whether a speed or acceleration percentage of a move is used as given:
// inside [1e-6, 100]. The builders take any other value for the full
// default, so the motion bindings refuse it first.
bool jmcMovePercentAccepted(float percent);
// Angular profile of a new spiral from the rotational limits; 0. A spiral of
// no turns (or none at all) gets a profile of no time.
int newSpiralMotion(TRSF start, NEWSPIRAL_PARA para, JMC_LIMITS_CART limits, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj);
// Pose of the spiral after numPoint cycles; numPoint 0 or initFlag 1 starts
// a new spiral. 0.
int newSpiralComputeAccVelPos(uint8_t initFlag, TRSF start, NEWSPIRAL_PARA para, JMC_TIMES tTraj,
                              JMC_ACC_CART accTraj, unsigned long numPoint, TRSF *out);

// Curves of the running smoothed playback and of the one being prepared.
extern BSPLINE_CURVE bSplineCurve[6];
extern BSPLINE_CURVE bSplineCurveNext[6];
// Clamped uniform cubic B-spline whose control points are the m points
// (first and last doubled); one point is fitted as two equal ones. 0.
int bSplineFitting(double *pointRange, int m, double *u, double *controlPoint);
// Cox-de Boor basis function N(i, k) at t.
double bSplineBaseFunction(int i, int k, double *u, double t);
// Curve of one joint at t = num / mpb.ci.sigma (the last control point from
// t = 1 on); 0, or -1 for an axis outside 0 to 5.
int bSplineComputeAccVelPos(int axis, int num, int m, double *u, double *controlPoint, double *pos);
// Opens (1) or closes (0) a spline block; -1 for another status.
int jmcSplineStartEnd(uint8_t status, int curLine);

// ---- Recorded-trajectory playback ----

// The two request buffers and the playback counters.
extern TPDCONTROL tpdControl;
// Queues a playback of the recording at ovl percent (up to 200 plays faster
// than recorded); 0 queued, -1 refused (also for an interval below 1 or a
// speed of 0 or less, before anything is written).
int jmcMoveTPD(TPD *tpd, float ovl, int curLine);
int jmcGetTPDCmdNum(int *tpdNum);
// Copies a recording: its num samples and the fields after them; samples
// beyond num are never read and stay as they were.
void tpdCopyRecording(TPD *dst, const TPD *src);
// Makes the curves prepared for the next smoothed playback the running ones
// (the fitted entries of each curve).
void bSplineCurveTakeNext(void);
// Sets the number of playback requests queued or running; 0.
int jmcSetTPDCmdNum(int n);
// Set-point of a joint-space or Cartesian playback at path time t (counts;
// a cycle of the unchanged playback samples its own count); 0, or -1 on a
// bad sample or a set-point outside the limits (set-point rolled back).
int tpdComputePos_joint(double t);
int tpdComputePos_cart(double t);
// The running playback's joint change over one count at path time t, and its
// second difference, for a clock running at scale counts a cycle.
void tpdPathPerCount(double t, double scale, double *perCount, double *perCount2);

// Shifts a recorded set-point by the belt travel (conveyor tracking mode 3);
// 0, -1 singular.
int conveyorTrackTPD(double *jOld, double *jResult, TRSF *trsfResult);


// ---- Spline moves ----

// Point count of the joint-spline set when its playback was queued.
extern int jSplinePointNum;
// Spline points. Results as the move builders: 0, -1 queue full, -2 limit,
// singular or tool transfer, -3/-4 mismatches (see each).
int jmcSPtp(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine, int pointNum);
int jmcSLin(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
int jmcSArc(ROBPOS pos_Middle, ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
// New-spline path: start (1, type ctlPoint 0..2, averageTime at least 10) or end (0).
int jmcNewSplineStartEnd(uint8_t status, uint8_t ctlPoint, int averageTime, int curLine);
// Types 1 and 2 are the B-spline path, 0 the line-and-circle path.
bool jmcNewSplineIsBSpline(uint8_t ctlPoint);
// The open new-spline block was refused on the motion thread (another
// client's motion broke it): its later points are refused too, until the
// next block opens (or a controller started afresh forgets it: false).
void jmcNewSplineBlockSetRefused(bool refused);
bool jmcNewSplineBlockRefused(void);
int jmcNewSplinePoint(ROBPOS pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, uint8_t lastFlag,
                      int curLine);
// Joint-spline point set: load (pos is a buffer of MAXJSPLINEPOINT records),
// queue its playback, change its speed while it runs.
int jmcLoadJSplinePoint(NSPLINEPOS *pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int num, int blend, int curLine);
int jmcMoveJSplinePoint(int curLine);
int jmcSetJSplinePointSpeed(float ovl);
// Constant-force set-points of a joint-spline playback, each in [-1000, 1000].
int jmcSetJSplinePointForceAll(double fx, double fy, double fz, double mx, double my, double mz);
int jmcSetJSplinePointForceFx(double value);
int jmcSetJSplinePointForceFy(double value);
int jmcSetJSplinePointForceFz(double value);
int jmcSetJSplinePointForceMx(double value);
int jmcSetJSplinePointForceMy(double value);
int jmcSetJSplinePointForceMz(double value);
// Index of the nearest point among the next 50 of the set; 0.
int jSplinePointCurNumJudge(double *joint, int *pNum);
// Re-initialises the cubic interpolators mpb.cubic and mpb.nextCubic of the
// first mpb.sysJntsNo joints; 0.
int splineInit(void);
// Switches the horizontal spiral overlay on (1) or off (0); -1 otherwise.
int jmcHorizonSpiralStartEnd(uint8_t status, TrochoidParam spiralPara, int curLine);

// ---- Motion-synchronous IO ----
// Output commands and input waits that take effect when the motion queued
// before them is under way. Builders: 0 queued; -1 channel out of range (or
// a cabinet output 8 to 15 that carries a DO function); -2 bad value; -3
// queue full. Channels are 0-based.

int jmcSoftPLCDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAxleDout(int no, uint8_t value, int curLine);
int jmcSoftPLCAout(int no, float value, int curLine);
int jmcSoftPLCAxleAout(int no, float value, int curLine);
// Waits: ms is the time-out in motion cycles; the outcome lands in
// mcb.sPLCInFlag (-1 while pending).
int jmcSoftPLCDin(int no, uint8_t value, int ms, int curLine);
int jmcSoftPLCAxleDin(int no, uint8_t value, int ms, int curLine);
// sign 0 waits until the input is above value, 1 until it is below.
int jmcSoftPLCAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCAxleAin(int no, int sign, uint16_t value, int ms, int curLine);
int jmcSoftPLCIOQueueIsFull(void);
int jmcGetSoftPLCInFlag(void);
// Every motion cycle, from the output phase: takes at most one command whose
// motion has started and watches a running input wait; 0.
int softPLCIOProcess(HOW_OUTPUT_BUF *outputBuf, HOW_INPUT_BUF *inputBuf);

// ---- Jogging ----
// The command side starts a jog once the queue is empty and the robot idle,
// then switches the jog cycle on; stops may come at any time.

// 0 started; -1 bad start code, joint or external-axis number; -2 external
// axis not ready.
int jmcStartJOG(JOG_CMD cmd);
// 0 for a stop code (1, 3, 5, 7, 9), else -1.
int jmcStopJOG(JOG_CMD cmd);
// 0 for the immediate stop code 10, else -1.
int jmcImmStopJOG(JOG_CMD cmd);
// Switches the jog cycle on (1) or off (0, which also sets the status to 1); 0.
int jmcJogCycleStartStop(uint8_t flag);
int jmcGetJogCycleFlag(uint8_t *flag);
// True while the motion thread runs the jog cycle (switched on and not yet
// ended): the one reading of "a jog runs" for gates and planners alike.
bool jmcJogCycleRuns(void);
// True while a jog switched on has not set off: its cycle waits for a stop's
// braking under way to end, and the braking alone moves the arm meanwhile.
bool jmcJogWaitsForStopBraking(void);
// Calls store only while no jog runs, and so that no jog is switched on
// between the check and the store; true if it did.
bool jmcUnlessJogRuns(int (*store)(void));
// Result of the last jog cycle.
int jmcJogCycleStatus(void);
// One jog cycle, in the set-point solve phase: 0 running, 1 ended, -1
// refused or stopped, -2 singular pose, -3 limit, -4 joint over-speed.
int jmcJogCycle(void);

// ---- Streamed set-points, discrete points, Cartesian trajectories ----

// Streamed joint (torque) mode on (1) or off (0); 0, or -1 for a status above 1.
int jmcServoJStartEnd(uint8_t status, int curLine);
// 1 while the streamed joint set-points mode is on (ServoMoveStart), or while
// a streamed set-point is still queued or running (sent after a stop).
int jmcServoJStreaming(void);
// The motion thread's stop ended the streaming mode: from then on until the
// next start or end, the stream's set-points are refused once another move
// has been queued after its own last one, or after the stop for a stream
// that had sent none. Called while the mode is still on.
void jmcServoJStreamCutByStop(void);
// Held by a move from its look for a stream to its append, and by a stream's
// start from its look for an idle queue to its switch: a move that passed the
// look before the stream opened is queued before the start sees the queue.
extern std::mutex servoStreamSwitchMutex;
// Under servoStreamSwitchMutex, opens the streaming mode when the queue is
// free and the arm idle: 1 opened, 0 a move still queued or running.
int jmcServoJStartIfIdle(int curLine);
int jmcServoJTStartEnd(uint8_t status, int curLine);
// 0 queued; -1 queue refused; -2 a joint not strictly inside its limits or
// not a number; -3 another move was taken since a stop cut the stream.
// Speed is left to the command-speed supervision.
int jmcServoJ(SERVOJ_PARA para, int curLine);
// 0 queued; -1 queue refused; -2 a torque not below three times the rated one.
int jmcServoJT(double *torque, float interval, int curLine);
// Set-point of cycle numPoint between two streamed targets: the target at
// numPoint = steps - 1 and after; at once for an interval below 0.5 ms. 0.
int jmcComputeServoJPos(JNTS startJoints, JNTS endJoints, float interval, uint64_t numPoint, JNTS *cPoint);
// The same for the four external axes, sent to the enabled ones: 0, or -1
// on over-speed (kxCtlExAxisCmdSpeedOver, the last set-point kept).
int jmcComputeServoJExAxisPos(float *startPos, float *endPos, float interval, uint64_t numPoint,
                              float *resultpos);
// 0 queued; -1 queue refused; -2 singular or configuration; -3 joint range;
// -4 unreachable.
int jmcMoveDiscreteP(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine,
                     int pointNum);
// Constant-speed profile of one discrete point (no acceleration phase); 0.
int discretePMotion(TRSF startPoint, TRSF endPoint, JMC_LIMITS_CART limitsGoto, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj);
// Pose of a discrete point after numPoint cycles. 0.
int discretePMotionComputeAccVelPos(TRSF startPoint, TRSF endPoint, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                    uint64_t numPoint, TRSF *cPoint);
// Starts the look-ahead Cartesian trajectory: 0 queued; -1 queue refused; -2 singular.
int jmcMoveCartTrajectory(int curLine);

// ---- Force-assembly and special moves ----
// The force-guided motions start at the present pose and are ended by the
// force sensor; the parameter records are queued as given. 0, -1 queue full.
int jmcSpiralSearch(SPRL_SRCH spiralSearch, int curLine);
int jmcRotInsertion(ROT_INSRT rotInsert, int curLine);
int jmcLinInsertion(LIN_INSRT linInsert, int curLine);
int jmcFindSurface(FIND_SURFACE_PARA findSurface, int curLine);
// Centre finding: status 1 opens a measurement at the present pose (center
// is that pose), 0 returns the centre of the found surfaces. 0.
int jmcCalCenterStartEnd(uint8_t status, ROBCARTPOS *center, int curLine);
// One move to the newest point of the seam record: 0, -1 queue full, -2 no
// record, -3 the point has no joints inside the limits.
int jmcMoveLTR(int curLine);
// Move along a dynamic movement primitive, and a TCP circle of radius at
// angvel, towards pos: 0, -1 queue full, -2 singular start, -3 the target's
// joints and pose disagree.
int jmcDMP(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, int curLine);
int jmcSSCircle(ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn, double radius, double angvel, int curLine);

// ---- Move builders ----
// simFlag 0 queues a real move on mrq (and discards any pending simulation);
// 1 starts a new simulation on simq, 2 or more adds to it. jointMode /
// linMode 0: the joints (PTP) or the Cartesian pose (LIN) of pos are the
// command and the other description is derived; any other value: both must
// already agree. Results: 0 queued; -1 the queue refused; -2 inverse
// kinematics failed, singular start or (PTP) a joint not strictly inside its
// limits; -3, -4, -5 a point that disagrees with its joints or a mismatch
// of work pieces or configurations (see each builder). Poses are taken by
// value; the caller's copies never change.

int jmcPtp(uint8_t simFlag, int jointMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendValue, int curLine);
// -5: a wire-search point index beyond the touch-point table.
int jmcLin(uint8_t simFlag, int linMode, ROBPOS pos, EXAXIS_POS exAxis_Pos, DYNAMIC dyn,
           SPEED_ACC_SCALE ova, float blendR, uint8_t searchFlag, uint8_t shoulderConfig,
           uint8_t elbowConfig, uint8_t wristConfig, uint8_t turnMode, uint8_t *turnNumber,
           int curLine);
int jmcArc(uint8_t simFlag, ROBPOS pos_Middle, EXAXIS_POS exAxis_Middle, ROBPOS pos,
           EXAXIS_POS exAxis_Pos, DYNAMIC dyn, SPEED_ACC_SCALE ova, float blendR, int curLine);
// Full circle through the start, point 1 and point 2; point 3 is not used.
int jmcCircle(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova,
              int curLine);
int jmcSpiral(ROBPOS pos_Middle1, EXAXIS_POS exAxis_Pos1, ROBPOS pos_Middle2, EXAXIS_POS exAxis_Pos2,
              ROBPOS pos_Middle3, EXAXIS_POS exAxis_Pos3, DYNAMIC dyn, SPEED_ACC_SCALE ova,
              SPIRAL_PARA spiralPara, int curLine);

// Configuration word from the posture codes (3 or 4 each): 0/0/0 and any
// other combination the current one, 2/2/2 free (-1). Always 0.
int jmcShoulderElbowWristToConfig(uint8_t shoulderConfig, uint8_t elbowConfig, uint8_t wristConfig,
                                  int *config);
// The current configuration word and its three posture bits; outputs stay
// unchanged when the current word is not 0 to 7. Always 0.
int jmcGetRobotConfig_Siemens(uint8_t *config, uint8_t *shoulderConfig, uint8_t *elbowConfig,
                              uint8_t *wristConfig);
// An empty pass-through request; 0, or -1 when the queue refuses it.
int jmcRealPass(void);

#endif
