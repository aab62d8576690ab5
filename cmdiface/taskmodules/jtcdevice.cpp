// Tool-end IO handle, smart tool, end-force hand-guiding inputs, peripheral
// drive stop and resume, and the device settings of the start-up.

#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcdevice_testhooks.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "ecathal/jhalintf.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/kxexhalDrvapp.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "forcectl/torque/kxmcdraglock.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/welding/jmcweldweave.h"
#include "robotctl/tm_services.h"

// Start values, in the order of the struct's members. jtcAxleIOToolParamLoad replaces a value only
// when its key is present, so a key missing from the file leaves the number given here. globalVel
// and jogLength have no key in that load and keep these values through it.
AXLE_IOTOOL_PARAM axleIOToolParam = {100, 100, 100, 0, 50, 1000, 0.5f, 15, 50, 50};
// Five pairs, one per button A to E: the function of button b stands at b * 2 and its parameter at
// b * 2 + 1. Zero matches no SMART_TOOL_FUNTION value, so an unconfigured button does nothing.
uint8_t smartToolParam[10];

namespace {

const char kIOToolSection[] = "AXLE_IO_TOOL";
const char kSmartSection[] = "SMART_TOOL_CONFIG";
// Entry i names the config key of smartToolParam[i]. Loading and saving both walk the two arrays
// in step, so their order must stay the same.
const char *const kSmartKeys[10] = {"AFUNCTION", "APARAM", "BFUNCTION", "BPARAM", "CFUNCTION",
                                    "CPARAM",    "DFUNCTION", "DPARAM", "EFUNCTION", "EPARAM"};

// Cycles left of the point-weld pulse.
int pointWeldCycles = 0;

// The input bytes of the previous jtcSmartToolSetBtnState call, kept to tell a press or release
// from a button that merely stays as it was.
uint8_t oldSmartToolState[32];
// Index 0 to 4 of the button whose press is being acted on, or -1 when there is none. It admits
// one button at a time.
int smartToolBtnPressedFlag = -1;
uint8_t smartToolDragWarningState = 0;
// Last levels of the six hand-guiding inputs, in the argument order of jtcForceSensorDetectDragDI.
uint8_t oldForceDI[6];
uint8_t g_gripper_cond_enable = 0;

// True for a 0 to 1 change between the two snapshots of the handle's inputs. It only reads them,
// so a second call before the old snapshot is renewed reports the same edge again.
bool toolRise(uint8_t AXLE_IOTOOL_STATE::*field)
{
    return axleIOToolState.*field == 1 && axleIOToolOldState.*field == 0;
}

void smartToolDrag(uint8_t on)
{
    // Results 0, -1 and -2 of the switch become warning states 0, 1 and 2; another result leaves
    // the earlier state standing.
    int rc = jmcDragSwitch(on);
    if (rc == -1) smartToolDragWarningState = 1;
    if (rc == -2) smartToolDragWarningState = 2;
    if (rc == 0) smartToolDragWarningState = 0;
    jciSetTimingFlag(on);
    jciSetExBtnDragFlag(on);
    jciSetEndAuxBtnDragFlag(on);
    jciSetFootBtnDragFlag(on);
}

void smartToolAct(int button, bool press)
{
    // The pair is found by position: button 2 (C) takes entries 4 and 5. Drag, posture drag and
    // output act on press and release alike, while the two weld functions act on the press only.
    uint8_t function = smartToolParam[button * 2], param = smartToolParam[button * 2 + 1];
    switch (function) {
    case SMART_TOOL_FUNTION_DRAG:
        smartToolDrag(press ? 1 : 0);
        break;
    case SMART_TOOL_FUNTION_POSTURE_DRAG: {
        double p[6] = {0, 0, 0, 0, 0, 0}, i[6] = {0}, d[6] = {0};
        // While pressed, only the last three of the six p entries are 10; the release passes all
        // zeros. The parameters are handed over before the lock is switched, so the lock is
        // enabled with the values meant for it.
        if (press) p[3] = p[4] = p[5] = 10;
        jmcSetDragLockPara(p, i, d);
        jmcDragLockEnableDisable(press ? 1 : 0);
        smartToolDrag(press ? 1 : 0);
        break;
    }
    case SMART_TOOL_FUNTION_OUTPUT:
        jmcDout(0, param, press ? 1 : 0, 0, 0);
        break;
    case SMART_TOOL_FUNTION_REWELD:
        if (press) jtcWeldingStartReWeldAfterBreakOff();
        break;
    case SMART_TOOL_FUNTION_ABORT_WELD:
        if (press) jtcWeldingAbortReWeldAfterBreakOff();
        break;
    default:
        break;
    }
}

double configNumber(const char *section, const char *key)
{
    // Starts from 0 and ignores the read's result, so a read that delivers nothing yields 0
    // instead of an indeterminate number.
    double v = 0;
    jtcDeviceConfigRead(section, key, &v);
    return v;
}

}  // namespace

