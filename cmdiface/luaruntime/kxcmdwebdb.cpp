// Reads and writes of the web front end's point, frame and payload databases,
// and the Lua built-in that reads a named teaching point.
//
// Keys always reach SQLite as bound parameters (names as text, numbers as
// integers), never inside the statement text, so a name with quotes or
// SQL in it is only ever compared literally.

#include "cmdiface/luaruntime/kxcmdwebdb.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/iofault/jmcrobotmode.h"

namespace {

// Opens an existing database for reading and writing. A missing file is not
// created: the web front end owns the files and their tables.
sqlite3 *openWebDb(const char *sysPath, const char *failMessage)
{
    sqlite3 *db = nullptr;
    const std::string path = SysPath(sysPath);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        Write_Log(LOG_INFO, "%s", failMessage);
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

// Column values are converted from their text, as the web front end stores
// them; a missing column or NULL reads as 0.
const char *columnText(sqlite3_stmt *stmt, int column)
{
    if (column >= sqlite3_column_count(stmt)) return "0";
    const unsigned char *text = sqlite3_column_text(stmt, column);
    return text != nullptr ? (const char *)text : "0";
}
double columnReal(sqlite3_stmt *stmt, int column) { return strtod(columnText(stmt, column), nullptr); }
int columnInt(sqlite3_stmt *stmt, int column) { return atoi(columnText(stmt, column)); }

enum QueryResult { kRowFound, kNoRow, kQueryError };

// Runs a prepared select to its end and hands each row to fill, so that the
// last row returned is the one left in the record. On a query error the
// message is logged unless quiet.
template <typename Fill>
QueryResult selectRows(sqlite3 *db, sqlite3_stmt *stmt, bool quiet, Fill fill)
{
    QueryResult result = kNoRow;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        fill(stmt);
        result = kRowFound;
    }
    if (rc != SQLITE_DONE) {
        if (!quiet) Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        return kQueryError;
    }
    return result;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql, bool quiet)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
        if (!quiet) Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        sqlite3_finalize(stmt);
        return nullptr;
    }
    return stmt;
}

// Reads the rows of one key into a local record; the caller's record changes
// only when a row was found.
template <typename Record, typename Fill>
QueryResult readRow(sqlite3 *db, const char *sql, bool quiet, Record *out, Fill fill,
                    void (*bind)(sqlite3_stmt *, const void *), const void *key)
{
    sqlite3_stmt *stmt = prepare(db, sql, quiet);
    if (stmt == nullptr) return kQueryError;
    bind(stmt, key);
    Record record = *out;
    const QueryResult result = selectRows(db, stmt, quiet, [&](sqlite3_stmt *row) { fill(row, &record); });
    sqlite3_finalize(stmt);
    if (result == kRowFound) *out = record;
    return result;
}

void bindName(sqlite3_stmt *stmt, const void *key)
{
    sqlite3_bind_text(stmt, 1, (const char *)key, -1, SQLITE_TRANSIENT);
}
void bindNumber(sqlite3_stmt *stmt, const void *key) { sqlite3_bind_int(stmt, 1, *(const int *)key); }

// Columns of table points: 1 speed, 3 acceleration, 5 tool, 6 workpiece,
// 7 to 12 joints, 13 to 16 external axes, 17 to 22 the Cartesian pose.
template <typename Real>
void fillTeachingPoint(sqlite3_stmt *row, ROBOT_TEACHING_POINT *point)
{
    point->speed = (float)(Real)columnReal(row, 1);
    point->acc = (float)(Real)columnReal(row, 3);
    point->tool = columnInt(row, 5);
    point->wobj = columnInt(row, 6);
    for (int i = 0; i < 6; i++) point->joint_pos[i] = (Real)columnReal(row, 7 + i);
    for (int i = 0; i < 4; i++) point->exaxis_pos[i] = (Real)columnReal(row, 13 + i);
    for (int i = 0; i < 6; i++) point->cart_pos[i] = (Real)columnReal(row, 17 + i);
}

const char kPointSelect[] = "SELECT * FROM points WHERE name = ?1";

