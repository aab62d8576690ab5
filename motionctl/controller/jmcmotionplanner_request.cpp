// The planner's request state machine: stop handling, the end and early end
// of the running motion, the request decision between idle, service and
// pause, hand guiding, and the planner state that results.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

constexpr uint8_t kDoErrorStop = 1;
constexpr uint8_t kDoArcOn = 6;
constexpr uint8_t kDiCurMotionStop = 14;
constexpr uint8_t kDoWireSearchStart = 16;

// The pending motion planned again from the goal just updated. A spline
// point is planned once only: its plan appends the point to its block's
// interpolators, which already run from the point before it, so a second
// plan would put the point into the block twice and the set-point would
// jump (the joint command-speed check stops the arm).
void replanNext(MOTION_PARAMETER_BLOCK *mpb) {
    if (mpb->hasNextMotionOn != 1) return;
    if (mpb->nextMotionRequest.mrType == SplineCmd) return;
    setupPendingMotion(mpb);
}

// The synchronous external-axis move ends with the arm motion that carried it.
void endSyncExAxisMove(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    EXTERNALAXIS_CONTROL &ex = mcb->exAxisControl;
    if (mpb->finishCode == -1 || ex.exAxisRequest.synFlag != 1) return;
    ex.exAxisMotionStatus = 0;
    ex.exAxisMotionCount = 0;
    memset(&ex.exAxisRequest, 0, sizeof(ex.exAxisRequest));
    ex.exAxisMotionTotalCount = 0;
}

void collisionReset(MOTION_CONTROL_BLOCK *mcb) {
    if (mcb->collisionError != kxCtlCollisionOK) {
        mcb->collisionError = kxCtlCollisionOK;
        mcb->collisionStateback = 0;
        doConfigHandle(kDoErrorStop, 0);
    }
}

void clearFlag(uint8_t *flag) {
    if (SharedLoad(*flag)) SharedStore(*flag, 0);
}

void handleStop(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    jmcModeOverrideMoveEnded();
    planner::clearAllQueues();
    clearPendingMotion(mpb);
    moveLedgerCutUnfinished();
    mpb->cycle = 0;
    mpb->finishCode = SharedLoad(mcb->stopReq);
    mpb->completedOnSchedule = 0;
    mpb->expiringCycles = 0;
    mpb->weldTrackSpeed = 0;

    resetWeldControlPara();
    kxmcInitForceParamBlock();
    resetConveyorPara();
    resetExAxisPara();
    resetForceControlPara();
    jmcResetFindSurfaceCenterPara();
    kxmcResetTorqueRecordPara();

    updateJointCartGoalPos(mcb, mpb);

    EXTERNALAXIS_CONTROL &ex = mcb->exAxisControl;
    memset(&ex.exAxisRequest, 0, sizeof(ex.exAxisRequest));
    ex.exAxisMotionCount = 0;
    ex.exAxisMotionTotalCount = 0;
    SharedStore(ex.exAxisMotionStatus, 0);

    if (mcb->enabled == 1) slowDownStopComputePos();
    // Braking, standing or resumed, the paused motion is over: a record left
    // would steer the next move's set-point onto the old curve.
    slowDownPauseEnd();

    if (mpb->circleResumeFlag == 1) mpb->circleResumeFlag = 0;
    if (SharedLoad(mcb->servoJStatus) == 1) {
        // Marked while the mode still refuses moves: a move let in once it
        // is off is queued after the mark.
        jmcServoJStreamCutByStop();
        SharedStore(mcb->servoJStatus, 0);
    }

    jmcResetWorkPieceTrsf();
    jmcResetToolTrsf();
    jmcResetJSplinePSpeedFlag();
    jmcPathClockReset();
    resetMotionFlyDOPara();
    resetMotionFlyAOPara();
    jmcResetFocusPara();

    if (mpb->state != TGEN_DRAG && mcb->servoJTStatus == 1) {
        mcb->servoJTStatus = 0;
        SharedStore(mpb->interMode, JOINT);
    }

    clearFlag(&mcb->speedAutoChangeFlag);
    clearFlag(&mcb->speedChangeStatus);
    if (SharedLoad(mcb->speedManualChangeFlag)) {
        SharedStore(mcb->speedManualChangeFlag, 0);
        SharedStore(mcb->speedChangeStatus, 0);
    }
    clearFlag(&mcb->speedChangeRefreshFlagJ);
    clearFlag(&mcb->speedChangeRefreshFlagC);
    clearFlag(&mcb->speedChangeRefreshFlagR2J);
    clearFlag(&mcb->speedChangeRefreshFlagR2C);
    clearFlag(&mcb->speedChangeRefreshFlagR1J);
    clearFlag(&mcb->speedChangeRefreshFlagR1C);
    clearFlag(&mcb->oaccFlag);
    if (mcb->horizonSpiralCtl) {
        mcb->horizonSpiralCtl = 0;
        memset(&mcb->horizonSpiralPara, 0, sizeof(mcb->horizonSpiralPara));
    }
    clearFlag(&mcb->splineControl);

    jmcResetJointOverSpeedProtectPara();
    jmcResetStrangeProtectPara();
    kxmcInitFIROptimalPlanning();

    if (mpb->lookAheadTimeFlag) mpb->lookAheadTimeFlag = 0;
    if (mpb->lookAheadDoneFlag) mpb->lookAheadDoneFlag = 0;
}

