// State ports, the 1 ms frame mailbox and the heartbeat port on loopback:
// the servers' passes stepped by the test against raw clients, and the
// server threads of a started library.

#include <errno.h>
#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/msg.h>

#include <vector>

#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "hal_fixture.h"

namespace {

// Bytes waiting on the client right now (none: empty).
std::string Pending(int fd)
{
    std::string got;
    char buf[4096];
    for (;;) {
        ssize_t r = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
        // An empty queue gives -1 and a closed connection gives 0. Both end the loop, so a closed
        // connection also reads as empty here.
        if (r <= 0) break;
        got.append(buf, r);
    }
    return got;
}

// Waits until the peer has taken every byte sent on fd: on loopback a byte
// is acknowledged once it sits in the peer's receive queue.
bool Delivered(int fd)
{
    return WaitFor([fd] {
        // The count starts at -1, so only a successful ioctl that reports an empty send queue ends
        // the wait.
        int unacked = -1;
        return ioctl(fd, SIOCOUTQ, &unacked) == 0 && unacked == 0;
    });
}

// Fills size bytes with values from 1 to 250, never 0, so a pattern can't be mistaken for the
// zeroed segment. With seed 3 it starts 4, 11, 18, and it repeats after 250 bytes.
std::string Pattern(size_t size, int seed)
{
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = (char)(1 + (i * 7 + seed) % 250);
    return text;
}

// Steps the servers' passes by hand, on a private segment image.
class StatePassTest : public HalPortTest {
protected:
    void SetUp() override
    {
        HalPortTest::SetUp();
        ASSERT_EQ(0, InitMutex());
        segment_.assign(TASK_SHM_SIZE, '\0');
        // The passes read the areas through shm_p. segment_ must not be resized after this, or the
        // pointer would be left dangling.
        shm_p = segment_.data();
    }
    void TearDown() override
    {
        // The ports are closed first, while the segment and the mutexes still exist.
        for (int port : opened_) exhalStateServerClose(port);
        shm_p = nullptr;
        // The heartbeat fixture points this into segment_, which is destroyed with the test
        // object.
        stateFbkShmPtr = nullptr;
        unInstMutex();
        HalPortTest::TearDown();
    }

    void Open(int port)
    {
        ASSERT_EQ(0, exhalStateServerOpen(port));
        // Reached only when the open succeeded, as the ASSERT returns from this method. TearDown
        // therefore closes just the ports that were really opened.
        opened_.push_back(port);
    }

    // There is no bounds check: offset plus length must stay within TASK_SHM_SIZE. The highest
    // area ends at 54100 + 950 = 55050 of 65536.
    void Area(int offset, const std::string &bytes) { memcpy(segment_.data() + offset, bytes.data(), bytes.size()); }

