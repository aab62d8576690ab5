// The robot programs' Modbus TCP link: the master connection with one
// reconnect-and-retry per request, and the slave connection with its receive
// thread and register tables.

#include "cmdiface/clientlink/kxcmdfbktcpipcom_luamodbus.h"

#include <arpa/inet.h>
#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <mutex>

#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "exthal/kxexhaltcpcmdthread.h"

// Gives robot programs blocking calls over two libmodbus contexts, one held in s_mdbs_master and
// one in s_mdbs_slave. Master calls go through masterRequest, which owns the recovery of a broken
// connection. On the slave side, jcmModbusSlaveCreate listens, waits for a remote master and
// starts a thread that answers its queries from the tables, while the accessors read and write
// those same tables in memory. A lost connection reaches the accessors through connect_error.
// Whoever needs both mutexes takes s_slaveThreadMutex first, and nobody may join the receive
// thread while holding s_slaveMutex.
typedef struct MDBS_SLAVE {
    modbus_t *ctx;
    modbus_mapping_t *mb_mapping;
    // The listening socket, -1 when there is none. The accepted client socket is kept inside ctx,
    // so both have to be closed on release.
    int s;
    // Stays 1 after a disconnect until the next close or create clears it. The table accessors
    // test this flag and not ctx, so the tables can also be used while no master is connected.
    std::atomic<int> connect_error;  // written by the receive thread
} MDBS_SLAVE;

static MDBS_MASTER s_mdbs_master = {nullptr};
static MDBS_SLAVE s_mdbs_slave = {nullptr, nullptr, -1, {0}};
static pthread_t s_mb_ptid;
// True from a successful start until somebody has joined the thread, even if the thread has
// already ended on its own. It says that s_mb_ptid still has to be joined, not that queries are
// being served.
static bool s_mb_thread_running = false;
static MODBUS_IP s_modbus_ip[255];
// Exactly one of the receive thread's end and the close frees the context.
static std::mutex s_slaveMutex;
// Orders the start and the join of the receive thread (its id and running
// flag): a program's close and the controller's exit may both collect it.
// Taken before s_slaveMutex.
static std::mutex s_slaveThreadMutex;

int jcmModbusMasterInit(void)
{
    // Drops the pointer without freeing anything, so an open connection has to go through
    // jcmModbusMasterClose first.
    s_mdbs_master.ctx = nullptr;
    return 0;
}

int jcmModbusSlaveInit(void)
{
    if (s_mdbs_slave.mb_mapping != nullptr) return 0;  // the tables live for the process
    s_mdbs_slave.ctx = nullptr;
    // libmodbus hands the tables out zeroed. They outlast each connection: values written during
    // one connection are still there for the next remote master.
    s_mdbs_slave.mb_mapping =
        modbus_mapping_new(kLuaModbusTableSize, kLuaModbusTableSize, kLuaModbusTableSize, kLuaModbusTableSize);
    if (s_mdbs_slave.mb_mapping == nullptr) {
        Write_Log(LOG_ERR, "Failed to allocate the mapping: %s", modbus_strerror(errno));
        return -1;
    }
    s_mdbs_slave.s = -1;
    s_mdbs_slave.connect_error = 0;
    return 0;
}

int jcmModbusMasterClose(uint8_t)
{
    if (s_mdbs_master.ctx != nullptr) {
        Write_Log(LOG_DEBUG, "modbus master close");
        // modbus_free does not close the socket, hence the separate close before it.
        modbus_close(s_mdbs_master.ctx);
        modbus_free(s_mdbs_master.ctx);
        s_mdbs_master.ctx = nullptr;
    }
    return 0;
}

