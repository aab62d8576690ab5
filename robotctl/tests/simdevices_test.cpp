// The simulated devices of a running controller: the control-line parser,
// the board's inputs and outputs and the welder through the simulated bus,
// stepped one cycle at a time, the force sensor's contact plane, the gripper
// beside it, and the control socket.

#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "ecathal/jecatbasic/jecatintf.h"
#include "ecathal/jhalgripper.h"
#include "ecathal/jhalgripper_testhooks.h"
#include "ecrtsimtool.h"
#include "motionctl/iofault/jmcgripper.h"
#include "robotctl/tm_simdevices.h"
#include "taskcycle_fixture.h"

namespace {

std::string Answer(const char *line)
{
    char answer[1024];
    SimDevHandleLine(line, answer, sizeof answer);
    return answer;
}

TEST(SimDevParseTest, LinesAndTheirFaults)
{
    const struct {
        const char *line;
        int result;
        SimDevVerb verb;
    } cases[] = {
        {"DI 3 1", 0, SIMDEV_DI},
        {"  DI\t15 0\r\n", 0, SIMDEV_DI},
        {"DI 16 1", -1, SIMDEV_DI},
        {"DI -1 1", -1, SIMDEV_DI},
        {"DI 3 2", -1, SIMDEV_DI},
        {"DI 3", -1, SIMDEV_DI},
        {"DI 3 1x", -1, SIMDEV_DI},
        {"DI 0x3 1", -1, SIMDEV_DI},
        {"DI 3 1\nOUT", -1, SIMDEV_DI},
        {"di 3 1", -1, SIMDEV_DI},
        {"SLAVE 7 0", 0, SIMDEV_SLAVE},
        {"SLAVE 8 1", -1, SIMDEV_SLAVE},
        {"SLAVE 3 2", -1, SIMDEV_SLAVE},
        {"HOLD 60000", 0, SIMDEV_HOLD},
        {"HOLD 0", -1, SIMDEV_HOLD},
        {"HOLD", -1, SIMDEV_HOLD},
        {"MHOLD 80", 0, SIMDEV_MOTION_HOLD},
        {"MHOLD 81", -1, SIMDEV_MOTION_HOLD},
        {"OUT", 0, SIMDEV_OUT},
        {"OUT 1", -1, SIMDEV_OUT},
        {"WELDER 8 9 8 60 30", 0, SIMDEV_WELDER},
        {"WELDER OFF", 0, SIMDEV_WELDER_OFF},
        {"WELDER 8 7 8 60 30", -1, SIMDEV_WELDER},   // ARCON among the job outputs
        {"WELDER 8 14 8 60 30", -1, SIMDEV_WELDER},  // the job's third output past 15
        {"WELDER 8 9 8 -1 30", -1, SIMDEV_WELDER},
        {"WELDER 8 9 8 60 60001", -1, SIMDEV_WELDER},
        {"WELDER 8 9 8 60", -1, SIMDEV_WELDER},
        {"WELDLOG", 0, SIMDEV_WELDLOG},
        {"FORCE 3 2", 0, SIMDEV_FORCE},
        {"FORCE 3 2 0 0 4", 0, SIMDEV_FORCE},
        {"FORCE OFF", 0, SIMDEV_FORCE_OFF},
        {"FORCE 3 0", -1, SIMDEV_FORCE},
        {"FORCE -1 2", -1, SIMDEV_FORCE},
        {"FORCE nan 2", -1, SIMDEV_FORCE},
        {"FORCE 3 2 0 0 0", -1, SIMDEV_FORCE},
        {"FORCE 3 2 0 1", -1, SIMDEV_FORCE},
        {"", -1, SIMDEV_DI},
        {"PING", -1, SIMDEV_DI},
        {"DI 1 1 1 1 1 1 1 1 1", -1, SIMDEV_DI},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.line);
        SimDevCommand cmd;
        char why[128] = "";
        ASSERT_EQ(k.result, SimDevParse(k.line, &cmd, why, sizeof why));
        if (k.result == 0) {
            EXPECT_EQ(k.verb, cmd.verb);
        } else {
            EXPECT_NE('\0', why[0]);
            EXPECT_EQ("ERR " + std::string(why), Answer(k.line));
        }
    }
    SimDevCommand cmd;
    char why[128];
    ASSERT_EQ(0, SimDevParse("WELDER 8 9 12 60 30", &cmd, why, sizeof why));
    EXPECT_EQ(8, cmd.arcDo);
    EXPECT_EQ(9, cmd.job1);
    EXPECT_EQ(12, cmd.doneDi);
    EXPECT_EQ(60, cmd.onMs);
    EXPECT_EQ(30, cmd.offMs);
    ASSERT_EQ(0, SimDevParse("FORCE 2.5 1.5 0 0 4", &cmd, why, sizeof why));
    EXPECT_EQ(2.5, cmd.depth);
    EXPECT_EQ(1.5, cmd.stiffness);
    EXPECT_EQ(1.0, cmd.normal[2]);
    const std::string tooLong = "DI 3 1" + std::string(SIMDEV_LINE_MAX, ' ');
    EXPECT_EQ(-1, SimDevParse(tooLong.c_str(), &cmd, why, sizeof why));
}

