// The motion controller's interface, the 1 ms motion thread with its start-up
// and cycle, and the configurable DI/DO functions with the speed overrides.

#include "motionctl/controller/jmcmotioncontroller.h"

#include <errno.h>
#include <math.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include "basetools/cyclehold.h"
#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "motionctl/controller/jmcmotioncycleinternal.h"
#include "motionctl/controller/jmcmotioncycleinternal_testhooks.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/controller/jmcmotionsolver.h"
#include "motionctl/controller/jmctoolblock.h"
#include "motionctl/controller/jmcwakelateness.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcdrivebuscheck_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetysignal.h"
#include "motionctl/iofault/jmcsafetysignal_testhooks.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/planning/jmcconveyor.h"
#include "motionctl/planning/jmcconveyor_testhooks.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

int motion_exit = 0;
// Set by the motion thread once it has set up its blocks: the creator waits
// for it, so that what the task side writes into them afterwards (tools,
// work pieces, settings) is not reset by that set-up.
static int motion_init_done = 0;
pthread_t motion_thread_id = (pthread_t)-1;
sem_t mcbg_sem, tmbg_sem;
unsigned long jmcLateCycleCount = 0;
unsigned long jmcDroppedCycleCount = 0;

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";
bool g_backGroundSemsReady = false;

// Microseconds between two wall-clock readings (negative after a clock step).
float elapsedMicros(const struct timeval &from, const struct timeval &to)
{
    return (float)((double)(to.tv_sec - from.tv_sec) * 1e6 + (double)(to.tv_usec - from.tv_usec));
}

// Runs one phase of the cycle and records its wall-clock time in
// microseconds; the phase results are not used.
template <typename Phase>
void timedPhase(int index, Phase phase)
{
    struct timeval before, after;
    gettimeofday(&before, nullptr);
    phase();
    gettimeofday(&after, nullptr);
    mpb.msChangeTest[index] = elapsedMicros(before, after);
}

// Ratio of a command percentage: negative selects the default, zero the
// minimum, above 100 % is capped.
float localRatio(float percent, double defaultPercent, double minPercent)
{
    float r = percent / 100.0f;
    if (r < -0.000001f)
        r = (float)(defaultPercent / 100.0);
    else if (fabsf(r) < 0.000001f)
        r = (float)(minPercent / 100.0);
    else if (r > 1.0f)
        r = 1.0f;
    return r;
}

bool isDefinedDiFunction(uint8_t num) { return (num >= 1 && num <= 31) || num == 41 || num == 42; }

// Level of a DO function that follows the robot state; -1 for the functions
// that take the caller's level.
int stateDrivenDoLevel(uint8_t num)
{
    switch (num) {
    case 2:   // RUNSTATUS
    case 25:  // RUNSTATUSSAFETY
        return jmcIdelState() == 1 ? 0 : 1;
    case 13:  // PAUSESTATUS
        return jmcPauseState() == 1 ? 1 : 0;
    case 23:  // SAFETYSTATUS
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.safetyStatusFlag == 1) ? 1 : 0;
    case 24:  // PROTECTIVESTOPOUT
        return (mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.pStopFlag == 1) ? 1 : 0;
    case 28:  // NOTSTOPSTATUS
        if (mpb.state != TGEN_IDLE) return 1;
        for (int j = 0; j < 6; ++j) {
            if (!(fabs(mpb.jCvel.v[j] * 1000.0) < mpb.posCmdDoneRange)) return 1;
        }
        return 0;
    default:
        return -1;
    }
}

