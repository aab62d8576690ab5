// Controller parameters at start-up, the end-of-arm drag button, the mode
// input, emergency-stop and collision edges, the task-cycle clock, versions,
// time stamps, named points and the start of a program by name.

#include "cmdiface/taskmodules/jtccontroller.h"
#include "cmdiface/taskmodules/jtccontroller_testhooks.h"

#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "basetools/progpath.h"
#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtcdevice.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcpointtable.h"
#include "ecathal/jhalintf.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "forcectl/torque/kxmccollision.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "motionctl/kinematics/jmcadvancemath.h"

// Loads the controller parameters at start-up, then serves the 10 ms task cycle with detectors
// that compare an input with the level of the call before. The drag button takes three steps:
// jtcGragModeChangeDetect samples the levels, jtcDragBtnDecide turns them into a decision and
// jtcDragBtnApply carries it out. A mode level is parked by jtcSetMode and applied by
// jtcModeInputStep once the arm allows it. Emergency stops and program starts leave as records on
// the instant queue, so whoever serves that queue does the work. Versions, time, clock and named
// points are plain lookups beside this.
const ROBOT_END_DRAG_BTN_CONFIG kEndDragBtnAtLoad = {0, 1, 1, 60, 0, 0, 0, 0, 0, 0};
ROBOT_END_DRAG_BTN_CONFIG robotEndDragBtnConfig = kEndDragBtnAtLoad;

namespace {

const char kControllerDb[] = "/usr/local/etc/controller/kx_controller_data.db";
const char kWebReadme[] = "/usr/local/etc/web/README_WEB.txt";
const char kUserConfig[] = "/usr/local/etc/controller/user.config";
const char kLuaFolder[] = "/usr/local/etc/controller/lua/";

// With 0 at load, an emergency stop or collision already present in the first call counts as a new
// edge. The drag button differs: its first sample is only recorded.
uint8_t dragEndBtnDetectInit = 0;
uint8_t oldEmergencyState = 0;
uint8_t oldCollisionState = 0;
uint8_t webServerOperateCount = 0;
int softwareUpgradeState = 0;

// The mode level that waits for an idle arm, and the cycles left of the
// delay after enabling the drives.
bool modePending = false;
char modeLevel = 0;
int enableDelayCycles = 0;
const int kEnableDelayCycles = 50;  // 500 ms of 10 ms cycles

struct ModelName {
    int code;
    const char *model;
};
const ModelName kModels[] = {
    {1, "Kx3-V1-000(V5.0)"},    {2, "Kx3-V1-001(V6.0)"},   {101, "Kx5-V1-000"},         {102, "Kx5-V1-001(V5.0)"},
    {103, "Kx5-V1-002(V6.0)"},  {201, "Kx10-V1-000(V5.0)"}, {202, "Kx10-V1-001(V6.0)"}, {301, "Kx16-V1-000(V5.0)"},
    {302, "Kx16-V1-001(V6.0)"}, {401, "Kx20-V1-000(V5.0)"}, {402, "Kx20-V1-001(V6.0)"}, {501, "Lyr3-V1-000"},
    {601, "Lyr5-V1-000"},       {701, "Kx3Hb-V1-000"},      {802, "Kx5Hb-V1-001"},      {901, "Kx3Pz-V1-001"},
    {902, "Kx10Gc-V1-001"},     {903, "Kx3HbPz-V1-001"},
};

void writeDragKey(const char *key, double value)
{
    ConfigWriteEntry(TASKMODULES_DEVICE_CONFIG, "DRAG_CONFIG", key, (float)value);
}

// A state period that would make its writer spin or starve goes back to
// its default.
void repairPeriod(int (*get)(int *), int (*set)(int), int fallback, const char *name)
{
    // 0 lies outside the range, so a getter that writes nothing also leads to the fallback.
    int period = 0;
    get(&period);
    if (period >= 8 && period <= 200) return;
    Write_Log(4, "%s period %d outside 8 to 200, set to %d", name, period, fallback);
    set(fallback);
}

}  // namespace

