// Safety limits and stop settings: each setter's checks, the live value and
// the saved key.

#include <cstring>

#include <math.h>

#include "peridrv/jdevfuncsafetycom.h"
#include "iofault_fixture.h"
#include "motionctl/controller/jmcmotioncycleservices.h"
#include "motionctl/iofault/jmcsafetylimits.h"

namespace {

// Fixture with a user config that already holds the keys the setters save, all at zero, so a test
// can tell a saved key from an untouched one by its value.
class LimitsTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        std::string text = userConfigText;
        // Every family's joint-limit key, so that only the chosen ones change.
        for (const char *kind : {"MAX", "MIN"})
            for (const char *stem : {"J1", "J2", "J3", "J4", "J5", "J6", "LYR_J1", "LYR_J5", "LYR_J6", "KX3_LEFT_J2",
                                     "KX3_LEFT_J4", "KX3_J3", "HB_J3", "HB_J4", "HB_J5", "GC10_J5", "PZ3_J5",
                                     "KX3HBL_J6"})
                text += std::string(stem) + "_" + kind + "_JOINT_LIMIT = 0.000000\n";
        for (const char *key : {"SAFETY_STOP_PAUSE", "SAFETY_OPEN_CLOSE", "COLLISION_ERROR_TIME"}) text += std::string(key) + " = 0.000000\n";
        text += "[REDUCEMODE_PARAM]\n";
        for (int m = 1; m <= 2; m++) {
            for (int j = 1; j <= 6; j++) text += "REDUCEMODE" + std::to_string(m) + "_J" + std::to_string(j) + "_V = 0.000000\n";
            text += "REDUCEMODE" + std::to_string(m) + "_TCP_V = 0.000000\n";
        }
        root.writeFile(userConfig, text);
        // These defaults are the upper bounds that ReducedSpeedBounds probes: 180 for a joint and
        // 1000 for the TCP.
        for (int j = 0; j < 6; j++) mpb.defaultJointVel.v[j] = 180;
        mpb.defaultTransVel = 1000;
        // The board frame is a global that outlives a test, so it is zeroed here; otherwise a
        // limit mirrored by an earlier test could pass for a new one.
        memset(&g_fs_frame, 0, sizeof g_fs_frame);
    }
};

TEST_F(LimitsTest, JointLimitKeysFollowTheRobotFamily)
{
    const struct {
        int type;
        // Each row lists the one key per joint that the type must use. The other stems in the file
        // must stay at zero.
        const char *keys[6];  // J1..J6
    } cases[] = {
        {750, {"J1", "J2", "HB_J3", "HB_J4", "HB_J5", "J6"}},
        {702, {"J1", "J2", "J3", "J4", "J5", "KX3HBL_J6"}},
        {550, {"LYR_J1", "J2", "KX3_J3", "J4", "LYR_J5", "LYR_J6"}},
        {650, {"LYR_J1", "J2", "J3", "J4", "LYR_J5", "LYR_J6"}},
        {3, {"J1", "KX3_LEFT_J2", "KX3_J3", "KX3_LEFT_J4", "J5", "J6"}},
        {902, {"J1", "J2", "J3", "J4", "GC10_J5", "J6"}},
        {901, {"J1", "J2", "KX3_J3", "J4", "PZ3_J5", "J6"}},
    };
    // The values are negative and differ per joint, so a joint saved under another joint's key
    // shows up, and the minus sign marks a changed key in the text search below.
    const double lower[6] = {-11, -12, -13, -14, -15, -16};
    for (const auto &c : cases) {
        // Rewrites the config for each type; without it the keys saved for the previous type would
        // be counted again.
        SetUp();
        mcb.robotType = c.type;
        ASSERT_EQ(0, jmcSetJointLimitMin(lower));
        const std::string text = root.readFile(userConfig);
        int changed = 0;
        // Untouched keys read "= 0.000000" and do not match. Exactly six matches prove that no key
        // of another family was written besides the expected ones.
        for (size_t at = text.find("_MIN_JOINT_LIMIT = -"); at != std::string::npos;
             at = text.find("_MIN_JOINT_LIMIT = -", at + 1))
            changed++;
        EXPECT_EQ(6, changed) << c.type;
        for (int j = 0; j < 6; j++) {
            EXPECT_EQ(std::to_string((double)lower[j]), savedValue(std::string(c.keys[j]) + "_MIN_JOINT_LIMIT"))
                << c.type << " J" << j + 1;
            EXPECT_EQ(lower[j], jlc.jmin[j]);
        }
        for (int j = 0; j < 12; j++) EXPECT_EQ(0.0f, +g_fs_frame.joint_soft_limit[j]) << "mirrored outside mode 2";
    }
}

