// UDP auxiliary controller link: an input thread that waits for the peer's
// frame and supervises loss and disconnection, an output thread that sends
// the record's outputs, both on an absolute grid of one period.

#include "peridrv/jdevudpdriver.h"
#include "peridrv/jdevudpdriver_testhooks.h"

#include <arpa/inet.h>
#include <errno.h>
#include <math.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "basetools/crc16.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"

// Exchanges fixed-layout frames with one UDP peer and mirrors them in a shared record that command
// threads read and write. Loading starts two periodic threads: the input thread opens the socket,
// receives, checks and stores the peer's inputs, while the output thread builds a frame from the
// record and sends it. Lost frames are counted over a window of slots and silence is added up as
// time; past either limit the socket is closed, the cause is recorded and both threads end. Ended
// threads stay unjoined until a later load, unload or reset. Record elements are accessed
// atomically one by one, so a group of them is no snapshot.
AUX_SERVO_DATA g_auxServoData;

namespace {

// ---- settings ----
std::mutex g_ipLock;  // the address text, read at socket set-up
char s_mdbs_ip[20] = UDP_AUX_DEFAULT_IP;
// The port and the address are read when the socket is opened, so a change needs a new load. The
// period and the supervision limits are read as the cycles run and take effect on a running link.
std::atomic<int32_t> s_mdbs_port{2021};
std::atomic<int32_t> s_mdbs_period{2};
std::atomic<uint16_t> s_udpPkgLossChkTime{50};
std::atomic<uint16_t> s_udpPkgLossNum{5};
std::atomic<uint16_t> s_udpDisconnectTime{50};
std::atomic<uint8_t> s_udpAutoReconnEnable{1};
std::atomic<uint16_t> s_udpReconnPeriod{2};
std::atomic<uint16_t> s_udpReconnTimes{5};
std::atomic<uint16_t> s_udpselfStartEnable{0};

// ---- link state ----
std::atomic<int> s_mdbs_sockfd{-1};
// Held shared by every use of the socket and exclusively by its close, so a
// descriptor is never used after it is closed (and perhaps reused).
std::shared_mutex g_sockUse;
std::atomic<uint32_t> s_peerAddr{0};  // network order
std::atomic<uint16_t> s_peerPort{0};  // network order; follows the peer's last datagram
// 1 from a load until an unload or a link failure.
std::atomic<uint8_t> isLoadDriver{0};
// 0 while no failure is recorded, 1 after a bad address, a send error or too long a silence, 2
// after too many lost frames or an error word from the peer.
std::atomic<uint8_t> s_mdbs_comstate{0};
std::atomic<uint8_t> s_udpReconnectState{0};
// Set when the link fails by itself; it ends both threads and, unlike s_threadStop, lets them
// clear the record.
std::atomic<uint8_t> s_driver_exit{0};
std::atomic<uint8_t> s_threadStop{0};  // the destroy's stop: no leaving actions
std::atomic<uint16_t> s_udpCurDisconnTime{0};
// The loss window belongs to the input cycle alone: the thread clears it
// when it starts, and only a reset with no thread running clears it else.
uint8_t s_udpPkgLossState[UDP_AUX_LOSS_SLOTS];
// The highest slot index in use, not the number of slots: 25 means slots 0 to 25.
std::atomic<uint16_t> s_udpChkLossPkgNum{25};
std::atomic<uint16_t> s_udpCurPkgNum{0};
std::atomic<uint16_t> s_udpLossedPkgCount{0};
pthread_t intid, outtid;
std::atomic<bool> s_threadsStarted{false};  // the reset reads it without the load lock
std::mutex g_loadLock;  // load, unload and reset from command threads

// Relaxed whole-word access to the shared record.
template <typename T> T Load(const T &v)
{
    T out;
    __atomic_load(&v, &out, __ATOMIC_RELAXED);
    return out;
}
template <typename T> void Store(T &v, T value) { __atomic_store(&v, &value, __ATOMIC_RELAXED); }
template <typename T> void CopyOut(T *dst, const T *src, int n)
{
    for (int i = 0; i < n; ++i) dst[i] = Load(src[i]);
}
template <typename T> void CopyIn(T *dst, const T *src, int n)
{
    for (int i = 0; i < n; ++i) Store(dst[i], src[i]);
}

// This clears the frame head and both frame counters too, so the head has to be written again when
// a socket is opened.
void ZeroRecord(void)
{
    uint8_t *p = (uint8_t *)&g_auxServoData;
    for (size_t i = 0; i < sizeof g_auxServoData; ++i) __atomic_store_n(p + i, 0, __ATOMIC_RELAXED);
}

// ---- frame words, little-endian ----
void Put16(uint8_t *f, int at, uint16_t v)
{
    f[at] = (uint8_t)v;
    f[at + 1] = (uint8_t)(v >> 8);
}
void Put32(uint8_t *f, int at, uint32_t v)
{
    Put16(f, at, (uint16_t)v);
    Put16(f, at + 2, (uint16_t)(v >> 16));
}
uint16_t Get16(const uint8_t *f, int at) { return (uint16_t)(f[at] | f[at + 1] << 8); }
uint32_t Get32(const uint8_t *f, int at) { return Get16(f, at) | (uint32_t)Get16(f, at + 2) << 16; }
// The word is put together first and its bits are then taken over unchanged: 00 00 80 3F gives
// 0x3F800000, which is 1.0.
float GetFloat(const uint8_t *f, int at)
{
    const uint32_t bits = Get32(f, at);
    float v;
    memcpy(&v, &bits, sizeof v);
    return v;
}
uint32_t FloatBits(float v)
{
    uint32_t bits;
    memcpy(&bits, &v, sizeof bits);
    return bits;
}

// Fraction dropped, negative and NaN values 0, above the range the largest value.
uint32_t VelocityWord(float v)
{
    // Written as a negated comparison because NaN fails every comparison and so ends up here as
    // well.
    if (!(v > 0)) return 0;
    // 2 to the power of 32 no longer fits, and casting it would be undefined behaviour. Below it
    // the cast cuts the fraction: 12.9 becomes 12.
    if (v >= 4294967296.0f) return 0xFFFFFFFFu;
    return (uint32_t)v;
}

// CRC input: the low byte of each 16-bit word from word 1 on.
uint16_t FrameCrc(const uint8_t *frame, int words)
{
    uint8_t lows[UDP_AUX_IN_FRAME_LEN / 2];
    for (int w = 1; w <= words; ++w) lows[w - 1] = frame[2 * w];
    return crc16table(lows, (uint16_t)words);
}

// 50 ms at a period of 2 ms gives 25. The cap keeps the result a valid index into
// s_udpPkgLossState, and a loss time shorter than the period gives 0, a window of one slot.
uint16_t WindowSlots(int lossTime, int period)
{
    const int n = period > 0 ? lossTime / period : 0;
    return (uint16_t)(n > UDP_AUX_LOSS_SLOTS - 1 ? UDP_AUX_LOSS_SLOTS - 1 : n);
}

// The exchange hands the descriptor to one caller only, so a second close finds -1 and does
// nothing. The exclusive lock waits until a running receive slice or send has let go of the
// socket.
void CloseSocket(void)
{
    std::unique_lock<std::shared_mutex> use(g_sockUse);
    const int fd = s_mdbs_sockfd.exchange(-1);
    if (fd >= 0) close(fd);
}

// A failure of the link: the first kind recorded stays.
void FailLink(uint8_t state)
{
    // The caller must not hold g_sockUse, or the close would wait for its own caller.
    CloseSocket();
    uint8_t none = 0;
    // Writes only while the state is 0: if a loss has recorded 2, a send error that follows does
    // not turn it into 1.
    s_mdbs_comstate.compare_exchange_strong(none, state);
    s_driver_exit = 1;
}

bool Stopping(void) { return s_driver_exit || s_threadStop; }

int PeriodMs(void)
{
    const int p = s_mdbs_period;
    return p > 0 ? p : 1;
}

// The receive time-out, five periods, bounded so that a very long period
// neither overflows the wait nor the disconnect sum.
int WaitMs(void)
{
    // A period of 2 ms gives 10 ms. The product is formed in 64 bits, and a period of 20000 ms is
    // cut from 100000 to 60000.
    const int64_t w = 5 * (int64_t)PeriodMs();
    return w > 60000 ? 60000 : (int)w;
}

int64_t NowMs(void)
{
    // The monotonic clock keeps deadlines right when the system time is set.
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

void SleepMs(int ms)
{
    struct timespec t = {ms / 1000, (long)(ms % 1000) * 1000000L};
    clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr);
}

// Waits up to timeoutMs for a datagram of the configured peer into buf.
// Its length, -1 on time-out or error, -2 when interrupted.
int ReceiveFromPeer(uint8_t *buf, int timeoutMs)
{
    // The deadline is fixed once, so datagrams from other senders cannot prolong the wait.
    const int64_t deadline = NowMs() + timeoutMs;
    for (;;) {
        const int64_t left = deadline - NowMs();
        if (left <= 0) return -1;
        // Waited in slices of at most 10 ms so that a close never waits long.
        std::shared_lock<std::shared_mutex> use(g_sockUse);
        const int fd = s_mdbs_sockfd;
        if (fd < 0) {
            // The lock is released before the sleep so that opening and closing are not held up.
            // Sleeping out the rest keeps a caller without a socket from spinning.
            use.unlock();
            SleepMs((int)left);
            return -1;
        }
        struct pollfd p = {fd, POLLIN, 0};
        const int r = poll(&p, 1, (int)(left < 10 ? left : 10));
        if (r == 0) continue;
        if (r < 0) return errno == EINTR ? -2 : -1;
        struct sockaddr_in from;
        socklen_t fromLen = sizeof from;
        // Cleared for each datagram, so the bytes behind a short one read as zero and nothing of a
        // discarded one remains.
        memset(buf, 0, UDP_AUX_IN_FRAME_LEN);
        // poll may report a datagram that the kernel then discards, for example for a bad
        // checksum. MSG_DONTWAIT turns that case into another round instead of a blocked thread
        // that holds the lock.
        const ssize_t n = recvfrom(fd, buf, UDP_AUX_IN_FRAME_LEN, MSG_DONTWAIT, (struct sockaddr *)&from, &fromLen);
        if (n < 0) {
            if (errno == EINTR) return -2;
            if (errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return -1;
        }
        // Only the address is compared. The port may change, and the next line makes the output
        // thread answer to the port last used.
        if (from.sin_family != AF_INET || from.sin_addr.s_addr != s_peerAddr) continue;  // not our peer
        s_peerPort = from.sin_port;
        return (int)n;
    }
}

// Steps 3 of the input cycle: nothing arrived.
void MissingFrame(uint8_t *buf)
{
    const int wait = WaitMs();
    s_udpReconnectState = 1;
    // Added as int and capped, because a wrapped 16-bit sum would make a long silence look short.
    // With a period of 2 ms each miss adds 10, so a limit of 50 is passed at the sixth miss, with
    // 60.
    const int sum = s_udpCurDisconnTime + wait;
    s_udpCurDisconnTime = (uint16_t)(sum > 65535 ? 65535 : sum);
    if (s_udpCurDisconnTime <= s_udpDisconnectTime) return;
    // With the defaults this makes five tries of 10 ms with pauses of 2 ms, about 60 ms more
    // before the link is given up.
    if (s_udpAutoReconnEnable == 1) {
        const int times = s_udpReconnTimes;
        for (int i = 0; i < times && !s_threadStop; ++i) {
            // Any datagram from the peer ends the silence, whatever it holds. Its content is not
            // evaluated; the next cycle waits for a new one.
            if (ReceiveFromPeer(buf, wait) >= 0) {
                s_udpCurDisconnTime = 0;
                Write_Log(4, "udp driver auto reconnected");
                return;
            }
            SleepMs(s_udpReconnPeriod);
        }
        // A stop by the destroy is no link failure, so none is recorded.
        if (s_threadStop) return;
    }
    FailLink(1);
}

void ApplyFrame(const uint8_t *f)
{
    AUX_SERVO_DATA &d = g_auxServoData;
    for (int k = 0; k < AUX_SERVO_NUM; ++k) {
        // An axis that is not activated keeps its last stored values.
        if (Load(d.servo_activation_status[k]) == 0) continue;
        // Axis blocks are 30 bytes long and start behind the head: axis 0 at byte 2, axis 1 at
        // byte 32 with its position at 34.
        const int b = 2 + 30 * k;
        Store(d.servo_status_word[k], Get16(f, b));
        // The detour over int32_t extends the sign: FFFFFFFF becomes -1, not 4294967295.
        Store(d.servo_pos_fbk[k], (int64_t)(int32_t)Get32(f, b + 2));
        Store(d.servo_home_staus[k], Get16(f, b + 6));
        Store(d.servo_home_actual_search_vel[k], GetFloat(f, b + 8));
        Store(d.servo_home_actual_latch_vel[k], GetFloat(f, b + 12));
        Store(d.servo_errorcode[k], Get16(f, b + 16));
    }
    for (int i = 0; i < AUX_PIOIN_NUM; ++i) Store(d.digital_input[i], Get16(f, 122 + 2 * i));
    for (int i = 0; i < AUX_ADCIN_NUM; ++i) Store(d.analogue_input[i], Get16(f, 138 + 2 * i));
    Store(d.welding_current_input, GetFloat(f, 146));
    Store(d.welding_voltage_input, GetFloat(f, 150));
}

void *ThreadBody(int (*cycle)(void))
{
    struct timespec next;
    SysCycleStart(&next);
    while (!Stopping()) {
        cycle();
        // Asked again after the cycle, so that a stop does not have to wait for another period.
        if (Stopping()) break;
        // next holds the point of the grid, so the time a cycle takes does not add to the period;
        // the period is read anew each time.
        SysCycleSleep(&next, (long)PeriodMs() * 1000000L);
    }
    // After a failure both threads come through here. A new load joins them first, so a late
    // clearing cannot hit the record of the new link. When the destroy stops the threads, the
    // record keeps its values.
    if (!s_threadStop) {  // a link failure: the record is cleared
        isLoadDriver = 0;
        ZeroRecord();
    }
    return nullptr;
}

void ClearSupervision(void)
{
    s_udpCurDisconnTime = 0;
    s_udpCurPkgNum = 0;
    s_udpLossedPkgCount = 0;
}

}  // namespace

// ---- accessors ----

int jdevGetAuxServoPos(int64_t *aux_servo)
{
    // The array must have room for AUX_SERVO_NUM entries; the other axis accessors expect the
    // same.
    CopyOut(aux_servo, g_auxServoData.servo_pos_fbk, AUX_SERVO_NUM);
    return 0;
}
int jdevGetAuxServoStatus(uint16_t *aux_servo)
{
    CopyOut(aux_servo, g_auxServoData.servo_status_word, AUX_SERVO_NUM);
    return 0;
}
int jdevGetAuxServoHomeStatus(uint16_t *home_status)
{
    CopyOut(home_status, g_auxServoData.servo_home_staus, AUX_SERVO_NUM);
    return 0;
}
int jdevGetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch)
{
    CopyOut(servo_home_search, g_auxServoData.servo_home_actual_search_vel, AUX_SERVO_NUM);
    CopyOut(servo_home_latch, g_auxServoData.servo_home_actual_latch_vel, AUX_SERVO_NUM);
    return 0;
}
int jdevGetAuxErrorCode(uint16_t *error_code)
{
    CopyOut(error_code, g_auxServoData.servo_errorcode, AUX_SERVO_NUM);
    return 0;
}
int jdevGetAuxDin(uint16_t *digital_input)
{
    CopyOut(digital_input, g_auxServoData.digital_input, AUX_PIOIN_NUM);
    return 0;
}
int jdevGetAuxAin(uint16_t *ana_input)
{
    CopyOut(ana_input, g_auxServoData.analogue_input, AUX_ADCIN_NUM);
    return 0;
}
int jdevGetAuxActualVoltage(float *voltage)
{
    *voltage = Load(g_auxServoData.welding_voltage_input);
    return 0;
}
int jdevGetAuxActualCurrent(float *current)
{
    *current = Load(g_auxServoData.welding_current_input);
    return 0;
}
int jdevSetAuxServoControl(uint16_t *contro_word)
{
    // Takes effect with the next output frame built, and only for axes whose activation status is
    // not 0.
    CopyIn(g_auxServoData.servo_control_word, contro_word, AUX_SERVO_NUM);
    return 0;
}
int jdevSetAuxServoPos(int64_t *servo_pos_cmd)
{
    // The record keeps 64 bits, but the output frame carries only the low 32 of them.
    CopyIn(g_auxServoData.servo_pos_cmd, servo_pos_cmd, AUX_SERVO_NUM);
    return 0;
}
int jdevSetAuxServoHomeControl(uint16_t *contro_word)
{
    CopyIn(g_auxServoData.servo_home_control, contro_word, AUX_SERVO_NUM);
    return 0;
}
int jdevSetAuxServoHomeParam(float *servo_home_search, float *servo_home_latch)
{
    CopyIn(g_auxServoData.servo_home_search_vel, servo_home_search, AUX_SERVO_NUM);
    CopyIn(g_auxServoData.servo_home_latch_vel, servo_home_latch, AUX_SERVO_NUM);
    return 0;
}
int jdevSetAuxServoActivationStatus(uint8_t *status)
{
    // 0 switches an axis off in both directions: its output block is sent as zeros and its input
    // block is no longer stored.
    CopyIn(g_auxServoData.servo_activation_status, status, AUX_SERVO_NUM);
    return 0;
}
int jdevSetAuxDout(uint16_t *digital_output)
{
    CopyIn(g_auxServoData.digital_output, digital_output, AUX_PIOOUT_NUM);
    return 0;
}
int jdevSetAuxAout(uint16_t *ana_output)
{
    CopyIn(g_auxServoData.analogue_output, ana_output, AUX_ADCOUT_NUM);
    return 0;
}
int jdevSetAuxVoltage(float voltage) { Store(g_auxServoData.welding_voltage_output, voltage); return 0; }
int jdevSetAuxCurrent(float current) { Store(g_auxServoData.welding_current_output, current); return 0; }

