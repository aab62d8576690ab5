// Cost per call of the inverse-dynamics models that run in the 1 ms motion
// cycle, on 20,000 varying poses, rates and accelerations: the float model,
// the offset-joint model with both forms of the adjoint inverses (closed
// form in the model, the general inverse for comparison), the model
// with built-in link data, the base-parameter regressor model, and recursive Newton-Euler of the test tree for
// scale.

#include <benchmark/benchmark.h>
#include <math.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "bench_support.h"
#include "forcectl/dynamics/jmcGCkx10dynamicblock.h"
#include "forcectl/dynamics/jmckxHBdynamicblock.h"
#include "forcectl/dynamics/jmckxdynamicblock.h"
#include "forcectl/dynamics/kxmcidentifydynamicblock.h"
#include "forcectl/dynamics/tests/rnea_oracle.h"

namespace {

const int kCalls = 20000;

struct Motion {
    double q[6], qd[6], qdd[6];
};

const std::vector<Motion> &Motions()
{
    static std::vector<Motion> motions;
    if (motions.empty()) {
        std::mt19937 rng(2000);
        std::uniform_real_distribution<double> u(-1.0, 1.0);
        motions.resize(kCalls);
        for (Motion &m : motions)
            for (int i = 0; i < 6; ++i) m.q[i] = 170 * u(rng), m.qd[i] = 120 * u(rng), m.qdd[i] = 300 * u(rng);
    }
    return motions;
}

// Offset-joint reference arm (lengths mm, link data kg, mm, kg*mm^2).
const double kSdh[6] = {150, 400, 100, 350, 100, 80};
const double kMass[6] = {2, 2, 2, 2, 2, 2};
const double kCentre[18] = {0, -20, 5, 200, 0, 100, 100, 0, 10, 0, -2, 15, 0, 2, 15, 1, 1, -20};
const double kInertia[36] = {1000, 0, 0, 1000, 0, 1000, 1000, 0, 0, 1000, 0, 1000, 1000, 0, 0, 1000, 0, 1000,
                             1000, 0, 0, 1000, 0, 1000, 1000, 0, 0, 1000, 0, 1000, 1000, 0, 0, 1000, 0, 1000};
const double kRotor[6] = {657160, 657160, 425520, 425520, 425520, 425520};
const double kLoad[10] = {1, 0, 0, 40};
const double kGravity[3] = {0, 0, -9.8};

// One run is one pass over the 20,000 motions; five runs, so that the
// median and the quietest pass of a shared machine both show.
void TwentyThousandCalls(benchmark::internal::Benchmark *b)
{
    b->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond);
    b->ComputeStatistics("min", [](const std::vector<double> &v) { return *std::min_element(v.begin(), v.end()); });
}

