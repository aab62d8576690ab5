// The device method groups (grippers, force sensor and force control,
// external devices and auxiliary IO, external axes, auxiliary servos and
// motion modes, force drag, tool-end board and open-Lua slots) through
// their real rows, with a recording stub in place of each built-in.

#include <string.h>

#include <algorithm>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluadevice.h"
#include "xmlrpc_fixture.h"

namespace {

// Calls the XML-RPC handlers directly, with a recording Lua stub in place of the built-in, and
// compares the arguments pushed and the reply as text. The method table ties a name to its
// handler, its Lua function and a parameter layout; Run looks up the row, installs the stub,
// clears the shared record, builds the parameters and makes the call. Small factories decide what
// the stub does: return numbers, return a table or raise a Lua error. Because the record is
// cleared on each Run, a test must read it before the next one. The gripper flag test also puts
// real functions back to check what is stored.
int Raise(lua_State *L, const char *text) { return luaL_error(L, "%s", text); }

// Pushes n results: 1.75, 2.75, ... so that an int place shows the cut.
std::function<int(lua_State *)> Results(int n)
{
    // The count is captured by value because the returned function runs after Results has ended.
    // With n = 4 the stub returns 1.75 to 4.75, and GetGripperConfig must answer 1,2,3,4; rounding
    // instead of cutting would give 2,3,4,5.
    return [n](lua_State *L) {
        for (int k = 1; k <= n; ++k) lua_pushnumber(L, k + 0.75);
        return n;
    };
}

// Makes a stub action that returns one Lua table holding the values at indices 1 to n, for the
// getters that read a table instead of separate results.
std::function<int(lua_State *)> TableOf(std::vector<double> values)
{
    // The vector is copied into the closure, so a temporary list passed by the caller may be gone
    // when the stub runs.
    return [values](lua_State *L) {
        lua_createtable(L, (int)values.size(), 0);
        for (size_t k = 0; k < values.size(); ++k) {
            lua_pushnumber(L, values[k]);
            // The value just pushed is on top, so the table sits at -2; lua_rawseti pops the value
            // and leaves the table on top for the next round. The index is k + 1 because Lua
            // sequences start at 1.
            lua_rawseti(L, -2, (int)k + 1);
        }
        // One result whatever the size: an empty vector still returns a table, which is how
        // ModbusRegGetData is shown to answer "[0]" for no registers.
        return 1;
    };
}

// The handler of every method of these groups and the Lua function it runs.
struct Method {
    // Key for Find, and the name that failure traces show.
    const char *name;
    // Name under which the stub is installed. It equals the method name except for
    // AuxServoGetParam, which runs AuxServoGetParamWithId.
    const char *lua;
    xmlrpc_method2 handler;
    const char *layout;  // parameters sent, see Build
};

// Stringizes the name twice and pastes it onto the xmlrpc_ prefix, so one token gives the method,
// the Lua function and the handler. A row whose Lua name differs must be written out in full, as
// AuxServoGetParam is.
#define M(name, layout) {#name, #name, xmlrpc_##name, layout}
// FailedCallsAnswerTheCodeAndZeros walks this whole table, so a new row is held to the error rule
// without further work. Its arguments and its successful reply are checked only once it also gets
// a case in one of the tests below. Each layout must decode without a fault, since it is what Run
// sends when a test gives none.
const Method kMethods[] = {
    M(ActGripper, "i i"), M(MoveGripper, "i i i i i i i d i i"), M(SetGripperConfig, "i i i i"),
    M(GetGripperConfig, ""), M(GetGripperMotionDone, ""), M(GetGripperCurPosition, ""),
    M(GetGripperCurSpeed, ""), M(GetGripperCurCurrent, ""), M(GetGripperTemp, ""), M(GetGripperVoltage, ""),
    M(ComputePrePick, "d6 d d"), M(ComputePostPick, "d6 d d"),
    M(FT_Activate, "i"), M(FT_SetRCS, "i d6"), M(FT_SetConfig, "i i i i"), M(FT_GetConfig, ""),
    M(FT_SetZero, "i"), M(FT_PdIdenRecord, "i"), M(FT_PdIdenCompute, ""), M(FT_PdCogIdenRecord, "i i"),
    M(FT_PdCogIdenCompute, ""), M(FT_GetForceTorqueRCS, "i"), M(FT_GetForceTorqueOrigin, "i"),
    M(FT_Guard, "i i i6 d6 d6 d6"), M(FT_Control, "i i i6 d6 d6 i i d d i i i"), M(FT_SpiralSearch, "i d d d d"),
    M(FT_RotInsertion, "i d d d i d i"), M(FT_LinInsertion, "i d d d d i"), M(FT_FindSurface, "i i i d d d d"),
    M(FT_CalCenterStart, ""), M(FT_CalCenterEnd, ""), M(FT_ComplianceStart, "d d"), M(FT_ComplianceStop, ""),
    M(SetExDevProtocol, "i"), M(GetExDevProtocol, ""), M(ModbusRegRead, "i i i i"), M(ModbusRegGetData, "i"),
    M(ModbusRegWrite, "i i i d3 i"), M(ExtDevSetUDPComParam, "s i i i i i i i i i"), M(ExtDevGetUDPComParam, ""),
    M(ExtDevLoadUDPDriver, ""), M(ExtDevUnloadUDPDriver, ""), M(ExtDevUDPClientComReset, ""),
    M(ExtDevUDPClientComClose, ""), M(SetAuxDO, "i i i i"), M(SetAuxAO, "i d i"), M(SetAuxDIFilterTime, "i"),
    M(SetAuxAIFilterTime, "i i"), M(WaitAuxDI, "i i i i"), M(WaitAuxAI, "i i i i i"), M(GetAuxDI, "i i"),
    M(GetAuxAI, "i i"),
    M(ExtAxisParamConfig, "i i i d d d d d i d i i i"), M(GetExAxisDriverConfig, "i"), M(SetRobotPosToAxis, "i"),
    M(SetAxisDHParaConfig, "i d d d d d d d d"), M(ExtAxisSetRefPoint, "i"), M(ExtAxisComputeECoordSys, ""),
    M(SetRefPointInExAxisEnd, "d d d d d d"), M(PositionorSetRefPoint, "i"), M(PositionorComputeECoordSys, ""),
    M(ExtAxisActiveECoordSys, "i i d d d d d d i"), M(ExtAxisServoOn, "i i"), M(ExtAxisSetHoming, "i i d d"),
    M(ExtAxisStartJog, "i i i d d d"), M(ExtAxisMoveJ, "i d d d d d"), M(ExtAxisGetStatus, "i"),
    M(AuxServoSetParam, "i i i i i d"),
    {"AuxServoGetParam", "AuxServoGetParamWithId", xmlrpc_AuxServoGetParam, "i"},
    M(AuxServoEnable, "i i"), M(AuxServoSetControlMode, "i i"), M(AuxServoSetTargetPos, "i d d d"),
    M(AuxServoSetTargetSpeed, "i d d"), M(AuxServoSetTargetTorque, "i d"), M(AuxServoHoming, "i i d d d"),
    M(AuxServoClearError, "i"), M(AuxServoGetStatus, "i"), M(AuxServoSetStatusID, "i"), M(AuxServoSetAcc, "d d"),
    M(AuxServoSetEmergencyStopAcc, "d d"), M(AuxServoGetAcc, ""), M(AuxServoGetEmergencyStopAcc, ""),
    M(MoveAOStart, "i i i i"), M(MoveAOStop, ""), M(MoveToolAOStart, "i i i i"), M(MoveToolAOStop, ""),
    M(JointOverSpeedProtectStart, "i i"), M(JointOverSpeedProtectEnd, ""), M(AngularSpeedStart, "i"),
    M(AngularSpeedEnd, ""), M(SingularAvoidStart, "i d d d"), M(SingularAvoidEnd, ""),
    M(EndForceDragControl, "i i i i d6 d6 d6 d6 d d"), M(SetForceSensorDragAutoFlag, "i"),
    M(ForceAndJointImpedanceStartStop, "i i d6 d6 d6 d d"), M(GetForceAndTorqueDragState, ""),
    M(SetForceSensorPayload, "d"), M(SetForceSensorPayloadCog, "d d d"), M(GetForceSensorPayload, ""),
    M(GetForceSensorPayloadCog, ""), M(ForceSensorSetSaveDataFlag, "i"), M(ForceSensorComputeLoad, ""),
    M(AxleSensorConfig, "i i i i"), M(AxleSensorConfigGet, ""), M(AxleSensorActivate, "i"),
    M(AxleSensorRegWrite, "i i i i i i i"), M(GetAxleCommunicationParam, ""),
    M(SetAxleCommunicationParam, "i i i i i i i"), M(SetAxleFileType, "i"), M(SetAxleLuaEnable, "i"),
    M(SetRecoverAxleLuaErr, "i"), M(GetAxleLuaEnableStatus, ""), M(SetAxleLuaEnableDeviceType, "i i i"),
    M(GetAxleLuaEnableDeviceType, ""), M(GetAxleLuaEnableDevice, ""), M(SetAxleLuaGripperFunc, "i i16"),
    M(GetAxleLuaGripperFunc, "i"), M(SetCtrlOpenLUAName, "i s"), M(GetCtrlOpenLUAName, ""),
    M(LoadCtrlOpenLUA, "i"), M(UnloadCtrlOpenLUA, "i"), M(SetCtrlOpenLUAErrCode, "i i"),
};
#undef M

// Linear search by text; the reference stays valid because the table is static.
const Method &Find(const char *name)
{
    for (const Method &m : kMethods)
        if (strcmp(m.name, name) == 0) return m;
    // A misspelt name is reported here, and the first row is returned only so that the reference
    // refers to something. The checks that follow then run against ActGripper and may fail as
    // well; this failure is the one to read first.
    ADD_FAILURE() << name;
    return kMethods[0];
}

}  // namespace

