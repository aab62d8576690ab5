// System and basic methods: versions, network address, SSH key and copy,
// software upgrade, file digest and drag teaching. Each runs its Lua built-in.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcErrorRule kFixed = XMLRPC_ERR_FIXED_LOGGED;
constexpr XmlrpcErrorRule kText = XMLRPC_ERR_FIXED_TEXT;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;

// Rows: method (also the Lua name), parameters, results asked, values
// answered (SK: a text cut to a slot of K), error rule, timed and logging
// its decoding faults.
#define ROW(name, params, n, results, rule, timed) \
    const XmlrpcLuaRow k##name = {#name, #name, params, n, results, rule, timed, timed, 0, kNone};

#define EIGHT_TEXTS "S128 S128 S128 S128 S128 S128 S128 S128"
ROW(GetSDKVersion, "", 1, "S128", kText, false)
ROW(GetSoftwareVersion, "", 3, "S64 S64 S64", kColon, false)
ROW(GetSlaveHardVersion, "", 8, EIGHT_TEXTS, kColon, false)
ROW(GetSlaveFirmVersion, "", 8, EIGHT_TEXTS, kColon, false)
ROW(GetControllerIP, "", 1, "S128", kText, false)
ROW(GetSSHKeygen, "", 1, "S1024", kText, false)
ROW(SetSSHScpCmd, "i s s s s", 1, "", kColon, false)
ROW(SoftwareUpgrade, "", 1, "", kColon, false)
ROW(ComputeFileMD5, "s", 1, "S256", kColon, false)
ROW(DragTeachSwitch, "i", 1, "", kFixed, true)
ROW(IsInDragTeach, "", 1, "i", kFixed, false)
#undef EIGHT_TEXTS
#undef ROW

}  // namespace

XMLRPC_LUA_HANDLER(GetSDKVersion)
XMLRPC_LUA_HANDLER(GetSoftwareVersion)
XMLRPC_LUA_HANDLER(GetSlaveHardVersion)
XMLRPC_LUA_HANDLER(GetSlaveFirmVersion)
XMLRPC_LUA_HANDLER(GetControllerIP)
XMLRPC_LUA_HANDLER(GetSSHKeygen)
XMLRPC_LUA_HANDLER(SetSSHScpCmd)
XMLRPC_LUA_HANDLER(SoftwareUpgrade)
XMLRPC_LUA_HANDLER(ComputeFileMD5)
XMLRPC_LUA_HANDLER(DragTeachSwitch)
XMLRPC_LUA_HANDLER(IsInDragTeach)
