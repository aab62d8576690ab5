// Operator inputs of the 10 ms cycle: the record-point and drag buttons, the
// web drag time limits, the force-sensor jog, the mode switch, and the
// called handlers of the six-button box.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/myqueue_command.h"
#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "forcectl/forcesensor/kxmcforcejog.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "robotctl/tm_services.h"

namespace {

// Held cycles of 10 ms: a record press counts from 3 to 90 cycles, a drag
// button enters drag mode once held for 10.
constexpr int kRecordMinCycles = 3;
constexpr int kRecordMaxCycles = 90;
constexpr int kDragHoldCycles = 10;
// Web drag mode: the alarm at 960 s, the exit at 1020 s.
constexpr int kWebDragAlarmCycles = 96000;
constexpr int kWebDragExitCycles = 102000;

struct PressState {
    bool seen;
    uint8_t last;
    bool pressed, released;
    int count;
};

struct OperState {
    PressState endRecord, auxRecord, foot, auxDrag, endDrag;
    int webDragCount, webAlarmCount;
    // Box button edges: l variant 1..6, j60 variant 1..6 (index 0 unused).
    bool boxSeen[2][7];
    uint8_t boxLast[2][7];
    PressState jBox[4];  // held-press buttons 1..3
    int ipResetCount;
};
OperState o;
uint8_t drag_alarm;

void sendRecordPoint(void)
{
    int mode = 0;
    jmcGetRobotMode(&mode);
    SendSignalToTeachPendant(FBK_CMD_PBTNBOX, (mode == 1 && jmcDragState() == 0) ? 2 : 5, 2);
}

// One cycle of a button's press state machine; pressedLevel is the input
// level that means pressed.
void trackPress(PressState &p, uint8_t now, uint8_t pressedLevel)
{
    const bool isPressed = now == pressedLevel;
    const bool wasPressed = p.seen && p.last == pressedLevel;
    if (p.seen) {
        if (!wasPressed && isPressed) p.pressed = true;
        else if (p.pressed && wasPressed && isPressed) ++p.count;
        else if (p.pressed && wasPressed && !isPressed) p.released = true;
    }
    p.seen = true;
    p.last = now;
}

void recordButton(PressState &p, uint8_t now, uint8_t pressedLevel)
{
    trackPress(p, now, pressedLevel);
    if (!p.pressed || !p.released || p.count < kRecordMinCycles) return;
    if (p.count <= kRecordMaxCycles) sendRecordPoint();
    p.pressed = p.released = false;
    p.count = 0;
}

// Requests drag on or off and publishes the outcome; true when accepted.
bool dragSwitch(uint8_t on)
{
    const int rc = jmcDragSwitch(on);
    drag_alarm = rc == -1 ? 1 : rc == -2 ? 2 : 0;
    jciSetDragAlarmState(drag_alarm);
    return drag_alarm == 0;
}

struct DragButton {
    const char *enterLog, *exitLog;
    bool flagsOnSuccessOnly, leds;
    uint8_t *flags[3];
    const char *afterExitLog;  // logged after every leave attempt, or null
};

void setFlags(const DragButton &b, uint8_t value)
{
    for (uint8_t *f : b.flags) *f = value;
}

void dragButton(PressState &p, uint8_t now, const DragButton &b, uint8_t pressedLevel = 1)
{
    trackPress(p, now, pressedLevel);
    if (p.pressed && !p.released && p.count == kDragHoldCycles) {
        const bool ok = dragSwitch(1);
        if (ok) {
            Write_Log(LOG_INFO, "%s", b.enterLog);
            if (b.leds) jmcDragModeAxleLEDColour();
        }
        if (ok || !b.flagsOnSuccessOnly) setFlags(b, 1);
        // A refused switch forgets the press, so its release does nothing.
        if (!ok) p.pressed = false;
    }
    if (p.pressed && p.released) {
        const bool ok = dragSwitch(0);
        if (ok) {
            Write_Log(LOG_INFO, "%s", b.exitLog);
            if (b.leds) jmcManualModeAxleLEDColour();
        }
        if (ok || !b.flagsOnSuccessOnly) setFlags(b, 0);
        if (ok) jtmTPDDragExitStop();
        if (b.afterExitLog != nullptr) Write_Log(LOG_INFO, "%s", b.afterExitLog);
        p.pressed = p.released = false;
        p.count = 0;
    }
}

// Press edge of box button n of a variant; the first call only stores.
bool boxPress(int variant, int n, uint8_t now)
{
    const bool rise = o.boxSeen[variant][n] && o.boxLast[variant][n] == 0 && now == 1;
    o.boxSeen[variant][n] = true;
    o.boxLast[variant][n] = now;
    return rise;
}

const char kBoxProgram[] = "/usr/local/etc/controller/lua/pbtnbox.lua";
const char kUserBoxProgram[] = "/kxuser/pbtnbox.lua";
const char kFactoryConfig[] = "/usr/local/etc/web/file_factory/controller/robot.config";
const char kRobotConfig[] = "/usr/local/etc/robot/robot.config";

bool threePosTeach(void) { return tmb.is3PETeachPendant == 1 && tmb.IsWithTeachPendant == 1; }

void boxStartStop(void)
{
    int run = 0, mode = 0;
    jmcGetRobotStatus(&run);
    jmcGetRobotMode(&mode);
    const bool idle = LuaFile_state == 0 && run == 1;
    if (idle && mode == 0) {
        if (tmb.IsWithTeachPendant == 0) jtmQueueInstant(INST_CMD_START, "START");
        else SendSignalToTeachPendant(FBK_CMD_PBTNBOX, 3, 2);
        jmcStartAxleLEDColour();
    } else if (run == 2 || run == 3 || (LuaFile_state != 0 && run == 1)) {
        jtmProgramStop();
        jmcStopAxleLEDColour();
    }
}

bool appendRecordedPoint(const char *program)
{
    ROBPOS pos;
    EXAXIS_POS ex;
    memset(&pos, 0, sizeof pos);
    memset(&ex, 0, sizeof ex);
    jmcGetRobotPos(&pos, &ex);
    FILE *f = fopen(SysPath(program).c_str(), "a");
    if (f == nullptr) return false;
    const int n = fprintf(
        f, "MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f)\n",
        pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6, pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6, pos.toolNum,
        pos.workPieceNum, 50, 50, 50, ex.exAxisPos[0], ex.exAxisPos[1], ex.exAxisPos[2], ex.exAxisPos[3], 500.0, 0,
        0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    return fclose(f) == 0 && n > 0;
}

// Record point: to the pendant, or in button-box operation a MoveJ line
// appended to program, which becomes the current program. True when a
// line was written.
bool boxRecordPoint(const char *program)
{
    if (tmb.IsWithTeachPendant != 0) {
        sendRecordPoint();
        return false;
    }
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode != 1 || jmcDragState() != 0 || !appendRecordedPoint(program)) {
        jmcErrorAxleLEDColour();
        return false;
    }
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    info.enbled = 3;
    snprintf(info.filename, sizeof info.filename, "%s", program);
    set_luafile_info(&info);
    jmcPointRecordAxleLEDColour();
    return true;
}

void clearProgramName(void)
{
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    info.filename[0] = '\0';
    set_luafile_info(&info);
}

void boxOperationSwitch(void)
{
    if (tmb.IsWithTeachPendant != 0) {
        remove(SysPath(kBoxProgram).c_str());
        clearProgramName();
        tmb.IsWithTeachPendant = 0;
    } else {
        clearProgramName();
        tmb.IsWithTeachPendant = 1;
    }
    jmcNoTeachAxleLEDColour();
}

void setBoxDragFlags(uint8_t value)
{
    tmb.drag_btnsgl_check_flag = value;
    tmb.drag_swhsgl_check_flag = value;
    tmb.end_aux_drag_check_flag = value;
}

void boxDragOn(void)
{
    if (LuaFile_state == 0 && LuaCmd_state == 0 && dragSwitch(1)) Write_Log(LOG_INFO, "box btn drag mode");
    setBoxDragFlags(1);
}

void boxDragOff(void)
{
    const bool ok = dragSwitch(0);
    if (ok) Write_Log(LOG_INFO, "box btn manual mode");
    setBoxDragFlags(0);
    if (ok) jtmTPDDragExitStop();
}

// The factory controller settings over the robot settings, copied here
// rather than through a shell.
bool copyFactoryConfig(void)
{
    FILE *in = fopen(SysPath(kFactoryConfig).c_str(), "rb");
    if (in == nullptr) return false;
    const std::string target = SysPath(kRobotConfig);
    const std::string tmp = target + ".tmp";
    FILE *out = fopen(tmp.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[4096];
    size_t n;
    while (ok && (n = fread(buf, 1, sizeof buf, in)) > 0) ok = fwrite(buf, 1, n, out) == n;
    ok = ok && !ferror(in);
    fclose(in);
    if (out != nullptr && fclose(out) != 0) ok = false;
    if (ok) ok = rename(tmp.c_str(), target.c_str()) == 0;
    if (!ok) remove(tmp.c_str());
    return ok;
}

void factoryReset(void)
{
    if (!copyFactoryConfig()) Write_Log(LOG_WARN, "factory robot.config copy failed");
    jmcCtlIPResetAxleLEDColour();
}

// Held-press box button: the short action for a press of 3 to shortMax
// cycles, the long one for longMin cycles or more, on the release.
void heldBoxButton(PressState &p, uint8_t now, int shortMax, int longMin, void (*shortPress)(void),
                   void (*longPress)(void))
{
    trackPress(p, now, 1);
    if (!p.pressed || !p.released || p.count < kRecordMinCycles) return;
    if (p.count <= shortMax) shortPress();
    else if (p.count >= longMin) longPress();
    p.pressed = p.released = false;
    p.count = 0;
}

void modeSwitchWithStop(void) { jtmRobotModeSwitch(true); }
void freeDriveUnlessInhibited(void)
{
    if (tmb.box_btn1_drag_check_flag == 0) jtmRobotFreeDriveSwitch();
}
void userRecordPoint(void) { boxRecordPoint(kUserBoxProgram); }
void factoryResetAndEnable(void)
{
    factoryReset();
    int enabled = 0;
    jmcGetEnableDone(&enabled);
    if (!enabled) jmcEnable();
}

void boxButton3(int variant)
{
    const uint8_t before = o.boxLast[variant][3];
    const bool seen = o.boxSeen[variant][3];
    const uint8_t now = tmb.mc_box_btn3_signal;
    o.boxSeen[variant][3] = true;
    o.boxLast[variant][3] = now;
    if (!seen || threePosTeach()) return;
    if (before == 0 && now == 1) boxDragOn();
    else if (before == 1 && now == 0) boxDragOff();
}

void boxButton6(int variant)
{
    if (boxPress(variant, 6, tmb.mc_box_btn6_signal) && !threePosTeach()) jtmRobotModeSwitch(true);
}

}  // namespace

void OperButtonStateReset(void)
{
    memset(&o, 0, sizeof o);
    drag_alarm = 0;
}

void CheckEndRecordPointSignal(void) { recordButton(o.endRecord, tmb.mc_end_point_btn_signal, 0); }

void CheckEndAuxRecordPointSignal(void) { recordButton(o.auxRecord, tmb.mc_end_aux_recordpos_signal, 1); }

void CheckFootSwitchSignal(void)
{
    static const DragButton b = {"foot btn  drag mode", "foot btn exit drag mode", false, false,
                                 {&tmb.end_aux_drag_check_flag, &tmb.box_btn1_drag_check_flag,
                                  &tmb.drag_btnsgl_check_flag},
                                 nullptr};
    dragButton(o.foot, tmb.mc_foot_btn_signal, b);
}

void CheckEndAuxDragSignal(void)
{
    static const DragButton b = {"aux btn drag mode", "aux btn exit drag mode", true, true,
                                 {&tmb.drag_btnsgl_check_flag, &tmb.box_btn1_drag_check_flag,
                                  &tmb.drag_swhsgl_check_flag},
                                 nullptr};
    dragButton(o.auxDrag, tmb.mc_end_aux_drag_signal, b);
}

void SendAlarmOfExitDrag(void) { SendSignalToTeachPendant(FBK_CMD_TM_ALARM, 2, 2); }

void WebExitDragModeAlarm(void)
{
    if (tmb.drag_alarm_timing_flag != 1) {
        o.webAlarmCount = 0;
        return;
    }
    if (++o.webAlarmCount >= kWebDragAlarmCycles) {
        SendAlarmOfExitDrag();
        o.webAlarmCount = 0;
        tmb.drag_alarm_timing_flag = 0;
    }
}

void WebSwitchToDragMode(void)
{
    if (tmb.drag_timing_flag != 1) {
        o.webDragCount = 0;
        return;
    }
    if (++o.webDragCount >= kWebDragExitCycles) {
        if (dragSwitch(0)) Write_Log(LOG_INFO, "web switch to drag mode");
        tmb.drag_btnsgl_check_flag = 0;
        tmb.drag_swhsgl_check_flag = 0;
        o.webDragCount = 0;
        tmb.drag_timing_flag = 0;
    }
}

void FT_Jog_Enable(void)
{
    bool above = false;
    for (int i = 0; i < 6; ++i) {
        if (fabs(tmb.FT_xyz[i]) - fabs(tmb.FT_ref_xyz[i]) > 0) above = true;
    }
    if (!above || tmb.robot_runmode != 1) return;
    CARTPOS_FORCE add;
    float *axes[6] = {&add.x, &add.y, &add.z, &add.a, &add.b, &add.c};
    for (int i = 0; i < 6; ++i) *axes[i] = (float)(tmb.FT_xyz[i] * tmb.FT_gain);
    CARTPOS_FORCE goal;
    jmcPosAddTrsfToRCS(add, &goal);
    int tool = 0;
    jmcGetToolNum(&tool);
    // A joint move to the base-frame pose with the current tool; blend 0 so
    // the next jog step follows.
    char text[256];
    snprintf(text, sizeof text, "MoveCart({%f,%f,%f,%f,%f,%f},%d,0,30,30,30,0)", goal.x, goal.y, goal.z, goal.a,
             goal.b, goal.c, tool);
    jtmQueueSequential(MOVE_CMD_DMPMOTION, text);
}

void jtmRobotModeSwitch(bool stopInterpreter)
{
    int mode = 0, run = 0;
    jmcGetRobotMode(&mode);
    jmcGetRobotStatus(&run);
    if (LuaFile_state != 0 || run != 1) return;
    if (mode == 0) {
        if (stopInterpreter) jtmStopLuaFileInterpreter();
        jmcSetRobotMode(1);
        Write_Log(LOG_INFO, "box btn manual mode");
    } else if (mode == 1) {
        int enabled = 0;
        jmcGetEnableDone(&enabled);
        if (!enabled && (tmb.safetyStopMode == 1 || tmb.safetyStopMode == 2)) jmcEnable();
        jmcSetRobotMode(0);
        if (tmb.CustSpeedMTAOnOff) jmcSetOvl((unsigned int)tmb.CustSpeedMTA, 0);
        Write_Log(LOG_INFO, "box btn auto mode");
    }
}

void jtmRobotFreeDriveSwitch(void)
{
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode == 2 || jmcDragState() != 0) {
        boxDragOff();
    } else if (mode == 1) {
        boxDragOn();
    }
}