// ---- tool-end IO tool ----

void jtcAxleIOToolParamLoad(void)
{
    // Each key is taken on its own, so one missing entry does not hold back the others. Byte
    // fields go through int first and then keep the low eight bits: a configured 260 would end up
    // as 4.
    AXLE_IOTOOL_PARAM *p = &axleIOToolParam;
    double v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_LIN_VEL", &v) == 0) p->LINVel = (uint8_t)(int)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_WELDING_VEL", &v) == 0) p->weldingVel = (uint8_t)(int)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_POINT_LEN", &v) == 0) p->pointWeldTime = (float)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_WEAVE_FRE", &v) == 0) p->weaveFre = (float)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_WEAVE_WIDTH", &v) == 0) p->weaveWidth = (float)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_WEAVE_LEFT_TIME", &v) == 0) p->weaveLeftTime = (float)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_WEAVE_RIGHT_TIME", &v) == 0) p->weaveRightTime = (float)v;
    if (jtcDeviceConfigRead(kIOToolSection, "AXLE_IO_TOOL_IO_INDEX", &v) == 0) p->IOIndex = (uint8_t)(int)v;
}

int jtcAxleIOToolLuaOperateDetect(void)
{
    // Each test may overwrite the command and text of the one before, so when several buttons rise
    // in one cycle only the last in this order is sent. With the start values, a start point gives
    // the text STARTPOINT,100,0 under command 1121.
    const AXLE_IOTOOL_PARAM &p = axleIOToolParam;
    int command = 0;
    char text[64] = {0};
    if (toolRise(&AXLE_IOTOOL_STATE::clearLuaState)) command = 1120, snprintf(text, sizeof text, "CLEARLUA");
    if (toolRise(&AXLE_IOTOOL_STATE::saveLuaState)) command = 1120, snprintf(text, sizeof text, "SAVELUA");
    if (toolRise(&AXLE_IOTOOL_STATE::addStartPoint))
        command = 1121, snprintf(text, sizeof text, "%s,%d,%d", "STARTPOINT", p.LINVel, p.IOIndex);
    if (toolRise(&AXLE_IOTOOL_STATE::addSafePoint))
        command = 1121, snprintf(text, sizeof text, "%s,%d,%d", "SAFEPOINT", p.LINVel, p.IOIndex);
    if (toolRise(&AXLE_IOTOOL_STATE::addLINState)) command = 1121, snprintf(text, sizeof text, "%s,%d", "LIN", p.weldingVel);
    if (toolRise(&AXLE_IOTOOL_STATE::addARCMState))
        command = 1121, snprintf(text, sizeof text, "%s,%d", "ARCM", p.weldingVel);
    if (toolRise(&AXLE_IOTOOL_STATE::addARCEState))
        command = 1121, snprintf(text, sizeof text, "%s,%d", "ARCE", p.weldingVel);
    if (toolRise(&AXLE_IOTOOL_STATE::addWeaveStartState)) command = 1121, snprintf(text, sizeof text, "WEAVESTART");
    if (toolRise(&AXLE_IOTOOL_STATE::addWeaveEndState)) command = 1121, snprintf(text, sizeof text, "WEAVEEND");
    // The robot mode is asked for only after an edge; idle cycles end here.
    if (command == 0) return 0;
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode != 0)
        jtcSendWebRequest(command, text);
    else
        jmcStopAxleLEDColour();  // refused in automatic mode
    return 0;
}

