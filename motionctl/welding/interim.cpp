// Stand-ins until arc welding and seam tracking are built: no seam is
// tracked or searched and no arc is lit, so there is nothing to queue, find
// or switch off.

#include <stdint.h>

// jmcWtqInit
int jmcWtqInit(void)
{
    return 0;
}

// weldTrackProcess
int weldTrackProcess(void)
{
    return 0;
}

// weldSearchProcess
int weldSearchProcess(void)
{
    return 0;
}

// weldWireSearchProcess
int weldWireSearchProcess(void)
{
    return 0;
}

// arcOffProcess
int arcOffProcess(uint16_t)
{
    return 0;
}

// Stand-in until seam tracking is built: there is no weld-track queue.

#include "motionctl/welding/jmcweldtrack.h"

int jmcWtqClear(void)
{
    return 0;
}
