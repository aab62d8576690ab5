// Safety-signal handlers on fixture blocks: DIs 8..15 set in the logical
// input word, the safety-stop inputs in the tool-box word. The handlers keep
// their previous levels for the whole process, so each test first brings its
// inputs low for one call.

#include "iofault_fixture.h"
#include "motionctl/iofault/jmcioconfig.h"
#include "motionctl/iofault/jmcsafetysignal.h"

namespace {

class SignalTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        mcb.safetyStopCloseFlag = 1;  // active while the raw bit is 1
        mcb.stopReq = 0;
        mcb.pauseReq = 0;
        mcb.safetyDoorAlarm = kxSafetyDoorNoAlarm;
        all();
    }
    static void assignDi(int no, int function) { mcb.diConfig[no - 8] = function; }
    static void di(int no, bool on)
    {
        if (on)
            howInputBuf.pioInput[0] |= (uint16_t)(1u << no);
        else
            howInputBuf.pioInput[0] &= (uint16_t) ~(1u << no);
    }
    static void safetyStop(int input, bool on)
    {
        if (on)
            howInputBuf.toolBoxInput[0] |= (uint16_t)(1u << input);
        else
            howInputBuf.toolBoxInput[0] &= (uint16_t) ~(1u << input);
    }
    static void all()
    {
        safetyDoorSignalHandle();
        pauseResumeSignalHandle();
        safetyStopSignalHandle();
        emergencyStopInSignalHandle();
        reduceModeSignalHandle();
    }
};

TEST_F(SignalTest, EmergencyStopFlagIsTheOrOfItsSources)
{
    assignDi(8, 20);
    assignDi(9, 21);
    assignDo(10, 20);
    assignDo(11, 21);
    emergencyStopInSignalHandle();
    di(8, true);
    di(9, true);
    emergencyStopInSignalHandle();
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ(1, mcb.emergencyStopFlag);
    // Releasing one of two held inputs keeps the flag and both outputs.
    di(9, false);
    emergencyStopInSignalHandle();
    EXPECT_EQ(1, mcb.emergencyStopFlag);
    EXPECT_TRUE(doIsOn(10));
    EXPECT_TRUE(doIsOn(11));
    di(8, false);
    emergencyStopInSignalHandle();
    EXPECT_EQ(0, mcb.emergencyStopFlag);
    EXPECT_FALSE(doIsOn(10));
    EXPECT_FALSE(doIsOn(11));
    // The stop button counts as a source as well.
    howInputBuf.toolBoxInput[0] = 1u << 2;
    emergencyStopInSignalHandle();
    EXPECT_EQ(1, mcb.emergencyStopFlag);
    EXPECT_TRUE(doIsOn(10));
    howInputBuf.toolBoxInput[0] = 0;
    emergencyStopInSignalHandle();
}

TEST_F(SignalTest, SafetyStopPausesAndStaysPausedOnRelease)
{
    mcb.safetyStopPauseFlag = 1;
    mcb.safetyPara.safetyStopEnable = 2;
    safetyStop(0, true);
    safetyStopSignalHandle();
    EXPECT_EQ(1, mcb.pauseReq);
    EXPECT_EQ(0, mcb.stopReq);
    EXPECT_EQ((uint32_t)kxSafetyDoorAlarm, mcb.safetyDoorAlarm);
    EXPECT_EQ(1, mcb.safetyPara.pStopFlag);
    mpb.state = TGEN_PAUSE;
    safetyStop(0, false);
    safetyStopSignalHandle();
    EXPECT_EQ(1, mcb.pauseReq);  // left for the operator
    EXPECT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm);
    EXPECT_EQ(0, mcb.safetyPara.pStopFlag);
}

TEST_F(SignalTest, SafetyStopInStopModeResumesTheIdleArm)
{
    mcb.safetyStopPauseFlag = 0;
    safetyStop(1, true);
    safetyStopSignalHandle();
    EXPECT_EQ(1, mcb.stopReq);
    mcb.pauseReq = 1;
    safetyStop(1, false);
    safetyStopSignalHandle();
    EXPECT_EQ(0, mcb.pauseReq);
    EXPECT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm);
}

