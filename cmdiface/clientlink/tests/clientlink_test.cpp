// Command reception and routing, the reply ring and its frames, file
// commands and the heartbeat packet, on private queues and a temporary root.

#include <gtest/gtest.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "basetools/myqueue_command.h"
#include "basetools/publicfunc.h"
#include "basetools/ringbuffer.h"
#include "basetools/tools_config.h"
#include "basetools/tools_log.h"
#include "basetools/tools_log_testhooks.h"
#include "cmdiface/clientlink/kxcmdfbkhb.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/msg_queue_ops.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcstatusfbk.h"
#include "test_root.h"

namespace {

// Builds a command frame with the separator on both sides of every field: Frame("1", 201,
// "MoveJ(1)") gives /f/bIII1III201III8IIIMoveJ(1)III/b/f. The length field is the content's byte
// count plus lenDelta, so a nonzero lenDelta yields a frame that is wrong in its length and
// nothing else.
std::string Frame(const std::string &head, int id, const std::string &content, int lenDelta = 0)
{
    return "/f/bIII" + head + "III" + std::to_string(id) + "III" +
           std::to_string((int)content.size() + lenDelta) + "III" + content + "III/b/f";
}

// File frames differ from command frames in their ends: the head follows the opening mark directly
// and the content runs straight into the closing mark, with the separator only between fields.
// FileFrame(106, "x") is /f/b7III106III1IIIx/b/f. The length is the true byte count of the
// content.
std::string FileFrame(int id, const std::string &content, const std::string &head = "7")
{
    return "/f/b" + head + "III" + std::to_string(id) + "III" + std::to_string(content.size()) + "III" +
           content + "/b/f";
}

// Cuts a frame at each separator and leaves out empty pieces, so an empty field shortens the
// result instead of leaving a gap. A reply frame with content has six pieces: mark, head, id,
// length, content, mark. The tests rely on that when they read index 4 as the content; with empty
// content only five pieces would come back.
std::vector<std::string> Split(const std::string &frame)
{
    std::vector<std::string> pieces;
    size_t pos = 0;
    while (pos <= frame.size()) {
        size_t next = frame.find("III", pos);
        std::string piece = frame.substr(pos, next == std::string::npos ? std::string::npos : next - pos);
        if (!piece.empty()) pieces.push_back(piece);
        if (next == std::string::npos) break;
        pos = next + 3;
    }
    return pieces;
}

// Runs the command link on the test's own thread: Receive feeds the handler, and Replies reads
// what was sent. The command queues, the reply ring and the file state are process globals, so
// SetUp empties them all before each test; a new global with state belongs in that list too.
class ClientLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog/"));
        // The log folder is made first, so that it exists under the temporary root when logging
        // starts afresh.
        LogModuleResetForTest(0);
        ASSERT_EQ(0, InitMutex());
        // IPC_PRIVATE creates a new queue on each call, so replies of an earlier test or of
        // another process cannot turn up here. The global id is then pointed at it, which is how
        // the code under test finds the queue.
        rpyQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
        ASSERT_GE(rpyQueue, 0);
        cmdRpyMsgID = rpyQueue;
        initQueue_Command(&g_Qinstcmd);
        initQueue_Command(&g_Qseqcmd);
        initQueue_Command(&g_Qseqinstcmd);
        ring_buffer_init(&g_send_ring_buffer);
        memset(GetFileInfo(), 0, sizeof(FILEINFO));
        // The test that installs ShortWrite does not take it out again; this reset keeps the
        // failing writer from reaching the tests after it.
        fileCmdSetWriter(nullptr);
    }
    void TearDown() override
    {
        ClearQueue();
        // A System V queue outlives the process that made it, so without this removal each run
        // would leave queues behind until the system's limit is reached. The global id goes to -1
        // because the old number no longer names a queue.
        msgctl(rpyQueue, IPC_RMID, nullptr);
        cmdRpyMsgID = -1;
    }

    // Hands one message to the receive thread's handler.
    void Receive(long channel, const std::string &body)
    {
        // The buffer is static and therefore keeps the bytes of the last call. Clearing it first
        // stops the tail of a longer earlier message from following a shorter one, and leaves a
        // text body null-terminated when it is shorter than the buffer. The handler runs before
        // Receive returns, so a test can check the queues at once.
        static msg_data msg;
        memset(&msg, 0, sizeof msg);
        msg.msg_type = channel;
        memcpy(msg.msg, body.data(), std::min(body.size(), sizeof msg.msg));
        msg.msg_len = (long)body.size();
        RcvCmdHandleMessage(&msg);
    }

    // Every reply waiting on the reply queue, as (type, text).
    std::vector<std::pair<long, std::string>> Replies()
    {
        // Reading takes the messages off the queue, so a second call returns only what was sent in
        // between. The text ends at its first null byte. A test that expects many replies must
        // call this between sends, since the queue has room for only a few.
        std::vector<std::pair<long, std::string>> out;
        static msg_data msg;
        while (msg_queue_recv_try(rpyQueue, &msg, 0) == 0) out.emplace_back(msg.msg_type, std::string(msg.msg));
        return out;
    }

    TestRoot root;
    int rpyQueue = -1;
};

// ---- reception and routing ----

