// The motion cycle in lock-step with the simulated bus: feedback reaches the
// hardware image in the same cycle, a set-point left in the image is staged
// by the next motion cycle and sent by the bus cycle after it. Also the
// absolute 1 ms grid and the thread's start and release.

#include <string.h>
#include <time.h>

#include <string>

#include "ecathal/tests/bus_fixture.h"
#include "fresh_arm_records.h"
#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotionctl.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motioncycle_fixture.h"

namespace {

class MotionLockStepTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        writeJointConstants();
        BringUpOperational();
        jmcInitMotionStruct();
        // No motion configuration is loaded here; start from clean words
        // with the drives still off and no enable requested, the commands
        // at the measured joints as after a start-up.
        ResetMotionBlocks();
        jmcMpbInitAfterLoad(how.ang, &mpb, &mcb);
        mcb.enableReqBuff = 0;
    }

    // Encoder resolution 131072 and gear ratio 90 put the simulated drives'
    // start positions on whole degrees, so that an angle set-point converts
    // back to exactly the count it came from.
    void writeJointConstants()
    {
        std::string text = "[JOINTS]\n";
        for (int j = 0; j < 6; ++j) {
            const std::string n = std::to_string(j);
            text += "J" + n + "_MAX_PHY_POS_LIMIT = 170\n";
            text += "J" + n + "_MIN_PHY_POS_LIMIT = -170\n";
            text += "J" + n + "_ENCODER_RESOLUTION = 131072\n";
            text += "J" + n + "_GEAR_RATIO = 90\n";
            text += "J" + n + "_ENCODER_OFFSET = 0\n";
        }
        root.writeFile("/usr/local/etc/controller/vqr.config", text);
    }

    // One millisecond: the bus cycle, then the motion cycle.
    void Millisecond()
    {
        Step();
        jmctimeout();
    }
};

TEST_F(MotionLockStepTest, FeedbackInTheSameCycleSetPointsOneCycleLater)
{
    halexDeviceStatus.DIAIStatus.exhalSysDin = 0x0102;
    halexDeviceStatus.DIAIStatus.exhalSysAin[1] = 2048;
    Millisecond();
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(ecrtSimGetInput(j + 1, 0x6064, 0), how.enc[j]) << "joint " << j;
        EXPECT_EQ(ecrtSimGetInput(j + 1, 0x6041, 0), how.statusWord[j]) << "joint " << j;
    }
    EXPECT_EQ(0x0102, how.pioInput);
    EXPECT_EQ(2048, how.adcInput[1]);

    // Start-up seeded the set-points at the actual positions.
    const int64_t start = how.enc[2];
    EXPECT_EQ(start, how.encSet[2]);
    Step(2);
    EXPECT_EQ(start, ecrtSimGetOutput(3, 0x607A, 0));

    how.encSet[2] = start + 1000;  // as the set-point solving leaves it in cycle n
    Step(2);
    EXPECT_EQ(start, ecrtSimGetOutput(3, 0x607A, 0)) << "not staged before cycle n+1";
    jmctimeout();  // cycle n+1 stages it
    Step(2);
    EXPECT_EQ(start + 1000, ecrtSimGetOutput(3, 0x607A, 0));
}

TEST_F(MotionLockStepTest, DrivesEnableThroughTheBusAndAStopEmptiesTheQueueEveryCycle)
{
    jmcEnable();
    for (int cycle = 0; cycle < 100 && mcb.enabled != 1; ++cycle) Millisecond();
    ASSERT_EQ(1, mcb.enabled);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(0x0F, ecrtSimGetOutput(j + 1, 0x6040, 0) & 0x0F) << "joint " << j;

    jmcStop();
    for (int cycle = 0; cycle < 3; ++cycle) {
        ASSERT_EQ(0, jmcMqAddToTail(jointMotionToHere()));
        Millisecond();
        EXPECT_EQ(0, jmcMqLength());
        EXPECT_EQ(0, mpb.hasNextMotionOn);
        EXPECT_EQ(TGEN_IDLE, mpb.state);
    }
    // Once started again the queue is served: the idle planner takes the
    // request up and starts it in the same cycle.
    jmcStart();
    ASSERT_EQ(0, jmcMqAddToTail(jointMotionToHere()));
    Millisecond();
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_EQ(TGEN_SERVICE, mpb.state);
    EXPECT_EQ(0, mcb.stopReq);
}

