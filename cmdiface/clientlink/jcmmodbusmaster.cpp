// Configured Modbus TCP masters: records, polling thread, configuration and
// program exchanges.
//
// Each slot has a mutex held for its connect, each exchange (the poller's
// and a program's) and close, never across a sleep; changes of the records
// (add, delete, addresses) take every slot's mutex, since a deletion moves
// whole records with their contexts. The busy flags remain so that the
// poller backs off while a program is exchanging.

#include "cmdiface/clientlink/jcmmodbusmaster.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include "basetools/modbusfloat.h"
#include "basetools/sharedword.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"

MODBUS_MASTER_PARAM modbusMaster[MAXSLAVES];
uint8_t modbusMasterCount = 0;
uint8_t modbusMasterConnectedCount = 0;

static MODBUS_MASTER_PARAM modbusMasterDefault;
static const MODBUS_MASTER_ADDRESS modbusMasterAddressDefault = {0, 0, 0, 0.0f};
static std::atomic<uint8_t> modbusMasterThreadBusy{0};
static std::atomic<int> modbusMasterLuaBusy{0};  // programs exchanging now
static std::atomic<uint8_t> modbusMasterReadFlag{0};
static std::atomic<int> s_saveThreads{0};

static pthread_mutex_t s_slotLock[MAXSLAVES] = {
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
    PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};
// Serialises configuration calls with their database writes.
static pthread_mutex_t s_configLock = PTHREAD_MUTEX_INITIALIZER;
// What the state packet shows of each master, kept apart from the records
// so that it is read without the slots' locks: the writers store it under
// the slot's lock whenever the connection, a value or the record's place
// changes; the reader may see one master a cycle older than another.
static uint8_t s_shownConnected[MAXSLAVES];
static float s_shownValue[MAXSLAVES][MODBUS_MASTER_ADDRESS_NUM];
static pthread_t s_pollThread;
static bool s_pollStarted = false;

static void lockAll(void)
{
    for (auto &m : s_slotLock) pthread_mutex_lock(&m);
}

static void unlockAll(void)
{
    for (int i = MAXSLAVES - 1; i >= 0; --i) pthread_mutex_unlock(&s_slotLock[i]);
}

static void countConnected(int delta) { __atomic_add_fetch(&modbusMasterConnectedCount, (uint8_t)delta, __ATOMIC_RELAXED); }

static uint8_t masterCount(void) { return __atomic_load_n(&modbusMasterCount, __ATOMIC_RELAXED); }

// The poller reads the count without the configuration lock.
static void changeMasterCount(int delta) { __atomic_add_fetch(&modbusMasterCount, (uint8_t)delta, __ATOMIC_RELAXED); }

// Shows master i as its record stands; the caller holds slot i.
static void showMaster(int i)
{
    const MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    SharedStore(s_shownConnected[i], m->connected);
    for (int j = 0; j < MODBUS_MASTER_ADDRESS_NUM; ++j) SharedStore(s_shownValue[i][j], m->masterAdds[j].value);
}

static void showAllMasters(void)
{
    for (int i = 0; i < MAXSLAVES; ++i) showMaster(i);
}

// Closes the connection; the context stays for the next connect.
static void dropConnection(MODBUS_MASTER_PARAM *m)
{
    if (m->connected) countConnected(-1);
    m->connected = 0;
    SharedStore(s_shownConnected[m - modbusMaster], 0);
    if (m->ctx != nullptr) modbus_close(m->ctx);
}

static void freeContext(MODBUS_MASTER_PARAM *m)
{
    dropConnection(m);
    if (m->ctx != nullptr) modbus_free(m->ctx);
    m->ctx = nullptr;
}

void jcmModbusMasterReset(void)
{
    lockAll();
    memset(&modbusMasterDefault, 0, sizeof modbusMasterDefault);
    jcmModbusDefaultAddress(modbusMasterDefault.ip, sizeof modbusMasterDefault.ip);
    modbusMasterDefault.port = 502;
    modbusMasterDefault.slaveId = 1;
    for (auto &m : modbusMaster) {
        freeContext(&m);
        m = modbusMasterDefault;
    }
    __atomic_store_n(&modbusMasterCount, 0, __ATOMIC_RELAXED);
    __atomic_store_n(&modbusMasterConnectedCount, 0, __ATOMIC_RELAXED);
    showAllMasters();
    unlockAll();
}

