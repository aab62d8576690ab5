// Stand-ins until the force sensor and Cartesian force control are built:
// with no sensor fitted, no sample is queued or processed, no drag or
// identification runs and the sensor collision guard never trips.

#include <stdint.h>

// jmcAsqInit
void jmcAsqInit(void) {}

// kxmcInitEndForceDragParam
void kxmcInitEndForceDragParam(void) {}

// forceSensorDataProcess
int forceSensorDataProcess(int32_t *)
{
    return 0;
}

// axleSensorDataAddToBuff
int axleSensorDataAddToBuff(uint32_t, uint32_t)
{
    return 0;
}

// axleSensorDataMonitor
int axleSensorDataMonitor(uint32_t, uint32_t)
{
    return 0;
}

// collisionControl
int collisionControl(void)
{
    return 0;
}

// kxmcLoadIdentifyDynControl
int kxmcLoadIdentifyDynControl(void)
{
    return 0;
}
