// Phases 3 to 5 of the motion cycle: the actual joint angles and pose, the
// fault checks that turn error words into stop requests and error outputs,
// and the set-point control that fetches motions and runs the planner state
// machine.

#include <math.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/kinematics/jmcadvancemath_testhooks.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

const double kWristBand = J5STRANGEPOSRANGE;  // degrees around 0 and 180
const double kPitchHoldBand = 0.01;  // degrees around a pitch of +-90
const int kEtcpToolFirst = 20;
const int kEtcpToolLast = 39;

uint8_t g_exAxisStarted = 0;  // the first cycle with external axes seeds their set-points

void errorStop(void)
{
    jmcStop();
    doConfigHandle(1, 1);  // ERRORSTOP
}

// An error word that stops the arm and drives its own DO.
void errorWordToStop(bool faulty, uint8_t doFunction)
{
    if (faulty) errorStop();
    doConfigHandle(doFunction, faulty ? 1 : 0);
}

void updateOrientationReference(void)
{
    double rz = 0, ry = 0, rx = 0;
    if (SharedLoad(mpb.toolNum) >= kEtcpToolFirst && SharedLoad(mpb.toolNum) <= kEtcpToolLast) {
        double x = 0, y = 0, z = 0;
        trsfToEtcpInEtool(SharedLoad(mpb.toolNum), mpb.t6, &x, &y, &z, &rz, &ry, &rx);
        SharedStoreXyz(mpb.rpyRef, VECT{rx, ry, rz});  // the client threads' poses use it
        return;
    }
    TRSF tcp = mpb.t6;
    if (SharedLoad(mpb.toolNum) != 0) {
        const TRSF activeTool = jmcLoadFrame(mpb.TOOL);
        multTrsf(&tcp, &mpb.t6, &activeTool);
    }
    trsfToRpyRt(&rz, &ry, &rx, &tcp, &mpb.rpyRef);
    // Near a pitch of +-90 the angles are ill-defined: keep the last good branch.
    if (fabs(fabs(ry) - 90.0) >= kPitchHoldBand) SharedStoreXyz(mpb.rpyRef, VECT{rx, ry, rz});
}

bool wristSingular(void)
{
    const double j5 = mpb.j6.v[4];
    bool singular = mcb.strangeProtectFlag != 1 && fabs(j5 - J5STRANGEPOSVALUE) < kWristBand;
    if ((mcb.robotType == 901 || mcb.robotType == 902) && fabs(j5 - 180.0) < kWristBand) singular = true;
    return singular;
}

void mapErrorWords(void)
{
    errorWordToStop(SharedLoad(mcb.cmdPointError) != kxCtlCmdPointOK, 29);  // CMDPOINTERROUT
    errorWordToStop(SharedLoad(mcb.ioError) != kxCtlIOOK, 35);  // IOERROUT
    errorWordToStop(SharedLoad(mpb.strangePos) == 1 && jmcIsCartesianPathMode(SharedLoad(mpb.interMode)), 38);  // STRANGEPOSERROUT
    if (SharedLoad(mcb.gripperError) != kxCtlGripperOK) errorStop();
    if (mcb.gripperControl.faultStatus != 0) {
        for (int i = 0; i < 8; ++i) SharedStore(mpb.gripperState[i], 1);
        // The state threads read the record whole.
        static const CTL_GRIPPER_CONTROL cleared = {};
        SharedStoreBytes(&mcb.gripperControl, &cleared, sizeof cleared);
        errorStop();
        doConfigHandle(36, 1);  // GRIPPERERROUT
    } else {
        doConfigHandle(36, 0);
    }
    errorWordToStop(SharedLoad(mcb.fileError) != kxCtlFileOK, 37);  // FILEERROUT
    errorWordToStop(SharedLoad(mcb.paraError) != kxCtlParaOK, 40);  // PARAERROUT

    // A collision stops here only under the strategies that stop; the others
    // are handled by the collision reaction itself.
    const bool collision = SharedLoad(mcb.collisionError) != kxCtlCollisionOK;
    if (collision && mcb.collisionPauseFlag >= 2 && mcb.collisionPauseFlag <= 5) errorStop();
    doConfigHandle(32, collision ? 1 : 0);  // COLLISIONERROUT

    // Alarms drive their output only. Programs raise them and a reset clears
    // them from the command threads.
    doConfigHandle(42, SharedLoad(mcb.alarm) != kxCtlNoAlarm ? 1 : 0);
    doConfigHandle(43, SharedLoad(mcb.safetyDoorAlarm) != kxSafetyDoorNoAlarm ? 1 : 0);
    doConfigHandle(44, SharedLoad(mcb.motionAlarm) != kxCtlMotionNoAlarm ? 1 : 0);
    doConfigHandle(45, SharedLoad(mcb.interfereAlarm) != kxCtlInterfereNoAlarm ? 1 : 0);
    doConfigHandle(46, SharedLoad(mcb.safetyPlaneAlarm) != kxCtlSafetyPlaneNoAlarm ? 1 : 0);
}

