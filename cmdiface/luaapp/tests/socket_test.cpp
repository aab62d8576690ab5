// The robot programs' TCP sockets against loopback peers, run as command
// lines run them.

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "cmdiface/clientlink/kxcmdfbkgetters.h"
#include "cmdiface/clientlink/kxcmdfbkstate.h"
#include "cmdiface/luaapp/kxcmdluacommunication.h"
#include "cmdiface/luaapp/kxcmdluacommunication_testhooks.h"
#include "cmdiface/luamotion/kxcmdluamotion.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "peridrv/tests/tcppeer_sim.h"

namespace {

// Waits up to ms for a connection on a listening socket; the accepted one or -1.
int acceptWithin(int listener, int ms)
{
    struct pollfd p = {listener, POLLIN, 0};
    if (poll(&p, 1, ms) != 1) return -1;
    return accept(listener, nullptr, nullptr);
}

// True when the peer of fd has closed (a read gives end of file).
bool seesClosed(int fd)
{
    char c;
    return recv(fd, &c, 1, 0) == 0;
}

std::string recvText(int fd)
{
    char buf[256] = {0};
    const ssize_t n = recv(fd, buf, sizeof buf - 1, 0);
    return n > 0 ? std::string(buf, n) : std::string();
}

class LuaSocketTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        TCP_SocketClose();
        SocketTimeoutClear();
        listener = tcpsim::BoundLoopback(&port);
        listen(listener, 4);
    }
    void TearDown() override
    {
        TCP_SocketClose();
        SocketTimeoutClear();
        close(listener);
        LuaRuntimeTest::TearDown();
    }
    std::string str(const char *name)
    {
        lua_getglobal(L, name);
        std::string value = lua_isstring(L, -1) ? lua_tostring(L, -1) : "<none>";
        lua_pop(L, 1);
        return value;
    }
    // The flags as the controller's state packet carries them.
    std::pair<int, int> packetFlags()
    {
        static STATUS_FBK status;
        static CTRL_STATE state;
        memset(&status, 0, sizeof status);
        BuildCtrlFbkState(&status, &state);
        return {state.socket_conn_timeout, state.socket_read_timeout};
    }
    std::pair<int, int> flags()
    {
        uint8_t conn = 9, read = 9;
        GetSocketTimeout(&conn, &read);
        return {conn, read};
    }
    std::string open(const char *slot)
    {
        return run("o = SocketOpen('127.0.0.1', " + std::to_string(port) + ", '" + slot + "')");
    }

    int listener = -1, port = 0;
};

TEST_F(LuaSocketTest, ClientSlotsReadsFlagsAndErrors)
{
    ASSERT_EQ(open("socket_0"), "");
    EXPECT_EQ(global("o"), 1);
    const int peer = acceptWithin(listener, 1000);
    ASSERT_GE(peer, 0);

    // An open slot connects nothing and answers from the flag.
    ASSERT_EQ(open("socket_0"), "");
    EXPECT_EQ(global("o"), 1);
    EXPECT_EQ(acceptWithin(listener, 100), -1);

    ASSERT_EQ(run("s = SocketSendString('hello', 'socket_0', 1)"), "");
    EXPECT_EQ(global("s"), 0);
    EXPECT_EQ(recvText(peer), "hello");

    struct FloatCase {
        const char *sent;
        std::vector<std::string> expected;
    };
    const FloatCase floats[] = {
        {"1.5,,2,abc", {"3", "1.5", "2", "0"}},
        {"1.5,2", {"0", "nan", "nan", "nan"}},
    };
    for (const auto &c : floats) {
        SCOPED_TRACE(c.sent);
        send(peer, c.sent, strlen(c.sent), 0);
        ASSERT_EQ(run("a, b, c, d = SocketReadAsciiFloat(3, 'socket_0', 1)"), "");
        const char *names[] = {"a", "b", "c", "d"};
        for (int i = 0; i < 4; ++i) {
            lua_getglobal(L, names[i]);
            EXPECT_EQ(std::string(lua_tostring(L, -1)), c.expected[i]);
            lua_pop(L, 1);
        }
    }

    // A time-out raises 81 and sets the read flag of slot 0 ...
    EXPECT_TRUE(endsWith(run("SocketReadAsciiFloat(3, 'socket_0', 0.2)"), "robot errcode:81"));
    EXPECT_EQ(flags(), std::make_pair(0, 1));
    // ... which stays: every read answers "timeout", also when data came.
    send(peer, "data", 4, 0);
    ASSERT_EQ(run("t, e = SocketReadString('socket_0', 1)"), "");
    EXPECT_EQ(str("t"), "timeout");
    EXPECT_EQ(global("e"), 0);
    SocketTimeoutClear();

    // A failed connect on slot 2 is reported as 3 until the reset.
    ASSERT_EQ(run("o = SocketOpen('127.0.0.1', 1, 'socket_2')"), "");
    EXPECT_EQ(global("o"), 0);
    EXPECT_EQ(flags(), std::make_pair(3, 0));
    EXPECT_EQ(packetFlags(), std::make_pair(3, 0));
    SocketTimeoutClear();
    EXPECT_EQ(packetFlags(), std::make_pair(0, 0));

    // A closed slot: empty text, error flag 1; a receive error is raised by
    // the float read.
    ASSERT_EQ(run("t, e = SocketReadString('socket_1', 1)"), "");
    EXPECT_EQ(str("t"), "");
    EXPECT_EQ(global("e"), 1);
    EXPECT_TRUE(endsWith(run("SocketReadAsciiFloat(1, 'socket_1', 1)"), "robot errcode:79"));

    // Refusals.
    EXPECT_TRUE(endsWith(run("SocketReadString('socket_9', 1)"), "robot errcode:39"));
    EXPECT_TRUE(endsWith(run("SocketOpen('127.0.0.1', 1)"), "robot errcode:3"));

    // Closing the slot: the peer sees the end of the connection.
    ASSERT_EQ(run("c = SocketClose('socket_0')"), "");
    EXPECT_EQ(global("c"), 1);
    EXPECT_TRUE(seesClosed(peer));
    close(peer);
}