// ---- settings and state ----

int jdevSetUDPClientComParam(const char *ip, int port, int period, uint16_t lossPkgTime, uint16_t lossPkgNum,
                             uint16_t disconnectTime, uint8_t reconnectEnable, uint16_t reconnectPeriod,
                             uint16_t reconnectNum, uint8_t selfStartEnable)
{
    // The check comes before any assignment, so a refused call leaves all settings as they were.
    if (ip == nullptr || period <= 0 || lossPkgTime > 1000 || lossPkgNum < 1 || lossPkgNum > 20 ||
        disconnectTime > 1000 || reconnectEnable > 1 || reconnectPeriod > 1000 || reconnectNum > 50)
        return 4;
    {
        std::lock_guard<std::mutex> lock(g_ipLock);
        // Clearing the array and copying at most one byte less than its size keeps the text
        // terminated. Whether it is an IPv4 address is found out only at the load.
        memset(s_mdbs_ip, 0, sizeof s_mdbs_ip);
        strncpy(s_mdbs_ip, ip, sizeof s_mdbs_ip - 1);
    }
    s_mdbs_port = port;
    s_mdbs_period = period;
    s_udpPkgLossChkTime = lossPkgTime;
    s_udpPkgLossNum = lossPkgNum;
    s_udpDisconnectTime = disconnectTime;
    s_udpAutoReconnEnable = reconnectEnable;
    s_udpReconnPeriod = reconnectPeriod;
    s_udpReconnTimes = reconnectNum;
    s_udpselfStartEnable = selfStartEnable;
    s_udpChkLossPkgNum = WindowSlots(lossPkgTime, period);
    return 0;
}

