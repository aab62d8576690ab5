// Forward kinematics and the fault checks of the cycle: error words to stop
// requests and error outputs, the wrist singularity, the gripper fault and
// the frozen angles of invalid bus data.

#include <string.h>

#include "motioncycle_fixture.h"

namespace {

// Puts a fault condition straight into the shared records, runs jmcCheckForFaults or
// jmcDoForwardKins, and reads back the stop request, the digital outputs or the joint angles.
// Output 8 carries the error stop, assigned here after the base set-up, and output 9 gets the
// function under test. Because the records are global, a test that resets the blocks between its
// rows must assign both outputs again before the next pass.
class MotionFaultTest : public MotionCycleTest {
protected:
    void SetUp() override
    {
        MotionCycleTest::SetUp();
        assignDo(8, 1);  // ERRORSTOP
    }
};

struct ErrorWordCase {
    const char *name;
    uint32_t *word;
    uint32_t faultValue;
    uint8_t doFunction;
    bool stops;
};

TEST_F(MotionFaultTest, ErrorWordsToStopAndOutputs)
{
    const ErrorWordCase cases[] = {
        {"command point", &mcb.cmdPointError, 0x10000001, 29, true},
        {"io", &mcb.ioError, 0x16000008, 35, true},
        {"file", &mcb.fileError, 0x18000003, 37, true},
        {"parameter", &mcb.paraError, 0x19000010, 40, true},
        {"alarm", &mcb.alarm, 0x20000001, 42, false},
        {"safety door", &mcb.safetyDoorAlarm, 0x21000001, 43, false},
        {"motion alarm", &mcb.motionAlarm, 0x22000002, 44, false},
        {"interference", &mcb.interfereAlarm, 0x23000001, 45, false},
        {"safety plane", &mcb.safetyPlaneAlarm, 0x25000001, 46, false},
    };
    for (const ErrorWordCase &c : cases) {
        // The alarm rows expect stopReq 0 straight after rows that raised it, so each row has to
        // start from reset blocks.
        ResetMotionBlocks();
        assignDo(8, 1);
        assignDo(9, c.doFunction);
        // The good value is read back after the reset rather than taken as 0, since an error word
        // at rest can hold an OK code of its own.
        const uint32_t ok = *c.word;
        *c.word = c.faultValue;
        jmcCheckForFaults();
        EXPECT_EQ(c.stops ? 1 : 0, mcb.stopReq) << c.name;
        EXPECT_EQ(c.stops, doIsOn(8)) << c.name;
        EXPECT_TRUE(doIsOn(9)) << c.name;

        // Cleared again: its output follows, the error-stop output stays for the reset.
        *c.word = ok;
        jmcCheckForFaults();
        EXPECT_FALSE(doIsOn(9)) << c.name;
        EXPECT_EQ(c.stops, doIsOn(8)) << c.name;
    }
}

TEST_F(MotionFaultTest, CollisionStopsOnlyUnderAStoppingStrategy)
{
    assignDo(9, 32);  // COLLISIONERROUT
    mcb.collisionError = 0x13000001;
    mcb.collisionPauseFlag = 1;
    jmcCheckForFaults();
    EXPECT_TRUE(doIsOn(9));
    EXPECT_EQ(0, mcb.stopReq);

    // Only the flag changes here: the collision error of the first pass still stands, so going
    // from 1 to 3 is what brings the stop.
    mcb.collisionPauseFlag = 3;
    jmcCheckForFaults();
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_TRUE(doIsOn(8));
}

TEST_F(MotionFaultTest, GripperFaultClearsTheGripperRecordInTheSameCycle)
{
    assignDo(9, 36);  // GRIPPERERROUT
    mcb.gripperControl.faultStatus = 0x0004;
    mcb.gripperControl.motionReq[2] = 1;
    mpb.gripperState[5] = GRIPPER_SERVICE;
    jmcCheckForFaults();
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_TRUE(doIsOn(9));
    EXPECT_EQ(0, mcb.gripperControl.faultStatus);
    EXPECT_EQ(0, mcb.gripperControl.motionReq[2]);
    // Entry 5 was in GRIPPER_SERVICE; the fault puts the whole array at 1, not just the gripper
    // that was moving.
    for (int g : mpb.gripperState) EXPECT_EQ(1, g);

    jmcCheckForFaults();  // the record is clear now
    EXPECT_FALSE(doIsOn(9));
}

struct WristCase {
    unsigned int mode;
    int robotType;
    int interMode;
    double j5;
    uint8_t protect;
    bool singular;
};

TEST_F(MotionFaultTest, WristSingularityOfCartesianPaths)
{
    // Around 0 the rows bracket a limit of 0.01 degrees: 0.005 and -0.009 are singular, 0.011 is
    // not. Types 901 and 902 are singular around 180 as well, the 902 row even with the protection
    // flag at 1, while type 1 passes at 180.004.
    const WristCase cases[] = {
        {0, 1, CARTESIANLIN, 0.005, 0, true},
        {0, 1, CARTESIANLIN, -0.009, 0, true},
        {0, 1, CARTESIANLIN, 0.011, 0, false},
        {1, 1, CARTESIANLIN, 0.005, 0, false},   // manual mode: not this phase's concern
        {0, 1, JOINT, 0.005, 0, false},          // joint motions pass the wrist freely
        {0, 1, CARTESIANLIN, 0.005, 1, false},   // singularity protection handles it
        {0, 902, CARTESIANARC, 180.004, 1, true},
        {0, 901, CARTTRAJECTORY, 179.995, 0, true},
        {0, 1, CARTESIANARC, 180.004, 0, false},
    };
    for (const WristCase &c : cases) {
        ResetMotionBlocks();
        assignDo(8, 1);
        assignDo(9, 38);  // STRANGEPOSERROUT
        mcb.mode = c.mode;
        mcb.robotType = c.robotType;
        mcb.strangeProtectFlag = c.protect;
        mpb.interMode = c.interMode;
        // Index 4 is the fifth joint. The angle is written directly because no forward kinematics
        // runs in this test to derive it from encoder counts.
        mpb.j6.v[4] = c.j5;
        jmcCheckForFaults();
        EXPECT_EQ(c.singular ? 1 : 0, mpb.strangePos) << c.robotType << " j5 " << c.j5;
        EXPECT_EQ(c.singular ? 1 : 0, mcb.stopReq) << c.robotType << " j5 " << c.j5;
        EXPECT_EQ(c.singular, doIsOn(8)) << c.robotType << " j5 " << c.j5;
        EXPECT_EQ(c.singular, doIsOn(9)) << c.robotType << " j5 " << c.j5;
    }
}

TEST_F(MotionFaultTest, InvalidBusDataFreezesTheJointAngles)
{
    mcb.robotType = 1;
    for (int j = 0; j < 6; ++j) {
        jlc.encResolution[j] = 1 << 17;
        jlc.gearRatio[j] = 100;
        jlc.encOffset[j] = 0;
        // One joint turn is 131072 * 100 = 13107200 counts, so a 36th of it is 10 degrees. The
        // division truncates to 364088, an error of about 0.00002 degrees, well inside the 1e-3
        // tolerance below.
        how.enc[j] = (int64_t)(1 << 17) * 100 / 36;  // 10 degrees
    }
    EXPECT_EQ(1, jmcDoForwardKins());
    EXPECT_NEAR(10.0, mpb.j6.v[2], 1e-3);
    const TRSF goodPose = mpb.t6;

    mpb.slaveNumAbnormal = 1;
    // Count 0 would convert to 0 degrees, so a joint still at 10 shows that the count was ignored.
    how.enc[2] = 0;
    jmcDoForwardKins();
    EXPECT_NEAR(10.0, mpb.j6.v[2], 1e-3);
    EXPECT_DOUBLE_EQ(goodPose.p.x, mpb.t6.p.x);

    // The count is still 0; with the flag lowered the same value is now converted and the joint
    // moves to 0.
    mpb.slaveNumAbnormal = 0;
    jmcDoForwardKins();
    EXPECT_NEAR(0.0, mpb.j6.v[2], 1e-9);
    memset(&jlc, 0, sizeof jlc);
}

}  // namespace
