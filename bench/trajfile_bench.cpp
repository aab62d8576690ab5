// The trajectory point reader on a full file of 50000 points, read call by
// call from the trajectory folder of the temporary root (median, 99th
// percentile, worst, in microseconds, and the heap allocations made while
// timed: the point buffer is static, only the open file's stream allocates).

#include <benchmark/benchmark.h>
#include <stdio.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "bench_alloc.h"
#include "bench_support.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"

namespace {

void writeFullFile(const char *name)
{
    const std::string folder = std::string(BenchRootDir()) + "/usr/local/etc/controller/lua/traj/";
    std::filesystem::create_directories(folder);
    FILE *f = fopen((folder + name).c_str(), "w");
    if (f == nullptr) return;
    for (int i = 0; i < kTrajectoryMaxPoints; ++i)
        fprintf(f, "%.4f %.4f %.4f %.4f %.4f %.4f\n", 400 + i * 0.01, 100 - i * 0.002, 300 + i * 0.001, 179.5,
                0.25 * (i % 7), -90 + i * 0.0001);
    fclose(f);
}

void BM_TrajectoryPointReadFull(benchmark::State &state)
{
    writeFullFile("full.txt");
    std::vector<double> micros;
    long allocations = 0;
    for (auto _ : state) {
        g_allocations = 0;
        g_counting = true;
        const auto from = std::chrono::steady_clock::now();
        const int r = TrajectoryPointRead("full.txt");
        const auto to = std::chrono::steady_clock::now();
        g_counting = false;
        allocations += g_allocations;
        if (r != 0 || TrajectoryPointCount() != (uint32_t)kTrajectoryMaxPoints) {
            state.SkipWithError("the full file did not load");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    if (micros.empty()) return;
    state.counters["allocations_per_read"] = (double)allocations / (double)micros.size();
    BenchReportPercentiles(state, micros);
}

BENCHMARK(BM_TrajectoryPointReadFull)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace
