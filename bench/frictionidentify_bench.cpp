// Online friction identification: one sampler step per call while joint 2
// runs the speed ladders of both tables (each call timed on its own; the
// counters give the median, the 99th percentile and the worst call in
// microseconds), and one result request, whose two fits run in the caller's
// thread.

#include <benchmark/benchmark.h>
#include <math.h>
#include <string.h>

#include <chrono>
#include <vector>

#include "bench_support.h"
#include "forcectl/forcesensor/kxmcfitcurve.h"
#include "forcectl/torque/kxmcfrictionidentify.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "torquecomp_types.h"

namespace {

void Prepare()
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    memset(&singleJointIdentify, 0, sizeof singleJointIdentify);
    mcb.robotType = 102;
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_SERVICE;
    for (int j = 0; j < 6; ++j) mpb.defaultJointVel.v[j] = 180;
}

const int slowCycles = 2 * 19 * 12, fastCycles = 2 * 30 * 4;

// The speed of call n: 12 cycles on each step of the slow ladder, 4 on each
// of the fast one, both directions, then again.
double LadderSpeed(int n)
{
    n %= slowCycles + fastCycles;
    if (n < slowCycles) {
        const int step = n / 12 % 19 + 1;
        return (n < slowCycles / 2 ? 0.9 : -0.9) * step;
    }
    n -= slowCycles;
    const int step = n / 4 % 30;
    return (n < fastCycles / 2 ? 1 : -1) * (18 + 3.6 * step);
}

void BM_FrictionSampler(benchmark::State &state)
{
    Prepare();
    kxmcSingleJointFrictionOnlineOnOff(2, 1);
    JNTS model;
    memset(&model, 0, sizeof model);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    int n = 0;
    uint16_t status;
    float real[10], meo[10], err[10];
    for (auto _ : state) {
        // A request while on starts the next run at the first rows.
        if (n % (slowCycles + fastCycles) == 0) kxmcGetJointFrictionStatus(&status, real, meo, err);
        mpb.jCvel.v[1] = LadderSpeed(n) / 1000;
        how.currentFeedback[1] = (int16_t)(100 + n % 7);
        model.v[1] = 20 + 0.001 * n;
        ++n;
        const auto from = std::chrono::steady_clock::now();
        kxmcSingleJointFrictionSaveData(&model);
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
}

// Tables of a friction curve with a little noise, as a run leaves them.
void FillTables()
{
    const double slow[5] = {0.1, 0.3, 0.05, 200, 0.3}, fast[5] = {0.4, 0.8, 2.0, 15, 0.1};
    SINGLEJOINTIDENTIFY &s = singleJointIdentify;
    for (int k = 0; k < 20; ++k) {
        s.slowJointVel[k] = k == 0 ? 0.9 : 0.9 * k;
        s.slowJointVel[20 + k] = -s.slowJointVel[k];
    }
    for (int k = 0; k < 30; ++k) {
        s.highJointVel[k] = 18 + 3.6 * k;
        s.highJointVel[30 + k] = -s.highJointVel[k];
    }
    double w[60];
    for (int i = 0; i < 40; ++i) w[i] = s.slowJointVel[i] * 0.017453292519943;
    fitCurve_anonFcn1(40, slow, w, s.slowJointTorque);
    for (int i = 0; i < 60; ++i) w[i] = s.highJointVel[i] * 0.017453292519943;
    fitCurve_anonFcn1(60, fast, w, s.highJointTorque);
    for (int i = 0; i < 40; ++i) s.slowJointTorque[i] += 0.0005 * sin(i);
    for (int i = 0; i < 60; ++i) s.highJointTorque[i] += 0.0005 * cos(i);
}

void BM_FrictionResultBothFits(benchmark::State &state)
{
    Prepare();
    kxmcSingleJointFrictionOnlineOnOff(2, 0);
    FillTables();
    std::vector<double> micros;
    uint16_t status;
    float real[10], meo[10], err[10];
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        kxmcGetJointFrictionStatus(&status, real, meo, err);
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
}

BENCHMARK(BM_FrictionSampler)->Iterations(200000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrictionResultBothFits)->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