int jtcDeviceConfigRead(const char *section, const char *key, double *value)
{
    char text[256];
    int line = 0;
    // Leaving before the assignment lets callers keep their own default for a missing key.
    if (ConfigFindEntry(TASKMODULES_DEVICE_CONFIG, section, key, &line, text) != 0) return -1;
    *value = atof(text);
    return 0;
}

int jtcControllerParamInit(void)
{
    double v;
    ROBOT_END_DRAG_BTN_CONFIG *c = &robotEndDragBtnConfig;
    // A missing key keeps the value already in the record, at start-up the one from
    // kEndDragBtnAtLoad.
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTN_CONTROL_TYPE", &v) == 0) c->controlType = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTN_TRIGGER_TIMEOUT", &v) == 0) c->triggerTimeout = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTN_TRIGGER_TIMES", &v) == 0) c->triggerTimes = (uint8_t)(int)v;
    if (jtcDeviceConfigRead("DRAG_CONFIG", "DRAGBTN_DRAGSTATE_TIMEOUT", &v) == 0)
        c->dragStateTimeout = (uint16_t)(int)v;

    jtcAxleIOToolParamLoad();
    // Must follow jtcAxleIOToolParamLoad, whose values it passes on. Seven slots are filled and
    // the other nine go out as 0. The values carry no names, so their order is part of the call.
    float board[16] = {0};
    board[0] = axleIOToolParam.LINVel;
    board[1] = axleIOToolParam.weldingVel;
    board[2] = axleIOToolParam.pointWeldTime;
    board[3] = axleIOToolParam.weaveFre;
    board[4] = axleIOToolParam.weaveWidth;
    board[5] = axleIOToolParam.weaveLeftTime;
    board[6] = axleIOToolParam.weaveRightTime;
    kxHalSetAxleToolParam(board);

    jtcOpenStatePeriodInit();
    jtcRealtimeStatePeriodInit();
    repairPeriod(jtcGetRobotOpenStatePeriod, jtcSetRobotOpenStatePeriod, 100, "open state");
    repairPeriod(jtcGetRealtimeStatePeriod, jtcSetRealtimeStatePeriod, 8, "real-time state");
    AxleLuaModuleInit();
    jtcPointTableInit();
    jtcErrorDataSaveInit();
    jtcBtnBoxConfigInit();
    return 0;
}

void jtcControllerResetForTest(void)
{
    robotEndDragBtnConfig = kEndDragBtnAtLoad;
    dragEndBtnDetectInit = 0;
    oldEmergencyState = 0;
    oldCollisionState = 0;
    webServerOperateCount = 0;
    softwareUpgradeState = 0;
    modePending = false;
    modeLevel = 0;
    enableDelayCycles = 0;
}

int jtcSetEndDragBtnConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes,
                           uint16_t dragStateTimeout)
{
    // The counters and curState stay as they are, so a press sequence under way goes on under the
    // new limits. The file entries are what jtcControllerParamInit reads at the next start.
    robotEndDragBtnConfig.controlType = controlType;
    robotEndDragBtnConfig.triggerTimeout = triggerTimeout;
    robotEndDragBtnConfig.triggerTimes = triggerTimes;
    robotEndDragBtnConfig.dragStateTimeout = dragStateTimeout;
    writeDragKey("DRAGBTN_CONTROL_TYPE", controlType);
    writeDragKey("DRAGBTN_TRIGGER_TIMEOUT", triggerTimeout);
    writeDragKey("DRAGBTN_TRIGGER_TIMES", triggerTimes);
    writeDragKey("DRAGBTN_DRAGSTATE_TIMEOUT", dragStateTimeout);
    return 0;
}

int jtcGetEndDragBtnConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes,
                           uint16_t *dragStateTimeout)
{
    *controlType = robotEndDragBtnConfig.controlType;
    *triggerTimeout = robotEndDragBtnConfig.triggerTimeout;
    *triggerTimes = robotEndDragBtnConfig.triggerTimes;
    *dragStateTimeout = robotEndDragBtnConfig.dragStateTimeout;
    return 0;
}

