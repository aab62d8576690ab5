#include "motionctl/iofault/jmcrobotmode.h"

#include <math.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "iofault_fixture.h"
#include "basetools/sharedword.h"
#include "basetools/tests/test_paths.h"
#include "platform/ecrt/ecrtsim.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcaxleled.h"
#include "motionctl/iofault/jmcmotionstate.h"

namespace {

using RobotModeTest = IoFaultTest;

TEST_F(RobotModeTest, OverrideIsClampedSavedAndRecordsTheLine)
{
    mcb.mode = 0;
    EXPECT_EQ(jmcSetOvl(150, 12), 0);
    EXPECT_FLOAT_EQ(mcb.speedScaleAuto, 1.0f);
    EXPECT_EQ(savedValue("SPEEDSCALE_AUTO"), "1.000000");
    EXPECT_EQ(mpb.currentLine, 12);
    EXPECT_EQ(jmcSetOvl(0, 13), 0);
    EXPECT_FLOAT_EQ(mcb.speedScaleAuto, 0.0f);
    EXPECT_FLOAT_EQ(mcb.speedScaleAutoLast, 1.0f);

    mcb.mode = 1;
    EXPECT_EQ(jmcSetOvl(30, 14), 0);
    EXPECT_FLOAT_EQ(mcb.speedScaleManual, 0.3f);
    EXPECT_EQ(savedValue("SPEEDSCALE_MANUAL"), "0.300000");
    EXPECT_FLOAT_EQ(mcb.speedScaleAuto, 0.0f);

    // Drag mode has no override of its own; only the line is recorded.
    mcb.mode = 2;
    EXPECT_EQ(jmcSetOvl(80, 15), 0);
    EXPECT_FLOAT_EQ(mcb.speedScaleManual, 0.3f);
    EXPECT_EQ(mpb.currentLine, 15);
}

TEST_F(RobotModeTest, OverrideIsRefusedWhileAReducedModeHoldsIt)
{
    for (uint8_t *flag : {&mcb.reduceMode1Flag, &mcb.reduceMode2Flag}) {
        SetUp();
        mcb.mode = 1;
        mcb.speedScaleManual = 0.5f;
        mpb.currentLine = 3;
        *flag = 1;
        EXPECT_EQ(jmcSetOvl(20, 12), -1);
        EXPECT_FLOAT_EQ(mcb.speedScaleManual, 0.5f);
        EXPECT_EQ(mpb.currentLine, 3);
    }
}

// A change asked while the last is still being applied replaces its target
// and keeps the override the move was planned with.
TEST_F(RobotModeTest, OverrideAskedWhileAChangeIsAppliedReplacesItsTarget)
{
    mcb.mode = 1;
    mpb.state = TGEN_SERVICE;
    mpb.interMode = JOINT;
    mcb.speedScaleManual = 0.5f;
    mcb.speedScaleManualLast = 0.05f;
    mcb.speedManualChangeFlag = 1;
    EXPECT_EQ(jmcSetOvl(100, 12), 0);
    EXPECT_FLOAT_EQ(mcb.speedScaleManual, 1.0f);
    EXPECT_FLOAT_EQ(mcb.speedScaleManualLast, 0.05f);
    EXPECT_EQ(mcb.speedManualChangeFlag, 1);
    EXPECT_EQ(mpb.currentLine, 12);
    mpb.interMode = 0;
}

// A motion that cannot follow a new speed has the change refused, nothing
// stored; the kinds the re-timing serves take it.
TEST_F(RobotModeTest, OverrideIsRefusedWhileAMotionThatCannotFollowItRuns)
{
    struct Row {
        int mpbType;
        int interMode;
        bool takes;
    };
    for (const Row r : {Row{MotionCmd, SERVOJOINT, false}, Row{MotionCmd, SERVOJTORQUE, false},
                        Row{MotionCmd, CARTESIANCIRCLE, true}, Row{MotionCmd, CARTESIANSPIRAL, true},
                        Row{SplineCmd, SPTP, true}, Row{SplineCmd, SLIN, true}, Row{SplineCmd, SARC, true}, Row{SplineCmd, NEWSPLINE, true},
                        Row{MotionCmd, JSPLINEPOINT, false}, Row{MotionCmd, CARTTRAJECTORY, false},
                        Row{TPDCmd, JOINT, true}, Row{TPDCmd, CARTESIANLIN, true}, Row{MotionCmd, JOINT, true}, Row{MotionCmd, CARTESIANLIN, true},
                        Row{MotionCmd, CARTESIANARC, true}}) {
        SetUp();
        SCOPED_TRACE(std::to_string(r.mpbType) + "/" + std::to_string(r.interMode));
        mcb.mode = 0;
        mpb.state = TGEN_SERVICE;
        mpb.mpbType = r.mpbType;
        mpb.interMode = r.interMode;
        mcb.speedScaleAuto = mcb.speedScaleAutoLast = 0.5f;
        mcb.speedAutoChangeFlag = 0;
        EXPECT_EQ(r.takes ? 0 : -1, jmcSetOvl(20, 12));
        EXPECT_FLOAT_EQ(r.takes ? 0.2f : 0.5f, mcb.speedScaleAuto);
        EXPECT_EQ(r.takes ? 1 : 0, mcb.speedAutoChangeFlag);
        // With nothing running the override is stored for the next motion.
        mpb.state = 0;
        mcb.speedAutoChangeFlag = 0;
        EXPECT_EQ(0, jmcSetOvl(30, 12));
        EXPECT_FLOAT_EQ(0.3f, mcb.speedScaleAuto);
    }
    mpb.mpbType = 0;
    mpb.interMode = 0;
}

// The override of the present mode as the motion code reads it: a mode with
// none leaves the caller's value (and the global scale of a new move) as it
// was; a change still being taken counts only for the settled reading, and
// only in its own mode; a new move's global scale is full speed outside
// (0, 1].
TEST_F(RobotModeTest, TheOverrideOfThePresentModeReadsAcrossModesPendingChangesAndRanges)
{
    constexpr float kUntouched = -7.0f;
    struct Row {
        int mode;
        float autoScale, manualScale;
        uint8_t autoFlag, manualFlag;
        float any;      // kUntouched: none in this mode
        float settled;  // kUntouched: none, or a change still being taken
        float global;   // speedScaleCalculate's global scale
    };
    const Row rows[] = {
        {0, 0.4f, 0.7f, 0, 0, 0.4f, 0.4f, 0.4f},
        {0, 0.4f, 0.7f, 1, 0, 0.4f, kUntouched, 0.4f},
        {0, 0.4f, 0.7f, 0, 1, 0.4f, 0.4f, 0.4f},
        {1, 0.4f, 0.7f, 0, 0, 0.7f, 0.7f, 0.7f},
        {1, 0.4f, 0.7f, 0, 1, 0.7f, kUntouched, 0.7f},
        {1, 0.4f, 0.7f, 1, 0, 0.7f, 0.7f, 0.7f},
        {2, 0.4f, 0.7f, 0, 0, kUntouched, kUntouched, kUntouched},
        {2, 0.4f, 0.7f, 1, 1, kUntouched, kUntouched, kUntouched},
        {3, 0.4f, 0.7f, 0, 0, kUntouched, kUntouched, kUntouched},
        {0, 1.5f, 0.7f, 0, 0, 1.5f, 1.5f, 1.0f},
        {0, 0.0f, 0.7f, 0, 0, 0.0f, 0.0f, 1.0f},
        {0, 1e-7f, 0.7f, 0, 0, 1e-7f, 1e-7f, 1.0f},
        {1, 0.4f, -0.2f, 0, 0, -0.2f, -0.2f, 1.0f},
        {1, 0.4f, 1.0f, 0, 0, 1.0f, 1.0f, 1.0f},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + " auto " + std::to_string(r.autoScale) + " manual " +
                     std::to_string(r.manualScale) + " flags " + std::to_string(r.autoFlag) +
                     std::to_string(r.manualFlag));
        mcb.mode = r.mode;
        mcb.speedScaleAuto = r.autoScale;
        mcb.speedScaleManual = r.manualScale;
        mcb.speedAutoChangeFlag = r.autoFlag;
        mcb.speedManualChangeFlag = r.manualFlag;
        float any = kUntouched, settled = kUntouched, global = kUntouched, local = 0;
        EXPECT_EQ(r.any != kUntouched, jmcModeOverride(&any, false));
        EXPECT_EQ(r.settled != kUntouched, jmcModeOverride(&settled, true));
        speedScaleCalculate(&global, &local, 100);
        EXPECT_FLOAT_EQ(r.any, any);
        EXPECT_FLOAT_EQ(r.settled, settled);
        EXPECT_FLOAT_EQ(r.global, global);
    }
}

