// One state-frame step of the bridge's cyclic pass without the library
// calls (fill, CRC of 25 bytes, send on a private queue), and the table CRC
// against a bitwise one over a control frame's 61 bytes.

#include <benchmark/benchmark.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "cncbridge/focas_drv.h"
#include "cncbridge/focas_thread.h"
#include "cncbridge/msg_queue_app.h"

namespace {

// Works bit by bit, lowest bit first, with the reflected polynomial 0xA001 and no table. A length
// of 0 returns the start value 0xFFFF; a single byte 0x00 gives 0x40BF.
uint16_t BitwiseCrc16(const uint8_t *data, int length)
{
    uint16_t crc = 0xFFFF;
    for (int i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) crc = (crc & 1) ? (uint16_t)((crc >> 1) ^ 0xA001) : (uint16_t)(crc >> 1);
    }
    return crc;
}

void BM_StateFrameStep(benchmark::State &state)
{
    to_exhal_msg_id = msgget(IPC_PRIVATE, 0600);
    bridge_msg m;
    std::vector<double> us;
    int16_t run = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        focas_state.frame_head = BRIDGE_STATE_HEAD;
        focas_state.device_type = BRIDGE_DEVICE_TYPE;
        focas_state.device_manucfactor = BRIDGE_MANUFACTURER;
        focas_state.run_state = run ^= 1;
        focasSendState();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        // Emptying the queue keeps it from filling up over many iterations. It comes after t1, so
        // p99_us leaves it out, while the library's own time per iteration includes it.
        msgrcv(to_exhal_msg_id, &m, BRIDGE_MSG_SEND_SIZE, 0, IPC_NOWAIT);
    }
    // A System V queue outlives its process, so each run removes the one it made.
    msgctl(to_exhal_msg_id, IPC_RMID, nullptr);
    std::sort(us.begin(), us.end());
    if (!us.empty()) state.counters["p99_us"] = us[(size_t)(us.size() * 0.99)];
}
BENCHMARK(BM_StateFrameStep);

void BM_QuickCrc61(benchmark::State &state)
{
    uint8_t frame[61];
    for (int i = 0; i < 61; ++i) frame[i] = (uint8_t)(i * 37);
    for (auto _ : state) benchmark::DoNotOptimize(GetQuickCRC16(frame, 61));
}
BENCHMARK(BM_QuickCrc61);

void BM_BitwiseCrc61(benchmark::State &state)
{
    uint8_t frame[61];
    // Same bytes as in BM_QuickCrc61, cut to 8 bits (i = 7 gives 259, stored as 3), so that only
    // the method of calculation differs.
    for (int i = 0; i < 61; ++i) frame[i] = (uint8_t)(i * 37);
    for (auto _ : state) benchmark::DoNotOptimize(BitwiseCrc16(frame, 61));
}
BENCHMARK(BM_BitwiseCrc61);

}  // namespace