TEST_F(ClientLinkTest, FrameChecksRejectMalformedFrames)
{
    struct Case {
        const char *what;
        std::string frame;
        uint8_t expected;
    };
    // 27 is the least a full frame can have: two marks of 4, five separators of 3 and one
    // character for each of the four fields, 8 + 15 + 4. The 26-character frame leaves out the
    // head, so it is also one piece short. The two size assertions guard these hand-written
    // strings against edits.
    const std::string at27 = "/f/bIII1III1III1IIIxIII/b/f";
    const std::string at26 = "/f/bIIIIII1III1IIIxIII/b/f";
    ASSERT_EQ(27u, at27.size());
    ASSERT_EQ(26u, at26.size());
    const Case cases[] = {
        {"26 characters", at26, 0},
        {"27 characters", at27, 1},
        {"empty content gives five pieces", Frame("1", 201, ""), 0},
        {"content holding III gives seven pieces", Frame("1", 201, "aIIIb"), 0},
        {"length one too many", Frame("1", 201, "MoveJ(1)", 1), 0},
        {"length one too few", Frame("1", 201, "MoveJ(1)", -1), 0},
        {"bad head", "/x/b" + Frame("1", 201, "MoveJ(1)").substr(4), 0},
        {"bad tail", Frame("1", 201, "MoveJ(1)").substr(0, 30) + "/b/x", 0},
        {"well formed", Frame("1", 201, "MoveJ(1)"), 1},
    };
    for (const Case &c : cases) {
        // The result speaks of the frame's form alone. The 27-character frame carries id 1 and
        // still returns 1; whether an id is routed to a queue is checked in RoutesByCommandId.
        EXPECT_EQ(c.expected, ParseData_Command(c.frame.c_str(), (int)c.frame.size(), 1)) << c.what;
    }
}

TEST_F(ClientLinkTest, RejectedFrameIsAnsweredWithBareTextOnItsChannel)
{
    // Empty content is enough to have the frame refused. The refusal is plain text without marks,
    // head or id, so a client can match it to its request only by the channel, which is the
    // message type.
    Receive(2, Frame("1", 201, "", 0));
    auto replies = Replies();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ(2, replies[0].first);
    EXPECT_EQ("cmd format is invalid\n", replies[0].second);
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
}

TEST_F(ClientLinkTest, RoutesByCommandId)
{
    struct Case {
        int id;
        LiQueue_Command *queue;  // null: dropped
    };
    // The ids sit at the edges of the routing and on its exceptions: 100 and 200 are dropped while
    // 101 and 199 go to the instant queue, and 1500 is still taken while 1501 is not. Next to 201,
    // which goes to the sequence queue, 209 goes to the third queue and 216 and 242 to the instant
    // one. A dropped id still returns 1 and sends no reply.
    const Case cases[] = {
        {100, nullptr},       {101, &g_Qinstcmd},   {199, &g_Qinstcmd},    {200, nullptr},
        {201, &g_Qseqcmd},    {209, &g_Qseqinstcmd}, {216, &g_Qinstcmd},   {242, &g_Qinstcmd},
        {301, &g_Qinstcmd},   {312, &g_Qinstcmd},   {668, &g_Qseqinstcmd}, {983, &g_Qseqinstcmd},
        {1500, &g_Qseqcmd},   {1501, nullptr},
    };
    LiQueue_Command *queues[] = {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd};
    for (const Case &c : cases) {
        ClearQueue();
        std::string frame = Frame("1", c.id, "GetVersion()");
        EXPECT_EQ(1, ParseData_Command(frame.c_str(), (int)frame.size(), 1)) << c.id;
        // All three queues are counted, not just the expected one, so a command put on two queues
        // fails as well. For a dropped id the queue is null, matches none of them, and every count
        // must be 0.
        for (LiQueue_Command *q : queues) {
            EXPECT_EQ(q == c.queue ? 1 : 0, getNumQueue_Command(q)) << "id " << c.id;
        }
    }
    EXPECT_TRUE(Replies().empty());
}

// The controller's end clears the queues while the receive thread may still
// route a line: each clear takes the queue's mutex, so the list stays whole
// (the thread checker sees any clear that does not).
TEST_F(ClientLinkTest, QueuesClearedWhileTheReceiveThreadRoutesStayWhole)
{
    const std::string frame = Frame("1", 201, "GetVersion()");
    std::atomic<bool> done{false};
    std::thread receiver([&] {
        for (int i = 0; i < 2000; ++i) ParseData_Command(frame.c_str(), (int)frame.size(), 1);
        done = true;
    });
    while (!done) ClearQueue();
    receiver.join();
    // How many records survive depends on when the last clear ran, so no exact count can be
    // expected. What must hold is that both ways of asking the queue agree and that there are no
    // more records than the 2000 lines routed.
    EXPECT_EQ(getNumQueue_Command(&g_Qseqcmd), CheckQueueEmpty_Command(&g_Qseqcmd));
    EXPECT_LE(getNumQueue_Command(&g_Qseqcmd), 2000);
}

