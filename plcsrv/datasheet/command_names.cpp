/*
 * Turns the numeric codes of commands and state machines into words for the log, and the clock
 * into log text and telegram time stamps. Command types are looked up in the live catalogue, so
 * that must be filled first; the other codes go through small constant tables and one shared
 * template, and a code without a row yields a fallback text that ends in the number. The time
 * functions form a chain: the clock reading becomes a DTL, which is then turned into dash-joined
 * text or into a day count with milliseconds. Two of them keep their last result per thread, so
 * they need no lock.
 */
#include "plcsrv/datasheet/command_names.h"

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/framework/gftm.h"

namespace {

// The catalogue entries whose names the log uses; the catalogue's other
// entries answer as unknown types.
const size_t NAMED_ENTRIES[] = {
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.EnableRobot),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.ResetMessages),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.SetOperationMode),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.SetSequence),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.SwitchLanguage),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, General.RestartController),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.ChangeSpeedOverride),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.GroupContinue),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.GroupInterrupt),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.GroupStop),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.Jog),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveAxesAbsolute),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveDirectAbsolute),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveLinearAbsolute),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.ReturnToPath),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveAxesRelative),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveDirectRelative),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveLinearRelative),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadActTCPVelocity),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.CamDisc.MoveCircularTrigger),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.CamDisc.MoveDirectTrigger),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.CamDisc.MoveLinearTrigger),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Extended.MoveToEndPosition),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Extended.MoveToEndPositionJ),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.ReactAtTrigger),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.SetTriggerError),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.SetTriggerLimit),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.SetTriggerMotion),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.SetTriggerRegister),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.SetTriggerUser),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Trigger.WaitForTrigger),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveLinearAbsoluteJ),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveLinearOffset),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveDirectOffset),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveCircularAbsolute),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Basic.MoveCircularRelative),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MoveApproachLin),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MoveDepartLin),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MoveApproachDirect),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MoveDepartDirect),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MovePickPlaceLin),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Move.Kombination.MovePickPlaceDirect),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadActualPosition),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadFrameData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadLoadData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadRobotDefaultDynamics),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadRobotReferenceDynamics),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadRobotSWLimits),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadToolData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Read.ReadSystemVariable),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteFrameData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteLoadData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteRobotDefaultDynamics),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteRototReferenceDynamics),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteRobotSWLimits),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, ReadWrite.Write.WriteToolData),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Internal.TestFragmentierung),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Internal.TestServer),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadAnalogInput),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadDigitalInputs),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadDigitalOutputs),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadIntegers),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadReals),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.WriteDigitalOutputs),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.WriteIntegers),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.WriteReals),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.ReadAnalogOutput),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Periphery.WriteAnalogOutput),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.WaitTime),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.CalculateCartesianPosition),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.CalculateFrame),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.CalculateTool),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.CalculateForwardKinematic),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.CalculateInverseKinematic),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.Calculation.ShiftPosition),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.WorkArea.ActivateWorkArea),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.WorkArea.MonitorWorkArea),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.WorkArea.ReadWorkArea),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Extended.WorkArea.WriteWorkArea),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Internal.ExchangeConfiguration),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Internal.ReadMessages),
    offsetof(LRob_typeServerAxesGroupParameterCmdDefinition, Internal.ReadRobotData),
};

// One row of a code table. The codes have gaps, so the tables are searched by value and their
// order does not matter as long as no code appears twice.
struct ValueName {
    int value;
    const char *name;
};

// The codes jump from 6 to 10 and from 10 to 14, so a value in between, such as 7, is reported as
// unknown.
const ValueName CMD_STATES[] = {{0, "EMPTY"}, {1, "CREATED"}, {2, "BUFFERED"}, {3, "IN_PLANNER"},
                                {4, "ACTIVE"}, {5, "INTERRUPTED"}, {6, "ABORT_REQUEST"},
                                {10, "DONE"}, {14, "ABORTED"}, {15, "ERROR"}};
// Codes 4 to 6 have no row; the secondary-sequence modes start at 7.
const ValueName EXECUTION_MODES[] = {{0, "PRIM_SEQ_BUFF"}, {1, "PRIM_SEQ_BUFF_ABORT"},
                                     {2, "PAR_BUFFER"},    {3, "PAR_BUFF_TASK"},
                                     {7, "SEC_SEQ_BUFF"},  {8, "SEC_SEQ_BUFF_ABORT"},
                                     {9, "STOP"}};
// Two ranges share this table: 0 to 2 for enabling and 91 to 95 for the sequence states, so one
// state byte is enough to tell them apart.
const ValueName RA_STATES[] = {{0, "NOT_ENABLED"},       {1, "ENABLING"},  {2, "ENABLED"},
                               {91, "IDLE"},             {92, "EXECUTING"},
                               {93, "INTERRUPT_ACTIVE"}, {94, "STOPPING_GROUP"},
                               {95, "INTERRUPTING"}};