// Hands the safety configuration to the functional-safety board.
void sendSafetyBoardConfiguration(void)
{
    jfsSetRobotType(mcb.robotType);
    float angle[2] = {(float)SharedLoad(mcb.robotInstallYangle), (float)SharedLoad(mcb.robotInstallZangle)};
    jfsSetRobotInstallAngle(angle);
    const JMC_DH_CMPST &dh = mcb.dhParaDelta;
    float cmpst[6] = {(float)dh.cmpstD1, (float)dh.cmpstA2, (float)dh.cmpstA3,
                      (float)dh.cmpstD4, (float)dh.cmpstD5, (float)dh.cmpstD6};
    jfsSetRobotDHCmpst(cmpst);
    float cog[4] = {(float)mpb.loadWeight, (float)mpb.loadCoord.x, (float)mpb.loadCoord.y, (float)mpb.loadCoord.z};
    jfsSetPayLoad(cog);
    const SAFETY_PLANE &plane = mcb.safetyPlane[0];
    float planeParam[5] = {(float)plane.planeA, (float)plane.planeB, (float)plane.planeC, (float)plane.planeD,
                           (float)plane.safeDistance};
    jfsSetSafetyPlaneParam(planeParam);
    jfsSetSafetyPlaneOnOff(plane.enableFlag);
    jfsSetJointColliDetectMethod(mpb.collisionMode);
    jfsSetJointColliDetectLevel(mpb.collisionLevel);
    float factor[6] = {mpb.j1CollisionValue, mpb.j2CollisionValue, mpb.j3CollisionValue,
                       mpb.j4CollisionValue, mpb.j5CollisionValue, mpb.j6CollisionValue};
    jfsSetJointColliDetectFactor(factor);
    jfsSetJointColliDetectTime(mpb.collisionErrorTime);
    jfsSetRobotJointPosiSoftLimit(jlc.jmax);
    jfsSetRobotJointNegaSoftLimit(jlc.jmin);
    jfsSetRobotSafetyStatus(mcb.safetyPara.safetyStopEnable);
    jfsSetTCPOverSpeedDetectOnOff(mcb.safetyPara.velReduceEnable);
    jfsSetTCPSafetySpeedLimit(mcb.safetyPara.velReduceValue);
    jfsSetRobotJointFrictionCmpstOnOff(mcb.fricCompensationFlag);
    jfsSetRobotJointFrictionLevel(mpb.friction_Free);
    jfsSetToolDirectionOnOff(mcb.toolDirectEnableFlag);
    jfsSetToolDirectionParam((float)mcb.toolDirectToolRpy.x, (float)mcb.toolDirectToolRpy.y,
                             (float)mcb.toolDirectToolRpy.z, (float)mcb.toolDirectAngle);
    jfsSetMomentumPowerOnOff(mcb.momentumPowerEnableFlag);
    jfsSetMomentumPowerParam(mcb.momentumLimit, mcb.powerLimit);
}

}  // namespace

// ---- interface ----

int jmcGetMCVersion(char *version)
{
    sprintf(version, "V%d.%d.%d", JMC_VERSION_MAJOR, JMC_VERSION_MINOR, JMC_VERSION_BUILD);
    return 0;
}

int jmcThreadCreate(void)
{
    __atomic_store_n(&motion_exit, 0, __ATOMIC_RELAXED);
    SharedStore(motion_init_done, 0);
    pthread_t tid;
    if (SysThreadCreate(&tid, "motion", 2, 75, 0, jmcThreadRoutine, nullptr) != 0) return -1;
    motion_thread_id = tid;
    while (SharedLoad(motion_init_done) == 0) usleep(1000);
    return 0;
}

int jmcThreadRelease(void)
{
    __atomic_store_n(&motion_exit, 1, __ATOMIC_RELAXED);  // read by the running cycle
    if (motion_thread_id != (pthread_t)-1) {
        pthread_join(motion_thread_id, nullptr);
        motion_thread_id = (pthread_t)-1;
        jmcLatenessLog();
    }
    return 0;
}

int jmcEnable(void)
{
    SharedStore(mcb.enableReqBuff, 1);
    return 0;
}

int jmcDisable(void)
{
    SharedStore(mcb.enableReqBuff, 0);
    return 0;
}

int jmcDisableAsked(void) { return SharedLoad(mcb.enableReqBuff) == 0 ? 1 : 0; }

// The enable cycle lowers the asked 1 to 2 once every drive is on.
int jmcEnableUnderWay(void) { return SharedLoad(mcb.enableReqBuff) == 1 && SharedLoad(mcb.enabled) != 1 ? 1 : 0; }