TEST_F(ClientLinkTest, QueuedRecordCarriesTheFrameFields)
{
    Receive(3, Frame("7", 201, "MoveJ(1,2)"));
    COMMAND_INTERACTION cmd;
    ASSERT_EQ(1, outQueue_Command(&g_Qseqcmd, &cmd));
    EXPECT_EQ(3, cmd.CmdSrc);
    EXPECT_EQ(201, cmd.nType);
    EXPECT_STREQ("7", cmd.msghead);
    EXPECT_STREQ("MoveJ(1,2)", cmd.msgcontent);
    // The unary plus passes a value to EXPECT_EQ, which otherwise binds a reference to the field
    // itself. MoveJ(1,2) has 10 characters. The record waits with nState -1, which keeps it apart
    // from a state of 0.
    EXPECT_EQ(10, +cmd.nMsglen);
    EXPECT_EQ(0, +cmd.Lua_line);
    EXPECT_EQ(-1, +cmd.nState);

    // A long message head keeps its first eight characters.
    Receive(1, Frame("123456789012", 201, "x"));
    ASSERT_EQ(1, outQueue_Command(&g_Qseqcmd, &cmd));
    EXPECT_STREQ("12345678", cmd.msghead);
}

TEST_F(ClientLinkTest, JoinedFramesAreHandledInOrderAndABadSecondOneIsAnswered)
{
    // Nothing stands between the two frames, so the closing mark of the first touches the opening
    // mark of the second. The handler has to find that joint by itself, as a stream may deliver
    // two client sends as one block.
    Receive(1, Frame("1", 201, "first()") + Frame("2", 201, "second()"));
    COMMAND_INTERACTION cmd;
    ASSERT_EQ(2, getNumQueue_Command(&g_Qseqcmd));
    outQueue_Command(&g_Qseqcmd, &cmd);
    EXPECT_STREQ("first()", cmd.msgcontent);
    outQueue_Command(&g_Qseqcmd, &cmd);
    EXPECT_STREQ("second()", cmd.msgcontent);
    EXPECT_TRUE(Replies().empty());

    // The second frame claims one byte more than it holds. The first one stays queued all the
    // same, and there is a single refusal: each frame of a block is judged on its own.
    Receive(1, Frame("1", 201, "good()") + Frame("2", 201, "bad()", 1));
    EXPECT_EQ(1, getNumQueue_Command(&g_Qseqcmd));
    auto replies = Replies();
    ASSERT_EQ(1u, replies.size());
    EXPECT_EQ("cmd format is invalid\n", replies[0].second);
}

TEST_F(ClientLinkTest, FileAndHeartbeatChannelsNeverReachTheCommandQueues)
{
    // The body is a well-formed command that channels 1 to 3 would queue, so the channel number
    // alone keeps it out here.
    for (long channel : {4L, 5L, 6L}) Receive(channel, Frame("1", 201, "MoveJ(1)"));
    // A heartbeat body that happens to hold two frames is not split or parsed.
    Receive(10000, Frame("1", 201, "a") + Frame("1", 201, "b"));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_TRUE(Replies().empty());
}

// The receive thread sleeps on queue 3001 until a line comes, takes it at
// once, and its release ends the wait without a message.
TEST_F(ClientLinkTest, ReceiveThreadWaitsBlockingAndIsReleasedPromptly)
{
    int cmdQueue = msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    ASSERT_GE(cmdQueue, 0);
    // The global id must name the private queue before the thread is created, because the thread
    // takes its messages from there. The old id is put back only after the release.
    int savedQueue = cmdRcvMsgID;
    cmdRcvMsgID = cmdQueue;
    ASSERT_EQ(0, RcvMsgCmdThreadCreate());

    // The thread's voluntary switches, found by its name.
    auto switches = []() -> long {
        // Each thread of the process has a folder here whose comm file holds its name. The result
        // is -1 until a thread with the wanted name exists, which the first waitFor uses to tell
        // that the receive thread is up.
        for (const auto &task : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            std::getline(comm, name);
            if (name != "RcvCmdThread") continue;
            std::ifstream status(task.path() / "status");
            std::string line;
            // The match must be at the start of the line, because nonvoluntary_ctxt_switches
            // contains the same text further in. The label is 24 characters long, and stol skips
            // the tab before the number.
            while (std::getline(status, line))
                if (line.rfind("voluntary_ctxt_switches:", 0) == 0) return std::stol(line.substr(24));
        }
        return -1;
    };
    // Looks once a millisecond for at most ten seconds. The condition is evaluated once more for
    // the result, so it must be one that can be asked again after it has come true, without taking
    // anything off a queue.
    auto waitFor = [](const std::function<bool()> &done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return done();
    };
    ASSERT_TRUE(waitFor([&] { return switches() >= 0; }));

    // Idle for a quarter second: a poll would wake hundreds of times.
    long before = switches();
    auto idleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(250);
    while (std::chrono::steady_clock::now() < idleEnd)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // A blocked thread hardly switches at all, while one that polled every millisecond would reach
    // about 250 in this time. The bound of 20 leaves room for a few stray wake-ups.
    EXPECT_LT(switches() - before, 20);

    static msg_data msg;
    memset(&msg, 0, sizeof msg);
    msg.msg_type = 1;
    std::string frame = Frame("1", 201, "MoveJ(1)");
    memcpy(msg.msg, frame.data(), frame.size());
    msg.msg_len = (long)frame.size();
    ASSERT_EQ(0, msg_queue_send(cmdQueue, &msg));
    // The receive thread appends under the queue's mutex while this waits.
    EXPECT_TRUE(waitFor([] {
        pthread_mutex_t *seq = &GetThreadMutrex()->mutexCmd_Seq;
        pthread_mutex_lock(seq);
        const int queued = getNumQueue_Command(&g_Qseqcmd);
        pthread_mutex_unlock(seq);
        return queued == 1;
    }));

    auto start = std::chrono::steady_clock::now();
    // The release has to end a wait that no message will end, since the queue is empty again by
    // now. Two seconds is a loose bound for a loaded machine; a release that hung would not get to
    // the next line. The thread id must read as not started afterwards.
    EXPECT_EQ(0, RcvMsgCmdThreadRelease());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_EQ(EXHAL_THREAD_NOT_STARTED, state_thread_id.tid_rcvcmd_tp);

    // Restoring the id and removing the queue come after the release, so the thread is no longer
    // waiting on the queue when it goes away.
    cmdRcvMsgID = savedQueue;
    msgctl(cmdQueue, IPC_RMID, nullptr);
}