void recordServoJPoint(MOTION_PARAMETER_BLOCK *mpb) {
    SERVOJPARA_REQUEST &rec = mpb->curServoJPara;
    rec.servoJCmdDoneTime = planner::realtimeNanoseconds();
    if (jmcServoJParaqAddToTail(rec) < 0) {
        // The record is kept; a full queue is emptied as a whole.
        Write_Log(LOG_WARN, "jmcServoJParaqAddToTail -1");
        if (jmcServoJParaqIsFull() == 1) {
            jmcServoJParaqClear();
            Write_Log(LOG_WARN, "jmcServoJParaqIsFull");
        }
        return;
    }
    Write_Log(LOG_DEBUG, "servoJCmdNum %ld servoJGetCmdTime %ld servoJCmdDoneTime %ld", (long)rec.servoJCmdNum,
              (long)rec.servoJGetCmdTime, (long)rec.servoJCmdDoneTime);
    Write_Log(LOG_DEBUG, "servoJPos %f %f %f %f %f %f", rec.servoJPos[0], rec.servoJPos[1], rec.servoJPos[2],
              rec.servoJPos[3], rec.servoJPos[4], rec.servoJPos[5]);
    memset(&rec, 0, sizeof(rec));
}

// The last two counts of a timed motion.
void handleMotionEnd(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    jmcModeOverrideMoveEnded();
    const WELD_TRACK_CONTROL &wt = mcb->weldTrackControl;
    if (mcb->weldControl.weldTrack == 0) {
        motionDoneResetPara(mpb);
    } else if (mcb->weldControl.weldTrack == 1 && wt.weldTrackActDist > wt.weldTrackPlanDist - 5.0) {
        motionDoneResetPara(mpb);
    }
    laserCmdEmptyJudge();

    int mode = mpb->interMode;
    if (mode == CARTESIANCIRCLE || mode == CARTESIANSPIRAL || mode == NEWSPLINE) updateJointCartGoalPos(mcb, mpb);
    // A new-spline point ends where the block's path has come, short of the
    // point (the path is planned a point or more behind the last one taken):
    // a move queued behind it, another client's, was planned from the point
    // and would start with a set-point step onto it. The block's own next
    // point goes on from its path as planned.
    if (mode == NEWSPLINE && mpb->nextMotionRequest.interMode != NEWSPLINE) replanNext(mpb);
    if (mode == CARTTRAJECTORY) {
        updateJointCartGoalPos(mcb, mpb);
        replanNext(mpb);
        kxmcInitLookAhead();
    }
    if (mcb->conveyorPara.conveyorTrack == 1) updateJointCartGoalPos(mcb, mpb);
    if (mode == CARTESIANCIRCLE && mpb->circleResumeFlag == 1) mpb->circleResumeFlag = 0;

    // A force-guided motion that reaches its planned end has not found its goal.
    if (mode == SPIRALSEARCH && mpb->spiralSearchFlag == 0) mcb->cmdPointError = kxCtlSpiralSearchFail;
    if (mode == ROTINSERT && mpb->rotInsertFlag == 0) mcb->cmdPointError = kxCtlRotInsertFail;
    if (mode == LININSERT && mpb->linInsertFlag == 0) mcb->cmdPointError = kxCtlLinInsertFail;
    if (mode == FINDSURFACE && mpb->findSurfaceFlag == 0) mcb->cmdPointError = kxCtlFindSurfaceFail;

    uint8_t &speedFlag = mpb->jSplinePSpeed.speedFlag;
    const uint8_t flag = SharedLoad(speedFlag);
    if (mode == JSPLINEPOINT && (flag == 1 || flag == 3 || flag == 4)) SharedStore(speedFlag, 0);

    if (mode == SERVOJOINT && mpb->curServoJPara.servoJCmdNum != 0) recordServoJPoint(mpb);

    endSyncExAxisMove(mcb, mpb);

    if (mpb->wireSearchFlag == 1) {
        mcb->weldControl.wireSearchControl.wireSearchSingleStart = 1;
        doConfigHandle(kDoWireSearchStart, 1);
        jmcExtDout(mcb->wireSearchStartExtDoNum, 1, SharedLoad(mpb->currentLine), 0);
    }
    if (SharedLoad(mcb->speedChangeStatus) == 1) SharedStore(mcb->speedChangeStatus, 0);
    if (mcb->jointOverSpeedStrategy == 2 || mcb->jointOverSpeedStrategy == 3)
        memset(&mpb->jointOverSpeedPara, 0, sizeof(mpb->jointOverSpeedPara));
    if (mcb->strangeProtectFlag == 1) {
        memset(&mpb->strangeProtectPara, 0, sizeof(mpb->strangeProtectPara));
        updateJointCartGoalPos(mcb, mpb);
        replanNext(mpb);
    }
    // A work-piece frame changed during the motion takes effect at its end.
    if (SharedLoad(mpb->WPListUpdateFlag) == 1) {
        int n = SharedLoad(mpb->workPieceNum);
        if (n >= 0 && n < MAXWORKPIECENUM) {
            const TRSF pending = jmcLoadFrame(mpb->WPListTemp);
            const TRSF before = jmcLoadFrame(mpb->WPList[n]);
            Write_Log(LOG_INFO, "WPListTemp %f %f %f", pending.p.x, pending.p.y, pending.p.z);
            Write_Log(LOG_INFO, "WPList %f %f %f", before.p.x, before.p.y, before.p.z);
            jmcFramesWriteBegin();
            jmcStoreFrame(mpb->WPList[n], SharedLoadFrame(mpb->WPListTemp));
            jmcFramesWriteEnd();
        }
        SharedStore(mpb->WPListUpdateFlag, 0);
    }
}