    std::vector<char> segment_;
    std::vector<int> opened_;
};

TEST_F(StatePassTest, ClientThatStopsReadingIsDroppedAndANewOneServed)
{
    const std::string state = Pattern(SHM_SIZE_CTRL_STATE, 3);
    Area(SHM_OFFSET_CTRL_STATE, state);
    Open(PORT_TP_FBKSTATE);
    // The descriptor is not kept, because nothing is ever read from this client. Each pass adds up
    // to 10021 bytes until the socket buffers are full.
    Connect(PORT_TP_FBKSTATE, 4096);
    int passes = 0;
    exhalStateServerPass(PORT_TP_FBKSTATE);
    ASSERT_EQ(1, SharedLoad(g_TP_StateSocketInfo.bconnect));
    // The limit stops the loop if the client is never dropped. 2000 passes offer about 20 MB, and
    // the check on bconnect below then reports the failure.
    while (SharedLoad(g_TP_StateSocketInfo.bconnect) == 1 && passes < 2000) {
        exhalStateServerPass(PORT_TP_FBKSTATE);
        ++passes;
    }
    EXPECT_EQ(0, SharedLoad(g_TP_StateSocketInfo.bconnect));
    EXPECT_EQ(-1, SharedLoad(g_TP_StateSocketInfo.connsocket));

    int fresh = Connect(PORT_TP_FBKSTATE);
    ASSERT_GE(fresh, 0);
    EXPECT_EQ(100000, exhalStateServerPass(PORT_TP_FBKSTATE));  // accepted and sent at once
    EXPECT_EQ(1, SharedLoad(g_TP_StateSocketInfo.bconnect));
    // The new client's stream starts at the first byte of the area, even though sending to the old
    // one stopped partway.
    EXPECT_EQ(state, ReadSome(fresh, state.size()));
}

TEST_F(StatePassTest, EachPortSendsItsAreaAtItsPeriod)
{
    // periodUs is the value a pass must return, in microseconds. firstPassSends tells whether the
    // pass that accepts the client also sends to it.
    struct Case {
        int port;
        SOCKINFO *info;
        int offset, size;
        int periodUs;
        bool firstPassSends;
    } cases[] = {
        {PORT_TP_FBKSTATE, &g_TP_StateSocketInfo, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 100000, true},
        {PORT_WEB_FBKSTATE, &g_Web_StateSocketInfo, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 100000, true},
        {PORT_NODEJS_FBKSTATE, &g_Node_StateSocketInfo, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE, 100000, true},
        {PORT_TP_OPEN_FBKSTATE, &g_TP_OpenStateSocketInfo, SHM_OFFSET_OPEN_STATE, SHM_SIZE_OPEN_STATE, 40000, true},
        {PORT_TP_ROBOT_COMMON_STATE, &g_TP_CommonStateSocketInfo, SHM_OFFSET_COMMON_STATE, SHM_SIZE_COMMON_STATE,
         500000, true},
        {PORT_TP_ROBOT_SPECIAL_STATE, &g_TP_SpecialStateSocketInfo, SHM_OFFSET_SPECIAL_STATE,
         SHM_SIZE_SPECIAL_STATE, 500000, true},
        // The real-time port's first packet comes one period after the connection.
        {PORT_TP_ROBOT_REALTIME_STATE, &g_TP_RealtimeStateSocketInfo, SHM_OFFSET_REALTIME_STATE,
         SHM_SIZE_REALTIME_STATE, 16000, false},
    };
    // The periods are set in milliseconds and come back from the passes in microseconds: 40 gives
    // 40000 and 16 gives 16000.
    jtcSetRobotOpenStatePeriod(40);
    jtcSetRealtimeStatePeriod(16);
    for (const Case &c : cases) Area(c.offset, Pattern(c.size, c.offset));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.port);
        const std::string area = Pattern(c.size, c.offset);
        Open(c.port);
        int fd = Connect(c.port);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(c.periodUs, exhalStateServerPass(c.port));
        EXPECT_EQ(1, SharedLoad(c.info->bconnect));
        if (c.firstPassSends) {
            EXPECT_EQ(area, ReadSome(fd, area.size()));
        } else {
            // Pending does not wait, so a packet sent too early gets time to arrive before the
            // check.
            usleep(20000);
            EXPECT_EQ("", Pending(fd));
        }
        // No period has to elapse in real time between the two passes. A pass only returns the
        // delay, and waiting for it is up to the caller.
        EXPECT_EQ(c.periodUs, exhalStateServerPass(c.port));
        EXPECT_EQ(area, ReadSome(fd, area.size()));
        usleep(5000);
        EXPECT_EQ("", Pending(fd));  // one area per pass, nothing more
    }
    // These settings are not part of the fixture, so they are put back for the tests that follow.
    jtcSetRobotOpenStatePeriod(100);
    jtcSetRealtimeStatePeriod(8);
}

TEST_F(StatePassTest, MailboxSendsEachFrameOnce)
{
    Open(PORT_WEB_FBKCTLMSSTATE);
    int fd = Connect(PORT_WEB_FBKCTLMSSTATE);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(10000, exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE));  // accepts; nothing pending
    EXPECT_EQ(1, SharedLoad(g_Web_CTLMsStateSocketInfo.bconnect));
    // The frames differ in length, 19 and 20 bytes. Area copies no terminator, so the end of each
    // frame is marked by the zeros already in the mailbox.
    for (const std::string frame : {"/f/bIIIfirstIII/b/f", "/f/bIIIsecondIII/b/f"}) {
        Area(SHM_OFFSET_MS_FRAME, frame);
        exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE);
        exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE);
        // Both passes have run before this read, so a frame sent twice would leave its second copy
        // for Pending to find.
        EXPECT_EQ(frame, ReadSome(fd, frame.size()));
        usleep(5000);
        EXPECT_EQ("", Pending(fd));  // the second pass sends it no more
        // After sending, the server has zeroed the whole 26100 byte area, not just the first byte
        // of the frame.
        EXPECT_EQ(std::string(SHM_SIZE_MS_FRAME, '\0'),
                  std::string(segment_.data() + SHM_OFFSET_MS_FRAME, SHM_SIZE_MS_FRAME));
    }
}

