// The bus cycle stepped directly on the simulated arm: warm-up, process-data
// exchange, fault reset, dropout hold, diagnosis, monitors and stop.

#include <stdio.h>

#include <atomic>
#include <thread>

#include "bus_fixture.h"


namespace {

const int32_t kStart[6] = {524288, -1310720, 2621440, -655360, 327680, 131072};

class BusCycleTest : public BusTest {};

TEST_F(BusCycleTest, WarmUpThenFirstExchangeInCycle5002)
{
    BringUp();
    CaptureStdout();
    CaptureLog();
    Step(5001);
    std::string out = CapturedStdout();
    EXPECT_EQ(1, CountOf(out, "slave count: 8\n"));
    EXPECT_EQ(1, CountOf(out, "HAL is in operation.\n\n"));
    for (int j = 0; j < 6; ++j) EXPECT_EQ(0, ecat_sysjoint_temp[j].ecat_actual_position);
    EXPECT_EQ(0, ecrtSimGetOutput(0, 0x5F01, 0));

    Step(1);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(kStart[j], ecat_sysjoint[j].ecat_actual_position);
        EXPECT_EQ(kStart[j], ecat_sysjoint_temp[j].ecat_actual_position);
        EXPECT_EQ(0x40, ecat_sysjoint_temp[j].ecat_slave_status & 0x4F);  // switch on disabled
    }
    EXPECT_EQ(8, ms_info.master_diagnostic_info.wMainSlaveCount);
    EXPECT_EQ(0x0003, ecat_sysio_temp.ecat_safety_input);  // safety stops closed, e-stop released
    Step(20);
    // The previous values start at 0, so the first exchange reads as a recovery, once.
    std::string err = CapturedLog();
    EXPECT_EQ(1, CountOf(err, "hal actpos resume data:Actpos[0]:524288,Actpos[1]:-1310720,"));
    EXPECT_EQ(1, CountOf(err, "hal status resume data"));
    EXPECT_EQ(0, CountOf(err, "raw data"));
}

// The warm-up follows the start-up wait factor, with a floor, and the bus
// reports itself in operation from its first exchange of process data on.
TEST_F(BusCycleTest, WarmUpFollowsTheWaitScaleAndOperationStartsWithTheFirstExchange)
{
    const struct {
        double scale;
        int warmup;
    } cases[] = {{1.0, 5000}, {0.05, 250}, {0.0, 100}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scale);
        jecatSetWaitScale(c.scale);
        ecrtSimReset();
        hmaster = nullptr;
        memset(&ms_info, 0, sizeof ms_info);
        BringUp();
        EXPECT_EQ(0, jecatInOperation());
        Step(c.warmup + 1);  // the last of these counts no more and sets the flag
        EXPECT_EQ(0, jecatInOperation());
        EXPECT_EQ(0, ms_info.master_diagnostic_info.wMainSlaveCount);
        Step(1);
        EXPECT_EQ(1, jecatInOperation());
        EXPECT_EQ(8, ms_info.master_diagnostic_info.wMainSlaveCount);
        jecatCycleFinish();
        EXPECT_EQ(0, jecatInOperation());
    }
    jecatSetWaitScale(1.0);
}

TEST_F(BusCycleTest, OneTimeFaultResetOfTheDrives)
{
    for (bool fault : {true, false}) {
        SCOPED_TRACE(fault);
        ecrtSimReset();
        memset(ecat_sysjoint_temp, 0, sizeof ecat_sysjoint_temp);
        BringUp();
        if (fault) ecrtSimInjectDriveFault(3, 0x0012);
        CaptureLog();
        Step(5001 + 51);  // through operational cycle 51
        if (fault) {
            EXPECT_EQ(0x0012, ecat_sysjoint_temp[2].ecat_slave_error_code);
        }
        EXPECT_EQ(0, ecat_sysjoint_temp[0].ecat_controlword & 0x80);
        Step(1);  // cycle 52
        for (int j = 0; j < 6; ++j) EXPECT_EQ(fault ? 0x80 : 0, ecat_sysjoint_temp[j].ecat_controlword & 0x80);
        Step(498);  // cycle 550
        for (int j = 0; j < 6; ++j) EXPECT_EQ(fault ? 0x80 : 0, ecat_sysjoint_temp[j].ecat_controlword & 0x80);
        EXPECT_EQ(0x40, ecrtSimDriveStatus(3) & 0x4F);  // the reset took the drive out of FAULT
        EXPECT_EQ(0, ecat_sysjoint_temp[2].ecat_slave_error_code);
        Step(1);  // cycle 551
        for (int j = 0; j < 6; ++j) EXPECT_EQ(0, ecat_sysjoint_temp[j].ecat_controlword & 0x80);
        // The sequence never runs again, even for a new fault.
        ecrtSimInjectDriveFault(2, 0x0013);
        Step(1000);
        for (int j = 0; j < 6; ++j) EXPECT_EQ(0, ecat_sysjoint_temp[j].ecat_controlword & 0x80);
        EXPECT_EQ(fault ? 1 : 0, CountOf(CapturedLog(), "hal reset Servo err"));
    }
}

