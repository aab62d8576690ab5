// Laser seam-sensor driver: connection, the command cycle once per sensor
// period, and the operations through which seam tracking requests commands
// and reads results.

#include "peridrv/jdevlaserdriver.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "basetools/sharedword.h"
#include "basetools/systhread.h"
#include "basetools/tools_log.h"
#include "peridrv/jdevtcpclient.h"

// Runs one thread that connects to the laser sensor and, once per period, sends a request for each
// flag set in ltsb and passes the reply to the parser. Other threads raise those flags under
// laserMutex and copy results out under ltsbResultMutex. The settings have to be stored before
// jdevTcpIpDriverCreate, because the thread reads them when it starts. A failed exchange closes
// the socket and ends the thread, after which a new create is needed to connect again.
int32_t clientSocket = -1;
uint8_t g_lts_con_state = 0;
uint8_t g_lts_refcoord = 0;
uint8_t s_tcpip_driver_exit = 0;
pthread_mutex_t laserMutex = PTHREAD_MUTEX_INITIALIZER;

namespace {

const int kDriverCpu = 3;
const int kDriverPriority = 65;
const useconds_t kTrackControlWaitUs = 200000;

std::mutex g_infoLock;
LASERSENSOR_INFO s_lasersensor_info;

// Held shared by every exchange on clientSocket and exclusively by its
// close, so that a descriptor is never used after it was closed (and
// perhaps handed out again).
std::shared_mutex g_sockUse;

std::mutex g_threadLock;  // create and delete from command threads
pthread_t tcpdrvtid;
// Means that tcpdrvtid still has to be joined. It stays true when the thread has ended by itself
// after a link failure.
bool s_threadStarted = false;
std::atomic<int> s_stop{0};  // the delete's stop: the thread leaves without its closing steps

// Returns a copy, so address and port belong to the same setting and no lock is held while
// connecting.
LASERSENSOR_INFO Settings()
{
    std::lock_guard<std::mutex> lock(g_infoLock);
    return s_lasersensor_info;
}

// The exclusive lock waits for exchanges in progress. Storing -1 makes a second call harmless, as
// happens when a failed exchange closes the socket and the thread closes it again on leaving.
void CloseQuiet()
{
    std::unique_lock<std::shared_mutex> lock(g_sockUse);
    int fd = SharedLoad(clientSocket);
    if (fd >= 0) close(fd);
    SharedStore(clientSocket, -1);
}

void ClearBlock()
{
    pthread_mutex_lock(&laserMutex);
    uint8_t *flags[] = {&ltsb.weld_config_flag, &ltsb.laser_on_flag, &ltsb.laser_off_flag,
                        &ltsb.search_start_flag, &ltsb.search_stop_flag, &ltsb.track_on_flag,
                        &ltsb.track_off_flag, &ltsb.camera_state_query_flag, &ltsb.weld_pos_query_flag,
                        &ltsb.weld_config_query_flag, &ltsb.weld_id};
    for (uint8_t *f : flags) SharedStore(*f, 0);
    SharedStore(ltsb.protocol_id, 0);
    // The two mutexes are taken one after the other and not nested, so no locking order arises
    // between them.
    pthread_mutex_unlock(&laserMutex);
    pthread_mutex_lock(&ltsbResultMutex);
    ltsb.weld_config_state = 0;
    ltsb.camera_ref_weld_pos = WELD_POS{};
    ltsb.laser_ref_weld_pos = WELD_POS{};
    ltsb.camera_status = CAMERA_STATUS{0, 0, 0};
    pthread_mutex_unlock(&ltsbResultMutex);
}

void SetFlag(uint8_t *flag)
{
    pthread_mutex_lock(&laserMutex);
    // Requests are flags and not a queue: the same one raised twice before the next cycle leads to
    // one command.
    SharedStore(*flag, 1);
    pthread_mutex_unlock(&laserMutex);
}

void *TcpIpDriverMainThread(void *)
{
    if (jdevLaserDriverOpen() != 0) return nullptr;
    int periodMs = Settings().period_ms;
    if (periodMs < 1) periodMs = 1;  // never back to back
    struct timespec next;
    SysCycleStart(&next);
    while (!SharedLoad(s_tcpip_driver_exit) && !s_stop.load()) {
        jdevProcessCmd();
        // Tested again so that a link lost in this cycle ends the thread without another period of
        // sleep.
        if (SharedLoad(s_tcpip_driver_exit) || s_stop.load()) break;
        SysCycleSleep(&next, periodMs * 1000000L);
    }
    if (s_stop.load()) return nullptr;
    Write_Log(LOG_INFO, "tcpip driver exit");
    CloseQuiet();
    return nullptr;
}

// Stops and joins a thread started before, if any (g_threadLock held).
void StopThread()
{
    if (!s_threadStarted) return;
    s_stop.store(1);
    // Returns only when the thread has left its current exchange or sleep, so it may take a
    // receive timeout or a period.
    pthread_join(tcpdrvtid, nullptr);
    s_threadStarted = false;
}

}  // namespace

