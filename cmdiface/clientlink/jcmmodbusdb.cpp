// Modbus settings kept in the controller database. Every written value is a
// bound parameter; rows are read back by position.

#include "cmdiface/clientlink/jcmmodbusdb.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"

#define MODBUS_CONFIG_ROWS 9
#define MODBUS_ADDRESS_ROWS 1024

static sqlite3 *openDb(void)
{
    char path[512];
    SysPath(MODBUS_CONTROLLER_DB, path, sizeof path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        Write_Log(LOG_INFO, "ModbusTCP Param splite3 open failed");
        return nullptr;
    }
    return db;
}

// The controller's default interface address: eth0_IP of robot.config, else
// every interface.
static void defaultAddress(char *ip, size_t size)
{
    char value[128] = "";
    int line = 0;
    if (ConfigFindEntry(MODBUS_ROBOT_CONFIG, "eth0", "eth0_IP", &line, value) == 0 && value[0] != '\0' &&
        strlen(value) < size)
        snprintf(ip, size, "%s", value);
    else
        snprintf(ip, size, "0.0.0.0");
}

static bool tableExists(sqlite3 *db, const char *name)
{
    sqlite3_stmt *st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &st, nullptr) ==
        SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

static int execLogged(sqlite3 *db, const char *sql, const char *what)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK) {
        Write_Log(LOG_INFO, "%s errmsg:%s", what, err ? err : "");
        sqlite3_free(err);
        return -1;
    }
    return 0;
}

static int createConfigTable(sqlite3 *db, const char *ip)
{
    if (execLogged(db,
                   "CREATE TABLE modbus_tcp_config (modbusindex INTERGER, ip CHAR, port INTERGER, slaveid INTERGER, "
                   "period INTERGER, enable INTERGER);",
                   "modbus_tcp_config create") != 0)
        return -1;
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "INSERT INTO modbus_tcp_config VALUES (?,?,?,?,0,0)", -1, &st, nullptr) != SQLITE_OK)
        return -1;
    execLogged(db, "BEGIN", "modbus_tcp_config insert");
    int rc = 0;
    for (int i = 0; i < MODBUS_CONFIG_ROWS && rc == 0; ++i) {
        sqlite3_reset(st);
        sqlite3_bind_int(st, 1, i);
        sqlite3_bind_text(st, 2, ip, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, 502);
        sqlite3_bind_int(st, 4, 1);
        if (sqlite3_step(st) != SQLITE_DONE) rc = -1;
    }
    sqlite3_finalize(st);
    execLogged(db, rc == 0 ? "COMMIT" : "ROLLBACK", "modbus_tcp_config insert");
    return rc;
}

int jcmModbusTCPParamInit(void)
{
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    defaultAddress(modbusSlave.ip, sizeof modbusSlave.ip);
    int rc = 0;
    if (!tableExists(db, "modbus_tcp_config")) rc = createConfigTable(db, modbusSlave.ip);
    sqlite3_stmt *st = nullptr;
    if (rc == 0 && sqlite3_prepare_v2(db, "SELECT ip, port, slaveid FROM modbus_tcp_config", -1, &st, nullptr) ==
                       SQLITE_OK) {
        // Row 0 by position is the slave; the masters' rows follow.
        if (sqlite3_step(st) == SQLITE_ROW) {
            const unsigned char *ip = sqlite3_column_text(st, 0);
            if (ip != nullptr && strlen((const char *)ip) < sizeof modbusSlave.ip)
                snprintf(modbusSlave.ip, sizeof modbusSlave.ip, "%s", (const char *)ip);
            modbusSlave.port = (uint16_t)sqlite3_column_int(st, 1);
            modbusSlave.slaveId = (uint8_t)sqlite3_column_int(st, 2);
        }
    } else {
        rc = -1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc;
}

int jcmModbusMasterAddressInit(void)
{
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    int rc = 0;
    if (!tableExists(db, "modbus_tcp_master_address")) {
        rc = execLogged(db,
                        "CREATE TABLE modbus_tcp_master_address (modbusmasterindex INTERGER, addressindex INTERGER, "
                        "addresstype INTERGER, address INTERGER, enable INTERGER);",
                        "modbus_tcp_master_address create");
        sqlite3_stmt *st = nullptr;
        if (rc == 0 && sqlite3_prepare_v2(db, "INSERT INTO modbus_tcp_master_address VALUES (?,?,0,0,0)", -1, &st,
                                          nullptr) == SQLITE_OK) {
            execLogged(db, "BEGIN", "modbus_tcp_master_address insert");
            for (int i = 0; i < MODBUS_ADDRESS_ROWS && rc == 0; ++i) {
                sqlite3_reset(st);
                sqlite3_bind_int(st, 1, i / 128);
                sqlite3_bind_int(st, 2, i % 128);
                if (sqlite3_step(st) != SQLITE_DONE) rc = -1;
            }
            execLogged(db, rc == 0 ? "COMMIT" : "ROLLBACK", "modbus_tcp_master_address insert");
        } else {
            rc = -1;
        }
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return rc;
}

int jcmModbusSlaveSaveParam(void)
{
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    sqlite3_stmt *st = nullptr;
    int rc = -1;
    if (sqlite3_prepare_v2(db, "UPDATE modbus_tcp_config SET ip=?, port=?, slaveid=? WHERE modbusindex=0", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, modbusSlave.ip, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, modbusSlave.port);
        sqlite3_bind_int(st, 3, modbusSlave.slaveId);
        if (sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1) rc = 0;
    }
    if (rc != 0) Write_Log(LOG_INFO, "modbus_tcp_config SetSlaveParam errmsg:%s", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc;
}
