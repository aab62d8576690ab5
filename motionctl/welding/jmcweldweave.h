#ifndef MOTIONCTL_WELDING_JMCWELDWEAVE_H
#define MOTIONCTL_WELDING_JMCWELDWEAVE_H

// Weave parameter sets, weave start and end, the planned and the on-line
// weave change, and the weaving step of arc and circle motions.

#include <stdint.h>

#include "jubomath.h"
#include "trajectory_types.h"

// Stores set weaveNum 0..7 (user.config too) and makes it active; types 2
// and 3 lose their side dwells. 0, or -1 (kxCtlIOVALUEError).
int jmcWeaveSetPara(uint8_t weaveNum, WEAVE_PARA weave_para);
// Number of the set last started and the active set. 0.
int jmcWeaveGetPara(uint8_t *weaveNum, WEAVE_PARA *weave_para);
// Replaces the active set when the running weave period ends. 0.
int jmcWeaveChangePara(WEAVE_PARA weave_para);
// Weaving with set weaveNum and status 1..3, or off (0). 0; -1 out of range
// (kxCtlIOVALUEError) or unusable set (kxCtlWeaveParaError, status and set
// taken over); -2 without an active tool.
int jmcWeaveStartEnd(uint8_t weaveNum, uint8_t status, int curLine);
// Planned change towards set weaveChangeNum along linear weaving moves (1),
// or its end (0). Results as jmcWeaveStartEnd.
int jmcWeaveChangeParaStartEnd(uint8_t weaveChangeFlag, uint8_t weaveChangeNum, int curLine);
// Every weaving cycle: a pending on-line change takes effect as a new weave
// period begins and is dropped when no period is left. 0.
int weaveChangeParaProcess(void);
// Weaving and through-arc correction of one cycle of an arc (isCircle 0) or
// circle (1) motion; numPoint counts the cycles of the motion, extAdcInput
// the four extended analog words. 0.
int jmcWeaveArcCircleProcess(uint8_t isCircle, TRSF startPoint, TRSF middlePoint, TRSF endPoint, TRSF curTrsf,
                             long numPoint, uint16_t *extAdcInput, TRSF *simResult, TRSF *result);

#endif
