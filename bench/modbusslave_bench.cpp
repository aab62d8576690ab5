// Request rate of the controller's Modbus TCP server (a read of input
// registers 310-411 and a coil write per round, one libmodbus client on
// loopback, the state thread refreshing the image meanwhile) beside a
// minimal libmodbus server with the same tables: listen, accept, receive
// and reply, its thread started as the controller's; the client on a CPU
// of its own. Compare the requests/s counters of the two.

#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>

#include "cmdiface/clientlink/jcmmodbusdb.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"

namespace {

const int kControllerPort = 15620;
const int kMinimalPort = 15621;

// The client runs on one CPU, the same for both servers and not theirs
// (the fourth the program may use, or its last): left to the scheduler it
// ran nearer to the servers' CPU in some rounds than in others, and both
// rates moved by a fifth with it.
void pinClient()
{
    static const int cpu = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2) return -1;
        int seen = 0, last = -1;
        for (int i = 0; i < CPU_SETSIZE; ++i) {
            if (!CPU_ISSET(i, &set)) continue;
            last = i;
            if (seen++ == 3) return i;
        }
        return last;
    }();
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    pthread_setaffinity_np(pthread_self(), sizeof one, &one);
}

void clientRounds(benchmark::State &state, int port)
{
    pinClient();
    modbus_t *c = modbus_new_tcp("127.0.0.1", port);
    int tries = 0;
    while (modbus_connect(c) != 0 && ++tries < 300) usleep(10000);
    uint16_t regs[102];
    for (auto _ : state) {
        if (modbus_read_input_registers(c, 310, 102, regs) != 102 || modbus_write_bit(c, 100, 1) != 1) {
            state.SkipWithError("exchange failed");
            break;
        }
    }
    state.counters["requests/s"] = benchmark::Counter((double)state.iterations() * 2, benchmark::Counter::kIsRate);
    modbus_close(c);
    modbus_free(c);
}

void BM_ControllerSlave(benchmark::State &state)
{
    static bool started = [] {
        setenv("ROBOT_BIND_LOOPBACK", "1", 1);
        jcmModbusTCPParamInit();
        modbusSlave.port = kControllerPort;
        jcmModbusSlaveSaveParam();
        return jcmModbusTCPInit() == 0;
    }();
    if (!started) {
        state.SkipWithError("server did not start");
        return;
    }
    clientRounds(state, kControllerPort);
}
BENCHMARK(BM_ControllerSlave)->UseRealTime()->MinTime(2.0);

// The same tables served the plainest way libmodbus allows.
std::atomic<bool> minimalReady{false};

void *MinimalServerThread(void *)
{
    modbus_t *ctx = modbus_new_tcp("127.0.0.1", kMinimalPort);
    modbus_mapping_t *map = modbus_mapping_new(MODBUS_SLAVE_COILS, MODBUS_SLAVE_DISCRETE_INPUTS,
                                               MODBUS_SLAVE_HOLDING_REGISTERS, MODBUS_SLAVE_INPUT_REGISTERS);
    int s = modbus_tcp_listen(ctx, 1);
    minimalReady = true;
    uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
    for (;;) {
        if (modbus_tcp_accept(ctx, &s) < 0) break;
        int rc;
        while ((rc = modbus_receive(ctx, query)) > 0) modbus_reply(ctx, query, rc, map);
        modbus_close(ctx);
    }
    return nullptr;
}

void BM_MinimalServer(benchmark::State &state)
{
    // On the CPU the controller's receive thread is started on, so that both
    // servers meet the same placement: unpinned, the reference ran where the
    // scheduler chose and the ratio moved with that choice.
    static bool started = [] {
        pthread_t t;
        if (jcmModbusStartThread(&t, MinimalServerThread) != 0) return false;
        pthread_detach(t);
        return true;
    }();
    if (!started) {
        state.SkipWithError("server did not start");
        return;
    }
    while (!minimalReady) usleep(1000);
    clientRounds(state, kMinimalPort);
}
BENCHMARK(BM_MinimalServer)->UseRealTime()->MinTime(2.0);

}  // namespace
