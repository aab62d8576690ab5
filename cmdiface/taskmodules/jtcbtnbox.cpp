/*
 * Turns the sampled levels of the button box into actions: a robot mode switch, a network reset
 * request, drag control and error clearing. The detect functions are meant to be called once per
 * 10 ms cycle, since the timers add 10 per call, and they act on changes between the stored and
 * the new level. Mode change and network reset can each be guarded by a sequence of presses on the
 * same two buttons, so a shared owner flag lets one entry at a time go ahead. Setters change the
 * settings in memory and write them to the device configuration, which jtcBtnBoxConfigInit reads
 * back before detection starts.
 */
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtcbtnbox_testhooks.h"

#include <string.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "ecathal/jhalgripper.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcsafetyio.h"

// Defaults: mode-change mode, power, power, power, mode; network reset
// power, mode, mode, mode, power; five steps within 3 s, both disabled.
BTNBOXMODECHANGEPASSWORD btnBoxChangeMode = {0, {1, 0, 0, 0, 1}, 5, 3, 0, 0, 0, 0, 0, 0, 0};
// The values are positional and must follow the order of the struct's fields. Steps that are not
// listed are 0.
BTNBOXMODECHANGEPASSWORD btnBoxIPReset = {0, {0, 1, 1, 1, 0}, 5, 3, 0, 0, 0, 0, 0, 0, 0};
BTNBOX_DRAG_CONFIG btnBoxDragConfig = {0, 1, 1, 60, 0, 0, 0, 0, 0, 0};

namespace {

const char kSection[] = "BTN_BOX_CONFIG";
const uint8_t kModeDefault[5] = {1, 0, 0, 0, 1};
const uint8_t kResetDefault[5] = {0, 1, 1, 1, 0};
// Values of start_detect_flag while an entry is open; 0 means that neither lock owns the buttons.
const int kOwnerReset = 1, kOwnerMode = 2;
enum EntryResult { ENTRY_NONE, ENTRY_DONE, ENTRY_TIMEOUT };

uint8_t start_detect_flag = 0;
// Set once a long press has sent its request. Only jtcBtnBoxResetForTest clears it, so holding on
// or pressing again sends no second request.
uint8_t resetIP_flag = 0;
uint8_t dragBtnBoxDetectInit = 0;
// Starts at 1 so that a high level in the first cycle is not taken for a change from 0 to 1.
uint8_t signal5_bak = 1;
float btnbox_version = 1.0f;

// The configuration keys of one lock, so that the same load and store code serves both.
struct LockKeys {
    const char *enable, *length, *words, *timeout;
};
const LockKeys kModeKeys = {"ROBOT_MODE_PASSWORD_ENABLE", "ROBOT_MODE_PASSWORD_LENGTH", "ROBOT_MODE_PASSWORD_WORDS",
                            "ROBOT_MODE_PASSWORD_TIMEOUT"};
const LockKeys kResetKeys = {"RESETIP_PASSWORD_ENABLE", "RESETIP_PASSWORD_LENGTH", "RESETIP_PASSWORD_WORDS",
                             "RESETIP_PASSWORD_TIMEOUT"};

void lockDefaults(BTNBOXMODECHANGEPASSWORD *l, const uint8_t *steps)
{
    memset(l, 0, sizeof *l);
    l->passwordNum = 5;
    l->timeout = 3;
    memcpy(l->passwordBtns, steps, 5);
}

// Values pass through float, which holds them exactly: the largest step mask, with ten bits set,
// is 1023.
void write(const char *key, double value) { ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, kSection, key, (float)value); }

int setLock(BTNBOXMODECHANGEPASSWORD *l, const LockKeys &k, uint8_t enable, uint8_t num, const uint8_t *steps,
            uint8_t timeout)
{
    // The arguments are checked before anything is changed, so a refused call leaves both the lock
    // and the file as they were.
    if (num == 0 || num > 10) return -1;
    for (int i = 0; i < num; i++)
        if (steps[i] > 1) return -1;
    unsigned mask = 0;
    // Step i becomes bit i, which packs the sequence into one number. Steps 1, 0, 0, 0, 1 give 1 +
    // 16 = 17, and 0, 1, 1, 1, 0 give 2 + 4 + 8 = 14.
    for (int i = 0; i < num; i++) mask |= (unsigned)steps[i] << i;
    l->enable = enable;
    l->passwordNum = num;
    memset(l->passwordBtns, 0, sizeof l->passwordBtns);
    memcpy(l->passwordBtns, steps, num);
    l->timeout = timeout;
    write(k.enable, enable);
    write(k.length, num);
    write(k.words, mask);
    write(k.timeout, timeout);
    return 0;
}