TEST_F(LuaSocketTest, ServerPortsClientsAndForeignDescriptors)
{
    for (const char *own : {"8080", "20003", "20004", "10000"}) {
        SCOPED_TRACE(own);
        EXPECT_TRUE(endsWith(run(std::string("SocketServerListen(") + own + ")"), "robot errcode:107"));
    }
    close(listener);  // its port becomes the program's
    ASSERT_EQ(run("l = SocketServerListen(" + std::to_string(port) + ")"), "");
    EXPECT_EQ(global("l"), 1);

    int clients[5];
    for (int i = 0; i < 4; ++i) {
        clients[i] = tcpsim::ConnectLoopback(port);
        ASSERT_GE(clients[i], 0);
        ASSERT_EQ(run("d" + std::to_string(i) + " = SocketServerAccept()"), "");
        EXPECT_GT(global(("d" + std::to_string(i)).c_str()), 0);
    }
    clients[4] = tcpsim::ConnectLoopback(port);
    EXPECT_TRUE(endsWith(run("SocketServerAccept()"), "robot errcode:113"));
    EXPECT_TRUE(seesClosed(clients[4]));

    ASSERT_EQ(run("s = SocketServerSendString('ping', d1, 1)"), "");
    EXPECT_EQ(global("s"), 1);
    EXPECT_EQ(recvText(clients[1]), "ping");
    send(clients[2], "pong", 4, 0);
    ASSERT_EQ(run("t = SocketServerReadString(d2, 1)"), "");
    EXPECT_EQ(str("t"), "pong");

    // Descriptor 0 and any descriptor the program did not accept: nothing
    // is written or read.
    char path[] = "/tmp/luasocketXXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    for (int fd : {0, file}) {
        SCOPED_TRACE(fd);
        ASSERT_EQ(run("s = SocketServerSendString('x', " + std::to_string(fd) + ", 1)"), "");
        EXPECT_EQ(global("s"), 0);
        ASSERT_EQ(run("t = SocketServerReadString(" + std::to_string(fd) + ", 1)"), "");
        EXPECT_EQ(str("t"), "");
    }
    EXPECT_EQ(lseek(file, 0, SEEK_END), 0);
    close(file);
    unlink(path);

    // A closed client frees its entry: a new client is recorded again.
    ASSERT_EQ(run("SocketServerClose(d0)"), "");
    EXPECT_TRUE(seesClosed(clients[0]));
    const int again = tcpsim::ConnectLoopback(port);
    ASSERT_EQ(run("d0 = SocketServerAccept()"), "");
    ASSERT_EQ(run("s = SocketServerSendString('x', d0, 1)"), "");
    EXPECT_EQ(global("s"), 1);
    EXPECT_EQ(recvText(again), "x");

    // The end of a run closes every client and the listener; the count
    // starts again at 0.
    TCP_SocketClose();
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(seesClosed(clients[i]));
    EXPECT_TRUE(seesClosed(again));
    EXPECT_EQ(tcpsim::ConnectLoopback(port), -1);
    ASSERT_EQ(run("a = SocketServerAccept()"), "");
    EXPECT_EQ(global("a"), 0);
    for (int fd : clients) close(fd);
    close(again);
}

