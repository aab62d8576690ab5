// The process methods (payload identification, conveyor, welding, seam
// tracking, tractor, laser, maintenance, recording and installation) through
// their rows, with a recording stub in place of each Lua function.

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "xmlrpc_fixture.h"

namespace {

// Builds a parameter array from a literal such as (1, 2.5, "P1", [1.0, 2.0]):
// whole numbers are ints, numbers with a '.' or 'e' doubles.
xmlrpc_value *ParseValue(xmlrpc_env *env, const char *&p)
{
    while (*p == ' ' || *p == ',') ++p;
    if (*p == '(' || *p == '[') {
        const char close = *p == '(' ? ')' : ']';
        ++p;
        xmlrpc_value *array = xmlrpc_array_new(env);
        while (true) {
            while (*p == ' ' || *p == ',') ++p;
            if (*p == close || *p == '\0') break;
            xmlrpc_value *item = ParseValue(env, p);
            xmlrpc_array_append_item(env, array, item);
            xmlrpc_DECREF(item);
        }
        if (*p != '\0') ++p;
        return array;
    }
    if (*p == '"') {
        const char *end = strchr(p + 1, '"');
        std::string text(p + 1, end);
        p = end + 1;
        return xmlrpc_string_new(env, text.c_str());
    }
    const char *start = p;
    while (*p != '\0' && *p != ',' && *p != ')' && *p != ']' && *p != ' ') ++p;
    const std::string number(start, p);
    if (number.find_first_of(".e") != std::string::npos) return xmlrpc_double_new(env, strtod(number.c_str(), nullptr));
    return xmlrpc_int_new(env, atoi(number.c_str()));
}

// What the stub does: "" returns nothing, "!text" raises text, otherwise
// the space-separated values are returned in order (quoted ones as strings).
int Act(lua_State *L, const std::string &script)
{
    if (script.empty()) return 0;
    if (script[0] == '!') return luaL_error(L, "%s", script.c_str() + 1);
    int n = 0;
    for (size_t at = 0; at < script.size();) {
        const size_t end = script.find(' ', at);
        const std::string word = script.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? script.size() : end + 1;
        if (word[0] == '\'') lua_pushstring(L, word.substr(1, word.size() - 2).c_str());
        else lua_pushnumber(L, strtod(word.c_str(), nullptr));
        ++n;
    }
    return n;
}

std::string Repeat(const std::string &item, int n)
{
    std::string text;
    for (int k = 0; k < n; ++k) text += (k > 0 ? "," : "") + item;
    return text;
}

class XmlrpcProcessTest : public XmlrpcHandlerTest {
protected:
    std::string callText(xmlrpc_method2 handler, const char *literal)
    {
        const char *p = literal;
        xmlrpc_value *v = ParseValue(&env, p);
        built.push_back(v);
        return call(handler, v);
    }
};

struct Row {
    xmlrpc_method2 handler;
    const char *method;
    const char *lua;      // the Lua function the stub stands in for
    const char *params;   // the call, as a literal
    const char *returns;  // what the stub does
    const char *args;     // what the stub received
    std::string reply;
    const char *timing;   // the timing line's parameter text, nullptr when not timed
    bool decodeLog;
};

const std::string kZeroPoint = Repeat("0.000000", 14);

// Every method of these groups: the arguments its Lua function receives,
// the reply, and whether it is timed (with its parameter text) and logs a
// decoding fault.
const Row kRows[] = {
    // payload identification, conveyor, DH compensation, point table
    {xmlrpc_LoadIdentifyDynFilterInit, "LoadIdentifyDynFilterInit", "LoadIdentifyDynFilterInit", "()", "!robot errcode:14", "", "-1", nullptr, false},
    {xmlrpc_LoadIdentifyDynVarInit, "LoadIdentifyDynVarInit", "LoadIdentifyDynVarInit", "()", "", "", "0", nullptr, false},
    {xmlrpc_LoadIdentifyMain, "LoadIdentifyMain", "LoadIdentifyMain", "([1.0,2.0], [], 0.008)", "", "{1,2,0,0,0,0} {0,0,0,0,0,0} 0.008", "0", nullptr, false},
    {xmlrpc_LoadIdentifyGetResult, "LoadIdentifyGetResult", "LoadIdentifyGetResult", "([1.0,2.0,3.0,4.0,5.0])", "2.5 1 2 3", "{1,2,3,4,5,0,0,0,0,0,0,0}", "[0,2.5d,1d,2d,3d]", nullptr, false},
    {xmlrpc_ConveyorStartEnd, "ConveyorStartEnd", "ConveyorStartEnd", "(1)", "1", "1", "0", nullptr, false},
    {xmlrpc_ConveyorPointIORecord, "ConveyorPointIORecord", "ConveyorPointIORecord", "()", "", "", "0", nullptr, false},
    {xmlrpc_ConveyorPointARecord, "ConveyorPointARecord", "ConveyorPointARecord", "()", "", "", "0", nullptr, false},
    {xmlrpc_ConveyorRefPointRecord, "ConveyorRefPointRecord", "ConveyorRefPointRecord", "()", "", "", "0", nullptr, false},
    {xmlrpc_ConveyorPointBRecord, "ConveyorPointBRecord", "ConveyorPointBRecord", "()", "!robot errcode:14", "", "14", nullptr, false},
    {xmlrpc_ConveyorIODetect, "ConveyorIODetect", "ConveyorIODetect", "(1000)", "!robot errcode:138", "1000", "138", nullptr, false},
    {xmlrpc_ConveyorGetTrackData, "ConveyorGetTrackData", "ConveyorGetTrackData", "(2)", "", "2", "0", nullptr, false},
    {xmlrpc_ConveyorTrackStart, "ConveyorTrackStart", "ConveyorTrackStart", "(1)", "!robot errcode:170", "1", "170", nullptr, false},
    {xmlrpc_ConveyorTrackEnd, "ConveyorTrackEnd", "ConveyorTrackEnd", "()", "", "", "0", nullptr, false},
    {xmlrpc_ConveyorSetParam, "ConveyorSetParam", "ConveyorSetParam", "([1.0,10000.0,200.0,1.0], 1, 50, 300)", "", "1 10000 200 1 0 0 1 50 300", "0", nullptr, false},
    {xmlrpc_ConveyorComDetect, "ConveyorComDetect", "ConveyorComDetect", "(300)", "!robot errcode:76", "300", "76", nullptr, false},
    {xmlrpc_ConveyorComDetectTrigger, "ConveyorComDetectTrigger", "ConveyorComDetectTrigger", "()", "", "", "0", nullptr, false},
    {xmlrpc_ConveyorCatchPointComp, "ConveyorCatchPointComp", "ConveyorCatchPointComp", "([1.5,-2.0,3.0])", "", "1.5 -2 3", "0", nullptr, false},
    {xmlrpc_ConveyorTrackMoveL, "ConveyorTrackMoveL", "MoveL", "(\"cvrCatchPoint\", 1, 0, 30.0, 40.0, 100.0, -1.0, 0, 0)", "", "\"cvrCatchPoint\" 1 0 30 40 100 -1 0 0", "0", nullptr, false},
    {xmlrpc_GetDHCompensation, "GetDHCompensation", "GetDHCompensation", "()", "1 2 3 4 5 6", "", "[0,1d,2d,3d,4d,5d,6d]", nullptr, false},
    {xmlrpc_PointTableSwitch, "PointTableSwitch", "PointTableSwitch", "(\"table1.db\")", "!robot errcode:130", "\"table1.db\"", "130", "table1.db", true},
    // arc welding and weave
    {xmlrpc_ARCStart, "ARCStart", "ARCStart", "(0, 1, 10000)", "", "0 1 10000", "0", "0,1,10000", true},
    {xmlrpc_ARCEnd, "ARCEnd", "ARCEnd", "(1, 2, 5000)", "!robot errcode:76", "1 2 5000", "76", "1,2,5000", true},
    {xmlrpc_WeldingSetCurrentRelation, "WeldingSetCurrentRelation", "WeldingSetCurrentRelation", "(0.0, 400.0, 0.0, 10.0, 1)", "", "0 400 0 10 1", "0", nullptr, false},
    {xmlrpc_WeldingSetVoltageRelation, "WeldingSetVoltageRelation", "WeldingSetVoltageRelation", "(0.0, 40.0, 0.0, 10.0, 0)", "", "0 40 0 10 0", "0", nullptr, false},
    {xmlrpc_WeldingGetCurrentRelation, "WeldingGetCurrentRelation", "WeldingGetCurrentRelation", "()", "0 400 0 10 1.9", "", "[0,0d,400d,0d,10d,1]", nullptr, false},
    {xmlrpc_WeldingGetVoltageRelation, "WeldingGetVoltageRelation", "WeldingGetVoltageRelation", "()", "!robot errcode:4", "", "[4,0d,0d,0d,0d,0]", nullptr, false},
    {xmlrpc_WeldingSetCurrent, "WeldingSetCurrent", "WeldingSetCurrent", "(0, 150.5, 1, 0)", "", "0 150.5 1 0", "0", "0,150.500000,1,0", false},
    {xmlrpc_WeldingSetVoltage, "WeldingSetVoltage", "WeldingSetVoltage", "(1, 20.0, 0, 1)", "!robot errcode:116", "1 20 0 1", "116", "1,20.000000,0,1", false},
    {xmlrpc_WeaveSetPara, "WeaveSetPara", "WeaveSetPara", "(0, 1, 2.0, 3, 4.0, 5.0, 6.0, 7, 8, 9, 10, 11, 12.0)", "", "0 1 2 3 4 5 6 7 8 9 10 11 12", "0", nullptr, false},
    {xmlrpc_WeaveOnlineSetPara, "WeaveOnlineSetPara", "WeaveOnlineSetPara", "(7, 1, 2.0, 3, 4.0, 5, 6, 7, 8)", "", "7 1 2 3 4 5 6 7 8", "0", nullptr, false},
    {xmlrpc_WeaveStart, "WeaveStart", "WeaveStart", "(3)", "!robot errcode:20", "3", "20", "3", true},
    {xmlrpc_WeaveEnd, "WeaveEnd", "WeaveEnd", "(3)", "", "3", "0", "3", true},
    {xmlrpc_WeaveChangeStart, "WeaveChangeStart", "WeaveChangeStart", "(4)", "", "4", "0", "4", true},
    {xmlrpc_WeaveChangeEnd, "WeaveChangeEnd", "WeaveChangeEnd", "()", "", "", "0", "", false},
    {xmlrpc_SetForwardWireFeed, "SetForwardWireFeed", "SetForwardWireFeed", "(0, 1)", "", "0 1", "0", nullptr, false},
    {xmlrpc_SetReverseWireFeed, "SetReverseWireFeed", "SetReverseWireFeed", "(1, 0)", "", "1 0", "0", nullptr, false},
    {xmlrpc_SetAspirated, "SetAspirated", "SetAspirated", "(0, 1)", "", "0 1", "0", nullptr, false},
    {xmlrpc_GetSegWeldDisDir, "GetSegWeldDisDir", "GetSegWeldDisDir", "(0.0, 0.0, 0.0, 3.0, 4.0, 0.0)", "5 0.6 0.8 0", "0 0 0 3 4 0", "[0,5d,0.6d,0.8d,0d]", nullptr, false},
    // wire search, seam tracking, segment points, process sets, welding IO
    {xmlrpc_WireSearchStart, "WireSearchStart", "WireSearchStart", "(0, 10.0, 100, 1, 20.0, 50, 0)", "", "0 10 100 1 20 50 0", "0", nullptr, false},
    {xmlrpc_WireSearchEnd, "WireSearchEnd", "WireSearchEnd", "(0, 10.0, 100, 1, 20.0, 50, 0)", "", "0 10 100 1 20 50 0", "0", nullptr, false},
    {xmlrpc_GetWireSearchOffset, "GetWireSearchOffset", "GetWireSearchOffset", "(0, 1, \"a\",\"#\",\"#\",\"#\",\"#\",\"#\", \"b\",\"#\",\"#\",\"#\",\"#\",\"#\")", "1.7 1 2 3 4 5 6", "0 1 \"a\" \"#\" \"#\" \"#\" \"#\" \"#\" \"b\" \"#\" \"#\" \"#\" \"#\" \"#\"", "[0,1,1d,2d,3d,4d,5d,6d]", nullptr, false},
    {xmlrpc_WireSearchWait, "WireSearchWait", "WireSearchWait", "(\"found\")", "!robot errcode:38", "\"found\"", "38", nullptr, false},
    {xmlrpc_SetWireSearchExtDIONum, "SetWireSearchExtDIONum", "SetWireSearchExtDIONum", "(128, 3)", "!robot errcode:4", "128 3", "4", nullptr, false},
    {xmlrpc_SetPointToDatabase, "SetPointToDatabase", "SetPointToDatabase", "(\"P1\", [1.0,2.0,3.0])", "!sqlite3 errmsg:locked", "\"P1\" {1,2,3,0,0,0}", "0", nullptr, false},
    {xmlrpc_ArcWeldTraceControl, "ArcWeldTraceControl", "ArcWeldTraceControl", "(1, 0.5, 1, [1.0,2.0], 10, [3.0,4.0], 2, 0, 1.0, 2.0, 3.0, 4, 5)", "", "1 0.5 1 1 2 0 0 10 3 4 0 0 2 0 1 2 3 4 5", "0", nullptr, false},
    {xmlrpc_ArcWeldTraceExtAIChannelConfig, "ArcWeldTraceExtAIChannelConfig", "ArcWeldTraceExtAIChannelConfig", "(2)", "", "2", "0", nullptr, false},
    {xmlrpc_ArcWeldTraceReplayStart, "ArcWeldTraceReplayStart", "ArcWeldTraceReplayStart", "()", "", "", "0", nullptr, false},
    {xmlrpc_ArcWeldTraceReplayEnd, "ArcWeldTraceReplayEnd", "ArcWeldTraceReplayEnd", "()", "", "", "0", nullptr, false},
    {xmlrpc_GetSegmentWeldPoint, "GetSegmentWeldPoint", "GetSegmentWeldPoint", "([1.0], [2.0], 5.0)", "1 2 3 4 5 6 7 8 9 10 11 12 1 0", "{1,0,0,0,0,0} {2,0,0,0,0,0} 5",
     "[0,\"1.000000,2.000000,3.000000,4.000000,5.000000,6.000000,7.000000,8.000000,9.000000,10.000000,11.000000,12.000000,1.000000,0.000000\"]", nullptr, false},
    {xmlrpc_WeldingSetProcessParam, "WeldingSetProcessParam", "WeldingSetProcessParam", "(1, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0)", "", "1 1 2 3 4 5 6 7 8", "0", nullptr, false},
    {xmlrpc_WeldingGetProcessParam, "WeldingGetProcessParam", "WeldingGetProcessParam", "(100)", "!robot errcode:4", "100", "[4,0d,0d,0d,0d,0d,0d,0d,0d]", nullptr, false},
    {xmlrpc_WeaveStartSim, "WeaveStartSim", "WeaveStartSim", "(0)", "!robot errcode:20", "0", "20", nullptr, false},
    {xmlrpc_WeaveEndSim, "WeaveEndSim", "WeaveEndSim", "(0)", "", "0", "0", nullptr, false},
    {xmlrpc_WeaveInspectStart, "WeaveInspectStart", "WeaveInspectStart", "(1)", "", "1", "0", nullptr, false},
    {xmlrpc_WeaveInspectEnd, "WeaveInspectEnd", "WeaveInspectEnd", "(1)", "", "1", "0", nullptr, false},
    {xmlrpc_SetAirControlExtDoNum, "SetAirControlExtDoNum", "SetAirControlExtDoNum", "(5)", "", "5", "0", nullptr, false},
    {xmlrpc_SetArcStartExtDoNum, "SetArcStartExtDoNum", "SetArcStartExtDoNum", "(6)", "", "6", "0", nullptr, false},
    {xmlrpc_SetWireReverseFeedExtDoNum, "SetWireReverseFeedExtDoNum", "SetWireReverseFeedExtDoNum", "(7)", "", "7", "0", nullptr, false},
    {xmlrpc_SetWireForwardFeedExtDoNum, "SetWireForwardFeedExtDoNum", "SetWireForwardFeedExtDoNum", "(8)", "", "8", "0", nullptr, false},
    {xmlrpc_SetArcDoneExtDiNum, "SetArcDoneExtDiNum", "SetArcDoneExtDiNum", "(9)", "!robot errcode:116", "9", "116", nullptr, false},
    {xmlrpc_SetWeldReadyExtDiNum, "SetWeldReadyExtDiNum", "SetWeldReadyExtDiNum", "(10)", "", "10", "0", nullptr, false},
    {xmlrpc_SetExtDIWeldBreakOffRecover, "SetExtDIWeldBreakOffRecover", "SetExtDIWeldBreakOffRecover", "(11, 12)", "", "11 12", "0", nullptr, false},
    {xmlrpc_SetWeldMachineCtrlModeExtDoNum, "SetWeldMachineCtrlModeExtDoNum", "SetWeldMachineCtrlModeExtDoNum", "(13)", "", "13", "0", nullptr, false},
    {xmlrpc_SetWeldMachineCtrlMode, "SetWeldMachineCtrlMode", "SetWeldMachineCtrlMode", "(2)", "!robot errcode:4", "2", "4", nullptr, false},
    {xmlrpc_MultilayerOffsetTrsfToBase, "MultilayerOffsetTrsfToBase", "MultilayerOffsetTrsfToBase", "(1.0,2.0,3.0,4.0,5.0,6.0,7.0,8.0,9.0,10.0,11.0,12.0)", "1 2 3 4 5 6", "1 2 3 4 5 6 7 8 9 10 11 12", "[0,1d,2d,3d,4d,5d,6d]", nullptr, false},
    // tractor, laser seam sensor, maintenance
    {xmlrpc_TractorEnable, "TractorEnable", "TractorEnable", "(1)", "!robot errcode:140", "1", "140", nullptr, false},
    {xmlrpc_TractorHoming, "TractorHoming", "TractorHoming", "()", "", "", "0", nullptr, false},
    {xmlrpc_TractorMoveL, "TractorMoveL", "TractorMoveL", "(100.0, 50.0)", "", "100 50", "0", nullptr, false},
    {xmlrpc_TractorMoveC, "TractorMoveC", "TractorMoveC", "(0.0, 90.7, 50.0)", "!robot errcode:4", "0 90.7 50", "4", nullptr, false},
    {xmlrpc_LaserSensorRecord, "LaserSensorRecord", "LaserSensorRecord", "(1, 0, 100, 1, 2.0, 3.0, 4.0)", "", "1 0 100 1 2 3 4", "0", nullptr, false},
    {xmlrpc_LaserTrackingLaserOn, "LaserTrackingLaserOn", "LTLaserOn", "(3)", "", "3", "0", nullptr, false},
    {xmlrpc_LaserTrackingLaserOff, "LaserTrackingLaserOff", "LTLaserOff", "()", "", "", "0", nullptr, false},
    {xmlrpc_LaserTrackingTrackOn, "LaserTrackingTrackOn", "LTTrackOn", "(1)", "!robot errcode:19", "1", "19", nullptr, false},
    {xmlrpc_LaserTrackingTrackOff, "LaserTrackingTrackOff", "LTTrackOff", "()", "", "", "0", nullptr, false},
    {xmlrpc_LaserTrackingSearchStart, "LaserTrackingSearchStart", "LTSearchStart", "(1, 2.0, 3.0, 4.0, 5, 6, 7, 8)", "", "1 2 3 4 5 6 7 8", "0", nullptr, false},
    {xmlrpc_LaserTrackingSearchStop, "LaserTrackingSearchStop", "LTSearchStop", "()", "!robot errcode:84", "", "84", nullptr, false},
    {xmlrpc_GetRobotRealtimeStateSamplePeriod, "GetRobotRealtimeStateSamplePeriod", "GetRobotRealtimeStateSamplePeriod", "()", "8.9", "", "[0,8]", nullptr, false},
    {xmlrpc_RbLogDownloadPrepare, "RbLogDownloadPrepare", "RbLogDownloadPrepare", "()", "", "", "0", nullptr, false},
    {xmlrpc_AllDataSourceDownloadPrepare, "AllDataSourceDownloadPrepare", "AllDataSourceDownloadPrepare", "()", "!robot errcode:14", "", "14", nullptr, false},
    {xmlrpc_DataPackageDownloadPrepare, "DataPackageDownloadPrepare", "DataPackageDownloadPrepare", "()", "", "", "0", nullptr, false},
    {xmlrpc_GetRobotSN, "GetRobotSN", "GetRobotSN", "()", "!robot errcode:14", "", "[14,\"\"]", nullptr, false},
    {xmlrpc_ShutDownRobotOS, "ShutDownRobotOS", "ShutDownRobotOS", "()", "", "", "0", nullptr, false},
    // recording, installation, friction, servo, slave file, re-weld
    {xmlrpc_SetTPDParam, "SetTPDParam", "SetTPDParam", "(1, \"rec1\", 4, 0, 0)", "", "1 \"rec1\" 4 0 0", "0", nullptr, false},
    {xmlrpc_SetTPDStart, "SetTPDStart", "SetTPDStart", "(1, \"rec1\", 4, 0, 0)", "!robot errcode:133", "1 \"rec1\" 4 0 0", "133", nullptr, false},
    {xmlrpc_SetWebTPDStop, "SetWebTPDStop", "SetWebTPDStop", "(1, 2)", "", "", "0", nullptr, false},
    {xmlrpc_SetTPDDelete, "SetTPDDelete", "SetTPDDelete", "(\"rec1\")", "", "\"rec1\"", "0", nullptr, false},
    {xmlrpc_SetRobotInstallPos, "SetRobotInstallPos", "SetRobotInstallPos", "(1)", "", "1", "0", "1", true},
    {xmlrpc_SetRobotInstallAngle, "SetRobotInstallAngle", "SetRobotInstallAngle", "(90.0, 0.0)", "", "90 0", "0", "90.000000,0.000000", true},
    {xmlrpc_LoadDefaultProgConfig, "LoadDefaultProgConfig", "LoadDefaultProgConfig", "(1, \"a.lua\")", "!robot errcode:36", "1 \"a.lua\"", "36", nullptr, false},
    {xmlrpc_FrictionCompensationOnOff, "FrictionCompensationOnOff", "FrictionCompensationOnOff", "(1)", "", "1", "0", nullptr, false},
    {xmlrpc_SetFrictionValue_level, "SetFrictionValue_level", "SetFrictionValue_level", "([0.1,0.2,0.3,0.4,0.5,0.6])", "", "0.1 0.2 0.3 0.4 0.5 0.6", "0", nullptr, false},
    {xmlrpc_SetFrictionValue_wall, "SetFrictionValue_wall", "SetFrictionValue_wall", "([0.1,0.2])", "", "0.1 0.2 0 0 0 0", "0", nullptr, false},
    {xmlrpc_SetFrictionValue_ceiling, "SetFrictionValue_ceiling", "SetFrictionValue_ceiling", "([0.1,0.2,0.3,0.4,0.5,0.6,0.7])", "", "0.1 0.2 0.3 0.4 0.5 0.6", "0", nullptr, false},
    {xmlrpc_SetFrictionValue_freedom, "SetFrictionValue_freedom", "SetFrictionValue_freedom", "([1.5,0.2,0.3,0.4,0.5,0.6])", "!robot errcode:4", "1.5 0.2 0.3 0.4 0.5 0.6", "4", nullptr, false},
    {xmlrpc_SetRobotRealtimeStateSamplePeriod, "SetRobotRealtimeStateSamplePeriod", "SetRobotRealtimeStateSamplePeriod", "(7)", "!robot errcode:4", "7", "4", nullptr, false},
    {xmlrpc_SetSysServoBootMode, "SetSysServoBootMode", "SetSysServoBootMode", "(1)", "", "", "0", nullptr, false},
    {xmlrpc_SlaveFileWrite, "SlaveFileWrite", "SlaveFileWrite", "(1, 3, \"fw.bin\")", "", "1 3 \"fw.bin\"", "0", nullptr, false},
    {xmlrpc_WeldingSetCheckArcInterruptionParam, "WeldingSetCheckArcInterruptionParam", "WeldingSetCheckArcInterruptionParam", "(1, 500)", "", "1 500", "0", nullptr, false},
    {xmlrpc_WeldingGetCheckArcInterruptionParam, "WeldingGetCheckArcInterruptionParam", "WeldingGetCheckArcInterruptionParam", "()", "1 'x'", "", "[0,1,0]", nullptr, false},
    {xmlrpc_WeldingSetReWeldAfterBreakOffParam, "WeldingSetReWeldAfterBreakOffParam", "WeldingSetReWeldAfterBreakOffParam", "(1, 10.0, 5.0, 0)", "", "1 10 5 0", "0", nullptr, false},
    {xmlrpc_WeldingGetReWeldAfterBreakOffParam, "WeldingGetReWeldAfterBreakOffParam", "WeldingGetReWeldAfterBreakOffParam", "()", "1 10.5 5.25 1.9", "", "[0,1,10.5d,5.25d,1]", nullptr, false},
    {xmlrpc_WeldingStartReWeldAfterBreakOff, "WeldingStartReWeldAfterBreakOff", "WeldingStartReWeldAfterBreakOff", "(5)", "!robot errcode:125", "", "125", "", false},
    {xmlrpc_WeldingAbortWeldAfterBreakOff, "WeldingAbortWeldAfterBreakOff", "WeldingAbortWeldAfterBreakOff", "()", "", "", "0", "", false},
};

}  // namespace

