// Stand-in until force control is built: no force-control mode can be on.

#include "jubomath.h"
#include <stdint.h>

// resetForceControlPara
int resetForceControlPara(void) { return 0; }

// kxmcForceSensorDragProcess: force-sensor drag is never on.
int kxmcForceSensorDragProcess(void) { return 0; }

// constForceControl: constant-force control is off, the pose stays.
int constForceControl(TRSF in, TRSF *out)
{
    *out = in;
    return 0;
}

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
