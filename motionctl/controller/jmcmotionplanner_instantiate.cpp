// The instantiations run after the request decision: the planned request
// becomes the current motion, or the planner holds idle, pauses, or leaves a
// pause. They copy and convert only; nothing of the trajectory is computed.

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// A mode found neither here nor in isCartesianMotion gets only the common part of
// instantiateOrdinary, and its count stays the one startCount took from count_0[0].
bool isJointMotion(int mode) {
    return mode == JOINT || mode == SPTP || mode == SERVOJOINT || mode == JSPLINEPOINT || mode == SERVOJTORQUE;
}

bool isCartesianMotion(int mode) {
    switch (mode) {
        case CARTESIANLIN: case CARTESIANARC: case SLIN: case SARC: case CARTESIANCIRCLE: case CARTESIANSPIRAL:
        case NEWSPLINE: case LASERRECORD: case SPIRALSEARCH: case ROTINSERT: case LININSERT: case FINDSURFACE:
        case CARTESIANDMP: case CARTSSCIRCLE: case CARTDISCRETEP: case CARTTRAJECTORY:
            return true;
        default:
            return false;
    }
}

// The interpolation count of a motion that starts now.
void startCount(MOTION_PARAMETER_BLOCK *mpb) {
    // Must run before the joint or Cartesian part of an ordinary motion: sigma is only preset here
    // from count_0[0], and instantiateJointMotion then replaces it with the longest joint count. A
    // playback keeps the preset.
    SharedStore(mpb->ci.c, 0);
    mpb->cycle = 1;
    mpb->nextCount = 0;
    mpb->ci.sigma = mpb->ci.count_0[0];
    // motionDoneResetPara sets this to 1 at a completion. While it is 0, serveOutputsWithNoMotion
    // takes a motion that has just given way to idle as cut by a stop and drops the outputs meant
    // for its end.
    mpb->expiringCycles = 0;
}

// Flange pose of a set of joints; the arm configuration found along with it is discarded.
TRSF forwardPose(const JNTS &j) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j.v);
    return t;
}

// Moves the joint plan from the next... fields into those of the running motion. Relies on
// instantiateOrdinary having set jointPos and called startCount before.
void instantiateJointMotion(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    int n = mpb->sysJntsNo;
    mpb->ci.sigma = 0;
    for (int i = 0; i < n; i++) {
        SharedStore(mpb->ci.count[i], mpb->ci.count_0[i]);
        // The motion lasts as long as its slowest joint: counts of 120, 80 and 200 give sigma 200.
        if (mpb->ci.count[i] > mpb->ci.sigma) mpb->ci.sigma = mpb->ci.count[i];
        mpb->cubic[i] = mpb->nextCubic[i];
    }
    mpb->finalJntTime = mpb->nextJntTime;
    mpb->finalJntAcc = mpb->nextJntAcc;
    mpb->blendStartJa1 = mpb->nextBlendStartJa1;
    mpb->blendStartJa2 = mpb->nextBlendStartJa2;
    mpb->blendEndJb1 = mpb->nextBlendEndJb1;
    mpb->blendEndJb2 = mpb->nextBlendEndJb2;
    mpb->jntBlendPar = mpb->nextJntBlendPar;
    mpb->blendTau = mpb->nextBlendTau;
    for (int i = 0; i < n; i++) {
        SharedStore(mpb->ci.blend[i], mpb->ci.blend_0[i]);
        // Zeroed once taken over, so a later motion planned without a blend does not inherit this
        // one.
        SharedStore(mpb->ci.blend_0[i], 0);
    }
    if (r.interMode == SERVOJOINT) {
        mpb->interval = r.interval;
        // Turns the filter time into a number of samples: 8 ms at a sample time of 1 ms becomes 8.
        mpb->filterTime = r.filterTime / mpb->sampleTime;
        for (int i = 0; i < 4; i++) {
            // The old value has to be saved before the next line overwrites it. For the first
            // streamed request after updateJointCartGoalPos it is the external-axis position at
            // that moment.
            mpb->preServoJExAxisPos[i] = mpb->servoJExAxisPos[i];
            mpb->servoJExAxisPos[i] = r.servoJExAxisPos[i];
        }
        mpb->servoJCmdNum = r.servoJCmdNum;
        mpb->curServoJPara.servoJCmdNum = r.servoJCmdNum;
        if (r.servoJCmdNum != 0) {
            // jointPos already holds this request's target here, since instantiateOrdinary
            // replaces it before calling this function.
            for (int i = 0; i < 6; i++) mpb->curServoJPara.servoJPos[i] = mpb->jointPos.v[i];
            mpb->curServoJPara.servoJGetCmdTime = planner::realtimeNanoseconds();
        }
    }
    if (r.interMode == SERVOJTORQUE) {
        for (int i = 0; i < 6; i++) mpb->jTorque[i] = r.jTorque[i];
    }
    mpb->curLimitsJnt = mpb->limitsJnt;
    if (r.interMode == SPTP) SharedStore(mpb->curDiscretePNum, r.discretePNum);
}