// Adds to the handler fixture a builder for parameter lists and a single entry point that runs one
// method against a fresh stub record.
class XmlrpcDeviceTest : public XmlrpcHandlerTest {
protected:
    // A parameter list from a layout of space-separated tokens: "i" an int,
    // "d" a double, "s" a string, "dK"/"iK" an array of K doubles or ints.
    // Values count up from 1 in send order: ints k, doubles k + 0.5,
    // strings "s<k>".
    xmlrpc_value *Build(const char *layout)
    {
        xmlrpc_value *list = xmlrpc_array_new(&env);
        built.push_back(list);
        int k = 0;
        // The counter is captured by reference and runs on through arrays, so each value tells its
        // place in the call: "i d3 i" sends 1, then 2.5, 3.5 and 4.5, then 5. A swapped, dropped
        // or repeated argument therefore shows in the recorded text.
        auto value = [&](char kind) {
            ++k;
            if (kind == 'i') return xmlrpc_int_new(&env, k);
            if (kind == 'd') return xmlrpc_double_new(&env, k + 0.5);
            return xmlrpc_string_new(&env, ("s" + std::to_string(k)).c_str());
        };
        auto append = [&](xmlrpc_value *to, xmlrpc_value *v) {
            xmlrpc_array_append_item(&env, to, v);
            // Appending makes the array take its own reference, so the one from creation is
            // dropped here; otherwise each element would leak.
            xmlrpc_DECREF(v);
        };
        for (const char *p = layout; *p != '\0';) {
            if (*p == ' ') {
                ++p;
                continue;
            }
            // Takes the type letter and leaves p on the digits, if there are any. For "i16" the
            // loop below computes 1, then 1 * 10 + 6 = 16.
            const char kind = *p++;
            int count = 0;
            // Kept apart from the count so that the presence of digits, not their value, makes an
            // array: "d1" is an array of one double, while "d" is a plain double.
            bool array = false;
            while (*p >= '0' && *p <= '9') {
                array = true;
                count = count * 10 + (*p++ - '0');
            }
            if (!array) {
                append(list, value(kind));
                continue;
            }
            xmlrpc_value *a = xmlrpc_array_new(&env);
            for (int j = 0; j < count; ++j) append(a, value(kind));
            append(list, a);
        }
        // One check covers every value made above, so a broken layout is reported here and not
        // only as an odd reply from the handler.
        EXPECT_FALSE(env.fault_occurred) << env.fault_string;
        return list;
    }