// A new context for the record's device with the 2.2 s time-outs; the
// caller holds the slot.
static int makeContext(MODBUS_MASTER_PARAM *m)
{
    m->ctx = modbus_new_tcp(m->ip, m->port);
    if (m->ctx == nullptr) return -1;
    modbus_set_slave(m->ctx, m->slaveId);
    modbus_set_byte_timeout(m->ctx, 2, 200000);
    modbus_set_response_timeout(m->ctx, 2, 200000);
    return 0;
}

int jcmModbusMasterOpen(int i)
{
    pthread_mutex_lock(&s_slotLock[i]);
    MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    int rc = -1;
    if (makeContext(m) != 0) {
        Write_Log(LOG_WARN, "modbus master init new tcp failed %s  %d ", m->ip, m->port);
    } else if (modbus_connect(m->ctx) != 0) {
        Write_Log(LOG_WARN, "%s  %d  %d modbus master init connection failed: %s", m->ip, m->port, m->slaveId,
                  modbus_strerror(errno));
    } else {
        Write_Log(LOG_WARN, "%s  %d  %d modbus master init connection success: %s", m->ip, m->port, m->slaveId,
                  modbus_strerror(errno));
        m->connected = 1;
        countConnected(1);
        SharedStore(s_shownConnected[i], 1);
        rc = 0;
    }
    pthread_mutex_unlock(&s_slotLock[i]);
    return rc;
}

// ---- polling ----

static void pollSleepMs(int ms)
{
    for (int t = 0; t < ms && modbusMasterReadFlag.load(); t += 10) usleep((ms - t < 10 ? ms - t : 10) * 1000);
}

// Reads one entry into value; 0, 1 when the type is never read, -1 failed.
static int readEntry(modbus_t *ctx, const MODBUS_MASTER_ADDRESS &a, float *value)
{
    uint8_t bit = 0;
    uint16_t regs[2] = {0, 0};
    int rc;
    switch (a.addType) {
    case MODBUS_REGISTER_TYPE_DI:
        rc = modbus_read_input_bits(ctx, a.address, 1, &bit);
        if (rc == -1) Write_Log(LOG_DEBUG, "modbus tcp error modbus_read_input_bits:%s", modbus_strerror(errno));
        *value = bit;
        break;
    case MODBUS_REGISTER_TYPE_DO:
        rc = modbus_read_bits(ctx, a.address, 1, &bit);
        if (rc == -1) Write_Log(LOG_DEBUG, "modbus tcp error modbus_read_bits:%s", modbus_strerror(errno));
        *value = bit;
        break;
    case MODBUS_REGISTER_TYPE_AIU16:
    case MODBUS_REGISTER_TYPE_AI16:
    case MODBUS_REGISTER_TYPE_AIFLOAT: {
        const bool pair = a.addType == MODBUS_REGISTER_TYPE_AIFLOAT;
        rc = modbus_read_input_registers(ctx, a.address, pair ? 2 : 1, regs);
        if (rc == -1) Write_Log(LOG_DEBUG, "modbus tcp error modbus_read_input_registers:%s", modbus_strerror(errno));
        *value = pair ? ModbusFloatDcbaGet(regs)
                      : (a.addType == MODBUS_REGISTER_TYPE_AI16 ? (float)(int16_t)regs[0] : (float)regs[0]);
        break;
    }
    case MODBUS_REGISTER_TYPE_AOU16:
    case MODBUS_REGISTER_TYPE_AO16:
    case MODBUS_REGISTER_TYPE_AOFLOAT: {
        const bool pair = a.addType == MODBUS_REGISTER_TYPE_AOFLOAT;
        rc = modbus_read_registers(ctx, a.address, pair ? 2 : 1, regs);
        if (rc == -1) Write_Log(LOG_DEBUG, "modbus tcp error modbus_read_registers:%s", modbus_strerror(errno));
        *value = pair ? ModbusFloatDcbaGet(regs)
                      : (a.addType == MODBUS_REGISTER_TYPE_AO16 ? (float)(int16_t)regs[0] : (float)regs[0]);
        break;
    }
    default:
        return 1;
    }
    return rc == -1 ? -1 : 0;
}

