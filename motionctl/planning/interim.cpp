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