    // Runs one method and returns its reply as text. A null layout selects the row's own, and
    // another one lets a test send short, long or wrongly typed parameters. The action may be
    // empty where the stub need not return anything: ModbusRegWrite run that way still answers
    // "0".
    std::string Run(const char *name, const char *layout, std::function<int(lua_State *)> act)
    {
        const Method &m = Find(name);
        stub(m.lua);
        Stub() = StubRecord();
        // Must follow the reset, because assigning a new record would also wipe the action.
        Stub().act = act;
        return call(m.handler, Build(layout != nullptr ? layout : m.layout));
    }
};

// What each row hands to Lua and how it answers what Lua returned: a
// setter's code is 0 whatever its function returned; a getter reads its
// values with the row's readers (ints cut toward zero).
TEST_F(XmlrpcDeviceTest, EveryRowPushesItsArgumentsAndReadsItsResults)
{
    struct Case {
        const char *name;
        const char *layout;  // nullptr: the method's own
        int results;         // values the stub returns (1.75, 2.75, ...)
        // Arguments as recorded, separated by spaces: a table is written in braces and a string in
        // quotes, so passing six values singly differs from passing one table of six.
        const char *args;
        // A bare code for a setter; for a getter an array with the code first. A trailing d marks
        // a double, so the type of each place is compared along with its value.
        const char *reply;
    };
    // Layouts that differ from the method's own send arrays of the wrong length. ComputePrePick
    // with "d4" gets its pose filled with two zeros; ComputePostPick with "d8" loses 7.5 and 8.5,
    // so the next argument is 9.5. FT_Control does both: its first array is cut after 14.5, its
    // second starts at 17.5 and is filled with four zeros. FT_GetForceTorqueOrigin accepts an int
    // but hands nothing to Lua. GetExAxisDriverConfig cuts its third value to 3 yet answers it as
    // a double.
    const Case cases[] = {
        {"ActGripper", nullptr, 1, "1 2", "0"},
        {"MoveGripper", nullptr, 1, "1 2 3 4 5 6 7 8.5 9 10", "0"},
        {"SetGripperConfig", nullptr, 1, "1 2 3 4", "0"},
        {"GetGripperConfig", nullptr, 4, "", "[0,1,2,3,4]"},
        {"GetGripperMotionDone", nullptr, 2, "", "[0,1,2]"},
        {"GetGripperCurPosition", nullptr, 2, "", "[0,1,2]"},
        {"GetGripperCurSpeed", nullptr, 2, "", "[0,1,2]"},
        {"GetGripperCurCurrent", nullptr, 2, "", "[0,1,2]"},
        {"GetGripperTemp", nullptr, 2, "", "[0,1,2]"},
        {"GetGripperVoltage", nullptr, 2, "", "[0,1,2]"},
        {"ComputePrePick", "d4 d d", 6, "1.5 2.5 3.5 4.5 0 0 5.5 6.5", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"ComputePostPick", "d8 d d", 6, "1.5 2.5 3.5 4.5 5.5 6.5 9.5 10.5", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"FT_Activate", nullptr, 1, "1", "0"},
        {"FT_SetRCS", "i d3", 1, "1 {2.5,3.5,4.5,0,0,0}", "0"},
        {"FT_SetConfig", nullptr, 1, "1 2 3 4", "0"},
        {"FT_GetConfig", nullptr, 4, "", "[0,1,2,3,4]"},
        {"FT_SetZero", nullptr, 1, "1", "0"},
        {"FT_PdIdenRecord", nullptr, 1, "1", "0"},
        {"FT_PdIdenCompute", nullptr, 1, "", "[0,1.75d]"},
        {"FT_PdCogIdenRecord", nullptr, 1, "1 2", "0"},
        {"FT_PdCogIdenCompute", nullptr, 3, "", "[0,1.75d,2.75d,3.75d]"},
        {"FT_GetForceTorqueRCS", nullptr, 6, "1", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"FT_GetForceTorqueOrigin", nullptr, 6, "", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"FT_Guard", nullptr, 1,
         "1 2 3 4 5 6 7 8 9.5 10.5 11.5 12.5 13.5 14.5 15.5 16.5 17.5 18.5 19.5 20.5 21.5 22.5 23.5 24.5 25.5 26.5",
         "0"},
        {"FT_Control", "i i i6 d8 d2 i i d d i i i", 1,
         "1 2 3 4 5 6 7 8 9.5 10.5 11.5 12.5 13.5 14.5 17.5 18.5 0 0 0 0 19 20 21.5 22.5 23 24 25", "0"},
        {"FT_SpiralSearch", nullptr, 1, "1 2.5 3.5 4.5 5.5", "0"},
        {"FT_RotInsertion", nullptr, 1, "1 2.5 3.5 4.5 5 6.5 7", "0"},
        {"FT_LinInsertion", nullptr, 1, "1 2.5 3.5 4.5 5.5 6", "0"},
        {"FT_FindSurface", nullptr, 1, "1 2 3 4.5 5.5 6.5 7.5", "0"},
        {"FT_CalCenterStart", nullptr, 1, "", "0"},
        {"FT_ComplianceStart", nullptr, 1, "1.5 2.5", "0"},
        {"FT_ComplianceStop", nullptr, 1, "", "0"},
        {"SetExDevProtocol", nullptr, 1, "1", "0"},
        {"GetExDevProtocol", nullptr, 1, "", "[0,1]"},
        {"ModbusRegRead", nullptr, 1, "1 2 3 4", "0"},
        {"ModbusRegWrite", "i i i d2 i", 1, "1 2 3 {4.5,5.5} 6", "0"},
        {"ExtDevSetUDPComParam", nullptr, 1, "\"s1\" 2 3 4 5 6 7 8 9 10", "0"},
        {"ExtDevLoadUDPDriver", nullptr, 1, "", "0"},
        {"ExtDevUnloadUDPDriver", nullptr, 1, "", "0"},
        {"ExtDevUDPClientComReset", nullptr, 1, "", "0"},
        {"ExtDevUDPClientComClose", nullptr, 1, "", "0"},
        {"SetAuxDO", nullptr, 1, "1 2 3 4", "0"},
        {"SetAuxAO", nullptr, 1, "1 2.5 3", "0"},
        {"SetAuxDIFilterTime", nullptr, 1, "1", "0"},
        {"SetAuxAIFilterTime", nullptr, 1, "1 2", "0"},
        {"WaitAuxDI", nullptr, 1, "1 2 3 4", "0"},
        {"WaitAuxAI", nullptr, 1, "1 2 3 4 5", "0"},
        {"GetAuxDI", nullptr, 1, "1 2", "[0,1]"},
        {"GetAuxAI", nullptr, 1, "1 2", "[0,1]"},
        {"ExtAxisParamConfig", nullptr, 1, "1 2 3 4.5 5.5 6.5 7.5 8.5 9 10.5 11 12 13", "0"},
        {"GetExAxisDriverConfig", nullptr, 3, "1", "[0,1,2,3d]"},
        {"SetRobotPosToAxis", nullptr, 1, "1", "0"},
        {"SetAxisDHParaConfig", nullptr, 1, "1 2.5 3.5 4.5 5.5 6.5 7.5 8.5 9.5", "0"},
        {"ExtAxisSetRefPoint", nullptr, 1, "1", "0"},
        {"ExtAxisComputeECoordSys", nullptr, 6, "", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"SetRefPointInExAxisEnd", nullptr, 1, "1.5 2.5 3.5 4.5 5.5 6.5", "0"},
        {"PositionorSetRefPoint", nullptr, 1, "1", "0"},
        {"PositionorComputeECoordSys", nullptr, 6, "", "[0,1.75d,2.75d,3.75d,4.75d,5.75d,6.75d]"},
        {"ExtAxisActiveECoordSys", nullptr, 1, "1 2 3.5 4.5 5.5 6.5 7.5 8.5 9", "0"},
        {"ExtAxisServoOn", nullptr, 1, "1 2", "0"},
        {"ExtAxisSetHoming", nullptr, 1, "1 2 3.5 4.5", "0"},
        {"ExtAxisStartJog", nullptr, 1, "1 2 3 4.5 5.5 6.5", "0"},
        {"ExtAxisMoveJ", nullptr, 1, "1 2.5 3.5 4.5 5.5 6.5", "0"},
        {"ExtAxisGetStatus", nullptr, 12, "1", "[0,1.75d,2.75d,3,4,5,6,7,8,9,10,11,12]"},
        {"AuxServoSetParam", nullptr, 1, "1 2 3 4 5 6.5", "0"},
        {"AuxServoGetParam", nullptr, 5, "1", "[0,1,2,3,4,5.75d]"},
        {"AuxServoEnable", nullptr, 1, "1 2", "0"},
        {"AuxServoSetControlMode", nullptr, 1, "1 2", "0"},
        {"AuxServoSetTargetPos", nullptr, 1, "1 2.5 3.5 4.5", "0"},
        {"AuxServoSetTargetSpeed", nullptr, 1, "1 2.5 3.5", "0"},
        {"AuxServoSetTargetTorque", nullptr, 1, "1 2.5", "0"},
        {"AuxServoHoming", nullptr, 1, "1 2 3.5 4.5 5.5", "0"},
        {"AuxServoClearError", nullptr, 1, "1", "0"},
        {"AuxServoGetStatus", nullptr, 5, "1", "[0,1,2,3.75d,4.75d,5.75d]"},
        {"AuxServoSetStatusID", nullptr, 1, "1", "0"},
        {"AuxServoSetAcc", nullptr, 1, "1.5 2.5", "0"},
        {"AuxServoSetEmergencyStopAcc", nullptr, 1, "1.5 2.5", "0"},
        {"AuxServoGetAcc", nullptr, 2, "", "[0,1.75d,2.75d]"},
        {"AuxServoGetEmergencyStopAcc", nullptr, 2, "", "[0,1.75d,2.75d]"},
        {"MoveAOStart", nullptr, 1, "1 2 3 4", "0"},
        {"MoveAOStop", nullptr, 1, "", "0"},
        {"MoveToolAOStart", nullptr, 1, "1 2 3 4", "0"},
        {"MoveToolAOStop", nullptr, 1, "", "0"},
        {"JointOverSpeedProtectStart", nullptr, 1, "1 2", "0"},
        {"JointOverSpeedProtectEnd", nullptr, 1, "", "0"},
        {"AngularSpeedStart", nullptr, 1, "1", "0"},
        {"AngularSpeedEnd", nullptr, 1, "", "0"},
        {"SingularAvoidStart", nullptr, 1, "1 2.5 3.5 4.5", "0"},
        {"SingularAvoidEnd", nullptr, 1, "", "0"},
        {"EndForceDragControl", "i i i i d3 d3 d3 d3 d d", 1,
         "1 2 3 4 5.5 6.5 7.5 0 0 0 8.5 9.5 10.5 0 0 0 11.5 12.5 13.5 0 0 0 14.5 15.5 16.5 0 0 0 17.5 18.5", "0"},
        {"SetForceSensorDragAutoFlag", nullptr, 1, "1", "0"},
        {"ForceAndJointImpedanceStartStop", "i i d6 d2 d6 d d", 1,
         "1 2 {3.5,4.5,5.5,6.5,7.5,8.5} {9.5,10.5,0,0,0,0} {11.5,12.5,13.5,14.5,15.5,16.5} 17.5 18.5", "0"},
        {"GetForceAndTorqueDragState", nullptr, 2, "", "[0,1,2]"},
        {"SetForceSensorPayload", nullptr, 1, "1.5", "0"},
        {"SetForceSensorPayloadCog", nullptr, 1, "1.5 2.5 3.5", "0"},
        {"GetForceSensorPayload", nullptr, 1, "", "[0,1.75d]"},
        {"GetForceSensorPayloadCog", nullptr, 3, "", "[0,1.75d,2.75d,3.75d]"},
        {"ForceSensorSetSaveDataFlag", nullptr, 1, "1", "0"},
        {"ForceSensorComputeLoad", nullptr, 4, "", "[0,1.75d,2.75d,3.75d,4.75d]"},
        {"AxleSensorConfig", nullptr, 1, "1 2 3 4", "0"},
        {"AxleSensorConfigGet", nullptr, 2, "", "[0,1,2]"},
        {"AxleSensorActivate", nullptr, 1, "1", "0"},
        {"AxleSensorRegWrite", nullptr, 1, "1 2 3 4 5 6 7", "0"},
        {"GetAxleCommunicationParam", nullptr, 7, "", "[0,1,2,3,4,5,6,7]"},
        {"SetAxleCommunicationParam", nullptr, 1, "1 2 3 4 5 6 7", "0"},
        {"SetAxleFileType", nullptr, 1, "1", "0"},
        {"SetAxleLuaEnable", nullptr, 1, "1", "0"},
        {"SetRecoverAxleLuaErr", nullptr, 1, "1", "0"},
        {"GetAxleLuaEnableStatus", nullptr, 1, "", "[0,1]"},
        {"SetAxleLuaEnableDeviceType", nullptr, 1, "{1,2,3}", "0"},
        {"GetAxleLuaEnableDeviceType", nullptr, 3, "", "[0,1,2,3]"},
        {"SetCtrlOpenLUAName", nullptr, 1, "1 \"s2\"", "0"},
        {"LoadCtrlOpenLUA", nullptr, 1, "1", "0"},
        {"UnloadCtrlOpenLUA", nullptr, 1, "1", "0"},
        {"SetCtrlOpenLUAErrCode", nullptr, 1, "1 2", "0"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, Run(c.name, c.layout, Results(c.results)));
        // A setter's "0" does not prove that Lua was reached, so the call count and the arguments
        // are checked too. Run clears the record, which makes the expected count 1 in each case.
        EXPECT_EQ(1, Stub().calls);
        EXPECT_EQ(c.args, args());
    }
}

