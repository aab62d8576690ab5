// Stand-alone Modbus TCP client connections. Each has a mutex held for its
// create, close and exchanges, so that two threads never overlap on one
// libmodbus context.

#include <errno.h>
#include <pthread.h>

#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbustcp.h"

// Keeps four numbered client connections and turns plain read and write calls into libmodbus
// requests. Create opens a slot, the reads and writes all pass through exchange as a small lambda,
// and Close gives the slot back. A slot is in one of three states: flag 0 without a context is
// free, flag 1 with a context is open, and flag 1 without a context is a connection that was lost
// and has to be closed before Create takes the slot again.
static MDBSTCP_MASTER modbusTCPMaster[MDBSMASTERNUM];
static pthread_mutex_t s_connLock[MDBSMASTERNUM] = {PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER,
                                                    PTHREAD_MUTEX_INITIALIZER, PTHREAD_MUTEX_INITIALIZER};

int jcmModbusTCPMasterCreate(const char *ip, uint16_t port, uint8_t slaveId, uint8_t index)
{
    if (index >= MDBSMASTERNUM) return -3;
    pthread_mutex_lock(&s_connLock[index]);
    MDBSTCP_MASTER *c = &modbusTCPMaster[index];
    int rc = 0;
    if (c->enableFlag) {
        // A slot whose connection was lost still has its flag set, so it too answers -4 until
        // jcmModbusTCPMasterClose clears the flag.
        rc = -4;
    } else if ((c->ctx = modbus_new_tcp(ip, port)) == nullptr) {
        rc = -1;
    } else {
        modbus_set_slave(c->ctx, slaveId);
        // 1 s plus 500000 us makes 1.5 s to wait for an answer. It is set before modbus_connect so
        // that it already holds for the first request.
        modbus_set_response_timeout(c->ctx, 1, 500000);
        if (modbus_connect(c->ctx) != 0) {
            Write_Log(LOG_WARN, "modbus master connection failed: %s", modbus_strerror(errno));
            modbus_free(c->ctx);
            c->ctx = nullptr;
            rc = -2;
        } else {
            c->enableFlag = 1;
        }
    }
    pthread_mutex_unlock(&s_connLock[index]);
    return rc;
}

int jcmModbusTCPMasterClose(int id)
{
    if (id < 0 || id >= MDBSMASTERNUM) return 0;
    pthread_mutex_lock(&s_connLock[id]);
    MDBSTCP_MASTER *c = &modbusTCPMaster[id];
    // The context can already be gone after a failed reconnect, so the flag is cleared outside
    // this test; otherwise such a slot could not be created again.
    if (c->ctx != nullptr) {
        Write_Log(LOG_DEBUG, "modbus master close");
        modbus_close(c->ctx);
        modbus_free(c->ctx);
        c->ctx = nullptr;
    }
    c->enableFlag = 0;
    pthread_mutex_unlock(&s_connLock[id]);
    return 0;
}

// Runs call(ctx); a failure reconnects once and repeats it, a failed
// reconnect frees the context so later calls answer -1 until the
// connection is closed and created again.
template <typename Call>
static int exchange(int index, const char *failLog, Call call)
{
    // The index is checked before locking, because it also selects the mutex.
    if (index < 0 || index >= MDBSMASTERNUM) return -3;
    pthread_mutex_lock(&s_connLock[index]);
    MDBSTCP_MASTER *c = &modbusTCPMaster[index];
    int rc = -1;
    if (c->enableFlag && c->ctx != nullptr) {
        rc = call(c->ctx);
        if (rc == -1) {
            // errno is read here, before modbus_close and modbus_connect can overwrite it. failLog
            // serves as the format and needs exactly one %s.
            if (failLog != nullptr) Write_Log(LOG_DEBUG, failLog, modbus_strerror(errno));
            // The old socket is closed first, since modbus_connect opens a new one in the same
            // context. An exception answer from the server also arrives as -1, so it takes this
            // path too.
            modbus_close(c->ctx);
            if (modbus_connect(c->ctx) == 0) {
                rc = call(c->ctx);
            } else {
                Write_Log(LOG_WARN, "modbus master reconnection failed: %s", modbus_strerror(errno));
                modbus_free(c->ctx);
                c->ctx = nullptr;
            }
        }
    }
    pthread_mutex_unlock(&s_connLock[index]);
    return rc;
}

int jcmModbusTCPMasterWriteBit(int index, uint16_t addr, uint8_t status)
{
    return exchange(index, "modbus_write_bit:%s", [&](modbus_t *ctx) { return modbus_write_bit(ctx, addr, status); });
}

int jcmModbusTCPMasterWriteBits(int index, uint16_t addr, int nb, const uint8_t *bits)
{
    return exchange(index, "modbus_write_bits:%s", [&](modbus_t *ctx) { return modbus_write_bits(ctx, addr, nb, bits); });
}

int jcmModbusTCPMasterWriteRegister(int index, uint16_t addr, uint16_t value)
{
    return exchange(index, "modbus_write_register:%s",
                    [&](modbus_t *ctx) { return modbus_write_register(ctx, addr, value); });
}

int jcmModbusTCPMasterWriteRegisters(int index, uint16_t addr, int nb, const uint16_t *values)
{
    return exchange(index, nullptr, [&](modbus_t *ctx) { return modbus_write_registers(ctx, addr, nb, values); });
}

int jcmModbusTCPMasterReadBits(int index, uint16_t addr, int nb, uint8_t *out)
{
    return exchange(index, nullptr, [&](modbus_t *ctx) { return modbus_read_bits(ctx, addr, nb, out); });
}

int jcmModbusTCPMasterReadInputBits(int index, uint16_t addr, int nb, uint8_t *out)
{
    return exchange(index, nullptr, [&](modbus_t *ctx) { return modbus_read_input_bits(ctx, addr, nb, out); });
}

int jcmModbusTCPMasterReadRegisters(int index, uint16_t addr, int nb, uint16_t *out)
{
    return exchange(index, nullptr, [&](modbus_t *ctx) { return modbus_read_registers(ctx, addr, nb, out); });
}

int jcmModbusTCPMasterReadInputRegisters(int index, uint16_t addr, int nb, uint16_t *out)
{
    return exchange(index, nullptr, [&](modbus_t *ctx) { return modbus_read_input_registers(ctx, addr, nb, out); });
}
