// TCP sockets for robot programs: four named client slots, one listening
// socket with up to four accepted clients, and the two time-out flags of the
// state packet. Text goes out and comes in as raw bytes, without framing.

#include <arpa/inet.h>
#include <errno.h>
#include <math.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include "basetools/publicfunc.h"
#include "basetools/tools_log.h"
#include "cmdiface/clientlink/jcmmodbusslave.h"
#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaapp/kxcmdluacommunication_testhooks.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluabuiltins.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "peridrv/jdevtcpclient.h"

namespace {

constexpr int kSlotCount = 4;
constexpr int kServerClients = 4;
constexpr int kRecvSize = 1024;
constexpr int kCodeSlotName = 39;
constexpr int kCodeCloseFailed = 78;
constexpr int kCodeRecvFailed = 79;
constexpr int kCodeNothingUsable = 81;
constexpr int kCodeOwnPort = 107;
constexpr int kCodeTooManyClients = 113;

// One descriptor of the programs. Every call on it (a receive, an accept, a
// send) holds its lock shared; it leaves the entry and is closed only under
// the lock held exclusively, so that a close from a stop path never meets a
// call of a program thread on the same number, nor one on a file that took
// the freed number. Only the thread whose exchange took it out closes it.
struct SocketEntry {
    std::atomic<int> fd{-1};
    std::shared_mutex use;
};

SocketEntry s_slot[kSlotCount];
SocketEntry server_socket;
SocketEntry tcpServerID[kServerClients];
std::atomic<int> tcpServerNum{0};
std::atomic<uint8_t> socket_conn_timeout{0};
std::atomic<uint8_t> socket_read_timeout{0};

// How many times a stop closed the sockets. Every stop and fault route blocks
// the motion issue before it closes them; the close at the plain end of a
// program does not, and an auxiliary thread it wakes goes on as after a
// peer's close. A call woken by a stop's shutdown, or that finds its socket
// gone with such a close, returns what a peer's close or a time-out also
// gives: only the count, noted before the call, tells the stop.
std::atomic<uint32_t> s_stopCloses{0};

// The count when this thread's command line began; other threads (programs,
// which the stop's hook ends whatever a call returned, auxiliary threads)
// count from each call's start.
thread_local bool t_lineBegun = false;
thread_local uint32_t t_lineCloses = 0;

// Ends the built-in with the stopped error when a stop closed the sockets
// since begin; nothing that the woken call left is a result.
void raiseIfStopClosed(lua_State *L, uint32_t begin)
{
    if (s_stopCloses.load() != begin) luaRaiseStopped(L);
}

// The count a socket call tells a stop by. A line that a stop closed the
// sockets of before the call began ends at once: it would otherwise block
// on a socket opened after the close, which no stop wakes.
uint32_t socketWaitBegin(lua_State *L)
{
    const uint32_t begin = t_lineBegun ? t_lineCloses : s_stopCloses.load();
    raiseIfStopClosed(L, begin);
    return begin;
}

// Runs between an accept and its look for a stop; only tests set it.
std::atomic<SocketAcceptSeamFn> s_acceptSeam{nullptr};

// The controller's own ports, which a program's listener must not take.
const int kOwnPorts[] = {8060, 8061, 8062, 8063, 8064, 8065, 8066, 8067, 8080, 8081, 8082, 8083,
                         10000, 20001, 20002, 20003, 20004, 20010, 20011, 30003, 30004};

bool isOwnPort(int port)
{
    for (int own : kOwnPorts)
        if (port == own) return true;
    char ip[32] = {0};
    uint16_t modbusPort = 0;
    uint8_t unit = 0;
    jcmModbusSlaveGetParam(ip, &modbusPort, &unit);
    return modbusPort != 0 && port == modbusPort;
}

// The slot named by the argument, or raises 39; a name that is no text
// matches none.
int selectSlot(lua_State *L, int pos)
{
    if (lua_type(L, pos) == LUA_TSTRING) {
        const char *name = lua_tostring(L, pos);
        static const char *const names[kSlotCount] = {"socket_0", "socket_1", "socket_2", "socket_3"};
        for (int i = 0; i < kSlotCount; ++i)
            if (strcmp(name, names[i]) == 0) return i;
    }
    luaRaiseCode(L, kCodeSlotName);
    return -1;
}

// Takes fd out of the entry when the entry still holds it and closes it: 1
// when closed, -1 when the close failed, 0 when the entry held no fd. A call
// still blocked on it is ended by a shutdown first and the close waits for
// its end; with wake the socket is shut down in any case.
int takeAndClose(SocketEntry *entry, int fd, bool wake = false)
{
    if (fd < 1) return 0;
    std::unique_lock<std::shared_mutex> closing(entry->use, std::try_to_lock);
    if (!closing.owns_lock()) {
        {
            std::shared_lock<std::shared_mutex> calls(entry->use);
            if (entry->fd.load() == fd) shutdown(fd, SHUT_RDWR);
        }
        closing.lock();
    } else if (wake && entry->fd.load() == fd) {
        shutdown(fd, SHUT_RDWR);
    }
    if (!entry->fd.compare_exchange_strong(fd, -1)) return 0;
    return close(fd) == 0 ? 1 : -1;
}

void shutdownAndClose(SocketEntry *entry) { takeAndClose(entry, entry->fd.load(), true); }

// Puts a new descriptor into an empty entry; false when it holds one.
bool putInto(SocketEntry *entry, int fd)
{
    int none = -1;
    return entry->fd.compare_exchange_strong(none, fd);
}

// The receive step of the client reads: buf (kRecvSize + 1 bytes) ends in a
// zero byte; returns the error flag (1 when the slot was not open or the
// receive failed, the slot then closed).
int receiveStep(int slot, char *buf, lua_Number timeout)
{
    memset(buf, 0, kRecvSize + 1);
    const float seconds = timeout > 0 ? (float)timeout : 0.0f;
    int fd, rc;
    {
        std::shared_lock<std::shared_mutex> call(s_slot[slot].use);
        fd = s_slot[slot].fd.load();
        rc = fd < 1 ? -1 : tcp_socket_recv(fd, buf, kRecvSize, seconds);
    }
    if (rc == -1) {
        takeAndClose(&s_slot[slot], fd);
        return 1;
    }
    if (rc == -2) socket_read_timeout = (uint8_t)(slot + 1);
    return 0;
}

// The entry of a recorded server client, or null.
SocketEntry *serverClient(int fd)
{
    if (fd < 1) return nullptr;
    for (auto &entry : tcpServerID)
        if (entry.fd.load() == fd) return &entry;
    return nullptr;
}

// The receive time-out of the receive step: none for 0 or less, microseconds
// below 1 s, whole seconds from 1 s on.
void setRecvTimeout(int fd, lua_Number timeout)
{
    struct timeval tv = {0, 0};
    if (timeout >= 1)
        tv.tv_sec = (time_t)timeout;
    else if (timeout > 0)
        tv.tv_usec = (suseconds_t)(timeout * 1000000);
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

}  // namespace

void SocketLineBegin(void)
{
    t_lineCloses = s_stopCloses.load();
    t_lineBegun = true;
}

int TCP_SocketClose(void)
{
    // Counted before any shutdown, so that every call it wakes sees it.
    if (GetLuaState() != 0) ++s_stopCloses;
    for (auto &slot : s_slot) shutdownAndClose(&slot);
    shutdownAndClose(&server_socket);
    for (auto &entry : tcpServerID) shutdownAndClose(&entry);
    tcpServerNum = 0;
    return 0;
}

int GetSocketTimeout(uint8_t *connTimeout, uint8_t *readTimeout)
{
    *connTimeout = socket_conn_timeout.load();
    *readTimeout = socket_read_timeout.load();
    return 0;
}

void SocketTimeoutClear(void)
{
    socket_conn_timeout = 0;
    socket_read_timeout = 0;
}

int SocketOpen(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 3);
    const char *ip = luaL_checkstring(L, 1);
    const int port = luaAppCheckInt(L, 2);
    luaL_checkstring(L, 3);
    const int slot = selectSlot(L, 3);
    if (s_slot[slot].fd.load() < 1) {
        const int fd = tcp_socket_connect(ip, port);
        if (fd > 0 && !putInto(&s_slot[slot], fd)) close(fd);
        socket_conn_timeout = fd == -1 ? (uint8_t)(slot + 1) : 0;
    }
    lua_pushnumber(L, socket_conn_timeout.load() == 0 ? 1 : 0);
    return 1;
}

