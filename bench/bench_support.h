#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

// Helpers shared by the benchmarks: the per-call percentiles reported as
// counters. (Every benchmark program already runs on a temporary root.)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

// Median, 99th percentile and maximum of per-call times in microseconds.
inline void BenchReportPercentiles(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

#endif