// Counterpart of instantiateJointMotion for paths: the whole path runs on one count and one blend,
// so only index 0 of the count and blend arrays is used.
void instantiateCartesianMotion(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    SharedStore(mpb->ci.count[0], mpb->ci.count_0[0]);
    mpb->ci.sigma = mpb->ci.count[0];
    mpb->finalTrjTime = mpb->nextTrjTime;
    mpb->finalTrjAcc = mpb->nextTrjAcc;
    mpb->finalWeaveInBase = mpb->nextWeaveInBase;
    SharedStore(mpb->ci.blend[0], mpb->ci.blend_0[0]);
    mpb->tfBlendPar = mpb->nextTfBlendPar;
    // Only a blend longer than one count brings its blendTau along and is used up here; with 0 or
    // 1 both blendTau and blend_0[0] keep their values.
    if (mpb->ci.blend_0[0] > 1) {
        SharedStore(mpb->ci.blend_0[0], 0);
        mpb->blendTau = mpb->nextBlendTau;
    }
    if (r.interMode == CARTESIANLIN) {
        mpb->wireSearchFlag = r.wireSearchFlag;
        // The state frame thread reads the turn words.
        SharedStore(mpb->turnMode, r.turnMode);
        SharedStoreArray(mpb->turnNumber, r.turnNumber, 4);
    } else {
        // Cleared for every other path mode, so a wire search asked for by an earlier line does
        // not stay on. The turn words, in contrast, keep the values of the last line.
        mpb->wireSearchFlag = 0;
    }
    // Only modes with parameters of their own appear here; plain lines and arcs need nothing
    // beyond the fields copied above.
    switch (r.interMode) {
        case NEWSPLINE:
            mpb->nspline = mpb->nextnspline;
            mpb->finalLinCircleTime = mpb->nextLinCircleTime;
            mpb->lincircleblend = mpb->nextlincircleblend;
            for (int i = 0; i < 4; i++) {
                mpb->finalNewSplineTime[i] = mpb->nextNewSplineTime[i];
                mpb->finalNewSplineCPoint[i] = mpb->nextNewSplineCPoint[i];
            }
            mpb->finalNewSplineInvMatrix = mpb->nextNewSplineInvMatrix;
            break;
        case SPIRALSEARCH: mpb->spiralSearchPara = r.spiralSearch; break;
        case ROTINSERT: mpb->rotInsertPara = r.rotInsert; break;
        case LININSERT: mpb->linInsertPara = r.linInsert; break;
        case FINDSURFACE: mpb->findSurfacePara = r.findSurface; break;
        case CARTESIANDMP: mpb->dmpRatio = r.dmpRatio; break;
        case CARTSSCIRCLE:
            mpb->sscircleRadius = r.sscircleRadius;
            mpb->sscircleAngvel = r.sscircleAngvel;
            break;
        case CARTDISCRETEP: SharedStore(mpb->curDiscretePNum, r.discretePNum); break;
    }
    // The running motion gets its own copy of the limits and of the allowed joint values.
    // slowRestForJoints plans the rest of a paused path with curLimitsGoto, and
    // fullOverrideJointsAllow works on the curJointsAllow values.
    mpb->curLimitsGoto = mpb->limitsGoto;
    mpb->curJointsAllowVel = mpb->jointsAllowVel;
    mpb->curJointsAllowAcc = mpb->jointsAllowAcc;
    mpb->curFullOverrideProbe = mpb->fullOverrideProbe;
}

