// The screwdriving torque system's built-ins against a simulated torque
// system: its state port served by a loopback peer for the state thread, its
// command port by a peer that answers each frame with a scripted reply.

#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "cmdiface/luaapp/kxcmdluaapplication.h"
#include "cmdiface/luaruntime/tests/luaruntime_fixture.h"
#include "exthal/kxexhalDrvapp.h"
#include "peridrv/tests/tcppeer_sim.h"

namespace {

const char kDeviceConfig[] = "/usr/local/etc/controller/ex_device.config";

// The frame counter of a command frame, -1 when it is none.
int frameCounter(const std::string &frame)
{
    if (frame.compare(0, 7, "/f/bIII") != 0) return -1;
    return atoi(frame.c_str() + 7);
}

// Replies: "ok <frame>", 7000 bytes for the content "big", nothing but a
// close for "close".
tcpsim::Answer scriptedReply(const std::string &frame)
{
    if (frame.find("IIIbigIII") != std::string::npos) return {std::string(7000, 'y'), false};
    if (frame.find("IIIcloseIII") != std::string::npos) return {"", true};
    return {"ok " + frame, false};
}

class LuaTorqueSysTest : public LuaRuntimeTest {
protected:
    void SetUp() override
    {
        LuaRuntimeTest::SetUp();
        s_ts_on_off = 0;
        if (ts_cmd_socket >= 0) close(ts_cmd_socket);
        ts_cmd_socket = -1;
        settings(cmd.port(), "0");
    }
    void TearDown() override
    {
        jexhTorqueSysStateThreadCancel();
        jexhCloseTorqueSysStateSocket();
        if (ts_cmd_socket >= 0) close(ts_cmd_socket);
        ts_cmd_socket = -1;
        s_ts_on_off = 0;
        LuaRuntimeTest::TearDown();
    }
    void settings(int cmdPort, const std::string &onOff)
    {
        root.writeFile(kDeviceConfig, "[TorqueSys]\nTS_ON_OFF = " + onOff + "\nTS_IP = 127.0.0.1\nTS_CMD_PORT = " +
                                          std::to_string(cmdPort) + "\nTS_STATE_PORT = " +
                                          std::to_string(state.port()) + "\n[GRIPPERS]\nX = 0\n");
    }
    std::string onOffSetting()
    {
        const std::string text = root.readFile(kDeviceConfig);
        const size_t at = text.find("TS_ON_OFF = ");
        return text.substr(at + 12, text.find('\n', at) - at - 12);
    }
    // Runs a command; its frame as the peer got it ("" when none came).
    std::string frameOf(const std::string &chunk, std::string *error = nullptr)
    {
        const size_t before = cmd.requests().size();
        const std::string e = run(chunk);
        if (error) *error = e;
        else EXPECT_EQ("", e) << chunk;
        const std::vector<std::string> got = cmd.requests();
        return got.size() > before ? got.back() : "";
    }
    // Built frames that go nowhere until the counter stands at next.
    void advanceCounterTo(int now, int next)
    {
        s_ts_on_off = 0;
        for (int c = now; c != next; c = (c + 1) % 256) EXPECT_TRUE(endsWith(run("TorqueSysTestStop()"), "errcode:55"));
        s_ts_on_off = 1;
    }

    tcpsim::Peer cmd{scriptedReply};
    tcpsim::Peer state;
};

TEST_F(LuaTorqueSysTest, CommandFramesCounterAndReplies)
{
    // Off: refused, nothing sent, no connection.
    EXPECT_TRUE(endsWith(run("TorqueSysTestTighten()"), "robot errcode:55"));
    EXPECT_TRUE(endsWith(run("TorqueSysSetOnOff(0)"), "robot errcode:55"));
    ASSERT_EQ("", run("r = TorqueSysSetOnOff(1)"));
    EXPECT_EQ(1, global("r"));
    EXPECT_EQ(1, s_ts_on_off);
    EXPECT_EQ("1", onOffSetting());
    EXPECT_TRUE(endsWith(run("TorqueSysSetOnOff(1)"), "robot errcode:54"));
    EXPECT_TRUE(endsWith(run("TorqueSysSetOnOff(2)"), "robot errcode:4"));
    EXPECT_TRUE(endsWith(run("TorqueSysSetControlMode()"), "robot errcode:3"));
    EXPECT_EQ(0u, cmd.requests().size());

    const std::string first = frameOf("TorqueSysTestFree()");
    ASSERT_GE(frameCounter(first), 0) << first;
    EXPECT_EQ("ok " + first, std::string(resultRecord().msgcontent));
    advanceCounterTo((frameCounter(first) + 1) % 256, 0);

    const struct {
        const char *chunk;
        const char *frame;  // with the counter it carries from a fresh start
    } commands[] = {
        {"TorqueSysTestTighten()", "/f/bIII0III101III1III0III/b/f"},
        {"TorqueSysSetControlMode(258)", "/f/bIII1III105III1III2III/b/f"},
        {"TorqueSysGetProgramContent('abc')", "/f/bIII2III108III3IIIabcIII/b/f"},
        {"TorqueSysSetTorqueUnit(3.9)", "/f/bIII3III113III1III3III/b/f"},
        {"TorqueSysTestUnscrew()", "/f/bIII4III102III1III0III/b/f"},
        {"TorqueSysTestStop()", "/f/bIII5III104III1III0III/b/f"},
        {"TorqueSysGetControlMode()", "/f/bIII6III106III1III0III/b/f"},
        {"TorqueSysGetProgramArray()", "/f/bIII7III107III1III0III/b/f"},
        {"TorqueSysSaveProgram(12.5)", "/f/bIII8III109III4III12.5III/b/f"},
        {"TorqueSysUploadProgram('a b')", "/f/bIII9III110III3IIIa bIII/b/f"},
        {"TorqueSysGetCurrentProduct()", "/f/bIII10III111III1III0III/b/f"},
        {"TorqueSysGetCurrentRange('r')", "/f/bIII11III112III1IIIrIII/b/f"},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.chunk);
        EXPECT_EQ(c.frame, frameOf(std::string("r = ") + c.chunk));
        EXPECT_EQ(std::string("ok ") + c.frame, std::string(resultRecord().msgcontent));
        EXPECT_EQ(1, global("r"));
    }
    // Contents that cannot be sent are refused before a frame is built.
    EXPECT_TRUE(endsWith(run("TorqueSysSaveProgram({})"), "robot errcode:4"));
    EXPECT_TRUE(endsWith(run("TorqueSysSaveProgram(string.rep('p', 4096))"), "robot errcode:4"));
    // 256 frames after the fresh start the counter is 0 again.
    advanceCounterTo(12, 0);
    EXPECT_EQ("/f/bIII0III101III1III0III/b/f", frameOf("TorqueSysTestTighten()"));