int jtcSlaveHasError(void)
{
    STATUS_FBK status;
    jmcReadStatus(&status);
    for (int i = 0; i < 6; i++)
        if (status.servoComError[i] != 0) return 1;
    for (int i = 0; i < 8; i++)
        if (status.slaveError[i] != kxCtlSlaveOK) return 1;
    // Exactly 8 live slaves are required: 7 or 9 count as a fault even when no slave reports an
    // error.
    if (status.aliveSlaveNumFeedback != 8 || status.slaveNumError != kxCtlSlaveNumOK) return 1;
    uint8_t stop0 = 0, stop1 = 0;
    jmcGetSafetyStop0State(&stop0);
    jmcGetSafetyStop1State(&stop1);
    return stop0 || stop1 ? 1 : 0;
}

// The time fields grow by 10 per call, so the limits hold only when this runs once per 10 ms
// cycle. It changes the counters but not curState, which jtcDragBtnApply sets after a successful
// switch. A controlType other than 0 and 1 gives no decision.
int jtcDragBtnDecide(ROBOT_END_DRAG_BTN_CONFIG *c, uint8_t pressedBefore, uint8_t pressedNow)
{
    int decision = -1;
    bool press = !pressedBefore && pressedNow, held = pressedBefore && pressedNow;
    bool release = pressedBefore && !pressedNow, idle = !pressedBefore && !pressedNow;
    if (c->controlType == 0) {
        if (!c->curState) {
            if (press) c->longPressCheckTime = 10;
            if (held) {
                // The press sets 10 and held calls add 10 each, so 100 is first passed in the
                // tenth held call, with 110. A shorter press does not start drag.
                c->longPressCheckTime = (uint8_t)(c->longPressCheckTime + 10);
                if (c->longPressCheckTime > 100) decision = 1;
            }
            if (release) c->longPressCheckTime = 0;
        } else if (release) {
            decision = 0;
        }
    } else if (c->controlType == 1) {
        if (press) {
            c->curTriggerTimes++;
            // A triggerTimes of 0 or 1 decides on the first press. The result is the opposite of
            // curState, so the same sequence enters and leaves drag.
            if (c->curTriggerTimes >= c->triggerTimes) decision = c->curState ? 0 : 1;
        } else if (c->curState && idle) {
            double speeds[6] = {0};
            jmcGetActualJointSpeeds_degreeNoLine(speeds);
            bool still = true;
            for (double s : speeds) still = still && fabs(s) < 0.2;
            if (still) {
                c->curDragNoMoveTimeout += 10;
                // Seconds are compared with steps of 10: at the load value of 60 the count must
                // pass 60000, which takes 6001 calls at standstill, about a minute. One joint at
                // 0.2 or more starts it again.
                if (c->curDragNoMoveTimeout > c->dragStateTimeout * 1000) decision = 0;
            } else {
                c->curDragNoMoveTimeout = 0;
            }
        }
        if (decision != -1) {
            c->curTriggerTimes = 0;
            c->curTriggerTimeout = 0;
            c->curDragNoMoveTimeout = 0;
            c->longPressCheckTime = 0;
        }
        // The window runs from the first press and later presses do not extend it. With
        // triggerTimeout 1 the count reaches 1010 in the 101st call and the presses so far are
        // forgotten.
        if (c->curTriggerTimes != 0) {
            c->curTriggerTimeout += 10;
            if (c->curTriggerTimeout > c->triggerTimeout * 1000) {
                c->curTriggerTimes = 0;
                c->curTriggerTimeout = 0;
            }
        }
    }
    return decision;
}