int jdevGetUDPClientComParam(char *ip, int *port, int *period, uint16_t *lossPkgTime, uint16_t *lossPkgNum,
                             uint16_t *disconnectTime, uint8_t *reconnectEnable, uint16_t *reconnectPeriod,
                             uint16_t *reconnectNum, uint8_t *selfStartEnable)
{
    {
        std::lock_guard<std::mutex> lock(g_ipLock);
        // The whole array is copied, so ip needs room for 20 bytes however short the address is.
        memcpy(ip, s_mdbs_ip, sizeof s_mdbs_ip);
    }
    *port = s_mdbs_port;
    *period = s_mdbs_period;
    *lossPkgTime = s_udpPkgLossChkTime;
    *lossPkgNum = s_udpPkgLossNum;
    *disconnectTime = s_udpDisconnectTime;
    *reconnectEnable = s_udpAutoReconnEnable;
    *reconnectPeriod = s_udpReconnPeriod;
    *reconnectNum = s_udpReconnTimes;
    *selfStartEnable = (uint8_t)s_udpselfStartEnable;
    return 0;
}

int jdevLoadUDPDriver(void)
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    if (s_threadsStarted && s_driver_exit) {  // threads ending after a link failure: reclaimed first
        pthread_join(intid, nullptr);
        pthread_join(outtid, nullptr);
        s_threadsStarted = false;
    }
    // Cleared only after the joins above; a thread still on its way out could otherwise find
    // Stopping() false and carry on.
    s_driver_exit = 0;
    ClearSupervision();
    s_udpChkLossPkgNum = WindowSlots(s_udpPkgLossChkTime, s_mdbs_period);
    if (isLoadDriver) return -1;
    struct in_addr peer;
    {
        std::lock_guard<std::mutex> ipLock(g_ipLock);
        // Tested before any thread exists, so a bad address fails the load itself, with link state
        // 1.
        if (inet_pton(AF_INET, s_mdbs_ip, &peer) != 1) {
            Write_Log(4, "udp driver peer address is not IPv4: %s", s_mdbs_ip);
            s_mdbs_comstate = 1;
            return 1;
        }
    }
    s_mdbs_comstate = 0;
    // Set before the threads start: an input thread that fails at once clears it again, and a
    // later store here would hide that.
    isLoadDriver = 1;
    if (UDPClientThreadCreate() != 0) {
        isLoadDriver = 0;
        return 1;
    }
    return 0;
}

