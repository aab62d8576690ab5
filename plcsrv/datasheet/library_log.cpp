/*
 * Formats severity-tagged text lines for one shared queue and enters alarms into a fixed table of
 * slots. buildLine assembles each line in a stack buffer; calls with a logging record pass through
 * logCounted, which counts a line even when it is too long to queue, while calls without one use
 * the splitting queue directly. RL_LogPop takes entries out again. The alarm functions meet in
 * RL__AlarmMessageHelper, which fills a slot first and then logs the text. No function here takes
 * the data lock, so a caller sharing a record or an alarm log between threads must hold it
 * already.
 */
#include "plcsrv/datasheet/library_log.h"

#include <string.h>

#include <initializer_list>
#include <string_view>

#include "plcsrv/datasheet/alarm_texts.h"
#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/framework/dsexchange.h"

CharGenQue &RL_charLogData = *new CharGenQue;

namespace {

// Lower than LINE_MAX on purpose of the record path: a line of 300 characters is still built and
// counted by logCounted, but then dropped instead of split.
const int RECORD_LINE_MAX = 255;

// The longest line the log keeps (split in two entries); longer lines are
// never built.
const size_t LINE_MAX = 2 * (GENQUE_SLOT_SIZE - 1) + 1;

// The returned view points either at a literal or into the caller's buffer, so that buffer must
// outlive the view. Known severities leave the buffer untouched.
std::string_view severityName(Int severity, char (&unknown)[48])
{
    // A negative severity means the condition is going away: -28 gives "ERROR - leaving". The
    // value is widened before the sign changes.
    const int n = severity < 0 ? -static_cast<int>(severity) : severity;
    const bool leaving = severity < 0;
    switch (n) {
    case RL_LOG_DEBUG: return leaving ? "DEBUG - leaving" : "DEBUG";
    case RL_LOG_INFO: return leaving ? "INFO - leaving" : "INFO";
    case RL_LOG_WARN: return leaving ? "WARN - leaving" : "WARN";
    case RL_LOG_ERROR: return leaving ? "ERROR - leaving" : "ERROR";
    case RL_LOG_FATAL: return leaving ? "FATAL - leaving" : "FATAL";
    default: break;
    }
    // The task manager's own lines have severity 0: no formatter for them.
    static const char kUnknown[] = "UNKNOWN SEVERITY ID: ";
    static const char kLeaving[] = " - leaving";
    // The fixed texts take 21 and 10 of the 48 bytes, which leaves 17 for the digits. The length
    // is tracked by hand because the view needs no terminator.
    size_t length = sizeof kUnknown - 1;
    memcpy(unknown, kUnknown, length);
    length += str_int_digits(n, unknown + length);
    if (leaving) {
        memcpy(unknown + length, kLeaving, sizeof kLeaving - 1);
        length += sizeof kLeaving - 1;
    }
    return std::string_view(unknown, length);
}

// "<severity name> <stamp> <module>: " and the message pieces written into
// line, and their length; 0 when the line would be longer than the log keeps.
size_t buildLine(char (&line)[LINE_MAX], std::initializer_list<std::string_view> message, std::string_view module,
                 Int severity)
{
    char unknown[48];
    const std::string_view name = severityName(severity, unknown);
    const std::string_view stamp = LGF_DTLtoText_DE(RD_SYS_T());
    // The added 1, 1 and 2 are the two spaces and the ": " written below. This sum must match the
    // put calls exactly, since it is the only bound check before they copy.
    size_t size = name.size() + 1 + stamp.size() + 1 + module.size() + 2;
    for (std::string_view p : message)
        size += p.size();
    if (size > LINE_MAX)
        return 0;
    char *at = line;
    auto put = [&at](std::string_view p) {
        // An empty view may hold a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (!p.empty())
            memcpy(at, p.data(), p.size());
        at += p.size();
    };
    put(name);
    put(" ");
    put(stamp);
    put(" ");
    put(module);
    put(": ");
    for (std::string_view p : message)
        put(p);
    return size;
}

// A line with a record: counted in its syslogSentIndex, queued when it has
// at most 255 characters.
void logCounted(std::initializer_list<std::string_view> message, std::string_view module, Int severity,
                LRob_typeLogging *instLogging)
{
    char line[LINE_MAX];
    const size_t size = buildLine(line, message, module, severity);
    // Counted before the length test, so syslogSentIndex also moves on for lines that are dropped.
    // The cast lets the counter wrap to 0 after its largest value.
    if (instLogging != nullptr)
        instLogging->syslogSentIndex = static_cast<UInt>(instLogging->syslogSentIndex + 1);
    // Size 0 can only mean "too long", because even an empty message leaves the separators in the
    // line.
    if (size == 0 || size > static_cast<size_t>(RECORD_LINE_MAX))
        return;
    if (instLogging != nullptr && RL_getClientLogLevel() != 0)
        memcpy(instLogging->combinedLog[0], line, size);
    RL_charLogData.en_queue(line, static_cast<int>(size));
}

// Group 0 falls to the default tag: enterAlarm refuses such an alarm, but its line is still
// logged.
const char *groupTag(USInt group)
{
    switch (group) {
    case RL_ALARM_GROUP_RI: return "{RI}";
    case RL_ALARM_GROUP_RC: return "{RC}";
    case RL_ALARM_GROUP_RA: return "{RA}";
    case RL_ALARM_GROUP_CMD: return "{CMD}";
    default: return "{UNKNOWN}";
    }
}

// Negative, zero or positive as a is older than, as old as or newer than b.
int compareStamps(const DTL &a, const DTL &b)
{
    // Each factor is larger than the highest value of the field it makes room for, so keys sort
    // like dates without being elapsed seconds. 31 January gives 1 * 32 + 31 = 63 and 1 February 2
    // * 32 + 1 = 65. The product passes 32 bits for present-day years, hence long long.
    const long long ka = ((((static_cast<long long>(a.YEAR) * 13 + a.MONTH) * 32 + a.DAY) * 24 + a.HOUR) * 60 +
                          a.MINUTE) * 60 + a.SECOND;
    const long long kb = ((((static_cast<long long>(b.YEAR) * 13 + b.MONTH) * 32 + b.DAY) * 24 + b.HOUR) * 60 +
                          b.MINUTE) * 60 + b.SECOND;
    if (ka != kb)
        return ka < kb ? -1 : 1;
    // Compared rather than subtracted, as an unsigned difference would wrap instead of going
    // negative.
    const UDInt na = a.NANOSECOND, nb = b.NANOSECOND;
    return na < nb ? -1 : na > nb ? 1 : 0;
}

// The slot a new alarm goes to and the prefix its text gets there: a free
// slot; else the oldest of the lowest severity below the new one's; else
// slot 0, marked as a fault of the message handling.
int chooseAlarmSlot(const LRob_typeServerAlarmMessageLogEntry *log, int count, unsigned severity,
                    const char **prefix)
{
    *prefix = "";
    for (int i = 0; i < count; i++)
        if (log[i].message.MsgType == 0)
            return i;
    // With a new severity of 28 and stored ones of 20, 5 and 5, slot 0 is taken first, slot 1
    // replaces it for its lower severity, and slot 2 wins only if its stamp is older than that of
    // slot 1. Equal stamps keep the lower slot.
    int chosen = -1;
    for (int i = 0; i < count; i++) {
        const unsigned s = log[i].message.Severity;
        if (s >= severity)
            continue;
        if (chosen < 0) {
            chosen = i;
            continue;
        }
        const unsigned best = log[chosen].message.Severity;
        if (s < best || (s == best && compareStamps(log[i].message.Timestamp, log[chosen].message.Timestamp) < 0))
            chosen = i;
    }
    if (chosen >= 0) {
        *prefix = "!!MSG_BUFFER_OVERFLOW!! - ";
        return chosen;
    }
    *prefix = "!!MERR_IN_MSG_HANDLING!! - ";
    return 0;
}

void enterAlarm(const std::string &text, Word code, UInt cmdID, SInt severity, USInt group,
                LRob_typeServerAlarmMessageLogEntry *log, UInt length_mslog)
{
    // MsgType 0 marks a free slot, so an entry stored with group 0 would look free at once.
    if (log == nullptr || group == 0)
        return;
    const int count = length_mslog < RL_ALARM_LOG_ENTRIES_USED ? static_cast<int>(length_mslog)
                                                                : RL_ALARM_LOG_ENTRIES_USED;
    if (count <= 0)
        return;
    const char *prefix;
    const int slot = chooseAlarmSlot(log, count, severity, &prefix);
    const std::string full = prefix + text;
    LRob_typeServerAlarmMessageLogEntry entry;
    entry.message.Timestamp = RD_SYS_T();
    entry.message.MsgType = group;
    entry.message.Severity = severity;
    entry.message.ErrorCode = code;
    entry.message.AcrID = cmdID;
    entry.message.CmdType = 0;
    // The prefix counts towards the field: the 26 characters of the overflow mark leave 230 of 256
    // bytes for the text. A text that fills the field has no terminator, so readers must go by
    // Textlength.
    const size_t length = full.size() < sizeof entry.message.Text ? full.size() : sizeof entry.message.Text;
    memcpy(entry.message.Text, full.data(), length);
    entry.message.Textlength = static_cast<UInt>(length);
    // Clears the mark that a displaced alarm may have left in the slot, since the whole entry is
    // copied over it.
    entry.processed = 0;
    memcpy(static_cast<void *>(&log[slot]), &entry, sizeof entry);
}

}  // namespace

