#ifndef MOTIONCTL_KINEMATICS_JMCADVANCEMATH_H
#define MOTIONCTL_KINEMATICS_JMCADVANCEMATH_H

// Kinematics front of the motion library: the robot-type dispatch of the arm
// kinematics, joint/Cartesian conversions through the tool, rail and
// work-piece frames, the per-cycle set-point solver, small filters, the home
// position, the Cartesian limits, the tool and work-piece frames, program
// level inverse kinematics, the remote centre of motion and pose offsets,
// the robot-state getters and per-cycle speeds, the DH compensation and
// feed-forward settings, and the motor-size torque and collision models.
//
// Poses are x, y, z in mm and a, b, c in degrees; a pose becomes a transform
// with rpyToTrsf(c, b, a) and p = (x, y, z). The configuration word (0 to 7)
// names one of the eight solution branches of the arm. Nothing here takes a
// lock: callers run in command threads and the 1 ms motion thread alike.

#include <stdint.h>

#include "jubomath.h"
#include "forcectl_types.h"
#include "kinematicmodel_types.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"
#include "trajectory_types.h"

// External-TCP tools: the TCP is fixed in the cell, the flange carries the work.
#define ETCPTOOLNUMSTART 20
#define ETCPTOOLNUMEND 39

// ---- Robot type and kinematics dispatch ----

// Kinematics routine families a robot-type code is computed with.
typedef enum {
    KIN_NONE = 0,        // no routine: nothing is computed
    KIN_OUTSIDE = 1,     // jmcFwdKinematics / jmcInvKinematics
    KIN_MODEL = 2,       // kxmcRobotfwdkine / kxmcRobotinvkine
    KIN_MODEL_DIFF = 3,  // kxmcDiffRobotfwdkine / kxmcDiffRobotinvkine
    KIN_MODEL_HB = 4,    // kxmcHBrobotfwdkine / kxmcHBrobotinvkine
} KIN_ROUTINE;

// The routine family and the code handed to it for a configured robot-type
// code and DH compensation mode; the same in both directions.
KIN_ROUTINE kinematicsRoutineFor(int robotType, uint8_t dhCompenMode, int *chosenCode);

// Accepts 0 to 1500: stores, passes it to the drives (and to the safety board
// when mirroring is on) and persists it; 0, or -1 with nothing changed.
int jmcSetRobotType(int type);
int jmcGetRobotType(int *robotType);

// Flange transform in the base and configuration word of six joints
// (degrees). Returns the routine's result; 0 with the outputs untouched for
// a code that has no routine.
int newFwdKinematics(TRSF *trsf, unsigned long *config, const double *joint);
// Joints of one configuration that place the flange at trsf: 0 solved, 1 the
// routine found no solution or the code has no routine (joints then NaN).
int newInvKinematicsOnce(double *joint, TRSF trsf, unsigned long config);
// Inverse kinematics near jointRef. optimal 1 (and six-value compensation)
// searches the eight configurations for the one nearest jointRef and writes
// its number to *configResult; otherwise the configuration of jointRef is
// used. 0 solved, 1 not (joints NaN when the code has no routine).
int newInvKinematics(uint8_t optimal, const double *jointRef, double *joint, TRSF trsf,
                     unsigned long *configResult);
// newInvKinematics without its logs of the configurations it cannot solve:
// for the checks that solve a path's poses by the thousand before it runs,
// whose lines would fill the log ring and crowd out the cycle's own.
int newInvKinematicsUnlogged(uint8_t optimal, const double *jointRef, double *joint, TRSF trsf,
                             unsigned long *configResult);
// The one solution of configuration config that the search of
// newInvKinematicsUnlogged weighs, for a caller that follows a path whose
// configuration it already knows. 0 solved, 1 not.
int newInvKinematicsInConfigUnlogged(unsigned long config, double *joint, TRSF trsf);

// ---- Joint to Cartesian conversions (all return 0; -1 and the parameter
// error word for a tool or work-piece number outside its table) ----

int jointTrsfToToolCartTCF_RT(uint8_t baseFlag, const double *joints, ROBCARTPOS *pos);
// The same TCP of the current tool and work piece as a frame, unrounded:
// the stored pose's floats round a cycle's step of a few tenths of a
// millimetre by parts in ten thousand.
int jointTrsfToToolTrsfTCF_RT(const double *joints, TRSF *pose);
int jointTrsfToToolCartTCF_ToolWorkPiece(uint8_t baseFlag, const double *joints, int toolNum,
                                         int workPieceNum, VECT rpyRef, ROBCARTPOS *pos);
