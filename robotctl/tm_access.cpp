// Accessors of the task-manager record and the interpreter flags, and a small
// byte ring.

#include <stdio.h>
#include <string.h>

#include "basetools/sharedword.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "robotctl/taskmanager.h"
#include "robotctl/tm_accessors.h"

// One value switches both timing flags, the drag one and its alarm.
int SetTimingFlag(uint8_t flag) { tmb.drag_timing_flag = tmb.drag_alarm_timing_flag = flag; return 0; }
int SetDragButtonSignalCheckFlag(uint8_t flag) { tmb.drag_btnsgl_check_flag = flag; return 0; }
int SetFootSwitchSignalCheckFlag(uint8_t flag) { tmb.drag_swhsgl_check_flag = flag; return 0; }
int SetAuxDragSwitchSignalCheckFlag(uint8_t flag) { tmb.end_aux_drag_check_flag = flag; return 0; }
int SetCheckIdleState(uint8_t flag, uint8_t acc) { tmb.idle_state_flag = flag; tmb.acc = acc; return 0; }
int GetBoxEmergStopSignal(uint8_t *out) { *out = tmb.mc_box_stop_flag; return 0; }
int GetTMState(TASK_MANAGER_BLOCK *out) { *out = tmb; return 0; }

// Reads the Lua globals I00 to I05 of the running program file. Without one it also returns 0 and
// leaves out untouched, so a caller has to fill out beforehand to tell the two apart.
int GetProgVar(double out[6])
{
    lua_State *L = L_LuaFile;
    if (LuaFile_state != 1 || L == nullptr) return 0;
    for (int i = 0; i < 6; ++i) {
        char name[8];
        snprintf(name, sizeof name, "I%02d", i);
        lua_getglobal(L, name);
        // lua_tonumber gives 0 for a global that is unset or does not convert to a number. The pop
        // after it keeps the Lua stack level; without it each call would leave six values there.
        out[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
    return 0;
}

int SetWebTorqueSysStateComError(uint8_t v) { tmb.torquesys_web_state_com_error = v; return 0; }
int SetTMTorqueSysCmdComError(uint8_t v) { tmb.torquesys_tm_cmd_com_error = v; return 0; }
int SetTMTorqueSysStateComError(uint8_t v) { tmb.torquesys_tm_state_com_error = v; return 0; }
uint8_t GetWebTorqueSysStateComError(void) { return tmb.torquesys_web_state_com_error; }
uint8_t GetTMTorqueSysCmdComError(void) { return tmb.torquesys_tm_cmd_com_error; }
uint8_t GetTMTorqueSysStateComError(void) { return tmb.torquesys_tm_state_com_error; }
int GetLuaFileDoState(uint8_t *out) { *out = LuaFileDoState; return 0; }

int SetWireSearchFlag(uint8_t flag)
{
    tmb.wire_search_flag = flag;
    Write_Log(LOG_INFO, "search_flag = %d", flag);
    return 0;
}

int jtmWireSearchGetDone(uint8_t *done, uint8_t *error, float result[6])
{
    *done = tmb.wire_search_done;
    *error = tmb.wire_search_error;
    const ROBCARTPOS &p = tmb.wire_search_result;
    // Fixes the order x, y, z, a, b, c by name, so the result does not depend on the layout of
    // ROBCARTPOS.
    const float v[6] = {p.x, p.y, p.z, p.a, p.b, p.c};
    memcpy(result, v, sizeof v);
    return 0;
}

int SetRTDEFrameProcFlag(uint8_t flag) { tmb.RTDE_proc_flag = flag; return 0; }

int GetPushBtnBoxState(uint8_t *out)
{
    // Inverts the field: 0 gives 1 and 1 gives 0. For a value above 1 nothing is written, so the
    // caller's old content stays.
    if (tmb.IsWithTeachPendant <= 1) *out = !tmb.IsWithTeachPendant;
    return 0;
}

int GetStartConfirmState(uint8_t *isConfig, uint8_t *flag)
{
    *isConfig = SharedLoad(tmb.isConfigStartConfirm);
    *flag = SharedLoad(tmb.StartConfirmFlag);
    return 0;
}

int SetStartConfirmState(uint8_t flag)
{
    SharedStore(tmb.StartConfirmFlag, flag);
    return 0;
}

int SetFTJogParam(uint8_t actFlag, int sensorNum, const double ref[6], float gain)
{
    tmb.FT_Jog_actFlag = actFlag;
    tmb.FT_sensorNum = sensorNum;
    // The size comes from the destination, since ref is a plain pointer here.
    memcpy(tmb.FT_ref_xyz, ref, sizeof tmb.FT_ref_xyz);
    // gain is a percentage: 25 is stored as 0.25.
    tmb.FT_gain = gain * 0.01f;
    return 0;
}

int jtmExDevProtocolUpdate(uint16_t protocol) { tmb.ExDevProtocol = protocol; return 0; }
int jtmSetAuxThreadCallError(uint8_t error) { tmb.auxthread_call_error = error; return 0; }

int jtmSetCustSpeedMTA(uint8_t status, float speed)
{
    tmb.CustSpeedMTAOnOff = status;
    tmb.CustSpeedMTA = speed;
    return 0;
}

int jtmGetCustSpeedMTA(uint8_t *status, float *speed)
{
    *status = tmb.CustSpeedMTAOnOff;
    *speed = tmb.CustSpeedMTA;
    return 0;
}

int jtmSetLaserSensorIP(const char *address, uint16_t port)
{
    LASER_SENSOR_CONFIG &c = tmb.laser_sensor_config;
    // Zeroing first and copying at most size - 1 characters keeps the address terminated: a longer
    // one is cut, and no tail of a former longer one remains.
    memset(c.sensor_ip, 0, sizeof c.sensor_ip);
    strncpy(c.sensor_ip, address, sizeof c.sensor_ip - 1);
    c.port = port;
    return 0;
}

int jtmGetLaserSensorIP(char *address, uint16_t *port)
{
    // Copies the full field, zeros included, so address must have room for sizeof sensor_ip bytes
    // whatever the text length.
    memcpy(address, tmb.laser_sensor_config.sensor_ip, sizeof tmb.laser_sensor_config.sensor_ip);
    *port = tmb.laser_sensor_config.port;
    return 0;
}

int jtmSetLaserSensorSamplePeriod(int period) { tmb.laser_sensor_config.sample_period = period; return 0; }
int jtmGetLaserSensorSamplePeriod(int *period) { *period = tmb.laser_sensor_config.sample_period; return 0; }
int jtmSetLaserSensorCoordSys(uint8_t type) { tmb.laser_sensor_config.coordsys_type = type; return 0; }
int jtmGetLaserSensorCoordSys(uint8_t *type) { *type = tmb.laser_sensor_config.coordsys_type; return 0; }
int jtmSetLaserSensorProtocol(uint8_t id) { tmb.laser_sensor_config.protocol_id = id; return 0; }
int jtmGetLaserSensorProtocol(uint8_t *id) { *id = tmb.laser_sensor_config.protocol_id; return 0; }
int jtmUpdateWeldIOType(uint8_t type) { tmb.welding_param.weld_iotype = type; return 0; }

int jtmGetAuxDIChangeSign(int id, uint8_t reset, uint8_t *out)
{
    // 128 inputs lie in rows of 16: id 37 is row 2, column 5. Outside 0 to 127 out stays
    // unwritten.
    if (id < 0 || id > 127) return -1;
    uint8_t &sign = tmb.auxdi_changesign[id / 16][id % 16];
    *out = sign;
    // sign refers to the field in tmb, so this clears the record after the old value was handed
    // out; a reset other than 1 only reads.
    if (reset == 1) sign = 0;
    return 0;
}

int jtmSetExceptionsParam(uint16_t id, const char *name)
{
    ROBOT_EXCEPTIONS_PARAM &p = tmb.exceptions_param;
    p.exceptions_id = id;
    memset(p.lua_program_name, 0, sizeof p.lua_program_name);
    strncpy(p.lua_program_name, name, sizeof p.lua_program_name - 1);
    return 0;
}

int jtmSetExceptionsHandleRoutineOnOff(uint8_t status)
{
    // Both changes in memory come first and stay even if writing the file fails and -1 is
    // returned.
    LuaFileDoState = 0;
    tmb.exceptions_param.is_enable = status;
    char value[8];
    snprintf(value, sizeof value, "%u", status);
    return ConfigWriteString("/usr/local/etc/controller/ex_device.config", "EXCEPTIONS", "EXCEPTIONS_IS_ENABLE",
                             value) == 0 ? 0 : -1;
}

int jtmSetExceptionsLuaProgramState(uint8_t state) { tmb.exceptions_param.is_exceptions_lua_program = state; return 0; }
int jtmGetExceptionsLuaProgramState(uint8_t *out) { *out = tmb.exceptions_param.is_exceptions_lua_program; return 0; }
int jtmSetNoArcFlag(uint8_t flag) { tmb.welding_param.is_NoArcFlag = flag; return 0; }
int jtmGetNoArcFlag(uint8_t *out) { *out = tmb.welding_param.is_NoArcFlag; return 0; }
int jtmGetNoArcDetectFlag(uint8_t *out) { *out = tmb.welding_param.is_NoArcDetect; return 0; }
uint8_t GetLuaFileInterpreState(void) { return (uint8_t)(LuaFile_state & 0xff); }
uint8_t GetLuaCmdInterpreState(void) { return (uint8_t)(LuaCmd_state & 0xff); }
// Writes both stop flags, while jtmGetStopState reads back s_isStop alone.
int jtmSetStopState(uint8_t state) { s_isStop = s_isExternalStop = state; return 0; }
int jtmGetStopState(uint8_t *out) { *out = s_isStop; return 0; }
int jtmGetSafetyStopMode(uint8_t *out) { *out = tmb.safetyStopMode; return 0; }
int jtmGetIsWithTeachPendant(uint8_t *out) { *out = tmb.IsWithTeachPendant; return 0; }
// Shares its field with SetFootSwitchSignalCheckFlag, so the last caller of either decides.
int jtmSetDragSwhsglCheckFlag(uint8_t flag) { tmb.drag_swhsgl_check_flag = flag; return 0; }
int jtmSetDragEndAuxCheckFlag(uint8_t flag) { tmb.end_aux_drag_check_flag = flag; return 0; }
int jtmSetDragBoxBtn1CheckFlag(uint8_t flag) { tmb.box_btn1_drag_check_flag = flag; return 0; }
int jtmSetDragEndBtnCheckFlag(uint8_t flag) { tmb.drag_btnsgl_check_flag = flag; return 0; }
int jtmSetRobotFCIMode(int mode) { tmb.remote_mode_plc = mode; return 0; }

// head is the next position to read and tail the next to write; equal means empty. The data bytes
// are left as they are.
int jtmSqInit(SAMPLE_QUEUE *q) { q->head = q->tail = 0; return 0; }
int jtmSqClear(SAMPLE_QUEUE *q) { q->head = q->tail = 0; return 0; }
// Adding the slot count keeps the difference from going negative after a wrap: head 120 and tail 3
// give (3 - 120 + 127) % 127 = 10.
int jtmSqLength(const SAMPLE_QUEUE *q) { return (q->tail - q->head + SAMPLE_QUEUE_SLOTS) % SAMPLE_QUEUE_SLOTS; }
int jtmSqIsEmpty(const SAMPLE_QUEUE *q) { return q->head == q->tail ? 1 : 0; }
// One position stays free, or full would look like empty; so at most 126 bytes fit.
int jtmSqIsFull(const SAMPLE_QUEUE *q) { return (q->tail + 1) % SAMPLE_QUEUE_SLOTS == q->head ? 1 : 0; }

int jtmSqAddToTail(SAMPLE_QUEUE *q, uint8_t value)
{
    // A full ring refuses the new byte instead of overwriting the oldest.
    if (jtmSqIsFull(q)) {
        printf("cmd queue is full\n");
        return -1;
    }
    q->data[q->tail] = value;
    q->tail = (uint8_t)((q->tail + 1) % SAMPLE_QUEUE_SLOTS);
    return 0;
}

int jtmSqGetAtHead(SAMPLE_QUEUE *q, uint8_t *out)
{
    if (jtmSqIsEmpty(q)) return -1;
    *out = q->data[q->head];
    q->head = (uint8_t)((q->head + 1) % SAMPLE_QUEUE_SLOTS);
    return 0;
}

int jtmSqPeek(const SAMPLE_QUEUE *q, uint8_t *out, int index)
{
    // index counts from the oldest byte and nothing is removed; with head 125, index 2 reads
    // position 0.
    if (index < 0 || index >= jtmSqLength(q)) return -1;
    *out = q->data[(q->head + index) % SAMPLE_QUEUE_SLOTS];
    return 0;
}
