#ifndef PLCSRV_FRAMEWORK_ROVAR_TEXT_H
#define PLCSRV_FRAMEWORK_ROVAR_TEXT_H

// Value formats and piece reading shared by the record converters.

#include <string>
#include <vector>

#include "plcsrv/framework/kelm_type.h"

// Characters reserved per value when a writer sizes its string: enough for
// ordinary values, so that a long text grows without copying.
#define ROVAR_VALUE_WIDTH 12

// Append one value: an integer as "%d", a double as "%.3f".
void rovar_put_int(std::string &s, KELM_INT32 v);
void rovar_put_double(std::string &s, double v);

// Splits text at "," into pieces (cleared first); true when the count is
// exactly count.
bool rovar_pieces(const std::string &text, std::vector<std::string> &pieces, size_t count);

// A piece by the C library's rules: leading blanks skipped, the longest
// numeric prefix taken, 0 when there is none.
KELM_INT32 rovar_int(const std::string &piece);
double rovar_double(const std::string &piece);

// The pieces [first, first + n) joined again by ",", for readers that hand
// part of their text to another record's reader.
std::string rovar_join(const std::vector<std::string> &pieces, size_t first, size_t n);

#endif
