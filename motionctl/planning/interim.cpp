// Stand-ins until conveyor tracking is built: no conveyor moves.

#include <string.h>

#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcplanstate.h"

int conveyorSpeedCalculate_mmps(double *conveyorSpeed)
{
    *conveyorSpeed = 0.0;
    return 0;
}

// conveyorTrackTPD: the recorded set-point is not shifted (no belt travel).
int conveyorTrackTPD(double *jOld, double *jResult, TRSF *trsfResult)
{
    (void)trsfResult;
    for (int i = 0; i < 6; i++) jResult[i] = jOld[i];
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

#include <stdint.h>

#include "motionctl/kinematics/jmcadvancemath.h"
#include "motioncontroller_types.h"
#include "planning_types.h"

int jmcCatchPointInBase(ROBPOS *catchPoint, float, float *)
{
    *catchPoint = ROBPOS{};
    return jmcGetRobotPos_Siemens(-1, -1, catchPoint);
}

int jmcRaisePointInBase(ROBPOS *raisePoint, float, float *)
{
    *raisePoint = ROBPOS{};
    return jmcGetRobotPos_Siemens(-1, -1, raisePoint);
}
