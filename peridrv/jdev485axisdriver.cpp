// RS-485 auxiliary servo driver. Commands stage register values in a
// one-command mailbox; the poll step of the task cycle writes them one
// Modbus request per working step, or reads the selected servo's state.
// Staging and the poll step exclude each other by one short lock, which the
// poll step only tries, so the task cycle never waits.

#include "peridrv/jdev485axisdriver.h"
#include "peridrv/jdev485axisdriver_testhooks.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <mutex>

#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "ecathal/jhalmodbus.h"

namespace {

constexpr uint8_t FUNC_READ_MULTI_HOLDING_REG = 0x03;
constexpr uint8_t FUNC_WRITE_MULTI_HOLDING_REG = 0x10;
constexpr double kAccTimeNumerator = 16666.666666666668;  // ms to 1000 rpm at one motor turn per s^2
constexpr int kPollDivider = 5;                           // one working step every 50 ms
constexpr int kIdleWaitMs = 500;

// Write steps of the mailbox (action_flag).
enum : uint8_t {
    STEP_ENABLE = 1,
    STEP_CONTROL_MODE = 2,
    STEP_TARGET_POS = 3,
    STEP_TARGET_SPEED = 5,
    STEP_HOMING_MODE = 6,
    STEP_HOMING_START = 7,
    STEP_CLEAR_ERROR = 8,
    STEP_POS_START = 9,
    STEP_POS_TIMES = 10,
    STEP_SPEED_TIMES = 11,
    STEP_HOMING_TIMES = 12,
    STEP_EMERGENCY_STOP = 13,
    STEP_EMERGENCY_ACC = 14,
    STEP_TARGET_TORQUE = 15,
};

const AUXSERVO_MODBUS_REGADDR servo_company_regaddr[AUXSERVO_MAX_NUM] = {
    {0x1902, 0x1500, 0x150A, 0x150E, 0x1510, 0x151C, 0x1532, 0x1526, 0x1528, 0x152A, 0x152C,
     0x1610, 0x1448, 0x144A, 0x1722, 0x1724, 0x1726, 0x1304, 0x130A, 0x130C, 0x130E, 0x1310},
};

AUXSERVO_PARAM s_auxservo_param[AUXSERVO_MAX_NUM];
AUXSERVO_STATE s_auxservo_state[AUXSERVO_MAX_NUM];
AUXSERVO_MODBUS_REGADDR servo_regaddr[AUXSERVO_MAX_NUM];
AUXSERVO_CTRLSTATE servoCtrlState;
uint8_t auxMode[AUXSERVO_MAX_NUM];
float auxResumePos[AUXSERVO_MAX_NUM], auxResumeVel[AUXSERVO_MAX_NUM], auxMotionAcc[AUXSERVO_MAX_NUM];

// Mailbox, guarded by g_mailbox.
std::mutex g_mailbox;
uint16_t data[20];
uint8_t s_servo_id = 1;
uint8_t s_is_write_reg = 0;
uint8_t action_flag = 0;
uint8_t s_emergencyStopID = 1;
// The emergency-stop broadcast's own slot, served first.
uint8_t s_estop_pending = 0;
uint16_t s_estop_value = 0;
uint8_t s_estopNextID = 1;

uint8_t s_servo_status_id = 1;
uint8_t update_cnt = 0;
uint8_t cnt = 0;

bool ValidId(int id) { return id >= 1 && id <= AUXSERVO_MAX_NUM; }
bool Configured(int id) { return ValidId(id) && s_auxservo_param[id - 1].servo_company != 0; }

void Put32(uint16_t *at, uint32_t v)
{
    at[0] = (uint16_t)(v >> 16);
    at[1] = (uint16_t)v;
}

int32_t Get32(const uint16_t *at) { return (int32_t)((uint32_t)at[0] << 16 | at[1]); }

// A finite value within the signed 32-bit range, truncated.
bool ToInt32(double v, uint32_t *out)
{
    if (!isfinite(v) || v <= -2147483649.0 || v >= 2147483648.0) return false;
    *out = (uint32_t)(int32_t)v;
    return true;
}

bool ToUint32(double v, uint32_t *out)
{
    if (!isfinite(v) || v <= -1.0 || v >= 4294967296.0) return false;
    *out = (uint32_t)v;
    return true;
}

float Ratio(int id) { return s_auxservo_param[id - 1].axis_mechTransRatio; }

// A command whose values cannot be converted: logged, naming what refused
// it, and answered as a parameter error rather than as an unknown servo.
int Refuse(int id, const char *command, const char *why)
{
    Write_Log(LOG_ERR, "aux servo %d %s refused: %s", id, command, why);
    return AUXSERVO_BAD_VALUE;
}

bool PositionCounts(int id, double pos, uint32_t *counts)
{
    return ToInt32(pos / Ratio(id) * (double)s_auxservo_param[id - 1].servo_resolution, counts);
}

bool SpeedValue(int id, float speed, uint32_t *value) { return ToInt32(speed / Ratio(id) * 10.0f * 60.0f, value); }

// 16666.67 / rate, with rate = 0 refused.
bool TimeValue(double rate, uint32_t *value)
{
    if (rate == 0 || !isfinite(rate)) return false;
    return ToUint32(kAccTimeNumerator / rate, value);
}

// The acceleration and deceleration times of a move at acc percent of the
// motion pair; the reason when they cannot be had.
const char *MotionTimes(int id, float acc, uint16_t *at)
{
    if (servoCtrlState.motionAcc == 0) return "motion acceleration SERVO_MOTION_ACC is 0";
    if (servoCtrlState.motionDec == 0) return "motion deceleration SERVO_MOTION_DEC is 0";
    const double ratio = Ratio(id);
    uint32_t accTime = 0, decTime = 0;
    if (!TimeValue(acc * servoCtrlState.motionAcc / 100 / ratio, &accTime) ||
        !TimeValue(acc * servoCtrlState.motionDec / 100 / ratio, &decTime))
        return "acceleration percentage and motion acceleration give no acceleration time";
    Put32(at, accTime);
    Put32(at + 2, decTime);
    return nullptr;
}

bool EmergencyTimes(int id, uint16_t *at)
{
    const double ratio = Ratio(id);
    if (ratio == 0) return false;
    uint32_t accTime = 0, decTime = 0;
    if (!TimeValue(servoCtrlState.emergencyAcc / ratio, &accTime)) return false;
    if (!TimeValue(servoCtrlState.emergencyDec / ratio, &decTime)) return false;
    Put32(at, accTime);
    Put32(at + 2, decTime);
    return true;
}

// Stages a prepared command: values first, then the servo, the pending flag
// and the step.
void Stage(const uint16_t *values, int id, uint8_t step)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    memcpy(data, values, sizeof data);
    if (id > 0) s_servo_id = (uint8_t)id;
    s_is_write_reg = 1;
    action_flag = step;
}

