// Modbus settings kept in the controller database. Every written value is a
// bound parameter; rows are read back by position.

#include "cmdiface/clientlink/jcmmodbusdb.h"

#include <sqlite3.h>
#include <stdio.h>
#include <string.h>

#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusmaster.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"

// Moves the Modbus settings between two SQLite tables and the global records modbusSlave and
// modbusMaster. The two Init functions create a missing table from the records as they stand and
// then read the table back into them, so a first start and a later one share the same loading
// path. The saves go the other way and only update rows that already exist. jcmModbusTCPParamInit
// has to run before jcmModbusMasterAddressInit, because it resets the master records together with
// their addresses. Each database call opens and closes its own connection, and nothing here locks
// the records.
#define MODBUS_CONFIG_ROWS 9
// One row per master and address: 8 masters times 128 entries.
#define MODBUS_ADDRESS_ROWS 1024

// The caller owns the returned handle and closes it on every path; nullptr means the failure is
// already logged.
static sqlite3 *openDb(void)
{
    char path[512];
    SysPath(MODBUS_CONTROLLER_DB, path, sizeof path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and it has to be released;
        // closing a null one does nothing.
        sqlite3_close(db);
        Write_Log(LOG_INFO, "ModbusTCP Param splite3 open failed");
        return nullptr;
    }
    return db;
}

void jcmModbusDefaultAddress(char *ip, size_t size)
{
    char value[128] = "";
    int line = 0;
    if (ConfigFindEntry(MODBUS_ROBOT_CONFIG, "eth0", "eth0_IP", &line, value) == 0 && value[0] != '\0' &&
        strlen(value) < size)
        snprintf(ip, size, "%s", value);
    else
        snprintf(ip, size, "0.0.0.0");
}

// A query that cannot be prepared also answers false, so the caller then tries CREATE TABLE and
// any error is logged there.
static bool tableExists(sqlite3 *db, const char *name)
{
    sqlite3_stmt *st = nullptr;
    bool found = false;
    if (sqlite3_prepare_v2(db, "SELECT 1 FROM sqlite_master WHERE type='table' AND name=?", -1, &st, nullptr) ==
        SQLITE_OK) {
        // SQLITE_STATIC makes no copy, so name must stay valid until the statement is finalized.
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
        // sqlite3_exec allocates the message and leaves freeing it to the caller; freeing null
        // does nothing.
        sqlite3_free(err);
        return -1;
    }
    return 0;
}

// Binds the master's row values (ip, port, slaveid, period, enable) from
// parameter first on.
static void bindMaster(sqlite3_stmt *st, int first, const MODBUS_MASTER_PARAM &m)
{
    // The five values take consecutive parameters, so the SQL must list them in this order: the
    // insert passes first = 2 and fills 2 to 6, the update passes 1 and fills 1 to 5.
    // SQLITE_TRANSIENT makes SQLite copy the text.
    sqlite3_bind_text(st, first, m.ip, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(st, first + 1, m.port);
    sqlite3_bind_int(st, first + 2, m.slaveId);
    sqlite3_bind_int(st, first + 3, m.period);
    sqlite3_bind_int(st, first + 4, m.enable);
}

// Runs the prepared statement once per i in first..last inside one
// transaction, bind(st, i) filling its parameters; the first error is logged
// with what and nothing is committed.
template <typename Bind>
static int stepRows(sqlite3 *db, const char *sql, int first, int last, const char *what, Bind bind)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
        Write_Log(LOG_INFO, "%s errmsg:%s", what, sqlite3_errmsg(db));
        return -1;
    }
    int rc = execLogged(db, "BEGIN", what);
    for (int i = first; i <= last && rc == 0; ++i) {
        // A stepped statement must be reset before it accepts new bindings; clearing them turns a
        // parameter that bind leaves out into NULL instead of the previous row's value.
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        bind(st, i);
        if (sqlite3_step(st) != SQLITE_DONE) {
            Write_Log(LOG_INFO, "%s errmsg:%s", what, sqlite3_errmsg(db));
            rc = -1;
        }
    }
    // Finalized before the transaction ends, so no statement is still active on the connection at
    // COMMIT or ROLLBACK.
    sqlite3_finalize(st);
    // A failed COMMIT turns the result into -1 as well. The result of ROLLBACK is dropped because
    // rc is already -1; it is also issued after a failed BEGIN, where it can only log.
    if (rc == 0) rc = execLogged(db, "COMMIT", what);
    else execLogged(db, "ROLLBACK", what);
    return rc;
}

