// The set-point solver: branch selection and blend windows, the joint motion
// cycle, the Cartesian tail that turns a TCP set-point into joints, the joint
// servo and replay cycles, and the output stage.

#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/jmcmotionsolvercart.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "forcectl/forcesensor/kxmcconstforcecycle.h"
#include "forcectl/forcesensor/kxmcenddragcycle.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinequeue.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/welding/jmcweldexaxisadjust.h"
#include "motionctl/welding/jmcweldtrack.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

int joints() { return mpb.sysJntsNo < 6 ? mpb.sysJntsNo : 6; }

TRSF forwardPose(const double *j) {
    TRSF t;
    unitTrsf(&t);
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j);
    return t;
}

// ---- Speed-override retargeting ----

// Last non-zero automatic and manual override, per branch.
struct OverrideMemory {
    float autoScale = 0;
    float manualScale = 0;
};

OverrideMemory jointOverride;

// The running joint move follows the FIR profile (planned in its first
// cycle); the command thread reads it to refuse a speed change.
uint8_t firJointProfileRuns = 0;

// Target speeds for the on-line speed change: the running profile's speeds
// scaled by new override / the override the profile was planned with.
void retargetJointSpeed(OverrideMemory &memory) {
    MODE_OVERRIDE_CHANGE c;
    if (!jmcModeOverrideChange(&c)) return;
    const float newScale = c.scale, lastScale = c.last;
    float *remembered = c.flag == &mcb.speedAutoChangeFlag ? &memory.autoScale : &memory.manualScale;
    uint8_t *flag = jmcModeOverrideEngineFlag(&c);
    float oldScale = fabsf(lastScale) >= 1e-6f ? lastScale : *remembered;
    // An override that has been 0 ever since start-up gives no planning
    // scale to compare with: the profile keeps its speed.
    if (fabsf(oldScale) >= 1e-6f) {
        double target[6] = {0, 0, 0, 0, 0, 0};
        for (int i = 0; i < joints(); i++) target[i] = mpb.curLimitsJnt.maxVel.v[i] * newScale / oldScale;
        speedChangeMotionJoint(target, flag);
    }
    if (fabsf(newScale) < 1e-6f && fabsf(oldScale) > 1e-6f) *remembered = oldScale;
}

// ---- Blends between Cartesian motions ----

// Pose of a blend between motion types from and to at blend index n; false
// for a pair that is never blended.
bool sampleCartBlend(int from, int to, const JMC_CARTESIAN_BLEND_PARAMS &par, long n, TRSF *out) {
    if (from == CARTESIANLIN && to == CARTESIANLIN) return kxmcComputeCartBlendingLinLinAccVelPos(out, par, n), true;
    if (from == CARTESIANLIN && to == CARTESIANARC) return kxmcComputeCartBlendingLinArcAccVelPos(out, par, n), true;
    if (from == CARTESIANARC && to == CARTESIANARC) return kxmcComputeCartBlendingArcArcAccVelPos(out, par, n), true;
    if (from == CARTESIANARC && to == CARTESIANLIN) return kxmcComputeCartBlendingArcLinAccVelPos(out, par, n), true;
    return false;
}

bool isCartesianPath(int mode) {
    switch (mode) {
        case CARTESIANLIN: case CARTESIANARC: case CARTESIANCIRCLE: case CARTESIANSPIRAL: case LASERRECORD:
        case SPIRALSEARCH: case ROTINSERT: case LININSERT: case FINDSURFACE: case CARTESIANDMP:
        case CARTSSCIRCLE: case CARTDISCRETEP: case CARTTRAJECTORY:
            return true;
        default:
            return false;
    }
}