void BuildMaps(void)
{
    for (int n = 0; n < AUXSERVO_MAX_NUM; ++n) {
        const uint16_t c = s_auxservo_param[n].servo_company;
        if (c >= 1 && c <= AUXSERVO_MAX_NUM) servo_regaddr[n] = servo_company_regaddr[c - 1];
    }
}

bool FindKey(const char *key, char *value)
{
    int line = 0;
    return ConfigFindEntry(AUXSERVO_CONFIG_FILE, AUXSERVO_CONFIG_SECTION, key, &line, value) == 0;
}

void WriteKey(const char *key, float value)
{
    ConfigWriteEntry(AUXSERVO_CONFIG_FILE, AUXSERVO_CONFIG_SECTION, key, value);
}

void SlotKey(char *key, size_t size, const char *name, int n)
{
    snprintf(key, size, "AUXSERVO%u_%s", (unsigned)n, name);
}

void Write(int id, uint16_t reg, uint8_t count, uint16_t *values)
{
    kxHalSetModbusWrite(FUNC_WRITE_MULTI_HOLDING_REG, count, reg, values, id);
}

int NextConfigured(int from)
{
    for (int id = from; id <= AUXSERVO_MAX_NUM; ++id)
        if (Configured(id)) return id;
    return 0;
}

