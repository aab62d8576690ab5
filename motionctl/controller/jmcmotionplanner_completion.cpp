// Ending a motion, the IO deferred to its end, the blend start into the
// pending motion, the goal tracking that keeps the goal on the command while
// nothing moves, the weld-track watchdog and the joint command delay line.

#include <string.h>
#include <time.h>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/motiondata/jmcmoveledger.h"

namespace planner {

void clearAllQueues() {
    jmcMqClear();
    jmcWtqClear();
    jmcExqClear();
    jmcCtqClear();
    jmcIOqClear();
}

uint64_t realtimeNanoseconds() {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return (uint64_t)ts.tv_sec * 1000000000ull + (uint64_t)ts.tv_nsec;
}

TRSF poseToTrsf(double x, double y, double z, double a, double b, double c) {
    TRSF t;
    unitTrsf(&t);
    rpyToTrsf(&t, c, b, a);
    t.p.x = x;
    t.p.y = y;
    t.p.z = z;
    return t;
}

TRSF tcpToFlange(int toolNum, const TRSF &tcp, const MOTION_PARAMETER_BLOCK *mpb) {
    TRSF flange = tcp;
    if (isEtcpTool(toolNum)) {
        trsfToEndInBase(toolNum, tcp, &flange);
    } else if (toolNum != 0) {
        TRSF toolInverse;
        const TRSF tool = jmcLoadFrame(mpb->TOOL);
        invertTrsf(&toolInverse, &tool);
        multTrsf(&flange, &tcp, &toolInverse);
    }
    return flange;
}

}  // namespace planner

int motionDoneResetPara(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->completedOnSchedule = 1;
    mpb->finishCode = ON_NORMAL;
    mpb->cycle = 0;
    SharedStore(mpb->ci.c, 0);
    mpb->nextCount = 0;
    mpb->ci.sigma_0 = 0;
    mpb->ci.sigma = 0;
    mpb->jC0 = mpb->jC;
    mpb->expiringCycles = 1;
    mpb->weldTrackSpeed = 0;
    if (SharedLoad(mpb->mpbType) == TPDCmd && tpdControl.TPDMRNum != 0) tpdControl.TPDMRNum -= 1;
    return 0;
}

namespace {

// Every output a setter marked to switch at the end of the motion goes to the
// output buffer with its program line. The flags, words and lines are set by
// the threads that set outputs.
void applyPendingOutputs(MOTION_PARAMETER_BLOCK *mpb) {
    auto apply = [mpb](int *flag, auto write) {
        if (SharedLoad(*flag) != 1) return;
        write();
        SharedStore(mpb->currentLine, SharedLoad(mpb->curLineSave));
        SharedStore(*flag, 0);
        SharedStore(mpb->curLineSave, 0);
    };
    // Channel numbers are bounded by the output record; one outside it is
    // dropped rather than written past the record.
    auto inRange = [](int n, int count) { return n >= 0 && n < count; };

    apply(&mpb->setDOBlend, [&] { SharedStore(howOutputBuf.pioOutput[0], SharedLoad(mpb->pioOutput[0])); });
    apply(&mpb->setAOBlend, [&] {
        int n = SharedLoad(mpb->setAOBlendNO);
        if (inRange(n, 2)) SharedStore(howOutputBuf.dacOutput[n], SharedLoad(mpb->dacOutput[n]));
    });
    apply(&mpb->setToolDOBlend, [&] { SharedStore(howOutputBuf.axlePioOutput[0], SharedLoad(mpb->axlePioOutput[0])); });
    apply(&mpb->setToolAOBlend, [&] {
        int n = SharedLoad(mpb->setToolAOBlendNO);
        if (inRange(n, 1)) SharedStore(howOutputBuf.axleDacOutput[n], SharedLoad(mpb->axle_dacOutput[n]));
    });
    apply(&mpb->setExtDOBlend, [&] {
        int n = SharedLoad(mpb->setExtDOBlendNO);
        if (inRange(n, 8)) SharedStore(howOutputBuf.extPioOutput[n], SharedLoad(mpb->extPioOutput[n]));
    });
    apply(&mpb->setExtAOBlend, [&] {
        int n = SharedLoad(mpb->setExtAOBlendNO);
        if (inRange(n, 4)) SharedStore(howOutputBuf.extDacOutput[n], SharedLoad(mpb->extDacOutput[n]));
    });
}

}  // namespace

