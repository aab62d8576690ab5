// The named-point database of the controller: points stored and looked up by
// name, every name and value bound as a parameter, never pasted into SQL.

#include <sqlite3.h>
#include <stdio.h>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "exthal/kxexhaltcpcycledatathread.h"

// Opens the SQLite file of named points and stores or looks up rows through the handle it returns.
// The caller owns that handle and closes it; insert and find leave it open even when they fail.
// Failures come back as text in the caller's message buffer, which stays untouched on success. An
// insert adds a row without replacing an earlier one of the same name, and the lookup relies on
// that order.
sqlite3 *luaAppPointDbOpen(bool createTable, char *message, size_t size)
{
    char path[512];
    SysPath(EXHAL_CONTROLLER_DB, path, sizeof path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, so it must be closed here;
        // closing null does nothing.
        sqlite3_close(db);
        Write_Log(LOG_INFO, "splite3 open failed");
        snprintf(message, size, "splite3 open failed");
        return nullptr;
    }
    if (createTable) {
        // Fails harmlessly when the table is there already.
        char *ignored = nullptr;
        sqlite3_exec(db,
                     "CREATE TABLE point_variables(name TEXT(128), x REAL, y REAL, z REAL, rx REAL, ry REAL, "
                     "rz REAL)",
                     nullptr, nullptr, &ignored);
        sqlite3_free(ignored);
    }
    return db;
}

int luaAppPointDbInsert(sqlite3 *db, const char *name, const double v[6], char *message, size_t size)
{
    sqlite3_stmt *insert = nullptr;
    int rc = sqlite3_prepare_v2(db, "INSERT INTO point_variables VALUES(?, ?, ?, ?, ?, ?, ?)", -1, &insert, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(insert, 1, name, -1, SQLITE_TRANSIENT);
        // Parameters count from 1 and the name takes the first, so v[0] goes to parameter 2 and
        // v[5] to 7.
        for (int k = 0; k < 6; ++k) sqlite3_bind_double(insert, k + 2, v[k]);
        rc = sqlite3_step(insert) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
    }
    if (rc != SQLITE_OK) {
        // The text is read before sqlite3_finalize, because it belongs to the connection's most
        // recent call.
        snprintf(message, size, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        Write_Log(LOG_INFO, "%s", message);
    }
    sqlite3_finalize(insert);
    return rc == SQLITE_OK ? 0 : -1;
}

// Rows come in the order they were stored, so the newest row of a name wins.
int luaAppPointDbFind(sqlite3 *db, const char *name, double v[6], char *message, size_t size)
{
    sqlite3_stmt *query = nullptr;
    int rc = sqlite3_prepare_v2(db, "SELECT x, y, z, rx, ry, rz FROM point_variables WHERE name = ? ORDER BY rowid",
                                -1, &query, nullptr);
    bool found = false;
    if (rc == SQLITE_OK) {
        sqlite3_bind_text(query, 1, name, -1, SQLITE_TRANSIENT);
        // Each row overwrites v, so the last one stays; with no row v keeps the caller's values.
        while ((rc = sqlite3_step(query)) == SQLITE_ROW) {
            for (int k = 0; k < 6; ++k) v[k] = sqlite3_column_double(query, k);
            found = true;
        }
        if (rc == SQLITE_DONE) rc = SQLITE_OK;
    }
    if (rc != SQLITE_OK) {
        snprintf(message, size, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        Write_Log(LOG_INFO, "%s", message);
        sqlite3_finalize(query);
        return -1;
    }
    sqlite3_finalize(query);
    if (!found) {
        snprintf(message, size, "sqlite3 %s is not exsit", name);
        Write_Log(LOG_INFO, "%s", message);
        return 1;
    }
    return 0;
}