void RL_Log(std::string_view message, std::string_view module, Int severity, LRob_typeLogging *instLogging)
{
    logCounted({message}, module, severity, instLogging);
}

void RL_Log(std::string_view message, std::string_view module, Int severity)
{
    // The splitting queue takes up to 511 characters; longer lines are lost.
    char line[LINE_MAX];
    // This path has no record, so it neither counts the line nor touches combinedLog. The last
    // argument of en_queue asks for the split.
    const size_t size = buildLine(line, {message}, module, severity);
    if (size != 0)
        RL_charLogData.en_queue(line, static_cast<int>(size), 1);
}

void RL_Log(std::string_view message, std::string_view module)
{
    RL_Log(message, module, RL_LOG_INFO);
}

std::string RL_LogPop(void)
{
    if (RL_charLogData.is_empty())
        return "";
    // One byte longer than a slot and zeroed, so the text ends in a zero even when it fills the
    // slot. A line that was split comes back in two calls.
    char text[GENQUE_SLOT_SIZE + 1];
    memset(text, 0, sizeof text);
    int length = 0;
    RL_charLogData.de_queue(text, length);
    return std::string(text, strnlen(text, GENQUE_SLOT_SIZE));
}

void RL_LogCmd(std::string_view message, UInt cmdId, UInt cmdType, USInt oldState, USInt newState,
               Word errID, Word warnID, Word infoID, LRob_typeLogging *loggingDB)
{
    const std::string type = RL_ServerCmdTypeToStringHelper(cmdType);
    char id[16];
    const std::string_view idText(id, str_int_digits(cmdId, id));
    // The views in the braces may refer to temporary strings. Those live until the call ends, and
    // logCounted has copied them into its line by then. Error, warning and info are tested
    // separately, so one call can write all three lines.
    if (errID != 0)
        logCounted({message, "{", type, "}[", idText, "] error:", HTA(errID), " - ",
                    RL_ErrorCodeToText(errID, RL_LOG_ERROR)},
                   "{CMD}", RL_LOG_ERROR, loggingDB);
    if (warnID != 0)
        logCounted({message, "{", type, "} [", idText, "] warning: ", HTA(warnID), " - ",
                    RL_ErrorCodeToText(warnID, RL_LOG_WARN)},
                   "{CMD}", RL_LOG_WARN, loggingDB);
    if (infoID != 0)
        logCounted({message, "{", type, "} [", idText, "] warning: ", HTA(infoID), " - ",
                    RL_ErrorCodeToText(infoID, RL_LOG_INFO)},
                   "{CMD}", RL_LOG_INFO, loggingDB);
    // Every command's change of state logs this line.
    const UInt readActualPosition = RL_getAxesGroupParameter()->CMD.ReadWrite.Read.ReadActualPosition.Type;
    // Only the state line is left out for position reads; their error, warning and info lines
    // above are still written.
    if (cmdType != readActualPosition)
        logCounted({message, "{", type, "}[", idText, "] state:", RL_ServerCmdStateToStringHelper(oldState), " > ",
                    RL_ServerCmdStateToStringHelper(newState), infoID != 0 ? HTA(infoID) : std::string()},
                   "{CMD}", RL_LOG_INFO, loggingDB);
}

