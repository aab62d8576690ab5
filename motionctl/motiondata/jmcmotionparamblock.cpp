#include "motionctl/motiondata/jmcmotionparamblock.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <type_traits>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalintf.h"
#include "jubomath.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/planning/jmcadvancemath.h"

// The blocks and queues live in static storage for the life of the process.
MOTION_CONTROL_BLOCK mcb;
MOTION_PARAMETER_BLOCK mpb;
MOTION_QUEUE mrq;
MOTION_QUEUE simq;

namespace {

static_assert(MAX_MQ_ENTRIES == MAX_SIMQ_ENTRIES, "both rings share one set of operations");
constexpr int kQueueSlots = MAX_MQ_ENTRIES;

// The ring indices are shared between the producers and a consumer thread.
// The producers (every command thread: XML-RPC connections, the command
// lines, programs) take turns under the queue's append mutex; the consumer
// takes no lock. A slot is written completely before tail is published with
// release ordering, and the other side reads the index with acquire ordering
// before it touches the slot.
int loadAcquire(const int *index) { return __atomic_load_n(index, __ATOMIC_ACQUIRE); }
int loadOwn(const int *index) { return __atomic_load_n(index, __ATOMIC_RELAXED); }
void storeRelease(int *index, int value) { __atomic_store_n(index, value, __ATOMIC_RELEASE); }

// One producer at a time appends to each ring: a producer reads the tail,
// fills its slot and publishes the next tail, and a second one between its
// read and its publish would fill the same slot or step the tail back.
// mrq's requests also take their ledger numbers under it, so numbers follow
// the queue's order.
std::mutex mrqAppendMutex;
// simq is planned by the command thread that ends its sequence: its takes and
// clears come from command threads as well, and go under the same mutex.
std::mutex simqAccessMutex;

int nextSlot(int index) { return (index + 1) % kQueueSlots; }

int queueLength(const MOTION_QUEUE &q) {
    int head = loadAcquire(&q.head);
    int tail = loadAcquire(&q.tail);
    return (tail - head + kQueueSlots) % kQueueSlots;
}

int queueIsEmpty(const MOTION_QUEUE &q) { return loadAcquire(&q.head) == loadAcquire(&q.tail) ? 1 : 0; }

int queueIsFull(const MOTION_QUEUE &q) {
    return nextSlot(loadAcquire(&q.tail)) == loadAcquire(&q.head) ? 1 : 0;
}

// The ledger number of the request in each slot of mrq, written with the
// slot before the tail hands it over.
uint64_t mrqSeq[kQueueSlots];

// Producer side, called under the ring's append mutex: one slot always
// stays free, so a full ring holds 255. seqs, for mrq, takes the slot's
// ledger number.
int queueAppend(MOTION_QUEUE &q, const MOTION_REQUEST *mr, const char *fullMessage, uint64_t *seqs = nullptr) {
    int tail = loadOwn(&q.tail);
    if (nextSlot(tail) == loadAcquire(&q.head)) {
        std::puts(fullMessage);
        return -1;
    }
    q.mq[tail] = *mr;
    const uint64_t seq = seqs != nullptr ? moveLedgerIssue() : 0;
    if (seqs != nullptr) SharedStore(seqs[tail], seq);
    storeRelease(&q.tail, nextSlot(tail));
    if (seqs != nullptr) moveLedgerIssued(seq);
    return 0;
}

// Consumer side: the caller's record stays untouched when the ring is empty.
int queueTake(MOTION_QUEUE &q, MOTION_REQUEST *mr) {
    int head = loadOwn(&q.head);
    if (head == loadAcquire(&q.tail)) {
        return -1;
    }
    *mr = q.mq[head];
    storeRelease(&q.head, nextSlot(head));
    return 0;
}

// One request the motion thread holds back for itself (the closing pass of
// a new-spline path). It is taken before the ring's head, counts in the
// queue's length and goes with every clear. Only the motion thread writes it;
// other threads read the flag.
MOTION_REQUEST heldRequest;
int heldFlag = 0;

int held() { return __atomic_load_n(&heldFlag, __ATOMIC_ACQUIRE); }
void setHeld(int value) { __atomic_store_n(&heldFlag, value, __ATOMIC_RELEASE); }

void queueReset(MOTION_QUEUE &q) {
    storeRelease(&q.head, 0);
    storeRelease(&q.tail, 0);
}

// Whole records are cleared in place: some are megabytes large, too large for
// a temporary on a thread's stack.
template <typename T>
void clearRecord(T &record) {
    static_assert(std::is_trivially_copyable<T>::value, "plain records only");
    std::memset(&record, 0, sizeof record);
}

// The joint loops run to sysJntsNo; the joint arrays hold six.
int jointCount(const MOTION_PARAMETER_BLOCK *p) {
    if (p->sysJntsNo < 0) {
        return 0;
    }
    return p->sysJntsNo > 6 ? 6 : p->sysJntsNo;
}

}  // namespace

