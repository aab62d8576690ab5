// Joint constants from vqr.config and the conversion between encoder counts
// and joint angles.

#include <cmath>
#include <math.h>

#include "bus_fixture.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

class JointConstantsTest : public BusTest {
protected:
    void SetUp() override
    {
        BusTest::SetUp();
        mcb.fileError = kxCtlFileOK;
    }

    void Constants(int joint, int64_t resolution, int64_t offset, float ratio)
    {
        jlc.encResolution[joint] = resolution;
        jlc.encOffset[joint] = offset;
        jlc.gearRatio[joint] = ratio;
    }

    void WriteVqr(const std::string &joints)
    {
        root.writeFile("/usr/local/etc/controller/vqr.config", "[JUBO]\nVERSION = 1\n" + joints);
    }

    // A complete JOINTS section: limits ±170 + joint, resolution 131072,
    // ratio 101, offset 1000 × joint.
    std::string FullJoints(const char *resolution = "131072", const char *ratio = "101")
    {
        std::string text = "[JOINTS]\n";
        for (int i = 0; i < 6; ++i) {
            std::string n = std::to_string(i);
            text += "J" + n + "_MAX_PHY_POS_LIMIT = " + std::to_string(170 + i) + ".5\n";
            text += "J" + n + "_MIN_PHY_POS_LIMIT = -" + std::to_string(170 + i) + ".5\n";
            text += "J" + n + "_ENCODER_RESOLUTION = " + resolution + "\n";
            text += "J" + n + "_GEAR_RATIO = " + ratio + "\n";
            text += "J" + n + "_ENCODER_OFFSET = " + std::to_string(1000 * i) + "\n";
        }
        return text;
    }
};

TEST_F(JointConstantsTest, ConversionTable)
{
    struct Case {
        int64_t resolution, offset;
        float ratio;
        float angle;       // commanded degrees
        int64_t counts;    // expected encSet
        double back;       // degrees from those counts
    } cases[] = {
        {131072, 0, 101, 90.0f, 3309568, 90.0},  // (90 × 101 / 360) × 131072
        {360, 10, 1, 90.0f, 100, 90.0},
        {360, 10, 1, 0.5f, 10, 0.0},            // 0.5 counts truncated to 0 before the offset
        {360, 10, 1, -0.5f, 10, 0.0},           // toward zero on the negative side too
        {360, 0, 1, -1.7f, -1, -1.0},           // -1.7 counts gives -1
        {524288, -250000, 121, -45.0f, -250000 - 7929856, -45.0},
    };
    for (const Case &c : cases) {
        Constants(0, c.resolution, c.offset, c.ratio);
        how.angSet[0] = c.angle;
        how.encSet[0] = 4242;
        angleToEncoder(1, &how, &jlc);
        EXPECT_EQ(4242, how.lastEncSet[0]);
        EXPECT_EQ(c.counts, how.encSet[0]) << "angle " << c.angle;
        how.enc[0] = how.encSet[0];
        encoderToAngle(1, &how, &jlc);
        EXPECT_NEAR(c.back, how.ang[0], 1e-6) << "angle " << c.angle;
    }
    // An angle without a count (NaN, infinite) leaves the last target.
    Constants(0, 131072, 0, 101);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY, 1e30f}) {
        how.encSet[0] = 555;
        how.angSet[0] = bad;
        angleToEncoder(1, &how, &jlc);
        EXPECT_EQ(555, how.encSet[0]) << bad;
    }
    // An encoder count equal to the offset is exactly zero degrees.
    Constants(2, 131072, 777777, 101);
    how.enc[2] = 777777;
    how.ang[2] = 5;
    encoderToAngle(3, &how, &jlc);
    EXPECT_EQ(0.0, how.ang[2]);
}

TEST_F(JointConstantsTest, ConversionsTouchOnlyTheJointsAsked)
{
    for (int i = 0; i < 6; ++i) Constants(i, 360, 0, 1);
    for (int i = 0; i < 6; ++i) {
        how.enc[i] = 180;
        how.ang[i] = -1;
        how.angSet[i] = 10;
        how.encSet[i] = -7;
    }
    encoderToAngle(2, &how, &jlc);
    angleToEncoder(2, &how, &jlc);
    EXPECT_DOUBLE_EQ(180.0, how.ang[1]);
    EXPECT_EQ(-1, how.ang[2]);
    EXPECT_EQ(10, how.encSet[1]);
    EXPECT_EQ(-7, how.encSet[2]);

    double cmd[6] = {1.25, -2.5, 3, 4, 5, 6.000000001};
    loadJointPosCmd(6, &how, cmd);
    EXPECT_FLOAT_EQ(6.0f, how.angSet[5]);
    saveLastJointPosCmd(6, &how);
    saveLastEncCmd(6, &how);
    EXPECT_FLOAT_EQ(-2.5f, how.lastAngSet[1]);
    EXPECT_EQ(10, how.lastEncSet[0]);
}

