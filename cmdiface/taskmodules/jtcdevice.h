#ifndef CMDIFACE_TASKMODULES_JTCDEVICE_H
#define CMDIFACE_TASKMODULES_JTCDEVICE_H

// Tool-end devices of the 10 ms task cycle: the tool-end IO handle (program
// building, jog, point weld, parameter take-over, state word), the smart
// tool's five buttons, end-force hand-guiding inputs, stop and resume of the
// peripheral drives and the device settings brought up at start-up.

#include <stdint.h>

#include "cmdiface/taskmodules/jtccontroller.h"

#define WEBSERVER_CMD_AXLEIOOPERATELUA 1120
#define WEBSERVER_CMD_AXLEIOADDLUA 1121

typedef struct AXLE_IOTOOL_PARAM {
    uint8_t globalVel;
    uint8_t LINVel;
    uint8_t weldingVel;
    uint8_t IOIndex;  // control-box DO of the point weld
    float jogLength;
    float pointWeldTime;  // seconds
    float weaveFre;
    float weaveWidth;
    float weaveLeftTime;
    float weaveRightTime;
} AXLE_IOTOOL_PARAM;

extern AXLE_IOTOOL_PARAM axleIOToolParam;

// ---- tool-end IO tool ----

// Reads the "AXLE_IO_TOOL" keys that are present into axleIOToolParam.
void jtcAxleIOToolParamLoad(void);
int jtcAxleIOToolLuaOperateDetect(void);
int jtcAxleIOToolJogDetect(void);
// 0, or -1 when the saving thread cannot be started.
int jtcAxleIOToolParamChangeDetect(void);
void *jtcSaveAxleIOToolParam(void *arg);
int jtcAxleIOToolSetRobotState(void);
// Switches DO IOIndex on at the button's edge and off after pointWeldTime
// seconds of 10 ms calls; a press during a pulse is ignored.
int jtcAxleIOToolPointWeldDetect(void);
int jtcAxleIOToolSetIOIndex(uint8_t index);

// ---- smart tool and devices ----

#define SMART_TOOL_FUNTION_DRAG 12
#define SMART_TOOL_FUNTION_POSTURE_DRAG 13
#define SMART_TOOL_FUNTION_OUTPUT 14
#define SMART_TOOL_FUNTION_REWELD 15
#define SMART_TOOL_FUNTION_ABORT_WELD 16

extern uint8_t smartToolParam[10];

int jtcSmartToolModuleInit(void);
// -1 when a button with function 14 has a parameter above 7; else stores and
// writes the ten keys. 0.
int jtcSmartToolSetConfig(uint8_t AFunction, uint8_t AParam, uint8_t BFunction, uint8_t BParam, uint8_t CFunction,
                          uint8_t CParam, uint8_t DFunction, uint8_t DParam, uint8_t EFunction, uint8_t EParam);
// state: the 32 bits of the smart tool's extended input word, a byte each.
int jtcSmartToolSetBtnState(const uint8_t *state);
int jtcSmartToolGetDragWarningState(uint8_t *warning);
int jtcForceSensorDetectDragDI(uint8_t ctrlBoxStartDIState, uint8_t ctrlBoxStopDIState,
                               uint8_t ctrlBoxStartStopDIState, uint8_t toolStartDIState, uint8_t toolStopDIState,
                               uint8_t toolStartStopDIState);
int jtcStopDeviceMotion(int stopType);
int jtcResumeDeviceMotion(void);
// 0 started or left off, -1 refused parameters or self-start disabled.
int jtcUDPselfStartInit(void);
int jtcSetGripperDataDisplayFlag(uint8_t flag);
uint8_t jtcGetGripperDataDisplayFlag(void);
int jtcGripperDataDisplayInit(void);
int jtcDeviceFuncDetect(void);
int jtcDeviceResetAllError(void);

#endif
