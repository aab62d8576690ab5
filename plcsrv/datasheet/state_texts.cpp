/*
 * Builds log text for three controller records by appending their fields in a fixed order, so a
 * reader of the log finds a value by its place and, in the system state, also by label. Single
 * values go through the rt_ functions, plain arrays through the two local helpers, and nested
 * records through further Rl_StrDataEx overloads, which the argument type selects. Nothing is
 * stored between calls: the whole text is built in a local string and returned.
 */
#include "plcsrv/datasheet/state_texts.h"

#include <type_traits>

#include "plcsrv/datasheet/record_text_values.h"
#include "plcsrv/datasheet/record_texts.h"

namespace {

// Each value and ","; a line feed after the indices 0, 9, 18... and after
// the last value.
template <typename T>
std::string valueList(const T *values, int count)
{
    // The element is copied out with memcpy, so the read works even when the array sits at an odd
    // address inside a record.
    std::string s;
    for (int i = 0; i < count; i++) {
        T v;
        memcpy(&v, &values[i], sizeof v);
        // Both branches are compiled for every T, so T must convert to double as well as to long
        // long.
        s += std::is_floating_point<T>::value ? rt_real(static_cast<double>(v)) : rt_int(static_cast<long long>(v));
        s += ",";
        // Index 0 passes this test too, so the first value stands alone on its line. With count 12
        // the lines hold index 0, then 1 to 9, then 10 and 11. With count 0 the result is a lone
        // line feed.
        if (i % 9 == 0)
            s += "\n";
    }
    return s + "\n";
}

// "<i>:<value>," for each of the 51 orders, a line feed after multiples of 9.
std::string orderRun(const UInt *orders)
{
    // The caller must pass an array of at least 51 orders, as the pointer carries no length.
    std::string s;
    for (int i = 0; i < 51; i++) {
        UInt v;
        memcpy(&v, &orders[i], sizeof v);
        s += rt_int(i) + ":" + rt_int(v) + ",";
        if (i % 9 == 0)
            s += "\n";
    }
    // The last line feed falls after index 45, so the orders 46 to 50 end without one and whatever
    // is appended next continues on their line.
    return s;
}

}  // namespace

std::string Rl_StrDataEx(const LRob_typeLogging &ts)
{
    std::string s;
    for (int i = 0; i < 100; i++) {
        // Empty rows are left out but the index is still printed, so gaps in the numbering show
        // which rows were empty.
        const std::string row = rt_chars(ts.combinedLog[i], sizeof ts.combinedLog[i]);
        if (!row.empty())
            s += rt_int(i) + "," + row + "\n";
    }
    return s + rt_int(ts.syslogSentIndex) + ",";
}

std::string Rl_StrDataEx(const LRob_typeServerACR &ts)
{
    std::string s = orderRun(ts.executionOrderList.CMD) + orderRun(ts.executionOrderList.RSP);
    s += rt_int(ts.orderNumbers.cmd[0]) + "," + rt_int(ts.orderNumbers.cmd[1]) + ",";
    s += rt_int(ts.orderNumbers.rsp[0]) + "," + rt_int(ts.orderNumbers.rsp[1]) + ",";
    // A change in an entry other than these four leaves this text as it was.
    for (int i : {0, 1, 2, 49})
        s += Rl_StrDataEx(ts.acrEntries[i]);
    return s;
}

