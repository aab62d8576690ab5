#ifndef INCLUDE_IOFAULT_STATUS_H
#define INCLUDE_IOFAULT_STATUS_H

// The robot state records of the IO, state feedback and fault supervision:
// the general state record and the 1 ms diagnostic record, whose fields carry
// the error and alarm words of the motion control block.

#include <stdint.h>

#include "forcectl_types.h"
#include "iofault_types.h"
#include "motiondata_types.h"

// ---- Robot state records handed to the rest of the system ----

// Joint position of the state record: a1..a6 in degrees.
#ifndef AXISPOS_DEFINED
#define AXISPOS_DEFINED
typedef struct {
    unsigned int isAxisPos;
    float a1, a2, a3, a4, a5, a6;
    float aux1, aux2, aux3;
} AXISPOS;
#endif

// Cartesian pose: x, y, z and the angles a, b, c in degrees.
#ifndef CARTPOS_DEFINED
#define CARTPOS_DEFINED
typedef struct {
    float x, y, z;
    float a, b, c;
    float aux1, aux2, aux3;
    int config;
} CARTPOS;
#endif

// General robot state, rebuilt by the motion thread every cycle.
typedef struct _STATUS_FBK {
    int enabled;
    uint8_t runMode;  // planner state 1 idle, 2 running, 3 paused, 4 drag
    uint8_t mode;  // 0 auto, 1 manual, 2 drag
    float speedScaleAuto;
    float speedScaleManual;
    int interMode;
    int servoComError[6];
    KX_CTL_SERVO_ERROR servoError;
    KX_SERVO_ALARM servoAlarm;
    uint16_t errorCode[6];
    KX_CTL_SOFTLIMIT_ERROR softLimitError;
    KX_CTL_COLLISION_ERROR collisionError;
    KX_CTL_CMDPOINT_ERROR cmdPointError;
    KX_CTL_SLAVE_NUM_ERROR slaveNumError;
    int aliveSlaveNumFeedback;
    KX_CTL_SLAVE_ERROR slaveError[8];
    KX_CTL_IO_ERROR ioError;
    KX_CTL_GRIPPER_ERROR gripperError;
    KX_CTL_FILE_ERROR fileError;
    KX_CTL_PARA_ERROR paraError;
    KX_CTL_EXAXIS_SOFTLIMIT_ERROR exAxisSoftLimitError;
    KX_CTL_ALARM alarm;
    KX_SAFETYDOOR_ALARM safetyDoorAlarm;
    KX_MOTION_ALARM motionAlarm;
    KX_INTERFERE_ALARM interfereAlarm;
    KX_SAFETYPLANE_ALARM safetyPlaneAlarm;
    int motionScale;  // 0 while a motion is under way, 1 at its end
    AXISPOS axisPosCMD;
    AXISPOS axisPos;
    CARTPOS cartPosCMD;  // TCP, active work-piece frame
    CARTPOS cartPos;
    CARTPOS cartPosCMD_Base;  // TCP, base frame
    CARTPOS cartPos_Base;
    int toolNum;
    int workPieceNum;
    int exAxisNum;
    uint8_t encoder_zero_flag;
    uint8_t encoder_type_flag;
    uint8_t curEncoderType[6];
    int currentLine;
    int discretePNum;
    uint8_t strangePosFlag;
    int configStatus;
    uint16_t pioInput[1];
    uint16_t pioOutput[1];  // logical levels: the output inversion undone
    uint16_t adcInput[2];
    uint16_t dacOutput[2];
    uint16_t axlePioInput[1];
    uint16_t axlePioOutput[1];
    uint16_t axle_adcInput[1];
    uint16_t axle_dacOutput[1];
    uint16_t extPioInput[8];
    uint16_t extPioOutput[8];
    uint16_t extAdcInput[4];
    uint16_t extDacOutput[4];
    float extWelderActualVoltage;
    float extWelderActualCurrent;
    uint16_t virtualPioInput[1];
    uint16_t virtualAxlePioInput[1];
    float virtualAdcInput[2];
    float virtualAxleAdcInput[1];
    uint32_t axleExtInput;
    uint32_t axleExtOutput;
    int16_t currentCMD[6];
    int16_t currentFeedback[6];  // per mille of the rated torque
    double jointVelFeedback[6];
    uint8_t gripperFaultId;
    uint16_t gripperFaultNum;
    uint8_t gripperMotionDone;
    uint8_t exAxisActiveFlag;
    EXTERNALAXIS_STATUS exAxisStatusBack[4];
    uint8_t exAxisMotionStatus;
    double weldTrackSpeed;
    int64_t conveyorEncoderPos;
    double conveyorSpeed;  // mm/s
    double conveyorWorkPiecePos;
    FORCESENSOR_DATA forceFeedback;
    uint8_t safetyComState;
} STATUS_FBK;