TEST_F(JointConstantsTest, LoadsEveryJointAndParsesResolutionsAsReals)
{
    WriteVqr(FullJoints("1.31072e5"));
    EXPECT_EQ(0, jmcHalConfigLoad(VQRCFG, &jlc));
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(170.5f + i, jlc.jmax[i]);
        EXPECT_FLOAT_EQ(-170.5f - i, jlc.jmin[i]);
        EXPECT_EQ(131072, jlc.encResolution[i]) << "joint " << i;  // all six, not just joints 4 to 6
        EXPECT_FLOAT_EQ(101.0f, jlc.gearRatio[i]);
        EXPECT_EQ(1000 * i, jlc.encOffset[i]);
    }
    EXPECT_EQ((uint32_t)kxCtlFileOK, mcb.fileError);

    // Truncation toward zero and integer offsets with trailing text.
    WriteVqr("[JOINTS]\nJ4_ENCODER_RESOLUTION = 4095.9\nJ5_ENCODER_OFFSET = -123abc\n");
    jmcHalConfigLoad(VQRCFG, &jlc);
    EXPECT_EQ(4095, jlc.encResolution[4]);
    EXPECT_EQ(-123, jlc.encOffset[5]);
    EXPECT_EQ(131072, jlc.encResolution[3]);  // keys not in the file keep their values
}

TEST_F(JointConstantsTest, MissingConstantsRaiseTheFileErrorButTheLoadSucceeds)
{
    // No JOINTS section at all, and no file at all: the record stays zero.
    WriteVqr("[OTHER]\nJ0_GEAR_RATIO = 5\n");
    EXPECT_EQ(0, jmcHalConfigLoad(VQRCFG, &jlc));
    JLC zero = {};
    EXPECT_EQ(0, memcmp(&zero, &jlc, sizeof jlc));
    EXPECT_EQ((uint32_t)kxCtlVqrConfigLoadError, mcb.fileError);

    mcb.fileError = kxCtlFileOK;
    EXPECT_EQ(0, jmcHalConfigLoad("/usr/local/etc/controller/none.config", &jlc));
    EXPECT_EQ((uint32_t)kxCtlVqrConfigLoadError, mcb.fileError);

    // One joint without a gear ratio is enough.
    mcb.fileError = kxCtlFileOK;
    std::string joints = FullJoints();
    joints.replace(joints.find("J4_GEAR_RATIO = 101"), 19, "J4_GEAR_RATIO = 0");
    WriteVqr(joints);
    jmcHalConfigLoad(VQRCFG, &jlc);
    EXPECT_EQ((uint32_t)kxCtlVqrConfigLoadError, mcb.fileError);

}

TEST_F(JointConstantsTest, ArmTypeFromTheFirstDriveFixesTheGearRatios)
{
    ASSERT_EQ(0, jecatActiveMaster());
    for (int type : {702, 703, 901, 1}) {
        uint16_t t = (uint16_t)type;
        ecrtSimSetObject(1, 0x2003, 0, &t, 2);
        memset(&jlc, 0, sizeof jlc);
        WriteVqr(FullJoints("131072", "100"));
        EXPECT_EQ(0, jmcHalConfigLoad(VQRCFG, &jlc));
        float expected[6] = {121, 121, 121, 101, 101, 101};
        for (int i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(type == 1 ? 100.0f : expected[i], jlc.gearRatio[i]) << "type " << type << " joint " << i;
    }
    // Only the first drive decides.
    uint16_t t = 1, other = 702;
    ecrtSimSetObject(1, 0x2003, 0, &t, 2);
    ecrtSimSetObject(2, 0x2003, 0, &other, 2);
    jmcHalConfigLoad(VQRCFG, &jlc);
    EXPECT_FLOAT_EQ(100.0f, jlc.gearRatio[0]);
}

TEST_F(JointConstantsTest, UnsetConstantsGiveNoNumberRatherThanAnAngle)
{
    // The conversion itself does not guard: the file error is what stops motion.
    how.enc[0] = 1000;
    encoderToAngle(1, &how, &jlc);
    EXPECT_FALSE(isfinite(how.ang[0]));
}

}  // namespace