void jtcDragBtnApply(ROBOT_END_DRAG_BTN_CONFIG *c, int decision, const char *logFormat)
{
    if (decision == -1) return;
    uint8_t d = decision == 1 ? 1 : 0;
    jciSetFootBtnDragFlag(d);
    jciSetEndAuxBtnDragFlag(d);
    jciSetBoxBtnDragFlag(d);
    // A result of -1 or -2 raises drag alarm 1 or 2 and leaves curState alone, so the next
    // decision still starts from the last state that was reached.
    int rc = jmcDragSwitch(d);
    uint8_t alarm = 0;
    if (rc == -1) {
        alarm = 1;
    } else if (rc == -2) {
        alarm = 2;
    } else {
        c->curState = d;
        Write_Log(2, logFormat, d);
        jciSetTimingFlag(d);
        jciSetExBtnDragFlag(d);
        jciSetEndAuxBtnDragFlag(d);
        jciSetFootBtnDragFlag(d);
    }
    // Written for successes too, so a switch that works clears the alarm of an earlier refusal.
    jciSetDragAlarmState(alarm);
    if (alarm == 0 && d == 0) {
        uint8_t recording = 0;
        jciGetTPDRecordState(&recording);
        if (recording == 1) {
            jciSetTPDCmd(2);
            jciTPDSaveRecordThreadStart();
        }
    }
}

int jtcGragModeChangeDetect(void)
{
    // Returns before sampling, so oldDragBtnState survives a fault: a button let go meanwhile
    // still gives its release edge afterwards.
    if (jtcSlaveHasError()) return 0;
    ROBOT_END_DRAG_BTN_CONFIG *c = &robotEndDragBtnConfig;
    // A pressed button reads 0. Starting as up means that a call that writes nothing counts as
    // released.
    uint16_t word = DRAGBTN_UP;
    jmcGetAxleInputState(&word);
    uint8_t level = (uint8_t)(word & 1u);
    if (!dragEndBtnDetectInit) {
        c->oldDragBtnState = level;
        dragEndBtnDetectInit = 1;
        return 0;
    }
    int decision = jtcDragBtnDecide(c, c->oldDragBtnState == DRAGBTN_DOWN, level == DRAGBTN_DOWN);
    c->oldDragBtnState = level;
    // The tool handle's button overrules the end button's decision of the same call. Its edge
    // lasts only until jtcFuncDIDetect copies the new states over the old ones, so this has to run
    // before that copy.
    if (axleIOToolState.dragState == 1 && axleIOToolOldState.dragState == 0) {
        STATUS_FBK status;
        jmcReadStatus(&status);
        if (status.runMode == 4)
            decision = 0;
        else if (status.mode == 1)
            decision = 1;
    }
    jtcDragBtnApply(c, decision, "end btn drag mode %d");
    return 0;
}

int jtcSetMode(char level)
{
    if (jmcDragState() != 0) {
        Write_Log(5, "Now in dragstate,failed to SetRobotMode");
        modePending = false;
        return -1;
    }
    // One level is held at a time; a newer one replaces a level that is still waiting.
    modePending = true;
    modeLevel = level;
    return 0;
}

int jtcModeInputPending(void) { return modePending || enableDelayCycles > 0 ? 1 : 0; }

void jtcModeInputStep(void)
{
    // The delay comes first, so a level set meanwhile waits until it is over. Enabling sets 50,
    // the next 50 calls count down, and the last of them sets mode 0.
    if (enableDelayCycles > 0) {
        if (--enableDelayCycles == 0) jmcSetRobotMode(0);
        return;
    }
    if (!modePending) return;
    if (jmcDragState() != 0) {
        Write_Log(5, "Now in dragstate,failed to SetRobotMode");
        modePending = false;
        return;
    }
    if (!jtcArmMayChangeMode()) return;  // try again next cycle
    modePending = false;
    // Input level and robot mode are opposite: level 0 sets mode 1, level 1 sets mode 0.
    if (modeLevel == 0) {
        jmcSetRobotMode(1);
    } else if (modeLevel == 1) {
        int enabled = 0;
        jmcGetEnableDone(&enabled);
        uint8_t safetyStopMode = 0;
        jciGetSafetyStopMode(&safetyStopMode);
        // Disabled drives are enabled first and mode 0 follows after the delay. As modePending is
        // already cleared, jmcEnable is called once per level.
        if (!enabled && safetyStopMode == 1) {
            jmcEnable();
            enableDelayCycles = kEnableDelayCycles;
            return;
        }
        jmcSetRobotMode(0);
    }
}