// Writes use bound values too: reals rounded to the six decimals the web
// front end keeps, integers as they are.
void bindReal(sqlite3_stmt *stmt, int index, double value)
{
    char text[64];
    snprintf(text, sizeof text, "%.6f", value);
    sqlite3_bind_double(stmt, index, strtod(text, nullptr));
}

// Runs one update; an update that matches no row succeeds.
template <typename Bind>
int updateRow(const char *sysPath, const char *sql, Bind bind)
{
    sqlite3 *db = openWebDb(sysPath, "splite3 open failed");
    if (db == nullptr) return -1;
    int result = -1;
    sqlite3_stmt *stmt = prepare(db, sql, false);
    if (stmt != nullptr) {
        bind(stmt);
        if (sqlite3_step(stmt) == SQLITE_DONE) {
            result = 0;
        } else {
            Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

}  // namespace

int GetWebTeachingPoint(const char *point_name, ROBOT_TEACHING_POINT *rt_point)
{
    sqlite3 *db = openWebDb(WEB_POINT_DB, "splite3 open failed");
    if (db == nullptr) return -1;
    Write_Log(LOG_DEBUG, "sqlite3 ref varName %s", point_name);
    const QueryResult result =
        readRow(db, kPointSelect, false, rt_point, fillTeachingPoint<double>, bindName, point_name);
    if (result == kNoRow) Write_Log(LOG_INFO, "sqlite3 %s is not exsit", point_name);
    sqlite3_close(db);
    return result == kRowFound ? 0 : -1;
}

namespace {

// One numbered frame: open, log the number, read its last row, log a miss.
template <typename Record, typename Fill>
int readFrame(const char *sysPath, const char *openFailed, const char *sql, const char *missFormat, int number,
              Record *out, Fill fill)
{
    sqlite3 *db = openWebDb(sysPath, openFailed);
    if (db == nullptr) return -1;
    Write_Log(LOG_INFO, "sqlite3 ref id =  %d", number);
    const QueryResult result = readRow(db, sql, false, out, fill, bindNumber, &number);
    if (result == kNoRow) Write_Log(LOG_INFO, missFormat, number);
    sqlite3_close(db);
    return result == kRowFound ? 0 : -1;
}

}  // namespace

int GetWebToolCoordSys(int toolNo, ROBOT_TOOLCOORDSYS *tool)
{
    auto fill = [](sqlite3_stmt *row, ROBOT_TOOLCOORDSYS *rec) {
        for (int i = 0; i < 6; i++) rec->tool_cart[i] = columnReal(row, 2 + i);
        rec->type = columnInt(row, 8);
        rec->install = columnInt(row, 9);
        rec->toolID = (uint8_t)columnInt(row, 10);
        rec->loadNo = (uint8_t)columnInt(row, 11);
    };
    return readFrame(WEB_TOOL_DB, "toolcoordsys splite3 open failed", "SELECT * FROM coordinate_system WHERE id = ?1",
                     "sqlite3 toolNo %d is not exsit", toolNo, tool, fill);
}

int GetWebWobjCoordSys(int wobjNo, ROBOT_WOBJCOORDSYS *wobj)
{
    auto fill = [](sqlite3_stmt *row, ROBOT_WOBJCOORDSYS *rec) {
        for (int i = 0; i < 6; i++) rec->wobj_cart[i] = columnReal(row, 2 + i);
        rec->refFrame = columnInt(row, 8);
    };
    return readFrame(WEB_WOBJ_DB, "wobjcoordsys splite3 open failed",
                     "SELECT * FROM wobj_coordinate_system WHERE id = ?1", "sqlite3 wobjNo %d is not exsit", wobjNo,
                     wobj, fill);
}

int GetWebPayload(int loadNo, ROBOT_PAYLOAD_INFO *payload)
{
    sqlite3 *db = openWebDb(WEB_LOAD_DB, "payload db splite3 open failed");
    if (db == nullptr) return -1;
    auto fill = [loadNo](sqlite3_stmt *row, ROBOT_PAYLOAD_INFO *rec) {
        for (int i = 0; i < 3; i++) rec->cog[i] = columnReal(row, 2 + i);
        rec->mass = columnReal(row, 5);
        rec->loadNo = loadNo;
    };
    // The payload read logs nothing of its own.
    const QueryResult result =
        readRow(db, "SELECT * FROM load WHERE id = ?1", true, payload, fill, bindNumber, &loadNo);
    sqlite3_close(db);
    return result == kRowFound ? 0 : -1;
}

int SetWebToolCoordSys(int toolNo, const ROBOT_TOOLCOORDSYS *tool)
{
    return updateRow(WEB_TOOL_DB,
                     "UPDATE coordinate_system SET x = ?1, y = ?2, z = ?3, rx = ?4, ry = ?5, rz = ?6, type = ?7, "
                     "installation_site = ?8, tool_id_no = ?9, load_id = ?10 WHERE id = ?11",
                     [&](sqlite3_stmt *stmt) {
                         for (int i = 0; i < 6; i++) bindReal(stmt, 1 + i, tool->tool_cart[i]);
                         sqlite3_bind_int(stmt, 7, tool->type);
                         sqlite3_bind_int(stmt, 8, tool->install);
                         sqlite3_bind_int(stmt, 9, tool->toolID);
                         sqlite3_bind_int(stmt, 10, tool->loadNo);
                         sqlite3_bind_int(stmt, 11, toolNo);
                     });
}

int SetWebWobjCoordSys(int wobjNo, const ROBOT_WOBJCOORDSYS *wobj)
{
    return updateRow(WEB_WOBJ_DB,
                     "UPDATE wobj_coordinate_system SET x = ?1, y = ?2, z = ?3, rx = ?4, ry = ?5, rz = ?6, "
                     "reference = ?7 WHERE id = ?8",
                     [&](sqlite3_stmt *stmt) {
                         for (int i = 0; i < 6; i++) bindReal(stmt, 1 + i, wobj->wobj_cart[i]);
                         sqlite3_bind_int(stmt, 7, wobj->refFrame);
                         sqlite3_bind_int(stmt, 8, wobjNo);
                     });
}

int SetWebPayload(int loadNo, const ROBOT_PAYLOAD_INFO *payload)
{
    return updateRow(WEB_LOAD_DB, "UPDATE load SET x = ?1, y = ?2, z = ?3, weight = ?4 WHERE id = ?5",
                     [&](sqlite3_stmt *stmt) {
                         for (int i = 0; i < 3; i++) bindReal(stmt, 1 + i, payload->cog[i]);
                         bindReal(stmt, 4, payload->mass);
                         sqlite3_bind_int(stmt, 5, loadNo);
                     });
}

int GetRobotTeachingPoint(lua_State *L)
{
    jmcSetLineNumber(CurrentLine(L));
    const char *name = luaL_checklstring(L, 1, nullptr);

    sqlite3 *db = openWebDb(WEB_POINT_DB, "splite3 open failed");
    if (db == nullptr) return luaL_error(L, "splite3 open failed");
    Write_Log(LOG_INFO, "sqlite3 ref varName %s", name);
    ROBOT_TEACHING_POINT point;
    memset(&point, 0, sizeof point);
    const QueryResult result = readRow(db, kPointSelect, false, &point, fillTeachingPoint<float>, bindName, name);
    if (result == kNoRow) Write_Log(LOG_INFO, "sqlite3 %s is not exsit", name);
    sqlite3_close(db);
    if (result != kRowFound) return luaRaiseCode(L, luaCode(LUA_E_TEACHPOINTNOTFOUND));

    double values[20];
    for (int i = 0; i < 6; i++) values[i] = point.cart_pos[i];
    for (int i = 0; i < 6; i++) values[6 + i] = point.joint_pos[i];
    values[12] = point.tool;
    values[13] = point.wobj;
    values[14] = point.speed;
    values[15] = point.acc;
    for (int i = 0; i < 4; i++) values[16 + i] = point.exaxis_pos[i];

    luaResultBegin();
    for (int i = 0; i < 20; i++) {
        const char *sep = i == 0 ? "" : ",";
        if (i == 12 || i == 13) {
            luaResultAppend("%s%d", sep, (int)values[i]);
        } else {
            luaResultAppend("%s%f", sep, values[i]);
        }
    }
    lua_createtable(L, 20, 0);
    for (int i = 0; i < 20; i++) {
        lua_pushnumber(L, values[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}