int doCompletion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    (void)mcb;
    // The outputs switch at the end of every motion, blended or not. The
    // completion that starts a motion from idle or from a pause ends none:
    // outputs asked while that motion was queued wait for its end.
    if (mpb->lastState == TGEN_SERVICE) applyPendingOutputs(mpb);
    return 0;
}

int serveOutputsWithNoMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    const int state = SharedLoad(mpb->state);
    const bool noMotion = (state == TGEN_IDLE || state == TGEN_DRAG) && SharedLoad(mpb->hasNextMotionOn) == 0 &&
                          jmcMqLength() == 0 && SharedLoad(mcb->jogControl.jogCycleFlag) == 0;
    if (!noMotion) return 0;
    // A stop that cut the motion in this cycle (it ended with no completion)
    // drops the outputs meant for its end: they never switch where the arm
    // was stopped, nor at the end of a later motion.
    const bool cut = (mpb->lastState == TGEN_SERVICE || mpb->lastState == TGEN_PAUSE) && mpb->expiringCycles == 0;
    if (cut) {
        SharedStore(mpb->setDOBlend, 0);
        SharedStore(mpb->setAOBlend, 0);
        SharedStore(mpb->setToolDOBlend, 0);
        SharedStore(mpb->setToolAOBlend, 0);
        SharedStore(mpb->setExtDOBlend, 0);
        SharedStore(mpb->setExtAOBlend, 0);
        SharedStore(mpb->curLineSave, 0);
        return 0;
    }
    // Otherwise there is no end to wait for: an output asked to switch at it
    // switches now.
    applyPendingOutputs(mpb);
    return 0;
}

int clearPendingMotion(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->updateBlending = 1;
    // Marked before the flag falls: a wait that finds nothing pending finds
    // the dropped request decided.
    if (SharedLoad(mpb->hasNextMotionOn) != 0) moveLedgerPendingDropped();
    SharedStore(mpb->hasNextMotionOn, 0);
    return 0;
}

int refusePendingMotion(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->updateBlending = 1;
    if (SharedLoad(mpb->hasNextMotionOn) != 0) moveLedgerPendingRefused();
    SharedStore(mpb->hasNextMotionOn, 0);
    return -1;
}

int monitorPendingMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    if (SharedLoad(mcb->stopReq) != 0) {
        planner::clearAllQueues();
        clearPendingMotion(mpb);
        mpb->updateBlending = 1;
        return 0;
    }
    if (mpb->hasNextMotionOn == 0 || mpb->nextCount != 0) return 0;
    if (mpb->updateBlending != 0) {
        int cur = mpb->interMode;
        int next = mpb->nextMotionRequest.interMode;
        if (cur == CARTESIANLIN && next == CARTESIANLIN) {
            jmcLinLinBlendingProcess();
        } else if (cur == CARTESIANLIN && next == CARTESIANARC) {
            jmcLinArcBlendingProcess();
        } else if (cur == CARTESIANARC && next == CARTESIANARC) {
            jmcArcArcBlendingProcess();
        } else if (cur == CARTESIANARC && next == CARTESIANLIN) {
            jmcArcLinBlendingProcess();
        } else {
            jmcJointBlendingProcess();
        }
        mpb->nextCount += 1;
    } else {
        jmcCurMotionBlendingProcess();
    }
    return 0;
}

namespace {

// Goal pose and joints onto the command, in the rail and work-piece frames.
void goalToCommand(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    mpb->goalPos = mpb->tC;
    mpb->jointPos = mpb->jC;
    TRSF inExAxis;
    toolInBaseTrsfToToolInExAxis_RealTime(mpb->goalPos, mcb->exAxisDHPara, mpb->externalAxisInBase_RT,
                                          &inExAxis);
    TRSF inWorkPiece;
    baseTrsfToWorkPiece(SharedLoad(mpb->workPieceNum), inExAxis, &inWorkPiece);
    mpb->goalPos = inWorkPiece;
}

}  // namespace

namespace {

// Set by command threads that want the goal moved onto the command (the
// second with the streamed external axes); the motion thread, which owns the
// goal, takes them up in its next cycle.
uint8_t s_goalRequest = 0;
uint8_t s_goalAndAxesRequest = 0;

}  // namespace

