// Stand-ins until motion command planning is built: with no spline moves and
// no trajectory playback there is nothing to re-initialise or count.

#include "motionctl/planning/jmcadvancemath.h"

int splineInit(void) { return 0; }

int jmcSetTPDCmdNum(int n) {
    (void)n;
    return 0;
}

// Stand-ins until conveyor tracking and discrete-point moves are built: no
// conveyor moves and no discrete point is being executed.

#include "motionctl/planning/jmcplanstate.h"

int conveyorSpeedCalculate_mmps(double *conveyorSpeed)
{
    *conveyorSpeed = 0.0;
    return 0;
}

int jmcGetDiscretePNum(int *pNum)
{
    *pNum = 0;
    return 0;
}

// Stand-ins for the conveyor, the motion-synchronous IO and the streamed
// set-points until they are built: nothing is queued, so there is nothing to
// detect, measure or switch.

#include "motionctl/controller/jmcmotioncycleservices.h"

// jmcCtqInit
int jmcCtqInit(void)
{
    return 0;
}

// jmcIOqInit
int jmcIOqInit(void)
{
    return 0;
}

// jmcServoJParaqInit
int jmcServoJParaqInit(void)
{
    return 0;
}

// conveyorSpeedCalculate_eps
int conveyorSpeedCalculate_eps(void)
{
    return 0;
}

// conveyorIODetect
int conveyorIODetect(void)
{
    return 0;
}

// softPLCIOProcess
int softPLCIOProcess(HOW_OUTPUT_BUF *, HOW_INPUT_BUF *)
{
    return 0;
}

// No conveyor detection queue and no motion-synchronous IO queue yet.
int jmcCtqClear(void)
{
    return 0;
}

int jmcIOqClear(void)
{
    return 0;
}