int kxexhalSetLaserSensorInfo(LASERSENSOR_INFO ls_info)
{
    jdrvSetLaserSensorInfo(ls_info);
    return 0;
}

void jdrvSetLaserSensorInfo(LASERSENSOR_INFO sensor_info)
{
    // Ends the address even if the caller filled the whole array; the argument is a copy, so the
    // caller's record stays as it is.
    sensor_info.ip[sizeof sensor_info.ip - 1] = '\0';
    std::lock_guard<std::mutex> lock(g_infoLock);
    s_lasersensor_info = sensor_info;
}

int jdevTcpIpDriverCreate(void)
{
    std::lock_guard<std::mutex> lock(g_threadLock);
    // The old thread must be joined before s_stop is cleared, or it could miss the stop and run on
    // beside the new one.
    StopThread();
    s_stop.store(0);
    int rc = SysThreadCreate(&tcpdrvtid, "laserdrv", kDriverCpu, kDriverPriority, 0, TcpIpDriverMainThread, nullptr);
    if (rc != 0) {
        Write_Log(LOG_FATAL, "failed to create TcpIpDriverMainThread");
        return rc;
    }
    s_threadStarted = true;
    return 0;
}

int jdevTcpIpDriverDelete(void)
{
    SharedStore(g_lts_con_state, 0);
    std::lock_guard<std::mutex> lock(g_threadLock);
    if (s_threadStarted) {
        StopThread();
        printf("tcpipdriver thread cancel success! 3\n");
    }
    return 0;
}

int jdevCreateConnection(void)
{
    LASERSENSOR_INFO info = Settings();
    return jdevLaserConnectTo(info.ip, info.port);
}

int jdevLaserConnectTo(const char *ip, int port)
{
    // Connecting happens before the lock is taken, so a slow sensor does not block users of the
    // socket. A failed attempt stores -1.
    int fd = tcp_socket_connect(ip, port);
    std::unique_lock<std::shared_mutex> lock(g_sockUse);
    SharedStore(clientSocket, fd);
    return fd == -1 ? -1 : 0;
}

int jdevLaserExchange(const uint8_t *request, int len, uint8_t *reply, float timeout)
{
    std::shared_lock<std::shared_mutex> lock(g_sockUse);
    int fd = SharedLoad(clientSocket);
    if (tcp_socket_send(fd, request, len) != 0) return -1;
    // Results tell the stages apart: -1 for a failed send, -2 for a failed receive.
    if (timeout > 0) return tcp_socket_recv(fd, reply, LASER_REPLY_SIZE, timeout) == 0 ? 0 : -2;
    ssize_t got;
    do {
        // Without a timeout argument the wait is limited by the socket option set in
        // jdevLaserSetRecvTimeout; when that expires recv fails and the result is -2. One call may
        // return less than LASER_REPLY_SIZE bytes.
        got = recv(fd, reply, LASER_REPLY_SIZE, 0);
    } while (got < 0 && errno == EINTR);
    return got < 0 ? -2 : 0;  // zero bytes (the sensor closed) is no failure here
}

