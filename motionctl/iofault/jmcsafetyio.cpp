// Tool-box inputs, emergency stop, program status outputs and the output
// resets at program stop.

#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyio_testhooks.h"

#include <initializer_list>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// Reads single bits of the tool-box input word, turns the stop button's edges into the
// emergency-stop flag, and drives the numbered output functions and the output resets.
// emergencyStopProcess reads the button through one of the bit getters, moves the command to the
// measured joints on either edge and calls jmcStop in every call that finds the flag at 1. The
// reset setters keep their choice in mcb and in user.config; jmcResetDOSignal later reads those
// flags to pick the groups it clears.
const char *const userConfig = "/usr/local/etc/controller/user.config";

// Shifts the wanted bit down and masks it, so the result is 0 or 1: with the word at 0x0005, bit 2
// gives 1 and bit 1 gives 0.
int toolBoxBit(int bit, uint8_t *state)
{
    *state = (SharedLoad(howInputBuf.toolBoxInput[0]) >> bit) & 1u;
    return 0;
}

// Restarts the command at the measured joints, so that the next set-points
// start from where the arm actually stands.
void freezeCommandAtActual(void)
{
    uint64_t config = 0;
    mpb.jC0 = mpb.j6;
    SharedStoreJoints(mpb.jC, mpb.j6);
    TRSF command;
    newFwdKinematics(&command, &config, mpb.jC.v);
    // The frame is computed from the joints just stored, so that the joint command and the
    // Cartesian command describe the same pose.
    SharedStoreFrame(mpb.tC, command);
    jmcUpdateJointCartGoalPos();
    // The previous command is made equal to the new one. Otherwise the next difference of the two
    // would hold the whole jump from the old command to the measured pose.
    mpb.jCLast = mpb.jC;
    newFwdKinematics(&mpb.tCLast, &config, mpb.jC.v);
    // The motion history is zeroed for at most six axes, even where sysJntsNo is larger.
    for (int i = 0; i < mpb.sysJntsNo && i < 6; i++) {
        SharedStore(mpb.jCvel.v[i], 0.0);
        mpb.jCvelLast.v[i] = 0;
        mpb.jCvelRaw.v[i] = 0;
        SharedStore(mpb.jCacc.v[i], 0.0);
        mpb.jCaccLast.v[i] = 0;
        mpb.jCaccRaw.v[i] = 0;
    }
}

// The configured emergency-stop inputs share the flag with the stop button.
bool emergencyStopInputActive(void)
{
    uint8_t level = 0, configured = 0;
    // An input counts only when it is both configured and at level 1: function 20 unconfigured but
    // at 1 is passed over and 21 is asked. The first match ends the search.
    for (uint8_t function : {20, 21}) {
        diConfigHandle(function, &level, &configured);
        if (configured == 1 && level == 1) return true;
    }
    return false;
}

int setResetFlag(uint8_t &field, const char *key, uint8_t flag)
{
    // Refused before the field or the file is touched, so that both keep their old value.
    if (flag > 1) return -1;
    field = flag;
    ConfigWriteEntry(userConfig, "USER_PARAM", key, flag);
    return 0;
}

int spray(uint8_t function, uint8_t value, int curLine)
{
    // Recorded ahead of the value check, so that a refused value still leaves its program line in
    // currentLine beside the ioError.
    SharedStore(mpb.currentLine, curLine);
    if (value > 1) {
        SharedStore(mcb.ioError, kxCtlIOVALUEError);
        return -1;
    }
    doConfigHandle(function, value);
    return 0;
}

}  // namespace

int jmcGetSafetyStop0State(uint8_t *state)
{
    toolBoxBit(0, state);
    // The exclusive-or inverts the raw level while the flag is 0: raw 0 reads as 1, raw 1 as 0.
    // With the flag at 1 the raw level passes unchanged.
    if (mcb.safetyStopCloseFlag == 0) *state ^= 1u;
    return 0;
}

int jmcGetSafetyStop1State(uint8_t *state)
{
    toolBoxBit(1, state);
    if (mcb.safetyStopCloseFlag == 0) *state ^= 1u;
    return 0;
}

int jmcGetToolBoxStateStop(uint8_t *state) { return toolBoxBit(2, state); }
int jmcGetToolBoxState1(uint8_t *state) { return toolBoxBit(3, state); }
int jmcGetToolBoxState2(uint8_t *state) { return toolBoxBit(4, state); }
int jmcGetToolBoxState3(uint8_t *state) { return toolBoxBit(5, state); }
int jmcGetCtlBoxPowerShort(uint8_t *state) { return toolBoxBit(6, state); }
int jmcGetThreePEState(uint8_t *state) { return toolBoxBit(7, state); }
int jmcGetToolBoxState4(uint8_t *state) { return toolBoxBit(8, state); }
int jmcGetToolBoxState5(uint8_t *state) { return toolBoxBit(9, state); }
int jmcGetToolBoxState6(uint8_t *state) { return toolBoxBit(10, state); }
int jmcGetToolBoxTypeState(uint8_t *state) { return toolBoxBit(11, state); }

int jmcGetSafetyStopPause(uint8_t *state)
{
    *state = mcb.safetyStopPauseFlag;
    return 0;
}

int jmcGetEmergencyStopStatus(uint8_t *state)
{
    *state = SharedLoad(mcb.emergencyStopFlag);
    return 0;
}

// The stop button's previous level; the first call takes it as it stands.
static bool eStopFirst = true;
static uint8_t eStopLast = 0;

void emergencyStopStateReset(void)
{
    // With this raised, the next emergencyStopProcess call adopts the button's level and sees no
    // edge.
    eStopFirst = true;
    eStopLast = 0;
}

