// Value formats and piece reading shared by the record converters.

#include "plcsrv/framework/rovar_text.h"

#include <stdio.h>
#include <stdlib.h>

#include "plcsrv/framework/dsexchange.h"

void rovar_put_int(std::string &s, KELM_INT32 v)
{
    // The longest value, "-2147483648", needs 11 characters and the terminator.
    char buf[16];
    int n = snprintf(buf, sizeof buf, "%d", (int)v);
    s.append(buf, (size_t)n);
}

void rovar_put_double(std::string &s, double v)
{
    // "%.3f" of the largest double has 309 digits before the point.
    char buf[400];
    // The longest text has 314 characters: sign, 309 digits, point and three decimals.
    int n = snprintf(buf, sizeof buf, "%.3f", v);
    if (n < 0) return;
    s.append(buf, (size_t)n < sizeof buf ? (size_t)n : sizeof buf - 1);
}

bool rovar_pieces(const std::string &text, std::vector<std::string> &pieces, size_t count)
{
    pieces.clear();
    strint_split(text, pieces, ",");
    // The pieces stay filled when the count differs. Readers that accept several lengths rely on
    // this: they pass 0, ignore the result and test the size themselves.
    return pieces.size() == count;
}

KELM_INT32 rovar_int(const std::string &piece) { return (KELM_INT32)atoi(piece.c_str()); }

double rovar_double(const std::string &piece) { return atof(piece.c_str()); }

std::string rovar_join(const std::vector<std::string> &pieces, size_t first, size_t n)
{
    std::string s;
    // Stops at the end of pieces, so a range that reaches too far gives a shorter text.
    for (size_t i = first; i < first + n && i < pieces.size(); i++) {
        if (i > first) s += ',';
        s += pieces[i];
    }
    return s;
}