// ---- replies ----

COMMAND_INTERACTION Reply(int channel, const char *head, int id, const std::string &text, int state)
{
    // The record is filled in a static buffer but returned by value, so callers may hold several
    // at once. Overlong head or text is cut to its field with the terminator kept. nMsglen stays
    // 0; a test that queues the record as a command sets it itself.
    static COMMAND_INTERACTION r;
    memset(&r, 0, sizeof r);
    r.CmdSrc = channel;
    r.nType = id;
    snprintf(r.msghead, sizeof r.msghead, "%s", head);
    snprintf(r.msgcontent, sizeof r.msgcontent, "%s", text.c_str());
    r.nState = state;
    return r;
}

TEST_F(ClientLinkTest, ReplyFramesCarryStateOrText)
{
    // With empty text the state becomes the content: state 0 is sent as "0" with length 1. With
    // text present the state is not sent at all, so "abc" goes out with length 3 and the 9 appears
    // nowhere.
    COMMAND_INTERACTION r = Reply(1, "12", 201, "", 0);
    send_reply_cmd(&r);
    r = Reply(2, "5", 301, "abc", 9);
    send_reply_cmd(&r);
    // One pass sends one reply and returns 1; 0 means that the ring was empty. The draining loops
    // in the tests below depend on this.
    EXPECT_EQ(1, ReplyCmdPass());
    EXPECT_EQ(1, ReplyCmdPass());
    EXPECT_EQ(0, ReplyCmdPass());
    auto replies = Replies();
    ASSERT_EQ(2u, replies.size());
    EXPECT_EQ(1, replies[0].first);
    EXPECT_EQ((std::vector<std::string>{"/f/b", "12", "201", "1", "0", "/b/f"}), Split(replies[0].second));
    EXPECT_EQ(2, replies[1].first);
    EXPECT_EQ((std::vector<std::string>{"/f/b", "5", "301", "3", "abc", "/b/f"}), Split(replies[1].second));
}

TEST_F(ClientLinkTest, FullRingDropsTheOldestAndChannelsKeepHandInOrder)
{
    for (int i = 1; i <= 128; ++i) {
        COMMAND_INTERACTION r = Reply(i % 2 == 0 ? 2 : 1, "1", 201, "r" + std::to_string(i), 0);
        send_reply_cmd(&r);
    }
    // The queue holds only a few messages: take each one as it is sent.
    std::vector<std::pair<long, std::string>> replies;
    while (ReplyCmdPass() == 1) {
        for (auto &r : Replies()) replies.push_back(r);
    }
    // The ring keeps 127 records, so the 128th pushes out r1 and the first reply read is r2. That
    // is why the loop starts at 2 and looks at index i - 2. Even numbers went to channel 2 and odd
    // ones to channel 1, and the order holds across both.
    ASSERT_EQ(127u, replies.size());
    for (int i = 2; i <= 128; ++i) {
        const auto &got = replies[i - 2];
        EXPECT_EQ(i % 2 == 0 ? 2 : 1, got.first);
        EXPECT_EQ("r" + std::to_string(i), Split(got.second)[4]);
    }
}

// Whatever stop removes them, the removed immediate commands are answered
// by what the stop leaves: the arm stands, so a stop, a pause or a jog stop
// is done; a resume, a start or an enable did not happen.
TEST_F(ClientLinkTest, ARemovedImmediateCommandIsAnsweredByWhatTheStopLeaves)
{
    const struct {
        int type;
        const char *text, *answer;
    } cases[] = {
        {102, "STOP", "1"},       {103, "PAUSE", "1"},        {216, "StopJOINT", "1"}, {233, "StopJOG(1)", "1"},
        {234, "StopJOG(3)", "1"}, {235, "StopJOG(5)", "1"},   {240, "StopJOG(7)", "1"}, {241, "StopJOG(9)", "1"},
        {242, "ImmStopJOG", "1"}, {104, "RESUME", "0"},       {101, "START", "0"},     {107, "ResetAllError", "0"},
        {301, "RobotEnable(1)", "0"},
    };
    // Every id in the table is routed to the instant queue, so both stops must remove the same
    // records and answer them alike. The first round ends with the queue and the ring empty, which
    // lets the second start from the same state.
    for (void (*drop)(void) : {DropQueuedCommands, DropInstantCommands}) {
        for (const auto &c : cases) Receive(1, Frame("8", c.type, c.text));
        drop();
        std::vector<std::vector<std::string>> got;
        while (ReplyCmdPass() == 1) {
            for (auto &r : Replies()) got.push_back(Split(r.second));
        }
        // This must be an assertion that ends the test, as the loop below indexes got by the
        // position in the table.
        ASSERT_EQ(sizeof cases / sizeof cases[0], got.size());
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(cases[i].text);
            EXPECT_EQ(std::to_string(cases[i].type), got[i][2]);
            EXPECT_EQ(cases[i].answer, got[i][4]);
        }
    }
}

