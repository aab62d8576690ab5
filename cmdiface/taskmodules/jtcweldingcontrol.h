#ifndef CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_H
#define CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_H

// Welding power source: the linear relations that turn a weld current (A)
// and voltage (V) into a control-box analog output, 100 numbered process
// sets in the controller database, and the arc start and end sequences
// that use a set.

#include <stdint.h>

#include "clientlink_types.h"
#include "motioncontroller_types.h"

typedef struct WELD_PARAM_RELATION {
    float currentMin;
    float currentMax;
    float currentOutputVoltageMin;
    float currentOutputVoltageMax;
    float weldVoltageMin;
    float weldVoltageMax;
    float weldVoltageOutputVoltageMin;
    float weldVoltageOutputVoltageMax;
    float currentRelationk;
    float currentRelationb;
    float voltageRelationk;
    float voltageRelationb;
    uint8_t currentAOIndex;
    uint8_t voltageAOIndex;
} WELD_PARAM_RELATION;

typedef struct WELD_PROCESS_PARAM {
    float startCurrent;
    float startVoltage;
    int startTime;  // ms
    float weldCurrent;
    float weldVoltage;
    float endCurrent;
    float endVoltage;
    int endTime;  // ms
} WELD_PROCESS_PARAM;

#define WELD_PROCESS_PARAM_NUM 100
#define WELD_DEVICE_CONFIG "/usr/local/etc/controller/ex_device.config"
#define WELD_CONTROLLER_DB "/usr/local/etc/controller/kx_controller_data.db"

extern WELD_PARAM_RELATION weldParamRelation;
extern WELD_PROCESS_PARAM weldProcessParam[WELD_PROCESS_PARAM_NUM];

// Start-up: relation from the configuration, sets from the database (the
// table is created with the default set when missing). 0, or -1.
int jtcWeldingParamInit(void);

// -1 when a value is negative or not a number, the output maximum exceeds
// 10 V, an output minimum exceeds its maximum or the value bounds are not
// strictly ordered (equal bounds give no slope); else stored, saved and 0.
int jtcWeldingSetCurrentRelation(float currentMin, float currentMax, float outputVoltageMin,
                                 float outputVoltageMax, uint8_t AOindex);
int jtcWeldingSetVoltageRelation(float weldVoltageMin, float weldVoltageMax, float outputVoltageMin,
                                 float outputVoltageMax, uint8_t AOIndex);
int jtcWeldingGetCurrentRelation(float *min, float *max, float *outputMin, float *outputMax, uint8_t *AOindex);
int jtcWeldingGetVoltageRelation(float *min, float *max, float *outputMin, float *outputMax, uint8_t *AOindex);

// ioType 0: analog output through the relation (-2 above full scale, else
// the output's result); 1: the UDP auxiliary controller; other types do
// nothing and answer 0.
int jtcWeldingSetCurrent(uint8_t ioType, float current, uint8_t AOindex, int blend, int luaLineNum);
int jtcWeldingSetVoltage(uint8_t ioType, float voltage, uint8_t AOindex, int blend, int luaLineNum);

// -1 for an id above 99 or a negative value; -1 also when the database
// update fails (the set in memory stays changed).
int jtcWeldingSetProcessParam(uint8_t id, WELD_PROCESS_PARAM param);
int jtcWeldingGetProcessParam(uint8_t id, WELD_PROCESS_PARAM *param);

// Arc sequences with set arcNum (0: arc only; 1 to 99: start or end values
// and times of the set). A refusal of the arc switch is returned unchanged.
int jtcWeldingArcStart(uint8_t ioType, int8_t arcNum, int maxWaitTime, int curLine);
int jtcWeldingArcEnd(uint8_t ioType, int8_t arcNum, int maxWaitTime, int curLine);

// The sleep of the start and end waits (tests count the steps instead).
typedef void (*WeldSleepFunction)(unsigned int us);
void jtcWeldingSetSleepFunction(WeldSleepFunction fn);

// ---- Re-weld after a weld break-off or a failed arc start ----