static int createConfigTable(sqlite3 *db)
{
    if (execLogged(db,
                   "CREATE TABLE modbus_tcp_config (modbusindex INTERGER, ip CHAR, port INTERGER, slaveid INTERGER, "
                   "period INTERGER, enable INTERGER);",
                   "modbus_tcp_config create") != 0)
        return -1;
    return stepRows(db, "INSERT INTO modbus_tcp_config VALUES (?,?,?,?,?,?)", 0, MODBUS_CONFIG_ROWS - 1,
                    "modbus_tcp_config insert", [](sqlite3_stmt *st, int i) {
                        sqlite3_bind_int(st, 1, i);
                        // The slave shares the masters' table, so its row fills the period and
                        // enable columns with 0.
                        if (i == 0) {
                            sqlite3_bind_text(st, 2, modbusSlave.ip, -1, SQLITE_TRANSIENT);
                            sqlite3_bind_int(st, 3, modbusSlave.port);
                            sqlite3_bind_int(st, 4, modbusSlave.slaveId);
                            sqlite3_bind_int(st, 5, 0);
                            sqlite3_bind_int(st, 6, 0);
                        } else {
                            // Table row i holds master i - 1: row 1 is modbusMaster[0] and row 8
                            // is modbusMaster[7].
                            bindMaster(st, 2, modbusMaster[i - 1]);
                        }
                    });
}

// Master record i from a row: ip, port, slaveid, period, enable.
static void loadMasterRow(sqlite3_stmt *st, int i)
{
    MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    const unsigned char *ip = sqlite3_column_text(st, 0);
    // A NULL or overlong ip leaves the default address that the reset put into the record.
    if (ip != nullptr && strlen((const char *)ip) < sizeof m->ip) snprintf(m->ip, sizeof m->ip, "%s", (const char *)ip);
    // The casts keep the low bits only, so a stored port of 70000 would load as 4464.
    m->port = (uint16_t)sqlite3_column_int(st, 1);
    m->slaveId = (uint8_t)sqlite3_column_int(st, 2);
    m->period = (uint16_t)sqlite3_column_int(st, 3);
    // Only the exact value 1 puts the master in use; NULL reads as 0 and leaves it off.
    m->enable = sqlite3_column_int(st, 4) == 1;
}