int getLock(const BTNBOXMODECHANGEPASSWORD *l, uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout)
{
    *enable = l->enable;
    *num = l->passwordNum;
    // The caller's array needs room for ten bytes whatever the password length is, because ten are
    // written.
    memset(steps, 0, 10);
    *timeout = l->timeout;
    return 0;
}

// A key that cannot be read leaves its field alone, so the defaults remain in force.
void loadLock(BTNBOXMODECHANGEPASSWORD *l, const LockKeys &k)
{
    double v;
    if (jtcDeviceConfigRead(kSection, k.enable, &v) == 0) l->enable = (uint8_t)(int)v;
    if (jtcDeviceConfigRead(kSection, k.length, &v) == 0) {
        int num = (int)v;
        if (num < 1 || num > 10) {
            Write_Log(4, "%s %d outside 1 to 10, lock disabled", k.length, num);
            // This works because the enable key was read earlier; read after the length, it could
            // switch the lock on again.
            l->enable = 0;
        } else {
            l->passwordNum = (uint8_t)num;
        }
    }
    if (jtcDeviceConfigRead(kSection, k.words, &v) == 0) {
        unsigned mask = (unsigned)(long)v;
        memset(l->passwordBtns, 0, sizeof l->passwordBtns);
        // Needs the length read above. With length 5, a mask of 17 unpacks to 1, 0, 0, 0, 1.
        for (int i = 0; i < l->passwordNum; i++) l->passwordBtns[i] = (uint8_t)((mask >> i) & 1u);
    }
    if (jtcDeviceConfigRead(kSection, k.timeout, &v) == 0) l->timeout = (uint8_t)(int)v;
}

// Has to run on each path out of a detect call; otherwise a button that is still held would look
// like a new press in the next cycle.
void remember(BTNBOXMODECHANGEPASSWORD *l, uint8_t power, uint8_t mode)
{
    l->oldPowerBtnState = power;
    l->oldModeBtnState = mode;
}

// Gives the buttons back to both locks. The remembered levels stay, so a button held at this
// moment does not open a new entry.
void endEntry(BTNBOXMODECHANGEPASSWORD *l)
{
    l->startPasswordFlag = 0;
    l->currentTime = 0;
    l->nextPasswordIndex = 0;
    l->passwordErrFlag = 0;
    start_detect_flag = 0;
}

void pressStep(BTNBOXMODECHANGEPASSWORD *l, uint8_t value)
{
    // The index is tested first so that a press beyond the last step is an error and not a read
    // past the sequence. The error is only noted here; the entry stays open until its time runs
    // out.
    if (l->nextPasswordIndex < l->passwordNum && l->passwordBtns[l->nextPasswordIndex] == value)
        l->nextPasswordIndex++;
    else
        l->passwordErrFlag = 1;
}

// One call of a lock's entry. The starter button (mode for the mode-change
// lock, power for the network reset) opens an entry and completes it; a
// press of a mode button is step 1, of the power button step 0.
EntryResult lockStep(BTNBOXMODECHANGEPASSWORD *l, int owner, bool starterIsMode, uint8_t power, uint8_t mode)
{
    if (l->startPasswordFlag) {
        // The limit covers the whole entry, not the gap between presses. With a timeout of 3, the
        // 300th call after the opening one reaches 3000 and still passes; the 301st reaches 3010
        // and ends the entry.
        l->currentTime += 10;
        if (l->currentTime > l->timeout * 1000) {
            endEntry(l);
            remember(l, power, mode);
            return ENTRY_TIMEOUT;
        }
    }
    // The entry is still marked as started, so the timer above keeps counting and its end clears
    // the error. Until then the owner flag is released for the other lock.
    if (l->passwordErrFlag) {
        // A failed entry ignores every press until its time-out.
        start_detect_flag = 0;
        remember(l, power, mode);
        return ENTRY_NONE;
    }
    // Only a change from 0 to 1 counts, so a held button is one press.
    bool powerRise = power == 1 && l->oldPowerBtnState == 0;
    bool modeRise = mode == 1 && l->oldModeBtnState == 0;
    bool starterRise = starterIsMode ? modeRise : powerRise;
    bool otherRise = starterIsMode ? powerRise : modeRise;
    EntryResult result = ENTRY_NONE;
    // The other button is handled before the starter, so when both rise in one call its step
    // counts first. Without an open entry its press is ignored.
    if (otherRise && l->startPasswordFlag) pressStep(l, starterIsMode ? 0 : 1);
    if (starterRise) {
        if (!l->startPasswordFlag) {
            l->startPasswordFlag = 1;
            l->nextPasswordIndex = 0;
            l->currentTime = 0;
            l->passwordErrFlag = 0;
            start_detect_flag = (uint8_t)owner;
        }
        // The opening press is also the first step. For 1, 0, 0, 0, 1, a mode press opens the
        // entry and moves the index to 1, three power presses move it to 4, and the last mode
        // press makes it 5 and completes the entry.
        pressStep(l, starterIsMode ? 1 : 0);
        // Tested only on a starter press, so the last step of a sequence has to be the starter's
        // own value.
        if (!l->passwordErrFlag && l->nextPasswordIndex == l->passwordNum) {
            endEntry(l);
            result = ENTRY_DONE;
        }
    }
    remember(l, power, mode);
    return result;
}

}  // namespace

