#ifndef CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_H
#define CMDIFACE_TASKMODULES_JTCWELDINGCONTROL_H

// Welding power source: the linear relations that turn a weld current (A)
// and voltage (V) into a control-box analog output, 100 numbered process
// sets in the controller database, and the arc start and end sequences
// that use a set.

#include <stdint.h>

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

#endif
