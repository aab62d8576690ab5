#ifndef INCLUDE_KINEMATICS_TYPES_H
#define INCLUDE_KINEMATICS_TYPES_H

// Shared records of kinematics, coordinate frames and external axes: the
// moving-average and Kalman filters, and the external-axis description,
// configuration and control state held in the motion control block.

#include <stdint.h>

#include "jubomath.h"

// Moving-average window of one axis: entries 0 to filterTime - 1 hold the last
// values, entry filterTime receives the new one.
typedef struct {
    double filterBuff[201];
    uint8_t count;  // values taken while the window was filling
} AVERAGE_FILTER;

// Scalar Kalman filter.
typedef struct {
    double filterValue;  // the estimate
    double kalmanGain;
    double A;  // state transition
    double H;  // measurement factor
    double Q;  // process noise
    double R;  // measurement noise
    double P;  // estimate variance
} KALMANINFO;

// Kinematic description of the external axes.
typedef struct {
    uint8_t exAxisConfigure;  // 0 linear rail, 1 two-axis positioner, 4 turntable
    float exAxisDH_d1, exAxisDH_d2, exAxisDH_d3, exAxisDH_d4;  // link offsets, mm
    float exAxisDH_a1, exAxisDH_a2, exAxisDH_a3, exAxisDH_a4;  // link lengths, mm
} EXTERNALAXIS_DH;

// Configuration of one external axis.
typedef struct {
    uint8_t exAxisType;
    uint8_t exAxisDirection;
    float exAxisMax, exAxisMin;  // soft limits, mm or degrees
    float exAxisVel, exAxisAcc;
    float exAxisLead;  // travel per motor revolution
    int64_t encResolution;  // encoder counts per revolution
    double exAxisOffset;
    uint8_t exAxisCompany;
    uint8_t exAxisModel;
    uint8_t exAxisEncType;  // 0: the axis must be homed before it may move
} EXTERNALAXIS_JLC;

// State of the configuration-word exchange with the external-axis drives.
typedef struct {
    uint8_t axisNum;  // axis 1 to 4 of the last exchange
    uint8_t ctlCardAddress;
    uint8_t cmdNum[4];  // one command counter per axis
    uint8_t functionCode;
} EXTERNALAXIS_DRIVERCONFIG;

// One external-axis move request.
typedef struct {
    uint8_t synFlag;  // 1 synchronous with the arm's next motion
    double exAxisTargetPos[4];
    double exAxisStartPos[4];
    double exAxisVel;
    double exAxisAcc;
} EXAXIS_REQUEST;

// External-axis control state.
typedef struct {
    uint8_t exAxisNum;  // bit mask of the configured axes (1, 2, 4, 8)
    uint8_t exAxisEnableState[4];
    uint8_t exAxisHomeState[4];
    uint8_t exAxisHomeNum;  // axis being homed, 1 to 4
    uint16_t exAxisHomeControlWord[4];
    uint16_t exAxisHomeStatusWord[4];
    float exAxisHomeSearchSpeed[4];  // rev/min
    float exAxisHmoeLatchSpeed[4];  // rev/min
    uint16_t exAxisErrorCode[4];
    uint8_t exAxisHoming;  // 1 while a homing runs
    uint8_t exAxisCalibFlag;  // 1 when the axis frame is calibrated
    EXAXIS_REQUEST exAxisRequest;  // the request being executed
    TRSF exAxisOffset;
    uint64_t exAxisMotionCount;
    uint64_t exAxisMotionTotalCount;
    uint8_t exAxisMotionStatus;  // 0 idle, 1 running, 2 braking for a pause, 3 paused
    double exAxisSpeedCmd[4];
    uint8_t exAxisPauseCalcuFlag;
} EXTERNALAXIS_CONTROL;

#endif
