// Trajectory recording, installation, default program, friction
// compensation, state-packet period, drive boot mode, slave file write and
// the re-weld after an arc break-off: each runs the Lua built-in of its own
// name.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
}  // namespace

#define SETTING(name, params, luaResults, results, timed, decodeLog, special) \
    XMLRPC_LUA_ROW(name, #name, params, luaResults, results, kColon, timed, decodeLog, special)

// Columns: method, parameters, results asked, values answered, timed,
// decoding log, special steps.
SETTING(SetTPDParam, "i s i i i", 1, "", false, false, kNone)
SETTING(SetTPDStart, "i s i i i", 1, "", false, false, kNone)
SETTING(SetWebTPDStop, "", 1, "", false, false, kNone)
SETTING(SetTPDDelete, "s", 1, "", false, false, kNone)
SETTING(SetRobotInstallPos, "i", 1, "", true, true, kNone)
SETTING(SetRobotInstallAngle, "d d", 1, "", true, true, kNone)
SETTING(LoadDefaultProgConfig, "i s", 1, "", false, false, kNone)
SETTING(FrictionCompensationOnOff, "i", 1, "", false, false, kNone)
SETTING(SetFrictionValue_level, "e6", 1, "", false, false, kNone)
SETTING(SetFrictionValue_wall, "e6", 1, "", false, false, kNone)
SETTING(SetFrictionValue_ceiling, "e6", 1, "", false, false, kNone)
SETTING(SetFrictionValue_freedom, "e6", 1, "", false, false, kNone)
SETTING(SetRobotRealtimeStateSamplePeriod, "i", 1, "", false, false, kNone)
SETTING(SetSysServoBootMode, "", 1, "", false, false, kNone)
// The write's outcome is only in the result text: a failed write answers 14.
SETTING(SlaveFileWrite, "i i s", 1, "", false, false, XMLRPC_SPECIAL_SLAVE_FILE)
SETTING(WeldingSetCheckArcInterruptionParam, "i i", 1, "", false, false, kNone)
SETTING(WeldingGetCheckArcInterruptionParam, "", 2, "i~ i~", false, false, kNone)
SETTING(WeldingSetReWeldAfterBreakOffParam, "i d d i", 1, "", false, false, kNone)
SETTING(WeldingGetReWeldAfterBreakOffParam, "", 4, "i~ d~ d~ i~", false, false, kNone)
SETTING(WeldingStartReWeldAfterBreakOff, "", 1, "", true, false, kNone)
SETTING(WeldingAbortWeldAfterBreakOff, "", 1, "", true, false, kNone)
#undef SETTING
