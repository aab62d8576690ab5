// Time of building one controller state record and copying its frame into
// the state segment, and of one real-time packet, with every peripheral
// getter on its working path (the CNC link as after a first connection). Each write is timed on its
// own; the counters give the median, the 99th percentile and the worst write
// in microseconds, and the heap allocations made while writing (expected 0).

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include "bench_alloc.h"
#include "bench_support.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/jdevCNCDrv.h"
#include "exthal/kxexhalThread.h"
#include "exthal/shm_app.h"

namespace {

std::vector<char> g_segment(TASK_SHM_SIZE);

void prepare()
{
    static bool done = false;
    if (done) return;
    done = true;
    InitMutex();
    stateFbkShmPtr = g_segment.data();
    UpdateCurLuaFileName("/usr/local/etc/controller/lua/bench.lua");
    // The CNC state is copied only once a control frame was packed.
    focasFramePack();
}

void reportPercentiles(benchmark::State &state, std::vector<double> &micros, long allocations)
{
    BenchReportPercentiles(state, micros);
    state.counters["allocs"] = (double)allocations;
}

template <typename Write>
void timeWrites(benchmark::State &state, Write write)
{
    prepare();
    write();  // first call: thread-local buffers and lazy module set-up
    std::vector<double> micros;
    micros.reserve(1 << 20);
    g_allocations = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        g_counting = true;
        write();
        g_counting = false;
        const auto to = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    reportPercentiles(state, micros, g_allocations.load());
}

void BM_CtrlStateFrame(benchmark::State &state)
{
    timeWrites(state, [] { SendCtrlFbkState(); });
}
BENCHMARK(BM_CtrlStateFrame);

void BM_RealtimePacket(benchmark::State &state)
{
    timeWrites(state, [] { SendRobotRealtimeState(); });
}
BENCHMARK(BM_RealtimePacket);

}  // namespace
