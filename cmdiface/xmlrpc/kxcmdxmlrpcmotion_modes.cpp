// Motion-mode methods: analog outputs that follow the TCP speed, joint
// over-speed protection, angular-speed control and singularity avoidance.
// Their Lua functions wait for the motion to be idle first.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
const XmlrpcLuaRow kJointOverSpeedProtectStart = {"JointOverSpeedProtectStart", "JointOverSpeedProtectStart",
                                                  "i i", 1, "", XMLRPC_ERR_LAST_COLON, true, false, 0,
                                                  XMLRPC_SPECIAL_NONE};
const XmlrpcLuaRow kJointOverSpeedProtectEnd = {"JointOverSpeedProtectEnd", "JointOverSpeedProtectEnd", "", 1, "",
                                                XMLRPC_ERR_LAST_COLON, true, false, 0, XMLRPC_SPECIAL_NONE};
}  // namespace

XMLRPC_LUA_METHOD(MoveAOStart, "i i i i", 1, "")
XMLRPC_LUA_METHOD(MoveAOStop, "", 1, "")
XMLRPC_LUA_METHOD(MoveToolAOStart, "i i i i", 1, "")
XMLRPC_LUA_METHOD(MoveToolAOStop, "", 1, "")
XMLRPC_LUA_HANDLER(JointOverSpeedProtectStart)
XMLRPC_LUA_HANDLER(JointOverSpeedProtectEnd)
XMLRPC_LUA_METHOD(AngularSpeedStart, "i", 1, "")
XMLRPC_LUA_METHOD(AngularSpeedEnd, "", 1, "")
XMLRPC_LUA_METHOD(SingularAvoidStart, "i d d d", 1, "")
XMLRPC_LUA_METHOD(SingularAvoidEnd, "", 1, "")
