// Joint drives through the bus: the CiA 402 enable sequence, the arm
// following commanded targets, and the HAL start-up and bus thread.

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include "bus_fixture.h"


namespace {

class DriveTest : public BusTest {
protected:
    void Command(uint16_t controlWord)
    {
        for (int j = 0; j < 6; ++j) ecat_sysjoint_temp[j].ecat_controlword = controlWord;
        Step(2);  // out in one frame, the answer in the next
    }

    // The enable step of the motion side: the next control word for a status word.
    static uint16_t EnableStep(uint16_t sw, uint16_t current)
    {
        if ((sw & 0x4F) == 0x40) return 6;
        if ((sw & 0x6F) == 0x21) return 7;
        if ((sw & 0x6F) == 0x23 || (sw & 0x6F) == 0x27) return 0x0F;
        return current;
    }
};

TEST_F(DriveTest, DisabledToEnabledAndBackThroughTheControlWord)
{
    BringUpOperational(1);
    struct Case {
        uint16_t control;
        uint16_t mask, status;
    } sequence[] = {
        {0x000F, 0x4F, 0x40},  // enable operation is refused from switch on disabled
        {0x0006, 0x6F, 0x21},  // shutdown: ready to switch on
        {0x0007, 0x6F, 0x23},  // switch on
        {0x000F, 0x6F, 0x27},  // enable operation
        {0x0007, 0x6F, 0x23},  // disable operation
        {0x000F, 0x6F, 0x27},
        {0x0006, 0x6F, 0x21},
        {0x0000, 0x4F, 0x40},  // disable voltage
    };
    for (const Case &c : sequence) {
        SCOPED_TRACE(c.control);
        Command(c.control);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(c.status, ecat_sysjoint_temp[j].ecat_slave_status & c.mask);
    }
    // The encoder-type bit of the control word is reported back in the status word.
    Command(0x4000);
    EXPECT_EQ(0x4000, ecat_sysjoint_temp[3].ecat_slave_status & 0x4000);
    // A fault from the drive shows with its code, and a fault reset clears it.
    ecrtSimInjectDriveFault(5, 0x0021);
    Command(0x0000);
    EXPECT_EQ(0x08, ecat_sysjoint_temp[4].ecat_slave_status & 0x4F);
    EXPECT_EQ(0x0021, ecat_sysjoint_temp[4].ecat_slave_error_code);
    Command(0x0080);
    EXPECT_EQ(0x40, ecat_sysjoint_temp[4].ecat_slave_status & 0x4F);
    EXPECT_EQ(0, ecat_sysjoint_temp[4].ecat_slave_error_code);
}

TEST_F(DriveTest, ArmFollowsCommandedTargets)
{
    BringUpOperational(2);
    ASSERT_EQ(0, jhalinit(6, &how, &jlc));
    int64_t start[6];
    for (int j = 0; j < 6; ++j) {
        start[j] = how.enc[j];
        EXPECT_NE(0, how.enc[j]);
        EXPECT_EQ(how.enc[j], how.encSet[j]);
        EXPECT_EQ(how.enc[j], how.lastEncSet[j]);
        EXPECT_EQ(how.enc[j], ecat_sysjoint_temp[j].ecat_target_position);
        EXPECT_EQ(0, how.controlWord[j]);
    }

    // Enable the drives the way the motion cycle does: targets stay at the actual positions.
    for (int cycle = 0; cycle < 20; ++cycle) {
        for (int j = 0; j < 6; ++j)
            ecat_sysjoint_temp[j].ecat_controlword =
                EnableStep(ecat_sysjoint_temp[j].ecat_slave_status, ecat_sysjoint_temp[j].ecat_controlword);
        Step(1);
    }
    for (int j = 0; j < 6; ++j) {
        ASSERT_EQ(0x27, ecat_sysjoint_temp[j].ecat_slave_status & 0x6F);
        EXPECT_EQ(start[j], ecat_sysjoint_temp[j].ecat_actual_position);  // enabling did not move the arm
    }

    // Three seconds of motion: a ramp of 50 counts per cycle on every joint
    // (opposite directions on odd joints), then a hold.
    const int kRamp = 2500, kHold = 500, kRate = 50;
    for (int cycle = 1; cycle <= kRamp + kHold; ++cycle) {
        int moved = cycle < kRamp ? cycle : kRamp;
        for (int j = 0; j < 6; ++j) {
            int64_t target = start[j] + (j % 2 ? -1 : 1) * (int64_t)kRate * moved;
            how.encSet[j] = target;
        }
        kxHalSetSysServoPos(how.encSet);
        Step(1);
        kxHalGetSysServoPos(how.enc);
        if (cycle > 100 && cycle < kRamp) {
            for (int j = 0; j < 6; ++j) {
                // A first-order lag trails a ramp by a constant distance.
                EXPECT_LE(llabs(how.encSet[j] - how.enc[j]), 6 * kRate) << "joint " << j << " cycle " << cycle;
                EXPECT_NEAR(kRate * 1000, abs(ecat_sysjoint_temp[j].velActualValue), 1000);
            }
        }
    }
    for (int j = 0; j < 6; ++j) {
        EXPECT_LE(llabs(how.encSet[j] - how.enc[j]), 1);
        EXPECT_EQ(start[j] + (j % 2 ? -1 : 1) * (int64_t)kRate * kRamp, ecrtSimDrivePosition(j + 1));
        EXPECT_EQ(0, ecat_sysjoint_temp[j].velActualValue);
    }
}

TEST_F(DriveTest, TheBusThreadRunsUntilReleased)
{
    kxHalSemCreate(1, 0);
    CaptureStdout();
    CaptureLog();
    ASSERT_EQ(0, kxHalThreadCreate());
    EXPECT_NE(0u, (unsigned long)hal_thread_id);
    EXPECT_EQ(3000u, RecordedWaits().at(0));  // clearing the stop flag
    EXPECT_EQ(18000u, RecordedWaits().at(1));  // the drives' boot time
    for (int i = 0; i < 200 && ecrtSimCycles() < 20; ++i) usleep(5000);
    EXPECT_GE(ecrtSimCycles(), 20u);
    EXPECT_EQ(0, kxHalThreadRelease());
    std::string out = CapturedStdout();
    std::string err = CapturedLog();
    EXPECT_EQ(0u, (unsigned long)hal_thread_id);
    EXPECT_EQ(0, ecrtSimMasterHeld());
    for (int p = 0; p < 8; ++p) EXPECT_EQ(1, ecrtSimRequestedState(p));
    EXPECT_EQ(1, CountOf(out, "HAL is stopped successfully!"));
    EXPECT_EQ(1, CountOf(out, "HAL real-time bus terminated.\n"));
    EXPECT_EQ(1, CountOf(err, "HAL real-time bus terminated."));
    kxHalSemDestroy();

    // Released again without a thread: no join, the line is still logged.
    CaptureLog();
    EXPECT_EQ(0, kxHalThreadRelease());
    EXPECT_EQ(1, CountOf(CapturedLog(), "HAL real-time bus terminated."));
}

TEST_F(DriveTest, BringUpFailureStartsNoThread)
{
    ecrtSimFailActivate(1);
    CaptureStdout();
    EXPECT_EQ(-1, kxHalThreadCreate());
    EXPECT_EQ(1, CountOf(CapturedStdout(), "ActiveMaster failed"));
    EXPECT_EQ((std::vector<unsigned>{3000, 18000}), RecordedWaits());
    EXPECT_EQ(0u, (unsigned long)hal_thread_id);
}

TEST_F(DriveTest, HardwareImageSeedingAndUntouchedFields)
{
    BringUpOperational(2);
    how.pioInput = 0x00A5;
    how.adcInput[0] = 100;
    how.adcInput[1] = 200;
    jlc.encResolution[0] = 360;
    jlc.encOffset[0] = 10;
    jlc.gearRatio[0] = 1;
    ASSERT_EQ(0, jhalinit(6, &how, &jlc));
    EXPECT_EQ(0x00A5, how.pioOutput);
    EXPECT_EQ(100, how.dacOutput[0]);
    EXPECT_EQ(200, how.dacOutput[1]);
    EXPECT_DOUBLE_EQ((524288.0 - 10) / 360 * 360, how.ang[0]);
    EXPECT_FLOAT_EQ((float)how.ang[0], how.angSet[0]);
    EXPECT_FLOAT_EQ((float)how.ang[0], how.lastAngSet[0]);
    // Fields nobody writes stay zero.
    HOW zero = {};
    EXPECT_EQ(0, memcmp(zero.jtorque, how.jtorque, sizeof how.jtorque));
    EXPECT_EQ(0, memcmp(zero.robotTypeGet, how.robotTypeGet, sizeof how.robotTypeGet));
    EXPECT_EQ(0, memcmp(zero.faultTolerant, how.faultTolerant, sizeof how.faultTolerant));

    uint16_t words[3] = {0x1111, 0x2222, 0x3333};
    EXPECT_EQ(0, updateIoOutput(3, words));  // one word fits the image; the rest is ignored
    EXPECT_EQ(0x1111, how.pioOutput);
    EXPECT_EQ(100, how.dacOutput[0]);
}

}  // namespace
