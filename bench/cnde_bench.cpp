// Time of the 1 ms sample step with 20 variables, of the 100-sample frame
// (hex text and copy into the segment), of one output frame of the whole
// output catalogue built and sent over loopback, and the round trip of a
// protocol-version request to the data-exchange receiver beside a bare UDP
// echo of the same run. Counters: median, 99th percentile and worst in
// microseconds, and the heap allocations while timing (expected 0).

#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include "bench_alloc.h"
#include "bench_support.h"
#include "cmdiface/clientlink/kxcmdfbkcnde.h"
#include "cmdiface/clientlink/kxcmdfbkcnde_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/shm_app.h"

namespace {

// Runs call() once untimed, so that first-use work stays out of the figures, then clocks each call
// on its own. A callback may clear g_counting to keep its preparation out of allocs, but must set
// it again before the measured part; the clock runs on regardless. allocs is the total over the
// iterations, not a mean per call.
template <typename Call>
void timeCalls(benchmark::State &state, Call call)
{
    call();
    std::vector<double> micros;
    micros.reserve(1 << 20);
    // Zeroed after the warm-up and the reserve, since a callback may leave g_counting on when it
    // returns.
    g_allocations = 0;
    for (auto _ : state) {
        const auto from = std::chrono::steady_clock::now();
        g_counting = true;
        call();
        g_counting = false;
        const auto to = std::chrono::steady_clock::now();
        // Once the reserved room (at least 1,048,576 samples) is full, later calls still count
        // towards allocs but no longer enter the percentiles.
        if (micros.size() < micros.capacity()) micros.push_back(std::chrono::duration<double, std::micro>(to - from).count());
    }
    BenchReportPercentiles(state, micros);
    state.counters["allocs"] = (double)g_allocations.load();
}

STATUS_FBK_1MS g_snapshot;

void BM_StateRecord20(benchmark::State &state)
{
    CTL_QUERY_PARAM sel = {};
    sel.cnt_id = 20;
    // Spreads the ids over 0, 19, 38 and so on up to 361.
    for (int i = 0; i < 20; ++i) sel.var_id[i] = (uint16_t)(i * 19);
    Reset1MsData();
    timeCalls(state, [&] { CTL_State_RecordStep(&g_snapshot, &sel); });
}
BENCHMARK(BM_StateRecord20);

void BM_MsStateFrame(benchmark::State &state)
{
    InitMutex();
    static std::vector<char> segment(TASK_SHM_SIZE);
    CTL_QUERY_PARAM sel = {};
    sel.cnt_id = 20;
    timeCalls(state, [&] {
        // The hundred samples are recorded anew for each frame with counting off, so allocs covers
        // MsStateFrameStep alone; their time still lies within the clocked call.
        g_counting = false;
        for (int i = 0; i < 100; ++i) CTL_State_RecordStep(&g_snapshot, &sel);
        memset(segment.data() + SHM_OFFSET_MS_FRAME, 0, 4);
        g_counting = true;
        MsStateFrameStep(segment.data());
    });
}
BENCHMARK(BM_MsStateFrame);

std::vector<uint8_t> Frame(uint8_t type, const std::string &data)
{
    std::vector<uint8_t> f(data.size() + 8);
    MakeData_CNDE(0, type, (const uint8_t *)data.data(), (int)data.size(), f.data());
    return f;
}

// Owns a connected UDP socket, so send needs no address and recv takes datagrams from the receiver
// only. The port is read on construction, so StartReceiver has to run first. The 1 s receive
// timeout turns a lost reply into one very long sample.
struct Client {
    int fd;
    Client()
    {
        fd = socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in to = {};
        to.sin_family = AF_INET;
        to.sin_port = htons(cndeReceiverPort());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connect(fd, (sockaddr *)&to, sizeof to);
        timeval tv = {1, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Client() { close(fd); }
    void Ask(const std::vector<uint8_t> &f)
    {
        uint8_t buf[8192];
        send(fd, f.data(), f.size(), 0);
        recv(fd, buf, sizeof buf, 0);
    }
};

// The library may enter a benchmark function several times and two benchmarks need the receiver,
// so the flag lets only the first call start it. The environment variable is set beforehand so
// that the start can see it.
void StartReceiver()
{
    static bool started = false;
    if (started) return;
    started = true;
    setenv("ROBOT_BIND_LOOPBACK", "1", 1);
    cndeReset();
    cndeReceiverStart(0);
}

void BM_OutputFrameFullCatalogue(benchmark::State &state)
{
    StartReceiver();
    Client c;
    const char *all =
        "std_DI_box,cfg_DI_box,cfg_DI_tool,std_AI0_box,std_AI1_box,std_AI_tool,run_up_time,target_joint_pos,"
        "target_joint_vel,target_joint_acc,target_joint_current,target_joint_torque,actual_joint_torque,"
        "actual_joint_pos,actual_joint_vel,actual_joint_current,actual_TCP_pos,actual_TCP_vel,actual_TCP_force,"
        "target_TCP_pos,target_TCP_vel,std_DO_box,cfg_DO_box,cfg_DO_tool,std_AO0_box,std_AO1_box,std_AO_tool,"
        "robot_mode,collision_level,speed_scaling_man,speed_scaling_auto,program_state,line_number,payload,"
        "pay_cog,output_BIT_reg_8x,output_INT_reg_,output_DOUBLE_reg_,motion_queue_len,ft_sensor_data,"
        "servoj_time,main_code,sub_code,emergency_stop,motion_done,timestamp_us,actual_joint_temp";
    c.Ask(Frame(1, std::string("\x10\x27", 2) + all));  // the peer is this client
    uint8_t buf[8192];
    timeCalls(state, [&] {
        CNDE_Frame_Proc();
        g_counting = false;
        // Takes the frame off the socket so that unread ones do not pile up in its buffer; this
        // wait is clocked.
        recv(c.fd, buf, sizeof buf, 0);
        g_counting = true;
    });
}
BENCHMARK(BM_OutputFrameFullCatalogue);

void BM_ProtocolRequestRoundTrip(benchmark::State &state)
{
    StartReceiver();
    Client c;
    const std::vector<uint8_t> f = Frame(8, "");
    timeCalls(state, [&] { c.Ask(f); });
}
BENCHMARK(BM_ProtocolRequestRoundTrip);

void BM_BareUdpEcho(benchmark::State &state)
{
    const int server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(server, (sockaddr *)&addr, sizeof addr);
    socklen_t len = sizeof addr;
    // bind was given port 0, so the system picked a free one; it is read back here for the client
    // to connect to.
    getsockname(server, (sockaddr *)&addr, &len);
    std::thread echo([server] {
        uint8_t buf[2048];
        for (;;) {
            sockaddr_in from = {};
            socklen_t n = sizeof from;
            const ssize_t got = recvfrom(server, buf, sizeof buf, 0, (sockaddr *)&from, &n);
            if (got <= 0) return;
            // A single byte 0xFF is the stop signal; the timed messages are 8 bytes long and so
            // are never taken for it.
            if (got == 1 && buf[0] == 0xFF) return;
            sendto(server, buf, (size_t)got, 0, (sockaddr *)&from, n);
        }
    });
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    connect(fd, (sockaddr *)&addr, sizeof addr);
    uint8_t msg[8] = {0x5A, 0x5A, 0, 8, 0, 0, 0xA5, 0xA5}, buf[64];
    timeCalls(state, [&] {
        send(fd, msg, sizeof msg, 0);
        recv(fd, buf, sizeof buf, 0);
    });
    const uint8_t stop = 0xFF;
    send(fd, &stop, 1, 0);
    // The thread reads from server until it ends, so the join comes before the close; a
    // std::thread destroyed unjoined would end the program.
    echo.join();
    close(fd);
    close(server);
}
BENCHMARK(BM_BareUdpEcho);

}  // namespace