// The TCP pose, in the active work-piece frame, of the last accepted flange
// set-point: the set-point of a cycle that no generator writes, so that such
// a cycle holds the arm where it is.
TRSF lastAcceptedTcp() {
    TRSF tcp = mpb.tCLast;
    int tool = SharedLoad(mpb.toolNum);
    if (planner::isEtcpTool(tool)) {
        double x = 0, y = 0, z = 0, rz = 0, ry = 0, rx = 0;
        trsfToEtcpInEtool(tool, mpb.tCLast, &x, &y, &z, &rz, &ry, &rx);
        tcp = planner::poseToTrsf(x, y, z, rx, ry, rz);
    } else if (tool != 0) {
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        multTrsf(&tcp, &mpb.tCLast, &activeTool);
    }
    TRSF inExAxis, inWorkPiece;
    toolInBaseTrsfToToolInExAxis_RealTime(tcp, mcb.exAxisDHPara, mpb.externalAxisInBase_RT, &inExAxis);
    baseTrsfToWorkPiece(SharedLoad(mpb.workPieceNum), inExAxis, &inWorkPiece);
    return inWorkPiece;
}

// ---- Refusals ----

// The arm holds the last accepted command while the requested stop acts.
void refuseSingular() {
    jmcStop();
    SharedStore(mpb.strangePos, 1);
    SharedStoreJoints(mpb.jC, mpb.jCLast);
    SharedStoreFrame(mpb.tC, mpb.tCLast);
}

bool wristSingular(double j5) {
    if (fabs(j5) < 0.01) return true;
    return (mcb.robotType == 901 || mcb.robotType == 902) && fabs(j5 - 180.0) < 0.01;
}

// Joints of a flange pose nearest the present command, into mpb.jC. An
// unreachable pose refuses the cycle and leaves an alarm, so that the
// program does not go on as if the target had been reached.
bool solveJointsNearCommand(const TRSF &flange, double *vLast, unsigned long *configResult) {
    double solved[6];
    for (int i = 0; i < 6; i++) vLast[i] = solved[i] = mpb.jC.v[i];
    if (newInvKinematics(1, vLast, solved, flange, configResult) == 1) {
        SharedStore(mcb.motionAlarm, kxCtlStrangPosAlarm);
        refuseSingular();
        return false;
    }
    SharedStoreArray(mpb.jC.v, solved, 6);
    SharedStore(mpb.strangePos, 0);
    return true;
}

// TCP pose in the work-piece (and external-axis end) frame to flange pose in the base.
TRSF tcpToFlangeInBase(const TRSF &tcpInWorkPiece) {
    TRSF inBase, exTrsf;
    workPieceTrsfToBase(SharedLoad(mpb.workPieceNum), tcpInWorkPiece, &inBase);
    toolInExAxisTrsfToToolInBase_Order(inBase, mcb.exAxisDHPara, how.auxAngSet, &exTrsf);
    TRSF flange = exTrsf;
    int tool = SharedLoad(mpb.toolNum);
    if (planner::isEtcpTool(tool)) {
        trsfToEndInBase(tool, exTrsf, &flange);
    } else if (tool != 0) {
        TRSF invTool;
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        invertTrsf(&invTool, &activeTool);
        multTrsf(&flange, &exTrsf, &invTool);
    }
    return flange;
}

// Reachability of the woven pose while the arm follows the plain path.
void simulateWeavePoint(const TRSF &weaveSimCurTrsf) {
    TRSF flange = tcpToFlangeInBase(weaveSimCurTrsf);
    double vLast[6], vSim[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; i++) vLast[i] = mpb.jC.v[i];
    unsigned long config = 0;
    bool bad = newInvKinematics(1, vLast, vSim, flange, &config) == 1;
    if (!bad) {
        bad = wristSingular(vSim[4]);
        for (int i = 0; i < joints() && !bad; i++)
            if (vSim[i] < jlc.jmin[i] || vSim[i] > jlc.jmax[i]) bad = true;
        for (int i = 0; i < joints() && !bad; i++)
            if (isnan(vSim[i])) bad = true;
    }
    if (bad && mcb.alarm != kxCtlWeavePointSimAlarm) {
        SharedStore(mcb.alarm, kxCtlWeavePointSimAlarm);
        Write_Log(LOG_WARN, "WeavePointSimAlarm");
    }
}

