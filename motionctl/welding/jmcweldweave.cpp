// Weave sets and the weaving of arc and circle motions. The weave shapes
// and the through-arc correction are the trajectory library's; this module
// keeps the sets, the weave status and the change of the active set.

#include "motionctl/welding/jmcweldweave.h"

#include <math.h>
#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "jubosmoothtrajectory.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

constexpr uint8_t kWeaveSets = 8;
// Magnitudes below this count as zero when usableSet tests frequency and range.
constexpr double kWeaveZero = 1e-6;

// RateOfPeriod seen in the previous cycle; weaveChangeParaProcess compares against it to notice
// that a new period has begun.
float s_rateOfPeriodLast = 0;

// Publishes the program line and hands the result through, so a caller can stamp and return in one
// expression.
int stampLine(int curLine, int result)
{
    SharedStore(mpb.currentLine, curLine);
    return result;
}

int refuseValue(int curLine)
{
    SharedStore(mcb.ioError, kxCtlIOVALUEError);
    return stampLine(curLine, -1);
}

// Types 2 and 3 turn without dwelling at the sides.
void dropSideDwells(WEAVE_PARA *p)
{
    if (p->weaveType == 2 || p->weaveType == 3) {
        p->weaveLeftStayTime = 0;
        p->weaveRightStayTime = 0;
    }
}

// A set the weave generator can run; type 6 may stand still.
bool usableSet(const WEAVE_PARA &p)
{
    // The sign is ignored. Type 6 with range 0 passes at any frequency, but type 6 with frequency
    // 0 and range 5 fails both tests.
    if (fabs(p.weaveFrequency) >= kWeaveZero && fabs(p.weaveRange) >= kWeaveZero) return true;
    return p.weaveType == 6 && fabs(p.weaveRange) < kWeaveZero;
}

void persistSet(uint8_t n, const WEAVE_PARA &p)
{
    static const char *kFile = "/usr/local/etc/controller/user.config";
    const char *s = "WEAVE_PARAM";
    // The longest key, such as WEAVE7_CIRCLERATIO, takes 18 characters and the terminator.
    char key[32];
    // Each value goes through float, integer fields included; set 3 gets keys such as WEAVE3_FREQ.
    auto put = [&](const char *name, float v) {
        snprintf(key, sizeof key, "WEAVE%d_%s", n, name);
        ConfigWriteEntry(kFile, s, key, v);
    };
    put("TYPE", p.weaveType);
    put("FREQ", p.weaveFrequency);
    put("INCTIME", p.weaveIncStayTime);
    put("RANGE", p.weaveRange);
    put("LEFTRANGE", p.weaveLeftRange);
    put("RIGHTRANGE", p.weaveRightRange);
    put("ORIGINTIME", (float)p.weaveAdditionalStayTime);
    put("LTIME", (float)p.weaveLeftStayTime);
    put("RTIME", (float)p.weaveRightStayTime);
    put("CIRCLERATIO", (float)p.weaveCircleRatio);
    put("STATIONARY", p.weaveStationary);
    put("YAWANGLE", p.weaveYawAngle);
}

// Welding current from its extended analog input: 0..4095 to 0..500 A.
double weldCurrent(const uint16_t *extAdcInput)
{
    // A channel number above 3 falls back to channel 0, which keeps the index inside the four
    // analog words.
    const uint8_t ch = mcb.arcWeldTraceChannel < 4 ? mcb.arcWeldTraceChannel : 0;
    // Integer arithmetic, multiplied before the division and cut to whole amperes: 2048 gives
    // 1024000 / 4095 = 250, while a reading of 8 gives 0.
    return (double)((int)extAdcInput[ch] * 500 / 4095);
}

// There is one error word, so a later code in the same cycle replaces an earlier one.
void setCmdPointError(uint32_t code) { SharedStore(mcb.cmdPointError, code); }

}  // namespace

