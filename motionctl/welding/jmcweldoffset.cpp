// Angular-speed and through-arc replay switches and the weld offsets.

#include "motionctl/welding/jmcweldoffset.h"

#include <math.h>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Records the program line for rejected calls too, and passes the result through so callers can
// return it directly.
int stampLine(int curLine, int result)
{
    SharedStore(mpb.currentLine, curLine);
    return result;
}

// The two positions must differ, since the difference is divided by their distance.
VECT unitFromTo(const VECT &from, const VECT &to)
{
    const VECT v = {to.x - from.x, to.y - from.y, to.z - from.z};
    const double len = sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return VECT{v.x / len, v.y / len, v.z / len};
}

TRSF poseOf(const ROBCARTPOS &p)
{
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, p.c, p.b, p.a);
    t.p = VECT{p.x, p.y, p.z};
    return t;
}

}  // namespace

int jmcSetAngularSpeedStartEnd(uint8_t status, int speedRatio, int curLine)
{
    // All arguments are checked before the first store, so a rejected call cannot leave status and
    // ratio mismatched. Both 0 and 300 are accepted.
    if (status > 1 || speedRatio < 0 || speedRatio > 300) return stampLine(curLine, -1);
    mcb.weldControl.angularSpeedControl = status;
    mcb.weldControl.angularSpeedRatio = speedRatio;
    return stampLine(curLine, 0);
}

int jmcArcWeldTraceStartEnd(uint8_t status, int curLine)
{
    if (status > 1) return stampLine(curLine, -1);
    mcb.weldControl.arcWeldTraceMulti = status;
    if (status == 0) jmcRequestGoalUpdate(0);
    return stampLine(curLine, 0);
}

int jmcOffsetTrsfToBase(TRSF pointo, TRSF pointx, TRSF pointz, double dx, double dz, double db, int curLine,
                        TOOL *offset)
{
    const VECT ex = unitFromTo(pointo.p, pointx.p);
    const VECT ez = unitFromTo(pointo.p, pointz.p);
    // With pointo at the origin, pointx at (100, 0, 0) and pointz at (0, 0, 50), ey is (0, 1, 0);
    // dx 2, dz 3 and db 5 then give x 2, z 3 and b 5. The distances to the taught points do not
    // matter, only their directions.
    VECT ey;
    crossVect(&ey, &ez, &ex);
    offset->x = (float)(ex.x * dx + ez.x * dz);
    offset->y = (float)(ex.y * dx + ez.y * dz);
    offset->z = (float)(ex.z * dx + ez.z * dz);
    offset->a = (float)(ey.x * db);
    offset->b = (float)(ey.y * db);
    offset->c = (float)(ey.z * db);
    return stampLine(curLine, 0);
}

int jmcCmdPointOffsetTransform(ROBCARTPOS *resultPoint, ROBCARTPOS cmdPoint, ROBCARTPOS offset)
{
    const TRSF tc = poseOf(cmdPoint), to = poseOf(offset);
    TRSF t;
    // The offset stands on the left, so its rotation also swings the position about the origin: a
    // pure 90 degree c offset takes (100, 0, 0) to (0, 100, 0).
    multTrsf(&t, &to, &tc);
    const VECT ref = SharedLoadXyz(mpb.rpyRef);
    double rz = 0, ry = 0, rx = 0;
    trsfToRpyRt(&rz, &ry, &rx, &t, &ref);
    resultPoint->x = (float)t.p.x;
    resultPoint->y = (float)t.p.y;
    resultPoint->z = (float)t.p.z;
    resultPoint->a = (float)rx;
    resultPoint->b = (float)ry;
    resultPoint->c = (float)rz;
    return 0;
}
