#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_INTERNAL_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_INTERNAL_H

// Services of neighbouring parts of the controller that the planner calls,
// and helpers shared by the planner sources.

#include <stdint.h>

#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/welding/jmcweldtrack.h"

// External-axis following check.
#include "motionctl/iofault/jmcsupervision.h"

// Force control and torque recording.
#include "forcectl/torque/kxmccollision.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"

// On-line modification: braking of stop and pause, blends, protections.
#include "motionctl/online/jmconlinemodify.h"

namespace planner {

// Empties the motion, weld-track, external-axis, conveyor and IO queues, in
// that order, as every stop and refusal does.
void clearAllQueues();

inline double totalTime(const JMC_TIMES &t) { return t.tPs + t.tCrs + t.tNgt; }
inline bool isEtcpTool(int toolNum) { return toolNum >= 20 && toolNum <= 39; }

// The real-time clock in nanoseconds, the time stamp of streamed set-points.
uint64_t realtimeNanoseconds();

// Transform of a pose: position in mm, angles a, b, c about x, y, z in degrees.
TRSF poseToTrsf(double x, double y, double z, double a, double b, double c);

// Flange pose for a TCP pose of tool toolNum (external-TCP, ordinary or bare flange).
TRSF tcpToFlange(int toolNum, const TRSF &tcp, const MOTION_PARAMETER_BLOCK *mpb);

// ---- Shared steps of the pending set-up ----

bool isOrdinaryTool(int toolNum);
// Whole cycles of a planned duration.
double cyclesOf(double seconds, float sampleTime);
// Refusal that empties every queue and drops the pending request; -1.
int refuseWithFlush(MOTION_PARAMETER_BLOCK *mpb, uint32_t code);
// Refusal that keeps the queues: the request is dropped; -1.
int refuseWithoutFlush(MOTION_PARAMETER_BLOCK *mpb, uint32_t code);
// Any two of the three points closer than 1 mm.
bool pointsTooClose(const TRSF &a, const TRSF &b, const TRSF &c);
// End of the motion before R, expressed for R's tool and work piece.
TRSF startPose(const MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r);
// Cartesian limits of R with the reduced-speed modes, into mpb->limitsGoto.
void cartesianLimits(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r);
// Joint limits of R with the reduced-speed modes.
void jointLimitsInto(JMC_LIMITS_JNTS &l, const MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r);
// The running profile is kept for the blend before the new plan replaces it.
void saveCartesianProfile(MOTION_PARAMETER_BLOCK *mpb);
void saveJointProfile(MOTION_PARAMETER_BLOCK *mpb);

// Plan of a line from S (conveyor plans, weave limit, orientation strategy),
// and the weave limit and orientation strategy of an arc already planned;
// 0, or -1 refused without flush.
int setupLinearRequest(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s);
int adjustArcRequest(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s);
// A Cartesian spline block's line or arc (SLIN, SARC) planned from S into
// mpb's next profile, slowed as a whole where its joints need it, as a line
// or arc move through the same poses is (mpb->limitsGoto with it), its
// check at full override kept for a raise; 0, or -1 refused with its
// queues emptied.
int keepSplineSegmentWithinLimits(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r, const TRSF &s);
// A conveyor catch resumed after a pause planned afresh to the object where
// it is now; 0 (also for any other motion), -1 when the object can no longer
// be caught: the catch ends where the arm stands with the catch-point alarm.
int replanCatchAfterPause(MOTION_PARAMETER_BLOCK *mpb);

// Set-up of recorded-trajectory playback and of spline requests; 0 planned,
// -1 refused.
int setupPlayback(MOTION_PARAMETER_BLOCK *mpb);
int setupSpline(MOTION_PARAMETER_BLOCK *mpb);
// Reach bound (mm) of the B-spline path planner for a robot type.
double bSplineReach(int robotType);

}  // namespace planner

#endif
