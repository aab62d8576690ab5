#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_INTERNAL_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_INTERNAL_H

// Services of neighbouring parts of the controller that the planner calls,
// and helpers shared by the planner sources.

#include <stdint.h>

#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionfly.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/welding/jmcweldtrack.h"

// Motion controller request: withdraws the stop request (mcb.stopReq := 0). 0.
int jmcStart(void);

// External-axis following check.
int checkForExAxisCmdBackDiffOverError(void);

// Weld-track queue and welding modes.
int jmcWtqLength(void);
int jmcWtqIsEmpty(void);
int resetWeldControlPara(void);

// Force control and torque recording.
int resetForceControlPara(void);
int kxmcResetTorqueRecordPara(void);

// On-line modification: braking of stop and pause, blends, protections.
int slowDownStopComputePos(void);
int slowDownPauseRecordProcess(void);
int slowDownPauseResumeProcess(void);
int slowDownPauseRecordNum(int *num);
int jmcLinLinBlendingProcess(void);
int jmcLinArcBlendingProcess(void);
int jmcArcArcBlendingProcess(void);
int jmcArcLinBlendingProcess(void);
int jmcJointBlendingProcess(void);
int jmcCurMotionBlendingProcess(void);
int jmcResetJointOverSpeedProtectPara(void);
int jmcResetStrangeProtectPara(void);

// Special planners of command planning.
int newSpiralMotion(TRSF start, NEWSPIRAL_PARA para, JMC_LIMITS_CART limits, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj);
int newSpiralComputeAccVelPos(uint8_t initFlag, TRSF start, NEWSPIRAL_PARA para, JMC_TIMES tTraj,
                              JMC_ACC_CART accTraj, unsigned long numPoint, TRSF *out);
int discretePMotion(TRSF start, TRSF goal, JMC_LIMITS_CART limits, JMC_TIMES *tTraj,
                    JMC_ACC_CART *accTraj);

// Recorded-trajectory playback record.
extern TPDCONTROL tpdControl;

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

}  // namespace planner

#endif
