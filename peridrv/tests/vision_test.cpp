// Vision sensor: frame checks against the description file, and the
// reception thread fed by a loopback server.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "peridrv/jdevvisionsensor.h"
#include "test_root.h"

namespace {

const char *const kDes = "/f/bIIIobjIII11IIIx@r32,n@i32III/b/f\r\n";

int Parse(const std::string &frame)
{
    std::string copy = frame;
    return jdevParseVSData(&copy[0], (int)copy.size());
}

VS_DATA Last()
{
    VS_DATA d;
    jdevGetVSData(&d);
    return d;
}

class VisionTest : public ::testing::Test {
protected:
    void SetUp() override { root.writeFile(VS_PKG_DES_FILE, kDes); }
    TestRoot root;
};

TEST_F(VisionTest, FramesCheckedAgainstTheDescription)
{
    ASSERT_EQ(0, Parse("/f/bIIIobjIII6III1.5,-3III/b/f"));
    VS_DATA d = Last();
    EXPECT_STREQ("obj", d.name);
    EXPECT_EQ(2, d.count);
    EXPECT_FLOAT_EQ(1.5f, d.value[0].r32);
    EXPECT_EQ(-3, d.value[1].i32);

    struct Case {
        const char *what, *des, *frame;
    } cases[] = {
        {"description without carriage return", "/f/bIIIobjIII11IIIx@r32,n@i32III/b/f\n", "/f/bIIIobjIII6III1.5,-3III/b/f"},
        {"length off by one", kDes, "/f/bIIIobjIII7III1.5,-300III/b/f"},
        {"fewer values than items", kDes, "/f/bIIIobjIII3III1.5III/b/f"},
        {"more values than items", kDes, "/f/bIIIobjIII8III1.5,-3,4III/b/f"},
        {"unknown type", "/f/bIIIobjIII11IIIx@r32,n@u16III/b/f\r\n", "/f/bIIIobjIII6III1.5,-3III/b/f"},
        {"no tail", kDes, "/f/bIIIobjIII6III1.5,-3III"},
        {"four pieces", kDes, "/f/bIIIobjIII1.5,-3III/b/f"},
        {"name too long", kDes, "/f/bIIIobjobjobjobjobjobjIII6III1.5,-3III/b/f"},
        {"value too long", "/f/bIIIobjIII7IIIx@r32III/b/f\r\n", "/f/bIIIobjIII20III1.000000000000000000III/b/f"},
    };
    for (const Case &c : cases) {
        root.writeFile(VS_PKG_DES_FILE, c.des);
        EXPECT_EQ(-1, Parse(c.frame)) << c.what;
    }
    EXPECT_EQ(d.frames, Last().frames);
    std::filesystem::remove(root.path(VS_PKG_DES_FILE));
    EXPECT_EQ(-1, Parse("/f/bIIIobjIII6III1.5,-3III/b/f"));
}

TEST_F(VisionTest, ReceptionThreadDecodesJoinedFramesAndSeesTheClose)
{
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in addr;
    memset(&addr, 0, sizeof addr);
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(0, bind(listener, (struct sockaddr *)&addr, sizeof addr));
    socklen_t len = sizeof addr;
    getsockname(listener, (struct sockaddr *)&addr, &len);
    ASSERT_EQ(0, listen(listener, 1));
    root.writeFile(VS_CONFIG_FILE, "[VisionSensor]\nVS_IP = 127.0.0.1\nVS_PORT = " +
                                       std::to_string(ntohs(addr.sin_port)) + "\n");
    uint32_t before = Last().frames;
    ASSERT_EQ(0, VisionSensorDriverStart());
    int peer = accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    auto wait = [](const std::function<bool()> &ok) {
        for (int i = 0; i < 300 && !ok(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return ok();
    };
    EXPECT_TRUE(wait([] {
        uint8_t s = 0;
        jdevGetVSConnectionState(&s);
        return s == 1;
    }));
    char trigger[] = "T1";
    jdevvsCameraTrigger(0, trigger);
    char got[8] = {0};
    EXPECT_EQ(2, recv(peer, got, sizeof got, 0));
    EXPECT_STREQ("T1", got);

    std::string two = "/f/bIIIobjIII6III1.5,-3III/b/f/f/bIIIobjIII6III2.5,-4III/b/f";
    ASSERT_EQ((ssize_t)two.size(), send(peer, two.data(), two.size(), 0));
    EXPECT_TRUE(wait([&] { return Last().frames == before + 2; }));
    EXPECT_FLOAT_EQ(2.5f, Last().value[0].r32);
    close(peer);
    EXPECT_TRUE(wait([] {
        uint8_t s = 1;
        jdevGetVSConnectionState(&s);
        return s == 0;
    }));
    close(listener);
}

}  // namespace