TEST_F(BusCycleTest, AllZeroPositionsHoldTheLastGoodFeedback)
{
    BringUpOperational(10);
    CaptureLog();
    const uint16_t toolAtRest = (uint16_t)ecrtSimGetInput(7, 0x5F00, 0);
    ecrtSimSetZeroFeedback(1);
    ecrtSimSetInput(7, 0x5F00, 0, 0);
    Step(1);
    for (int j = 0; j < 6; ++j) {
        EXPECT_EQ(0, ecat_sysjoint[j].ecat_actual_position);
        EXPECT_EQ(kStart[j], ecat_sysjoint_temp[j].ecat_actual_position);
        EXPECT_NE(0, ecat_sysjoint_temp[j].ecat_slave_status);
    }
    EXPECT_EQ(1, ecat_axleio.disableDragFlag);
    EXPECT_EQ(toolAtRest, ecat_axleio.ecat_axle_ordinary_input);  // tool inputs held as well
    Step(30);
    EXPECT_EQ(kStart[4], ecat_sysjoint_temp[4].ecat_actual_position);

    // A slave fault lets the zeros through.
    ecrtSimSetErrorFlag(7, 1);
    Step(2);
    EXPECT_EQ(0, ecat_sysjoint_temp[0].ecat_actual_position);
    EXPECT_EQ(0, ecat_axleio.disableDragFlag);

    ecrtSimSetErrorFlag(7, 0);
    ecrtSimSetZeroFeedback(0);
    ecrtSimSetInput(7, 0x5F00, 0, toolAtRest);
    Step(2);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(kStart[j], ecat_sysjoint_temp[j].ecat_actual_position);
    EXPECT_EQ(0, ecat_axleio.disableDragFlag);
    std::string err = CapturedLog();
    EXPECT_EQ(1, CountOf(err, "hal actpos raw data:Actpos[0]:0,Actpos[1]:0,"));
    EXPECT_EQ(1, CountOf(err, "hal status raw data:status[0]:0,"));
    EXPECT_EQ(1, CountOf(err, "hal actpos resume data"));
    EXPECT_EQ(1, CountOf(err, "hal status resume data"));
}

TEST_F(BusCycleTest, DiagnosisStatesOfTheSlaves)
{
    BringUpOperational(5);
    struct Case {
        const char *what;
        int position;
        void (*inject)(int);
        void (*undo)(int);
        uint32_t state;
    } cases[] = {
        {"offline", 4, [](int p) { ecrtSimSetOnline(p, 0); }, [](int p) { ecrtSimSetOnline(p, 1); }, kxHalOffLine},
        {"PREOP", 2, [](int p) { ecrtSimSetAlState(p, 2); }, [](int p) { ecrtSimSetAlState(p, 8); }, kxHalErrorEcatState},
        {"SAFEOP", 0, [](int p) { ecrtSimSetAlState(p, 4); }, [](int p) { ecrtSimSetAlState(p, 8); }, kxHalErrorEcatState},
        {"BOOT", 6, [](int p) { ecrtSimSetAlState(p, 3); }, [](int p) { ecrtSimSetAlState(p, 8); }, kxHalSlaveOk},
        {"error flag", 7, [](int p) { ecrtSimSetErrorFlag(p, 1); }, [](int p) { ecrtSimSetErrorFlag(p, 0); }, kxHalNotConfigured},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.inject(c.position);
        Step(1);
        for (int p = 0; p < 8; ++p)
            EXPECT_EQ(p == c.position ? c.state : 0u, ms_info.slaves_diagnostic_inof[p].dwDiagState);
        c.undo(c.position);
        Step(1);
        EXPECT_EQ(0u, ms_info.slaves_diagnostic_inof[c.position].dwDiagState);
    }

    CaptureLog();
    ecrtSimSetOnline(5, 0);
    Step(3);
    EXPECT_EQ(7, ms_info.master_diagnostic_info.wMainSlaveCount);
    ecrtSimSetOnline(5, 1);
    ecrtSimLoseFrames(2);  // lost frames: nobody answers, inputs keep their values
    Step(2);
    EXPECT_EQ(0, ms_info.master_diagnostic_info.wMainSlaveCount);
    EXPECT_EQ(kStart[0], ecat_sysjoint_temp[0].ecat_actual_position);
    Step(1);
    EXPECT_EQ(8, ms_info.master_diagnostic_info.wMainSlaveCount);
    std::string err = CapturedLog();
    EXPECT_EQ(1, CountOf(err, "halslaveNum 7"));
    EXPECT_EQ(1, CountOf(err, "halslaveNum 0"));
    EXPECT_EQ(1, CountOf(err, "halslaveNum 8"));
    EXPECT_EQ(1, CountOf(err, "halslaveErr[5]:1, slaveErr flag:0, slave current state:0("));
}

