// Controller command set: checks, texts and queues of every robot operation
// the bridge asks of the controller, and the two reads that wait for their
// reply.

#include "plcbridge/rcihal/rci_cmd.h"

#include <math.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcbridge/rcihal/rci_utils.h"
#include "plcsrv_interface.h"

namespace plcbridge {

READ_ROBOT_POS read_robot_pos;
KINEMATICS_PARAM get_kinematics_param;
pthread_mutex_t reply_data_lock = PTHREAD_MUTEX_INITIALIZER;

static long long enableQueuedMs;

static long long NowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

static int LoadFlag(const volatile uint8_t *flag) { return __atomic_load_n(flag, __ATOMIC_SEQ_CST); }

static int LinkCheck(void)
{
    if (socket_connect_status(&socket_cmd) == 0) return SOCKET_CMD_DISCONNECT;
    if (socket_connect_status(&socket_status) == 0) return SOCKET_STATUS_DISCONNECT;
    return 0;
}

void enable_request_clear(void) { __atomic_store_n(&m_robot_ctrl_param.enableFlag, 0, __ATOMIC_SEQ_CST); }

// ---- modes, limits, dynamics ----------------------------------------------

int RCIHalSetOperationMode(int opMode)
{
    int rc = LinkCheck();
    if (rc != 0) return rc;
    if (opMode < 1 || opMode > 4) return ERROR_CMD_PARAMETER_NOT_SUPORTED_OPERATION_MODE;
    char text[32];
    snprintf(text, sizeof text, "Mode(%d)", opMode >= 3 ? 0 : 1);
    if (socket_enquene(&socket_cmd, 303, text, 1) < 0) return SEND_OPMODE_CMD_ERR;
    snprintf(text, sizeof text, "SetRobotFCIMode(%d)", opMode == 4 ? 1 : 0);
    if (socket_enquene(&socket_cmd, 813, text, 1) < 0) return SEND_OPMODE_CMD_ERR;
    return 0;
}

int RCIHALReadSWLimits(float *upper, float *lower)
{
    memcpy(upper, m_robot_swlimit.jointUpperLimit, sizeof m_robot_swlimit.jointUpperLimit);
    memcpy(lower, m_robot_swlimit.jointLowerLimit, sizeof m_robot_swlimit.jointLowerLimit);
    return 0;
}

int RCIHALWriteSWLimits(float *upper, float *lower)
{
    char text[256];
    snprintf(text, sizeof text, "SetLimitPositive(%lf,%lf,%lf,%lf,%lf,%lf)", upper[0], upper[1], upper[2], upper[3],
             upper[4], upper[5]);
    if (socket_enquene(&socket_cmd, 308, text, 1) < 0) return -1;
    snprintf(text, sizeof text, "SetLimitNegative(%lf,%lf,%lf,%lf,%lf,%lf)", lower[0], lower[1], lower[2], lower[3],
             lower[4], lower[5]);
    if (socket_enquene(&socket_cmd, 309, text, 1) < 0) return -1;
    return 0;
}

static int ReadSpeedPair(const char *firstKey, const char *secondKey, float *first, float *second)
{
    char value[LINELEN + 1];
    int line = 0;
    memset(value, 0, sizeof value);
    if (ConfigFindEntry(SPEED_CFG, "SPEED_PARAM", firstKey, &line, value) != 0) return -1;
    *first = static_cast<float>(atof(value));
    link_sleep_ms(3);
    memset(value, 0, sizeof value);
    if (ConfigFindEntry(SPEED_CFG, "SPEED_PARAM", secondKey, &line, value) != 0) return -1;
    *second = static_cast<float>(atof(value));
    return 0;
}

int RCIHalReadReferenceDynamics(float *vel, float *acc, float *, float *)
{
    return ReadSpeedPair("MAX_CART_VELOCITY", "MAX_CART_ACCELERATION", vel, acc);
}

int RCIHalReadDefaultDynamics(float *velRate, float *accRete, float *, float *)
{
    return ReadSpeedPair("DEFAULT_VELOCITY", "DEFAULT_ACCELERATION", velRate, accRete);
}

static int QueuePair(int id, const char *name, float a, float b)
{
    char text[128];
    snprintf(text, sizeof text, "%s(%f,%f)", name, a, b);
    return socket_enquene(&socket_cmd, id, text, 1) < 0 ? -1 : 0;
}

int RCIHalWriteReferenceDynamics(float vel, float acc, float, float)
{
    return QueuePair(849, "SetMaxCartVelAcc", vel, acc);
}

int RCIHalWriteDefaultDynamics(float velRate, float accRete, float, float)
{
    return QueuePair(850, "SetDefaultVelAccRatio", velRate, accRete);
}

int RCIChangeSpeedOverride(int dynamic_override)
{
    char text[32];
    snprintf(text, sizeof text, "SetSpeed(%d)", dynamic_override);
    return socket_enquene(&socket_cmd, 206, text, 1) < 0 ? -1 : 0;
}

// ---- tools, frames, loads -------------------------------------------------

// Runs "select * from <table> where id = '<no>'" and hands each row's
// columns to fill; -1 when the query fails.
template <typename Fill>
static int SelectRows(const char *db, const char *table, int no, Fill fill)
{
    char sql[128];
    snprintf(sql, sizeof sql, "select * from %s where id = '%d'", table, no);
    char **result = nullptr;
    int nrow = 0, ncolumn = 0;
    if (select_info_sqlite3(db, sql, &result, &nrow, &ncolumn) != 0) {
        printf("select_info_sqlite3 err\n");
        return -1;
    }
    for (int r = 1; r <= nrow; ++r) {
        char **row = result + r * ncolumn;
        fill(row, ncolumn);
    }
    sqlite3_free_table(result);
    return 0;
}

static float Col(char **row, int ncolumn, int i)
{
    return i < ncolumn && row[i] != nullptr ? static_cast<float>(atof(row[i])) : 0.0f;
}

int RCIHalReadToolData(TOOL_DATA *t)
{
    return SelectRows(DB_TOOL_COORDINATE_SYSTEM, "coordinate_system", t->toolNo, [t](char **row, int n) {
        t->X = Col(row, n, 2), t->Y = Col(row, n, 3), t->Z = Col(row, n, 4);
        t->RX = Col(row, n, 5), t->RY = Col(row, n, 6), t->RZ = Col(row, n, 7);
        t->ID = static_cast<uint8_t>(Col(row, n, 10));
        t->loadNo = static_cast<uint8_t>(Col(row, n, 11));
    });
}

int RCIHalReadFrameData(FRAME_DATA *f)
{
    return SelectRows(DB_FRAME_COORDINATE_SYSTEM, "wobj_coordinate_system", f->frameNo, [f](char **row, int n) {
        f->X = Col(row, n, 2), f->Y = Col(row, n, 3), f->Z = Col(row, n, 4);
        f->RX = Col(row, n, 5), f->RY = Col(row, n, 6), f->RZ = Col(row, n, 7);
        f->referenceFrame = static_cast<uint8_t>(Col(row, n, 8));
    });
}

int RCIHalReadLoadData(LOAD_DATA *l)
{
    return SelectRows(DB_LOAD_CONFIG, "load", l->loadNo, [l](char **row, int n) {
        l->X = Col(row, n, 2), l->Y = Col(row, n, 3), l->Z = Col(row, n, 4);
        l->mass = Col(row, n, 5);
    });
}

int RCIHalWriteToolData(TOOL_DATA *t)
{
    if (t->toolNo >= ROBOT_TABLE_ENTRIES) return -1;
    char text[256];
    snprintf(text, sizeof text, "RCIWriteToolInfo(%d,%f,%f,%f,%f,%f,%f,0,0,%d,%d)", t->toolNo, t->X, t->Y, t->Z,
             t->RX, t->RY, t->RZ, t->ID, t->loadNo);
    return socket_enquene(&socket_cmd, 931, text, 1) < 0 ? -1 : 0;
}

int RCIHalWriteFrameData(FRAME_DATA *f)
{
    if (f->frameNo >= ROBOT_TABLE_ENTRIES) return -1;
    char text[256];
    snprintf(text, sizeof text, "RCIWriteFrameInfo(%d,%f,%f,%f,%f,%f,%f,%d)", f->frameNo, f->X, f->Y, f->Z, f->RX,
             f->RY, f->RZ, f->referenceFrame);
    return socket_enquene(&socket_cmd, 932, text, 1) < 0 ? -1 : 0;
}

int RCIHalWriteLoadData(LOAD_DATA *l)
{
    if (l->loadNo >= ROBOT_TABLE_ENTRIES) return -1;
    char text[160];
    snprintf(text, sizeof text, "RCIWriteLoadInfo(%d,%f,%f,%f,%f)", l->loadNo, l->mass, l->X, l->Y, l->Z);
    return socket_enquene(&socket_cmd, 933, text, 1) < 0 ? -1 : 0;
}

// ---- power and program control ---------------------------------------------

int RCIHALEnableRobot(int enable, int, int, int)
{
    // An enable request blocks every further one until its reply or the
    // enable edge clears it, or until it is too old to be answered.
    if (__atomic_load_n(&m_robot_ctrl_param.enableFlag, __ATOMIC_SEQ_CST) == 1) {
        if (NowMs() - __atomic_load_n(&enableQueuedMs, __ATOMIC_SEQ_CST) < ENABLE_OUTSTANDING_MS) return 0;
        enable_request_clear();
    }
    CTRL_STATE st;
    ctrl_state_copy(&st);
    int refusal = 0;
    if (st.btn_box_stop_signal)
        refusal = BTN_BOX_STOP_SIGNAL;
    else if (st.alarm_reboot_robot)
        refusal = ALARM_REBOOT_ROBOT;
    else if (st.alarm_check_emerg_stop_btn)
        refusal = ALARM_CHECK_EMERG_STOP_BTN;
    else if (st.dr_err_code >= 1e-6)
        refusal = SERVO_ERR;
    else if (st.ctrlBoxError != 0)
        refusal = CTRL_BOX_ERR;
    else {
        for (uint8_t b : st.slaveComError)
            if (b != 0) refusal = SLAVE_COM_ERR;
        if (refusal == 0)
            for (uint8_t b : st.dr_com_err)
                if (b != 0) refusal = SERVO_COM_ERR;
    }
    if (refusal != 0) {
        pvl_set_ra_state(RA_POWER_ERROR);
        return refusal;
    }
    char text[32];
    snprintf(text, sizeof text, "RobotEnable(%d)", enable);
    if (enable != 0) {
        __atomic_store_n(&enableQueuedMs, NowMs(), __ATOMIC_SEQ_CST);
        __atomic_store_n(&m_robot_ctrl_param.enableFlag, 1, __ATOMIC_SEQ_CST);
    }
    if (socket_enquene(&socket_cmd, 632, text, 0) < 0) {
        if (enable != 0) enable_request_clear();
        return SEND_ENABLE_FALSE;
    }
    return 0;
}

static int QueueControl(const char *logLine, int id, const char *text, int failCode, int *flag)
{
    if (logLine != nullptr) CLog(&kxpvl_logger, "%s", logLine);
    int rc = LinkCheck();
    if (rc != 0) return rc;
    if (socket_enquene(&socket_cmd, id, text, 0) < 0) return failCode;
    if (flag != nullptr) __atomic_store_n(flag, 1, __ATOMIC_SEQ_CST);
    return 0;
}

int RCIHALContinue(void) { return QueueControl("RCIHALContinue\r\n", 104, "RESUME", SEND_CONTINUE_CMD_ERR, nullptr); }

int RCIHalInterrupt(void)
{
    return QueueControl("RCIHalInterrupt\r\n", 102, "STOP", SEND_INTERRUPT_CMD_ERR,
                        &m_robot_ctrl_param.interruptCMDFlag);
}

int RCIHalStop(void)
{
    return QueueControl(nullptr, 102, "STOP", SEND_STOP_CMD_ERR, &m_robot_ctrl_param.stopCMDFlag);
}

int RCIHalreset(void) { return QueueControl("RCIHalreset\r\n", 107, "RESETALLERROR", SEND_RESET_CMD_ERR, nullptr); }

// ---- reads that wait for the reply ----------------------------------------

// Polls every 1 ms until the pending flag clears or the error flag is set.
static bool WaitReply(uint8_t *pending, uint8_t *error)
{
    for (int i = 0; i < REPLY_WAIT_POLLS; ++i) {
        if (LoadFlag(pending) == 0 || LoadFlag(error) == 1) break;
        link_sleep_ms(1);
    }
    return LoadFlag(pending) == 0 && LoadFlag(error) != 1;
}

int RCIHalReadActualPosition(ACTUAL_POSITION *pos)
{
    char text[64];
    snprintf(text, sizeof text, "GetRobotPos_PVL(%d,%d)", pos->toolNo, pos->frameNo);
    // The flags are armed before the frame can leave, so a quick reply is
    // not lost.
    __atomic_store_n(&read_robot_pos.errorFlag, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&read_robot_pos.readFlag, 1, __ATOMIC_SEQ_CST);
    int rc = 0;
    if (socket_enquene(&socket_cmd, 855, text, 0) < 0) {
        __atomic_store_n(&read_robot_pos.readFlag, 0, __ATOMIC_SEQ_CST);
        return SEND_READ_ACT_POS_ERR;
    }
    if (!WaitReply(&read_robot_pos.readFlag, &read_robot_pos.errorFlag)) rc = RECV_READ_ACT_POS_ERR;
    pthread_mutex_lock(&reply_data_lock);
    const ACTUAL_POSITION &a = read_robot_pos.actual_position;
    memcpy(pos->cartesianPosition, a.cartesianPosition, sizeof pos->cartesianPosition);
    memcpy(pos->jointPosition, a.jointPosition, sizeof pos->jointPosition);
    memcpy(pos->turnNumber, a.turnNumber, sizeof pos->turnNumber);
    pos->robotConfig = a.robotConfig;
    pthread_mutex_unlock(&reply_data_lock);
    return rc;
}

int RCIHalReadActualPositionCyClic(ACTUAL_POSITION *pos)
{
    CTRL_STATE st;
    ctrl_state_copy(&st);
    if (pos->toolNo != st.toolNoSRL || pos->frameNo != st.frameNOSRL) {
        if (socket_connect_status(&socket_cmd) == 0) return SOCKET_CMD_DISCONNECT;
        char text[64];
        snprintf(text, sizeof text, "RCISetToolFrameNoForPos(%d,%d)", pos->toolNo, pos->frameNo);
        if (socket_enquene(&socket_cmd, 963, text, 1) < 0) return SET_TOOL_FRAME_NO_FOR_POS_ERR;
    }
    for (int i = 0; i < 6; ++i) {
        pos->cartesianPosition[i] = static_cast<float>(st.robposCartTF[i]);
        pos->jointPosition[i] = static_cast<float>(st.robposJointTF[i]);
    }
    memcpy(pos->turnNumber, st.turn_num, sizeof pos->turnNumber);
    pos->robotConfig = st.robot_config;
    pos->currentToolNo = st.toolNum;
    pos->currentFrameNo = st.workPieceNum;
    return 0;
}

int RCIHalGetForwardKinematics(KINEMATICS_PARAM *kin)
{
    char text[192];
    snprintf(text, sizeof text, "GetForwardKin(%f,%f,%f,%f,%f,%f)", kin->jointPosition[0], kin->jointPosition[1],
             kin->jointPosition[2], kin->jointPosition[3], kin->jointPosition[4], kin->jointPosition[5]);
    COMMAND_INTERACTION entry;
    if (createnode(&entry, 377, text) != 0) return CREATE_NODE_ERR;
    entry.flag_377 = 2;
    __atomic_store_n(&get_kinematics_param.errorFlag, 0, __ATOMIC_SEQ_CST);
    __atomic_store_n(&get_kinematics_param.getFlag, 1, __ATOMIC_SEQ_CST);
    if (socket_enquene_pending(&socket_cmd, 377, text, 0, &entry, &socket_cmd.quene_377, &socket_cmd.mute_377) < 0) {
        __atomic_store_n(&get_kinematics_param.getFlag, 0, __ATOMIC_SEQ_CST);
        return SOCKET_CMD_DISCONNECT;
    }
    if (!WaitReply(&get_kinematics_param.getFlag, &get_kinematics_param.errorFlag)) return GET_KINEMATICS_FRAME_ERR;
    pthread_mutex_lock(&reply_data_lock);
    memcpy(kin->cartesianPosition, get_kinematics_param.cartesianPosition, sizeof kin->cartesianPosition);
    pthread_mutex_unlock(&reply_data_lock);
    return 0;
}

// ---- jogs -----------------------------------------------------------------

int JogAxisFromKeys(const JOG_CONTROL *k, int *axis, int *direction)
{
    // Positive keys: bits 0..5 of byte 0; negative: bits 6, 7 of byte 0 and
    // bits 0..3 of byte 1.
    for (int i = 0; i < 6; ++i) {
        if (k->keys[0] & (1u << i)) {
            *axis = i + 1;
            *direction = 1;
            return 1;
        }
    }
    for (int i = 0; i < 6; ++i) {
        int bit = 6 + i;
        if (k->keys[bit / 8] & (1u << (bit % 8))) {
            *axis = i + 1;
            *direction = 0;
            return 1;
        }
    }
    return 0;
}

static int Jog(const Move_JOG &jog, int reference, long startPauseMs)
{
    int rc = LinkCheck();
    if (rc != 0) return rc;
    if (__atomic_load_n(&rci_ctrl_param.OPMode, __ATOMIC_SEQ_CST) != 4) return OPERATIONAL_MODE_NOT_4;
    int axis = 0, direction = 0;
    if (!JogAxisFromKeys(&jog.JogControl, &axis, &direction)) return 0;
    int velocity = jog.JogOverride / 100;

    char text[256];
    LRob_typeServerRobotToolDataValues t;
    memcpy(static_cast<void *>(&t), &jog.tool_data.tool.Data, sizeof t);
    link_sleep_ms(10);
    snprintf(text, sizeof text, "SetToolCoord(%d,%f,%f,%f,%f,%f,%f,0,0,%d,%d)", jog.toolNo, t.X, t.Y, t.Z, t.RX,
             t.RY, t.RZ, t.ID, t.LoadNo);
    if (socket_enquene(&socket_cmd, 316, text, 0) < 0) return WRITE_FRAME_DATA_FALSE;
    LRob_typeServerRobotFrameDataValues f;
    memcpy(static_cast<void *>(&f), &jog.frame_data.frame.Data, sizeof f);
    link_sleep_ms(10);
    snprintf(text, sizeof text, "SetWObjCoord(%d,%f,%f,%f,%f,%f,%f,%d)", jog.frameNo, f.X, f.Y, f.Z, f.RX, f.RY,
             f.RZ, f.ReferenceFrame);
    if (socket_enquene(&socket_cmd, 251, text, 0) < 0) return WRITE_TOOL_DATA_FALSE;
    link_sleep_ms(startPauseMs);

    float distance = jog.IncrementalRotation;
    if (reference != 0) distance = axis <= 3 ? jog.IncrementalTranslation : fabsf(jog.IncrementalRotation);
    snprintf(text, sizeof text, "StartJOG(%d,%d,%d,%f,%f,%f)", reference, axis, direction,
             static_cast<double>(velocity), 100.0, static_cast<double>(distance));
    COMMAND_INTERACTION entry;
    if (createnode(&entry, 232, text) != 0) return CREATE_NODE_ERR;
    entry.cmdid = jog.cmdid;
    entry.JogOverride = jog.JogOverride;
    if (reference == 0) entry.jogMode = jog.Mode;

    bool cannotMove = jog.JogOverride == 0;
    if (reference != 0)
        cannotMove = cannotMove || m_robot_ctrl_param.VelocityReference <= 0 ||
                     m_robot_ctrl_param.AccelerationReference <= 0;
    if (cannotMove) {
        CLog(&kxpvl_logger, "VELandAcciszero...\r\n");
        entry.msghead = socket_cmd.msghead;
        pthread_mutex_lock(&socket_cmd.jog_mute);
        rc = enquene(&socket_cmd.jog_quene, &entry);
        pthread_mutex_unlock(&socket_cmd.jog_mute);
        if (rc != 0) free(entry.msgcontent);
        return 0;
    }
    if (socket_enquene_pending(&socket_cmd, 232, text, 0, &entry, &socket_cmd.jog_quene, &socket_cmd.jog_mute) < 0)
        return SEND_JOG_CMD_ERR;
    m_robot_ctrl_param.stopJogFlag = 0;
    return 0;
}

int RCIHalMoveAxesRelative(Move_JOG jog) { return Jog(jog, 0, 10); }

int RCIHalMoveLinearRelative(Move_JOG jog) { return Jog(jog, jog.CoordSystem.FrameNo == 0 ? 2 : 8, 5); }

int RCIHalMoveLinearRelativeTool(Move_JOG jog) { return Jog(jog, 4, 10); }

// ---- absolute moves -------------------------------------------------------

// Steps common to the three moves before their own parameter checks.
static int MoveStateChecks(const CTRL_STATE &st, bool goOnAtStrangePos)
{
    int rc = LinkCheck();
    if (rc != 0) return rc;
    if (__atomic_load_n(&rci_ctrl_param.OPMode, __ATOMIC_SEQ_CST) != 4) return OPERATIONAL_MODE_NOT_4;
    rc = check_robot_enable_error_state(&socket_cmd, &st, &pre_ctrl_state);
    if (rc != 0) return rc;
    rc = check_robot_motion_error_state(&socket_cmd, &st, &pre_ctrl_state);
    if (rc != 0 && !(goOnAtStrangePos && rc == STRANGE_POS_FLAG)) return rc;
    return 0;
}

template <typename Move>
static int CheckBlendTimeRates(Move &m)
{
    if (m.blendingMode != 0 && m.blendingMode != 3) return ERROR_CMD_PARAMETER_NOT_SUPORTED_BLENDING_MODE;
    if (m.blendingMode == 0) {
        m.blendingMode = 3;
        m.blendingParam[0] = 0;
        m.blendingParam[1] = 0;
    }
    if (m.Time != 0) return ERROR_CMD_PARAMETER_NOT_SUPORTED_TIME;
    return 0;
}

template <typename Move>
static int CheckRates(const Move &m)
{
    if (m.decelaRate >= 0) return ERROR_CMD_PARAMETER_NOT_SUPORTED_DEC_RATE;
    if (m.jerkRate >= 0) return ERROR_CMD_PARAMETER_NOT_SUPORTED_JERK_RATE;
    return 0;
}

// Queues a move text and records its pending entry; an entry is kept even
// when the robot cannot move and nothing is sent.
static int QueueMove(int id, const char *text, int cmdid, int blendingMode, int moveCmdType, bool cannotMove,
                     int sendErr)
{
    COMMAND_INTERACTION entry;
    if (createnode(&entry, id, text) != 0) return CREATE_NODE_ERR;
    entry.cmdid = cmdid;
    entry.blendingMode = static_cast<uint8_t>(blendingMode);
    entry.stopType = 0;
    entry.moveCmdType = static_cast<uint8_t>(moveCmdType);
    entry.motion_state = 0;
    entry.isMoving = 0;
    if (cannotMove) {
        CLog(&kxpvl_logger, "VELandAcciszero...\r\n");
        entry.msghead = socket_cmd.msghead;
        pthread_mutex_lock(&socket_cmd.move_mute);
        int rc = enquene(&socket_cmd.move_quene, &entry);
        pthread_mutex_unlock(&socket_cmd.move_mute);
        if (rc != 0) free(entry.msgcontent);
        return 0;
    }
    if (socket_enquene_pending(&socket_cmd, id, text, 0, &entry, &socket_cmd.move_quene, &socket_cmd.move_mute) < 0)
        return sendErr;
    return 0;
}

int RCIHalMoveAxesAbsolute(MOVE_AXES_PARAM m)
{
    CTRL_STATE st;
    ctrl_state_copy(&st);
    int rc = MoveStateChecks(st, true);
    if (rc == 0) rc = CheckBlendTimeRates(m);
    if (rc == 0) rc = CheckRates(m);
    if (rc != 0) return rc;
    if (st.rbtEnableState != 1) return ERROR_CMD_SPECIFIC_ENABLE_ROBOT_DISABLED_BY_RC;
    char text[384];
    float j[6];  // out of the packed record before use
    memcpy(j, m.jointPosition, sizeof j);
    snprintf(text, sizeof text, "MoveAxes(%f,%f,%f,%f,%f,%f,%d,%f,%f,%d,%d,%f,%f)", j[0], j[1], j[2], j[3], j[4],
             j[5], m.toolNo, m.velRate, m.accRate, m.abortingMode, m.blendingMode, m.blendingParam[0],
             m.blendingParam[1]);
    return QueueMove(858, text, m.cmdid, m.blendingMode, 1, st.vel_ratio == 0, SEND_MOVE_AXES_ERR);
}

template <typename Move>
static void CartesianText(char *text, size_t size, const char *name, const Move &m)
{
    float c[6];
    memcpy(c, m.cartesianPosition, sizeof c);
    snprintf(text, size,
             "%s(%f,%f,%f,%f,%f,%f,%d,%d,%f,%f,%d,%d,%f,%f,%d,%d,%d,%d,%d,%d,%d,%d,%d)", name, c[0], c[1], c[2], c[3],
             c[4], c[5], m.toolNo, m.frameNo, m.velRate, m.accRate, m.abortingMode, m.blendingMode,
             m.blendingParam[0], m.blendingParam[1], m.shoulderConfig, m.elbowConfig, m.wristConfig, m.turnMode,
             m.turnNumber[0], m.turnNumber[1], m.turnNumber[2], m.turnNumber[3], m.robotConfig);
}

int RCIHalMoveDirectAbsolute(MOVE_DIRECT_PARAM m)
{
    CTRL_STATE st;
    ctrl_state_copy(&st);
    int rc = MoveStateChecks(st, false);
    if (rc == 0) rc = CheckBlendTimeRates(m);
    if (rc == 0 && m.turnMode != 2) rc = ERROR_CMD_PARAMETER_NOT_SUPORTED_TURN_MODE;
    if (rc == 0) rc = CheckRates(m);
    if (rc != 0) return rc;
    if (m.shoulderConfig > 1 || m.elbowConfig > 1 || m.wristConfig > 1)
        return ERROR_CMD_PARAMETER_NOT_SUPORTED_CONFIG_MODE;
    m.shoulderConfig = m.shoulderConfig == 1 ? st.shoulderConfig + 3 : 3 + (m.robotConfig & 1);
    m.elbowConfig = m.elbowConfig == 1 ? st.elbowConfig + 3 : ((m.robotConfig & 2) ? 4 : 3);
    m.wristConfig = m.wristConfig == 1 ? st.wristConfig + 3 : ((m.robotConfig & 4) ? 4 : 3);
    if (st.rbtEnableState != 1) return ERROR_CMD_SPECIFIC_ENABLE_ROBOT_DISABLED_BY_RC;
    char text[512];
    CartesianText(text, sizeof text, "MoveDirect", m);
    return QueueMove(857, text, m.cmdid, m.blendingMode, 3, st.vel_ratio == 0, SEND_MOVE_DIRECT_ERR);
}

int RCIHalMoveLinearAbsolute(MOVE_LINEAR_PARAM m)
{
    CTRL_STATE st;
    ctrl_state_copy(&st);
    int rc = MoveStateChecks(st, false);
    if (rc == 0) rc = CheckBlendTimeRates(m);
    if (rc == 0 && m.turnMode != 2) rc = ERROR_CMD_PARAMETER_NOT_SUPORTED_TURN_MODE;
    if (rc == 0) rc = CheckRates(m);
    if (rc == 0 && m.oriMode != 1) rc = ERROR_CMD_PARAMETER_NOT_SUPORTED_ORI_MODE;
    if (rc != 0) return rc;
    if (m.shoulderConfig != 1 || m.elbowConfig != 1 || m.wristConfig != 1)
        return ERROR_CMD_PARAMETER_NOT_SUPORTED_CONFIG_MODE;
    m.shoulderConfig = st.shoulderConfig + 3;
    m.elbowConfig = st.elbowConfig + 3;
    m.wristConfig = st.wristConfig + 3;
    if (st.rbtEnableState != 1) return ERROR_CMD_SPECIFIC_ENABLE_ROBOT_DISABLED_BY_RC;
    char text[512];
    CartesianText(text, sizeof text, "MoveLinear", m);
    bool cannotMove = st.vel_ratio == 0 || m_robot_ctrl_param.VelocityReference <= 0 ||
                      m_robot_ctrl_param.AccelerationReference <= 0;
    return QueueMove(856, text, m.cmdid, m.blendingMode, 2, cannotMove, SEND_MOVE_LINEAR_ERR);
}

// ---- the callers' functions -----------------------------------------------

int kxHalRCISetOperationMode(int opMode) { return RCIHalSetOperationMode(opMode); }
int kxRCIHALReadSWLimits(float *upper, float *lower) { return RCIHALReadSWLimits(upper, lower); }
int kxRCIHALWriteSWLimits(float *upper, float *lower) { return RCIHALWriteSWLimits(upper, lower); }
int kxRCIHalReadReferenceDynamics(float *vel, float *acc, float *dece, float *jerk)
{
    return RCIHalReadReferenceDynamics(vel, acc, dece, jerk);
}
int kxRCIHalWriteReferenceDynamics(float vel, float acc, float dece, float jerk)
{
    return RCIHalWriteReferenceDynamics(vel, acc, dece, jerk);
}
int kxRCIHalReadDefaultDynamics(float *velRate, float *accRete, float *deceRate, float *jerkRate)
{
    return RCIHalReadDefaultDynamics(velRate, accRete, deceRate, jerkRate);
}
int kxRCIHalWriteDefaultDynamics(float velRate, float accRete, float deceRate, float jerkRate)
{
    return RCIHalWriteDefaultDynamics(velRate, accRete, deceRate, jerkRate);
}
int kxRCIHalReadActualPosition(ACTUAL_POSITION *pos) { return RCIHalReadActualPosition(pos); }
int kxRCIHalReadActualPositionCyClic(ACTUAL_POSITION *pos) { return RCIHalReadActualPositionCyClic(pos); }
int kxRCIHalReadToolData(TOOL_DATA *tool) { return RCIHalReadToolData(tool); }
int kxRCIHalWriteToolData(TOOL_DATA *tool) { return RCIHalWriteToolData(tool); }
int kxRCIHalReadFrameData(FRAME_DATA *frame) { return RCIHalReadFrameData(frame); }
int kxRCIHalWriteFrameData(FRAME_DATA *frame) { return RCIHalWriteFrameData(frame); }
int kxRCIHalReadLoadData(LOAD_DATA *load) { return RCIHalReadLoadData(load); }
int kxRCIHalWriteLoadData(LOAD_DATA *load) { return RCIHalWriteLoadData(load); }
int kxRCIChangeSpeedOverride(int dynamic_override) { return RCIChangeSpeedOverride(dynamic_override); }
int kxRCIHALEnableRobot(int enable, int holdToRun, int stepMode, int manualStep)
{
    return RCIHALEnableRobot(enable, holdToRun, stepMode, manualStep);
}
int kxRCIHALContinue(void) { return RCIHALContinue(); }
int kxRCIHalInterrupt(void) { return RCIHalInterrupt(); }
int kxRCIHalStop(void) { return RCIHalStop(); }
int kxRCIHalreset(void) { return RCIHalreset(); }
int kxRCIHalMoveAxesRelative(Move_JOG jog) { return RCIHalMoveAxesRelative(jog); }
int kxRCIHalMoveLinearRelative(Move_JOG jog) { return RCIHalMoveLinearRelative(jog); }
int kxRCIHalMoveLinearRelativeTool(Move_JOG jog) { return RCIHalMoveLinearRelativeTool(jog); }
int kxRCIHalMoveAxesAbsolute(MOVE_AXES_PARAM move) { return RCIHalMoveAxesAbsolute(move); }
int kxRCIHalMoveDirectAbsolute(MOVE_DIRECT_PARAM move) { return RCIHalMoveDirectAbsolute(move); }
int kxRCIHalMoveLinearAbsolute(MOVE_LINEAR_PARAM move) { return RCIHalMoveLinearAbsolute(move); }
int kxRCIHalGetForwardKinematics(KINEMATICS_PARAM *kin) { return RCIHalGetForwardKinematics(kin); }

}  // namespace plcbridge
