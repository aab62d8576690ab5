// Welding process parameters: power-source relations, process sets and the
// arc start and end sequences.

#include "cmdiface/taskmodules/jtcweldingcontrol.h"

#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "basetools/sysroot.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhalDrvapp.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/welding/jmcweldblock.h"
#include "robotctl/tm_services.h"

// Defaults: 100 to 300 A and 19 to 27 V, both onto 0 to 10 V, with the current on output 0 and the
// voltage on output 1. The slopes and offsets are 0 until computeRelations has run, so
// jtcWeldingParamInit must come before the first output.
WELD_PARAM_RELATION weldParamRelation = {100, 300, 0, 10, 19, 27, 0, 10, 0, 0, 0, 0, 0, 1};
// Working copy of the database table, indexed by set id. The arc sequences read this copy and not
// the database.
WELD_PROCESS_PARAM weldProcessParam[WELD_PROCESS_PARAM_NUM];

namespace {

const char kSection[] = "WELD_PARAM_RELATION";
const WELD_PROCESS_PARAM kDefaultSet = {150, 21, 1000, 100, 19, 150, 21, 1000};
// 0 to 10 V onto the 12-bit output.
const float kVoltsToCounts = 10.0f * 40.95f;
const int kWaitSteps = 50;

void plainSleep(unsigned int us) { usleep(us); }
WeldSleepFunction s_sleep = plainSleep;

// Fits a straight line through the two end points of each range. With the defaults the current
// gets k = 10 / 200 = 0.05 and b = 10 - 300 * 0.05 = -5, so 200 A becomes 5 V; the voltage gets k
// = 1.25 and b = -23.75. Equal bounds would divide by zero, which is why the setters refuse them.
void computeRelations(WELD_PARAM_RELATION &r)
{
    r.currentRelationk = (r.currentOutputVoltageMax - r.currentOutputVoltageMin) / (r.currentMax - r.currentMin);
    r.currentRelationb = r.currentOutputVoltageMax - r.currentMax * r.currentRelationk;
    r.voltageRelationk =
        (r.weldVoltageOutputVoltageMax - r.weldVoltageOutputVoltageMin) / (r.weldVoltageMax - r.weldVoltageMin);
    r.voltageRelationb = r.weldVoltageOutputVoltageMax - r.weldVoltageMax * r.voltageRelationk;
}

void readReal(const char *key, float *field)
{
    int line = 0;
    char value[256] = "";
    // A key that is not found leaves the present value standing; text that is no number reads as
    // 0.
    if (ConfigFindEntry(WELD_DEVICE_CONFIG, kSection, key, &line, value) == 0) *field = (float)atof(value);
}

void readIndex(const char *key, uint8_t *field)
{
    int line = 0;
    char value[256] = "";
    if (ConfigFindEntry(WELD_DEVICE_CONFIG, kSection, key, &line, value) == 0) *field = (uint8_t)atoi(value);
}

// NaN fails every comparison, so each test is written as "must hold".
bool relationAcceptable(float min, float max, float outMin, float outMax)
{
    if (!(min >= 0 && max >= 0 && outMin >= 0 && outMax >= 0)) return false;
    if (!(outMax <= 10)) return false;
    // Equal output bounds pass: the slope is then 0 and the output constant.
    return min < max && outMin <= outMax;
}

void saveRelation(const char *const keys[5], const float values[4], uint8_t index)
{
    for (int i = 0; i < 4; i++) ConfigWriteEntry(WELD_DEVICE_CONFIG, kSection, keys[i], values[i]);
    ConfigWriteEntry(WELD_DEVICE_CONFIG, kSection, keys[4], (float)index);
}

sqlite3 *openDatabase(void)
{
    char path[512];
    SysPath(WELD_CONTROLLER_DB, path, sizeof path);
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
        // SQLite usually hands back a handle even when opening fails, and that handle has to be
        // closed too.
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

void insertDefaultSets(sqlite3 *db)
{
    // One transaction stores the 100 rows together instead of committing after each insert.
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    for (int id = 0; id < WELD_PROCESS_PARAM_NUM; id++) {
        const WELD_PROCESS_PARAM &d = kDefaultSet;
        char sql[512];
        snprintf(sql, sizeof sql, "INSERT INTO weld_process_param VALUES(%d, %f, %f, %d, %f, %f, %f, %f, %d)", id,
                 d.startCurrent, d.startVoltage, d.startTime, d.weldCurrent, d.weldVoltage, d.endCurrent,
                 d.endVoltage, d.endTime);
        sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
}

// Reads every row into the sets; the number of rows read, or -1.
int readSets(sqlite3 *db)
{
    sqlite3_stmt *stmt = nullptr;
    // Columns are taken by position below, so the column order in the CREATE TABLE statement of
    // jtcWeldingParamInit must match these reads.
    if (sqlite3_prepare_v2(db, "select * from weld_process_param", -1, &stmt, nullptr) != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", sqlite3_errmsg(db));
        return -1;
    }
    int rows = 0;
    int rc;
    while (rows < WELD_PROCESS_PARAM_NUM && (rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        // A row with an id outside 0 to 99 is counted but not stored; of two rows with one id, the
        // later read wins.
        rows++;
        const int id = sqlite3_column_int(stmt, 0);
        if (id < 0 || id >= WELD_PROCESS_PARAM_NUM) continue;
        WELD_PROCESS_PARAM &p = weldProcessParam[id];
        p.startCurrent = (float)sqlite3_column_double(stmt, 1);
        p.startVoltage = (float)sqlite3_column_double(stmt, 2);
        p.startTime = sqlite3_column_int(stmt, 3);
        p.weldCurrent = (float)sqlite3_column_double(stmt, 4);
        p.weldVoltage = (float)sqlite3_column_double(stmt, 5);
        p.endCurrent = (float)sqlite3_column_double(stmt, 6);
        p.endVoltage = (float)sqlite3_column_double(stmt, 7);
        p.endTime = sqlite3_column_int(stmt, 8);
    }
    // The statement must be released before the caller closes the database, for sqlite3_close
    // refuses while one is open.
    sqlite3_finalize(stmt);
    return rows;
}

int analogValue(float value, float k, float b, uint8_t AOindex, int blend, int luaLineNum)
{
    float counts = (k * value + b) * kVoltsToCounts;
    // 10 V is 4095 counts. Up to 4097 is taken as rounding and cut to 4095; more is refused. With
    // the default relation 200 A gives 2047.5 counts, while 301 A gives 10.05 V or about 4115
    // counts and so -2.
    if (counts > 4097) return -2;
    if (counts > 4095) counts = 4095;
    return jmcAout(0, AOindex, counts, luaLineNum, blend);
}

// The start or end wait: 50 steps of time x 20 us; true when a program stop
// ended it early.
bool stoppedDuringWait(int timeMs)
{
    // 1000 ms gives 50 sleeps of 20 ms, so a stop is seen within about one fiftieth of the wait. A
    // zero or negative time sleeps 0 but still looks for a stop.
    const unsigned int step = timeMs > 0 ? (unsigned int)timeMs * 20u : 0u;
    // Taken before the first sleep, so that a stop during any of the steps is noticed.
    const uint32_t stops = jciLuaStopCount();
    for (int i = 0; i < kWaitSteps; i++) {
        s_sleep(step);
        if (jciLuaStopSince(stops)) return true;
    }
    return false;
}

void writeValues(uint8_t ioType, float current, float voltage, int curLine)
{
    jtcWeldingSetCurrent(ioType, current, weldParamRelation.currentAOIndex, 0, curLine);
    jtcWeldingSetVoltage(ioType, voltage, weldParamRelation.voltageAOIndex, 0, curLine);
}

}  // namespace

void jtcWeldingSetSleepFunction(WeldSleepFunction fn) { s_sleep = fn ? fn : plainSleep; }

int jtcWeldingParamInit(void)
{
    WELD_PARAM_RELATION &r = weldParamRelation;
    readReal("CURRENT_MIN", &r.currentMin);
    readReal("CURRENT_MAX", &r.currentMax);
    readReal("CURRENT_OUTPUT_VOLTAGE_MIN", &r.currentOutputVoltageMin);
    readReal("CURRENT_OUTPUT_VOLTAGE_MAX", &r.currentOutputVoltageMax);
    readReal("WELD_VOLTAGE_MIN", &r.weldVoltageMin);
    readReal("WELD_VOLTAGE_MAX", &r.weldVoltageMax);
    readReal("WELD_VOLTAGE_OUTPUT_VOLTAGE_MIN", &r.weldVoltageOutputVoltageMin);
    readReal("WELD_VOLTAGE_OUTPUT_VOLTAGE_MAX", &r.weldVoltageOutputVoltageMax);
    readIndex("CURRENT_AO_ID", &r.currentAOIndex);
    readIndex("VOLTAGE_AO_ID", &r.voltageAOIndex);
    // Runs after the last key is read, since the two lines depend on all eight bounds.
    computeRelations(r);

    sqlite3 *db = openDatabase();
    if (!db) {
        Write_Log(LOG_INFO, "welding process Param splite3 open failed");
        return -1;
    }
    // The statement fails when the table exists, and that failure is what keeps the stored sets
    // from getting default rows a second time.
    if (sqlite3_exec(db,
                     "CREATE TABLE weld_process_param (id INTERGER, startCurrent REAL, startVoltage REAL, startTime "
                     "INTERGER, weldCurrent REAL, weldVoltage REAL, endCurrent REAL, endVoltage REAL, endTime "
                     "INTERGER);",
                     nullptr, nullptr, nullptr) == SQLITE_OK)
        insertDefaultSets(db);
    const int rows = readSets(db);
    sqlite3_close(db);
    if (rows < 0) return -1;
    if (rows == 0) {
        Write_Log(LOG_INFO, "sqlite table weld_process_param has no data");
        return -1;
    }
    return 0;
}

int jtcWeldingSetCurrentRelation(float currentMin, float currentMax, float outputVoltageMin, float outputVoltageMax,
                                 uint8_t AOindex)
{
    // Refused values leave the relation, the slopes and the file untouched.
    if (!relationAcceptable(currentMin, currentMax, outputVoltageMin, outputVoltageMax)) return -1;
    WELD_PARAM_RELATION &r = weldParamRelation;
    r.currentMin = currentMin;
    r.currentMax = currentMax;
    r.currentOutputVoltageMin = outputVoltageMin;
    r.currentOutputVoltageMax = outputVoltageMax;
    r.currentAOIndex = AOindex;
    computeRelations(r);
    static const char *const keys[5] = {"CURRENT_MIN", "CURRENT_MAX", "CURRENT_OUTPUT_VOLTAGE_MIN",
                                        "CURRENT_OUTPUT_VOLTAGE_MAX", "CURRENT_AO_ID"};
    const float values[4] = {currentMin, currentMax, outputVoltageMin, outputVoltageMax};
    saveRelation(keys, values, AOindex);
    return 0;
}

int jtcWeldingSetVoltageRelation(float weldVoltageMin, float weldVoltageMax, float outputVoltageMin,
                                 float outputVoltageMax, uint8_t AOIndex)
{
    if (!relationAcceptable(weldVoltageMin, weldVoltageMax, outputVoltageMin, outputVoltageMax)) return -1;
    WELD_PARAM_RELATION &r = weldParamRelation;
    r.weldVoltageMin = weldVoltageMin;
    r.weldVoltageMax = weldVoltageMax;
    r.weldVoltageOutputVoltageMin = outputVoltageMin;
    r.weldVoltageOutputVoltageMax = outputVoltageMax;
    r.voltageAOIndex = AOIndex;
    computeRelations(r);
    static const char *const keys[5] = {"WELD_VOLTAGE_MIN", "WELD_VOLTAGE_MAX", "WELD_VOLTAGE_OUTPUT_VOLTAGE_MIN",
                                        "WELD_VOLTAGE_OUTPUT_VOLTAGE_MAX", "VOLTAGE_AO_ID"};
    const float values[4] = {weldVoltageMin, weldVoltageMax, outputVoltageMin, outputVoltageMax};
    saveRelation(keys, values, AOIndex);
    return 0;
}

int jtcWeldingGetCurrentRelation(float *min, float *max, float *outputMin, float *outputMax, uint8_t *AOindex)
{
    const WELD_PARAM_RELATION &r = weldParamRelation;
    *min = r.currentMin;
    *max = r.currentMax;
    *outputMin = r.currentOutputVoltageMin;
    *outputMax = r.currentOutputVoltageMax;
    *AOindex = r.currentAOIndex;
    return 0;
}

int jtcWeldingGetVoltageRelation(float *min, float *max, float *outputMin, float *outputMax, uint8_t *AOindex)
{
    const WELD_PARAM_RELATION &r = weldParamRelation;
    *min = r.weldVoltageMin;
    *max = r.weldVoltageMax;
    *outputMin = r.weldVoltageOutputVoltageMin;
    *outputMax = r.weldVoltageOutputVoltageMax;
    *AOindex = r.voltageAOIndex;
    return 0;
}

int jtcWeldingSetCurrent(uint8_t ioType, float current, uint8_t AOindex, int blend, int luaLineNum)
{
    // The auxiliary controller takes the value itself, so the relation, AOindex, blend and
    // luaLineNum play no part.
    if (ioType == 1) return jmtSetAuxCurrent(current);
    if (ioType != 0) return 0;
    const WELD_PARAM_RELATION &r = weldParamRelation;
    return analogValue(current, r.currentRelationk, r.currentRelationb, AOindex, blend, luaLineNum);
}

int jtcWeldingSetVoltage(uint8_t ioType, float voltage, uint8_t AOindex, int blend, int luaLineNum)
{
    if (ioType == 1) return jmtSetAuxVoltage(voltage);
    if (ioType != 0) return 0;
    const WELD_PARAM_RELATION &r = weldParamRelation;
    // With the default relation 23 V becomes 1.25 * 23 - 23.75 = 5 V.
    return analogValue(voltage, r.voltageRelationk, r.voltageRelationb, AOindex, blend, luaLineNum);
}

int jtcWeldingSetProcessParam(uint8_t id, WELD_PROCESS_PARAM param)
{
    const WELD_PROCESS_PARAM &p = param;
    if (id >= WELD_PROCESS_PARAM_NUM) return -1;
    // Written as "must hold", so that NaN is refused as well.
    if (!(p.startCurrent >= 0 && p.startVoltage >= 0 && p.startTime >= 0 && p.weldCurrent >= 0 &&
          p.weldVoltage >= 0 && p.endCurrent >= 0 && p.endVoltage >= 0 && p.endTime >= 0))
        return -1;
    weldProcessParam[id] = param;

    sqlite3 *db = openDatabase();
    if (!db) {
        Write_Log(LOG_INFO, "weld process Param splite3 open failed");
        return -1;
    }
    // %f prints the largest float with 46 characters; six of them and the fixed text stay well
    // below 768.
    char sql[768];
    // The quoted numbers are stored as numbers, because the column types declared in
    // jtcWeldingParamInit give them numeric affinity.
    snprintf(sql, sizeof sql,
             "update weld_process_param SET "
             "startCurrent='%f',startVoltage='%f',startTime='%d',weldCurrent='%f',weldVoltage='%f',endCurrent='%f',"
             "endVoltage='%f',endTime='%d' WHERE id=%d",
             p.startCurrent, p.startVoltage, p.startTime, p.weldCurrent, p.weldVoltage, p.endCurrent, p.endVoltage,
             p.endTime, id);
    char *error = nullptr;
    int result = 0;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        Write_Log(LOG_INFO, "weld_process_param Set Param errmsg:%s", error ? error : "");
        result = -1;
    }
    sqlite3_free(error);
    sqlite3_close(db);
    return result;
}

int jtcWeldingGetProcessParam(uint8_t id, WELD_PROCESS_PARAM *param)
{
    if (id >= WELD_PROCESS_PARAM_NUM) return -1;
    *param = weldProcessParam[id];
    return 0;
}

// Sets the start values, switches the arc on, waits, then goes over to the weld values. The set is
// held by reference, so a change made by jtcWeldingSetProcessParam during the wait already shows
// in the weld values.
int jtcWeldingArcStart(uint8_t ioType, int8_t arcNum, int maxWaitTime, int curLine)
{
    if (arcNum < 0 || arcNum >= WELD_PROCESS_PARAM_NUM) return -1;
    const WELD_PROCESS_PARAM &p = weldProcessParam[arcNum];
    if (arcNum != 0) writeValues(ioType, p.startCurrent, p.startVoltage, curLine);
    const int r = jmcArcStartEnd(ioType, 0, 1, maxWaitTime, curLine);
    if (r != 0) return r;
    // Arms the supervision in jtcWeldingBreakOffDetect, and only once the switch has answered 0:
    // an arc that was refused must not be watched.
    jtcWeldingSetArcState(1);
    if (arcNum == 0) return 0;
    // After a program stop the weld values are not written, and the stop is not reported as an
    // error.
    if (stoppedDuringWait(p.startTime)) return 0;
    writeValues(ioType, p.weldCurrent, p.weldVoltage, curLine);
    return 0;
}

int jtcWeldingArcEnd(uint8_t ioType, int8_t arcNum, int maxWaitTime, int curLine)
{
    if (arcNum < 0 || arcNum >= WELD_PROCESS_PARAM_NUM) return -1;
    if (arcNum == 0) {
        // Here a refusal leaves the arc state as it was, unlike the path with a set below.
        const int r = jmcArcStartEnd(ioType, 0, 0, maxWaitTime, curLine);
        if (r != 0) return r;
        jtcWeldingSetArcState(0);
        return 0;
    }
    const WELD_PROCESS_PARAM &p = weldProcessParam[arcNum];
    // The arc stays on with the end values for endTime; switching off first would leave them
    // without effect.
    writeValues(ioType, p.endCurrent, p.endVoltage, curLine);
    const bool stopped = stoppedDuringWait(p.endTime);
    // The arc goes off now and is marked off whatever the switch answers; a
    // program stop has the last word.
    const int r = jmcArcStartEnd(ioType, 0, 0, maxWaitTime, curLine);
    jtcWeldingSetArcState(0);
    return stopped ? 0 : r;
}
