// Stand-ins until discrete-point moves are built: no discrete point is being
// executed.

#include <string.h>

#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcplanstate.h"

int jmcGetDiscretePNum(int *pNum)
{
    *pNum = 0;
    return 0;
}

// discretePMotion: no discrete-point plan; it lasts no time.
int discretePMotion(TRSF start, TRSF goal, JMC_LIMITS_CART limits, JMC_TIMES *tTraj, JMC_ACC_CART *accTraj) {
    (void)start;
    (void)goal;
    (void)limits;
    memset(tTraj, 0, sizeof(*tTraj));
    memset(accTraj, 0, sizeof(*accTraj));
    return -1;
}

// discretePMotionComputeAccVelPos: the pose stays at the start.
int discretePMotionComputeAccVelPos(TRSF start, TRSF goal, JMC_TIMES tTraj, JMC_ACC_CART accTraj, int blendTime,
                                    TRSF *out)
{
    (void)goal;
    (void)tTraj;
    (void)accTraj;
    (void)blendTime;
    *out = start;
    return 0;
}

// jmcJogCycle: no jog runs.
int jmcJogCycle(void) { return 0; }

// jmcComputeServoJPos: linear interpolation between two streamed targets;
// the target is reached in the cycle with index n - 1 of n cycles.
int jmcComputeServoJPos(JNTS start, JNTS goal, float interval, uint64_t num, JNTS *result)
{
    double n = (double)(long)(interval * 1000.0 + (interval >= 0 ? 0.5 : -0.5));
    *result = goal;
    if (n == 0) return 0;
    double f = (double)(num + 1) / n;
    for (int i = 0; i < 6; i++) result->v[i] = start.v[i] + (goal.v[i] - start.v[i]) * f;
    return 0;
}

// jmcComputeServoJExAxisPos: no external axis follows streamed targets.
int jmcComputeServoJExAxisPos(float *start, float *goal, float interval, uint64_t num, float *result)
{
    (void)start;
    (void)goal;
    (void)interval;
    (void)num;
    (void)result;
    return 0;
}

#include <stdint.h>

#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

// jmcJogCycleStatus: no jog cycle runs.
int jmcJogCycleStatus(void) { return 0; }

int jmcGetJogCycleFlag(uint8_t *flag)
{
    *flag = 0;
    return 0;
}

uint8_t s_pendingJogRequest = 0;

int jmcStopJOG(JOG_CMD cmd)
{
    switch (cmd.motionCmd) {
    case 1: case 3: case 5: case 7: case 9:
        s_pendingJogRequest = cmd.motionCmd;
        return 0;
    default: return -1;
    }
}

int jmcImmStopJOG(JOG_CMD cmd)
{
    if (cmd.motionCmd != 10) return -1;
    s_pendingJogRequest = cmd.motionCmd;
    return 0;
}
