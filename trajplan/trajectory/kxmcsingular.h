#ifndef TRAJPLAN_TRAJECTORY_KXMCSINGULAR_H
#define TRAJPLAN_TRAJECTORY_KXMCSINGULAR_H

// Singularity protection of linear and circular moves: the judgement of one
// pose, the recording of a move's planned path into singular segments and
// one prepared area, and the per-cycle state the three protection modes read
// (smooth shift, avoidance by repelling the set-point, through with stretched
// time). The entry points are declared in kxmctrajectoryblock.h.
//
// Units: joints in degrees, joint speeds in deg/s and accelerations in
// deg/s^2 (per 1 ms sample times 1000), Cartesian positions in mm. A sample
// index counts 1 ms samples of the planned path from 0.
//
// Singularity code: hundreds shoulder, tens elbow, units wrist; 1 slight
// (inside the margin), -1 critical (inside half of it). A code is never
// mixed: once one kind is critical only the critical kinds are summed.
//
// The look-ahead writes these records while the move waits at its start,
// the motion cycle reads them while it runs; the callers' order is the only
// protection.

#include "kxmctrajectoryblock.h"

// Rows of the segment and area tables; row 0 is never used.
#define SINGULAR_ROWS 10

typedef struct {
    double lastJntPos[6];   // previous accepted sample: the reference for the nearest candidate
    double curJntPos[6];    // current sample (held at lastJntPos while critical)
    int lastSingularStatus; // code of the previous sample
    unsigned long singStartNum[SINGULAR_ROWS];  // critical segments
    unsigned long singEndNum[SINGULAR_ROWS];
    double singStartPos[SINGULAR_ROWS][6];
    double singEndPos[SINGULAR_ROWS][6];
    unsigned long singAreaStartNum[SINGULAR_ROWS];  // slight segments
    unsigned long singAreaEndNum[SINGULAR_ROWS];
    double singAreaStartPos[SINGULAR_ROWS][6];
    double singAreaEndPos[SINGULAR_ROWS][6];
    int singularType[SINGULAR_ROWS];  // code of each segment
    int singularCount;                // newest segment, 0 before the first
    unsigned long totalNumPoint;      // index of the path's last sample
    TRSF lastTR;                      // not used
    double curD1;                     // d1 with compensation, mm
    double curLengthElbow;            // stretched arm -a2 - a3, mm
    double calcLengthElbow;           // elbow length of the chosen candidate, mm
    double maxDistTCP;                // largest elbow length so far (avoidance mode), mm
    VECT lastDesc;                    // not used
    VECT singAreaStartDesc[SINGULAR_ROWS];  // avoidance mode: TCP entering from code 0
    VECT singAreaEndDesc[SINGULAR_ROWS];    // avoidance mode: TCP back at code 0
    QTRN lastQuat;                          // previous orientation, sign-continuous
    QTRN singAreaStartQuat[SINGULAR_ROWS];
    QTRN singAreaEndQuat[SINGULAR_ROWS];
    double lastJntV[6];
    double lastJntA[6];
    double curJntV[6];
    double curJntA[6];
    double singStartJntV[SINGULAR_ROWS][6];  // where a slight segment is entered from 0
    double singEndJntV[SINGULAR_ROWS][6];    // where a slight segment returns to 0
    double singStartJntA[SINGULAR_ROWS][6];
    double singEndJntA[SINGULAR_ROWS][6];
} SingularRecord;

// AS = the area begins (the code leaves 0), S = its critical part begins,
// E = its critical part ends, AE = the area ends (the code is back at 0).
typedef struct {
    int shiftAreaCount;  // areas prepared
    int curAreaCount;    // cursor of the joint-space modes; 1 after init
    unsigned long shiftStart[SINGULAR_ROWS];  // S
    unsigned long shiftEnd[SINGULAR_ROWS];    // E
    double startPos[SINGULAR_ROWS][6];        // joints at S
    double endPos[SINGULAR_ROWS][6];          // joints at E
    double startJntV[SINGULAR_ROWS][6];       // at AS
    double endJntV[SINGULAR_ROWS][6];         // at AE
    double startJntA[SINGULAR_ROWS][6];
    double endJntA[SINGULAR_ROWS][6];
    unsigned long shiftAreaStart[SINGULAR_ROWS];  // AS
    unsigned long shiftAreaEnd[SINGULAR_ROWS];    // AE
    double startAreaPos[SINGULAR_ROWS][6];        // joints at AS
    double endAreaPos[SINGULAR_ROWS][6];          // joints at AE
    int multiple[SINGULAR_ROWS];                  // time multiple of the through mode
} SmoothShiftParam;

// Filled in the avoidance mode only.
typedef struct {
    int shiftAreaCount;
    int curAreaCount;  // 1 after init
    int avoidType[SINGULAR_ROWS];              // code of the area's first (slight) segment
    unsigned long repelStart[SINGULAR_ROWS];   // AS
    unsigned long repelEnd[SINGULAR_ROWS];     // AE
    QTRN startQuat[SINGULAR_ROWS];
    QTRN endQuat[SINGULAR_ROWS];
    QTRN repelQuat;   // not used
    int repelSymble;  // not used
    VECT startDesc[SINGULAR_ROWS];  // TCP at AS, mm
    VECT endDesc[SINGULAR_ROWS];    // TCP at AE, mm
    VECT repelDesc;                 // repel vector of the current cycle, mm
} SpaceSingAvoidParam;

extern SingularRecord singularRecord;
extern SmoothShiftParam shiftParam;
extern SpaceSingAvoidParam spaceAvoidParam;

namespace kxtraj {

// Whether cursor c stands on a prepared area of a table holding count areas.
bool singularAreaPending(int count, int c);

// The entry log of the joint-space modes for cursor c: the counts and the
// four boundaries of area c, and with joints the joint vectors at AS, S, E
// and AE.
void logSingularShiftArea(int c, bool joints);

// Forgets the through mode's progress inside an area: called by the
// recording's init, once per move.
void resetThroughInterplation();

}  // namespace kxtraj

#endif
