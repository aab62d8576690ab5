// The robot-variable record texts: the 500-sample recording written whole
// (52,003 values), one sample's text (104 values), and a point text written
// and read. The recording writes as many values a second as one sample does,
// because the writer appends to one reserved string.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "plcsrv/framework/rovar_tc.h"

namespace {

void BM_RecordingText(benchmark::State &state)
{
    std::unique_ptr<ROVAR_DIAGNOSE_DATA_STRUCT> rec(new ROVAR_DIAGNOSE_DATA_STRUCT());
    for (int i = 0; i < 500; i++) {
        rec->diag[i].joint_diag.setj.joint_data[i % 10].pos = i * 0.125;
        rec->diag[i].cart_diag.actc.act_pos_xyz.acc = -i * 1.5;
    }
    size_t length = 0;
    for (auto _ : state) {
        std::string text = ex_rovar_struct_to_string(*rec);
        length = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["chars"] = (double)length;
    state.counters["values_per_s"] = benchmark::Counter(52003, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_RecordingText)->Unit(benchmark::kMillisecond);

void BM_SampleText(benchmark::State &state)
{
    ROVAR_DIAG_DATA_STRUCT sample{};
    sample.joint_diag.actj.joint_data[3].vel = 0.125;
    for (auto _ : state) {
        std::string text = ex_rovar_struct_to_string(sample);
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["values_per_s"] = benchmark::Counter(104, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SampleText);

void BM_PointTextRoundTrip(benchmark::State &state)
{
    ROVAR_ROBOT_POINT_INFO_STRUCT point{};
    point.pos = {100.5, -20.25, 300, 180, 0, 90, 0, 0, 0};
    point.ori.robot_type = ROVAR_ARTICULATED_ARM;
    for (auto _ : state) {
        ROVAR_ROBOT_POINT_INFO_STRUCT back = ex_str_to_robot_point_info(ex_rovar_struct_to_string(point));
        benchmark::DoNotOptimize(&back);
    }
}
BENCHMARK(BM_PointTextRoundTrip);

}  // namespace