class SimDevicesTest : public TaskCycleTest {
protected:
    void SetUp() override
    {
        TaskCycleTest::SetUp();
        halRobotEnableFlag = 1;  // the board's outputs follow the controller, not the power-on level
        SimDevAttachHooks();
    }
    void TearDown() override
    {
        SimDevDetachHooks();
        TaskCycleTest::TearDown();
    }

    static int64_t BoardInputs() { return ecrtSimGetInput(0, 0x5F00, 0); }
    static void SetOutputs(uint16_t word)
    {
        uint16_t w = word;
        jecatSetSysDout(&w);
    }

    // The welder's log as tokens "on:<cycle>:<job>" and so on.
    static std::vector<std::string> WeldLog()
    {
        const std::string text = Answer("WELDLOG");
        EXPECT_EQ(0u, text.rfind("OK", 0)) << text;
        std::vector<std::string> out;
        for (size_t at = 3; at < text.size();) {
            const size_t end = text.find(' ', at);
            out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
            at = end == std::string::npos ? text.size() : end + 1;
        }
        return out;
    }
    static uint64_t CycleOf(const std::string &token) { return strtoull(token.c_str() + token.find(':') + 1, nullptr, 10); }
};

TEST_F(SimDevicesTest, DrivenInputsAndTheOutputsTheBoardReceived)
{
    ecrtSimSetInput(0, 0x5F00, 0, 0x0028);
    EXPECT_EQ("OK", Answer("DI 5 1"));
    EXPECT_EQ("OK", Answer("DI 0 0"));
    Step(2);
    // Active low: DI 5 on clears its bit, DI 0 off sets it; bit 3 stays as it was.
    EXPECT_EQ(0x0009, BoardInputs());
    EXPECT_EQ("OK", Answer("DI 3 1"));
    EXPECT_EQ("OK", Answer("DI 5 0"));
    Step(2);
    EXPECT_EQ(0x0021, BoardInputs());
    uint16_t staged = 0;
    jecatGetSysDin(&staged);
    EXPECT_EQ(0x0021, staged) << "the controller reads what the board sends";

    SetOutputs(0x0104);
    uint16_t analog[2] = {1234, 4095};
    jecatSetSysAout(analog);
    Step(2);
    EXPECT_EQ("OK 260 1234 4095", Answer("OUT"));
}

