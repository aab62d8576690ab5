// The PLC library's log line queue as the bridge uses it: the benchmark
// thread, as the PLC cycle, queues a burst of 120-character lines each
// millisecond, and a second thread, as the bridge's log drain, takes out
// all there is each millisecond. The two run unsynchronised, so their spans
// overlap and contend for the queue's lock as they do in the bridge. The
// time of a pair is a line's en_queue plus its de_queue, each timed on its
// own thread; the counters give the median, the 99th percentile and the
// worst pair in microseconds, the 99th percentiles of each side alone and of
// the pairs after the first two lines of a burst, and the lines lost to
// overwriting (0 while the drain keeps its millisecond).

#include <benchmark/benchmark.h>
#include <pthread.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "plcsrv/framework/genque.h"

namespace {

const int kLines = 100000;
const int kLineLength = 120;
const int kLinesPerCycle = 100;
const struct timespec kCycle = {0, 1000000};

struct Run {
    CharGenQue queue;
    std::atomic<bool> done{false};
    std::vector<double> takeMicros = std::vector<double>(kLines, -1.0);
};

double micros_between(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b)
{
    return std::chrono::duration<double, std::micro>(b - a).count();
}

double p99(std::vector<double> &v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[(size_t)(0.99 * (double)(v.size() - 1))];
}

void *drain(void *arg)
{
    Run *run = (Run *)arg;
    char out[GENQUE_SLOT_SIZE];
    for (;;) {
        const bool finished = run->done.load();
        int len = 0;
        auto t0 = std::chrono::steady_clock::now();
        run->queue.de_queue(out, len);
        auto t1 = std::chrono::steady_clock::now();
        if (len == 0) {
            if (finished) break;
            nanosleep(&kCycle, nullptr);
            continue;
        }
        int index = 0;
        memcpy(&index, out, sizeof index);
        if (index >= 0 && index < kLines) run->takeMicros[(size_t)index] = micros_between(t0, t1);
    }
    return nullptr;
}

void BM_CharGenQueLinePair(benchmark::State &state)
{
    std::vector<double> pairs, puts, takes, settled;
    double lost = 0;
    for (auto _ : state) {
        std::unique_ptr<Run> run(new Run);
        std::vector<double> putMicros((size_t)kLines);
        pthread_t consumer;
        pthread_create(&consumer, nullptr, drain, run.get());
        char line[kLineLength];
        memset(line, 'x', sizeof line);
        for (int i = 0; i < kLines; i++) {
            memcpy(line, &i, sizeof i);
            auto t0 = std::chrono::steady_clock::now();
            run->queue.en_queue(line, kLineLength);
            auto t1 = std::chrono::steady_clock::now();
            putMicros[(size_t)i] = micros_between(t0, t1);
            if ((i + 1) % kLinesPerCycle == 0) nanosleep(&kCycle, nullptr);
        }
        run->done.store(true);
        pthread_join(consumer, nullptr);
        for (int i = 0; i < kLines; i++) {
            if (run->takeMicros[(size_t)i] < 0)
                lost++;
            else
                pairs.push_back(putMicros[(size_t)i] + run->takeMicros[(size_t)i]);
            puts.push_back(putMicros[(size_t)i]);
            if (i % kLinesPerCycle >= 2 && run->takeMicros[(size_t)i] >= 0)
                settled.push_back(putMicros[(size_t)i] + run->takeMicros[(size_t)i]);
            if (run->takeMicros[(size_t)i] >= 0) takes.push_back(run->takeMicros[(size_t)i]);
        }
    }
    // Each side alone, and the pairs without the first two lines of each
    // burst (the first calls after a sleep find cold caches), to tell what
    // makes the tail.
    state.counters["put_p99_us"] = p99(puts);
    state.counters["take_p99_us"] = p99(takes);
    state.counters["settled_p99_us"] = p99(settled);
    BenchReportPercentiles(state, pairs);
    state.counters["lost_lines"] = lost / (double)state.iterations();
}

}  // namespace

BENCHMARK(BM_CharGenQueLinePair)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
