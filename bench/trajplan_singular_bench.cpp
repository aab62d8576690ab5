// Singularity protection: one look-ahead cycle of the recording (five
// samples of a path that sweeps joint 5 through zero) and one cycle of each
// protection mode across the recorded area, each timed on its own (median,
// 99th percentile and worst in microseconds). The machine is shared and not
// real-time: each run is repeated and every cycle keeps its fastest time.
// The slowest cycles are the few that log (each change of code, the end
// analysis, and the modes' first and last cycles): about 6 us a line here.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench_support.h"
#include "trajplan/kinematicmodel/kxmckinematicblock.h"
#include "trajplan/trajectory/kxmcsingular.h"

namespace {

const int kRuns = 5;
const unsigned long kLast = 4999;  // a 5 s move
double g_noCmp[6] = {0, 0, 0, 0, 0, 0};

void sweepJoints(unsigned long n, double *q)
{
    const double s = (double)n / kLast;
    const double q0[6] = {10 + 20 * s, -80 + 10 * s, 100 - 10 * s, -100 + 15 * s, 20 - 40 * s, 10 + 30 * s};
    std::copy(q0, q0 + 6, q);
}

std::vector<TRSF> sweepPoses()
{
    std::vector<TRSF> poses(kLast + 1);
    for (unsigned long n = 0; n <= kLast; ++n) {
        double q[6];
        sweepJoints(n, q);
        unsigned long config;
        kxmcRobotfwdkine(1, q, g_noCmp, &poses[n], &config);
    }
    return poses;
}

double microsSince(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
}

void keepFastest(std::vector<double> *best, const std::vector<double> &run)
{
    if (best->empty()) {
        *best = run;
        return;
    }
    for (size_t i = 0; i < best->size() && i < run.size(); ++i) (*best)[i] = std::min((*best)[i], run[i]);
}

// Records the whole sweep five samples per timed cycle.
void recordTimed(const std::vector<TRSF> &poses, uint8_t mode, std::vector<double> *micros)
{
    double q[6];
    sweepJoints(0, q);
    kxmcSingularRecordInit(q);
    for (unsigned long n = 0; n <= kLast; n += 5) {
        const auto from = std::chrono::steady_clock::now();
        for (unsigned long k = n; k < n + 5 && k <= kLast; ++k)
            benchmark::DoNotOptimize(kxmcSingularRecord(1, g_noCmp, poses[k], 10, 10, 10, k, kLast, mode));
        micros->push_back(microsSince(from));
    }
}

void BM_SingularRecordCycle(benchmark::State &state)
{
    const std::vector<TRSF> poses = sweepPoses();
    std::vector<double> micros;
    for (auto _ : state) {
        std::vector<double> run;
        recordTimed(poses, static_cast<uint8_t>(state.range(0)), &run);
        keepFastest(&micros, run);
    }
    if (shiftParam.shiftAreaCount != 1) state.SkipWithError("no area recorded");
    BenchReportPercentiles(state, micros);
}
BENCHMARK(BM_SingularRecordCycle)->Arg(0)->Arg(1)->Arg(2)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// One mode over the whole move, each cycle timed.
void BM_SingularModeCycle(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    const std::vector<TRSF> poses = sweepPoses();
    std::vector<double> micros;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<double> scratch, run;
        recordTimed(poses, static_cast<uint8_t>(mode), &scratch);
        state.ResumeTiming();
        unsigned long counter = 0;
        for (int cycle = 0; counter <= kLast && cycle < 100000; ++cycle) {
            double live[6], out[6];
            sweepJoints(counter, live);
            TRSF cPoint;
            const auto from = std::chrono::steady_clock::now();
            if (mode == 0) kxmcSmoothShiftInterplation(counter, live, out);
            if (mode == 1) kxmcDescQuatSingularAvoid(counter, poses[counter], 10, 10, 10, &cPoint);
            if (mode == 2) kxmcThroughInterplation(&counter, live, out);
            run.push_back(microsSince(from));
            benchmark::DoNotOptimize(out);
            benchmark::DoNotOptimize(cPoint);
            ++counter;
        }
        keepFastest(&micros, run);
    }
    BenchReportPercentiles(state, micros);
}
BENCHMARK(BM_SingularModeCycle)->Arg(0)->Arg(1)->Arg(2)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace
