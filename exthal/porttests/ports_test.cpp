// The library's queues, segment and servers on their fixed keys and ports
// (servers bound to loopback), driven by raw clients.

#include <dirent.h>
#include <netinet/tcp.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <sys/msg.h>

#include <atomic>
#include <functional>
#include <vector>

#include "exthal/kxexhaltcpcycledatathread.h"
#include "hal_fixture.h"

namespace {

int ModeOfQueue(int id)
{
    struct msqid_ds ds;
    return msgctl(id, IPC_STAT, &ds) == 0 ? (int)(ds.msg_perm.mode & 0777) : -1;
}

int ThreadCount()
{
    int n = 0;
    DIR *d = opendir("/proc/self/task");
    while (d != nullptr && readdir(d) != nullptr) ++n;
    if (d != nullptr) closedir(d);
    return n - 2;  // "." and ".."
}

using InitTest = HalPortTest;

TEST_F(InitTest, QueuesSegmentAndSemaphoreWithTheirModes)
{
    testing::internal::CaptureStdout();
    InitexHAL();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("InitMutex, ret = 0\n"));
    struct {
        int id, key, mode;
    } queues[] = {
        {to_task_msg_id, 3001, 0600},     {from_task_msg_id, 3002, 0600},   {to_inter_msg_id, 2345, 0660},
        {from_inter_msg_id, 5432, 0660},  {to_exdevice_msg_id, 16385, 0660}, {from_exdevice_msg_id, 16386, 0660},
    };
    for (const auto &q : queues) {
        SCOPED_TRACE(q.key);
        EXPECT_EQ(q.id, msgget(q.key, 0));
        EXPECT_EQ(q.mode, ModeOfQueue(q.id));
    }
    struct shmid_ds ds;
    ASSERT_EQ(0, shmctl(shmid_task, IPC_STAT, &ds));
    EXPECT_EQ(0600, (int)(ds.shm_perm.mode & 0777));
    EXPECT_EQ(65536u, ds.shm_segsz);
    EXPECT_EQ(shmid_task, shmget(ftok(".", 0x6666), 0, 0));
    ASSERT_NE(nullptr, shm_p);
    struct semid_ds sds;
    union {
        int val;
        struct semid_ds *buf;
    } arg;
    arg.buf = &sds;
    ASSERT_EQ(0, semctl(semid_task, 0, IPC_STAT, arg));
    EXPECT_EQ(0600, (int)(sds.sem_perm.mode & 0777));
    EXPECT_EQ(1, semctl(semid_task, 0, GETVAL));
    unInstMutex();
}

TEST_F(InitTest, LeftoversOfTheTaskQueuesAreDroppedThoseOfThePeerKept)
{
    int toTask = msgget(3001, IPC_CREAT | 0600), fromTask = msgget(3002, IPC_CREAT | 0600);
    int fromInter = msgget(5432, IPC_CREAT | 0660);
    ASSERT_GE(toTask, 0);
    msg_queue_drain(toTask);
    msg_queue_drain(fromTask);
    msg_queue_drain(fromInter);
    ASSERT_EQ(0, msg_send("old command", 11, toTask, 1));
    ASSERT_EQ(0, msg_send("old reply", 9, fromTask, 1));
    ASSERT_EQ(0, msg_send("peer command", 12, fromInter, 3));
    InitexHAL();
    char buf[64];
    EXPECT_EQ(-1, msg_recv(buf, sizeof buf, 0, to_task_msg_id, 0));
    EXPECT_EQ(-1, msg_recv(buf, sizeof buf, 0, from_task_msg_id, 0));
    EXPECT_EQ(3, msg_recv(buf, sizeof buf, 0, from_inter_msg_id, 0));
    EXPECT_STREQ("peer command", buf);
    unInstMutex();
}

