// Tool-end sensor, tool-end board (communication, its Lua program, the
// devices and gripper functions it serves) and controller open-Lua slots.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
// The client sends 16 flags; flags 17 to 32 go to Lua as stored, so the
// call changes exactly the flags it carries.
const XmlrpcLuaRow kSetAxleLuaGripperFunc = {"SetAxleLuaGripperFunc", "SetAxleLuaGripperFunc", "i t16#", 1, "",
                                             XMLRPC_ERR_LAST_COLON, false, false, 0, XMLRPC_SPECIAL_GRIPPERFUNC};
}  // namespace

XMLRPC_LUA_METHOD(AxleSensorConfig, "i i i i", 1, "")
XMLRPC_LUA_METHOD(AxleSensorConfigGet, "", 2, "i2")
XMLRPC_LUA_METHOD(AxleSensorActivate, "i", 1, "")
XMLRPC_LUA_METHOD(AxleSensorRegWrite, "i i i i i i i", 1, "")
XMLRPC_LUA_METHOD(GetAxleCommunicationParam, "", 7, "i7~")
XMLRPC_LUA_METHOD(SetAxleCommunicationParam, "i i i i i i i", 1, "")
XMLRPC_LUA_METHOD(SetAxleFileType, "i", 1, "")
XMLRPC_LUA_METHOD(SetAxleLuaEnable, "i", 1, "")
XMLRPC_LUA_METHOD(SetRecoverAxleLuaErr, "i", 1, "")
XMLRPC_LUA_METHOD(GetAxleLuaEnableStatus, "", 1, "i~")
// Three ints handed over as one table {force sensor, gripper, IO}.
XMLRPC_LUA_METHOD(SetAxleLuaEnableDeviceType, "g3", 1, "")
XMLRPC_LUA_METHOD(GetAxleLuaEnableDeviceType, "", 3, "i3~")
XMLRPC_LUA_METHOD(GetAxleLuaEnableDevice, "", 1, "S128")
XMLRPC_LUA_HANDLER(SetAxleLuaGripperFunc)
// The first 16 flags of the gripper's table as one "%d,%d,..." text.
XMLRPC_LUA_METHOD(GetAxleLuaGripperFunc, "i", 1, "F16")
XMLRPC_LUA_METHOD(SetCtrlOpenLUAName, "i s", 1, "")
XMLRPC_LUA_METHOD(GetCtrlOpenLUAName, "", 1, "s")
XMLRPC_LUA_METHOD(LoadCtrlOpenLUA, "i", 1, "")
XMLRPC_LUA_METHOD(UnloadCtrlOpenLUA, "i", 1, "")
XMLRPC_LUA_METHOD(SetCtrlOpenLUAErrCode, "i i", 1, "")