TEST_F(XmlrpcProcessTest, EveryRowPushesAnswersAndTimesAsItsMethod)
{
    SetLogLevel(LOG_DEBUG);
    for (const Row &r : kRows) {
        SCOPED_TRACE(r.method);
        stub(r.lua);
        Stub() = StubRecord();
        const std::string script = r.returns;
        Stub().act = [script](lua_State *L) { return Act(L, script); };
        EXPECT_EQ(r.reply, callText(r.handler, r.params));
        EXPECT_EQ(1, Stub().calls);
        EXPECT_EQ(r.args, args());

        const std::string log = logText();
        const std::string head = std::string("xmlrpc_") + r.method + "(";
        if (r.timing != nullptr) {
            const std::string code = r.reply[0] == '[' ? r.reply.substr(1, r.reply.find(',') - 1) : r.reply;
            EXPECT_NE(std::string::npos, log.find(head + r.timing + "):" + code + " --- Consumption time")) << log;
        } else {
            EXPECT_EQ(std::string::npos, log.find(head)) << log;
        }
        // A call that does not match the format runs nothing.
        if (strcmp(r.params, "()") != 0 && strcmp(r.args, "") != 0) {
            Stub().calls = 0;
            EXPECT_EQ("fault", callText(r.handler, "([\"wrong\"])"));
            EXPECT_EQ(0, Stub().calls);
            const bool logged = logText().find(head.substr(0, head.size() - 1) + " function running error.") !=
                                std::string::npos;
            EXPECT_EQ(r.decodeLog, logged);
        }
    }
    EXPECT_NE(std::string::npos, logText().find("xmlrpc LoadIdentifyDynFilterInit:robot errcode:14"));
}

