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

// ---- force-sensor state and the end-axle sensor sample queue ----
// No sensor is active and the sample queue stays empty; the sampling
// switch only checks its value.
#include "forcectl_types.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"

int jmcGetForceSensorAct(uint8_t *act)
{
    *act = 0;
    return 0;
}

int kxmcGetForceSensorState(uint8_t *state)
{
    *state = 0;
    return 0;
}

int jmcGetAxleSensorData(AXLESENSOR_DATA *) { return -2; }

int jmcAxleSensorEnable(int enable) { return enable == 0 || enable == 1 ? 0 : -1; }

// PIDInit: the gains stored and the three error terms zeroed.
#include "forcectl/torque/kxmctorqueservices.h"

int PIDInit(PID *pid, double p, double i, double d)
{
    pid->P = p;
    pid->I = i;
    pid->D = d;
    pid->lastError = pid->prevError = pid->sumError = 0.0;
    return 0;
}