TEST_F(RobotModeTest, OverrideChangeDuringMotionIsAppliedOnLine)
{
    mcb.mode = 0;
    mcb.speedScaleAuto = 0.5f;
    mpb.state = TGEN_SERVICE;
    mpb.interMode = CARTESIANLIN;
    mcb.speedChangeStatus = 4;
    EXPECT_EQ(jmcSetOvl(70, 1), 0);
    EXPECT_EQ(mcb.speedAutoChangeFlag, 1);
    EXPECT_EQ(mcb.speedChangeStatus, 0);
    // The same value again: nothing to change (the running change is done).
    mcb.speedAutoChangeFlag = 0;
    EXPECT_EQ(jmcSetOvl(70, 1), 0);
    EXPECT_EQ(mcb.speedAutoChangeFlag, 0);
    mpb.interMode = 0;
}

// An automatic-mode line runs at 0.4 while a client asks the given number
// of override changes, each once the last was taken, from one override to
// the other (0.4 and 0.7).
std::thread alternatingOverrideClient(int changes, const std::atomic<bool> &stop)
{
    mcb.mode = 0;
    mcb.speedScaleAuto = mcb.speedScaleAutoLast = 0.4f;
    mpb.state = TGEN_SERVICE;
    mpb.interMode = CARTESIANLIN;
    return std::thread([changes, &stop] {
        for (int n = 0; n < changes && !stop.load(); ++n) {
            while (SharedLoad(mcb.speedAutoChangeFlag) == 1 && !stop.load()) std::this_thread::yield();
            jmcSetOvl(SharedLoad(mcb.speedScaleAuto) > 0.5f ? 40 : 70, 1);
        }
    });
}

