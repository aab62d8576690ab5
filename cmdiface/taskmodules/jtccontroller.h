#ifndef CMDIFACE_TASKMODULES_JTCCONTROLLER_H
#define CMDIFACE_TASKMODULES_JTCCONTROLLER_H

// Controller task modules of the 10 ms task cycle: the function inputs
// (Modbus function coils, control-box error-reset and mode inputs, the
// tool-end IO word), the start-up loading of the controller parameters, the
// end-of-arm drag button, the mode input, emergency-stop and collision edges,
// the task-cycle clock, versions and time stamps, named points and the start
// of a program by name.

#include <stddef.h>
#include <stdint.h>

#include "clientlink_types.h"
#include "jubomath.h"

#define TASKMODULES_DEVICE_CONFIG "/usr/local/etc/controller/ex_device.config"

// ---- function inputs ----

typedef struct ROBOT_FUNCDISTATE {
    uint8_t ctrlBoxDOState[16];
    uint8_t toolDOSate[2];
    uint8_t pauseState;
    uint8_t resumeState;
    uint8_t startState;
    uint8_t stopState;
    uint8_t moveToOriginState;
    uint8_t modeChangeState;
    uint8_t startMainProgramState;
    uint8_t reduceMode1State;
    uint8_t reduceMode2State;
    uint8_t reduceMode3State;
    uint8_t resetAllErrorState;
    uint8_t modeChangeState2;
} ROBOT_FUNCDISTATE;

// Buttons of the tool-end IO tool, decoded from its input word.
typedef struct AXLE_IOTOOL_STATE {
    uint8_t clearLuaState, saveLuaState, addStartPoint, addSafePoint, addLINState, addARCMState, addARCEState;
    uint8_t modeChangeState, startPauseState, dragState, pointWeldState, addWeaveStartState, addWeaveEndState;
    uint8_t paramChangeState;
    uint8_t jogXPlusState, jogXMinusState, jogYPlusState, jogYMinusState, jogZPlusState, jogZMinusState;
    uint8_t jogRXPlusState, jogRXMinusState, jogRYPlusState, jogRYMinusState, jogRZPlusState, jogRZMinusState;
} AXLE_IOTOOL_STATE;

// Command types: those of the task manager's dispatcher, and the request to
// the web front end to carry out an operation.
#include "robotctl/taskmanager.h"
#define WEBSERVER_CMD_OPERATE 1018

extern ROBOT_FUNCDISTATE mdbsSlaveDIState, mdbsSlaveOldDIState, ctrlBoxCIState, ctrlBoxOldCIState;
extern AXLE_IOTOOL_STATE axleIOToolState, axleIOToolOldState;
extern int clockCount;

// The function-input pass of the 10 ms task cycle. 0.
int jtcFuncDIDetect(void);
// Decodes the tool-end IO word into the button record.
void jtcAxleIOToolDecode(uint32_t word, AXLE_IOTOOL_STATE *state);
int jtcPauseDIDetect(void);
int jtcResumeDIDetect(void);
int jtcStartDIDetect(void);
int jtcStopDIDetect(void);
int jtcMoveToOriginDIDetect(void);
// The joint move to the home position at velocity and acceleration 100 and
// override 50, as a command text. 0, or -1 when no home is set.
int jtcHomeMoveText(char *text, size_t size);
int jtcModeChangeDIDetect(void);
int jtcModeControlDIDetect(void);
int jtcStartMainProgramDIDetect(void);
int jtcReduceMode1DIDetect(void);
int jtcReduceMode2DIDetect(void);
int jtcReduceMode3DIDetect(void);
// 0, or -1 when the gripper-reset thread could not be started.
int jtcResetAllErrorDIDetect(void);
int jtcDOCtrlDIDetect(void);
void *jtcResetGripperErrorThread(void *arg);