// More removed lines than the ring holds: every one is answered, on its own
// channel under its own head and id, after the reply already waiting; lines
// that come after the stop are queued as usual.
TEST_F(ClientLinkTest, StopAnswersEveryRemovedRecordUnderItsOwnHeadAndId)
{
    // 200 is chosen to exceed the 127 records the ring can keep. If the answers were simply pushed
    // into the ring, the oldest would be lost and the total below would fall short.
    const int lines = 200;
    for (int i = 1; i <= lines; ++i) Receive(i % 2 == 0 ? 2 : 1, Frame(std::to_string(i), 377, "WaitMs(2000)"));
    Receive(1, Frame("7", 103, "PAUSE"));
    COMMAND_INTERACTION waiting = Reply(1, "99", 377, "14,1", 0);
    send_reply_cmd(&waiting);

    DropQueuedCommands();
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    EXPECT_EQ(0, getNumQueue_Command(&g_Qinstcmd));
    // Sent after the stop but before any answer is read: the line must go to its queue as usual
    // and must not be answered as removed, even though the stop's answers are still waiting.
    Receive(1, Frame("500", 377, "WaitMs(1)"));
    COMMAND_INTERACTION after;
    ASSERT_EQ(1, outQueue_Command(&g_Qseqcmd, &after));
    EXPECT_STREQ("WaitMs(1)", after.msgcontent);

    std::vector<std::pair<long, std::string>> replies;
    while (ReplyCmdPass() == 1) {
        for (auto &r : Replies()) replies.push_back(r);
    }
    ASSERT_EQ((size_t)lines + 2, replies.size());
    EXPECT_EQ((std::vector<std::string>{"/f/b", "99", "377", "4", "14,1", "/b/f"}), Split(replies[0].second));
    EXPECT_EQ(1, replies[1].first);
    EXPECT_EQ((std::vector<std::string>{"/f/b", "7", "103", "1", "1", "/b/f"}), Split(replies[1].second));
    for (int i = 1; i <= lines; ++i) {
        const auto &got = replies[i + 1];
        EXPECT_EQ(i % 2 == 0 ? 2 : 1, got.first);
        EXPECT_EQ((std::vector<std::string>{"/f/b", std::to_string(i), "377", "4", "14,0", "/b/f"}), Split(got.second));
    }
    // Nothing left to answer: a stop with empty queues answers nothing.
    DropQueuedCommands();
    COMMAND_INTERACTION none;
    EXPECT_EQ(0, take_reply_cmd(&none));
}

// A client that connects after a stop reads none of the answers meant for
// the one before it on its channel; other channels keep theirs, in order,
// and lines of the new client removed by a later stop are answered. Every
// answer, a refusal too, goes back with the connection its line came on.
TEST_F(ClientLinkTest, AnswersOfAnEarlierClientGoWhenItsChannelChangesClient)
{
    // The two message types stand for the same channel 1 but for different connections, so an
    // answer can be told apart by the connection its line came on. Odd lines come from the first
    // connection and even ones from channel 2.
    const long first = exhalConnectionType(1, 1), next = exhalConnectionType(1, 2);
    for (int i = 1; i <= 6; ++i) Receive(i % 2 == 0 ? 2 : first, Frame(std::to_string(i), 377, "WaitMs(2000)"));
    DropQueuedCommands();
    ForgetChannelAnswers(1);
    Receive(next, Frame("7", 377, "WaitMs(2000)"));
    DropQueuedCommands();
    // This frame declares 5 bytes for WaitMs(1), which has 9, and is refused. The refusal goes to
    // the reply queue at once, while the answers of the stop wait for ReplyCmdPass, so it is read
    // first although its line came last.
    Receive(next, "/f/bIII8III377III5IIIWaitMs(1)III/b/f");

    std::vector<std::pair<long, std::string>> replies;
    while (ReplyCmdPass() == 1) {
        for (auto &r : Replies()) replies.push_back(r);
    }
    std::vector<std::pair<long, std::string>> heads;
    ASSERT_EQ((size_t)5, replies.size());
    EXPECT_EQ(std::make_pair(next, std::string(CMD_FORMAT_INVALID_TEXT)), replies[0]);
    replies.erase(replies.begin());
    for (const auto &r : replies) heads.emplace_back(r.first, Split(r.second)[1]);
    EXPECT_EQ((std::vector<std::pair<long, std::string>>{{2, "2"}, {2, "4"}, {2, "6"}, {next, "7"}}), heads);
}

