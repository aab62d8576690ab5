// Look-ahead replay of recorded point lists: the per-cycle step of the
// polyline mode over a whole trajectory (transition cycles included) and of
// the spline mode with its window-planning cycles, each cycle timed on its
// own (median, 99th percentile and worst cycle in microseconds), and the
// load of 50000 points per mode. The machine is shared and not real-time:
// each run is repeated and every cycle keeps its fastest time, so that the
// figures show the step's cost, not the preemptions that hit one run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "trajplan/trajectory/kxmclookahead.h"

namespace {

OriginalTraj g_in;

// A wavy recorded path: points step mm apart along x, swinging in y, with a
// slowly turning orientation.
void wavyPath(int points, double step)
{
    std::memset(&g_in, 0, sizeof(g_in));
    g_in.totalPoints = points;
    for (int i = 0; i < points; ++i) {
        const double x = i * step;
        float *r = g_in.OriPoints[i];
        r[0] = static_cast<float>(x);
        r[1] = static_cast<float>(30.0 * std::sin(x / 40.0));
        r[2] = 300.0f;
        r[3] = 180.0f;
        r[4] = static_cast<float>(10.0 * std::sin(x / 100.0));
        r[5] = static_cast<float>(std::fmod(x * 0.05, 360.0) - 180.0);
    }
}

int loadMode(int mode, double vmax, double amax, double jmax)
{
    g_in.mode = static_cast<int8_t>(mode);
    g_in.vmax = vmax;
    g_in.amax = amax;
    g_in.jmax = jmax;
    g_in.precision = 0.5;
    g_in.errorlim = 0.1f;
    return kxmcLoadLookAheadTraj(&g_in);
}

const int kRuns = 5;

// Per cycle the fastest of the runs.
void keepFastest(std::vector<double> *best, const std::vector<double> &run)
{
    if (best->empty()) {
        *best = run;
        return;
    }
    for (size_t i = 0; i < best->size() && i < run.size(); ++i) (*best)[i] = std::min((*best)[i], run[i]);
}

void report(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty()) return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["cycles"] = static_cast<double>(micros.size());
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

// Steps the loaded trajectory for at most maxCycles or until its end flag.
void stepAll(unsigned long maxCycles, std::vector<double> *micros)
{
    TRSF c;
    std::memset(&c, 0, sizeof(c));
    int flag = 0;
    for (unsigned long n = 0; n < maxCycles && !flag; ++n) {
        const auto from = std::chrono::steady_clock::now();
        kxmcLookAheadTrajInterp(n, &c, &flag);
        const auto to = std::chrono::steady_clock::now();
        micros->push_back(std::chrono::duration<double, std::micro>(to - from).count());
        benchmark::DoNotOptimize(c);
    }
}

void BM_LookAheadPolylineStep(benchmark::State &state)
{
    std::vector<double> micros;
    for (auto _ : state) {
        std::vector<double> run;
        state.PauseTiming();
        wavyPath(400, 2.0);
        if (loadMode(0, 200, 2000, 20000) != 0) state.SkipWithError("load refused");
        JMC_TIMES t;
        uint8_t type;
        kxmcGetLookAheadTime(&t, &type);
        state.ResumeTiming();
        stepAll(static_cast<unsigned long>(std::lround(t.tCrs * 1000)) + 1, &run);
        keepFastest(&micros, run);
    }
    report(state, micros);
    kxmcInitLookAhead();
}
BENCHMARK(BM_LookAheadPolylineStep)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// Spline mode; range(0) = amax: 2000 gives the example filter of about 700
// taps (vmax 1000, jerk 20000), 20.5 the longest filter the loader accepts.
void BM_LookAheadSplineStep(benchmark::State &state)
{
    const double amax = state.range(0) / 10.0;
    std::vector<double> micros;
    for (auto _ : state) {
        std::vector<double> run;
        state.PauseTiming();
        wavyPath(20000, 1.0);
        if (loadMode(2, 1000, amax, 20000) != 0) state.SkipWithError("load refused");
        state.ResumeTiming();
        stepAll(200000, &run);
        keepFastest(&micros, run);
    }
    state.counters["filter_cycles"] = kxlookaheadTraj.FTLength;
    report(state, micros);
    kxmcInitLookAhead();
}
BENCHMARK(BM_LookAheadSplineStep)->Arg(20000)->Arg(205)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

// One filtered speed by the direct tap sum and by the prefix sums, at the
// example filter.
void BM_LookAheadFilterTapSum(benchmark::State &state)
{
    wavyPath(2000, 1.0);
    loadMode(2, 1000, 2000, 20000);
    TRSF c;
    int flag = 0;
    for (unsigned long n = 0; n < 50; ++n) kxmcLookAheadTrajInterp(n, &c, &flag);
    const int i = kxlookaheadTraj.FTLength;
    float v = 0;
    for (auto _ : state) {
        if (state.range(0) == 0) {
            kxmcConv2(i, &v);
        } else {
            v = static_cast<float>(kxmcFilteredSpeed(i));
        }
        benchmark::DoNotOptimize(v);
    }
    kxmcInitLookAhead();
}
BENCHMARK(BM_LookAheadFilterTapSum)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Loading 50000 points per mode (the robot-program thread; no target).
void BM_LookAheadLoad(benchmark::State &state)
{
    const int mode = static_cast<int>(state.range(0));
    wavyPath(50000, 0.5);
    for (auto _ : state) {
        if (loadMode(mode, 200, 2000, 20000) != 0) state.SkipWithError("load refused");
    }
    state.counters["kept_rows"] = kxlookaheadTraj.TotalPoints;
    kxmcInitLookAhead();
}
BENCHMARK(BM_LookAheadLoad)->DenseRange(0, 2)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