int jtcAxleIOToolJogDetect(void)
{
    // Plus directions stand at even places and minus directions at odd ones, axis after axis. The
    // axis number and direction are computed from the index below, so the order is part of the
    // logic.
    uint8_t AXLE_IOTOOL_STATE::*const jogs[12] = {
        &AXLE_IOTOOL_STATE::jogXPlusState,   &AXLE_IOTOOL_STATE::jogXMinusState,  &AXLE_IOTOOL_STATE::jogYPlusState,
        &AXLE_IOTOOL_STATE::jogYMinusState,  &AXLE_IOTOOL_STATE::jogZPlusState,   &AXLE_IOTOOL_STATE::jogZMinusState,
        &AXLE_IOTOOL_STATE::jogRXPlusState,  &AXLE_IOTOOL_STATE::jogRXMinusState, &AXLE_IOTOOL_STATE::jogRYPlusState,
        &AXLE_IOTOOL_STATE::jogRYMinusState, &AXLE_IOTOOL_STATE::jogRZPlusState,  &AXLE_IOTOOL_STATE::jogRZMinusState};
    bool released = false;
    int last = -1;
    for (int i = 0; i < 12; i++) {
        if (axleIOToolState.*jogs[i] == 0 && axleIOToolOldState.*jogs[i] == 1) released = true;
        if (toolRise(jogs[i])) last = i;
    }
    // A release queues the stop ahead of the mode check, so it goes out in automatic mode as well.
    // Several releases in one cycle still queue one stop.
    if (released) jtcQueueInstCommand(INST_CMD_STOPJOG, "StopJog");
    if (last < 0) return 0;
    STATUS_FBK status;
    jmcReadStatus(&status);
    // Mode 0 is automatic, where a press starts no jog.
    if (status.mode == 0) return 0;
    JOG_CMD jog;
    memset(&jog, 0, sizeof jog);
    jog.motionCmd = 2;
    // Index 3, Y minus, gives axis 3 / 2 + 1 = 2 and direction 0; index 10, RZ plus, gives axis 6
    // and direction 1. When several jog buttons rise together, the highest index is the one used.
    jog.jointNum = (uint8_t)(last / 2 + 1);
    jog.direction = (uint8_t)(last % 2 == 0 ? 1 : 0);
    jog.vel = axleIOToolParam.LINVel;
    jog.acc = 100;
    jog.maxDistance = axleIOToolParam.jogLength;
    if (jtcArmMayChangeMode()) jmcStartJOG(jog);
    jmcJogCycleStartStop(1);
    return 0;
}

void *jtcSaveAxleIOToolParam(void *)
{
    // Detached because the creator keeps no handle to join; the thread's resources are released
    // when it returns.
    pthread_detach(pthread_self());
    Write_Log(2, "jtcSaveAxleIOToolParam Thread is %d", (int)syscall(SYS_gettid));
    // Works from a copy taken here, so a parameter change that arrives during the file writes does
    // not reach this pass.
    const AXLE_IOTOOL_PARAM p = axleIOToolParam;
    jmcSetOvl(p.globalVel, 0);
    uint8_t weaveNum = 0;
    WEAVE_PARA weave;
    memset(&weave, 0, sizeof weave);
    jmcWeaveGetPara(&weaveNum, &weave);
    jmcWeaveSetPara(weaveNum, weave);
    struct {
        const char *key;
        float value;
    } keys[7] = {{"AXLE_IO_TOOL_LIN_VEL", (float)p.LINVel},
                 {"AXLE_IO_TOOL_WELDING_VEL", (float)p.weldingVel},
                 {"AXLE_IO_TOOL_POINT_LEN", p.pointWeldTime},
                 {"AXLE_IO_TOOL_WEAVE_FRE", p.weaveFre},
                 {"AXLE_IO_TOOL_WEAVE_WIDTH", p.weaveWidth},
                 {"AXLE_IO_TOOL_WEAVE_LEFT_TIME", p.weaveLeftTime},
                 {"AXLE_IO_TOOL_WEAVE_RIGHT_TIME", p.weaveRightTime}};
    // A failed write is logged and the remaining keys are still tried. The IO index is not in the
    // list, since jtcAxleIOToolSetIOIndex writes it itself.
    for (const auto &k : keys)
        if (ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, kIOToolSection, k.key, k.value) != 0)
            Write_Log(4, "update %s failed", k.key);
    return nullptr;
}