// Takes over a motion or spline request. The tool and work-piece numbers index the tables
// unchecked here, so the caller must have checked their range. The order matters: frames first,
// then the poses converted with them, then the count, then the part specific to the mode.
void instantiateOrdinary(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    SharedStore(mpb->currentLine, r.curLine);
    mpb->motionCmdNum = r.motionCmdNum;
    mpb->motionId = r.motionId;
    mpb->motionHasTimeLimit = 1;
    mpb->lastTargetFixed = mpb->targetFixed;
    mpb->targetFixed = r.targetFixed;
    mpb->lastInterMode = mpb->interMode;
    SharedStore(mpb->interMode, r.interMode);
    mpb->config = r.configTarget;
    mpb->shoulderConfig = r.shoulderConfig;
    mpb->elbowConfig = r.elbowConfig;
    mpb->wristConfig = r.wristConfig;

    // Read before the number is overwritten below, as the previous frame number cannot be
    // recovered afterwards.
    mpb->lastWorkPieceNum = SharedLoad(mpb->workPieceNum);
    // The setters of other threads rewrite these frames too: one rewrite.
    jmcFramesWriteBegin();
    SharedStore(mpb->toolNum, r.toolNum);
    SharedStore(mpb->workPieceNum, r.workPieceNum);
    jmcStoreFrame(mpb->TOOL, SharedLoadFrame(mpb->TOOLList[r.toolNum]));
    jmcStoreFrame(mpb->ETCP, SharedLoadFrame(mpb->ETCPList[r.toolNum]));
    jmcStoreFrame(mpb->wpInBase, SharedLoadFrame(mpb->WPList[r.workPieceNum]));
    jmcFramesWriteEnd();
    mpb->loadNum = SharedLoad(mpb->loadNumList[r.toolNum]);
    // A load number beyond the table is still recorded in loadNum, but weight and centre keep the
    // values of the previous load.
    if (mpb->loadNum < MAXLOADNUM) {
        mpb->loadWeight = mpb->loadWeightList[mpb->loadNum];
        mpb->loadCoord = mpb->loadCoordList[mpb->loadNum];
    }

    mpb->preGoalPos = mpb->goalPos;
    // The request gives the tool pose, while goalPos holds the flange pose. tcpToFlange reads
    // mpb->TOOL, so the frames above must already be those of this request; tool 0 passes the pose
    // through unless it is an external-TCP tool.
    mpb->goalPos = planner::tcpToFlange(SharedLoad(mpb->toolNum), r.goalPos, mpb);

    int mode = r.interMode;
    if (mode == CARTESIANARC || mode == CARTESIANCIRCLE || mode == CARTESIANSPIRAL || mode == SARC) {
        if (mode == CARTESIANSPIRAL) mpb->newSpiralFlag = r.newSpiralFlag;
        // A spiral with newSpiralFlag 1 is described by newSpiralOpt alone; arcOpt and the middle
        // points then keep the values of an earlier motion.
        if (mode == CARTESIANSPIRAL && r.newSpiralFlag == 1) {
            mpb->newSpiralOpt = r.newSpiralOpt;
        } else {
            mpb->arcOptLast = mpb->arcOpt;
            mpb->arcOpt = r.arcOpt;
            mpb->middlePos = planner::tcpToFlange(SharedLoad(mpb->toolNum), r.middlePos, mpb);
            if (mode == CARTESIANCIRCLE || mode == CARTESIANSPIRAL)
                mpb->middlePos2 = planner::tcpToFlange(SharedLoad(mpb->toolNum), r.middlePos2, mpb);
        }
    }

    mpb->preJntPos = mpb->jointPos;
    mpb->jointPos = r.jointPos;
    // Takes the goal as requested, without the flange conversion applied to goalPos.
    mpb->tC0 = r.goalPos;
    mpb->blendR = r.blendR;
    mpb->ptpBlend = r.ptpBlend;

    mpb->activeTransVel = mpb->nextTransVel;
    mpb->activeRotVel = mpb->nextRotVel;
    mpb->activeJointVel = mpb->nextJointVel;
    mpb->activeTransAccel = mpb->nextTransAccel;
    mpb->activeRotAccel = mpb->nextRotAccel;
    mpb->activeJointAccel = mpb->nextJointAccel;

    mpb->newMotion = 1;
    mpb->targetType = r.targetType;
    startCount(mpb);

    if (isJointMotion(mode)) {
        instantiateJointMotion(mpb, r);
    } else if (isCartesianMotion(mode)) {
        instantiateCartesianMotion(mpb, r);
    }

    SharedStore(mpb->mpbType, r.mrType);
    memset(&mcb.weldTrackControl, 0, sizeof(mcb.weldTrackControl));
    // A SplineCmd request leaves the spline state as it is; only an ordinary motion command
    // initialises it anew.
    if (r.mrType == MotionCmd) splineInit();
}

