// Polishing-head driver.

#include "peridrv/jdevpolishdriver.h"
#include "peridrv/jdevpolishdriver_testhooks.h"

#include <modbus/modbus.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"

namespace {

struct PolishComParam {
    char ip[20];
    uint16_t port;
    int period;  // ms after each register exchange
    int protocol;
};

struct PolishModbusAddr {
    uint16_t ControlWordAddr, SetTargetVelAddr, SetTargetTorqueAddr, SetTargetPosAddr, SetOperationModeAddr;
    uint16_t StatusWordAddr, GetActualVelAddr, GetActualTorqueAddr, GetActualPosAddr, GetErrorCodeAddr,
        GetTemperatureAddr, GetOperationModeAddr;
};

struct PolishControlWord {
    int16_t polishEnable, polishUnable, clearError, resetTorque;
};

struct PolishParamMax {
    uint16_t maxVel, maxTorque, maxPosition;  // position in hundredths
};

// Pending requests; each field is written whole by setters and cleared by
// the driver thread or read by a script.
struct PolishControl {
    std::atomic<uint16_t> ControlWordPolishEnable{0};
    std::atomic<uint16_t> ControlWordClearError{0};
    std::atomic<uint16_t> ControlWordResetTorque{0};
    std::atomic<int16_t> setTargetVel{-1};
    std::atomic<int16_t> setTargetTorque{-1};
    std::atomic<int16_t> setTargetPos{-1};
    std::atomic<uint8_t> setMode{1};
    std::atomic<uint16_t> touchForce{0};
    std::atomic<uint16_t> touchTime{2000};
    std::atomic<uint16_t> workPieceWeight{0};
};

const PolishModbusAddr kProfile101Addr = {0x6040, 0x60FF, 0x6071, 0x607A, 0x6060, 0x6041,
                                          0x606C, 0x6077, 0x6064, 0x603F, 0x6086, 0x6061};
const PolishControlWord kProfile101Word = {1, 2, 4, 4};
const PolishParamMax kProfile101Max = {5500, 200, 1200};
const PolishComParam kDefaultComParam = {POLISHING_DEFAULT_IP, 502, 20, POLISHING_PROTOCOL_DEFAULT};

// The part of the state the built-in driver reads (up to OperationMode).
const size_t kPolishComStateBytes = offsetof(POLISHING_STATE, WarningState);

PolishComParam polishComParam = kDefaultComParam;
PolishModbusAddr modbusAddress = kProfile101Addr;
PolishControlWord polishControlWord = kProfile101Word;
PolishParamMax polishParamMax = kProfile101Max;
PolishControl polishControl;

// The state block: copied whole under a short lock.
POLISHING_STATE polishState;
pthread_mutex_t g_polishStateLock = PTHREAD_MUTEX_INITIALIZER;

modbus_t *modbusPolish = nullptr;
std::atomic<int> polishRuningState{0};
std::atomic<int> polishThreadStopCode{0};
std::atomic<uint8_t> polishReconnectTimes{0};
pthread_t threadPolishInput;
bool g_polishThreadJoinable = false;
// Load and unload one at a time.
pthread_mutex_t g_polishDriverLock = PTHREAD_MUTEX_INITIALIZER;

void PeriodPause(void) { usleep((useconds_t)polishComParam.period * 1000); }

template <typename Fn>
void WithState(Fn fn)
{
    pthread_mutex_lock(&g_polishStateLock);
    fn(polishState);
    pthread_mutex_unlock(&g_polishStateLock);
}

void ClearComState(void)
{
    WithState([](POLISHING_STATE &s) { memset(&s, 0, kPolishComStateBytes); });
}

// Writes one pending item; it becomes idle only when the head took it.
template <typename T>
void WritePending(std::atomic<T> &item, T idle, uint16_t addr, const char *line)
{
    T value = item;
    if (value == idle) return;
    printf("%s", line);
    if (modbus_write_register(modbusPolish, addr, (uint16_t)value) == 1) item = idle;
    PeriodPause();
}

// One holding register, or -1.
int ReadRegister(uint16_t addr, uint16_t *value)
{
    int rc = modbus_read_registers(modbusPolish, addr, 1, value);
    PeriodPause();
    return rc == 1 ? 0 : -1;
}

void FreeContext(void)
{
    if (modbusPolish == nullptr) return;
    modbus_close(modbusPolish);
    modbus_free(modbusPolish);
    modbusPolish = nullptr;
}

void JoinEndedThread(void)
{
    if (!g_polishThreadJoinable) return;
    pthread_join(threadPolishInput, nullptr);
    g_polishThreadJoinable = false;
}

}  // namespace

