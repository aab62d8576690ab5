// Stand-ins until seam approach, conveyor-tracked lines and the weld
// modifiers of linear moves are built: such a line follows its plain
// profile, and no weld modifier changes the pose.

#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionsolvercart.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// jmcLinSeamApproachCycle
int jmcLinSeamApproachCycle(TRSF preEndTrsf, TRSF endTrsf, long blendTime, TRSF *curTrsf)
{
    kxmcComputeCartLinAccVelPos(curTrsf, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, blendTime);
    return 0;
}

// jmcLinConveyorCycle
int jmcLinConveyorCycle(TRSF preEndTrsf, TRSF endTrsf, long blendTime, TRSF *curTrsf)
{
    kxmcComputeCartLinAccVelPos(curTrsf, preEndTrsf, endTrsf, mpb.finalTrjTime, mpb.finalTrjAcc, blendTime);
    return 0;
}

// jmcLinWeldModifiers
int jmcLinWeldModifiers(TRSF, TRSF, int, long, TRSF *, TRSF *)
{
    return 0;
}