TEST_F(BusCycleTest, AFlappingSlaveReportsEightTimesAtMost)
{
    BringUpOperational(5);
    CaptureLog();
    for (int flip = 0; flip < 20; ++flip) {
        ecrtSimSetOnline(6, 0);
        Step(1);
        ecrtSimSetOnline(6, 1);
        Step(1);
    }
    EXPECT_EQ(8, CountOf(CapturedLog(), "halslaveErr[6]:1"));
}

TEST_F(BusCycleTest, OutputsReachTheSlaves)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        ecrtSimReset();
        halRobotEnableFlag = 0;
        WriteExDevice("[TM_INIT]\nPOWER_ON_DO_LEVEL = 5\n[HAL_CONFIG]\nKX_ECAT_CONFIG_TYPE = " + std::to_string(type) + "\n");
        BringUpOperational(1);
        ecat_sysio.ecat_ordinary_output = 0xFF;
        ecat_sysjoint_temp[0].torque_feedforward = 1234;
        ecat_sysjoint_temp[1].varGainFactor = 77;
        ecat_sysio_temp.tragetposition[3] = -5000;
        ecat_axleio.ecat_gripper_control[1] = 0xABCD;
        ecat_axleio.ecat_axle_extIO_output[0] = 0x55;
        Step(2);
        // Never enabled: the cabinet outputs show the power-on level.
        EXPECT_EQ(5, ecrtSimGetOutput(0, 0x5F01, 0));
        EXPECT_EQ(type == 1 ? 1234 : 0, ecrtSimGetOutput(1, 0x60B2, 0));
        EXPECT_EQ(77, ecrtSimGetOutput(2, 0x2013, 0));
        EXPECT_EQ((uint32_t)-5000, (uint32_t)ecrtSimGetOutput(0, 0x607A, 4));
        EXPECT_EQ(0xABCD, ecrtSimGetOutput(7, 0x5022, 0));
        EXPECT_EQ(0x55, ecrtSimGetOutput(7, 0x5023, 0));
        for (uint16_t idx = 0x5024; idx <= 0x5028; ++idx) {
            EXPECT_TRUE(ecrtSimHasPdoEntry(7, idx, 0));
            EXPECT_EQ(0, ecrtSimGetOutput(7, idx, 0));
        }
        halRobotEnableFlag = 1;
        ecat_sysio.ecat_ordinary_output = 0xFF;
        Step(2);
        EXPECT_EQ(0xFF, ecrtSimGetOutput(0, 0x5F01, 0));
    }
}

TEST_F(BusCycleTest, InputsReachTheStagingViews)
{
    BringUpOperational(1);
    ecrtSimSetInput(0, 0x5F00, 0, 0x1234);
    ecrtSimSetInput(0, 0x5041, 0, -42);
    ecrtSimSetInput(7, 0x5036, 0, 9999);
    ecrtSimSetInput(7, 0x5040, 0, 0x0F0F);
    ecrtSimSetEmergencyStop(1);
    Step(2);
    EXPECT_EQ(0x1234, ecat_sysio_temp.ecat_ordinary_input);
    EXPECT_EQ(-42, ecat_sysio_temp.ecat_encoder_input[1]);
    EXPECT_EQ(0x0007, ecat_sysio_temp.ecat_safety_input);
    EXPECT_EQ(9999, ecat_axleio.ecat_axle_sensor_data[3]);
    EXPECT_EQ(0x0F0Fu, ecat_axleio.ecat_axle_extIO_input[0]);
    EXPECT_EQ(35, ecat_sysjoint_temp[0].temperature);
    EXPECT_EQ(kStart[1], ecat_sysjoint_temp[1].HSEActualPos);
    // The fault-tolerance words move every cycle.
    uint16_t before = ecat_sysjoint_temp[4].ecat_slave_fault_tolerant;
    Step(1);
    EXPECT_NE(before, ecat_sysjoint_temp[4].ecat_slave_fault_tolerant);
}

