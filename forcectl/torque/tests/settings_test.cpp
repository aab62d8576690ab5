// Drag-lock and interference-drag settings, and the vibration-abatement
// words handed to the drives.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <string>

#include "basetools/tools_config.h"
#include "ecathal/jecatbasic/jecatio.h"
#include "forcectl/torque/kxmcdraglock.h"
#include "forcectl/torque/kxmcvibrateabate.h"
#include "forcectl/torque/kxmcvibrateabate_testhooks.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

// Checks which drag settings are accepted, what a refused call leaves in memory and in the user
// configuration, and how a filtered acceleration becomes a gain and a drive word. The drag cases
// run on the default configuration and compare the mcb fields with the text read back from the
// file. The vibration case uses no fixture, so it clears the motion blocks itself and must reset
// the filter, whose state outlives a test.
class DragLockTest : public configtest::DefaultConfigTest {
protected:
    std::string entry(const char *section, const char *key)
    {
        char value[128] = {};
        int line = 0;
        // EXPECT rather than ASSERT, since a fatal assertion needs a function returning void.
        // After a failed lookup the caller compares whatever text is in the buffer, empty if
        // nothing was written.
        EXPECT_EQ(0, ConfigFindEntry(configtest::kUser, section, key, &line, value)) << key;
        return value;
    }
};

TEST_F(DragLockTest, LockAndStrategyExcludeEachOther)
{
    // Switching one setting to 1 is refused with -2 only while the other is exactly 1; a value of
    // 2 on the other side does not block it. Status 0 passes even with the other setting on, and
    // strategy 2 passes while the lock is on. Values past the range, 2 for the lock and 3 for the
    // strategy, give -1.
    const struct {
        int which;  // 0 lock, 1 strategy
        uint8_t status, lock, strategy;
        int result;
    } cases[] = {{0, 2, 0, 0, -1}, {0, 1, 0, 1, -2}, {0, 1, 0, 2, 0}, {0, 0, 1, 1, 0},
                 {1, 3, 0, 0, -1}, {1, 1, 1, 0, -2}, {1, 0, 1, 2, 0}, {1, 2, 1, 0, 0}, {1, 1, 0, 0, 0}};
    for (const auto &c : cases) {
        mcb.dragLockEnable = c.lock;
        mcb.interfereDrag = c.strategy;
        const int result = c.which == 0 ? jmcDragLockEnableDisable(c.status) : jmcSetInterfereDrag(c.status);
        EXPECT_EQ(c.result, result) << c.which << " " << (int)c.status;
        const uint8_t now = c.which == 0 ? mcb.dragLockEnable : mcb.interfereDrag;
        const uint8_t before = c.which == 0 ? c.lock : c.strategy;
        EXPECT_EQ(c.result == 0 ? c.status : before, now) << c.which << " " << (int)c.status;
        if (c.result == 0) {
            char text[32];
            // The file holds the status as a float in text form, so status 1 must read back as
            // "1.000000".
            snprintf(text, sizeof text, "%f", (float)c.status);
            EXPECT_EQ(text, c.which == 0 ? entry("DRAGLOCK_PARAM", "DRAGLOCK_ENABLE")
                                         : entry("INTERFERE_PARAM", "INTERFERE_DRAG"));
        }
    }
}

