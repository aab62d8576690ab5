// Configurable IO functions, levels and filter settings.

#include "motionctl/iofault/jmcioconfig.h"

#include <stdio.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Changes the IO settings held in mcb and writes each saved one to user.config, and answers
// whether a configurable input function is active. The setters hand their array or value to a few
// shared helpers, which check it where a range applies, store it for the running cycles and then
// save it. The state getters pass a fixed function number to diConfigHandle or toolDiConfigHandle,
// which find the input that carries it. Assignments stored by the setters therefore decide what
// the getters read.
const char *const userConfig = "/usr/local/etc/controller/user.config";

void saveUser(const char *key, double value) { ConfigWriteEntry(userConfig, "USER_PARAM", key, (float)value); }

// Saves entries first..first+count-1 under keys made from the pattern.
template <typename T>
void saveSeries(const char *section, const char *pattern, int first, const T *values, int count)
{
    // The pattern must contain exactly one %d. It receives first + i, so first 8 and index 0 give
    // CTL_DI8_CONFIG while the value comes from values[0].
    char key[64];
    for (int i = 0; i < count; i++) {
        snprintf(key, sizeof key, pattern, first + i);
        // A float holds whole numbers exactly up to 16777216, so levels and ordinary function
        // numbers survive the cast unchanged.
        ConfigWriteEntry(userConfig, section, key, (float)values[i]);
    }
}

// Stores a level array only when every entry is 0 or 1.
int setLevels(uint8_t *field, const uint8_t *level, int count, uint32_t errorCode, const char *section,
              const char *pattern, int first)
{
    // A separate pass ahead of the store: with {1, 0, 2, ...} the call fails at index 2 and not
    // even the first two entries are taken over.
    for (int i = 0; i < count; i++) {
        if (level[i] > 1) {
            SharedStore(mcb.paraError, errorCode);
            return -1;
        }
    }
    // The IO cycle applies the levels every cycle.
    SharedStoreArray(field, level, count);
    saveSeries(section, pattern, first, level, count);
    return 0;
}

int setFilterTime(int &field, int ms, uint32_t errorCode, const char *key)
{
    // Both ends are allowed, 0 included. An errorCode of 0 means that the setting has no error of
    // its own, and the caller learns of the refusal from the return value alone.
    if (ms < 0 || ms > MAXFILTERTIME) {
        if (errorCode != 0) SharedStore(mcb.paraError, errorCode);
        return -1;
    }
    SharedStore(field, ms);  // the IO cycle debounces with it meanwhile
    saveUser(key, ms);
    return 0;
}

int setAnalogFilterTime(int no, int count, int time, int *times, AVERAGE_FILTER *filters, uint32_t timeError,
                        const char *pattern)
{
    // The channel is checked before the time, so a call with both wrong returns -1 and sets
    // ioError, not paraError. A count of 0 refuses every channel.
    if (no < 0 || no >= count) {
        SharedStore(mcb.ioError, kxCtlIONOError);
        return -1;
    }
    if (time < 0 || time > MAXFILTERTIME) {
        if (timeError != 0) SharedStore(mcb.paraError, timeError);
        return -2;
    }
    SharedStore(times[no], time);
    // Clears the channel's whole filter state, so the next average does not build on one gathered
    // with the old time.
    memset(&filters[no], 0, sizeof filters[no]);
    char key[64];
    snprintf(key, sizeof key, pattern, no);
    saveUser(key, time);
    return 0;
}

// Changes memory only; a setting that must outlast a restart has to be saved by the caller, as
// jmcSetPowerOffDisable does.
int setFlag(uint8_t &field, uint8_t value)
{
    if (value > 1) return -1;
    field = value;
    return 0;
}

// A function that no input carries reads as 0, the same as an inactive one. Where that difference
// matters, diStateWithFlag is the one to use.
int diState(uint8_t function, uint8_t *value)
{
    uint8_t level = 0, configured = 0;
    diConfigHandle(function, &level, &configured);
    *value = configured == 1 ? level : 0;
    return 0;
}

// Hands the configured flag out as well, so the caller can tell a missing input from an inactive
// one; the value is still 0 in both cases.
int diStateWithFlag(uint8_t function, uint8_t *configFlag, uint8_t *value)
{
    uint8_t level = 0;
    diConfigHandle(function, &level, configFlag);
    *value = *configFlag == 1 ? level : 0;
    return 0;
}