TEST_F(SimDevicesTest, WelderAnswersArconAfterItsDelaysAndLogsTheHandshakeInOrder)
{
    constexpr int kOn = 5, kOff = 3;
    EXPECT_EQ("OK", Answer("WELDER 8 9 12 5 3"));
    Step();
    EXPECT_TRUE(BoardInputs() & (1 << 12)) << "arc done off before ARCON";
    SetOutputs((1 << 8) | (1 << 9) | (1 << 11));  // ARCON with job 5
    int cycles = 0;
    for (; cycles < 50 && (BoardInputs() & (1 << 12)); ++cycles) Step();
    EXPECT_GE(cycles, kOn);
    EXPECT_LT(cycles, kOn + 4);
    SetOutputs(0);
    for (cycles = 0; cycles < 50 && !(BoardInputs() & (1 << 12)); ++cycles) Step();
    EXPECT_GE(cycles, kOff);
    Step();

    const std::vector<std::string> log = WeldLog();
    ASSERT_EQ(4u, log.size());
    EXPECT_EQ(0u, log[0].rfind("on:", 0));
    EXPECT_EQ(":5", log[0].substr(log[0].rfind(':')));
    EXPECT_EQ(0u, log[1].rfind("done:", 0));
    EXPECT_EQ(0u, log[2].rfind("off:", 0));
    EXPECT_EQ(0u, log[3].rfind("idle:", 0));
    EXPECT_EQ(CycleOf(log[0]) + kOn, CycleOf(log[1]));
    EXPECT_EQ(CycleOf(log[2]) + kOff, CycleOf(log[3]));

    // Detached while the arc burns: arc done goes off, the log stays.
    SetOutputs(1 << 8);
    for (int i = 0; i < 20; ++i) Step();
    EXPECT_FALSE(BoardInputs() & (1 << 12));
    EXPECT_EQ("OK", Answer("WELDER OFF"));
    Step(2);
    EXPECT_TRUE(BoardInputs() & (1 << 12));
    EXPECT_EQ(6u, WeldLog().size());
    // A new welder starts a new log.
    EXPECT_EQ("OK", Answer("WELDER 8 9 12 5 3"));
    Step(2);
    EXPECT_EQ(0u, WeldLog()[0].rfind("on:", 0));
}

TEST_F(SimDevicesTest, ForcePlaneBelowTheTcpPushesBackByItsStiffness)
{
    auto setJoints = [](const double (&deg)[6]) {
        for (int j = 0; j < 6; ++j) mpb.j6.v[j] = deg[j];
    };
    auto flangeZ = [](const double (&deg)[6]) {
        TRSF f;
        unsigned long config = 0;
        jmcFwdKinematics(&f, &config, deg, mcb.robotType, nullptr);
        return f.p.z;
    };
    // Counts of the sensor words: 0.1 N each, in the low half.
    auto force = [] {
        double sum = 0;
        for (int i = 0; i < 3; ++i) {
            const double f = (int16_t)(ecrtSimGetInput(7, (uint16_t)(0x5033 + i), 0) & 0xFFFF) * 0.1;
            sum += f * f;
        }
        return sqrt(sum);
    };
    const double above[6] = {0, -70, 90, -110, -90, 0};
    const double lower[6] = {0, -70, 91, -110, -90, 0};
    const double depth = 0.5, stiffness = 2;
    const double delta = flangeZ(above) - depth - flangeZ(lower);
    ASSERT_GT(delta, 1.0) << "the second pose is below the plane";

    memset(&mpb.TOOL, 0, sizeof mpb.TOOL);
    setJoints(above);
    EXPECT_EQ("OK", Answer("FORCE 0.5 2"));
    SimDevToolCycle();
    EXPECT_EQ(0x5A5A0000, (uint32_t)ecrtSimGetInput(7, 0x5033, 0)) << "no contact where it was placed";
    EXPECT_EQ(0.0, force());
    setJoints(lower);
    SimDevToolCycle();
    EXPECT_NEAR(stiffness * delta, force(), 0.15);
    // The plane stays where it was placed; removed, the words read zero.
    SimDevToolCycle();
    EXPECT_NEAR(stiffness * delta, force(), 0.15);
    EXPECT_EQ("OK", Answer("FORCE OFF"));
    SimDevToolCycle();
    for (int i = 0; i < 6; ++i) EXPECT_EQ(0x5A5A0000, (uint32_t)ecrtSimGetInput(7, (uint16_t)(0x5033 + i), 0));
}