int jtcAxleIOToolParamChangeDetect(void)
{
    // Acts once per press of the handle's parameter button. The values count in memory at once,
    // and the file writes go to a thread of their own so that the calling cycle does not wait for
    // them.
    if (!toolRise(&AXLE_IOTOOL_STATE::paramChangeState)) return 0;
    float handle[16] = {0};
    kxHalGetAxleToolParam(handle);
    AXLE_IOTOOL_PARAM *p = &axleIOToolParam;
    // Entries 2 to 8 of the handle's array are used, in the order of the members from LINVel on,
    // leaving out IOIndex and jogLength.
    p->LINVel = (uint8_t)(int)handle[2];
    p->weldingVel = (uint8_t)(int)handle[3];
    p->pointWeldTime = handle[4];
    p->weaveFre = handle[5];
    p->weaveWidth = handle[6];
    p->weaveLeftTime = handle[7];
    p->weaveRightTime = handle[8];
    printf("param changed,LINVel = %d, weldingVel = %d, pointWeldTime = %f, weaveFre = %f, weaveWidth = %f, "
           "weaveLeftTime = %f, weaveRightTime = %f\n",
           p->LINVel, p->weldingVel, p->pointWeldTime, p->weaveFre, p->weaveWidth, p->weaveLeftTime,
           p->weaveRightTime);
    pthread_t tid;
    if (pthread_create(&tid, nullptr, jtcSaveAxleIOToolParam, nullptr) != 0) {
        printf("create jtcSaveAxleIOToolParam thread error\n");
        // Here the new values are already in use but not written to the file, so the next load
        // would bring back the old ones.
        return -1;
    }
    return 0;
}

int jtcAxleIOToolSetRobotState(void)
{
    int enabled = 0;
    jmcGetEnableDone(&enabled);
    uint8_t done = 0;
    uint32_t count = 0;
    jmcMotionDoneState(&done, &count);
    // Bit 0 is enabled, bit 1 is an error present, bit 2 is motion done. An enabled robot at rest
    // without error gives 1 + 4 = 5; enabled, moving and in error gives 1 + 2 = 3.
    uint32_t word = (enabled ? 1u : 0u) | (jmcGetAllError() != 0 ? 2u : 0u) | (done ? 4u : 0u);
    kxHalSetAxleToolIOValue(word);
    return 0;
}

int jtcAxleIOToolPointWeldDetect(void)
{
    // A running pulse is counted down before the button is looked at, and the return keeps a press
    // during the pulse from restarting it. The output goes off in the call that brings the count
    // to 0.
    if (pointWeldCycles > 0) {
        if (--pointWeldCycles == 0) jmcDout(0, axleIOToolParam.IOIndex, 0, 0, 0);
        return 0;
    }
    if (!toolRise(&AXLE_IOTOOL_STATE::pointWeldState)) return 0;
    jmcDout(0, axleIOToolParam.IOIndex, 1, 0, 0);
    // Seconds become 10 ms calls, rounded to the nearest: 0.25 s gives 25 calls. A time such as
    // 0.004 s rounds to 0 and is raised to 1, because a count of 0 would never reach the branch
    // that switches the output off.
    int cycles = (int)(axleIOToolParam.pointWeldTime * 100.0f + 0.5f);
    pointWeldCycles = cycles > 0 ? cycles : 1;
    return 0;
}

int jtcAxleIOToolSetIOIndex(uint8_t index)
{
    // Memory is set first, so the index holds for the running program even when the config write
    // fails; the result of that write is not reported.
    axleIOToolParam.IOIndex = index;
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, kIOToolSection, "AXLE_IO_TOOL_IO_INDEX", index);
    return 0;
}