void endAndUpdate(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb, bool replan) {
    motionDoneResetPara(mpb);
    updateJointCartGoalPos(mcb, mpb);
    if (replan) replanNext(mpb);
}

// The catch state of the previous cycle: a grip is seen once.
uint8_t objCatchLast = 0;

void endAtCommand(MOTION_PARAMETER_BLOCK *mpb) {
    motionDoneResetPara(mpb);
    mpb->goalPos = mpb->tC;
    mpb->jointPos = mpb->jC;
}

// Every earlier count of a timed motion: its early ends.
void watchRunningMotion(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    static uint8_t curMotionStopInitFlag = 0;
    static uint8_t curMotionStopStatusLast = 0;

    const WELD_TRACK_CONTROL &wt = mcb->weldTrackControl;
    if (mcb->weldControl.weldTrack == 1 && wt.weldTrackActDist > wt.weldTrackPlanDist - 5.0)
        motionDoneResetPara(mpb);
    laserCmdEmptyJudge();
    endSyncExAxisMove(mcb, mpb);

    CONVEYOR_PARA &cv = mcb->conveyorPara;
    // Gripping ends the catch move; the raise move that follows the grip runs.
    // Programs switch the catch state with their outputs.
    const uint8_t objCatch = SharedLoad(cv.objCatch);
    if (cv.conveyorTrack == 1 && objCatch == 2 && objCatchLast != 2) endAtCommand(mpb);
    if ((cv.conveyorTrack == 2 && cv.followType == 0) || cv.conveyorTrack == 3) {
        if (llabs(conveyorCountDiff(cv.encoderPos, cv.cr.conveyorIOEncoder)) >
            llabs(conveyorCountDiff(cv.pointBEncoder, cv.pointIOEncoder))) {
            motionDoneResetPara(mpb);
            jmcMqClear();
            updateJointCartGoalPos(mcb, mpb);
        }
    }
    if (cv.conveyorTrack == 2 && cv.followType == 1) {
        double followed = 0;
        conveyorPosCalculate_mm(llabs(conveyorCountDiff(cv.encoderPos, cv.followStartEncoderPos)), &followed);
        if (followed > cv.followEnddis) {
            motionDoneResetPara(mpb);
            jmcMqClear();
            updateJointCartGoalPos(mcb, mpb);
            Write_Log(LOG_WARN, "Over B point");
        }
        if (objCatch == 2) {
            motionDoneResetPara(mpb);
            jmcMqClear();
            updateJointCartGoalPos(mcb, mpb);
        }
    }

    // The stop-current-motion input acts on its rising edge only.
    uint8_t level = 0, configured = 0;
    diConfigHandle(kDiCurMotionStop, &level, &configured);
    if (!curMotionStopInitFlag) {
        curMotionStopStatusLast = level;
        curMotionStopInitFlag = 1;
    }
    if (configured == 1 && curMotionStopStatusLast == 0 && level == 1) endAndUpdate(mcb, mpb, true);
    curMotionStopStatusLast = level;

    if (mcb->weldControl.segmentWeldStatus == 2) {
        mcb->weldControl.segmentWeldStatus = 0;
        doConfigHandle(kDoArcOn, 0);
        endAtCommand(mpb);
    }

    int mode = mpb->interMode;
    bool found = (mode == SPIRALSEARCH && mpb->spiralSearchFlag == 1) ||
                 (mode == ROTINSERT && mpb->rotInsertFlag == 1) || (mode == LININSERT && mpb->linInsertFlag == 1) ||
                 (mode == FINDSURFACE && mpb->findSurfaceFlag == 1);
    if (found) {
        Write_Log(LOG_WARN, "motion %d early end", mode);
        endAndUpdate(mcb, mpb, true);
    }
    if (mode == CARTTRAJECTORY && mpb->lookAheadTimeFlag == 2 && mpb->lookAheadDoneFlag == 1) {
        mpb->lookAheadTimeFlag = 0;
        mpb->lookAheadDoneFlag = 0;
        Write_Log(LOG_INFO, "lookAhead end");
        endAndUpdate(mcb, mpb, true);
    }
}

