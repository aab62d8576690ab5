#ifndef PLCSRV_DATASHEET_ALARM_TEXTS_H
#define PLCSRV_DATASHEET_ALARM_TEXTS_H

// English texts of the 16-bit alarm, warning and information codes that the
// robot side reports to the PLC.

#include <string>

#include "datasheet_types.h"

// One code and its text; the generated table holds them by ascending code.
struct AlarmTextRow {
    Word code;
    const char *text;
};
extern const AlarmTextRow ALARM_TEXT_ROWS[];
extern const int ALARM_TEXT_ROW_COUNT;

// The code's text, "Warning Code( <code> ) Not Defined" for a code without
// one; a severity of 0 or above 32 gives "Severity (<n>) Not Defined"
// whatever the code.
std::string RL_ErrorCodeToText(DWord code, SInt Severity);

#endif
