// Cost of the force library's per-cycle numerics: one motion cycle of sensor
// hand guiding (six wrench-to-torque conversions), the general against the
// closed-form Jacobian, and one evaluation of the end-force drag's
// singularity constraint (13 single-precision Jacobians, 14 measures).

#include <benchmark/benchmark.h>

#include <math.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "bench_support.h"
#include "forcectl/forcesensor/kxmcadmittance.h"
#include "forcectl/forcesensor/kxmcforcetorquedrag.h"
#include "forcectl/forcesensor/kxmcjacobian.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

const double kJoints[6] = {15, -60, 75, -95, -80, 40};

double elapsedMicros(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - from).count();
}

// The mcb settings have to follow the memset and jmcmcbinit, since the memset would wipe them. One
// round is one sample, covering six conversions together rather than one.
void BM_SensorHandGuidingCycle(benchmark::State &state)
{
    std::memset(&mcb, 0, sizeof mcb);
    jmcmcbinit(&mcb);
    mcb.robotType = 102;
    mcb.forceControl.forceSensorCoord = FORCESENSOR_COORD{0, 0, 40, 0, 0, 90};
    mcb.forceControl.forceandtorquedrag.impedance_sign = 1;
    for (double &b : mcb.forceControl.forceandtorquedrag.BGain) b = 0.2;
    unitTrsf(&mpb.tC);
    for (int i = 0; i < 6; ++i) mpb.j6vel.v[i] = 0.01 * i;
    std::vector<double> micros;
    // Room for 1,048,576 samples, so that push_back does not reallocate in the middle of a run.
    // The elapsed time is read before push_back runs, so a reallocation would miss the samples but
    // still count in the benchmark's own loop time.
    micros.reserve(1 << 20);
    double torque[6];
    for (auto _ : state) {
        // Written before the clock starts, so that each round begins from the same wrench and the
        // store is not timed.
        mcb.forceControl.forceOriginEnd = FORCESENSOR_DATA{3, -4, 12, 0.5, -0.2, 0.3};
        const auto from = std::chrono::steady_clock::now();
        // The index only counts the calls; all six get the same joints and overwrite the same
        // torque array.
        for (int joint = 0; joint < 6; ++joint) kxmcForceDataToTorque(kJoints, torque);
        micros.push_back(elapsedMicros(from));
        benchmark::DoNotOptimize(torque);
    }
    BenchReportPercentiles(state, micros);
}
BENCHMARK(BM_SensorHandGuidingCycle);

void BM_GeneralJacobian(benchmark::State &state)
{
    const double alpha[6] = {M_PI / 2, 0, 0, M_PI / 2, -M_PI / 2, 0};
    const double a[6] = {0, -0.425, -0.395, 0, 0, 0};
    const double d[6] = {0.152, 0, 0, 0.13, 0.102, 0.1};
    // Radians, close to the pose of kJoints: -1.4 rad is about -80 degrees.
    const double q[6] = {0.3, -1.1, 1.3, -1.6, -1.4, 0.7};
    double J[6][6];
    for (auto _ : state) {
        Jacobian_com(alpha, a, d, q, J);
        benchmark::DoNotOptimize(J);
    }
}
BENCHMARK(BM_GeneralJacobian);

void BM_ClosedFormJacobian(benchmark::State &state)
{
    const double q[6] = {0.3, -1.1, 1.3, -1.6, -1.4, 0.7};
    double rows[6][6];
    double *el[6];
    for (int r = 0; r < 6; ++r) el[r] = rows[r];
    // The matrix holds only pointers, so el and rows must outlive the loop. Its const does not
    // protect the elements behind them.
    const dmat J = {0, 5, 0, 5, nullptr, el};
    for (auto _ : state) {
        kx5_jacob(q, J);
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(BM_ClosedFormJacobian);

// The unshifted pose costs one Jacobian and both measures; each joint then adds two Jacobians and
// two measures, giving 1 + 12 and 2 + 12.
void BM_DragSingularityConstraint(benchmark::State &state)
{
    const float lengths[6] = {152, -425, -395, 102, 102, 100};
    const float q[6] = {0.3f, -1.1f, 1.3f, -1.6f, -1.4f, 0.7f};
    std::vector<double> micros;
    micros.reserve(1 << 20);
    float J[36];
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        velocityJacob(lengths, q, J);
        // Both measures must read J here, before the loop below overwrites it.
        float sum = testOutTrans(J) + testOutRot(J);
        for (int k = 0; k < 6; ++k) {
            for (float step : {0.001f, -0.001f}) {
                float shifted[6];
                // A fresh copy each time keeps the shifts from adding up: for k = 3 the joint is
                // tried at -1.599 and then at -1.601, with the others as in q.
                std::memcpy(shifted, q, sizeof shifted);
                shifted[k] += step;
                velocityJacob(lengths, shifted, J);
                // The first three joints use the translation measure, the last three the rotation
                // one. The sum is no gradient; it only keeps every result in use, so the compiler
                // cannot drop the work.
                sum += k < 3 ? testOutTrans(J) : testOutRot(J);
            }
        }
        micros.push_back(elapsedMicros(from));
        benchmark::DoNotOptimize(sum);
    }
    BenchReportPercentiles(state, micros);
}
BENCHMARK(BM_DragSingularityConstraint);

}  // namespace