// A request the controller raised itself (an e-stop's STOP, an input's
// PAUSE or START, a generated move) answers nobody: neither its own answer
// nor the one a stop gives it when it removes the request reaches a port,
// and the client lines around it keep their answers, in order.
TEST_F(ClientLinkTest, TheControllersOwnRequestsAnswerNobody)
{
    // These records go straight into the queues and skip the parser, so the length that the parser
    // would have set is filled in here.
    auto internal = [](int type, const char *text) {
        COMMAND_INTERACTION cmd = Reply(CMD_SRC_INTERNAL, "77", type, text, 0);
        cmd.nMsglen = (int)strlen(text);
        return cmd;
    };
    COMMAND_INTERACTION own = internal(102, "STOP");
    send_reply_cmd(&own);
    COMMAND_INTERACTION asked = Reply(2, "1", 377, "1", 0);
    send_reply_cmd(&asked);
    enQueue_Command(&g_Qinstcmd, internal(103, "PAUSE"));
    Receive(2, Frame("2", 102, "STOP"));
    enQueue_Command(&g_Qinstcmd, internal(101, "START"));
    enQueue_Command(&g_Qseqcmd, internal(201, "MoveJ(0,0,0,0,0,0)"));
    Receive(2, Frame("3", 377, "WaitMs(2000)"));
    DropQueuedCommands();

    // Taken as the reply thread takes them: an answer to nobody would hold a
    // place in the ring, which drops its oldest when full.
    std::vector<std::vector<std::string>> got;
    // The loop has no step expression: each test of the condition takes one record, and the first
    // empty take ends it. The three records left are the reply that was waiting, the client's
    // STOP, answered 1, and its WaitMs, answered 14,0.
    for (COMMAND_INTERACTION r; take_reply_cmd(&r);)
        got.push_back({std::to_string(r.CmdSrc), r.msghead, std::to_string(r.nType), r.msgcontent});
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"2", "1", "377", "1"}, {"2", "2", "102", "1"}, {"2", "3", "377", "14,0"}}),
              got);
}

TEST_F(ClientLinkTest, LongAnswerIsShortenedIntoOneWellFormedFrame)
{
    COMMAND_INTERACTION r = Reply(1, "3", 400, std::string(3000, 'a'), 0);
    send_reply_cmd(&r);
    ASSERT_EQ(1, ReplyCmdPass());
    auto replies = Replies();
    ASSERT_EQ(1u, replies.size());
    const std::string &frame = replies[0].second;
    EXPECT_LE(frame.size(), 2047u);
    EXPECT_EQ("/b/f", frame.substr(frame.size() - 4));
    auto pieces = Split(frame);
    ASSERT_EQ(6u, pieces.size());
    // The length field must count the shortened content, not the original 3000 bytes, or the
    // receiver would refuse the frame. Feeding the frame back to the command parser at the end
    // checks exactly that.
    EXPECT_EQ(std::to_string(pieces[4].size()), pieces[3]);
    EXPECT_LT(pieces[4].size(), 3000u);
    EXPECT_EQ(1, ParseData_Command(frame.c_str(), (int)frame.size(), 1));
}

// ---- file commands ----

class FileCommandTest : public ClientLinkTest {
protected:
    void SetUp() override
    {
        // The base set-up comes first, as it prepares the queues and the file state. The config
        // file is then seeded with the name none, so a test can tell an entry that was left alone
        // from one that was rewritten.
        ClientLinkTest::SetUp();
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/"));
        std::ofstream(root.path("/usr/local/etc/controller/ex_device.config"))
            << "[TM_INIT]\nTM_LAST_PROG_NAME = none\n";
    }

    const std::string luaDir = "/usr/local/etc/controller/lua/";

    // Calls the file parser directly on channel 4. A result of 1 says only that the frame was well
    // formed; whether the name or content was accepted is in the answer, which States returns as
    // "1" or "0".
    int Send(int id, const std::string &content)
    {
        std::string frame = FileFrame(id, content);
        return ParseFile_Command(frame.c_str(), (int)frame.size(), 4);
    }
    // The states of the answers, in order.
    std::vector<std::string> States()
    {
        // Takes the waiting answers off the queue, so a bare call to States() serves to discard
        // those of earlier steps.
        std::vector<std::string> states;
        for (auto &r : Replies()) {
            EXPECT_EQ(4, r.first);
            states.push_back(Split(r.second)[4]);
        }
        return states;
    }
    std::string Read(const std::string &sysPath)
    {
        // A file that is missing reads as an empty string, so comparing with non-empty text also
        // proves that the file exists.
        std::ifstream in(root.path(sysPath));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string LastProgName()
    {
        int line = 0;
        char value[256] = {0};
        if (ConfigFindEntry("/usr/local/etc/controller/ex_device.config", "TM_INIT", "TM_LAST_PROG_NAME", &line,
                            value) != 0)
            return "<none>";
        return value;
    }
};

TEST_F(FileCommandTest, ProgramNameThenContentWritesTheProgram)
{
    std::string name = luaDir + "a.lua";
    ASSERT_EQ(35u, name.size());
    EXPECT_EQ(1, Send(105, name));
    EXPECT_EQ(name, LastProgName());
    // enbled is the link between the two commands: 3 after an accepted program name and 4 after a
    // refused one.
    EXPECT_EQ(3, GetFileInfo()->enbled);
    EXPECT_EQ(1, Send(106, "MoveJ(1)\n"));
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), States());
    EXPECT_EQ("MoveJ(1)\n", Read(name));
    // New folders are 0755 under the usual mask, never world-writable.
    mode_t mask = umask(022);
    umask(mask);
    struct stat st;
    ASSERT_EQ(0, stat(root.path(luaDir).c_str(), &st));
    EXPECT_EQ(0755u & ~mask, st.st_mode & 0777);
}

