// Motion state queries, the motion-done detector and the wait counters.

#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcmotionstate_testhooks.h"

#include <math.h>

#include <atomic>
#include <mutex>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcgripper.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Edge detector of the motion-done answer, shared by every caller. The lock
// keeps the read-compare-store of a client thread from splitting one of the
// motion thread; it is held for a few comparisons only, the reading is taken
// before it. A caller may be preempted between its reading and the lock,
// and a later caller's reading may pass it: the done answer of an arm read
// just before a motion started, taken by the detector after a later reading
// had seen the motion start, would count a done edge at the start. So each
// reading is stamped as it begins and as it ends, and the detector takes one
// only if it began after the last one it took had ended: every reading it
// takes is then newer than all it took before.
std::atomic<uint64_t> motionDoneStampNext{1};
std::mutex motionDoneLock;
uint64_t motionDoneTakenEnded = 0;
int motionDoneInitFlag = 0;
int motionDoneLast = 0;
uint32_t motionDoneCount = 0;

double defaultedPosCmdDoneRange(void)
{
    // Client threads ask as well: the default is not written back.
    const double range = SharedLoad(mpb.posCmdDoneRange);
    return range < 1e-6 ? POSCMDDONEVALUE : range;
}

bool jointsAndFlangeArrived(double range)
{
    for (int i = 0; i < 6; i++) {
        if (!(fabs(SharedLoad(mpb.jC.v[i]) - SharedLoad(mpb.j6.v[i])) < range)) return false;
    }
    const double posRange = 2.5 * range;
    return fabs(SharedLoad(mpb.tC.p.x) - SharedLoad(mpb.t6.p.x)) < posRange &&
           fabs(SharedLoad(mpb.tC.p.y) - SharedLoad(mpb.t6.p.y)) < posRange &&
           fabs(SharedLoad(mpb.tC.p.z) - SharedLoad(mpb.t6.p.z)) < posRange;
}

// The answer before the edge detector.
int motionDoneAnswer(void)
{
    const double range = defaultedPosCmdDoneRange();
    int answer = (jmcIdelState() == 1 && jointsAndFlangeArrived(range)) ? 1 : 0;
    // The motion cycle advances the counts meanwhile: each is read once.
    const MOTION_COUNT_INFO &ci = mpb.ci;
    const int c = SharedLoad(ci.c), count = SharedLoad(ci.count[0]);
    const int blend = SharedLoad(ci.blend[0]), blendOut = SharedLoad(ci.blend_0[0]);
    // A queued motion may start during the last 31 cycles of the current one.
    const bool morePending = jmcMqIsEmpty() == 0 || SharedLoad(mpb.hasNextMotionOn) == 1;
    if (answer == 0 && morePending && c > 0 && c >= count - 31) answer = 1;
    // A blended motion counts as done in the halves of its blends.
    if (answer == 0 && (blend >= 1 || blendOut >= 1)) {
        if (c < blend / 2 || c > count - blendOut / 2) answer = 1;
    }
    if (jmcJogCycleRuns()) answer = 1;
    return answer;
}

}  // namespace

int jmcCmdQueueIsFree(void) { return jmcMqLength() < 1 ? 1 : 0; }

int jmcNextMotionIsFree(void) { return SharedLoad(mpb.hasNextMotionOn) == 0 ? 1 : 0; }

int jmcCmdQueueIsFull(void)
{
    if (jmcGetAllError() == 1) return -1;
    return jmcMqIsFull();
}

namespace {

int idleWithNoFault(int (*blockingFault)(void))
{
    uint8_t grippersDone = 0;
    gripperMotionDone(&grippersDone);
    // The pending flag before the state: the cycle that starts a motion sets
    // the state to service before it clears the flag, so a cleared flag read
    // first is followed by the state of a started motion, never by the idle
    // state it left.
    const int pending = SharedLoad(mpb.hasNextMotionOn);
    const int state = SharedLoad(mpb.state);
    return (pending == 0 && state == TGEN_IDLE && grippersDone == 1 && blockingFault() == 0) ? 1 : 0;
}

}  // namespace

int jmcIdelState(void) { return idleWithNoFault(jmcGetAllError); }

int jmcIdelStateButExAxisLink(void) { return idleWithNoFault(jmcGetAllErrorButExAxisLink); }

int jmcDragState(void) { return SharedLoad(mpb.state) == TGEN_DRAG ? 1 : 0; }

int jmcPauseState(void) { return SharedLoad(mpb.state) == TGEN_PAUSE ? 1 : 0; }

MOTION_DONE_READING motionDoneRead(void)
{
    MOTION_DONE_READING r;
    r.begun = motionDoneStampNext.fetch_add(1);
    r.answer = motionDoneAnswer();
    r.jogging = jmcJogCycleRuns() ? 1 : 0;
    r.ended = motionDoneStampNext.fetch_add(1);
    return r;
}

