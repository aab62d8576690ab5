// The PLC library log as the handlers use it inside the PLC cycle: one line
// with a logging record and a 100-character message, and the command lines
// of an error code (error line and state line). The queue is drained outside
// the timing whenever it fills, so every line is queued into a queue with
// room, as under the bridge's millisecond drain.

#include <benchmark/benchmark.h>
#include <string.h>

#include <string>

#include "plcsrv/datasheet/library_log.h"

namespace {

void drainWhenFull(benchmark::State &state)
{
    if (RL_charLogData.m_iQueueLen >= GENQUE_CAPACITY - 4) {
        state.PauseTiming();
        RL_charLogData.clear_queue();
        state.ResumeTiming();
    }
}

void BM_LogLineWithRecord(benchmark::State &state)
{
    static LRob_typeLogging logging;
    memset(static_cast<void *>(&logging), 0, sizeof logging);
    const std::string message(100, 'm');
    for (auto _ : state) {
        RL_Log(message, "APPLOG", 5, &logging);
        drainWhenFull(state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogLineWithRecord);

void BM_LogCmdWithErrorCode(benchmark::State &state)
{
    static LRob_typeLogging logging;
    memset(static_cast<void *>(&logging), 0, sizeof logging);
    for (auto _ : state) {
        RL_LogCmd("RL_Server_V1_EnableRobot", 3, 1000, 4, 15, 0x8C03, 0, 0, &logging);
        drainWhenFull(state);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LogCmdWithErrorCode);

}  // namespace
