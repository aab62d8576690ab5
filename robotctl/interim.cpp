// Switched-off bodies until the immediate commands and the two task cycles
// are built: immediate commands answer "0", the 10 ms cycle keeps what
// start-up set, the 1 ms thread only
// assembles the end-axle sensor records.

#include <stdio.h>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"
#include <stdint.h>

// The timed thread assembles the end-axle sensor records every cycle.
void TimedTaskCycle(void) { AxleSensorDataProcess(); }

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