int motionDoneApply(const MOTION_DONE_READING &r, uint8_t *motionDone, uint32_t *count)
{
    int answer = r.answer;
    uint32_t edges;
    {
        std::lock_guard<std::mutex> guard(motionDoneLock);
        if (r.begun < motionDoneTakenEnded) {
            answer = motionDoneLast;  // not newer: the detector's own answer
        } else {
            motionDoneTakenEnded = r.ended;
            if (motionDoneInitFlag == 0) {
                motionDoneInitFlag = 1;
                motionDoneLast = answer;
            }
            // An arm that had arrived and drifts while idle keeps reporting done.
            if (motionDoneLast == 1 && answer == 0 && SharedLoad(mpb.state) == TGEN_IDLE) answer = 1;
            if (motionDoneLast == 0 && answer == 1 && r.jogging == 0) {
                motionDoneCount++;
                if (motionDoneCount == 0xFFFFFFFFu) motionDoneCount = 0;
            }
            motionDoneLast = answer;
        }
        edges = motionDoneCount;
    }
    if (motionDone != nullptr) *motionDone = (uint8_t)answer;
    if (count != nullptr) *count = edges;
    return 0;
}

int jmcMotionDoneState(uint8_t *motionDone, uint32_t *count)
{
    return motionDoneApply(motionDoneRead(), motionDone, count);
}

int jmcMotionDoneAbnormal(void)
{
    const double *jc = mpb.jC.v;
    const double *j6 = mpb.j6.v;
    Write_Log(LOG_INFO, "idel state %d", jmcIdelState());
    Write_Log(LOG_INFO, "jC %f %f %f %f %f %f", jc[0], jc[1], jc[2], jc[3], jc[4], jc[5]);
    Write_Log(LOG_INFO, "j6 %f %f %f %f %f %f", j6[0], j6[1], j6[2], j6[3], j6[4], j6[5]);
    return 0;
}

int jmcGetRobotStatus(int *runMode)
{
    const int state = SharedLoad(mpb.state);
    if (state >= TGEN_IDLE && state <= TGEN_DRAG) *runMode = state;
    return 0;
}

int jmcGetRobotMode(int *mode)
{
    *mode = (int)SharedLoad(mcb.mode);
    return 0;
}

int jmcGetToolNum(int *toolNum)
{
    *toolNum = SharedLoad(mpb.toolNum);
    return 0;
}

int jmcGetDefaultTransVel(float *defaultVel)
{
    *defaultVel = mpb.defaultTransVel;
    return 0;
}

namespace {
// Written so that a NaN is out of range.
bool percentInRange(float v) { return v >= 1e-6f && v <= 100.0f; }
}  // namespace

int jmcVelScaleToVelActual(float pointVel, float velScale, float *velActual)
{
    if (!percentInRange(pointVel) || !percentInRange(velScale)) return -1;
    float global = 1.0f, ratio = 1.0f;
    speedScaleCalculate(&global, &ratio, velScale);
    // mm/s of the percentages, scaled to the client's unit (x 60 / 10).
    *velActual = mpb.defaultTransVel * (pointVel / 100.0f) * global * ratio * 60.0f / 10.0f;
    return 0;
}

int jmcVelActualToVelScale(float pointVel, float velActual, float *velScale)
{
    if (!percentInRange(pointVel)) return -1;
    float global = 1.0f, ratio = 1.0f;
    speedScaleCalculate(&global, &ratio, 100.0f);
    const float full = mpb.defaultTransVel * (pointVel / 100.0f) * global * 60.0f / 10.0f;
    *velScale = 100.0f * velActual / full;
    return percentInRange(*velScale) ? 0 : -2;
}

namespace {

// The interpreter threads start a wait and read its count; the motion cycle
// counts.
template <typename Count>
void advance(Count &count, const uint8_t &flag)
{
    if (SharedLoad(flag) == 1) SharedStore(count, SharedLoad(count) + 1);
}

template <typename Count>
void endWait(Count &count, uint8_t &flag)
{
    if (SharedLoad(flag) == 1) {
        SharedStore(count, 0);
        SharedStore(flag, 0);
    }
}

}  // namespace

int waitIOCount(void)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    advance(w.waitTimeCount, w.waitTimeFlag);
    advance(w.waitDICount, w.waitDIFlag);
    advance(w.waitAxleDICount, w.waitAxleDIFlag);
    advance(w.waitAICount, w.waitAIFlag);
    advance(w.waitAxleAICount, w.waitAxleAIFlag);
    advance(w.waitArcStartCount, w.waitArcStartFlag);
    advance(w.waitArcEndCount, w.waitArcEndFlag);
    advance(w.waitObjDetectCount, w.waitObjDetectFlag);
    advance(w.motionTimeCount, w.motionTimeFlag);
    advance(w.exAxisDoneCount, w.exAxisDoneFlag);
    advance(w.posCmdDoneCount, w.posCmdDoneFlag);
    advance(w.waitExtDICount, w.waitExtDIFlag);
    advance(w.waitExtAICount, w.waitExtAIFlag);
    return 0;
}

int resetWaitIOCount(void)
{
    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    endWait(w.waitTimeCount, w.waitTimeFlag);
    endWait(w.waitDICount, w.waitDIFlag);
    endWait(w.waitAxleDICount, w.waitAxleDIFlag);
    endWait(w.waitAICount, w.waitAIFlag);
    endWait(w.waitAxleAICount, w.waitAxleAIFlag);
    endWait(w.waitArcStartCount, w.waitArcStartFlag);
    endWait(w.waitArcEndCount, w.waitArcEndFlag);
    endWait(w.waitObjDetectCount, w.waitObjDetectFlag);
    endWait(w.motionTimeCount, w.motionTimeFlag);
    endWait(w.exAxisDoneCount, w.exAxisDoneFlag);
    endWait(w.posCmdDoneCount, w.posCmdDoneFlag);
    return 0;
}
