// External-device protocol, Modbus registers through the device link, the
// UDP external device and its auxiliary IO.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
// The IP address text fits a 30-byte field.
const XmlrpcLuaRow kExtDevGetUDPComParam = {"ExtDevGetUDPComParam", "ExtDevGetUDPComParam", "", 10, "S30 i9",
                                            XMLRPC_ERR_FIXED_LOGGED, false, false, 0, XMLRPC_SPECIAL_NONE};
}  // namespace

XMLRPC_LUA_METHOD(SetExDevProtocol, "i", 1, "")
XMLRPC_LUA_METHOD(GetExDevProtocol, "", 1, "i")
XMLRPC_LUA_METHOD(ModbusRegRead, "i i i i", 1, "")
XMLRPC_LUA_METHOD(ModbusRegGetData, "i", 1, "V256")
// The values go as one table of as many entries as sent, at most 192.
XMLRPC_LUA_METHOD(ModbusRegWrite, "i i i v192 i", 1, "")
XMLRPC_LUA_METHOD(ExtDevSetUDPComParam, "s i i i i i i i i i", 1, "")
XMLRPC_LUA_HANDLER(ExtDevGetUDPComParam)
// The driver and link status numbers are dropped: these answer the code.
XMLRPC_LUA_METHOD(ExtDevLoadUDPDriver, "", 1, "")
XMLRPC_LUA_METHOD(ExtDevUnloadUDPDriver, "", 1, "")
XMLRPC_LUA_METHOD(ExtDevUDPClientComReset, "", 1, "")
XMLRPC_LUA_METHOD(ExtDevUDPClientComClose, "", 1, "")
XMLRPC_LUA_METHOD(SetAuxDO, "i i i i", 1, "")
XMLRPC_LUA_METHOD(SetAuxAO, "i d i", 1, "")
XMLRPC_LUA_METHOD(SetAuxDIFilterTime, "i", 1, "")
XMLRPC_LUA_METHOD(SetAuxAIFilterTime, "i i", 1, "")
XMLRPC_LUA_METHOD(WaitAuxDI, "i i i i", 1, "")
XMLRPC_LUA_METHOD(WaitAuxAI, "i i i i i", 1, "")
XMLRPC_LUA_METHOD(GetAuxDI, "i i", 1, "i")
// The percentage of full scale, cut to a whole number.
XMLRPC_LUA_METHOD(GetAuxAI, "i i", 1, "i")