// ---- heartbeat ----

class HeartbeatPassTest : public StatePassTest {
protected:
    void SetUp() override
    {
        StatePassTest::SetUp();
        exHAL_msgqueue_init();
        // A System V queue outlives the process that filled it, so messages left by an earlier run
        // would otherwise be taken for this test's own.
        msg_queue_drain(to_task_msg_id);
        stateFbkShmPtr = segment_.data();
    }
    void TearDown() override
    {
        msg_queue_drain(to_task_msg_id);
        StatePassTest::TearDown();
    }

    // The next heartbeat message on queue 3001, or type -1.
    msg_data Posted()
    {
        msg_data msg;
        memset(&msg, 0, sizeof msg);
        msg.msg_type = -1;
        // The type is set to -1 again on failure, so the result does not depend on what a failed
        // receive leaves in msg.
        if (msg_queue_recv_try(to_task_msg_id, &msg, 0) != 0) msg.msg_type = -1;
        return msg;
    }

    void WriteRobotConfig(const std::string &text)
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/robot"));
        // The file is truncated on each call, so an empty text removes the settings of the call
        // before.
        std::ofstream(root.path("/usr/local/etc/robot/robot.config")) << text;
    }

    static std::string Request(uint32_t simDI, int16_t int4)
    {
        ROBOT_HB_CMD_PKG cmd;
        // All other fields are zero. The bytes are returned with an explicit length because the
        // packet contains zeros.
        memset(&cmd, 0, sizeof cmd);
        cmd.SimDI = simDI;
        cmd.RB_Info_IoIIn[3] = int4;
        return std::string((const char *)&cmd, sizeof cmd);
    }

    // Sends the bytes and lets the server take them in one pass.
    void Ask(int fd, const std::string &bytes)
    {
        SendText(fd, bytes);
        // Without this wait the pass could find no bytes, or only some of them, and the length it
        // reports would vary from run to run.
        ASSERT_TRUE(Delivered(fd));
        exhalStateServerPass(PORT_TP_ROBOT_PLC_COM);
    }
};

