#ifndef MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_H
#define MOTIONCTL_CONTROLLER_JMCMOTIONPLANNER_H

// The planner of the motion controller: the request state machine that the
// 1 ms set-point control phase runs once per cycle, the planning of the
// request waiting behind the running motion, the instantiations that make a
// planned request (or idle, pause, resume) current, the completion and goal
// tracking shared by them, and the small single-producer, single-consumer
// rings of the external-axis, conveyor, motion-synchronous IO and streamed
// set-point records. Everything here runs in the motion thread unless noted.

#include <stdint.h>

#include "motionctl/motiondata/jmcmotionparamblock.h"

// ---- Rings of 256 records, one slot kept free (255 usable) ----
// head holds the first record's slot in its low 8 bits and a count of its
// moves above them; tail is the slot the next record goes to.

typedef struct {
    EXAXIS_REQUEST eq[256];
    int size;  // not used by the queue operations
    int head;
    int tail;
    int spaceReserved;  // not used by the queue operations
} EXAXIS_QUEUE;

typedef struct {
    CONVEYOR_REQUEST cq[256];
    int size;
    int head;
    int tail;
    int spaceReserved;
} CONVEYOR_QUEUE;

typedef struct {
    SERVOJPARA_REQUEST paraq[256];
    int size;
    int head;
    int tail;
    int spaceReserved;
} SERVOJPARA_QUEUE;

// One output command or input wait that takes effect in step with a motion.
typedef struct {
    uint8_t type;  // 0..3 cabinet/tool DO and AO, 4..7 cabinet/tool DI and AI waits
    int no;  // channel, 0-based
    uint8_t valueDO;
    float valueAO;
    uint8_t valueDI;
    int sign;  // analog wait: 0 above valueAI, 1 below
    uint16_t valueAI;
    int ms;  // time-out of a wait
    int lineNum;
    int motionCmdNum;  // motion command the IO command belongs to
} SOFTPLC_IO_REQUEST;

typedef struct {
    SOFTPLC_IO_REQUEST io[256];
    int size;
    int head;
    int tail;
    int spaceReserved;
} SOFTPLC_IO_QUEUE;

extern EXAXIS_QUEUE exq;
extern CONVEYOR_QUEUE ctq;
extern SOFTPLC_IO_QUEUE ioq;
extern SERVOJPARA_QUEUE servojparaq;

// Init and Clear return 1; Length 0..255; IsEmpty and IsFull 1 or 0;
// AddToTail, GetAtHead, ReadAtHead and ReadAtN 0, or -1 when full or empty
// (ReadAtN also when n is not below the length). A refused append prints one
// line on standard output.
// The external-axis and I/O rings take appends from any number of threads at
// once; the conveyor and streamed set-point rings from one (the motion
// thread).
int jmcExqInit(void);
int jmcExqClear(void);
int jmcExqLength(void);
int jmcExqIsEmpty(void);
int jmcExqIsFull(void);
int jmcExqAddToTail(EXAXIS_REQUEST er);
int jmcExqGetAtHead(EXAXIS_REQUEST *er);

int jmcCtqInit(void);
int jmcCtqClear(void);
int jmcCtqLength(void);
int jmcCtqIsEmpty(void);
int jmcCtqIsFull(void);
int jmcCtqAddToTail(CONVEYOR_REQUEST cr);
int jmcCtqGetAtHead(CONVEYOR_REQUEST *cr);

// Clear also ends a pending input wait (mcb.sPLCInFlag -1) and zeroes
// mcb.softPLCIOControl, the motion command counter included.
int jmcIOqInit(void);
int jmcIOqClear(void);
int jmcIOqLength(void);
int jmcIOqIsEmpty(void);
int jmcIOqIsFull(void);
int jmcIOqAddToTail(SOFTPLC_IO_REQUEST io);
int jmcIOqGetAtHead(SOFTPLC_IO_REQUEST *io);
int jmcIOqReadAtHead(SOFTPLC_IO_REQUEST *io);

// AddToTail also refuses in the drag state.
int jmcServoJParaqInit(void);
int jmcServoJParaqClear(void);
int jmcServoJParaqLength(void);
int jmcServoJParaqIsEmpty(void);
int jmcServoJParaqIsFull(void);
int jmcServoJParaqAddToTail(SERVOJPARA_REQUEST para);
int jmcServoJParaqGetAtHead(SERVOJPARA_REQUEST *para);
int jmcServoJParaqReadAtN(SERVOJPARA_REQUEST *para, int n);

