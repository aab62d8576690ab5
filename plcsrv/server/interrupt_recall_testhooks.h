#ifndef PLCSRV_SERVER_INTERRUPT_RECALL_TESTHOOKS_H
#define PLCSRV_SERVER_INTERRUPT_RECALL_TESTHOOKS_H

// Hooks of interrupt_recall for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "interrupt_recall.h"

// The marks and the reserved move records back at zero.
void RL_InterruptRecallResetForTest(void);

#endif
