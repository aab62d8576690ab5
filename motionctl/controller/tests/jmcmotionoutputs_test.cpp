// Cycle outputs and inputs: velocity offsets, torque feed-forward, the
// tool-end extended IO word and the conveyor encoder channel.

#include <stdint.h>
#include <string.h>

#include <atomic>
#include <limits>
#include <thread>

#include "ecathal/jecatbasic/jecatio.h"
#include "motionctl/iofault/jmcerror.h"
#include "motioncycle_fixture.h"

namespace {

// Sets command values in the global records, runs the cycle's output or input stage directly, and
// checks what was staged for the bus in ecat_sysjoint_temp or stored back in mcb, mpb and how. The
// staging record outlives a test, so the fixture zeroes it before each one. Unit feed-forward
// ratios and round joint limits keep the expected numbers easy to work out by hand. The last test
// instead runs the input stage in a second thread against error resets.
class MotionOutputTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        memset(ecat_sysjoint_temp, 0, sizeof ecat_sysjoint_temp);
        for (int j = 0; j < 6; ++j) {
            mpb.jointVelFFRatio[j] = 1;
            mpb.jointDynFFRatio[j] = 1;
            mpb.jointAccFFRatio[j] = 1;
            mpb.defaultJointAccel.v[j] = 1000;
            mpb.defaultJointVel.v[j] = 180;
            mpb.jCvel.v[j] = 0.036;  // degrees per cycle
        }
    }
    static int32_t stagedVelOffset(int j) { return ecat_sysjoint_temp[j].velOffset; }
    static int16_t stagedTorque(int j) { return ecat_sysjoint_temp[j].ecat_target_torque; }
};

// The expected fields are zero-based array indexes: on types 702 and 703, index 2 still has the
// 120 gear and index 3 has the next one.
struct VelOffsetCase {
    int robotType, state, interMode, mpbType;
    int32_t joint2, joint3;
};

TEST_F(MotionOutputTest, VelocityOffsetsInMotorSpeedUnits)
{
    // The fixture's 0.036 degrees per 1 ms cycle is 36 deg/s, or 6 rpm at the joint. Through the
    // 120 gear that is 720 rpm at the motor and is staged as 7200, so one unit is a tenth of an
    // rpm; 6000 corresponds to a gear of 100.
    const VelOffsetCase cases[] = {
        {702, TGEN_SERVICE, JOINT, 0, 7200, 6000},  // joints 1 to 3 of this type have the 120 gear
        {703, TGEN_SERVICE, CARTESIANLIN, 0, 7200, 6000},
        {1, TGEN_SERVICE, JOINT, 0, 6000, 6000},
        {702, TGEN_DRAG, JOINT, 0, 0, 0},
        {702, TGEN_SERVICE, JOINT, TPDCmd, 0, 0},
        {702, TGEN_SERVICE, SERVOJOINT, 0, 0, 0},
        {901, TGEN_SERVICE, SERVOJOINT, 0, 6000, 6000},  // streamed joints keep the offset on this type
        {901, TGEN_SERVICE, JSPLINEPOINT, 0, 0, 0},
        {1, TGEN_SERVICE, CARTESIANSPIRAL, 0, 0, 0},
        {1, TGEN_SERVICE, CARTDISCRETEP, 0, 0, 0},
    };
    for (const VelOffsetCase &c : cases) {
        mcb.robotType = c.robotType;
        mpb.state = c.state;
        mpb.interMode = c.interMode;
        mpb.mpbType = c.mpbType;
        jmcProcessOutput();
        EXPECT_EQ(c.joint2, stagedVelOffset(2)) << c.robotType << " mode " << c.interMode;
        EXPECT_EQ(c.joint3, stagedVelOffset(3)) << c.robotType << " mode " << c.interMode;
    }
    // Type 1 in JOINT service gave index 3 an offset of 6000 in the table above, so the 0 expected
    // below comes from the joint count alone.
    mpb.sysJntsNo = 3;  // joints beyond the arm get none
    mpb.state = TGEN_SERVICE;
    mpb.interMode = JOINT;
    jmcProcessOutput();
    EXPECT_EQ(0, stagedVelOffset(3));
}

TEST_F(MotionOutputTest, TorqueSetPointCarriesAccelerationFeedForwardOnlyWhileServicing)
{
    mpb.jCacc.v[0] = 0.000002;  // ff = 1000 * 0.000002 * 1e6 / 1000 = 2
    mpb.jointDynFFRatio[0] = 0.5;
    // The set current is scaled by its own ratio before the feed-forward is added: 100 * 0.5 + 2 =
    // 52. Outside service the 2 drops out and 50 remains.
    how.currentSet[0] = 100;
    mpb.state = TGEN_SERVICE;
    jmcProcessOutput();
    EXPECT_EQ(52, mpb.currentSetFF[0]);
    EXPECT_FLOAT_EQ(2.0f, mpb.msDynTest[0]);
    EXPECT_EQ(52, stagedTorque(0));

    mpb.state = TGEN_IDLE;
    jmcProcessOutput();
    EXPECT_EQ(50, mpb.currentSetFF[0]);
    EXPECT_FLOAT_EQ(0.0f, mpb.msDynTest[0]);
}

