// One joint-torque cycle per call: gravity model of code 102 on the floor,
// friction compensation on, the arm moving. Each call is timed on its own;
// the counters give the median, the 99th percentile and the worst call in
// microseconds.

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "forcectl/torque/kxmctorquecontrol.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void BM_TorqueCycleGravityFrictionMoving(benchmark::State &state)
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    mcb.robotType = 102;
    mcb.fricCompensationFlag = 1;
    mcb.speedScaleAuto = 1;
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_SERVICE;
    mpb.moterRatedTorque_60 = 0.637f;
    mpb.moterRatedTorque_80 = 2.39f;
    mpb.loadWeight = 2.0;
    mpb.loadCoord = VECT{10, 0, 60};
    for (int j = 0; j < 6; ++j) {
        mpb.defaultJointVel.v[j] = 180;
        mpb.friction_Free[j] = 0.5f;
    }
    JNTS q = {{0, -60, 75, -30, 45, 20}};
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int n = 0;
    for (auto _ : state) {
        // A joint move of 30 deg/s on every joint.
        for (int j = 0; j < 6; ++j) {
            q.v[j] += 0.03;
            mpb.jCvel.v[j] = 0.03;
            mpb.jCaccRaw.v[j] = (n % 200) < 100 ? 1e-5 : 0;
        }
        ++n;
        const auto from = std::chrono::steady_clock::now();
        gravityTorqueControl(&q);
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
}

BENCHMARK(BM_TorqueCycleGravityFrictionMoving)->Iterations(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
