// UDP auxiliary controller frames: one output frame built with its CRC, and
// one input frame checked (head, error word, counter, CRC) and applied to the
// record. Each call is timed on its own (median, 99th percentile and worst
// call in microseconds) with the heap allocations made by the calls
// (expected 0). The period of the link is 2 ms.

#include <benchmark/benchmark.h>
#include <string.h>

#include <vector>

#include "bench_alloc.h"
#include "bench_support.h"
#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"
#include "peridrv/tests/udppeer_sim.h"

namespace {

template <typename F> int Counted(F call)
{
    g_counting = true;
    call();
    g_counting = false;
    return 0;
}

void AllServosActive(void)
{
    jdevUDPDriverReset();
    g_auxServoData.frameHead = UDP_AUX_FRAME_HEAD;
    uint8_t active[4] = {1, 1, 1, 1};
    jdevSetAuxServoActivationStatus(active);
}

void BM_OutputFrameBuild(benchmark::State &state)
{
    AllServosActive();
    uint16_t control[4] = {0x0F, 0x0F, 0x0F, 0x0F}, dout[8] = {0xFFFF, 1, 2, 3, 4, 5, 6, 7};
    int64_t pos[4] = {100000, -200000, 300000, -400000};
    float search[4] = {10.5f, 20, 30, 40}, latch[4] = {1, 2, 3, 4};
    jdevSetAuxServoControl(control);
    jdevSetAuxServoPos(pos);
    jdevSetAuxServoHomeParam(search, latch);
    jdevSetAuxDout(dout);
    static uint8_t frame[UDP_AUX_OUT_FRAME_LEN];
    g_allocations = 0;
    BenchTimeCycles(state, 1, [&](unsigned long) {
        return Counted([&] {
            UDPClientBuildOutputFrame(frame);
            benchmark::ClobberMemory();
        });
    });
    state.counters["allocations"] = (double)g_allocations.load();
}
BENCHMARK(BM_OutputFrameBuild)->Iterations(200000);

void BM_InputFrameParse(benchmark::State &state)
{
    AllServosActive();
    udpsim::Inputs in;
    for (int k = 0; k < 4; ++k) in.pos[k] = -1000 * (k + 1);
    for (int i = 0; i < 8; ++i) in.din[i] = (uint16_t)(0x1111 * i);
    std::vector<std::vector<uint8_t>> frames;
    for (int c = 0; c < 256; ++c) frames.push_back(udpsim::InputFrame(in, (uint16_t)c));
    g_allocations = 0;
    BenchTimeCycles(state, 256, [&](unsigned long n) {
        return Counted([&] { UDPClientProcessInputFrame(frames[n].data(), UDP_AUX_IN_FRAME_LEN); });
    });
    state.counters["allocations"] = (double)g_allocations.load();
    UDP_LINK_STATE s;
    jdevUDPGetLinkState(&s);
    state.counters["lost"] = s.lossedPkgCount;
}
BENCHMARK(BM_InputFrameParse)->Iterations(200000);

}  // namespace
