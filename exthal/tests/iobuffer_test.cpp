// The IO buffer cycle stepped in lock-step with the simulated arm, and its
// 0.5 ms wake-up grid.

#include <string.h>

#include "ecathal/tests/bus_fixture.h"
#include "exthal/kxexhalexdevicebufpthread.h"

namespace {

// The fixture zeroes the shared status and config structs, so a value a test reads back comes from
// its own cycle. Inputs travel from the simulated slaves through Step and haldata_cycle into
// halexDeviceStatus. Outputs go the other way, from halexDeviceConfig through haldata_cycle and
// then Step to the slaves. The IoBufferGrid tests need no bus: they check the wake-up arithmetic
// on plain timespec values.
class IoBufferTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        memset(&halexDeviceStatus, 0, sizeof halexDeviceStatus);
        memset(&halexDeviceConfig, 0, sizeof halexDeviceConfig);
    }
};

TEST_F(IoBufferTest, HealthyArmShowsClosedSafetyStopsAndNoPowerFailure)
{
    BringUpOperational();
    ecrtSimSetInput(0, 0x5F00, 0, 0x1234);  // cabinet digital inputs
    ecrtSimSetInput(7, 0x5F00, 0, 0x0081);  // tool-end digital inputs
    ecrtSimSetInput(0, 0x5030, 0, 1111);
    ecrtSimSetInput(7, 0x5030, 0, 2222);
    Step(2);
    haldata_cycle();
    const HALEXDEVICE_STATUS_EXHAL &s = halexDeviceStatus;
    EXPECT_EQ(0x0003, s.toolboxStatus.toolbox_status);  // both safety-stop inputs closed
    EXPECT_EQ(0, s.toolboxStatus.toolbox_PowerFailDete);
    EXPECT_EQ(0x1234, s.DIAIStatus.exhalSysDin);
    EXPECT_EQ(0x0081, s.DIAIStatus.exhalAxleDin);
    EXPECT_EQ(1111, s.DIAIStatus.exhalSysAin[0]);
    EXPECT_EQ(2222, s.DIAIStatus.exhalAxleAin);
}

TEST_F(IoBufferTest, PowerFailWordCarriesOnlyThePowerFailBits)
{
    BringUpOperational();
    // An emergency stop sets a low bit of the safety word: the power-fail
    // state must not see it.
    ecrtSimSetEmergencyStop(1);
    Step(2);
    haldata_cycle();
    // The healthy word 0x0003 plus the emergency-stop bit 0x0004 gives 0x0007; the power-fail word
    // stays 0.
    EXPECT_EQ(0x0007, halexDeviceStatus.toolboxStatus.toolbox_status);
    EXPECT_EQ(0, halexDeviceStatus.toolboxStatus.toolbox_PowerFailDete);

    ecrtSimSetEmergencyStop(0);
    ecrtSimSetInput(0, 0x5012, 0, 0xA003);
    Step(2);
    haldata_cycle();
    EXPECT_EQ(0xA003, halexDeviceStatus.toolboxStatus.toolbox_status);
    // The top four bits of the status word arrive in the low four: 0xA003 gives 0xA, and the
    // safety-stop bits 0x0003 drop out.
    EXPECT_EQ(0x000A, halexDeviceStatus.toolboxStatus.toolbox_PowerFailDete);
}

TEST_F(IoBufferTest, OutputWordReachesTheBoardAfterOneCycle)
{
    BringUpOperational();
    halRobotEnableFlag = 1;  // past the power-on level of the outputs
    halexDeviceConfig.DOAOStatus.exhalSysDout = 0x00A5;
    halexDeviceConfig.DOAOStatus.exhalAxleDout = 0x0003;
    halexDeviceConfig.DOAOStatus.exhalSysAout[1] = 4095;
    // The order is the reverse of the input tests: the cycle has to pick up the config before the
    // bus step can carry it to the slaves.
    haldata_cycle();
    Step(1);
    EXPECT_EQ(0x00A5, ecrtSimGetOutput(0, 0x5F01, 0));
    EXPECT_EQ(0x0003, ecrtSimGetOutput(7, 0x5F01, 0));
    EXPECT_EQ(4095, ecat_sysio.ecat_aout[1]);
}

TEST(IoBufferGrid, TimespecAddCarriesIntoSeconds)
{
    struct Case {
        struct timespec a, b, sum;
    } cases[] = {
        {{0, 900000000}, {0, 200000000}, {1, 100000000}},
        {{3, 500000000}, {0, 500000000}, {4, 0}},
        {{7, 999999999}, {0, 0}, {7, 999999999}},
    };
    // The second case is the boundary: nanoseconds that add up to exactly 1000000000 must carry
    // and leave 0, while 999999999 must stay as it is.
    for (const Case &c : cases) {
        struct timespec sum = my_timespec_add(c.a, c.b);
        EXPECT_EQ(c.sum.tv_sec, sum.tv_sec);
        EXPECT_EQ(c.sum.tv_nsec, sum.tv_nsec);
    }
}

TEST(IoBufferGrid, WakeUpsAdvanceByExactlyHalfAMillisecond)
{
    struct timespec wake = {100, 999750000};
    struct timespec first = wake;
    haldata_step(&wake);
    EXPECT_EQ(101, wake.tv_sec);
    EXPECT_EQ(250000, wake.tv_nsec);
    // With the step above this makes 2000 steps of 500000 ns, exactly one second, so any rounding
    // per step would show up here.
    for (int i = 1; i < 2000; ++i) haldata_step(&wake);
    EXPECT_EQ(first.tv_sec + 1, wake.tv_sec);
    EXPECT_EQ(first.tv_nsec, wake.tv_nsec);
}

TEST(IoBufferGrid, MissedCyclesAreSkippedNotMadeUp)
{
    struct Case {
        const char *what;
        struct timespec now;
        int skipped;
    } cases[] = {
        {"before the wake-up", {100, 999000000}, 0},
        {"exactly one period late", {101, 250000}, 0},
        {"just over one period late", {101, 250001}, 1},
        {"late by a whole second", {101, 999750000}, 1},
    };
    for (const Case &c : cases) {
        struct timespec wake = {100, 999750000};
        // The limit is one period past the wake-up, 101 s + 250000 ns, and only a later time
        // skips. The result is a flag, not a count: a whole second late, 2000 periods, still
        // returns 1. A skip moves the wake-up to the current time; otherwise it stays unchanged.
        EXPECT_EQ(c.skipped, haldata_skip_missed(&wake, &c.now)) << c.what;
        struct timespec expected = {100, 999750000};
        if (c.skipped) expected = c.now;
        EXPECT_EQ(expected.tv_sec, wake.tv_sec) << c.what;
        EXPECT_EQ(expected.tv_nsec, wake.tv_nsec) << c.what;
    }
}

}  // namespace