// The tool counterpart of diState; the function number is looked up among the tool inputs and must
// lie in the range toolDiConfigHandle accepts.
int toolDiState(uint8_t function, uint8_t *value)
{
    uint8_t status = 0, configured = 0;
    toolDiConfigHandle(function, &status, &configured);
    *value = configured == 1 ? status : 0;
    return 0;
}

}  // namespace

// The functions are stored word by word: the cycles look them up meanwhile.
int jmcDIConfig(int *config)
{
    // The array must hold CONFIGDINUM entries; entry 0 belongs to DI 8, as the first key number
    // shows.
    SharedStoreArray(mcb.diConfig, config, CONFIGDINUM);
    saveSeries("USER_PARAM", "CTL_DI%d_CONFIG", 8, config, CONFIGDINUM);
    return 0;
}

int jmcDOConfig(int *config)
{
    // A released DO first drops what its old function drove.
    for (int k = 0; k < CONFIGDONUM; k++) {
        // This loop has to run before the new table is stored: doConfigHandle is given only a
        // function number, and the old table is what still links that number to its output.
        const int function = SharedLoad(mcb.doConfig[k]);
        // Only a change to 0 counts as a release. An output going from function 15 to 0 switches
        // function 15 off first; one going from 15 to 14 causes no call here.
        if (config[k] == 0 && function > 0) doConfigHandle((uint8_t)function, 0);
    }
    SharedStoreArray(mcb.doConfig, config, CONFIGDONUM);
    saveSeries("USER_PARAM", "CTL_DO%d_CONFIG", 8, config, CONFIGDONUM);
    return 0;
}

int jmcToolDIConfig(int *config)
{
    SharedStoreArray(mcb.toolDiConfig, config, CONFIGTOOLDINUM);
    saveSeries("USER_PARAM", "TOOL_DI%d_CONFIG", 1, config, CONFIGTOOLDINUM);
    return 0;
}

int jmcToolDOConfig(int *config)
{
    SharedStoreArray(mcb.toolDoConfig, config, CONFIGTOOLDONUM);
    // Tool outputs are numbered from 0 in the keys, tool inputs from 1.
    saveSeries("USER_PARAM", "TOOL_DO%d_CONFIG", 0, config, CONFIGTOOLDONUM);
    return 0;
}

int jmcDICommonSetLevel(uint8_t *level)
{
    return setLevels(mcb.diCommonLevel, level, 8, kxCtlDIConfigLevelError, "USER_PARAM", "CTL_DI%d_LEVEL", 0);
}

int jmcDIConfigSetLevel(uint8_t *level)
{
    // Shares its key pattern with jmcDICommonSetLevel; the start number 8 keeps the two groups
    // apart, so entry 0 here is saved as CTL_DI8_LEVEL.
    return setLevels(mcb.diConfigLevel, level, 8, kxCtlDIConfigLevelError, "USER_PARAM", "CTL_DI%d_LEVEL", 8);
}

int jmcDOCommonSetLevel(uint8_t *level)
{
    return setLevels(mcb.doCommonLevel, level, 8, kxCtlDOConfigLevelError, "USER_PARAM", "CTL_DO%d_LEVEL", 0);
}

int jmcDOConfigSetLevel(uint8_t *level)
{
    return setLevels(mcb.doConfigLevel, level, 8, kxCtlDOConfigLevelError, "USER_PARAM", "CTL_DO%d_LEVEL", 8);
}

int jmcToolDIConfigSetLevel(uint8_t *level)
{
    // The two entries belong to tool DI 1 and 2, which the IO cycle finds in bits 1 and 2 of the
    // axle input word.
    return setLevels(mcb.toolDiConfigLevel, level, 2, kxCtlDIConfigLevelError, "USER_PARAM", "TOOL_DI%d_LEVEL", 1);
}

int jmcToolDOConfigSetLevel(uint8_t *level)
{
    return setLevels(mcb.toolDoConfigLevel, level, 2, kxCtlDOConfigLevelError, "USER_PARAM", "TOOL_DO%d_LEVEL", 0);
}