TEST_F(SignalTest, SafetyStopRaisedDuringABusFaultActsWhenTheBusRecovers)
{
    mpb.slaveNumAbnormal = 1;
    safetyStop(0, true);
    safetyStopSignalHandle();
    EXPECT_EQ(0, mcb.stopReq);
    mpb.slaveNumAbnormal = 0;
    safetyStopSignalHandle();
    EXPECT_EQ(1, mcb.stopReq);
    EXPECT_EQ((uint32_t)kxSafetyDoorAlarm, mcb.safetyDoorAlarm);
    safetyStop(0, false);
    safetyStopSignalHandle();
}

TEST_F(SignalTest, PauseIsEdgeDrivenAndResumeWaitsForTheSafetyStop)
{
    assignDi(12, 4);
    assignDi(13, 5);
    pauseResumeSignalHandle();
    safetyStop(0, true);
    di(12, true);
    di(13, true);
    for (int i = 0; i < 3; i++) pauseResumeSignalHandle();
    EXPECT_EQ(1, mcb.pauseReq);
    safetyStop(0, false);
    pauseResumeSignalHandle();  // the resume edge was during the safety stop
    EXPECT_EQ(1, mcb.pauseReq);
    di(13, false);
    pauseResumeSignalHandle();
    di(13, true);
    pauseResumeSignalHandle();
    EXPECT_EQ(0, mcb.pauseReq);
    di(12, false);
    di(13, false);
    pauseResumeSignalHandle();
}

TEST_F(SignalTest, SafetyDoorWithAndWithoutItsResumeInput)
{
    assignDi(14, 41);
    safetyDoorSignalHandle();
    di(14, true);
    safetyDoorSignalHandle();
    EXPECT_EQ(1, mcb.pauseReq);
    EXPECT_EQ((uint32_t)kxSafetyDoorAlarm, mcb.safetyDoorAlarm);
    di(14, false);
    safetyDoorSignalHandle();
    EXPECT_EQ(0, mcb.pauseReq);
    // With a resume input the door's release alone does not resume.
    assignDi(15, 42);
    di(14, true);
    safetyDoorSignalHandle();
    di(14, false);
    safetyDoorSignalHandle();
    EXPECT_EQ(1, mcb.pauseReq);
    di(15, true);
    safetyDoorSignalHandle();
    EXPECT_EQ(0, mcb.pauseReq);
    EXPECT_EQ((uint32_t)kxSafetyDoorNoAlarm, mcb.safetyDoorAlarm);
    di(15, false);
    safetyDoorSignalHandle();
}

TEST_F(SignalTest, ReducedSpeedFollowsItsDiOrTheModbusRequest)
{
    assignDi(8, 22);
    assignDo(10, 26);
    assignDo(11, 27);
    reduceModeSignalHandle();
    EXPECT_FALSE(doIsOn(10));
    EXPECT_TRUE(doIsOn(11));
    di(8, true);
    reduceModeSignalHandle();
    EXPECT_EQ(1, mcb.reduceMode1Flag);
    EXPECT_EQ(0, mcb.reduceMode2Flag);
    EXPECT_TRUE(doIsOn(10));
    EXPECT_FALSE(doIsOn(11));
    di(8, false);
    reduceModeSignalHandle();
    EXPECT_EQ(0, mcb.reduceMode1Flag);

    // A held request keeps mode 2 on without a DI; its release ends it.
    jmcSetModbusTCPReduceMode2State(1);
    for (int i = 0; i < 3; i++) reduceModeSignalHandle();
    EXPECT_EQ(1, mcb.reduceMode2Flag);
    EXPECT_TRUE(doIsOn(10));
    jmcSetModbusTCPReduceMode2State(0);
    reduceModeSignalHandle();
    EXPECT_EQ(0, mcb.reduceMode2Flag);
    EXPECT_TRUE(doIsOn(11));

    // Mode 3 stops on the rise of its request, once.
    EXPECT_EQ(0, mcb.stopReq);
    jmcSetModbusTCPReduceMode3State(1);
    reduceModeSignalHandle();
    EXPECT_EQ(1, mcb.stopReq);
    mcb.stopReq = 0;
    reduceModeSignalHandle();
    EXPECT_EQ(0, mcb.stopReq);
    jmcSetModbusTCPReduceMode3State(0);
    reduceModeSignalHandle();
}

}  // namespace