// The default arm brought up from fresh records, with the getters' record
// holding another arm state before the set-up, as a run of the cycle before
// a restart leaves it.
class MotionSetUpTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        for (int j = 0; j < 6; ++j) {
            mpb.j6.v[j] = 45.5 + j;
            mpb.jC.v[j] = 46.5 + j;
            mpb.j6vel.v[j] = 0.01;
        }
        mpb.tcpvel = 250;
        jmcPublishCycleState();
        FreshArmRecords();
        InstallDefaultArm();
        BringUpOperational();
        jmcInitMotionStruct();
    }
};

TEST_F(MotionSetUpTest, GettersAnswerTheSetUpJointsBeforeTheFirstCycle)
{
    double actual[6], command[6], speeds[6], path = -1, ori = -1;
    jmcGetActualJointPos_degree(actual, 0);
    jmcGetCmdJointPos_degreeNoLine(command);
    jmcGetActualJointSpeeds_degreeNoLine(speeds);
    jmcGetActualTCPSpeed(&path, &ori);
    for (int j = 0; j < 6; ++j) {
        EXPECT_DOUBLE_EQ(how.ang[j], actual[j]) << "joint " << j;
        EXPECT_DOUBLE_EQ(how.ang[j], command[j]) << "joint " << j;
        EXPECT_EQ(0.0, speeds[j]) << "joint " << j;
    }
    EXPECT_EQ(0.0, path);
}

TEST(MotionGridTest, ACycleOfJitterIsMadeUpAndTheGridDoesNotShift)
{
    const long ms = 1000000L;
    unsigned long dropped = 99;
    struct timespec next = {100, 999000000L};  // wake-up of the cycle that overruns
    // That cycle ends 1.6 ms after it started: the next one is 0.6 ms late.
    struct timespec now = {101, 600000L};
    EXPECT_EQ(1, jmcAdvanceWakeUp(&next, &now, &dropped));  // made up: starts at once
    EXPECT_EQ(0u, dropped);
    EXPECT_EQ(101, next.tv_sec);
    EXPECT_EQ(0, next.tv_nsec);
    now.tv_nsec += 100000;  // the short cycle takes 0.1 ms
    EXPECT_EQ(0, jmcAdvanceWakeUp(&next, &now, &dropped));  // back on the grid: sleep until 101.001
    EXPECT_EQ(0u, dropped);
    EXPECT_EQ(101, next.tv_sec);
    EXPECT_EQ(1 * ms, next.tv_nsec);
}

// A stall longer than a period (the bus thread meanwhile restarts its own
// grid and sends one frame) is not made up back to back, which would hand
// the drives every missed cycle's step at once: its cycles are dropped and
// the grid restarts at the end of the stall.
TEST(MotionGridTest, AStallsMissedCyclesAreDroppedAndTheGridRestartsAtItsEnd)
{
    const long ms = 1000000L;
    const struct {
        long lateNs;  // how late the next wake-up is found
        unsigned long dropped;
    } rows[] = {{1 * ms + 1, 1}, {2 * ms + ms / 2, 2}, {300 * ms, 300}, {1500 * ms, 1500}};
    for (const auto &row : rows) {
        struct timespec next = {100, 999000000L};
        // The wake-up due after next is 101.000.
        struct timespec now = {101 + row.lateNs / 1000000000L, row.lateNs % 1000000000L};
        unsigned long dropped = 0;
        EXPECT_EQ(1, jmcAdvanceWakeUp(&next, &now, &dropped)) << row.lateNs;  // the cycle due now runs at once
        EXPECT_EQ(row.dropped, dropped) << row.lateNs;
        EXPECT_EQ(now.tv_sec, next.tv_sec) << row.lateNs;
        EXPECT_EQ(now.tv_nsec, next.tv_nsec) << row.lateNs;
        // The cycle after it sleeps one period from the stall's end.
        struct timespec later = now;
        later.tv_nsec += 100000;
        if (later.tv_nsec >= 1000000000L) {
            later.tv_nsec -= 1000000000L;
            ++later.tv_sec;
        }
        EXPECT_EQ(0, jmcAdvanceWakeUp(&next, &later, &dropped)) << row.lateNs;
        EXPECT_EQ(0u, dropped) << row.lateNs;
    }
}