int jmcDISetSafetyLevel(uint8_t *level)
{
    // All 16 levels go in one array and into their own section, unlike the active levels, which
    // are split into two groups of 8.
    return setLevels(mcb.diSafetyLevel, level, 16, kxCtlDIConfigLevelError, "SAFETY_PARAM", "CTL_DI%d_SAFETY_LEVEL",
                     0);
}

int jmcDOSetSafetyLevel(uint8_t *level)
{
    return setLevels(mcb.doSafetyLevel, level, 16, kxCtlDOConfigLevelError, "SAFETY_PARAM", "CTL_DO%d_SAFETY_LEVEL",
                     0);
}

int jmcSetDIFilterTime(int ms)
{
    return setFilterTime(mcb.inputFilter.diFilterTime, ms, kxCtlDIFilterTimeError, "CTL_DI_FILTERTIME");
}

int jmcSetAxleDIFilterTime(int ms)
{
    return setFilterTime(mcb.inputFilter.axleDiFilterTime, ms, kxCtlAxleDIFilterTimeError, "AXLE_DI_FILTERTIME");
}

int jmcSetToolBoxDIFilterTime(int ms) { return setFilterTime(mcb.inputFilter.tbDiFilterTime, ms, 0, "TB_DI_FILTERTIME"); }

int jmcSetExtDIFilterTime(int ms) { return setFilterTime(mcb.inputFilter.extDiFilterTime, ms, 0, "EXT_DI_FILTERTIME"); }

int jmcSetAxleExtDIFilterTime(int ms)
{
    // The key says SMART_TOOL although the field says axleExt; both mean this one setting.
    return setFilterTime(mcb.inputFilter.axleExtDiFilterTime, ms, 0, "SMART_TOOL_DI_FILTERTIME");
}

int jmcSetAIFilterTime(int no, int time)
{
    INPUTFILTER &f = mcb.inputFilter;
    // Takes the smaller of the configured channel count and the 2 channels the IO cycle filters.
    // With adcInNo at 4 the channels 0 and 1 are accepted; with 0 every call is refused.
    const int count = mpb.adcInNo < 2 ? mpb.adcInNo : 2;
    return setAnalogFilterTime(no, count, time, f.aiFilterTime, f.average_filter, kxCtlAIFilterTimeError,
                               "CTL_AI%d_FILTERTIME");
}

int jmcSetAxleAIFilterTime(int no, int time)
{
    INPUTFILTER &f = mcb.inputFilter;
    const int count = mpb.axleAdcInNo < 1 ? mpb.axleAdcInNo : 1;
    return setAnalogFilterTime(no, count, time, f.axleAiFilterTime, f.average_filter_axle, kxCtlAxleAIFilterTimeError,
                               "AXLE_AI%d_FILTERTIME");
}

int jmcSetExtAIFilterTime(int no, int time)
{
    INPUTFILTER &f = mcb.inputFilter;
    // The count is fixed at 4 here and does not depend on a configured number of channels.
    return setAnalogFilterTime(no, 4, time, f.extAiFilterTime, f.average_filter_ext, 0, "EXT_AI%d_FILTERTIME");
}

// These three states live in memory only and are not written to user.config.
int jmcSetModbusTCPReduceMode1State(uint8_t state) { return setFlag(mcb.modbusTcpReduceMode1In, state); }
int jmcSetModbusTCPReduceMode2State(uint8_t state) { return setFlag(mcb.modbusTcpReduceMode2In, state); }
int jmcSetModbusTCPReduceMode3State(uint8_t state) { return setFlag(mcb.modbusTcpReduceMode3In, state); }

int jmcSetPowerOffDisable(uint8_t disable)
{
    // Returning here keeps a refused value out of the file too.
    if (setFlag(mcb.powerOffDisable, disable) != 0) return -1;
    saveUser("POWEROFF_DISABLE", disable);
    return 0;
}

int toolDiConfigHandle(uint8_t configNum, uint8_t *status, uint8_t *configFlag)
{
    *configFlag = 0;
    // When the number is out of range or no tool input carries it, status is left untouched.
    // Callers therefore preset it to 0 or test configFlag first.
    if (configNum < 1 || configNum > 13) return 0;
    // Tool DI 1 and 2; when both carry the function, tool DI 2 wins.
    for (int k = 0; k < CONFIGTOOLDINUM; k++) {
        // Entry k stands for tool DI k + 1 and so for bit k + 1: entry 0 reads bit 1. The word is
        // already debounced and corrected for the active level by the IO cycle.
        if (SharedLoad(mcb.toolDiConfig[k]) != configNum) continue;
        *configFlag = 1;
        *status = (howInputBuf.axlePioInput[0] >> (k + 1)) & 1u;
    }
    return 0;
}