int jcmModbusMasterCreate(const char *ip, uint16_t port, uint8_t slave_id)
{
    // An open connection is kept as it is, even when ip, port or slave_id differ from the ones it
    // was made with.
    if (s_mdbs_master.ctx != nullptr) return 0;
    modbus_t *ctx = modbus_new_tcp(ip, port);
    if (ctx == nullptr) return -1;
    modbus_set_slave(ctx, slave_id);
    if (modbus_connect(ctx) == -1) {
        Write_Log(LOG_WARN, "modbus master connection failed: %s", modbus_strerror(errno));
        modbus_free(ctx);
        return -1;
    }
    // Requests wait up to 1.5 s for an answer. The setting belongs to the context, so it survives
    // the close and reconnect in masterRequest.
    modbus_set_response_timeout(ctx, 1, 500000);
    // Published after the connection stands, so a non-null context means that a connect has
    // succeeded on it.
    s_mdbs_master.ctx = ctx;
    return 0;
}

// One request: on failure logs (when a message is given), reconnects and
// retries once; a failed reconnect discards the connection.
template <typename Call>
static int masterRequest(const char *failText, Call call)
{
    modbus_t *ctx = s_mdbs_master.ctx;
    if (ctx == nullptr) return -1;
    int rc = call(ctx);
    // Every -1 takes the recovery path. libmodbus also returns -1 when the device answers with an
    // exception or when the count is too large for one request, so these cause a reconnect and a
    // second try too.
    if (rc != -1) return rc;
    if (failText != nullptr) Write_Log(LOG_DEBUG, "%s:%s", failText, modbus_strerror(errno));
    modbus_close(ctx);
    // The same context is connected again and keeps its unit id. If the second call fails as well,
    // its -1 goes to the caller and the context stays for the next request.
    if (modbus_connect(ctx) == 0) return call(ctx);
    Write_Log(LOG_WARN, "modbus master reconnection failed: %s", modbus_strerror(errno));
    // Closed before freeing: no socket is left behind per lost device.
    modbus_close(ctx);
    modbus_free(ctx);
    // From here on requests return -1 at once, until jcmModbusMasterCreate makes a new connection.
    s_mdbs_master.ctx = nullptr;
    return -1;
}

int jcmModbusMasterWriteBit(uint8_t, int addr, int value)
{
    return masterRequest("modbus_write_bit", [&](modbus_t *c) { return modbus_write_bit(c, addr, value); });
}

int jcmModbusMasterWriteBits(uint8_t, int addr, int nb, const uint8_t *src)
{
    return masterRequest("modbus_write_bits", [&](modbus_t *c) { return modbus_write_bits(c, addr, nb, src); });
}

int jcmModbusMasterWriteRegister(uint8_t, int addr, uint16_t value)
{
    return masterRequest("modbus_write_register",
                         [&](modbus_t *c) { return modbus_write_register(c, addr, value); });
}

int jcmModbusMasterWriteRegisters(uint8_t, int addr, int nb, const uint16_t *src)
{
    return masterRequest(nullptr, [&](modbus_t *c) { return modbus_write_registers(c, addr, nb, src); });
}

int jcmModbusMasterReadBits(uint8_t, int addr, int nb, uint8_t *dest)
{
    return masterRequest(nullptr, [&](modbus_t *c) { return modbus_read_bits(c, addr, nb, dest); });
}

int jcmModbusMasterReadInputBits(uint8_t, int addr, int nb, uint8_t *dest)
{
    return masterRequest(nullptr, [&](modbus_t *c) { return modbus_read_input_bits(c, addr, nb, dest); });
}

int jcmModbusMasterReadRegisters(uint8_t, int addr, int nb, uint16_t *dest)
{
    return masterRequest(nullptr, [&](modbus_t *c) { return modbus_read_registers(c, addr, nb, dest); });
}

int jcmModbusMasterReadInputRegisters(uint8_t, int addr, int nb, uint16_t *dest)
{
    return masterRequest(nullptr, [&](modbus_t *c) { return modbus_read_input_registers(c, addr, nb, dest); });
}