int jdevPolishingDeviceEnable(uint8_t enable)
{
    uint8_t emergency = 0;
    WithState([&](POLISHING_STATE &s) { emergency = s.Emergency; });
    if (enable == 1 && emergency != 0) {
        printf("polishing head in emergency, enable refused\n");
        return -1;
    }
    polishControl.ControlWordPolishEnable = enable;
    polishControl.setTargetVel = 0;
    polishControl.ControlWordClearError = 0;
    return 0;
}

int jdevPolishingClearError(void)
{
    polishControl.ControlWordClearError = 1;
    return 0;
}

int jdevPolishingTorqueSensorReset(void)
{
    polishControl.ControlWordClearError = 1;
    return 0;
}

int jdevPolishingSetTargetVelocity(int16_t vel)
{
    if (vel > (int)polishParamMax.maxVel) {
        printf("the set velocity is too large  %d    %d\n", vel, polishParamMax.maxVel);
        return -1;
    }
    polishControl.setTargetVel = vel;
    return 0;
}

int jdevPolishingSetTargetTorque(int16_t torque)
{
    if (torque > (int)polishParamMax.maxTorque) {
        printf("the set torque is too large  %d    %d\n", torque, polishParamMax.maxTorque);
        return -1;
    }
    polishControl.setTargetTorque = torque;
    return 0;
}

int jdevPolishingSetTargetPosition(float pos)
{
    int16_t v = (int16_t)(int)(pos * 100.0f);
    if (v > (int)polishParamMax.maxPosition) {
        printf("the set position is too large  %f    %d\n", pos, polishParamMax.maxPosition);
        return -1;
    }
    polishControl.setTargetPos = v;
    return 0;
}

int jdevPolishingSetOperationMode(uint16_t mode)
{
    polishControl.setMode = (uint8_t)mode;
    return 0;
}

int jdevPolishingSetTargetTouchForce(int16_t force)
{
    if (force > (int)polishParamMax.maxTorque) {
        printf("the set torque is too large  %d    %d\n", force, polishParamMax.maxTorque);
        return -1;
    }
    polishControl.touchForce = (uint16_t)force;
    return 0;
}

int jdevPolishingSetTargetTouchTime(uint16_t time)
{
    polishControl.touchTime = time;
    return 0;
}

int jdevPolishingSetWorkPieceWeight(uint16_t weight)
{
    polishControl.workPieceWeight = weight;
    return 0;
}

int jdevPolishingGetDeviceState(POLISHING_STATE *state)
{
    WithState([&](POLISHING_STATE &s) { *state = s; });
    return 0;
}

#define POLISH_FIELD_GETTER(name, type, field)                    \
    int name(type *value)                                         \
    {                                                             \
        WithState([&](POLISHING_STATE &s) { *value = s.field; }); \
        return 0;                                                 \
    }

POLISH_FIELD_GETTER(jdevGetPolishStatusWord, uint16_t, StatusWord)
POLISH_FIELD_GETTER(jdevGetPolishActualVel, int16_t, ActualVel)
POLISH_FIELD_GETTER(jdevGetPolishActualTorque, int16_t, ActualTorque)
POLISH_FIELD_GETTER(jdevGetPolishTemperature, int16_t, Temperature)
POLISH_FIELD_GETTER(jdevGetPolishActualPos, float, ActualPos)
POLISH_FIELD_GETTER(jdevGetPolishErrorCode, uint16_t, ErrorCode)
POLISH_FIELD_GETTER(jdevGetPolishOperationMode, uint16_t, OperationMode)