// Connects master i when it is not: -1 not in use, 0 unconnected or
// without addresses, 1 ready to poll.
static int pollReady(int i, uint16_t *period)
{
    pthread_mutex_lock(&s_slotLock[i]);
    MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    *period = m->period;
    int state = m->enable ? 1 : -1;
    if (state == 1 && !m->connected) {
        if (m->ctx != nullptr && modbus_connect(m->ctx) == 0) {
            m->connected = 1;
            countConnected(1);
            SharedStore(s_shownConnected[i], 1);
        } else {
            state = 0;
        }
    }
    if (state == 1 && m->addressCount == 0) state = 0;
    pthread_mutex_unlock(&s_slotLock[i]);
    return state;
}

// Reads entry j of master i if it is still in use and connected; false when
// the master is gone or disconnected.
static bool pollEntry(int i, int j)
{
    pthread_mutex_lock(&s_slotLock[i]);
    MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    bool alive = m->enable && m->connected && m->ctx != nullptr;
    if (alive && m->masterAdds[j].enable) {
        float v = 0;
        const int rc = readEntry(m->ctx, m->masterAdds[j], &v);
        if (rc == 0) {
            m->masterAdds[j].value = v;
            SharedStore(s_shownValue[i][j], v);
        }
        if (rc == -1) {
            dropConnection(m);
            alive = false;
        }
    }
    pthread_mutex_unlock(&s_slotLock[i]);
    return alive;
}

// Whether entry j is in use and the master still connected, looked at
// without waiting for an exchange of a program to end.
static int entryState(int i, int j)
{
    pthread_mutex_lock(&s_slotLock[i]);
    const MODBUS_MASTER_PARAM *m = &modbusMaster[i];
    const int s = !m->enable ? -1 : !m->masterAdds[j].enable ? 0 : !m->connected ? -1 : 1;
    pthread_mutex_unlock(&s_slotLock[i]);
    return s;
}

void jcmModbusMasterPollPass(void)
{
    if (masterCount() == 0) {
        pollSleepMs(1000);
        return;
    }
    // Every slot is walked: a master added at index 5 alone is polled too,
    // and within a master every entry, skipping those not in use at once.
    for (int i = 0; i < MAXSLAVES && modbusMasterReadFlag.load(); ++i) {
        uint16_t period = 0;
        const int ready = pollReady(i, &period);
        if (ready <= 0) {
            if (ready == 0) pollSleepMs(period);
            continue;
        }
        for (int j = 0; j < MODBUS_MASTER_ADDRESS_NUM && modbusMasterReadFlag.load(); ++j) {
            const int s = entryState(i, j);
            if (s == 0) continue;
            pollSleepMs(period);
            if (s < 0) break;
            while (modbusMasterLuaBusy.load() > 0 && modbusMasterReadFlag.load()) usleep(1000);
            modbusMasterThreadBusy.store(1);
            usleep(1000);
            if (modbusMasterLuaBusy.load() > 0) {
                modbusMasterThreadBusy.store(0);
                continue;
            }
            const bool alive = pollEntry(i, j);
            modbusMasterThreadBusy.store(0);
            if (!alive) break;
        }
    }
}

static void *jcmModbusMasterThreadFuns(void *)
{
    Write_Log(LOG_INFO, "modbus Master thread is %d", (int)syscall(SYS_gettid));
    while (modbusMasterReadFlag.load()) jcmModbusMasterPollPass();
    return nullptr;
}

int jcmModbusMasterStart(void)
{
    if (s_pollStarted) return 0;
    modbusMasterReadFlag.store(1);
    const int rc = jcmModbusStartThread(&s_pollThread, jcmModbusMasterThreadFuns);
    if (rc != 0) {
        modbusMasterReadFlag.store(0);
        return -1;
    }
    s_pollStarted = true;
    return 0;
}

