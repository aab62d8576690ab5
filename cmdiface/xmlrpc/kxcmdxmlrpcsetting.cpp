// Setting methods: collision protection, enable, mode, soft limits, speed,
// pause and resume, system variables, the load, tool and work-piece frames,
// and the reset of all errors.

#include <math.h>
#include <stdint.h>
#include <unistd.h>

#include "basetools/tools_log.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"
#include "ecathal/jhalgripper.h"
#include "motionctl/iofault/jmcenable.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "peridrv/jdevpolishdriver.h"
#include "robotctl/tm_services.h"

namespace {

constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcErrorRule kFixed = XMLRPC_ERR_FIXED_LOGGED;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
constexpr uint64_t kNoServoError = 0x11000000;
constexpr useconds_t kServoResetPulseUs = 500000;

// Rows: method (also the Lua name), parameters, results asked, values
// answered, error rule, timed, decoding log, special steps.
#define ROW(name, params, n, results, rule, timed, logged, special) \
    const XmlrpcLuaRow k##name = {#name, #name, params, n, results, rule, timed, logged, 0, special};

ROW(SetAnticollision, "i t6 i", 1, "", kColon, true, true, kNone)
ROW(SetCollisionStrategy, "i i i i n6", 1, "", kColon, true, true, kNone)
ROW(SetCollisionDetectionMethod, "i", 1, "", kColon, false, false, XMLRPC_SPECIAL_THRESHOLDMODE)
ROW(SetStaticCollisionOnOff, "i", 1, "", kColon, false, false, kNone)
ROW(SetPowerLimit, "i d", 1, "", kColon, false, false, kNone)
ROW(CustomCollisionDetectionStart, "i t6 t6 i", 1, "", kColon, true, true, kNone)
ROW(CustomCollisionDetectionEnd, "", 1, "", kColon, true, false, kNone)
ROW(RobotEnable, "i", 1, "", kColon, true, true, kNone)
ROW(Mode, "i", 1, "", kColon, true, true, kNone)
ROW(SetLimitPositive, "e6", 1, "", kColon, false, false, XMLRPC_SPECIAL_FULLARRAYS)
ROW(SetLimitNegative, "e6", 1, "", kColon, false, false, XMLRPC_SPECIAL_FULLARRAYS)
ROW(SetSpeed, "i", 1, "", kColon, true, true, kNone)
ROW(SetOaccScale, "d", 1, "", kColon, false, false, kNone)
ROW(Pause, "i", 1, "", kColon, false, false, kNone)
ROW(Resume, "", 1, "", kColon, false, false, kNone)
ROW(sleep_ms, "d", 1, "", kFixed, false, false, kNone)
ROW(SetSysVarValue, "i d", 1, "", kColon, false, false, kNone)

ROW(SetLoadWeight, "i d", 1, "", kColon, true, true, kNone)
ROW(SetLoadCoord, "z d d d", 1, "", kColon, true, true, kNone)
ROW(SetToolCoord, "i e6 i i i i", 1, "", kColon, true, true, kNone)
ROW(SetToolList, "i e6 i i i", 1, "", kColon, true, true, kNone)
ROW(SetExToolCoord, "i e6 e6", 1, "", kColon, true, true, kNone)
ROW(SetExToolList, "i e6 e6", 1, "", kColon, true, true, kNone)
ROW(SetWObjCoord, "i e6 i", 1, "", kColon, true, true, kNone)
ROW(SetWObjList, "i e6 i", 1, "", kColon, true, true, kNone)
ROW(SetToolPoint, "i", 1, "", kColon, false, false, kNone)
ROW(ComputeTool, "", 6, "d6", kColon, false, false, kNone)
ROW(SetTcp4RefPoint, "i", 1, "", kColon, false, false, kNone)
ROW(ComputeTcp4, "", 6, "d6", kColon, false, false, kNone)
ROW(SetExTCPPoint, "i", 1, "", kColon, false, false, kNone)
ROW(ComputeExTCF, "", 6, "d6", kColon, false, false, kNone)
ROW(SetWObjCoordPoint, "i", 1, "", kColon, false, false, kNone)
ROW(ComputeWObjCoord, "i i", 6, "d6", kColon, false, false, kNone)
ROW(ComputeToolCoordWithPoints, "i t6 t6 t6 t6 t6 t6", 6, "d6", kColon, false, false, kNone)
ROW(ComputeWObjCoordWithPoints, "i t6 t6 t6 i", 6, "d6", kColon, false, false, kNone)
ROW(ToolTrsfStart, "i", 1, "", kColon, false, false, kNone)
ROW(ToolTrsfEnd, "", 1, "", kColon, false, false, kNone)
#undef ROW

}  // namespace