int emergencyStopProcess(void)
{
    bool &first = eStopFirst;
    uint8_t &last = eStopLast;
    uint8_t pressed = 0;
    jmcGetToolBoxStateStop(&pressed);
    // On the first call last equals pressed, so neither edge branch below can run in it.
    if (first) {
        last = pressed;
        first = false;
    }
    const double *j6 = mpb.j6.v;
    if (pressed == 1 && last == 0) {
        SharedStore(mcb.emergencyStopFlag, 1);
        Write_Log(LOG_FATAL, "emergency stop,j6 %f %f %f %f %f %f", j6[0], j6[1], j6[2], j6[3], j6[4], j6[5]);
        freezeCommandAtActual();
    } else if (pressed == 0 && last == 1) {
        // Releasing the button ends the stop only when no emergency-stop
        // input is still active.
        SharedStore(mcb.emergencyStopFlag, emergencyStopInputActive() ? 1 : 0);
        Write_Log(LOG_FATAL, "emergency resume,j6 %f %f %f %f %f %f", j6[0], j6[1], j6[2], j6[3], j6[4], j6[5]);
        // Levels the previous joints with the present ones, so that a difference of the two starts
        // from zero after the release.
        mpb.j6Last = mpb.j6;
        freezeCommandAtActual();
    }
    // Stored after both tests, so that an edge acts once: levels 0, 1, 1, 0 in four calls give one
    // press in the second and one release in the fourth.
    last = pressed;
    // Tests the flag, not the button: after a release with function 20 or 21 still active the flag
    // stays 1 and the stop is requested again in each call.
    if (mcb.emergencyStopFlag == 1) jmcStop();
    return 0;
}

int jmcSprayControl(uint8_t value, int curLine) { return spray(3, value, curLine); }
int jmcSprayClean(uint8_t value, int curLine) { return spray(4, value, curLine); }
int jmcResetStartUpDoneDO(void) { return doConfigHandle(17, 0); }
int jmcSetStartStopStatusDO(void) { return doConfigHandle(18, 1); }
int jmcResetStartStopStatusDO(void) { return doConfigHandle(18, 0); }
int jmcSetLuaRunStopStatusDO(void) { return doConfigHandle(22, 1); }
int jmcResetLuaRunStopStatusDO(void) { return doConfigHandle(22, 0); }

int jmcSetCtlBoxDOReset(uint8_t flag) { return setResetFlag(mcb.ctlDOResetFlag, "CTL_DO_OUTPUT_RESET", flag); }
int jmcSetCtlBoxAOReset(uint8_t flag) { return setResetFlag(mcb.ctlAOResetFlag, "CTL_AO_OUTPUT_RESET", flag); }
int jmcSetAxleDOReset(uint8_t flag) { return setResetFlag(mcb.axleDOResetFlag, "AXLE_DO_OUTPUT_RESET", flag); }
int jmcSetAxleAOReset(uint8_t flag) { return setResetFlag(mcb.axleAOResetFlag, "AXLE_AO_OUTPUT_RESET", flag); }
int jmcSetExtDOReset(uint8_t flag) { return setResetFlag(mcb.extDOResetFlag, "EXT_DO_OUTPUT_RESET", flag); }
int jmcSetExtAOReset(uint8_t flag) { return setResetFlag(mcb.extAOResetFlag, "EXT_AO_OUTPUT_RESET", flag); }
int jmcSetSmartToolDOReset(uint8_t flag)
{
    return setResetFlag(mcb.smartToolDOResetFlag, "SMARTTOOL_DO_OUTPUT_RESET", flag);
}

int jmcResetDOSignal(void)
{
    if (mcb.ctlDOResetFlag == 1) {
        // Welding outputs are switched off through their functions first.
        for (int k = 0; k < CONFIGDONUM; k++) {
            const int function = SharedLoad(mcb.doConfig[k]);
            const bool weldOutput = function == 6 || function == 9 || function == 10 || function == 11;
            // Configurable output k is bit 8 + k of the word, so k = 3 is tested with 0x800. Weld
            // outputs already low are left alone.
            if (weldOutput && (SharedLoad(howOutputBuf.pioOutput[0]) & (1u << (8 + k))))
                doConfigHandle((uint8_t)function, 0);
        }
        // Has to follow the loop, which reads this word to find the weld outputs that are on;
        // cleared earlier, it would show none.
        SharedStore(howOutputBuf.pioOutput[0], 0);
    }
    // Programs and the cycles write the output words meanwhile.
    auto clear = [](uint16_t *words, int n) {
        for (int i = 0; i < n; i++) SharedStore(words[i], 0);
    };
    if (mcb.ctlAOResetFlag == 1) clear(howOutputBuf.dacOutput, 2);
    if (mcb.axleDOResetFlag == 1) {
        // The mask 0x1C keeps bits 2, 3 and 4 as they are and clears the others.
        const uint16_t ledBits = (1u << 2) | (1u << 3) | (1u << 4);
        // One atomic read-modify-write: with a separate load and store, a bit that another thread
        // writes in between would be overwritten with its old value.
        __atomic_fetch_and(&howOutputBuf.axlePioOutput[0], ledBits, __ATOMIC_RELEASE);
    }
    if (mcb.axleAOResetFlag == 1) SharedStore(howOutputBuf.axleDacOutput[0], 0);
    if (mcb.extDOResetFlag == 1) clear(howOutputBuf.extPioOutput, 8);
    if (mcb.extAOResetFlag == 1) clear(howOutputBuf.extDacOutput, 4);
    if (mcb.smartToolDOResetFlag == 1) SharedStore(howOutputBuf.axleExtOutput, 0);
    return 0;
}