void runSafetySignals(void)
{
    uint8_t toolBoxStop = 0;
    jmcGetToolBoxStateStop(&toolBoxStop);
    if (toolBoxStop != 1 && SharedLoad(mcb.cmdPointError) != kxCtlJointBackSpeedOver && mcb.halAbnormalFlag == 0)
        safetyDoorSignalHandle();
    pauseResumeSignalHandle();
    if (mcb.emergencyStopFlag == 0 && mcb.halDataAbnormalFlag == 0) safetyStopSignalHandle();
    emergencyStopInSignalHandle();
    reduceModeSignalHandle();
    sgsSafetyStatusHandle();
}

// The next request leaves the queue only when the external axes, the
// grippers and the jog agree that a motion may be planned.
void fetchNextMotion(void)
{
    uint8_t grippersDone = 0;
    gripperMotionDone(&grippersDone);
    const uint8_t synFlag = mcb.exAxisControl.exAxisRequest.synFlag;
    const uint8_t exAxisStatus = mcb.exAxisControl.exAxisMotionStatus;
    if (!((synFlag == 1 && exAxisStatus == 1) || (synFlag == 0 && exAxisStatus == 0))) return;
    if (SharedLoad(mcb.conveyorPara.conveyorTrack) == 0 && grippersDone != 1) return;
    if (jmcJogCycleRuns()) return;
    if (jmcHandOverNextMotion() != 0) return;
    setupPendingMotion(&mpb);
    // A request of a kind the planner does not take up is dropped, not left
    // pending.
    const int kind = mpb.nextMotionRequest.mrType;
    if (kind != MotionCmd && kind != TPDCmd && kind != SplineCmd) SharedStore(mpb.hasNextMotionOn, 0);
    if (SharedLoad(mcb.cmdPointError) != kxCtlCmdPointOK) {
        jmcStop();
        Write_Log(LOG_ERR, "mq cmdPointError %d", (int)(SharedLoad(mcb.cmdPointError) - kxCtlCmdPointOK));
    }
}

void carryOutPlannerDecision(int rc)
{
    switch (rc) {
    case SERVICE_NEXT_REQUEST:
        instantiateMotionRequest(&mpb);
        break;
    case ENTER_IDLE_STATE:
    case ENTER_DRAG_STATE:
        instantiateIdleState(&mpb);
        break;
    case ENTER_PAUSE_STATE:
        instantiatePauseState(&mpb);
        break;
    case LEAVE_PAUSE_STATE:
        clearPauseState(&mpb);
        break;
    default:
        break;
    }
}

}  // namespace

int jmcHandOverNextMotion(void)
{
    if (jmcMqIsEmpty() == 1) return -1;
    // Pending first, then out of the queue: a wait that finds the queue empty
    // then finds the motion pending or already started, never an idle
    // planner with nothing to do. Only this thread takes from the queue, so
    // the head seen here is still there.
    SharedStore(mpb.hasNextMotionOn, 1);
    return jmcMqGetAtHead(&mpb.nextMotionRequest);
}

int jmcIsCartesianPathMode(int interMode)
{
    switch (interMode) {
    case CARTESIANLIN:
    case CARTESIANARC:
    case CARTESIANCIRCLE:
    case CARTESIANSPIRAL:
    case LASERRECORD:
    case SPIRALSEARCH:
    case ROTINSERT:
    case LININSERT:
    case FINDSURFACE:
    case CARTESIANDMP:
    case CARTSSCIRCLE:
    case CARTDISCRETEP:
    case CARTTRAJECTORY:
        return 1;
    default:
        return 0;
    }
}