int jmcMqInit(void) {
    std::lock_guard<std::mutex> producers(mrqAppendMutex);
    setHeld(0);
    queueReset(mrq);
    moveLedgerReset();
    mpb.motionCmdNum = 0;
    return 1;
}

int jmcMqClear(void) {
    // Runs in the motion thread while builders may append: discard what was
    // queued up to the tail read here; a request appended after that read stays.
    // Its requests are marked cut before the head moves, so that a wait that
    // finds the queue empty finds them decided.
    const int tail = loadAcquire(&mrq.tail);
    moveLedgerQueueCleared(SharedLoad(mrqSeq[(tail + kQueueSlots - 1) % kQueueSlots]));
    storeRelease(&mrq.head, tail);
    setHeld(0);
    jmcSetTPDCmdNum(0);
    splineInit();
    mpb.motionCmdNum = 0;
    return 1;
}

int jmcMqLength(void) { return queueLength(mrq) + held(); }

int jmcMqIsEmpty(void) { return held() == 0 && queueIsEmpty(mrq) ? 1 : 0; }

int jmcMqIsFull(void) { return queueIsFull(mrq); }

int jmcMqAddToTail(const MOTION_REQUEST *mr) {
    // Hand guiding takes only streamed joint torques.
    if (mr->interMode != SERVOJTORQUE && jmcDragState() != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> producers(mrqAppendMutex);
    return queueAppend(mrq, mr, "The cmd queue is full!!!", mrqSeq);
}

int jmcMqAddNumberedToTail(MOTION_REQUEST *mr, void (*number)(MOTION_REQUEST *mr)) {
    if (mr->interMode != SERVOJTORQUE && jmcDragState() != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> producers(mrqAppendMutex);
    if (queueIsFull(mrq) == 0) number(mr);
    return queueAppend(mrq, mr, "The cmd queue is full!!!", mrqSeq);
}

int jmcMqUnderAppendMutex(int (*read)(void)) {
    std::lock_guard<std::mutex> producers(mrqAppendMutex);
    return read();
}

int jmcMqGetAtHead(MOTION_REQUEST *mr) {
    if (held() != 0) {
        *mr = heldRequest;
        moveLedgerHeldTaken();
        setHeld(0);
        return 0;
    }
    const int head = loadOwn(&mrq.head);
    if (queueTake(mrq, mr) != 0) return -1;
    moveLedgerTaken(SharedLoad(mrqSeq[head]));
    return 0;
}

int jmcMqHoldBack(const MOTION_REQUEST *mr) {
    if (held() != 0) return -1;
    heldRequest = *mr;
    moveLedgerHeldBack();
    setHeld(1);
    return 0;
}

MOTION_REQUEST *jmcMqHeldRequest(void) { return held() != 0 ? &heldRequest : nullptr; }

int jmcSimqInit(void) {
    std::lock_guard<std::mutex> access(simqAccessMutex);
    queueReset(simq);
    return 1;
}

int jmcSimqClear(void) {
    std::lock_guard<std::mutex> access(simqAccessMutex);
    queueReset(simq);
    return 1;
}

int jmcSimqLength(void) { return queueLength(simq); }

int jmcSimqIsEmpty(void) { return queueIsEmpty(simq); }

int jmcSimqIsFull(void) { return queueIsFull(simq); }

int jmcSimqAddToTail(const MOTION_REQUEST *mr) {
    if (jmcDragState() != 0) {
        return -1;
    }
    std::lock_guard<std::mutex> access(simqAccessMutex);
    return queueAppend(simq, mr, "The cmd sim queue is full!!!");
}

int jmcSimqGetAtHead(MOTION_REQUEST *mr) {
    std::lock_guard<std::mutex> access(simqAccessMutex);
    return queueTake(simq, mr);
}

int jmcSimqReadAtN(MOTION_REQUEST *mr, int n) {
    std::lock_guard<std::mutex> access(simqAccessMutex);
    int head = loadAcquire(&simq.head);
    int length = queueLength(simq);
    if (n < 0 || n >= length) {
        return -1;
    }
    *mr = simq.mq[(head + n) % kQueueSlots];
    return 0;
}

int jmcmrinit(MOTION_REQUEST *mr) {
    (void)mr;
    return 0;
}

int jmcmcbinit(MOTION_CONTROL_BLOCK *c) {
    c->mode = 1;  // manual
    c->enabled = 0;
    c->enableReq = 0;
    c->enableReqBuff = 1;  // enable requested

    c->singleEnableCtl = 0;
    c->singleEnaleJNum = 0;
    c->singleDisableCtl = 0;
    c->singleDisaleJNum = 0;
    c->stopReq = 0;
    c->pauseReq = 0;
    c->serError = 0;
    for (int &e : c->servoComError) {
        e = 0;
    }

    // Every error and alarm word starts at its class byte with a zero code.
    c->servoError = kxCtlServoOK;
    c->servoAlarm = kxCtlServoAlarmOK;
    c->softLimitError = kxCtlSoftLimitOK;
    c->collisionError = kxCtlCollisionOK;
    c->cmdPointError = kxCtlCmdPointOK;
    c->slaveNumError = kxCtlSlaveNumOK;
    for (uint32_t &e : c->slaveError) {
        e = kxCtlSlaveOK;
    }
    c->ioError = kxCtlIOOK;
    c->gripperError = kxCtlGripperOK;
    c->fileError = kxCtlFileOK;
    c->paraError = kxCtlParaOK;
    c->exAxisSoftLimitError = kxCtlExAxisSoftLimitOK;
    c->alarm = kxCtlNoAlarm;
    c->safetyDoorAlarm = kxSafetyDoorNoAlarm;
    c->motionAlarm = kxCtlMotionNoAlarm;
    c->interfereAlarm = kxCtlInterfereNoAlarm;
    c->safetyPlaneAlarm = kxCtlSafetyPlaneNoAlarm;

    for (uint8_t &f : c->safetyPlaneEnterFlag) {
        f = 0;
    }
    clearRecord(c->waitIOCounter);
    c->waitTime = 0;
    clearRecord(c->gripperControl);
    clearRecord(c->jogControl);
    c->jogCycleStatus = 1;

    clearRecord(c->average_filter_motion);
    clearRecord(c->average_filter_jcvel);
    clearRecord(c->softPLCIOControl);
    clearRecord(c->weldControl);
    clearRecord(c->weldTrackControl);
    clearRecord(c->weavePara);
    c->weaveChangeFlag = 0;
    clearRecord(c->weaveChangePara);
    clearRecord(c->searchPara);
    c->dragControl = 0;
    clearRecord(c->exAxisControl);
    c->exAxisAbnormalState = 0;
    c->exAxisAbnormalStateLast = 0;
    c->exAxisReconnectState = 0;
    c->splineControl = 0;
    clearRecord(c->loadIdentify);

    c->sPLCInFlag = -1;

    c->halDataAbnormalFlag = 0;
    c->halAbnormalFlag = 0;
    c->emergencyStopFlag = 0;
    c->oaccFlag = 0;
    c->oaccValue = 0;
    c->nsplineType = 0;
    c->nsplineAverageTime = 0;
    clearRecord(c->torqueRecordCtl);
    c->tcfCalibRecordFlag = 0;
    clearRecord(c->slowDownStop);
    clearRecord(c->slowDownPause);
    clearRecord(c->axleLedColour);
    c->servoJStatus = 0;
    c->servoJTStatus = 0;
    c->workPieceTrsfCtl = 0;
    c->workPieceTrsfNum = 0;
    c->toolTrsfCtl = 0;
    c->toolTrsfNum = 0;
    c->horizonSpiralCtl = 0;
    clearRecord(c->horizonSpiralPara);
    clearRecord(c->motionFlyDo);
    clearRecord(c->motionFlyAo);
    SharedStore(c->reduceMode1Flag, 0);
    SharedStore(c->reduceMode2Flag, 0);
    c->modbusTcpReduceMode1In = 0;
    c->modbusTcpReduceMode2In = 0;
    c->modbusTcpReduceMode3In = 0;
    c->speedChangeRefreshFlagJ = 0;
    c->speedChangeRefreshFlagC = 0;
    c->speedChangeRefreshFlagR2J = 0;
    c->speedChangeRefreshFlagR2C = 0;
    c->speedChangeRefreshFlagR1J = 0;
    c->speedChangeRefreshFlagR1C = 0;
    c->forceSensorDragFlagLast = 0;
    c->remoteMode = 0;
    c->focusCtl = 0;
    c->powerOffFlag = 0;
    c->backGroundSemFlag = 0;
    c->motionCycleFlag = 0;
    c->testControlFlag = 0;

    c->activeInterMode = JOINT;
    c->activeSigma = 0;
    c->activeCount = 0;
    c->activeTau = 0;
    return 0;
}

int jmcmpbinit(HOW *how, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    // The joint constants came from the same file before the control block was
    // reset: joints without a resolution or a gear ratio keep the file error.
    if (jmcHalConfigCheck(&jlc) != 0) c->fileError = kxCtlVqrConfigLoadError;
    if (jmcMpbConfigLoad("/usr/local/etc/controller/vqr.config", p, c) != 0) {
        std::puts("Can't load the MPB configure file.");
        c->fileError = kxCtlVqrConfigLoadError;
        return 0;
    }
    return jmcMpbInitAfterLoad(how->ang, p, c);
}

int jmcMpbInitAfterLoad(const double *startJoints, MOTION_PARAMETER_BLOCK *p, MOTION_CONTROL_BLOCK *c) {
    const int joints = jointCount(p);

    std::puts("Successfully load the MPB configure file.");
    p->aliveSlaveNum = 0;

    // Distance (v^2 / a) and time (2 v / a) to reach the default speeds.
    p->transAccelDist = p->defaultTransVel * p->defaultTransVel / p->defaultTransAccel;
    p->rotAccelDist = p->defaultRotVel * p->defaultRotVel / p->defaultRotAccel;
    p->transAccelTime = 2 * p->defaultTransVel / p->defaultTransAccel;
    p->rotAccelTime = 2 * p->defaultRotVel / p->defaultRotAccel;
    for (int i = 0; i < joints; i++) {
        double vel = p->defaultJointVel.v[i];
        double acc = p->defaultJointAccel.v[i];
        p->jointAccelDist.v[i] = vel * vel / acc;
        p->jointAccelTime.v[i] = 2 * vel / acc;
    }

    p->tauSkew = 0;
    p->trigIo = 1;
    p->state = TGEN_IDLE;
    for (int &g : p->gripperState) {
        g = GRIPPER_IDLE;
    }

    for (int i = 0; i < joints; i++) {
        p->j6.v[i] = startJoints[i];
        p->cmdDiff[i] = 0;
        p->maxCmdDiff[i] = 0;
        p->ci.blend[i] = 0;
        p->ci.blend_0[i] = 0;
        p->ci.blend_min[i] = 0;
    }

    newFwdKinematics(&p->t6, &p->config, p->j6.v);
    Write_Log(LOG_INFO, "jInit:%f %f %f %f %f %f", p->j6.v[0], p->j6.v[1], p->j6.v[2], p->j6.v[3],
              p->j6.v[4], p->j6.v[5]);

    splineInit();
    p->configStatus = static_cast<int>(static_cast<uint32_t>(p->config));
    p->configStatusLast = p->configStatus;

    double rz = 0, ry = 0, rx = 0;
    trsfToRpy(&rz, &ry, &rx, &p->t6);
    p->rpyRef.x = rx;
    p->rpyRef.y = ry;
    p->rpyRef.z = rz;
    // Near a pitch of +-90 degrees the angle set is not unique.
    if (std::fabs(std::fabs(ry) - 90.0) < 1.0) {
        c->alarm = kxCtlRPYInitialFailed;
    }

    p->oldT6 = p->t6;
    p->oldJ6 = p->j6;
    p->j6Last = p->j6;
    p->oldj6vel = p->j6vel;
    zeroJnts(&p->j6vel, joints);
    zeroJnts(&p->jCvel, joints);
    zeroJnts(&p->jCvelLast, joints);
    zeroJnts(&p->jCvelRaw, joints);
    zeroJnts(&p->jCacc, joints);
    zeroJnts(&p->jCaccLast, joints);
    zeroJnts(&p->jCaccRaw, joints);
    zeroJnts(&p->j6acc, joints);
    unitTrsf(&p->t6del);
    p->tcpvel = 0;
    p->tcpOriVel = 0;
    p->tcpCmdVel = 0;
    p->tcpOriCmdVel = 0;

    p->cycle = 0;
    p->ci.s = 0;
    p->ci.c = 0;
    p->ci.sigma = -1;
    p->ci.sigma_0 = 1;
    p->nextCount = 0;
    p->ci.s = 0;  // the path parameter is 0 while sigma is unset
    p->ci.sigma_0 = p->ci.sigma;
    p->ci.k_a = 0;

    p->endCount = 0;
    // A zero acceleration limit leaves no finite time to count cycles of.
    double tauCycles = p->transAccelTime / p->sampleTime;
    p->tau = std::isfinite(tauCycles) ? static_cast<int>(tauCycles) : 0;
    p->currentTau = 1;
    p->lastScaleTrans = p->currentTau * p->sampleTime;

    p->activeTransVel = p->defaultTransVel;
    p->activeRotVel = p->defaultRotVel;
    p->activeJointVel = p->defaultJointVel;
    p->activeTransAccel = p->defaultTransAccel;
    p->activeRotAccel = p->defaultRotAccel;
    p->activeJointAccel = p->defaultJointAccel;

    p->motionId = 0;
    p->motionHasTimeLimit = 0;
    p->goalPos = p->t6;
    p->originGoalPos = p->goalPos;
    p->jointPos = p->j6;
    clearRecord(p->arcOpt);
    clearRecord(p->arcOptLast);
    clearRecord(p->newSpiralOpt);
    p->newSpiralFlag = 0;
    p->circleResumeFlag = 0;
    p->interMode = JOINT;
    // The interpolators were reset above: no spline chain runs on.
    p->mpbType = MotionCmd;
    p->newMotion = 0;
    p->targetType = TARGET_B;
    p->targetFixed = 1;
    p->configTarget = p->config;

    p->tC = p->t6;
    p->jC = p->j6;
    p->jCLast = p->jC;
    p->tCLast = p->tC;
    p->jC0 = p->j6;
    p->COORD = p->t6;
    p->toolNum = 0;

    for (int n = 0; n < MAXTOOLNUM; n++) {
        unitTrsf(&p->TOOLList[n]);
        unitTrsf(&p->ETCPList[n]);
        p->posSensorCtlList[n].posSensorInstall = 0;
        unitTrsf(&p->posSensorCtlList[n].posSensorInEnd);
        unitTrsf(&p->posSensorCtlList[n].posSensorInBase);
    }

    p->doDrive = 0;
    p->stopOnNextRequest = 0;
    p->targetInRange = 1;
    p->tB_est = p->t6;
    p->jB_est = p->j6;
    p->hasNextMotionOn = 0;
    p->expiringCycles = 0;
    p->lastInterMode = JOINT;
    p->lastConfigTarget = p->config;
    p->lastTargetFixed = 1;
    p->finishCode = -1;
    p->lastFinishCode = -1;
    p->completedOnSchedule = 1;
    p->lastTC0 = p->t6;
    p->lastJC0 = p->j6;
    p->lastDoDrive = 0;
    p->lastState = TGEN_IDLE;
    p->delayCycle = 0;

    p->setDOBlend = 0;
    p->setToolDOBlend = 0;
    p->setAOBlend = 0;
    p->setToolAOBlend = 0;
    p->setAOBlendNO = 0;
    p->setToolAOBlendNO = 0;

    p->encoder_zero = 0;
    p->encoder_zero_flag = 0;
    p->encoderSingleZero = 0;
    p->encoder_type = 0;
    p->encoder_type_flag = 0;
    for (int i = 0; i < joints; i++) {
        p->encoderSingleZeroFlag[i] = 0;
        p->curEncoderType[i] = 0;
        p->lastEncoderType[i] = 0;
        p->oldHSEnc[i] = 0;
        p->HSEncVel[i] = 0;
    }

    p->strangePos = 0;
    p->blendR = 0;
    clearRecord(p->tfBlendPar);
    clearRecord(p->nextTfBlendPar);
    p->limitsGoto.maxAcc = 0;
    p->limitsGoto.maxVel = 0;
    p->limitsGoto.maxAccRot = 0;
    p->limitsGoto.maxVelRot = 0;
    p->ptpBlend = 0;
    clearRecord(p->jntBlendPar);
    clearRecord(p->nextJntBlendPar);
    for (int i = 0; i < joints; i++) {
        p->limitsJnt.maxAcc.v[i] = 0;
        p->limitsJnt.maxVel.v[i] = 0;
        p->collisionErrorCount[i] = 0;
        p->jointCollisionMode[i] = 0;
        p->momentumObserverValue[i] = 0;
        p->dualEncCollisionValue[i] = 0;
    }

    clearRecord(p->weldPos);
    clearRecord(p->weldPosLast);
    clearRecord(p->weldPosLastTwo);
    clearRecord(p->searchWeldPos);
    clearRecord(p->searchStartTrsf);
    p->searchOffsetMode = 0;
    for (double &v : p->searchOffsetValue) {
        v = 0;
    }
    p->weldTrackSpeed = 0;

    p->slaveNumAbnormal = 0;
    p->slaveStateAbnormal = 0;
    p->interfereJointCubeFlag = 0;
    p->spiralSearchFlag = 0;
    p->rotInsertFlag = 0;
    p->linInsertFlag = 0;
    p->findSurfaceFlag = 0;
    clearRecord(p->findSurfaceCenter);
    p->curDiscretePNum = 0;
    clearRecord(p->jSplinePPara);
    clearRecord(p->jSplinePSpeed);
    p->lookAheadTimeFlag = 0;
    p->lookAheadDoneFlag = 0;
    return 0;
}
