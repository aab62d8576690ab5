// Controller parameters, drag buttons, mode input, emergency stop, named
// points, program start by name, smart tool and device settings.

#include "cmdiface/taskmodules/jtccontroller.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "detectors_fixture.h"
#include "exthal/kxexhaltcpcycledatathread.h"
#include "forcectl/forcesensor/kxmcforcesensorsettings.h"
#include "motionctl/iofault/jmcrobotmode.h"

namespace {

using Queue = std::vector<std::string>;

const char kDb[] = "/usr/local/etc/controller/kx_controller_data.db";

int Sqlite(const TestRoot &root, const std::string &sql)
{
    std::string cmd = "sqlite3 '" + root.path(kDb) + "' \"" + sql + "\"";
    return system(cmd.c_str());
}

class ControllerTest : public DetectorTest {
protected:
    // One drag-button call with the end-of-arm button pressed or not (the
    // button reads 0 while pressed).
    static void EndButton(bool pressed, int calls = 1)
    {
        for (int i = 0; i < calls; i++) {
            howInputBuf.axlePioInput[0] = pressed ? 0 : 1;
            jtcGragModeChangeDetect();
        }
    }
    void Manual()
    {
        EnableDrives();
        ASSERT_EQ(0, jmcSetRobotMode(1));
        ASSERT_EQ(jtcSlaveHasError(), 0);
        EndButton(false);  // first call: takes the level only
    }
};

TEST_F(ControllerTest, HoldToDragNeedsMoreThanOneHundredMilliseconds)
{
    Manual();
    EndButton(true, 10);  // 100 ms
    EXPECT_EQ(mcb.dragControl, 0);
    EndButton(false);
    EndButton(true, 11);
    EXPECT_EQ(mcb.dragControl, 1);
    EXPECT_EQ(robotEndDragBtnConfig.curState, 1);
    EndButton(false);
    EXPECT_EQ(mcb.dragControl, 0);
}

TEST_F(ControllerTest, PressToSwitchCountsPressesInsideTheWindowAndEndsWhenStill)
{
    Manual();
    ASSERT_EQ(0, jtcSetEndDragBtnConfig(1, 1, 2, 60));
    EndButton(true);
    EndButton(false, 101);  // the single press is forgotten after 1 s
    EndButton(true);
    EndButton(false, 5);
    EXPECT_EQ(mcb.dragControl, 0);
    EndButton(true);
    EXPECT_EQ(mcb.dragControl, 1);
    EndButton(false, 6000);  // 60 s without motion
    EXPECT_EQ(mcb.dragControl, 1);
    EndButton(false, 2);
    EXPECT_EQ(mcb.dragControl, 0);
}

TEST_F(ControllerTest, SlaveFaultFreezesTheDragButtonAndItsLevel)
{
    Manual();
    mcb.servoComError[2] = 1;
    readStatus();
    ASSERT_EQ(jtcSlaveHasError(), 1);
    EndButton(true, 20);
    EXPECT_EQ(mcb.dragControl, 0);
    EXPECT_EQ(robotEndDragBtnConfig.oldDragBtnState, DRAGBTN_UP);
    mcb.servoComError[2] = 0;
    readStatus();
}

TEST_F(ControllerTest, ModeInputWaitsForAnIdleArmWithoutHoldingTheCycle)
{
    EnableDrives();
    ASSERT_EQ(0, jmcSetRobotMode(0));
    mpb.state = TGEN_SERVICE;  // busy
    EXPECT_EQ(jtcSetMode(0), 0);
    for (int i = 0; i < 5; i++) jtcModeInputStep();
    EXPECT_EQ(mcb.mode, 0u);
    EXPECT_EQ(jtcModeInputPending(), 1);
    mpb.state = TGEN_IDLE;
    jtcModeInputStep();
    EXPECT_EQ(mcb.mode, 1u);
    EXPECT_EQ(jtcModeInputPending(), 0);

    mcb.dragControl = 1;
    mpb.state = TGEN_DRAG;
    EXPECT_EQ(jtcSetMode(1), -1);
    mcb.dragControl = 0;
    mpb.state = TGEN_IDLE;
}

TEST_F(ControllerTest, ModeInputEnablesTheDrivesAndSwitchesFiftyCyclesLater)
{
    jmcDisable();
    for (int i = 0; i < 300 && mcb.enabled != 0; ++i) TaskCycle();
    ASSERT_EQ(mcb.enabled, 0);
    ASSERT_EQ(0, jmcSetRobotMode(1));
    jciSetSafetyStopMode(1);
    EXPECT_EQ(jtcSetMode(1), 0);
    jtcModeInputStep();
    for (int i = 0; i < 49; i++) {
        Millisecond(10);
        jtcModeInputStep();
    }
    EXPECT_EQ(mcb.mode, 1u);
    EXPECT_EQ(mcb.enabled, 1);
    Millisecond(10);
    jtcModeInputStep();
    EXPECT_EQ(mcb.mode, 0u);
    jciSetSafetyStopMode(0);
}

TEST_F(ControllerTest, EmergencyStopQueuesOneStop)
{
    Cycle();
    Drain(&g_Qinstcmd);
    mcb.emergencyStopFlag = 1;
    jtcEmergencyStopDetect();
    jtcEmergencyStopDetect();
    mcb.emergencyStopFlag = 0;
    jtcEmergencyStopDetect();
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"102:STOP"});
}