int jointTrsfToEndCartTCF_RT(uint8_t baseFlag, const double *joints, ROBCARTPOS *pos);
// TCP of tool toolNum for a flange transform, in the frame of that transform.
int trsfToTOOL(TRSF flange, int toolNum, double *x, double *y, double *z, double *roll,
               double *pitch, double *yaw);
int jmcJointTOCartTCF(ROBPOS *pos, EXAXIS_POS *exAxisPos);
int jmcGetRobotPos(ROBPOS *pos, EXAXIS_POS *exAxisPos);
// toolNum or workPieceNum -1: the active one.
int jmcGetRobotPos_Siemens(int toolNum, int workPieceNum, ROBPOS *pos);
int jmcReadStatus_TPD(double *joints, ROBCARTPOS *tcpInBase, int *toolNum, uint16_t *ctlBoxInput,
                      uint16_t *axleInput);
// Goals of the running motion re-expressed in the current tool and
// work-piece frames, for blending into and re-planning motions.
int getMotionPreEndTrsfEndTrsf(TRSF *preEnd, TRSF *end);
int getMotionPreEndTrsfEndTrsfGoalPos(TRSF *preEnd, TRSF *end, TRSF goal);
int getMotionPreEndTrsfMiddleTrsfEndTrsf(TRSF *preEnd, TRSF *middle, TRSF *end);
int getMotionPreEndTrsfMiddleTrsfEndTrsfGoalPos(TRSF *preEnd, TRSF *middle, TRSF *end, TRSF goal);

// ---- Filters, home position, pick points and Cartesian limits ----

// Moving average over the last filterTime values (0 to 200) of one axis
// (0 to 5); 0, or -1 with nothing changed.
int moveAverage(AVERAGE_FILTER *filters, double value, int axis, int filterTime, double *filtered);
int resetMoveAverage(AVERAGE_FILTER *filters);
void Init_KalmanInfo(KALMANINFO *info, double Q, double R, double initValue);
double KalmanFilter(KALMANINFO *info, double measurement);

int jmcSetOrigin(const double *joints);
int jmcGetOrigin(uint8_t *flag, double *joints);
// Every motion cycle: drives the at-home output from the TCP distance to home.
int atOriginJudge(void);

int jmcComputePrepickPoint(ROBCARTPOS pick, double zlength, double zangle, int curLine,
                           ROBCARTPOS *out);
int jmcComputePostpickPoint(ROBCARTPOS pick, double zlength, double zangle, int curLine,
                            ROBCARTPOS *out);
int jmcPointRPYUpdate(ROBCARTPOS point, int curLine, ROBCARTPOS *out);

int jmcSetMaxCartVelAcc(double vel, double acc);
int jmcGetMaxCartVelAcc(double *vel, double *acc);
int jmcSetDefaultVelAccRatio(double vel, double acc);
int jmcGetDefaultVelAccRatio(double *vel, double *acc);
int jmcSetMinVelAccRatio(double vel, double acc);
int jmcGetMinVelAccRatio(double *vel, double *acc);
int jmcSetTCPCalibCoord(const double *coord);
int jmcGetTCPCalibCoord(double *coord);

// ---- Cartesian to joint conversions ----
// A taught pose (a1..a6 of a ROBPOS, in its work piece with its tool) to the
// joints j1..j6 of posBack; only the joints are written. Tool or work-piece
// numbers outside their tables: -1 and the parameter error word.

// In the configuration of the reference joints j1..j6 of pos. 0, or -1 for
// no solution or a wrist singularity (mpb.strangePos then 1).
int jmcCartTcfTOJoint(ROBPOS pos, ROBPOS *posBack);
// Nearest the reference joints, the rail at the given axis positions. 0; -1
// no solution or wrist singularity; -2 beyond a joint limit (limits
// included) or not reproduced by the forward kinematics.
int jmcCartTcfTOJointOptimal(ROBPOS pos, EXAXIS_POS exAxisPos, ROBPOS *posBack);
// As the optimal conversion with the given tool frame, after storing the
// given work-piece frame as entry workPieceNum; checked with the table tool.
int jmcModifyPointOptimal(ROBPOS pos, TOOL tool, int workPieceNum, TOOL workPiece,
                          EXAXIS_POS exAxisPos, ROBPOS *posBack);