#undef POLISH_FIELD_GETTER

int jdevPolishResetWarningState(void)
{
    printf("reset polish warning state! ");
    WithState([](POLISHING_STATE &s) { s.WarningState = 0; });
    return 0;
}

int jdevGetPolishCtrlState(uint16_t *words)
{
    words[0] = polishControl.ControlWordPolishEnable;
    words[1] = polishControl.ControlWordClearError;
    words[2] = (uint16_t)polishControl.setTargetVel;
    words[3] = (uint16_t)polishControl.setTargetTorque;
    words[4] = (uint16_t)polishControl.setTargetPos;
    words[5] = polishControl.setMode;
    words[6] = polishControl.touchForce;
    words[7] = polishControl.touchTime;
    words[8] = polishControl.workPieceWeight;
    return 0;
}

int jdevSetPolishRealtimeState(uint16_t *w)
{
    uint8_t emergency = 0;
    WithState([&](POLISHING_STATE &s) {
        s.StatusWord = (uint16_t)(w[0] | w[1] << 1 | w[2] << 2 | w[3] << 3 | w[4] << 4 | w[5] << 8);
        s.Arrive = (uint8_t)w[6];
        s.Emergency = (uint8_t)w[7];
        s.ActualVel = (int16_t)w[8];
        s.ActualTorque = (int16_t)w[9];
        s.ActualPos = (float)(w[10] / 100.0);
        s.OperationMode = w[11];
        s.ErrorCode = w[12];
        s.Temperature = (int16_t)w[13];
        emergency = s.Emergency;
    });
    if (emergency != 0) polishControl.ControlWordPolishEnable = 0;
    return 0;
}

int jdevPolishingSetComParam(const char *ip, uint16_t port, int period, int protocol)
{
    snprintf(polishComParam.ip, sizeof polishComParam.ip, "%s", ip);
    polishComParam.port = port;
    polishComParam.period = period;
    polishComParam.protocol = protocol;
    char text[32];
    if (ConfigWriteString(POLISHING_CONFIG_FILE, POLISHING_CONFIG_SECTION, "POLISHING_DEV_IP", polishComParam.ip) != 0)
        return -1;
    snprintf(text, sizeof text, "%u", port);
    if (ConfigWriteString(POLISHING_CONFIG_FILE, POLISHING_CONFIG_SECTION, "POLISHING_DEV_PORT", text) != 0) return -1;
    snprintf(text, sizeof text, "%d", period);
    if (ConfigWriteString(POLISHING_CONFIG_FILE, POLISHING_CONFIG_SECTION, "POLISHING_DEV_PERIOD", text) != 0)
        return -1;
    snprintf(text, sizeof text, "%d", protocol);
    if (ConfigWriteString(POLISHING_CONFIG_FILE, POLISHING_CONFIG_SECTION, "POLISHING_DEV_PROTOCOL", text) != 0)
        return -1;
    return 0;
}

int jdevPolishingGetComParam(char *ip, uint16_t *port, int *period, int *protocol)
{
    // All four keys are read and checked before any is stored: a refused
    // read leaves the head's settings as they were.
    static const char *const keys[] = {"POLISHING_DEV_IP", "POLISHING_DEV_PORT", "POLISHING_DEV_PERIOD",
                                       "POLISHING_DEV_PROTOCOL"};
    char values[4][128];
    for (int k = 0; k < 4; ++k) {
        int line = 0;
        if (ConfigFindEntry(POLISHING_CONFIG_FILE, POLISHING_CONFIG_SECTION, keys[k], &line, values[k]) != 0)
            return -1;
    }
    PolishComParam read = {};
    // An address longer than the field holds is no address of the head.
    if (snprintf(read.ip, sizeof read.ip, "%s", values[0]) >= (int)sizeof read.ip) return -1;
    read.port = (uint16_t)atoi(values[1]);
    read.period = atoi(values[2]);
    read.protocol = atoi(values[3]);
    polishComParam = read;
    memcpy(ip, polishComParam.ip, sizeof polishComParam.ip);
    *port = polishComParam.port;
    *period = polishComParam.period;
    *protocol = polishComParam.protocol;
    return 0;
}