TEST_F(ControllerTest, NamedPointTakesTheLastRowOfItsName)
{
    CARTPOSE p = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(jtcGetPointVariales("P1", &p), -1);
    EXPECT_EQ(p.x, 1);
    ASSERT_EQ(0, Sqlite(root, "insert into point_variables values('P1',1,2,3,10,20,30);"
                              "insert into point_variables values('P1',7,8,9,40,50,60);"
                              "insert into point_variables values('P2',0,0,0,0,0,0);"));
    ASSERT_EQ(jtcGetPointVariales("P1", &p), 0);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.z, 9);
    EXPECT_EQ(p.rx, 40);
    EXPECT_EQ(p.ry, 50);
    EXPECT_EQ(p.rz, 60);
    EXPECT_EQ(jtcGetPointVariales("P1' or '1'='1", &p), -1);
}

TEST_F(ControllerTest, ProgramRunTakesNamesInsideTheProgramFolder)
{
    for (const char *name : {"../x.lua", "a/../../b.lua", "/etc/x.lua", "..", "", "a\nb.lua"}) {
        EXPECT_EQ(jtcProgramRun(name), -1) << name;
    }
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{});
    ASSERT_EQ(jtcProgramRun("weld.lua"), 0);
    EXPECT_STREQ(GetFileInfo()->filename, "/usr/local/etc/controller/lua/weld.lua");
    EXPECT_EQ(GetFileInfo()->enbled, 3);
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"101:START"});
    ASSERT_EQ(jtcProgramRun("a/b.lua"), 0);
    EXPECT_STREQ(GetFileInfo()->filename, "/usr/local/etc/controller/lua/a/b.lua");
    EXPECT_EQ(Drain(&g_Qinstcmd), Queue{"101:START"});
}

TEST_F(ControllerTest, StartUpRepairsStatePeriodsOfZero)
{
    WriteExDevice("[ERRORDATA]\nERROR_DATA_ENABLE = 0\n[DRAG_CONFIG]\nDRAGBTN_CONTROL_TYPE = 1\n"
                  "[AXLE_IO_TOOL]\nAXLE_IO_TOOL_LIN_VEL = 30\n");
    ASSERT_EQ(0, Sqlite(root, "create table if not exists task_manager_param(name text, value integer);"
                              "insert into task_manager_param values('open_state_period',0);"
                              "insert into task_manager_param values('realtime_state_period',0);"));
    ASSERT_EQ(jtcControllerParamInit(), 0);
    int open = 0, realtime = 0;
    jtcGetRobotOpenStatePeriod(&open);
    jtcGetRealtimeStatePeriod(&realtime);
    EXPECT_EQ(open, 100);
    EXPECT_EQ(realtime, 8);
    EXPECT_EQ(robotEndDragBtnConfig.controlType, 1);
    EXPECT_EQ(axleIOToolParam.LINVel, 30);
    EXPECT_EQ(axleIOToolParam.weldingVel, 100);
    jtcSetEndDragBtnConfig(0, 1, 1, 60);
}

