// Time of the gripper status function in the 1 ms motion cycle: the look at
// an unchanged answer, and a whole answer period (a new answer handled with
// the next command sent, then the pacing calls).

#include <benchmark/benchmark.h>

#include "ecathal/jecatbasic/jecatio.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"

namespace {

void SetUpMaker0()
{
    kxHalGripperStateReset();
    gStatus.gripMufcter = 0;
    gStatus.gripType = 0;
    gControl.id_gripper = 1;
    gControl.act = 1;
}

// Steady polling: past the pacing, the answer has not changed.
void BM_GripperStatusUnchanged(benchmark::State &state)
{
    SetUpMaker0();
    GRIPPER_STATUS rec = {};
    ecat_axleio.ecat_gripper_status[0] = 0x18150u;
    for (int i = 0; i < 102; ++i) kxHalGetGripperStatus(&rec);
    for (auto _ : state) {
        kxHalGetGripperStatus(&rec);
        benchmark::DoNotOptimize(rec);
    }
}
BENCHMARK(BM_GripperStatusUnchanged);

// One answer period: a new poll answer handled with the next command sent,
// then the 100 pacing calls; items are the calls.
void BM_GripperStatusAnswerPeriod(benchmark::State &state)
{
    SetUpMaker0();
    GRIPPER_STATUS rec = {};
    for (int i = 0; i < 101; ++i) kxHalGetGripperStatus(&rec);
    uint32_t counter = 0;
    for (auto _ : state) {
        counter = (counter + 1) & 0xF;
        ecat_axleio.ecat_gripper_status[0] = 0x18000u | counter << 8 | 50u;
        for (int i = 0; i < 101; ++i) kxHalGetGripperStatus(&rec);
        benchmark::DoNotOptimize(rec);
    }
    state.SetItemsProcessed(state.iterations() * 101);
}
BENCHMARK(BM_GripperStatusAnswerPeriod);

}  // namespace