int jcmModbusTCPParamInit(void)
{
    // Clears the records, their connections and the master count first. Without it a second call
    // would count the enabled masters twice, and masters with no row would keep old settings.
    jcmModbusMasterReset();
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    // The setting belongs to this connection alone, so it covers the table creation below and not
    // the later saves.
    if (execLogged(db, "PRAGMA synchronous = NORMAL;", "modbus_tcp_config") != 0) {
        printf("modbus master database PRAGMA synchronous = NORMAL failed\n");
        sqlite3_close(db);
        return -1;
    }
    // The defaults, which a fresh table's first row keeps.
    jcmModbusDefaultAddress(modbusSlave.ip, sizeof modbusSlave.ip);
    modbusSlave.port = 502;
    modbusSlave.slaveId = 1;
    int rc = 0;
    if (!tableExists(db, "modbus_tcp_config")) rc = createConfigTable(db);
    sqlite3_stmt *st = nullptr;
    if (rc == 0 && sqlite3_prepare_v2(db, "SELECT ip, port, slaveid, period, enable FROM modbus_tcp_config", -1, &st,
                                      nullptr) == SQLITE_OK) {
        // By position: the slave's row, then masters 0 to 7.
        int row = 0;
        // modbusindex is not read here, while the saves select their row by it. The two agree as
        // long as rows come back in the order createConfigTable inserted them.
        while (sqlite3_step(st) == SQLITE_ROW) {
            // Row 9 would land in modbusMaster[8], past the end of the array.
            if (row >= MODBUS_CONFIG_ROWS) {
                Write_Log(LOG_INFO, "modbus_tcp_config row %d beyond the masters skipped", row);
            } else if (row == 0) {
                const unsigned char *ip = sqlite3_column_text(st, 0);
                if (ip != nullptr && strlen((const char *)ip) < sizeof modbusSlave.ip)
                    snprintf(modbusSlave.ip, sizeof modbusSlave.ip, "%s", (const char *)ip);
                modbusSlave.port = (uint16_t)sqlite3_column_int(st, 1);
                modbusSlave.slaveId = (uint8_t)sqlite3_column_int(st, 2);
            } else {
                loadMasterRow(st, row - 1);
            }
            ++row;
        }
        // Only an empty table is an error; with fewer than nine rows the remaining masters keep
        // their reset defaults.
        if (row == 0) {
            Write_Log(LOG_INFO, "sqlite table modbus_tcp_config has no data");
            rc = -1;
        }
    } else {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        rc = -1;
    }
    sqlite3_finalize(st);
    // Closed before the connects below, which can wait on the network, so the database is not held
    // open meanwhile.
    sqlite3_close(db);
    // Masters in use are counted and connected once; the poller retries.
    for (int i = 0; i < MAXSLAVES; ++i) {
        if (!modbusMaster[i].enable) continue;
        // Atomic because the poller reads the count without a lock. The count covers masters in
        // use, whether or not the connect that follows succeeds.
        __atomic_add_fetch(&modbusMasterCount, (uint8_t)1, __ATOMIC_RELAXED);
        jcmModbusMasterOpen(i);
    }
    return rc;
}

// Address rows: modbusmasterindex, addressindex, addresstype, address,
// enable; rows out of range are skipped.
static void loadAddressRows(sqlite3_stmt *st)
{
    int row = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int master = sqlite3_column_int(st, 0), index = sqlite3_column_int(st, 1);
        // row++ comes first in the condition, so skipped rows are counted too; the log therefore
        // uses row - 1.
        if (row++ >= MODBUS_ADDRESS_ROWS || master < 0 || master >= MAXSLAVES || index < 0 ||
            index >= MODBUS_MASTER_ADDRESS_NUM) {
            Write_Log(LOG_INFO, "modbus_tcp_master_address row %d (master %d, address %d) skipped", row - 1, master,
                      index);
            continue;
        }
        MODBUS_MASTER_ADDRESS *a = &modbusMaster[master].masterAdds[index];
        // An entry already in use is taken off the count before it is overwritten. Two enabled
        // rows for the same master and address thus take the count from 0 to 1, back to 0 and to 1
        // again, not to 2.
        if (a->enable && modbusMaster[master].addressCount > 0) --modbusMaster[master].addressCount;
        a->addType = (uint8_t)sqlite3_column_int(st, 2);
        a->address = (uint16_t)sqlite3_column_int(st, 3);
        a->enable = sqlite3_column_int(st, 4) == 1;
        if (a->enable) ++modbusMaster[master].addressCount;
    }
    if (row == 0) Write_Log(LOG_INFO, "sqlite table modbus_tcp_master_address has no data");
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
        // Unused entries get a row too, because the later saves are UPDATEs and stepRows does not
        // check whether a row was matched.
        if (rc == 0)
            rc = stepRows(db, "INSERT INTO modbus_tcp_master_address VALUES (?,?,?,?,?)", 0, MODBUS_ADDRESS_ROWS - 1,
                          "modbus_tcp_master_address insert", [](sqlite3_stmt *st, int i) {
                              // Row number split into master and entry: i = 300 gives master 2,
                              // address 44.
                              const MODBUS_MASTER_ADDRESS &a = modbusMaster[i / 128].masterAdds[i % 128];
                              sqlite3_bind_int(st, 1, i / 128);
                              sqlite3_bind_int(st, 2, i % 128);
                              sqlite3_bind_int(st, 3, a.addType);
                              sqlite3_bind_int(st, 4, a.address);
                              sqlite3_bind_int(st, 5, a.enable);
                          });
    }
    sqlite3_stmt *st = nullptr;
    if (rc == 0 && sqlite3_prepare_v2(db,
                                      "SELECT modbusmasterindex, addressindex, addresstype, address, enable FROM "
                                      "modbus_tcp_master_address",
                                      -1, &st, nullptr) == SQLITE_OK) {
        // An empty address table is only logged and still answers 0, unlike an empty
        // modbus_tcp_config.
        loadAddressRows(st);
    } else {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        rc = -1;
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc;
}

