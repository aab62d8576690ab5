#ifndef MOTIONCTL_ONLINE_JMCONLINESIMPLAN_H
#define MOTIONCTL_ONLINE_JMCONLINESIMPLAN_H

// Dry run of the queued simulated moves (simq): each move is planned as the
// motion controller would plan it, sampled every cycle, woven when weaving
// is on and converted to joints, without moving the arm. Runs on the calling
// program's thread.

#include "motiondata_types.h"

// Result codes of the replay.
enum {
    SIMPLAN_OK = 0,
    SIMPLAN_JOINT_LIMIT = -1,
    SIMPLAN_CONFIG_CHANGE = -2,
    SIMPLAN_NOT_REACHABLE = -3,
    SIMPLAN_SINGULAR = -4,
    SIMPLAN_WEAVE_FRAME = -5,
    SIMPLAN_WEAVE_PARA = -6,
    SIMPLAN_ARC_POINTS_NEAR = -7,
};

// Replays simq from its head: 0 when every move passes, else the first
// failure's code; the requests after a failed one stay queued.
int jmcSimPlanErrorBack(void);

// The replay of one move: curMotion from the end of lastMotion (nextMotion
// the move after it, all zero when none). On success lastMotion = curMotion.
int jmcPtpSim(void);
int jmcLinSim(void);
// Its own code -5 for start, via point and goal closer than 1.0.
int jmcArcSim(void);

extern MOTION_REQUEST lastMotion;
extern MOTION_REQUEST curMotion;
extern MOTION_REQUEST nextMotion;

#endif
