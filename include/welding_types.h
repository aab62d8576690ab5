#ifndef INCLUDE_WELDING_TYPES_H
#define INCLUDE_WELDING_TYPES_H

// Shared records of arc welding and seam tracking: the welding state, the
// seam-tracking interpolation state, the laser seam search and the seam-sensor
// mountings.

#include <stdint.h>

#include "jubomath.h"
#include "jubosmoothtrajectory.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"
#include "trajectory_types.h"

// Feature-point distances of the posture adjustment, mm.
typedef struct {
    double startToP1;
    uint8_t p1Type;
    double p1ToP2;
    double p2ToP3;
    double p3ToP4;
    double p4ToP1;
} POSTURE_ADJUST_DISTANCE;

typedef struct {
    float searchVelocity;
    int searchDistance;  // mm beyond the search start position
    uint8_t autoBackFlag;
    float autoBackVelocity;
    int autoBackDistance;
} WIRESEARCH_PARA;

// State and touch points of a wire search (up to six touches).
typedef struct {
    uint8_t wireSearchStart;
    uint8_t recordRefPos;
    uint8_t wireSearchOffset;
    uint8_t wireSearchSingleStart;
    uint8_t wireSearchDone;  // 0 none yet, 1 contact, 2 failed
    uint8_t searchPointNum;
    ROBCARTPOS readyPos[6];
    ROBCARTPOS startPos[6];
    uint8_t refPosRecordFlag;
    ROBCARTPOS resultPos[6];
} WIRESEARCH_CONTROL;

// State of all welding functions.
typedef struct {
    uint8_t arcStart;
    uint8_t weaveStart;
    uint8_t weaveNum;
    uint8_t weaveChangeFlag;
    WEAVE_PARA weaveChangePara;
    uint8_t segmentStart;
    uint8_t segmentWeldStatus;
    uint8_t segmentArcNum;
    int segmentArcMaxTime;
    int segmentArcOnCount;
    int segmentArcOffCount;
    uint8_t segmentWeldType;
    double segmentWeldDist;
    double segmentNoWeldDist;
    uint8_t searchStart;
    int searchCount;
    uint8_t searchDone;
    uint8_t weldRecord;
    uint8_t postureAdjust;
    uint8_t weldTrack;
    uint8_t weldPlateType;
    VECT postureStart;
    VECT postureEnd;
    POSTURE_ADJUST_DISTANCE pADistance;
    VECT postureAdjust_1;
    VECT postureAdjust_2;
    VECT postureAdjust_3;
    int postureAdjustTime;
    uint8_t postureAdjustStatus;
    uint8_t postureAdjustLast;
    double postureAdjustSum;
    double postureAdjustAverage;
    int postureAdjustCount;
    uint8_t featurePointLast;
    double featurePointSum;
    double featurePointAverage;
    int featurePointCount;
    int laserSensorPeriod;
    uint8_t laserSensorCoord;
    double posSensorMaxDiff;
    uint8_t posSensorUsage;
    double posSensorSensitiveX;
    double posSensorSensitiveY;
    double posSensorSensitiveZ;
    double posSensorRecordSpeed;
    AVERAGE_FILTER average_filter_weldTrack[6];
    WIRESEARCH_PARA wireSearchPara;
    WIRESEARCH_CONTROL wireSearchControl;
    uint8_t arcWeldTraceMulti;
    uint8_t angularSpeedControl;
    int angularSpeedRatio;
} WELD_CONTROL;

// One queued seam point.
typedef struct {
    TRSF weldGoalPos;
} WELDTRACK_REQUEST;

// Start delay and correction scale of the external-axis seam adjustment.
typedef struct {
    uint8_t delayMode;
    int delayTime;
    uint8_t delayDisExAxisNum;
    float delayDis;
    float sensitivePara;
} POS_SENSOR_DELAYPARA;

// Seam-tracking interpolation state.
typedef struct {
    double weldTrackPlanDist;
    double weldTrackActDist;
    int firstPoints;
    TRSF startTrsf;
    WELDTRACK_REQUEST wrFirst;
    JMC_TIMES firstTrjTime;
    JMC_ACC_CART firstTrjAcc;
    int weldTrackCount;
    uint8_t getCmdFlag;
    TRSF lastTrsf;
    WELDTRACK_REQUEST wr;
    uint8_t firstCmdFlag;
    TRSF firstWRCmd;
    TRSF lastWRCmd;
    TRSF firstTrsf;
    POS_SENSOR_DELAYPARA delayPara;
    int totalCount;
    AVERAGE_FILTER average_filter_weldTrackCmd[6];
} WELD_TRACK_CONTROL;

// One laser seam search.
typedef struct {
    uint8_t direction;  // 0 +x .. 5 -z of the work-piece frame, 6 towards directPoint
    VECT directPoint;
    unsigned int velocity;  // percent
    int distance;  // mm
    int maxTime;  // ms
} SEARCH_PARA;

// One point in seam-sensor coordinates: mm and degrees.
typedef struct {
    float x, y, z;
    float a, b, c;
} POS_SENSOR_DATA;

// One seam-sensor mounting.
typedef struct {
    uint8_t posSensorInstall;  // 0 on the flange, 1 fixed in the cell
    TRSF posSensorInEnd;
    TRSF posSensorInBase;
} POS_SENSOR_CTL;

#endif