TEST_F(BusCycleTest, PositionJumpMonitorsStartAfter50000Cycles)
{
    BringUpOperational(0);
    int64_t targets[6] = {kStart[0]};
    int64_t &target = targets[0];
    auto stepRamp = [&](int cycles) {
        for (int i = 0; i < cycles; ++i) {
            target += 7;
            jecatSetSysServoPos(targets);
            Step(1);
        }
    };
    stepRamp(50000);
    EXPECT_EQ(0, ecat_sysjoint[0].posDiff);
    EXPECT_EQ(0, ecat_sysjoint[0].posDiffMax);
    stepRamp(2);
    EXPECT_EQ(7, ecat_sysjoint[0].posDiff);
    EXPECT_EQ(7, ecat_sysjoint[0].posDiffMax);
    // A jump back raises the maximum and it stays.
    target -= 1000;
    jecatSetSysServoPos(targets);
    Step(1);
    EXPECT_EQ(1000, ecat_sysjoint[0].posDiff);
    stepRamp(3);
    EXPECT_EQ(7, ecat_sysjoint[0].posDiff);
    EXPECT_EQ(1000, ecat_sysjoint[0].posDiffMax);
}

// The motion thread takes the joints' feedback while the bus thread stages the
// next cycle's: the motor and second-encoder positions it gets are always of
// one cycle, where the simulated drives give both the same value.
TEST_F(BusCycleTest, JointFeedbackIsReadAllOfOneCycle)
{
    BringUpOperational(1);
    std::atomic<bool> done{false};
    std::atomic<long> reads{0}, torn{0};
    std::thread reader([&] {
        int64_t pos[6];
        int32_t hse[6];
        uint16_t status[6];
        while (!done.load()) {
            jecatGetJointFeedback(pos, hse, status);
            for (int j = 0; j < 6; ++j)
                if (pos[j] != hse[j]) {
                    ++torn;
                    break;
                }
            ++reads;
        }
    });
    // Every joint moves each cycle; the reader gets a chance at many of them.
    for (int cycle = 1; cycle <= 20000 || reads.load() < 1000; ++cycle) {
        for (int p = 1; p <= 6; ++p) ecrtSimSetDrivePosition(p, kStart[p - 1] + 37 * cycle);
        Step(1);
    }
    done = true;
    reader.join();
    EXPECT_EQ(0, torn.load()) << "of " << reads.load() << " reads";
}

// The motion thread stages a new set-point vector while the bus cycle sends
// the last one: every frame carries all six targets of one vector, where a
// vector taken half-written would move some joints a cycle behind the rest.
TEST_F(BusCycleTest, EveryFrameSendsTheTargetsOfOneVector)
{
    BringUpOperational(1);
    int64_t first[6] = {};
    jecatSetSysServoPos(first);
    std::atomic<bool> done{false};
    std::atomic<long> vectors{0};
    std::thread motion([&] {
        int64_t targets[6];
        for (int64_t k = 1; !done.load(); ++k) {
            for (int64_t &t : targets) t = 37 * k;
            jecatSetSysServoPos(targets);
            ++vectors;
        }
    });
    long mixed = 0;
    int cycles = 0;
    for (; cycles < 20000 || vectors.load() < 20000; ++cycles) {
        Step(1);
        for (int p = 2; p <= 6; ++p)
            if (ecrtSimGetOutput(p, 0x607A, 0) != ecrtSimGetOutput(1, 0x607A, 0)) {
                ++mixed;
                break;
            }
    }
    done = true;
    motion.join();
    EXPECT_EQ(0, mixed) << "of " << cycles << " frames";
}

TEST_F(BusCycleTest, StopSendsEverySlaveToInitAndReleasesTheMaster)
{
    BringUpOperational(3);
    jecatStopEcatLoop(1);
    EXPECT_EQ(1, jecatExitRequested());
    EXPECT_EQ(3000u, RecordedWaits().back());
    CaptureStdout();
    jecatCycleFinish();
    EXPECT_EQ(1, CountOf(CapturedStdout(), "HAL is stopped successfully!"));
    for (int p = 0; p < 8; ++p) EXPECT_EQ(1, ecrtSimRequestedState(p));
    EXPECT_EQ(0, ecrtSimMasterHeld());
    jecatStopEcatLoop(0);
    EXPECT_EQ(0, jecatExitRequested());
}

}  // namespace
