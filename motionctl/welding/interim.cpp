// Stand-ins until seam tracking and seam search are built: the weld-track
// queue stays empty and no seam is tracked or searched.

#include "jubomath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/welding/jmcweldtrack.h"
#include <stdint.h>

// jmcWtqClear
int jmcWtqClear(void) { return 1; }

// jmcWtqLength
int jmcWtqLength(void) { return 0; }

// jmcWtqIsEmpty
int jmcWtqIsEmpty(void) { return 1; }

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

// Stand-ins until seam tracking along the path motions is built: no seam is
// tracked.

// weldTrackInit
int weldTrackInit(TRSF, TRSF, int)
{
    return 0;
}

// weldTrackStartComputeAccVelPos: the approach stays at the segment start.
int weldTrackStartComputeAccVelPos(TRSF start, TRSF, JMC_TIMES, JMC_ACC_CART, unsigned long, TRSF *out)
{
    *out = start;
    return 0;
}

// jmcWtqReadAtN: the weld-track queue stays empty.
int jmcWtqReadAtN(int, WELDTRACK_REQUEST *) { return -1; }

// ---- services of the Lua motion instructions ----
// No laser seam recording runs: the start point of the
// seam is the commanded position, so a move to it goes nowhere; the switches
// check their ranges and keep nothing.
#include "motioncontroller_types.h"

#include "motionctl/kinematics/jmcadvancemath.h"

int jmcWeldTrackingRecordOnOff(uint8_t status, int)
{
    return status > 1 ? -1 : 0;
}

int jmcSetWeldPlateType(uint8_t plateType) { return plateType > 4 ? -1 : 0; }

int jmcStartPointInBase(ROBPOS *startPoint, uint8_t, double *)
{
    *startPoint = ROBPOS{};
    return jmcGetRobotPos_Siemens(-1, -1, startPoint);
}

// jmcStartPointExAxisOffset: no seam sensor is fixed in the cell, so no
// weld-search start point carries an external-axis offset: always 0.
int jmcStartPointExAxisOffset(double *exAxisOffset)
{
    *exAxisOffset = 0;
    return 0;
}

// jmcWtqGetAtHead: the weld-track queue stays empty.
int jmcWtqGetAtHead(WELDTRACK_REQUEST *wr)
{
    (void)wr;
    return -1;
}

// weldTrackInterpolation: straight-line position steps, start orientation.
int weldTrackInterpolation(TRSF start, TRSF end, int step, int total, TRSF *out)
{
    if (mcb.weldControl.laserSensorPeriod == 0 || total <= 0) return -1;
    const double f = (double)step / total;
    *out = start;
    out->p.x = start.p.x + (end.p.x - start.p.x) * f;
    out->p.y = start.p.y + (end.p.y - start.p.y) * f;
    out->p.z = start.p.z + (end.p.z - start.p.z) * f;
    return 0;
}