// Stores the given tool and work-piece frames in their tables, then solves
// nearest refJoints. 0; -2 no solution or wrist singularity; -1 not
// reproduced, not strictly inside the joint limits or not a number.
int jmcToolCartTCFTrsfToJoint(const double *refJoints, ROBCARTPOS target, int toolNum, TOOL tool,
                              int workPieceNum, TOOL workPiece, EXAXIS_POS exAxisPos,
                              ROBPOS *posBack);
// TCP pose of the joints in the given work-piece frame (stored as entry
// workPieceNum) with the given tool frame; 0.
int jmcJointTrsfToToolCartTCF(const double *joints, int toolNum, TOOL tool, int workPieceNum,
                              TOOL workPiece, EXAXIS_POS exAxisPos, ROBCARTPOS *out);

// ---- Per-cycle Cartesian set-point to joints ----

// Joints for this cycle's tool pose in the current work-piece frame. 0
// accepted (jResult written); -1 unreachable, singular or jumping; -2 outside
// the joint limits or not a number. numPoint 0 restarts the reference joints
// from the commanded joints. Motion thread only.
int jmcCurTrsfToJc(unsigned long numPoint, TRSF inputTrsf, double *jResult);

// ---- Tool and external-TCP frames ----

// The frame records of mpb (TOOL, ETCP, wpInBase, WPListTemp and the slots
// of TOOLList, ETCPList and WPList) are set from the interpreter and query
// threads while the motion cycle reads them. A writer rewrites them with
// jmcStoreFrame between jmcFramesWriteBegin and jmcFramesWriteEnd, which
// bracket the rewrite with a sequence word; a reader takes a frame whole with
// jmcLoadFrame, which takes no lock: it copies again when a rewrite
// overlapped its copy. The rewrites are a few stores long.
TRSF jmcLoadFrame(const TRSF &slot);
void jmcStoreFrame(TRSF &slot, const TRSF &frame);
// Waits while another writer is rewriting: a rewrite only stores words
// computed beforehand, so the wait is a few stores long, on the motion
// thread too. No jmcLoadFrame inside a rewrite.
void jmcFramesWriteBegin(void);
void jmcFramesWriteEnd(void);
// For the other frame records kept under the same sequence word (the force
// sensor's frame): the reader copies them word by word after
// jmcFramesReadBegin and copies again while jmcFramesReadDone says no.
unsigned jmcFramesReadBegin(void);
bool jmcFramesReadDone(unsigned begin);

int jmcSetTool(int toolNum, TOOL tool, uint8_t loadNum);
int jmcSetToolList(int toolNum, TOOL tool, uint8_t loadNum, int curLine);
int jmcSetExTool(int toolNum, TOOL etcp, TOOL etool);
int jmcSetExToolList(int toolNum, TOOL etcp, TOOL etool, int curLine);
int jmcToolTrsfStartEnd(uint8_t status, int toolNum, int curLine);
int jmcResetToolTrsf(void);
// TCP pose of external-TCP tool toolNum (20 to 39) for a flange pose; -1 for
// another number, outputs untouched.
int trsfToEtcpInEtool(int toolNum, TRSF tEndInBase, double *x, double *y, double *z, double *roll,
                      double *pitch, double *yaw);
// Flange pose that puts external-TCP tool toolNum at a TCP pose; 0 or -1.
int trsfToEndInBase(int toolNum, TRSF tcpInTool, TRSF *trsf);
// Frame from three taught points: origin P0, x towards P1, z towards P2.
int solveExTcfZX(TRSF *tcfTrsf, const TRSF *trsfEtoB);
// TCP position in the flange frame from four flange poses on one point.
int jmcSolveTcp_FourPoint(VECT *tcp, TRSF *trsfEtoB);

// ---- Work-piece frames ----

