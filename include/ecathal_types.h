#ifndef INCLUDE_ECATHAL_TYPES_H
#define INCLUDE_ECATHAL_TYPES_H

// Records of the EtherCAT hardware layer shared with the motion libraries:
// the hardware image `how` and the joint-limit record `jlc`, both exported by
// libecathal.

#include <stdint.h>

#define HOW_JOINTS 6
#define HOW_AUX_AXES 4
#define HOW_GRIPPERS 8
#define HOW_SLAVES 8

// Hardware image of the arm. Counts are drive encoder counts; angles are
// degrees after the joint constants of JLC. Index 0 is joint 1.
typedef struct _HOW {
    uint16_t controlWord[HOW_JOINTS];
    uint16_t statusWord[HOW_JOINTS];
    uint16_t faultTolerant[HOW_JOINTS];
    uint16_t errorCode[HOW_JOINTS];
    uint16_t auxControlWord[HOW_AUX_AXES];
    uint16_t auxStatusWord[HOW_AUX_AXES];
    uint16_t auxErrorCode[HOW_AUX_AXES];
    double ang[HOW_JOINTS];
    int64_t enc[HOW_JOINTS];
    float auxAng[HOW_AUX_AXES];
    int64_t auxEnc[HOW_AUX_AXES];
    float auxAngSet[HOW_AUX_AXES];
    int64_t auxEncSet[HOW_AUX_AXES];
    uint64_t auxConfigH[HOW_AUX_AXES];
    uint64_t auxConfigL[HOW_AUX_AXES];
    uint64_t auxConfigHSet[HOW_AUX_AXES];
    uint64_t auxConfigLSet[HOW_AUX_AXES];
    float angVel[HOW_JOINTS];
    float encVel[HOW_JOINTS];
    float angSet[HOW_JOINTS];
    int64_t encSet[HOW_JOINTS];
    float lastAngSet[HOW_JOINTS];
    int64_t lastEncSet[HOW_JOINTS];
    int16_t currentFeedback[HOW_JOINTS];
    int16_t currentSet[HOW_JOINTS];
    double jtorque[HOW_JOINTS];
    double mtorque[HOW_JOINTS];
    double jtorqueSet[HOW_JOINTS];
    double mtorqueSet[HOW_JOINTS];
    double mtorqueBias[HOW_JOINTS];
    double jtorqueBias[HOW_JOINTS];
    uint16_t pioInput;
    uint16_t pioOutput;
    uint16_t adcInput[2];
    uint16_t dacOutput[2];
    int64_t encoder[2];
    uint16_t axlePioInput;
    uint16_t axlePioOutput;
    uint16_t axleAdcInput;
    uint16_t axleDacOutput;
    uint16_t virtualDI;
    uint16_t virtualToolDI;
    float virtualAI[2];
    float virtualToolAI;
    uint64_t gripperCtrl[HOW_GRIPPERS];
    uint32_t gripperStatus[HOW_GRIPPERS];
    uint16_t toolBoxInput;
    uint8_t hardVersion[HOW_SLAVES][22];
    uint8_t firmVersion[HOW_SLAVES][100];
    int32_t robotTypeGet[HOW_JOINTS];
    uint16_t virtualDIGet;
    uint16_t virtualToolDIGet;
    float virtualAIGet[2];
    float virtualToolAIGet;
    int32_t posdiff[HOW_JOINTS];
    int32_t posdiffMax[HOW_JOINTS];
    int32_t actPosdiff[HOW_JOINTS];
    int32_t actPosdiffMax[HOW_JOINTS];
    int32_t HSEnc[HOW_JOINTS];
} HOW;

// Joint constants and limits. Only the encoder constants, the gear ratios and
// the position limits carry values.
typedef struct _JLC {
    int64_t encResolution[HOW_JOINTS];  // counts per motor revolution
    int64_t encOffset[HOW_JOINTS];      // count at joint angle 0
    float gearRatio[HOW_JOINTS];        // motor revolutions per joint revolution
    char jtype[7];
    float jmin[HOW_JOINTS];  // degrees
    float jmax[HOW_JOINTS];
    float maxVel[HOW_JOINTS];
    float maxAcc[HOW_JOINTS];
    float maxJerk[HOW_JOINTS];
    float maxMtorque[HOW_JOINTS];
    float maxJtorque[HOW_JOINTS];
    float nominalVel[HOW_JOINTS];
    float nominalAcc[HOW_JOINTS];
    float nominalJerk[HOW_JOINTS];
    int64_t flags;
} JLC;

extern HOW how;
extern JLC jlc;

#endif
