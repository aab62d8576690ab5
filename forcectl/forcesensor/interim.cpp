// Stand-ins until the rest of force control is built: the end-force drag
// cycle is not there yet.

#include "forcectl/forcesensor/kxmcenddrag.h"

// kxmcForceSensorDragProcess: force-sensor drag is never on, so every cycle
// is a cycle without drag.
int kxmcForceSensorDragProcess(void)
{
    kxmcEndForceDragParamReset();
    return 0;
}
