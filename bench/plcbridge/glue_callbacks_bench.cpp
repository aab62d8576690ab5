// Time a PLC cycle spends in the bridge's callbacks on the MoveAxesAbsolute
// road: a simulated PLC sends one axes move per round, the library runs it
// through the bridge's move callback, the sender sends it and its Done ends
// it. The callback time is measured inside the library's call of the move
// callback, beside the cycle's whole time and its 8 ms period.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>
#include <vector>

#include "plcbridge/glue/mox_callbacks.h"
#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcsrv/datasheet/byteorder_records.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/datasheet/tests/hex_payloads.h"
#include "plcsrv/server/tests/plc_sim.h"
#include "plcsrv_interface.h"
#include "basetools/tests/test_paths.h"

using namespace plcbridge;
using Clock = std::chrono::steady_clock;

namespace {

const int kSeqIn = 18;
const uint8_t kWhole = 3;
const uint8_t kParallel = 2;

double callbackUs;  // time inside the move callback during one cycle

void TimedMoveAxes(unsigned char *input, unsigned char *output, int *error_code)
{
    Clock::time_point t0 = Clock::now();
    pvl_move_axes_absolute_funs(input, output, error_code);
    callbackUs += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

struct Road {
    PlcSim plc;
    uint16_t seq = 0;
    int fds[2] = {-1, -1};

    void sendOne(uint16_t id, const std::vector<uint8_t> &payload)
    {
        int at = kSeqIn + 4;
        if (!payload.empty()) {
            plc.putFragment(at, id, kWhole, 0, payload);
            at += 8 + static_cast<int>(payload.size());
        }
        plc.putSeqHeader(kSeqIn, ++seq, static_cast<uint16_t>(at - kSeqIn - 4));
        plc.cycle();
    }
    void drain()
    {
        while (socket_send_pass(&socket_cmd) > 0) {
        }
        char buf[8192];
        while (read(fds[1], buf, sizeof buf) > 0) {
        }
    }
    template <typename T>
    static std::vector<uint8_t> wire(T cmd, int type, int mode)
    {
        cmd.Header.Type = static_cast<UInt>(type);
        cmd.Header.Reserved_ExecutionMode = static_cast<USInt>(mode);
        cmd.Header.ParSeq_Priority = 0x10;
        const T w = ex_big_little_endian(&cmd);
        std::vector<uint8_t> bytes(sizeof w);
        memcpy(bytes.data(), &w, sizeof w);
        return bytes;
    }
    bool start()
    {
        // Each round meets the library and the bridge's tables as a fresh
        // process does: the round before left its link running and its
        // commands queued, and a second start-up on them never got the robot
        // enabled.
        PlcLibraryResetForTest();
        cmdQueue::instance()->reset();
        data_reserve::instance()->reset();
        socket_info_init(&socket_cmd, 8080);
        socket_info_init(&socket_status, 8081);
        if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) return false;
        fcntl(fds[1], F_SETFL, O_NONBLOCK);
        socket_cmd.fd = fds[0];
        socket_set_connect_status(&socket_cmd, 1);
        socket_set_connect_status(&socket_status, 1);
        memset(&rci_ctrl_param, 0, sizeof rci_ctrl_param);
        CTRL_STATE st;
        memset(&st, 0, sizeof st);
        st.rbtEnableState = 1;
        st.vel_ratio = 100;
        st.program_state = 1;
        st.remote_ctrl_state.robot_ctrl_mode = 1;
        pthread_mutex_lock(&ctrl_state_lock);
        ctrl_state = st;
        pthread_mutex_unlock(&ctrl_state_lock);
        mox_init_functions();
        pvl_set_move_axes_absolute_funs(TimedMoveAxes);

        plc.control = 1;
        if (!plc.initialize()) return false;
        std::ifstream in(SourcePath("/plcsrv/server/tests/road_payloads.txt"));
        std::stringstream text;
        text << in.rdbuf();
        auto payloads = parseHexLines(text.str());
        std::vector<uint8_t> config = payloads["ExchangeConfiguration"], enable = payloads["EnableRobot"];
        if (config.size() < 6 || enable.size() < 6) return false;
        config[2] = enable[2] = kParallel;
        enable[5] = 0;  // no step mode
        sendOne(1, config);
        sendOne(2, enable);
        pvl_set_ra_state(209);
        sendOne(0, {});
        drain();
        LRob_typeSystemState s;
        pvl_get_system_state(&s);
        return s.state.rcPowerState == 2;
    }
};

void BM_CallbacksOnTheAxesMoveRoad(benchmark::State &state)
{
    Road road;
    if (!road.start()) {
        state.SkipWithError("the road did not reach an enabled robot");
        return;
    }
    LRob_typeServerCmdMoveAxesAbs move;
    memset(static_cast<void *>(&move), 0, sizeof move);
    move.DynamicParameter = {5000, 5000, 0xFFFF, 0xFFFF};
    move.Joint.J1 = 10.0f;
    std::vector<double> inCallbacks, cycle;
    uint16_t id = 3;
    for (auto _ : state) {
        callbackUs = 0;
        Clock::time_point t0 = Clock::now();
        road.sendOne(id, Road::wire(move, 2101, 0));
        cycle.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        inCallbacks.push_back(callbackUs);
        state.PauseTiming();
        cmdQueue::instance()->update_cmdinfo();
        cmdQueue::instance()->update_cmd_calling();
        road.drain();
        pvl_set_robot_motion_state_1(static_cast<USInt>(id), LRob_typeServerMotionStateDone, 0, 10000);
        road.sendOne(0, {});
        road.sendOne(0, {});
        road.sendOne(0, {});
        id = static_cast<uint16_t>(id % 40 + 3);
        state.ResumeTiming();
    }
    state.counters["callbacks_p99_us"] = Percentile(inCallbacks, 0.99);
    state.counters["callbacks_p50_us"] = Percentile(inCallbacks, 0.50);
    state.counters["cycle_p99_us"] = Percentile(cycle, 0.99);
    state.counters["period_us"] = 8000;
}
BENCHMARK(BM_CallbacksOnTheAxesMoveRoad)->Iterations(2000);

}  // namespace
