// Robot state query methods: each runs the Lua getter of the same name.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {

constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcErrorRule kFixed = XMLRPC_ERR_FIXED_LOGGED;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
// The code of a point not found, also when the point database cannot be
// opened (its error text carries no code).
constexpr int kPointNotFound = 143;

// Rows: method, Lua name, parameters, results asked, values answered, error
// rule, timed, decoding log, code for an error without one, special steps.
#define GETTER(name, params, n, results, rule) \
    const XmlrpcLuaRow k##name = {#name, #name, params, n, results, rule, false, false, 0, kNone};

GETTER(GetRobotInstallAngle, "", 2, "d2", kFixed)
GETTER(GetSysVarValue, "i", 1, "d", kColon)
GETTER(GetActualJointPosDegree, "i", 6, "d6", kColon)
GETTER(GetActualJointPosRadian, "i", 6, "d6", kColon)
GETTER(GetActualJointSpeedsDegree, "i", 6, "d6", kColon)
GETTER(GetActualJointSpeedsRadian, "i", 6, "d6", kColon)
GETTER(GetTargetTCPCompositeSpeed, "", 2, "d2", kColon)
GETTER(GetActualTCPCompositeSpeed, "", 2, "d2", kColon)
GETTER(GetTargetTCPSpeed, "", 6, "d6", kColon)
GETTER(GetActualTCPSpeed, "", 6, "d6", kColon)
GETTER(GetActualTCPPose, "i", 6, "d6", kColon)
GETTER(GetActualTCPNum, "i", 1, "i", kColon)
GETTER(GetActualWObjNum, "i", 1, "i", kColon)
GETTER(GetActualToolFlangePose, "i", 6, "d6", kColon)
GETTER(GetInverseKin, "i e6 i", 6, "d6", kColon)
GETTER(GetInverseKinRef, "i t6 t6", 1, "T6", kColon)
GETTER(GetInverseKinHasSolution, "i t6 t6", 1, "b", kColon)
GETTER(GetForwardKin, "e6", 6, "d6", kColon)
GETTER(GetJointTorques, "i", 6, "d6", kColon)
GETTER(GetTargetPayload, "i", 1, "d", kColon)
GETTER(GetTargetPayloadCog, "i", 3, "d3", kColon)
GETTER(GetTargetTCPPose, "i", 6, "d6", kColon)
GETTER(GetTCPOffset, "i", 6, "d6", kColon)
GETTER(GetWObjOffset, "i", 6, "d6", kColon)
GETTER(GetJointSoftLimitDeg, "i", 12, "d12", kColon)
GETTER(GetSystemClock, "", 1, "d", kColon)
GETTER(GetRobotCurJointsConfig, "", 1, "i", kColon)
GETTER(GetDefaultTransVel, "", 1, "w", kFixed)
GETTER(GetRobotMotionDone, "", 1, "i", kFixed)
GETTER(GetRobotErrorCode, "", 2, "i2", kFixed)
GETTER(GetMotionQueueLength, "", 1, "i", kFixed)
#undef GETTER

const XmlrpcLuaRow kGetRobotTeachingPoint = {"GetRobotTeachingPoint", "GetRobotTeachingPoint", "s", 1, "P20",
                                             kColon, false, false, kPointNotFound, kNone};

}  // namespace

XMLRPC_LUA_HANDLER(GetRobotInstallAngle)
XMLRPC_LUA_HANDLER(GetSysVarValue)
XMLRPC_LUA_HANDLER(GetActualJointPosDegree)
XMLRPC_LUA_HANDLER(GetActualJointPosRadian)
XMLRPC_LUA_HANDLER(GetActualJointSpeedsDegree)
XMLRPC_LUA_HANDLER(GetActualJointSpeedsRadian)
XMLRPC_LUA_HANDLER(GetTargetTCPCompositeSpeed)
XMLRPC_LUA_HANDLER(GetActualTCPCompositeSpeed)
XMLRPC_LUA_HANDLER(GetTargetTCPSpeed)
XMLRPC_LUA_HANDLER(GetActualTCPSpeed)
XMLRPC_LUA_HANDLER(GetActualTCPPose)
XMLRPC_LUA_HANDLER(GetActualTCPNum)
XMLRPC_LUA_HANDLER(GetActualWObjNum)
XMLRPC_LUA_HANDLER(GetActualToolFlangePose)
XMLRPC_LUA_HANDLER(GetInverseKin)
XMLRPC_LUA_HANDLER(GetInverseKinRef)
XMLRPC_LUA_HANDLER(GetInverseKinHasSolution)
XMLRPC_LUA_HANDLER(GetForwardKin)
XMLRPC_LUA_HANDLER(GetJointTorques)
XMLRPC_LUA_HANDLER(GetTargetPayload)
XMLRPC_LUA_HANDLER(GetTargetPayloadCog)
XMLRPC_LUA_HANDLER(GetTargetTCPPose)
XMLRPC_LUA_HANDLER(GetTCPOffset)
XMLRPC_LUA_HANDLER(GetWObjOffset)
XMLRPC_LUA_HANDLER(GetJointSoftLimitDeg)
XMLRPC_LUA_HANDLER(GetSystemClock)
XMLRPC_LUA_HANDLER(GetRobotCurJointsConfig)
XMLRPC_LUA_HANDLER(GetDefaultTransVel)
XMLRPC_LUA_HANDLER(GetRobotMotionDone)
XMLRPC_LUA_HANDLER(GetRobotErrorCode)
XMLRPC_LUA_HANDLER(GetRobotTeachingPoint)
XMLRPC_LUA_HANDLER(GetMotionQueueLength)