bool AnyConfigured(void) { return NextConfigured(1) != 0; }

// One step of the emergency-stop broadcast.
void EmergencyStopStep(void)
{
    Write_Log(2, "cur s_servo_id is %d", s_servo_id);
    int id = s_estopNextID;
    for (; id <= AUXSERVO_MAX_NUM; ++id) {
        Write_Log(2, "Set Aux Servo Emergency stop id %d", id);
        if (Configured(id)) break;
    }
    if (id <= AUXSERVO_MAX_NUM) {
        uint16_t values[2] = {0, s_estop_value};
        Write(id, servo_regaddr[id - 1].servo_emergency_stop_addr, 2, values);
        s_estopNextID = (uint8_t)(id + 1);
    }
    if (id > AUXSERVO_MAX_NUM || NextConfigured(id + 1) == 0) {
        s_estop_pending = 0;
        Write_Log(2, "Set Aux Servo Emergency stop end");
    }
}

// One step of the emergency-acceleration broadcast; a servo whose times
// cannot be computed is skipped.
void EmergencyAccStep(void)
{
    int id = NextConfigured(s_emergencyStopID);
    while (id != 0 && !EmergencyTimes(id, data + 12)) {
        Write_Log(2, "aux servo %d emergency acceleration not set: zero or invalid setting", id);
        id = NextConfigured(id + 1);
    }
    if (id != 0) {
        Write(id, servo_regaddr[id - 1].servo_emergency_acc_addr, 4, data + 12);
        s_emergencyStopID = (uint8_t)(id + 1);
    }
    if (id == 0 || NextConfigured(id + 1) == 0) s_is_write_reg = action_flag = 0;
}

void Done(void) { s_is_write_reg = action_flag = 0; }

void WriteStep(void)
{
    const AUXSERVO_MODBUS_REGADDR &m = servo_regaddr[s_servo_id - 1];
    const int id = s_servo_id;
    switch (action_flag) {
    case STEP_ENABLE: Write(id, m.servo_enable_addr, 2, data); Done(); break;
    case STEP_CONTROL_MODE: Write(id, m.servo_control_mode_addr, 2, data); Done(); break;
    case STEP_POS_TIMES: Write(id, m.servo_1000rpm_acctime_addr, 4, data + 8); action_flag = STEP_TARGET_POS; break;
    case STEP_TARGET_POS: Write(id, m.servo_target_pos_addr, 4, data); action_flag = STEP_POS_START; break;
    case STEP_POS_START: Write(id, m.servo_pos_enable_addr, 2, data + 4); Done(); break;
    case STEP_SPEED_TIMES: Write(id, m.servo_1000rpm_acctime_addr, 4, data + 8); action_flag = STEP_TARGET_SPEED; break;
    case STEP_TARGET_SPEED: Write(id, m.servo_target_speed_addr, 2, data); Done(); break;
    case STEP_HOMING_TIMES: Write(id, m.servo_1000rpm_acctime_addr, 4, data + 8); action_flag = STEP_HOMING_MODE; break;
    case STEP_HOMING_MODE: Write(id, m.servo_homing_mode_addr, 6, data); action_flag = STEP_HOMING_START; break;
    case STEP_HOMING_START: Write(id, m.servo_homing_addr, 2, data + 6); Done(); break;
    case STEP_CLEAR_ERROR: Write(id, m.servo_clear_error_addr, 2, data); Done(); break;
    case STEP_TARGET_TORQUE: Write(id, m.servo_target_torque_addr, 2, data); Done(); break;
    case STEP_EMERGENCY_ACC: EmergencyAccStep(); break;
    default: break;  // an unknown step writes nothing and stays pending
    }
}

