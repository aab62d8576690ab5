#ifndef INCLUDE_PLANNING_TYPES_H
#define INCLUDE_PLANNING_TYPES_H

// Shared records of motion command planning: spiral parameters, recorded
// trajectories and their playback buffers, cubic interpolators, joint-spline
// point sets, conveyor tracking, jogging, streamed set-points and the
// motion-synchronous IO state.

#include <stdint.h>

#include "jubomath.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"
#include "trajectory_types.h"

#define MAXPNUM 120000  // samples of a recorded trajectory
#define POINTINTERVAL 50  // sample spacing of the point ranges
#define POINTRANGEMAXNUM (MAXPNUM / POINTINTERVAL)
#define FILTERLEN 200
#define MAXJSPLINEPOINT 50000  // points of a joint-spline set

// Spiral through three points (argument of jmcSpiral); handed unchanged to
// the arc planner through the request's arc options.
typedef struct {
    double circleNum;  // number of turns
    double rxChange;  // change of the a angle over the spiral, degrees
    double ryChange;  // change of the b angle, degrees
    double rzChange;  // change of the c angle, degrees
    double radiusAdd;  // radius increase
    double rotAxisAdd;  // advance along the spiral axis
} SPIRAL_PARA;

#define MAXSEARCHPOINT 6  // wire-search touch points

// New-style spiral.
typedef struct {
    double circleNum;  // number of turns
    double circleAngle;  // cone angle of the tool tilt, degrees
    double radiusInitial;  // mm
    double radiusAdd;  // radius increase over the whole spiral, mm
    double rotAxisAdd;  // advance along the base z axis, mm
    uint8_t rotDirection;  // 0 clockwise
} NEWSPIRAL_PARA;

// One recorded sample: joints in degrees, TCP pose in mm and degrees.
typedef struct {
    float j1, j2, j3, j4, j5, j6;
    float x, y, z;
    float a, b, c;
    uint64_t config;
} TPDPOS;

// One recorded trajectory.
typedef struct {
    TPDPOS tpdpos[MAXPNUM];
    uint16_t tpdCtlBoxInput[MAXPNUM];
    uint16_t tpdAxleInput[MAXPNUM];
    int ptype;  // 1 joint, otherwise Cartesian
    int toolNum;
    int num;  // number of samples
    int blend;
    int timeInterval;  // ms per sample
    float ovl;
    uint16_t diChoose;
    uint16_t doChoose;
} TPD;

// Double buffer of recorded-trajectory playback.
typedef struct {
    TPD TPDTarget;
    TPD TPDTargetNext;
    int TPDMRNum;  // playback requests queued or running
    int cmdPointNum;  // next sample of the running playback
    AVERAGE_FILTER average_filter[6];
} TPDCONTROL;

#define BSPLINEORDERNUM 3  // cubic smoothing curves

// One smoothed joint curve of a recording: m fitted points, m + 6 knots and
// m + 2 control points used.
typedef struct {
    int m;
    double u[POINTRANGEMAXNUM + 6];
    double controlPoint[POINTRANGEMAXNUM + 2];
} BSPLINE_CURVE;

// Polynomial a*t^3 + b*t^2 + c*t + d of one segment.
typedef struct {
    double a, b, c, d;
} CUBIC_COEFF;

// Cubic interpolator of one joint.
typedef struct {
    int configured;  // bit 0 segment time set, bit 1 rate set; 3 = ready
    double segmentTime;
    double segmentTimeLast;
    int interpolationRate;
    double interpolationTime;
    double interpolationIncrement;
    double x0, x1, x2, x3;
    double wp0, wp1;
    double velp0, velp1;
    int filled;
    int needNextPoint;
    CUBIC_COEFF coeff;
} CUBIC_STRUCT;

// Loaded joint-spline point set.
typedef struct {
    NSPLINEPOS pointOrigin[MAXJSPLINEPOINT];
    int pointNum;
    int blend;
    JNTS jointVel;
    JNTS jointAccel;
    NEW_SPLINE_PARAM curNSP[6];
} JSPLINE_POINT_PARA;

