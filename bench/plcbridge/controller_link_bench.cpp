// The bridge's controller links against a running robotctl on the simulated
// arm: frame to reply of the position read (which the fieldbus cycle waits
// for, so its 99th percentile must stay below one 8 ms PLC period) and of an
// axes move (queued until its reply "1" marks the entry accepted). robotctl
// opens the fixed ports: make bench takes the ports lock for this program.

#include <benchmark/benchmark.h>
#include <stdio.h>
#include <string.h>
#include <sys/prctl.h>
#include <time.h>

#include <chrono>
#include <vector>

#include "bench/bench_support.h"
#include "plcbridge/rcihal/porttests/robotctl_world.h"
#include "plcbridge/rcihal/rci_cmd.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"

using namespace plcbridge;
using namespace robotctlworld;
using Clock = std::chrono::steady_clock;

namespace {

constexpr double kPlcPeriodUs = 8000;

// One world for the whole program, remote control on and the robot enabled;
// robotctl goes with the program.
RobotctlWorld *started;

RobotctlWorld *World()
{
    static const bool up = [] {
        // The links run in this program as in the bridge, whose start asks
        // for this slack: the reads' 1 ms polls would otherwise end up to
        // 50 us late each.
        prctl(PR_SET_TIMERSLACK, 1UL);
        started = new RobotctlWorld;
        if (started->Start() && started->RemoteEnabled()) return true;
        fprintf(stderr, "%s\n%s\n", started->error.c_str(), started->Output().c_str());
        return false;
    }();
    return up ? started : nullptr;
}

const struct WorldEnd {
    ~WorldEnd()
    {
        if (started != nullptr) started->Stop();
    }
} worldEnd;

double Micros(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::micro>(to - from).count();
}

void BM_PositionReadFrameToReply(benchmark::State &state)
{
    if (World() == nullptr) {
        state.SkipWithError("robotctl and the links did not come up");
        return;
    }
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    int lost = 0;
    for (auto _ : state) {
        ACTUAL_POSITION pos{};
        const auto t0 = Clock::now();
        const int rc = kxRCIHalReadActualPosition(&pos);
        const auto t1 = Clock::now();
        if (rc != 0)
            ++lost;
        else
            us.push_back(Micros(t0, t1));
    }
    BenchReportPercentiles(state, us);  // sorts us
    state.counters["lost"] = lost;
    const bool within = !us.empty() && us[static_cast<size_t>(0.99 * static_cast<double>(us.size() - 1))] < kPlcPeriodUs;
    state.SetLabel(within ? "p99 below one 8 ms PLC period" : "p99 NOT below one 8 ms PLC period");
}
BENCHMARK(BM_PositionReadFrameToReply)->Iterations(2000)->UseRealTime()->Unit(benchmark::kMillisecond);

bool Accepted(int cmdid)
{
    pthread_mutex_lock(&socket_cmd.move_mute);
    bool accepted = false;
    for (QNode *p = socket_cmd.move_quene.front->next; p != nullptr; p = p->next)
        if (p->data.cmdid == cmdid && p->data.motion_state == 1) accepted = true;
    pthread_mutex_unlock(&socket_cmd.move_mute);
    return accepted;
}

bool MovesPending()
{
    pthread_mutex_lock(&socket_cmd.move_mute);
    const bool pending = socket_cmd.move_quene.front->next != nullptr;
    pthread_mutex_unlock(&socket_cmd.move_mute);
    return pending;
}

// Small moves of joint 1 there and back, each into an idle queue; the time
// runs from the call that queues the text until the reply accepted it.
void BM_MoveAxesFrameToReply(benchmark::State &state)
{
    if (World() == nullptr) {
        state.SkipWithError("robotctl and the links did not come up");
        return;
    }
    const CTRL_STATE here = State();
    std::vector<double> us;
    us.reserve(static_cast<size_t>(state.max_iterations));
    int lost = 0, n = 0;
    for (auto _ : state) {
        MOVE_AXES_PARAM m{};
        m.cmdid = static_cast<uint8_t>(1 + n % 200);
        float j[6];
        for (int i = 0; i < 6; ++i) j[i] = static_cast<float>(here.jt_cur_pos[i]);
        if (n % 2 == 0) j[0] += 0.2f;
        memcpy(m.jointPosition, j, sizeof j);
        m.velRate = m.accRate = 100;
        m.decelaRate = m.jerkRate = -1;
        const auto t0 = Clock::now();
        const bool queued = kxRCIHalMoveAxesAbsolute(m) == 0;
        const bool accepted =
            queued &&
            WaitFor([&] { return Accepted(m.cmdid) || !MovesPending(); }, std::chrono::seconds(2),
                    std::chrono::microseconds(20)) &&
            Accepted(m.cmdid);
        const auto t1 = Clock::now();
        // A move done before its acceptance was seen counts as lost too.
        if (accepted)
            us.push_back(Micros(t0, t1));
        else
            ++lost;
        state.PauseTiming();
        WaitFor([] { return !MovesPending(); }, std::chrono::seconds(10));
        ++n;
        state.ResumeTiming();
    }
    BenchReportPercentiles(state, us);
    state.counters["lost"] = lost;
}
BENCHMARK(BM_MoveAxesFrameToReply)->Iterations(300)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