int jdevReConnectPolishModbusTCP(void)
{
    printf("ReConnect to polish mosbusTCP ");
    polishReconnectTimes = (uint8_t)(polishReconnectTimes + 1);
    // A fresh socket: the old one is dead.
    modbus_close(modbusPolish);
    int rc = modbus_connect(modbusPolish);
    if (rc != 0) {
        printf("connect to polish mosbusTCP failed  %d\n", rc);
        return -1;
    }
    polishReconnectTimes = 0;
    return 0;
}

void PolishingComDriverOutputThreadFuns(void)
{
    WritePending<uint16_t>(polishControl.ControlWordResetTorque, 0, modbusAddress.ControlWordAddr,
                           "write polish reset torque! ");
    WritePending<uint16_t>(polishControl.ControlWordClearError, 0, modbusAddress.ControlWordAddr,
                           "write polish clear error! ");
    WritePending<int16_t>(polishControl.setTargetVel, -1, modbusAddress.SetTargetVelAddr, "write target velocity! ");
    WritePending<int16_t>(polishControl.setTargetTorque, -1, modbusAddress.SetTargetTorqueAddr,
                          "write target torque! ");
    WritePending<int16_t>(polishControl.setTargetPos, -1, modbusAddress.SetTargetPosAddr, "write target position! ");
    WritePending<uint8_t>(polishControl.setMode, 1, modbusAddress.SetOperationModeAddr, "write polish operate mode! ");
    uint16_t enable = polishControl.ControlWordPolishEnable;
    const char *line = enable == (uint16_t)polishControlWord.polishUnable ? "write polish unable! "
                       : enable == (uint16_t)polishControlWord.polishEnable ? "write polish enable! "
                                                                            : "";
    WritePending<uint16_t>(polishControl.ControlWordPolishEnable, 0, modbusAddress.ControlWordAddr, line);
}

void *PolishingComDriverInputThreadFuns(void *)
{
    printf("modbus thread start! ");
    const uint16_t PolishModbusAddr::*addrs[] = {
        &PolishModbusAddr::StatusWordAddr,   &PolishModbusAddr::GetActualVelAddr,
        &PolishModbusAddr::GetActualTorqueAddr, &PolishModbusAddr::GetActualPosAddr,
        &PolishModbusAddr::GetErrorCodeAddr, &PolishModbusAddr::GetTemperatureAddr,
        &PolishModbusAddr::GetOperationModeAddr};
    bool tooMany = false;
    while (polishThreadStopCode == 1 && !tooMany) {
        PolishingComDriverOutputThreadFuns();
        for (int i = 0; i < 7 && polishThreadStopCode == 1; ++i) {
            uint16_t reg = 0;
            bool ok = ReadRegister(modbusAddress.*addrs[i], &reg) == 0;
            if (!ok) reg = 0;
            WithState([&](POLISHING_STATE &s) {
                switch (i) {
                case 0: s.StatusWord = reg; break;
                case 1: s.ActualVel = (int16_t)reg; break;
                case 2: s.ActualTorque = (int16_t)reg; break;
                case 3:
                    s.ActualPos = polishComParam.protocol == POLISHING_PROTOCOL_DEFAULT ? (float)((int16_t)reg / 100.0)
                                                                                        : (float)(int16_t)reg;
                    break;
                case 4: s.ErrorCode = reg; break;
                case 5: s.Temperature = (int16_t)reg; break;
                default: s.OperationMode = reg; break;
                }
            });
            if (ok) continue;
            if (polishReconnectTimes > POLISH_MAX_RECONNECT_TIMES - 1) {
                WithState([](POLISHING_STATE &s) { s.WarningState = 1; });
                polishReconnectTimes = 0;
                printf("try reconnect too many times! ");
                tooMany = true;
                break;
            }
            jdevReConnectPolishModbusTCP();
        }
    }
    if (tooMany) {
        // Ended by itself: nobody else uses the context any more.
        FreeContext();
        polishThreadStopCode = 0;
        polishRuningState = 0;
        ClearComState();
    }
    printf("modbus thread stop! ");
    return nullptr;
}