int jtcSetBtnBoxRobotModeChangePassword(uint8_t enable, uint8_t num, const uint8_t *steps, uint8_t timeout)
{
    return setLock(&btnBoxChangeMode, kModeKeys, enable, num, steps, timeout);
}

int jtcGetBtnBoxRobotModeChangePassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout)
{
    return getLock(&btnBoxChangeMode, enable, num, steps, timeout);
}

int jtcSetBtnBoxResetIPPassword(uint8_t enable, uint8_t num, const uint8_t *steps, uint8_t timeout)
{
    return setLock(&btnBoxIPReset, kResetKeys, enable, num, steps, timeout);
}

int jtcGetBtnBoxResetIPPassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout)
{
    return getLock(&btnBoxIPReset, enable, num, steps, timeout);
}

// The values are stored as given, without a range check, and go to a section of their own, apart
// from the locks.
int jtcSetBtnBoxDragConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes,
                           uint16_t dragStateTimeout)
{
    btnBoxDragConfig.controlType = controlType;
    btnBoxDragConfig.triggerTimeout = triggerTimeout;
    btnBoxDragConfig.triggerTimes = triggerTimes;
    btnBoxDragConfig.dragStateTimeout = dragStateTimeout;
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "DRAG_CONFIG", "DRAGBTNBOX_CONTROL_TYPE", controlType);
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "DRAG_CONFIG", "DRAGBTNBOX_TRIGGER_TIMEOUT", triggerTimeout);
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "DRAG_CONFIG", "DRAGBTNBOX_TRIGGER_TIMES", triggerTimes);
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "DRAG_CONFIG", "DRAGBTNBOX_DRAGSTATE_TIMEOUT", dragStateTimeout);
    return 0;
}

int jtcGetBtnBoxDragConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes,
                           uint16_t *dragStateTimeout)
{
    *controlType = btnBoxDragConfig.controlType;
    *triggerTimeout = btnBoxDragConfig.triggerTimeout;
    *triggerTimes = btnBoxDragConfig.triggerTimes;
    *dragStateTimeout = btnBoxDragConfig.dragStateTimeout;
    return 0;
}

int jtcSetBtnBoxVersion(float version)
{
    btnbox_version = version;
    write("BTNBOX_VERSION", version);
    return 0;
}

int jtcGetBtnBoxVersion(float *version)
{
    *version = btnbox_version;
    return 0;
}

int jtcBtnBoxRobotModeChangeDetect(uint8_t powerBtn, uint8_t modeBtn, uint8_t robotMode)
{
    BTNBOXMODECHANGEPASSWORD *l = &btnBoxChangeMode;
    // While the network reset owns the buttons, this lock only follows the levels, so presses
    // meant for the other entry are not replayed here later.
    if (start_detect_flag == kOwnerReset) {
        remember(l, powerBtn, modeBtn);
        return 0;
    }
    // With the lock disabled, a single press of the mode button is enough to request the switch.
    if (!l->enable) {
        if (modeBtn == 1 && l->oldModeBtnState == 0) jtcRequestModeSwitch();
        remember(l, powerBtn, modeBtn);
        return 0;
    }
    EntryResult r = lockStep(l, kOwnerMode, true, powerBtn, modeBtn);
    if (r == ENTRY_DONE) jtcRequestModeSwitch();
    // A wrong sequence also ends here, as its entry runs until the time-out. The light is stopped
    // and then set again to match the current mode, where 0 is automatic.
    if (r == ENTRY_TIMEOUT) {
        jmcStopAxleLEDColour();
        if (robotMode == 0)
            jmcAutoModeAxleLEDColour();
        else
            jmcManualModeAxleLEDColour();
    }
    return 0;
}