// ---- Cartesian tail ----

int cartesianTail(int num, int blendTime, TRSF curTrsf, const TRSF &weaveSimCurTrsf) {
    static TRSF weldSpeedTrsf;
    slowDownPauseComputePos_Cart(&curTrsf);
    TRSF compensated = curTrsf;
    // A tracked move whose queue ran empty holds the last tracked pose
    // rather than jump back onto the programmed line.
    if (weldTrackCompensation(curTrsf, num, &compensated) != 0) compensated = weldTrackHoldPose();
    curTrsf = compensated;
    weldSpeedTrsf = curTrsf;
    weldTrackSpeedCalculate(weldSpeedTrsf.p.x, weldSpeedTrsf.p.y, weldSpeedTrsf.p.z, &mpb.weldTrackSpeed);

    curTrsf = tcpToFlangeInBase(curTrsf);
    TRSF forced = curTrsf;
    constForceControl(curTrsf, &forced);
    curTrsf = forced;

    double vLast[6];
    unsigned long configResult = 0;
    if (!solveJointsNearCommand(curTrsf, vLast, &configResult)) return -1;

    if (mcb.strangeProtectFlag == 1 && mpb.strangeProtectPara.strangeProtectCtl == 2) {
        double calcJntPos[6] = {0, 0, 0, 0, 0, 0};
        if (mcb.strangeProtectMode == 0) {
            kxmcSmoothShiftInterplation((unsigned long)blendTime, mpb.jC.v, calcJntPos);
            for (int i = 0; i < 6; i++) SharedStore(mpb.jC.v[i], calcJntPos[i]);
            curTrsf = forwardPose(mpb.jC.v);
        } else if (mcb.strangeProtectMode == 2) {
            unsigned long timeCountTemp = (unsigned long)mpb.ci.c;
            kxmcThroughInterplation(&timeCountTemp, mpb.jC.v, calcJntPos);
            SharedStore(mpb.ci.c, (int)timeCountTemp);
            for (int i = 0; i < 6; i++) SharedStore(mpb.jC.v[i], calcJntPos[i]);
            curTrsf = forwardPose(mpb.jC.v);
        }
    }
    if (mcb.strangeProtectFlag != 1 && wristSingular(mpb.jC.v[4])) {
        refuseSingular();
        return -1;
    }
    if (jointCmdSpeedOver_CartMotion(num, vLast, curTrsf) == -1) {
        jmcMqClear();
        clearPendingMotion(&mpb);
        return -1;
    }
    if (checkForLinArcJointCmdOver() == -1) {
        Write_Log(LOG_ERR, "configResult:%ld jCLast:%f %f %f %f %f %f", (long)configResult, vLast[0], vLast[1],
                  vLast[2], vLast[3], vLast[4], vLast[5]);
        Write_Log(LOG_ERR, "preGoalPos.p:%f %f %f", mpb.preGoalPos.p.x, mpb.preGoalPos.p.y, mpb.preGoalPos.p.z);
        Write_Log(LOG_ERR, "goalPos.p:%f %f %f", mpb.goalPos.p.x, mpb.goalPos.p.y, mpb.goalPos.p.z);
        Write_Log(LOG_ERR, "curTrsf.p:%f %f %f", curTrsf.p.x, curTrsf.p.y, curTrsf.p.z);
        Write_Log(LOG_ERR, "weldRecord:%d", (int)mcb.weldControl.weldRecord);
        return -1;
    }
    if (checkForJointCmdNAN() == -1) return -1;
    SharedStoreFrame(mpb.tC, curTrsf);
    if (mcb.weldControl.weaveStart == 2) simulateWeavePoint(weaveSimCurTrsf);
    return 0;
}

// ---- Motion branches ----

