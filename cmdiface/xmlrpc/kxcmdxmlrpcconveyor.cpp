// Payload identification, conveyor tracking, the DH compensation values and
// the point-table switch: each method runs one Lua built-in.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcErrorRule kLogged = XMLRPC_ERR_FIXED_LOGGED;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
}  // namespace

// Columns: method, Lua function, parameters, results asked, values answered,
// error rule, timed, decoding log, special steps.
XMLRPC_LUA_ROW(LoadIdentifyDynFilterInit, "LoadIdentifyDynFilterInit", "", 0, "", kLogged, false, false, kNone)
XMLRPC_LUA_ROW(LoadIdentifyDynVarInit, "LoadIdentifyDynVarInit", "", 0, "", kLogged, false, false, kNone)
XMLRPC_LUA_ROW(LoadIdentifyMain, "LoadIdentifyMain", "t6 t6 d", 0, "", kLogged, false, false, kNone)
XMLRPC_LUA_ROW(LoadIdentifyGetResult, "LoadIdentifyGetResult", "t12", 4, "d4", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorStartEnd, "ConveyorStartEnd", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorPointIORecord, "ConveyorPointIORecord", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorPointARecord, "ConveyorPointARecord", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorRefPointRecord, "ConveyorRefPointRecord", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorPointBRecord, "ConveyorPointBRecord", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorIODetect, "ConveyorIODetect", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorGetTrackData, "ConveyorGetTrackData", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorTrackStart, "ConveyorTrackStart", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorTrackEnd, "ConveyorTrackEnd", "", 1, "", kColon, false, false, kNone)
// The six parameter slots, then follow type, start and end distance: nine numbers.
XMLRPC_LUA_ROW(ConveyorSetParam, "ConveyorSetParam", "e6 i i i", 1, "", kColon, false, false, kNone)
// Holds its call until the trigger, which another connection's call may send.
XMLRPC_LUA_ROW(ConveyorComDetect, "ConveyorComDetect", "i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorComDetectTrigger, "ConveyorComDetectTrigger", "", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(ConveyorCatchPointComp, "ConveyorCatchPointComp", "e3", 1, "", kColon, false, false, kNone)
// The point-name form of MoveL: the conveyor's catch and raise points.
XMLRPC_LUA_ROW(ConveyorTrackMoveL, "MoveL", "s i i d d d d i i", 1, "", kColon, false, false, kNone)
XMLRPC_LUA_ROW(GetDHCompensation, "GetDHCompensation", "", 6, "d6", kColon, false, false, kNone)
XMLRPC_LUA_ROW(PointTableSwitch, "PointTableSwitch", "s", 1, "", kColon, true, true, kNone)