// A client changes the override while the motion thread reads it: every
// change the motion side sees raised comes with its own pair, from the
// override it last saw settled to the new one. The client here asks each
// change once the last was taken, from one override to the other.
TEST_F(RobotModeTest, TheMotionSideReadsEachOverrideChangeWhole)
{
    constexpr int kChanges = 2000;
    // Only a guard against a hang: each change saves the override, which on a
    // loaded machine can take milliseconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::atomic<bool> stop{false};
    std::thread client = alternatingOverrideClient(kChanges, stop);
    float settled = 0.4f;
    int taken = 0, torn = 0;
    MODE_OVERRIDE_CHANGE first = {};
    while (taken < kChanges && std::chrono::steady_clock::now() < deadline) {
        MODE_OVERRIDE_CHANGE c;
        ASSERT_TRUE(jmcModeOverrideChange(&c));
        if (c.raised != 1) continue;
        if (c.last != settled || c.scale == settled) {
            if (torn++ == 0) first = c;
        }
        settled = c.scale;
        SharedStore(*c.flag, (uint8_t)0);
        ++taken;
    }
    stop.store(true);
    client.join();
    EXPECT_EQ(kChanges, taken);
    EXPECT_EQ(0, torn) << "changes read torn; the first: " << first.last << " -> " << first.scale;
    mpb.interMode = 0;
}