// The rows that read tables or texts.
TEST_F(XmlrpcDeviceTest, TableAndTextResults)
{
    struct Case {
        const char *name;
        std::function<int(lua_State *)> act;
        std::string reply;
    };
    // The texts and tables are chosen to reach the readers' limits. A 40-character address comes
    // back with 29 characters, and 200 characters of device text come back as 127.
    // GetAxleLuaGripperFunc gets 18 flags with 1 in the last two places; neither may appear, since
    // the reply holds 16.
    const Case cases[] = {
        {"FT_CalCenterEnd", TableOf({1, 2, 3, 4, 5, 6.5}), "[0,1d,2d,3d,4d,5d,6.5d]"},
        // A jog cycle makes its function answer -1 in place of the table.
        {"FT_CalCenterEnd", Results(1), "[-1,0d,0d,0d,0d,0d,0d]"},
        {"ModbusRegGetData", TableOf({7, 8, 9, 10}), "[0,7d,8d,9d,10d]"},
        {"ModbusRegGetData", TableOf({}), "[0]"},
        {"ExtDevGetUDPComParam",
         [](lua_State *L) {
             lua_pushstring(L, "192.168.58.88");
             // Nine numbers from 101.5 to 109.5: the distinct values show the order, and the lost
             // halves show that these places are read as ints.
             for (int k = 1; k <= 9; ++k) lua_pushnumber(L, 100 + k + 0.5);
             // Counts the address as well as the nine numbers; a smaller count would make Lua drop
             // the values pushed first.
             return 10;
         },
         "[0,\"192.168.58.88\",101,102,103,104,105,106,107,108,109]"},
        {"ExtDevGetUDPComParam",
         [](lua_State *L) {
             lua_pushstring(L, "0123456789012345678901234567890123456789");
             for (int k = 1; k <= 9; ++k) lua_pushnumber(L, 0);
             return 10;
         },
         "[0,\"01234567890123456789012345678\",0,0,0,0,0,0,0,0,0]"},
        {"GetAxleLuaEnableDevice",
         [](lua_State *L) {
             lua_pushstring(L, std::string(200, '1').c_str());
             return 1;
         },
         "[0,\"" + std::string(127, '1') + "\"]"},
        {"GetCtrlOpenLUAName", [](lua_State *L) { lua_pushstring(L, ",,,"); return 1; }, "[0,\",,,\"]"},
        {"GetAxleLuaGripperFunc", TableOf({1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}),
         "[0,\"1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0\"]"},
        // A table with a missing flag: the checking reader refuses it.
        {"GetAxleLuaGripperFunc", TableOf({1, 0, 1}), "[-1,\"\"]"},
        {"ExtAxisGetStatus",
         [](lua_State *L) {
             lua_pushnumber(L, 123.456);
             lua_pushnumber(L, 7.5);
             // The ten int places get 0 except the last, which gets 2, so a reader that stops
             // early or is off by one changes the reply.
             for (int k = 1; k <= 10; ++k) lua_pushnumber(L, k == 10 ? 2 : 0);
             return 12;
         },
         "[0,123.456d,7.5d,0,0,0,0,0,0,0,0,0,2]"},
        {"GetExAxisDriverConfig", [](lua_State *L) { for (int v : {3, 4, 1}) lua_pushnumber(L, v); return 3; },
         "[0,3,4,1d]"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reply, Run(c.name, nullptr, c.act));
    }
    // The reply has four characters before the flags and two after them, hence the 6. Sixteen
    // flags and fifteen commas make 31, even though the table had 32 entries.
    EXPECT_EQ(31u, Run("GetAxleLuaGripperFunc", nullptr, TableOf(std::vector<double>(32, 0))).size() - 6);
}

