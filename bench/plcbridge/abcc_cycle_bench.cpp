// One handler pass of the slave module with a changed image on an
// initialized, idle link: read trigger, swap, one library cycle, swap, write
// trigger and the driver's periodic work.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <vector>

#include "abccsim.h"
#include "abccsim_testhooks.h"
#include "bench/bench_support.h"
#include "plcbridge/fieldbus/abcc_appl.h"
#include "plcbridge/fieldbus/abcc_appl_testhooks.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/tests/plc_sim.h"

using namespace plcbridge;

namespace {

struct IdleModuleLink {
    IDL_CTRL_HDL h = 0;
    PlcSim plc;

    IdleModuleLink()
    {
        PlcLibraryResetForTest();
        abccSimReset();
        AbccApplResetForTest();
        // The set-up prints; the measured passes do not.
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        ABCC_OpenController(0, nullptr, &h);
        for (int i = 0; i < 40 && appl_eAnbState != ABP_ANB_STATE_PROCESS_ACTIVE; ++i) APPL_HandleAbcc(h);
        for (int i = 0; i < 4 && plc.telegramState() != 255; ++i) {
            plc.control = plc.telegramState() == 253 ? 2 : 1;
            plcFrame();
            APPL_HandleAbcc(h);
            abccSimLastWritePd(plc.out);
        }
        plc.control = 0;
        fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(saved);
        close(quiet);
    }
    ~IdleModuleLink() { ABCC_CloseController(&h); }
    void plcFrame()
    {
        plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
        plc.writeHeader();
        abccSimSetReadPd(plc.in);
        appl_fRdPdReceivedEvent = 1;  // as the read interrupt leaves it
    }
};

void BM_AbccRunPassChangedImage(benchmark::State &state)
{
    IdleModuleLink link;
    if (link.plc.telegramState() != 255) state.SkipWithError("link not initialized");
    std::vector<double> us;
    us.reserve(1 << 20);
    for (auto _ : state) {
        link.plcFrame();
        auto t0 = std::chrono::steady_clock::now();
        APPL_HandleAbcc(link.h);
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    BenchReportPercentiles(state, us);
}
BENCHMARK(BM_AbccRunPassChangedImage)->Iterations(200000);

}  // namespace
