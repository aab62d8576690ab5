#ifndef INCLUDE_TORQUECOMP_TYPES_H
#define INCLUDE_TORQUECOMP_TYPES_H

// Shared records of joint-torque compensation and collision detection: the
// collision settings, the payload identification from joint torques and the
// learned torque envelope of a taught path.

#include <stdint.h>

#include "jubomath.h"
#include "trajectory_types.h"

typedef struct {
    uint8_t powerFlag;
    double powerLimit;  // W
    uint8_t staticCollisionFlag;
    int safeTime;  // ms
    int safeDistance;  // mm
    int safetyMargin[6];
    int safeSpeed;  // mm/s
    uint8_t CustomCollisionFlag;
    float jointDetectionThreshold[6];
    float tcpDetectionThreshold[6];
    float tcpRealForce[6];
} COLLISION_DETECTION;

// Payload identification: at most 1000 estimates of mass and of centre.
typedef struct {
    uint8_t loadIdentifyControl;
    int count1000ms;
    int weightTotalNum;
    double weightTemp[1000];
    uint8_t weightIdentifyResult;
    int coordTotalNum;
    VECT coordTemp[1000];
    uint8_t coordIdentifyResult;
    uint8_t identifyResult;
    double weightResult;
    VECT coordResult;
} LOAD_IDENTIFY;

// Torque envelope: 12000 samples per joint.
typedef struct {
    uint8_t torqueRecordStatus;
    uint8_t torqueRecordFlag;
    uint8_t torqueCollisionFlag;
    uint8_t torqueSmoothFlag;
    float torqueNegativeValue[6];
    float torquePositiveValue[6];
    int torqueCollisionTime[6];
    int torqueRecordNum;
    int16_t torqueRecord[6][12000];
    Bsplinep torqueBSpline[6];
    dmat torqueBSplineMat;
} TORQUE_RECORD;

#endif