int jointMotionCycle(int num) {
    const MOTION_COUNT_INFO &ci = mpb.ci;
    for (int j = 0; j < joints(); j++) {
        JNTS out = mpb.jC;
        long index = 0;
        int window = jmcSolveWindow(num, ci.blend[j], ci.count[0], ci.blend_0[j], (long)mpb.jntBlendPar.nbjPt2[j],
                                    &index);
        if (window == SOLVE_WINDOW_START) {
            // The blend-in goes on from the index the blend-out ended on: one
            // further would skip a sample where the moves change over and
            // repeat one where the blend joins the move's own profile.
            kxmcComputeJointsBlendingAccVelPos(&out, mpb.jntBlendPar, index);
        } else if (window == SOLVE_WINDOW_MAIN) {
            kxmcComputeJointsLinAccVelPos(&out, mpb.preJntPos, mpb.jointPos, mpb.finalJntTime, mpb.finalJntAcc,
                                          index);
        } else {
            kxmcComputeJointsBlendingAccVelPos(&out, mpb.nextJntBlendPar, index);
        }
        SharedStore(mpb.jC.v[j], out.v[j]);
    }
    exAxisComputePos_Syn_Joint(num);
    reduceModeMotionJoint();
    // The FIR profile replaces the command of every cycle and is sampled by
    // the cycle counter: a re-timing under it would end the move off its
    // goal, so a FIR move keeps its speed. The first cycle, before the
    // profile is known, leaves a request for the next.
    // A change asked on a blend waits for its end, its request left standing.
    if (num == 0 || jmcSetpointOnBlend())
        onlineOverrideEngineRan();
    else if (!SharedLoad(firJointProfileRuns))
        retargetJointSpeed(jointOverride);
    // Nor may the FIR sample override the braking of a pause.
    const bool braking = mcb.slowDownPause.pauseRecordFlag == 1;
    slowDownPauseComputePos_Joint();

    if (mcb.focusCtl == 1) {
        ROBCARTPOS pose;
        jointTrsfToToolCartTCF_RT(0, mpb.jC.v, &pose);
        TRSF curPoint = planner::poseToTrsf(pose.x, pose.y, pose.z, pose.a, pose.b, pose.c);
        TRSF focusResult = curPoint;
        int ret = kxmcAutoFocusTraceBlock(mpb.focusPointXYZ, mpb.focusInputPara, &mpb.focusCtlPara, curPoint,
                                          &focusResult);
        if (ret == 0) {
            double jResult[6] = {0, 0, 0, 0, 0, 0};
            int ret1 = jmcCurTrsfToJc((unsigned long)num, focusResult, jResult);
            if (ret1 == 0) {
                for (int i = 0; i < joints(); i++) SharedStore(mpb.jC.v[i], jResult[i]);
            } else {
                SharedStoreJoints(mpb.jC, mpb.jCLast);
                SharedStore(mcb.cmdPointError, kxCtlFocusPlanError);
                Write_Log(LOG_ERR, "jmcCurTrsfToJc ret %d", ret1);
            }
        } else if (ret == -1) {
            SharedStoreJoints(mpb.jC, mpb.jCLast);
            SharedStore(mcb.cmdPointError, kxCtlFocusPlanError);
            Write_Log(LOG_ERR, "kxmcAutoFocusTraceBlock ret %d", ret);
        }
    }

    if (num == 0) {
        unsigned long total = 0;
        int firRet = kxmcFIRJointLimitedParameter(mpb.preJntPos.v, mpb.jointPos.v, mpb.curLimitsJnt.maxVel.v,
                                                  mpb.curLimitsJnt.maxAcc.v, &total);
        if (firRet == -1) {
            SharedStore(mcb.cmdPointError, kxCtlPtpCmdPointError);
            Write_Log(LOG_ERR, "kxmcFIROptimalParameter ret %d", firRet);
            return -1;
        }
        SharedStore(firJointProfileRuns, firRet == 0 ? 1 : 0);
        if (firRet == 0) {
            SharedStore(mpb.ci.count[0], (int)total);
            mpb.ci.sigma = (int)total;
            SharedStore(mpb.ci.c, 0);
            mpb.jntTime = mpb.finalJntTime;
            mpb.jntAcc = mpb.finalJntAcc;
            for (int i = 0; i < 6; i++) SharedStore(mpb.ci.blend[i], 0);
            memset(&mpb.jntBlendPar, 0, sizeof(mpb.jntBlendPar));
        }
    }
    // The filters work on a copy; the state threads read the command word by word.
    double filtered[6];
    for (int i = 0; i < 6; i++) filtered[i] = mpb.jC.v[i];
    int firRet = braking ? 1 : kxmcFIROptimalInterpolation(num, filtered);
    SharedStoreArray(mpb.jC.v, filtered, 6);
    if (firRet == -1) {
        SharedStore(mcb.cmdPointError, kxCtlPtpCmdPointError);
        Write_Log(LOG_ERR, "kxmcFIROptimalInterpolation ret %d", firRet);
        return -1;
    }
    TRSF unusedPose;
    const int smoothRet = jmcAccSmoothProcess(mpb.interMode, mpb.tC, mpb.tC, mpb.tC, num, filtered, &unusedPose);
    SharedStoreArray(mpb.jC.v, filtered, 6);
    if (smoothRet == -1) SharedStore(mcb.ioError, kxCtlIOVALUEError);
    motionFlyAOProcess();
    SharedStoreFrame(mpb.tC, forwardPose(mpb.jC.v));
    mpb.weldTrackSpeed = 0;
    return 0;
}