int jmcSetWorkPiece(int workPieceNum, TOOL workPiece);
int jmcSetWorkPieceList(int workPieceNum, TOOL workPiece, int curLine);
int jmcGetWorkPieceNum(int *workPieceNum);
// Three taught poses (origin, x point, third point); the caller's poses are
// replaced by their base values when the current work piece is not 0.
int jmcSolveWorkPieceTcfZX(TRSF *tcfTrsf, TRSF *trsfTtoB);
int jmcSolveWorkPieceTcfXYX(TRSF *tcfTrsf, TRSF *trsfTtoB);
int jmcRefTrsfToBase(TOOL *result, int refInBaseNum, TOOL wpInRef);
int jmcBaseTrsfToRef(TOOL *result, int refInBaseNum, TRSF wpInBase);
int jmcWorkPieceTrsfStartEnd(uint8_t status, int workPieceNum, int curLine);
int jmcResetWorkPieceTrsf(void);
int jmcJointTrsfToWorkPiece(const double *jPos, TOOL workPiece, ROBCARTPOS *workPiecePos);
// Base <-> work-piece frame n, following the conveyor and a calibrated
// positioner or turntable; frame 0 is the base itself.
int baseTrsfToWorkPiece(int workPieceNum, TRSF trsfInBase, TRSF *trsf);
int workPieceTrsfToBase(int workPieceNum, TRSF trsfInWorkPiece, TRSF *trsf);
int baseTrsfToWorkPiece_Order(int workPieceNum, TRSF trsfInBase, EXAXIS_POS exAxis_Pos, TRSF *trsf);
int workPieceTrsfToExAxisEnd(TRSF workPieceInBase, TRSF exAxisBaseInBase, TRSF *trsf);

// ---- Program-level inverse kinematics ----
// posMode 0 absolute, 1 offset in the base or work-piece frame, 2 offset in
// the tool frame. 0 valid; -1 not reproduced, beyond a limit or not a number;
// -2 no solution or wrist singularity.

int jmcGetInverseKinematic(uint8_t posMode, ROBCARTPOS pos_cart, ROBPOS *pos_joint, int curLine);
int jmcGetInverseKinematic_ref(uint8_t posMode, const double *refJ, ROBCARTPOS pos_cart,
                               ROBPOS *pos_joint, int curLine);
int jmcGetInverseKinematicNoLine(uint8_t posMode, ROBCARTPOS pos_cart, ROBPOS *pos_joint);
int jmcGetInverseKinematicNoLineWorkPiece(uint8_t posMode, ROBCARTPOS pos_cart, int workPieceNum,
                                          ROBPOS *pos_joint);
int jmcGetInverseKinematicNoLineToolWorkPiece(uint8_t posMode, ROBCARTPOS pos_cart, int toolNum,
                                              int workPieceNum, ROBPOS *pos_joint);
int jmcGetRobotConfig(int *config);

// ---- Remote centre of motion and pose offsets ----

int jmcRCMCoordCalculate(const VECT *point, VECT *rcmCoord);
int jmcRCMCoordReset(void);
int jmcRCMEnableDisable(uint8_t status);
int jmcBaseWorkPieceOffset(ROBCARTPOS pos_before, ROBCARTPOS offset, ROBCARTPOS *pos_after);
int jmcToolOffset(ROBCARTPOS pos_before, ROBCARTPOS offset, ROBCARTPOS *pos_after);
int jmcGetMqLength(int *length);
int jmcGetRPYRef(VECT *rpyRef);

// ---- Focus point ----

// The point all count (3 to 8) poses aim at and its error; stored and
// persisted. 0, or -1 for another count or a failed computation.
int jmcFocusCalibration(VECT *focusPoint, float *error, ROBCARTPOS *inputTR, uint8_t count);
// Stores and persists the focus point; 0.
int jmcSetFocus(VECT focusPoint);
// Focus tracking on (1) or off (0, the goal then follows the command); the
// tracing state starts cleared either way. 0, or -1 for a status of 2 or more.
int jmcFocusStartEnd(uint8_t status, AutoTraceCoeff focuspara, int curLine);

// ---- Robot state getters (all return 0; joint arrays cover mpb.sysJntsNo
// joints; a curLine argument is stamped into mpb.currentLine) ----