XMLRPC_LUA_HANDLER(SetAnticollision)
XMLRPC_LUA_HANDLER(SetCollisionStrategy)
XMLRPC_LUA_HANDLER(SetCollisionDetectionMethod)
XMLRPC_LUA_HANDLER(SetStaticCollisionOnOff)
XMLRPC_LUA_HANDLER(SetPowerLimit)
XMLRPC_LUA_HANDLER(CustomCollisionDetectionStart)
XMLRPC_LUA_HANDLER(CustomCollisionDetectionEnd)
XMLRPC_LUA_HANDLER(RobotEnable)
XMLRPC_LUA_HANDLER(Mode)
XMLRPC_LUA_HANDLER(SetLimitPositive)
XMLRPC_LUA_HANDLER(SetLimitNegative)

namespace {

// A percent that is no number (a text, a double not finite) is refused with
// 4, as the built-in refuses it; other wrong types keep their type fault.
bool speedIsNoNumber(xmlrpc_env *env, xmlrpc_value *params)
{
    if (xmlrpc_array_size(env, params) != 1 || env->fault_occurred) return false;
    xmlrpc_value *item = nullptr;
    xmlrpc_array_read_item(env, params, 0, &item);
    if (env->fault_occurred) return false;
    bool noNumber = xmlrpc_value_type(item) == XMLRPC_TYPE_STRING;
    if (xmlrpc_value_type(item) == XMLRPC_TYPE_DOUBLE) {
        double d = 0;
        xmlrpc_read_double(env, item, &d);
        noNumber = !env->fault_occurred && !isfinite(d);
    }
    xmlrpc_DECREF(item);
    return noNumber;
}

}  // namespace

// The built-in takes the override or, while a reduced-speed mode holds the
// speed, declines it (and logs that) with the same success: the client is
// told of a decline with 14.
xmlrpc_value *xmlrpc_SetSpeed(xmlrpc_env *env, xmlrpc_value *params, void *, void *)
{
    if (speedIsNoNumber(env, params)) return xmlrpc_int_new(env, luaCode(LUA_E_PARAM_VALUE));
    if (env->fault_occurred) return nullptr;
    xmlrpc_value *reply = XmlrpcLuaCall(env, params, kSetSpeed);
    if (reply == nullptr || env->fault_occurred) return reply;
    int code = -1;
    xmlrpc_read_int(env, reply, &code);
    if (env->fault_occurred || code != 0 || jmcSetOvlLastResult() == 0) return reply;
    xmlrpc_DECREF(reply);
    Write_Log(LOG_WARN, "SetSpeed declined");
    return xmlrpc_int_new(env, luaCode(LUA_E_CMD_FAILURE));
}
XMLRPC_LUA_HANDLER(SetOaccScale)
XMLRPC_LUA_HANDLER(Pause)
XMLRPC_LUA_HANDLER(Resume)
XMLRPC_LUA_HANDLER(sleep_ms)
XMLRPC_LUA_HANDLER(SetSysVarValue)
XMLRPC_LUA_HANDLER(SetLoadWeight)
XMLRPC_LUA_HANDLER(SetLoadCoord)
XMLRPC_LUA_HANDLER(SetToolCoord)
XMLRPC_LUA_HANDLER(SetToolList)
XMLRPC_LUA_HANDLER(SetExToolCoord)
XMLRPC_LUA_HANDLER(SetExToolList)
XMLRPC_LUA_HANDLER(SetWObjCoord)
XMLRPC_LUA_HANDLER(SetWObjList)
XMLRPC_LUA_HANDLER(SetToolPoint)
XMLRPC_LUA_HANDLER(ComputeTool)
XMLRPC_LUA_HANDLER(SetTcp4RefPoint)
XMLRPC_LUA_HANDLER(ComputeTcp4)
XMLRPC_LUA_HANDLER(SetExTCPPoint)
XMLRPC_LUA_HANDLER(ComputeExTCF)
XMLRPC_LUA_HANDLER(SetWObjCoordPoint)
XMLRPC_LUA_HANDLER(ComputeWObjCoord)
XMLRPC_LUA_HANDLER(ComputeToolCoordWithPoints)
XMLRPC_LUA_HANDLER(ComputeWObjCoordWithPoints)
XMLRPC_LUA_HANDLER(ToolTrsfStart)
XMLRPC_LUA_HANDLER(ToolTrsfEnd)