void ReadStep(void)
{
    const int id = s_servo_status_id;
    if (!ValidId(id)) return;
    const AUXSERVO_MODBUS_REGADDR &m = servo_regaddr[id - 1];
    AUXSERVO_STATE &st = s_auxservo_state[id - 1];
    uint16_t answer[12] = {};
    uint8_t err = 0xFF;  // stays set while no answer decodes
    switch (cnt) {
    case 0: kxHalSetModbusRead(FUNC_READ_MULTI_HOLDING_REG, 2, m.servo_errcode_addr, id); break;
    case 1:
        kxHalGetModbusData(answer, &err);
        if (err == 0) st.servo_errcode = Get32(answer);
        kxHalSetModbusRead(FUNC_READ_MULTI_HOLDING_REG, 8, m.servo_state, id);
        break;
    default: {
        kxHalGetModbusData(answer, &err);
        if (err == 0) {
            const AUXSERVO_PARAM &p = s_auxservo_param[id - 1];
            st.servo_state = Get32(answer);
            st.servo_actual_pos = p.servo_resolution == 0 ? 0.0
                                  : (double)Get32(answer + 2) / p.servo_resolution * p.axis_mechTransRatio;
            st.servo_actual_speed = (float)(Get32(answer + 4) * 0.1 * p.axis_mechTransRatio / 60);
            st.servo_actual_torque = (float)(Get32(answer + 6) * 0.1);
        }
        kxHalSetModbusRead(FUNC_READ_MULTI_HOLDING_REG, 2, m.servo_errcode_addr, id);
        cnt = 0;
        break;
    }
    }
    ++cnt;
}

void SleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    nanosleep(&t, nullptr);
}

// Waits until nothing is pending, so that the next command does not replace
// a half-written one.
void WaitMailboxIdle(int id)
{
    for (int waited = 0; jdevAuxServoMailboxBusy(); ++waited) {
        if (waited >= kIdleWaitMs) {
            Write_Log(2, "aux servo %d: mailbox still busy after %d ms", id, kIdleWaitMs);
            return;
        }
        SleepMs(1);
    }
}

}  // namespace

int jdevAuxServoModuleInit(void)
{
    char value[128], key[64];
    for (int n = 0; n < AUXSERVO_MAX_NUM; ++n) {
        AUXSERVO_PARAM &p = s_auxservo_param[n];
        SlotKey(key, sizeof key, "COMPANY", n);
        if (FindKey(key, value)) p.servo_company = (uint16_t)atoi(value);
        SlotKey(key, sizeof key, "MODEL", n);
        if (FindKey(key, value)) p.servo_model = (uint16_t)atoi(value);
        SlotKey(key, sizeof key, "SOFTVERSION", n);
        if (FindKey(key, value)) p.servo_softversion = (uint16_t)atoi(value);
        SlotKey(key, sizeof key, "ENCODER_RESOLUTION", n);
        if (FindKey(key, value)) p.servo_resolution = (uint32_t)atoi(value);
        SlotKey(key, sizeof key, "AXIS_MECHTRANSRATIO", n);
        if (FindKey(key, value)) p.axis_mechTransRatio = (float)atof(value);
        if (p.servo_company != 0) p.servo_id = (uint8_t)(n + 1);
    }
    if (FindKey("SERVO_MOTION_ACC", value)) servoCtrlState.motionAcc = atof(value);
    if (FindKey("SERVO_MOTION_DEC", value)) servoCtrlState.motionDec = atof(value);
    if (FindKey("SERVO_EMERGENCY_ACC", value)) servoCtrlState.emergencyAcc = atof(value);
    if (FindKey("SERVO_EMERGENCY_DEC", value)) servoCtrlState.emergencyDec = atof(value);
    BuildMaps();
    jdevEmergcyStopAccInit();
    return 0;
}

