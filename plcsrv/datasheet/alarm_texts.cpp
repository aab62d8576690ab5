/*
 * Finds an alarm text by binary search, which relies on the table's ascending codes.
 */
#include "plcsrv/datasheet/alarm_texts.h"

#include <algorithm>

std::string RL_ErrorCodeToText(DWord code, SInt Severity)
{
    // A negative severity wraps to a large number, so -1 is refused as above 32 and printed as
    // 4294967295.
    const unsigned severity = Severity;
    if (severity == 0 || severity > 32)
        return "Severity (" + std::to_string(severity) + ") Not Defined";
    const AlarmTextRow *end = ALARM_TEXT_ROWS + ALARM_TEXT_ROW_COUNT;
    const AlarmTextRow *row = std::lower_bound(
        ALARM_TEXT_ROWS, end, code, [](const AlarmTextRow &r, DWord c) { return r.code < c; });
    if (row != end && row->code == code)
        return row->text;
    return "Warning Code( " + std::to_string(code) + " ) Not Defined";
}
