#ifndef PLCSRV_SERVER_TASK_MANAGER_TESTHOOKS_H
#define PLCSRV_SERVER_TASK_MANAGER_TESTHOOKS_H

// Hooks of task_manager for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "task_manager.h"

// The process-lifetime flags of the task manager back at their start, and
// its handler back to the dispatcher.
void RL_TaskManagerResetForTest(void);

#endif