// The laser functions run under the method's name in the call's state; the
// short name programs use is not defined there.
TEST_F(XmlrpcProcessTest, LaserTrackingRunsUnderTheMethodName)
{
    stub("LTTrackOn");
    Stub().act = [](lua_State *L) {
        lua_getglobal(L, "LaserTrackingTrackOn");
        lua_getglobal(L, "LTTrackOn");
        lua_pushboolean(L, lua_isfunction(L, -2) && lua_isnil(L, -1));
        if (!lua_toboolean(L, -1)) return luaL_error(L, "robot errcode:99");
        return 0;
    };
    EXPECT_EQ("0", callText(xmlrpc_LaserTrackingTrackOn, "(1)"));
}

// The slave write reports its outcome only in the result text "<id>,<done>".
TEST_F(XmlrpcProcessTest, SlaveFileWriteAnswersTheWriteOutcome)
{
    stub("SlaveFileWrite");
    for (const char *text : {"3,1", "3,0"}) {
        SCOPED_TRACE(text);
        const std::string t = text;
        Stub().act = [t](lua_State *) {
            luaResultBegin();
            luaResultAppend("%s", t.c_str());
            return 0;
        };
        EXPECT_EQ(t == "3,1" ? "0" : "14", callText(xmlrpc_SlaveFileWrite, "(2, 3, \"eeprom.bin\")"));
    }
    // A stale failure text of an earlier run on this thread is not read.
    Stub().act = nullptr;
    EXPECT_EQ("0", callText(xmlrpc_SlaveFileWrite, "(1, 3, \"fw.bin\")"));
}