void RL_LogRcPowerState(USInt newState, USInt transaction, LRob_typeLogging *instLogging)
{
    // State 0 is raised to a warning, here and in RL_LogRiState; the sequence state line below
    // stays at INFO for every state.
    RL_Log(" " + RL_ServerRaStateToStringHelper(newState) + " transaction: " +
               RL_ServerRaTransactionToStringHelper(transaction),
           "{STATE RC POWER}", newState == 0 ? RL_LOG_WARN : RL_LOG_INFO, instLogging);
}

void RL_LogRcSequenceState(USInt newState, LRob_typeLogging *instLogging)
{
    RL_Log(" " + RL_ServerRaStateToStringHelper(newState), "{STATE RC SEQ}", RL_LOG_INFO, instLogging);
}

void RL_LogRiState(USInt newState, LRob_typeLogging *instLogging)
{
    RL_Log(" " + RL_ServerRiStateToStringHelper(newState), "{STATE RI}", newState == 0 ? RL_LOG_WARN : RL_LOG_INFO,
           instLogging);
}

void RL__AlarmMessageHelper(std::string text, Word code, UInt cmdID, SInt severity, USInt group,
                            LRob_typeLogging *internalLogging,
                            LRob_typeServerAlarmMessageLogEntry *messageLog, UInt length_mslog)
{
    // The two steps are independent. A text too long for a log line is still entered, cut to its
    // field, and a null messageLog still gives a log line. The overflow prefixes appear only in
    // the entry, not in the line.
    enterAlarm(text, code, cmdID, severity, group, messageLog, length_mslog);
    RL_Log(text, groupTag(group), static_cast<Int>(static_cast<unsigned>(severity)), internalLogging);
}