std::string Rl_StrDataEx(LRob_typeSystemState *ts)
{
    // A null state gives an empty text, which can't be mistaken for a real state because that one
    // ends with the closing mark.
    if (ts == nullptr)
        return "";
    const LRob_typeSystemState &st = *ts;
    std::string s;
    s += rt_int(st.syncStateClient) + "\n";
    s += Rl_StrDataEx(st.syncEnable) + Rl_StrDataEx(st.syncStateServer);
    s += rt_int(st.syncReaction) + "," + rt_int(st.canResume) + "\n";
    s += Rl_StrDataEx(st.alarmMessageLog);
    s += rt_real(st.commandedSpeedOverride) + "," + rt_real(st.actualSpeedOverride) + "\n";
    // The counts here and in the next lines are written by hand and must not exceed the lengths of
    // the arrays, since valueList sees just a pointer.
    s += valueList(st.registers.IntRegister, 51) + valueList(st.registers.RealRegister, 51);
    s += valueList(st.io.digitalInputs, 21) + valueList(st.io.digitalOutputs, 21);
    s += valueList(st.io.analogInputs, 33) + valueList(st.io.analogOutputs, 33);
    s += valueList(st.frimware_parameter.force_value, 12) + valueList(st.frimware_parameter.current_value, 12);
    s += valueList(st.frimware_parameter.temperature_value, 12) +
         valueList(st.frimware_parameter.distance_value, 12);
    s += "operatemode:" + rt_int(st.operationMode) + "\n";
    s += "taskManager.sequencing:" + Rl_StrDataEx(st.taskManager.sequencing);
    // Five values share this label: two from magic, then one each from acr, singleInstanceCMDs and
    // mandatoryCMDs.
    s += "taskManager.magic:" + rt_int(st.taskManager.magic.primarySequenceWasActive) + "," +
         rt_int(st.taskManager.magic.cmdID) + "," + rt_int(st.taskManager.acr.statACRFullWarningSent) + "," +
         rt_int(st.taskManager.singleInstanceCMDs.enableRobot) + "," + rt_int(st.mandatoryCMDs.exchangeConfig) + "\n";
    s += "state:" + Rl_StrDataEx(st.state);
    s += "jog.distanceReached:" + rt_int(st.cmdMemory.jog.distanceReached) + "\n";
    s += "cmdMemory.jog.lastCartesianControl:" + Rl_StrDataEx(st.cmdMemory.jog.lastCartesianControl);
    s += "cmdMemory.jog.lastAxesControl:" + Rl_StrDataEx(st.cmdMemory.jog.lastAxesControl);
    s += "cmdMemory.enableRobot:" + rt_int(st.cmdMemory.enableRobot.wasHoldToRunPressed) + "," +
         rt_int(st.cmdMemory.enableRobot.wasManualStepActive) + "," +
         rt_int(st.cmdMemory.enableRobot.isHoldToRunValid) + "," + rt_int(st.cmdMemory.enableRobot.lastStepMode) +
         "\n";
    s += "cmdMemory.returnToPrimary:" + Rl_StrDataEx(st.cmdMemory.returnToPrimary.cmdData);
    s += "calculateTool:" + rt_int(st.cmdMemory.calculateTool.usedByCmdID) + "\n";
    for (int i = 0; i < 6; i++)
        s += Rl_StrDataEx(st.cmdMemory.calculateTool.positions[i]);
    // The nested calculateTool has the same shape as the outer one and follows without a label, so
    // the two are told apart by order alone.
    s += rt_int(st.cmdMemory.calculateTool.calculateTool.usedByCmdID) + "\n";
    for (int i = 0; i < 6; i++)
        s += Rl_StrDataEx(st.cmdMemory.calculateTool.calculateTool.positions[i]);
    s += "calculateFrame:" + rt_int(st.cmdMemory.calculateFrame.usedByCmdID) + "\n";
    for (int i = 0; i < 4; i++)
        s += Rl_StrDataEx(st.cmdMemory.calculateFrame.positions[i]);
    s += "networkLayer:" + rt_int(st.networkLayer.lastFastStop) + "," +
         rt_int(st.networkLayer.inconsitentFrameCounter) + "\n";
    s += rt_int(st.resetAllState) + "," + rt_int(st.clientLogLevel) + "," + rt_int(st.mostRecentActiveToolNo) + "," +
         rt_int(st.mostRecentActiveFrameNo) + "," + rt_int(st.fastStop) + "," +
         rt_int(st.sequenceExecutionSingleStep) + "\n";
    // The fixed tail marks a complete text; a logged state without it was cut short.
    s += Rl_StrDataEx(st.triggerSystem) + "enddddddd\n";
    return s;
}
