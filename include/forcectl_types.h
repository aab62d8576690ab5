#ifndef INCLUDE_FORCECTL_TYPES_H
#define INCLUDE_FORCECTL_TYPES_H

// Shared records of the force sensor and Cartesian force control: the wrench,
// the sensor mounting, the controllers of constant-force control, the drag
// parameters and the whole force state held in the motion control block.

#include <stdint.h>

// One wrench: forces in N, torques in N*m.
typedef struct {
    double fx, fy, fz;
    double mx, my, mz;
} FORCESENSOR_DATA;

// Sensor frame relative to the tool flange: mm and degrees.
typedef struct {
    double x, y, z;
    double a, b, c;
} FORCESENSOR_COORD;

// One PID controller: gains and error history.
typedef struct {
    double P, I, D;
    double lastError;
    double prevError;
    double sumError;
} PID;

// Memory of one iterative-learning controller: 12 s of corrections at 1 ms.
typedef struct {
    double e_1;
    double u[12000];
    double p, d;
    int index;
    int flag;
} ILC;

typedef struct {
    int flag;
    double Fd;  // force threshold, N
    double p;
} COMPLIANCE;

// End-force drag: virtual inertia, damping and stiffness per Cartesian axis.
typedef struct {
    double M[6];
    double B[6];
    double K[6];
    int flag;
    int adaptive_sign;
    int interfere_drag_sign;
    int singularityConstraintsFlag;
    double F[6];  // dead band
    double Vmax;
    double Fmax;
    double forcesensorKp[6];
    double forcesensorKd[6];
} EndForceDrag;

// Force-and-joint-impedance drag.
typedef struct {
    int status;
    int impedance_sign;
    double LamdaGain[6];
    double KGain[6];
    double BGain[6];
    double DragMaxTcpVel;
    double DragMaxTcpOriVel;
} ForceAndTorqueDrag;

// Force sensor and force-control state.
typedef struct {
    uint8_t forceSensorAct;
    uint8_t forceSensorState;
    uint8_t forceSensorRcs;  // 0 flange, 1 base, 2 tool
    FORCESENSOR_COORD forceSensorCoord;
    uint8_t forceSensorZeroFlag;
    FORCESENSOR_DATA zeroValue;
    FORCESENSOR_DATA zeroOffset;
    uint8_t collisionFlag;
    uint8_t collisionErrorState;
    uint8_t collisionSelect[6];
    float collisionStateTime;
    FORCESENSOR_DATA collisionCur;
    FORCESENSOR_DATA collisionMax;
    FORCESENSOR_DATA collisionMin;
    FORCESENSOR_DATA forceOriginEnd;
    uint8_t constForceFlag;
    uint8_t constForceSelect[6];
    FORCESENSOR_DATA constForceValue;
    PID constForceFx, constForceFy, constForceFz;
    PID constForceMx, constForceMy, constForceMz;
    ILC ilcconstForceFx, ilcconstForceFy, ilcconstForceFz;
    ILC ilcconstForceMx, ilcconstForceMy, ilcconstForceMz;
    uint8_t filter_Sign;
    uint8_t posAdapt_sign;
    double constForceMaxDis;  // mm
    double constForceMaxAng;  // degrees
    double grindingToolR;
    uint8_t buffFlag;
    double dxSum, dySum, dzSum;
    double daSum, dbSum, dcSum;
    uint8_t forceadjustsign;
    COMPLIANCE compliance;
    EndForceDrag endforcedrag;
    ForceAndTorqueDrag forceandtorquedrag;
} FORCE_CONTROL;

// Dynamic payload identification switch and duration.
typedef struct {
    uint8_t loadIdentifyDynCtl;
    int loadIdentifyDynTime;
} LOAD_IDENTIFY_DYN;

// One frame of the end-axle sensor as the tool-end board delivers it: two
// 32-bit words, read as bytes b0 to b7 in memory order.
typedef struct {
    uint32_t data[2];
} AXLESENSOR_DATA;

#endif
