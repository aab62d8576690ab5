// Force/torque sensor, force-controlled motion, force drag and sensor
// payload methods.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

XMLRPC_LUA_METHOD(FT_Activate, "i", 1, "")
XMLRPC_LUA_METHOD(FT_SetRCS, "i t6", 1, "")
XMLRPC_LUA_METHOD(FT_SetConfig, "i i i i", 1, "")
XMLRPC_LUA_METHOD(FT_GetConfig, "", 4, "i4")
XMLRPC_LUA_METHOD(FT_SetZero, "i", 1, "")
XMLRPC_LUA_METHOD(FT_PdIdenRecord, "i", 1, "")
XMLRPC_LUA_METHOD(FT_PdIdenCompute, "", 1, "d")
XMLRPC_LUA_METHOD(FT_PdCogIdenRecord, "i i", 1, "")
XMLRPC_LUA_METHOD(FT_PdCogIdenCompute, "", 3, "d3")
XMLRPC_LUA_METHOD(FT_GetForceTorqueRCS, "i", 6, "d6")
// Its Lua function takes no argument: the int is decoded and dropped.
XMLRPC_LUA_METHOD(FT_GetForceTorqueOrigin, "x", 6, "d6")
// The arrays go to Lua as separate numbers, the selection flags as ints.
XMLRPC_LUA_METHOD(FT_Guard, "i i e6# e6 e6 e6", 1, "")
XMLRPC_LUA_METHOD(FT_Control, "i i e6# e6 e6 i i d d i i i", 1, "")
XMLRPC_LUA_METHOD(FT_SpiralSearch, "i d d d d", 1, "")
XMLRPC_LUA_METHOD(FT_RotInsertion, "i d d d i d i", 1, "")
XMLRPC_LUA_METHOD(FT_LinInsertion, "i d d d d i", 1, "")
XMLRPC_LUA_METHOD(FT_FindSurface, "i i i d d d d", 1, "")
XMLRPC_LUA_METHOD(FT_CalCenterStart, "", 1, "")
// A number in place of the table (a jog cycle is active) answers -1 and zeros.
XMLRPC_LUA_METHOD(FT_CalCenterEnd, "", 1, "T6")
XMLRPC_LUA_METHOD(FT_ComplianceStart, "d d", 1, "")
XMLRPC_LUA_METHOD(FT_ComplianceStop, "", 1, "")

XMLRPC_LUA_METHOD(EndForceDragControl, "i i i i e6 e6 e6 e6 d d", 1, "")
XMLRPC_LUA_METHOD(SetForceSensorDragAutoFlag, "i", 1, "")
XMLRPC_LUA_METHOD(ForceAndJointImpedanceStartStop, "i i t6 t6 t6 d d", 1, "")
XMLRPC_LUA_METHOD(GetForceAndTorqueDragState, "", 2, "i2")
XMLRPC_LUA_METHOD(SetForceSensorPayload, "d", 1, "")
XMLRPC_LUA_METHOD(SetForceSensorPayloadCog, "d d d", 1, "")
XMLRPC_LUA_METHOD(GetForceSensorPayload, "", 1, "d")
XMLRPC_LUA_METHOD(GetForceSensorPayloadCog, "", 3, "d3")
XMLRPC_LUA_METHOD(ForceSensorSetSaveDataFlag, "i", 1, "")

namespace {
const XmlrpcLuaRow kForceSensorComputeLoad = {"ForceSensorComputeLoad", "ForceSensorComputeLoad", "", 4, "d4",
                                              XMLRPC_ERR_LAST_COLON, false, false, 0, XMLRPC_SPECIAL_WEIGHT};
}  // namespace

XMLRPC_LUA_HANDLER(ForceSensorComputeLoad)
