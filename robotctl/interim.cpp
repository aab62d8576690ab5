// Switched-off bodies until the operator buttons, the button box, the
// exception restart, the welding supervision, the wire search and the
// trajectory recording are built: the 10 ms cycle calls them and they take
// no action; the 1 ms thread records nothing.

#include <stdint.h>

#include "robotctl/taskmanager.h"

// Operator buttons, drag and mode switching.
void CheckEndRecordPointSignal(void) {}
void CheckEndAuxRecordPointSignal(void) {}
void CheckFootSwitchSignal(void) {}
void CheckEndAuxDragSignal(void) {}
void WebSwitchToDragMode(void) {}
void WebExitDragModeAlarm(void) {}
void FT_Jog_Enable(void) {}
void jtmRobotModeSwitch(void) {}

// Button box.
void lBoxBtn1OperationProcess(void) {}
void lBoxBtn2OperationProcess(void) {}
void lBoxBtn5OperationProcess(void) {}

// Exception restart, welding supervision and wire search.
void ExceptionsHandleRoutine(void) {}
void WeldingNoArcDetectRoutine(void) {}
void AuxDIChangeSignDetectRoutine(void) {}
void jtmWeldInterruptRequest(void) {}
void jtmWeldRestartRequest(void) {}
void jtmWireSearchStart(void) {}
void jtmWireSearchProgress(void) {}

// Trajectory recording.
void TPDRecordControl(void) {}
void jtmTPDRecordRequest(uint8_t) {}
void TimedTaskCycle(void) {}
