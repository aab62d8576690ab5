// Cost per call of the arm kinematics that run in the 1 ms motion cycle.

#include <benchmark/benchmark.h>

#include "trajplan/kinematicmodel/kxmckinematicblock.h"

namespace {

// Times forward and inverse solves of the arm on fixed inputs. The forward cases pass joints
// straight in; the inverse cases first compute a target pose with a forward call outside the loop,
// so that only the solve is measured. kJoints is both the source of the closed-form targets and
// the reference handed to those solves.
const double kJoints[6] = {10, -80, 70, -60, -90, 20};
const double kDeltas[6] = {0.3, -0.2, 0.1, 0.4, -0.5, 0.2};

TRSF poseOf(int code)
{
    TRSF pose;
    unsigned long config;
    kxmcRobotfwdkine(code, kJoints, kDeltas, &pose, &config);
    return pose;
}

void BM_ForwardKinematics(benchmark::State &state)
{
    TRSF pose;
    unsigned long config;
    for (auto _ : state) {
        kxmcRobotfwdkine(1, kJoints, kDeltas, &pose, &config);
        benchmark::DoNotOptimize(pose);
    }
}
BENCHMARK(BM_ForwardKinematics);

void BM_ForwardKinematicsAllParameter(benchmark::State &state)
{
    // The braces zero the whole set, so just the two entries assigned below differ from zero.
    DHCPALLPARAM deltas = {};
    deltas.alpha[1] = 0.02;
    deltas.beta[2] = -0.01;
    TRSF pose;
    unsigned long config;
    for (auto _ : state) {
        kxmcDiffRobotfwdkine(1, kJoints, deltas, &pose, &config);
        benchmark::DoNotOptimize(pose);
    }
}
BENCHMARK(BM_ForwardKinematicsAllParameter);

void BM_ForwardKinematicsOffsetWrist(benchmark::State &state)
{
    const double q[6] = {10, -60, 40, 30, 50, 20};
    TRSF pose;
    unsigned long config;
    for (auto _ : state) {
        kxmcHBrobotfwdkine(802, q, &pose, &config);
        benchmark::DoNotOptimize(pose);
    }
}
BENCHMARK(BM_ForwardKinematicsOffsetWrist);

void BM_ClosedFormInverse(benchmark::State &state)
{
    // Built with the same kDeltas the solve receives, so the model itself produced this pose from
    // kJoints.
    const TRSF target = poseOf(1);
    double out[6];
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcRobotinvkine(1, 7, target, kDeltas, kJoints, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ClosedFormInverse);

void BM_ClosedFormInverseAllParameter(benchmark::State &state)
{
    // poseOf applies kDeltas while the solve gets its own deltas, so the result need not come back
    // to kJoints.
    const TRSF target = poseOf(1);
    DHCPALLPARAM deltas = {};
    deltas.d[0] = 0.3;
    deltas.alpha[1] = 0.02;
    double out[6];
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcDiffRobotinvkine(1, 7, target, deltas, kJoints, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ClosedFormInverseAllParameter);

void BM_OffsetWristInverse(benchmark::State &state)
{
    const double q[6] = {10, -60, 40, 30, 50, 20};
    // Each reference joint lies 1 above the one behind the target, such as 11 against 10, so the
    // solve is not handed its own answer.
    const double prev[6] = {11, -59, 41, 31, 51, 21};
    TRSF target;
    unsigned long config;
    kxmcHBrobotfwdkine(802, q, &target, &config);
    double out[6];
    for (auto _ : state) {
        benchmark::DoNotOptimize(kxmcHBrobotinvkine(802, 0, target, prev, out));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_OffsetWristInverse);

}  // namespace