int toolDoConfigHandle(uint8_t configNum, uint8_t status)
{
    (void)configNum;
    (void)status;
    return 0;
}

// The numbers are the function codes that jmcDIConfig stores per input, so changing one here
// breaks existing assignments. Some codes, such as 2, 3, 13 and 14, have no getter in this list.
int jmcGetArcDoneState(uint8_t *value) { return diState(1, value); }
int jmcGetPauseControlState(uint8_t *value) { return diState(4, value); }
int jmcGetResumeControlState(uint8_t *value) { return diState(5, value); }
int jmcGetStartControlState(uint8_t *value) { return diState(6, value); }
int jmcGetStopControlState(uint8_t *value) { return diState(7, value); }
int jmcGetPauseResumeControlState(uint8_t *value) { return diState(8, value); }
int jmcGetStartStopControlState(uint8_t *value) { return diState(9, value); }
int jmcGetFootSwitchState(uint8_t *value) { return diState(10, value); }
int jmcGetMoveToOriginState(uint8_t *value) { return diState(11, value); }
int jmcGetModeControlState(uint8_t *value) { return diState(12, value); }
int jmcGetStartMainProgramState(uint8_t *value) { return diState(15, value); }
int jmcGetStartBackToHomeState(uint8_t *value) { return diState(16, value); }
int jmcGetWeldStopRecoverState(uint8_t *value) { return diState(25, value); }
int jmcGetWeldStopStopState(uint8_t *value) { return diState(26, value); }
int jmcGetFSDragStartState(uint8_t *value) { return diState(27, value); }
int jmcGetFSDragStopState(uint8_t *value) { return diState(28, value); }
int jmcGetFSDragStartStopState(uint8_t *value) { return diState(29, value); }
int jmcGetErrorResetState(uint8_t *value) { return diState(30, value); }

int jmcGetStartConfirmState(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(17, configFlag, value); }
int jmcGetLaserDetectXState(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(18, configFlag, value); }
int jmcGetLaserDetectYState(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(19, configFlag, value); }
int jmcGetEmergencyStopIn1State(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(20, configFlag, value); }
int jmcGetEmergencyStopIn2State(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(21, configFlag, value); }
int jmcGetReduceMode3State(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(24, configFlag, value); }
int jmcGetModeControlLevelState(uint8_t *configFlag, uint8_t *value) { return diStateWithFlag(31, configFlag, value); }

// Tool functions have a numbering of their own: 5 is pause here, while among the controller inputs
// 5 is resume.
int jmcGetDragToolSwitchState(uint8_t *value) { return toolDiState(1, value); }
int jmcGetPointRecordState(uint8_t *value) { return toolDiState(2, value); }
int jmcGetToolModeControlState(uint8_t *value) { return toolDiState(3, value); }
int jmcGetTPDRecordStartStopState(uint8_t *value) { return toolDiState(4, value); }
int jmcGetToolPauseControlState(uint8_t *value) { return toolDiState(5, value); }
int jmcGetToolResumeControlState(uint8_t *value) { return toolDiState(6, value); }
int jmcGetToolStartControlState(uint8_t *value) { return toolDiState(7, value); }
int jmcGetToolStopControlState(uint8_t *value) { return toolDiState(8, value); }
int jmcGetToolPauseResumeControlState(uint8_t *value) { return toolDiState(9, value); }
int jmcGetToolStartStopControlState(uint8_t *value) { return toolDiState(10, value); }
int jmcGetToolFSDragStartState(uint8_t *value) { return toolDiState(11, value); }
int jmcGetToolFSDragStopState(uint8_t *value) { return toolDiState(12, value); }
// 13 is also the upper bound in toolDiConfigHandle; a function with a higher number would read as
// 0 until that bound is raised.
int jmcGetToolFSDragStartStopState(uint8_t *value) { return toolDiState(13, value); }