namespace {
// Single-joint requests only in manual mode with an idle planner and no queue.
int singleJointRefusal(uint8_t jNum)
{
    if (jNum >= 64) return -1;
    // The queue before the planner: a request leaving the queue is already pending.
    if (SharedLoad(mcb.mode) != 1 || jmcCmdQueueIsFree() == 0 || jmcIdelState() == 0) return -2;
    return 0;
}
}  // namespace

int jmcSingleEnable(uint8_t jNum)
{
    int refusal = singleJointRefusal(jNum);
    if (refusal != 0) return refusal;
    mcb.singleEnableCtl = 1;
    mcb.singleEnaleJNum = jNum;
    mcb.singleDisableCtl = 0;
    mcb.singleDisaleJNum = 0;
    return 0;
}

int jmcSingleDisable(uint8_t jNum)
{
    int refusal = singleJointRefusal(jNum);
    if (refusal != 0) return refusal;
    mcb.singleDisableCtl = 1;
    mcb.singleDisaleJNum = jNum;
    mcb.singleEnableCtl = 0;
    mcb.singleEnaleJNum = 0;
    return 0;
}

int jmcSetPowerOnEnable(uint8_t enable)
{
    if (enable >= 2) return -1;
    mcb.powerOnEnableCtl = enable;
    return ConfigWriteEntry(kUserConfig, "SAFETY_PARAM", "POWERON_ENABLE", enable ? 1.0f : 0.0f);
}

namespace {
std::atomic<uint32_t> s_stopCount{0};
// The count of the requests the motion cycle has carried out: a stop it has
// not yet seen must not be lowered before it was served.
std::atomic<uint32_t> s_stopTakenCount{0};
// Whether the motion thread runs its cycles (not so under a stepped test).
std::atomic<int> s_motionThreadRuns{0};
constexpr int kStopTakenBoundMs = 500;

// A hold of the motion thread that a test asks for.
CycleHold s_hold;
}

int jmcMotionHoldForTest(int ms) { return s_hold.Ask(ms); }

int jmcStop(void)
{
    // Any thread may ask; the motion cycle reads the word in its next cycle.
    // The count moves first, so that a wait that sees the word set by this
    // request also sees the request counted.
    s_stopCount.fetch_add(1);
    __atomic_store_n(&mcb.stopReq, 1, __ATOMIC_RELAXED);
    return 0;
}

uint32_t jmcStopCount(void) { return s_stopCount.load(); }

void jmcStopNoteTaken(uint32_t asked) { s_stopTakenCount.store(asked); }

bool jmcStopTaken(uint32_t asked) { return (int32_t)(s_stopTakenCount.load() - asked) >= 0; }

bool jmcStopTakenWait(uint32_t asked)
{
    for (int waited = 0; !jmcStopTaken(asked) && waited < kStopTakenBoundMs * 10 && s_motionThreadRuns.load() != 0;
         ++waited)
        usleep(100);
    return jmcStopTaken(asked);
}

void jmcStopLowerServed(void)
{
    __atomic_store_n(&mcb.stopReq, 0, __ATOMIC_RELAXED);
    // A stop asked meanwhile and not served yet (one may have raised the
    // word just before it was lowered) stands again for the cycle to serve.
    if (s_stopTakenCount.load() != s_stopCount.load()) __atomic_store_n(&mcb.stopReq, 1, __ATOMIC_RELAXED);
}

int jmcStart(void)
{
    __atomic_store_n(&mcb.stopReq, 0, __ATOMIC_RELAXED);
    return 0;
}

int jmcPause(void)
{
    SharedStore(mcb.pauseReq, 1);
    return 0;
}

int jmcClientPause(void)
{
    // Checked and stored as one step against a jog's start: a jog switched
    // on meanwhile would run beside a pause answered 0 and left standing.
    if (!jmcUnlessJogRuns(jmcPause)) {
        Write_Log(LOG_WARN, "pause refused: a jog runs, and a pause holds no jog");
        return -1;
    }
    return 0;
}

int jmcResume(void)
{
    SharedStore(mcb.pauseReq, 0);
    return 0;
}