TEST_F(InitTest, StaleSegmentReplacedAttachedOneKept)
{
    key_t key = ftok(".", 0x6666);
    // Left by an earlier run, nobody attached: a fresh zero-filled segment.
    int old = shmget(key, 65536, IPC_CREAT | 0666);
    ASSERT_GE(old, 0);
    char *p = static_cast<char *>(shmat(old, nullptr, 0));
    strcpy(p, "stale");
    shmdt(p);
    InitexHAL();
    EXPECT_NE(old, shmid_task);
    EXPECT_EQ(0, shm_p[0]);
    EXPECT_EQ(0600, [] {
        struct shmid_ds ds;
        shmctl(shmid_task, IPC_STAT, &ds);
        return (int)(ds.shm_perm.mode & 0777);
    }());

    // Still attached by someone: kept with its content.
    int kept = shmid_task;
    char *other = static_cast<char *>(shmat(kept, nullptr, 0));
    strcpy(other, "live");
    InitexHAL();
    EXPECT_EQ(kept, shmid_task);
    EXPECT_STREQ("live", shm_p);
    shmdt(other);
    unInstMutex();
}

// ---- framing ----

struct Source {
    const char *name;
    int port;  // 0: queue 5432
    SOCKINFO *info;
    long channel;
};

TEST_F(HalPortTest, FramesOfEveryChannelReachTheTaskQueueTyped)
{
    Start();
    const std::string f1 = Frame("MoveJ(1)"), f2 = Frame("GetVersion()", 202);
    const Source sources[] = {
        {"8080", 8080, &g_TP_CmdSocketInfo, 1},    {"8060", 8060, &g_Web_CmdSocketInfo, 2},
        {"8065", 8065, &g_Node_CmdSocketInfo, 3},  {"30004", 30004, &g_TP_RTDESocketInfo, 7},
        {"8082", 8082, &g_TP_FileSocketInfo, 4},   {"8062", 8062, &g_Web_FileSocketInfo, 5},
        {"8067", 8067, &g_Node_FileSocketInfo, 6}, {"5432", 0, nullptr, 10},
    };
    for (const Source &s : sources) {
        SCOPED_TRACE(s.name);
        std::function<void(const std::string &)> post;
        if (s.port != 0) {
            int fd = ConnectServed(s.port, s.info);
            post = [this, fd](const std::string &t) { SendText(fd, t); };
        } else {
            post = [](const std::string &t) { ASSERT_EQ(0, msg_send(t.c_str(), (int)t.size(), from_inter_msg_id, 77)); };
        }
        // Joined frames: two messages, each a whole frame.
        post(f1 + f2);
        auto a = TakeFromTask(), b = TakeFromTask();
        // The command ports name the client's connection beside the channel.
        const bool joins = s.channel >= 1 && s.channel <= 3;
        EXPECT_EQ(s.channel, exhalTypeChannel(a.first));
        EXPECT_EQ(joins, exhalTypeConnection(a.first) > 0);
        EXPECT_EQ(f1, a.second);
        EXPECT_EQ(a.first, b.first);
        EXPECT_EQ(f2, b.second);
        // A frame cut over two reads: the command ports join it, the
        // others hand on each piece.
        post(f1.substr(0, 10));
        auto head = TakeFromTask(joins ? 100 : 3000);
        post(f1.substr(10));
        if (joins) {
            EXPECT_EQ(-1, head.first) << head.second;
            head = TakeFromTask();
            EXPECT_EQ(a.first, head.first);
            EXPECT_EQ(f1, head.second);
            continue;
        }
        auto tail = TakeFromTask();
        EXPECT_EQ(s.channel, head.first);
        EXPECT_EQ(f1.substr(0, 10), head.second);
        EXPECT_EQ(f1.substr(10), tail.second);
    }
    EXPECT_EQ(-1, TakeFromTask(50).first);
}

std::atomic<int> g_hookCalls{0};
std::atomic<long> g_hookChannel{0};
void RecordConnection(long channel)
{
    g_hookChannel = channel;
    ++g_hookCalls;
}

