// Digital and analog IO operations on the IO buffers.

#include "motionctl/iofault/jmciooperation.h"

#include <atomic>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

HOW_INPUT_BUF &inputs(int bgFlag) { return bgFlag == 1 ? howInputBufBG : howInputBuf; }
HOW_OUTPUT_BUF &outputs(int bgFlag) { return bgFlag == 1 ? howOutputBufBG : howOutputBuf; }

bool isBit(int v) { return v == 0 || v == 1; }

int refuse(uint32_t code, int curLine, int result)
{
    SharedStore(mcb.ioError, code);
    SharedStore(mpb.currentLine, curLine);
    return result;
}

// A configurable IO carrying a function (not free, not a plug-in) belongs to
// that function.
bool takenByFunction(int function) { return function != 0 && function != -1; }

bool extDriverMissing(void)
{
    if (mcb.exAxisComType != 0) return false;
    uint8_t state = 0;
    jexhGetUDPDriverState(&state);
    return state == 0;
}

// Outputs that follow a conveyor object: caught while the output is on.
void conveyorCatch(uint8_t value)
{
    CONVEYOR_PARA &c = mcb.conveyorPara;
    const uint8_t track = SharedLoad(c.conveyorTrack);
    const bool tracking = track == 1 || (track == 2 && c.followType == 1);
    // The motion cycle reads the catch state every cycle.
    SharedStore(c.objCatch, (tracking && value == 1) ? 2 : 0);
}

uint16_t withBit(uint16_t word, int bit, uint8_t value)
{
    const uint16_t mask = (uint16_t)(1u << bit);
    return value ? (uint16_t)(word | mask) : (uint16_t)(word & ~mask);
}

bool analogInRange(float v) { return v >= 0.0f && v <= (float)AIAOMAXVALUE; }

// One digital output, immediate or pending (as its whole word) until the next
// blending update.
void writeDigital(int bgFlag, uint16_t &bufferWord, uint16_t &pendingWord, int &pendingFlag, int bit,
                  uint8_t value, int curLine, int blend)
{
    // The motion cycle applies a pending output at a motion's end, while the
    // program, the RPC server and the command lines set outputs: the flag is
    // stored last, so that the cycle that sees it also sees its word and line.
    if (blend == 1) {
        SharedStore(pendingWord, withBit(SharedLoad(bufferWord), bit, value));
        SharedStore(mpb.curLineSave, curLine);
        SharedStore(pendingFlag, 1);
        return;
    }
    // The task cycle's state outputs change other bits of the same words.
    setOutputBit(bufferWord, bit, value != 0);
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    SharedStore(pendingFlag, 0);
}

template <typename Pending>
void writeAnalog(int bgFlag, uint16_t &bufferValue, Pending &pendingValue, int &pendingFlag, int &pendingNo,
                 int no, uint16_t value, int curLine, int blend)
{
    if (blend == 1) {
        SharedStore(pendingValue, value);
        SharedStore(pendingNo, no);
        SharedStore(mpb.curLineSave, curLine);
        SharedStore(pendingFlag, 1);
        return;
    }
    SharedStore(bufferValue, value);
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    SharedStore(pendingFlag, 0);
}

// Each kind of wait: whether one is under way, and the stop count noted at
// its first poll. The wait flag cannot tell this, as a wait without a time
// limit never sets it.
enum WaitSlot { WAIT_DI, WAIT_AI, WAIT_AXLE_DI, WAIT_AXLE_AI, WAIT_EXT_DI, WAIT_EXT_AI, WAIT_SLOTS };
struct WaitStart {
    std::atomic<bool> pending{false};
    std::atomic<uint32_t> stops{0};
};
WaitStart s_waitStart[WAIT_SLOTS];
// How the last wait that a poll of this thread ended, ended: on its
// condition, or on a stop.
thread_local bool s_lastEndMet = false;

struct WaitKind {
    int &count;
    uint8_t &flag;
    uint32_t errorCode;
    uint32_t alarmCode;
    int alarmResult;
    WaitSlot slot;
};

void endWait(WaitKind &w)
{
    SharedStore(w.count, 0);
    SharedStore(w.flag, 0);
    s_waitStart[w.slot].pending.store(false);
}

