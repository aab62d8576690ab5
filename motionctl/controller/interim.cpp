// Stand-ins until the motion controller is built: the configurable DO and DI
// functions, the stop request, the goal update and the override calculation,
// each as the IO and fault supervision relies on it. The planner's own frame
// conversions of the goal are left out.

#include <math.h>

#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Level of a DO function that follows the robot state instead of the caller.
uint8_t doFunctionLevel(uint8_t num, uint8_t level)
{
    switch (num) {
    case 2:
    case 25:
        return jmcIdelState() != 1 ? 1 : 0;
    case 13:
        return jmcPauseState() == 1 ? 1 : 0;
    case 23:
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.safetyStatusFlag == 1) ? 1 : 0;
    case 24:
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.pStopFlag == 1) ? 1 : 0;
    case 28: {
        if (mpb.state != TGEN_IDLE) return 1;
        for (double v : mpb.jCvel.v) {
            if (!(v * 1000 < mpb.posCmdDoneRange)) return 1;
        }
        return 0;
    }
    default:
        return level;
    }
}

}  // namespace

int doConfigHandle(uint8_t num, uint8_t level)
{
    if (num > 46) return 0;
    const uint8_t out = doFunctionLevel(num, level);
    for (int k = 0; k < CONFIGDONUM; k++) {
        if (mcb.doConfig[k] != num) continue;
        const uint16_t mask = (uint16_t)(1u << (8 + k));
        if (out != 0)
            howOutputBuf.pioOutput[0] |= mask;
        else
            howOutputBuf.pioOutput[0] &= (uint16_t)~mask;
    }
    return 0;
}

int diConfigHandle(uint8_t num, uint8_t *level, uint8_t *configured)
{
    *level = 0;
    *configured = 0;
    if (num < 1 || num > 31) return 0;
    for (int k = 0; k < CONFIGDINUM; k++) {
        if (mcb.diConfig[k] != num) continue;
        *configured = 1;
        if (howInputBuf.pioInput[0] & (1u << (8 + k))) *level = 1;
    }
    return 0;
}

int jmcStop(void)
{
    mcb.stopReq = 1;
    return 0;
}

int jmcUpdateJointCartGoalPos(void)
{
    mpb.jointPos = mpb.jC;
    mpb.goalPos = mpb.tC;
    return 0;
}

int speedScaleCalculate(float *speedScaleGlobal, float *speedScaleLocal, float ovl)
{
    float global = mcb.mode == 0 ? mcb.speedScaleAuto : mcb.speedScaleManual;
    if (global < 1e-6f || global > 1.0f) global = 1.0f;
    *speedScaleGlobal = global;
    float local = ovl / 100.0f;
    if (fabsf(local) < 1e-6f)
        local = (float)(mpb.minVelRatio / 100.0);
    else if (local < -1e-6f)
        local = (float)(mpb.defaultVelRatio / 100.0);
    else if (local > 1.0f)
        local = 1.0f;
    *speedScaleLocal = local;
    return 0;
}