template <typename Call>
void TimePerCall(benchmark::State &state, Call call)
{
    const std::vector<Motion> &motions = Motions();
    std::vector<double> micros;
    micros.reserve(kCalls);
    for (auto _ : state) {
        micros.clear();
        for (const Motion &m : motions) {
            const auto from = std::chrono::steady_clock::now();
            call(m);
            const auto to = std::chrono::steady_clock::now();
            micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
        }
    }
    BenchReportPercentiles(state, micros);
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_FloatModel(benchmark::State &state)
{
    float sdh[6], m[6], c[18], I[36], Ij[6], load[10] = {1, 0, 0, 40}, g[3] = {0, 0, -9.8f};
    for (int i = 0; i < 6; ++i) sdh[i] = (float)kSdh[i], m[i] = (float)kMass[i], Ij[i] = (float)kRotor[i];
    for (int i = 0; i < 18; ++i) c[i] = (float)kCentre[i];
    for (int i = 0; i < 36; ++i) I[i] = (float)kInertia[i];
    TimePerCall(state, [&](const Motion &mo) {
        float q[6], qd[6], qdd[6], tau[6], G[6], M[36], C[36];
        for (int i = 0; i < 6; ++i) q[i] = (float)mo.q[i], qd[i] = (float)mo.qd[i], qdd[i] = (float)mo.qdd[i];
        jmckxdynamicblock(sdh, q, qd, qdd, load, m, c, I, Ij, g, tau, G, M, C);
        benchmark::DoNotOptimize(tau);
        benchmark::DoNotOptimize(M);
        benchmark::DoNotOptimize(C);
    });
}
BENCHMARK(BM_FloatModel)->Apply(TwentyThousandCalls);

void BM_OffsetJointModel(benchmark::State &state)
{
    TimePerCall(state, [&](const Motion &mo) {
        double tau[6];
        jmckxHBdynamicblock(kSdh, mo.q, mo.qd, mo.qdd, kLoad, kMass, kCentre, kInertia, kRotor, kGravity, tau);
        benchmark::DoNotOptimize(tau);
    });
}
BENCHMARK(BM_OffsetJointModel)->Apply(TwentyThousandCalls);

// The same model with the adjoint inverses from the general 6x6 inverse.
void BM_OffsetJointModelInverseAdjoint(benchmark::State &state)
{
    TimePerCall(state, [&](const Motion &mo) {
        SpatialArm arm;
        hbArmGeometry(kSdh, &arm);
        spatialLinkData(&arm, kMass, kCentre, kInertia, kRotor);
        spatialMergePayload(&arm, kLoad);
        double tau[6];
        spatialOperatorTorque(&arm, mo.q, mo.qd, mo.qdd, kGravity, kAdjointByInverse, tau);
        benchmark::DoNotOptimize(tau);
    });
}
BENCHMARK(BM_OffsetJointModelInverseAdjoint)->Apply(TwentyThousandCalls);

void BM_BuiltInLinkModel(benchmark::State &state)
{
    const double sdh[6] = {180, -700, -586, 211, 114, 106};
    const double rotor[6] = {17472660, 17472660, 1615598, 657160, 657160, 657160};
    TimePerCall(state, [&](const Motion &mo) {
        double tau[6];
        jmcGCkx10dynamicblock(sdh, mo.q, mo.qd, mo.qdd, kLoad, rotor, kGravity, tau);
        benchmark::DoNotOptimize(tau);
    });
}
BENCHMARK(BM_BuiltInLinkModel)->Apply(TwentyThousandCalls);

// The identified-parameter model of the 101..200 family (two calls a cycle
// while the gravity teach is on), mounting joints tilted.
void BM_BaseRegressorModel(benchmark::State &state)
{
    TimePerCall(state, [&](const Motion &mo) {
        double q[9] = {0, 0.2, 0.3}, dq[9] = {0}, ddq[9] = {0}, tau[6];
        double *rows[6];
        for (int i = 0; i < 6; ++i) {
            q[i + 3] = mo.q[i] * M_PI / 180, dq[i + 3] = mo.qd[i] * M_PI / 180, ddq[i + 3] = mo.qdd[i] * M_PI / 180;
            rows[i] = &tau[i];
        }
        computeKx5_selftautest(q, dq, ddq, dmat{0, 5, 0, 0, tau, rows});
        benchmark::DoNotOptimize(tau);
    });
}
BENCHMARK(BM_BaseRegressorModel)->Apply(TwentyThousandCalls);

void BM_RecursiveNewtonEuler(benchmark::State &state)
{
    OracleArm arm;
    OracleOffsetGeometry(kSdh, &arm);
    OracleLinks(kMass, kCentre, kInertia, kRotor, kLoad, &arm);
    TimePerCall(state, [&](const Motion &mo) {
        double q[6], qd[6], qdd[6], tau[6];
        for (int i = 0; i < 6; ++i) {
            q[i] = mo.q[i] * M_PI / 180, qd[i] = mo.qd[i] * M_PI / 180, qdd[i] = mo.qdd[i] * M_PI / 180;
        }
        OracleTorque(arm, q, qd, qdd, kGravity, tau);
        benchmark::DoNotOptimize(tau);
    });
}
BENCHMARK(BM_RecursiveNewtonEuler)->Apply(TwentyThousandCalls);

// Nothing but the two clock reads: the tail the machine itself adds to every
// per-call figure above.
void BM_ClockReadsOnly(benchmark::State &state)
{
    TimePerCall(state, [&](const Motion &mo) { benchmark::DoNotOptimize(mo.q[0]); });
}
BENCHMARK(BM_ClockReadsOnly)->Apply(TwentyThousandCalls);

}  // namespace
