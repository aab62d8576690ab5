// Stand-ins until motion command planning is built: with no spline moves and
// no trajectory playback there is nothing to re-initialise or count.

#include "motionctl/planning/jmcadvancemath.h"

int splineInit(void) { return 0; }

int jmcSetTPDCmdNum(int n) {
    (void)n;
    return 0;
}