int pauseEntry(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb, float *rateOfPeriodLast) {
    // While weaving the pause waits for the end of a weave period.
    if (mcb->weldControl.weaveStart == 1) {
        if (mcb->weaveStatus.RateOfPeriod - *rateOfPeriodLast >= 0) {
            *rateOfPeriodLast = mcb->weaveStatus.RateOfPeriod;
            return 0;
        }
    }
    // Nor is a blend braked: its far end is the next move's plan.
    if (jmcSetpointOnBlend()) return 0;
    // Nor a move that runs on to its end, where the pause takes it.
    if (slowDownPauseRunsOnToItsEnd()) return 0;
    *rateOfPeriodLast = 0;
    mpb->completedOnSchedule = 0;
    mpb->SAVEstate = mpb->state;
    jmcResetDOSignal();
    slowDownPauseRecordProcess();
    // A path braking on its clock into its next motion runs on until it stands.
    if (jmcPathClockBrakesThrough() || slowDownPauseRunsOnToItsEnd()) return 0;
    return ENTER_PAUSE_STATE;
}

int resume(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    SLOWDOWN_PAUSE &sp = mcb->slowDownPause;
    if (sp.pauseRecordFlag == 1 && sp.pauseDoneFlag != 1.0) return 0;  // still braking
    mpb->completedOnSchedule = 1;
    int code;
    if (mpb->SAVEstate == -1 || mpb->SAVEstate == TGEN_IDLE) {
        if (mpb->hasNextMotionOn) {
            code = SERVICE_NEXT_REQUEST;
            if (mpb->SAVEstate == TGEN_IDLE) mpb->finishCode = ON_NORMAL;
        } else {
            code = ENTER_IDLE_STATE;
        }
    } else {
        code = LEAVE_PAUSE_STATE;
    }
    slowDownPauseQueueFollowEnd();
    slowDownPauseResumeProcess();
    memset(&sp, 0, sizeof(sp));
    collisionReset(mcb);
    return code;
}