void jcmModbusMasterStop(void)
{
    modbusMasterReadFlag.store(0);
    if (s_pollStarted) pthread_join(s_pollThread, nullptr);
    s_pollStarted = false;
    // A save after a deletion writes into the database: let it finish.
    while (s_saveThreads.load() > 0) usleep(1000);
}

// ---- configuration ----

int jcmModbusMasterAdd(uint8_t index, const char *ip, uint16_t port, uint8_t slaveId, uint16_t period)
{
    if (index >= MAXSLAVES || ip == nullptr || strlen(ip) >= sizeof modbusMaster[0].ip) return 4;
    pthread_mutex_lock(&s_configLock);
    lockAll();
    MODBUS_MASTER_PARAM *m = &modbusMaster[index];
    const bool wasInUse = m->enable != 0;
    m->enable = 0;
    freeContext(m);
    snprintf(m->ip, sizeof m->ip, "%s", ip);
    m->port = port;
    m->slaveId = slaveId;
    m->period = period;
    int rc = makeContext(m);
    if (rc == 0) {
        m->enable = 1;
        if (!wasInUse) changeMasterCount(1);
    } else if (wasInUse) {
        changeMasterCount(-1);
    }
    unlockAll();
    // The polling thread makes the connection.
    if (rc == 0) rc = jcmModbusMasterSaveRow(index);
    pthread_mutex_unlock(&s_configLock);
    return rc;
}

static void *jcmModbusMasterSaveParamFuns(void *arg)
{
    const int index = (int)(intptr_t)arg;
    Write_Log(LOG_INFO, "jcmModbusMasterSaveParamFuns thread id is %d", (int)syscall(SYS_gettid));
    pthread_mutex_lock(&s_configLock);
    jcmModbusMasterSaveParam();
    // The moved masters and the freed last slot.
    for (int i = index; i < MAXSLAVES; ++i) jcmModbusMasterAddressSaveParam((uint8_t)i);
    pthread_mutex_unlock(&s_configLock);
    s_saveThreads.fetch_sub(1);
    return nullptr;
}

int jcmModbusMasterDel(uint8_t index)
{
    if (index >= MAXSLAVES) return 4;
    pthread_mutex_lock(&s_configLock);
    lockAll();
    if (!modbusMaster[index].enable || masterCount() == 0) {
        unlockAll();
        pthread_mutex_unlock(&s_configLock);
        return 4;
    }
    freeContext(&modbusMaster[index]);
    memmove(&modbusMaster[index], &modbusMaster[index + 1], (MAXSLAVES - 1 - index) * sizeof modbusMaster[0]);
    modbusMaster[MAXSLAVES - 1] = modbusMasterDefault;
    changeMasterCount(-1);
    showAllMasters();
    unlockAll();
    pthread_mutex_unlock(&s_configLock);

    s_saveThreads.fetch_add(1);
    pthread_t t;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    const int rc = pthread_create(&t, &attr, jcmModbusMasterSaveParamFuns, (void *)(intptr_t)index);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        s_saveThreads.fetch_sub(1);
        Write_Log(LOG_FATAL, "failed to create jcmModbusMasterSaveParamFuns");
        return -1;
    }
    return 0;
}

// Masters in use are listed in index order.
int jcmModbusMasterGetConfig(uint8_t *count, char (*ip)[20], uint16_t *port, uint8_t *slaveId, uint16_t *period)
{
    pthread_mutex_lock(&s_configLock);
    uint8_t n = 0;
    for (const auto &m : modbusMaster) {
        if (!m.enable) continue;
        memcpy(ip[n], m.ip, sizeof m.ip);
        port[n] = m.port;
        slaveId[n] = m.slaveId;
        period[n] = m.period;
        ++n;
    }
    pthread_mutex_unlock(&s_configLock);
    *count = n;
    return 0;
}