int cartesianMotionCycle(int num) {
    const MOTION_COUNT_INFO &ci = mpb.ci;
    TRSF curTrsf = lastAcceptedTcp();
    TRSF weaveSimCurTrsf = curTrsf;
    long blendTime = 0;
    int window = jmcSolveWindow(num, ci.blend[0], ci.count[0], ci.blend_0[0], (long)mpb.tfBlendPar.nbPt2, &blendTime);
    if (window == SOLVE_WINDOW_START) {
        sampleCartBlend(mpb.lastInterMode, mpb.interMode, mpb.tfBlendPar, blendTime, &curTrsf);
    } else if (window == SOLVE_WINDOW_END) {
        sampleCartBlend(mpb.interMode, mpb.nextMotionRequest.interMode, mpb.nextTfBlendPar, blendTime, &curTrsf);
    } else if (mpb.interMode == CARTESIANLIN) {
        // In the main window the generator of the motion type samples its own
        // profile; a type without one keeps the last accepted set-point.
        if (jmcLinMotionCycle(&num, &blendTime, &curTrsf, &weaveSimCurTrsf) == -1) return -1;
    } else if (mpb.interMode == CARTESIANARC || mpb.interMode == CARTESIANCIRCLE ||
               mpb.interMode == CARTESIANSPIRAL) {
        if (jmcArcMotionCycle(&num, &blendTime, &curTrsf, &weaveSimCurTrsf) == -1) return -1;
    } else if (jmcSpecialMotionCycle(num, blendTime, &curTrsf) == -1) {
        return -1;
    }
    return cartesianTail(num, (int)blendTime, curTrsf, weaveSimCurTrsf);
}

