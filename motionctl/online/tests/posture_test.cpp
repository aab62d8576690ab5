/*
 * Checks that the motion setters change the parameter blocks and the user configuration file
 * together, and that a refused value changes neither. Each test starts from a small configuration
 * file below a temporary root and freshly initialised blocks. The setters are called directly, and
 * stored then reads the file back to compare it with mcb and mpb.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "basetools/tools_config.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "test_root.h"

namespace {

const char kUserConfig[] = "/usr/local/etc/controller/user.config";

class MotionSettings : public ::testing::Test {
protected:
    // The file gets a known value for each key that the tests read back, so a refused setter can
    // be recognised by the value still being there.
    void SetUp() override {
        std::filesystem::create_directories(root.path("/usr/local/etc/controller"));
        FILE *f = std::fopen(root.path(kUserConfig).c_str(), "w");
        ASSERT_NE(nullptr, f);
        std::fputs("[USER_PARAM]\nPOSITIONPOSTURE_STRATEGY = 0\nARCCIRCLEPOSTURE_STRATEGY = 0\n"
                   "MAXACC_RATIO = 1\nACCSMOOTH_CTL = 0\n",
                   f);
        // Closing flushes the text, so later lookups find the complete file.
        std::fclose(f);
        std::memset(&mpb, 0, sizeof(mpb));
        jmcmcbinit(&mcb);
        mpb.sysJntsNo = 6;
    }

    // atof gives 0 for text that is no number, so the check on the lookup is what tells a missing
    // key from a stored 0.
    double stored(const char *key) {
        char value[128] = {0};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(kUserConfig, "USER_PARAM", key, &line, value)) << key;
        return std::atof(value);
    }

    TestRoot root;
};

TEST_F(MotionSettings, AccelerationTableFollowsTheRobotType) {
    struct Case {
        int robotType;
        int accValue;
        double expected[6];
    };
    // The last joints get the requested value itself; on most types the first two or three get
    // less, scaled by accValue / 360. Type 902 at 1440 has a ratio of 4, and 4 * 240 = 960 for
    // joints 1 and 2.
    const Case cases[] = {
        {901, 720, {600, 600, 600, 720, 720, 720}},
        {401, 720, {240, 240, 240, 720, 720, 720}},
        {1050, 360, {120, 120, 120, 360, 360, 360}},
        {902, 1440, {960, 960, 1440, 1440, 1440, 1440}},
        {250, 360, {240, 240, 360, 360, 360, 360}},
        {101, 1440, {1440, 1440, 1440, 1440, 1440, 1440}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.robotType);
        // Must be set before the call, because the setter picks the table by robot type.
        mcb.robotType = k.robotType;
        ASSERT_EQ(0, jmcSetMaxAccValue(k.accValue));
        for (int j = 0; j < 6; j++) EXPECT_DOUBLE_EQ(k.expected[j], mpb.defaultJointAccel.v[j]) << "joint " << j;
        EXPECT_DOUBLE_EQ(k.accValue / 360.0, mcb.maxAccRatio);
        EXPECT_NEAR(k.accValue / 360.0, stored("MAXACC_RATIO"), 1e-5);
    }
}

TEST_F(MotionSettings, OutOfRangeValuesAreRefusedAndChangeNothing) {
    mcb.robotType = 901;
    ASSERT_EQ(0, jmcSetMaxAccValue(720));
    // One below and one above the range; 360 and 1440 themselves are accepted. The values from the
    // accepted 720 must remain, a ratio of 720 / 360 = 2.
    EXPECT_EQ(-1, jmcSetMaxAccValue(359));
    EXPECT_EQ(-1, jmcSetMaxAccValue(1441));
    EXPECT_DOUBLE_EQ(2.0, mcb.maxAccRatio);
    EXPECT_DOUBLE_EQ(600, mpb.defaultJointAccel.v[0]);

    EXPECT_EQ(-1, jmcSetPositionPosturePlan(2));
    EXPECT_EQ(-1, jmcSetArcCirclePosturePlan(2));
    EXPECT_EQ(-1, jmcAccSmoothStartEnd(2));
    EXPECT_EQ(0, stored("POSITIONPOSTURE_STRATEGY"));
    EXPECT_EQ(0, stored("ARCCIRCLEPOSTURE_STRATEGY"));
    EXPECT_EQ(0, stored("ACCSMOOTH_CTL"));
}

TEST_F(MotionSettings, SwitchesAreStoredInTheBlockAndTheFile) {
    EXPECT_EQ(0, jmcSetPositionPosturePlan(1));
    EXPECT_EQ(0, jmcSetArcCirclePosturePlan(1));
    EXPECT_EQ(0, jmcAccSmoothStartEnd(1));
    EXPECT_EQ(1, mcb.positionPostureStrategy);
    EXPECT_EQ(1, mcb.arccirclePostureStrategy);
    EXPECT_EQ(1, mcb.accSmoothCtl);
    EXPECT_EQ(1, stored("POSITIONPOSTURE_STRATEGY"));
    EXPECT_EQ(1, stored("ARCCIRCLEPOSTURE_STRATEGY"));
    EXPECT_EQ(1, stored("ACCSMOOTH_CTL"));
}

TEST_F(MotionSettings, SmoothingLeavesOtherMotionTypesUntouched) {
    // Smoothing is switched on, so the untouched pose and joints are due to the motion type and
    // not to the switch.
    mcb.accSmoothCtl = 1;
    double joints[6] = {1, 2, 3, 4, 5, 6};
    TRSF pose;
    unitTrsf(&pose);
    pose.p = {7, 8, 9};
    const TRSF before = pose;
    EXPECT_EQ(0, jmcAccSmoothProcess(CARTESIANSPIRAL, pose, pose, pose, 10, joints, &pose));
    EXPECT_EQ(0, std::memcmp(&before, &pose, sizeof(pose)));
    EXPECT_EQ(3, joints[2]);
}

}  // namespace