int jcmModbusMasterApplyAddress(uint8_t master, uint8_t addressIndex, uint8_t addressType, uint16_t address)
{
    if (master >= MAXSLAVES || addressIndex >= MODBUS_MASTER_ADDRESS_NUM) return 4;
    pthread_mutex_lock(&s_configLock);
    lockAll();
    MODBUS_MASTER_ADDRESS *a = &modbusMaster[master].masterAdds[addressIndex];
    if (!a->enable) ++modbusMaster[master].addressCount;
    a->enable = 1;
    a->addType = addressType;
    a->address = address;
    unlockAll();
    const int rc = jcmModbusMasterAddressSaveRows(master, addressIndex, addressIndex);
    pthread_mutex_unlock(&s_configLock);
    return rc;
}

int jcmModbusMasterDelAddress(uint8_t master, uint8_t addressIndex)
{
    if (master >= MAXSLAVES || addressIndex >= MODBUS_MASTER_ADDRESS_NUM) return 4;
    pthread_mutex_lock(&s_configLock);
    lockAll();
    MODBUS_MASTER_PARAM *m = &modbusMaster[master];
    if (!m->masterAdds[addressIndex].enable) {
        unlockAll();
        pthread_mutex_unlock(&s_configLock);
        return 4;
    }
    memmove(&m->masterAdds[addressIndex], &m->masterAdds[addressIndex + 1],
            (MODBUS_MASTER_ADDRESS_NUM - 1 - addressIndex) * sizeof m->masterAdds[0]);
    m->masterAdds[MODBUS_MASTER_ADDRESS_NUM - 1] = modbusMasterAddressDefault;
    --m->addressCount;
    showMaster(master);
    unlockAll();
    // Entries in use may stand beyond the count: every moved row is saved.
    const int rc = jcmModbusMasterAddressSaveRows(master, addressIndex, MODBUS_MASTER_ADDRESS_NUM - 1);
    pthread_mutex_unlock(&s_configLock);
    return rc;
}

// For each master in use: its count and the entries in use in index order.
int jcmModbusMasterGetAddressConfig(uint8_t *count, uint8_t *addressNum, uint8_t (*addressType)[128],
                                    uint16_t (*address)[128])
{
    pthread_mutex_lock(&s_configLock);
    uint8_t n = 0;
    for (const auto &m : modbusMaster) {
        if (!m.enable) continue;
        uint8_t k = 0;
        for (const auto &a : m.masterAdds) {
            if (!a.enable) continue;
            addressType[n][k] = a.addType;
            address[n][k] = a.address;
            ++k;
        }
        addressNum[n++] = k;
    }
    pthread_mutex_unlock(&s_configLock);
    *count = n;
    return 0;
}

// ---- program exchanges ----

static bool exchangeArgsOk(uint8_t master, uint8_t addressIndex, uint8_t count)
{
    return master < MAXSLAVES && addressIndex < MODBUS_MASTER_ADDRESS_NUM && count >= 1 && count <= 8;
}

// Runs fn(ctx, address, type) on a connected master; a failure (-1)
// closes the connection for the poller to make again.
template <typename Fn>
static int exchange(uint8_t master, uint8_t addressIndex, Fn fn)
{
    while (modbusMasterThreadBusy.load()) usleep(1000);
    modbusMasterLuaBusy.fetch_add(1);
    pthread_mutex_lock(&s_slotLock[master]);
    MODBUS_MASTER_PARAM *m = &modbusMaster[master];
    int rc = -1;
    if (m->connected && m->ctx != nullptr) {
        const MODBUS_MASTER_ADDRESS &a = m->masterAdds[addressIndex];
        rc = fn(m->ctx, a.address, a.addType);
        if (rc == -1) dropConnection(m);
    }
    pthread_mutex_unlock(&s_slotLock[master]);
    modbusMasterLuaBusy.fetch_sub(1);
    return rc;
}

static int logged(int rc, const char *fmt)
{
    if (rc == -1) Write_Log(LOG_DEBUG, fmt, modbus_strerror(errno));
    return rc == -1 ? -1 : 0;
}

int jcmModbusMasterWriteDO(uint8_t master, uint8_t addressIndex, uint8_t count, const uint8_t *status)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t) {
        return logged(modbus_write_bits(ctx, addr, count, status), "modbus_write_bits:%s");
    });
}