int jtcBtnBoxResetIPDetect(void)
{
    BTNBOXMODECHANGEPASSWORD *l = &btnBoxIPReset;
    // Both start as released, so a getter that leaves its output untouched does not count as a
    // press.
    uint8_t power = 0, mode = 0;
    jmcGetToolBoxState4(&power);
    jmcGetToolBoxState6(&mode);
    if (start_detect_flag == kOwnerMode) {
        remember(l, power, mode);
        return 0;
    }
    // With the lock disabled, a long press of the power button takes its place. The first cycle
    // sets the count to 10 and each further one adds 10, so the request goes out in the 1001st
    // cycle, at 10010, after about 10 s. A release sets the count back to 0.
    if (!l->enable) {
        if (power == 1 && l->oldPowerBtnState == 0) {
            l->longPressCheckTime = 10;
        } else if (power == 1 && resetIP_flag == 0) {
            l->longPressCheckTime += 10;
            if (l->longPressCheckTime > 10000) {
                jtcWebServerOperate("2");
                resetIP_flag = 1;
            }
        } else if (power == 0) {
            l->longPressCheckTime = 0;
        }
        remember(l, power, mode);
        return 0;
    }
    EntryResult r = lockStep(l, kOwnerReset, false, power, mode);
    if (r == ENTRY_DONE) jtcWebServerOperate("2");
    if (r == ENTRY_TIMEOUT) jmcStopAxleLEDColour();
    return 0;
}

int jtcBtnBoxGragModeDetect(void)
{
    uint8_t level = 1;
    jmcGetToolBoxState3(&level);
    // The first call only records the level, because there is no earlier one to compare with and
    // the initial 0 could pass for a change.
    if (!dragBtnBoxDetectInit) {
        btnBoxDragConfig.oldDragBtnState = level;
        dragBtnBoxDetectInit = 1;
        return 0;
    }
    int decision = jtcDragBtnDecide(&btnBoxDragConfig, btnBoxDragConfig.oldDragBtnState == 1, level == 1);
    // Stored after the decision, which needs the previous level, and before the next cycle.
    btnBoxDragConfig.oldDragBtnState = level;
    jtcDragBtnApply(&btnBoxDragConfig, decision, "btn box drag mode %d");
    return 0;
}

int jtcBtnBoxCleanErrorDetect(void)
{
    uint8_t level = 1;
    int rc = jmcGetToolBoxState5(&level);
    if (rc != 0) {
        Write_Log(4, "jmcGetToolBoxState5 failed, ret = %d", rc);
        jmcStopAxleLEDColour();
        return rc;
    }
    // Only a change from 0 to 1 goes on to the reset; other levels are just remembered.
    if (!(signal5_bak == 0 && level == 1)) {
        signal5_bak = level;
        return 0;
    }
    // On a failure the level is not remembered: the next cycle tries again.
    uint8_t errorFlag = 0;
    // The steps depend on this order: the saved error code is reset and the light confirms only
    // after both the controller and the gripper errors were cleared.
    rc = jmcResetAllError(&errorFlag);
    if (rc != 0) {
        Write_Log(4, "jmcResetAllError failed, ret = %d", rc);
        jmcStopAxleLEDColour();
        return rc;
    }
    rc = kxHalSetGripperErrorZero();
    if (rc != 0) {
        Write_Log(4, "kxHalSetGripperErrorZero failed, ret = %d", rc);
        jmcStopAxleLEDColour();
        return rc;
    }
    jtcErrorDataCodeReset();
    jmcPointRecordAxleLEDColour();
    signal5_bak = level;
    return 0;
}

// Run it before the detect functions. Settings whose keys cannot be read keep their current
// values, so a missing file leaves the defaults.
int jtcBtnBoxConfigInit(void)
{
    double v;
    if (jtcDeviceConfigRead(kSection, "BTNBOX_VERSION", &v) == 0) btnbox_version = (float)(int)v;
    loadLock(&btnBoxChangeMode, kModeKeys);
    loadLock(&btnBoxIPReset, kResetKeys);
    BTNBOX_DRAG_CONFIG *c = &btnBoxDragConfig;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTNBOX_CONTROL_TYPE", &v) == 0) c->controlType = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTNBOX_TRIGGER_TIMEOUT", &v) == 0) c->triggerTimeout = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTNBOX_TRIGGER_TIMES", &v) == 0) c->triggerTimes = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTNBOX_DRAGSTATE_TIMEOUT", &v) == 0)
        c->dragStateTimeout = (uint16_t)(int)v;
    return 0;
}

// Also restores the flags private to this file, which a test cannot reach, so that one test's open
// entry or stored level does not leak into the next.
void jtcBtnBoxResetForTest(void)
{
    lockDefaults(&btnBoxChangeMode, kModeDefault);
    lockDefaults(&btnBoxIPReset, kResetDefault);
    // Clears the running state of the drag detection together with the settings; the defaults that
    // are not zero follow.
    memset(&btnBoxDragConfig, 0, sizeof btnBoxDragConfig);
    btnBoxDragConfig.triggerTimeout = 1;
    btnBoxDragConfig.triggerTimes = 1;
    btnBoxDragConfig.dragStateTimeout = 60;
    start_detect_flag = 0;
    resetIP_flag = 0;
    dragBtnBoxDetectInit = 0;
    signal5_bak = 1;
    btnbox_version = 1.0f;
}
