#ifndef PLCSRV_DATASHEET_STATE_TEXTS_H
#define PLCSRV_DATASHEET_STATE_TEXTS_H

// Log texts of the records whose layout the record table's notation does not
// cover: the logging record, the active command register and the system
// state (which labels its parts).

#include <string>

#include "datasheet_types.h"

// Each non-empty row as "<index>,<text>\n", then syslogSentIndex and ",".
std::string Rl_StrDataEx(const LRob_typeLogging &ts);
// The command and response execution orders as "<i>:<value>," runs, the
// order numbers, then the entries 0, 1, 2 and 49.
std::string Rl_StrDataEx(const LRob_typeServerACR &ts);
std::string Rl_StrDataEx(LRob_typeSystemState *ts);

#endif