class MotionThreadTest : public MotionCycleTest {};

TEST_F(MotionThreadTest, ReleaseWithoutStartReturnsAtOnceAndAStartedThreadEnds)
{
    EXPECT_EQ(0, jmcThreadRelease());
    EXPECT_EQ(1, motion_exit);

    mpb.msChangeTest[5] = -1e9f;
    ASSERT_EQ(0, jmcThreadCreate());
    EXPECT_EQ(0, motion_exit);
    // Let the thread run cycles of its own; the mark it overwrites is read
    // only after the join, which orders it after the thread's last cycle.
    struct timespec pause = {0, 300000000L};
    nanosleep(&pause, nullptr);
    EXPECT_EQ(0, jmcThreadRelease());
    EXPECT_NE(-1e9f, mpb.msChangeTest[5]);
    EXPECT_EQ((pthread_t)-1, motion_thread_id);
}

// The reset with the motion thread running: it lowers a stop the thread has
// served, waiting for the thread's cycle rather than its whole bound.
TEST_F(MotionThreadTest, AResetLowersAStopTheRunningCycleServedWithoutWaitingItsBound)
{
    // The running cycle turns the encoder counts into the joints its
    // soft-limit check reads: a sound conversion puts the arm at zero.
    for (int j = 0; j < 6; ++j) {
        jlc.encResolution[j] = 1 << 17;
        jlc.gearRatio[j] = 100;
        jlc.encOffset[j] = 0;
    }
    ASSERT_EQ(0, jmcThreadCreate());
    // The thread's start-up (done when the create returns) finds no
    // configuration files here; that file error is not what this is about.
    SharedStore(mcb.fileError, kxCtlFileOK);
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        jmcStop();
        struct timespec before, after;
        clock_gettime(CLOCK_MONOTONIC, &before);
        uint8_t errorFlag = 9;
        EXPECT_EQ(0, jmcResetAllError(&errorFlag));
        clock_gettime(CLOCK_MONOTONIC, &after);
        const double tookMs = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        EXPECT_EQ(0, SharedLoad(mcb.stopReq)) << "the stop the cycle served stands after the reset";
        // The cycle serves it within a few milliseconds; the bound is 500.
        EXPECT_LT(tookMs, 250.0) << "the reset waited its bound for a stop the cycle served";
    }
    EXPECT_EQ(0, jmcThreadRelease());
}

// A stop asked while the reset lowers the word, which the cycle has not
// served yet, stands again for the cycle to serve.
TEST(StopWordTest, AStopAskedWhileTheServedOneIsLoweredStands)
{
    const uint8_t saved = mcb.stopReq;
    jmcStop();
    jmcStopNoteTaken(jmcStopCount());
    jmcStop();
    jmcStopLowerServed();
    EXPECT_EQ(1, SharedLoad(mcb.stopReq));
    jmcStopNoteTaken(jmcStopCount());
    jmcStopLowerServed();
    EXPECT_EQ(0, SharedLoad(mcb.stopReq));
    mcb.stopReq = saved;
}

}  // namespace
