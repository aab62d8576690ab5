// Stand-ins for the planner state machine and the set-point solving until
// they are built: the planner stays where it is and plans nothing, and no new
// set-point is computed, so the arm holds its command.

#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// jmcUpdateJointCartGoalPos
int jmcUpdateJointCartGoalPos(void)
{
    mpb.jointPos = mpb.jC;
    mpb.goalPos = mpb.tC;
    return 0;
}

// motionRequestControl
int motionRequestControl(MOTION_CONTROL_BLOCK *, MOTION_PARAMETER_BLOCK *)
{
    return 0;
}

// setupPendingMotion
int setupPendingMotion(MOTION_PARAMETER_BLOCK *p)
{
    p->hasNextMotionOn = 1;
    return 0;
}

// instantiateMotionRequest
int instantiateMotionRequest(MOTION_PARAMETER_BLOCK *)
{
    return 0;
}

// instantiateIdleState
int instantiateIdleState(MOTION_PARAMETER_BLOCK *)
{
    return 0;
}

// instantiatePauseState
int instantiatePauseState(MOTION_PARAMETER_BLOCK *)
{
    return 0;
}

// clearPauseState
int clearPauseState(MOTION_PARAMETER_BLOCK *)
{
    return 0;
}

// monitorPendingMotion: while a stop request stands the queue and the
// pending motion are discarded every cycle.
int monitorPendingMotion(MOTION_CONTROL_BLOCK *c, MOTION_PARAMETER_BLOCK *p)
{
    if (c->stopReq != 0) {
        jmcMqClear();
        p->hasNextMotionOn = 0;
        p->updateBlending = 1;
    }
    return 0;
}

// jmcSetpointSolve
int jmcSetpointSolve(void)
{
    return 0;
}

// doCompletion: the IO outputs that the ending motion deferred to its end.
namespace {

void applied(MOTION_PARAMETER_BLOCK *p, int &flag)
{
    flag = 0;
    p->currentLine = p->curLineSave;
    p->curLineSave = 0;
}

}  // namespace

int doCompletion(MOTION_CONTROL_BLOCK *, MOTION_PARAMETER_BLOCK *p)
{
    if (p->updateBlending != 1) return 0;
    if (p->setDOBlend == 1) {
        howOutputBuf.pioOutput[0] = p->pioOutput[0];
        applied(p, p->setDOBlend);
    }
    if (p->setAOBlend == 1) {
        howOutputBuf.dacOutput[p->setAOBlendNO] = (uint16_t)p->dacOutput[p->setAOBlendNO];
        applied(p, p->setAOBlend);
    }
    if (p->setToolDOBlend == 1) {
        howOutputBuf.axlePioOutput[0] = p->axlePioOutput[0];
        applied(p, p->setToolDOBlend);
    }
    if (p->setToolAOBlend == 1) {
        howOutputBuf.axleDacOutput[p->setToolAOBlendNO] = p->axle_dacOutput[p->setToolAOBlendNO];
        applied(p, p->setToolAOBlend);
    }
    if (p->setExtDOBlend == 1) {
        howOutputBuf.extPioOutput[p->setExtDOBlendNO] = p->extPioOutput[p->setExtDOBlendNO];
        applied(p, p->setExtDOBlend);
    }
    if (p->setExtAOBlend == 1) {
        howOutputBuf.extDacOutput[p->setExtAOBlendNO] = p->extDacOutput[p->setExtAOBlendNO];
        applied(p, p->setExtAOBlend);
    }
    return 0;
}
