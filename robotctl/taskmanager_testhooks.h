#ifndef ROBOTCTL_TASKMANAGER_TESTHOOKS_H
#define ROBOTCTL_TASKMANAGER_TESTHOOKS_H

// Hooks of taskmanager for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "taskmanager.h"

// Starts the program interpreter for a START; tests replace it to make the
// thread creation fail (nullptr restores the real one).
typedef int (*ProgramThreadCreateFn)(COMMAND_INTERACTION cmd);
void SetProgramThreadCreateForTest(ProgramThreadCreateFn fn);

// The pause between the program preparation and the interpreter start, in
// microseconds (100 ms by default; tests shorten it).
void SetProgramStartPauseForTest(long us);

// Keeps the 10 ms task cycle from running for ms milliseconds from the start
// of its next cycle, as a cycle kept off its CPU; returns 0 once the hold has
// begun, -1 when no cycle began it within two seconds.
int TaskCycleHoldForTest(int ms);

// Clears the first-call latches and the statics of the cycle and its
// handlers (tests start every case from a first cycle).
void TaskCycleStateReset(void);
void DIActionStateReset(void);
void OperButtonStateReset(void);

// Clears the statics of the supervision (tests start from a first cycle).
void WeldSupervisionStateReset(void);

#endif