// The motion cycle publishes, once a cycle after its set-point solve (and
// start-up once before the first cycle), its measured (mpb.j6) and commanded
// (mpb.jC) joints, the averaged joint speeds and accelerations, the drive
// current set-points and feedback, the commanded and actual TCP speeds, the
// two wrenches and the external-axis positions; every getter of these reads
// that copy, so that each answer is of one cycle. jmcReadCycleState copies
// the whole record: a packet that carries several of these values takes one
// copy and works each out of it, so that the packet too is of one cycle.
// jmcReadCycleJoints copies the six joints of each (either pointer may be
// null), jmcReadCycleExAxisPos the four axis positions.
typedef struct {
    double path;  // mm/s
    VECT pathXYZ;
    double ori;  // deg/s
    VECT oriXYZ;
} CYCLE_TCP_SPEEDS;
typedef struct CYCLE_STATE {
    double actual[6];  // degrees
    double command[6];
    double jointVel[6];  // degrees per cycle
    double jointAcc[6];  // degrees per cycle squared
    int16_t currentSet[6];  // thousandths of rated
    int16_t currentFeedback[6];
    CYCLE_TCP_SPEEDS commandTcp;
    CYCLE_TCP_SPEEDS actualTcp;
    FORCESENSOR_DATA forceOrigin;
    FORCESENSOR_DATA forceRCS;
    float exAxisPos[4];
} CYCLE_STATE;
void jmcPublishCycleState(void);
void jmcReadCycleState(CYCLE_STATE *state);
// The answers of jmcGetActualJointSpeeds_degreeNoLine, jmcGetActualJointAcc_degree,
// jmcGetActualJointTorqueValue and jmcGetActualCOFPoseNoLine worked out from
// one copy of the record.
void jmcCycleJointSpeeds_degree(const CYCLE_STATE *state, double *speeds);
void jmcCycleJointAcc_degree(const CYCLE_STATE *state, double *acc);
void jmcCycleJointTorques(const CYCLE_STATE *state, double *torques);
void jmcCycleCOFPose(const CYCLE_STATE *state, ROBCARTPOS *pose);
void jmcReadCycleJoints(double *actual, double *command);
void jmcReadCycleExAxisPos(double *exAxisPos);
int jmcGetActualJointPos_radian(double *joints, int curLine);
int jmcGetActualJointPos_degree(double *joints, int curLine);
int jmcGetCmdJointPos_degreeNoLine(double *joints);
// Speeds per second and accelerations per second squared, from the averages
// of jointSpeedAccCalculate.
int jmcGetActualJointSpeeds_radian(double *speeds, int curLine);
int jmcGetActualJointSpeeds_radianNoLine(double *speeds);
int jmcGetActualJointSpeeds_degree(double *speeds, int curLine);
int jmcGetActualJointSpeeds_degreeNoLine(double *speeds);
int jmcGetActualJointAcc_radian(double *acc);
int jmcGetActualJointAcc_degree(double *acc);
// Joint torques from the current feedback (thousandths of rated) and the
// rated joint torques of the arm family.
int jmcGetActualJointTorqueValue(double *torques);
int jmcGetActualJointTorques(double *torques, int curLine);
// Drive temperatures in degrees.
int jmcGetActualJointTemperature(double *temperatures);
int jmcGetJointMaxVelAcc(double *vel, double *acc);
int jmcGetCartMaxVelAcc(double *vel, double *acc);
// TCP poses in the active work-piece frame with the active tool.
int jmcGetActualTCPPose(ROBCARTPOS *pose, int curLine);
int jmcGetActualTCPPoseNoLine(ROBCARTPOS *pose);
int jmcGetTargetTCPPose(ROBCARTPOS *pose, int curLine);
int jmcGetForwardKinematic(const double *joints, ROBCARTPOS *pose, int curLine);
// Flange poses: in the active work-piece frame, or in the base.
int jmcGetActualCOFPose(ROBCARTPOS *pose, int curLine);
int jmcGetActualCOFPoseNoLine(ROBCARTPOS *pose);
int jmcGetActualCOFPoseBaseNoLine(ROBCARTPOS *pose);
int jmcGetTargetPayload(double *weight, int curLine);
int jmcGetTargetPayloadCog(VECT *cog, int curLine);
int jmcGetTargetPayloadNoLine(uint8_t *loadNum, double *weight, VECT *cog);
int jmcGetForceSensorPayload(double *weight, int curLine);
int jmcGetForceSensorPayloadCog(VECT *cog, int curLine);
int jmcGetTCPNum(int *toolNum, int curLine);
int jmcGetTCPNumNoLine(int *toolNum);
int jmcGetTCPOffset(TOOL *tool, int curLine);
int jmcGetJointLimit(double *jMin, double *jMax, int curLine);
int jmcGetWObjNum(int *workPieceNum, int curLine);
int jmcGetWObjNumNoLine(int *workPieceNum);
int jmcGetWObjOffset(TOOL *workPiece, int curLine);
int jmcGetExAxisNum(int *exAxisNum, int curLine);
int jmcGetExAxisNumNoLine(int *exAxisNum);
// Path speed in mm/s and orientation speed in deg/s, commanded and actual.
int jmcGetTargetTCPSpeed(double *tcpSpeed, double *oriSpeed);
int jmcGetTargetTCPSpeedXYZRXRYRZ(VECT *tcpSpeed, VECT *oriSpeed);
int jmcGetActualTCPSpeed(double *tcpSpeed, double *oriSpeed);
int jmcGetActualTCPSpeedXYZRXRYRZ(VECT *tcpSpeed, VECT *oriSpeed);
int jmcGetTCPForceOrigin(FORCESENSOR_DATA *force, int curLine);
int jmcGetTCPForceOriginNoLine(FORCESENSOR_DATA *force);
int jmcGetTCPForceRCS(FORCESENSOR_DATA *force, int curLine);
int jmcGetTCPForceRCSNoLine(FORCESENSOR_DATA *force);