// On-the-fly speed change of a running joint-spline playback.
typedef struct {
    uint8_t speedFlag;
    float ovlRecord;
    double jointAccBefore[6];
    double jointVelBefore[6];
    double jointPosBefore[6];
    double jointPosAfter[6];
    double jointVelAfter[6];
    double jointAccAfter[6];
    double speedChangeTime;
    double accAdj[6];
} JSPLINE_POINT_SPEEDCHANGE;

// One object detected on the conveyor.
typedef struct {
    int32_t conveyorIOEncoder;
    int32_t objDetectCount;
} CONVEYOR_REQUEST;

// Conveyor tracking parameters and state.
typedef struct {
    uint8_t encoderChannel;
    int resolution;
    double encoderLead;
    uint8_t workPieceAxis;
    uint8_t visionFlag;
    double robotSpeedRatio;
    int64_t encoderPos;
    int64_t encoderPosOld;
    double conveyorSpeed;
    int64_t pointIOEncoder;
    TRSF pointA;
    int64_t pointAEncoder;
    TRSF refPoint;
    TRSF pointB;
    int64_t pointBEncoder;
    TRSF pointAVision;
    TRSF refPointVision;
    TRSF pointBVision;
    uint8_t objDetectFlag;
    int objDetectMaxTime;
    uint8_t comDetectFlag;
    CONVEYOR_REQUEST cr;
    uint8_t objCatch;
    uint8_t conveyorTrack;
    double xCompValue, yCompValue, zCompValue;
    double workPiecePos;
    double catchPointCyrVel;
    double raisePointCyrVel;
    uint8_t followType;
    int followStartdis;
    int followEnddis;
    int64_t followStartEncoderPos;
    TRSF followStartRobotPos;
} CONVEYOR_PARA;

// Jog request: 0, 2, 4, 6, 8 start a jog, 1, 3, 5, 7, 9 stop it with
// deceleration, 10 stops it at once.
typedef struct {
    uint8_t motionCmd;
    uint8_t jointNum;
    uint8_t direction;
    float vel;
    float acc;
    float maxDistance;
} JOG_CMD;

// Jog state.
typedef struct {
    uint8_t motionCTL;
    uint8_t jointNumCTL;
    uint8_t directionCTL;
    float velMax;
    float accMax;
    float distanceMax;
    uint8_t jogCycleFlag;  // 1 while the motion thread runs the jog cycle
    uint8_t modeCTL;
    float velocityCTL;
    float timeCTL;
    float accTime;
    float constTime;
    float positionCTL;
    float positionCTLLast;
    uint8_t motionDone;
    AVERAGE_FILTER average_filter_jog_joint;
    AVERAGE_FILTER average_filter_jog_cart[6];
    AVERAGE_FILTER average_filter_jog_tool[6];
    AVERAGE_FILTER average_filter_jog_exaxis;
    AVERAGE_FILTER average_filter_jog_wp[6];
} JOG_CONTROL;

// One streamed joint set-point.
typedef struct {
    ROBPOS servoJCmd;  // only j1 to j6 (degrees) are used
    float acc;  // percent
    float vel;  // percent
    float interval;  // time to reach the target, s
    float filterTime;  // s; carried along, not used by the motion thread
    float posGain;  // not used
    float exAxisPos[4];
    uint64_t servoJCmdNum;  // the sender's number of this set-point
} SERVOJ_PARA;

// Record of one executed streamed set-point.
typedef struct {
    uint64_t servoJCmdNum;
    double servoJPos[6];
    uint64_t servoJGetCmdTime;
    uint64_t servoJCmdDoneTime;
} SERVOJPARA_REQUEST;

// Motion-synchronous IO state.
typedef struct {
    uint8_t softPLCInFlag;
    int softPLCInCount;
    int motionCmdNum;  // counter of queued moves
} SOFTPLC_IO_CONTROL;

#endif