int jmcRequestGoalUpdate(uint8_t streamAxes) {
    SharedStore(streamAxes ? s_goalAndAxesRequest : s_goalRequest, 1);
    return 0;
}

int goalUpdateRequestReset(void) {
    SharedStore(s_goalRequest, 0);
    SharedStore(s_goalAndAxesRequest, 0);
    return 0;
}

int serveGoalUpdateRequest(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    const bool axes = SharedLoad(s_goalAndAxesRequest) != 0;
    const bool goal = SharedLoad(s_goalRequest) != 0;
    if (!axes && !goal) return 0;
    // Cleared before the update: a request made meanwhile is met by it.
    if (axes) SharedStore(s_goalAndAxesRequest, 0);
    if (goal) SharedStore(s_goalRequest, 0);
    if (axes) return updateJointCartGoalPos(mcb, mpb);
    goalToCommand(mcb, mpb);
    return 0;
}

int updateJointCartGoalPos(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    goalToCommand(mcb, mpb);
    // A following streamed motion starts from the present external axes.
    for (int i = 0; i < 4; i++) mpb->servoJExAxisPos[i] = (float)mpb->externalAxisPos[i];
    return 0;
}

int jmcUpdateJointCartGoalPos(void) {
    goalToCommand(&mcb, &mpb);
    return 0;
}

int laserCmdEmptyJudge(void) {
    static int weldTrackStopCount = 0;
    static uint8_t weldTrackStop = 0;
    if (mcb.weldControl.weldTrack != 1) return 0;
    if (jmcWtqIsEmpty()) {
        weldTrackStopCount++;
    } else {
        weldTrackStopCount = 0;
    }
    if (weldTrackStopCount > 1000) {
        weldTrackStop = 1;
        weldTrackStopCount = 0;
        SharedStore(mcb.cmdPointError, kxCtlLaserCmdEmptyError);
    }
    if (weldTrackStop) {
        weldTrackStop = 0;
        weldTrackStopCount = 0;
        motionDoneResetPara(&mpb);
    }
    return 0;
}

// The delay line of jointCmdDelayProcess; filled on its first call.
static uint8_t queueStatus = 0;
static double jCQueue[6][5];

void jointCmdDelayReset(void) {
    queueStatus = 0;
    memset(jCQueue, 0, sizeof jCQueue);
}

int jointCmdDelayProcess(uint8_t refresh, double *jcmd, double *jdelay) {
    int n = mpb.sysJntsNo;
    if (n < 0) n = 0;
    if (n > 6) n = 6;
    if (queueStatus == 0 || refresh == 1) {
        for (int j = 0; j < n; j++) {
            for (int s = 0; s < 5; s++) jCQueue[j][s] = jcmd[j];
            jdelay[j] = jcmd[j];
        }
        queueStatus = 1;
        return 0;
    }
    // Slots 2..5 carry the last four commands; slot 1 is touched by a refill only.
    for (int j = 0; j < n; j++) {
        jdelay[j] = jCQueue[j][4];
        jCQueue[j][4] = jCQueue[j][3];
        jCQueue[j][3] = jCQueue[j][2];
        jCQueue[j][2] = jCQueue[j][1];
        jCQueue[j][1] = jcmd[j];
    }
    return 0;
}

int initScale(MOTION_COUNT_INFO *ci) {
    ci->s = ci->sigma != -1 ? (float)ci->c / (float)ci->sigma : 0.0f;
    ci->sigma_0 = ci->sigma;
    ci->k_a = 0;
    return 0;
}

int advanceScale(MOTION_COUNT_INFO *ci) {
    if (ci->sigma == -1) return 0;
    float r = (float)(ci->sigma - ci->c + 1);
    if (r <= 1.0f) {
        ci->ds = 1.0f - ci->s;
        ci->s = 1.0f;
    } else if (ci->k_a != 0) {
        float ka = (float)ci->k_a;
        ci->ds = ((1.0f - ci->s) + ci->a * 0.5f * ka * ka) / r - ci->a * (ka - 0.5f);
        ci->s += ci->ds;
        ci->k_a -= 1;
    } else {
        ci->ds = (1.0f - ci->s) / r;
        ci->s += ci->ds;
    }
    return 0;
}