int jdevAuxServoSetParam(AUXSERVO_PARAM servo_param)
{
    if (!ValidId(servo_param.servo_id)) return -1;
    const int n = servo_param.servo_id - 1;
    {
        std::lock_guard<std::mutex> lock(g_mailbox);
        s_auxservo_param[n] = servo_param;
        BuildMaps();
    }
    char key[64];
    SlotKey(key, sizeof key, "COMPANY", n);
    WriteKey(key, servo_param.servo_company);
    SlotKey(key, sizeof key, "MODEL", n);
    WriteKey(key, servo_param.servo_model);
    SlotKey(key, sizeof key, "SOFTVERSION", n);
    WriteKey(key, servo_param.servo_softversion);
    SlotKey(key, sizeof key, "ENCODER_RESOLUTION", n);
    WriteKey(key, (float)servo_param.servo_resolution);
    SlotKey(key, sizeof key, "AXIS_MECHTRANSRATIO", n);
    WriteKey(key, servo_param.axis_mechTransRatio);
    return 0;
}

int jdevAuxServoGetParam(AUXSERVO_PARAM *servo_param)
{
    memcpy(servo_param, s_auxservo_param, sizeof s_auxservo_param);
    return 0;
}

int jdevAuxServoEnable(uint8_t id, uint8_t status)
{
    if (!Configured(id)) return -1;
    uint16_t v[20] = {0, status};
    Stage(v, id, STEP_ENABLE);
    return 0;
}

int jdevAuxServoSetControlMode(uint8_t id, uint8_t mode)
{
    if (!Configured(id)) return -1;
    auxMode[id - 1] = mode;
    uint16_t v[20] = {0, mode};
    Stage(v, id, STEP_CONTROL_MODE);
    return 0;
}

int jdevAuxServoSetTargetPos(uint8_t id, double pos, float speed, float acc)
{
    if (!Configured(id)) return -1;
    const char *command = "target position";
    if (Ratio(id) == 0) return Refuse(id, command, "transmission ratio is 0");
    uint16_t v[20] = {};
    uint32_t counts = 0, vel = 0;
    if (!PositionCounts(id, pos, &counts)) return Refuse(id, command, "position outside the register's range");
    if (!SpeedValue(id, speed, &vel)) return Refuse(id, command, "speed outside the register's range");
    if (const char *why = MotionTimes(id, acc, v + 8)) return Refuse(id, command, why);
    Put32(v, counts);
    Put32(v + 2, vel);
    v[4] = 0;
    v[5] = 1;
    Stage(v, id, STEP_POS_TIMES);
    return 0;
}

int jdevAuxServoSetTargetSpeed(uint8_t id, float speed, float acc)
{
    if (!Configured(id)) return -1;
    const char *command = "target speed";
    if (Ratio(id) == 0) return Refuse(id, command, "transmission ratio is 0");
    uint16_t v[20] = {};
    uint32_t vel = 0;
    if (!SpeedValue(id, speed, &vel)) return Refuse(id, command, "speed outside the register's range");
    if (const char *why = MotionTimes(id, acc, v + 8)) return Refuse(id, command, why);
    Put32(v, vel);
    Stage(v, id, STEP_SPEED_TIMES);
    return 0;
}

int jdevAuxServoSetTargetTorque(uint8_t id, float torque)
{
    if (!Configured(id)) return -1;
    uint16_t v[20] = {};
    uint32_t value = 0;
    if (!ToInt32((double)torque * 10, &value)) return Refuse(id, "target torque", "torque outside the register's range");
    Put32(v, value);
    Stage(v, id, STEP_TARGET_TORQUE);
    return 0;
}