// A client's frames as a real stream brings them: cut by its writes, a byte
// at a time, or each in a zero-padded record of 2048 bytes.
TEST_F(HalPortTest, CommandPortJoinsFramesThatArriveInPieces)
{
    exhalSetConnectionHook(RecordConnection);
    Start();
    int fd = ConnectServed(8080, &g_TP_CmdSocketInfo);
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    EXPECT_TRUE(WaitFor([] { return g_hookCalls.load() == 1; }));
    EXPECT_EQ(1, g_hookChannel.load());
    const std::string f1 = Frame("WaitMs(1)"), f2 = Frame("GetVersion()", 202);

    // The pause is the client's own, between its two writes; the joined
    // frame is what the test waits for.
    SendText(fd, f1.substr(0, 17));
    usleep(50000);
    SendText(fd, f1.substr(17));
    const std::pair<long, std::string> joined = TakeFromTask();
    const long type = joined.first;
    EXPECT_EQ(1, exhalTypeChannel(type));
    EXPECT_EQ(std::make_pair(type, f1), joined);

    for (char c : f2) SendText(fd, std::string(1, c));
    EXPECT_EQ(std::make_pair(type, f2), TakeFromTask());

    std::string records;
    for (const std::string &f : {f1, f2, f1}) records += f + std::string(2048 - f.size(), '\0');
    SendText(fd, records);
    for (const std::string &f : {f1, f2, f1}) EXPECT_EQ(std::make_pair(type, f), TakeFromTask());

    // A frame start whose rest never comes goes on as it is, once its time is
    // up: not in the first half of the hold from the send, and then within
    // a bound that only keeps a lost start from hanging the test.
    const auto sent = std::chrono::steady_clock::now();
    SendText(fd, f1.substr(0, 12));
    const int halfLeftMs = EXHAL_FRAME_HOLD_MS / 2 -
        (int)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    EXPECT_EQ(-1, TakeFromTask(halfLeftMs > 0 ? halfLeftMs : 0).first);
    EXPECT_EQ(std::make_pair(type, f1.substr(0, 12)), TakeFromTask(EXHAL_FRAME_HOLD_MS + 5000));

    // That of a client that goes away goes nowhere: its answer would reach the next one.
    // Read before or together with the close, the held start goes nowhere.
    SendText(fd, f1.substr(0, 12));
    usleep(20000);
    close(fd);
    clients_.clear();
    EXPECT_TRUE(WaitFor([] { return g_hookCalls.load() == 2; }));
    EXPECT_EQ(-1, TakeFromTask(EXHAL_FRAME_HOLD_MS + 200).first);
    exhalSetConnectionHook(nullptr);
}

