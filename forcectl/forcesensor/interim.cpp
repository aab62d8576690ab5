// Stand-in until force control is built: no force-control mode can be on.

#include "jubomath.h"

// resetForceControlPara
int resetForceControlPara(void) { return 0; }

// kxmcForceSensorDragProcess: force-sensor drag is never on.
int kxmcForceSensorDragProcess(void) { return 0; }

// constForceControl: constant-force control is off, the pose stays.
int constForceControl(TRSF in, TRSF *out)
{
    *out = in;
    return 0;
}