// The common part of every wait poll once its arguments are checked. A wait
// ends on a stop requested since its first poll; the stop request that an
// idle arm still holds from a stop served before does not end it.
int pollWait(bool met, WaitKind w, int ms, uint8_t errorAlarm)
{
    WaitStart &start = s_waitStart[w.slot];
    if (!start.pending.load()) {
        start.stops.store(jmcStopCount());
        start.pending.store(true);
    }
    if (met || jmcStopCount() != start.stops.load()) {
        endWait(w);
        s_lastEndMet = met;
        return 0;
    }
    if (errorAlarm != 0 && errorAlarm != 1) return -1;
    SharedStore(w.flag, 1);
    if (ms < SharedLoad(w.count)) {
        endWait(w);
        if (errorAlarm == 1) {
            SharedStore(mcb.alarm, w.alarmCode);
            return w.alarmResult;
        }
        SharedStore(mcb.ioError, w.errorCode);
        return -4;
    }
    return -1;
}

WaitKind diWait(void)
{
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    return {c.waitDICount, c.waitDIFlag, kxCtlWaitDITimeOver, kxCtlWaitDITimeOverAlarm, -5, WAIT_DI};
}

bool analogMet(int sign, uint16_t input, uint16_t value) { return sign == 0 ? input > value : input < value; }

}  // namespace

void jmcForgetWaits(void)
{
    for (WaitStart &start : s_waitStart) start.pending.store(false);
}

bool jmcLastWaitEndMet(void) { return s_lastEndMet; }

