/*
 * Fills the global robot records from text configuration files and three SQLite databases.
 * kxRCIHALInit runs the steps in order: it clears the records, reads the robot type that selects
 * the DH set, stores default dynamics, then lets the tables and the speed file overwrite what they
 * provide. A missing key or failed query leaves the earlier default or zero in place, and
 * kxRCIHALInit still returns 0. The records are written without a lock, so loading has to finish
 * before other threads use them.
 */
#include "plcbridge/rcihal/rci_config.h"

#include <sqlite3.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "plcbridge/rcihal/rci_utils.h"

namespace plcbridge {

ROBOT_CTRL_PARAM m_robot_ctrl_param;
ROBOT_SWLimit m_robot_swlimit;
ROBOT_DH_PARAMETER m_robotDHParam;
RCI_CTRL_PARAM rci_ctrl_param;

// Value text of one key, or null when the lookup fails.
static const char *LookUp(const char *file, const char *section, const char *key, char *value)
{
    // The result points into the caller's buffer, so it holds only until the next lookup with that
    // buffer. Convert the text before looking up another key.
    return ConfigFindEntry(file, section, key, nullptr, value) == 0 ? value : nullptr;
}

int kxRCIHALInitRobotType(const char *fileName, int *robotType)
{
    char value[255];
    // On a failed lookup *robotType is left alone, so the caller's preset acts as the default.
    // Text that does not start with a number gives 0, which matches no DH row.
    if (LookUp(fileName, "USER_PARAM", "ROBOT_TYPE", value) != nullptr) {
        *robotType = atoi(value);
        printf("robotType :%d\n", *robotType);
    }
    return 0;
}

int kxRCIHALInitSWLimits(const char *fileName)
{
    // Limits are collected in a zeroed local and published at the end, so a key missing from the
    // file gives 0 for that joint and not a value from an earlier load.
    ROBOT_SWLimit limits;
    memset(&limits, 0, sizeof limits);
    char key[64], value[255];
    for (int j = 0; j < 6; ++j) {
        // Keys count joints from 1 and the arrays from 0: j = 0 reads J1_MAX_JOINT_LIMIT into
        // jointUpperLimit[0].
        snprintf(key, sizeof key, "J%d_MAX_JOINT_LIMIT", j + 1);
        if (LookUp(fileName, "USER_PARAM", key, value) != nullptr) {
            limits.jointUpperLimit[j] = static_cast<float>(atof(value));
            printf("%s :%f\n", key, limits.jointUpperLimit[j]);
        }
        snprintf(key, sizeof key, "J%d_MIN_JOINT_LIMIT", j + 1);
        if (LookUp(fileName, "USER_PARAM", key, value) != nullptr) {
            limits.jointLowerLimit[j] = static_cast<float>(atof(value));
            printf("%s :%f\n", key, limits.jointLowerLimit[j]);
        }
    }
    memset(&m_robot_swlimit, 0, sizeof m_robot_swlimit);
    m_robot_swlimit = limits;
    return 0;
}

namespace {
// Links a robot type code to the section that holds its DH values and to the prefix of the keys in
// it.
struct DhRow {
    int code;
    const char *section;
    const char *prefix;
};
const DhRow kDhRows[] = {
    {1, "001", "KX3_1"},    {2, "002", "KX3_2"},    {101, "101", "KX5_1"},  {102, "102", "KX5_2"},
    {103, "103", "KX5_3"},  {201, "201", "KX10_1"}, {202, "202", "KX10_2"}, {301, "301", "KX16_1"},
    {302, "302", "KX16_2"}, {401, "401", "KX20_1"}, {402, "402", "KX20_2"},
};
}  // namespace

int kxRCIHALInitDHConfig(const char *fileName, int robotType)
{
    ROBOT_DH_PARAMETER dh;
    memset(&dh, 0, sizeof dh);
    const DhRow *row = nullptr;
    // The codes in the table are unique, so at most one row matches. An unknown type leaves row
    // null, and the whole DH set is then published as zeros.
    for (const DhRow &r : kDhRows)
        if (r.code == robotType) row = &r;
    if (row != nullptr) {
        struct Param {
            const char *key;
            const char *echo;
            float *field;
        };
        // Each entry points at its own target array, so this order need not follow the member
        // order of ROBOT_DH_PARAMETER.
        const Param params[] = {{"THETA", "Theta", dh.Theta}, {"D", "D", dh.D}, {"A", "A", dh.A},
                                {"ALPHA", "ALPHA", dh.Alpha}};
        char key[64], value[255];
        for (const Param &p : params) {
            for (int j = 0; j < 6; ++j) {
                // For type 101 and the first joint this builds KX5_1_DH_PARAM_THETA1, looked up in
                // section 101.
                snprintf(key, sizeof key, "%s_DH_PARAM_%s%d", row->prefix, p.key, j + 1);
                // A missing key skips one value only; that field stays 0 and the remaining joints
                // are still read.
                if (LookUp(fileName, row->section, key, value) == nullptr) continue;
                p.field[j] = static_cast<float>(atof(value));
                printf("%s%d :%f\n", p.echo, j + 1, p.field[j]);
            }
        }
    }
    memset(&m_robotDHParam, 0, sizeof m_robotDHParam);
    m_robotDHParam = dh;
    return 0;
}

// A cell as a number; a NULL cell reads 0.
static double Cell(char **table, int ncolumn, int row, int column)
{
    // A table with fewer columns than expected reads as 0 here; without this check the index would
    // run on into the next row.
    if (column >= ncolumn) return 0;
    // Row 0 of the result holds the column names, hence row + 1. With 12 columns, data row 0 and
    // column 10 give index 22.
    const char *text = table[(row + 1) * ncolumn + column];
    return text != nullptr ? atof(text) : 0;
}

static int CellInt(char **table, int ncolumn, int row, int column)
{
    if (column >= ncolumn) return 0;
    const char *text = table[(row + 1) * ncolumn + column];
    return text != nullptr ? atoi(text) : 0;
}

// Columns 2 to 7 into the six pose floats that open a tool or frame entry.
template <typename Entry>
static void ReadPose(char **table, int ncolumn, int row, Entry *entry)
{
    // The copy below relies on the six floats standing first and in order: x at offset 0 and rz at
    // 20. Moving a field to the front of either entry type stops the build here.
    static_assert(offsetof(Entry, x) == 0 && offsetof(Entry, rz) == 5 * sizeof(float), "pose first");
    float pose[6];
    for (int i = 0; i < 6; ++i) pose[i] = static_cast<float>(Cell(table, ncolumn, row, 2 + i));
    // Entries are packed, 26 bytes for a tool and 25 for a frame, so later array elements start at
    // unaligned addresses. Copying bytes avoids writing through a float pointer there.
    memcpy(entry, pose, sizeof pose);
}

// Rows that fit the 20 entries; further rows are dropped with one line.
static int RowsToRead(const char *table, int nrow)
{
    if (nrow <= ROBOT_TABLE_ENTRIES) return nrow;
    printf("%s: %d rows, only the first %d are read\n", table, nrow, ROBOT_TABLE_ENTRIES);
    return ROBOT_TABLE_ENTRIES;
}

int kxRCIHALInitCoordinateSystem(void)
{
    ROBOT_COORDINATE_SYSTEM &cs = m_robot_ctrl_param.robot_coordinate_system;
    char **table = nullptr;
    int nrow = 0, ncolumn = 0;
    // The sort decides which entry a row fills, because the index is the row's position and not
    // its id. Ids 5 and 9 alone would land in entries 0 and 1.
    if (select_info_sqlite3(DB_TOOL_COORDINATE_SYSTEM, "select * from coordinate_system order by id ASC", &table,
                            &nrow, &ncolumn) != 0) {
        printf("select_info_sqlite3 err\n");
        return -1;
    }
    printf("%s,%d\n", __func__, __LINE__);
    int rows = RowsToRead("coordinate_system", nrow);
    for (int r = 0; r < rows; ++r) {
        TOOL_COORDINATE_SYSTEM &t = cs.tool_coordinate_system[r];
        ReadPose(table, ncolumn, r, &t);
        t.ID = static_cast<unsigned char>(CellInt(table, ncolumn, r, 10));
        t.loadNo = static_cast<unsigned char>(CellInt(table, ncolumn, r, 11));
        printf("%f,%f,%f,%f,%f,%f,%d,%d\n", t.x, t.y, t.z, t.rx, t.ry, t.rz, t.ID, t.loadNo);
    }
    printf("%s,%d\n", __func__, __LINE__);
    // The table must be freed before the next query reuses the pointer, or the first result would
    // leak.
    sqlite3_free_table(table);

    if (select_info_sqlite3(DB_FRAME_COORDINATE_SYSTEM, "select * from wobj_coordinate_system order by id ASC",
                            &table, &nrow, &ncolumn) != 0) {
        printf("select_info_sqlite3 err\n");
        // The tool entries read above stay loaded when only this second query fails.
        return -1;
    }
    rows = RowsToRead("wobj_coordinate_system", nrow);
    for (int r = 0; r < rows; ++r) {
        FRAME_COORDINATE_SYSTEM &f = cs.frame_coordinate_system[r];
        ReadPose(table, ncolumn, r, &f);
        f.referenceFrame = static_cast<unsigned char>(CellInt(table, ncolumn, r, 8));
    }
    sqlite3_free_table(table);
    return 0;
}

int kxRCIHALInitLoad(void)
{
    char **table = nullptr;
    int nrow = 0, ncolumn = 0;
    if (select_info_sqlite3(DB_LOAD_CONFIG, "select * from load order by id ASC", &table, &nrow, &ncolumn) != 0) {
        printf("select_info_sqlite3 err\n");
        return -1;
    }
    int rows = RowsToRead("load", nrow);
    for (int r = 0; r < rows; ++r) {
        // Entries beyond the last row keep what they held, which is zero after the clearing in
        // kxRCIHALInit.
        LOAD_CONFIG &l = m_robot_ctrl_param.robot_coordinate_system.load_config[r];
        l.x = static_cast<float>(Cell(table, ncolumn, r, 2));
        l.y = static_cast<float>(Cell(table, ncolumn, r, 3));
        l.z = static_cast<float>(Cell(table, ncolumn, r, 4));
        l.weight = static_cast<float>(Cell(table, ncolumn, r, 5));
    }
    sqlite3_free_table(table);
    return 0;
}

// Overwrites just the four values whose keys are found, so the defaults have to be stored before
// this runs.
int kxRCIHALInitSpeed(void)
{
    char value[255];
    if (LookUp(SPEED_CFG, "SPEED_PARAM", "MAX_CART_VELOCITY", value) != nullptr) {
        m_robot_ctrl_param.VelocityReference = static_cast<float>(atof(value));
        printf("MAX_CART_VELOCITY :%f  \n", m_robot_ctrl_param.VelocityReference);
    }
    if (LookUp(SPEED_CFG, "SPEED_PARAM", "MAX_CART_ACCELERATION", value) != nullptr) {
        m_robot_ctrl_param.AccelerationReference = static_cast<float>(atof(value));
        printf("MAX_CART_ACCELERATION :%f \n", m_robot_ctrl_param.AccelerationReference);
    }
    if (LookUp(SPEED_CFG, "SPEED_PARAM", "DEFAULT_VELOCITY", value) != nullptr) {
        m_robot_ctrl_param.VelocityRate = static_cast<float>(atof(value));
        printf("DEFAULT_VELOCITY :%f\n", m_robot_ctrl_param.VelocityRate);
    }
    if (LookUp(SPEED_CFG, "SPEED_PARAM", "DEFAULT_ACCELERATION", value) != nullptr) {
        m_robot_ctrl_param.AccelerationRate = static_cast<float>(atof(value));
        printf("DEFAULT_ACCELERATION :%f\n", m_robot_ctrl_param.AccelerationRate);
    }
    return 0;
}

int kxRCIHALInit(void)
{
    memset(&rci_ctrl_param, 0, sizeof rci_ctrl_param);
    // This also clears robot_ctrl_mode, which init_network sets in the same record. Run
    // init_network after this function, or the mode read there is lost.
    memset(&m_robot_ctrl_param, 0, sizeof m_robot_ctrl_param);
    // Type 1 applies when the file has no ROBOT_TYPE, which selects the KX3_1 row.
    int robotType = 1;
    kxRCIHALInitRobotType(USER_CFG, &robotType);
    printf("read Robot Type :%d\n", robotType);
    m_robot_ctrl_param.robotType = robotType;
    printf("read SW Limit\n");
    kxRCIHALInitSWLimits(USER_CFG);
    printf("load DH Config\n");
    kxRCIHALInitDHConfig(DHPARA_CFG, robotType);
    m_robot_ctrl_param.AccelerationReference = 2000.0f;
    // Deceleration and jerk keep -1 after loading, since kxRCIHALInitSpeed has no keys for them.
    m_robot_ctrl_param.DecelerationReference = -1.0f;
    m_robot_ctrl_param.JerkReference = -1.0f;
    m_robot_ctrl_param.VelocityReference = 1000.0f;
    m_robot_ctrl_param.AccelerationRate = 100.0f;
    m_robot_ctrl_param.DecelerationRate = -1.0f;
    m_robot_ctrl_param.JerkRate = -1.0f;
    m_robot_ctrl_param.VelocityRate = 10.0f;
    kxRCIHALInitCoordinateSystem();
    kxRCIHALInitLoad();
    kxRCIHALInitSpeed();
    return 0;
}

}  // namespace plcbridge