TEST_F(XmlrpcDeviceTest, LongArraysAndTablesAreCut)
{
    // Sends 1, 2, 3, then the doubles 4.5 to 203.5, then 204. The last argument must still be 204,
    // so the cut may shorten the table but not shift what follows it.
    EXPECT_EQ("0", Run("ModbusRegWrite", "i i i d200 i", nullptr));
    // Stops the test on a wrong count, because the lines below index arguments 3 and 4.
    ASSERT_EQ(5u, Stub().args.size());
    const std::string table = Stub().args[3];
    // Commas stand between entries, so 191 of them mean 192 entries.
    EXPECT_EQ(191, std::count(table.begin(), table.end(), ',')) << "192 entries";
    EXPECT_EQ("{4.5,5.5,", table.substr(0, 9));
    EXPECT_EQ("204", Stub().args[4]) << "the device address follows the table";

    std::vector<double> registers(300);
    // Each register holds its own index, so the last value in the reply tells where reading
    // stopped.
    for (size_t k = 0; k < registers.size(); ++k) registers[k] = (double)k;
    const std::string reply = Run("ModbusRegGetData", nullptr, TableOf(registers));
    // Each double in the reply text ends in d, so counting that letter counts the registers: 256
    // of the 300 remain.
    EXPECT_EQ(256, std::count(reply.begin(), reply.end(), 'd'));
    // The closing bracket in the pattern proves that 255 is the last value, so the first 256
    // registers were kept and not some other 256.
    EXPECT_NE(std::string::npos, reply.find(",255d]"));
}

