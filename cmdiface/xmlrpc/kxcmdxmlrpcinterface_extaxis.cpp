// External axis and auxiliary servo methods. Their getters read a value
// that is not a number as 0 without the console line.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

XMLRPC_LUA_METHOD(ExtAxisParamConfig, "i i i d d d d d i d i i i", 1, "")
// Company and model as ints, the encoder type as a whole-numbered double.
XMLRPC_LUA_METHOD(GetExAxisDriverConfig, "i", 3, "i2~ w~")
XMLRPC_LUA_METHOD(SetRobotPosToAxis, "i", 1, "")
XMLRPC_LUA_METHOD(SetAxisDHParaConfig, "i d d d d d d d d", 1, "")
XMLRPC_LUA_METHOD(ExtAxisSetRefPoint, "i", 1, "")
XMLRPC_LUA_METHOD(ExtAxisComputeECoordSys, "", 6, "d6~")
XMLRPC_LUA_METHOD(SetRefPointInExAxisEnd, "d d d d d d", 1, "")
XMLRPC_LUA_METHOD(PositionorSetRefPoint, "i", 1, "")
XMLRPC_LUA_METHOD(PositionorComputeECoordSys, "", 6, "d6~")
XMLRPC_LUA_METHOD(ExtAxisActiveECoordSys, "i i d d d d d d i", 1, "")
XMLRPC_LUA_METHOD(ExtAxisServoOn, "i i", 1, "")
XMLRPC_LUA_METHOD(ExtAxisSetHoming, "i i d d", 1, "")
XMLRPC_LUA_METHOD(ExtAxisStartJog, "i i i d d d", 1, "")
XMLRPC_LUA_METHOD(ExtAxisMoveJ, "i d d d d d", 1, "")
// Position and speed, then the error code and nine state flags.
XMLRPC_LUA_METHOD(ExtAxisGetStatus, "i", 12, "d2~ i10~")

XMLRPC_LUA_METHOD(AuxServoSetParam, "i i i i i d", 1, "")

namespace {
const XmlrpcLuaRow kAuxServoGetParam = {"AuxServoGetParam", "AuxServoGetParamWithId", "i", 5, "i4~ d~",
                                        XMLRPC_ERR_LAST_COLON, false, false, 0, XMLRPC_SPECIAL_NONE};
}  // namespace

XMLRPC_LUA_HANDLER(AuxServoGetParam)
XMLRPC_LUA_METHOD(AuxServoEnable, "i i", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetControlMode, "i i", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetTargetPos, "i d d d", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetTargetSpeed, "i d d", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetTargetTorque, "i d", 1, "")
XMLRPC_LUA_METHOD(AuxServoHoming, "i i d d d", 1, "")
XMLRPC_LUA_METHOD(AuxServoClearError, "i", 1, "")
// Error code and state, then position, speed and torque.
XMLRPC_LUA_METHOD(AuxServoGetStatus, "i", 5, "i2~ d3~")
XMLRPC_LUA_METHOD(AuxServoSetStatusID, "i", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetAcc, "d d", 1, "")
XMLRPC_LUA_METHOD(AuxServoSetEmergencyStopAcc, "d d", 1, "")
XMLRPC_LUA_METHOD(AuxServoGetAcc, "", 2, "d2~")
XMLRPC_LUA_METHOD(AuxServoGetEmergencyStopAcc, "", 2, "d2~")
