// Cost per call of the closed-form mass, Coriolis and gravity matrices of
// the reference arm, together and alone, beside the numeric evaluation of
// the same model in the test tree (kinetic-energy M, Christoffel C from
// dual-number derivatives of M, G from the link centres), on 20,000 poses
// and velocities.

#include <benchmark/benchmark.h>

#include <vector>

#include "bench_support.h"
#include "forcectl/closedform/jmcforceblock.h"
#include "forcectl/closedform/tests/arm_model.h"
#include "forcectl/closedform/tests/closedform_eval.h"

namespace {

const unsigned long kPoses = 20000;

struct Pose {
    double q[6], dq[6];
};

// Times eval(pose) per call, the poses in turn.
template <typename Eval>
void PerPose(benchmark::State &state, Eval eval)
{
    static std::vector<Pose> poses;
    if (poses.empty()) {
        closedform::Poses gen(2026);
        poses.resize(kPoses);
        for (Pose &p : poses) gen.next(p.q, p.dq);
    }
    BenchTimeCycles(state, kPoses, [&](unsigned long n) { return eval(poses[n]); });
}

closedform::Mat6 M, C, G;
double Mn[6][6], Cn[6][6], Gn[6];

void BM_ClosedFormMCG(benchmark::State &state)
{
    PerPose(state, [](const Pose &p) {
        com_M_matrix(p.q, M.m);
        com_C_matrix(p.q, p.dq, C.m);
        com_G_matrix(p.q, G.m);
        return M.sto[0][0] + C.sto[0][1] + G.sto[1][0];
    });
}
BENCHMARK(BM_ClosedFormMCG);

void BM_ClosedFormM(benchmark::State &s) { PerPose(s, [](const Pose &p) { return com_M_matrix(p.q, M.m) + M.sto[0][0]; }); }
void BM_ClosedFormC(benchmark::State &s) { PerPose(s, [](const Pose &p) { return com_C_matrix(p.q, p.dq, C.m) + C.sto[0][1]; }); }
void BM_ClosedFormG(benchmark::State &s) { PerPose(s, [](const Pose &p) { return com_G_matrix(p.q, G.m) + G.sto[1][0]; }); }
BENCHMARK(BM_ClosedFormM);
BENCHMARK(BM_ClosedFormC);
BENCHMARK(BM_ClosedFormG);

void BM_NumericModelM(benchmark::State &s) { PerPose(s, [](const Pose &p) { return armmodel::Mass(p.q, Mn), Mn[0][0]; }); }
void BM_NumericModelC(benchmark::State &s) { PerPose(s, [](const Pose &p) { return armmodel::Coriolis(p.q, p.dq, Cn), Cn[0][1]; }); }
void BM_NumericModelG(benchmark::State &s) { PerPose(s, [](const Pose &p) { return armmodel::Gravity(p.q, Gn), Gn[1]; }); }
BENCHMARK(BM_NumericModelM);
BENCHMARK(BM_NumericModelC);
BENCHMARK(BM_NumericModelG);

}  // namespace