// A failed call answers its code, by the row's rule, and a zero or an empty
// text in every value place.
TEST_F(XmlrpcDeviceTest, FailedCallsAnswerTheCodeAndZeros)
{
    // These rows answer -1 for a raised error, whatever code its text carries; the others pass on
    // the code they find in the text.
    const char *fixed[] = {"GetGripperMotionDone", "GetGripperCurPosition", "GetGripperCurSpeed",
                           "GetGripperCurCurrent", "GetGripperTemp",        "GetGripperVoltage",
                           "ExtDevGetUDPComParam"};
    for (const Method &m : kMethods) {
        SCOPED_TRACE(m.name);
        const std::string reply = Run(m.name, nullptr, [](lua_State *L) { return Raise(L, "robot errcode:124"); });
        // Compares by strcmp, since both sides are C strings and equal names need not share an
        // address.
        const bool isFixed = std::find_if(std::begin(fixed), std::end(fixed),
                                          [&](const char *f) { return strcmp(f, m.name) == 0; }) != std::end(fixed);
        const std::string code = isFixed ? "-1" : "124";
        // A reply without a bracket is a bare code and has no value places to check.
        if (reply[0] != '[') {
            EXPECT_EQ(code, reply);
            continue;
        }
        EXPECT_EQ("[" + code, reply.substr(0, code.size() + 1));
        std::string rest = reply.substr(code.size() + 1);
        // The order matters: ",0d" has to go before ",0", or a lone d would stay behind. From
        // ",0,0,0,0,0d]" the passes leave ",0,0,0,0]", then "]", then nothing. A value place that
        // is neither zero nor an empty text leaves characters over and fails the check.
        for (const char *zero : {",0d", ",0", ",\"\"", "]"}) {
            for (size_t at = rest.find(zero); at != std::string::npos; at = rest.find(zero)) rest.erase(at, strlen(zero));
        }
        EXPECT_EQ("", rest) << reply;
    }
    const std::string log = logText();
    // As the reply of these rows hides the original code, the log line must carry it, together
    // with the method name.
    for (const char *f : fixed) EXPECT_NE(std::string::npos, log.find(std::string("xmlrpc ") + f + ":robot errcode:124")) << f;

    // The stripping loop accepts any number of zeros, so this exact reply pins how many places a
    // failed call fills and their types.
    EXPECT_EQ("[124,0,0,0,0,0d]", Run("AuxServoGetParam", nullptr, [](lua_State *L) { return Raise(L, "robot errcode:124"); }));
    EXPECT_EQ("[0,0,0]", Run("GetGripperCurPosition", nullptr, [](lua_State *L) { lua_pushnumber(L, 0); lua_pushnumber(L, 0); return 2; }))
        << "a gripper fault is no failed call";
}

