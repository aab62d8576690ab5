#ifndef CMDIFACE_LUARUNTIME_KXCMDLUAFRAMES_H
#define CMDIFACE_LUARUNTIME_KXCMDLUAFRAMES_H

// Frame helpers of the tool and work-piece teaching built-ins.

#include "motioncontroller_types.h"
#include "jubomath.h"

// Transform of a pose x, y, z (mm) and angles a, b, c (degrees).
TRSF poseTrsf(double x, double y, double z, double a, double b, double c);

// The last tool frame computed by the tool teaching.
void GetToolCoord(TOOL *tool);

#endif