int jdevUnloadUDPDriver(void)
{
    std::lock_guard<std::mutex> lock(g_loadLock);
    Write_Log(2, "udp driver un load");
    s_mdbs_comstate = 0;
    s_udpReconnectState = 0;
    ClearSupervision();
    if (!isLoadDriver) {
        // A link failure ended the threads and cleared the load: they are
        // reclaimed here, or they would stay unjoined until the next load.
        if (s_threadsStarted) UDPClientThreadDestroy();
        return -1;
    }
    // When a join fails the driver stays marked as loaded, so that the unload can be tried again.
    if (UDPClientThreadDestroy() != 0) return 1;
    isLoadDriver = 0;
    return 0;
}

int jdevGetUDPClientComState(uint8_t *comState, uint8_t *reconnectState)
{
    *comState = s_mdbs_comstate;
    *reconnectState = s_udpReconnectState;
    return 0;
}

int jdevGetUDPDriverState(uint8_t *state)
{
    *state = isLoadDriver;
    return 0;
}

int jdevUDPClientComReset(void)
{
    Write_Log(2, "UDP Client Com Reset");
    // Only a link with a recorded failure is loaded again; one without is left alone. The result
    // of the load is not passed on.
    if (s_mdbs_comstate != 0) jdevLoadUDPDriver();
    return 0;
}

