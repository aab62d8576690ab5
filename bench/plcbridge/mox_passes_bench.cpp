// The two update passes of the PLC bridge: the 10 ms sender pass over a full
// command register (50 ACTIVE moves, all sent already: the copy of the
// register and the scan, no controller traffic) and the 8 ms position pass
// (the controller state copy, the position into the library, the library's
// system state read).

#include <benchmark/benchmark.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/robot_sim_data.h"

using namespace plcbridge;

namespace {

// Each benchmark puts the register or the controller state in place first, then collects one
// microsecond sample per pass in a vector that Report turns into counters. Percentile sorts that
// vector in place, and Report relies on the order it leaves. The rank is size times p, cut to a
// whole number and held to the last element: 1000 samples at 0.99 give index 990. An empty vector
// gives 0.
double Percentile(std::vector<double> &v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

void Report(benchmark::State &state, std::vector<double> &us, double budgetUs)
{
    state.counters["p50_us"] = Percentile(us, 0.50);
    state.counters["p99_us"] = Percentile(us, 0.99);
    // The last element is the largest only because the Percentile calls above have sorted the
    // vector.
    state.counters["max_us"] = us.empty() ? 0 : us.back();
    // The budget is shown beside the results and not compared with them, so a pass over it does
    // not fail the run.
    state.counters["budget_us"] = budgetUs;
}

void FillRegister()
{
    cmdQueue *table = cmdQueue::instance();
    table->reset();
    RL_DataLockScope lock;
    LRob_typeServerACR &acr = RobotSimData::instance()->statAcr;
    memset(static_cast<void *>(&acr), 0, sizeof acr);
    for (int id = 1; id <= MOX_CMD_ID_MAX; ++id) {
        // The order list counts from 0 and the entries from 1: id 1 stands in CMD[0] but in
        // acrEntries[1], and entry 0 stays zeroed.
        acr.executionOrderList.CMD[id - 1] = static_cast<UInt>(id);
        acr.acrEntries[id].cmd.Type = MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS;
        acr.acrEntries[id].state = 4;
        MOXVAR_CMD_INFO_STRUCT entry;
        memset(&entry, 0, sizeof entry);
        entry.cmdid = static_cast<uint8_t>(id);
        entry.cmdtyp = MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS;
        entry.blendingMode = 3;
        // Marks the move as already sent, so that the timed scan has nothing to hand to the
        // controller.
        entry.isTransefered = true;
        table->m_cmdQue[id] = entry;
    }
}

void BM_SenderPass50Entries(benchmark::State &state)
{
    FillRegister();
    cmdQueue *table = cmdQueue::instance();
    std::vector<double> us;
    us.reserve(1 << 20);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        table->update_cmdinfo();
        table->update_cmd_calling();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // A scan that stopped early would give too good a time, so the run counts only if the last id
    // was reached.
    if (table->current_motion_id() != MOX_CMD_ID_MAX) state.SkipWithError("scan did not reach id 50");
    // 200 us is 2 % of the 10 ms period.
    Report(state, us, 200.0);
}
BENCHMARK(BM_SenderPass50Entries);

void BM_PositionPass(benchmark::State &state)
{
    CTRL_STATE st;
    memset(&st, 0, sizeof st);
    for (int i = 0; i < 6; ++i) {
        st.tl_cur_pos[i] = 100.0 + i;
        st.jt_cur_pos[i] = 10.0 * i;
    }
    st.toolNum = 3;
    st.workPieceNum = 2;
    st.vel_ratio = 100;
    // The state is built in a local first, so the lock is held for one struct assignment only.
    pthread_mutex_lock(&ctrl_state_lock);
    ctrl_state = st;
    pthread_mutex_unlock(&ctrl_state_lock);
    std::vector<double> us;
    us.reserve(1 << 20);
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        kx_set_pos_cyc();
        kx_get_system_state();
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    // 160 us is 2 % of the 8 ms period.
    Report(state, us, 160.0);
}
BENCHMARK(BM_PositionPass);

}  // namespace
