// Safety-board link: one output step for both boards (copy of the real-time
// frame, CRC, write to each line) and one pass of the real-time setters the
// motion cycle calls every millisecond. Each call is timed on its own; the
// counters give the median, the 99th percentile and the worst call in
// microseconds, and the heap allocations made while timing (expected 0).
// The lines are pseudo-terminals in raw mode whose other side a thread
// drains, as a board would.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "bench_alloc.h"
#include "bench_support.h"
#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevfuncsafetycom.h"

namespace {

struct Line {
    int master = -1;
    int slave = -1;
};

std::atomic<bool> g_draining{true};

Line OpenLine()
{
    Line l;
    l.master = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(l.master);
    unlockpt(l.master);
    l.slave = open(ptsname(l.master), O_RDWR | O_NOCTTY);
    struct termios t;
    tcgetattr(l.slave, &t);
    cfmakeraw(&t);
    cfsetspeed(&t, B1500000);
    tcsetattr(l.slave, TCSANOW, &t);
    return l;
}

void Drain(int fd)
{
    char buf[4096];
    while (g_draining) {
        struct pollfd p = {fd, POLLIN, 0};
        if (poll(&p, 1, 10) == 1 && read(fd, buf, sizeof buf) <= 0) return;
    }
}

// gapUs: a pause after each timed call, so that the line is drained between
// steps as it is between the 4 ms cycles.
template <typename F> void TimeEach(benchmark::State &state, F call, int gapUs = 0)
{
    std::vector<double> micros;
    micros.reserve(1 << 20);
    g_allocations = 0;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        g_counting = true;
        call();
        g_counting = false;
        const auto t1 = std::chrono::steady_clock::now();
        if (micros.size() < micros.capacity())
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        if (gapUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(gapUs));
    }
    BenchReportPercentiles(state, micros);
    state.counters["allocations"] = (double)g_allocations.load();
}

void BM_OutputStepTwoBoards(benchmark::State &state)
{
    Line a = OpenLine(), b = OpenLine();
    g_draining = true;
    std::thread da(Drain, a.master), db(Drain, b.master);
    g_fd_uart1 = a.slave;
    g_fd_uart2 = b.slave;
    g_is_fs_frame = 0;
    TimeEach(state, [] { FuncSafetyFrameOutputUpdate(); }, 300);
    g_draining = false;
    da.join();
    db.join();
    g_fd_uart1 = g_fd_uart2 = -1;
    for (int fd : {a.slave, b.slave, a.master, b.master}) close(fd);
}
BENCHMARK(BM_OutputStepTwoBoards)->Iterations(10000);

// The floor under the step: two bare writes of a frame of the same size to
// the same kind of lines, no controller code, timed the same way.
void BM_BarePtyWriteTwoLines(benchmark::State &state)
{
    Line a = OpenLine(), b = OpenLine();
    g_draining = true;
    std::thread da(Drain, a.master), db(Drain, b.master);
    static uint8_t frame[sizeof(FUNC_SAFETY_RT_FRAME)] = {0xAA};
    const int fa = a.slave, fb = b.slave;
    TimeEach(state, [fa, fb] {
        benchmark::DoNotOptimize(write(fa, frame, sizeof frame));
        benchmark::DoNotOptimize(write(fb, frame, sizeof frame));
    }, 300);
    g_draining = false;
    da.join();
    db.join();
    for (int fd : {a.slave, b.slave, a.master, b.master}) close(fd);
}
BENCHMARK(BM_BarePtyWriteTwoLines)->Iterations(10000);

// The same step with both lines on /dev/null: the copy, the CRC and the
// write call without the terminal layer's work.
void BM_OutputStepNullLines(benchmark::State &state)
{
    g_fd_uart1 = open("/dev/null", O_WRONLY);
    g_fd_uart2 = open("/dev/null", O_WRONLY);
    g_is_fs_frame = 0;
    TimeEach(state, [] { FuncSafetyFrameOutputUpdate(); });
    close(g_fd_uart1);
    close(g_fd_uart2);
    g_fd_uart1 = g_fd_uart2 = -1;
}
BENCHMARK(BM_OutputStepNullLines)->Iterations(100000);

void BM_MotionCycleSetters(benchmark::State &state)
{
    float target[6] = {1, 2, 3, 4, 5, 6}, actual[6] = {1, 2, 3, 4, 5, 6}, pose[6] = {400, 0, 300, 180, 0, 90};
    int hs[6] = {1, 2, 3, 4, 5, 6}, ls[6] = {7, 8, 9, 10, 11, 12}, torque[6] = {0, 1, 2, 3, 4, 5};
    TimeEach(state, [&] {
        jfsSetTargetJointPos(target);
        jfsSetActualJointPos(actual);
        jfsSetRobotMode(0);
        jfsSetRobotState(2);
        jfsSetRobotToolNo(1);
        jfsSetRobotTCPFramePose(pose);
        jfsSetHighSpeedEncoderValue(hs);
        jfsSetLowSpeedEncoderValue(ls);
        jfsSetActualJointTorque(torque);
        benchmark::ClobberMemory();
    });
}
BENCHMARK(BM_MotionCycleSetters)->Iterations(200000);

}  // namespace