int jmcDout(int bgFlag, int no, uint8_t value, int curLine, int blend)
{
    if (no < 0 || no >= mpb.pioOutNo || no > 15) return refuse(kxCtlIONOError, curLine, -1);
    if (no >= 8 && takenByFunction(SharedLoad(mcb.doConfig[no - 8]))) return refuse(kxCtlIONOConfigError, curLine, -1);
    if (!isBit(bgFlag) || !isBit(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    HOW_OUTPUT_BUF &out = outputs(bgFlag);
    writeDigital(bgFlag, out.pioOutput[0], mpb.pioOutput[0], mpb.setDOBlend, no, value, curLine, blend);
    conveyorCatch(value);
    return 0;
}

int jmcAxleDout(int bgFlag, int no, uint8_t value, int curLine, int blend)
{
    if (no < 0 || no >= mpb.axlePioOutNo || no > 15) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(bgFlag) || !isBit(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    HOW_OUTPUT_BUF &out = outputs(bgFlag);
    writeDigital(bgFlag, out.axlePioOutput[0], mpb.axlePioOutput[0], mpb.setToolDOBlend, no, value, curLine, blend);
    conveyorCatch(value);
    return 0;
}

int jmcExtDout(int no, uint8_t value, int curLine, int blend)
{
    if (no < 0 || no > 127) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    if (extDriverMissing()) return -3;
    const int w = no / 16;
    if (blend == 1) SharedStore(mpb.setExtDOBlendNO, w);
    writeDigital(0, howOutputBuf.extPioOutput[w], mpb.extPioOutput[w], mpb.setExtDOBlend, no % 16, value, curLine,
                 blend);
    conveyorCatch(value);
    return 0;
}

int jmcDin(int bgFlag, int no, uint8_t *value, int curLine)
{
    if (no < 0 || no >= mpb.pioInNo || no > 15) {
        Write_Log(LOG_ERR, "no %d line %d", no, curLine);
        return refuse(kxCtlIONOError, curLine, -1);
    }
    if (no >= 8 && takenByFunction(SharedLoad(mcb.diConfig[no - 8]))) return refuse(kxCtlIONOConfigError, curLine, -1);
    if (!isBit(bgFlag)) return refuse(kxCtlIOVALUEError, curLine, -2);
    *value = (inputs(bgFlag).pioInput[0] >> no) & 1u;
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcAxleDin(int bgFlag, int no, uint8_t *value, int curLine)
{
    if (no < 0 || no >= mpb.axlePioInNo || no > 5) {
        Write_Log(LOG_ERR, "no %d line %d", no, curLine);
        return refuse(kxCtlIONOError, curLine, -1);
    }
    if ((no == 1 || no == 2) && takenByFunction(SharedLoad(mcb.toolDiConfig[no - 1])))
        return refuse(kxCtlIONOConfigError, curLine, -1);
    if (!isBit(bgFlag)) return refuse(kxCtlIOVALUEError, curLine, -2);
    *value = (inputs(bgFlag).axlePioInput[0] >> no) & 1u;
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcExtDin(int no, uint8_t *value, int curLine)
{
    if (no < 0 || no > 127) {
        Write_Log(LOG_ERR, "no %d line %d", no, curLine);
        return refuse(kxCtlIONOError, curLine, -1);
    }
    if (extDriverMissing()) return -2;
    *value = (SharedLoad(howInputBuf.extPioInput[no / 16]) >> (no % 16)) & 1u;
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcExtDinNoLine(int no, uint8_t *value)
{
    if (no < 0 || no > 127) {
        SharedStore(mcb.ioError, kxCtlIONOError);
        return -1;
    }
    if (extDriverMissing()) return -2;
    *value = (SharedLoad(howInputBuf.extPioInput[no / 16]) >> (no % 16)) & 1u;
    return 0;
}

int jmcGetExtDin(int no, uint8_t *value)
{
    // An input that does not exist reads 0 rather than memory beyond the words.
    *value = (no >= 0 && no <= 127) ? (SharedLoad(howInputBuf.extPioInput[no / 16]) >> (no % 16)) & 1u : 0;
    return 0;
}

int jmcAout(int bgFlag, int no, float value, int curLine, int blend)
{
    if (no < 0 || no >= mpb.dacOutNo || no > 1) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(bgFlag) || !analogInRange(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    writeAnalog(bgFlag, outputs(bgFlag).dacOutput[no], mpb.dacOutput[no], mpb.setAOBlend, mpb.setAOBlendNO, no,
                (uint16_t)value, curLine, blend);
    return 0;
}

int jmcAxleAout(int bgFlag, int no, float value, int curLine, int blend)
{
    if (no < 0 || no >= mpb.axleDacOutNo || no > 0) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(bgFlag) || !analogInRange(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    writeAnalog(bgFlag, outputs(bgFlag).axleDacOutput[no], mpb.axle_dacOutput[no], mpb.setToolAOBlend,
                mpb.setToolAOBlendNO, no, (uint16_t)value, curLine, blend);
    return 0;
}

int jmcExtAout(int no, float value, int curLine, int blend)
{
    if (no < 0 || no > 3) return refuse(kxCtlIONOError, curLine, -1);
    if (!analogInRange(value) || !isBit(blend)) return refuse(kxCtlIOVALUEError, curLine, -2);
    if (extDriverMissing()) return -3;
    writeAnalog(0, howOutputBuf.extDacOutput[no], mpb.extDacOutput[no], mpb.setExtAOBlend, mpb.setExtAOBlendNO, no,
                (uint16_t)value, curLine, blend);
    return 0;
}

int jmcAin(int bgFlag, int no, uint16_t *value, int curLine)
{
    if (no < 0 || no >= mpb.adcInNo || no > 1) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(bgFlag)) return refuse(kxCtlIOVALUEError, curLine, -2);
    *value = inputs(bgFlag).adcInput[no];
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcAxleAin(int bgFlag, int no, uint16_t *value, int curLine)
{
    if (no < 0 || no >= mpb.axleAdcInNo || no > 0) return refuse(kxCtlIONOError, curLine, -1);
    if (!isBit(bgFlag)) return refuse(kxCtlIOVALUEError, curLine, -2);
    *value = inputs(bgFlag).axleAdcInput[no];
    if (bgFlag == 0) SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcExtAin(int no, uint16_t *value, int curLine)
{
    if (no < 0 || no > 3) return refuse(kxCtlIONOError, curLine, -1);
    if (extDriverMissing()) return -2;
    *value = SharedLoad(howInputBuf.extAdcInput[no]);
    SharedStore(mpb.currentLine, curLine);
    return 0;
}

int jmcWaitDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no >= mpb.pioInNo || no > 15) return refuse(kxCtlIONOError, curLine, -2);
    if (no >= 8 && takenByFunction(SharedLoad(mcb.diConfig[no - 8]))) return refuse(kxCtlIONOConfigError, curLine, -2);
    if (!isBit(value)) return refuse(kxCtlIOVALUEError, curLine, -3);
    SharedStore(mpb.currentLine, curLine);
    const bool met = ((SharedLoad(howInputBuf.pioInput[0]) >> no) & 1u) == value;
    return pollWait(met, diWait(), ms, errorAlarm);
}

int jmcWaitMultiDI(uint8_t flag, uint16_t no, uint16_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (!isBit(flag)) return refuse(kxCtlIOVALUEError, curLine, -3);
    for (int n = 8; n < 16; n++) {
        if ((no >> n) & 1u && takenByFunction(SharedLoad(mcb.diConfig[n - 8])))
            return refuse(kxCtlIONOConfigError, curLine, -2);
    }
    SharedStore(mpb.currentLine, curLine);
    // flag 1: any selected input at its value; flag 0: all of them. An empty
    // selection never meets the condition.
    bool met = false;
    bool allEqual = no != 0;
    for (int n = 0; n < 16; n++) {
        if (!((no >> n) & 1u)) continue;
        const bool equal = ((SharedLoad(howInputBuf.pioInput[0]) >> n) & 1u) == ((value >> n) & 1u);
        if (flag == 1 && equal) {
            met = true;
            break;
        }
        if (flag == 0 && !equal) {
            allEqual = false;
            break;
        }
    }
    if (flag == 0) met = allEqual;
    return pollWait(met, diWait(), ms, errorAlarm);
}

int jmcWaitAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no >= mpb.adcInNo || no > 1) return refuse(kxCtlIONOError, curLine, -2);
    if (!isBit(sign) || value > AIAOMAXVALUE) return refuse(kxCtlIOVALUEError, curLine, -3);
    SharedStore(mpb.currentLine, curLine);
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    return pollWait(analogMet(sign, SharedLoad(howInputBuf.adcInput[no]), value),
                    {c.waitAICount, c.waitAIFlag, kxCtlWaitAITimeOver, kxCtlWaitAITimeOverAlarm, -5, WAIT_AI}, ms, errorAlarm);
}

int jmcWaitAxleDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no >= mpb.axlePioInNo || no > 5) return refuse(kxCtlIONOError, curLine, -2);
    if ((no == 1 || no == 2) && takenByFunction(SharedLoad(mcb.toolDiConfig[no - 1])))
        return refuse(kxCtlIONOConfigError, curLine, -2);
    if (!isBit(value)) return refuse(kxCtlIOVALUEError, curLine, -3);
    SharedStore(mpb.currentLine, curLine);
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    const bool met = ((SharedLoad(howInputBuf.axlePioInput[0]) >> no) & 1u) == value;
    return pollWait(met,
                    {c.waitAxleDICount, c.waitAxleDIFlag, kxCtlWaitAxleDITimeOver, kxCtlWaitAxleDITimeOverAlarm, -5, WAIT_AXLE_DI},
                    ms, errorAlarm);
}

int jmcWaitAxleAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no >= mpb.axleAdcInNo || no > 0) return refuse(kxCtlIONOError, curLine, -2);
    if (!isBit(sign) || value > AIAOMAXVALUE) return refuse(kxCtlIOVALUEError, curLine, -3);
    SharedStore(mpb.currentLine, curLine);
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    return pollWait(analogMet(sign, SharedLoad(howInputBuf.axleAdcInput[no]), value),
                    {c.waitAxleAICount, c.waitAxleAIFlag, kxCtlWaitAxleAITimeOver, kxCtlWaitAxleAITimeOverAlarm, -5, WAIT_AXLE_AI},
                    ms, errorAlarm);
}

int jmcWaitExtDI(int no, uint8_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no > 127) return refuse(kxCtlIONOError, curLine, -2);
    if (!isBit(value)) return refuse(kxCtlIOVALUEError, curLine, -3);
    if (extDriverMissing()) return -5;
    SharedStore(mpb.currentLine, curLine);
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    const bool met = ((SharedLoad(howInputBuf.extPioInput[no / 16]) >> (no % 16)) & 1u) == value;
    return pollWait(met, {c.waitExtDICount, c.waitExtDIFlag, kxCtlWaitExtDITimeOver, kxCtlWaitExtDITimeOverAlarm, -6, WAIT_EXT_DI},
                    ms, errorAlarm);
}

