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

// No conveyor detection queue and no motion-synchronous IO queue yet.
int jmcCtqClear(void)
{
    return 0;
}

int jmcIOqClear(void)
{
    return 0;
}

#include <stdint.h>

// Stand-ins until the motion-synchronous IO queue is built: without it every
// request is refused (-3), the queue never reads full and no input request is
// pending.
int jmcSoftPLCDout(int, uint8_t, int) { return -3; }
int jmcSoftPLCAxleDout(int, uint8_t, int) { return -3; }
int jmcSoftPLCAout(int, float, int) { return -3; }
int jmcSoftPLCAxleAout(int, float, int) { return -3; }
int jmcSoftPLCDin(int, uint8_t, int, int) { return -3; }
int jmcSoftPLCAxleDin(int, uint8_t, int, int) { return -3; }
int jmcSoftPLCAin(int, int, uint16_t, int, int) { return -3; }
int jmcSoftPLCAxleAin(int, int, uint16_t, int, int) { return -3; }
int jmcSoftPLCIOQueueIsFull(void) { return 0; }
int jmcGetSoftPLCInFlag(void) { return 0; }