int jdevPolishingLoadComDriver(void)
{
    pthread_mutex_lock(&g_polishDriverLock);
    if (polishRuningState == 1) {
        pthread_mutex_unlock(&g_polishDriverLock);
        return 0;
    }
    JoinEndedThread();
    if (polishComParam.protocol == POLISHING_PROTOCOL_DEFAULT) {
        modbusAddress = kProfile101Addr;
        polishControlWord = kProfile101Word;
        polishParamMax = kProfile101Max;
    }
    printf("IP:  %s   port:  %d\n", polishComParam.ip, polishComParam.port);
    int rc = -1;
    modbusPolish = modbus_new_tcp(polishComParam.ip, polishComParam.port);
    if (modbusPolish != nullptr) {
        modbus_set_debug(modbusPolish, 1);
        modbus_set_slave(modbusPolish, 1);
        printf("modbus set response time(us)  %d\n", modbus_set_response_timeout(modbusPolish, 0, 100000));
        printf("modbus set byte time(us)  %d\n", modbus_set_byte_timeout(modbusPolish, 0, 100000));
        modbus_set_error_recovery(modbusPolish, MODBUS_ERROR_RECOVERY_NONE);
        rc = modbus_connect(modbusPolish);
    }
    if (rc != 0) {
        WithState([](POLISHING_STATE &s) { s.WarningState = 1; });
        printf("connect to polish mosbusTCP failed  %d\n", rc);
        FreeContext();
        pthread_mutex_unlock(&g_polishDriverLock);
        return -1;
    }
    polishThreadStopCode = 1;
    if (SysThreadCreate(&threadPolishInput, "polishInput", 1, 0, 0, PolishingComDriverInputThreadFuns, nullptr) != 0) {
        Write_Log(LOG_FATAL, "failed to create threadPolishInput");
        polishThreadStopCode = 0;
        FreeContext();
        pthread_mutex_unlock(&g_polishDriverLock);
        return -1;
    }
    g_polishThreadJoinable = true;
    polishRuningState = 1;
    pthread_mutex_unlock(&g_polishDriverLock);
    return 0;
}

int jdevPolishingUnloadComDriver(void)
{
    pthread_mutex_lock(&g_polishDriverLock);
    if (polishRuningState != 1) {
        JoinEndedThread();
        printf("未加载驱动程序！\n");
        pthread_mutex_unlock(&g_polishDriverLock);
        return -1;
    }
    // The thread ends at its next check of the stop code; joining it leaves
    // the context to this thread alone.
    polishThreadStopCode = 0;
    JoinEndedThread();
    polishControl.ControlWordPolishEnable = (uint16_t)polishControlWord.polishUnable;
    polishControl.setTargetVel = 0;
    if (modbusPolish != nullptr) PolishingComDriverOutputThreadFuns();
    FreeContext();
    polishRuningState = 0;
    ClearComState();
    pthread_mutex_unlock(&g_polishDriverLock);
    return 0;
}

void PolishDriverResetForTest(void)
{
    jdevPolishingUnloadComDriver();
    polishComParam = kDefaultComParam;
    modbusAddress = kProfile101Addr;
    polishControlWord = kProfile101Word;
    polishParamMax = kProfile101Max;
    polishControl.ControlWordPolishEnable = 0;
    polishControl.ControlWordClearError = 0;
    polishControl.ControlWordResetTorque = 0;
    polishControl.setTargetVel = -1;
    polishControl.setTargetTorque = -1;
    polishControl.setTargetPos = -1;
    polishControl.setMode = 1;
    polishControl.touchForce = 0;
    polishControl.touchTime = 2000;
    polishControl.workPieceWeight = 0;
    WithState([](POLISHING_STATE &s) { memset(&s, 0, sizeof s); });
    polishReconnectTimes = 0;
}
