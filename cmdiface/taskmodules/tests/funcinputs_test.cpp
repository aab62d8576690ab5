// Function inputs over stepped task cycles: Modbus coils written into the
// slave's coil table, and the tool-end IO handle's detectors.

#include <gtest/gtest.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "cmdiface/luaruntime/kxcmdpublicfunc.h"
#include "detectors_fixture.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/kinematics/jmcadvancemath.h"

namespace {

using Queue = std::vector<std::string>;

TEST_F(DetectorTest, FirstSampleFiresNothingAndAHeldCoilGivesOneCommand)
{
    Coil(502, 1);
    Cycle(3);
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{});
    Coil(502, 0);
    Cycle();
    Coil(502, 1);
    Cycle(5);
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"101:START"});
}

TEST_F(DetectorTest, ProgramControlCoilsQueueTheirCommands)
{
    struct Case {
        int coil;
        uint8_t interpreter;
        Queue expected;
    } cases[] = {
        {500, 0, {}},           {500, 1, {"103:PAUSE"}}, {501, 0, {"104:RESUME"}},
        {502, 0, {"101:START"}}, {503, 0, {}},           {503, 1, {"102:STOP"}},
    };
    Cycle();
    for (const Case &c : cases) {
        jciSetLuaFileInterpreterState(c.interpreter);
        Coil(c.coil, 1);
        Cycle();
        Coil(c.coil, 0);
        Cycle();
        EXPECT_EQ(Drain(&g_Qinstcmd), c.expected) << "coil " << c.coil << " interpreter " << (int)c.interpreter;
    }
    jciSetLuaFileInterpreterState(0);
}

TEST_F(DetectorTest, MoveToHomeQueuesAJointMoveOrRepliesWithoutAHome)
{
    Cycle();
    double none[6] = {0};
    uint8_t flag = 0;
    jmcGetOrigin(&flag, none);
    ASSERT_NE(flag, 1);
    Coil(504, 1);
    Cycle();
    EXPECT_EQ(Drain(&g_Qsendcmd), Queue{"500:100,0"});
    EXPECT_EQ(Drain(&g_Qseqcmd), Queue{});

    Coil(504, 0);
    Cycle();
    const double home[6] = {10, -90, 80, -80, -90, 5};
    ASSERT_EQ(0, jmcSetOrigin(home));
    Coil(504, 1);
    Cycle();
    Queue moves = Drain(&g_Qseqcmd);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].rfind("201:MoveJ(10.000000,-90.000000,80.000000,-80.000000,-90.000000,5.000000,", 0), 0u)
        << moves[0];
    const std::string tail = ",0,0,100,100,50,0.000000,0.000000,0.000000,0.000000,0,0,0,0,0,0,0,0)";
    EXPECT_EQ(moves[0].substr(moves[0].size() - tail.size()), tail);
}

TEST_F(DetectorTest, StartMainProgramNeedsTheAutoLoadFlag)
{
    FILEINFO *info = GetFileInfo();
    info->autoload_flag = 0;
    Cycle();
    Coil(506, 1);
    Cycle();
    EXPECT_EQ(Drain(&g_Qsendcmd), Queue{"500:98,0"});
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{});
    Coil(506, 0);
    Cycle();
    info->autoload_flag = 1;
    snprintf(info->default_prog_name, sizeof info->default_prog_name, "/usr/local/etc/controller/lua/main.lua");
    Coil(506, 1);
    Cycle();
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"101:START"});
    EXPECT_STREQ(info->filename, "/usr/local/etc/controller/lua/main.lua");
    EXPECT_EQ(info->enbled, 3);
    info->autoload_flag = 0;
}

TEST_F(DetectorTest, ReducedSpeedCoilsFollowBothEdgesAndThirdStopsEverything)
{
    Cycle();
    Coil(507, 1);
    Coil(508, 1);
    Cycle();
    EXPECT_EQ(mcb.modbusTcpReduceMode1In, 1);
    EXPECT_EQ(mcb.modbusTcpReduceMode2In, 1);
    Coil(507, 0);
    Cycle();
    EXPECT_EQ(mcb.modbusTcpReduceMode1In, 0);
    EXPECT_EQ(mcb.modbusTcpReduceMode2In, 1);

    enQueue_Command(&g_Qinstcmd, Command(101, "START"));
    enQueue_Command(&g_Qseqcmd, Command(201, "MoveJ()"));
    Coil(509, 1);
    Cycle();
    EXPECT_EQ(mcb.modbusTcpReduceMode3In, 1);
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{});
    EXPECT_EQ(Drain(&g_Qseqcmd), Queue{});
    uint8_t stop = 0, fileCmd = 0, cmdCmd = 0;
    jciGetStopState(&stop);
    jciGetLuaFileInterpreterCmd(&fileCmd);
    jciGetLuaCmdInterpreterCmd(&cmdCmd);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(fileCmd, 1);
    EXPECT_EQ(cmdCmd, 1);
    ClearRequests();
    Coil(509, 0);
    Cycle();
    EXPECT_EQ(mcb.modbusTcpReduceMode3In, 0);
    jciGetStopState(&stop);
    EXPECT_EQ(stop, 0);  // the falling edge only clears the request
}

