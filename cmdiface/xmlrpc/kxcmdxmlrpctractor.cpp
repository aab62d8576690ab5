// Welding tractor, laser seam sensor and maintenance methods: each runs one
// Lua built-in.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
// The laser functions that programs know by short names run here under
// the method's own name.
constexpr XmlrpcSpecial kOwnName = XMLRPC_SPECIAL_OWN_NAME;
}  // namespace

// Columns: method, Lua function, parameters, results asked, values answered,
// error rule, timed, decoding log, special steps.
XMLRPC_LUA_ROW(TractorEnable, "TractorEnable", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(TractorHoming, "TractorHoming", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(TractorMoveL, "TractorMoveL", "d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(TractorMoveC, "TractorMoveC", "d d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(LaserSensorRecord, "LaserSensorRecord", "i i i i d d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(LaserTrackingLaserOn, "LTLaserOn", "i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(LaserTrackingLaserOff, "LTLaserOff", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(LaserTrackingTrackOn, "LTTrackOn", "i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(LaserTrackingTrackOff, "LTTrackOff", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(LaserTrackingSearchStart, "LTSearchStart", "i d d d i i i i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(LaserTrackingSearchStop, "LTSearchStop", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_ROW(GetRobotRealtimeStateSamplePeriod, "GetRobotRealtimeStateSamplePeriod", "", 1, "i", kColon, false,
                  false, kNone)
XMLRPC_LUA_ROW(RbLogDownloadPrepare, "RbLogDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(AllDataSourceDownloadPrepare, "AllDataSourceDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(DataPackageDownloadPrepare, "DataPackageDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(GetRobotSN, "GetRobotSN", "", 1, "s", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ShutDownRobotOS, "ShutDownRobotOS", "", 1, "", kColon, false, false, kNone)
