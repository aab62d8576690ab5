// IO methods: digital and analog outputs and inputs of the control box and
// the tool-end board, the waits on inputs and time, and the output reset
// on a program stop. Each runs its Lua built-in.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

// Rows: method (also the Lua name), parameters, values answered, timed and
// logging its decoding faults.
#define ROW(name, params, results, timed) \
    const XmlrpcLuaRow k##name = {#name, #name, params, 1, results, XMLRPC_ERR_LAST_COLON, timed, timed, 0, XMLRPC_SPECIAL_NONE};

ROW(SetDO, "i i i i", "", true)
ROW(SetToolDO, "i i i i", "", true)
ROW(GetDI, "i i", "i", false)
ROW(GetToolDI, "i i", "i", false)
ROW(SetAO, "i d i", "", true)
ROW(SetToolAO, "i d i", "", true)
ROW(GetAI, "i i", "w", false)
ROW(GetToolAI, "i i", "w", false)
ROW(WaitDI, "i i i i", "", false)
ROW(WaitToolDI, "i i i i", "", false)
ROW(WaitMultiDI, "i i i i i", "", false)
ROW(WaitAI, "i i d i i", "", false)
ROW(WaitToolAI, "i i d i i", "", false)
ROW(WaitMs, "i", "", false)
ROW(SetOutputResetCtlBoxDO, "i", "", false)
ROW(SetOutputResetCtlBoxAO, "i", "", false)
ROW(SetOutputResetAxleDO, "i", "", false)
ROW(SetOutputResetAxleAO, "i", "", false)
ROW(SetOutputResetExtDO, "i", "", false)
ROW(SetOutputResetExtAO, "i", "", false)
ROW(SetOutputResetSmartToolDO, "i", "", false)
#undef ROW

}  // namespace

XMLRPC_LUA_HANDLER(SetDO)
XMLRPC_LUA_HANDLER(SetToolDO)
XMLRPC_LUA_HANDLER(GetDI)
XMLRPC_LUA_HANDLER(GetToolDI)
XMLRPC_LUA_HANDLER(SetAO)
XMLRPC_LUA_HANDLER(SetToolAO)
XMLRPC_LUA_HANDLER(GetAI)
XMLRPC_LUA_HANDLER(GetToolAI)
XMLRPC_LUA_HANDLER(WaitDI)
XMLRPC_LUA_HANDLER(WaitToolDI)
XMLRPC_LUA_HANDLER(WaitMultiDI)
XMLRPC_LUA_HANDLER(WaitAI)
XMLRPC_LUA_HANDLER(WaitToolAI)
XMLRPC_LUA_HANDLER(WaitMs)
XMLRPC_LUA_HANDLER(SetOutputResetCtlBoxDO)
XMLRPC_LUA_HANDLER(SetOutputResetCtlBoxAO)
XMLRPC_LUA_HANDLER(SetOutputResetAxleDO)
XMLRPC_LUA_HANDLER(SetOutputResetAxleAO)
XMLRPC_LUA_HANDLER(SetOutputResetExtDO)
XMLRPC_LUA_HANDLER(SetOutputResetExtAO)
XMLRPC_LUA_HANDLER(SetOutputResetSmartToolDO)