TEST_F(LimitsTest, JointLimitsAreMirroredInModeTwoAndNaNIsRefused)
{
    mcb.robotType = 101;
    mcb.safetyPara.safetyStopEnable = 2;
    // The board array holds the upper limits at 0 to 5 and the lower ones at 6 to 11, so J5 is
    // found at index 4 (120) and at index 10 (still 0).
    const double upper[6] = {170, 120, 150, 170, 120, 360};
    ASSERT_EQ(0, jmcSetJointLimitMax(upper));
    EXPECT_EQ(120.0f, +g_fs_frame.joint_soft_limit[4]);
    EXPECT_EQ(0.0f, +g_fs_frame.joint_soft_limit[10]) << "only the upper limits were set";
    EXPECT_EQ("360.000000", savedValue("J6_MAX_JOINT_LIMIT"));

    // One bad entry refuses the whole set. The 150 stored before must survive in jlc, in the board
    // frame and in the file.
    const double bad[6] = {170, 120, NAN, 170, 120, 360};
    EXPECT_EQ(-1, jmcSetJointLimitMax(bad));
    const double inf[6] = {-INFINITY, 0, 0, 0, 0, 0};
    EXPECT_EQ(-1, jmcSetJointLimitMin(inf));
    EXPECT_EQ(150.0f, jlc.jmax[2]);
    EXPECT_EQ(150.0f, +g_fs_frame.joint_soft_limit[2]) << "a refused limit reached the board";
    EXPECT_EQ(0.0f, +g_fs_frame.joint_soft_limit[6]) << "a refused limit reached the board";
    EXPECT_EQ("150.000000", savedValue("J3_MAX_JOINT_LIMIT"));
}

TEST_F(LimitsTest, ReducedSpeedBounds)
{
    // Zero is refused and the default itself accepted: 1e-6 and 180 pass, 0 and 180.1 do not.
    const double deflt = 180, eps = 1e-6;
    const struct {
        double joint;
        double tcp;
        int result;
    } cases[] = {
        {0, 100, -1}, {eps, 100, 0}, {deflt, 100, 0}, {deflt + 0.1, 100, -1},
        {50, 1000, 0}, {50, 1000.5, -1}, {50, 0, -1}, {NAN, 100, -1},
    };
    for (const auto &c : cases) {
        // -1 is no valid speed, so it remains after a refused call and shows that nothing was
        // stored.
        mcb.reduceMode1CartVel = -1;
        double j[6] = {10, 10, 10, 10, 10, 10};
        // Only J4 varies; the other joints stay at a valid 10, so the result depends on this value
        // or on the TCP speed.
        j[3] = c.joint;
        EXPECT_EQ(c.result, jmcSetReduceMode1Speed(j, c.tcp)) << c.joint << " " << c.tcp;
        EXPECT_EQ(c.result == 0 ? c.tcp : -1, mcb.reduceMode1CartVel);
    }
    const double j[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_EQ(0, jmcSetReduceMode2Speed(j, 250));
    EXPECT_EQ(4, mcb.reduceMode2JointVel[3]);
    EXPECT_EQ("4.000000", savedValue("REDUCEMODE2_J4_V"));
    EXPECT_EQ("250.000000", savedValue("REDUCEMODE2_TCP_V"));
}

TEST_F(LimitsTest, StopFlagsAndCollisionValues)
{
    EXPECT_EQ(-1, jmcSetSafetyStopPause(2));
    ASSERT_EQ(0, jmcSetSafetyStopPause(1));
    EXPECT_EQ(1, mcb.safetyStopPauseFlag);
    EXPECT_EQ("1.000000", savedValue("SAFETY_STOP_PAUSE"));
    EXPECT_EQ(-1, jmcSetSafetyStopOpenClose(2));
    ASSERT_EQ(0, jmcSetSafetyStopOpenClose(1));
    EXPECT_EQ("1.000000", savedValue("SAFETY_OPEN_CLOSE"));

    // Holds both ends of the accepted range, 0 and 1. The next array exceeds it in J2 alone, with
    // 1.1.
    const float ok[6] = {0, 0.5f, 1, 1, 1, 1};
    const float high[6] = {0, 1.1f, 0, 0, 0, 0};
    // The refused calls differ from the accepted one in one argument each: a time of 101 instead
    // of 100, or one joint value above 1.
    EXPECT_EQ(-1, jmcSetCollisionValue(101, ok));
    EXPECT_EQ(-1, jmcSetCollisionValue(10, high));
    ASSERT_EQ(0, jmcSetCollisionValue(100, ok));
    EXPECT_EQ(0.5f, mpb.j2CollisionValue);
    EXPECT_EQ("100.000000", savedValue("COLLISION_ERROR_TIME"));
}

TEST_F(LimitsTest, AMissingUploadedFileFailsItsCheckWithItsOwnCode)
{
    mcb.fileError = 0x18000004;  // the user file's code gives way to the checker's
    EXPECT_EQ(-1, jmcExaxisConfigCheck());
    // The mask drops the lowest bit, so 0x18000006 and 0x18000007 both pass, while the old code
    // 0x18000004 does not.
    EXPECT_EQ(0x18000006u, mcb.fileError & 0xFFFFFFFEu);
}

}  // namespace
