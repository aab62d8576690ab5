// The fault-check phase against the simulated arm: the bus is stepped in
// lock-step with the checks, in the order the motion cycle calls them, and
// faults are injected on the simulated slaves.

#include "ecathal/tests/bus_fixture.h"
#include "motionctl/iofault/jmcdrivebuscheck_testhooks.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyio_testhooks.h"
#include "motionctl/iofault/jmcsupervision.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

class SupervisedBusTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        emergencyStopStateReset();
        driveBusCheckStateReset();
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        // No stop-button bit left in the input buffer: the stop must be an edge.
        memset(&howInputBuf, 0, sizeof howInputBuf);
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        jmcmcbinit(&mcb);
        mpb.sysJntsNo = 6;
        mpb.slaveNum = 8;
        for (int i = 0; i < 6; i++) {
            mpb.defaultJointVel.v[i] = 180;
            jlc.jmin[i] = -170;
            jlc.jmax[i] = 170;
        }
        BringUpOperational();
    }

    // One motion cycle of the fault-check phase after one bus cycle, or with
    // no bus cycle before it (a bus thread held up while the motion cycle
    // makes up its missed cycles back to back).
    void cycle(int n = 1, bool busRuns = true)
    {
        for (int i = 0; i < n; i++) {
            if (busRuns) Step();
            // The cabinet board's safety word carries the emergency-stop bit.
            uint16_t safety = 0;
            kxHalGetSysSafein(&safety);
            how.toolBoxInput = safety;
            GRIPPER_STATUS grippers = {};
            inputBufferProcess(&grippers);
            mcb.serError = kxHalGetSysServoErrorCode(how.errorCode);
            if (mcb.enabled == 1) {
                uint16_t faultWords[6];
                kxHalGetServoFaultTolerant(faultWords, mcb.servoComError);
            }
            emergencyStopProcess();
            if (mcb.emergencyStopFlag == 0) checkForPosBackSpeedOverError();
            checkForRobotTypeError();
            checkForSoftLimitError();
            checkForExAxisSoftLimitError();
            checkForServoError();
            checkForServoComError();
            checkForServoCollisionAlarm();
            checkForSlaveComFaults();
            checkForExAxisError();
        }
    }

    // Cycles until a stop is requested, at most limit; the cycles run.
    int cyclesUntilStop(int limit)
    {
        for (int n = 1; n <= limit; n++) {
            cycle();
            if (mcb.stopReq == 1) return n;
        }
        return -1;
    }
};

TEST_F(SupervisedBusTest, HealthyArmRaisesNoFault)
{
    cycle(1500);
    EXPECT_EQ(0, mcb.stopReq);
    EXPECT_EQ(0, mcb.pauseReq);
    EXPECT_EQ(8, mpb.aliveSlaveNum);
    EXPECT_EQ(0, mpb.slaveNumAbnormal);
    EXPECT_EQ(0, mpb.slaveStateAbnormal);
    EXPECT_EQ((uint32_t)kxCtlSlaveNumOK, mcb.slaveNumError);
    for (uint32_t word : mcb.slaveError) EXPECT_EQ((uint32_t)kxCtlSlaveOK, word);
    EXPECT_EQ((uint32_t)kxCtlServoOK, mcb.servoError);
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
}

TEST_F(SupervisedBusTest, SlaveOffLineStopsTheArmWithTheSlaveAndCountErrors)
{
    cycle(10);
    ecrtSimSetOnline(3, 0);
    ASSERT_GT(cyclesUntilStop(2000), 0);
    cycle(1200);
    EXPECT_EQ((uint32_t)kxCtlAliveSlaveNumError, mcb.slaveNumError);
    EXPECT_EQ((uint32_t)kxCtlOffLine, mcb.slaveError[3]);
    EXPECT_EQ(1, mpb.slaveStateAbnormal);

    ecrtSimSetOnline(3, 1);
    cycle(20);
    EXPECT_EQ((uint32_t)kxCtlSlaveNumOK, mcb.slaveNumError);
    EXPECT_EQ((uint32_t)kxCtlSlaveOK, mcb.slaveError[3]);
}

// A drive that leaves the bus stalls its fault-tolerance word (watched while
// the arm is enabled) and drops the count of live slaves, and after a second
// its slave reads offline: from the first code on, every cycle reports the
// drive's own error, which a reader in another thread may sample at any time.
TEST_F(SupervisedBusTest, LostDriveReportsOneErrorFromItsFirstCycleOn)
{
    const struct {
        int enabled, mainCode, subCode;
    } cases[] = {{1, 11, 1}, {0, 5, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.enabled);
        if (&c != cases) {
            TearDown();
            SetUp();
        }
        mcb.enabled = c.enabled;
        cycle(10);
        ecrtSimSetOnline(1, 0);
        int first = 0, mismatches = 0;
        for (int n = 1; n <= 1200; n++) {
            cycle();
            int mainCode = 0, subCode = 0;
            jmcGetMCErrorCode(&mainCode, &subCode);
            if (mainCode == 0) continue;
            if (first == 0) first = n;
            if (mainCode != c.mainCode || subCode != c.subCode) {
                if (mismatches++ == 0) ADD_FAILURE() << "cycle " << n << ": error " << mainCode << "," << subCode;
            }
        }
        EXPECT_GT(first, 0);
        EXPECT_EQ(0, mismatches);
    }
}