TEST_F(DragLockTest, GainsAreStoredUpToTheFirstRefusedOne)
{
    double p[6] = {0, 1, 2, 3, 4, 5}, i[6] = {10, 9, 8, 7, 6, 5}, d[6] = {0.5, 1.5, 2.5, 11, 4.5, 5.5};
    // -1 lies outside the accepted range 0 to 10, so a gain that still reads -1 was not written.
    for (int k = 0; k < 6; ++k) mcb.dragLockP[k] = mcb.dragLockI[k] = mcb.dragLockD[k] = -1;
    EXPECT_EQ(-1, jmcSetDragLockPara(p, i, d));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(p[k], mcb.dragLockP[k]);
        EXPECT_EQ(i[k], mcb.dragLockI[k]);
        EXPECT_EQ(d[k], mcb.dragLockD[k]);
    }
    EXPECT_EQ(p[3], mcb.dragLockP[3]);
    EXPECT_EQ(i[3], mcb.dragLockI[3]);
    EXPECT_EQ(-1, mcb.dragLockD[3]);
    for (int k = 4; k < 6; ++k) EXPECT_EQ(-1, mcb.dragLockP[k]);
    // P of the second axis is 1 in memory by now, yet the file still has its old text: the refused
    // call did not save the gains it had accepted.
    EXPECT_EQ("0", entry("DRAGLOCK_PARAM", "DRAGLOCK_P_Y"));
    // NaN is in the list because it compares false with both limits; a check that only asks for
    // "below 0 or above 10" would let it through.
    for (double bad : {-0.01, 10.01, std::numeric_limits<double>::quiet_NaN()}) {
        d[3] = bad;
        EXPECT_EQ(-1, jmcSetDragLockPara(p, i, d)) << bad;
    }
    // The upper limit itself is accepted.
    d[3] = 10;
    EXPECT_EQ(0, jmcSetDragLockPara(p, i, d));
    EXPECT_EQ("1.000000", entry("DRAGLOCK_PARAM", "DRAGLOCK_P_Y"));
    EXPECT_EQ("10.000000", entry("DRAGLOCK_PARAM", "DRAGLOCK_D_A"));
    EXPECT_EQ("5.500000", entry("DRAGLOCK_PARAM", "DRAGLOCK_D_C"));
    EXPECT_EQ("10.000000", entry("DRAGLOCK_PARAM", "DRAGLOCK_I_X"));
}

TEST(VibrationAbatementTest, WordsFromTheFilteredAcceleration)
{
    memset(&mcb, 0, sizeof mcb);
    memset(&mpb, 0, sizeof mpb);
    mcb.robotType = 250;  // joint 1 at 240 deg/s^2
    mcb.speedScaleAuto = 1;
    kpa_no_of_joint_slave = 6;  // the staged words of six drives
    kxmcVibrateAbateResetForTest();  // an earlier case's call left the filter started
    float gain[6];
    // The first call starts the filter from zero.
    mpb.jCaccRaw.v[0] = 1.1;
    kxmcVibrateAbateControl(gain);
    EXPECT_FLOAT_EQ(0.1f, lowpassfilter.prev_output[0]);  // 0.1 / 1.1 of the input
    EXPECT_FLOAT_EQ(0.1f / 1.1f, lowpassfilter.alpha);
    // Settled inputs: a filtered value equals the input.
    const struct {
        // The gain is acc / (240 * scale) * 1000, and a positive one is cut to 1: 0.3 gives 1.25,
        // stored as 1, while -0.3 stays at -1.25. Zero acceleration gives 1000, and scale 0
        // divides to an infinity. The word is 0 only where the gain's magnitude is below 1, as
        // with 0.2, which gives 0.833.
        float speedScale;
        double acc;  // deg/s^2 on joint 1
        float gain;
        int word;
    } cases[] = {{1, 0.0, 1000, 1},   {1, 0.2, 0.2f / 240 * 1000, 0}, {1, -0.2, -0.2f / 240 * 1000, 0},
                 {1, 0.3, 1.0f, 1},   {1, -0.3, -0.3f / 240 * 1000, 1}, {0.5, 0.15, 1.0f, 1},
                 {0, 0.1, 1.0f, 1},   {0, -0.1, -INFINITY, 1}};
    for (const auto &c : cases) {
        mcb.speedScaleAuto = c.speedScale;
        for (int j = 0; j < 6; ++j) mpb.jCaccRaw.v[j] = 0;
        // The motion block counts time in milliseconds, so deg/s^2 becomes deg/ms^2 by 1e-6.
        mpb.jCaccRaw.v[0] = c.acc * 1e-6;
        for (int j = 0; j < 6; ++j) lowpassfilter.prev_output[j] = (float)mpb.jCaccRaw.v[j];
        kxmcVibrateAbateControl(gain);
        EXPECT_FLOAT_EQ(c.gain, gain[0]) << c.acc << " scale " << c.speedScale;
        EXPECT_EQ(c.word, ecat_sysjoint_temp[0].varGainFactor) << c.acc << " scale " << c.speedScale;
        EXPECT_EQ(1, ecat_sysjoint_temp[5].varGainFactor) << "a standing joint";
    }
    float acc[6];
    // The limits depend on the code and also differ between the joints of one arm.
    mcb.robotType = 450;
    JointMaxAcc(acc);
    EXPECT_EQ(120, acc[2]);
    EXPECT_EQ(360, acc[3]);
    mcb.robotType = 600;
    JointMaxAcc(acc);
    EXPECT_EQ(360, acc[0]);
}

}  // namespace