// Closes the listening socket and frees the context, whichever is left.
static void slaveReleaseLocked(void)
{
    if (s_mdbs_slave.s != -1) {
        close(s_mdbs_slave.s);
        s_mdbs_slave.s = -1;
    }
    if (s_mdbs_slave.ctx != nullptr) {
        modbus_close(s_mdbs_slave.ctx);
        modbus_free(s_mdbs_slave.ctx);
        s_mdbs_slave.ctx = nullptr;
    }
}

void *ModbusSlaveReceiveThread(void *arg)
{
    Write_Log(LOG_INFO, "ModbusSlaveReceiveThread id is %d", (int)syscall(SYS_gettid));
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    modbus_t *ctx = static_cast<modbus_t *>(arg);
    for (;;) {
        // Blocks until a query arrives or the connection ends. A result of 0 is a query that
        // libmodbus ignores: it gets no reply and the loop goes on.
        const int rc = modbus_receive(ctx, query);
        if (rc > 0)
            modbus_reply(ctx, query, rc, s_mdbs_slave.mb_mapping);
        else if (rc == -1)
            break;
    }
    // Set before the mutex is requested, so the accessors already fail while the release is still
    // waiting for its turn.
    s_mdbs_slave.connect_error = 1;
    Write_Log(LOG_WARN, "Connection closed by the client or error");
    Write_Log(LOG_WARN, "Quit the loop: %s", modbus_strerror(errno));
    std::lock_guard<std::mutex> lock(s_slaveMutex);
    slaveReleaseLocked();
    return nullptr;
}

int jcmModbusSlaveClose(uint8_t)
{
    std::lock_guard<std::mutex> thread(s_slaveThreadMutex);
    if (s_mb_thread_running) {
        // The thread leaves modbus_receive once its connection is shut down.
        {
            std::lock_guard<std::mutex> lock(s_slaveMutex);
            if (s_mdbs_slave.ctx != nullptr) {
                const int fd = modbus_get_socket(s_mdbs_slave.ctx);
                // A shutdown wakes the blocked receive but leaves the descriptor open, so its
                // number cannot be reused while the thread still works with it. The thread itself
                // closes it.
                if (fd >= 0) shutdown(fd, SHUT_RDWR);
            }
        }
        // s_slaveMutex is free again here. The ending thread needs it for its release, so joining
        // with it held would deadlock.
        pthread_join(s_mb_ptid, nullptr);
        s_mb_thread_running = false;
    }
    std::lock_guard<std::mutex> lock(s_slaveMutex);
    // After a join the thread has already released both. This part serves a slave without a
    // thread, such as one still waiting for its remote master.
    if (s_mdbs_slave.s != -1) {
        close(s_mdbs_slave.s);
        s_mdbs_slave.s = -1;
    }
    if (s_mdbs_slave.ctx != nullptr) {
        printf("modbus slave close\n");
        fflush(stdout);
        modbus_close(s_mdbs_slave.ctx);
        modbus_free(s_mdbs_slave.ctx);
        s_mdbs_slave.ctx = nullptr;
    }
    s_mdbs_slave.connect_error = 0;
    return 0;
}

