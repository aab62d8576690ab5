// Stand-ins until the rest of force control is built: the constant-force
// loop, end-force drag and the sample feed are not there yet.

#include "jubomath.h"
#include <stdint.h>

#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// resetForceControlPara: guard disarmed, constant-force control off with
// its corrections cleared.
int resetForceControlPara(void)
{
    FORCE_CONTROL &fc = mcb.forceControl;
    if (fc.collisionFlag == 1) fc.collisionFlag = 0;
    if (fc.constForceFlag == 1) {
        fc.constForceFlag = 0;
        fc.dxSum = fc.dySum = fc.dzSum = 0.0;
        fc.daSum = fc.dbSum = fc.dcSum = 0.0;
        fc.forceadjustsign = 0;
    }
    return 0;
}

// kxmcEndForceDragParamReset: only the base-frame latch is emptied.
void kxmcEndForceDragParamReset(void) { DragToCartFlag = 0; }

// kxmcForceSensorDragProcess: force-sensor drag is never on, so every cycle
// is a cycle without drag.
int kxmcForceSensorDragProcess(void)
{
    kxmcEndForceDragParamReset();
    return 0;
}

// constForceControl: constant-force control is off, the pose stays.
int constForceControl(TRSF in, TRSF *out)
{
    *out = in;
    return 0;
}

// kxmcInitEndForceDragParam
void kxmcInitEndForceDragParam(void) {}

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

// ---- the end-axle sensor switch of the client task ----
#include "cmdiface/clientlink/kxcmdfbkgetters.h"

int jmcAxleSensorEnable(int enable) { return enable == 0 || enable == 1 ? 0 : -1; }
