// Arc welding on the welder's digital IO: the arc switch and its handshake
// wait (command and task threads), the gas and wire-feed outputs, and the
// arc-off supervision and abort reset run by the motion thread.

#include "motionctl/welding/jmcweldblock.h"

#include <string.h>
#include <unistd.h>

#include <atomic>

#include "basetools/sharedword.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Control-box DO and DI functions of the welder.
constexpr uint8_t kDoErrorStop = 1;
constexpr uint8_t kDoAirControl = 5;
constexpr uint8_t kDoArcOn = 6;
constexpr uint8_t kDoWireFeed = 7;
constexpr uint8_t kDoWireFeedReverse = 8;
// Job bit n drives function kDoJobSelect1 + n, so 9 to 11 must stay consecutive and reserved for
// the job.
constexpr uint8_t kDoJobSelect1 = 9;
constexpr uint8_t kDoWireSearchStart = 16;
constexpr uint8_t kDiArcDone = 1;
constexpr uint8_t kDiWeldReady = 2;

constexpr int kArcPollMs = 10;

void realSleep(int ms) { usleep((useconds_t)ms * 1000u); }

// Atomic because it can be replaced while another thread sits in the arc wait, which loads it anew
// for each pause.
std::atomic<ArcWaitSleepFn> s_arcWaitSleep{realSleep};

// Stop-request edges seen by the motion thread: a stop that the motion thread
// served (and cleared) between two polls still ends the arc wait.
std::atomic<unsigned> s_stopEdges{0};
// Touched by arcOffProcess alone, on the motion thread, so it needs no atomic.
uint8_t s_lastStopReq = 0;

void clearWait(int &count, uint8_t &flag)
{
    SharedStore(count, 0);
    SharedStore(flag, 0);
}

int stampLine(int curLine, int result)
{
    SharedStore(mpb.currentLine, curLine);
    return result;
}

// Arc output of the chosen path to on.
int driveArc(uint8_t ioType, uint8_t on, int curLine)
{
    if (ioType == 0) return doConfigHandle(kDoArcOn, on);
    return jmcExtDout(mcb.arcStartExtDoNum, on, curLine, 0);
}

// One of the plain welder outputs.
int plainOutput(uint8_t ioType, uint8_t value, uint8_t doFunction, uint8_t extNo)
{
    if (ioType >= 2 || value >= 2) return -1;
    if (ioType == 0) {
        doConfigHandle(doFunction, value);
        return 0;
    }
    const int r = jmcExtDout(extNo, value, 0, 0);
    // The plain outputs report an absent auxiliary controller as -2; jmcArcStartEnd keeps -3 for
    // it because -2 is its time-out.
    if (r == -3) return -2;
    return r < 0 ? -1 : 0;
}

// Configurable output i sits in bit 8 + i of the DO word: with function 6 assigned to output 2, a
// word of 0x0400 means arc on. Several outputs may carry one function, and one that is high
// suffices.
bool doFunctionOn(uint16_t pioOutput, uint8_t function)
{
    for (int i = 0; i < CONFIGDONUM; ++i) {
        if (SharedLoad(mcb.doConfig[i]) == function && ((pioOutput >> (8 + i)) & 1u)) return true;
    }
    return false;
}

}  // namespace

void jmcSetArcWaitSleep(ArcWaitSleepFn fn) { s_arcWaitSleep.store(fn != nullptr ? fn : realSleep); }

