#ifndef CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_TESTHOOKS_H
#define CMDIFACE_LUAAPP_KXCMDLUAAPPLICATION_TESTHOOKS_H

// Hooks of kxcmdluaapplication for tests, benchmarks and fuzz programs:
// production code does not call them.

#include "kxcmdluaapplication.h"

// Tests: the TCP calibration frame being assembled back to its start-up zeros.
void luaAppTcpCalibResetForTest(void);

#endif
