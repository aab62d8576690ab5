// Periods of the open-state and real-time-state packets and their rows in
// the table task_manager_param of the controller database.

#include "exthal/kxexhaltcpcycledatathread.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>
#include <string>

#include "basetools/sysroot.h"
#include "basetools/tools_log.h"

namespace {

std::atomic<int> realtime_state_period{8};
std::atomic<int> sample_period_ms{100};

const char kRealtimeName[] = "realtime_state_period";
const char kOpenName[] = "open_state_period";

sqlite3 *OpenDb()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(SysPath(EXHAL_CONTROLLER_DB).c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

int Exec(sqlite3 *db, const std::string &sql, char **err = nullptr,
         int (*rowFn)(void *, int, char **, char **) = nullptr, void *arg = nullptr)
{
    if (db == nullptr) return SQLITE_ERROR;
    char *localErr = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), rowFn, arg, err != nullptr ? err : &localErr);
    sqlite3_free(localErr);
    return rc;
}

// Creates the table with its two default rows when it is new.
void EnsureTable(sqlite3 *db)
{
    char *err = nullptr;
    if (Exec(db, "CREATE TABLE task_manager_param (name CHAR(128),value INTERGER);", &err) == SQLITE_OK) {
        Exec(db, "BEGIN");
        Exec(db, std::string("INSERT INTO task_manager_param VALUES('") + kOpenName + "', 100)");
        Exec(db, std::string("INSERT INTO task_manager_param VALUES('") + kRealtimeName + "', 8)");
        Exec(db, "COMMIT");
    }
    sqlite3_free(err);
}

struct LastRow {
    bool found = false;
    int value = 0;
};

int KeepLast(void *arg, int columns, char **values, char **names)
{
    (void)names;
    LastRow *row = static_cast<LastRow *>(arg);
    if (columns >= 2 && values[1] != nullptr) {
        row->found = true;
        row->value = atoi(values[1]);
    }
    return 0;
}

int Query(sqlite3 *db, const char *name, LastRow *row, char **err)
{
    Write_Log(LOG_DEBUG, "sqlite3 ref varName %s", name);
    return Exec(db, std::string("select * from task_manager_param where name = '") + name + "'", err, KeepLast, row);
}

}  // namespace

int jtcRealtimeStatePeriodInit(void)
{
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "RealtimeStatePeriodInit splite3 open failed");
    EnsureTable(db);
    LastRow row;
    char *err = nullptr;
    if (Query(db, kRealtimeName, &row, &err) == SQLITE_OK && row.found) {
        realtime_state_period = row.value;
    } else {
        Write_Log(LOG_INFO, "sqlite3 GetRobotRealtimeStateSamplePeriod failed");
        realtime_state_period = 8;
        Exec(db, std::string("insert into task_manager_param values ('") + kRealtimeName + "',8)");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int jtcOpenStatePeriodInit(void)
{
    sqlite3 *db = OpenDb();
    if (db == nullptr) {
        Write_Log(LOG_INFO, "splite3 open failed");
        return -1;
    }
    EnsureTable(db);
    LastRow row;
    char *err = nullptr;
    int rc = Query(db, kOpenName, &row, &err);
    int result = 0;
    if (rc != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", err != nullptr ? err : "");
        result = -1;
    } else if (!row.found) {
        Write_Log(LOG_INFO, "sqlite3 %s is not exsit", kOpenName);
        result = -1;
    } else {
        sample_period_ms = row.value;
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return result;
}

int jtcSetRealtimeStatePeriod(int period)
{
    realtime_state_period = period;
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "splite3 open failed");
    Write_Log(LOG_DEBUG, "%s,%u", kRealtimeName, (unsigned)period);
    char *err = nullptr;
    if (Exec(db, "update task_manager_param set value='" + std::to_string(period) + "' where name='" +
                     kRealtimeName + "'",
             &err) != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 SetRobotRealtimeStateSamplePeriod errmsg:%s", err != nullptr ? err : "");
        Exec(db, std::string("insert into task_manager_param values ('") + kRealtimeName + "'," +
                     std::to_string(period) + ")");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int jtcSetRobotOpenStatePeriod(int period)
{
    sample_period_ms = period;
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "splite3 open failed");
    Write_Log(LOG_DEBUG, "%s,%u", kOpenName, (unsigned)period);
    char *err = nullptr;
    if (Exec(db, "update task_manager_param set value='" + std::to_string(period) + "' where name='" + kOpenName +
                     "'",
             &err) != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", err != nullptr ? err : "");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int jtcGetRealtimeStatePeriod(int *period)
{
    *period = realtime_state_period.load();
    return 0;
}

int jtcGetRobotOpenStatePeriod(int *period)
{
    *period = sample_period_ms.load();
    return 0;
}
