#ifndef PLCSRV_SERVER_TELEGRAM_LAYOUT_TESTHOOKS_H
#define PLCSRV_SERVER_TELEGRAM_LAYOUT_TESTHOOKS_H

// Hooks of telegram_layout for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "telegram_layout.h"

// Tests only: the callback blocks and static records back to zero.
void RL_ServerOptionalBlocksReset(void);

#endif
