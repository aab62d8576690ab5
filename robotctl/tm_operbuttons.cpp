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
    PressState endRecord, auxRecord, foot, auxDrag;
    int webDragCount, webAlarmCount;
    bool box1Seen, box2Seen, box5Seen;
    uint8_t box1Last, box2Last, box5Last;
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
};

void setFlags(const DragButton &b, uint8_t value)
{
    for (uint8_t *f : b.flags) *f = value;
}

void dragButton(PressState &p, uint8_t now, const DragButton &b)
{
    trackPress(p, now, 1);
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
        p.pressed = p.released = false;
        p.count = 0;
    }
}

// Rise of a box button; the first call only stores the level.
bool boxPress(bool &seen, uint8_t &last, uint8_t now)
{
    const bool rise = seen && last == 0 && now == 1;
    seen = true;
    last = now;
    return rise;
}

const char kBoxProgram[] = "/usr/local/etc/controller/lua/pbtnbox.lua";

void boxRecordPoint(void)
{
    ROBPOS pos;
    EXAXIS_POS ex;
    memset(&pos, 0, sizeof pos);
    memset(&ex, 0, sizeof ex);
    jmcGetRobotPos(&pos, &ex);
    FILE *f = fopen(SysPath(kBoxProgram).c_str(), "a");
    if (f == nullptr) {
        jmcErrorAxleLEDColour();
        return;
    }
    fprintf(f,
            "MoveJ(%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%f,%d,%d,%d,%d,%d,%f,%f,%f,%f,%f,%d,%f,%f,%f,%f,%f,%f)\n",
            pos.j1, pos.j2, pos.j3, pos.j4, pos.j5, pos.j6, pos.a1, pos.a2, pos.a3, pos.a4, pos.a5, pos.a6,
            pos.toolNum, pos.workPieceNum, 50, 50, 50, ex.exAxisPos[0], ex.exAxisPos[1], ex.exAxisPos[2],
            ex.exAxisPos[3], 500.0, 0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0);
    const bool ok = fclose(f) == 0;
    if (!ok) {
        jmcErrorAxleLEDColour();
        return;
    }
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    info.enbled = 3;
    snprintf(info.filename, sizeof info.filename, "%s", kBoxProgram);
    set_luafile_info(&info);
    jmcPointRecordAxleLEDColour();
}

void clearProgramName(void)
{
    FILEINFO info;
    memset(&info, 0, sizeof info);
    get_luafile_info(&info);
    info.filename[0] = '\0';
    set_luafile_info(&info);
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
                                  &tmb.drag_btnsgl_check_flag}};
    dragButton(o.foot, tmb.mc_foot_btn_signal, b);
}

void CheckEndAuxDragSignal(void)
{
    static const DragButton b = {"aux btn drag mode", "aux btn exit drag mode", true, true,
                                 {&tmb.drag_btnsgl_check_flag, &tmb.box_btn1_drag_check_flag,
                                  &tmb.drag_swhsgl_check_flag}};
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

void lBoxBtn1OperationProcess(void)
{
    if (!boxPress(o.box1Seen, o.box1Last, tmb.mc_box_btn1_signal)) return;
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

void lBoxBtn2OperationProcess(void)
{
    if (!boxPress(o.box2Seen, o.box2Last, tmb.mc_box_btn2_signal)) return;
    Write_Log(LOG_INFO, "linux point record btn pushed");
    if (tmb.IsWithTeachPendant != 0) {
        sendRecordPoint();
        return;
    }
    int mode = 0;
    jmcGetRobotMode(&mode);
    if (mode != 1 || jmcDragState() != 0) {
        jmcErrorAxleLEDColour();
        return;
    }
    boxRecordPoint();
}

void lBoxBtn5OperationProcess(void)
{
    if (!boxPress(o.box5Seen, o.box5Last, tmb.mc_box_btn5_signal)) return;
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