// ---- smart tool and devices ----

int jtcSmartToolModuleInit(void)
{
    // Loads the button table, then brings up the other devices. Their results are not passed on:
    // jtcUDPselfStartInit, for one, returns -1 merely because self-start is disabled, which is no
    // failure of this start-up.
    double v;
    for (int i = 0; i < 10; i++)
        if (jtcDeviceConfigRead(kSmartSection, kSmartKeys[i], &v) == 0) smartToolParam[i] = (uint8_t)(int)v;
    jexhCtrlOpenLuaInit();
    jtcUDPselfStartInit();
    jtcGripperDataDisplayInit();
    return 0;
}

int jtcSmartToolSetConfig(uint8_t AFunction, uint8_t AParam, uint8_t BFunction, uint8_t BParam, uint8_t CFunction,
                          uint8_t CParam, uint8_t DFunction, uint8_t DParam, uint8_t EFunction, uint8_t EParam)
{
    const uint8_t values[10] = {AFunction, AParam, BFunction, BParam, CFunction,
                                CParam,    DFunction, DParam, EFunction, EParam};
    // All five pairs are checked before anything is stored, so a refused call leaves both the
    // table and the file as they were. For example, CFunction 14 with CParam 8 returns -1 even if
    // the other four are valid.
    for (int b = 0; b < 5; b++)
        if (values[b * 2] == SMART_TOOL_FUNTION_OUTPUT && values[b * 2 + 1] > 7) return -1;
    memcpy(smartToolParam, values, sizeof values);
    for (int i = 0; i < 10; i++) ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, kSmartSection, kSmartKeys[i], values[i]);
    return 0;
}

int jtcSmartToolSetBtnState(const uint8_t *state)
{
    // Buttons A to E are bytes 3 to 7. The first press takes the flag, and other presses are
    // ignored until that same button is released; a button still held then needs a new press.
    // Order matters within one call: A released and B pressed hands over to B, but B released and
    // A pressed does not hand over to A, which is looked at while B still holds the flag.
    for (int i = 0; i < 5; i++) {
        uint8_t now = state[i + 3], before = oldSmartToolState[i + 3];
        if (now == 1 && before == 0 && smartToolBtnPressedFlag == -1) {
            smartToolBtnPressedFlag = i;
            smartToolAct(i, true);
        } else if (now == 0 && before == 1 && smartToolBtnPressedFlag == i) {
            smartToolAct(i, false);
            smartToolBtnPressedFlag = -1;
        }
    }
    // Copies all 32 bytes, so the caller's array must be that long although five are evaluated.
    memcpy(oldSmartToolState, state, sizeof oldSmartToolState);
    return 0;
}

int jtcSmartToolGetDragWarningState(uint8_t *warning)
{
    *warning = smartToolDragWarningState;
    return 0;
}

int jtcForceSensorDetectDragDI(uint8_t ctrlBoxStartDIState, uint8_t ctrlBoxStopDIState,
                               uint8_t ctrlBoxStartStopDIState, uint8_t toolStartDIState, uint8_t toolStopDIState,
                               uint8_t toolStartStopDIState)
{
    const uint8_t now[6] = {ctrlBoxStartDIState, ctrlBoxStopDIState, ctrlBoxStartStopDIState,
                            toolStartDIState,    toolStopDIState,    toolStartStopDIState};
    auto rise = [&](int i) { return now[i] == 1 && oldForceDI[i] == 0; };
    auto fall = [&](int i) { return now[i] == 0 && oldForceDI[i] == 1; };
    int on = 0;
    // The present state is read on every call, so a start or stop is requested only when it would
    // change something, even if hand-guiding was switched from elsewhere.
    kxmcGetEndForceDragStartStopState(&on);
    // Inputs 0 and 3 start, 1 and 4 stop, and 2 and 5 do both: on at the rise, off at the fall.
    // The start edges are tested first, so a start and a stop edge in the same call count as a
    // start.
    if (rise(0) || rise(2) || rise(3) || rise(5)) {
        if (on == 0) kxmcEndForceDragStartStopControl(1);
    } else if (rise(1) || rise(4) || fall(2) || fall(5)) {
        if (on == 1) kxmcEndForceDragStartStopControl(0);
    }
    memcpy(oldForceDI, now, sizeof oldForceDI);
    return 0;
}

