// The vision sensor built-ins: the address in the device configuration, the
// vision driver loaded against a camera peer on loopback and unloaded, the
// trigger texts, and the approach and retreat poses.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cell_fixture.h"
#include "exthal/kxexhalDrvapp.h"
#include "peridrv/jdevvisionsensor.h"

namespace {

// A camera on loopback: one listening socket on a free port.
struct CameraPeer {
    // The -1 in conn marks that no driver has connected yet; the destructor then closes the
    // listener alone.
    int listener = -1, conn = -1;
    int port = 0;
    CameraPeer()
    {
        listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The zeroed address leaves the port at 0, so the kernel picks a free one. getsockname
        // below reads it back for VisionSensorIPConfig.
        bind(listener, (sockaddr *)&a, sizeof a);
        listen(listener, 1);
        socklen_t len = sizeof a;
        getsockname(listener, (sockaddr *)&a, &len);
        port = ntohs(a.sin_port);
    }
    ~CameraPeer()
    {
        if (conn >= 0) close(conn);
        close(listener);
    }
    bool accept(int ms)
    {
        pollfd p = {listener, POLLIN, 0};
        // A timeout (0) and a poll error (-1) both count as no connection, so a driver that never
        // connects costs at most ms instead of blocking the test.
        if (poll(&p, 1, ms) != 1) return false;
        // The leading :: is needed because the member function's own name hides the socket call.
        conn = ::accept(listener, nullptr, nullptr);
        return conn >= 0;
    }
    // What arrives within ms; "<closed>" once the driver closed its end.
    std::string receive(int ms)
    {
        pollfd p = {conn, POLLIN, 0};
        // A stream the other end has closed also polls as readable, and recv then returns 0. That
        // keeps "<closed>" apart from "<nothing>", which means the time ran out.
        if (poll(&p, 1, ms) != 1) return "<nothing>";
        char buf[128];
        const ssize_t n = recv(conn, buf, sizeof buf, 0);
        return n <= 0 ? "<closed>" : std::string(buf, (size_t)n);
    }
};

class LuaVisionTest : public LuaCellTest {
protected:
    void TearDown() override
    {
        // The socket, connection state and load flag are globals that outlast a test, so they are
        // reset even when an assertion ended the test while the driver was loaded.
        jexhCloseVSConSocket();
        jexhSetVSConnectionState(0);
        vs_driver_load_flag = 0;
        LuaCellTest::TearDown();
    }
    std::string saved(const std::string &key)
    {
        const std::string text = root.readFile(kDeviceConfig);
        const size_t at = text.find(key + " = ");
        // For "VS_PORT = 5000" found at 0 with its newline at 14, the value starts at 7 + 3 = 10
        // and is 14 - 0 - 7 - 3 = 4 characters long.
        return at == std::string::npos ? "" : text.substr(at + key.size() + 3, text.find('\n', at) - at - key.size() - 3);
    }
};

TEST_F(LuaVisionTest, DriverAgainstACameraPeer)
{
    EXPECT_EQ(17, code("UnloadVisionSensorDriver(0)"));
    // Lua turns the escape into a real line break, which would put a second VS_PORT line into the
    // configuration file if the address were written as given.
    EXPECT_EQ(4, code("VisionSensorIPConfig('127.0.0.1\\nVS_PORT = 1', 5000)"));
    EXPECT_EQ(4, code("VisionSensorIPConfig({}, 5000)"));
    EXPECT_EQ("127.0.0.1", saved("VS_IP")) << "nothing written";
    // The protocol number is saved although the load itself fails with 16.
    EXPECT_EQ(16, code("LoadVisionSensorDriver(2)"));
    EXPECT_EQ("2", saved("VS_PROTOCOL_ID"));

    CameraPeer camera;
    ASSERT_EQ(0, code("VisionSensorIPConfig('127.0.0.1', " + std::to_string(camera.port) + ")"));
    EXPECT_EQ(std::to_string(camera.port), saved("VS_PORT"));
    // The driver connects within the stepped second of the load.
    bool accepted = false;
    // The stepped clock stands still while this handler runs, so the driver thread gets real time
    // to connect: up to 3 s for the accept, then up to 300 polls of 10 ms for state 1.
    onCycle() = [&camera, &accepted](long n) {
        if (n != 999) return;
        accepted = camera.accept(3000);
        uint8_t state = 0;
        for (int i = 0; i < 300 && state != 1; i++) {
            jexhGetVSConnectionState(&state);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    ASSERT_EQ(0, code("LoadVisionSensorDriver(1)"));
    // The handler holds references to camera and accepted, so it is removed before later calls
    // step the clock again.
    onCycle() = nullptr;
    EXPECT_TRUE(accepted);
    EXPECT_EQ(1000, cycles());
    EXPECT_EQ(1, vs_driver_load_flag);
    EXPECT_EQ(16, code("LoadVisionSensorDriver(1)"));

    ASSERT_EQ(0, code("CameraTrigger(1, 'snap')"));
    EXPECT_EQ("snap", camera.receive(2000));
    // 29 characters is the longest trigger text that passes; 30 gives 4.
    EXPECT_EQ(4, code("CameraTrigger(1, '" + std::string(30, 'x') + "')"));
    ASSERT_EQ(0, code("CameraTrigger(1, '" + std::string(29, 'y') + "')"));
    EXPECT_EQ(std::string(29, 'y'), camera.receive(2000)) << "the 30 characters were not sent";

    // Each stepped millisecond of the unload's wait lasts one on the clock, so
    // the driver thread has time to leave.
    onCycle() = [](long) { std::this_thread::sleep_for(std::chrono::milliseconds(1)); };
    ASSERT_EQ(0, code("UnloadVisionSensorDriver(0)"));
    onCycle() = nullptr;
    EXPECT_EQ(0, VisionSensorDriverRunning()) << "the unload waited for the thread";
    EXPECT_EQ("<closed>", camera.receive(2000));
    EXPECT_EQ(0, vs_driver_load_flag);
    EXPECT_EQ(17, code("UnloadVisionSensorDriver(0)"));
}

TEST_F(LuaVisionTest, NoCameraGives19)
{
    int port = 0;
    {
        CameraPeer closed;  // its port refuses connections once it is gone
        port = closed.port;
    }
    ASSERT_EQ(0, code("VisionSensorIPConfig('127.0.0.1', " + std::to_string(port) + ")"));
    // The driver thread gives up on the refused port within the stepped
    // second of the load.
    onCycle() = [](long n) {
        // The test on n sits in the loop condition, so the other cycles pass without waiting. The
        // limit is 5000 sleeps of 1 ms.
        for (int i = 0; n == 999 && i < 5000 && VisionSensorDriverRunning(); i++)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    };
    EXPECT_EQ(19, code("LoadVisionSensorDriver(1)"));
    EXPECT_EQ(0, vs_driver_load_flag);
}

TEST_F(LuaVisionTest, ApproachAndRetreatPoses)
{
    ASSERT_EQ("", run("r = {ComputePrePick(400, 50, 300, 0, 0, 0, 100, 0)}"));
    std::vector<double> r = results();
    ASSERT_EQ(6u, r.size());
    // With no rotation the tool's z axis is the base's, so a distance of 100 lifts z from 300 to
    // 400.
    const double raised[6] = {400, 50, 400, 0, 0, 0};
    for (int i = 0; i < 6; i++) EXPECT_NEAR(raised[i], r[i], 1e-3) << i;

    // Multiplying on the right applies the offset in the pose's own frame: 100 along its z and 90
    // degrees about it. Both built-ins must give this pose.
    const TRSF want = kintest::mult(kintest::poseTrsf(400, 50, 300, 30, -20, 45), kintest::poseTrsf(0, 0, 100, 0, 0, 90));
    for (const char *fn : {"ComputePrePick", "ComputePostPick"}) {
        SCOPED_TRACE(fn);
        ASSERT_EQ("", run(std::string("r = {") + fn + "(400, 50, 300, 30, -20, 45, 100, 90)}"));
        r = results();
        ASSERT_EQ(6u, r.size());
        // Transforms are compared because different angle triples can describe one rotation.
        EXPECT_TRUE(kintest::sameTrsf(want, kintest::poseTrsf(r[0], r[1], r[2], r[3], r[4], r[5]), 1e-3));
    }
    EXPECT_EQ(-1, code("ComputePrePick('x', 50, 300, 30, -20, 45, 100, 90)")) << "strict reads";
    EXPECT_EQ(0, code("ComputePostPick('x', 50, 300, 30, -20, 45, 100, 90)")) << "lenient reads";

    // The planner is busy until cycle 30, so at least 30 cycles show that error 4 comes after the
    // wait for the arm.
    mpb.state = TGEN_SERVICE;
    onCycle() = [](long n) {
        if (n == 30) mpb.state = TGEN_IDLE;
    };
    EXPECT_EQ(4, code("GetVisionObjPos(3, 1, 2, 3, 4, 5, 6)"));
    EXPECT_GE(cycles(), 30);
}

}  // namespace