TEST_F(MotionOutputTest, LargeFeedForwardSaturatesInsteadOfWrapping)
{
    mpb.state = TGEN_SERVICE;
    mpb.jCacc.v[1] = 0.04;   // 40000 units: beyond int16
    mpb.jCacc.v[2] = -0.04;
    mpb.defaultJointAccel.v[4] = 0;  // no divisor: no feed-forward
    mpb.jCacc.v[4] = 1;
    // Scaled by 2 this is 60000, so joint 3 passes the int16 range through its set current, with
    // no acceleration feed-forward involved.
    how.currentSet[3] = 30000;
    mpb.jointDynFFRatio[3] = 2;
    int16_t ff[6] = {};
    // Called on its own first, to show that the feed-forward term is already limited before
    // jmcProcessOutput adds the scaled current and limits the sum again.
    accFeedForwardTorque(ff);
    EXPECT_EQ(32767, ff[1]);
    EXPECT_EQ(-32768, ff[2]);
    EXPECT_EQ(0, ff[4]);

    jmcProcessOutput();
    EXPECT_EQ(32767, mpb.currentSetFF[1]);
    EXPECT_EQ(-32768, mpb.currentSetFF[2]);
    EXPECT_EQ(32767, mpb.currentSetFF[3]);
}

TEST_F(MotionOutputTest, SafetyBoardSupervisionWordsOnlyWithTheBoard)
{
    // The low 16 bits of 70000 are 4464, and collision mode 1 sets bit 16 above them. Joint 1
    // stays in mode 0, so its word is just the truncated residual, 1234.
    mpb.momentumObserverValue[0] = 70000.7;  // only the low 16 bits go out
    mpb.jointCollisionMode[0] = 1;
    mpb.momentumObserverValue[1] = 1234.9;
    // Expected counts are 9 / 360 * 100 * 131072 = 327680.
    mpb.dualEncCollisionValue[1] = 9;  // degrees, turned into encoder counts
    jlc.gearRatio[1] = 100;
    jlc.encResolution[1] = 1 << 17;
    // The quotient is 55.6 and is cut to 55. The margin of 10 is not applied to a joint at rest:
    // joint 3 has speed 0 and must send 0, not 5.
    mpb.jCvel.v[2] = 0.09;  // 90 deg/s against 180: (90 + 10) / 180 * 100
    mpb.jCvel.v[3] = 0;

    mcb.safetyPara.safetyStopEnable = 0;
    jmcProcessOutput();
    EXPECT_EQ(0, ecat_sysjoint_temp[0].collDetAndMomObs);
    EXPECT_EQ(0, ecat_sysjoint_temp[1].dualEncCollThreshold);
    EXPECT_EQ(0, ecat_sysjoint_temp[2].TCPDecSpeed);

    mcb.safetyPara.safetyStopEnable = 2;
    jmcProcessOutput();
    EXPECT_EQ((int32_t)(0x10000u | (uint16_t)70000), ecat_sysjoint_temp[0].collDetAndMomObs);
    EXPECT_EQ(1234, ecat_sysjoint_temp[1].collDetAndMomObs);
    EXPECT_EQ((int32_t)(9.0 / 360.0 * 100 * (1 << 17)), ecat_sysjoint_temp[1].dualEncCollThreshold);
    EXPECT_EQ(55, ecat_sysjoint_temp[2].TCPDecSpeed);
    EXPECT_EQ(0, ecat_sysjoint_temp[3].TCPDecSpeed);

    // Residuals and thresholds that are not finite go out as 0; values
    // beyond the 32-bit range saturate instead of wrapping.
    const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    // Residuals are limited to 32 bits first and then cut to the low 16: 1e12 becomes INT32_MAX
    // and leaves 0xFFFF, -1e12 becomes INT32_MIN and leaves 0, and -2.9 truncates to -2. With
    // collision mode 1 the threshold is sent as a plain whole number, 78.000003 as 78, without the
    // conversion from degrees.
    const struct {
        double residual, threshold;
        int32_t word, counts;
    } cases[] = {{nan, nan, 0x10000, 0},
                 {inf, -inf, 0x10000, 0},
                 {1e12, 3e9, (int32_t)(0x10000u | 0xFFFFu), INT32_MAX},
                 {-1e12, -3e9, 0x10000, INT32_MIN},
                 {-2.9, 78.00000309944153, (int32_t)(0x10000u | (uint16_t)-2), 78}};
    for (const auto &c : cases) {
        mpb.momentumObserverValue[4] = c.residual;
        mpb.dualEncCollisionValue[4] = c.threshold;
        mpb.jointCollisionMode[4] = 1;
        jmcProcessOutput();
        EXPECT_EQ(c.word, ecat_sysjoint_temp[4].collDetAndMomObs) << c.residual;
        EXPECT_EQ(c.counts, ecat_sysjoint_temp[4].dualEncCollThreshold) << c.threshold;
    }
    // Back in mode 0 the threshold is taken as degrees again; 1e9 degrees is about 3.6e13 counts,
    // so the limit has to act after the conversion.
    mpb.jointCollisionMode[4] = 0;
    mpb.dualEncCollisionValue[4] = 1e9;  // degrees: beyond the range in counts
    jlc.gearRatio[4] = 100;
    jlc.encResolution[4] = 1 << 17;
    jmcProcessOutput();
    EXPECT_EQ(INT32_MAX, ecat_sysjoint_temp[4].dualEncCollThreshold);
    memset(&jlc, 0, sizeof jlc);
}