int jcmModbusSlaveCreate(const char *ip, uint16_t port, uint8_t slave_id)
{
    if (s_mdbs_slave.mb_mapping == nullptr && jcmModbusSlaveInit() != 0) return -1;
    {
        std::lock_guard<std::mutex> lock(s_slaveMutex);
        // A context that is still listening counts as existing too, not just a connected one.
        if (s_mdbs_slave.ctx != nullptr) return -2;
    }
    {
        std::lock_guard<std::mutex> thread(s_slaveThreadMutex);
        if (s_mb_thread_running) {
            // The previous connection ended on its own: collect its thread.
            pthread_join(s_mb_ptid, nullptr);
            s_mb_thread_running = false;
        }
    }
    s_mdbs_slave.connect_error = 0;
    // Every interface becomes loopback in test runs, as for every server.
    const char *bindIp = ip;
    if (strcmp(ip, "0.0.0.0") == 0 && exhalBindAddress(htonl(INADDR_ANY)) != htonl(INADDR_ANY)) bindIp = "127.0.0.1";
    modbus_t *ctx = modbus_new_tcp(bindIp, port);
    if (ctx == nullptr) return -1;
    modbus_set_slave(ctx, slave_id);
    int listenFd;
    {
        std::lock_guard<std::mutex> lock(s_slaveMutex);
        // Stored before the wait begins, so that jcmModbusSlaveClose can find and release a slave
        // that is still waiting.
        s_mdbs_slave.ctx = ctx;
        // The local copy of the descriptor lets the loop below notice that the shared one was
        // released or replaced.
        s_mdbs_slave.s = listenFd = modbus_tcp_listen(ctx, 1);
    }
    Write_Log(LOG_INFO, "mdbs sock = %d", listenFd);
    if (listenFd == -1) return -1;
    // The count is noted once, so a stop at any moment of the wait is seen on the next pass, about
    // a second later at most.
    const uint32_t stops = jciLuaStopCount();
    for (;;) {
        if (jciLuaStopSince(stops)) return -1;
        // Each wait and accept holds the slave's mutex, so a release from
        // another thread closes the socket only between them; a released
        // socket ends the wait.
        std::unique_lock<std::mutex> lock(s_slaveMutex);
        // Both are compared because descriptor numbers are reused: a newer listening socket could
        // carry the same number, but it would belong to another context.
        if (s_mdbs_slave.s != listenFd || s_mdbs_slave.ctx != ctx) return -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(listenFd, &readable);
        // Set up afresh on every pass, as are the descriptors, because select overwrites both. One
        // second also bounds how long the mutex is held in one go.
        struct timeval wait = {1, 0};
        const int rc = select(listenFd + 1, &readable, nullptr, nullptr, &wait);
        if (rc == -1) {
            if (errno == EINTR) continue;
            Write_Log(LOG_WARN, "modbus slave create:select() failed:%s", strerror(errno));
            return -1;
        }
        if (rc == 0) {
            lock.unlock();
            Write_Log(LOG_DEBUG, "modbus slave create:select() timed out");
            continue;
        }
        // Stores the client's socket in ctx. The listening socket stays open in s_mdbs_slave.s
        // until the release.
        if (modbus_tcp_accept(ctx, &listenFd) == -1) {
            if (errno == EAGAIN) continue;
            Write_Log(LOG_WARN, "modbus slave create:accept() failed");
            return -1;
        }
        break;
    }
    // A close meanwhile has released the connection: no thread for it.
    std::lock_guard<std::mutex> thread(s_slaveThreadMutex);
    {
        std::lock_guard<std::mutex> lock(s_slaveMutex);
        if (s_mdbs_slave.ctx != ctx) return -1;
    }
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // With more than one processor online the thread is bound to processor 1, the second one. On a
    // single one that mask would name a processor that is not there.
    if (sysconf(_SC_NPROCESSORS_ONLN) > 1) {
        cpu_set_t cpus;
        CPU_ZERO(&cpus);
        CPU_SET(1, &cpus);
        pthread_attr_setaffinity_np(&attr, sizeof cpus, &cpus);
    }
    const int rc = pthread_create(&s_mb_ptid, &attr, ModbusSlaveReceiveThread, ctx);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        Write_Log(LOG_FATAL, "failed to create ModbusSlaveReceiveThread");
        return -1;
    }
    // Still under s_slaveThreadMutex, so a close sees either no thread at all or one whose id is
    // valid for the join.
    s_mb_thread_running = true;
    return 0;
}

bool jcmModbusSlaveRangeValid(int addr, int nb)
{
    // The end may touch the table size: 1020 with 4 elements ends at 1024 and passes, 5 elements
    // end at 1025 and fail. An empty range passes, even at address 1024.
    return addr >= 0 && nb >= 0 && addr + nb <= kLuaModbusTableSize;
}

