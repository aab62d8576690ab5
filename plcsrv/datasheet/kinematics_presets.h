#ifndef PLCSRV_DATASHEET_KINEMATICS_PRESETS_H
#define PLCSRV_DATASHEET_KINEMATICS_PRESETS_H

// The kinematics presets the data sheet carries: fifteen six-axis arms.

#include "datasheet_types.h"

enum { KINEMATICS_PRESET_COUNT = 15 };

// Writes entries 0 to 14 of the given preset array field by field; the rest
// of each name field keeps what it held.
void init_robot_vendor(KINEMATICSDEFINITION *presets);

#endif
