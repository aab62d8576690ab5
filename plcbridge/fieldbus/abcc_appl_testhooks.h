#ifndef PLCBRIDGE_FIELDBUS_ABCC_APPL_TESTHOOKS_H
#define PLCBRIDGE_FIELDBUS_ABCC_APPL_TESTHOOKS_H

// Hooks of abcc_appl for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "abcc_appl.h"

namespace plcbridge {

// Handler, images and events back to the program's start.
void AbccApplResetForTest(void);

}  // namespace plcbridge

#endif
