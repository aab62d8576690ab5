// The IO cycle: the logical IO buffers between the raw image and the IO
// operations, run once per 1 ms motion cycle.

#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmciocycle_testhooks.h"

#include <math.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/kinematics/jmckinematicsrt.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

// Moves each cycle's inputs from the raw image into the logical buffers and the logical outputs
// back out, correcting active levels on the way. Digital inputs pass through debounce, which keeps
// its counters in mcb.inputFilter and its accepted values here, and analog inputs pass through a
// moving average. sgsSafetyStatusHandle derives safetyStatusFlag from the debounced inputs 8 to
// 15, and while that flag is active both the input and the output step force the configured safety
// levels. The remaining functions use the buffered inputs to detect implausible data and to record
// positions.
HOW_INPUT_BUF howInputBuf;
HOW_OUTPUT_BUF howOutputBuf;
HOW_INPUT_BUF howInputBufBG;
HOW_OUTPUT_BUF howOutputBufBG;

namespace {

// Last accepted value of every debounced input bit.
uint8_t diAccepted[16];
uint8_t axleDiAccepted[6];
uint8_t toolBoxAccepted[16];
uint8_t extDiAccepted[8][16];
uint8_t axleExtAccepted[32];

// A change is taken over once it has been seen filterTime + 1 cycles in a
// row; a return to the accepted value restarts the count.
template <typename Word>
void debounce(Word &word, int bit, uint8_t raw, int &count, uint8_t &accepted, int filterTime)
{
    // accepted must mirror the bit in word: when it equals raw, the word is not written at all.
    if (raw == accepted) {
        count = 0;
        return;
    }
    // With a filter time of 3, a change seen in four cycles running is taken over in the fourth;
    // with 0 it is taken over at once.
    if (++count > filterTime) {
        // The mask is built in the word's own type, so bit 31 of the 32-bit word works as well as
        // the bits of the 16-bit words.
        const Word mask = (Word)((Word)1 << bit);
        // The motion cycle alone writes the word; the other threads read it.
        SharedStore(word, raw ? (Word)(word | mask) : (Word)(word & ~mask));
        accepted = raw;
        count = 0;
    }
}

bool safetyStateActive(void)
{
    // Both are needed, so a flag still set from before has no effect once the enable is no longer
    // 2.
    return mcb.safetyPara.safetyStopEnable == 2 && mcb.safetyPara.safetyStatusFlag == 1;
}

uint16_t filteredAnalog(AVERAGE_FILTER *filters, uint16_t raw, int axis, int window)
{
    // Preset with the raw value, which is the result if moveAverage leaves out unwritten. The cast
    // below drops the fraction: 1234.9 becomes 1234.
    double out = raw;
    moveAverage(filters, raw, axis, window, &out);
    return (uint16_t)out;
}

void takeOverGripperStatus(const GRIPPER_STATUS &s)
{
    // The state threads read the feedback while the cycle writes it.
    CTL_GRIPPER_CONTROL &g = mcb.gripperControl;
    // The casts narrow the fields to the widths of the control block; position, speed and current
    // are kept in signed 8 bits, -128 to 127.
    SharedStore(g.idBack, (uint8_t)s.id_gripper);
    SharedStore(g.cmdNumBack, (uint8_t)s.cmdNum);
    SharedStore(g.motionDone, (uint8_t)s.done);
    SharedStore(g.faultStatus, (uint16_t)s.error);
    SharedStore(g.positionFeedBack, (int8_t)s.curPos);
    SharedStore(g.speedFeedBack, (int8_t)s.curSpd);
    SharedStore(g.currentFeedBack, (int8_t)s.curTor);
    SharedStore(g.curVolFeedBack, s.curVol);
    SharedStore(g.curTemFeedBack, s.curTem);
    SharedStore(g.rotActFeedBack, s.rotAct);
    SharedStore(g.rotDoneFeedBack, s.rotDone);
    SharedStore(g.curRotNumFeedBack, s.curRotNum);
    SharedStore(g.curRotSpdFeedBack, s.curRotSpd);
    SharedStore(g.curRotTorFeedBack, s.curRotTor);
    SharedStore(g.gripFlagBack, s.gripFlag);
}

}  // namespace

// Clears the accepted values but neither howInputBuf nor the counters. A buffer bit left at 1
// would then stay at 1 while its input is low, because debounce sees no change, so the buffers
// have to be cleared along with this.
void inputBufferStateReset(void)
{
    memset(diAccepted, 0, sizeof diAccepted);
    memset(axleDiAccepted, 0, sizeof axleDiAccepted);
    memset(toolBoxAccepted, 0, sizeof toolBoxAccepted);
    memset(extDiAccepted, 0, sizeof extDiAccepted);
    memset(axleExtAccepted, 0, sizeof axleExtAccepted);
}

