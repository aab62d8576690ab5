// The 1 ms timed thread's body with a recording running at a 1 ms period and
// the 1 ms state sampler switched on with twenty variables selected, timed call by call over the simulated
// arm (median, 99th percentile, worst, in microseconds, and the heap
// allocations made while timed); and the hand-over of a full recording from
// the 10 ms thread to the command interface.

#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench/bench_root.h"
#include "bench_alloc.h"
#include "bench_bus.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdtpd.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecrtsim.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "robotctl/taskmanager.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

void millisecond()
{
    busStep();
    haldata_cycle();
    jmctimeout();
}

void startArm()
{
    jecatSetWaitScale(0);
    ecrtSimReset();
    const uint16_t robotType = 102;
    for (int p = 1; p <= 6; ++p) ecrtSimSetObject(p, 0x2003, 0, &robotType, sizeof robotType);
    if (jecatActiveMaster() != 0) return;
    jecatCycleStart(&g_busWake, 0);
    for (int i = 0; i < 5003; ++i) busStep();
    jmcInitMotionStruct();
    jmcmcbinit(&mcb);
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_IDLE;
    memset(&tmb, 0, sizeof tmb);
    for (int i = 0; i < 100; ++i) millisecond();
}

// Twenty variables, the most a selection holds, spread over the status record.
void selectTwentyVariables()
{
    lua_State *L = luaL_newstate();
    lua_pushcfunction(L, SetCTLStateQueryParam);
    lua_pushinteger(L, 20);
    for (int i = 0; i < 20; ++i) lua_pushinteger(L, (i * 7) % CTL_1MS_WORDS);
    lua_pcall(L, 21, 1, 0);
    lua_close(L);
}

void report(benchmark::State &state, std::vector<double> &micros)
{
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

void BM_TimedTaskCycleRecording(benchmark::State &state)
{
    startArm();
    TPD_PARAM param;
    memset(&param, 0, sizeof param);
    snprintf(param.fname, sizeof param.fname, "bench");
    param.period_ms = 1;
    jciSetTPDParam(&param);
    jtmTPDRecordReset();
    jtmTPDParamUpdate();
    jtmTPDRecordRequest(1);
    selectTwentyVariables();
    jtmSetMsStateQueryFlag(1);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    long allocations = 0;
    for (auto _ : state) {
        state.PauseTiming();
        millisecond();
        state.ResumeTiming();
        g_allocations = 0;
        g_counting = true;
        const auto from = std::chrono::steady_clock::now();
        TimedTaskCycle();
        const auto to = std::chrono::steady_clock::now();
        g_counting = false;
        allocations += g_allocations;
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    jtmSetMsStateQueryFlag(0);
    jtmTPDRecordRequest(2);
    report(state, micros);
    state.counters["allocations"] = (double)allocations;
}

BENCHMARK(BM_TimedTaskCycleRecording)->Iterations(20000)->Unit(benchmark::kMicrosecond);

void BM_FullRecordingHandOver(benchmark::State &state)
{
    jciTPDExchangeInit();  // start-up zeroes the shared record once
    std::unique_ptr<TPD_RECORD_INFO> full(new TPD_RECORD_INFO());
    full->tpd.num = MAXPNUM;
    for (int i = 0; i < MAXPNUM; ++i) full->tpd.tpdpos[i].j1 = (float)i;
    std::vector<double> micros;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        jciSetTPDRecordInfo(full.get());
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    report(state, micros);
}

BENCHMARK(BM_FullRecordingHandOver)->Iterations(50)->Unit(benchmark::kMicrosecond);

}  // namespace
