// One network cycle of the PLC library on an initialized link with every
// optional block selected both ways (the robot's Cartesian position from a
// bridge callback) and no new sequence: the time from the PLC image in to
// the reply out. The figure to meet is a p99 below 1 % of a 1 ms PLC cycle
// (10 us).

#include <string.h>

#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_support.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv_interface.h"

namespace {

void cyclicPosition(unsigned char *, unsigned char *output, int *result)
{
    memset(output, 0, 40);
    *result = 0;
}

void nothing(unsigned char *, unsigned char *, int *result)
{
    *result = 0;
}

// The PLC header: version 1.1, lifesign, lengths 256, control, numbers.
void header(unsigned char *in, int lifesign, int control)
{
    in[0] = 0x21;
    in[1] = static_cast<unsigned char>(lifesign);
    in[2] = 1;
    in[3] = 0;
    in[4] = 1;
    in[5] = 0;
    in[6] = static_cast<unsigned char>(control);
    in[8] = 0x06;  // client blocks: call, Cartesian, joint, force, extended both
    in[9] = 0x0F;
    in[10] = 0x1E;  // robot blocks: all nine
    in[11] = 0x1F;
    in[255] = static_cast<unsigned char>(lifesign);
}

void BM_NetworkCycleAllBlocks(benchmark::State &state)
{
    PlcLibraryResetForTest();
    pvl_set_read_actual_position_cyclic_funs(cyclicPosition);
    pvl_set_change_speed_override_funs(nothing);
    pvl_set_open_callback_funs(true);
    static unsigned char in[256];
    static unsigned char out[256];
    memset(in, 0, sizeof in);
    int lifesign = 1;
    for (int i = 0; i < 3; ++i) {
        header(in, lifesign, 1);
        pvl_interpreter(in, out);
        lifesign = lifesign % 15 + 1;
    }
    {
        RL_DataLockScope lock;
        RobotSimData::instance()->statSystemState.mandatoryCMDs.exchangeConfig = 1;
    }
    if (out[3] != 255)
        state.SkipWithError("link not initialized");
    std::vector<double> micros;
    micros.reserve(1 << 20);
    char line[257];
    for (auto _ : state) {
        header(in, lifesign, 0);
        const auto start = std::chrono::steady_clock::now();
        pvl_interpreter(in, out);
        const auto end = std::chrono::steady_clock::now();
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
        lifesign = lifesign % 15 + 1;
        memset(line, 0, sizeof line);
        pvl_get_log(line);
    }
    BenchReportPercentiles(state, micros);
    PlcLibraryResetForTest();
}
BENCHMARK(BM_NetworkCycleAllBlocks)->Iterations(200000);

}  // namespace
