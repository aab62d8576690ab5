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
XMLRPC_LUA_METHOD(TractorEnable, "TractorEnable", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(TractorHoming, "TractorHoming", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(TractorMoveL, "TractorMoveL", "d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(TractorMoveC, "TractorMoveC", "d d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(LaserSensorRecord, "LaserSensorRecord", "i i i i d d d", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(LaserTrackingLaserOn, "LTLaserOn", "i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(LaserTrackingLaserOff, "LTLaserOff", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(LaserTrackingTrackOn, "LTTrackOn", "i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(LaserTrackingTrackOff, "LTTrackOff", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(LaserTrackingSearchStart, "LTSearchStart", "i d d d i i i i", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(LaserTrackingSearchStop, "LTSearchStop", "", 1, "", kColon, false, false, kOwnName)
XMLRPC_LUA_METHOD(GetRobotRealtimeStateSamplePeriod, "GetRobotRealtimeStateSamplePeriod", "", 1, "i", kColon, false,
                  false, kNone)
XMLRPC_LUA_METHOD(RbLogDownloadPrepare, "RbLogDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(AllDataSourceDownloadPrepare, "AllDataSourceDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(DataPackageDownloadPrepare, "DataPackageDownloadPrepare", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(GetRobotSN, "GetRobotSN", "", 1, "s", kColon, false, false, kNone)
XMLRPC_LUA_METHOD(ShutDownRobotOS, "ShutDownRobotOS", "", 1, "", kColon, false, false, kNone)