// A client changes the override while the motion thread asks for the
// settled one (a resume rescales the queue by it): the flag and the override
// are read as one, so a change still under way is never taken as settled.
// The n-th change taken leaves 0.7 where n is odd, else 0.4.
TEST_F(RobotModeTest, ASettledOverrideIsNeverAChangeStillUnderWay)
{
    constexpr int kChanges = 4000;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(300);
    std::atomic<bool> stop{false};
    std::atomic<int> taken{0};
    std::thread client = alternatingOverrideClient(kChanges, stop);
    // The engine takes a change a little after it was asked, as a motion
    // cycle does, and counts it before it lowers the flag.
    std::thread engine([&] {
        while (taken.load() < kChanges && !stop.load()) {
            MODE_OVERRIDE_CHANGE c;
            if (!jmcModeOverrideChange(&c) || c.raised != 1) continue;
            const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(20);
            while (std::chrono::steady_clock::now() < until) std::this_thread::yield();
            taken.store(taken.load() + 1);
            jmcModeOverrideChangeTaken(c.flag, c.scale);
        }
    });
    int judged = 0, underWay = 0;
    float firstSeen = 0;
    while (taken.load() < kChanges && std::chrono::steady_clock::now() < deadline) {
        const int before = taken.load();
        float settled = -1;
        const bool read = jmcModeOverride(&settled, true);
        // A change taken meanwhile leaves either override settled.
        if (!read || taken.load() != before) continue;
        ++judged;
        if (settled != (before % 2 == 1 ? 0.7f : 0.4f) && underWay++ == 0) firstSeen = settled;
    }
    stop.store(true);
    client.join();
    engine.join();
    EXPECT_EQ(kChanges, taken.load());
    EXPECT_GT(judged, 0);
    EXPECT_EQ(0, underWay) << "a change under way read as settled; the first: " << firstSeen;
    mpb.interMode = 0;
}

TEST_F(RobotModeTest, SettersRefuseOutOfRangeValuesWithoutChanges)
{
    mpb.posCmdDoneRange = 0.2;
    mpb.posCmdDoneTime = 2000;
    EXPECT_EQ(jmcSetPosCmdDoneRange(0.6), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlPosCmdDoneRangeError);
    EXPECT_DOUBLE_EQ(mpb.posCmdDoneRange, 0.2);
    mcb.paraError = kxCtlParaOK;
    EXPECT_EQ(jmcSetPosCmdDoneTime(6000), -1);
    EXPECT_EQ(mcb.paraError, (uint32_t)kxCtlParaOK);
    EXPECT_DOUBLE_EQ(mpb.posCmdDoneTime, 2000);
    EXPECT_EQ(jmcSetPosCmdDoneRange(0.5), 0);
    EXPECT_EQ(savedValue("POSCMD_DONERANGE"), "0.500000");

    EXPECT_EQ(jmcSetEmergencyStopPara(1, 0, 20), -1);
    EXPECT_EQ(jmcSetEmergencyStopPara(4, 0.5, 20), -1);
    EXPECT_EQ(jmcSetEmergencyStopPara(1, 0.5, 100.5), -1);
    EXPECT_EQ(mcb.safetyPara.eStopMode, 0);
    EXPECT_EQ(jmcSetEmergencyStopPara(1, 0.5, 20), 0);
    EXPECT_EQ(mcb.safetyPara.eStopMode, 1);
    EXPECT_DOUBLE_EQ(mcb.safetyPara.eStopTimeLimit, 0.5);
    EXPECT_EQ(savedValue("SAFETY_ESTOP_DISLIMIT"), "20.000000");

    mpb.defaultTransVel = 1000;
    EXPECT_EQ(jmcSetVelReducePara(1, 1000.01f, 0), -1);
    EXPECT_EQ(jmcSetVelReducePara(2, 100, 0), -1);
    EXPECT_EQ(jmcSetVelReducePara(1, 100, 2), -1);
    EXPECT_EQ(mcb.safetyPara.velReduceEnable, 0);
    EXPECT_EQ(jmcSetVelReducePara(1, 1000, 1), 0);
    EXPECT_FLOAT_EQ(mcb.safetyPara.velReduceValue, 1000);
    EXPECT_EQ(savedValue("VELREDUCE_STRATEGY"), "1.000000");

    EXPECT_EQ(jmcSetSafetyStopPara(3), -1);
    EXPECT_EQ(jmcSetSafetyStopPara(2), 0);
    EXPECT_EQ(savedValue("SAFETYSTOP_ENABLE"), "2.000000");
    EXPECT_EQ(jmcSetProtectiveStopPara(3), -1);
    EXPECT_EQ(jmcSetRemoteMode(2), -1);
}

