#ifndef PLATFORM_SMOOTHTRAJ_JUBOSMOOTHTRAJECTORY_H
#define PLATFORM_SMOOTHTRAJ_JUBOSMOOTHTRAJECTORY_H

// Seven-segment (jerk-limited) motion planners and their per-cycle samplers.
//
// A planner lays a move from rest to rest and writes its phase durations
// (JMC_TIMES) and profile record (JMC_ACC_*). A sampler returns the set-point
// of cycle n of that move (1 ms per cycle, n = 0 is the start); from the last
// cycle of the move on it returns the goal exactly. Every phase duration is a
// whole number of cycles, so int(total / 0.001) + 1 samples end on the goal.
//
// Units: joints in degrees, positions in mm, Cartesian rotation in degrees;
// speeds and accelerations per second and per second squared.
// Every operation takes its outputs first and its records by value. A planner
// returns 0, or -1 when it could not plan the move as asked (a moving axis
// without positive limits, or a pose that is not a number: no plan, the
// sampler holds the start; an arc through collinear points: the straight line
// to the goal).

#include <stdint.h>

#include "jubomath.h"

#ifdef __cplusplus
extern "C" {
#endif

// Phase durations of a planned profile (s): accelerating, cruising,
// decelerating. The move lasts tPs + tCrs + tNgt.
typedef struct {
    double tPs;
    double tCrs;
    double tNgt;
} JMC_TIMES;

// Joint profile: per joint the peak acceleration of the accelerating phase,
// the cruise speed and the peak acceleration of the decelerating phase
// (signed, deg/s^2 and deg/s), and the jerk ramp of each acceleration phase.
// planned is 1 for a planned move; a record that holds no plan (zeroed, or a
// failed plan) makes the sampler hold the start.
typedef struct {
    int planned;
    JNTS aPs;
    JNTS aCrs;
    JNTS aNgt;
    double tJerkPs;
    double tJerkNgt;
} JMC_ACC_JNTS;

// Path kinds of a Cartesian profile.
enum {
    JMC_PATH_LINE = 0,
    JMC_PATH_ARC = 1,
    JMC_PATH_CIRCLE = 2,
    JMC_PATH_SPIRAL = 3
};

// Cartesian profile: path accelerations and cruise speed along the path
// (mm/s^2, mm/s) and about the rotation axis (deg/s^2, deg/s); the path frame
// mToBase (for arcs: origin at the centre, x towards the start, z the plane
// normal; identity for a line); arc radius (mm) and swept angle (rad); the
// orientation change as a unit axis in the start tool frame and an angle (deg);
// the tilt (deg, about x, y, z of the start tool frame), spiral and helix terms
// (mm per turn). planned as in JMC_ACC_JNTS.
typedef struct {
    int planned;
    double aPs;
    double aCrs;
    double aNgt;
    double aPsRot;
    double aCrsRot;
    double aNgtRot;
    double tJerkPs;
    double tJerkNgt;
    int pathType;
    TRSF mToBase;
    double radius;
    double angle;
    double pathLength;
    VECT rotAxis;
    double rotAngle;
    VECT tilt;
    double spiralAddon;
    double helixAddon;
} JMC_ACC_CART;

// Arc options of a request. nbCircle 0: an arc through the via point to the
// goal; nbCircle > 0: that many full turns of the circle through the start,
// the via point and the goal, back to the start. fTilt 1: a spiral whose radius
// grows by spiralAddon and whose centre moves along the normal by helixAddon
// per turn, while the orientation turns by rx, ry, rz (deg) over the move.
typedef struct {
    double nbCircle;
    int fTilt;
    TRSF tiltPoint;
    TRSF viaPoint3;
    double rx;
    double ry;
    double rz;
    double spiralAddon;
    double helixAddon;
} JMC_ARC_OPTION;

// Cartesian limits: path (mm/s^2, mm/s) and rotation (deg/s^2, deg/s). The
// per-axis limits are not used by these planners.
typedef struct {
    double maxAcc;
    double maxVel;
    double maxAccRot;
    double maxVelRot;
    VECT maxAccXyz;
    VECT maxVelXyz;
} JMC_LIMITS_CART;

// Joint limits per joint (deg/s^2, deg/s). A joint that moves needs positive
// limits, else the plan fails.
typedef struct {
    JNTS maxAcc;
    JNTS maxVel;
} JMC_LIMITS_JNTS;

// Two consecutive Cartesian moves as planned, the input of a blend planner.
typedef struct {
    TRSF p1;
    TRSF pvia1;
    TRSF p2;
    TRSF p2Dyn;
    TRSF pvia2;
    TRSF p3;
    JMC_ARC_OPTION arcOpt1;
    JMC_ARC_OPTION arcOpt2;
    JMC_TIMES tTrajS1;
    JMC_TIMES tTrajS2;
    JMC_ACC_CART accTrajS1;
    JMC_ACC_CART accTrajS2;
} JMC_BLD_TRAJS_GEO;

// A blend between two Cartesian moves. The blend leaves the first move's
// profile at cycle nbPt1 (pose pT1) and joins the second move's profile at
// cycle nbPt2 (pose pT2); blend cycle 0 is pT1, blend cycle blendtime/0.001 is
// pT2. Ta, Tv, Td split blendtime into its halves (Tv is 0). The two moves are
// kept so that the sampler can follow both.
typedef struct {
    uint64_t nbPt1;
    uint64_t nbPt2;
    double blendtime;
    double Ta;
    double Tv;
    double Td;
    TRSF pT1;
    TRSF pT2;
    QTRN qT1;
    QTRN qT2;
    JMC_BLD_TRAJS_GEO geo;
} JMC_CARTESIAN_BLEND_PARAMS;

// A blend between two joint moves, per joint: the blend leaves the first
// move's profile at cycle nbjPt1[j] and joins the second's at nbjPt2[j] after
// jbldTime.v[j] seconds. tBldFlag is 1 once a blend is planned.
typedef struct {
    unsigned int tBldFlag;
    JNTS jbldTime;
    uint64_t nbjPt1[6];
    uint64_t nbjPt2[6];
    JNTS q1;
    JNTS q2;
    JNTS q3;
    JMC_TIMES t1;
    JMC_TIMES t2;
    JMC_ACC_JNTS acc1;
    JMC_ACC_JNTS acc2;
} JMC_JOINT_BLEND_PARAMS;

// Six single DH deltas (mm) of the kinematics: d1, a2, a3, d4, d5, d6. The
// math library's header declares the same record under the same guard.
#ifndef JMC_DH_CMPST_DEFINED
#define JMC_DH_CMPST_DEFINED
typedef struct {
    double cmpstD1;
    double cmpstA2;
    double cmpstA3;
    double cmpstD4;
    double cmpstD5;
    double cmpstD6;
} JMC_DH_CMPST;
#endif

// Records of a single-axis seven-segment profile kept in the motion blocks.
typedef struct {
    double pos;
    double vel;
    double acc;
} MOTION_COND;

typedef struct {
    double maxVel;
    double maxAcc;
    double maxJerk;
} MOTION_LIMITS;

// Durations of the seven segments (s).
typedef struct {
    double t[7];
} MOTION_7SGMT_TIMES;

// Shape of a seven-segment profile.
typedef enum {
    MOTION_7SGMT_FULL = 0,       // reaches the cruise speed
    MOTION_7SGMT_NO_CRUISE = 1,  // accelerates and decelerates only
    MOTION_7SGMT_STILL = 2       // no motion
} MOTION_7SGMT_TYPE;

// Planners.
int kxmcComputeJointsLinMotion(JMC_TIMES *tTraj, JMC_ACC_JNTS *accTraj, JNTS start, JNTS goal,
                               JMC_LIMITS_JNTS limits);
int kxmcComputeCartLinMotion(JMC_TIMES *tTraj, JMC_ACC_CART *accTraj, TRSF start, TRSF goal,
                             JMC_LIMITS_CART limits);
int kxmcComputeCartArcMotion(JMC_TIMES *tTraj, JMC_ACC_CART *accTraj, TRSF start, TRSF via, TRSF goal,
                             JMC_ARC_OPTION arcOpt, JMC_LIMITS_CART limits);

// Samplers of the planned moves at cycle n.
int kxmcComputeJointsLinAccVelPos(JNTS *out, JNTS start, JNTS goal, JMC_TIMES tTraj, JMC_ACC_JNTS accTraj,
                                  long n);
int kxmcComputeCartLinAccVelPos(TRSF *out, TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj,
                                long n);
int kxmcComputeCartArcAccVelPos(TRSF *out, TRSF start, TRSF via, TRSF goal, JMC_ARC_OPTION arcOpt,
                                JMC_TIMES tTraj, JMC_ACC_CART accTraj, long n);

// Blend planners. blendR is the blend radius (mm): the blend starts and ends
// within it along the two paths. blend holds per joint the blend time (s) of
// a joint corner; the shortest positive entry applies to all joints. A blend
// lies within the first move's decelerating and the second move's
// accelerating phase, which may shorten it.
int kxmcComputeCartBlendingLinLin(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                  JMC_LIMITS_CART limits, double blendR);
int kxmcComputeCartBlendingLinArc(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                  JMC_LIMITS_CART limits, double blendR);
int kxmcComputeCartBlendingArcLin(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                  JMC_LIMITS_CART limits, double blendR);
int kxmcComputeCartBlendingArcArc(JMC_CARTESIAN_BLEND_PARAMS *out, JMC_BLD_TRAJS_GEO geo,
                                  JMC_LIMITS_CART limits, double blendR);
int kxmcComputeJointsBlending(JMC_JOINT_BLEND_PARAMS *out, JMC_TIMES t1, JMC_TIMES t2, JNTS q1, JNTS q2,
                              JNTS q3, JMC_ACC_JNTS acc1, JMC_ACC_JNTS acc2, JNTS blend,
                              JMC_LIMITS_JNTS limits);

// Blend samplers at blend cycle n.
int kxmcComputeJointsBlendingAccVelPos(JNTS *out, JMC_JOINT_BLEND_PARAMS par, long n);
int kxmcComputeCartBlendingLinLinAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n);
int kxmcComputeCartBlendingLinArcAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n);
int kxmcComputeCartBlendingArcLinAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n);
int kxmcComputeCartBlendingArcArcAccVelPos(TRSF *out, JMC_CARTESIAN_BLEND_PARAMS par, long n);

#ifdef __cplusplus
}
#endif

#endif