TEST_F(HalPortTest, UdpProbeIsAnsweredOtherTextForwarded)
{
    Start();
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    clients_.push_back(fd);
    struct timeval tv = {0, 300000};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    struct sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(20007);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const std::string probeAnswer("6B6B\0\0\0\0\0\0", 10);
    // Probes until the receiver has its socket.
    bool answered = false;
    for (int attempt = 0; attempt < 10 && !answered; ++attempt) {
        sendto(fd, "5A5A", 4, 0, (struct sockaddr *)&to, sizeof to);
        char buf[16];
        answered = recv(fd, buf, sizeof buf, 0) == 10;
    }
    ASSERT_TRUE(answered);
    // Probes sent before the receiver was ready may still be answered late:
    // drop those answers so each case below reads its own.
    {
        char stale[16];
        while (recv(fd, stale, sizeof stale, 0) > 0) {
        }
    }
    struct {
        std::string datagram;
        bool probe;
    } cases[] = {
        {"5A5A", true},
        {std::string("5A5A\0\0\0\0", 8), true},
        {"5A5A ", false},
        {Frame("GetVersion()"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.datagram);
        ASSERT_EQ((ssize_t)c.datagram.size(),
                  sendto(fd, c.datagram.data(), c.datagram.size(), 0, (struct sockaddr *)&to, sizeof to));
        char buf[64];
        ssize_t got = recv(fd, buf, sizeof buf, 0);
        if (c.probe) {
            EXPECT_EQ(probeAnswer, std::string(buf, got > 0 ? got : 0));
            EXPECT_EQ(-1, TakeFromTask(50).first);
        } else {
            EXPECT_EQ(-1, got);
            auto m = TakeFromTask();
            EXPECT_EQ(20007, m.first);
            EXPECT_EQ(c.datagram, m.second);
        }
    }
    // The reply of the UDP channel goes to the last sender.
    Reply(20007, "udp answer");
    char buf[64] = {0};
    EXPECT_EQ(10, recv(fd, buf, sizeof buf, 0));
    EXPECT_STREQ("udp answer", buf);
}

// ---- replies ----

TEST_F(HalPortTest, RepliesReachTheClientOfTheirChannelOrAreDropped)
{
    Start();
    struct Client {
        int port;
        SOCKINFO *info;
        long channel;
        int fd;
    } clients[] = {
        {8080, &g_TP_CmdSocketInfo, 1, -1},  {8060, &g_Web_CmdSocketInfo, 2, -1},
        {8065, &g_Node_CmdSocketInfo, 3, -1}, {8082, &g_TP_FileSocketInfo, 4, -1},
        {8062, &g_Web_FileSocketInfo, 5, -1}, {8067, &g_Node_FileSocketInfo, 6, -1},
        {30004, &g_TP_RTDESocketInfo, 7, -1},
    };
    for (Client &c : clients) c.fd = ConnectServed(c.port, c.info);
    for (long type : {1L, 2L, 3L, 4L, 5L, 6L, 7L, 10L, 10000L, 99L})
        Reply(type, "reply of " + std::to_string(type));
    for (const Client &c : clients) {
        SCOPED_TRACE(c.port);
        std::string want = c.channel == 7 ? "" : "reply of " + std::to_string(c.channel);
        EXPECT_EQ(want, ReadSome(c.fd, 100, 300));
    }
    auto inter = TakeFrom(to_inter_msg_id, 1000);
    EXPECT_EQ(10, inter.first);
    EXPECT_EQ("reply of 10", inter.second);
    EXPECT_EQ(-1, TakeFrom(to_inter_msg_id, 20).first);
}

// An answer goes to the connection its line came on: one still on its way
// when that client has gone and the next has come reaches nobody, while the
// next client's own answers and the channel's notices reach it.
TEST_F(HalPortTest, AnAnswerReachesOnlyTheConnectionItsLineCameOn)
{
    Start();
    const std::string line = Frame("WaitMs(1)");
    struct Port {
        int port;
        SOCKINFO *info;
        long channel;
    } ports[] = {{8080, &g_TP_CmdSocketInfo, 1}, {8060, &g_Web_CmdSocketInfo, 2}, {8065, &g_Node_CmdSocketInfo, 3}};
    for (const Port &p : ports) {
        SCOPED_TRACE(p.port);
        int earlier = ConnectServed(p.port, p.info);
        SendText(earlier, line);
        const long earlierType = TakeFromTask().first;
        EXPECT_EQ(p.channel, exhalTypeChannel(earlierType));
        close(earlier);
        clients_.clear();
        ASSERT_TRUE(WaitFor([&p] { return SharedLoad(p.info->bconnect) == 0; }));
        int next = ConnectServed(p.port, p.info);
        SendText(next, line);
        const long nextType = TakeFromTask().first;
        EXPECT_EQ(p.channel, exhalTypeChannel(nextType));
        EXPECT_NE(earlierType, nextType);

        Reply(earlierType, "answer of the earlier client");
        Reply(nextType, "own answer");
        Reply(p.channel, "notice");
        EXPECT_EQ("own answernotice", ReadSome(next, 64, 500));
        close(next);
        clients_.clear();
        ASSERT_TRUE(WaitFor([&p] { return SharedLoad(p.info->bconnect) == 0; }));
    }
    EXPECT_TRUE(WaitFor([this] {
        return LogText().find("channel 1: answer to a line of an earlier client dropped: answer of the earlier client") !=
               std::string::npos;
    }));
}

TEST_F(HalPortTest, StalledClientsFailedReplyClosesTpKeepsFilePort)
{
    Start();
    int tp = ConnectServed(8080, &g_TP_CmdSocketInfo, 1024);
    int file = ConnectServed(8082, &g_TP_FileSocketInfo, 1024);
    int web = ConnectServed(8060, &g_Web_CmdSocketInfo);
    const std::string big(2000, 'r');
    // Nobody reads on the teach-pendant connection: replies pile up until a
    // send times out, and that connection is given up.
    int posted = 0;
    for (; posted < 20000 && SharedLoad(g_TP_CmdSocketInfo.bconnect) == 1; ++posted) Reply(1, big);
    ASSERT_TRUE(WaitFor([] { return SharedLoad(g_TP_CmdSocketInfo.bconnect) == 0; }));
    // Meanwhile another channel's replies go out.
    Reply(2, "web still served");
    EXPECT_EQ("web still served", ReadSome(web, 16));
    // A new teach pendant is served.
    close(tp);
    int tp2 = ConnectServed(8080, &g_TP_CmdSocketInfo);
    Reply(1, "new pendant");
    EXPECT_EQ("new pendant", ReadSome(tp2, 11));

    // A file connection keeps going after a reply that could not be sent.
    for (int i = 0; i < 20000 && LogText().find("8082 rpy cmd error:") == std::string::npos; i += 200)
        for (int k = 0; k < 200; ++k) Reply(4, big);
    EXPECT_NE(std::string::npos, LogText().find("8082 rpy cmd error:"));
    Reply(2, "web again");
    EXPECT_EQ("web again", ReadSome(web, 9));
    EXPECT_EQ(1, SharedLoad(g_TP_FileSocketInfo.bconnect));
    SendText(file, Frame("file chunk"));
    auto m = TakeFromTask();
    EXPECT_EQ(4, m.first);
}

TEST_F(HalPortTest, RepliesWithoutClientAreDroppedAndLogged)
{
    Start();
    Reply(1, "nobody");
    Reply(5, "nobody either");
    // The replies are taken in order: once the second one's line is written
    // the first one has been handled too.
    std::string log;
    EXPECT_TRUE(WaitFor([&] {
        log = LogText();
        return log.find("8062 rpy cmd error:") != std::string::npos;
    }, 10000)) << log;
    EXPECT_EQ(std::string::npos, log.find("TP rpy cmd error"));
}

// ---- connections and start-up ----

TEST_F(HalPortTest, SecondClientWaitsForTheFirst)
{
    Start();
    int first = ConnectServed(8080, &g_TP_CmdSocketInfo);
    int second = Connect(8080);
    ASSERT_GE(second, 0);
    SendText(second, Frame("second"));
    EXPECT_EQ(-1, TakeFromTask(200).first);
    SendText(first, Frame("first"));
    auto f = TakeFromTask();
    EXPECT_EQ(Frame("first"), f.second);
    close(first);
    auto m = TakeFromTask();
    EXPECT_EQ(1, exhalTypeChannel(m.first));
    EXPECT_EQ(exhalTypeConnection(f.first) + 1, exhalTypeConnection(m.first));
    EXPECT_EQ(Frame("second"), m.second);
}

TEST_F(HalPortTest, RestartBindsEveryPortRightAfterConnectedClients)
{
    Start();
    const std::pair<int, SOCKINFO *> ports[] = {
        {8080, &g_TP_CmdSocketInfo},  {8060, &g_Web_CmdSocketInfo},  {8065, &g_Node_CmdSocketInfo},
        {30004, &g_TP_RTDESocketInfo}, {8082, &g_TP_FileSocketInfo}, {8062, &g_Web_FileSocketInfo},
        {8067, &g_Node_FileSocketInfo},
    };
    for (const auto &p : ports) ConnectServed(p.first, p.second);
    int before = ThreadCount();
    Stop();
    EXPECT_LT(ThreadCount(), before);
    Start();
    for (const auto &p : ports) {
        SCOPED_TRACE(p.first);
        ASSERT_TRUE(WaitFor([&p] { return SharedLoad(p.second->listensocket) >= 0; }));
        int fd = ConnectServed(p.first, p.second);
        SendText(fd, Frame("again"));
        EXPECT_EQ(Frame("again"), TakeFromTask().second);
    }
    EXPECT_EQ(std::string::npos, LogText().find("InitSocket failed"));
}

TEST_F(HalPortTest, OneSharedPortSettingLeavesOneServer)
{
    WriteSettings("[RAZUZAZ]\nHOST_CONNECT_PORT = 8090\n");
    testing::internal::CaptureStdout();
    Start();
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, out.find("exHAL init ok, version: V002.001--20241128\n"));
    SOCKINFO *sharers[] = {&g_Web_CmdSocketInfo, &g_Node_CmdSocketInfo, &g_TP_RTDESocketInfo,
                           &g_Web_CTLMsStateSocketInfo, &g_TP_HBComSocketInfo};
    auto listening = [&] {
        int n = 0;
        for (SOCKINFO *s : sharers) n += SharedLoad(s->listensocket) >= 0;
        return n;
    };
    auto failures = [this] {
        const std::string log = LogText();
        int n = 0;
        for (const char *line : {"g_Web_CmdSocketInfo InitSocket failed", "g_Node_CmdSocketInfo InitSocket failed",
                                 "g_Web_CTLMsStateSocketInfo InitSocket failed", "g_TP_HBComSocketInfo InitSocket failed"})
            n += log.find(line) != std::string::npos;
        return n;
    };
    // The data-exchange server ends without a log line.
    auto expectedFailures = [] { return SharedLoad(g_TP_RTDESocketInfo.listensocket) >= 0 ? 4 : 3; };
    // Every sharer has tried once one listens and the others have logged.
    EXPECT_TRUE(WaitFor([&] { return listening() >= 1 && failures() == expectedFailures(); }, 10000));
    EXPECT_EQ(1, listening());
    int fd = Connect(8090);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(expectedFailures(), failures());
    EXPECT_EQ(-1, Connect(8060, 0, 1));
}

