// The 10 ms task cycle over the stepped simulated arm, with injected causes:
// e-stop, bus-slave faults, the enabling switch, a controller error and the
// requests of the command interface.

#include <fstream>

#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "robotctl/tm_services.h"
#include "taskcycle_fixture.h"

namespace {

constexpr uint16_t kSafetyWordIndex = 0x5012;
constexpr int64_t kSafetyInputsClosed = 0x0003;
constexpr int64_t kEnablingSwitchPressed = 0x0080;

bool AnySlaveError()
{
    for (int i = 0; i < 8; ++i)
        if (tmb.slaveError[i] != kxCtlSlaveOK) return true;
    return false;
}

TEST_F(TaskCycleTest, EmergencyStopRefusesCommandsUntilItClearsWithAllSlaves)
{
    TaskCycle(3);
    ASSERT_EQ(8, tmb.numbSlaves);
    ASSERT_EQ(0, tmb.ProcessCmd_Enable);
    CaptureLog();
    ecrtSimSetEmergencyStop(1);
    TaskCycle(3);
    EXPECT_EQ(1, tmb.ProcessCmd_Enable);
    EXPECT_EQ(1, tmb.alarm_reboot_robot);
    // Operator inputs are off.
    EXPECT_EQ(1, tmb.box_btn_check_flag);
    EXPECT_EQ(1, tmb.drag_swhsgl_check_flag);
    EXPECT_EQ(1, tmb.end_btn_recordpoint_check_flag);
    uint8_t box = 0, jointAlarm = 0;
    jciGetBoxEmergStopState(&box);
    jciGetJointComAlarm(&jointAlarm);
    EXPECT_EQ(1, box);
    EXPECT_EQ(1, jointAlarm);
    EXPECT_EQ(1, CountOf(CapturedLog(), "tm Emergency stop"));

    // The e-stop's own STOP waits ahead of a client's PAUSE: refused as the
    // PAUSE is, it answers nobody, and each client line gets its one answer.
    ASSERT_EQ(1, getNumQueue_Command(&g_Qinstcmd));
    EXPECT_EQ(102, g_Qinstcmd.front->data.nType);
    EXPECT_EQ(CMD_SRC_INTERNAL, g_Qinstcmd.front->data.CmdSrc);
    enQueue_Command(&g_Qinstcmd, Command(103, "PAUSE"));
    while (getNumQueue_Command(&g_Qinstcmd) > 0) InstCmdTaskPass();
    enQueue_Command(&g_Qseqcmd, Command(300, "x = 1"));
    CommandTaskPass();
    std::vector<Sent> refused = Replies();
    ASSERT_EQ(2u, refused.size());
    for (const Sent &r : refused) {
        EXPECT_EQ(500, r.type);
        EXPECT_EQ(31, r.state);
        EXPECT_EQ(1, r.src);
    }

    ecrtSimSetEmergencyStop(0);
    TaskCycle(3);
    EXPECT_EQ(0, tmb.ProcessCmd_Enable);
    EXPECT_EQ(0, tmb.box_btn_check_flag);
    EXPECT_EQ(0, tmb.alarm_reboot_robot);
    enQueue_Command(&g_Qinstcmd, Command(103, "PAUSE"));
    InstCmdTaskPass();
    std::vector<Sent> accepted = Replies();
    ASSERT_EQ(1u, accepted.size());
    EXPECT_EQ(103, accepted[0].type);
    EXPECT_EQ("1", accepted[0].text);
}

// Bus-slave faults: commands are blocked once more than 50 cycles with a
// slave error have been counted, also across short faults; the kernel log
// and the messages are copied once per fault episode.
TEST_F(TaskCycleTest, SlaveFaultCyclesAddUpAcrossShortFaultsUntilCommandsAreBlocked)
{
    TaskCycle(3);
    const std::string messages = "/tmp/messages";
    const std::string copy = "/usr/local/etc/controller/rblog/messages";
    std::filesystem::create_directories(root.path("/tmp"));
    int faultCycles = 0;
    auto burst = [&](int cycles, const char *text) {
        root.writeFile(messages, text);
        ecrtSimSetErrorFlag(3, 1);
        int inBurst = 0;
        for (int guard = 0; guard < 200 && inBurst < cycles; ++guard) {
            TaskCycle();
            if (AnySlaveError()) ++inBurst, ++faultCycles;
            if (faultCycles <= 50) { ASSERT_EQ(0, tmb.ProcessCmd_Enable) << "after " << faultCycles; }
            if (inBurst == 1) {
                jtmFaultLogCopyWait();
                root.writeFile(messages, "changed within the episode");
            }
        }
        ASSERT_EQ(cycles, inBurst);
        jtmFaultLogCopyWait();
        EXPECT_EQ(text, root.readFile(copy));
        EXPECT_TRUE(std::filesystem::exists(root.path("/usr/local/etc/controller/rblog/kernel_log.msg")));
    };
    auto recover = [&]() {
        ecrtSimSetErrorFlag(3, 0);
        for (int guard = 0; guard < 200 && AnySlaveError(); ++guard) TaskCycle();
        ASSERT_FALSE(AnySlaveError());
    };
    burst(20, "first episode");
    recover();
    burst(20, "second episode");
    recover();
    EXPECT_EQ(0, tmb.ProcessCmd_Enable);
    burst(11, "third episode");  // 51 counted
    EXPECT_EQ(1, tmb.ProcessCmd_Enable);
    EXPECT_EQ(1u, tmb.SlaveErrors);
    EXPECT_EQ(2, tmb.alarm_reboot_robot);
    uint8_t reboot = 0;
    jciGetRebootRobotAlarm(&reboot);
    EXPECT_EQ(2, reboot);
    enQueue_Command(&g_Qinstcmd, Command(103, "PAUSE"));
    InstCmdTaskPass();
    std::vector<Sent> got = Replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(31, got[0].state);
}

TEST_F(TaskCycleTest, EnablingSwitchDisablesAndEnablesInManualMode)
{
    EnableDrives();
    mcb.safetyPara.safetyStopEnable = 1;
    jmcSetRobotMode(1);
    ecrtSimSetInput(0, kSafetyWordIndex, 0, kSafetyInputsClosed | kEnablingSwitchPressed);
    TaskCycle(2);
    ASSERT_EQ(1, tmb.ThreePEState);
    ASSERT_EQ(1, mcb.enabled);

    ecrtSimSetInput(0, kSafetyWordIndex, 0, kSafetyInputsClosed);
    TaskCycle();
    EXPECT_EQ(0, mcb.enableReqBuff);  // requested in the cycle that saw the release
    EXPECT_EQ(1, tmb.is3PETeachPendant);
    TaskCycle();
    EXPECT_EQ(0, mcb.enabled);

    ecrtSimSetInput(0, kSafetyWordIndex, 0, kSafetyInputsClosed | kEnablingSwitchPressed);
    TaskCycle();
    EXPECT_EQ(1, mcb.enableReqBuff);
    for (int i = 0; i < 300 && mcb.enabled != 1; ++i) TaskCycle();
    EXPECT_EQ(1, mcb.enabled);
}

TEST_F(TaskCycleTest, InputPhaseKeepsTheJointInErrorAndTheAuxiliaryAlarm)
{
    TaskCycle(2);
    ASSERT_EQ(0, tmb.hal_rb_servoerror);
    ecrtSimInjectDriveFault(3, 0x0011);  // joint 3, a drive error (1 to 200)
    Millisecond(10);
    // The alarm bit of the first auxiliary channel, with all four channels read.
    ASSERT_EQ(4, kpa_no_of_aux_slave);
    for (int k = 0; k < 4; ++k) ecat_sysio_temp.statusword[k] = k == 0 ? 0x0004 : 0xFFFF;
    jtmProcessInputs();
    EXPECT_EQ(3, tmb.hal_rb_servoerror);  // the joint's number, not its code
    EXPECT_EQ(1, tmb.hal_aux_servoalarm);
    ecat_sysio_temp.statusword[0] = 0xFFFB;
    jtmProcessInputs();
    EXPECT_EQ(0, tmb.hal_aux_servoalarm);
}

TEST_F(TaskCycleTest, ControllerErrorRiseAbortsTheProgramAndRefusesMotionCommands)
{
    EnableDrives();
    TaskCycle(2);
    ASSERT_EQ(0, tmb.mcError);
    mcb.ioError = kxCtlIONOError;
    Millisecond(10);
    jtmProcessInputs();
    jtmCheckForFaults();
    EXPECT_EQ(1, tmb.mcError);
    EXPECT_EQ(1, GetLuaState());
    EXPECT_EQ(1, s_isStop);
    enQueue_Command(&g_Qseqcmd, Command(201, "MoveJ(0,0,0,0,0,0)"));
    CommandTaskPass();
    const auto refused = Replies();
    ASSERT_EQ(1u, refused.size());
    EXPECT_EQ(500, refused[0].type);
    EXPECT_EQ(14, refused[0].state);
    EXPECT_EQ(0, getNumQueue_Command(&g_Qseqcmd));
    jtmProcessTask();
    jtmProcessOutput();
    TaskCycle();  // the error stays, but only its rise aborts
    EXPECT_EQ(0, tmb.mcError);
}

// A reset clears the error after the fault phase marked it and is answered
// within the same cycle: the mark stands until the next fault phase, and a
// move sent on the reset's answer runs all the same.
TEST_F(TaskCycleTest, AMoveSentOnTheResetsAnswerRunsThoughTheFaultPhaseStillMarksTheError)
{
    EnableDrives();
    TaskCycle(2);
    mcb.ioError = kxCtlIONOError;
    Millisecond(10);
    jtmProcessInputs();
    jtmCheckForFaults();
    ASSERT_EQ(1, tmb.mcError);
    uint8_t errorWasPresent = 0;
    ASSERT_EQ(0, jmcResetAllError(&errorWasPresent));
    jtmProcessTask();
    jtmProcessOutput();
    SetLuaState(0);
    ASSERT_EQ(1, tmb.mcError);
    Replies();
    enQueue_Command(&g_Qseqcmd, Command(201, "x = 1"));
    CommandTaskPass();
    const auto got = Replies();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(201, got[0].type);
    EXPECT_EQ("1", got[0].text);
    TaskCycle();
    EXPECT_EQ(0, tmb.mcError);
}

TEST_F(TaskCycleTest, RequestsAreServedInTheNextCycleAndReset)
{
    TaskCycle();  // the first cycle takes the standing error state
    struct Case {
        const char *name;
        void (*raise)(void);
        bool stopFlag;        // s_isStop afterwards
        int luaState;         // block flag afterwards
        bool queuesCleared;
    } cases[] = {
        {"stop state", [] { jciSetStopState(1); }, true, 1, false},
        {"stop state and both interpreter stops", [] {
             jciSetStopState(1);
             jciSetLuaFileInterpreterCmd(1);
             jciSetLuaCmdInterpreterCmd(1);
         }, false, 0, false},
        {"stop command", [] { jciSetStopCmd(1); }, true, 1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        s_isStop = s_isExternalStop = 0;
        SetLuaState(1);
        mcb.stopReq = 0;
        enQueue_Command(&g_Qinstcmd, Command(103, "PAUSE"));
        c.raise();
        TaskCycle();
        uint8_t stopState = 9, fileCmd = 9, cmdCmd = 9, stopCmd = 9, stopFlag = 9;
        jciGetStopState(&stopState);
        jciGetLuaFileInterpreterCmd(&fileCmd);
        jciGetLuaCmdInterpreterCmd(&cmdCmd);
        jciGetStopCmd(&stopCmd);
        jciGetLuaStopFlag(&stopFlag);
        EXPECT_EQ(0, stopState);
        EXPECT_EQ(0, fileCmd);
        EXPECT_EQ(0, cmdCmd);
        EXPECT_EQ(0, stopCmd);
        EXPECT_EQ(c.stopFlag ? 1 : 0, s_isStop);
        EXPECT_EQ(c.stopFlag ? 1 : 0, stopFlag);  // published in the same cycle
        EXPECT_EQ(c.luaState, GetLuaState());
        EXPECT_EQ(c.queuesCleared ? 0 : 1, getNumQueue_Command(&g_Qinstcmd));
        if (c.queuesCleared) { EXPECT_EQ(1, mcb.stopReq); }
        clearQueue_Command(&g_Qinstcmd);
        TaskCycle();  // served once: nothing more happens
        jciGetStopState(&stopState);
        EXPECT_EQ(0, stopState);
    }
}

// While a stop holds the lock of its three requests (raising or
// withdrawing them), the cycle serves none of them: what it would serve is
// whole only once the lock is free, and a withdrawal under the lock leaves
// nothing for it to carry out.
TEST_F(TaskCycleTest, StopRequestsWaitForTheCycleAfterTheirLockIsFree)
{
    // The stop state and the program and command-line requests, as digits.
    auto requests = [] {
        uint8_t stop = 9, file = 9, line = 9;
        jciGetStopState(&stop);
        jciGetLuaFileInterpreterCmd(&file);
        jciGetLuaCmdInterpreterCmd(&line);
        return std::to_string(stop) + std::to_string(file) + std::to_string(line);
    };
    TaskCycle();
    s_isStop = s_isExternalStop = 0;
    SetLuaState(1);
    jciStopRequestsLock();
    jciSetStopState(1);
    jciSetLuaFileInterpreterCmd(1);
    jciSetLuaCmdInterpreterCmd(1);
    TaskCycle();
    EXPECT_EQ("111", requests());
    EXPECT_EQ(0, s_isStop);
    EXPECT_EQ(1, GetLuaState());
    jciStopRequestsUnlock();
    TaskCycle();
    EXPECT_EQ("000", requests());
    EXPECT_EQ(0, GetLuaState());  // nothing ran: the block is lifted
}

// A peer that repeats its stop (a double click on StopMotion) writes the
// second request after the cycle cleared the first and before it reads the
// word again: that request, and every later one, is served as well.
TEST_F(TaskCycleTest, AStopRequestRightAfterAServedOneIsServedToo)
{
    TaskCycle();
    for (int request = 1; request <= 3; ++request) {
        SCOPED_TRACE(request);
        s_isStop = s_isExternalStop = 0;
        jciSetStopState(1);
        TaskCycle();
        uint8_t stopState = 9;
        jciGetStopState(&stopState);
        EXPECT_EQ(0, stopState);
        EXPECT_EQ(1, s_isStop);
        EXPECT_EQ(1, s_isExternalStop);
    }
}

// A request asked for while the task cycle starts (the XML-RPC server is up
// before the first cycle) is served by the first cycle, and the next one too:
// each of the four words the cycle serves.
TEST_F(TaskCycleTest, RequestsWrittenBeforeTheFirstCycleAreServedByIt)
{
    constexpr int kAuxDI = 21;  // sign [1][5]
    struct Case {
        const char *name;
        void (*raise)(void);
        uint8_t (*word)(void);  // the request word as the cycle left it
    } cases[] = {
        {"stop state", [] { jciSetStopState(1); },
         [] {
             uint8_t v = 9;
             jciGetStopState(&v);
             return v;
         }},
        {"program interpreter stop", [] { jciSetLuaFileInterpreterCmd(1); },
         [] {
             uint8_t v = 9;
             jciGetLuaFileInterpreterCmd(&v);
             return v;
         }},
        {"command interpreter stop", [] { jciSetLuaCmdInterpreterCmd(1); },
         [] {
             uint8_t v = 9;
             jciGetLuaCmdInterpreterCmd(&v);
             return v;
         }},
        {"aux-DI change-sign reset", [] {
             tmb.auxdi_changesign[1][5] = 1;
             jciSetAuxDIChangeSignReset(kAuxDI, 1);
         },
         [] {
             uint8_t id = 0, v = 9;
             jciGetAuxDIChangeSignReset(&id, &v);
             return v;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TaskCycleStateReset();
        for (int request = 1; request <= 2; ++request) {
            SCOPED_TRACE(request);
            c.raise();
            TaskCycle();
            EXPECT_EQ(0, c.word());
        }
    }
    EXPECT_EQ(0, tmb.auxdi_changesign[1][5]);
    jciSetAuxDIChangeSignReset(0, 0);
}

TEST_F(TaskCycleTest, LogCopySkipsALinkPlantedAtMessages)
{
    std::filesystem::create_directories(root.path("/tmp"));
    root.writeFile("/secret", "not for clients");
    std::filesystem::create_symlink(root.path("/secret"), root.path("/tmp/messages"));
    jtmFaultLogCopyRequest();
    jtmFaultLogCopyWait();
    EXPECT_FALSE(std::filesystem::exists(root.path("/usr/local/etc/controller/rblog/messages")));
    EXPECT_TRUE(std::filesystem::exists(root.path("/usr/local/etc/controller/rblog/kernel_log.msg")));
}

}  // namespace

namespace {

// Joint 3's drive leaves the bus with the drives on, again and again in one
// process: each absence latches 11/3, which stays named and keeps moves
// refused once the drive is back, whatever begins or ends before the reset
// (a command line, a reset refused while the drive is away); the reset then
// clears it.
TEST_F(TaskCycleTest, EachAbsenceOfADriveLatchesItsErrorUntilAResetClearsIt)
{
    constexpr int kJoint3Drive = 3;
    auto code = []() {
        int mainCode = 0, subCode = 0;
        jmcGetMCErrorCode(&mainCode, &subCode);
        return std::make_pair(mainCode, subCode);
    };
    auto reset = [this]() {
        Replies();
        enQueue_Command(&g_Qinstcmd, Command(107, "ResetAllError()"));
        InstCmdTaskPass();
        const std::vector<Sent> got = Replies();
        return got.size() == 1 ? got[0].text : std::string("no single answer");
    };
    const struct {
        const char *name;
        bool resetWhileAway, lineOnceBack;
    } rows[] = {
        {"nothing before the reset", false, false},
        {"a command line once the drive is back", false, true},
        {"a reset refused while the drive is away", true, false},
        {"nothing before the reset, once more", false, false},
    };
    EnableDrives();
    TaskCycle(5);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ecrtSimSetOnline(kJoint3Drive, 0);
        for (int k = 0; k < 100 && code() != std::make_pair(11, 3); ++k) TaskCycle();
        ASSERT_EQ(std::make_pair(11, 3), code()) << "with the drive away";
        if (row.resetWhileAway) {
            EXPECT_EQ("0", reset());
        }
        ecrtSimSetOnline(kJoint3Drive, 1);
        for (int k = 0; k < 300 && (tmb.numbSlaves != 8 || jmcGetAllError() != 0); ++k) TaskCycle();
        ASSERT_EQ(0, jmcGetAllError()) << "the drive back, its fault gone";
        TaskCycle(5);
        if (row.lineOnceBack) {
            Replies();
            enQueue_Command(&g_Qseqcmd, Command(201, "x = 1"));
            CommandTaskPass();
            const std::vector<Sent> got = Replies();
            ASSERT_EQ(1u, got.size());
            EXPECT_EQ("1", got[0].text);
        }
        EXPECT_EQ(std::make_pair(11, 3), code()) << "the drive back, before the reset";
        EXPECT_NE(0, GetLuaState()) << "moves are refused until the reset";
        EXPECT_EQ("1", reset());
        TaskCycle(2);
        EXPECT_EQ(std::make_pair(0, 0), code()) << "after the reset";
        EXPECT_EQ(0, GetLuaState()) << "moves are taken after the reset";
        EnableDrives();
        TaskCycle(5);
    }
}

}  // namespace