TEST_F(MotionOutputTest, ToolEndExtendedIoOnlyWithAMatchingBoard)
{
    const int boards[][3] = {{0x30, 0, 1}, {0x30, 1, 0}, {0x50, 2, 1}, {0x50, 3, 0}, {0, 0, 0}};
    for (const auto &b : boards) {
        mcb.fsCompanyID = b[0];
        mcb.fsDeviceID = b[1];
        // Non-zero patterns in both words make the forced 0 visible on boards without the extended
        // IO.
        mcb.axleExtInputOrigin = 0x55;
        mcb.axleExtOutputOrigin = 0xAA;
        jmcProcessInputs();
        jmcProcessOutput();
        EXPECT_EQ(b[2], jmcHasAxleExtIO()) << b[0] << "/" << b[1];
        if (b[2] == 0) {  // no such word on this board: forced to 0 every cycle
            EXPECT_EQ(0u, mcb.axleExtInputOrigin) << b[0] << "/" << b[1];
            EXPECT_EQ(0u, mcb.axleExtOutputOrigin) << b[0] << "/" << b[1];
        }
    }
}

TEST_F(MotionOutputTest, ConveyorEncoderChannel)
{
    ecat_sysio_temp.ecat_encoder_input[1] = 4321;
    mcb.conveyorPara.encoderChannel = 1;
    jmcProcessInputs();
    EXPECT_EQ(4321, mcb.conveyorPara.encoderPos);
    EXPECT_EQ((uint32_t)kxCtlParaOK, mcb.paraError);

    mcb.conveyorPara.encoderChannel = 2;
    // The changed count would show up in encoderPos if the refused channel 2 still read channel 1;
    // the last good position has to stay.
    ecat_sysio_temp.ecat_encoder_input[1] = 99;
    jmcProcessInputs();
    EXPECT_EQ(0x19000010u, mcb.paraError);
    EXPECT_EQ(4321, mcb.conveyorPara.encoderPos);
    memset(&ecat_sysio_temp, 0, sizeof ecat_sysio_temp);
}

TEST_F(MotionOutputTest, StateDrivenOutputsFollowTheRobotEachCycle)
{
    assignDo(8, 2);    // RUNSTATUS
    assignDo(9, 19);   // MODESTATUS
    assignDo(10, 13);  // PAUSESTATUS
    mcb.mode = 0;
    mpb.state = TGEN_PAUSE;
    jmcProcessOutput();
    EXPECT_TRUE(doIsOn(8));
    EXPECT_FALSE(doIsOn(9));
    EXPECT_TRUE(doIsOn(10));
    // The output stage also hands the buffer on to the image and the device record.
    EXPECT_EQ(howOutputBuf.pioOutput[0], how.pioOutput);
    EXPECT_EQ(how.pioOutput, halexDeviceConfig.DOAOStatus.exhalSysDout);

    mcb.mode = 1;
    mpb.state = TGEN_IDLE;
    // The fixture leaves a command speed of 0.036 on the joints; it is taken away so that the arm
    // is idle and at rest when the run output is expected to drop.
    mpb.jCvel = JNTS{};
    jmcProcessOutput();
    EXPECT_FALSE(doIsOn(8));
    EXPECT_TRUE(doIsOn(9));
    EXPECT_FALSE(doIsOn(10));
}

// An error reset from a command thread reads the external axes' status while
// the cycle, with no axis configured, clears it every cycle.
TEST_F(MotionOutputTest, ErrorResetWhileTheCycleClearsTheExternalAxesStatus)
{
    // With no axis configured, every pass of the input stage rewrites the status that the resets
    // are reading, so the two threads meet on it throughout the loop.
    mcb.exAxisControl.exAxisNum = 0;
    std::atomic<bool> stop{false};
    std::thread cycle([&stop] {
        while (!stop.load()) jmcProcessInputs();
    });
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
        uint8_t flag = 0;
        if (jmcResetAllError(&flag) != 0) ++refused;
    }
    stop = true;
    // The join has to come before the status is read below, as the cycle thread writes it until
    // then.
    cycle.join();
    EXPECT_EQ(0, refused);
    for (const EXTERNALAXIS_STATUS &s : mpb.externalAxisStatus) EXPECT_EQ(0, (int)s.exAxisErrorCode);
}

}  // namespace