// One cycle's view of the welding process, passed by the task manager.
typedef struct {
    uint8_t robotMode;            // 0 automatic, 1 manual
    uint8_t weldingArcState;      // 1 while the arc-established signal is on
    uint8_t robotBreakDownState;  // 1 when the last run ended in an error
    uint8_t robotRunningState;    // planner state 1 idle, 2 running, 3 paused, 4 drag
} WELDING_PROCESS_STATE;

typedef struct {
    uint8_t checkEnable;
    uint16_t arcInterruptTimeLength;  // ms
} CHECK_ARC_INTERRUPTION;

typedef struct {
    uint8_t reWeldEnable;
    float backLength;
    float backVelocity;  // percent
    uint8_t backMoveType;  // 0 joint move, 1 linear move
} REWELD_PARAM;

typedef struct {
    float weldDis;
    float noWeldDis;
    int32_t weldI;
    int32_t weldJ;
    int32_t weldK;
} SEG_WELD_STATE;

#define REWELD_LUA_DIR "/usr/local/etc/controller/lua/reweld/"

extern CHECK_ARC_INTERRUPTION checkArcInterruptParam;
extern REWELD_PARAM reWeldParam;
extern SEG_WELD_STATE seg_weld_state;
extern ROBPOS reStartPoint;
extern ROBPOS arcPathMiddlePoint;

// Start-up: the re-weld program path and the settings. 0.
int jtcWeldingReWeldModuleInit(void);
int jtcWeldingSetCheckArcInterruptionParam(uint8_t checkEnable, uint16_t arcInterruptTimeLength);
int jtcWeldingGetCheckArcInterruptionParam(uint8_t *checkEnable, uint16_t *arcInterruptTimeLength);
int jtcWeldingSetReWeldAfterBreakOffParam(uint8_t reWeldEnable, float backLength, float backVelocity,
                                          uint8_t backMoveType);
int jtcWeldingGetReWeldAfterBreakOffParam(uint8_t *reWeldEnable, float *backLength, float *backVelocity,
                                          uint8_t *backMoveType);
// Starts the pending re-weld; waits for a preparation under way. 0, or the
// failed preparation's result (-1 to -6).
int jtcWeldingStartReWeldAfterBreakOff(void);
int jtcWeldingAbortReWeldAfterBreakOff(void);
int jtcWeldingGetWeldBreakOffState(WELDING_BREAK_OFF_STATE *state);
void jtcWeldingClearWeldArcInterruptWarning(void);
void jtcWeldingSetArcState(uint8_t arcState);

// The 10 ms arc supervision and the re-weld input detectors (rising edges).
void jtcWeldingBreakOffDetect(WELDING_PROCESS_STATE state);
void jtcWeldingDetectReWeldCI(uint8_t level);
void jtcWeldingDetectAbortReWeldCI(uint8_t level);
void jtcWeldingDetectReWeldExtDI(uint8_t reWeldDIState, uint8_t abortWeldDIState);

// Pieces of the preparation, run by its thread and by the tests.
// Copies the break-off record the task manager keeps.
void jtcWeldingLoadBreakOffRecord(void);
// Program kind: 0 plain, 1 endless loop ("while(1)"), 2 segment welding; -1
// when it cannot be read.
int jtcWeldingCheckFileType(const char *path);
// Start lines in force up to the break-off line; -1 short program, -2 a
// condition or loop other than "while(1)" (not for segment programs).
int jtcWeldingAnalyzeBreakOffProgram(int type);
// Writes the re-weld program: kind 0 to 2 as above, 3 failed arc start.
// 0, -1 (files), 1 (break-off line), -2 (no segment state).
int jtcWeldingWriteReWeldProgram(int kind);
// The whole preparation (kind 3: failed arc start), synchronously; the
// result also lands in the state a start reads.
int jtcWeldingReWeldPrepare(int failedArcStart);
// Path of the re-weld program the next start runs.
const char *jtcWeldingReWeldLuaPath(void);
// 1 while a preparation runs.
int jtcWeldingReWeldPreparing(void);

#endif
