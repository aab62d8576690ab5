#ifndef PLCSRV_DATASHEET_LIBRARY_LOG_H
#define PLCSRV_DATASHEET_LIBRARY_LOG_H

// The PLC library's log: severity-tagged lines in one process-wide queue
// that the bridge drains, the command-event and state-change lines, and the
// alarm functions, which log a line and enter the alarm into the alarm
// message log the PLC reads.

#include <string>
#include <string_view>

#include "datasheet_types.h"
#include "plcsrv/framework/genque.h"

// Severities of the log lines and alarm messages.
enum {
    RL_LOG_DEBUG = 4,
    RL_LOG_INFO = 5,
    RL_LOG_WARN = 20,
    RL_LOG_ERROR = 28,
    RL_LOG_FATAL = 29,
};

// Alarm message groups; MsgType of an entered message.
enum {
    RL_ALARM_GROUP_RI = 1,
    RL_ALARM_GROUP_RC = 2,
    RL_ALARM_GROUP_RA = 3,
    RL_ALARM_GROUP_CMD = 4,
};

// Entries of the alarm message log the alarm functions may use.
enum { RL_ALARM_LOG_ENTRIES_USED = 49 };

// The log line queue, built at load time and never cleared. It is never
// destroyed either: the programs' threads log until the process ends, after
// the exit's destructors have run.
extern CharGenQue &RL_charLogData;

// "<severity name> <d-m-y-h-m-s> <module>: <message>". With a record: the
// line is counted in its syslogSentIndex and queued only when it has at most
// 255 characters. Without one: up to 511 characters, split in two entries
// past 255; longer lines are lost.
void RL_Log(std::string_view message, std::string_view module, Int severity, LRob_typeLogging *instLogging);
void RL_Log(std::string_view message, std::string_view module, Int severity);
void RL_Log(std::string_view message, std::string_view module);
// The oldest queued line, or the empty string.
std::string RL_LogPop(void);

// Error, warning and info lines of one active command and its state line.
void RL_LogCmd(std::string_view message, UInt cmdId, UInt cmdType, USInt oldState, USInt newState,
               Word errID, Word warnID, Word infoID, LRob_typeLogging *loggingDB);
void RL_LogRcPowerState(USInt newState, USInt transaction, LRob_typeLogging *instLogging);
void RL_LogRcSequenceState(USInt newState, LRob_typeLogging *instLogging);
void RL_LogRiState(USInt newState, LRob_typeLogging *instLogging);

// Logs text under the group's tag and enters the alarm into the first
// length_mslog entries of messageLog (none when it is null or group is 0).
void RL__AlarmMessageHelper(std::string text, Word code, UInt cmdID, SInt severity, USInt group,
                            LRob_typeLogging *internalLogging,
                            LRob_typeServerAlarmMessageLogEntry *messageLog, UInt length_mslog);

void RL_AlarmMessageCMDError(std::string text, Word code, UInt cmdID, LRob_typeLogging *internalLogging,
                             LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRaError(std::string text, Word code, LRob_typeLogging *internalLogging,
                            LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRaWarning(std::string text, Word code, LRob_typeLogging *internalLogging,
                              LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRaInfo(std::string text, Word code, LRob_typeLogging *internalLogging,
                           LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRiError(std::string text, Word code, LRob_typeLogging *internalLogging,
                            LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRiWarning(std::string text, Word code, LRob_typeLogging *internalLogging,
                              LRob_typeAlarmMessageLog *messageLog);
void RL_AlarmMessageRiInfo(std::string text, Word code, LRob_typeLogging *internalLogging,
                           LRob_typeAlarmMessageLog *messageLog);
// Also sets the system state's resetAllState.
void RL_AlarmMessageRiFatalError(std::string text, Word code, LRob_typeLogging *internalLogging,
                                 LRob_typeAlarmMessageLog *messageLog, LRob_typeSystemState *systemState);

#endif
