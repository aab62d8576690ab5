#ifndef MOTIONCTL_WELDING_JMCWELDSEARCH_H
#define MOTIONCTL_WELDING_JMCWELDSEARCH_H

// Wire search (touch sensing): up to six touches with the welding wire, the
// per-cycle touch supervision and the offsets from reference and result
// touches.

#include <stdint.h>

#include "jubomath.h"
#include "motioncontroller_types.h"
#include "welding_types.h"

// Opens (1) or closes (0) a wire search. 0, or -1 for status or refPos above 1.
int jmcWireSearchStartEnd(uint8_t status, uint8_t refPos, uint8_t offsetFlag, WIRESEARCH_PARA search_para,
                          int curLine);
// Whether a wire search is open. 0.
int jmcGetWireSearchStartEnd(uint8_t *status);
// Unit vector from readyPos to startPos; equal positions give a zero vector. 0.
int wireSearchDirectionCalculate(ROBCARTPOS readyPos, ROBCARTPOS startPos, VECT *direction);
// Goal of the search move of the current touch and the search parameters.
// 0, or -1 (nothing written) past the sixth touch.
int jmcGetWireSearchGoalPos(ROBCARTPOS *newGoalPos, WIRESEARCH_PARA *search_para);
// State of the current touch and its touched position. 0, or -1 when the
// touch failed or the index is past the sixth touch (status 2).
int jmcGetWireSearchResult(uint8_t *status, ROBCARTPOS *result);
// Position of the move back after a contact; advances to the next touch.
// 0, or -1 (nothing written) past the sixth touch.
int jmcGetWireSearchAutoBackPos(ROBCARTPOS *newGoalPos, WIRESEARCH_PARA *search_para);
// Touch supervision of the 1 ms cycle. 0.
int weldWireSearchProcess(void);
// Frame from origin, x-axis point and xy-plane point. 0, or -2 (nothing
// written) when two points coincide or all three are collinear.
int solveCoordSystem_OXY(TRSF *tcfTrsf, ROBCARTPOS *point);
// Offset from up to six reference and result touches. 0, -1 for type above 4
// or method above 8, -2 for degenerate points (offset not written).
int jmcGetWireSearchOffset(uint8_t type, uint8_t method, ROBCARTPOS *refPos, ROBCARTPOS *resultPos,
                           uint8_t *offsetFlag, ROBCARTPOS *offset, int curLine);

#endif
