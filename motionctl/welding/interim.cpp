// Stand-ins until arc welding and seam tracking are built: the weld-track
// queue stays empty and no welding mode can be on.

#include "jubomath.h"
#include "motionctl/welding/jmcweldtrack.h"
#include <stdint.h>

// jmcWtqClear
int jmcWtqClear(void) { return 1; }

// jmcWtqLength
int jmcWtqLength(void) { return 0; }

// jmcWtqIsEmpty
int jmcWtqIsEmpty(void) { return 1; }

// resetWeldControlPara
int resetWeldControlPara(void) { return 0; }

// weldTrackCompensation: seam tracking is off, the pose stays.
int weldTrackCompensation(TRSF in, int num, TRSF *out)
{
    (void)num;
    *out = in;
    return 0;
}

// weldTrackSpeedCalculate: no seam speed is estimated.
int weldTrackSpeedCalculate(double x, double y, double z, double *speed)
{
    (void)x;
    (void)y;
    (void)z;
    *speed = 0;
    return 0;
}

// exAxisMotion_RobotPosAdjust: no synchronous seam motion runs.
int exAxisMotion_RobotPosAdjust(void) { return 0; }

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

// Stand-ins until the weld process of the path motions is built: no seam is
// tracked, no weld segment is switched and an arc is not woven.

// weldTrackInit
int weldTrackInit(TRSF, TRSF, int)
{
    return 0;
}

// segmentWeldProcess
int segmentWeldProcess(TRSF, TRSF, TRSF)
{
    return 0;
}

// jmcWeaveArcCircleProcess: the pose passes unchanged.
int jmcWeaveArcCircleProcess(uint8_t, TRSF, TRSF, TRSF, TRSF curTrsf, long, uint16_t *, TRSF *, TRSF *result)
{
    *result = curTrsf;
    return 0;
}

// jmcArcStartEnd: no welder is driven; the arc switch returns at once.
int jmcArcStartEnd(uint8_t, uint8_t, uint8_t, int, int) { return 0; }