int servoJointCycle(int num) {
    uint64_t servoJTime = (uint64_t)num;
    JNTS result = mpb.jC;
    jmcComputeServoJPos(mpb.preJntPos, mpb.jointPos, mpb.interval, servoJTime, &result);
    float exAxisResultPos[4] = {0, 0, 0, 0};
    jmcComputeServoJExAxisPos(mpb.preServoJExAxisPos, mpb.servoJExAxisPos, mpb.interval, servoJTime,
                              exAxisResultPos);
    if (SharedLoad(mcb.forceControl.forceSensorAct) == 1 && SharedLoad(mcb.forceControl.constForceFlag) == 1) {
        TRSF curTrsf = forwardPose(result.v);
        TRSF forced = curTrsf;
        constForceControl(curTrsf, &forced);
        curTrsf = forced;
        double vLast[6];
        unsigned long configResult = 0;
        if (!solveJointsNearCommand(curTrsf, vLast, &configResult)) return -1;
        if (wristSingular(mpb.jC.v[4])) {
            refuseSingular();
            return -1;
        }
        if (checkForLinArcJointCmdOver() == -1 || checkForJointCmdNAN() == -1) return -1;
        SharedStoreFrame(mpb.tC, curTrsf);
    } else {
        for (int i = 0; i < joints(); i++) SharedStore(mpb.jC.v[i], result.v[i]);
        SharedStoreFrame(mpb.tC, forwardPose(mpb.jC.v));
        if (checkForJointCmdNAN() == -1) {
            const double *c = mpb.jC.v, *g = mpb.jointPos.v;
            Write_Log(LOG_ERR, "servoJ cmd over-jC:%f %f %f %f %f %f", c[0], c[1], c[2], c[3], c[4], c[5]);
            Write_Log(LOG_ERR, "jointPos cmd over-jC:%f %f %f %f %f %f", g[0], g[1], g[2], g[3], g[4], g[5]);
            return -1;
        }
    }
    motionFlyAOProcess();
    mpb.weldTrackSpeed = 0;
    return 0;
}

// The playback's path time of this cycle on the path clock, which the
// joints' change along the recording bounds.
double replayPathTime(int num) {
    if (!jmcPathClockServes(SharedLoad(mpb.mpbType), mpb.interMode)) return num;
    const int last = mpb.ci.sigma - mpb.endCount - 2 > 0 ? mpb.ci.sigma - mpb.endCount - 2 : 0;
    static double lastTime = 0;  // the clock's time of the cycle before
    const double t = jmcPathClockAdvance(num, last, PATH_CLOCK_OWN_COUNT);
    const double scale = num == 0 ? 1 : t - lastTime;
    lastTime = t;
    double d1[6] = {0, 0, 0, 0, 0, 0}, d2[6] = {0, 0, 0, 0, 0, 0};
    tpdPathPerCount(t, scale, d1, d2);
    jmcPathClockNotePath(d1, d2, joints());
    return t;
}

int replayCycle(int num) {
    bool stopped = SharedLoad(mcb.stopReq) != 0;
    // A paused playback brakes along itself until its clock stands; one that
    // has ended leaves no clock for the next.
    const bool running = mpb.cycle != 0 || jmcPathClockBraking();
    if (mpb.cycle == 0 && SharedLoad(mpb.state) != TGEN_PAUSE) jmcPathClockReset();
    if (!stopped && mpb.interMode == JOINT && running) {
        if (tpdComputePos_joint(replayPathTime(num)) == -1) return -1;
    } else if (!stopped && (mpb.interMode == CARTESIANLIN || mpb.interMode == CARTESIANARC) && running) {
        if (tpdComputePos_cart(replayPathTime(num)) == -1) return -1;
    }
    JMC_TIMES flyTimes = {0.5, 0, 0.5};
    motionFlyDOOnceProcess(flyTimes);
    motionFlyAOProcess();
    mpb.weldTrackSpeed = 0;
    return 0;
}

// ---- Output stage ----

