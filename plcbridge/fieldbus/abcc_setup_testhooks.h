#ifndef PLCBRIDGE_FIELDBUS_ABCC_SETUP_TESTHOOKS_H
#define PLCBRIDGE_FIELDBUS_ABCC_SETUP_TESTHOOKS_H

// Hooks of abcc_setup for tests, benchmarks and fuzz programs: production code
// does not call them.

#include "abcc_setup.h"

namespace plcbridge {

// Everything back to the program's start, switch values and the unexpected
// error included.
void AbccSetupResetForTest(void);

}  // namespace plcbridge

#endif
