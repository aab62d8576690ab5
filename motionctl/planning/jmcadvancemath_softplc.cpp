// Output commands and input waits placed between the moves of a robot
// program. Each command carries the number of the motion queued before it;
// the output phase of the motion thread takes it once that motion is under
// way. The program thread appends (writes the tail of ioq), the motion
// thread takes (writes the head); there is no lock.

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

enum SoftPlcType : uint8_t {
    kCabinetDo = 0,
    kToolDo = 1,
    kCabinetAo = 2,
    kToolAo = 3,
    kCabinetDi = 4,
    kToolDi = 5,
    kCabinetAi = 6,
    kToolAi = 7,
};

// Channels the IO words can hold: 16 bits per digital word, two cabinet and
// one tool analog channel.
constexpr int kDigitalBits = 16;
constexpr int kCabinetAnalog = 2;
constexpr int kToolAnalog = 1;
constexpr int kFirstConfigurableDo = 8;

// The command being executed, kept while its input wait runs.
SOFTPLC_IO_REQUEST current;

int channelLimit(uint8_t type) {
    switch (type) {
        case kCabinetDo: return mpb.pioOutNo < kDigitalBits ? mpb.pioOutNo : kDigitalBits;
        case kToolDo: return mpb.axlePioOutNo < kDigitalBits ? mpb.axlePioOutNo : kDigitalBits;
        case kCabinetAo: return mpb.dacOutNo < kCabinetAnalog ? mpb.dacOutNo : kCabinetAnalog;
        case kToolAo: return mpb.axleDacOutNo < kToolAnalog ? mpb.axleDacOutNo : kToolAnalog;
        case kCabinetDi: return mpb.pioInNo < kDigitalBits ? mpb.pioInNo : kDigitalBits;
        case kToolDi: return mpb.axlePioInNo < kDigitalBits ? mpb.axlePioInNo : kDigitalBits;
        case kCabinetAi: return mpb.adcInNo < kCabinetAnalog ? mpb.adcInNo : kCabinetAnalog;
        case kToolAi: return mpb.axleAdcInNo < kToolAnalog ? mpb.axleAdcInNo : kToolAnalog;
    }
    return 0;
}

bool channelOk(uint8_t type, int no) { return no >= 0 && no < channelLimit(type); }

// Cabinet outputs 8 to 15 driven by a DO function are not free for programs.
bool doAssigned(int no) {
    if (no < kFirstConfigurableDo || no >= kFirstConfigurableDo + CONFIGDONUM) return false;
    const int function = SharedLoad(mcb.doConfig[no - kFirstConfigurableDo]);
    return function != 0 && function != -1;
}

int refuse(uint32_t error, int result, int curLine) {
    SharedStore(mcb.ioError, error);
    SharedStore(mpb.currentLine, curLine);
    return result;
}

SOFTPLC_IO_REQUEST command(uint8_t type, int no, int curLine) {
    SOFTPLC_IO_REQUEST r = {};
    r.type = type;
    r.no = no;
    r.lineNum = curLine;
    // Under the append mutex: the count names a move already in the queue.
    r.motionCmdNum = jmcMqUnderAppendMutex([] { return SharedLoad(mcb.softPLCIOControl.motionCmdNum); });
    return r;
}

int queue(const SOFTPLC_IO_REQUEST &r) { return jmcIOqAddToTail(r) == 0 ? 0 : -3; }

int digitalOut(uint8_t type, int no, uint8_t value, int curLine) {
    if (!channelOk(type, no)) return refuse(kxCtlIONOError, -1, curLine);
    if (type == kCabinetDo && doAssigned(no)) return refuse(kxCtlIONOConfigError, -1, curLine);
    if (value > 1) return refuse(kxCtlIOVALUEError, -2, curLine);
    SOFTPLC_IO_REQUEST r = command(type, no, curLine);
    r.valueDO = value;
    return queue(r);
}

int analogOut(uint8_t type, int no, float value, int curLine) {
    if (!channelOk(type, no)) return refuse(kxCtlIONOError, -1, curLine);
    if (!(value >= 0.0f && value <= (float)AIAOMAXVALUE)) return refuse(kxCtlIOVALUEError, -2, curLine);
    SOFTPLC_IO_REQUEST r = command(type, no, curLine);
    r.valueAO = value;
    return queue(r);
}

int digitalWait(uint8_t type, int no, uint8_t value, int ms, int curLine) {
    if (!channelOk(type, no)) return refuse(kxCtlIONOError, -1, curLine);
    if (value > 1) return refuse(kxCtlIOVALUEError, -2, curLine);
    SOFTPLC_IO_REQUEST r = command(type, no, curLine);
    r.valueDI = value;
    r.ms = ms;
    SharedStore(mcb.sPLCInFlag, -1);
    return queue(r);
}

int analogWait(uint8_t type, int no, int sign, uint16_t value, int ms, int curLine) {
    if (!channelOk(type, no)) return refuse(kxCtlIONOError, -1, curLine);
    if ((sign != 0 && sign != 1) || value > AIAOMAXVALUE) return refuse(kxCtlIOVALUEError, -2, curLine);
    SOFTPLC_IO_REQUEST r = command(type, no, curLine);
    r.sign = sign;
    r.valueAI = value;
    r.ms = ms;
    SharedStore(mcb.sPLCInFlag, -1);
    return queue(r);
}