int jcmModbusSlaveConnectError(void) { return s_mdbs_slave.connect_error; }

// Copies nb elements between the caller's buffer and a table, testing the
// connection before each one.
template <typename T>
static int slaveCopy(int addr, int nb, T *table, const T *src, T *dest)
{
    if (!jcmModbusSlaveRangeValid(addr, nb) || table == nullptr) return -1;
    for (int i = 0; i < nb; ++i) {
        if (s_mdbs_slave.connect_error) return -1;
        if (src != nullptr)
            table[addr + i] = src[i];
        else
            dest[i] = table[addr + i];
    }
    return 0;
}

// Allocates the tables on first use, so the accessors work before any create. Returns null when
// the allocation fails, which the callers turn into -1.
static modbus_mapping_t *tables(void)
{
    if (s_mdbs_slave.mb_mapping == nullptr) jcmModbusSlaveInit();
    return s_mdbs_slave.mb_mapping;
}

int jcmModbusSlaveWriteBit(uint8_t, int addr, uint8_t value)
{
    if (s_mdbs_slave.connect_error || !jcmModbusSlaveRangeValid(addr, 1) || tables() == nullptr) return -1;
    tables()->tab_bits[addr] = value;
    return 0;
}

int jcmModbusSlaveWriteRegister(uint8_t, int addr, uint16_t value)
{
    if (s_mdbs_slave.connect_error || !jcmModbusSlaveRangeValid(addr, 1) || tables() == nullptr) return -1;
    tables()->tab_registers[addr] = value;
    return 0;
}

int jcmModbusSlaveWriteBits(uint8_t, int addr, int nb, const uint8_t *src)
{
    // The element type is spelled out because it cannot be deduced from the nullptr argument.
    return tables() ? slaveCopy<uint8_t>(addr, nb, tables()->tab_bits, src, nullptr) : -1;
}

// In Modbus a remote master can read input bits and input registers but not write them, so this
// side is the one that fills them.
int jcmModbusSlaveWriteInputBits(uint8_t, int addr, int nb, const uint8_t *src)
{
    return tables() ? slaveCopy<uint8_t>(addr, nb, tables()->tab_input_bits, src, nullptr) : -1;
}

int jcmModbusSlaveWriteRegisters(uint8_t, int addr, int nb, const uint16_t *src)
{
    return tables() ? slaveCopy<uint16_t>(addr, nb, tables()->tab_registers, src, nullptr) : -1;
}

int jcmModbusSlaveWriteInputRegisters(uint8_t, int addr, int nb, const uint16_t *src)
{
    return tables() ? slaveCopy<uint16_t>(addr, nb, tables()->tab_input_registers, src, nullptr) : -1;
}

int jcmModbusSlaveReadBits(uint8_t, int addr, int nb, uint8_t *dest)
{
    return tables() ? slaveCopy<uint8_t>(addr, nb, tables()->tab_bits, nullptr, dest) : -1;
}

int jcmModbusSlaveReadInputBits(uint8_t, int addr, int nb, uint8_t *dest)
{
    return tables() ? slaveCopy<uint8_t>(addr, nb, tables()->tab_input_bits, nullptr, dest) : -1;
}

int jcmModbusSlaveReadRegisters(uint8_t, int addr, int nb, uint16_t *dest)
{
    return tables() ? slaveCopy<uint16_t>(addr, nb, tables()->tab_registers, nullptr, dest) : -1;
}

int jcmModbusSlaveReadInputRegisters(uint8_t, int addr, int nb, uint16_t *dest)
{
    return tables() ? slaveCopy<uint16_t>(addr, nb, tables()->tab_input_registers, nullptr, dest) : -1;
}

int jcmModbusTCPIPCheck(const char *ip, modbus_t *)
{
    for (int i = 0; i < 255; ++i)
        if (strcmp(ip, s_modbus_ip[i].ip) == 0) return 1;
    return 0;
}
