#ifndef PLCSRV_DATASHEET_ROBOT_SIM_DATA_TESTHOOKS_H
#define PLCSRV_DATASHEET_ROBOT_SIM_DATA_TESTHOOKS_H

// Hooks of robot_sim_data for tests, benchmarks and fuzz programs: production
// code does not call them.

#include "robot_sim_data.h"

// Tests only: the data sheet initialised again, the simulated robot and the
// path planner back to their construction values, the log queue emptied.
void PlcLibraryResetForTest(void);

#endif