// A joined thread may still be listed for a moment after its join returned:
// the count once every joined thread has left the list, within a bound.
int SettledThreadCount(int want)
{
    for (int i = 0; i < 5000 && ThreadCount() != want; ++i) usleep(1000);
    return ThreadCount();
}

TEST_F(HalPortTest, JoinLeavesNoThreadRunning)
{
    // A sanitizer's runtime starts a helper thread of its own with the first
    // thread of the program: one started and joined first keeps it out of the
    // count, once it has left the list itself.
    pthread_t first;
    static pid_t firstTid;
    ASSERT_EQ(0, pthread_create(&first, nullptr, [](void *) -> void * {
        firstTid = (pid_t)syscall(SYS_gettid);
        return nullptr;
    }, nullptr));
    pthread_join(first, nullptr);
    const std::string firstEntry = "/proc/self/task/" + std::to_string(firstTid);
    for (int i = 0; i < 5000 && access(firstEntry.c_str(), F_OK) == 0; ++i) usleep(1000);
    int before = ThreadCount();
    Start();
    int fd = ConnectServed(8080, &g_TP_CmdSocketInfo);
    (void)fd;
    EXPECT_GT(ThreadCount(), before);
    Stop();
    EXPECT_EQ(before, SettledThreadCount(before));
}