namespace {

void raiseAlarm(const std::string &text, Word code, UInt cmdID, SInt severity, USInt group,
                LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *messageLog)
{
    // A null log is passed on as a null entry pointer, which enterAlarm ignores, so the line is
    // still logged.
    RL__AlarmMessageHelper(text, code, cmdID, severity, group, internalLogging,
                           messageLog != nullptr ? messageLog->messageEntries : nullptr,
                           RL_ALARM_LOG_ENTRIES_USED);
}

}  // namespace

void RL_AlarmMessageCMDError(std::string text, Word code, UInt cmdID, LRob_typeLogging *internalLogging,
                             LRob_typeAlarmMessageLog *messageLog)
{
    // The only alarm function that passes a command ID on; the Ra and Ri ones enter 0.
    raiseAlarm(text, code, cmdID, RL_LOG_ERROR, RL_ALARM_GROUP_CMD, internalLogging, messageLog);
}

void RL_AlarmMessageRaError(std::string text, Word code, LRob_typeLogging *internalLogging,
                            LRob_typeAlarmMessageLog *messageLog)
{
    raiseAlarm(text, code, 0, RL_LOG_ERROR, RL_ALARM_GROUP_RA, internalLogging, messageLog);
}

void RL_AlarmMessageRaWarning(std::string text, Word code, LRob_typeLogging *internalLogging,
                              LRob_typeAlarmMessageLog *messageLog)
{
    raiseAlarm(text, code, 0, RL_LOG_WARN, RL_ALARM_GROUP_RA, internalLogging, messageLog);
}

void RL_AlarmMessageRaInfo(std::string text, Word code, LRob_typeLogging *internalLogging,
                           LRob_typeAlarmMessageLog *messageLog)
{
    // Info alarms take slots too. With severity 5 they are the first to be displaced when a
    // warning or an error meets a full log.
    raiseAlarm(text, code, 0, RL_LOG_INFO, RL_ALARM_GROUP_RA, internalLogging, messageLog);
}

void RL_AlarmMessageRiError(std::string text, Word code, LRob_typeLogging *internalLogging,
                            LRob_typeAlarmMessageLog *messageLog)
{
    raiseAlarm(text, code, 0, RL_LOG_ERROR, RL_ALARM_GROUP_RI, internalLogging, messageLog);
}

void RL_AlarmMessageRiWarning(std::string text, Word code, LRob_typeLogging *internalLogging,
                              LRob_typeAlarmMessageLog *messageLog)
{
    raiseAlarm(text, code, 0, RL_LOG_WARN, RL_ALARM_GROUP_RI, internalLogging, messageLog);
}

void RL_AlarmMessageRiInfo(std::string text, Word code, LRob_typeLogging *internalLogging,
                           LRob_typeAlarmMessageLog *messageLog)
{
    raiseAlarm(text, code, 0, RL_LOG_INFO, RL_ALARM_GROUP_RI, internalLogging, messageLog);
}

void RL_AlarmMessageRiFatalError(std::string text, Word code, LRob_typeLogging *internalLogging,
                                 LRob_typeAlarmMessageLog *messageLog, LRob_typeSystemState *systemState)
{
    // Severity 29 ranks above the 28 of an error, so in a log full of errors a fatal alarm
    // displaces the oldest of them instead of falling back to slot 0.
    raiseAlarm(text, code, 0, RL_LOG_FATAL, RL_ALARM_GROUP_RI, internalLogging, messageLog);
    // The flag is set even when the alarm could not be entered because messageLog is null.
    if (systemState != nullptr)
        systemState->resetAllState = 1;
}
