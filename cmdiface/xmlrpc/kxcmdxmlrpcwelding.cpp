// Arc welding: arc on and off, current and voltage, weave, wire and gas,
// wire search, seam tracking, segment points, process sets and the welding
// IO numbers. Each method runs the Lua built-in of its own name.

#include "cmdiface/xmlrpc/kxcmdxmlrpcluacall.h"
#include "cmdiface/xmlrpc/kxcmdxmlrpcmethods.h"

namespace {
constexpr XmlrpcErrorRule kColon = XMLRPC_ERR_LAST_COLON;
constexpr XmlrpcSpecial kNone = XMLRPC_SPECIAL_NONE;
}  // namespace

#define WELD(name, params, luaResults, results, timed, decodeLog) \
    XMLRPC_LUA_ROW(name, #name, params, luaResults, results, kColon, timed, decodeLog, kNone)

// Columns: method, parameters, results asked, values answered, timed,
// decoding log.
WELD(ARCStart, "i i i", 1, "", true, true)
WELD(ARCEnd, "i i i", 1, "", true, true)
WELD(WeldingSetCurrentRelation, "d d d d i", 1, "", false, false)
WELD(WeldingSetVoltageRelation, "d d d d i", 1, "", false, false)
// The output number, returned last, is read first without the number test.
WELD(WeldingGetCurrentRelation, "", 5, "d4 i~", false, false)
WELD(WeldingGetVoltageRelation, "", 5, "d4 i~", false, false)
WELD(WeldingSetCurrent, "i d i i", 1, "", true, false)
WELD(WeldingSetVoltage, "i d i i", 1, "", true, false)
WELD(WeaveSetPara, "i i d i d d d i i i i i d", 1, "", false, false)
WELD(WeaveOnlineSetPara, "i i d i d i i i i", 1, "", false, false)
WELD(WeaveStart, "i", 1, "", true, true)
WELD(WeaveEnd, "i", 1, "", true, true)
WELD(WeaveChangeStart, "i", 1, "", true, true)
WELD(WeaveChangeEnd, "", 1, "", true, false)
WELD(SetForwardWireFeed, "i i", 1, "", false, false)
WELD(SetReverseWireFeed, "i i", 1, "", false, false)
WELD(SetAspirated, "i i", 1, "", false, false)
WELD(GetSegWeldDisDir, "d d d d d d", 4, "d4", false, false)

WELD(WireSearchStart, "i d i i d i i", 1, "", false, false)
WELD(WireSearchEnd, "i d i i d i i", 1, "", false, false)
// The offset flag, returned first, is read last without the number test.
WELD(GetWireSearchOffset, "i i s s s s s s s s s s s s", 7, "i~ d6", false, false)
WELD(WireSearchWait, "s", 1, "", false, false)
WELD(SetWireSearchExtDIONum, "i i", 1, "", false, false)
WELD(SetPointToDatabase, "s t6", 1, "", false, false)
// The two tracking arrays go as four separate numbers each: 19 numbers.
WELD(ArcWeldTraceControl, "i d i e4 i e4 i i d d d i i", 1, "", false, false)
WELD(ArcWeldTraceExtAIChannelConfig, "i", 1, "", false, false)
WELD(ArcWeldTraceReplayStart, "", 1, "", false, false)
WELD(ArcWeldTraceReplayEnd, "", 1, "", false, false)
// The point's 14 values as one text, zeros after a failed call.
WELD(GetSegmentWeldPoint, "t6 t6 d", 14, "L14", false, false)
WELD(WeldingSetProcessParam, "i d d d d d d d d", 1, "", false, false)
WELD(WeldingGetProcessParam, "i", 8, "d8", false, false)
WELD(WeaveStartSim, "i", 1, "", false, false)
WELD(WeaveEndSim, "i", 1, "", false, false)
WELD(WeaveInspectStart, "i", 1, "", false, false)
WELD(WeaveInspectEnd, "i", 1, "", false, false)
WELD(SetAirControlExtDoNum, "i", 1, "", false, false)
WELD(SetArcStartExtDoNum, "i", 1, "", false, false)
WELD(SetWireReverseFeedExtDoNum, "i", 1, "", false, false)
WELD(SetWireForwardFeedExtDoNum, "i", 1, "", false, false)
WELD(SetArcDoneExtDiNum, "i", 1, "", false, false)
WELD(SetWeldReadyExtDiNum, "i", 1, "", false, false)
WELD(SetExtDIWeldBreakOffRecover, "i i", 1, "", false, false)
WELD(SetWeldMachineCtrlModeExtDoNum, "i", 1, "", false, false)
WELD(SetWeldMachineCtrlMode, "i", 1, "", false, false)
WELD(MultilayerOffsetTrsfToBase, "d d d d d d d d d d d d", 6, "d6~", false, false)
#undef WELD
