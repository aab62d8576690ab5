// Time of one 10 ms task cycle (its four phases in turn) on an idle arm
// without faults, over the simulated bus and motion cycles stepped ten
// milliseconds between task cycles. Each task cycle is timed on its own; the
// counters give the median, the 99th percentile and the worst cycle in
// microseconds.

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

#include "basetools/systhread.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "bench/bench_root.h"
#include "bench_bus.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "ecrtsim.h"
#include "exthal/kxexhalexdevicebufpthread.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "robotctl/taskmanager.h"
#include "robotctl/taskmanager_testhooks.h"
#include "basetools/tests/test_paths.h"

namespace {

void millisecond()
{
    busStep();
    haldata_cycle();
    jmctimeout();
}

// False when the configuration could not be copied: the arm would then run
// without it and the figures would not be the configured arm's.
bool startArm()
{
    // The default configuration, from the source tree.
    namespace fs = std::filesystem;
    const fs::path config = fs::path(ROBOT_SOURCE_DIR) / "config" / "root";
    std::error_code ec;
    fs::copy(config, BenchRootDir(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
    if (ec) return false;
    jecatSetWaitScale(0);
    ecrtSimReset();
    // The drives were commissioned for the configured arm.
    const uint16_t robotType = 102;
    for (int p = 1; p <= 6; ++p) ecrtSimSetObject(p, 0x2003, 0, &robotType, sizeof robotType);
    if (jecatActiveMaster() != 0) return false;
    jecatCycleStart(&g_busWake, 0);
    for (int i = 0; i < 5003; ++i) busStep();
    jmcInitMotionStruct();
    jmcmcbinit(&mcb);
    mcb.fileError = kxCtlFileOK;
    mpb.sysJntsNo = 6;
    mpb.state = TGEN_IDLE;
    memset(&tmb, 0, sizeof tmb);
    TaskCycleStateReset();
    for (int i = 0; i < 100; ++i) millisecond();
    return true;
}

void BM_TaskCycleIdle(benchmark::State &state)
{
    if (!startArm()) {
        state.SkipWithError("the configured arm did not start");
        return;
    }
    SysThreadMarkRealtime(1);  // as the task thread: log lines never wait for the writer
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) millisecond();
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        TaskProcessCycle();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    SysThreadMarkRealtime(0);
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
    state.counters["slave_faults"] = (double)tmb.SlaveErrors;
    state.counters["blocked"] = tmb.ProcessCmd_Enable;
}

BENCHMARK(BM_TaskCycleIdle)->Iterations(5000)->Unit(benchmark::kMicrosecond);

// The same with a button box of version 2 on the tool-box connector (all its
// detectors run) and a Modbus slave table to read the function coils from.
void BM_TaskCycleIdleButtonBox(benchmark::State &state)
{
    if (!startArm()) {
        state.SkipWithError("the configured arm did not start");
        return;
    }
    modbus_mapping_t *table = modbus_mapping_new(MODBUS_SLAVE_COILS, MODBUS_SLAVE_DISCRETE_INPUTS,
                                                 MODBUS_SLAVE_HOLDING_REGISTERS, MODBUS_SLAVE_INPUT_REGISTERS);
    modbusSlave.mb_mapping = table;
    modbusSlave.connect_error = 0;
    jtcSetBtnBoxVersion(2.0f);
    SysThreadMarkRealtime(1);
    std::vector<double> micros;
    micros.reserve(1 << 16);
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < 10; ++i) millisecond();
        howInputBuf.toolBoxInput[0] |= 1u << 11;  // box type input: a box is plugged
        state.ResumeTiming();
        const auto from = std::chrono::steady_clock::now();
        TaskProcessCycle();
        const auto to = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    SysThreadMarkRealtime(0);
    modbusSlave.mb_mapping = nullptr;
    modbus_mapping_free(table);
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[(size_t)(q * (double)(micros.size() - 1))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = micros.back();
}

BENCHMARK(BM_TaskCycleIdleButtonBox)->Iterations(5000)->Unit(benchmark::kMicrosecond);

}  // namespace