int jdevAuxServoHoming(uint8_t id, uint8_t mode, float searchVel, float latchVel, float acc)
{
    if (!Configured(id)) return -1;
    const char *command = "homing";
    if (Ratio(id) == 0) return Refuse(id, command, "transmission ratio is 0");
    uint16_t v[20] = {};
    uint32_t search = 0, latch = 0;
    if (!SpeedValue(id, searchVel, &search) || !SpeedValue(id, latchVel, &latch))
        return Refuse(id, command, "homing speed outside the register's range");
    if (const char *why = MotionTimes(id, acc, v + 8)) return Refuse(id, command, why);
    v[1] = mode;
    Put32(v + 2, search);
    Put32(v + 4, latch);
    v[6] = 0;
    v[7] = 1;
    Stage(v, id, STEP_HOMING_TIMES);
    return 0;
}

int jdevAuxServoClearError(uint8_t id)
{
    if (!Configured(id)) return -1;
    uint16_t v[20] = {0, 1};
    Stage(v, id, STEP_CLEAR_ERROR);
    return 0;
}

int jdevAuxServoSetEmergencyStop(uint8_t state)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    servoCtrlState.emergencyFlag = state;
    s_estop_value = state;
    s_estopNextID = 1;
    s_estop_pending = 1;
    return 0;
}

int jdevAuxServoSetAcc(float acc, float dec)
{
    servoCtrlState.motionAcc = acc;
    servoCtrlState.motionDec = dec;
    WriteKey("SERVO_MOTION_ACC", acc);
    WriteKey("SERVO_MOTION_DEC", dec);
    return 0;
}

int jdevAuxServoSetEmergencyStopAcc(float acc, float dec)
{
    servoCtrlState.emergencyAcc = acc;
    servoCtrlState.emergencyDec = dec;
    WriteKey("SERVO_EMERGENCY_ACC", acc);
    WriteKey("SERVO_EMERGENCY_DEC", dec);
    std::lock_guard<std::mutex> lock(g_mailbox);
    s_emergencyStopID = 1;
    s_is_write_reg = 1;
    action_flag = STEP_EMERGENCY_ACC;
    return 0;
}

int jdevAuxServoGetAcc(float *acc, float *dec)
{
    *acc = (float)servoCtrlState.motionAcc;
    *dec = (float)servoCtrlState.motionDec;
    return 0;
}

int jdevAuxServoGetEmergencyStopAcc(float *acc, float *dec)
{
    *acc = (float)servoCtrlState.emergencyAcc;
    *dec = (float)servoCtrlState.emergencyDec;
    return 0;
}

int jdevEmergcyStopAccInit(void)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    s_servo_id = 1;
    s_emergencyStopID = 1;
    s_is_write_reg = 1;
    action_flag = STEP_EMERGENCY_ACC;
    return 0;
}

int jdevAuxSetResumeState(int id, float pos, float vel, float acc)
{
    if (!ValidId(id)) return -1;
    auxResumePos[id - 1] = pos;
    auxResumeVel[id - 1] = vel;
    auxMotionAcc[id - 1] = acc;
    return 0;
}

int jdevAuxGetResumeState(int id, float *pos, float *vel, float *acc)
{
    if (!ValidId(id)) return -1;
    *pos = auxResumePos[id - 1];
    *vel = auxResumeVel[id - 1];
    *acc = auxMotionAcc[id - 1];
    return 0;
}

int jdevAuxServoStop(void)
{
    for (int id = 1; id <= AUXSERVO_MAX_NUM; ++id) {
        if (!Configured(id) || auxMode[id - 1] > 1) continue;
        WaitMailboxIdle(id);
        AUXSERVO_STATE st;
        jdevAuxServoGetStatusWithId((uint8_t)id, &st);
        const int r = auxMode[id - 1] == 0 ? jdevAuxServoSetTargetPos((uint8_t)id, st.servo_actual_pos, 0, 100)
                                           : jdevAuxServoSetTargetSpeed((uint8_t)id, 0, 100);
        if (r != 0) Write_Log(2, "aux servo %d stop refused: zero or invalid setting", id);
        SleepMs(100);
    }
    return 0;
}