int outputStage() {
    exAxisMotion_Asyn();
    exAxisMotion_RobotPosAdjust();
    if (mcb.enabled == 1) {
        if (checkForPosCmdSpeedOverError() == -1) return -1;
        velReduceControl();
    } else {
        // A disabled arm restarts from its command with a clean velocity estimate.
        for (int i = 0; i < joints(); i++) {
            mpb.jCvelRaw.v[i] = mpb.jCvelLast.v[i] = 0;
            mpb.jCaccRaw.v[i] = mpb.jCaccLast.v[i] = 0;
            SharedStore(mpb.jCvel.v[i], 0.0);
            SharedStore(mpb.jCacc.v[i], 0.0);
        }
        mpb.jCLast = mpb.jC;
        mpb.tCLast = mpb.tC;
        resetMoveAverage(mcb.average_filter_jcvel);
    }
    double jvtemp[6];
    for (int i = 0; i < 6; i++) jvtemp[i] = mpb.jC.v[i];
    jointCmdDelayProcess(SharedLoad(mpb.mpbType) == JOGCmd ? 1 : 0, mpb.jC.v, jvtemp);
    JNTS torqueAt;
    memcpy(torqueAt.v, mpb.state == TGEN_DRAG ? mpb.j6.v : jvtemp, sizeof torqueAt.v);
    gravityTorqueControl(&torqueAt);
    if (checkForCurremtCmdOverError() == -1) return -1;
    loadJointPosCmd(mpb.sysJntsNo, &how, jvtemp);
    angleToEncoder(mpb.sysJntsNo, &how, &jlc);
    for (int i = 0; i < joints(); i++) {
        mpb.cmdDiff[i] = how.encSet[i] - how.lastEncSet[i];
        int32_t step = (int32_t)mpb.cmdDiff[i];
        int64_t magnitude = step < 0 ? -(int64_t)step : step;
        if (magnitude > SharedLoad(mpb.maxCmdDiff[i])) SharedStore(mpb.maxCmdDiff[i], magnitude);
    }
    if (mcb.exAxisControl.exAxisNum != 0) externalAxisPosToEncoder(4, &how, mcb.exAxisJlc);
    return 0;
}

}  // namespace

TRSF jmcLastAcceptedTcp(void) { return lastAcceptedTcp(); }

bool jmcJointFirProfileRuns(void) { return SharedLoad(firJointProfileRuns) != 0; }

TRSF jmcTcpToFlangeInBase(TRSF tcpInWorkPiece) { return tcpToFlangeInBase(tcpInWorkPiece); }

TRSF jmcConstForce(TRSF flange) {
    TRSF forced = flange;
    constForceControl(flange, &forced);
    return forced;
}

void jmcRefuseSingular(void) { refuseSingular(); }

bool jmcWristSingular(double j5) { return wristSingular(j5); }

int jmcSolveWindow(int num, int blendIn, int count, int blendOut, long nbPt2, long *index) {
    int startHalf = blendIn / 2;
    int endStart = count - blendOut / 2;
    if (num < startHalf) {
        *index = startHalf + num;
        return SOLVE_WINDOW_START;
    }
    if (num <= endStart) {
        *index = num - startHalf + nbPt2;
        return SOLVE_WINDOW_MAIN;
    }
    *index = num - endStart;
    return SOLVE_WINDOW_END;
}

int jmcSetpointSolve(void) {
    int num = mpb.ci.c;
    if (jmcJogCycleRuns()) {
        SharedStore(mcb.jogCycleStatus, jmcJogCycle());
        updateJointCartGoalPos(&mcb, &mpb);
    }
    kxmcForceSensorDragProcess();

    bool stopped = SharedLoad(mcb.stopReq) != 0;
    // A jog start on a command thread sets the type and the mode of an idle arm.
    const int type = SharedLoad(mpb.mpbType);
    const int mode = SharedLoad(mpb.interMode);
    jmcPathClockForgetUnlessFor(type, mode);
    // A path on the clock goes on sampling while its pause brakes.
    bool running = mpb.cycle != 0 || mcb.slowDownPause.pauseRecordFlag == 1 ||
                   (jmcPathClockServes(type, mode) && jmcPathClockBraking());
    bool ordinary = type == MotionCmd && !stopped;
    int rc = 0;
    if (ordinary && mode == JOINT && running) {
        rc = jointMotionCycle(num);
    } else if (ordinary && running && isCartesianPath(mode)) {
        rc = cartesianMotionCycle(num);
    } else if (ordinary && mode == SERVOJOINT && mpb.cycle != 0) {
        rc = servoJointCycle(num);
    } else if (type == TPDCmd) {
        rc = replayCycle(num);
    } else if (type == SplineCmd) {
        rc = jmcSplineMotionCycle(num);
    }
    onlineOverrideForMovesBehind();
    // Streamed torques and idle cycles compute no set-point here: the output
    // stage sends the command as the cycle left it.
    if (rc != 0) return -1;
    return outputStage();
}
