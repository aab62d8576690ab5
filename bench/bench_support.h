#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

// Helpers shared by the benchmarks: the per-call percentiles reported as
// counters. (Every benchmark program already runs on a temporary root.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "basetools/systhread.h"

// Median, 99th percentile and maximum of per-call times in microseconds.
inline void BenchReportPercentiles(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["p9999_us"] = at(0.9999);
    state.counters["max_us"] = micros.back();
}

// Times each call of step(n) on its own, n running 0 .. cycles - 1 and
// round again (n = 0 starts a motion), with the calling thread marked as
// the motion thread so that log lines never wait; reports the percentiles.
template <typename Step>
void BenchTimeCycles(benchmark::State &state, unsigned long cycles, Step step)
{
    SysThreadMarkRealtime(1);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    unsigned long n = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(step(n));
        const auto to = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
        n = (n + 1) % cycles;
    }
    SysThreadMarkRealtime(0);
    BenchReportPercentiles(state, micros);
}

#endif
