// The 1 ms state frames reach a client of 8063: blocks sampled here become
// frames in the state segment, and the 8063 server's passes, stepped by the
// test, send each frame once and nothing while no new frame was written.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "basetools/publicfunc.h"
#include "cmdiface/clientlink/kxcmdfbkmsstate.h"
#include "cmdiface/clientlink/kxcmdfbktcpipcom.h"
#include "exthal/kxexhalThread.h"
#include "exthal/kxexhaltcpcmdthread.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "exthal/shm_app.h"
#include "test_root.h"

namespace {

class MsStatePortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller/rblog"));
        setenv(EXHAL_LOOPBACK_ENV, "1", 1);
        ASSERT_EQ(0, InitMutex());
        segment.assign(TASK_SHM_SIZE, '\0');
        shm_p = stateFbkShmPtr = segment.data();
        Reset1MsData();
        ASSERT_EQ(0, exhalStateServerOpen(PORT_WEB_FBKCTLMSSTATE));
    }
    void TearDown() override
    {
        if (client >= 0) close(client);
        exhalStateServerClose(PORT_WEB_FBKCTLMSSTATE);
        CloseCTLTimerThread();
        shm_p = stateFbkShmPtr = nullptr;
        unInstMutex();
        unsetenv(EXHAL_LOOPBACK_ENV);
    }

    int Connect()
    {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        struct sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(PORT_WEB_FBKCTLMSSTATE);
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (connect(fd, (struct sockaddr *)&addr, sizeof addr) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // What the client has been sent: with `want`, waits up to 10 s for that
    // many bytes; without it, what arrives within a short window (for the
    // checks that nothing comes).
    std::string Pending(size_t want = 0)
    {
        std::string got;
        char buf[8192];
        const auto window = want > 0 ? std::chrono::milliseconds(10000) : std::chrono::milliseconds(5);
        const auto deadline = std::chrono::steady_clock::now() + window;
        for (;;) {
            ssize_t r = recv(client, buf, sizeof buf, MSG_DONTWAIT);
            if (r > 0) {
                got.append(buf, (size_t)r);
                continue;
            }
            if ((want > 0 && got.size() >= want) || std::chrono::steady_clock::now() >= deadline) break;
            usleep(1000);
        }
        return got;
    }

    // One block of 100 samples whose first slot carries marker.
    static void SampleBlock(float marker)
    {
        STATUS_FBK_1MS snapshot;
        memset(&snapshot, 0, sizeof snapshot);
        memcpy(&snapshot, &marker, sizeof marker);
        CTL_QUERY_PARAM selection = {};
        selection.cnt_id = 1;
        for (int i = 0; i < CTL_1MS_SAMPLES; ++i) CTL_State_RecordStep(&snapshot, &selection);
    }

    TestRoot root;
    std::vector<char> segment;
    int client = -1;
};

TEST_F(MsStatePortTest, EachFrameReachesTheClientOnce)
{
    client = Connect();
    ASSERT_GE(client, 0);
    exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE);  // accepts; nothing pending
    EXPECT_EQ("", Pending());

    const std::string head = "/f/bIII0III24000III";
    std::vector<std::string> frames;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        SampleBlock((float)k);
        ASSERT_EQ(1, MsStateFrameStep(nullptr));
        for (int pass = 0; pass < 3; ++pass) exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE);
        const std::string got = Pending(head.size() + 24000 + 7);
        ASSERT_EQ(head.size() + 24000 + 7, got.size());
        ASSERT_EQ(head, got.substr(0, head.size()));
        EXPECT_EQ("III/b/f", got.substr(got.size() - 7));
        // The first sample's first slot decodes back to this block's marker.
        uint8_t bytes[4];
        StringToBytes(got.c_str() + head.size(), bytes, 8);
        float first;
        memcpy(&first, bytes, sizeof first);
        EXPECT_EQ((float)k, first);
        frames.push_back(got);
        // Taken: the mark is clear, and further passes send nothing.
        EXPECT_EQ(0, segment[SHM_OFFSET_MS_FRAME]);
        exhalStateServerPass(PORT_WEB_FBKCTLMSSTATE);
        EXPECT_EQ("", Pending());
    }
    EXPECT_NE(frames[0], frames[1]);
}

}  // namespace