// Diagnostic record sampled every millisecond: 391 floats.
typedef struct _STATUS_FBK_1MS {
    // Sample counter 1, 2 ... 255, 0.
    float countNum;
    // Command and measured joints, degrees.
    float jc1, jc2, jc3, jc4, jc5, jc6, j1, j2, j3, j4, j5, j6;
    // Flange and TCP poses of the command and the measured joints.
    float tc1_COF, tc2_COF, tc3_COF, tc4_COF, tc5_COF, tc6_COF, tc1_TCF, tc2_TCF, tc3_TCF, tc4_TCF;
    float tc5_TCF, tc6_TCF, t1_COF, t2_COF, t3_COF, t4_COF, t5_COF, t6_COF, t1_TCF, t2_TCF, t3_TCF;
    float t4_TCF, t5_TCF, t6_TCF;
    // Command/feedback differences.
    float j1CmdDiff, j2CmdDiff, j3CmdDiff, j4CmdDiff, j5CmdDiff, j6CmdDiff;
    float toolNum, num, motionTime;
    // Command and measured joint speeds.
    float jvc1, jvc2, jvc3, jvc4, jvc5, jvc6, jv1, jv2, jv3, jv4, jv5, jv6;
    // TCP speeds.
    float vcTrans, vcAngle, vTrans, vAngle, vcTrans_TCF, vcAngle_TCF, vTrans_TCF, vAngle_TCF;
    // Commanded and measured torques.
    float jcurc1, jcurc2, jcurc3, jcurc4, jcurc5, jcurc6, jcur1, jcur2, jcur3, jcur4, jcur5, jcur6;
    // Command and measured encoder counts.
    float jencoderc1, jencoderc2, jencoderc3, jencoderc4, jencoderc5, jencoderc6, jencoder1;
    float jencoder2, jencoder3, jencoder4, jencoder5, jencoder6;
    // Control-box DI and DO bits.
    float pioInput_bit1, pioInput_bit2, pioInput_bit3, pioInput_bit4, pioInput_bit5, pioInput_bit6;
    float pioInput_bit7, pioInput_bit8, pioInput_bit9, pioInput_bit10, pioInput_bit11;
    float pioInput_bit12, pioInput_bit13, pioInput_bit14, pioInput_bit15, pioInput_bit16;
    float pioOutput_bit1, pioOutput_bit2, pioOutput_bit3, pioOutput_bit4, pioOutput_bit5;
    float pioOutput_bit6, pioOutput_bit7, pioOutput_bit8, pioOutput_bit9, pioOutput_bit10;
    float pioOutput_bit11, pioOutput_bit12, pioOutput_bit13, pioOutput_bit14, pioOutput_bit15;
    float pioOutput_bit16;
    // Analog IO, percent.
    float adcInput1, adcInput2, dacOutput1, dacOutput2;
    // Tool IO.
    float axlePioInput_bit1, axlePioInput_bit2, axlePioInput_bit3, axlePioOutput_bit1;
    float axlePioOutput_bit2, axle_adcInput1, axle_dacOutput1;
    // Extended IO.
    float extPioInput1, extPioInput2, extPioInput3, extPioInput4, extPioInput5, extPioInput6;
    float extPioInput7, extPioInput8, extPioOutput1, extPioOutput2, extPioOutput3, extPioOutput4;
    float extPioOutput5, extPioOutput6, extPioOutput7, extPioOutput8, extAdcInput1, extAdcInput2;
    float extAdcInput3, extAdcInput4, extDacOutput1, extDacOutput2, extDacOutput3, extDacOutput4;
    // Grippers.
    float id1, motionReq1, cmdNum1, id2, motionReq2, cmdNum2, id3, motionReq3, cmdNum3, id4;
    float motionReq4, cmdNum4, id5, motionReq5, cmdNum5, id6, motionReq6, cmdNum6, id7, motionReq7;
    float cmdNum7, id8, motionReq8, cmdNum8, idBack, motionDone, cmdNumBack, faultGripperId;
    float faultStatus;
    // Control-box encoder inputs.
    float encoderInput1, encoderInput2;
    // External axes.
    float exAxis1Cmd, exAxis2Cmd, exAxis3Cmd, exAxis4Cmd, exAxis1PosBack, exAxis2PosBack;
    float exAxis3PosBack, exAxis4PosBack, exAxis1VelCmd, exAxis2VelCmd, exAxis3VelCmd;
    float exAxis4VelCmd, exAxis1VelBack, exAxis2VelBack, exAxis3VelBack, exAxis4VelBack;
    float exAxis1EncoderCmd, exAxis2EncoderCmd, exAxis3EncoderCmd, exAxis4EncoderCmd;
    float exAxis1EncoderBack, exAxis2EncoderBack, exAxis3EncoderBack, exAxis4EncoderBack;
    float exAxis1ControlWord, exAxis2ControlWord, exAxis3ControlWord, exAxis4ControlWord;
    float exAxis1StatusWord, exAxis2StatusWord, exAxis3StatusWord, exAxis4StatusWord;
    // Joint torques of the models.
    float jtorqt1, jtorqt2, jtorqt3, jtorqt4, jtorqt5, jtorqt6, jtorq1, jtorq2, jtorq3, jtorq4;
    float jtorq5, jtorq6, frictionTorq1, frictionTorq2, frictionTorq3, frictionTorq4;
    float frictionTorq5, frictionTorq6, gravityTorq1, gravityTorq2, gravityTorq3, gravityTorq4;
    float gravityTorq5, gravityTorq6;
    // Force sensor, raw and in the sensor frame.
    float fxOrigin, fyOrigin, fzOrigin, mxOrigin, myOrigin, mzOrigin, fxRcs, fyRcs, fzRcs, mxRcs;
    float myRcs, mzRcs;
    // Command-point code.
    float cmdPointError;
    // Drive words of the bus cycle.
    float halCmdDiff1, halCmdDiff2, halCmdDiff3, halCmdDiff4, halCmdDiff5, halCmdDiff6;
    float halCmdDiffMax1, halCmdDiffMax2, halCmdDiffMax3, halCmdDiffMax4, halCmdDiffMax5;
    float halCmdDiffMax6, halControlWord1, halControlWord2, halControlWord3, halControlWord4;
    float halControlWord5, halControlWord6, halErrorCode1, halErrorCode2, halErrorCode3;
    float halErrorCode4, halErrorCode5, halErrorCode6, halTest1, halTest2, halTest3, halTest4;
    float halTest5, halTest6;
    // Tool-box bits.
    float toolbox_bit1, toolbox_bit2, toolbox_bit3, toolbox_bit4, toolbox_bit5, toolbox_bit6;
    float toolbox_bit7, toolbox_bit8, toolbox_bit9, toolbox_bit10, toolbox_bit11;
    // Requests, planner state, queue length, power-off flag, phase durations.
    float test1, test2, test3, test4, test5, test6, test7, test8, test9, test10, test11, test12;
    // Smart-tool input bits.
    float smarttool_bit1, smarttool_bit2, smarttool_bit3, smarttool_bit4, smarttool_bit5;
    float smarttool_bit6, smarttool_bit7, smarttool_bit8, smarttool_bit9, smarttool_bit10;
    float smarttool_bit11, smarttool_bit12, smarttool_bit13, smarttool_bit14, smarttool_bit15;
    float smarttool_bit16;
    // Laser seam points and goal position.
    float lsraw_x, lsraw_y, lsraw_z, lsdeal_x, lsdeal_y, lsdeal_z, lstest1, lstest2, lstest3;
    float lstest4, lstest5, lstest6;
    // Diagnostic values.
    float tmValue1, tmValue2, tmValue3, tmValue4, tmValue5, tmValue6, tmValue7, tmValue8, tmValue9;
    float tmValue10, itVlaue1, itVlaue2, itVlaue3, itVlaue4, itVlaue5, itVlaue6, itVlaue7;
    float itVlaue8, itVlaue9, itVlaue10, mcValue1, mcValue2, mcValue3, mcValue4, mcValue5;
    float mcValue6, mcValue7, mcValue8, mcValue9, mcValue10, mcValue11, mcValue12;
    // Tool LED bits.
    float blueStatus, greenStatus, redStatus;
    // Second encoders.
    float jhsenc1, jhsenc2, jhsenc3, jhsenc4, jhsenc5, jhsenc6, jhsencvel1, jhsencvel2, jhsencvel3;
    float jhsencvel4, jhsencvel5, jhsencvel6, jhsencdiff1, jhsencdiff2, jhsencdiff3, jhsencdiff4;
    float jhsencdiff5, jhsencdiff6;
} STATUS_FBK_1MS;

typedef struct {
    int readFlag;  // 0 or 1 fill every cycle; any other value freezes the record
} STATUS_FBK_1MS_CONTROL;

#endif