int requestDecision(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    static float RateOfPeriodLast = 0;
    bool ended = mpb->finishCode != -1;
    if (ended) {
        slowDownPauseRunOnEnded();
        if (SharedLoad(mcb->pauseReq) && SharedLoad(mcb->stopReq)) {
            SharedStore(mcb->pauseReq, 0);
            collisionReset(mcb);
            memset(&mcb->slowDownPause, 0, sizeof(mcb->slowDownPause));
            return ENTER_IDLE_STATE;
        }
        // A path still braking on its clock brakes on into its next motion.
        // A move that hands over on a blend goes on into the next one,
        // which takes the pause once the blend has ended.
        if (SharedLoad(mcb->pauseReq) && !(mpb->hasNextMotionOn && (jmcPathClockBrakesThrough() || jmcEndedOnBlend()))) {
            mpb->SAVEstate = -1;
            return ENTER_PAUSE_STATE;
        }
        if (mpb->hasNextMotionOn) return SERVICE_NEXT_REQUEST;
        if (mpb->state == TGEN_DRAG) return ENTER_DRAG_STATE;
        return ENTER_IDLE_STATE;
    }
    if (SharedLoad(mcb->pauseReq) && mpb->state != TGEN_PAUSE && mpb->cycle != 0)
        return pauseEntry(mcb, mpb, &RateOfPeriodLast);
    if (SharedLoad(mcb->pauseReq) && mpb->state == TGEN_PAUSE && mpb->cycle == 0) {
        SLOWDOWN_PAUSE &sp = mcb->slowDownPause;
        slowDownPauseQueueFollowsOverride();
        if (sp.pauseRecordFlag == 1) {
            sp.pauseCycleFlag = 1;
            if (sp.pauseDoneFlag == 1.0) {
                sp.pauseCycleFlag = 0;
                sp.pauseRecordFlag = 0;
            }
        }
        return ENTER_PAUSE_STATE;
    }
    if (!SharedLoad(mcb->pauseReq) && mpb->state == TGEN_PAUSE) return resume(mcb, mpb);
    if (mpb->state == TGEN_IDLE) {
        if (mpb->hasNextMotionOn) {
            mpb->completedOnSchedule = 1;
            mpb->finishCode = ON_NORMAL;
            return SERVICE_NEXT_REQUEST;
        }
        return ENTER_IDLE_STATE;
    }
    return 0;
}

bool busFault(const MOTION_CONTROL_BLOCK *mcb) {
    for (int i = 0; i < 8; i++)
        if (mcb->slaveError[i] != kxCtlSlaveOK) return true;
    return mcb->slaveNumError != kxCtlSlaveNumOK || mcb->halAbnormalFlag == 1 || mcb->halDataAbnormalFlag == 1;
}