// Starts the replay of a recorded trajectory. Unlike an ordinary motion, the tool comes from the
// recording rather than from the request, and the goal is the recording's last point.
void instantiatePlayback(MOTION_PARAMETER_BLOCK *mpb, const MOTION_REQUEST &r) {
    SharedStore(mpb->currentLine, r.curLine);
    mpb->motionHasTimeLimit = 1;
    SharedStore(mpb->interMode, r.interMode);
    // Without a new recording the one already in TPDPos is played.
    if (r.nextTPD) tpdCopyRecording(&mpb->TPDPos, r.nextTPD);
    if (mpb->TPDPos.blend == 1) bSplineCurveTakeNext();

    const TPD &p = mpb->TPDPos;
    // A recording with a tool number outside the table is played with the tool and frames now in
    // force.
    if (p.toolNum >= 0 && p.toolNum < MAXTOOLNUM) {
        jmcFramesWriteBegin();
        SharedStore(mpb->toolNum, p.toolNum);
        jmcStoreFrame(mpb->TOOL, SharedLoadFrame(mpb->TOOLList[p.toolNum]));
        jmcStoreFrame(mpb->ETCP, SharedLoadFrame(mpb->ETCPList[p.toolNum]));
        jmcFramesWriteEnd();
    }
    // An empty or oversized point count leaves goal and joints untouched, which also keeps the
    // index num - 1 inside the array: with num 500 the last point is tpdpos[499].
    if (p.num > 0 && p.num <= MAXPNUM) {
        const TPDPOS &last = p.tpdpos[p.num - 1];
        JNTS j = mpb->jointPos;
        const float recorded[6] = {last.j1, last.j2, last.j3, last.j4, last.j5, last.j6};
        for (int i = 0; i < 6; i++) j.v[i] = recorded[i];
        // A joint replay derives the goal pose from the recorded joints, which gives the flange
        // directly. A line or arc uses the recorded tool pose instead and converts it to the
        // flange.
        if (r.interMode == JOINT) {
            mpb->jointPos = j;
            mpb->goalPos = forwardPose(j);
        } else if (r.interMode == CARTESIANLIN || r.interMode == CARTESIANARC) {
            TRSF tcp = planner::poseToTrsf(last.x, last.y, last.z, last.a, last.b, last.c);
            mpb->goalPos = planner::tcpToFlange(SharedLoad(mpb->toolNum), tcp, mpb);
            mpb->jointPos = j;
        }
    }

    SharedStore(mpb->mpbType, TPDCmd);
    startCount(mpb);
    tpdControl.cmdPointNum = 0;
    // Both averaging filters start afresh, so that samples of the previous motion do not enter the
    // first set-points of the replay.
    resetMoveAverage(mcb.average_filter_motion);
    resetMoveAverage(tpdControl.average_filter);
}

}  // namespace

