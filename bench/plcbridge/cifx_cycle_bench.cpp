// One cycle of the card's exchange on an initialized, idle link (read,
// consistency, one library cycle, write), and the wake-up lateness of the
// fieldbus cycle at a 1 ms period (BENCH_PLC_LATENESS_S seconds, 60 by
// default), as SCHED_FIFO 82 where the system allows it.

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "cifxsim.h"
#include "cifxsim_testhooks.h"
#include "plcbridge/fieldbus/cifx_cycle.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"
#include "plcsrv/server/tests/plc_sim.h"

using namespace plcbridge;

namespace {

// Both benchmarks time or pace CifxCycleStep over this link, whose constructor resets the PLC
// library and the simulated card, opens the channel and drives the handshake to telegram state
// 255. Each later round calls plcFrame to place a new input image and then runs one step. The
// first benchmark steps on its own thread, while the second hands a LatenessResult to a thread
// that sleeps to absolute deadlines and records how late it wakes.
struct IdleLink {
    CIFXHANDLE driver = nullptr, channel = nullptr;
    PlcSim plc;

    IdleLink()
    {
        PlcLibraryResetForTest();
        cifxSimReset();
        CIFX_LINUX_INIT init;
        memset(&init, 0, sizeof init);
        init.init_options = CIFX_DRIVER_INIT_AUTOSCAN;
        cifXDriverInit(&init);
        xDriverOpen(&driver);
        xChannelOpen(driver, "cifX0", 0, &channel);
        uint32_t state;
        xChannelBusState(channel, CIFX_BUS_STATE_ON, &state, 0);
        // At most four rounds: control is 2 in state 253 and 1 otherwise, and copying the step's
        // output into plc.out lets the next telegramState() see the answer.
        for (int i = 0; i < 4 && plc.telegramState() != 255; ++i) {
            plc.control = plc.telegramState() == 253 ? 2 : 1;
            plcFrame();
            CifxCycleStep(channel);
            cifxSimLastOutput(plc.out);
        }
        plc.control = 0;
    }
    ~IdleLink() { cifXDriverDeinit(); }
    void plcFrame()
    {
        // Counts 1 to 15 and skips 0 on the wrap: 14 gives 15, 15 gives 1.
        plc.lifesign = static_cast<uint8_t>(plc.lifesign % 15 + 1);
        plc.writeHeader();
        cifxSimSetInput(plc.in);
    }
};

// Sorts the caller's vector in place; the max counters rely on this when they read back()
// afterwards.
double Percentile(std::vector<double> &v, double p)
{
    std::sort(v.begin(), v.end());
    // With 1000 samples and p = 0.50 this picks index 500; the min keeps p = 1 inside the vector.
    return v.empty() ? 0 : v[std::min(v.size() - 1, static_cast<size_t>(v.size() * p))];
}

void BM_CifxCycleIdleLink(benchmark::State &state)
{
    IdleLink link;
    if (link.plc.telegramState() != 255) state.SkipWithError("link not initialized");
    std::vector<double> us;
    us.reserve(1 << 20);
    for (auto _ : state) {
        link.plcFrame();
        auto t0 = std::chrono::steady_clock::now();
        CifxCycleStep(link.channel);
        auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    state.counters["p50_us"] = Percentile(us, 0.50);
    state.counters["p99_us"] = Percentile(us, 0.99);
    state.counters["max_us"] = us.empty() ? 0 : us.back();
}
BENCHMARK(BM_CifxCycleIdleLink);

struct LatenessResult {
    std::vector<double> us;
    int fifo = 0;
};

void *LatenessLoop(void *arg)
{
    LatenessResult *r = static_cast<LatenessResult *>(arg);
    const char *env = getenv("BENCH_PLC_LATENESS_S");
    double seconds = env != nullptr ? atof(env) : 60.0;
    IdleLink link;
    struct timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    long cycles = static_cast<long>(seconds * 1000);
    r->us.reserve(static_cast<size_t>(cycles));
    for (long i = 0; i < cycles; ++i) {
        // Stepping from the previous deadline, not from the wake time, keeps one late wake from
        // shifting the later ones.
        deadline = CifxNextDeadline(deadline, 1);
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr);
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The seconds term offsets a negative nanosecond difference: 1 s and -999950000 ns give 50
        // us.
        r->us.push_back(((now.tv_sec - deadline.tv_sec) * 1e9 + (now.tv_nsec - deadline.tv_nsec)) / 1e3);
        link.plcFrame();
        CifxCycleStep(link.channel);
    }
    return nullptr;
}

void BM_FieldbusWakeLateness1ms(benchmark::State &state)
{
    LatenessResult r;
    for (auto _ : state) {
        mlockall(MCL_CURRENT | MCL_FUTURE);
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        // Without explicit scheduling the new thread would inherit its creator's policy and ignore
        // the two settings below.
        pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
        struct sched_param sp = {};
        sp.sched_priority = 82;
        pthread_attr_setschedparam(&attr, &sp);
        pthread_t t;
        r.fifo = 1;
        if (pthread_create(&t, &attr, LatenessLoop, &r) != 0) {
            r.fifo = 0;
            pthread_create(&t, nullptr, LatenessLoop, &r);
        }
        // The thread writes into r on this stack frame, so it must end before r is read.
        pthread_join(t, nullptr);
        pthread_attr_destroy(&attr);
    }
    state.counters["fifo"] = r.fifo;
    state.counters["cycles"] = static_cast<double>(r.us.size());
    state.counters["p99_us"] = Percentile(r.us, 0.99);
    state.counters["p999_us"] = Percentile(r.us, 0.999);
    state.counters["max_us"] = r.us.empty() ? 0 : r.us.back();
}
BENCHMARK(BM_FieldbusWakeLateness1ms)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