int jmcPauseReset(void)
{
    // Only a pause that has not yet taken hold is withdrawn.
    if (SharedLoad(mcb.pauseReq) == 1 && SharedLoad(mpb.state) != TGEN_PAUSE) SharedStore(mcb.pauseReq, 0);
    return 0;
}

int jmcBackGroundSemCreate(uint8_t mcSemValue, uint8_t tmSemValue)
{
    // Nothing waits on them, so a second creation simply starts them afresh.
    jmcBackGroundSemDestroy();
    sem_init(&mcbg_sem, 0, mcSemValue);
    sem_init(&tmbg_sem, 0, tmSemValue);
    g_backGroundSemsReady = true;
    return 0;
}

int jmcBackGroundSemDestroy(void)
{
    if (g_backGroundSemsReady) {
        sem_destroy(&mcbg_sem);
        sem_destroy(&tmbg_sem);
        g_backGroundSemsReady = false;
    }
    return 0;
}

int jmcSetBackGroundSemFlag(uint8_t semFlag)
{
    mcb.backGroundSemFlag = semFlag;
    if (semFlag == 1) {
        jmcBackGroundSemCreate(1, 0);
        copyInputBuffer(howInputBufBG, howInputBuf);
        copyOutputBuffer(howOutputBufBG, howOutputBuf);
    } else {
        copyInputBuffer(howInputBuf, howInputBufBG);
        copyOutputBuffer(howOutputBuf, howOutputBufBG);
    }
    return 0;
}

// ---- thread body, start-up and cycle ----

int jmcAdvanceWakeUp(struct timespec *next, const struct timespec *now, unsigned long *dropped)
{
    const struct timespec period = {0, JMC_CYCLE_NS};
    *dropped = 0;
    *next = my_timespec_add(*next, period);
    const long long lagNs =
        (long long)(now->tv_sec - next->tv_sec) * 1000000000LL + (now->tv_nsec - next->tv_nsec);
    if (lagNs < 0) return 0;
    if (lagNs > JMC_CYCLE_NS) {
        *dropped = (unsigned long)(lagNs / JMC_CYCLE_NS);
        *next = *now;
    }
    return 1;
}

void *jmcThreadRoutine(void *rtParam)
{
    (void)rtParam;
    jmcInitMotionStruct();
    SharedStore(motion_init_done, 1);
    s_motionThreadRuns.store(1);
    // Monotonic time: a wall-clock change (a Lua command can set it) must
    // not shift or stall the grid.
    struct timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    jmcLatenessReset();
    while (__atomic_load_n(&motion_exit, __ATOMIC_RELAXED) == 0) {
        s_hold.TakeWhenAsked();
        jmctimeout();
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        unsigned long dropped = 0;
        if (jmcAdvanceWakeUp(&next, &now, &dropped)) {
            if (dropped == 0) {
                ++jmcLateCycleCount;  // made up at once, the grid stays where it was
            } else {
                // One line a stall: the grid restarts now, so the next
                // wake-up is on time again.
                jmcDroppedCycleCount += dropped;
                Write_Log(LOG_WARN, "motion cycle stalled: %lu missed cycles dropped (%lu in all)", dropped,
                          jmcDroppedCycleCount);
            }
            continue;
        }
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr) == EINTR) {
        }
        // A vDSO read, no system call: the wake-up lateness for the record.
        struct timespec woke;
        clock_gettime(CLOCK_MONOTONIC, &woke);
        jmcLatenessRecord(&next, &woke);
    }
    s_motionThreadRuns.store(0);
    return nullptr;
}

