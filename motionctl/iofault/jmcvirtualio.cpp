// Virtual and plug-in IO.

#include "motionctl/iofault/jmcvirtualio.h"

#include <stdio.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Keeps the plug-in settings across restarts, under keys such as CTL_DO12_CONFIG.
const char *const userConfig = "/usr/local/etc/controller/user.config";

// Records the code in the word that readStatus reports as ioError and hands the result back, so a
// check can refuse in one statement.
int refuse(uint32_t code, int result)
{
    SharedStore(mcb.ioError, code);
    return result;
}

int setVirtualBit(uint16_t &word, int count, int no, uint8_t value, int curLine)
{
    // Stored before the checks, so a refused call also leaves its program line.
    SharedStore(mpb.currentLine, curLine);
    // count is the configured number of inputs; the limit of 15 keeps the shift inside the 16-bit
    // word even if more are configured. The number is tested before the value, so with both bad
    // the result is -1.
    if (no < 0 || no >= count || no > 15) return refuse(kxCtlIONOError, -1);
    if (value > 1) return refuse(kxCtlIOVALUEError, -2);
    // For no 3 the mask is 0x0008: setting turns 0x0001 into 0x0009, clearing turns it back.
    const uint16_t mask = (uint16_t)(1u << no);
    word = value ? (uint16_t)(word | mask) : (uint16_t)(word & ~mask);
    return 0;
}

int getVirtualBit(uint16_t word, int count, int no, uint8_t *value, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    // On refusal *value is left untouched, so the caller must look at the result first.
    if (no < 0 || no >= count || no > 15) return refuse(kxCtlIONOError, -1);
    *value = (word >> no) & 1u;
    return 0;
}

int setVirtualValue(float *values, int count, int capacity, int no, float value, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    // count is the configured number and capacity the real array size; both must hold, or a larger
    // configuration would index past the array.
    if (no < 0 || no >= count || no >= capacity) return refuse(kxCtlIONOError, -1);
    // Written as a negated range test so that NaN, which fails every comparison, is refused too. 0
    // and 20 themselves are accepted.
    if (!(value >= 0.0f && value <= 20.0f)) return refuse(kxCtlIOVALUEError, -2);
    values[no] = value;
    return 0;
}

int getVirtualValue(const float *values, int count, int capacity, int no, float *value, int curLine)
{
    SharedStore(mpb.currentLine, curLine);
    if (no < 0 || no >= count || no >= capacity) return refuse(kxCtlIONOError, -1);
    *value = values[no];
    return 0;
}

int setPlugin(int *config, uint8_t *levels, const char *kind, int no, int function, int level)
{
    // All arguments are checked before the first store, so a refused call changes neither the
    // tables nor the file. Numbers 8..15 map to indices 0..7.
    if (no < 8 || no > 15 || function < -1 || function > 0 || level < 0 || level > 1) return -1;
    // The cycles and the command threads look the tables up meanwhile.
    SharedStore(config[no - 8], function);
    // For outputs this is the table logicalDoWord reads, so a changed level shows in the next
    // state record.
    SharedStore(levels[no - 8], level);
    char key[32];
    snprintf(key, sizeof key, "CTL_%s%d_CONFIG", kind, no);
    ConfigWriteEntry(userConfig, "USER_PARAM", key, (float)function);
    snprintf(key, sizeof key, "CTL_%s%d_LEVEL", kind, no);
    ConfigWriteEntry(userConfig, "USER_PARAM", key, (float)level);
    return 0;
}

}  // namespace

int jmcSetVirtualDI(int no, uint8_t value, int curLine)
{
    return setVirtualBit(how.virtualDI, mpb.pioInNo, no, value, curLine);
}

int jmcGetVirtualDI(int no, uint8_t *value, int curLine)
{
    // Reads back the word the setter wrote, not how.virtualDIGet, which the state record reports.
    return getVirtualBit(how.virtualDI, mpb.pioInNo, no, value, curLine);
}

int jmcSetVirtualAxleDI(int no, uint8_t value, int curLine)
{
    return setVirtualBit(how.virtualToolDI, mpb.axlePioInNo, no, value, curLine);
}

int jmcGetVirtualAxleDI(int no, uint8_t *value, int curLine)
{
    return getVirtualBit(how.virtualToolDI, mpb.axlePioInNo, no, value, curLine);
}

int jmcSetVirtualAI(int no, float value, int curLine)
{
    return setVirtualValue(how.virtualAI, mpb.adcInNo, 2, no, value, curLine);
}

int jmcGetVirtualAI(int no, float *value, int curLine)
{
    return getVirtualValue(how.virtualAI, mpb.adcInNo, 2, no, value, curLine);
}

int jmcSetVirtualAxleAI(int no, float value, int curLine)
{
    // A single float passed as an array of one; capacity 1 leaves 0 as the only valid number.
    return setVirtualValue(&how.virtualToolAI, mpb.axleAdcInNo, 1, no, value, curLine);
}

int jmcGetVirtualAxleAI(int no, float *value, int curLine)
{
    return getVirtualValue(&how.virtualToolAI, mpb.axleAdcInNo, 1, no, value, curLine);
}

int jmcSetPluginDO(int no, int config, int level)
{
    return setPlugin(mcb.doConfig, mcb.doConfigLevel, "DO", no, config, level);
}

int jmcSetPluginDI(int no, int config, int level)
{
    return setPlugin(mcb.diConfig, mcb.diConfigLevel, "DI", no, config, level);
}

int jmcGetSysSafeInputState(uint8_t *state)
{
    *state = mcb.powerOffFlag;
    return 0;
}