int SocketClose(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 1);
    luaL_checkstring(L, 1);
    const int slot = selectSlot(L, 1);
    if (takeAndClose(&s_slot[slot], s_slot[slot].fd.load()) == -1) luaRaiseCode(L, kCodeCloseFailed);
    lua_pushnumber(L, 1);
    return 1;
}

int SocketReadString(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 2);
    const lua_Number timeout = luaAppNumber(L, 2);
    const int slot = selectSlot(L, 1);
    char buf[kRecvSize + 1];
    const uint32_t begin = socketWaitBegin(L);
    const int error = receiveStep(slot, buf, timeout);
    raiseIfStopClosed(L, begin);
    // The read flag is sticky: every read answers "timeout" until reset.
    lua_pushstring(L, socket_read_timeout.load() != 0 ? "timeout" : buf);
    lua_pushnumber(L, error);
    return 2;
}

int SocketReadAsciiFloat(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 3);
    const int count = (uint8_t)luaAppInt(L, 1);
    const lua_Number timeout = luaAppNumber(L, 3);
    const int slot = selectSlot(L, 2);
    char buf[kRecvSize + 1];
    const uint32_t begin = socketWaitBegin(L);
    const int error = receiveStep(slot, buf, timeout);
    raiseIfStopClosed(L, begin);
    if (error != 0) luaRaiseCode(L, kCodeRecvFailed);
    char **fields = nullptr;
    int nfields = 0;
    const char *sep[] = {","};
    if (buf[0] == '\0' || strsplit(&fields, &nfields, buf, sep, 1, 1, 0) != 0) luaRaiseCode(L, kCodeNothingUsable);
    double values[256];
    const bool enough = nfields > 0 && nfields >= count;
    for (int i = 0; enough && i < count; ++i) values[i] = atof(fields[i]);
    for (int i = 0; i < nfields; ++i) free(fields[i]);
    free(fields);
    luaL_checkstack(L, count + 1, "too many values");
    lua_pushnumber(L, enough ? count : 0);
    for (int i = 0; i < count; ++i) {
        if (enough)
            lua_pushnumber(L, values[i]);
        else
            lua_pushstring(L, "nan");
    }
    return count + 1;
}