int jtcGetSoftwareVersion(char *robotModel, char *webVersion, char *controllerVersion)
{
    FILE *web = fopen(SysPath(kWebReadme).c_str(), "r");
    if (web == nullptr) return -1;
    char line[128];
    while (fgets(line, sizeof line, web) != nullptr) {
        if (strncmp(line, "VERSION=", 8) != 0) continue;
        // For "VERSION=1.2" and its newline n is 4, then 3, and 1.2 is copied. The cap of 63
        // leaves room for the terminator, so the caller's buffers need 64 bytes.
        size_t n = strlen(line + 8);
        if (n > 0 && line[8 + n - 1] == '\n') n--;  // only a newline is dropped
        if (n > 63) n = 63;
        memcpy(webVersion, line + 8, n);
        webVersion[n] = '\0';
        break;
    }
    fclose(web);
    FILE *user = fopen(SysPath(kUserConfig).c_str(), "r");
    if (user == nullptr) return -1;
    robotModel[0] = '\0';
    while (fgets(line, sizeof line, user) != nullptr) {
        if (strncmp(line, "ROBOT_TYPE =", 12) != 0) continue;
        // The number starts at index 13, after the 12 compared characters and one separator:
        // "ROBOT_TYPE = 101" gives 101. The length test keeps atoi inside a shorter line. A code
        // missing from kModels leaves the model name empty.
        int code = strlen(line) > 13 ? atoi(line + 13) : 0;
        for (const ModelName &m : kModels)
            if (m.code == code) snprintf(robotModel, 64, "%s", m.model);
        break;
    }
    fclose(user);
    char mc[64] = {0};
    jmcGetMCVersion(mc);
    snprintf(controllerVersion, 64, "%s", mc);
    return 0;
}

int jtcSendWebRequest(int type, const char *text)
{
    // Eight bits wide, so after 255 the message head goes on with 0 and heads repeat.
    webServerOperateCount++;
    COMMAND_INTERACTION cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.CmdSrc = 2;
    cmd.nType = type;
    snprintf(cmd.msghead, sizeof cmd.msghead, "%u", (unsigned)webServerOperateCount);
    snprintf(cmd.msgcontent, sizeof cmd.msgcontent, "%s", text);
    // Measured after the copy, so the length fits the text even when snprintf had to shorten it.
    cmd.nMsglen = (int32_t)strlen(cmd.msgcontent);
    send_reply_cmd(&cmd);
    return 0;
}

int jtcWebServerOperate(const char *operation) { return jtcSendWebRequest(WEBSERVER_CMD_OPERATE, operation); }

int jtcSetSoftwareUpgradeState(int state)
{
    softwareUpgradeState = state;
    return 0;
}

int jtcGetSoftwareUpgradeState(int *state)
{
    *state = softwareUpgradeState;
    return 0;
}

int jtcGetCurTime(ROBOTDATETIME *t)
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm local;
    localtime_r(&tv.tv_sec, &local);
    t->year = (uint16_t)(local.tm_year + 1900);
    t->mouth = (uint8_t)(local.tm_mon + 1);
    t->day = (uint8_t)local.tm_mday;
    t->hour = (uint8_t)local.tm_hour;
    t->minute = (uint8_t)local.tm_min;
    t->second = (uint8_t)local.tm_sec;
    t->millisecond = (uint16_t)(tv.tv_usec / 1000);
    return 0;
}