// Makes the request in nextMotionRequest current. A playback is not held to the range check of the
// request's own numbers, because instantiatePlayback checks the tool of the recording itself.
int instantiateMotionRequest(MOTION_PARAMETER_BLOCK *mpb) {
    const MOTION_REQUEST &r = mpb->nextMotionRequest;
    // Numbers outside the tables cannot select a tool or frame; such a
    // request is consumed without effect.
    bool tablesOk = r.toolNum >= 0 && r.toolNum < MAXTOOLNUM && r.workPieceNum >= 0 &&
                    r.workPieceNum < MAXWORKPIECENUM;
    if ((r.mrType == MotionCmd || r.mrType == SplineCmd) && tablesOk) {
        instantiateOrdinary(mpb, r);
    } else if (r.mrType == TPDCmd) {
        instantiatePlayback(mpb, r);
    }
    // Cleared last: r refers to the pending request itself, and once the flag is 0 that slot
    // counts as free for another request.
    SharedStore(mpb->hasNextMotionOn, 0);
    return 0;
}

// Holds the arm with no motion running: blends and counts are cleared, and goal and joints are set
// onto the command once the arm has arrived there. In the drag state the command itself is first
// set onto the measured joints.
int instantiateIdleState(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->motionId = -1;
    mpb->motionHasTimeLimit = 0;
    mpb->lastTargetFixed = mpb->targetFixed;
    mpb->targetFixed = 1;
    mpb->newMotion = 1;
    mpb->targetType = TARGET_B;

    for (int i = 0; i < 6; i++) {
        SharedStore(mpb->ci.blend[i], 0);
        SharedStore(mpb->ci.blend_0[i], 0);
        mpb->ci.blend_min[i] = 0;
        mpb->ci.count_0[i] = 0;
    }
    memset(&mpb->jntBlendPar, 0, sizeof(mpb->jntBlendPar));
    memset(&mpb->nextJntBlendPar, 0, sizeof(mpb->nextJntBlendPar));
    memset(&mpb->tfBlendPar, 0, sizeof(mpb->tfBlendPar));
    memset(&mpb->nextTfBlendPar, 0, sizeof(mpb->nextTfBlendPar));
    SharedStore(mpb->ci.c, 0);

    // A zero range would make the tolerance below zero too, and no difference could then pass as
    // settled. The default 0.2 gives 0.2 / 40 = 0.005 per joint: a difference of 0.004 is settled,
    // 0.006 is not.
    if (mpb->posCmdDoneRange < 1e-6) mpb->posCmdDoneRange = 0.2;

    bool drag = mpb->state == TGEN_DRAG;
    bool settled = true;
    // In the drag state and after a finished weld search the comparison is skipped and the arm
    // counts as settled.
    if (!drag && SharedLoad(mcb.weldControl.searchDone) != 1) {
        // The goal follows the command only once the arm has reached it.
        for (int i = 0; i < 6; i++)
            if (fabs(mpb->jC.v[i] - mpb->j6.v[i]) >= mpb->posCmdDoneRange / 40.0) settled = false;
    }
    // The configuration a finished move leaves is that of its last set-point,
    // final before the idle state can be seen; the measured pose may still be
    // on its way there (on a slow controller, in the configuration it left),
    // so it counts only once the arm has reached the command.
    if (settled) {
        mpb->config = (uint64_t)SharedLoad(mpb->configStatus);
    } else {
        TRSF unused;
        unsigned long commanded = 0;
        // If the forward kinematics reports an error, the previous configuration is kept.
        if (newFwdKinematics(&unused, &commanded, mpb->jC.v) != 1) mpb->config = commanded;
    }
    if (settled) {
        if (drag) {
            int n = mpb->sysJntsNo < 6 ? mpb->sysJntsNo : 6;
            for (int i = 0; i < n; i++) {
                // Compares the jump the command is about to make, taken per 1 ms cycle as a speed,
                // with four times the default joint speed: at a default of 180, a jump of 0.8
                // gives 800 > 720 and is logged. It only logs, once per cycle at most, and must
                // come before jC is overwritten, when the difference would be zero.
                if (fabs(mpb->jC.v[i] - mpb->j6.v[i]) * 1000.0 > 4.0 * mpb->defaultJointVel.v[i]) {
                    const double *c = mpb->jC.v, *m = mpb->j6.v, *v = mpb->j6vel.v;
                    Write_Log(LOG_DEBUG, "jC %f %f %f %f %f %f", c[0], c[1], c[2], c[3], c[4], c[5]);
                    Write_Log(LOG_DEBUG, "j6 %f %f %f %f %f %f", m[0], m[1], m[2], m[3], m[4], m[5]);
                    Write_Log(LOG_DEBUG, "j6vel %f %f %f %f %f %f", v[0] * 1000, v[1] * 1000, v[2] * 1000,
                              v[3] * 1000, v[4] * 1000, v[5] * 1000);
                    break;
                }
            }
            // The command follows the hand-guided arm.
            mpb->jC0 = mpb->j6;
            SharedStoreJoints(mpb->jC, mpb->j6);
            // Computed from the jC just stored, so that pose and joint command agree when the goal
            // is taken from them below.
            SharedStoreFrame(mpb->tC, forwardPose(mpb->jC));
        }
        mpb->goalPos = mpb->tC;
        mpb->jointPos = mpb->jC;
        TRSF inExAxis, inWorkPiece;
        toolInBaseTrsfToToolInExAxis_RealTime(mpb->goalPos, mcb.exAxisDHPara, mpb->externalAxisInBase_RT,
                                              &inExAxis);
        baseTrsfToWorkPiece(SharedLoad(mpb->workPieceNum), inExAxis, &inWorkPiece);
        mpb->goalPos = inWorkPiece;
        mpb->jCLast = mpb->jC;
        mpb->tCLast = forwardPose(mpb->jC);
    }
    checkForExAxisCmdBackDiffOverError();
    return 0;
}