int jmcWaitExtAI(int no, int sign, uint16_t value, int ms, uint8_t errorAlarm, int curLine)
{
    if (no < 0 || no > 3) return refuse(kxCtlIONOError, curLine, -2);
    if (!isBit(sign) || value > AIAOMAXVALUE) return refuse(kxCtlIOVALUEError, curLine, -3);
    if (extDriverMissing()) return -5;
    SharedStore(mpb.currentLine, curLine);
    WAIT_IO_COUNTER &c = mcb.waitIOCounter;
    return pollWait(analogMet(sign, SharedLoad(howInputBuf.extAdcInput[no]), value),
                    {c.waitExtAICount, c.waitExtAIFlag, kxCtlWaitExtAITimeOver, kxCtlWaitExtAITimeOverAlarm, -6, WAIT_EXT_AI}, ms,
                    errorAlarm);
}

int jmcGetAxleExtIO(uint32_t *value)
{
    *value = SharedLoad(howInputBuf.axleExtInput);
    return 0;
}

int jmcSetAxleExtIO(uint32_t value)
{
    SharedStore(howOutputBuf.axleExtOutput, value);
    return 0;
}

int jmcGetAxleInputState(uint16_t *value)
{
    *value = SharedLoad(howInputBuf.axlePioInput[0]);
    return 0;
}

int getCtlBoxInput(uint16_t *value)
{
    *value = SharedLoad(howInputBuf.pioInput[0]);
    return 0;
}

int getAxleInput(uint16_t *value)
{
    *value = SharedLoad(howInputBuf.axlePioInput[0]);
    return 0;
}