    // A long reply fills the result text; the rest stays for the next receive.
    frameOf("TorqueSysGetProgramContent('big')");
    EXPECT_EQ(std::string(6143, 'y'), std::string(resultRecord().msgcontent));
    frameOf("TorqueSysTestStop()");
    EXPECT_EQ(0u, std::string(resultRecord().msgcontent).find(std::string(7000 - 6143, 'y')));

    // Switched off: the connection closes, the setting is saved.
    ASSERT_EQ("", run("TorqueSysSetOnOff(0)"));
    EXPECT_EQ(0, s_ts_on_off);
    EXPECT_EQ("0", onOffSetting());
    EXPECT_EQ(-1, ts_cmd_socket);
}

TEST_F(LuaTorqueSysTest, LostLinkFailsCommandsAndTheSwitchOff)
{
    ASSERT_EQ("", run("TorqueSysSetOnOff(1)"));
    std::string error;
    // A peer that closes gives an empty reply.
    frameOf("TorqueSysGetProgramContent('close')");
    EXPECT_EQ("", std::string(resultRecord().msgcontent));
    // The peer is gone: a send fails once the peer's reset has come back.
    // Until then each send succeeds and each receive meets the closed end,
    // an empty reply; a loaded machine may hand the reset on only after
    // some milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (error.empty() && std::chrono::steady_clock::now() < deadline) {
        frameOf("TorqueSysTestStop()", &error);
        if (error.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(endsWith(error, "robot errcode:56")) << error;
    EXPECT_EQ(-1, ts_cmd_socket);
    EXPECT_TRUE(endsWith(run("TorqueSysTestStop()"), "robot errcode:56"));
    // The switch-off cannot close what is gone: the system stays on.
    EXPECT_TRUE(endsWith(run("TorqueSysSetOnOff(0)"), "robot errcode:57"));
    EXPECT_EQ(1, s_ts_on_off);
    EXPECT_EQ("1", onOffSetting());
}

TEST_F(LuaTorqueSysTest, SwitchOnReplacesTheStartUpConnectionOrFails)
{
    // The connection the task manager opened at start-up.
    int port = 0;
    const int listener = tcpsim::BoundLoopback(&port);
    listen(listener, 1);
    ts_cmd_socket = tcpsim::ConnectLoopback(port);
    const int startUp = accept(listener, nullptr, nullptr);
    ASSERT_GE(startUp, 0);
    ASSERT_EQ("", run("TorqueSysSetOnOff(1)"));
    char c;
    EXPECT_EQ(0, recv(startUp, &c, 1, 0));  // closed by the switch-on
    close(startUp);
    close(listener);
    ASSERT_EQ("", run("TorqueSysSetOnOff(0)"));

    // Nothing listens on the command port: 56, the system stays off.
    settings(tcpsim::ClosedPort(), "0");
    EXPECT_TRUE(endsWith(run("TorqueSysSetOnOff(1)"), "robot errcode:56"));
    EXPECT_EQ(0, s_ts_on_off);
    EXPECT_EQ("0", onOffSetting());
}

TEST_F(LuaTorqueSysTest, SavedSettingIsReportedInTheText)
{
    const struct {
        const char *saved;
        const char *text;
        const char *error;
    } cases[] = {{"0", "10", ""}, {"1", "11", ""}, {"2", "", "robot errcode:58"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.saved);
        settings(cmd.port(), c.saved);
        LuaCAPIErrorClear();
        const std::string error = run("r = TorqueSysGetOnOff()");
        EXPECT_TRUE(endsWith(error, c.error)) << error;
        EXPECT_EQ(c.text, std::string(resultRecord().msgcontent));
    }
    EXPECT_EQ(1, global("r"));
}

}  // namespace