// Values that are not numbers count as 0; the Parts say which getters
// print the console line for them.
TEST_F(XmlrpcDeviceTest, NotANumberLineOnlyWhereTheRowTestsIt)
{
    struct Case {
        const char *name;
        int results;
        // Whether the row prints one console line for each value that is not a number.
        bool line;
    };
    const Case cases[] = {
        {"GetGripperCurSpeed", 2, true},     {"FT_GetConfig", 4, true},          {"GetForceSensorPayload", 1, true},
        {"AxleSensorConfigGet", 2, true},    {"GetAuxDI", 1, true},              {"GetExAxisDriverConfig", 3, false},
        {"ExtAxisGetStatus", 12, false},     {"ExtAxisComputeECoordSys", 6, false}, {"AuxServoGetParam", 5, false},
        {"AuxServoGetStatus", 5, false},     {"AuxServoGetAcc", 2, false},       {"GetAxleCommunicationParam", 7, false},
        {"GetAxleLuaEnableStatus", 1, false}, {"GetAxleLuaEnableDeviceType", 3, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int n = c.results;
        // Capture has to begin before the call and be collected right after it, so that the text
        // belongs to this case alone.
        testing::internal::CaptureStdout();
        const std::string reply = Run(c.name, nullptr, [n](lua_State *L) {
            // "x" is used because Lua converts numeric strings: a text such as "5" would be
            // accepted as a number and print nothing.
            for (int k = 0; k < n; ++k) lua_pushstring(L, "x");
            return n;
        });
        const std::string out = testing::internal::GetCapturedStdout();
        // A value of the wrong type does not turn the call into a failure; the code stays 0.
        EXPECT_EQ("[0,", reply.substr(0, 3));
        // The message names the Lua function and not the XML-RPC method, so the name is taken from
        // the table.
        const std::string lua = Find(c.name).lua;
        // One line per value: FT_GetConfig, given four texts, must print four lines, and rows
        // without the test must print nothing at all.
        EXPECT_EQ(c.line ? (size_t)n : 0u, out.empty() ? 0u : (size_t)std::count(out.begin(), out.end(), '\n')) << out;
        if (c.line) {
            EXPECT_NE(std::string::npos, out.find("function '" + lua + "' should return a number"));
        }
    }
}

TEST_F(XmlrpcDeviceTest, ComputeLoadLogsTheWeightOnlyOnSuccess)
{
    // The failing call comes first because the log is searched as a whole; after the successful
    // call the weight line would be there in any case.
    EXPECT_EQ("[135,0d,0d,0d,0d]",
              Run("ForceSensorComputeLoad", nullptr, [](lua_State *L) { return Raise(L, "robot errcode:135"); }));
    EXPECT_EQ(std::string::npos, logText().find("the weight is"));
    // The first of the four results is the one logged, as 2.500000, while the reply carries all
    // four as doubles.
    EXPECT_EQ("[0,2.5d,1d,2d,3d]", Run("ForceSensorComputeLoad", nullptr, [](lua_State *L) {
                  for (double v : {2.5, 1.0, 2.0, 3.0}) lua_pushnumber(L, v);
                  return 4;
              }));
    EXPECT_NE(std::string::npos, logText().find("the weight is 2.500000"));
}

// The gripper function table holds the client's 16 flags and, behind them,
// flags 17 to 32 as stored for that gripper.
TEST_F(XmlrpcDeviceTest, GripperFunctionsKeepTheStoredUpperFlags)
{
    // Gripper 3 has flags 1, 3, 17 and 19 stored; gripper 2 the mask 5.
    root.writeFile(LUAAPP_DEVICE_CONFIG, "[GRIPPERS]\nAXLE_LUA_GRIPPER3_FUNC = " + std::to_string(0x50005u) +
                                             "\nAXLE_LUA_GRIPPER2_FUNC = 5\n");
    // The stub records the table without storing it, so the file written above still holds its
    // masks when the real functions run later.
    stub("SetAxleLuaGripperFunc");
    // Sends flags 2 and 16 for gripper 3. In the expected table they replace the stored flags 1
    // and 3, while places 17 and 19 come from the stored mask 0x50005, whose bits 16 and 18 are
    // set.
    xmlrpc_value *p = params("(i(iiiiiiiiiiiiiiii))", 3, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1);
    EXPECT_EQ("0", call(xmlrpc_SetAxleLuaGripperFunc, p));
    EXPECT_EQ("3 {0,1,0,0,0,0,0,0,0,0,0,0,0,0,0,1,1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0}", args());

    // Through the real function: a stored mask of 5 reads back as 1, 0, 1, ...
    XmlrpcLuaBindingOverride("SetAxleLuaGripperFunc", nullptr);
    XmlrpcLuaBindingOverride("GetAxleLuaGripperFunc", nullptr);
    EXPECT_EQ("[0,\"1,0,1,0,0,0,0,0,0,0,0,0,0,0,0,0\"]", call(xmlrpc_GetAxleLuaGripperFunc, params("(i)", 2)));
    // Gripper 9 is refused by the real function: the reply has code 4 and an empty text where the
    // flags would be.
    EXPECT_EQ("[4,\"\"]", call(xmlrpc_GetAxleLuaGripperFunc, params("(i)", 9)));
    // This call faults while its parameters are decoded, so the stored mask of gripper 3 is
    // unchanged for the next step.
    EXPECT_EQ("fault", call(xmlrpc_SetAxleLuaGripperFunc, params("(i(d))", 3, 1.0))) << "flags are ints";

    // The real function stores the 16 flags sent and keeps the upper ones.
    EXPECT_EQ("0", call(xmlrpc_SetAxleLuaGripperFunc, params("(i(iii))", 3, 0, 1, 1)));
    // Three flags were sent, 0, 1 and 1, which set bits 1 and 2 and give 6. The flags not sent
    // count as 0, the old flag 1 is cleared, and the upper part 0x50000 stays.
    EXPECT_EQ(0x50006u, luaAppGripperFuncMask(3));
}

// Only ActGripper logs a decoding fault; the timed rows print their
// parameters by the common rule.
TEST_F(XmlrpcDeviceTest, TimedRowsAndTheDecodingLog)
{
    // Set before the calls, because the checks below depend on which lines are missing as well as
    // on which are present, and the level decides what gets through.
    SetLogLevel(LOG_DEBUG);
    // One int is too few for these two methods. The two calls after them send the right count but
    // the wrong element type inside an array.
    EXPECT_EQ("fault", Run("ActGripper", "i", nullptr));
    EXPECT_EQ("fault", Run("MoveGripper", "i", nullptr));
    EXPECT_EQ("fault", Run("FT_Guard", "i i d6 d6 d6 d6", nullptr)) << "selection flags are ints";
    EXPECT_EQ("fault", Run("ComputePrePick", "i6 d d", nullptr)) << "pose elements are doubles";
    // Decoding ends in a fault before Lua is entered. Run clears the record each time, so this
    // count belongs to the ComputePrePick call.
    EXPECT_EQ(0, Stub().calls);
    std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("xmlrpc_ActGripper function running error."));
    EXPECT_EQ(std::string::npos, log.find("xmlrpc_MoveGripper function running error."));
    EXPECT_EQ(std::string::npos, log.find("xmlrpc_FT_Guard function running error."));

    Run("ActGripper", nullptr, nullptr);
    Run("MoveGripper", nullptr, nullptr);
    // An error is raised here so that the timed line is also seen with a code other than 0.
    Run("JointOverSpeedProtectStart", nullptr, [](lua_State *L) { return Raise(L, "robot errcode:4"); });
    Run("JointOverSpeedProtectEnd", nullptr, nullptr);
    Run("MoveAOStart", nullptr, nullptr);
    // Read again because the earlier copy was taken before the timed calls.
    log = logText();
    // Ints are printed plainly and doubles with six decimals, as in 8.500000; the code follows the
    // colon. The expected text stops before the elapsed time, which changes from run to run.
    for (const char *line : {"xmlrpc_ActGripper(1,2):0 --- Consumption time ",
                             "xmlrpc_MoveGripper(1,2,3,4,5,6,7,8.500000,9,10):0 --- Consumption time ",
                             "xmlrpc_JointOverSpeedProtectStart(1,2):4 --- Consumption time ",
                             "xmlrpc_JointOverSpeedProtectEnd():0 --- Consumption time "})
        EXPECT_NE(std::string::npos, log.find(line)) << line;
    // MoveAOStart ran just like the timed rows, so its missing line shows that timing belongs to
    // particular rows and not to the common call path.
    EXPECT_EQ(std::string::npos, log.find("xmlrpc_MoveAOStart(")) << "not timed";
}