TEST_F(HeartbeatPassTest, FullRequestIsAnsweredWithTheAreaShortOnesChangeNothing)
{
    Open(PORT_TP_ROBOT_PLC_COM);
    EXPECT_EQ(1, exhalHeartbeatProtocolType());
    int fd = Connect(PORT_TP_ROBOT_PLC_COM);
    ASSERT_GE(fd, 0);

    // The first answer is the area as it stands; handing the posted request
    // to the task side refreshes it for the next one.
    Area(SHM_OFFSET_HB_STATE, Pattern(SHM_SIZE_HB_STATE, 5));
    // This one pass accepts the client, reads the request, answers it and posts it to the queue.
    Ask(fd, Request(0x0004, 7));
    EXPECT_EQ(1, SharedLoad(g_TP_HBComSocketInfo.bconnect));
    EXPECT_EQ(Pattern(SHM_SIZE_HB_STATE, 5), ReadSome(fd, 256));
    msg_data posted = Posted();
    ASSERT_EQ(HB10000_MSG_TYPE, posted.msg_type);
    EXPECT_EQ(104, posted.msg_len);
    // No task thread runs in this fixture, so the test hands the message over itself. This applies
    // the request and refreshes the area.
    RcvCmdHandleMessage(&posted);
    Ask(fd, Request(0x0004, 7));
    std::string answer = ReadSome(fd, 256);
    ASSERT_EQ(256u, answer.size());
    ROBOT_HB_STATE_PKG state;
    memcpy(&state, answer.data(), sizeof state);
    // Only bit 2, the one set in SimDI, is compared.
    EXPECT_EQ(0x0004u, state.RBDI & 0x0004u);
    uint16_t sim = 0;
    GetSimDI(&sim);
    EXPECT_EQ(4, sim);
    // Takes the second request off the queue, so that the next Posted returns the first of the
    // short ones.
    RcvCmdHandleMessage(&(posted = Posted()));

    // A short request and one split by TCP are each answered with the
    // length error and reach the task side with their counts, which refuses them.
    const std::string other = Request(0x0010, 9);
    struct {
        const char *what;
        std::vector<std::string> reads;
    } cases[] = {{"100 bytes", {other.substr(0, 100)}}, {"split 60 + 44", {other.substr(0, 60), other.substr(60)}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string &part : c.reads) {
            // The split parts add up to a full 104 bytes, but each read is judged alone: 60 and
            // then 44 are both wrong lengths.
            Ask(fd, part);
            EXPECT_EQ("cmd pkg len error", ReadSome(fd, 17));
            posted = Posted();
            ASSERT_EQ(HB10000_MSG_TYPE, posted.msg_type);
            EXPECT_EQ((long)part.size(), posted.msg_len);
            RcvCmdHandleMessage(&posted);
        }
        PLC_CUST_VAR vars;
        GetPLCCustData(&vars);
        EXPECT_EQ(7, vars.i16[3]);
        GetSimDI(&sim);
        EXPECT_EQ(4, sim);
    }
    // A wrong length does not cost the client its connection.
    EXPECT_EQ(1, SharedLoad(g_TP_HBComSocketInfo.bconnect));
    usleep(5000);
    EXPECT_EQ("", Pending(fd));
}

TEST_F(HeartbeatPassTest, OtherProtocolTypeAnswersNothingButPostsEveryRequest)
{
    // Written before the port is opened, so that the setting is in place by then.
    WriteRobotConfig("[RobotCustom]\nProtocol_Type = 2\n");
    Open(PORT_TP_ROBOT_PLC_COM);
    EXPECT_EQ(2, exhalHeartbeatProtocolType());
    int fd = Connect(PORT_TP_ROBOT_PLC_COM);
    ASSERT_GE(fd, 0);
    // With this type the length makes no difference at the port: 104 and 100 bytes are both posted
    // with their own counts.
    for (size_t size : {104u, 100u}) {
        Ask(fd, Request(0, 1).substr(0, size));
        msg_data posted = Posted();
        EXPECT_EQ(HB10000_MSG_TYPE, posted.msg_type);
        EXPECT_EQ((long)size, posted.msg_len);
    }
    usleep(20000);
    EXPECT_EQ("", Pending(fd));
}

TEST_F(HeartbeatPassTest, ClientThatLeavesIsClosedAndTheNextServed)
{
    Open(PORT_TP_ROBOT_PLC_COM);
    int first = Connect(PORT_TP_ROBOT_PLC_COM);
    ASSERT_GE(first, 0);
    exhalStateServerPass(PORT_TP_ROBOT_PLC_COM);
    ASSERT_EQ(1, SharedLoad(g_TP_HBComSocketInfo.bconnect));
    // The server runs in this process, so the test can poll the server's own descriptor.
    const int served = SharedLoad(g_TP_HBComSocketInfo.connsocket);
    close(first);
    // The closed descriptor is taken off the list, since the kernel may give its number to the
    // next connection.
    clients_.clear();
    // The pass sees the end once it has reached the server's socket.
    ASSERT_TRUE(WaitFor([served] {
        struct pollfd p = {served, POLLIN, 0};
        return poll(&p, 1, 0) == 1;
    }));
    exhalStateServerPass(PORT_TP_ROBOT_PLC_COM);
    EXPECT_EQ(0, SharedLoad(g_TP_HBComSocketInfo.bconnect));
    // The end of the connection is not posted as a request of length zero.
    EXPECT_EQ(-1, Posted().msg_type);
    int second = Connect(PORT_TP_ROBOT_PLC_COM);
    Ask(second, Request(0, 1));
    EXPECT_EQ(256u, ReadSome(second, 256).size());
}