// Reads the live records without a lock; the callers in jcmmodbusmaster.cpp hold their
// configuration lock around it, so no master is added or moved while rows are written.
static int saveMasterRows(int first, int last)
{
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    const int rc = stepRows(db, "UPDATE modbus_tcp_config SET ip=?, port=?, slaveid=?, period=?, enable=? WHERE modbusindex=?",
                            first, last, "modbus_tcp_config SetMasterParam", [](sqlite3_stmt *st, int i) {
                                bindMaster(st, 1, modbusMaster[i]);
                                // modbusindex 0 is the slave, so master 7 is saved under 8.
                                sqlite3_bind_int(st, 6, i + 1);
                            });
    sqlite3_close(db);
    return rc;
}

int jcmModbusMasterSaveParam(void) { return saveMasterRows(0, MAXSLAVES - 1); }

int jcmModbusMasterSaveRow(uint8_t index) { return index < MAXSLAVES ? saveMasterRows(index, index) : -1; }

int jcmModbusMasterAddressSaveRows(uint8_t master, int first, int last)
{
    // Checked before the database is opened, since first and last index masterAdds directly. A
    // range with first above last passes, writes nothing and answers 0.
    if (master >= MAXSLAVES || first < 0 || last >= MODBUS_MASTER_ADDRESS_NUM) return -1;
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    const MODBUS_MASTER_ADDRESS *adds = modbusMaster[master].masterAdds;
    const int rc = stepRows(db,
                            "UPDATE modbus_tcp_master_address SET addresstype=?, address=?, enable=? WHERE "
                            "modbusmasterindex=? AND addressindex=?",
                            first, last, "modbus_tcp_config SetAddressParam", [&](sqlite3_stmt *st, int i) {
                                sqlite3_bind_int(st, 1, adds[i].addType);
                                sqlite3_bind_int(st, 2, adds[i].address);
                                sqlite3_bind_int(st, 3, adds[i].enable);
                                sqlite3_bind_int(st, 4, master);
                                sqlite3_bind_int(st, 5, i);
                            });
    sqlite3_close(db);
    return rc;
}

int jcmModbusMasterAddressSaveParam(uint8_t master)
{
    return jcmModbusMasterAddressSaveRows(master, 0, MODBUS_MASTER_ADDRESS_NUM - 1);
}

int jcmModbusSlaveSaveParam(void)
{
    sqlite3 *db = openDb();
    if (db == nullptr) return -1;
    sqlite3_stmt *st = nullptr;
    int rc = -1;
    // A single UPDATE is its own transaction in SQLite, so no BEGIN or COMMIT is needed.
    if (sqlite3_prepare_v2(db, "UPDATE modbus_tcp_config SET ip=?, port=?, slaveid=? WHERE modbusindex=0", -1, &st,
                           nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, modbusSlave.ip, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 2, modbusSlave.port);
        sqlite3_bind_int(st, 3, modbusSlave.slaveId);
        // An UPDATE that matches no row also ends in SQLITE_DONE, so the change count is what
        // tells a missing slave row from a saved one.
        if (sqlite3_step(st) == SQLITE_DONE && sqlite3_changes(db) == 1) rc = 0;
    }
    // Logged before the finalize and close, while the handle still holds the message of the last
    // call.
    if (rc != 0) Write_Log(LOG_INFO, "modbus_tcp_config SetSlaveParam errmsg:%s", sqlite3_errmsg(db));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rc;
}
