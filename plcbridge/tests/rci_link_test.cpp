// Command link: message heads, queuing, frames on the wire and cutting the
// replies out of the stream.

#include <fcntl.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "bridge_root.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_utils.h"

using namespace plcbridge;

namespace {

// A link thread sets its record up while another thread already asks for
// its state; the record reads down and not ready until it is set up.
TEST(SocketInfo, SetUpWhileAnotherThreadReadsItsState)
{
    static SOCKET_INFO link;
    // One full round before the reader starts, so that it does not meet a record that was never
    // initialised.
    socket_info_init(&link, 8080);
    socket_info_release(&link);
    std::atomic<bool> stop{false};
    std::atomic<int> up{0};
    std::thread reader([&] {
        // Nothing in this test marks the link as connected, so a nonzero status would be a value
        // read in the middle of the set-up.
        while (!stop.load())
            if (socket_connect_status(&link) != 0) ++up;
    });
    for (int i = 0; i < 200; ++i) {
        socket_info_init(&link, 8081);
        // The queues count as ready between init and release.
        EXPECT_EQ(1, socket_queues_ready(&link));
        socket_info_release(&link);
    }
    stop = true;
    reader.join();
    EXPECT_EQ(0, up.load());
    // The port of the last set-up is still there after the release.
    EXPECT_EQ(8081, link.server_port);
}

// A link whose socket is one end of a local pair; the test reads the other.
class LinkPair : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket_info_init(&link_, 8080);
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds_), 0);
        link_.fd = fds_[0];
        // Without this socket_enquene refuses frames with -1.
        socket_set_connect_status(&link_, 1);
        // Lets wire() stop once the buffer is empty, where a blocking read would hang.
        fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    }
    void TearDown() override
    {
        close(fds_[0]);
        close(fds_[1]);
        socket_info_release(&link_);
    }
    // Takes whatever has arrived, so a second call returns only what was sent in between. Bytes
    // are appended by count, so a stray zero byte would show in a comparison.
    std::string wire()
    {
        std::string out;
        char buf[4096];
        ssize_t n;
        while ((n = read(fds_[1], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
        return out;
    }
    SOCKET_INFO link_;
    int fds_[2];
};

TEST_F(LinkPair, HeadsStartAtTwoAndWrapAfterTenThousand)
{
    // The counter is raised before use and starts at 1, hence the first head 2. The last argument
    // selects the queue: 0 the immediate one, 1 the normal one.
    EXPECT_EQ(socket_enquene(&link_, 102, "STOP", 0), 2);
    EXPECT_EQ(socket_enquene(&link_, 206, "SetSpeed(50)", 1), 3);
    // Put just below the limit: the next frame gets the highest head, and the one after it starts
    // over at 1, not at 0.
    link_.msghead = SOCKET_MSGHEAD_MAX - 1;
    EXPECT_EQ(socket_enquene(&link_, 206, "SetSpeed(50)", 1), SOCKET_MSGHEAD_MAX);
    EXPECT_EQ(socket_enquene(&link_, 206, "SetSpeed(50)", 1), 1);

    socket_set_connect_status(&link_, 0);
    EXPECT_EQ(socket_enquene(&link_, 102, "STOP", 0), -1);
    EXPECT_EQ(link_.msghead, 1) << "a refused frame takes no head";
}

TEST_F(LinkPair, ImmediateQueueDrainsFirstAndNormalQueueOnePerPass)
{
    ASSERT_GT(socket_enquene(&link_, 206, "SetSpeed(10)", 1), 0);
    ASSERT_GT(socket_enquene(&link_, 206, "SetSpeed(20)", 1), 0);
    // Moves the counter, so that the immediate frames get 7 and 8 and cannot be confused with the
    // normal frames 2 and 3 queued earlier.
    link_.msghead = 6;
    ASSERT_EQ(socket_enquene(&link_, 102, "STOP", 0), 7);
    ASSERT_GT(socket_enquene(&link_, 107, "RESETALLERROR", 0), 0);

    // Two immediate frames and one normal one. The immediate ones go first although they were
    // queued last.
    EXPECT_EQ(socket_send_pass(&link_), 3);
    // Head, id, text length and text stand between the marks, separated by III. The length counts
    // the text alone, 12 for SetSpeed(10).
    EXPECT_EQ(wire(),
              "/f/bIII7III102III4IIISTOPIII/b/f"
              "/f/bIII8III107III13IIIRESETALLERRORIII/b/f"
              "/f/bIII2III206III12IIISetSpeed(10)III/b/f");
    EXPECT_EQ(socket_send_pass(&link_), 1);
    EXPECT_EQ(wire(), "/f/bIII3III206III12IIISetSpeed(20)III/b/f");
    EXPECT_EQ(socket_send_pass(&link_), 0);
}

TEST_F(LinkPair, LongTextLeavesWithoutTerminator)
{
    // Long enough to show a text buffer that is too short or a length that includes the closing
    // zero byte.
    std::string text(1500, 'x');
    int head = socket_enquene(&link_, 310, text.c_str(), 1);
    ASSERT_EQ(socket_send_pass(&link_), 1);
    std::string expect = "/f/bIII" + std::to_string(head) + "III310III1500III" + text + "III/b/f";
    EXPECT_EQ(wire(), expect);
}

TEST_F(LinkPair, FramesQueuedWhileDownWaitForTheNextConnection)
{
    ASSERT_GT(socket_enquene(&link_, 206, "SetSpeed(10)", 1), 0);
    close(fds_[1]);
    // The number may be given out again by the system, so TearDown must not close it a second
    // time.
    fds_[1] = -1;
    // The failed write is what discovers the broken link: the pass counts no frame and sets the
    // status to 0 itself.
    EXPECT_EQ(socket_send_pass(&link_), 0);
    EXPECT_EQ(socket_connect_status(&link_), 0);
    ASSERT_NE(link_.quene.front->next, nullptr) << "the unsent frame stays queued";

    int again[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, again), 0);
    close(fds_[0]);
    // The new pair takes the place of the old one, so TearDown closes both of its ends.
    fds_[0] = again[0];
    fds_[1] = again[1];
    fcntl(fds_[1], F_SETFL, O_NONBLOCK);
    link_.fd = fds_[0];
    socket_set_connect_status(&link_, 1);
    EXPECT_EQ(socket_send_pass(&link_), 1);
    // The frame keeps head 2, which it got when it was first queued.
    EXPECT_EQ(wire(), "/f/bIII2III206III12IIISetSpeed(10)III/b/f");
}

TEST_F(LinkPair, PendingEntryWaitsUnderItsHeadBeforeTheFrame)
{
    COMMAND_INTERACTION entry;
    ASSERT_EQ(createnode(&entry, 858, "MoveAxes"), 0);
    entry.cmdid = 41;
    // Queues the frame and its pending entry under one head. The entry must already be there when
    // the frame goes out, since a fast reply would otherwise find nothing.
    int head = socket_enquene_pending(&link_, 858, "MoveAxes(0,0,0,0,0,0)", 1, &entry, &link_.move_quene,
                                      &link_.move_mute);
    ASSERT_EQ(head, 2);
    QNode *pending = link_.move_quene.front->next;
    ASSERT_NE(pending, nullptr);
    EXPECT_EQ(pending->data.msghead, 2);
    EXPECT_EQ(pending->data.cmdid, 41);
    EXPECT_EQ(link_.quene.front->next->data.msghead, 2);

    // A later query under the same head replaces the forgotten one.
    link_.msghead = 1;
    ASSERT_EQ(createnode(&entry, 377, "GetForwardKin"), 0);
    entry.flag_377 = 2;
    ASSERT_EQ(socket_enquene_pending(&link_, 377, "GetForwardKin(0,0,0,0,0,0)", 0, &entry, &link_.quene_377,
                                     &link_.mute_377),
              2);
    ASSERT_EQ(createnode(&entry, 377, "GetForwardKin"), 0);
    link_.msghead = 1;
    ASSERT_EQ(socket_enquene_pending(&link_, 377, "GetForwardKin(1,0,0,0,0,0)", 0, &entry, &link_.quene_377,
                                     &link_.mute_377),
              2);
    // Exactly one entry is left for head 2. With two, a reply could be matched to the old query.
    ASSERT_NE(link_.quene_377.front->next, nullptr);
    EXPECT_EQ(link_.quene_377.front->next->next, nullptr);

    socket_set_connect_status(&link_, 0);
    ASSERT_EQ(createnode(&entry, 858, "MoveAxes"), 0);
    EXPECT_EQ(socket_enquene_pending(&link_, 858, "MoveAxes", 1, &entry, &link_.move_quene, &link_.move_mute), -1);
    EXPECT_EQ(link_.move_quene.front->next->next, nullptr) << "a refused move leaves no entry";
}

TEST(LinkQueue, DequeueRemovesByHeadAndKeepsTheRear)
{
    // The queue links copies: e is filled anew for each head, and the earlier entries keep theirs.
    LinkQuene q;
    ASSERT_EQ(initquene(&q), 0);
    COMMAND_INTERACTION e;
    for (int head = 1; head <= 3; ++head) {
        ASSERT_EQ(createnode(&e, 100 + head, "x"), 0);
        e.msghead = head;
        ASSERT_EQ(enquene(&q, &e), 0);
    }
    // Only the head is set in the key, so the match cannot depend on any other field.
    COMMAND_INTERACTION key;
    memset(&key, 0, sizeof key);
    key.msghead = 3;
    // Removing the last entry has to move rear back to entry 2; the next append would otherwise
    // hang on a node that is gone.
    EXPECT_EQ(dequene(&q, &key), 0);
    EXPECT_EQ(q.rear->data.msghead, 2);
    EXPECT_EQ(dequene(&q, &key), -1);
    ASSERT_EQ(createnode(&e, 104, "y"), 0);
    e.msghead = 4;
    ASSERT_EQ(enquene(&q, &e), 0);
    // Past the header node the order is now 1, 2, 4, so three steps lead to head 4.
    EXPECT_EQ(q.front->next->next->next->data.msghead, 4);
    destroyquene(&q);
}

// pending is the stream as received, frames what must be cut from it, and left what has to stay in
// the buffer for the next read.
struct CutCase {
    const char *name;
    const char *pending;
    std::vector<std::string> frames;
    const char *left;
};

TEST(ReplyCutter, FramesOutOfTheStream)
{
    // An unfinished frame is kept whole, because its rest may come with the next read. Text in
    // front of a complete frame is dropped, and a buffer without any frame head is emptied.
    const CutCase cases[] = {
        {"two in one read", "/f/bIII2III102III1III1III/b/f/f/bIII3III104III1III0III/b/f",
         {"/f/bIII2III102III1III1III/b/f", "/f/bIII3III104III1III0III/b/f"}, ""},
        {"first half of a frame", "/f/bIII2III102III1III1II", {}, "/f/bIII2III102III1III1II"},
        {"bytes before the head", "xx/f/bIII2III102III1III1III/b/fzz/f/b",
         {"/f/bIII2III102III1III1III/b/f"}, "zz/f/b"},
        {"tail before the head", "1III/b/f/f/bIII2III102III1III1III/b/f", {"/f/bIII2III102III1III1III/b/f"}, ""},
        {"no head at all", "III/b/f garbage", {}, ""},
    };
    for (const CutCase &c : cases) {
        char pending[SOCKET_RECV_BUF_SIZE];
        // A writable copy, since the cutter removes each frame from the buffer in place.
        snprintf(pending, sizeof pending, "%s", c.pending);
        char frame[SOCKET_RECV_BUF_SIZE];
        std::vector<std::string> got;
        while (socket_pkg_handle(pending, frame, sizeof frame) == 1) got.push_back(frame);
        EXPECT_EQ(got, c.frames) << c.name;
        EXPECT_STREQ(pending, c.left) << c.name;
    }
}

TEST(ReplyCutter, FrameCheck)
{
    // A valid frame splits at III into exactly six pieces: opening mark, head, id, length, content
    // and closing mark. In the first row the length 5 matches 1,2,3.
    struct {
        const char *frame;
        bool valid;
    } cases[] = {
        {"/f/bIII2III855III5III1,2,3III/b/f", true},
        {"/f/bIII5III102III2III1III/b/f", false},          // length does not match
        {"/f/bIII5III102III1III1IIIxIII/b/f", false},      // seven pieces
        {"/f/bIII5III102III1III/b/f", false},              // five pieces
        {"/f/bIII5III102III5IIII/b/f", false},             // content "I/b/f": a counted slot stays empty
    };
    for (const auto &c : cases) {
        char **list = nullptr;
        int rc = socket_check_frame(c.frame, &list);
        EXPECT_EQ(rc == 0, c.valid) << c.frame;
        if (rc == 0) {
            // The first and last pieces are the marks, so the content lies at index 4.
            EXPECT_STREQ(list[0], "/f/b");
            EXPECT_STREQ(list[5], "/b/f");
            // After a 0 result the list belongs to the caller, who frees it together with its six
            // pieces.
            string_list_free(&list, 6);
        }
    }
}

class LinkConfig : public BridgeRoot {};

TEST_F(LinkConfig, AddressFromTheSelectedInterfaceAndTheControlMode)
{
    // The flag 1 selects the eth1 section; the address under eth0 differs, so a wrong choice would
    // show.
    writeFile("/usr/local/etc/web/robot/robot.config",
              "[IP]\nWebAPP_IP_flag = 1\n[eth0]\neth0_IP = 10.0.0.9\n[eth1]\neth1_IP = 127.0.0.1\n");
    writeFile(EX_DEVICE_CFG, "[ROBOT_CTRL]\nROBOT_CTRL_MODE = 1\n");
    // The globals are cleared first, so the values checked below must come from the files.
    SERVER_IP[0] = '\0';
    rb_ctrl_flag = 0;
    m_robot_ctrl_param.robot_ctrl_mode = 0;
    EXPECT_EQ(init_network(), 0);
    EXPECT_STREQ(SERVER_IP, "127.0.0.1");
    EXPECT_EQ(rb_ctrl_flag, 1);
    EXPECT_EQ(m_robot_ctrl_param.robot_ctrl_mode, 1);

    // Without the files the address and the mode stay as they were.
    std::filesystem::remove(host("/usr/local/etc/web/robot/robot.config"));
    std::filesystem::remove(host(EX_DEVICE_CFG));
    // robot_ctrl_mode still holds 1 here, so a flag that stays 0 shows that it is set from the
    // file and not from the remembered mode.
    rb_ctrl_flag = 0;
    EXPECT_EQ(init_network(), 0);
    EXPECT_STREQ(SERVER_IP, "127.0.0.1");
    EXPECT_EQ(rb_ctrl_flag, 0);
}

}  // namespace