int jmcWeaveSetPara(uint8_t weaveNum, WEAVE_PARA weave_para)
{
    if (weaveNum >= kWeaveSets) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    // Must come before the copies, so that the list, the active set and the file all hold the same
    // dwells.
    dropSideDwells(&weave_para);
    mcb.weaveParaList[weaveNum] = weave_para;
    mcb.weavePara = weave_para;
    persistSet(weaveNum, weave_para);
    return 0;
}

// The two outputs can belong to different sets: jmcWeaveSetPara and weaveChangeParaProcess replace
// mcb.weavePara without touching weaveNum.
int jmcWeaveGetPara(uint8_t *weaveNum, WEAVE_PARA *weave_para)
{
    *weaveNum = mcb.weldControl.weaveNum;
    *weave_para = mcb.weavePara;
    return 0;
}

// Only parks the set; weaveChangeParaProcess makes it active. A second call before that overwrites
// the parked set.
int jmcWeaveChangePara(WEAVE_PARA weave_para)
{
    dropSideDwells(&weave_para);
    mcb.weaveChangePara = weave_para;
    SharedStore(mcb.weaveChangeFlag, 1);  // after the parameters: the motion thread copies them
    return 0;
}

int jmcWeaveStartEnd(uint8_t weaveNum, uint8_t status, int curLine)
{
    if (weaveNum >= kWeaveSets || status > 3) return refuseValue(curLine);
    // Tested before the first write, so -2 leaves the weave state as it was, for status 0 too.
    if (SharedLoad(mpb.toolNum) == 0) return stampLine(curLine, -2);
    mcb.weldControl.weaveStart = status;
    mcb.weavePara = mcb.weaveParaList[weaveNum];
    mcb.weldControl.weaveNum = weaveNum;
    // Status 0 skips the test, so weaving can be switched off whatever the set holds.
    if (status != 0 && !usableSet(mcb.weavePara)) {
        setCmdPointError(kxCtlWeaveParaError);
        return -1;
    }
    if (status == 0) jmcRequestGoalUpdate(0);
    return stampLine(curLine, 0);
}

int jmcWeaveChangeParaStartEnd(uint8_t weaveChangeFlag, uint8_t weaveChangeNum, int curLine)
{
    if (weaveChangeFlag > 1 || weaveChangeNum >= kWeaveSets) return refuseValue(curLine);
    if (SharedLoad(mpb.toolNum) == 0) return stampLine(curLine, -2);
    // The planned change has its own flag and set inside weldControl, apart from
    // mcb.weaveChangeFlag and mcb.weaveChangePara of the on-line change.
    mcb.weldControl.weaveChangeFlag = weaveChangeFlag;
    mcb.weldControl.weaveChangePara = mcb.weaveParaList[weaveChangeNum];
    if (weaveChangeFlag == 1 && !usableSet(mcb.weldControl.weaveChangePara)) {
        setCmdPointError(kxCtlWeaveParaError);
        return -1;
    }
    if (weaveChangeFlag == 0) jmcRequestGoalUpdate(0);
    return stampLine(curLine, 0);
}

int weaveChangeParaProcess(void)
{
    const WEAVE_STATUS &ws = mcb.weaveStatus;
    // With nothing pending the rate is still followed, so the first cycle of a request compares
    // with the cycle just before it, not with a stale value that could look like a new period.
    if (SharedLoad(mcb.weaveChangeFlag) != 1) {
        s_rateOfPeriodLast = ws.RateOfPeriod;
        return 0;
    }
    if (ws.CurrentPeriod >= ws.TotalPeriods) {
        SharedStore(mcb.weaveChangeFlag, 0);
        return 0;
    }
    // A falling rate marks the new period: 0.98 then 0.02 switches the set, 0.40 then 0.45 keeps
    // waiting.
    if (ws.RateOfPeriod - s_rateOfPeriodLast < 0) {
        mcb.weavePara = mcb.weaveChangePara;
        SharedStore(mcb.weaveChangeFlag, 0);
    }
    s_rateOfPeriodLast = ws.RateOfPeriod;
    return 0;
}