// Unlike the state tables, these names keep their full prefix, and the log shows them that way.
// Codes in the hundreds belong to the sequence and those above 200 to the power transitions.
const ValueName RA_TRANSACTIONS[] = {
    {112, "RL_SERVER_TR_RA_SEQ_SEQUENCE_EMPTY"},   {113, "RL_SERVER_TR_RA_SEQ_INTERRUPT"},
    {114, "RL_SERVER_TR_RA_SEQ_STOP"},             {115, "RL_SERVER_TR_RA_SEQ_CONTINUE"},
    {116, "RL_SERVER_TR_RA_SEQ_CMDS_IN_SEQUENCE"}, {118, "RL_SERVER_TR_RA_SEQ_STOP_COMPLETED"},
    {119, "RL_SERVER_TR_RA_SEQ_INTERRUPT_COMPLETED"},
    {209, "RL_SERVER_TR_RA_POWER_ENABLE_COMPLETE"}, {210, "RL_SERVER_TR_RA_POWER_ENABLE"},
    {211, "RL_SERVER_TR_RA_POWER_ERROR"},           {217, "RL_SERVER_TR_RA_POWER_DISABLE"}};
const ValueName RI_STATES[] = {{0, "NOT_INITIALIZED"}, {71, "INITIALIZED"}, {72, "SYNCHRONIZED"}};

// Takes the table by reference so that its length N is deduced; a table can grow without a count
// to maintain. The unknown text must end with its own separator, since the number is appended
// directly.
template <size_t N>
std::string nameOf(const ValueName (&table)[N], int value, const char *unknown)
{
    // The first matching row wins, so a second row with the same value would never be reached.
    for (const ValueName &row : table)
        if (row.value == value)
            return row.name;
    // The value arrives as an int, so it is printed as a decimal number; a one-byte code passed on
    // as a character type could end up as a character instead.
    return unknown + std::to_string(value);
}

// Gregorian rule: 2024 is a leap year, 2100 is not because it divides by 100, and 2000 is because
// it divides by 400.
bool isLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

}  // namespace

// Searches the listed offsets in the live catalogue, so a name changed there shows up in the next
// log line. 1000 gives "Enable Robot"; 7001 gives "unknown cmd type: 7001", because CallSubprogram
// is in the catalogue but not in the list.
std::string RL_ServerCmdTypeToStringHelper(UInt cmdType)
{
    // Answered before the search, as an entry whose type was never filled could hold 0 and would
    // match. The text ends in a space.
    if (cmdType == 0)
        return "INVALID CMD TYPE: 0 ";
    const char *catalogue = reinterpret_cast<const char *>(&RL_getAxesGroupParameter()->CMD);
    for (size_t offset : NAMED_ENTRIES) {
        // Used for the name bytes only; the type is copied out separately below.
        const LRob_typeServerCMDParameter *entry =
            reinterpret_cast<const LRob_typeServerCMDParameter *>(catalogue + offset);
        UInt type;
        // The entries are packed, so the type may lie at an address not aligned for its width;
        // copying the bytes avoids a misaligned load.
        memcpy(&type, catalogue + offset + offsetof(LRob_typeServerCMDParameter, Type), sizeof type);
        // The length is capped at the field size, so a name that fills the whole field without a
        // terminating zero is still read within bounds.
        if (type == cmdType)
            return std::string(entry->Name, strnlen(entry->Name, sizeof entry->Name));
    }
    return "unknown cmd type: " + std::to_string(cmdType);
}

// Code 4 gives "ACTIVE", code 7 gives "unknown state id: 7".
std::string RL_ServerCmdStateToStringHelper(USInt cmdState)
{
    return nameOf(CMD_STATES, cmdState, "unknown state id: ");
}

// Code 9 gives "STOP", code 5 gives "unknown ExecutionMode id: 5".
std::string RL_ServerExecutionModeToStringHelper(USInt mode)
{
    return nameOf(EXECUTION_MODES, mode, "unknown ExecutionMode id: ");
}

// Code 92 gives "EXECUTING", code 3 gives "unknown RA state id: 3".
std::string RL_ServerRaStateToStringHelper(USInt state)
{
    return nameOf(RA_STATES, state, "unknown RA state id: ");
}

std::string RL_ServerRaTransactionToStringHelper(USInt transaction)
{
    return nameOf(RA_TRANSACTIONS, transaction, "unknown RA state id: ");
}

// Code 72 gives "SYNCHRONIZED"; 0 is a known state here, not a missing one.
std::string RL_ServerRiStateToStringHelper(USInt state)
{
    return nameOf(RI_STATES, state, "unknown RI state id: ");
}

std::string HTA(Word id)
{
    // A 16-bit code needs at most four digits and the terminating zero, so 8 bytes suffice: 0x80A1
    // becomes "80a1" and 0 becomes "0".
    char text[8];
    snprintf(text, sizeof text, "%x", static_cast<unsigned>(id));
    return text;
}