int jdevUDPClientComClose(void)
{
    // Forgets the recorded failure and the supervision counters; the threads and the socket are
    // not touched.
    s_mdbs_comstate = 0;
    ClearSupervision();
    s_udpReconnectState = 0;
    return 0;
}

// ---- threads ----

int UDPClientThreadCreate(void)
{
    s_threadStop = 0;
    if (SysThreadCreate(&intid, "udpauxin", 3, 63, 0, judpThreadInputRoutine, nullptr) != 0) {
        Write_Log(2, "create jmodbusThreadInputRoutine failed");
        return -1;
    }
    // Gives the input thread time to open the socket. If that takes longer, the output cycles find
    // no descriptor and send nothing.
    SleepMs(5);
    if (SysThreadCreate(&outtid, "udpauxout", 3, 64, 0, judpThreadOutputRoutine, nullptr) != 0) {
        Write_Log(2, "create jmodbusThreadOutputRoutine failed");
        s_threadStop = 1;
        pthread_join(intid, nullptr);
        return -1;
    }
    s_threadsStarted = true;
    return 0;
}

int UDPClientThreadDestroy(void)
{
    Write_Log(2, "UDP Client Thread Destroy");
    // Set before the close, so that the threads take the missing socket for a stop and leave
    // without clearing the record.
    s_threadStop = 1;
    CloseSocket();
    if (s_threadsStarted) {
        // The input thread may sleep out the rest of its receive wait once the socket is gone, so
        // the join can last that long: up to 10 ms at a period of 2 ms.
        if (pthread_join(intid, nullptr) != 0 || pthread_join(outtid, nullptr) != 0) {
            Write_Log(2, "cancel jmodbusThreadRoutine failed");
            return -1;
        }
        s_threadsStarted = false;
    }
    // The flags may be cleared only now that both threads are joined, since they are what ends the
    // loops.
    s_threadStop = 0;
    s_driver_exit = 0;
    s_udpCurDisconnTime = 0;
    s_mdbs_comstate = 0;
    return 0;
}

