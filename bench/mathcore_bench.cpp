// Speed of the arm kinematics of the math library.
#include "jubomath.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

constexpr int kPoses = 256;

// Parallel lists: index i holds one joint set, its flange pose and the configuration the forward
// call reported for it.
struct Poses {
    std::vector<std::vector<double>> joints;
    std::vector<TRSF> flanges;
    std::vector<unsigned long> configs;
};

// Built once, on the first call, and then shared. The benchmarks call it before their loops, which
// keeps the building out of the timing; the fixed seed repeats the same poses from run to run.
const Poses &poses()
{
    static Poses p = [] {
        Poses out;
        std::mt19937 rng(1);
        std::uniform_real_distribution<double> angle(-170.0, 170.0);
        for (int i = 0; i < kPoses; ++i) {
            std::vector<double> q(6);
            for (double &v : q) {
                v = angle(rng);
            }
            TRSF t;
            unsigned long c;
            // No compensation here, whereas the timed calls pass kDelta: the stored joints are
            // inputs, not the expected answers of the inverse benchmarks.
            jmcFwdKinematics(&t, &c, q.data(), 102, nullptr);
            out.joints.push_back(q);
            out.flanges.push_back(t);
            out.configs.push_back(c);
        }
        return out;
    }();
    return p;
}

const JMC_DH_CMPST kDelta{0.3, -0.2, 0.1, 0.05, -0.1, 0.2};

void BM_ForwardKinematics(benchmark::State &state)
{
    const Poses &p = poses();
    int i = 0;
    for (auto _ : state) {
        TRSF t;
        unsigned long c;
        jmcFwdKinematics(&t, &c, p.joints[i].data(), 102, &kDelta);
        benchmark::DoNotOptimize(t);
        benchmark::DoNotOptimize(c);
        // Wraps to the first pose after the last: (255 + 1) % 256 is 0.
        i = (i + 1) % kPoses;
    }
}
BENCHMARK(BM_ForwardKinematics);

void BM_InverseKinematicsOneConfiguration(benchmark::State &state)
{
    const Poses &p = poses();
    int i = 0;
    for (auto _ : state) {
        double q[6];
        jmcInvKinematics(q, &p.flanges[i], p.configs[i], 102, &kDelta);
        benchmark::DoNotOptimize(q);
        i = (i + 1) % kPoses;
    }
}
BENCHMARK(BM_InverseKinematicsOneConfiguration);

void BM_InverseKinematicsAllEight(benchmark::State &state)
{
    const Poses &p = poses();
    int i = 0;
    for (auto _ : state) {
        // One iteration makes eight solves, so divide its time by eight to compare it with the
        // single-configuration benchmark. Results are not checked, so a configuration that fails
        // is timed too.
        for (unsigned long config = 0; config < 8; ++config) {
            double q[6];
            jmcInvKinematics(q, &p.flanges[i], config, 102, &kDelta);
            benchmark::DoNotOptimize(q);
        }
        i = (i + 1) % kPoses;
    }
}
BENCHMARK(BM_InverseKinematicsAllEight);

}  // namespace
