#ifndef INCLUDE_TRAJECTORY_TYPES_H
#define INCLUDE_TRAJECTORY_TYPES_H

// Records of the trajectory library that other parts of the controller hold
// in their own blocks or pass by value. Fields are in declared order; the
// library's own state records stay private to it.

#include <stdint.h>

#include "jubomath.h"
#include "jubosmoothtrajectory.h"

// ---- Weaving -------------------------------------------------------------

// One weave parameter set (eight of them are stored in user.config).
typedef struct {
    uint8_t weaveType;              // pattern 0..6
    float weaveFrequency;           // Hz
    uint8_t weaveIncStayTime;       // 0: stays lengthen the period
    float weaveRange;               // mm, patterns 0..5
    float weaveLeftRange;           // mm, pattern 6 left leg
    float weaveRightRange;          // mm, pattern 6 right leg
    int32_t weaveAdditionalStayTime;  // ms at the origin, pattern 6
    int32_t weaveLeftStayTime;      // ms
    int32_t weaveRightStayTime;     // ms
    int32_t weaveCircleRatio;       // percent backward run, patterns 2 and 3
    uint8_t weaveStationary;        // 1: no advance during the stays
    float weaveYawAngle;            // degrees, patterns 0 and 4
} WEAVE_PARA;

// Progress of the running weave.
typedef struct {
    int32_t TotalPeriods;
    int32_t CurrentPeriod;
    float RateOfPeriod;             // percent of the current period
    double AdjustedPeriodTime;      // ms
} WEAVE_STATUS;

// Horizontal trochoid overlay.
typedef struct {
    double radius;                  // mm
    double revPerSec;
    double revDirection;            // rounds to 0: positive sense
    double dipAngle;                // degrees
} TrochoidParam;

// ---- Speed profiles --------------------------------------------------------

// One three-phase speed profile (distance in mm or degrees).
typedef struct {
    double vs;
    double vc;
    double ve;
    double acc;
    double dec;
    double t1;
    double t2;
    double t3;
    double t;
    double L1;
    double L2;
    double L3;
    double L;
} PVTparam;

// Planning limits of a Cartesian move: linear, then rotational.
typedef struct {
    double lvs;
    double lvmax;
    double lve;
    double lamax;
    double ldmax;
    double avs;
    double avmax;
    double ave;
    double aamax;
    double admax;
} PVTinputParam;

// status: 0 both profiles, 1 linear only, 2 angular only, -1 nothing to plan.
typedef struct {
    int status;
    int totalInterpNum;
    PVTparam linearPVT;
    PVTparam angularPVT;
} PVTplanningResult;

// One cubic a*X^3 + b*X^2 + c*X + d.
typedef struct {
    double a;
    double b;
    double c;
    double d;
} CubicCoeff;

// Acceleration-smooth planning request (mode 0 joint, 1 line, 2 arc, 3 circle).
typedef struct {
    uint64_t totalInterpNum;
    uint8_t mode;
    uint8_t passT1Flag;
    double Q0[6];
    double Q1[6];
    TRSF T0;
    TRSF T1;
    TRSF T2;
    PVTparam joint[6];
    PVTplanningResult LINARC;
} KXMCACCSMOOTHPLANNING;

// Set-point shift along one axis by curDist - initDist.
typedef struct {
    TRSF curTCP;
    TRSF coord;
    uint8_t vector;                 // 0 x, 1 y, 2 z
    double initDist;
    double curDist;
} KXMCTCPSHIFTALONGCOORD;

// ---- Poses and splines -----------------------------------------------------

// Cartesian pose in single precision: mm and degrees.
typedef struct {
    float x;
    float y;
    float z;
    float a;
    float b;
    float c;
    int config;
} KINROBCARTPOS;

// Window of the Cartesian B-spline path (also used for sample fitting).
typedef struct {
    double a1;
    double a2;
    double v1;
    double v2;
    double vlimits;
    double sign[7];
    double signl[7];
    TRSF point[8];
    int filled;
    int index;
    int num;
    double fitp[4];
    int flag;
} Bsplinep;

// One point of a loaded joint-spline point set.
typedef struct {
    unsigned int isAxisPos;
    float a1;
    float a2;
    float a3;
    float a4;
    float a5;
    float a6;
    float j1;
    float j2;
    float j3;
    float j4;
    float j5;
    float j6;
    int toolNum;
    int workPieceNum;
    float aux1;
    float aux2;
    float aux3;
    int config;
} NSPLINEPOS;