// Pose arithmetic for robot programs (x, y, z mm; a, b, c degrees); 0.
int jmcCalPointDist(ROBCARTPOS from, ROBCARTPOS to, double *dist, int curLine);
int jmcCalPoseDist(ROBCARTPOS from, ROBCARTPOS to, double *dist, int curLine);
// Positions added, orientations composed.
int jmcCalPoseAdd(ROBCARTPOS p1, ROBCARTPOS p2, ROBCARTPOS *out, int curLine);
int jmcCalPoseInv(ROBCARTPOS from, ROBCARTPOS *out, int curLine);
// The pose moved by a pose relative to it.
int jmcCalPoseTrans(ROBCARTPOS from, ROBCARTPOS fromTo, ROBCARTPOS *out, int curLine);
// Orientation from the first to the second pose; position difference in the
// base (not rotated).
int jmcCalPoseSub(ROBCARTPOS to, ROBCARTPOS from, ROBCARTPOS *out, int curLine);

// Every motion cycle: averaged joint speeds and accelerations, the
// high-speed encoder speeds, and the commanded and actual TCP speeds.
int jointSpeedAccCalculate(void);
int tcpSpeedCalculate_cmd(void);
int tcpSpeedCalculate_actual(void);

// ---- DH compensation and feed-forward settings ----

// Six-value deltas, clamped to +-1 (+-3 for codes 1001 to 1100); 0.
int jmcSetDHPara(JMC_DH_CMPST dh);
int jmcGetDHPara(JMC_DH_CMPST *dh);
// 0 six-value, 1 all-parameter compensation; -1 for another mode.
int jmcSetDHCompenMode(uint8_t mode);
int jmcSetAllDHPara(DHCPALLPARAM dh);
int jmcGetAllDHPara(DHCPALLPARAM *dh);
// Ratios 0 to 3 per joint; -1 at the first ratio outside (the joints before
// it keep their new values, nothing is logged or written).
int jmcSetAccFeedForwardRatio(const double *ratios);
int jmcSetDynFeedForwardRatio(const double *ratios);
int jmcSetVelFeedForwardRatio(const double *ratios);
// Acceleration override of following moves, 0 to 100 percent; -1 outside.
int jmcSetOaccScale(float oacc, int curLine);
int jmcSetRobotTurnNumber_Siemens(uint8_t turnMode, const uint8_t *turnNumber);
int jmcGetRobotTurnNumber_Siemens(uint8_t *turnNumber);

// ---- Feed-forward torque and collision ratio models ----

// Friction feed-forward torque of each joint from the commanded speeds,
// applied only near the start and the end of a motion; 0.
int newJointVelFFTorque(float *jVelFFTorque);
// Scale of each joint's collision thresholds by its motor size; 0.
int newCollisionRatio(float *jRatio);

#endif
