#ifndef INCLUDE_ONLINE_TYPES_H
#define INCLUDE_ONLINE_TYPES_H

// Shared records of on-line trajectory modification: the look-ahead states of
// joint over-speed and singularity protection.

#include <stdint.h>

#include "jubomath.h"

typedef struct {
    uint8_t jointOverSpeedCtl;
    int simPointCount;
    JNTS simJointCmdLast;
    JNTS simJointVel;
    double reduceSpeedPercent[6];
    double maxReduceSpeedPercent;
    int maxReduceJointNum;
} JOINT_OVERSPEED_PARA;

typedef struct {
    uint8_t strangeProtectCtl;
    int strangeSimPointCount;
} STRANGE_PROTECT;

#endif
