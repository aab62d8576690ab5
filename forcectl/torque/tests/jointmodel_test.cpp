// Drive joint-model identification over the simulated drives.

#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "ecathal/tests/bus_fixture.h"
#include "forcectl/torque/kxmcjointmodel.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "torquecomp_types.h"
#include "fresh_torque_records.h"

namespace {

// Sets values in the simulated drives, makes the joint-model calls and checks what comes back: the
// numbers returned, the shared singleJointIdentify record, or the trace of SDO transfers. The
// joint chosen by kxmcSingleJointModelOnlineOnOff stays selected for later status and live-value
// reads, so the order of calls inside a test matters. Setup brings the bus up before it refreshes
// the records, and fixes robot code 50, on which the reference values depend.
class JointModelTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        InstallDefaultArm();
        BringUpOperational();
        FreshTorqueRecords();
        mcb.robotType = 50;
    }
    void Preset(int drive, int32_t rigidity, int32_t rod, int32_t motor)
    {
        // Objects 0x2032, 0x2033 and 0x2034 take rigidity, rod and motor in the order in which
        // real, ref and err are indexed.
        const int32_t v[3] = {rigidity, rod, motor};
        for (int k = 0; k < 3; ++k) ecrtSimSetObject(drive, (uint16_t)(0x2032 + k), 0, &v[k], 4);
    }
    std::vector<EcrtSimSdo> Trace()
    {
        // The call without a buffer only gives the count that sizes the vector; the second call
        // fills it.
        std::vector<EcrtSimSdo> t(ecrtSimSdoTrace(nullptr, 0));
        ecrtSimSdoTrace(t.data(), t.size());
        return t;
    }
    uint16_t Status()
    {
        // Starting at 9 keeps a status that was not written from looking like a pass (0) or a
        // failure (1).
        uint16_t status = 9;
        EXPECT_EQ(0, kxmcGetJointModelStatus(&status, real, ref, err));
        return status;
    }
    float real[3] = {}, ref[3] = {}, err[3] = {};
};

// The live value comes first: it shows joint 1 before any other call.
TEST_F(JointModelTest, LiveValueOfTheSelectedJoint)
{
    for (int p = 1; p <= 6; ++p) ecrtSimSetInput(p, 0x3012, 0, 1000 * p + 345);
    Step(3);
    float value = -1;
    EXPECT_EQ(0, kxmcGetJointModelDataOnline(&value));
    EXPECT_FLOAT_EQ(1345 * 0.000001f, value);
    EXPECT_EQ(1, singleJointIdentify.jointModelNum);

    ecrtSimSetInput(3, 0x3012, 0, 12345);
    Step(3);
    ASSERT_EQ(0, kxmcSingleJointModelOnlineOnOff(3, 1));
    ASSERT_EQ(0, kxmcSetJointModelType(1));
    kxmcGetJointModelDataOnline(&value);
    EXPECT_EQ(12345.0f, value);
    ASSERT_EQ(0, kxmcSetJointModelType(0));
    kxmcGetJointModelDataOnline(&value);
    EXPECT_FLOAT_EQ(0.012345f, value);
}

TEST_F(JointModelTest, OnOffAndTypeGoToTheDrives)
{
    ecrtSimSdoTraceClear();
    ASSERT_EQ(0, kxmcSingleJointModelOnlineOnOff(4, 1));
    ASSERT_EQ(0, kxmcSetJointModelType(3));
    ASSERT_EQ(0, kxmcSingleJointModelOnlineOnOff(4, 0));
    const std::vector<EcrtSimSdo> t = Trace();
    // Eight writes: one switches joint 4 on, six send the type to every drive although only joint
    // 4 is selected, and one switches joint 4 off.
    ASSERT_EQ(8u, t.size());
    EXPECT_TRUE(t[0].write && t[0].position == 4 && t[0].index == 0x2031 && t[0].value == 1);
    for (int d = 1; d <= 6; ++d)
        EXPECT_TRUE(t[d].write && t[d].position == d && t[d].index == 0x2030 && t[d].value == 3) << d;
    EXPECT_TRUE(t[7].write && t[7].position == 4 && t[7].index == 0x2031 && t[7].value == 0);
    EXPECT_EQ(4, singleJointIdentify.jointModelNum);
    EXPECT_EQ(0, singleJointIdentify.jointModelOnlineFlag);
    EXPECT_EQ(3, singleJointIdentify.JointModelType);

    // Joint numbers outside 1..6: nothing recorded, nothing sent.
    ecrtSimSdoTraceClear();
    for (uint8_t bad : {0, 7, 255}) EXPECT_EQ(-1, kxmcSingleJointModelOnlineOnOff(bad, 1)) << (int)bad;
    EXPECT_EQ(0u, Trace().size());
    EXPECT_EQ(4, singleJointIdentify.jointModelNum);
    EXPECT_EQ(0, singleJointIdentify.jointModelOnlineFlag);
}

TEST_F(JointModelTest, StatusAgainstTwiceTheReference)
{
    ASSERT_EQ(0, kxmcSingleJointModelOnlineOnOff(3, 1));
    // Exactly twice the reference still passes, and err is reference minus real: 1225010 - 2450020
    // = -1225010.
    Preset(3, 16700, 2 * 1225010, 31);
    EXPECT_EQ(0, Status());
    EXPECT_EQ(16700.0f, real[0]);
    EXPECT_EQ(1225010.0f, ref[1]);
    EXPECT_EQ(-1225010.0f, err[1]);
    EXPECT_EQ(31.0f, ref[2]);
    // One count more fails. 2450021 lies below 2^24, so a float still holds that difference
    // exactly.
    Preset(3, 16700, 2 * 1225010 + 1, 31);
    EXPECT_EQ(1, Status());
    Preset(3, 2 * 16700 + 1, 10, 10);
    EXPECT_EQ(1, Status());
    Preset(3, 0, 0, 63);
    EXPECT_EQ(1, Status());
    Preset(3, -5, -5, -5);  // below the reference passes
    EXPECT_EQ(0, Status());

    // No references outside codes 1 to 100: any positive value fails.
    mcb.robotType = 150;
    Preset(3, 0, 1, 0);
    EXPECT_EQ(1, Status());
    EXPECT_EQ(0.0f, ref[0]);
    EXPECT_EQ(0.0f, ref[1]);
    Preset(3, 0, 0, 0);
    EXPECT_EQ(0, Status());
}

TEST_F(JointModelTest, AFailedReadNeverPasses)
{
    ASSERT_EQ(0, kxmcSingleJointModelOnlineOnOff(2, 1));
    Preset(2, 100, 100, 5);
    ecrtSimFailSdo(2, 0x2033, 0, 1);
    EXPECT_EQ(1, Status());
    // Only the read of 0x2033 fails, yet the rigidity of 100 is dropped too, so err equals the
    // full reference of 16700.
    for (int k = 0; k < 3; ++k) EXPECT_EQ(0.0f, real[k]) << k;
    EXPECT_EQ(16700.0f, ref[0]);
    EXPECT_EQ(16700.0f, err[0]);
    ecrtSimFailSdo(2, 0x2033, 0, 0);
    EXPECT_EQ(0, Status());
    EXPECT_EQ(100.0f, real[1]);
}

}  // namespace