// The drive of joint 3 leaves the bus and comes back with the arm enabled:
// while it is away the reset is refused; once its word counts again error
// 11 goes, the reset is taken and nothing blocks a move.
TEST_F(SupervisedBusTest, DriveThatComesBackLetsTheResetClearItsError)
{
    mcb.enabled = 1;
    cycle(10);
    ecrtSimSetOnline(3, 0);
    cycle(1200);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(11, mainCode);
    EXPECT_EQ(3, subCode);
    uint8_t errorFlag = 0;
    EXPECT_EQ(-1, jmcResetAllError(&errorFlag));
    EXPECT_EQ(1, jmcGetAllError());

    ecrtSimSetOnline(3, 1);
    cycle(20);
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(0, mainCode);
    EXPECT_EQ(0, jmcResetAllError(&errorFlag));
    EXPECT_EQ(0, jmcGetAllError());
    // A drive that stalls again is caught again.
    ecrtSimSetOnline(3, 0);
    cycle(200);
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(11, mainCode);
    EXPECT_EQ(3, subCode);
}

// The bus thread runs no cycle for 150 motion cycles: the drives were sent
// no frame, so their words stand still and none is judged; the stall goes to
// the bus thread's own record and log.
TEST_F(SupervisedBusTest, BusThreadThatRanNoCyclesRaisesNoDriveFault)
{
    mcb.enabled = 1;
    cycle(10);
    CaptureLog();
    cycle(150, false);
    cycle(10);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(0, mainCode);
    EXPECT_EQ(0, subCode);
    EXPECT_EQ(0, mcb.stopReq);
    for (int e : mcb.servoComError) EXPECT_EQ(0, e);
    const std::string log = CapturedLog();
    EXPECT_EQ(0, CountOf(log, "fault-tolerance word")) << log;
    EXPECT_EQ(1, CountOf(log, "bus thread ran no cycle for 100 motion cycles")) << log;
    EXPECT_EQ(1, CountOf(log, "bus thread runs again after 150 motion cycles without a cycle")) << log;
    JECAT_BUS_LATENESS lateness;
    jecatBusLatenessRead(&lateness);
    EXPECT_EQ(1u, lateness.stalls);
    EXPECT_EQ(150u, lateness.longestStallCalls);
}

// A drive leaves the bus while the bus thread runs one cycle for every two
// motion cycles: the slave count and the drive's word are both judged over
// the bus cycles that ran, so the drive's error 11 comes as with the bus in
// step, not the count's 5 ahead of it.
TEST_F(SupervisedBusTest, ADriveLeavingALaggingBusIsReportedAsWithTheBusInStep)
{
    mcb.enabled = 1;
    cycle(10);
    ecrtSimSetOnline(3, 0);
    // The first code that stands is the drive's, whenever it is read.
    int mainCode = 0, subCode = 0;
    for (int k = 0; k < 600 && mainCode == 0; ++k) {
        cycle(1);
        cycle(1, false);
        jmcGetMCErrorCode(&mainCode, &subCode);
    }
    EXPECT_EQ(11, mainCode);
    EXPECT_EQ(3, subCode);
    ecrtSimSetOnline(3, 1);
    cycle(20);
}

// A drive on the bus whose word stops while frames are sent: error 11 of its
// joint after 100 bus cycles, and the reset is refused while the word stands.
TEST_F(SupervisedBusTest, DriveWhoseWordStandsWhileFramesAreSentRaisesItsError)
{
    static const EcrtSimCycleHook pinWord = [](int position, void *) { ecrtSimSetInput(position, 0x2000, 0, 0x1234); };
    mcb.enabled = 1;
    cycle(10);
    ecrtSimSetCycleHook(4, pinWord, nullptr);
    cycle(100);
    int mainCode = 0, subCode = 0;
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(0, mainCode) << "judged before 100 bus cycles of the same word";
    cycle(2);
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(11, mainCode);
    EXPECT_EQ(4, subCode);
    // The drive is on the bus all along: only its word tells.
    EXPECT_EQ((uint32_t)kxCtlSlaveNumOK, mcb.slaveNumError);
    uint8_t errorFlag = 0;
    EXPECT_EQ(-1, jmcResetAllError(&errorFlag));
    cycle(5);
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(11, mainCode);
    EXPECT_EQ(4, subCode);

    ecrtSimSetCycleHook(4, nullptr, nullptr);
    cycle(5);
    EXPECT_EQ(0, jmcResetAllError(&errorFlag));
    jmcGetMCErrorCode(&mainCode, &subCode);
    EXPECT_EQ(0, mainCode);
}

TEST_F(SupervisedBusTest, DriveErrorStopsTheArmWithTheJointsServoError)
{
    cycle(10);
    ecrtSimInjectDriveFault(2, 100);
    ASSERT_GT(cyclesUntilStop(50), 0);
    EXPECT_EQ((uint32_t)kxCtlServo2Error, mcb.servoError);
}

TEST_F(SupervisedBusTest, EmergencyStopStopsTheArmAndSuspendsTheFeedbackCheck)
{
    cycle(10);
    ecrtSimSetEmergencyStop(1);
    ASSERT_GT(cyclesUntilStop(50), 0);
    EXPECT_EQ(1, mcb.emergencyStopFlag);
    // A zero frame during the stop is not taken for a feedback jump.
    mpb.j6Last.v[0] = 20;
    mpb.j6.v[0] = 0;
    cycle();
    EXPECT_EQ((uint32_t)kxCtlCmdPointOK, mcb.cmdPointError);
}

}  // namespace