// The segment point text: zeros after a failure, and values too large for
// the 1024-byte slot are cut there.
TEST_F(XmlrpcProcessTest, SegmentWeldPointTextIsBounded)
{
    stub("GetSegmentWeldPoint");
    Stub().act = [](lua_State *L) { return luaL_error(L, "robot errcode:25"); };
    EXPECT_EQ("[25,\"" + kZeroPoint + "\"]", callText(xmlrpc_GetSegmentWeldPoint, "([], [], 1.0)"));

    Stub().act = [](lua_State *L) {
        for (int k = 0; k < 14; ++k) lua_pushnumber(L, 1e308);
        return 14;
    };
    const std::string reply = callText(xmlrpc_GetSegmentWeldPoint, "([], [], 1.0)");
    ASSERT_EQ("[0,\"1000", reply.substr(0, 8));
    EXPECT_EQ(1023u, reply.size() - strlen("[0,\"\"]"));
}

// Readers: a value that is no number counts as 0, with the console line
// only where the row keeps the number test.
TEST_F(XmlrpcProcessTest, NotANumberLineOnlyForCheckedReaders)
{
    struct Case {
        xmlrpc_method2 handler;
        const char *lua;
        const char *params;
        const char *returns;
        const char *reply;
        bool line;
    };
    const Case cases[] = {
        {xmlrpc_GetRobotRealtimeStateSamplePeriod, "GetRobotRealtimeStateSamplePeriod", "()", "'x'", "[0,0]", true},
        {xmlrpc_WeldingGetProcessParam, "WeldingGetProcessParam", "(1)", "1 2 3 'x' 5 6 7 8", "[0,1d,2d,3d,0d,5d,6d,7d,8d]", true},
        {xmlrpc_GetWireSearchOffset, "GetWireSearchOffset", "(0,0,\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\",\"#\")", "'x' 1 2 3 4 5 6", "[0,0,1d,2d,3d,4d,5d,6d]", false},
        {xmlrpc_WeldingGetCurrentRelation, "WeldingGetCurrentRelation", "()", "1 2 3 4 'x'", "[0,1d,2d,3d,4d,0]", false},
        {xmlrpc_MultilayerOffsetTrsfToBase, "MultilayerOffsetTrsfToBase", "(0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0,0.0)", "1 'x' 3 4 5 6", "[0,1d,0d,3d,4d,5d,6d]", false},
        {xmlrpc_WeldingGetReWeldAfterBreakOffParam, "WeldingGetReWeldAfterBreakOffParam", "()", "'x' 'y' 2 3", "[0,0,0d,2d,3]", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.lua);
        stub(c.lua);
        const std::string script = c.returns;
        Stub().act = [script](lua_State *L) { return Act(L, script); };
        testing::internal::CaptureStdout();
        EXPECT_EQ(c.reply, callText(c.handler, c.params));
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.line, out.find(std::string("function '") + c.lua + "' should return a number") != std::string::npos)
            << out;
    }
}