// Sets the job bits before switching the arc, so that the job is selected when the arc starts,
// then polls arc done until it equals status. Switching off therefore waits for arc done to fall
// to 0.
int jmcArcStartEnd(uint8_t ioType, uint8_t arcNum, uint8_t status, int ms, int curLine)
{
    if (ioType >= 2 || arcNum >= 100 || status >= 2) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return stampLine(curLine, -1);
    }
    mcb.weldControl.arcStart = status;
    // Only the three low job bits reach the welder, on the control box always.
    for (int n = 0; n < 3; ++n) doConfigHandle((uint8_t)(kDoJobSelect1 + n), (uint8_t)((arcNum >> n) & 1u));
    SharedStore(mpb.currentLine, curLine);
    const int r = driveArc(ioType, status, curLine);
    if (ioType == 1 && r < 0) return stampLine(curLine, r == -3 ? -3 : -1);

    WAIT_IO_COUNTER &w = mcb.waitIOCounter;
    // Start and end waits have their own counter and flag in shared data. The loop raises the flag
    // and reads the counter but does not advance it, so the time limit does not come from counting
    // polls.
    int &count = status == 1 ? w.waitArcStartCount : w.waitArcEndCount;
    uint8_t &flag = status == 1 ? w.waitArcStartFlag : w.waitArcEndFlag;
    // A stop requested since the wait began ends it; a request left standing
    // by a stop already served (the arm idle) does not.
    const unsigned stopsBefore = s_stopEdges.load();
    const uint32_t stopCountBefore = jmcStopCount();
    for (;;) {
        uint8_t done = 0;
        if (ioType == 0) {
            uint8_t configured = 0;
            diConfigHandle(kDiArcDone, &done, &configured);
            if (configured == 0) {
                // Without an assigned input there is nothing to wait for: the alarm is raised and
                // the arc output keeps the state just set.
                SharedStore(mcb.alarm, kxCtlArcDoneNoConfigAlarm);
                clearWait(count, flag);
                return 0;
            }
        } else {
            if (mcb.arcDoneExtDiNum == -1) {
                SharedStore(mcb.alarm, kxCtlArcDoneNoConfigAlarm);
                clearWait(count, flag);
                return 0;
            }
            const int d = jmcExtDin(mcb.arcDoneExtDiNum, &done, curLine);
            if (d == -1) return stampLine(curLine, -1);
            // Recoded, since -2 from this function means time-out.
            if (d == -2) return stampLine(curLine, -3);
        }
        // Counters are compared, not the request flag, so a stop raised and cleared between two
        // polls is still noticed. The test precedes the pause, so a handshake already present
        // returns at once.
        if (jmcStopCount() != stopCountBefore || s_stopEdges.load() != stopsBefore || done == status) {
            clearWait(count, flag);
            return 0;
        }
        SharedStore(flag, 1);
        s_arcWaitSleep.load()(kArcPollMs);
        if (SharedLoad(count) > ms) {
            clearWait(count, flag);
            // A start that timed out must not leave the arc commanded on; after an end time-out
            // the output is already commanded off.
            if (status == 1) driveArc(ioType, 0, curLine);
            SharedStore(mcb.ioError, status == 1 ? kxCtlArcStartTimeOver : kxCtlArcEndTimeOver);
            return stampLine(curLine, -2);
        }
    }
}

int jmcAirControl(uint8_t ioType, uint8_t airControl)
{
    return plainOutput(ioType, airControl, kDoAirControl, mcb.airCtlExtDoNum);
}

int jmcWireFeed(uint8_t ioType, uint8_t wireFeed)
{
    return plainOutput(ioType, wireFeed, kDoWireFeed, mcb.wireFFeedExtDoNum);
}

int jmcWireFeedReverse(uint8_t ioType, uint8_t wireFeedReverse)
{
    return plainOutput(ioType, wireFeedReverse, kDoWireFeedReverse, mcb.wireRFeedExtDoNum);
}