int jdevAuxServoResume(void)
{
    for (int id = 1; id <= AUXSERVO_MAX_NUM; ++id) {
        if (!Configured(id) || auxMode[id - 1] > 1) continue;
        WaitMailboxIdle(id);
        const int n = id - 1;
        if (auxMode[n] == 0) {
            jdevAuxServoSetTargetPos((uint8_t)id, auxResumePos[n], auxResumeVel[n], auxMotionAcc[n]);
            SleepMs(100);
            Write_Log(2, "pos mode Resume id is %d\n", id);
        } else {
            jdevAuxServoSetTargetSpeed((uint8_t)id, auxResumeVel[n], auxMotionAcc[n]);
            SleepMs(100);
            Write_Log(2, "Speed mode Resume id is %d  vel is %f   acc is %f\n", id, auxResumeVel[n], auxMotionAcc[n]);
        }
    }
    return 0;
}

int jdevAuxServoSetStatusID(uint8_t id)
{
    if (!ValidId(id)) return -1;
    std::lock_guard<std::mutex> lock(g_mailbox);
    s_servo_status_id = id;
    return 0;
}

// The state records are written by the poll step under the mailbox lock;
// readers take it so that they get one whole record.
int jdevAuxServoGetStatus(AUXSERVO_STATE *servo_state)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    const uint8_t id = s_servo_status_id;
    *servo_state = s_auxservo_state[id - 1];
    servo_state->servo_id = id;
    return 0;
}

int jdevAuxServoGetStatusWithId(uint8_t id, AUXSERVO_STATE *servo_state)
{
    if (!ValidId(id)) return -1;
    std::lock_guard<std::mutex> lock(g_mailbox);
    *servo_state = s_auxservo_state[id - 1];
    servo_state->servo_id = id;
    return 0;
}

int jdevAuxServoStatusUpdate(void)
{
    if (update_cnt < kPollDivider) {
        ++update_cnt;
        return 0;
    }
    std::unique_lock<std::mutex> lock(g_mailbox, std::try_to_lock);
    if (!lock.owns_lock()) return 0;  // a command is being staged: next call
    update_cnt = 1;
    if (s_estop_pending && AnyConfigured()) {
        EmergencyStopStep();
        cnt = 0;
        return 0;
    }
    if (!Configured(s_servo_id)) return 0;
    if (s_is_write_reg) {
        WriteStep();
        cnt = 0;
        return 0;
    }
    ReadStep();
    return 0;
}

// Busy while the poll step has something to write: a pending command whose
// servo is configured, or the broadcast while any servo is.
int jdevAuxServoMailboxBusy(void)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    return (s_is_write_reg && Configured(s_servo_id)) || (s_estop_pending && AnyConfigured());
}

void jdevAuxServoModuleReset(void)
{
    std::lock_guard<std::mutex> lock(g_mailbox);
    memset(s_auxservo_param, 0, sizeof s_auxservo_param);
    memset(s_auxservo_state, 0, sizeof s_auxservo_state);
    memset(servo_regaddr, 0, sizeof servo_regaddr);
    memset(&servoCtrlState, 0, sizeof servoCtrlState);
    memset(auxMode, 0, sizeof auxMode);
    memset(auxResumePos, 0, sizeof auxResumePos);
    memset(auxResumeVel, 0, sizeof auxResumeVel);
    memset(auxMotionAcc, 0, sizeof auxMotionAcc);
    memset(data, 0, sizeof data);
    s_servo_id = 1;
    s_is_write_reg = action_flag = 0;
    s_emergencyStopID = 1;
    s_estop_pending = 0;
    s_estop_value = 0;
    s_estopNextID = 1;
    s_servo_status_id = 1;
    update_cnt = cnt = 0;
}
