// Cost of the B-spline functions of the 1 ms cycle (99th percentile of one
// cycle's calls) and of building a 50000-point joint spline in both modes.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

TRSF Pose(double x, double y, double z, double rx)
{
    // The position is set before the rotation, so this relies on rpyToTrsf leaving t.p as it is.
    TRSF t;
    zeroTrsf(&t);
    t.p = {x, y, z};
    rpyToTrsf(&t, 10, 5, rx);
    return t;
}

using Clock = std::chrono::steady_clock;

// Runs one cycle's work per iteration and reports its 99th percentile in us.
template <typename F>
void Percentile(benchmark::State &state, F cycle)
{
    // Each sample is taken before push_back runs, so a growing vector never shows up in the
    // percentile; the reserve of about a million entries also keeps reallocation out of the
    // library's own timing for that many iterations.
    std::vector<double> us;
    us.reserve(1 << 20);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        cycle();
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    std::sort(us.begin(), us.end());
    // Truncated rank in the sorted samples: 1000 samples give index 989, and a single sample gives
    // index 0.
    state.counters["p99_us"] = us[static_cast<size_t>(0.99 * (us.size() - 1))];
}

void BM_BsplinePosePerCycle(benchmark::State &state)
{
    Bsplinep rec;
    kxmcinitBtraj(&rec);
    const TRSF wp[4] = {Pose(400, 0, 300, 180), Pose(450, 40, 300, 175), Pose(500, 40, 320, 170),
                        Pose(560, 0, 330, 175)};
    for (int i = 0; i < 4; ++i) kxmcaddpointBtraj(&rec, wp[i], 200, 60, 1);
    double tm[4];
    dmat s;
    // Solved once, outside the timing. It fills tm and s, which every sampling call below reads,
    // so it must come after the four points are added.
    time_min_B_common_main0(rec, 4, tm, 8.0, 200, 1000, &s);
    // Cycle count taken from tm[1] in seconds, rounded up: 0.4203 gives 421, and the loop then
    // asks for cycles 1 to 421 in turn. tm[1] must be above zero, since count is the divisor of
    // the wrap.
    const unsigned long count = static_cast<unsigned long>(std::ceil(tm[1] * 1000));
    unsigned long num = 0;
    TRSF c;
    Percentile(state, [&] {
        kxmcComputetime_min_Btraj_Pos(rec, 4, tm, num + 1, &c, &s);
        num = (num + 1) % count;
    });
}
BENCHMARK(BM_BsplinePosePerCycle);

void BM_JointSplineSixJointsPerCycle(benchmark::State &state)
{
    // All six joints share one sine of amplitude 10; 2000 steps of 0.01 rad cover a little over
    // three periods.
    static NSPLINEPOS pts[2000];
    for (int i = 0; i < 2000; ++i) {
        pts[i] = NSPLINEPOS{};
        pts[i].a1 = static_cast<float>(i);
        pts[i].j1 = pts[i].j2 = pts[i].j3 = pts[i].j4 = pts[i].j5 = pts[i].j6 =
            static_cast<float>(10 * std::sin(0.01 * i));
    }
    NEW_SPLINE_PARAM nsp[6];
    for (NEW_SPLINE_PARAM &n : nsp) n = NEW_SPLINE_PARAM{100, 500, 0, 0};
    // Shared by the first set-up and the restart below, so each pass begins from the same points.
    auto build = [&] {
        kxmcinitNewBsplineParam();
        kxmcComNewBsplineParam(0, 2000, 6, nsp, pts);
    };
    build();
    double j[6];
    Percentile(state, [&] {
        // The first joint doubles as the end test: a nonzero return rebuilds the spline so that
        // sampling can go on for as many iterations as the library asks. The other five joints are
        // read after that check, from the spline then in place.
        if (kxmcNewBsplinemotionacc(&nsp[0], 0, &j[0]) != 0) {
            state.PauseTiming();
            build();
            state.ResumeTiming();
        }
        for (int d = 1; d < 6; ++d) kxmcNewBsplinemotionacc(&nsp[d], 0, &j[d]);
    });
}
BENCHMARK(BM_JointSplineSixJointsPerCycle);

void BM_FittingSixReadsPerCycle(benchmark::State &state)
{
    Bsplinep rec[6];
    for (int d = 0; d < 6; ++d) {
        kxmcinitBtraj(&rec[d]);
        // Each record gets four values 0.5 apart, offset by its index: record 2 holds 2, 2.5, 3
        // and 3.5.
        for (int i = 0; i < 4; ++i) kxmcaddpointBfitting(&rec[d], d + i * 0.5, 1);
    }
    double times[4] = {0, 0.05, 0.1, 0.15};
    dmat s{};
    unsigned long num = 0;
    double v;
    Percentile(state, [&] {
        for (int d = 0; d < 6; ++d) kxmccomBfitting(rec[d], 4, times, num, &v, &s);
        // At 1 ms a cycle, 50 cycles span 0.05 s, one spacing of times. The six reads of a cycle
        // share the same num.
        num = (num + 1) % 50;
    });
}
BENCHMARK(BM_FittingSixReadsPerCycle);

// A 50000-point set as the motion thread rebuilds it on a speed change.
void BM_JointSplineBuild50000(benchmark::State &state)
{
    static std::vector<NSPLINEPOS> pts(50000);
    for (int i = 0; i < 50000; ++i) {
        pts[i] = NSPLINEPOS{};
        // The spacing alternates between 0.15 and 0.05 (0, 0.15, 0.2, 0.35, ...), so a1 keeps
        // rising but is not uniform, unlike the unit steps of the 2000-point set.
        pts[i].a1 = static_cast<float>(0.1 * i + 0.05 * (i % 2));
        pts[i].j1 = pts[i].j2 = pts[i].j3 = pts[i].j4 = pts[i].j5 = pts[i].j6 =
            static_cast<float>(10 * std::sin(0.002 * i));
    }
    NEW_SPLINE_PARAM nsp[6];
    for (NEW_SPLINE_PARAM &n : nsp) n = NEW_SPLINE_PARAM{100, 500, 0, 0};
    const int mode = static_cast<int>(state.range(0));
    for (auto _ : state) {
        // The reset is part of the timed work, and each build starts from it rather than from the
        // previous iteration's result.
        kxmcinitNewBsplineParam();
        benchmark::DoNotOptimize(kxmcComNewBsplineParam(mode, 50000, 6, nsp, pts.data()));
    }
}
BENCHMARK(BM_JointSplineBuild50000)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
