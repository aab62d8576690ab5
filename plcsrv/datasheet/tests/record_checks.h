#ifndef PLCSRV_DATASHEET_TESTS_RECORD_CHECKS_H
#define PLCSRV_DATASHEET_TESTS_RECORD_CHECKS_H

#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "datasheet_types.h"

// A new DTL: 1970-01-01, a Thursday (weekday 5), midnight.
inline void expectDefaultDtl(const DTL &d)
{
    EXPECT_EQ(+d.YEAR, 1970);
    EXPECT_EQ(+d.MONTH, 1);
    EXPECT_EQ(+d.DAY, 1);
    EXPECT_EQ(+d.WEEKDAY, 5);
    EXPECT_EQ(d.HOUR + d.MINUTE + d.SECOND, 0);
    EXPECT_EQ(+d.NANOSECOND, 0u);
}

// The whole file, or the empty string when it cannot be read.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

#endif
