// Weld-machine IO mapping.

#include "motionctl/iofault/jmcweldio.h"
#include "basetools/sharedword.h"

#include "basetools/tools_config.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcdeviceservices.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Both number setters come here only after their range check and after storing the value in mcb,
// so a refused number never reaches the file. The value is written as a float, which holds every
// number passed here, -1 to 127, exactly.
void saveUser(const char *key, int value)
{
    ConfigWriteEntry("/usr/local/etc/controller/user.config", "USER_PARAM", key, (float)value);
}

int setDoNum(uint8_t &field, uint8_t doNum, const char *key)
{
    // The type is unsigned, so only the upper bound needs a check: 127 is stored and saved, while
    // 128 leaves the field and the saved entry as they were.
    if (doNum > 127) {
        SharedStore(mcb.ioError, kxCtlIONOError);
        return -1;
    }
    field = doNum;
    saveUser(key, doNum);
    return 0;
}

int setDiNum(int &field, int diNum, const char *key)
{
    // -1 passes as "not assigned" and is saved like any other number; -2 and 128 are refused.
    if (diNum < -1 || diNum > 127) {
        SharedStore(mcb.ioError, kxCtlIONOError);
        return -1;
    }
    field = diNum;
    saveUser(key, diNum);
    return 0;
}

bool udpDriverLoaded(void)
{
    // Starts at 0, so a query that writes nothing counts as a driver that is not loaded.
    uint8_t loaded = 0;
    jexhGetUDPDriverState(&loaded);
    return loaded == 1;
}

void readAssigned(int diNum, uint8_t *value)
{
    *value = 0;
    if (diNum == -1) return;
    uint8_t state = 0;
    // The state is read into a local first, so a failed read leaves the caller with the 0 set
    // above.
    if (jmcExtDinNoLine(diNum, &state) == 0) *value = state;
}

int setAux(float value, int curLine, float &field, int (*forward)(float))
{
    SharedStore(mpb.currentLine, curLine);
    // Written as a negated range so that NaN, for which both comparisons are false, is refused
    // too; 0 and 500 themselves pass. The line number is already stored by then, even for a
    // refused value.
    if (!(value >= 0.0f && value <= 500.0f)) return -1;
    field = value;
    forward(value);
    return 0;
}

}  // namespace

int jmcSetAirControlExtDoNum(uint8_t doNum)
{
    // An out-of-range number skips this check on purpose of order: 200 with the driver missing
    // gives -1 and ioError from setDoNum, not -2.
    if (doNum <= 127 && mcb.exAxisComType == 0 && !udpDriverLoaded()) return -2;
    return setDoNum(mcb.airCtlExtDoNum, doNum, "EXT_NUM_AIRCONTROL");
}

int jmcSetArcStartExtDoNum(uint8_t doNum) { return setDoNum(mcb.arcStartExtDoNum, doNum, "EXT_NUM_ARCSTART"); }
int jmcSetWireReverseFeedExtDoNum(uint8_t doNum)
{
    return setDoNum(mcb.wireRFeedExtDoNum, doNum, "EXT_NUM_WIREREVERSEFEED");
}
int jmcSetWireForwardFeedExtDoNum(uint8_t doNum)
{
    return setDoNum(mcb.wireFFeedExtDoNum, doNum, "EXT_NUM_WIREFORWARDFEED");
}
int jmcSetWireSearchStartExtDoNum(uint8_t doNum)
{
    return setDoNum(mcb.wireSearchStartExtDoNum, doNum, "EXT_NUM_WIRESEARCHSTART");
}
int jmcSetWeldMachineCtlModeExtDoNum(uint8_t doNum)
{
    return setDoNum(mcb.weldMachineCtlModeExtDoNum, doNum, "EXT_NUM_WELDCTLMODE");
}

int jmcSetArcDoneExtDiNum(int diNum) { return setDiNum(mcb.arcDoneExtDiNum, diNum, "EXT_NUM_ARCDONE"); }
int jmcSetWeldReadyExtDiNum(int diNum) { return setDiNum(mcb.weldReadyExtDiNum, diNum, "EXT_NUM_WELDREADY"); }
int jmcSetInterruptRecoverExtDiNum(int diNum)
{
    return setDiNum(mcb.interruptRecoverExtDiNum, diNum, "EXT_NUM_INTERRUPTRECOVER");
}
int jmcSetInterruptExitExtDiNum(int diNum)
{
    return setDiNum(mcb.interruptExitExtDiNum, diNum, "EXT_NUM_INTERRUPTEXIT");
}
int jmcSetWireSearchDoneExtDiNum(int diNum)
{
    return setDiNum(mcb.wireSearchDoneExtDiNum, diNum, "EXT_NUM_WIRESEARCHDONE");
}

int jmcGetExtArcDoneState(uint8_t *value)
{
    readAssigned(mcb.arcDoneExtDiNum, value);
    return 0;
}

int jmcGetInterruptRecoverState(uint8_t *value)
{
    readAssigned(mcb.interruptRecoverExtDiNum, value);
    return 0;
}

int jmcGetInterruptExitState(uint8_t *value)
{
    readAssigned(mcb.interruptExitExtDiNum, value);
    return 0;
}

int jmcGetWeldReadyState(uint8_t *value)
{
    uint8_t level = 0, configured = 0;
    diConfigHandle(2, &level, &configured);  // WELDREADY
    // A configured input of function 2 takes precedence; the extended DI is consulted only without
    // one.
    if (configured == 1) {
        *value = level;
        return 0;
    }
    *value = 1;
    // With any other exAxisComType the extended input is not read here and the result stays 1. The
    // driver query comes last, so it runs only for an assigned input.
    if (mcb.exAxisComType == 0 && mcb.weldReadyExtDiNum != -1 && udpDriverLoaded())
        jmcGetExtDin(mcb.weldReadyExtDiNum, value);
    return 0;
}

int jmcSetExtWeldMachineCtlModeState(uint8_t value)
{
    jmcExtDout(mcb.weldMachineCtlModeExtDoNum, value, 0, 0);
    return 0;
}

int jmcArcWeldTraceExtAIChannel(uint8_t channel)
{
    // Checked before the store, so channel 4 changes neither mcb nor the file; unlike the DO and
    // DI setters, this refusal leaves ioError alone.
    if (channel > 3) return -1;
    mcb.arcWeldTraceChannel = channel;
    saveUser("EXT_AI_ARCWELDTRACE", channel);
    return 0;
}

int jmcSetAuxVoltage(float value, int curLine) { return setAux(value, curLine, mcb.extWelderSetVoltage, jmtSetAuxVoltage); }
int jmcSetAuxCurrent(float value, int curLine) { return setAux(value, curLine, mcb.extWelderSetCurrent, jmtSetAuxCurrent); }