TEST_F(DetectorTest, ResetCoilClearsErrorsAndStartsTheGripperReset)
{
    Cycle();
    mcb.paraError = kxCtlToolNumError;
    ASSERT_EQ(jmcGetAllError(), 1);
    CaptureLog();
    Coil(510, 1);
    Cycle();
    EXPECT_EQ(jmcGetAllError(), 0);
    bool logged = false;
    // A generous bound: the thread is pinned to one core, which may be busy.
    for (int i = 0; i < 1000 && !logged; i++) {
        logged = CapturedLog().find("jtcResetGripperErrorThread is ") != std::string::npos;
        if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(logged);
}

TEST_F(DetectorTest, DOCoilsWriteOutputsOnEdgesOnly)
{
    Cycle();
    Coil(300, 1);
    Coil(315, 1);
    Coil(317, 1);
    Cycle(2);
    EXPECT_EQ(ControlBoxDO(0), 1);
    EXPECT_EQ(ControlBoxDO(15), 1);
    EXPECT_EQ(ToolDO(1), 1);
    // Another writer clears DO 0 while its coil stays set: the coil does not
    // override it.
    jmcDout(0, 0, 0, 0, 0);
    Cycle(2);
    EXPECT_EQ(ControlBoxDO(0), 0);
    Coil(315, 0);
    Coil(317, 0);
    Cycle(2);
    EXPECT_EQ(ControlBoxDO(15), 0);
    EXPECT_EQ(ToolDO(1), 0);
}

TEST(ToolEndWord, BitsDecodeIntoTheirButtons)
{
    struct Case {
        int bit;
        uint8_t AXLE_IOTOOL_STATE::*field;
    } cases[] = {
        {0, &AXLE_IOTOOL_STATE::clearLuaState},    {1, &AXLE_IOTOOL_STATE::saveLuaState},
        {2, &AXLE_IOTOOL_STATE::addSafePoint},     {6, &AXLE_IOTOOL_STATE::modeChangeState},
        {7, &AXLE_IOTOOL_STATE::startPauseState},  {12, &AXLE_IOTOOL_STATE::jogXPlusState},
        {14, &AXLE_IOTOOL_STATE::jogYPlusState},   {15, &AXLE_IOTOOL_STATE::paramChangeState},
        {16, &AXLE_IOTOOL_STATE::jogYMinusState},  {24, &AXLE_IOTOOL_STATE::jogRZMinusState},
        {25, &AXLE_IOTOOL_STATE::addStartPoint},
    };
    for (const Case &c : cases) {
        AXLE_IOTOOL_STATE s;
        memset(&s, 0xff, sizeof s);
        jtcAxleIOToolDecode(1u << c.bit, &s);
        AXLE_IOTOOL_STATE expected;
        memset(&expected, 0, sizeof expected);
        expected.*c.field = 1;
        EXPECT_EQ(memcmp(&s, &expected, sizeof s), 0) << "bit " << c.bit;
    }
}

// ---- tool-end IO handle ----

class IOToolTest : public DetectorTest {
protected:
    // One call of the handle's detectors with these buttons down.
    void Buttons(std::initializer_list<uint8_t AXLE_IOTOOL_STATE::*> down)
    {
        axleIOToolOldState = axleIOToolState;
        memset(&axleIOToolState, 0, sizeof axleIOToolState);
        for (auto f : down) axleIOToolState.*f = 1;
        jtcAxleIOToolLuaOperateDetect();
        jtcAxleIOToolJogDetect();
        jtcAxleIOToolPointWeldDetect();
    }
};

TEST_F(IOToolTest, ProgramButtonsSendOneRequestInManualModeOnly)
{
    ASSERT_EQ(0, jmcSetRobotMode(0));
    Buttons({&AXLE_IOTOOL_STATE::addStartPoint});
    Buttons({});
    EXPECT_EQ(WebRequests(), Queue{});
    ASSERT_EQ(0, jmcSetRobotMode(1));
    Buttons({&AXLE_IOTOOL_STATE::addStartPoint});
    Buttons({&AXLE_IOTOOL_STATE::addStartPoint});
    Buttons({});
    Buttons({&AXLE_IOTOOL_STATE::saveLuaState});
    EXPECT_EQ(WebRequests(), (Queue{"1121:STARTPOINT,100,0", "1120:SAVELUA"}));
}

TEST_F(IOToolTest, JogButtonsStartAJogAndTheirReleaseStopsIt)
{
    EnableDrives();
    ASSERT_EQ(0, jmcSetRobotMode(1));
    Buttons({&AXLE_IOTOOL_STATE::jogXPlusState});
    EXPECT_EQ(mcb.jogControl.jointNumCTL, 0);
    EXPECT_EQ(mcb.jogControl.directionCTL, 1);
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{});
    Buttons({});
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"233:StopJog"});
    jmcStop();
    TaskCycle(20);
    // Two buttons in one cycle: the later one in X+ .. RZ- order decides.
    Buttons({&AXLE_IOTOOL_STATE::jogRZPlusState, &AXLE_IOTOOL_STATE::jogYMinusState});
    EXPECT_EQ(mcb.jogControl.jointNumCTL, 5);
    EXPECT_EQ(mcb.jogControl.directionCTL, 1);
    jmcStop();
}

TEST_F(IOToolTest, PointWeldPulseSpansItsTimeInCycles)
{
    axleIOToolParam.pointWeldTime = 0.05f;  // five cycles
    axleIOToolParam.IOIndex = 2;
    Buttons({&AXLE_IOTOOL_STATE::pointWeldState});
    Millisecond(2);
    EXPECT_EQ(ControlBoxDO(2), 1);
    Buttons({});
    Buttons({&AXLE_IOTOOL_STATE::pointWeldState});  // ignored during the pulse
    Buttons({});
    Buttons({});
    Millisecond(2);
    EXPECT_EQ(ControlBoxDO(2), 1);
    Buttons({});
    Millisecond(2);
    EXPECT_EQ(ControlBoxDO(2), 0);
}

}  // namespace
