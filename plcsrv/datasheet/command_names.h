#ifndef PLCSRV_DATASHEET_COMMAND_NAMES_H
#define PLCSRV_DATASHEET_COMMAND_NAMES_H

// Words and stamps of the library log: names of command types, command
// states, execution modes and state-machine states and transactions, the
// hexadecimal text of a code, and the local date and time.

#include <string>

#include "datasheet_types.h"

// The catalogue name of a command type (read from the live catalogue);
// "INVALID CMD TYPE: 0 " for 0, "unknown cmd type: <n>" otherwise.
std::string RL_ServerCmdTypeToStringHelper(UInt cmdType);
std::string RL_ServerCmdStateToStringHelper(USInt cmdState);
std::string RL_ServerExecutionModeToStringHelper(USInt mode);
std::string RL_ServerRaStateToStringHelper(USInt state);
std::string RL_ServerRaTransactionToStringHelper(USInt transaction);
std::string RL_ServerRiStateToStringHelper(USInt state);

// Lower-case hexadecimal digits, no prefix, no leading zeros.
std::string HTA(Word id);

// The local date and time; WEEKDAY stays 5 and NANOSECOND 0.
DTL RD_SYS_T(void);
// Day, month, year, hour, minute and second joined by "-", no padding.
std::string LGF_DTLtoString_DE(DTL time);
// The same text in a buffer of the calling thread, valid until its next call.
const char *LGF_DTLtoText_DE(DTL time);
// Datee: days since 1990-01-01; Time: milliseconds since midnight. A date
// before 1990 gives 0 and 0.
LRob_typeServerTimeStamp RL_DTLtoServerTimeStamp(const DTL &time);
// The current local time as a telegram time stamp.
LRob_typeServerTimeStamp RL_HelpRdLocTimestamp(void);

#endif