// Line-circle blend path: straight segments joined by corner arcs.
typedef struct {
    double vc;                      // speed at the end of the last segment's straight part
    double vc0;                     // entry speed of the last segment
    double av[4];                   // quaternion of initpoint, sign-aligned
    double av0[4];
    double theta;                   // corner arc sweep, rad
    double r;                       // blend radius
    double d1;                      // length of the straight part
    VECT C;                         // corner arc centre
    VECT n;                         // corner arc axis
    TRSF initpoint;
    TRSF point[3];                  // segment start, corner, point after the corner
    VECT p;                         // end point of the current segment
    double pose[4];                 // [0] way from the segment's first way-point to its start, [1] the next segment's,
                                    // [2] the straight part's cruise speed, [3] its braking into the arc (s)
    int index;                      // way-points added since initialisation
    JMC_LIMITS_CART limitsGoto;
    int flag;                       // 1 more segments follow, 0 final
} Circlelin;

// Per-joint handle of the joint-space spline through a point set.
typedef struct {
    double vmax;
    double amax;
    int vindex;
    int dof;
} NEW_SPLINE_PARAM;

// ---- Force-guided moves ------------------------------------------------------

typedef struct {
    double fx;
    double fy;
    double fz;
    double mx;
    double my;
    double mz;
} SEARCH_FORCESENSOR_DATA;

typedef struct {
    int forceSensorRcs;             // 0 tool frame, otherwise base frame
    double dr;                      // radius growth per turn
    double fFinish;
    double t;                       // ms
    double vmax;
} SPRL_SRCH;

typedef struct {
    int forceSensorRcs;
    double angVelRot;               // deg/s
    double forceInsertion;
    double angleMax;                // degrees
    int orn;                        // 1 force falls, 2 torque reached
    int rotorn;                     // 2 negative sense
    double angAccmax;
} ROT_INSRT;

typedef struct {
    int forceSensorRcs;
    double forceGoal;
    double lin_v;
    double lin_a;
    double distanceMax;
    int linorn;                     // 2 negative sense
} LIN_INSRT;

typedef struct {
    int forceSensorRcs;
    int direction;                  // 2 negative sense
    int axis;                       // 1 x, 2 y, 3 z
    double lin_v;
    double lin_a;
    double distanceMax;
    double forceGoal;
} FIND_SURFACE_PARA;

// Contacts collected by surface-finding moves for the centre calculation.
typedef struct {
    TRSF init_point;
    double xa;
    double xb;
    double ya;
    double yb;
    double za;
    double zb;
} CAL_CENTER_PARA;

// ---- Focus tracing -----------------------------------------------------------

typedef struct {
    double Kp;
    double Ki;
    double Kd;
    double Kpredict;
    double aMax;
    double vMax;
    double factor[3];
    uint8_t type;
} AutoTraceCoeff;

// Focus tracing controller state, one per tracing run.
typedef struct {
    double interError;              // degree*s
    double diffError;               // degree/s
    double Error;                   // degrees
    double preError;
    double Increase;                // commanded angular speed, degree/s
    double preIncrease;
    double Output;                  // commanded rotation, degrees
    double preOutput;
    double vLimit;                  // degree/s, ramps up after a reset
    DSPL preAngVec[2];              // aim rotations of the last two cycles
    TRSF initPoint;
    uint8_t numP;
    uint8_t initFlag;               // 1 after a reset until the first cycle
} AutoTraceParam;

// ---- Through-arc seam tracking -------------------------------------------------

// Seam-tracking parameters, filled from the arguments of the tracking command.
typedef struct {
    int flag;                       // 1 on, 0 stop request, negative refused
    double delayTime;               // ms before sampling begins
    int isleftright;
    double klr;                     // mm per A of mean current difference
    double tstartlr;                // periods before left-right corrections
    double stepmaxlr;               // mm per period
    double summaxlr;                // mm in total
    int offsetType;                 // 0 none, 1 sampled, 2 by percentage
    int offsetSampleCount;
    int offsetPcnt;                 // steps of 0.5 %
    int isuplow;
    double kud;                     // mm per A
    double tstartud;
    double stepmaxud;
    double summaxud;
    int axisselect;
    int reference_type;             // 0 sampled reference current
    double referSampleStartud;
    double referSampleCountud;
    double reference_current;       // A
} ArcWeldTraceParam;

// ---- Look-ahead trajectory -----------------------------------------------------

#define MAXLOOKAHEAD 50000

// Recorded point list handed to the look-ahead loader.
typedef struct {
    double vmax;                    // mm/s, at least 0.001
    double amax;                    // mm/s^2
    double jmax;                    // mm/s^3
    float OriPoints[MAXLOOKAHEAD][6];  // x, y, z mm; rx, ry, rz degrees
    int totalPoints;                // at least 4
    float errorlim;                 // mm, mode 1
    double precision;               // corner tolerance, mm
    int8_t mode;                    // 0 all points, 1 thinned, 2 spline
    int8_t type;                    // 0 quintic corner transitions
} OriginalTraj;

#endif
