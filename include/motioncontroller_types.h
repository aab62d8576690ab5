#ifndef INCLUDE_MOTIONCONTROLLER_TYPES_H
#define INCLUDE_MOTIONCONTROLLER_TYPES_H

// Records that the motion commands, the Lua bindings, the IO code and the
// state feedback exchange with the real-time motion controller, and the
// constants of the motion cycle.

#include <stdint.h>

#include "jubomath.h"

// A robot position handed to and returned by the motion commands.
typedef struct {
    unsigned int isAxisPos;  // joint or Cartesian position
    float a1, a2, a3, a4, a5, a6;  // Cartesian values: x, y, z (mm), a, b, c (deg)
    float j1, j2, j3, j4, j5, j6;  // joint angles, degrees
    int toolNum;
    int workPieceNum;
    float aux1, aux2, aux3;  // auxiliary axis values
    int config;  // arm configuration word
} ROBPOS;

// Cartesian pose: position in mm, orientation angles in degrees.
typedef struct {
    float x, y, z;
    float a, b, c;
    int config;
} ROBCARTPOS;

// Tool or frame offset: position in mm, orientation angles in degrees.
typedef struct {
    float x, y, z;
    float a, b, c;
} TOOL;

// Positions of up to four external axes.
typedef struct {
    double exAxisPos[4];
} EXAXIS_POS;

// Speed set of a motion command (percentages).
typedef struct {
    float velJoint;
    float accJoints;
    float vel;
    float acc;
    float velOri;
    float accOri;
} DYNAMIC;

// Override pair of a motion command, in percent.
typedef struct {
    float ovl;
    float oacc;
} SPEED_ACC_SCALE;

// Record of a slowed-down stop, per joint.
typedef struct {
    uint8_t stopRecordFlag;
    double stopVel[6];
    double stopPos[6];
    double stopDccAdj[6];
} SLOWDOWN_STOP;

// Record of a slowed-down pause and of the path that resumes it.
typedef struct {
    uint8_t pauseRecordFlag;
    int pauseRecordNum;  // length of the slow-down in cycles
    uint8_t pauseCycleFlag;
    uint8_t pauseCalcuFlag;
    double pauseVel_Joint[6];
    double pauseStartPos_Joint[6];
    double pauseEndPos_Joint[6];
    double pauseVel_Cart;
    double pauseVel_CartOri;
    TRSF pauseStartPos_Cart;
    TRSF pauseEndPos_Cart;
    double pauseVel_ExAxis[4];
    double pauseStartPos_ExAxis[4];
    double pauseEndPos_ExAxis[4];
    VECT pauseArcCenter;
    VECT pauseArcNorm;
    TRSF pauseNewMiddlePos_Cart;
    double pauseDoneFlag;
} SLOWDOWN_PAUSE;

// IO input words of one cycle.
typedef struct {
    uint16_t pioInput[1];  // cabinet DI 0-15, bit n = DI n
    uint16_t adcInput[2];  // cabinet AI, 0..4095
    uint16_t axlePioInput[1];  // tool DI
    uint16_t axleAdcInput[1];  // tool AI
    uint16_t toolBoxInput[1];
    uint16_t extPioInput[8];  // extended DI, eight words of 16
    uint16_t extAdcInput[4];
    uint32_t axleExtInput;  // tool-end extended input word
} HOW_INPUT_BUF;

// IO output words of one cycle.
typedef struct {
    uint16_t pioOutput[1];  // cabinet DO 0-15, bit n = DO n
    uint16_t dacOutput[2];  // cabinet AO, 0..4095
    uint16_t axlePioOutput[1];
    uint16_t axleDacOutput[1];
    uint16_t extPioOutput[8];
    uint16_t extDacOutput[4];
    uint32_t axleExtOutput;
} HOW_OUTPUT_BUF;

#define POSDIFF 1.0  // position difference limit
#define ANGLEDIFF 1.0  // angle difference limit
#define J5STRANGEPOSVALUE 0.0  // wrist singularity centre, degrees
#define J5STRANGEPOSRANGE 0.01  // wrist singularity band, degrees
#define POSCMDDONEVALUE 0.2  // default motion-done tolerance
#define SLOWDOWNPAUSENUM 100  // cycles of a slowed-down pause
#define AIAOMAXVALUE 4095  // full scale of an analog input or output
#define MAXEXTPIOIN 8
#define MAXEXTPIOOUT 8
#define MAXEXTADCIN 4
#define MAXEXTDACOUT 4

#endif