TEST_F(LuaSocketTest, StopPathCloseEndsBlockedReceiveAndAccept)
{
    ASSERT_EQ(open("socket_0"), "");
    const int peer = acceptWithin(listener, 1000);
    ASSERT_GE(peer, 0);
    for (const char *chunk : {"t, e = SocketReadString('socket_0', 0)", "a = SocketServerAccept()"}) {
        SCOPED_TRACE(chunk);
        if (chunk[0] == 'a') {
            int freePort = 0;
            close(tcpsim::BoundLoopback(&freePort));
            ASSERT_EQ(run("SocketServerListen(" + std::to_string(freePort) + ")"), "");
        }
        // The close comes while the call blocks. A file opened right after
        // it may take the freed number: the program's read step must leave
        // it open.
        int file = -1;
        std::thread stopper([&file] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            TCP_SocketClose();
            file = ::open("/dev/null", O_RDONLY);
        });
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(run(chunk), "");
        stopper.join();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        EXPECT_NE(fcntl(file, F_GETFD), -1);
        close(file);
    }
    close(peer);
}

// A stop whose close comes as an accept lets a client in: the line ends
// stopped and the client is not kept, out of reach of every later close; its
// peer reads end of file.
void stopClosesTheSockets(void)
{
    SetLuaState(1);  // every stop route blocks the motion issue first
    TCP_SocketClose();
}

TEST_F(LuaSocketTest, AClientAcceptedAcrossAStopIsClosed)
{
    close(listener);  // its port becomes the program's
    listener = -1;
    ASSERT_EQ(run("SocketServerListen(" + std::to_string(port) + ")"), "");
    const int client = tcpsim::ConnectLoopback(port);
    ASSERT_GE(client, 0);
    struct SeamOff {
        ~SeamOff()
        {
            SocketSetAcceptSeamForTest(nullptr);
            SetLuaState(0);
        }
    } seamOff;
    SocketSetAcceptSeamForTest(stopClosesTheSockets);
    const std::string error = run("a = SocketServerAccept()");
    EXPECT_TRUE(endsWith(error, "robot errcode:14")) << error;
    struct pollfd p = {client, POLLIN, 0};
    ASSERT_EQ(1, poll(&p, 1, 10000)) << "the accepted client is still open";
    EXPECT_TRUE(seesClosed(client));
    close(client);
}

// A stop closes the sockets before the task cycle sets the line's stop
// hook: a socket call the line makes between the two ends stopped (14, and
// noted as a wait the stop ended), at once, never with what the closed
// socket or one opened after the close gives. Each row runs as a command
// line on a thread of its own; the stop comes before the call begins.
TEST_F(LuaSocketTest, ACallAfterAStopsCloseEndsItsLineStopped)
{
    close(listener);  // its port becomes the program's where a row listens
    listener = -1;
    const std::string p = std::to_string(port);
    struct Row {
        const char *name;
        std::string before, after, call;  // set up before the stop, after it, the call
        bool client;                      // the test calls the line's listener
    };
    const std::string listenAccept = "SocketServerListen(" + p + ") c = SocketServerAccept() ";
    const Row rows[] = {
        {"SocketReadString", "", "", "SocketReadString('socket_0', 600)", false},
        {"SocketReadAsciiFloat", "", "", "SocketReadAsciiFloat(2, 'socket_0', 600)", false},
        {"SocketSendString", "", "", "SocketSendString('x', 'socket_0', 1)", false},
        {"SocketServerAccept", "SocketServerListen(" + p + ") ", "", "SocketServerAccept()", false},
        // A listener opened after the close blocks its accept: no stop wakes it.
        {"SocketServerAccept on a listener opened after the close", "",
         "SocketServerListen(" + p + ") ", "SocketServerAccept()", false},
        {"SocketServerReadString", listenAccept, "", "SocketServerReadString(c, 600)", true},
        {"SocketServerSendString", listenAccept, "", "SocketServerSendString('x', c, 1)", true},
    };
    tcpsim::Peer silent;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        std::string before = row.before;
        if (before.empty() && row.call.find("'socket_0'") != std::string::npos)
            before = "SocketOpen('127.0.0.1', " + std::to_string(silent.port()) + ", 'socket_0') ";
        int client = -1;
        std::string error;
        bool noted = false;
        const auto start = std::chrono::steady_clock::now();
        std::thread line([&] {
            SocketLineBegin();
            if (row.client) {
                // The listen and accept of the set-up, with the test's call between.
                ASSERT_EQ(run("SocketServerListen(" + p + ")"), "");
                client = tcpsim::ConnectLoopback(port);
                ASSERT_EQ(run("c = SocketServerAccept()"), "");
            } else if (!before.empty()) {
                ASSERT_EQ(run(before), "");
            }
            stopClosesTheSockets();
            SetLuaState(0);
            if (!row.after.empty()) {
                ASSERT_EQ(run(row.after), "");
            }
            luaTakeStoppedWait();
            error = run(row.call);
            noted = luaTakeStoppedWait();
        });
        line.join();
        EXPECT_TRUE(endsWith(error, "robot errcode:14")) << error;
        EXPECT_TRUE(noted);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
        if (client >= 0) close(client);
        TCP_SocketClose();
    }
}

}  // namespace
