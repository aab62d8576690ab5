// State ports, the 1 ms frame mailbox port and the heartbeat port, and the
// periods of the open-state and real-time-state packets with their rows in
// the table task_manager_param of the controller database.

#include "exthal/kxexhaltcpcycledatathread.h"

#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>

#include "basetools/sharedword.h"
#include "basetools/sysroot.h"
#include "basetools/tools_log.h"
#include "basetools/systhread.h"
#include "basetools/tools_config.h"
#include "exthal/kxexhalDrvapp.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_app.h"
#include "exthal/shm_app.h"

namespace {

std::atomic<int> realtime_state_period{8};
std::atomic<int> sample_period_ms{100};

const char kRealtimeName[] = "realtime_state_period";
const char kOpenName[] = "open_state_period";

sqlite3 *OpenDb()
{
    sqlite3 *db = nullptr;
    if (sqlite3_open(SysPath(EXHAL_CONTROLLER_DB).c_str(), &db) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    return db;
}

int Exec(sqlite3 *db, const std::string &sql, char **err = nullptr,
         int (*rowFn)(void *, int, char **, char **) = nullptr, void *arg = nullptr)
{
    if (db == nullptr) return SQLITE_ERROR;
    char *localErr = nullptr;
    int rc = sqlite3_exec(db, sql.c_str(), rowFn, arg, err != nullptr ? err : &localErr);
    sqlite3_free(localErr);
    return rc;
}

// Creates the table with its two default rows when it is new.
void EnsureTable(sqlite3 *db)
{
    char *err = nullptr;
    if (Exec(db, "CREATE TABLE task_manager_param (name CHAR(128),value INTERGER);", &err) == SQLITE_OK) {
        Exec(db, "BEGIN");
        Exec(db, std::string("INSERT INTO task_manager_param VALUES('") + kOpenName + "', 100)");
        Exec(db, std::string("INSERT INTO task_manager_param VALUES('") + kRealtimeName + "', 8)");
        Exec(db, "COMMIT");
    }
    sqlite3_free(err);
}

struct LastRow {
    bool found = false;
    int value = 0;
};

int KeepLast(void *arg, int columns, char **values, char **names)
{
    (void)names;
    LastRow *row = static_cast<LastRow *>(arg);
    if (columns >= 2 && values[1] != nullptr) {
        row->found = true;
        row->value = atoi(values[1]);
    }
    return 0;
}

int Query(sqlite3 *db, const char *name, LastRow *row, char **err)
{
    Write_Log(LOG_DEBUG, "sqlite3 ref varName %s", name);
    return Exec(db, std::string("select * from task_manager_param where name = '") + name + "'", err, KeepLast, row);
}

}  // namespace

int jtcRealtimeStatePeriodInit(void)
{
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "RealtimeStatePeriodInit splite3 open failed");
    EnsureTable(db);
    LastRow row;
    char *err = nullptr;
    if (Query(db, kRealtimeName, &row, &err) == SQLITE_OK && row.found) {
        realtime_state_period = row.value;
    } else {
        Write_Log(LOG_INFO, "sqlite3 GetRobotRealtimeStateSamplePeriod failed");
        realtime_state_period = 8;
        Exec(db, std::string("insert into task_manager_param values ('") + kRealtimeName + "',8)");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int GetOpenStatePeriod(int *period)
{
    sqlite3 *db = OpenDb();
    if (db == nullptr) {
        Write_Log(LOG_INFO, "splite3 open failed");
        return -1;
    }
    EnsureTable(db);
    LastRow row;
    char *err = nullptr;
    int rc = Query(db, kOpenName, &row, &err);
    int result = 0;
    if (rc != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", err != nullptr ? err : "");
        result = -1;
    } else if (!row.found) {
        Write_Log(LOG_INFO, "sqlite3 %s is not exsit", kOpenName);
        result = -1;
    } else {
        *period = row.value;
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return result;
}

int jtcOpenStatePeriodInit(void)
{
    int period = 0;
    if (GetOpenStatePeriod(&period) != 0) return -1;
    sample_period_ms = period;
    return 0;
}

int jtcSetRealtimeStatePeriod(int period)
{
    realtime_state_period = period;
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "splite3 open failed");
    Write_Log(LOG_DEBUG, "%s,%u", kRealtimeName, (unsigned)period);
    char *err = nullptr;
    if (Exec(db, "update task_manager_param set value='" + std::to_string(period) + "' where name='" +
                     kRealtimeName + "'",
             &err) != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 SetRobotRealtimeStateSamplePeriod errmsg:%s", err != nullptr ? err : "");
        Exec(db, std::string("insert into task_manager_param values ('") + kRealtimeName + "'," +
                     std::to_string(period) + ")");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int jtcSetRobotOpenStatePeriod(int period)
{
    sample_period_ms = period;
    sqlite3 *db = OpenDb();
    if (db == nullptr) Write_Log(LOG_INFO, "splite3 open failed");
    Write_Log(LOG_DEBUG, "%s,%u", kOpenName, (unsigned)period);
    char *err = nullptr;
    if (Exec(db, "update task_manager_param set value='" + std::to_string(period) + "' where name='" + kOpenName +
                     "'",
             &err) != SQLITE_OK) {
        Write_Log(LOG_INFO, "sqlite3 errmsg:%s", err != nullptr ? err : "");
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return 0;
}

int jtcGetRealtimeStatePeriod(int *period)
{
    *period = realtime_state_period.load();
    return 0;
}

int jtcGetRobotOpenStatePeriod(int *period)
{
    *period = sample_period_ms.load();
    return 0;
}

int init_time(void)
{
    int ms = 100;
    if (jtcGetRobotOpenStatePeriod(&ms) != 0) ms = 100;
    ms = std::clamp(ms, 8, 200);
    struct itimerval timer;
    timer.it_interval.tv_sec = ms / 1000;
    timer.it_interval.tv_usec = (ms % 1000) * 1000;
    timer.it_value = timer.it_interval;
    return setitimer(ITIMER_REAL, &timer, nullptr) == 0 ? 0 : -1;
}

void init_sigaction(void) {}

// ---- state servers and the heartbeat server ----

#define SOCKINFO_NONE {-1, -1, {}, 0}
SOCKINFO g_TP_StateSocketInfo = SOCKINFO_NONE, g_Web_StateSocketInfo = SOCKINFO_NONE;
SOCKINFO g_Node_StateSocketInfo = SOCKINFO_NONE, g_TP_OpenStateSocketInfo = SOCKINFO_NONE;
SOCKINFO g_TP_CommonStateSocketInfo = SOCKINFO_NONE, g_TP_SpecialStateSocketInfo = SOCKINFO_NONE;
SOCKINFO g_TP_RealtimeStateSocketInfo = SOCKINFO_NONE, g_Web_CTLMsStateSocketInfo = SOCKINFO_NONE;
SOCKINFO g_TP_HBComSocketInfo = SOCKINFO_NONE, g_Web_TorqueSysSocketInfo = SOCKINFO_NONE;

namespace {

// Size of the heartbeat command packet of the task side.
const int kHeartbeatRequestSize = 104;
const int kHeartbeatBufferSize = 256;
const char kHeartbeatLengthError[] = "cmd pkg len error";
// How long one pass waits for a client to connect or a heartbeat request to
// come, so that a stop request is seen soon.
const int kPollMs = 50;
// Send time-outs of the mailbox and heartbeat connections: a client that
// stops reading must not hold the area mutex, and with it the task side's
// writer, for longer than that.
const int kMailboxSendTimeoutUs = 10000;
const int kHeartbeatSendTimeoutUs = 5000;
const int kMailboxPollUs = 10000;
const int kHeartbeatWaitUs = 1000;

int KernelTid() { return (int)syscall(SYS_gettid); }

enum class Kind { Periodic, Mailbox, Heartbeat, TorqueSys };
enum class Period { Fixed, Open, Realtime };

struct StateServer {
    int port;             // fixed number, the key of the server
    SOCKINFO *info;
    const char *portKey;  // settings key (with HOST_IP), or null: fixed port on any address
    Kind kind;
    Period period;
    int periodUs;         // fixed periods
    bool keepAlive;
    int acceptWaitUs;     // wait after a failed accept
    const char *name;     // thread name in the id and connection lines
    const char *initFailLog;
    const char *connPrint;  // printed on a new client, or null
    pthread_t *slot;
    // What SendCtrlFbkState_exhal sends (periodic servers).
    int areaOffset;
    int areaSize;
    int writeWaitUs;
    pthread_mutex_t *areaMutex;
    pthread_mutex_t *closeMutex;
    const char *sendFailLog;
    // Orders the descriptors' changes against the releaser's shutdown.
    std::mutex life;
    std::atomic<int> stop{0};
};

StateServer g_servers[] = {
    {PORT_TP_FBKSTATE, &g_TP_StateSocketInfo, nullptr, Kind::Periodic, Period::Fixed, 100000, true, 10000,
     "FbkStateThread_TP", "g_TP_StateSocketInfo InitSocket failed", nullptr, &thread_id_com.tid_tp_statesend,
     SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 5000, &g_Thread.mutex_cycledata_8061_8081,
     &g_Thread.mutex_tp_fbkstate, "TPSendBytes = %d", {}, {}},
    {PORT_WEB_FBKSTATE, &g_Web_StateSocketInfo, "HOST_UPLOAD_PORT", Kind::Periodic, Period::Fixed, 100000, false,
     10, "FbkStateThread_Web", "g_Web_StateSocketInfo InitSocket failed", nullptr,
     &thread_id_com.tid_web_statesend, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 5000,
     &g_Thread.mutex_cycledata_8061_8081, &g_Thread.mutex_web_fbkstate, "Websendbyte = %d", {}, {}},
    {PORT_NODEJS_FBKSTATE, &g_Node_StateSocketInfo, "HOST_UPLOAD_PORT", Kind::Periodic, Period::Fixed, 100000,
     false, 1000, "FbkStateThread_Node", "g_Node_StateSocketInfo InitSocket failed", nullptr,
     &thread_id_com.tid_sendstate_node, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 5000,
     &g_Thread.mutex_cycledata_8061_8081, &g_Thread.mutex_node_fbkstate, "NodeSendBytes = %d", {}, {}},
    {PORT_TP_OPEN_FBKSTATE, &g_TP_OpenStateSocketInfo, nullptr, Kind::Periodic, Period::Open, 0, true, 1000,
     "FbkOpenStateThread_TP", "FbkOpenStateThread_TP InitSocket failed", nullptr,
     &thread_id_com.tid_tp_openstatesend, SHM_OFFSET_OPEN_STATE, SHM_SIZE_OPEN_STATE, 5000,
     &g_Thread.mutex_cycledata_8083, &g_Thread.mutex_tp_openfbkstate, "TPOpensendbyte = %d", {}, {}},
    {PORT_TP_ROBOT_COMMON_STATE, &g_TP_CommonStateSocketInfo, nullptr, Kind::Periodic, Period::Fixed, 500000, true,
     1000, "FbkRobotCommonStateThread_TP", "g_TP_CommonStateSocketInfo InitSocket failed", nullptr,
     &thread_id_com.tid_tp_commonstate, SHM_OFFSET_COMMON_STATE, SHM_SIZE_COMMON_STATE, 1000,
     &g_Thread.mutex_cycledata_20001, &g_Thread.mutex_tp_commonstate, "TPComSendbyte = %d", {}, {}},
    {PORT_TP_ROBOT_SPECIAL_STATE, &g_TP_SpecialStateSocketInfo, nullptr, Kind::Periodic, Period::Fixed, 500000,
     true, 500000, "FbkRobotSpecialStateThread_TP", "g_TP_SpecialStateSocketInfo InitSocketf failed", nullptr,
     &thread_id_com.tid_tp_specialstate, SHM_OFFSET_SPECIAL_STATE, SHM_SIZE_SPECIAL_STATE, 500,
     &g_Thread.mutex_cycledata_20002, &g_Thread.mutex_tp_openfbkstate, "TPSpecialSendbyte = %d", {}, {}},
    {PORT_TP_ROBOT_REALTIME_STATE, &g_TP_RealtimeStateSocketInfo, nullptr, Kind::Periodic, Period::Realtime, 0,
     true, 8000, "FbkRobotRealtimeStateThread_TP", "FbkRobotRealtimeStateThread_TP InitSocket failed", nullptr,
     &thread_id_com.tid_tp_realtimestate, SHM_OFFSET_REALTIME_STATE, SHM_SIZE_REALTIME_STATE, 1000,
     &g_Thread.mutex_cycledata_20004, &g_Thread.mutex_tp_commonstate, "TPRealtimeSendbyte = %d, err:%s", {}, {}},
    {PORT_WEB_FBKCTLMSSTATE, &g_Web_CTLMsStateSocketInfo, "HOST_CONNECT_PORT", Kind::Mailbox, Period::Fixed, 0,
     false, 0, "Fbk1MsStateThread_Web", "g_Web_CTLMsStateSocketInfo InitSocket failed", "8063 connect!\n",
     &thread_id_com.tid_web_ctrlstateFrame, SHM_OFFSET_MS_FRAME, SHM_SIZE_MS_FRAME, 0,
     &g_Thread.mutex_cycledata_8063, nullptr, nullptr, {}, {}},
    {PORT_TP_ROBOT_PLC_COM, &g_TP_HBComSocketInfo, "HOST_CONNECT_PORT", Kind::Heartbeat, Period::Fixed, 0, true,
     1000, "HBComThread_TP", "g_TP_HBComSocketInfo InitSocket failed",
     "received a Command connection from %s,%d\n", &thread_id_com.tid_tp_hbcom, SHM_OFFSET_HB_STATE,
     SHM_SIZE_HB_STATE, 0, &g_Thread.mutex_cycledata_10000, &g_Thread.mutex_tp_HBcom, nullptr, {}, {}},
    // Builds its own frame from the torque system's state record.
    {PORT_WEB_TORQUESYS_STATE, &g_Web_TorqueSysSocketInfo, "HOST_UPLOAD_PORT", Kind::TorqueSys, Period::Fixed,
     100000, false, 10, "TorqueSysStateThread_Web", "g_Web_TorqueSysSocketInfo InitSocket failed", nullptr,
     &thread_id_com.tid_web_ts_state, 0, TORQUESYS_WEB_FRAME_SIZE, 5000, nullptr, nullptr, nullptr, {}, {}},
};

std::atomic<int> g_hbProtocolType{1};

StateServer *ServerOf(int port)
{
    for (StateServer &s : g_servers)
        if (s.port == port) return &s;
    return nullptr;
}

int Connection(StateServer &s)
{
    std::lock_guard<std::mutex> lock(s.life);
    return SharedLoad(s.info->connsocket);
}

// Closes the connection under the row's close mutex (where it has one).
void CloseConnection(StateServer &s)
{
    if (s.closeMutex != nullptr) pthread_mutex_lock(s.closeMutex);
    {
        std::lock_guard<std::mutex> lock(s.life);
        if (SharedLoad(s.info->connsocket) >= 0) close(SharedLoad(s.info->connsocket));
        SharedStore(s.info->connsocket, -1);
        SharedStore(s.info->bconnect, 0);
    }
    if (s.closeMutex != nullptr) pthread_mutex_unlock(s.closeMutex);
}

void SetSendTimeout(int fd, int us)
{
    struct timeval tv = {us / 1000000, us % 1000000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
}

int SendTimeoutUs(const StateServer &s)
{
    switch (s.kind) {
    case Kind::Mailbox: return kMailboxSendTimeoutUs;
    case Kind::Heartbeat: return kHeartbeatSendTimeoutUs;
    default: return s.writeWaitUs;
    }
}

// Accepts a waiting client within the poll time; its descriptor, or -1.
int AcceptClient(StateServer &s)
{
    int listenFd;
    {
        std::lock_guard<std::mutex> lock(s.life);
        listenFd = SharedLoad(s.info->listensocket);
    }
    if (listenFd < 0) return -1;
    struct pollfd pfd = {listenFd, POLLIN, 0};
    if (poll(&pfd, 1, kPollMs) <= 0 || (pfd.revents & POLLIN) == 0) return -1;
    struct sockaddr_in peer;
    socklen_t len = sizeof peer;
    int fd = accept(listenFd, (struct sockaddr *)&peer, &len);
    if (fd < 0) return -1;
    {
        std::lock_guard<std::mutex> lock(s.life);
        SharedStore(s.info->connsocket, fd);
        s.info->servaddr = peer;
    }
    SharedStore(s.info->bconnect, 1);
    if (s.connPrint != nullptr) printf(s.connPrint, inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
    Write_Log(LOG_INFO, "%s rcv a conn from %s,%d", s.name, inet_ntoa(peer.sin_addr), ntohs(peer.sin_port));
    if (s.keepAlive) exhalSetKeepAlive(fd);
    // A send that cannot complete in time counts as failed: the connection
    // is dropped instead of blocking the server and the area's writer.
    SetSendTimeout(fd, SendTimeoutUs(s));
    return fd;
}

int PeriodUs(const StateServer &s)
{
    int ms = 0;
    switch (s.period) {
    case Period::Fixed: return s.periodUs;
    case Period::Open: jtcGetRobotOpenStatePeriod(&ms); break;
    case Period::Realtime: jtcGetRealtimeStatePeriod(&ms); break;
    }
    return ms > 0 ? ms * 1000 : 0;
}

int PeriodicPass(StateServer &s)
{
    bool wasConnected = SharedLoad(s.info->bconnect) == 1;
    if (!wasConnected && AcceptClient(s) < 0) return s.acceptWaitUs;
    // The real-time port sends its first packet one period after the client came.
    if (s.period != Period::Realtime || wasConnected) SendCtrlFbkState_exhal(shm_p, s.port);
    return PeriodUs(s);
}

// The 1 ms frame area is a one-frame mailbox: a pending frame is sent once
// and the area cleared.
int MailboxPass(StateServer &s)
{
    if (SharedLoad(s.info->bconnect) != 1 && AcceptClient(s) < 0) return 0;
    char *area = shm_p != nullptr ? shm_p + s.areaOffset : nullptr;
    if (area == nullptr) return kMailboxPollUs;
    int fd = Connection(s);
    pthread_mutex_lock(s.areaMutex);
    if (area[0] == '\0') {
        pthread_mutex_unlock(s.areaMutex);
        return kMailboxPollUs;
    }
    size_t len = strnlen(area, (size_t)s.areaSize);
    ssize_t sent = send(fd, area, len, MSG_NOSIGNAL);
    int err = errno;
    memset(area, 0, (size_t)s.areaSize);
    pthread_mutex_unlock(s.areaMutex);
    if (sent < (ssize_t)len) {
        errno = sent < 0 ? err : EAGAIN;
        perror("ctl state send  error!\n");
        CloseConnection(s);
    }
    return kMailboxPollUs;
}

// Posts one heartbeat request to the task side with the count read.
void PostHeartbeat(const char *buffer, int count)
{
    static msg_data msg;  // heartbeat thread only
    memset(&msg, 0, sizeof msg);
    msg.msg_type = HB10000_MSG_TYPE;
    memcpy(msg.msg, buffer, kHeartbeatBufferSize);
    msg.msg_len = count;
    if (msg_queue_send(to_task_msg_id, &msg) != 0)
        Write_Log(LOG_WARN, "%s: msg queue send failed, msg_id: %d", "HBComThread_TP", to_task_msg_id);
}

int HeartbeatPass(StateServer &s)
{
    if (SharedLoad(s.info->bconnect) != 1 && AcceptClient(s) < 0) return s.acceptWaitUs;
    int fd = Connection(s);
    struct pollfd pfd = {fd, POLLIN, 0};
    if (poll(&pfd, 1, kPollMs) <= 0) return 0;  // no request yet
    char buffer[kHeartbeatBufferSize];
    memset(buffer, 0, sizeof buffer);
    ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
        Write_Log(LOG_WARN, "recv HB cmd error:%s", got == 0 ? "connection closed" : strerror(errno));
        CloseConnection(s);
        Write_Log(LOG_WARN, "HB cmd socket close success");
        return kHeartbeatWaitUs;
    }
    PostHeartbeat(buffer, (int)got);
    if (g_hbProtocolType.load() != 1) return kHeartbeatWaitUs;
    ssize_t want = 0, sent = 0;
    if (got != kHeartbeatRequestSize) {
        printf("10000 send should be: %ld, but: %d\n", (long)kHeartbeatRequestSize, (int)got);
        want = (ssize_t)strlen(kHeartbeatLengthError);
        sent = send(fd, kHeartbeatLengthError, (size_t)want, MSG_NOSIGNAL);
    } else {
        if (shm_p == nullptr) return kHeartbeatWaitUs;  // no segment: nothing to answer with
        want = s.areaSize;
        pthread_mutex_lock(s.areaMutex);
        sent = send(fd, shm_p + s.areaOffset, (size_t)want, MSG_NOSIGNAL);
        pthread_mutex_unlock(s.areaMutex);
    }
    if (sent != want) {
        Write_Log(LOG_WARN, "send HB state error:%s", sent < 0 ? strerror(errno) : "short send");
        CloseConnection(s);
        Write_Log(LOG_WARN, "HB cmd socket close success");
    }
    return kHeartbeatWaitUs;
}

// One 54-byte frame of the torque system's latest state; a client that
// cannot take it whole within the send time-out is dropped.
int TorqueSysPass(StateServer &s)
{
    if (SharedLoad(s.info->bconnect) != 1 && AcceptClient(s) < 0) return s.acceptWaitUs;
    TORQUE_SYS_STATE state;
    memset(&state, 0, sizeof state);
    jexhGetTorqueSysState(&state);
    char frame[TORQUESYS_WEB_FRAME_SIZE];
    memcpy(frame, "/f/bIII", 7);
    memcpy(frame + 7, &state, sizeof state);
    memcpy(frame + 7 + sizeof state, "III/b/f", 7);
    ssize_t sent = send(Connection(s), frame, sizeof frame, MSG_NOSIGNAL);
    if (sent == (ssize_t)sizeof frame) return s.periodUs;
    CloseConnection(s);
    return 1000;
}

void FillRecord(StateServer &s)
{
    if (s.kind != Kind::Heartbeat) {
        exhalFillSocketRecord(s.info, s.port, s.portKey);
        return;
    }
    // The robot's port setting, then the process's own port setting wins.
    int port = PORT_TP_ROBOT_PLC_COM;
    int type = 1;
    char value[256] = {0};
    if (ConfigFindEntry(EXHAL_ROBOT_CONFIG, "RobotPort", "CTRL_Port", nullptr, value) == 0) port = atoi(value);
    memset(value, 0, sizeof value);
    if (ConfigFindEntry(EXHAL_ROBOT_CONFIG, "RobotCustom", "Protocol_Type", nullptr, value) == 0)
        type = (uint8_t)atoi(value);
    g_hbProtocolType.store(type);
    exhalFillSocketRecord(s.info, port, s.portKey);
}

int OpenServer(StateServer &s)
{
    std::lock_guard<std::mutex> lock(s.life);
    FillRecord(s);
    if (InitSocket(s.info) == 0) return 0;
    Write_Log(LOG_ERR, "%s", s.initFailLog);
    if (SharedLoad(s.info->listensocket) >= 0) close(SharedLoad(s.info->listensocket));
    SharedStore(s.info->listensocket, -1);
    return -1;
}

void CloseServer(StateServer &s)
{
    CloseConnection(s);
    std::lock_guard<std::mutex> lock(s.life);
    if (SharedLoad(s.info->listensocket) >= 0) close(SharedLoad(s.info->listensocket));
    SharedStore(s.info->listensocket, -1);
}

int Pass(StateServer &s)
{
    switch (s.kind) {
    case Kind::Mailbox: return MailboxPass(s);
    case Kind::Heartbeat: return HeartbeatPass(s);
    case Kind::TorqueSys: return TorqueSysPass(s);
    default: return PeriodicPass(s);
    }
}

// Requests of exhalCtrlStateSendNow, counted; the 8081 server keeps the
// count it has served, so a request made while it sends is not lost.
std::mutex g_sendNowLock;
std::condition_variable g_sendNowWake;
unsigned g_sendNowAsked = 0;   // under g_sendNowLock
unsigned g_sendNowServed = 0;  // under g_sendNowLock

// The 8081 server's wait: the period, cut short by a send-now request;
// true when a request ended it.
bool SleepUntilSendNow(StateServer &s, int us)
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point end = Clock::now() + std::chrono::microseconds(us);
    std::unique_lock<std::mutex> lock(g_sendNowLock);
    while (!s.stop.load() && g_sendNowAsked == g_sendNowServed && Clock::now() < end) {
        // A release is seen within a slice.
        const Clock::time_point slice = Clock::now() + std::chrono::milliseconds(10);
        g_sendNowWake.wait_until(lock, slice < end ? slice : end);
    }
    const bool asked = g_sendNowAsked != g_sendNowServed;
    g_sendNowServed = g_sendNowAsked;
    return asked;
}

// Waits in slices so that a stop request ends the wait soon; true when a
// send-now request ended the 8081 server's wait.
bool SleepUs(StateServer &s, int us)
{
    if (s.port == PORT_TP_FBKSTATE) return SleepUntilSendNow(s, us);
    while (us > 0 && !s.stop.load()) {
        int slice = us < 10000 ? us : 10000;
        usleep((useconds_t)slice);
        us -= slice;
    }
    return false;
}

void RunServer(int port)
{
    StateServer &s = *ServerOf(port);
    if (s.stop.load() || OpenServer(s) != 0) return;
    Write_Log(LOG_INFO, "%s id is %d", s.name, KernelTid());
    while (!s.stop.load()) SleepUs(s, Pass(s));
    CloseServer(s);
}

int CreateServer(int port, void *(*body)(void *), const char *threadName, const char *failLog,
                 const char *started, severity_e failLevel = LOG_FATAL)
{
    StateServer *server = ServerOf(port);
    if (server == nullptr) return -1;  // no state server on this port
    StateServer &s = *server;
    s.stop.store(0);
    if (SysThreadCreate(s.slot, threadName, 1, 0, 0, body, nullptr) != 0) {
        *s.slot = EXHAL_THREAD_NOT_STARTED;
        Write_Log(failLevel, "%s", failLog);
        return -1;
    }
    if (started != nullptr) printf("%s\n", started);
    return 0;
}

// Stops the server before its join: the flag ends its loop, the shutdowns
// wake a wait on its sockets.
int ReleaseServer(int port)
{
    StateServer &s = *ServerOf(port);
    s.stop.store(1);
    {
        std::lock_guard<std::mutex> lock(s.life);
        if (SharedLoad(s.info->listensocket) >= 0) shutdown(SharedLoad(s.info->listensocket), SHUT_RDWR);
        if (SharedLoad(s.info->connsocket) >= 0) shutdown(SharedLoad(s.info->connsocket), SHUT_RDWR);
    }
    exhalJoinSlot(s.slot);
    return 0;
}

}  // namespace

void SendCtrlFbkState_exhal(char *shm, int port)
{
    StateServer *found = ServerOf(port);
    if (found == nullptr || found->kind != Kind::Periodic) return;
    StateServer &s = *found;
    if (SharedLoad(s.info->bconnect) != 1) return;
    int fd = Connection(s);
    if (fd < 0) return;
    struct pollfd pfd = {fd, POLLOUT, 0};
    struct timespec wait = {0, (long)s.writeWaitUs * 1000L};
    int ready = ppoll(&pfd, 1, &wait, nullptr);
    if (ready < 0) {
        if (port == PORT_TP_FBKSTATE || port == PORT_WEB_FBKSTATE) Write_Log(LOG_DEBUG, "select");
        if (port == PORT_TP_ROBOT_REALTIME_STATE) Write_Log(LOG_WARN, "select");
        if (port == PORT_TP_ROBOT_SPECIAL_STATE) Write_Log(LOG_ERR, "special select:%s", strerror(errno));
        return;
    }
    if (ready == 0) {
        // The client does not take data: dropped, not waited for.
        CloseConnection(s);
        if (port == PORT_TP_ROBOT_SPECIAL_STATE) Write_Log(LOG_DEBUG, "special select:timeout");
        if (port == PORT_TP_ROBOT_REALTIME_STATE) Write_Log(LOG_WARN, "TPRealtimeSendbyte select = %d, disconnect", 0);
        return;
    }
    if (shm == nullptr) return;  // no segment: nothing to send
    pthread_mutex_lock(s.areaMutex);
    ssize_t sent = send(fd, shm + s.areaOffset, (size_t)s.areaSize, MSG_NOSIGNAL);
    int err = errno;
    pthread_mutex_unlock(s.areaMutex);
    if (sent == s.areaSize) return;
    // A short send leaves the client's stream out of step: it fails like an error.
    if (port == PORT_TP_ROBOT_REALTIME_STATE) {
        Write_Log(LOG_WARN, s.sendFailLog, (int)sent, sent < 0 ? strerror(err) : "short send");
    } else {
        Write_Log(LOG_WARN, s.sendFailLog, (int)sent);
        if (port == PORT_TP_OPEN_FBKSTATE) printf("close 8083 socket, TPOpenSendBytes = %d\n", (int)sent);
    }
    CloseConnection(s);
}

void exhalCtrlStateSendNow(void)
{
    {
        std::lock_guard<std::mutex> lock(g_sendNowLock);
        ++g_sendNowAsked;
    }
    g_sendNowWake.notify_all();
}

int exhalStateServerOpen(int port)
{
    StateServer *s = ServerOf(port);
    return s != nullptr ? OpenServer(*s) : -1;
}

int exhalStateServerPass(int port)
{
    StateServer *s = ServerOf(port);
    return s != nullptr ? Pass(*s) : 0;
}

int exhalStateServerSleep(int port, int us)
{
    StateServer *s = ServerOf(port);
    return s != nullptr && SleepUs(*s, us) ? 1 : 0;
}

void exhalStateServerClose(int port)
{
    StateServer *s = ServerOf(port);
    if (s != nullptr) CloseServer(*s);
}

int exhalHeartbeatProtocolType(void) { return g_hbProtocolType.load(); }

void test_cycle_sync(double cnt1, double cnt2)
{
    static int errors = 0;
    if (cnt1 == cnt2) {
        printf("sync ok, err num=%d\n", errors);
        return;
    }
    ++errors;
    printf("sync error, err num=%d\n", errors);
    printf("cnt1: %lf, cnt2: %lf\n", cnt1, cnt2);
}

void *FbkStateThread_TP(void *) { RunServer(PORT_TP_FBKSTATE); return nullptr; }
void *FbkStateThread_Web(void *) { RunServer(PORT_WEB_FBKSTATE); return nullptr; }
void *FbkStateThread_Node(void *) { RunServer(PORT_NODEJS_FBKSTATE); return nullptr; }
void *FbkOpenStateThread_TP(void *) { RunServer(PORT_TP_OPEN_FBKSTATE); return nullptr; }
void *FbkRobotCommonStateThread_TP(void *) { RunServer(PORT_TP_ROBOT_COMMON_STATE); return nullptr; }
void *FbkRobotSpecialStateThread_TP(void *) { RunServer(PORT_TP_ROBOT_SPECIAL_STATE); return nullptr; }
void *FbkRobotRealtimeStateThread_TP(void *) { RunServer(PORT_TP_ROBOT_REALTIME_STATE); return nullptr; }
void *MsStateFrameThread_Web(void *) { RunServer(PORT_WEB_FBKCTLMSSTATE); return nullptr; }
void *HBComThread_TP(void *) { RunServer(PORT_TP_ROBOT_PLC_COM); return nullptr; }
void *TorqueSysStateThread_Web(void *) { RunServer(PORT_WEB_TORQUESYS_STATE); return nullptr; }

int FbkStateThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_FBKSTATE, FbkStateThread_TP, "FbkState_TP", "failed to create FbkStateThread_TP",
                        "cycle data socket thread start");
}
int FbkStateThreadRelease_TP(void) { return ReleaseServer(PORT_TP_FBKSTATE); }

int FbkOpenStateThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_OPEN_FBKSTATE, FbkOpenStateThread_TP, "FbkOpenState_TP",
                        "failed to create FbkOpenStateThread_TP", nullptr);
}
int FbkOpenStateThreadRelease_TP(void) { return ReleaseServer(PORT_TP_OPEN_FBKSTATE); }

int FbkRobotCommonStateThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_ROBOT_COMMON_STATE, FbkRobotCommonStateThread_TP, "FbkCommonState",
                        "failed to create FbkRobotCommonStateThread_TP", nullptr);
}
int FbkRobotCommonStateThreadRelease_TP(void) { return ReleaseServer(PORT_TP_ROBOT_COMMON_STATE); }

int FbkRobotRealtimeStateThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_ROBOT_REALTIME_STATE, FbkRobotRealtimeStateThread_TP, "FbkRealtimeState",
                        "failed to create FbkRobotRealtimeStateThread_TP", nullptr);
}
int FbkRobotRealtimeStateThreadRelease_TP(void) { return ReleaseServer(PORT_TP_ROBOT_REALTIME_STATE); }

int FbkRobotSpecialStateThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_ROBOT_SPECIAL_STATE, FbkRobotSpecialStateThread_TP, "FbkSpecialState",
                        "failed to create FbkRobotSpecialStateThread_TP", nullptr);
}
int FbkRobotSpecialStateThreadRelease_TP(void) { return ReleaseServer(PORT_TP_ROBOT_SPECIAL_STATE); }

int HBComThreadCreate_TP(void)
{
    return CreateServer(PORT_TP_ROBOT_PLC_COM, HBComThread_TP, "HBCom_TP", "failed to create HBComThread_TP",
                        nullptr);
}
int HBComThreadRelease_TP(void) { return ReleaseServer(PORT_TP_ROBOT_PLC_COM); }

int FbkStateThreadCreate_Web(void)
{
    return CreateServer(PORT_WEB_FBKSTATE, FbkStateThread_Web, "FbkState_Web", "failed to create FbkStateThread_Web",
                        nullptr);
}
int FbkStateThreadRelease_Web(void) { return ReleaseServer(PORT_WEB_FBKSTATE); }

