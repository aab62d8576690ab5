// ---- begin generated built-in stand-ins (scripts/gen_lua_builtins.py) ----
// Built-ins of this folder that are not built yet: each raises code 14
// and logs once that it is not available.
#include "cmdiface/luaruntime/kxcmdluastandin.h"

LUA_BUILTIN_STANDIN(GetRobotStatisticsTime)
LUA_BUILTIN_STANDIN(ResetRobotStatisticsTime)
// ---- end generated built-in stand-ins ----

// Stand-in until the controller-parameter set-up is built: it only loads
// the state periods, open state first, the current point table and starts
// the error-data recorder.
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcpointtable.h"

int jtcOpenStatePeriodInit(void);
int jtcRealtimeStatePeriodInit(void);

int jtcControllerParamInit(void)
{
    jtcOpenStatePeriodInit();
    jtcRealtimeStatePeriodInit();
    jtcPointTableInit();
    jtcErrorDataSaveInit();
    return 0;
}

int jtcStatisticsTimeModuleInit(void) { return 0; }

// The smart-tool start-up also starts the device scripts marked to start.
#include "exthal/kxexhalDrvapp.h"

int jtcSmartToolModuleInit(void) { return jexhCtrlOpenLuaInit(); }

// ---- getters read by the state writers of the client link ----
// No weld break-off, gripper display, clock reading or upgrade yet: all answer zeros.
#include <string.h>

#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "robotctl/tm_services.h"

// The gripper condition display flag is kept in memory only.
static uint8_t s_gripperDataDisplayFlag = 0;
uint8_t jtcGetGripperDataDisplayFlag(void) { return s_gripperDataDisplayFlag; }
int jtcSetGripperDataDisplayFlag(uint8_t flag)
{
    s_gripperDataDisplayFlag = flag;
    return 0;
}

int jtcGetCurTime(ROBOTDATETIME *time)
{
    memset(time, 0, sizeof *time);
    return 0;
}

int jtcGetSoftwareUpgradeState(int *state)
{
    *state = 0;
    return 0;
}

int jtcStopDeviceMotion(int) { return 0; }

int jtcResumeDeviceMotion(void) { return 0; }

// The point-variable table is not built: no named point exists.
int jtcGetPointVariales(const char *, CARTPOSE *) { return -1; }

int jtcUpdataFlag(void) { return 0; }

void jtcSmartToolSetBtnState(const uint8_t *) {}

void jtcSmartToolGetDragWarningState(uint8_t *warning) { *warning = 0; }

void jtcGetBtnBoxVersion(float *version) { *version = 0.0f; }

// The function-input detector is not built yet: of its per-cycle work only
// the task-cycle clock advances.
#include <unistd.h>

#include <atomic>

#include "cmdiface/taskmodules/jtcclockcount.h"

static std::atomic<int> clockCount{0};

void jtcFuncDIDetect(void) { clockCount.fetch_add(1); }

int SetClockCount(int count)
{
    clockCount.store(count);
    return 0;
}

int GetClockCount(void) { return clockCount.load(); }

void WaitClockCount(int count)
{
    while (clockCount.load() < count) usleep(1000);
}

void jtcForceSensorDetectDragDI(uint8_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

void jtcBtnBoxRobotModeChangeDetect(uint8_t, uint8_t, uint8_t) {}

// Stand-in until the version service is built: every text is empty.
int jtcGetSoftwareVersion(char *robotModel, char *webVersion, char *controllerVersion)
{
    robotModel[0] = webVersion[0] = controllerVersion[0] = '\0';
    return 0;
}

// Stand-ins until the upgrade state and the web operations are built: the
// state is not kept and no operation reaches the web front end.
int jtcSetSoftwareUpgradeState(int) { return 0; }
int jtcWebServerOperate(const char *) { return 0; }

// Stand-ins until the button-box lock and the drag-button settings are
// built: the settings are kept in memory only, the lock's steps read as zeros.
static uint8_t s_btnLockEnable, s_btnLockNum, s_btnLockTimeout;
int jtcSetBtnBoxRobotModeChangePassword(uint8_t enable, uint8_t num, uint8_t *, uint8_t timeout)
{
    s_btnLockEnable = enable;
    s_btnLockNum = num;
    s_btnLockTimeout = timeout;
    return 0;
}
int jtcGetBtnBoxRobotModeChangePassword(uint8_t *enable, uint8_t *num, uint8_t *steps, uint8_t *timeout)
{
    *enable = s_btnLockEnable;
    *num = s_btnLockNum;
    memset(steps, 0, s_btnLockNum);
    *timeout = s_btnLockTimeout;
    return 0;
}
static uint8_t s_dragType, s_dragTriggerTimeout, s_dragTriggerTimes;
static uint16_t s_dragTimeout;
int jtcSetEndDragBtnConfig(uint8_t controlType, uint8_t triggerTimeout, uint8_t triggerTimes, uint16_t dragTimeout)
{
    s_dragType = controlType;
    s_dragTriggerTimeout = triggerTimeout;
    s_dragTriggerTimes = triggerTimes;
    s_dragTimeout = dragTimeout;
    return 0;
}
int jtcGetEndDragBtnConfig(uint8_t *controlType, uint8_t *triggerTimeout, uint8_t *triggerTimes, uint16_t *dragTimeout)
{
    *controlType = s_dragType;
    *triggerTimeout = s_dragTriggerTimeout;
    *triggerTimes = s_dragTriggerTimes;
    *dragTimeout = s_dragTimeout;
    return 0;
}