int jcmModbusMasterWriteAO(uint8_t master, uint8_t addressIndex, uint8_t count, const float *values)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t type) {
        uint16_t regs[16];
        int n = count;
        if (type == MODBUS_REGISTER_TYPE_AOFLOAT) {
            for (int i = 0; i < count; ++i) ModbusFloatDcbaSet(values[i], &regs[2 * i]);
            n = 2 * count;
        } else {
            for (int i = 0; i < count; ++i) regs[i] = (uint16_t)(int64_t)values[i];
        }
        return logged(modbus_write_registers(ctx, addr, n, regs), "modbus_write_registers:%s");
    });
}

int jcmModbusMasterReadDO(uint8_t master, uint8_t addressIndex, uint8_t count, uint8_t *out)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t) {
        return logged(modbus_read_bits(ctx, addr, count, out), "ModbusMasterReadDO:%s");
    });
}

int jcmModbusMasterReadDI(uint8_t master, uint8_t addressIndex, uint8_t count, uint8_t *out)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t) {
        return logged(modbus_read_input_bits(ctx, addr, count, out),
                      "Modbus master Read DI reconnnected success but read fail:%s");
    });
}

// Registers of the entry's type decoded into count values; types other
// than the three of the table read nothing and answer 0.
static int readTyped(modbus_t *ctx, bool input, uint16_t addr, uint8_t type, uint8_t count, float *out)
{
    const uint8_t base = input ? MODBUS_REGISTER_TYPE_AIU16 : MODBUS_REGISTER_TYPE_AOU16;
    if (type < base || type > base + 2) return 0;
    uint16_t regs[16];
    const bool pair = type == base + 2;
    const int n = pair ? 2 * count : count;
    const int rc = input ? modbus_read_input_registers(ctx, addr, n, regs) : modbus_read_registers(ctx, addr, n, regs);
    if (rc == -1) {
        Write_Log(LOG_DEBUG, "%s:%s", input ? "modbus_read_input_registers" : "modbus_read_registers",
                  modbus_strerror(errno));
        return -1;
    }
    for (int i = 0; i < count; ++i)
        out[i] = pair ? ModbusFloatDcbaGet(&regs[2 * i]) : type == base ? (float)regs[i] : (float)(int16_t)regs[i];
    return 0;
}

int jcmModbusMasterReadAO(uint8_t master, uint8_t addressIndex, uint8_t count, float *out)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t type) {
        return readTyped(ctx, false, addr, type, count, out);
    });
}

int jcmModbusMasterReadAI(uint8_t master, uint8_t addressIndex, uint8_t count, float *out)
{
    if (!exchangeArgsOk(master, addressIndex, count)) return 4;
    return exchange(master, addressIndex, [&](modbus_t *ctx, uint16_t addr, uint8_t type) {
        return readTyped(ctx, true, addr, type, count, out);
    });
}

int jcmModbusMasterWaitDI(uint8_t master, uint8_t addressIndex, uint8_t status, int)
{
    uint8_t v = 0;
    const int rc = jcmModbusMasterReadDI(master, addressIndex, 1, &v);
    if (rc != 0) return rc;
    return v == status ? 0 : -2;
}

int jcmModbusMasterWaitAI(uint8_t master, uint8_t addressIndex, uint8_t waitType, float value, int)
{
    float v = 0;
    const int rc = jcmModbusMasterReadAI(master, addressIndex, 1, &v);
    if (rc != 0) return rc;
    const int current = (int)v;
    const bool reached = waitType == 0 ? current > value : current < value;
    return reached ? 0 : -2;
}

// Read without the slots' locks: the state packet must not wait for an
// exchange, and a value of a master moved meanwhile is refreshed next cycle.
int jcmModbusMasterGetCurValue(uint8_t *connectedState, float (*value)[128])
{
    *connectedState = 0;
    for (int i = 0; i < MAXSLAVES; ++i) {
        if (SharedLoad(s_shownConnected[i])) *connectedState |= (uint8_t)(1u << i);
        SharedLoadArray(value[i], s_shownValue[i], MODBUS_MASTER_ADDRESS_NUM);
    }
    return 0;
}
