#ifndef CMDIFACE_LUAAPP_TESTS_POINTDB_QUERY_H
#define CMDIFACE_LUAAPP_TESTS_POINTDB_QUERY_H

// Reads the point database with the sqlite3 command line, as a user would.

#include <stdio.h>

#include <string>

// The rows of query on the database file at path, as sqlite3 prints them.
inline std::string pointDbQuery(const std::string &path, const std::string &query)
{
    const std::string command = "sqlite3 '" + path + "' \"" + query + "\"";
    FILE *p = popen(command.c_str(), "r");
    if (p == nullptr) return "popen failed";
    char out[1024] = "";
    const size_t n = fread(out, 1, sizeof out - 1, p);
    pclose(p);
    return std::string(out, n);
}

#endif