TEST_F(RobotModeTest, ProgramWaitEndsAfterItsCyclesOrAtAStop)
{
    uint8_t waitDone = 9;
    jmcWaitTime(500, 7);
    EXPECT_EQ(mpb.currentLine, 7);
    for (int cycle = 0; cycle < 499; cycle++) waitIOCount();
    jmcWaitTimeDone(&waitDone);
    EXPECT_EQ(waitDone, 0);
    waitIOCount();
    jmcWaitTimeDone(&waitDone);
    EXPECT_EQ(waitDone, 1);
    EXPECT_EQ(mcb.waitIOCounter.waitTimeFlag, 0);
    EXPECT_EQ(mcb.waitTime, 0);

    jmcWaitTime(500, 8);
    jmcStop();
    jmcWaitTimeDone(&waitDone);
    EXPECT_EQ(waitDone, 1);

    // A wait begun after that stop, its request still set, runs its time.
    jmcWaitTime(500, 9);
    jmcWaitTimeDone(&waitDone);
    EXPECT_EQ(waitDone, 0);
    for (int cycle = 0; cycle < 500; cycle++) waitIOCount();
    jmcWaitTimeDone(&waitDone);
    EXPECT_EQ(waitDone, 1);
    mcb.stopReq = 0;
}

TEST_F(RobotModeTest, DragSwitchIsRefusedInAutoAndOnBusFaults)
{
    mcb.mode = 0;
    EXPECT_EQ(jmcDragSwitch(1), -1);
    // After a collision under strategies 3 and 4 the arm may be dragged free.
    mcb.collisionPauseFlag = 3;
    mcb.collisionError = kxCtlJ1CollisionError;
    EXPECT_EQ(jmcDragSwitch(1), 0);
    EXPECT_EQ(mcb.dragControl, 1);

    mcb.mode = 1;
    mcb.slaveError[7] = kxCtlOffLine;
    EXPECT_EQ(jmcDragSwitch(0), -2);
    EXPECT_EQ(mcb.dragControl, 1);
    mcb.slaveError[7] = kxCtlSlaveOK;
    mcb.cmdPointError = kxCtlJointBackSpeedOver;
    EXPECT_EQ(jmcDragSwitch(0), -2);
    mcb.cmdPointError = kxCtlCmdPointOK;
    EXPECT_EQ(jmcDragSwitch(0), 0);
    EXPECT_EQ(mcb.dragControl, 0);
}

TEST_F(RobotModeTest, PositionDoneTimesOutWithTheFirstJointOff)
{
    mpb.posCmdDoneRange = 0.2;
    mpb.posCmdDoneTime = 2000;
    mpb.jC.v[1] = 1.0;
    mpb.jC.v[4] = 1.0;
    jmcPublishCycleState();
    uint8_t cmdDone = 9;
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 0);
    for (int cycle = 0; cycle < 2000; cycle++) waitIOCount();
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 0);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm);
    waitIOCount();
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 1);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlJ2CmdDoneOverTime);
    EXPECT_EQ(mcb.waitIOCounter.posCmdDoneFlag, 0);
    EXPECT_EQ(mcb.waitIOCounter.posCmdDoneCount, 0);
}

// The default configuration's position-reached time-out against drives that
// lag their command: a first-order lag of the simulated drives' five cycles,
// the bus thread two cycles late (the measured joint still where it was), from
// the 0.024 degrees a loaded machine once left at the end of a move.
TEST_F(RobotModeTest, PositionDoneWithTheDefaultTimeOutWaitsForDrivesThatLagTheCommand)
{
    std::ifstream in(SourcePath("/config/root/usr/local/etc/controller/user.config"));
    std::string line;
    double doneTime = -1;
    while (std::getline(in, line))
        if (line.rfind("POSCMD_DONETIME", 0) == 0) doneTime = atof(line.substr(line.find('=') + 1).c_str());
    ASSERT_GT(doneTime, 0) << "POSCMD_DONETIME in the default user.config";
    mpb.posCmdDoneRange = 0.01;
    mpb.posCmdDoneTime = doneTime;
    mpb.jC.v[0] = 14.2574;
    mpb.j6.v[0] = 14.2817;
    jmcPublishCycleState();
    uint8_t cmdDone = 0;
    int cycles = 0;
    for (; cycles < 50; ++cycles) {
        jmcPosCmdDone(&cmdDone);
        if (cmdDone == 1) break;
        waitIOCount();
        if (cycles >= 2) mpb.j6.v[0] += (mpb.jC.v[0] - mpb.j6.v[0]) / ECRTSIM_POSITION_LAG_CYCLES;
        jmcPublishCycleState();
    }
    EXPECT_EQ(cmdDone, 1);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlMotionNoAlarm) << "after " << cycles << " cycles";
    EXPECT_LT(fabs(mpb.j6.v[0] - mpb.jC.v[0]), 0.01);
}