// Every step runs whatever the earlier ones gave; the code is -1 while an
// error the reset cannot clear remains, or when the stop of what ran was not
// taken.
xmlrpc_value *xmlrpc_ResetAllError(xmlrpc_env *env, xmlrpc_value *, void *, void *)
{
    const double startMs = XmlrpcTimingBegin();
    int code = 0;
    uint64_t servoError = 0;
    jmcGetServoError(&servoError);
    if (servoError != kNoServoError) {
        jmcSetServoErrReset();
        usleep(kServoResetPulseUs);
        jmcServoErrResetFinished();
    }
    uint8_t errorWasPresent = 0;
    // A fault is acknowledged only by a reset that answers 0: one that
    // answers -1 leaves it named and motion refused. The fault present now is
    // latched as the task cycle's fault abort would latch it, in case the
    // reset comes before that cycle has seen it.
    // A fault still latched from before is one whose reset is still owed
    // (one that answered -1 cleared its words, not its stop): this one stops
    // the program and command line again, as for a fault present now.
    const bool resetOwed = jmcErrorCodeIsLatched() == 1;
    jmcLatchErrorCode();
    if (jmcResetAllErrorKeepingLatch(&errorWasPresent) != 0) code = -1;
    if (errorWasPresent == 1 || resetOwed) {
        SetLuaState(1);
        XmlrpcClearCommandQueues();
        // Under the lock of the stop requests, which a stop's withdrawal and
        // the task cycle hold while they lower them.
        jciStopRequestsLock();
        jciSetLuaFileInterpreterCmd(1);
        jciSetLuaCmdInterpreterCmd(1);
        jciStopRequestsUnlock();
        // Served in the task cycle's next cycle: the answer waits for it, or
        // a line sent on it would be stopped by the reset it followed.
        if (!XmlrpcAwaitStopRequests()) {
            // The program or command line it had to stop may still run: the
            // reset is not done, and its answer must not say it is.
            Write_Log(LOG_WARN, "ResetAllError: the stop of the program and command line was not taken, reset answers -1");
            code = -1;
        }
    }
    SocketTimeoutClear();
    jciTPDClearAlarm();
    kxHalSetGripperErrorZero();
    jdevPolishResetWarningState();
    jtcWeldingClearWeldArcInterruptWarning();
    if (code == 0) jmcClearLatchedErrorCode();
    SetLuaState(0);
    jciSetDragAlarmState(0);
    jtcErrorDataCodeReset();
    XmlrpcTimingEnd("ResetAllError", "", code, startMs);
    return xmlrpc_int_new(env, code);
}