int UDPClientSocketOpen(void)
{
    // The socket is not bound: the system picks a local port at the first send, so the peer learns
    // where to answer from the frames it gets.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) {
        Write_Log(4, "udp socket error");
        return -1;
    }
    struct in_addr peer;
    int ok;
    {
        std::lock_guard<std::mutex> lock(g_ipLock);
        ok = inet_pton(AF_INET, s_mdbs_ip, &peer);
        if (ok != 1) Write_Log(4, "udp driver peer address is not IPv4: %s", s_mdbs_ip);
    }
    if (ok != 1) {
        close(fd);
        FailLink(1);
        return -1;
    }
    s_peerAddr = peer.s_addr;
    // The configured port serves the first frames; from the first datagram received on, the peer's
    // own source port replaces it.
    s_peerPort = htons((uint16_t)s_mdbs_port);
    const int timeoutMs = WaitMs();
    struct timeval tv = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
    if (setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) != 0) {
        Write_Log(3, "udp couldn't set receive timeout: %s.", strerror(errno));
        close(fd);
        return -1;
    }
    // Input frames are compared with this field, and a cleared record holds 0 there, so it is
    // written at each opening.
    Store(g_auxServoData.frameHead, (uint16_t)UDP_AUX_FRAME_HEAD);
    // Stored last, because the output thread starts sending as soon as it sees a descriptor and
    // then needs the peer's address and port.
    s_mdbs_sockfd = fd;
    return 0;
}

void UDPClientSocketClose(void) { CloseSocket(); }

void *judpThreadInputRoutine(void *)
{
    memset(s_udpPkgLossState, 0, sizeof s_udpPkgLossState);
    if (UDPClientSocketOpen() != 0) {
        // Not every failed opening goes through FailLink, so the flag is set here to end the
        // output thread as well.
        s_driver_exit = 1;
        if (!s_threadStop) {
            isLoadDriver = 0;
            ZeroRecord();
        }
        return nullptr;
    }
    return ThreadBody(UDPClientInputUpate);
}

void *judpThreadOutputRoutine(void *) { return ThreadBody(UDPClientOutputUpdate); }

// ---- cycles ----