// A request of the controller's own (source CMD_SRC_INTERNAL: it answers
// nobody) with a random message head, on the instant or sequential queue
// under that queue's mutex. 0, -1.
int jtcQueueInstCommand(int type, const char *text);
int jtcQueueSeqCommand(int type, const char *text);
// A notice to the web channel (type 500, the state and "<state>,0") on the
// reply queue.
int jtcQueueLuaErrorReply(int state);
// A request to the web front end on the reply path: the type, the sequence
// number of the web operations as message head, and the text.
int jtcSendWebRequest(int type, const char *text);
// Requests a robot-mode switch when the arm may change mode and the
// safety-stop mode and teach pendant allow it; else the request is lost.
void jtcRequestModeSwitch(void);
// 1 when the motion queue is empty and planner and external axes are idle.
int jtcArmMayChangeMode(void);
// Number entry of ex_device.config: 0 found, else -1 (value untouched).
int jtcDeviceConfigRead(const char *section, const char *key, double *value);

// ---- controller parameters, drag button, mode input ----

typedef struct ROBOT_END_DRAG_BTN_CONFIG {
    uint8_t controlType;
    uint8_t triggerTimeout;
    uint8_t triggerTimes;
    uint16_t dragStateTimeout;
    uint8_t oldDragBtnState;
    uint8_t longPressCheckTime;
    int curTriggerTimeout;
    uint8_t curTriggerTimes;
    int curDragNoMoveTimeout;
    uint8_t curState;
} ROBOT_END_DRAG_BTN_CONFIG;

#define DRAGBTN_DOWN 0
#define DRAGBTN_UP 1

extern ROBOT_END_DRAG_BTN_CONFIG robotEndDragBtnConfig;

// Start-up loading of the controller parameters. 0.
int jtcControllerParamInit(void);
int jtcSetEndDragBtnConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes,
                           uint16_t dragStateTimeout);
int jtcGetEndDragBtnConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes,
                           uint16_t *dragStateTimeout);
// 1 when a bus fault or a safety stop forbids the drag button, else 0.
int jtcSlaveHasError(void);
int jtcGragModeChangeDetect(void);
// The drag-button state machine for one call: pressedBefore/pressedNow are
// the button levels as pressed (1) or not. -1 no decision, 1 enter drag,
// 0 leave drag.
int jtcDragBtnDecide(ROBOT_END_DRAG_BTN_CONFIG *cfg, uint8_t pressedBefore, uint8_t pressedNow);
// Carries a decision out: drag flags, the drag switch, the drag alarm and the
// recording stop; logs logFormat with the decision on success.
void jtcDragBtnApply(ROBOT_END_DRAG_BTN_CONFIG *cfg, int decision, const char *logFormat);

// The mode-control level: kept pending and applied in the first cycle in
// which the arm may change mode. 0, or -1 in drag (the level is dropped).
int jtcSetMode(char level);
// One cycle of a pending mode level (and of the 500 ms after enabling).
void jtcModeInputStep(void);
// 1 while a mode level waits or the enable delay runs.
int jtcModeInputPending(void);
int jtcUpdataFlag(void);

// Robot model, web version and controller version, each up to 63 characters.
// 0, or -1 when a version file cannot be opened.
int jtcGetSoftwareVersion(char *robotModel, char *webVersion, char *controllerVersion);
int jtcWebServerOperate(const char *operation);
int jtcSetSoftwareUpgradeState(int state);
int jtcGetSoftwareUpgradeState(int *state);
int jtcGetCurTime(ROBOTDATETIME *time);
int jtcEmergencyStopDetect(void);
int jtcCollisionDetect(void);
int SetClockCount(int count);
int GetClockCount(void);
void WaitClockCount(int target);
// 0, or -1 when the point is missing or the database cannot be opened.
int jtcGetPointVariales(const char *name, CARTPOSE *pose);
// Selects and starts lua/<name>, a program of the folder or of a sub-folder.
// 0, or -1 for a name that is not relative, holds a ".." component or a
// control character, leads out through a link or does not fit.
int jtcProgramRun(const char *name);

#endif