// Programs and clients set other bits of the same output words meanwhile.
void writeBit(uint16_t *word, int no, uint8_t value) { setOutputBit(*word, no, value == 1); }

bool readyForNext() {
    if (mpb.state != TGEN_IDLE && mpb.state != TGEN_SERVICE) return false;
    if (mpb.motionCmdNum == 0 || mcb.softPLCIOControl.softPLCInFlag != 0) return false;
    SOFTPLC_IO_REQUEST head;
    return jmcIOqReadAtHead(&head) == 0 && head.motionCmdNum <= mpb.motionCmdNum;
}

void execute(HOW_OUTPUT_BUF *out) {
    switch (current.type) {
        case kCabinetDo:
            writeBit(&out->pioOutput[0], current.no, current.valueDO);
            SharedStore(mpb.currentLine, current.lineNum);
            SharedStore(mpb.setDOBlend, 0);
            break;
        case kToolDo:
            writeBit(&out->axlePioOutput[0], current.no, current.valueDO);
            SharedStore(mpb.currentLine, current.lineNum);
            SharedStore(mpb.setToolDOBlend, 0);
            break;
        case kCabinetAo:
            SharedStore(out->dacOutput[current.no], (uint16_t)(unsigned int)current.valueAO);
            SharedStore(mpb.currentLine, current.lineNum);
            SharedStore(mpb.setAOBlend, 0);
            break;
        case kToolAo:
            SharedStore(out->axleDacOutput[current.no], (uint16_t)(unsigned int)current.valueAO);
            SharedStore(mpb.currentLine, current.lineNum);
            SharedStore(mpb.setToolAOBlend, 0);
            break;
        default:
            // An input wait: watched from this cycle on.
            mcb.softPLCIOControl.softPLCInFlag = 1;
            break;
    }
}

void endWait(int outcome) {
    SharedStore(mcb.sPLCInFlag, outcome);
    mcb.softPLCIOControl.softPLCInCount = 0;
    mcb.softPLCIOControl.softPLCInFlag = 0;
}

void watch(const HOW_INPUT_BUF *in) {
    SOFTPLC_IO_CONTROL &ctl = mcb.softPLCIOControl;
    ctl.softPLCInCount += 1;
    if (current.type == kCabinetDi || current.type == kToolDi) {
        const uint16_t word = current.type == kCabinetDi ? in->pioInput[0] : in->axlePioInput[0];
        const int bit = (word >> current.no) & 1;
        if (bit == current.valueDI || ctl.softPLCInCount > current.ms) {
            endWait(bit);
        } else {
            SharedStore(mcb.sPLCInFlag, -1);
        }
    } else {
        const uint16_t v = current.type == kCabinetAi ? in->adcInput[current.no] : in->axleAdcInput[current.no];
        const bool met = current.sign == 0 ? v > current.valueAI : v < current.valueAI;
        if (met) {
            endWait(1);
        } else {
            SharedStore(mcb.sPLCInFlag, -1);
            if (ctl.softPLCInCount > current.ms) endWait(0);
        }
    }
    SharedStore(mpb.currentLine, current.lineNum);
}

}  // namespace

int jmcSoftPLCDout(int no, uint8_t value, int curLine) { return digitalOut(kCabinetDo, no, value, curLine); }
int jmcSoftPLCAxleDout(int no, uint8_t value, int curLine) { return digitalOut(kToolDo, no, value, curLine); }
int jmcSoftPLCAout(int no, float value, int curLine) { return analogOut(kCabinetAo, no, value, curLine); }
int jmcSoftPLCAxleAout(int no, float value, int curLine) { return analogOut(kToolAo, no, value, curLine); }

int jmcSoftPLCDin(int no, uint8_t value, int ms, int curLine) {
    return digitalWait(kCabinetDi, no, value, ms, curLine);
}

int jmcSoftPLCAxleDin(int no, uint8_t value, int ms, int curLine) {
    return digitalWait(kToolDi, no, value, ms, curLine);
}

int jmcSoftPLCAin(int no, int sign, uint16_t value, int ms, int curLine) {
    return analogWait(kCabinetAi, no, sign, value, ms, curLine);
}

int jmcSoftPLCAxleAin(int no, int sign, uint16_t value, int ms, int curLine) {
    return analogWait(kToolAi, no, sign, value, ms, curLine);
}

int jmcSoftPLCIOQueueIsFull(void) { return jmcIOqIsFull(); }

// The program thread polls the wait that the motion cycle ends.
int jmcGetSoftPLCInFlag(void) { return SharedLoad(mcb.sPLCInFlag); }

int softPLCIOProcess(HOW_OUTPUT_BUF *outputBuf, HOW_INPUT_BUF *inputBuf) {
    if (readyForNext()) {
        jmcIOqGetAtHead(&current);
        // A record that did not pass the builders' channel check is dropped.
        if (channelOk(current.type, current.no)) execute(outputBuf);
    }
    if (mcb.softPLCIOControl.softPLCInFlag == 1) watch(inputBuf);
    return 0;
}