void UDPClientBuildOutputFrame(uint8_t *f)
{
    const AUX_SERVO_DATA &d = g_auxServoData;
    // Blocks of inactive axes and bytes that no field covers go out as zero.
    memset(f, 0, UDP_AUX_OUT_FRAME_LEN);
    Put16(f, 0, Load(d.frameHead));
    for (int k = 0; k < AUX_SERVO_NUM; ++k) {
        if (Load(d.servo_activation_status[k]) == 0) continue;
        // Output blocks are 28 bytes long, not 30 as in the input frame: axis 1 starts at byte 30.
        // Only the first 16 bytes of a block are filled.
        const int b = 2 + 28 * k;
        Put16(f, b, Load(d.servo_control_word[k]));
        // The cast keeps the low 32 bits, so -1 is sent as FFFFFFFF.
        Put32(f, b + 2, (uint32_t)Load(d.servo_pos_cmd[k]));
        Put16(f, b + 6, Load(d.servo_home_control[k]));
        Put32(f, b + 8, VelocityWord(Load(d.servo_home_search_vel[k])));
        Put32(f, b + 12, VelocityWord(Load(d.servo_home_latch_vel[k])));
    }
    for (int i = 0; i < AUX_PIOOUT_NUM; ++i) Put16(f, 114 + 2 * i, Load(d.digital_output[i]));
    for (int i = 0; i < AUX_ADCOUT_NUM; ++i) Put16(f, 130 + 2 * i, Load(d.analogue_output[i]));
    // Voltage comes before current here; in the input frame the current comes first.
    Put32(f, 138, FloatBits(Load(d.welding_voltage_output)));
    Put32(f, 142, FloatBits(Load(d.welding_current_output)));
    // The peer is sent the loss time and the loss limit in force on this side.
    Put16(f, 146, s_udpPkgLossChkTime);
    Put16(f, 148, s_udpPkgLossNum);
    Put16(f, 150, Load(d.udpSendFrameCount));
    // Computed last, over words 1 to 74, which end with the loss limit at byte 148. The frame
    // counter at byte 150 is not covered.
    Put16(f, 152, FrameCrc(f, 74));
}

int UDPClientOutputUpdate(void)
{
    uint8_t frame[UDP_AUX_OUT_FRAME_LEN];
    UDPClientBuildOutputFrame(frame);
    bool failed = false;
    {
        std::shared_lock<std::shared_mutex> use(g_sockUse);
        const int fd = s_mdbs_sockfd;
        // Returning here leaves the frame counter alone, so it advances only with an attempt to
        // send.
        if (fd < 0 || Stopping()) return 0;  // the input thread has not opened it yet, or the link ended
        struct sockaddr_in to;
        memset(&to, 0, sizeof to);
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = s_peerAddr;
        to.sin_port = s_peerPort;
        if (sendto(fd, frame, sizeof frame, 0, (struct sockaddr *)&to, sizeof to) < 0) {
            // These errors pass, so the link stays up. The frame is not repeated but the counter
            // still advances, so the peer sees a gap.
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) {
                Write_Log(1, "udp driver sendto:%s", strerror(errno));
            } else {
                Write_Log(4, "udp driver write:%s", strerror(errno));
                failed = true;
            }
        }
    }
    if (failed) {  // the close waits for no use of the socket, this one included
        FailLink(1);
        return -1;
    }
    const uint16_t count = Load(g_auxServoData.udpSendFrameCount);
    // The counter runs from 0 to 255 and then starts again at 0, although its field has 16 bits.
    Store(g_auxServoData.udpSendFrameCount, (uint16_t)(count >= 255 ? 0 : count + 1));
    return 0;
}

int UDPClientInputUpate(void)
{
    uint8_t buf[UDP_AUX_IN_FRAME_LEN] = {};
    int len = ReceiveFromPeer(buf, WaitMs());
    // An interrupted wait is passed on as an empty frame, which fails the head test below; it
    // counts neither as silence nor as a lost frame.
    if (len == -2) {
        Write_Log(1, "udp driver recvfrom:%s", strerror(EINTR));
        memset(buf, 0, sizeof buf);
        len = 0;
    } else if (len < 0) {
        MissingFrame(buf);
        return 0;
    }
    if (s_udpCurDisconnTime != 0) {
        Write_Log(4, "udp recv driver disconnect confirm reconnected");
        s_udpCurDisconnTime = 0;
    }
    return UDPClientProcessInputFrame(buf, len);
}