// ---- Resets run by a stop (all return 0) ----

int resetExAxisPara(void);  // drops the running external-axis request
int resetConveyorPara(void);  // conveyor tracking, detection and catch off
int jmcResetFocusPara(void);  // focus tracking off, tracing state cleared
int jmcResetFindSurfaceCenterPara(void);  // forgets the found surfaces
int jmcResetJSplinePSpeedFlag(void);  // no joint-spline speed change pending

// ---- Request state machine ----

// Once per cycle, after mpb->finishCode was set to -1: handles stop, end of
// motion, pause, resume and drag, records the new planner state and returns
// the request code 0..5 (SERVICE_NEXT_REQUEST .. ENTER_DRAG_STATE).
int motionRequestControl(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);

// ---- Instantiations (all return 0) ----

int instantiateMotionRequest(MOTION_PARAMETER_BLOCK *mpb);
int instantiateIdleState(MOTION_PARAMETER_BLOCK *mpb);
int instantiatePauseState(MOTION_PARAMETER_BLOCK *mpb);
int clearPauseState(MOTION_PARAMETER_BLOCK *mpb);

// ---- Pending motion set-up ----

// Plans mpb->nextMotionRequest behind the running motion. 0 planned or
// nothing to plan, -1 refused (the reason in mcb.cmdPointError).
int setupPendingMotion(MOTION_PARAMETER_BLOCK *mpb);

// ---- Completion, pending-motion monitor and goal tracking (all return 0) ----

int motionDoneResetPara(MOTION_PARAMETER_BLOCK *mpb);
// At the end of a motion applies every pending smooth output to the output
// buffer and reports its program line.
int doCompletion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
// Each cycle after the request decision: with no motion running, planned or
// queued, applies the outputs pending for a motion end at once, or drops
// them when a stop has just cut the motion they were meant for.
int serveOutputsWithNoMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
int monitorPendingMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
int clearPendingMotion(MOTION_PARAMETER_BLOCK *mpb);
// The pending request is refused and dropped, the motion that runs going on
// (no error word, no queue clear).
int refusePendingMotion(MOTION_PARAMETER_BLOCK *mpb);
int updateJointCartGoalPos(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
// Motion thread, before the next request is taken: carries out the goal
// updates asked for by jmcRequestGoalUpdate.
int serveGoalUpdateRequest(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb);
// The goal update on the global blocks (the planner's goal pose and joints
// := the current command), for callers outside the cycle; it leaves the
// streamed external-axis positions alone.
int jmcUpdateJointCartGoalPos(void);
// Ends a weld-tracked motion whose seam queue stayed empty for over 1000 cycles.
int laserCmdEmptyJudge(void);
// Delays the joint command by four cycles; refresh 1 refills the line.
int jointCmdDelayProcess(uint8_t refresh, double *jcmd, double *jdelay);
int initScale(MOTION_COUNT_INFO *ci);
int advanceScale(MOTION_COUNT_INFO *ci);
// Motion thread, at the first raise of the running line or arc planned
// below full override: the path speed and acceleration its joints allow at
// full override (curJointsAllowVel, curJointsAllowAcc). Later calls keep
// them.
void fullOverrideJointsAllow(MOTION_PARAMETER_BLOCK *mpb);
// The checks fullOverrideJointsAllow has run in this process.
long fullOverrideChecksRun(void);
// The plans the joint checks of Cartesian paths (at their planning, at full
// override, at a resume) have walked through the joints in this process.
long jointCheckWalksRun(void);
// Motion thread, at the resume of a paused line or arc (interMode
// CARTESIANLIN or CARTESIANARC): its rest from start (through via, for an
// arc) to goal (tool poses), planned from the stand at mpb->jC in
// curLimitsGoto into finalTrjTime and finalTrjAcc, slowed for its joints
// with them as the path was at its planning.
void slowRestForJoints(MOTION_PARAMETER_BLOCK *mpb, int interMode, const TRSF &start, const TRSF &via,
                       const TRSF &goal, const JMC_ARC_OPTION &arcOpt);

#endif
