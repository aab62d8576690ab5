#ifndef BENCH_BENCH_SUPPORT_H
#define BENCH_BENCH_SUPPORT_H

// Helpers shared by the benchmarks: a scratch root for the files the measured
// code writes, and the per-call percentiles reported as counters.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "basetools/sysroot.h"

// Points the system root at a scratch folder (removed at exit) whose log
// folder exists, so that figures include writing log lines, not failing to.
inline void BenchUseScratchRoot()
{
    static const bool set = [] {
        char tmpl[] = "/tmp/robotbench.XXXXXX";
        const char *dir = mkdtemp(tmpl);
        if (dir == nullptr) return false;
        SysRootSet(dir);
        static const std::string root = dir;
        std::error_code ec;
        std::filesystem::create_directories(SysPath("/usr/local/etc/controller/rblog"), ec);
        atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(root, ignored);
        });
        return true;
    }();
    (void)set;
}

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