// Reads the clock on each call but converts to local time only when the second has changed since
// this thread's last successful conversion.
DTL RD_SYS_T(void)
{
    // Every log line reads the clock, many within one second: the local
    // time of a second is converted once per thread.
    thread_local decltype(KELM_timestamp{}.tm_sec) convertedSecond = -1;
    // Valid only while convertedSecond holds the second it was made from; the two are always
    // updated together.
    thread_local DTL converted;
    DTL now;
    KELM_timestamp stamp = {0, 0};
    GFTM_STANDARD_TIME_STRUCT local;
    memset(&local, 0, sizeof local);
    GFTM_get_timestamp(&stamp);
    // The start value -1 marks an empty cache. Without the test for a non-negative second, a clock
    // reading of -1 would match it and return a time that was never converted.
    if (stamp.tm_sec >= 0 && stamp.tm_sec == convertedSecond)
        return converted;
    // On failure the caller gets the DTL with its initial values. The cache stays untouched, so
    // the next call tries the conversion again.
    if (GFTM_timestamp_to_standard_time(stamp, &local) != 0)
        return now;
    now.YEAR = static_cast<UInt>(local.year);
    now.MONTH = static_cast<USInt>(local.month);
    now.DAY = static_cast<USInt>(local.day);
    now.HOUR = static_cast<USInt>(local.hour);
    now.MINUTE = static_cast<USInt>(local.minute);
    now.SECOND = static_cast<USInt>(local.second);
    // Set only after a successful conversion, so a failed one is never served from the cache.
    convertedSecond = stamp.tm_sec;
    converted = now;
    return now;
}

// Formats only when one of the six printed fields differs from the last call on this thread. A
// caller that keeps the pointer will see its text change with a later call for another time; the
// string variant avoids that.
const char *LGF_DTLtoText_DE(DTL time)
{
    // Each log line prints its stamp; lines of one second share the text.
    thread_local int last[6] = {-1, -1, -1, -1, -1, -1};
    thread_local char text[64];
    // Gathered into plain ints so that the byte comparison below sees no padding and no fields
    // that are not printed, such as the nanoseconds.
    const int fields[6] = {time.DAY, time.MONTH, static_cast<int>(time.YEAR), time.HOUR, time.MINUTE, time.SECOND};
    if (memcmp(fields, last, sizeof fields) != 0) {
        // 5 March 2024, 09:07:02 becomes "5-3-2024-9-7-2".
        snprintf(text, sizeof text, "%d-%d-%d-%d-%d-%d", fields[0], fields[1], fields[2], fields[3], fields[4],
                 fields[5]);
        memcpy(last, fields, sizeof fields);
    }
    return text;
}

// Copies the text out of the thread's buffer, so the result stays unchanged when another time is
// formatted.
std::string LGF_DTLtoString_DE(DTL time)
{
    return LGF_DTLtoText_DE(time);
}

// Counts whole days from 1990-01-01 and the milliseconds within the day separately; no time zone
// is applied, so the stamp is in whatever time the DTL holds.
LRob_typeServerTimeStamp RL_DTLtoServerTimeStamp(const DTL &time)
{
    LRob_typeServerTimeStamp stamp;
    // Zeroed first so that the early return below hands back a defined stamp of 0 and 0.
    stamp.Datee = 0;
    stamp.Time = 0;
    const int year = time.YEAR, month = time.MONTH, day = time.DAY;
    // The month must be checked before it is used as an index into the twelve-entry table. A
    // rejected date drops the time of day as well.
    if (year < 1990 || month < 1 || month > 12 || day < 1)
        return stamp;
    // Days before each month in a common year; the leap day is added separately for months after
    // February.
    static const int DAYS_BEFORE_MONTH[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    long days = 0;
    // Adds the full years before the given one, so a date in 1990 adds nothing here.
    for (int y = 1990; y < year; y++)
        days += isLeapYear(y) ? 366 : 365;
    // For 1 March 2024 the years give 12418 days, the table 59 and the leap day 1, and day - 1
    // adds 0: 12478. The last term makes 1 January 1990 day 0.
    days += DAYS_BEFORE_MONTH[month - 1] + (month > 2 && isLeapYear(year) ? 1 : 0) + day - 1;
    // The telegram's DATE is a 16-bit day count; its bit pattern is kept.
    stamp.Datee = static_cast<Date>(static_cast<uint16_t>(days));
    const UDInt nanosecond = time.NANOSECOND;
    // 13:45:30 with 250000000 ns gives 49530 s, so 49530000 + 250 = 49530250. Fractions of a
    // millisecond are cut off, and the unsigned factors keep the sum in unsigned arithmetic.
    stamp.Time = ((time.HOUR * 60u + time.MINUTE) * 60u + time.SECOND) * 1000u + nanosecond / 1000000u;
    return stamp;
}

// The clock's DTL carries no fraction of a second, so Time is a multiple of 1000 here.
LRob_typeServerTimeStamp RL_HelpRdLocTimestamp(void)
{
    return RL_DTLtoServerTimeStamp(RD_SYS_T());
}