int inputBufferProcess(const GRIPPER_STATUS *gripperStatus)
{
    INPUTFILTER &f = mcb.inputFilter;  // the filter times are set from the command threads
    if (safetyStateActive()) {
        // The terminal state that reads as the safety level once the level is applied.
        for (int i = 0; i < 8; i++) {
            const uint16_t mask = (uint16_t)(1u << i);
            // Works backwards through the inversion below. With both levels 0 the raw bit is set
            // and the inversion makes it 0; with safety level 0 and active level 1 it is cleared
            // and passes unchanged, again 0. Debouncing still applies, so the level appears only
            // after the filter time.
            if (SharedLoad(mcb.diSafetyLevel[i]) == SharedLoad(mcb.diCommonLevel[i]))
                how.pioInput |= mask;
            else
                how.pioInput &= (uint16_t)~mask;
        }
    }
    for (int i = 0; i < 16; i++) {
        uint8_t b = (how.pioInput >> i) & 1u;
        // The levels are set from the command threads.
        const uint8_t level = i < 8 ? SharedLoad(mcb.diCommonLevel[i]) : SharedLoad(mcb.diConfigLevel[i - 8]);
        // Active level 0 means a low terminal reads as 1. The inversion comes before debounce, so
        // accepted values are logical ones, and a changed level is filtered like a changed input.
        if (level == 0) b ^= 1u;
        debounce(howInputBuf.pioInput[0], i, b, f.diFilterCount[i], diAccepted[i], SharedLoad(f.diFilterTime));
    }
    for (int i = 0; i < 6; i++) {
        uint8_t b = (how.axlePioInput >> i) & 1u;
        // Only bits 1 and 2 have a configurable level, held in entries 0 and 1; the other axle
        // inputs are taken as they are.
        if ((i == 1 || i == 2) && SharedLoad(mcb.toolDiConfigLevel[i - 1]) == 0) b ^= 1u;
        debounce(howInputBuf.axlePioInput[0], i, b, f.axleDiFilterCount[i], axleDiAccepted[i],
                 SharedLoad(f.axleDiFilterTime));
    }
    for (int i = 0; i < 16; i++) {
        const uint8_t b = (how.toolBoxInput >> i) & 1u;
        debounce(howInputBuf.toolBoxInput[0], i, b, f.tbDiFilterCount[i], toolBoxAccepted[i],
                 SharedLoad(f.tbDiFilterTime));
    }
    for (int w = 0; w < 8; w++) {
        for (int i = 0; i < 16; i++) {
            const uint8_t b = (mcb.extPioInputOrigin[w] >> i) & 1u;
            debounce(howInputBuf.extPioInput[w], i, b, f.extDiFilterCount[w][i], extDiAccepted[w][i],
                     SharedLoad(f.extDiFilterTime));
        }
    }
    for (int i = 0; i < 32; i++) {
        const uint8_t b = (mcb.axleExtInputOrigin >> i) & 1u;
        debounce(howInputBuf.axleExtInput, i, b, f.axleExtDiFilterCount[i], axleExtAccepted[i],
                 SharedLoad(f.axleExtDiFilterTime));
    }
    // The interpreter's waits and getters read the analog words too.
    for (int i = 0; i < 2; i++)
        SharedStore(howInputBuf.adcInput[i],
                    filteredAnalog(f.average_filter, how.adcInput[i], i, SharedLoad(f.aiFilterTime[i])));
    SharedStore(howInputBuf.axleAdcInput[0],
                filteredAnalog(f.average_filter_axle, how.axleAdcInput, 0, SharedLoad(f.axleAiFilterTime[0])));
    for (int i = 0; i < 4; i++)
        SharedStore(howInputBuf.extAdcInput[i],
                    filteredAnalog(f.average_filter_ext, mcb.extAdcInputOrigin[i], i,
                                   SharedLoad(f.extAiFilterTime[i])));
    // Without a new status the last feedback stays in place.
    if (gripperStatus != nullptr) takeOverGripperStatus(*gripperStatus);
    return 0;
}

int outputBufferProcess(void)
{
    if (safetyStateActive()) {
        // Outputs carrying a function or a plug-in keep their value.
        for (int i = 0; i < 16; i++) {
            if (i >= 8 && SharedLoad(mcb.doConfig[i - 8]) != 0) continue;
            // The level goes into the logical buffer, so the inversion below still applies: safety
            // level 1 with active level 1 gives a raw 0. It also stays after the safety state
            // ends, until something writes the bit.
            setOutputBit(howOutputBuf.pioOutput[0], i, SharedLoad(mcb.doSafetyLevel[i]) != 0);
        }
    }
    // Programs and the task cycle write the buffer words meanwhile.
    uint16_t raw = SharedLoad(howOutputBuf.pioOutput[0]);
    for (int i = 0; i < 8; i++) {
        // Outputs are inverted at level 1, inputs at level 0. An output switched on with level 1
        // therefore drives its raw bit to 0.
        if (SharedLoad(mcb.doCommonLevel[i]) == 1) raw ^= (uint16_t)(1u << i);
        if (SharedLoad(mcb.doConfigLevel[i]) == 1) raw ^= (uint16_t)(1u << (8 + i));
    }
    // The inversions are done on a local copy and stored at once, so the raw image never holds a
    // half-converted word.
    how.pioOutput = raw;
    how.axlePioOutput = SharedLoad(howOutputBuf.axlePioOutput[0]);
    for (int w = 0; w < 8; w++) mcb.extPioOutputOrigin[w] = SharedLoad(howOutputBuf.extPioOutput[w]);
    mcb.axleExtOutputOrigin = SharedLoad(howOutputBuf.axleExtOutput);
    // An out-of-range value is held back: the terminal keeps the last one.
    for (int i = 0; i < 2; i++) {
        // Read once into a local, so that the value checked is also the value passed on, even if a
        // program writes the word in between.
        const uint16_t dac = SharedLoad(howOutputBuf.dacOutput[i]);
        if (dac <= AIAOMAXVALUE) how.dacOutput[i] = dac;
    }
    const uint16_t axleDac = SharedLoad(howOutputBuf.axleDacOutput[0]);
    if (axleDac <= AIAOMAXVALUE) how.axleDacOutput = axleDac;
    for (int i = 0; i < 4; i++) {
        const uint16_t dac = SharedLoad(howOutputBuf.extDacOutput[i]);
        if (dac <= AIAOMAXVALUE) mcb.extDacOutputOrigin[i] = dac;
    }
    return 0;
}

