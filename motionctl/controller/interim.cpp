// Stand-ins until the motion controller is built: the configurable DO and DI
// functions, the stop and start requests and the override calculation, each
// as the IO and fault supervision and the planner rely on them.

#include <math.h>

#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/controller/jmcmotioncycleservices.h"

namespace {

// Level of a DO function that follows the robot state instead of the caller.
uint8_t doFunctionLevel(uint8_t num, uint8_t level)
{
    switch (num) {
    case 2:
    case 25:
        return jmcIdelState() != 1 ? 1 : 0;
    case 13:
        return jmcPauseState() == 1 ? 1 : 0;
    case 23:
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.safetyStatusFlag == 1) ? 1 : 0;
    case 24:
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.pStopFlag == 1) ? 1 : 0;
    case 28: {
        if (mpb.state != TGEN_IDLE) return 1;
        for (double v : mpb.jCvel.v) {
            if (!(v * 1000 < mpb.posCmdDoneRange)) return 1;
        }
        return 0;
    }
    default:
        return level;
    }
}

}  // namespace

void applied(MOTION_PARAMETER_BLOCK *p, int &flag)
{
    flag = 0;
    p->currentLine = p->curLineSave;
    p->curLineSave = 0;
}