int UDPClientProcessInputFrame(const uint8_t *frame, int len)
{
    AUX_SERVO_DATA &d = g_auxServoData;
    uint8_t f[UDP_AUX_IN_FRAME_LEN] = {};
    // The zero-filled copy lets the fixed offsets be read even when the datagram is short.
    if (len > 0) memcpy(f, frame, len < UDP_AUX_IN_FRAME_LEN ? (size_t)len : sizeof f);
    // A frame with a wrong head is ignored: the window, the loss count and the expected counter
    // stay as they are.
    if (len < 2 || Get16(f, 0) != Load(d.frameHead)) {
        Write_Log(4, "udp recv not found head");
        return 0;
    }
    // A datagram cut short carries neither error word, counter nor CRC: a bad frame.
    const bool whole = len >= UDP_AUX_IN_FRAME_LEN;
    if (whole) {
        const uint16_t error = Get16(f, 154);
        Store(d.inputErrorCode, error);
        // The peer's error word ends the link at once with state 2, before the counter and the CRC
        // are looked at.
        if (error != 0) {
            FailLink(2);
            Write_Log(4, "udp recv driver PLC loss pkg err");
            return 0;
        }
    }
    const uint16_t expected = Load(d.udpRecvFrameCount);
    // The 77 words end with the error word at byte 154, so the counter at byte 156 is not covered
    // by the CRC and is judged by the comparison alone.
    const uint16_t counter = Get16(f, 156), crc = Get16(f, 158), computed = FrameCrc(f, 77);
    const bool crcGood = whole && crc == computed;
    const uint16_t slot = s_udpCurPkgNum < UDP_AUX_LOSS_SLOTS ? s_udpCurPkgNum.load() : 0;
    uint16_t next = expected;
    if (crcGood && counter == expected) {
        // The slot still holds the verdict of the previous pass through the window. A good frame
        // that replaces a loss takes it off the count, which is how old losses expire.
        if (s_udpPkgLossState[slot] && s_udpLossedPkgCount != 0) --s_udpLossedPkgCount;
        s_udpPkgLossState[slot] = 0;
        s_udpReconnectState = 0;
    } else {
        Write_Log(4, "udp recv driver loss pkg err, count: %d  %d crc: 0x%x  0x%x   the 101 register value is 0x%x",
                  expected, counter, computed, crc, Get16(f, 4));
        // A slot already marked is in the count, so a new loss in its place does not raise it
        // again.
        if (!s_udpPkgLossState[slot]) {
            ++s_udpLossedPkgCount;
            // Continues from the peer's counter, so one gap is not counted again at each later
            // frame: with 7 expected and 9 received, one loss is counted and 10 is expected next.
            if (whole) next = counter;
            // The limit itself is still allowed: with a limit of 5 the sixth marked slot ends the
            // link.
            if (s_udpLossedPkgCount > s_udpPkgLossNum) {
                FailLink(2);
                return 0;
            }
        }
        s_udpPkgLossState[slot] = 1;
    }
    // A frame with a good CRC is used even when its counter is not the expected one; a bad or
    // short frame leaves the inputs at their last values.
    if (crcGood) ApplyFrame(f);
    Store(d.udpRecvFrameCount, (uint16_t)(next >= 255 ? 0 : next + 1));
    // With 25 the index returns to 0 after slot 25, so the window spans 26 frames.
    s_udpCurPkgNum = (uint16_t)(slot + 1 > s_udpChkLossPkgNum ? 0 : slot + 1);
    return 0;
}

uint16_t crc16table(uint8_t *ptr, uint16_t len) { return crc16Modbus(ptr, len); }

void jdevUDPGetLinkState(UDP_LINK_STATE *state)
{
    // Each field is read on its own, so on a running link they may stem from different moments.
    state->comState = s_mdbs_comstate;
    state->reconnectState = s_udpReconnectState;
    state->loaded = isLoadDriver;
    state->driverExit = s_driver_exit;
    state->curDisconnTime = s_udpCurDisconnTime;
    state->chkLossPkgNum = s_udpChkLossPkgNum;
    state->curPkgNum = s_udpCurPkgNum;
    state->lossedPkgCount = s_udpLossedPkgCount;
    state->sockfd = s_mdbs_sockfd;
}

void jdevUDPDriverReset(void)
{
    // The threads have to be gone before the window array is cleared below, because it is plain
    // memory that the input cycle uses without a lock.
    if (s_threadsStarted) UDPClientThreadDestroy();
    isLoadDriver = 0;
    CloseSocket();
    // These values repeat the initial values of the settings at the top and have to be changed
    // together with them.
    jdevSetUDPClientComParam(UDP_AUX_DEFAULT_IP, 2021, 2, 50, 5, 50, 1, 2, 5, 0);
    s_mdbs_comstate = 0;
    s_udpReconnectState = 0;
    s_driver_exit = 0;
    s_threadStop = 0;
    ClearSupervision();
    memset(s_udpPkgLossState, 0, sizeof s_udpPkgLossState);
    ZeroRecord();
}