int SocketSendString(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 3);
    size_t len = 0;
    const char *text = luaL_checklstring(L, 1, &len);
    luaL_checkstring(L, 2);
    const uint8_t wait = luaAppCheckByte(L, 3);
    if (wait == 0) luaIdleWait(L);
    const int slot = selectSlot(L, 2);
    const uint32_t begin = socketWaitBegin(L);
    int fd, rc;
    {
        std::shared_lock<std::shared_mutex> call(s_slot[slot].use);
        fd = s_slot[slot].fd.load();
        rc = tcp_socket_send(fd, text, (int)len);
    }
    raiseIfStopClosed(L, begin);
    if (rc == -1) {
        takeAndClose(&s_slot[slot], fd);
        lua_pushnumber(L, 1);
    } else {
        lua_pushnumber(L, 0);
    }
    return 1;
}

int SocketServerListen(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const int port = luaAppCheckInt(L, 1);
    if (isOwnPort(port)) luaRaiseCode(L, kCodeOwnPort);
    // A second listen replaces the earlier listening socket.
    shutdownAndClose(&server_socket);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    Write_Log(LOG_INFO, "server socket = %d", fd);
    if (fd < 0) {
        printf("server socket create failed\n");
        lua_pushnumber(L, 0);
        return 1;
    }
    const int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_port = htons((uint16_t)port);
    addr.sin_addr.s_addr = exhalBindAddress(htonl(INADDR_ANY));
    const char *failure = nullptr;
    if (bind(fd, (struct sockaddr *)&addr, sizeof addr) != 0)
        failure = "bind failed";
    else if (listen(fd, 4) != 0)
        failure = "listen failed";
    if (failure != nullptr) {
        printf("%s\n", failure);
        close(fd);
        lua_pushnumber(L, 0);
        return 1;
    }
    if (!putInto(&server_socket, fd)) close(fd);  // another listen came first
    lua_pushnumber(L, 1);
    return 1;
}

