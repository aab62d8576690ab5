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

// Joint filter record: six-row sample histories ([sample row][joint], row 0
// oldest) of up to three signals, each with a raw, a filtered and a second
// filtered history and reference values; the users own the row indexes and
// give the histories their own meaning.
typedef struct {
    double j_pos[6][6];
    double prej_pos[6][6];
    double afterj_pos[6][6];
    double j_pos0[6];
    double tau[6][6];
    double pre_tau[6][6];
    double after_tau[6][6];
    double tau0[6];
    int index;
    int index1;
    double j_acc[6][6];
    double prej_acc[6][6];
    double afterj_acc[6][6];
    double j_acc0[6];
    int index2;
    int index3;
    double low_dual[6][6];
    double high_dual[6][6];
} filter;

// Gains handed to the gravity-test teach model, one per joint.
typedef struct {
    double kp[6];
    double kf[6];
} Gain;

// Interference state handed to the interference-drag controllers: the zone
// result (0 outside, 1 joint-space zone, 2 cube zone) and the family index.
typedef struct {
    int flag;
    int flag1;
    uint8_t entryInterfere[6];
    uint8_t entry_cube_interference;
    uint8_t entry_safety_planes[8];
} Interfere;

// Reference of the Cartesian lock of the hand-guiding controllers: calls
// since the reference was taken, and the reference pose (metres, base frame).
typedef struct {
    int compedence_index;
    TRSF initpos;
} Compedence;

// Excitation-based identification: the identified parameters, and the flags
// "accepting samples" and "reset done".
typedef struct {
    double X[48];
    int flag;
    int flag1;
} Minimum_Inertial_Set;

// Online friction identification of one joint and the drive joint-model
// identification.
typedef struct {
    uint8_t jointNum;
    uint16_t jointFrictionOnlineFlag;
    uint8_t jointModelNum;
    uint16_t jointModelOnlineFlag;
    uint16_t JointModelType;
    float jointAccFilter[6];
    double slowJointVel[40];
    double slowJointTorque[40];
    double highJointVel[60];
    double highJointTorque[60];
    float tempJointVel[10];
    float tempJointTorque[10];
    float sumJointVel;
    float sumJointToruqe;
    int count;
} SINGLEJOINTIDENTIFY;

extern Compedence cpd;
extern Minimum_Inertial_Set solveX;
extern SINGLEJOINTIDENTIFY singleJointIdentify;

#endif
