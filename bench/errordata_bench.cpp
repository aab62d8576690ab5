// The error-data recorder: one sampler step (sample the robot state and put
// it on the ring) against its 1 ms period, and the writer's dump of a full
// ring of 15000 rows into the mapped CSV when an error starts a recording.

#include <benchmark/benchmark.h>
#include <string.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_root.h"
#include "bench_support.h"
#include "cmdiface/taskmodules/jtcerrordatasave.h"
#include "cmdiface/taskmodules/jtcerrordatasave_testhooks.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

void startRecorder()
{
    namespace fs = std::filesystem;
    const fs::path controller = fs::path(BenchRootDir()) / "usr/local/etc/controller";
    fs::create_directories(controller);
    std::ofstream(controller / "ex_device.config") << "[ERRORDATA]\nERROR_DATA_ENABLE = 0\n";
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    jmcmcbinit(&mcb);
    mpb.sysJntsNo = 6;
    jtcErrorDataSetSteppedWriterForTest(1);
    jtcErrorDataSaveInit();
}

void BM_ErrorDataSampleStep(benchmark::State &state)
{
    startRecorder();
    for (int i = 0; i < QUEUE_SIZE; i++) jtcErrorDataSampleStep();  // a full ring drops its oldest
    BenchTimeCycles(state, 1, [](unsigned long) {
        jtcErrorDataSampleStep();
        return 0;
    });
}
BENCHMARK(BM_ErrorDataSampleStep);

void BM_ErrorDataRingDump(benchmark::State &state)
{
    startRecorder();
    for (int i = 0; i < QUEUE_SIZE; i++) jtcErrorDataSampleStep();
    for (auto _ : state) {
        mcb.collisionError = kxCtlJ2CollisionError;
        error_code_check();
        const auto from = std::chrono::steady_clock::now();
        jtcErrorDataWriterStep();  // opens the file, writes the header and the ring
        const auto to = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(to - from).count());
        // The rest of the recording, untimed: post-trigger rows and archive.
        state.PauseTiming();
        mcb.collisionError = kxCtlCollisionOK;
        while (jtcErrorDataIsSaving()) {
            jtcErrorDataSampleStep();
            jtcErrorDataWriterStep();
        }
        jtcErrorDataCodeReset();
        for (int i = 0; i < QUEUE_SIZE; i++) jtcErrorDataSampleStep();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ErrorDataRingDump)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