TEST_F(FileCommandTest, ProgramInASubFolderIsWrittenThere)
{
    std::string name = luaDir + "weld/seam/b.lua";
    EXPECT_EQ(1, Send(105, name));
    EXPECT_EQ(1, Send(106, "print(1)"));
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), States());
    EXPECT_EQ("print(1)", Read(name));
    // A sub-folder that is a link out of the folder is not followed.
    std::filesystem::create_directories(root.path("/elsewhere"));
    std::filesystem::create_symlink(root.path("/elsewhere"), root.path(luaDir + "out"));
    EXPECT_EQ(1, Send(105, luaDir + "out/c.lua"));
    EXPECT_EQ(1, Send(106, "print(2)"));
    EXPECT_EQ((std::vector<std::string>{"0", "0"}), States());
    EXPECT_FALSE(std::filesystem::exists(root.path("/elsewhere/c.lua")));
}

TEST_F(FileCommandTest, NameOutsideTheFolderIsStoredButRefused)
{
    EXPECT_EQ(1, Send(105, "a.lua"));
    EXPECT_EQ((std::vector<std::string>{"0"}), States());
    // The refused name is still stored, so a filled filename is no sign that content may be
    // written; enbled has to be consulted.
    EXPECT_STREQ("a.lua", GetFileInfo()->filename);
    EXPECT_EQ("none", LastProgName());  // not what the next start-up loads
    EXPECT_EQ(4, GetFileInfo()->enbled);
    // Content after a refused name writes nothing.
    EXPECT_EQ(1, Send(106, "print('no')\n"));
    EXPECT_EQ((std::vector<std::string>{"0"}), States());
    EXPECT_FALSE(std::filesystem::exists(root.path("a.lua")));
}

TEST_F(FileCommandTest, UnsafeNamesAreRefusedAndNothingIsWrittenOutside)
{
    std::filesystem::create_directories(root.path(luaDir));
    // The link's target does not exist. A write that followed the link would create it, so its
    // absence later shows that the link was not followed.
    std::filesystem::create_symlink(root.path("/outside.txt"), root.path(luaDir + "link.lua"));
    std::filesystem::create_directories(root.path("/usr/local/etc/other"));
    std::filesystem::create_symlink(root.path("/usr/local/etc/other"), root.path(luaDir + "out"));
    struct Case {
        const char *what;
        std::string name;
    };
    // All these names begin with the program folder, so comparing the prefix alone would let each
    // of them through. They have to be caught by looking at the single parts of the path and at
    // the links on it.
    const Case cases[] = {
        {"dot-dot", luaDir + ".."},
        {"climbs out", luaDir + "../../x.lua"},
        {"empty folder name", luaDir + "sub//x.lua"},
        {"dot-dot inside", luaDir + "sub/../x.lua"},
        {"sub-folder linked out", luaDir + "out/x.lua"},
        {"empty file name", luaDir},
        {"control character", luaDir + "x.lua\nTM_X=1"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(1, Send(105, c.name)) << c.what;
        EXPECT_EQ((std::vector<std::string>{"0"}), States()) << c.what;
        EXPECT_EQ(1, Send(106, "print('pwned')")) << c.what;
        EXPECT_EQ((std::vector<std::string>{"0"}), States()) << c.what;
        EXPECT_EQ(4, GetFileInfo()->enbled) << c.what;
    }
    EXPECT_EQ(std::string::npos, LastProgName().find('\n'));
    // This is where the climbing name would land: from controller/lua two steps up lead to
    // /usr/local/etc. The next line covers a climb of one step.
    EXPECT_FALSE(std::filesystem::exists(root.path("/usr/local/etc/x.lua")));
    EXPECT_FALSE(std::filesystem::exists(root.path("/usr/local/etc/controller/x.lua")));

    // A link planted in the folder is replaced, its target never written.
    EXPECT_EQ(1, Send(105, luaDir + "link.lua"));
    EXPECT_EQ(1, Send(106, "print('safe')"));
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), States());
    EXPECT_FALSE(std::filesystem::exists(root.path("/outside.txt")));
    EXPECT_FALSE(std::filesystem::is_symlink(root.path(luaDir + "link.lua")));
    EXPECT_EQ("print('safe')", Read(luaDir + "link.lua"));
    EXPECT_TRUE(std::filesystem::is_empty(root.path("/usr/local/etc/other")));

    // Programs may lie in sub-folders, made when missing.
    EXPECT_EQ(1, Send(105, luaDir + "cell/a/x.lua"));
    EXPECT_EQ(1, Send(106, "print('sub')"));
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), States());
    EXPECT_EQ("print('sub')", Read(luaDir + "cell/a/x.lua"));
    EXPECT_EQ(luaDir + "cell/a/x.lua", LastProgName());
}

// Has the shape of fwrite but writes nothing and reports half the items as written, for example 6
// of 12. The caller sees a short count, as it would on a full disk.
size_t ShortWrite(const void *, size_t, size_t n, FILE *) { return n / 2; }