int arcOffProcess(uint16_t pioOutput)
{
    const bool arcOn = doFunctionOn(pioOutput, kDoArcOn);
    if (arcOn && doFunctionOn(pioOutput, kDoErrorStop)) doConfigHandle(kDoArcOn, 0);
    const uint8_t stopReq = SharedLoad(mcb.stopReq);
    // Acts on the change from 0 to 1 only: a request standing for many cycles counts as one edge,
    // and jmcArcStartEnd compares that count with the one it took before its wait.
    if (stopReq == 1 && s_lastStopReq == 0) {
        s_stopEdges.fetch_add(1);
        if (arcOn) doConfigHandle(kDoArcOn, 0);
    }
    s_lastStopReq = stopReq;

    // The presets, ready and not configured, keep an unassigned input from stopping the robot.
    uint8_t ready = 1, configured = 0;
    diConfigHandle(kDiWeldReady, &ready, &configured);
    if (configured == 1 && ready == 0) jmcStop();
    if (mcb.exAxisComType == 0 && mcb.weldReadyExtDiNum != -1) {
        uint8_t driver = 0;
        jexhGetUDPDriverState(&driver);
        uint8_t extReady = 1;
        // The read must succeed and the driver state must not be 0, so a failed read is not taken
        // for a welder that is not ready.
        if (driver != 0 && jmcGetExtDin(mcb.weldReadyExtDiNum, &extReady) == 0 && extReady == 0) jmcStop();
    }
    return 0;
}

// A function is cleared only while its own flag shows it running, so the settings of idle
// functions stay as they are and a second call finds nothing more to clear.
int resetWeldControlPara(void)
{
    WELD_CONTROL &wc = mcb.weldControl;
    if (wc.weldRecord != 0) {
        wc.weldRecord = 0;
        memset(&wc.postureAdjust_1, 0, sizeof wc.postureAdjust_1);
        memset(&wc.postureAdjust_2, 0, sizeof wc.postureAdjust_2);
        memset(&wc.postureAdjust_3, 0, sizeof wc.postureAdjust_3);
        wc.postureAdjustTime = 0;
        memset(&wc.pADistance, 0, sizeof wc.pADistance);
        WELD_TRACK_CONTROL &tc = mcb.weldTrackControl;
        tc.firstCmdFlag = 0;
        memset(&tc.firstWRCmd, 0, sizeof tc.firstWRCmd);
        memset(&tc.lastWRCmd, 0, sizeof tc.lastWRCmd);
        memset(&tc.firstTrsf, 0, sizeof tc.firstTrsf);
        memset(&tc.delayPara, 0, sizeof tc.delayPara);
    }
    if (wc.weldTrack == 1) {
        wc.weldTrack = 0;
        mcb.weldTrackControl.weldTrackPlanDist = 0;
        mcb.weldTrackControl.weldTrackActDist = 0;
        resetMoveAverage(wc.average_filter_weldTrack);
    }
    if (SharedLoad(wc.searchStart) == 1) {
        SharedStore(wc.searchStart, 0);
        SharedStore(wc.searchDone, 2);
        SharedStore(wc.searchCount, 0);
        memset(&mpb.searchWeldPos, 0, sizeof mpb.searchWeldPos);
    }
    if (wc.weaveStart >= 1 && wc.weaveStart <= 3) wc.weaveStart = 0;
    if (mcb.weaveChangeFlag == 1) mcb.weaveChangeFlag = 0;
    if (wc.segmentStart == 1) {
        wc.segmentStart = 0;
        wc.segmentWeldStatus = 0;
        wc.segmentArcNum = 0;
        wc.segmentArcMaxTime = 0;
        wc.segmentWeldType = 0;
        wc.segmentWeldDist = 0;
        wc.segmentNoWeldDist = 0;
    }
    // The arc output itself drops on the stop edge (arc-off supervision).
    if (wc.arcStart == 1) wc.arcStart = 0;
    if (wc.wireSearchControl.wireSearchSingleStart == 1) {
        wc.wireSearchControl.wireSearchSingleStart = 0;
        mpb.wireSearchFlag = 0;
        doConfigHandle(kDoWireSearchStart, 0);
        // Both paths are switched off because the search state used here does not say which one
        // started it.
        jmcExtDout(mcb.wireSearchStartExtDoNum, 0, SharedLoad(mpb.currentLine), 0);
    }
    if (wc.arcWeldTraceMulti != 0) wc.arcWeldTraceMulti = 0;
    if (wc.angularSpeedControl == 1) {
        wc.angularSpeedControl = 0;
        wc.angularSpeedRatio = 100;
    }
    return 0;
}
