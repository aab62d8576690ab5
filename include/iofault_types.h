#ifndef INCLUDE_IOFAULT_TYPES_H
#define INCLUDE_IOFAULT_TYPES_H

// Shared records of IO, state feedback and fault supervision: input filters,
// wait counters, gripper state, safety settings, interference zones, safety
// planes, IO switched during motion, tool LED patterns and the external-axis
// drive feedback; and the IO counts and limits.

#include <stdint.h>

#include "jubomath.h"
#include "kinematics_types.h"
#include "motioncontroller_types.h"

#define PIOINNO 16
#define AXLEPIOINNO 6
#define AXLEEXTPIOINNO 32
#define COMMONDINUM 8
#define COMMONDONUM 8
#define CONFIGDINUM 8
#define CONFIGDONUM 8
#define CONFIGTOOLDINUM 2
#define CONFIGTOOLDONUM 2
#define MAXPOSCMDDONERANGE 0.5
#define MAXPOSCMDDONETIME 5000

// DI debounce and AI averaging. Filter times are ms (0 to 200).
typedef struct {
    int diFilterTime;  // control box
    int axleDiFilterTime;  // tool
    int tbDiFilterTime;  // tool box
    int extDiFilterTime;  // extended
    int axleExtDiFilterTime;  // tool-end extended
    int diFilterCount[16];
    int axleDiFilterCount[6];
    int tbDiFilterCount[16];
    int extDiFilterCount[8][16];  // one per extended DI of eight 16-bit words
    int axleExtDiFilterCount[32];
    int aiFilterTime[2];
    int axleAiFilterTime[1];
    int extAiFilterTime[4];
    AVERAGE_FILTER average_filter[2];
    AVERAGE_FILTER average_filter_axle[1];
    AVERAGE_FILTER average_filter_ext[4];
} INPUTFILTER;

// Millisecond counters of the running waits: while a flag is 1 the motion
// thread adds 1 to its count every cycle.
typedef struct {
    int waitTimeCount;
    uint8_t waitTimeFlag;
    int waitDICount;
    uint8_t waitDIFlag;
    int waitAxleDICount;
    uint8_t waitAxleDIFlag;
    int waitAICount;
    uint8_t waitAIFlag;
    int waitAxleAICount;
    uint8_t waitAxleAIFlag;
    int waitArcStartCount;
    uint8_t waitArcStartFlag;
    int waitArcEndCount;
    uint8_t waitArcEndFlag;
    int waitObjDetectCount;
    uint8_t waitObjDetectFlag;
    int64_t motionTimeCount;
    uint8_t motionTimeFlag;
    int exAxisDoneCount;
    uint8_t exAxisDoneFlag;
    int posCmdDoneCount;
    uint8_t posCmdDoneFlag;
    int waitExtDICount;
    uint8_t waitExtDIFlag;
    int waitExtAICount;
    uint8_t waitExtAIFlag;
} WAIT_IO_COUNTER;

// Gripper commands (arrays indexed by gripper id - 1) and the feedback of the
// gripper that last reported.
typedef struct {
    uint8_t id[8];
    uint8_t cmdNum[8];
    uint8_t motionReqLast[8];
    uint8_t motionReq[8];
    int motionTime[8];  // time-out of the pending request, cycles
    int motionTimeCount[8];
    uint8_t positionCMD[8];
    uint8_t speedCMD[8];
    uint8_t forceCMD[8];
    int gripperType[8];  // 0 parallel, 1 rotary
    float rotnumCMD[8];
    int rotspeedCMD[8];
    int rotforceCMD[8];
    uint8_t idBack;
    uint8_t cmdNumBack;
    uint8_t motionDone;
    uint16_t faultStatus;
    uint8_t faultGripperId;
    int8_t positionFeedBack;
    int8_t speedFeedBack;
    int8_t currentFeedBack;
    int curVolFeedBack;
    int curTemFeedBack;
    int rotActFeedBack;
    int rotDoneFeedBack;
    float curRotNumFeedBack;
    int curRotSpdFeedBack;
    int curRotTorFeedBack;
    int gripFlagBack;
} CTL_GRIPPER_CONTROL;

// Gripper move handed to the HAL, which packs it into the tool board's
// gripper command word.
typedef struct {
    int id_gripper;
    int gripMufcter;
    int gripType;
    int act;
    int pos;
    int speed;
    int force;
    int cmdNum;
    int maxTime;
    float rotNum;
    int rotSpd;
    int rotTor;
} GRIPPER_CONTROL;

// Status of the gripper that last reported, decoded by the HAL.
typedef struct {
    int id_gripper;
    int gripMufcter;
    int gripType;
    int act;
    int done;
    int error;
    int cmdNum;
    int tarPos;
    int curPos;
    int tarSpd;
    int curSpd;
    int tarTor;
    int curTor;
    int curVol;
    int curTem;
    int rotAct;
    int rotDone;
    float curRotNum;
    int curRotSpd;
    int curRotTor;
    int gripFlag;
} GRIPPER_STATUS;