int getHalDataAbnormal(uint8_t *abnormalFlag)
{
    static uint8_t logged = 0;
    uint8_t stop0 = 0, stop1 = 0;
    jmcGetSafetyStop0State(&stop0);
    jmcGetSafetyStop1State(&stop1);
    bool allZero = true;
    for (double v : mpb.j6.v) {
        // Written as a negated comparison so that a NaN joint value counts as non-zero.
        if (!(fabs(v) <= 1e-6)) allZero = false;
    }
    const bool toolDi0Low = (howInputBuf.axlePioInput[0] & 1u) == 0;
    if (toolDi0Low && stop0 == 1 && stop1 == 1 && allZero) {
        SharedStore(*abnormalFlag, 1);  // the task thread reads the flag
        // Logged once per occurrence; the branch below rearms it when the condition ends.
        if (!logged) {
            Write_Log(LOG_ERR, "halDataAbnormal");
            logged = 1;
        }
    } else {
        SharedStore(*abnormalFlag, 0);
        logged = 0;
    }
    return 0;
}

int tcfCalibRecordProcess(void)
{
    uint8_t xLevel = 0, xConfigured = 0, yLevel = 0, yConfigured = 0;
    diConfigHandle(18, &xLevel, &xConfigured);
    diConfigHandle(19, &yLevel, &yConfigured);
    // Both detectors must be assigned, but either one being active sets the trigger.
    if (xConfigured != 1 || yConfigured != 1) return 0;
    const int trigger = (xLevel == 1 || yLevel == 1) ? 1 : 0;
    ROBCARTPOS tcp = {};
    jointTrsfToToolCartTCF_RT(1, mpb.j6.v, &tcp);
    double pos[3] = {tcp.x, tcp.y, tcp.z};
    // Called with trigger 0 as well, so the recorder gets the position on every pass and not only
    // at a detection.
    kxmcrecordendpos(trigger, pos);
    return 0;
}

// The safety inputs' previous levels and latches; the first call takes the
// levels as they stand.
static bool sgsFirst = true;
// Level of inputs 8 to 15 at the previous call, entry 0 for input 8.
static uint8_t sgsLast[8];
static uint8_t sgsLatch[8];

void sgsSafetyStatusReset(void)
{
    sgsFirst = true;
    memset(sgsLast, 0, sizeof sgsLast);
    memset(sgsLatch, 0, sizeof sgsLatch);
}

int sgsSafetyStatusHandle(void)
{
    bool &first = sgsFirst;
    uint8_t(&last)[8] = sgsLast;
    uint8_t(&latch)[8] = sgsLatch;
    // While the enable is not 2, the previous levels, the latches and the flag all stay as they
    // are.
    if (mcb.safetyPara.safetyStopEnable != 2) return 0;
    bool anyLatched = false;
    for (int k = 0; k < 8; k++) {
        // The safety state overrides only inputs 0 to 7, so the levels it forces cannot feed back
        // into these latches.
        const uint8_t level = (howInputBuf.pioInput[0] >> (8 + k)) & 1u;
        // An input that is already high at the first call shows no edge and does not latch. The
        // levels 1, 1, 0, 1 latch only at the fourth call, after a real drop and rise.
        if (first) last[k] = level;
        if (level == 1 && last[k] == 0) latch[k] = 1;
        // Each latch is released by its own input falling; the flag clears only once all eight are
        // released.
        if (level == 0 && last[k] == 1) latch[k] = 0;
        last[k] = level;
        if (latch[k]) anyLatched = true;
    }
    first = false;
    uint8_t &flag = mcb.safetyPara.safetyStatusFlag;
    if (!anyLatched) {
        if (flag == 1) Write_Log(LOG_DEBUG, "sgs safetyStatus resume");
        SharedStore(flag, 0);
    } else {
        // The stop and the warning belong to the change from 0 to 1; a second input latching
        // meanwhile does not stop again.
        if (flag == 0) {
            jmcStop();
            Write_Log(LOG_WARN, "sgs safetyStatus stop");
        }
        SharedStore(flag, 1);
    }
    return 0;
}