TEST_F(FileCommandTest, FailedWriteKeepsTheOldProgramAndSendsNoAnswer)
{
    std::string name = luaDir + "p.lua";
    Send(105, name);
    Send(106, "print('old')\n");
    States();
    fileCmdSetWriter(ShortWrite);
    EXPECT_EQ(1, Send(106, "new content\n"));
    EXPECT_TRUE(States().empty());
    EXPECT_EQ("print('old')\n", Read(name));
    // One entry in the folder means that the failed attempt left no partial or temporary file
    // beside the old program.
    EXPECT_EQ(1u, std::distance(std::filesystem::directory_iterator(root.path(luaDir)),
                                std::filesystem::directory_iterator()));
}

TEST_F(FileCommandTest, FrameEdgeCases)
{
    Send(105, luaDir + "a.lua");
    States();
    // Content of 0 bytes gives three pieces and no answer; content holding
    // the separator gives five.
    EXPECT_EQ(0, Send(106, ""));
    EXPECT_EQ(0, Send(106, "aIIIb"));
    // An id that is not a file command still counts as a well-formed frame, so the result is 1,
    // but no answer is sent.
    EXPECT_EQ(1, Send(777, "print('unknown')"));
    EXPECT_TRUE(States().empty());

    std::string longName(300, 'n');
    EXPECT_EQ(1, Send(105, longName));
    // The name of 300 characters is cut to 255 rather than running past its field.
    EXPECT_EQ(255u, strlen(GetFileInfo()->filename));
}

TEST_F(FileCommandTest, TrajectoryFileCountsItsLines)
{
    EXPECT_EQ(1, Send(109, "/kxtpd/t1.txt"));
    EXPECT_EQ(1, Send(110, "1,2\n3,4\n5,6\n"));
    EXPECT_EQ((std::vector<std::string>{"1", "1"}), States());
    // The content has three line ends and the count is 4, one more than the line ends: the empty
    // rest after the last one counts too.
    EXPECT_EQ(4, file_row);
    EXPECT_EQ("1,2\n3,4\n5,6\n", Read("/kxtpd/t1.txt"));
    EXPECT_EQ(1, Send(109, "/kxtpd/../t1.txt"));
    EXPECT_EQ((std::vector<std::string>{"0"}), States());
}

// ---- heartbeat ----

TEST_F(ClientLinkTest, HeartbeatSetsExchangeVariablesAndSimulatedInputs)
{
    ROBOT_HB_CMD_PKG cmd;
    memset(&cmd, 0, sizeof cmd);
    cmd.RB_Info_IoIIn[3] = 7;
    cmd.SimDI = 0x0004;
    cmd.SimEXDI = 0x0001;
    PLC_CUST_VAR set;
    memset(&set, 0, sizeof set);
    set.r32[0] = 2.5f;
    // Set before the heartbeat arrives, because handling the request also fills the state sent
    // back, where this value must show up in RB_Info_IoAOut[0].
    SetPLCCustData(&set, "Real", 1);
    Receive(10000, std::string((const char *)&cmd, sizeof cmd));
    PLC_CUST_VAR got;
    GetPLCCustData(&got);
    EXPECT_EQ(7, got.i16[3]);
    EXPECT_FLOAT_EQ(2.5f, rb_hb_state.RB_Info_IoAOut[0]);
    // Only the simulated bit is compared, since other inputs may be set in the same word.
    EXPECT_EQ(0x0004u, rb_hb_state.RBDI & 0x0004u);
    EXPECT_EQ(1u, rb_hb_state.EXDI & 1u);
    uint16_t sim = 0;
    GetSimDI(&sim);
    EXPECT_EQ(4, sim);

    // A short request changes nothing.
    ROBOT_HB_CMD_PKG other;
    memset(&other, 0, sizeof other);
    // The values differ from those of the full request, 9 against 7 and 0x0010 against 0x0004, so
    // taking over even part of the short one would show. It is sent both through the handler and
    // directly, where the result -1 can be seen.
    other.RB_Info_IoIIn[3] = 9;
    other.SimDI = 0x0010;
    Receive(10000, std::string((const char *)&other, 100));
    EXPECT_EQ(-1, HBDataProcess((const char *)&other, 100, nullptr));
    GetPLCCustData(&got);
    EXPECT_EQ(7, got.i16[3]);
    GetSimDI(&sim);
    EXPECT_EQ(4, sim);
}

TEST_F(ClientLinkTest, HeartbeatToolInputsAreShiftedDownToTheLowBits)
{
    // Tool DI bits 1 and 2 set, nothing simulated.
    const uint16_t savedTool = howInputBuf.axlePioInput[0];
    howInputBuf.axlePioInput[0] = 0x0006;
    // The heartbeat reports the status that readStatus last took from the input buffer, so a
    // change to the buffer shows only after this call.
    readStatus();
    ROBOT_HB_CMD_PKG cmd;
    memset(&cmd, 0, sizeof cmd);
    Receive(10000, std::string((const char *)&cmd, sizeof cmd));
    // 0x0006 moved down by one bit is 3. The whole word is compared, which works because the
    // zeroed request simulates no further input.
    EXPECT_EQ(3u, rb_hb_state.EXDI);
    // The input buffer is global and SetUp does not reset it, so the old value goes back and is
    // read in again for the tests that follow.
    howInputBuf.axlePioInput[0] = savedTool;
    readStatus();
}

}  // namespace