// The running cycle has read the drives into the arrival but not yet
// published its joints (a loaded machine holds it there for milliseconds):
// the position is not done until the getters show the arm within the range,
// or a client told of the arrival reads the arm short of its target.
TEST_F(RobotModeTest, PositionDoneWaitsForTheCycleToPublishTheArrival)
{
    mpb.posCmdDoneRange = 0.01;
    mpb.posCmdDoneTime = 2000;
    mpb.jC.v[0] = 14.2574;
    mpb.j6.v[0] = 14.2681;  // 0.0107 degrees short, as published
    jmcPublishCycleState();
    mpb.j6.v[0] = 14.2660;  // within the range in the cycle's own words
    uint8_t cmdDone = 9;
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 0);
    jmcPublishCycleState();
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 1);
    double joints[6];
    jmcGetActualJointPos_degree(joints, 0);
    EXPECT_LT(fabs(joints[0] - mpb.jC.v[0]), 0.01);
}

TEST_F(RobotModeTest, PositionDoneWhileBusyReportsOnlyFaults)
{
    uint8_t cmdDone = 9;
    mpb.state = TGEN_SERVICE;
    mcb.waitIOCounter.posCmdDoneFlag = 1;
    mcb.waitIOCounter.posCmdDoneCount = 50;
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 0);
    EXPECT_EQ(mcb.waitIOCounter.posCmdDoneCount, 0);
    mcb.ioError = kxCtlIONOError;
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 1);
    mpb.state = TGEN_DRAG;
    mcb.ioError = kxCtlIOOK;
    jmcPosCmdDone(&cmdDone);
    EXPECT_EQ(cmdDone, 1);
}

TEST_F(RobotModeTest, TcpSpeedLimitStopsTheArmInManualMode)
{
    mcb.safetyPara.velReduceEnable = 1;
    mcb.safetyPara.velReduceValue = 250;
    mpb.tcpvel = 260;
    mcb.mode = 0;
    velReduceControl();
    EXPECT_EQ(mcb.stopReq, 0);
    mcb.mode = 1;
    velReduceControl();
    EXPECT_EQ(mcb.stopReq, 1);
    EXPECT_EQ(mcb.motionAlarm, (uint32_t)kxCtlTCPSpeedOver);

    // The safety board's report stops the arm whatever the strategy.
    SetUp();
    mcb.safetyPara.velReduceStrategy = 1;
    mcb.safetyPara.safetyStopEnable = 2;
    mcb.safetyPara.safetyIslandErrorCode = 14;
    velReduceControl();
    EXPECT_EQ(mcb.stopReq, 1);
}

TEST_F(RobotModeTest, ModeSwitchShowsTheModeColourAndLeavingManualResetsTheLine)
{
    mcb.modeLEDColour[0] = 2;
    mpb.currentLine = 40;
    mcb.mode = 1;
    jmcSetRobotMode(0);
    EXPECT_EQ(mpb.currentLine, 0);
    uint8_t b, g, r;
    getAxleLEDColour(&b, &g, &r);
    EXPECT_EQ(b * 4 + g * 2 + r, 2);  // green

    mcb.remoteMode = 1;
    mpb.currentLine = 5;
    jmcSetRobotMode(2);
    EXPECT_EQ(mpb.currentLine, 5);
    getAxleLEDColour(&b, &g, &r);
    EXPECT_EQ(b * 4 + g * 2 + r, 3);  // remote: green and red
}

}  // namespace