void SocketSetAcceptSeamForTest(SocketAcceptSeamFn fn) { s_acceptSeam.store(fn); }

int SocketServerAccept(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const uint32_t begin = socketWaitBegin(L);
    int listener, fd;
    {
        std::shared_lock<std::shared_mutex> call(server_socket.use);
        listener = server_socket.fd.load();
        fd = listener < 1 ? -1 : accept(listener, nullptr, nullptr);
    }
    if (SocketAcceptSeamFn seam = s_acceptSeam.load(std::memory_order_relaxed)) seam();
    if (s_stopCloses.load() != begin) {
        // A client let in as the stop closed the rest would stay open.
        if (fd >= 0) close(fd);
        luaRaiseStopped(L);
    }
    if (fd < 0) {
        if (listener >= 1) printf("accept failed\n");
        lua_pushnumber(L, 0);
        return 1;
    }
    if (tcpServerNum.load() > 3) {
        // Unrecorded it would be out of reach of every close.
        close(fd);
        luaRaiseCode(L, kCodeTooManyClients);
    }
    for (auto &entry : tcpServerID) {
        if (putInto(&entry, fd)) {
            ++tcpServerNum;
            break;
        }
    }
    lua_pushnumber(L, fd);
    return 1;
}

int SocketServerSendString(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    luaAppCheckCount(L, 3);
    size_t len = 0;
    const char *text = luaL_checklstring(L, 1, &len);
    const int fd = luaAppCheckInt(L, 2);
    const uint8_t wait = luaAppCheckByte(L, 3);
    if (wait == 0) luaIdleWait(L);
    // Only the program's own clients: never another descriptor of the process.
    const uint32_t begin = socketWaitBegin(L);
    SocketEntry *client = serverClient(fd);
    bool sent = false;
    if (client != nullptr) {
        std::shared_lock<std::shared_mutex> call(client->use);
        sent = client->fd.load() == fd && send(fd, text, len, MSG_NOSIGNAL) == (ssize_t)len;
    }
    raiseIfStopClosed(L, begin);
    lua_pushnumber(L, sent ? 1 : 0);
    return 1;
}

int SocketServerReadString(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const int fd = luaAppCheckInt(L, 1);
    const lua_Number timeout = luaL_checknumber(L, 2);
    const uint32_t begin = socketWaitBegin(L);
    SocketEntry *client = serverClient(fd);
    if (client == nullptr || isnan(timeout)) {
        raiseIfStopClosed(L, begin);
        lua_pushstring(L, "");
        return 1;
    }
    char buf[kRecvSize + 1];
    memset(buf, 0, sizeof buf);
    ssize_t got;
    {
        std::shared_lock<std::shared_mutex> call(client->use);
        if (client->fd.load() == fd) {
            setRecvTimeout(fd, timeout);
            got = recv(fd, buf, kRecvSize, 0);
        } else {
            got = -1;  // closed meanwhile
        }
    }
    raiseIfStopClosed(L, begin);
    if (got < 0) {
        printf("recv failed\n");
        lua_pushnumber(L, 0);
        return 1;
    }
    lua_pushstring(L, buf);
    return 1;
}

int SocketServerClose(lua_State *L)
{
    luaAppLine(L, LUAAPP_LINE_SET_FIRST);
    const int fd = luaAppCheckInt(L, 1);
    if (fd < 1) return 0;
    for (auto &entry : tcpServerID) {
        if (entry.fd.load() == fd && takeAndClose(&entry, fd) != 0) {
            int n = tcpServerNum.load();
            while (n > 0 && !tcpServerNum.compare_exchange_weak(n, n - 1)) {
            }
            break;
        }
    }
    return 0;
}