// Freezes the running motion so that clearPauseState can continue it. Goal and targetFixed are
// saved before targetFixed is overwritten for the hold.
int instantiatePauseState(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->motionHasTimeLimit = 0;
    mpb->SAVEtargetFixed = mpb->targetFixed;
    mpb->SAVEgoalPosition = mpb->goalPos;
    int num = mpb->ci.c;
    // May change the count through the pointer, hence the local copy. The result goes back into
    // ci.c before ci is saved, so SAVEci holds the same count.
    slowDownPauseRecordNum(&num);
    SharedStore(mpb->ci.c, num);
    mpb->SAVEci = mpb->ci;
    mpb->lastTargetFixed = mpb->targetFixed;
    mpb->targetFixed = 1;
    mpb->newMotion = 1;
    mpb->targetType = TARGET_B;
    mpb->cycle = 0;
    return 0;
}

// Leaves the pause by putting back the goal and targetFixed saved by instantiatePauseState, which
// must therefore have run before.
int clearPauseState(MOTION_PARAMETER_BLOCK *mpb) {
    mpb->motionHasTimeLimit = 1;
    mpb->goalPos = mpb->SAVEgoalPosition;
    mpb->lastTargetFixed = mpb->targetFixed;
    mpb->targetFixed = mpb->SAVEtargetFixed;
    // The resume has re-planned the count already; the motion goes on from it.
    mpb->SAVEci = mpb->ci;
    mpb->cycle = 1;
    // The motion is continued, not begun, so unlike the other instantiations this one does not
    // mark a new motion.
    mpb->newMotion = 0;
    mpb->targetType = TARGET_KNOWN;
    planner::replanCatchAfterPause(mpb);
    return 0;
}