TEST_F(HeartbeatPassTest, ProcessPortSettingWinsOverTheRobotsPort)
{
    struct {
        const char *robot, *process;
        // The rows cover neither setting, the robot's alone, and both together, where 8091 wins
        // over 10010.
        int port;
    } cases[] = {
        {"", "", PORT_TP_ROBOT_PLC_COM},
        {"[RobotPort]\nCTRL_Port = 10010\n", "", 10010},
        {"[RobotPort]\nCTRL_Port = 10010\n", "[RAZUZAZ]\nHOST_CONNECT_PORT = 8091\n", 8091},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.port);
        WriteRobotConfig(c.robot);
        WriteSettings(c.process);
        // Opened directly rather than through Open, because each round closes the port itself and
        // TearDown must not close it again.
        ASSERT_EQ(0, exhalStateServerOpen(PORT_TP_ROBOT_PLC_COM));
        EXPECT_EQ(c.port, ntohs(g_TP_HBComSocketInfo.servaddr.sin_port));
        // The client connects to the configured TCP port, while open and close still take
        // PORT_TP_ROBOT_PLC_COM, which selects the server.
        int fd = Connect(c.port, 0, 5);
        EXPECT_GE(fd, 0);
        exhalStateServerClose(PORT_TP_ROBOT_PLC_COM);
    }
}

// ---- the threads of a started library ----

TEST_F(HalPortTest, StateThreadsStreamTheirAreasAndTheHeartbeatAnswers)
{
    Start();
    ASSERT_NE(nullptr, shm_p);
    const struct {
        int port, offset, size;
    } ports[] = {
        {PORT_TP_FBKSTATE, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE},
        {PORT_WEB_FBKSTATE, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE},
        {PORT_NODEJS_FBKSTATE, SHM_OFFSET_CTRL_STATE, SHM_SIZE_CTRL_STATE},
        {PORT_TP_OPEN_FBKSTATE, SHM_OFFSET_OPEN_STATE, SHM_SIZE_OPEN_STATE},
        {PORT_TP_ROBOT_COMMON_STATE, SHM_OFFSET_COMMON_STATE, SHM_SIZE_COMMON_STATE},
        {PORT_TP_ROBOT_SPECIAL_STATE, SHM_OFFSET_SPECIAL_STATE, SHM_SIZE_SPECIAL_STATE},
        {PORT_TP_ROBOT_REALTIME_STATE, SHM_OFFSET_REALTIME_STATE, SHM_SIZE_REALTIME_STATE},
        {PORT_TP_ROBOT_PLC_COM, SHM_OFFSET_HB_STATE, SHM_SIZE_HB_STATE},
    };
    // Filled before any client connects, so even the first packet sent carries the pattern.
    for (const auto &p : ports) memcpy(shm_p + p.offset, Pattern(p.size, p.offset).data(), p.size);
    std::vector<int> fds;
    for (const auto &p : ports) fds.push_back(Connect(p.port));
    // The heartbeat port is last in the table and sends only when asked; 104 zero bytes make a
    // full request.
    SendText(fds.back(), std::string(104, '\0'));
    for (size_t i = 0; i < fds.size(); ++i) {
        SCOPED_TRACE(ports[i].port);
        EXPECT_EQ(Pattern(ports[i].size, ports[i].offset), ReadSome(fds[i], ports[i].size));
    }
    auto posted = TakeFromTask();
    EXPECT_EQ(HB10000_MSG_TYPE, posted.first);

    int mailbox = Connect(PORT_WEB_FBKCTLMSSTATE);
    // The frame is placed only once the server holds the client, because the mailbox is emptied
    // when a frame is sent.
    ASSERT_TRUE(WaitFor([] { return SharedLoad(g_Web_CTLMsStateSocketInfo.bconnect) == 1; }));
    // The server thread runs at the same time. The mutex keeps it from picking up a half-written
    // frame.
    pthread_mutex_lock(&g_Thread.mutex_cycledata_8063);
    strcpy(shm_p + SHM_OFFSET_MS_FRAME, "/f/bIIIframeIII/b/f");
    pthread_mutex_unlock(&g_Thread.mutex_cycledata_8063);
    EXPECT_EQ("/f/bIIIframeIII/b/f", ReadSome(mailbox, 19));
}

}  // namespace