void jmcKinStateReset(void)
{
    g_exAxisStarted = 0;
    jmcSpeedWindowReset();
}

int jmcDoForwardKins(void)
{
    // Invalid bus data leaves the last good angles in place.
    if (mpb.slaveNumAbnormal == 0 && mpb.slaveStateAbnormal == 0) {
        encoderToAngle(mpb.sysJntsNo, &how, &jlc);
        // Word by word: the state threads read the measured joints.
        SharedStoreArray(mpb.j6.v, how.ang, 6);
    }

    if (mcb.exAxisControl.exAxisNum != 0) {
        externalAxisEncoderToPos(4, &how, mcb.exAxisJlc);
        if (g_exAxisStarted == 0) {
            for (int i = 0; i < HOW_AUX_AXES; ++i) how.auxAngSet[i] = how.auxAng[i];
            g_exAxisStarted = 1;
        }
        if (mcb.exAxisComType != 1) {
            for (int i = 0; i < HOW_AUX_AXES; ++i) {
                if (mpb.externalAxisStatus[i].exAxisRDY == 0) how.auxAngSet[i] = how.auxAng[i];
            }
        }
        for (int i = 0; i < HOW_AUX_AXES; ++i) mpb.externalAxisPos[i] = how.auxAngSet[i];
    }
    exAxisFwdKinematics(&mpb.exAxisT6, mpb.externalAxisPos, mcb.exAxisDHPara);

    unsigned long config = 0;
    TRSF flange;
    SharedStore(mpb.strangePos, newFwdKinematics(&flange, &config, mpb.j6.v) == 1 ? 1 : 0);
    SharedStoreFrame(mpb.t6, flange);
    if (SharedLoad(mpb.strangePos) != 1) SharedStore(mpb.configStatus, (int)config);

    updateOrientationReference();
    return 1;
}

void jmcCheckForFaults(void)
{
    getHalDataAbnormal(&mcb.halDataAbnormalFlag);
    if (mcb.emergencyStopFlag == 0) checkForPosBackSpeedOverError();
    checkForRobotTypeError();
    checkForSoftLimitError();
    checkForExAxisSoftLimitError();
    checkForServoError();
    checkForServoComError();
    if (mpb.collisionMode == 0 || mpb.collisionMode == 2) kxmcCheckForCollisionError();
    collisionControl();
    checkForServoCollisionAlarm();
    checkForSlaveComFaults();

    const bool cartesianPath = jmcIsCartesianPathMode(SharedLoad(mpb.interMode));
    if (SharedLoad(mcb.mode) == 0 && cartesianPath && wristSingular()) SharedStore(mpb.strangePos, 1);
    mpb.configStatusLast = SharedLoad(mpb.configStatus);

    mapErrorWords();

    arcOffProcess(SharedLoad(howOutputBuf.pioOutput[0]));
    checkForExAxisError();
    runSafetySignals();
    jmcGetITmsBack(mpb.msITTest);
}

int jmcSetpointControl(void)
{
    enableControl();
    encoderZeroControl();
    encoderTypeControl();
    kxmcLoadIdentifyControl();
    kxmcLoadIdentifyDynControl();
    gripperRequestControl();
    exAxisRequestControl();
    serveGoalUpdateRequest(&mcb, &mpb);

    if (mpb.hasNextMotionOn == 0) fetchNextMotion();

    mpb.finishCode = -1;
    const int rc = motionRequestControl(&mcb, &mpb);
    if (rc == 0) {
        if (mpb.cycle == 1) SharedStore(mpb.ci.c, mpb.ci.c + 1);
    } else {
        if (mpb.finishCode != -1 && mpb.expiringCycles != 0) doCompletion(&mcb, &mpb);
        carryOutPlannerDecision(rc);
    }
    serveOutputsWithNoMotion(&mcb, &mpb);
    monitorPendingMotion(&mcb, &mpb);
    mpb.oldT6 = mpb.t6;

    jointSpeedAccCalculate();
    // The speed calculations write the commanded and actual TCP speed fields of mpb.
    tcpSpeedCalculate_cmd();
    tcpSpeedCalculate_actual();

    uint8_t motionDone = 0;
    uint32_t doneCount = 0;
    jmcMotionDoneState(&motionDone, &doneCount);
    return 0;
}