// ---- UDP monitor on the real port ----

time_t g_now = 0;
time_t FakeClock() { return g_now; }

TEST_F(HalPortTest, UdpMonitorBacksOffWhileThePortIsHeld)
{
    ASSERT_EQ(0, InitMutex());
    exhalSetUdpClock(FakeClock);
    exhalUdpMonitorReset();
    g_UDP_CmdSocketInfo.connsocket = 0;
    g_UDP_CmdSocketInfo.listensocket = 999999;  // not a descriptor
    // A socket holding the port without port reuse makes every re-creation fail.
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(PORT_UDP_ROBOT_RCVCMD);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, (struct sockaddr *)&addr, sizeof addr));
    int sleeps[6];
    testing::internal::CaptureStderr();
    for (int &s : sleeps) s = udp_connection_monitor_pass();
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find(
                                      "bind failed (UDP port 20007): Address already in use\n"));
    const int expected[6] = {3, 5, 9, 17, 33, 31};  // 2^n + 1, then the recovery pause
    for (int i = 0; i < 6; ++i) EXPECT_EQ(expected[i], sleeps[i]) << i;
    EXPECT_EQ(0, g_UDP_CmdSocketInfo.connsocket);
    close(holder);
    EXPECT_EQ(1, udp_connection_monitor_pass());
    EXPECT_EQ(1, g_UDP_CmdSocketInfo.connsocket);
    close(g_UDP_CmdSocketInfo.listensocket);
    g_UDP_CmdSocketInfo.listensocket = -1;
    exhalSetUdpClock(nullptr);
    unInstMutex();
}

// A port another program holds: the bind failure names it.
TEST(InitSocketTest, ABindFailureNamesItsPort)
{
    const int holder = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr = {};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(holder, (struct sockaddr *)&addr, sizeof addr));
    ASSERT_EQ(0, listen(holder, 1));
    socklen_t len = sizeof addr;
    getsockname(holder, (struct sockaddr *)&addr, &len);

    SOCKINFO info = {};
    info.servaddr = addr;
    testing::internal::CaptureStdout();
    EXPECT_EQ(-1, InitSocket(&info));
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ("bind error :Address already in use (port " + std::to_string(ntohs(addr.sin_port)) +
                  ")\nBind failed\n",
              out);
    close(SharedLoad(info.listensocket));
    close(holder);
}

}  // namespace