void CheckDragButtonSignal(void)
{
    static const DragButton b = {"end btn drag mode", "end btn exit drag mode", false, false,
                                 {&tmb.drag_swhsgl_check_flag, &tmb.end_aux_drag_check_flag,
                                  &tmb.box_btn1_drag_check_flag},
                                 "end btn manual mode"};
    dragButton(o.endDrag, tmb.mc_end_btn_signal, b, 0);
}

void lBoxBtn1OperationProcess(void)
{
    if (boxPress(0, 1, tmb.mc_box_btn1_signal)) boxStartStop();
}

void lBoxBtn2OperationProcess(void)
{
    if (!boxPress(0, 2, tmb.mc_box_btn2_signal)) return;
    Write_Log(LOG_INFO, "linux point record btn pushed");
    boxRecordPoint(kBoxProgram);
}

void lBoxBtn3OperationProcess(void) { boxButton3(0); }
void lBoxBtn4OperationProcess(void) { boxPress(0, 4, tmb.mc_box_btn4_signal); }

void lBoxBtn5OperationProcess(void)
{
    if (boxPress(0, 5, tmb.mc_box_btn5_signal)) boxOperationSwitch();
}

void lBoxBtn6OperationProcess(void) { boxButton6(0); }

void jBoxBtn1OperationProcess(void)
{
    heldBoxButton(o.jBox[1], tmb.mc_box_btn1_signal, kRecordMaxCycles, 101, modeSwitchWithStop,
                  freeDriveUnlessInhibited);
}
void jBoxBtn2OperationProcess(void)
{
    heldBoxButton(o.jBox[2], tmb.mc_box_btn2_signal, 89, 101, userRecordPoint, boxOperationSwitch);
}
void jBoxBtn3OperationProcess(void)
{
    heldBoxButton(o.jBox[3], tmb.mc_box_btn3_signal, kRecordMaxCycles, 101, boxStartStop, factoryResetAndEnable);
}

void j60BoxBtn1OperationProcess(void)
{
    if (boxPress(1, 1, tmb.mc_box_btn1_signal)) boxStartStop();
}
void j60BoxBtn2OperationProcess(void)
{
    if (!boxPress(1, 2, tmb.mc_box_btn2_signal)) return;
    Write_Log(LOG_INFO, "point btn push");
    if (boxRecordPoint(kBoxProgram)) tmb.controlEndLedFlag = 1;
}
void j60BoxBtn3OperationProcess(void) { boxButton3(1); }
void j60BoxBtn4OperationProcess(void) { boxPress(1, 4, tmb.mc_box_btn4_signal); }
void j60BoxBtn5OperationProcess(void)
{
    if (boxPress(1, 5, tmb.mc_box_btn5_signal)) boxOperationSwitch();
}
void j60BoxBtn6OperationProcess(void) { boxButton6(1); }

void ControllerIPResetRoutine60(void)
{
    if (tmb.mc_box_btn5_signal != 1) {
        o.ipResetCount = 0;
        return;
    }
    if (++o.ipResetCount == 3001) {
        factoryReset();
        Write_Log(LOG_INFO, "reset controller ip success");
    }
}