TEST_F(ControllerTest, WebVersionDropsOnlyAFinalNewline)
{
    char model[64], web[64], mc[64];
    root.writeFile("/usr/local/etc/web/README_WEB.txt", "NAME=x\nVERSION=v1.2.3\n");
    ASSERT_EQ(jtcGetSoftwareVersion(model, web, mc), 0);
    EXPECT_STREQ(web, "v1.2.3");
    EXPECT_STREQ(model, "Kx5-V1-001(V5.0)");  // robot type 102 of the default arm
    root.writeFile("/usr/local/etc/web/README_WEB.txt", "VERSION=v1.2.4");
    ASSERT_EQ(jtcGetSoftwareVersion(model, web, mc), 0);
    EXPECT_STREQ(web, "v1.2.4");
}

// ---- smart tool and devices ----

class SmartToolTest : public DetectorTest {
protected:
    void Buttons(std::initializer_list<int> down)
    {
        uint8_t state[32] = {0};
        for (int b : down) state[b + 3] = 1;
        jtcSmartToolSetBtnState(state);
        Millisecond(2);
    }
};

TEST_F(SmartToolTest, OneButtonAtATime)
{
    ASSERT_EQ(jtcSmartToolSetConfig(14, 3, 14, 5, 0, 0, 0, 0, 0, 0), 0);
    Buttons({0});
    EXPECT_EQ(ControlBoxDO(3), 1);
    Buttons({0, 1});  // B while A is held
    EXPECT_EQ(ControlBoxDO(5), 0);
    Buttons({0});  // B's release does not end A
    EXPECT_EQ(ControlBoxDO(3), 1);
    Buttons({});
    EXPECT_EQ(ControlBoxDO(3), 0);
    EXPECT_EQ(jtcSmartToolSetConfig(0, 0, 14, 8, 0, 0, 0, 0, 0, 0), -1);
    EXPECT_EQ(smartToolParam[3], 5);
}

TEST_F(SmartToolTest, DragButtonSwitchesHandGuidingAndReportsRefusals)
{
    ASSERT_EQ(jtcSmartToolSetConfig(12, 0, 0, 0, 0, 0, 0, 0, 0, 0), 0);
    ASSERT_EQ(0, jmcSetRobotMode(0));
    Buttons({0});
    uint8_t warning = 0;
    jtcSmartToolGetDragWarningState(&warning);
    EXPECT_EQ(warning, 1);  // refused in automatic mode
    Buttons({});
    ASSERT_EQ(0, jmcSetRobotMode(1));
    Buttons({0});
    jtcSmartToolGetDragWarningState(&warning);
    EXPECT_EQ(warning, 0);
    EXPECT_EQ(mcb.dragControl, 1);
    Buttons({});
    EXPECT_EQ(mcb.dragControl, 0);
}

TEST_F(SmartToolTest, StartStopInputWorksAsALevel)
{
    mcb.forceControl.forceSensorAct = 1;  // a sensor in use
    int on = -1;
    for (uint8_t level : {0, 1, 0}) {
        jtcForceSensorDetectDragDI(0, 0, level, 0, 0, 0);
        kxmcGetEndForceDragStartStopState(&on);
        EXPECT_EQ(on, level);
    }
}

TEST_F(SmartToolTest, MissingUdpSectionReportsAParameterError)
{
    WriteExDevice("[SMART_TOOL_CONFIG]\nAFUNCTION = 14\n");
    testing::internal::CaptureStdout();
    EXPECT_EQ(jtcUDPselfStartInit(), -1);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("UDPselfStartInit set param error"), std::string::npos);
}

TEST_F(SmartToolTest, GripperDisplayFlagPersists)
{
    ASSERT_EQ(jtcSetGripperDataDisplayFlag(1), 0);
    jtcSetGripperDataDisplayFlag(1);
    EXPECT_EQ(jtcGripperDataDisplayInit(), 0);
    EXPECT_EQ(jtcGetGripperDataDisplayFlag(), 1);
    jtcSetGripperDataDisplayFlag(0);
}

}  // namespace