int MsStateFrameThreadCreate_Web(void)
{
    return CreateServer(PORT_WEB_FBKCTLMSSTATE, MsStateFrameThread_Web, "MsStateFrame_Web",
                        "failed to create MsStateFrameThread_Web", nullptr);
}
int MsStateFrameThreadRelease_Web(void) { return ReleaseServer(PORT_WEB_FBKCTLMSSTATE); }

int FbkStateThreadCreate_Node(void)
{
    return CreateServer(PORT_NODEJS_FBKSTATE, FbkStateThread_Node, "FbkState_Node",
                        "failed to create FbkStateThread_Node", nullptr);
}
int FbkStateThreadRelease_Node(void) { return ReleaseServer(PORT_NODEJS_FBKSTATE); }

int TorqueSysStateThreadCreate_Web(void)
{
    return CreateServer(PORT_WEB_TORQUESYS_STATE, TorqueSysStateThread_Web, "TorqueSys_Web",
                        "failed to create TorqueSysStateThread_Web", nullptr, LOG_ERR);
}
int TorqueSysStateThreadRelease_Web(void) { return ReleaseServer(PORT_WEB_TORQUESYS_STATE); }

int TorqueSysStateThreadCancel_Web(void)
{
    if (thread_id_com.tid_web_ts_state == EXHAL_THREAD_NOT_STARTED) {
        printf("web torque state thread cancel failure\n");
        return -1;
    }
    return ReleaseServer(PORT_WEB_TORQUESYS_STATE);
}
