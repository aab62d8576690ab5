// Stand-ins until the rest of force control is built: end-force drag is
// not there yet.

#include "forcectl/forcesensor/kxmcforcesensorprocess.h"

// kxmcEndForceDragParamReset: only the base-frame latch is emptied.
void kxmcEndForceDragParamReset(void) { DragToCartFlag = 0; }

// kxmcForceSensorDragProcess: force-sensor drag is never on, so every cycle
// is a cycle without drag.
int kxmcForceSensorDragProcess(void)
{
    kxmcEndForceDragParamReset();
    return 0;
}

// kxmcInitEndForceDragParam
void kxmcInitEndForceDragParam(void) {}