// The running cell's tool-end board serves the gripper and the force sensor
// in one hook, installed at start-up with or without the control socket: a
// move reaches its target at the speed it asked and reports done, the
// gripper stays activated, and the sensor words stay the sensor's.
TEST_F(SimDevicesTest, GripperMovesAtItsSpeedBesideTheForceSensor)
{
    SimDevDetachHooks();
    ASSERT_EQ(nullptr, getenv(SIMDEV_ENV));
    ASSERT_EQ(0, SimDevStart());
    memset(&mpb.TOOL, 0, sizeof mpb.TOOL);
    EXPECT_EQ("OK", Answer("FORCE 0.5 2"));
    kxHalGripperStateReset();
    int id, maker, type, a, b, c;
    ASSERT_EQ(0, kxHalGetGripperSetting(&id, &maker, &type, &a, &b, &c));
    ASSERT_EQ(0, maker) << "the board of a fresh cell names maker 0";
    kxHalSetGripperAct(1, 1);
    Millisecond(1000);

    // 60 % at speed 50 on a 250 ms stroke: 300 ms of travel after the
    // target is set, the third command of the sequence.
    ASSERT_EQ(0, jmcMoveGripper(1, 60, 50, 30, 3000, 0, 0, 0, 0, 0));
    int ms = 0;
    for (; ms < 1000 && ecrtSimToolPosition() == 0; ++ms) Millisecond();
    Millisecond(150);
    ms += 150;
    EXPECT_NEAR(30, ecrtSimToolPosition(), 1) << "5 ms a percent at speed 50";
    for (; ms < 3000 && jmcCurGripperIdelState(1) != 1; ++ms) Millisecond();
    EXPECT_GE(ms, 500);
    EXPECT_LE(ms, 1500);
    EXPECT_EQ(kxCtlGripperOK, (int)mcb.gripperError);
    Millisecond(1000);  // the poll goes on and reports the position
    uint8_t position = 0, done = 0;
    jmcGetGripperPosition(&position);
    jmcGetGripperMotionDone(&done);
    EXPECT_EQ(60, position);
    EXPECT_EQ(1, done);
    EXPECT_EQ(0x01, kxHalGetGripperAct()) << "the move's own activation kept it active";
    EXPECT_EQ(0x5A5A0000, (uint32_t)ecrtSimGetInput(7, 0x5033, 0)) << "no contact where it was placed";
    kxHalGripperStateReset();
}

TEST_F(SimDevicesTest, ControlSocketAnswersEachLine)
{
    const std::string name = "/tmp/simdev.sock";
    std::filesystem::create_directories(root.path("/tmp"));
    setenv(SIMDEV_ENV, name.c_str(), 1);
    ASSERT_EQ(0, SimDevStart());
    unsetenv(SIMDEV_ENV);
    const std::string path = root.path(name.c_str());
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    struct sockaddr_un addr = {};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    strcpy(addr.sun_path, path.c_str());
    ASSERT_EQ(0, connect(fd, (struct sockaddr *)&addr, sizeof addr));
    // Two lines in one write, the second split across two.
    const char first[] = "OUT\nbogus", second[] = "\n";
    ASSERT_EQ((ssize_t)strlen(first), send(fd, first, strlen(first), 0));
    usleep(20000);
    ASSERT_EQ((ssize_t)strlen(second), send(fd, second, strlen(second), 0));
    std::string got;
    char buf[256];
    while (std::count(got.begin(), got.end(), '\n') < 2) {
        const ssize_t n = recv(fd, buf, sizeof buf, 0);
        ASSERT_GT(n, 0);
        got.append(buf, (size_t)n);
    }
    EXPECT_EQ(0u, got.rfind("OK ", 0)) << got;
    EXPECT_NE(std::string::npos, got.find("ERR unknown command\n")) << got;
    close(fd);
    SimDevStop();
    EXPECT_NE(0, access(path.c_str(), F_OK)) << "the socket is removed";
}

}  // namespace