int jdevLaserSetRecvTimeout(void)
{
    std::shared_lock<std::shared_mutex> lock(g_sockUse);
    // Without this limit a silent sensor would hold the plain recv, and with it the shared lock,
    // so that neither a close nor a join could finish.
    struct timeval tv = {0, LASER_RECV_TIMEOUT_US};
    return setsockopt(SharedLoad(clientSocket), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0 ? 0 : -1;
}

void jdevCloseTcpIpSocket(void)
{
    printf("close lasersensor socket\n");
    CloseQuiet();
}

void jdevGetLTSConnectionState(uint8_t *con_state) { *con_state = SharedLoad(g_lts_con_state); }
void jdevSetLTSConnectionState(uint8_t con_state) { SharedStore(g_lts_con_state, con_state); }
int jdevGetLaserSensorProtocolID(void) { return SharedLoad(ltsb.protocol_id); }

int jdevLaserTrackingLaserControl(uint8_t flag, uint8_t weld_id)
{
    if (flag > 1) return 1;
    pthread_mutex_lock(&laserMutex);
    if (flag == 1) {
        // The number is stored before the flag because the cycle tests flags without taking
        // laserMutex. Both flags may be served in one cycle, the configuration ahead of switching
        // the laser on.
        SharedStore(ltsb.weld_id, weld_id);
        SharedStore(ltsb.weld_config_flag, 1);
        SharedStore(ltsb.laser_on_flag, 1);
    } else {
        SharedStore(ltsb.laser_off_flag, 1);
    }
    pthread_mutex_unlock(&laserMutex);
    return 0;
}

int jdevLaserTrackingTrackControl(uint8_t flag)
{
    // Logs the flag as it was before this call changes it.
    Write_Log(LOG_INFO, "00-ltsb.track_on_flag is set to %d", SharedLoad(ltsb.track_on_flag));
    if (flag > 1) return 1;
    SetFlag(flag == 1 ? &ltsb.track_on_flag : &ltsb.track_off_flag);
    // Gives the cycle time to send the command; with a period of 20 ms that is about ten cycles.
    // The 0 returned says that the request was placed, not that the sensor carried it out.
    usleep(kTrackControlWaitUs);
    return 0;
}

int jdevLaserTrackingSearchControl(uint8_t flag)
{
    if (flag > 1) return 1;
    SetFlag(flag == 1 ? &ltsb.search_start_flag : &ltsb.search_stop_flag);
    return 0;
}

int jdevGetWeldPos(uint8_t refer, WELD_POS *weld_pos)
{
    (void)refer;  // only the active frame's position is polled
    uint8_t frame = SharedLoad(g_lts_refcoord);
    // Frames other than 0 (camera) and 1 (laser) give 1 and leave *weld_pos untouched.
    if (frame > 1) return 1;
    pthread_mutex_lock(&ltsbResultMutex);
    *weld_pos = frame == 0 ? ltsb.camera_ref_weld_pos : ltsb.laser_ref_weld_pos;
    pthread_mutex_unlock(&ltsbResultMutex);
    return 0;
}

int jdevGetCameraStatus(CAMERA_STATUS *camerasta)
{
    pthread_mutex_lock(&ltsbResultMutex);
    *camerasta = ltsb.camera_status;
    pthread_mutex_unlock(&ltsbResultMutex);
    return 0;
}

int jdevGetWeldConfig(void)
{
    pthread_mutex_lock(&ltsbResultMutex);
    int state = ltsb.weld_config_state;
    pthread_mutex_unlock(&ltsbResultMutex);
    return state;
}

int jdevLaserDriverOpen(void)
{
    // Requests left from an earlier connection are dropped here. The call also clears
    // weld_pos_query_flag, so the store below has to follow it.
    ClearBlock();
    SharedStore(ltsb.weld_pos_query_flag, 1);  // the seam is polled from the first cycle on
    // A link failure leaves this at 1, which would end the new thread before its first cycle.
    SharedStore(s_tcpip_driver_exit, 0);
    if (jdevCreateConnection() != 0) {
        SharedStore(g_lts_con_state, 0);
        jdevCloseTcpIpSocket();
        Write_Log(LOG_INFO, "connect failure!");
        return -1;
    }
    if (jdevLaserSetRecvTimeout() != 0) {
        Write_Log(LOG_WARN, "laser couldn't set receive timeout: %s.", strerror(errno));
        CloseQuiet();
        return -1;
    }
    LASERSENSOR_INFO info = Settings();
    // Protocol and frame are set before the state turns 1, so they are in place once the driver
    // reports a connection.
    SharedStore(ltsb.protocol_id, info.protocol_id);
    SharedStore(g_lts_refcoord, info.ref_coordsys);
    SharedStore(g_lts_con_state, 1);
    return 0;
}

void jdevProcessCmd(void)
{
    struct Step {
        uint8_t *flag;
        uint8_t cmd;
    } const order[] = {
        {&ltsb.weld_config_flag, 1},        {&ltsb.laser_on_flag, 2},  {&ltsb.laser_off_flag, 3},
        {&ltsb.search_start_flag, 4},       {&ltsb.search_stop_flag, 5}, {&ltsb.track_on_flag, 6},
        {&ltsb.track_off_flag, 7},          {&ltsb.camera_state_query_flag, 8},
        {&ltsb.weld_pos_query_flag, 9},     {&ltsb.weld_config_query_flag, 11},
    };
    // Several flags set at once are served in table order within the same cycle, each with its own
    // exchange.
    for (const Step &s : order) {
        if (SharedLoad(*s.flag) != 1) continue;
        bool position = s.flag == &ltsb.weld_pos_query_flag;
        // The position query has one flag but two commands: 9 for frame 0 and 10 for frame 1.
        uint8_t cmd = position && SharedLoad(g_lts_refcoord) == 1 ? 10 : s.cmd;
        int protocol = SharedLoad(ltsb.protocol_id);
        uint8_t request[LASER_REQUEST_MAX] = {0};
        int len = 0;
        jdevMakeDataPacket(protocol, cmd, request, &len);
        // A length of 0 means there is nothing to send for this command; its flag is still cleared
        // below, unless it is the position query.
        if (len > 0) {
            uint8_t reply[LASER_REPLY_SIZE] = {0};
            if (jdevLaserExchange(request, len, reply, 0) != 0) {
                // The link ends; this flag and the later ones stay pending.
                CloseQuiet();
                SharedStore(s_tcpip_driver_exit, 1);
                SharedStore(g_lts_con_state, 0);
                return;
            }
            // The full buffer size is passed, not the number of bytes received; after a short
            // reply the rest is zero from the initialisation.
            jdevParseDataPacket(protocol, reply, LASER_REPLY_SIZE);
        }
        // The position flag stays set, so the seam is asked for in every cycle; the other flags
        // stand for one command each.
        if (!position) SharedStore(*s.flag, 0);
    }
}
