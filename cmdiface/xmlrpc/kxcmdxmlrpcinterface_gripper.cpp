// Gripper methods: activation, gripping moves, the gripper's bus identity,
// its state queries and the approach and retreat poses around a pick.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

// Rows: method, Lua name, parameters, results asked, values answered, error
// rule, timed, decoding log, code for an error without one, special steps.
const XmlrpcLuaRow kActGripper = {"ActGripper", "ActGripper", "i i", 1, "",
                                  XMLRPC_ERR_LAST_COLON, true, true, 0, XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kMoveGripper = {"MoveGripper", "MoveGripper", "i i i i i i i d i i", 1, "",
                                   XMLRPC_ERR_LAST_COLON, true, false, 0, XMLRPC_SPECIAL_NONE};

// The state queries report a gripper fault in their flag; only a failed
// call answers -1.
#define STATE_QUERY(name) \
    const XmlrpcLuaRow k##name = {#name, #name, "", 2, "i2", XMLRPC_ERR_FIXED_LOGGED, false, false, 0, XMLRPC_SPECIAL_NONE};
STATE_QUERY(GetGripperMotionDone)
STATE_QUERY(GetGripperCurPosition)
STATE_QUERY(GetGripperCurSpeed)
STATE_QUERY(GetGripperCurCurrent)
STATE_QUERY(GetGripperTemp)
STATE_QUERY(GetGripperVoltage)
#undef STATE_QUERY

}  // namespace

XMLRPC_LUA_HANDLER(ActGripper)
XMLRPC_LUA_HANDLER(MoveGripper)
XMLRPC_LUA_METHOD(SetGripperConfig, "i i i i", 1, "")
XMLRPC_LUA_METHOD(GetGripperConfig, "", 4, "i4")
XMLRPC_LUA_HANDLER(GetGripperMotionDone)
XMLRPC_LUA_HANDLER(GetGripperCurPosition)
XMLRPC_LUA_HANDLER(GetGripperCurSpeed)
XMLRPC_LUA_HANDLER(GetGripperCurCurrent)
XMLRPC_LUA_HANDLER(GetGripperTemp)
XMLRPC_LUA_HANDLER(GetGripperVoltage)
// The pick pose goes to Lua as six separate numbers.
XMLRPC_LUA_METHOD(ComputePrePick, "e6 d d", 6, "d6")
XMLRPC_LUA_METHOD(ComputePostPick, "e6 d d", 6, "d6")
