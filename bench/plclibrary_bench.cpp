// How long the bridge's record copies hold the library's data lock, which
// the PLC cycle waits for: the active command register (copied every 10 ms)
// and the system state. Uncontended, a copy call is the lock, one memcpy and
// the unlock, so its time is the time the lock is held; the figure to meet
// is below 2 % of a 1 ms PLC cycle (20 us).

#include <benchmark/benchmark.h>

#include "plcsrv_interface.h"

namespace {

void BM_CopyActiveCommandRegister(benchmark::State &state)
{
    static LRob_typeServerACR copy;
    for (auto _ : state) {
        pvl_get_acr_info(&copy);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_CopyActiveCommandRegister);

void BM_CopySystemState(benchmark::State &state)
{
    static LRob_typeSystemState copy;
    for (auto _ : state) {
        pvl_get_system_state(&copy);
        benchmark::DoNotOptimize(&copy);
    }
}
BENCHMARK(BM_CopySystemState);

}  // namespace
