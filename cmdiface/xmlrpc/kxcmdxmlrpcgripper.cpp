// Gripper methods that run their Lua built-in.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

// Rows: method, Lua name, parameters, results asked, values answered, error
// rule, timed, decoding log, code for an error without one, special steps.
const XmlrpcLuaRow kGetGripperConfig = {"GetGripperConfig", "GetGripperConfig", "", 4, "iiii",
                                        XMLRPC_ERR_LAST_COLON, false, false, 0, XMLRPC_SPECIAL_NONE};

}  // namespace

XMLRPC_LUA_HANDLER(GetGripperConfig)