void jmcInitMotionStruct(void)
{
    jmcMqInit();
    jmcWtqInit();
    jmcExqInit();
    jmcCtqInit();
    jmcIOqInit();
    jmcAsqInit();
    jmcSimqInit();
    jmcServoJParaqInit();

    jhalinit(6, &how, &jlc);
    jmcmcbinit(&mcb);
    jmcmpbinit(&how, &mpb, &mcb);

    jmcUserInit(&mpb, &jlc, &mcb);
    jmcExaxisInit(&mpb, &mcb);
    jmcDHParaInit(&mpb, &mcb);
    jmcLoadInit(&mpb, &mcb);
    jmcSpeedInit(&mpb, &mcb);

    jmcInitMutex();
    jmcManualModeAxleLEDColour();
    Write_Log(LOG_DEBUG, "enableReqInit %d", mcb.enableReqBuff);
    jmcGetExDevProtocol(&mcb.exDevProtocolFlag);

    // Without an answer from the tool-end board no extended IO is assumed.
    int gripperId = 0, companyId = 0, deviceId = 0, softVersion = 0, busId = 0, cmdNum = 0;
    kxHalGetGripperSetting(&gripperId, &companyId, &deviceId, &softVersion, &busId, &cmdNum);
    SharedStore(mcb.fsCompanyID, companyId);
    SharedStore(mcb.fsDeviceID, deviceId);
    Write_Log(LOG_INFO, "fsCompanyID %d fsDeviceID %d", companyId, deviceId);

    kxmcInitEndForceDragParam();
    kxmcInitForceParamBlock();

    if (mcb.safetyPara.safetyStopEnable == 2) sendSafetyBoardConfiguration();
    jmcPublishCycleState();  // the getters read the set-up joints before the first cycle
}

void jmctimeout(void)
{
    timedPhase(0, jmcProcessInputs);
    timedPhase(1, jmcProcessOutput);  // stages the set-points of the previous cycle
    timedPhase(2, jmcDoForwardKins);
    timedPhase(3, jmcCheckForFaults);
    timedPhase(4, jmcSetpointControl);
    timedPhase(5, jmcSetpointSolve);
    jmcPublishCycleState();  // this cycle's joints, speeds, currents and wrenches, whole
    if (__atomic_load_n(&motion_exit, __ATOMIC_RELAXED) != 0) jmcUninstMutex();
}

// ---- DI and DO functions, speed overrides ----

int diConfigHandle(uint8_t configNum, uint8_t *status, uint8_t *configFlag)
{
    *configFlag = 0;
    *status = 0;
    if (!isDefinedDiFunction(configNum)) return 0;
    for (int i = 0; i < CONFIGDINUM; ++i) {
        if (SharedLoad(mcb.diConfig[i]) != configNum) continue;
        *configFlag = 1;
        // The IO cycle debounces the inputs meanwhile.
        *status |= (uint8_t)((SharedLoad(howInputBuf.pioInput[0]) >> (8 + i)) & 1u);
    }
    return 0;
}

int doConfigHandle(uint8_t configNum, uint8_t status)
{
    if (configNum == 0 || configNum > 46) return 0;
    const int stateLevel = stateDrivenDoLevel(configNum);
    const bool on = stateLevel >= 0 ? stateLevel == 1 : status != 0;
    for (int i = 0; i < CONFIGDONUM; ++i) {
        if (SharedLoad(mcb.doConfig[i]) != configNum) continue;
        // Programs and the motion thread set other bits of the word at the
        // same time: each bit is changed by one atomic step.
        setOutputBit(howOutputBuf.pioOutput[0], 8 + i, on);
    }
    return 0;
}

int speedScaleCalculate(float *speedScaleGlobal, float *speedScaleLocal, float ovl)
{
    float global = 1.0f;
    if (jmcModeOverride(&global, false))
        *speedScaleGlobal = (global >= 0.000001f && global <= 1.0f) ? global : 1.0f;
    *speedScaleLocal = localRatio(ovl, mpb.defaultVelRatio, mpb.minVelRatio);
    return 0;
}

void accScaleCalculate(float *accScaleLocal, float oacc)
{
    *accScaleLocal = localRatio(oacc, mpb.defaultAccRatio, mpb.minAccRatio);
}

void jmcCycleStateReset(void)
{
    jmcInputStateReset();
    jmcKinStateReset();
    jointCmdDelayReset();
    conveyorCycleStateReset();
    safetySignalStateReset();
    goalUpdateRequestReset();
    driveBusCheckStateReset();
}