// Hand guiding; returns the code that replaces the decision's, or -1.
int dragControl(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    // The drag switch is set by the task cycle and the command threads.
    const uint8_t dragRequest = SharedLoad(mcb->dragControl);
    if (mpb->state == TGEN_IDLE && !busFault(mcb) && mpb->hasNextMotionOn == 0 && dragRequest == 1) {
        bool collided = mcb->collisionError != kxCtlCollisionOK;
        if (mcb->mode == 1 || (mcb->mode == 0 && (collided || mcb->collisionPauseFlag == 5))) {
            jmcSetRobotMode(2);
            jmcStop();
            Write_Log(LOG_DEBUG, "enter drag,mode:%d", (int)mcb->mode);
        }
        SharedStore(mpb->interMode, JOINT);
        return ENTER_DRAG_STATE;
    }
    if (mpb->state == TGEN_DRAG && (dragRequest == 0 || mcb->enabled == 0)) {
        if (mcb->mode == 2) {
            jmcSetRobotMode(1);
            jmcStart();
            planner::clearAllQueues();
            clearPendingMotion(mpb);
            Write_Log(LOG_DEBUG, "leave drag,mode:%d", (int)mcb->mode);
        }
        // The planner waits in drag until every drive has left its drag mode.
        int joints = mpb->sysJntsNo < 6 ? mpb->sysJntsNo : 6;
        bool driveInDrag = false;
        for (int i = 0; i < joints; i++) {
            unsigned char bit = 0;
            bitGet(how.statusWord[i], 13, &bit);
            if (bit) driveInDrag = true;
        }
        int code = ENTER_DRAG_STATE;
        if (!driveInDrag || mcb->enabled == 0) {
            code = ENTER_IDLE_STATE;
            jmcUpdateJointCartGoalPos();
        }
        if (mcb->enabled == 0 && dragRequest == 1) SharedStore(mcb->dragControl, 0);
        return code;
    }
    return -1;
}

}  // namespace

int motionRequestControl(MOTION_CONTROL_BLOCK *mcb, MOTION_PARAMETER_BLOCK *mpb) {
    const uint8_t objCatchNow = SharedLoad(mcb->conveyorPara.objCatch);
    // The measured arm of this cycle against the end a move stopped at.
    moveLedgerWatchArrival();
    // Keep the braking start of a later stop at the present command.
    if (SharedLoad(mcb->stopReq) == 0 || mcb->enabled == 0) slowDownStopKeepAtCommand();

    if (SharedLoad(mcb->stopReq) != 0) {
        const uint32_t asked = jmcStopCount();
        handleStop(mcb, mpb);
        jmcStopNoteTaken(asked);
    } else if (mpb->motionHasTimeLimit != 0) {
        if (mpb->ci.c >= mpb->ci.sigma - mpb->endCount - 2) {
            handleMotionEnd(mcb, mpb);
        } else if (mpb->ci.c < mpb->ci.sigma - mpb->endCount - 1) {
            watchRunningMotion(mcb, mpb);
        }
    }

    int code = requestDecision(mcb, mpb);
    int drag = dragControl(mcb, mpb);
    if (drag >= 0) code = drag;

    if (code != 0) {
        // The fates before the state that shows them.
        if (mpb->finishCode == ON_NORMAL) moveLedgerRunningEnded();
        if (code == SERVICE_NEXT_REQUEST) {
            moveLedgerServiced();
            slowDownPauseRaisedChangeEndsWithItsMove();
        }
        mpb->lastState = mpb->state;
        switch (code) {
            case SERVICE_NEXT_REQUEST: SharedStore(mpb->state, TGEN_SERVICE); break;
            case ENTER_IDLE_STATE: SharedStore(mpb->state, TGEN_IDLE); break;
            case ENTER_PAUSE_STATE: SharedStore(mpb->state, TGEN_PAUSE); break;
            case LEAVE_PAUSE_STATE: SharedStore(mpb->state, mpb->SAVEstate); break;
            case ENTER_DRAG_STATE: SharedStore(mpb->state, TGEN_DRAG); break;
        }
    }
    objCatchLast = objCatchNow;
    return code;
}