// Safety settings and the state reported by the safety board.
typedef struct {
    uint8_t safetyStopEnable;
    uint8_t velReduceEnable;
    float velReduceValue;
    uint8_t velReduceStrategy;
    uint8_t safetyStatusFlag;
    uint8_t eStopMode;
    double eStopTimeLimit;
    double eStopDisLimit;
    uint8_t pStopMode;
    uint8_t pStopFlag;
    double jVelReduceValue[6];
    uint8_t safetyComState;
    uint16_t safetyIslandErrorCode;
} SAFETY_PARA;

// Joint-space interference zone.
typedef struct {
    uint8_t setFlag_joint;  // 1 = zone active
    uint8_t dataCheck_joint;  // 0 command joints, 1 measured joints
    uint8_t mode_joint;  // 0 alarm inside, 1 alarm outside
    uint8_t enable_joint[6];
    double max_joint[6];
    double min_joint[6];
} INTERFERE_JOINT;

typedef struct {
    double x, y, z;
} INTERFERE_POINT;

// Cartesian box interference zone.
typedef struct {
    uint8_t setFlag_cube;
    uint8_t refCoord_cube;  // 0 base frame, 1 work-piece frame
    uint8_t wpNum_cube;
    TOOL wpCoord_cube;
    uint8_t dataCheck_cube;
    uint8_t mode_cube;
    uint8_t calibMethod_cube;  // 0 two corners, 1 centre and edge lengths
    INTERFERE_POINT max_cube;
    INTERFERE_POINT min_cube;
    INTERFERE_POINT center_cube;
    INTERFERE_POINT length_cube;
} INTERFERE_CUBE;

// Safety plane a*x + b*y + c*z + d = 0, normal towards the allowed side.
typedef struct {
    uint8_t enableFlag;
    double planeA, planeB, planeC, planeD;
    double safeDistance;
} SAFETY_PLANE;

// DO switched during motion: periodic by distance and one-shot by time, each
// for a control-box DO and a tool DO.
typedef struct {
    uint8_t motionFlyDoStatus;
    int motionFlyDoNum;
    double motionFlyDoDistance;
    double motionFlyDoDutyCycle;
    uint8_t motionFlyAxleDoStatus;
    int motionFlyAxleDoNum;
    double motionFlyAxleDoDistance;
    double motionFlyAxleDoDutyCycle;
    uint8_t motionFlyDoOnceStatus;
    int motionFlyDoOnceNum;
    double motionFlyDoOnceStartTime;
    double motionFlyDoOnceEndTime;
    uint8_t motionFlyAxleDoOnceStatus;
    int motionFlyAxleDoOnceNum;
    double motionFlyAxleDoOnceStartTime;
    double motionFlyAxleDoOnceEndTime;
} MOTION_FLY_DO;

// AO following the TCP speed, for a control-box AO and a tool AO.
typedef struct {
    uint8_t motionFlyAoStatus;
    int motionFlyAoNum;
    double motionFlyAoMaxTCPSpeed;
    double motionFlyAoPercent;
    double motionFlyZerozoneComp;
    uint8_t motionFlyAxleAoStatus;
    int motionFlyAxleAoNum;
    double motionFlyAxleAoMaxTCPSpeed;
    double motionFlyAxleAoPercent;
    double motionFlyAxleZerozoneComp;
} MOTION_FLY_AO;

// Tool LED blink patterns: a running flag and a step counter (ms) each.
typedef struct {
    uint8_t powerOnFlag;
    int powerOnCount;
    uint8_t ctlIPResetFlag;
    int ctlIPResetCount;
    uint8_t pointRecordFlag;
    int pointRecordCount;
    uint8_t noTeachFlag;
    int noTeachCount;
    uint8_t startFlag;
    int startCount;
    uint8_t stopFlag;
    int stopCount;
    uint8_t disableFlag;
    int disableCount;
} AXLELED_COLOUR;

// Drive feedback of one external axis; packed, as the state record carries it.
#pragma pack(push, 1)
typedef struct {
    double exAxisPosBack;
    double exAxisSpeedBack;
    int exAxisErrorCode;
    uint8_t exAxisRDY;
    uint8_t exAxisINPOS;
    uint8_t exAxisALM;
    uint8_t exAxisFLERR;
    uint8_t exAxisNLMT;
    uint8_t exAxisPLMT;
    uint8_t exAxisAbsOFLN;
    uint8_t exAxisOFLIN;
    uint8_t exAxisHomeStatus;
} EXTERNALAXIS_STATUS;
#pragma pack(pop)

#endif