int jtcEmergencyStopDetect(void)
{
    uint8_t state = 0;
    jmcGetEmergencyStopStatus(&state);
    // Acting on the change queues STOP once per emergency stop and not in every cycle it lasts.
    // The two devices take opposite values: the auxiliary servo gets 1 for a stop, the CNC call 0.
    if (state == 1 && oldEmergencyState == 0) {
        jexhAuxServoSetEmergencyStop(1);
        jcmCNCSetEmerg(jcmCNCGetmanufacturer(), 0);
        jtcQueueInstCommand(INST_CMD_STOP, "STOP");
    } else if (state == 0 && oldEmergencyState == 1) {
        jexhAuxServoSetEmergencyStop(0);
        jcmCNCSetEmerg(jcmCNCGetmanufacturer(), 1);
    }
    oldEmergencyState = state;
    return 0;
}

int jtcCollisionDetect(void)
{
    uint8_t state = 0;
    jmcGetCollisionState(&state);
    if (state == 1 && oldCollisionState == 0) jexhAuxServoSetEmergencyStop(1);
    if (state == 0 && oldCollisionState == 1) jexhAuxServoSetEmergencyStop(0);
    oldCollisionState = state;
    return 0;
}

int SetClockCount(int count)
{
    SharedStore(clockCount, count);
    return 0;
}

int GetClockCount(void) { return SharedLoad(clockCount); }

// Needs another thread to raise the counter: on the thread that runs jtcFuncDIDetect it would wait
// for itself. A target of GetClockCount() + 50 takes about half a second; one already reached
// returns at once.
void WaitClockCount(int target)
{
    while (SharedLoad(clockCount) < target) usleep(1000);
}

int jtcGetPointVariales(const char *name, CARTPOSE *pose)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(SysPath(kControllerDb).c_str(), &db) != SQLITE_OK) {
        Write_Log(2, "splite3 open failed");
        // SQLite usually hands out a handle even when opening fails, so it is closed here as well.
        sqlite3_close(db);
        return -1;
    }
    // Lets the select below compile on a new database, where the empty table then gives the
    // ordinary not-found result.
    sqlite3_exec(db,
                 "create table if not exists point_variables(name varchar(128), x real, y real, z real, rx real, "
                 "ry real, rz real)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt *stmt = nullptr;
    bool found = false;
    CARTPOSE p;
    if (sqlite3_prepare_v2(db, "select x, y, z, rx, ry, rz from point_variables where name = ?", -1, &stmt,
                           nullptr) == SQLITE_OK) {
        // Bound as a value, so a quote in a point name stays part of the name and does not end the
        // SQL text.
        sqlite3_bind_text(stmt, 1, name, -1, SQLITE_TRANSIENT);
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            found = true;  // the last row found wins
            p.x = sqlite3_column_double(stmt, 0);
            p.y = sqlite3_column_double(stmt, 1);
            p.z = sqlite3_column_double(stmt, 2);
            p.rx = sqlite3_column_double(stmt, 3);
            p.ry = sqlite3_column_double(stmt, 4);
            p.rz = sqlite3_column_double(stmt, 5);
        }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (!found) {
        Write_Log(2, "sqlite3 %s is not exsit", name);
        return -1;
    }
    *pose = p;
    return 0;
}

int jtcProgramRun(const char *name)
{
    if (name == nullptr) return -1;
    // A program of the folder or of a sub-folder; a name that leaves it, or
    // does not fit whole, runs nothing.
    char path[sizeof GetFileInfo()->filename];
    const int len = snprintf(path, sizeof path, "%s%s", kLuaFolder, name);
    if (len < 0 || (size_t)len >= sizeof path || ProgramPathLeaf(path) == nullptr) return -1;
    // Reached only after the checks, so a refused name leaves the earlier selection in place.
    // Clearing the field supplies the terminator that memcpy leaves out. START carries no name, so
    // the file name and enbled must be set before it is queued.
    FILEINFO *info = GetFileInfo();
    memset(info->filename, 0, sizeof info->filename);
    memcpy(info->filename, path, (size_t)len);
    Write_Log(2, "jtcProgramRun(%s)", info->filename);
    info->enbled = 3;
    jtcQueueInstCommand(INST_CMD_START, "START");
    return 0;
}