int jtcStopDeviceMotion(int)
{
    // The stop type is not used: every kind stops both devices. jtcResumeDeviceMotion resumes only
    // the auxiliary servo, so the polishing speed stays at 0 until it is set again.
    jexhPolishingSetTargetVelocity(0);
    jexhAuxServoStop();
    return 0;
}

int jtcResumeDeviceMotion(void)
{
    Write_Log(2, "resume Device Motion");
    jexhAuxServoResume();
    return 0;
}

int jtcUDPselfStartInit(void)
{
    char ip[256] = {0};
    int line = 0;
    if (ConfigFindEntry(TASKMODULES_DEVICE_CONFIG, "UDP_CONFIG", "UDPIP", &line, ip) != 0) ip[0] = '\0';
    int selfStart = (int)configNumber("UDP_CONFIG", "SELFSTARTENABLE");
    // The parameters are handed over even when self-start is off, so they are in place for a later
    // start. Of the results only 4 counts as a refusal.
    int rc = jexhSetUDPClientComParam(
        ip, (int)configNumber("UDP_CONFIG", "UDPPORT"), (int)configNumber("UDP_CONFIG", "UDPPERIOD"),
        (uint16_t)(int)configNumber("UDP_CONFIG", "LOSSPKGTIME"), (uint16_t)(int)configNumber("UDP_CONFIG", "LOSSPKGNUM"),
        (uint16_t)(int)configNumber("UDP_CONFIG", "DISCONNECTTIME"),
        (uint8_t)(int)configNumber("UDP_CONFIG", "RECONNECTENABLE"),
        (uint16_t)(int)configNumber("UDP_CONFIG", "RECONNECTPERIOD"),
        (uint16_t)(int)configNumber("UDP_CONFIG", "RECONNECTNUM"), (uint8_t)selfStart);
    if (rc == 4) {
        printf("UDPselfStartInit set param error\n");
        return -1;
    }
    if (selfStart == 1) {
        jexhLoadUDPDriver();
        return 0;
    }
    return selfStart == 0 ? -1 : 0;
}

int jtcSetGripperDataDisplayFlag(uint8_t flag)
{
    // The flag works at once, and the written key brings it back through jtcGripperDataDisplayInit
    // at the next start.
    g_gripper_cond_enable = flag;
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "GRIPPER_CONDITION", "GRIPPER_CONDITION_MONITORING_ENABLE", flag);
    return 0;
}

uint8_t jtcGetGripperDataDisplayFlag(void) { return g_gripper_cond_enable; }

int jtcGripperDataDisplayInit(void)
{
    // A failed enable is only printed; the monitoring flag is still restored from the file.
    if (kxHalSetAxleLuaEnable((uint16_t)(int)configNumber("GRIPPER_CONDITION", "SET_AXLE_ENABLE")) != 0)
        printf("kxHalSetAxleLuaEnable set error\n");
    g_gripper_cond_enable = (uint8_t)(int)configNumber("GRIPPER_CONDITION", "GRIPPER_CONDITION_MONITORING_ENABLE");
    return 0;
}

int jtcDeviceFuncDetect(void)
{
    jcmCNCDisConnectDetect();
    return 0;
}

int jtcDeviceResetAllError(void)
{
    jcmCNCDisConnectStateReset();
    return 0;
}

void jtcDeviceResetForTest(void)
{
    // This list repeats the start values of the definition at the top, so a change there has to be
    // made here too.
    axleIOToolParam = AXLE_IOTOOL_PARAM{100, 100, 100, 0, 50, 1000, 0.5f, 15, 50, 50};
    memset(smartToolParam, 0, sizeof smartToolParam);
    memset(oldSmartToolState, 0, sizeof oldSmartToolState);
    memset(oldForceDI, 0, sizeof oldForceDI);
    smartToolBtnPressedFlag = -1;
    smartToolDragWarningState = 0;
    pointWeldCycles = 0;
}
