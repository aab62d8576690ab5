// Switched-off handlers of the 10 ms cycle that are not built yet.

#include <stdio.h>

#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_services.h"
#include <stdint.h>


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