// weaveStart picks the path: 2 writes only simResult, 3 writes both outputs, 1 and the default
// write only result.
int jmcWeaveArcCircleProcess(uint8_t isCircle, TRSF startPoint, TRSF middlePoint, TRSF endPoint, TRSF curTrsf,
                             long numPoint, uint16_t *extAdcInput, TRSF *simResult, TRSF *result)
{
    TRSF weavePoint = curTrsf;
    switch (mcb.weldControl.weaveStart) {
    case 2:
        if (kxmcitWeaveSineComputeAccVelPosARC(mcb.weavePara, startPoint, middlePoint, endPoint, curTrsf,
                                               mpb.finalTrjTime, (unsigned long)numPoint, &weavePoint,
                                               &mcb.weaveStatus, isCircle) == -1)
            setCmdPointError(kxCtlWeaveParaError);
        *simResult = weavePoint;
        // Runs after the weave computation, which is handed mcb.weaveStatus; a set exchanged here
        // is first used in the next cycle.
        weaveChangeParaProcess();
        return 0;
    case 3:
        // Inspection: the arm holds the start while the weave path runs five
        // samples a cycle.
        *result = startPoint;
        for (long k = 0; k < 5; ++k) {
            // Consecutive cycles join without a gap: cycle 10 covers samples 50 to 54, cycle 11
            // starts at 55.
            const long n = 5 * numPoint + k;
            TRSF nominal = startPoint;
            // curTrsf belongs to sample numPoint, but this path runs five times as fast, so the
            // nominal arc point is computed anew for sample n.
            kxmcComputeCartArcAccVelPos(&nominal, startPoint, middlePoint, endPoint, mpb.arcOpt, mpb.finalTrjTime,
                                        mpb.finalTrjAcc, n);
            const int r = kxmcitWeaveSineComputeAccVelPosARC(mcb.weavePara, startPoint, middlePoint, endPoint,
                                                             nominal, mpb.finalTrjTime, (unsigned long)n,
                                                             &weavePoint, &mcb.weaveStatus, isCircle);
            if (r == -1) setCmdPointError(kxCtlWeaveParaError);
            if (r == -2) setCmdPointError(kxCtlWeaveSimPlanError1);
            if (r == -3) setCmdPointError(kxCtlWeaveSimPlanError2);
            *simResult = weavePoint;
            mpb.msChangeTest[1] = (float)n;
            mpb.msChangeTest[2] = (float)nominal.p.x;
            mpb.msChangeTest[3] = (float)weavePoint.p.x;
            // Every sample is checked, although simResult keeps only the fifth of the cycle.
            const int e = checkForWeaveSimError((uint64_t)n, weavePoint);
            if (e == -1) setCmdPointError(kxCtlWeaveSimStrangeError);
            if (e == -2) setCmdPointError(kxCtlWeaveSimLimitError);
        }
        return 0;
    case 1: {
        if (kxmcitWeaveSineComputeAccVelPosARC(mcb.weavePara, startPoint, middlePoint, endPoint, curTrsf,
                                               mpb.finalTrjTime, (unsigned long)numPoint, &weavePoint,
                                               &mcb.weaveStatus, isCircle) == -1)
            setCmdPointError(kxCtlWeaveParaError);
        TRSF corrected = weavePoint;
        // The correction comes last and works on the woven point, with the period time taken from
        // the weave status.
        kxmcArcWeldTraceCom((int)numPoint, weldCurrent(extAdcInput), mcb.weaveStatus.AdjustedPeriodTime, 1,
                            mpb.finalWeaveInBase, weavePoint, &corrected);
        *result = corrected;
        weaveChangeParaProcess();
        return 0;
    }
    default: {
        // Without weaving the correction call still runs, on the nominal point with period time 0
        // and the weave argument 0.
        TRSF corrected = curTrsf;
        kxmcArcWeldTraceCom((int)numPoint, weldCurrent(extAdcInput), 0.0, 0, mpb.finalWeaveInBase, curTrsf,
                            &corrected);
        *result = corrected;
        return 0;
    }
    }
}
