// Cost per call of the kinematics front that runs in the 1 ms motion cycle:
// the measured TCP pose, the nearest-configuration search and the per-cycle
// set-point solve.

#include <benchmark/benchmark.h>

#include <cstring>

#include "bench_arm.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double *const kJoints = kBenchJoints;

void startBlocks() { BenchArmAtRest(); }

void BM_TcpPoseOfJoints(benchmark::State &state) {
    startBlocks();
    ROBCARTPOS pos;
    for (auto _ : state) {
        jointTrsfToToolCartTCF_RT(0, kJoints, &pos);
        benchmark::DoNotOptimize(pos);
    }
}
BENCHMARK(BM_TcpPoseOfJoints);

void BM_NearestConfigurationSearch(benchmark::State &state) {
    startBlocks();
    TRSF flange;
    unsigned long config;
    newFwdKinematics(&flange, &config, kJoints);
    double j[6];
    for (auto _ : state) {
        newInvKinematics(1, kJoints, j, flange, &config);
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_NearestConfigurationSearch);

void BM_SetPointToJoints(benchmark::State &state) {
    startBlocks();
    TRSF flange, tcp;
    unsigned long config;
    newFwdKinematics(&flange, &config, kJoints);
    multTrsf(&tcp, &flange, &mpb.TOOL);
    double j[6];
    for (auto _ : state) {
        jmcCurTrsfToJc(0, tcp, j);
        benchmark::DoNotOptimize(j);
    }
}
BENCHMARK(BM_SetPointToJoints);

}  // namespace
