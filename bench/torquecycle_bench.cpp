// One joint-torque cycle per call, the arm moving: the gravity model of code
// 102 on the floor with friction compensation on; the identified teach model
// of code 102 (two regressor calls a cycle); the dynamics mode of
// three families (float, offset-joint and built-in-data models) while a
// motion runs with detection method 2 (for the float model, the filtered
// measurements and six dual-encoder detector calls), or in hand guiding
// with the drag lock on. Each call is timed on its own; the counters give
// the median, the 99th percentile and the worst call in microseconds.

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void Prepare(int code, int planner)
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    mcb.robotType = code;
    mcb.speedScaleAuto = 1;
    mpb.sysJntsNo = 6;
    mpb.state = planner;
    mpb.moterRatedTorque_60 = 0.637f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.loadWeight = 2.0;
    mpb.loadCoord = VECT{10, 0, 60};
    for (int j = 0; j < 6; ++j) {
        mpb.defaultJointVel.v[j] = 180;
        mpb.friction_Free[j] = 0.5f;
        mpb.collisionLevel[j] = 5;
        mcb.dragLockP[j] = 10;
        mcb.dragLockD[j] = 1;
    }
}

void TimeCycles(benchmark::State &state)
{
    JNTS q = {};
    const double start[6] = {0, -60, 75, -30, 45, 20};
    for (int j = 0; j < 6; ++j) q.v[j] = start[j];
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int n = 0;
    for (auto _ : state) {
        // A joint move of 30 deg/s on every joint, with a small oscillation
        // between the two encoders of each joint.
        for (int j = 0; j < 6; ++j) {
            q.v[j] += 0.03;
            mpb.j6.v[j] = q.v[j];
            mpb.jCvel.v[j] = 0.03;
            mpb.jCaccRaw.v[j] = mpb.jCacc.v[j] = (n % 200) < 100 ? 1e-5 : 0;
            how.HSEnc[j] = (int32_t)(how.enc[j] + (n % 40 < 20 ? 20 : -20));
        }
        ++n;
        const auto from = std::chrono::steady_clock::now();
        gravityTorqueControl(&q);
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
}

void BM_TorqueCycleGravityFrictionMoving(benchmark::State &state)
{
    Prepare(102, TGEN_SERVICE);
    mcb.fricCompensationFlag = 1;
    TimeCycles(state);
}

void BM_TorqueCycleTeachModelMoving(benchmark::State &state)
{
    Prepare(102, TGEN_SERVICE);
    mcb.newTeachEnable = 1;
    TimeCycles(state);
}

void BM_TorqueCycleDynamicsMoving(benchmark::State &state)
{
    Prepare((int)state.range(0), TGEN_SERVICE);
    mcb.newTeachEnable = 2;
    mpb.collisionMode = 2;
    TimeCycles(state);
}

void BM_TorqueCycleDynamicsDragLock(benchmark::State &state)
{
    Prepare((int)state.range(0), TGEN_DRAG);
    mcb.newTeachEnable = 2;
    mpb.collisionMode = 2;
    mcb.dragLockEnable = 1;
    TimeCycles(state);
}

BENCHMARK(BM_TorqueCycleGravityFrictionMoving)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TorqueCycleTeachModelMoving)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TorqueCycleDynamicsMoving)->Arg(102)->Arg(801)->Arg(902)->Iterations(100000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TorqueCycleDynamicsDragLock)->Arg(102)->Arg(801)->Arg(902)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
