// Button box: press-sequence locks, long press, error-reset button, version.

#include "cmdiface/taskmodules/jtcbtnbox.h"
#include "cmdiface/taskmodules/jtcbtnbox_testhooks.h"

#include <gtest/gtest.h>

#include <string>

#include "detectors_fixture.h"
#include "motionctl/iofault/jmcerror.h"

namespace {

using Queue = std::vector<std::string>;

const int kPowerBit = 8, kResetBit = 9, kModeBit = 10;

class BtnBoxTest : public DetectorTest {
protected:
    // Presses on the mode-change detector: 'M' mode, 'P' power, '.' 10 ms
    // with nothing pressed. Each press is one call down and one call up.
    int Enter(const std::string &keys)
    {
        int switches = 0;
        for (char k : keys) {
            if (k == '.') {
                jtcBtnBoxRobotModeChangeDetect(0, 0, 1);
            } else {
                jtcBtnBoxRobotModeChangeDetect(k == 'P', k == 'M', 1);
                jtcBtnBoxRobotModeChangeDetect(0, 0, 1);
            }
            switches += ModeSwitchRequested();
        }
        return switches;
    }
    // The same on the network-reset detector, through the box's input bits.
    Queue EnterReset(const std::string &keys)
    {
        for (char k : keys) {
            if (k != '.') {
                ToolBoxBit(k == 'P' ? kPowerBit : kModeBit, 1);
                jtcBtnBoxResetIPDetect();
            }
            ToolBoxBit(kPowerBit, 0);
            ToolBoxBit(kModeBit, 0);
            jtcBtnBoxResetIPDetect();
        }
        return WebRequests();
    }
    static std::string Idle(int calls) { return std::string(calls, '.'); }
};

TEST_F(BtnBoxTest, WithoutLockEachModePressRequestsOneSwitch)
{
    EXPECT_EQ(Enter("M.M"), 2);
    EXPECT_EQ(Enter("P"), 0);
}

TEST_F(BtnBoxTest, ModeChangeLockEntries)
{
    // Default sequence: mode, power, power, power, mode within 3 s.
    struct Case {
        const char *name;
        std::string keys;
        int switches;
    } cases[] = {
        {"correct", "MPPPM", 1},
        {"wrong button", "MPMPM", 0},
        {"wrong, then a new entry inside the time-out", "MM" + Idle(100) + "MPPPM", 0},
        {"wrong, then a new entry after the time-out", "MM" + Idle(300) + "MPPPM", 1},
        {"too slow", "MP" + Idle(300) + "PPM", 0},
        {"power presses alone", "PPPPP", 0},
    };
    for (const Case &c : cases) {
        jtcBtnBoxResetForTest();
        btnBoxChangeMode.enable = 1;
        EXPECT_EQ(Enter(c.keys), c.switches) << c.name;
    }
}

TEST_F(BtnBoxTest, NetworkResetLockHasTheRolesExchangedAndOwnsTheButtons)
{
    btnBoxIPReset.enable = 1;
    btnBoxChangeMode.enable = 1;
    // Default sequence: power, mode, mode, mode, power.
    EXPECT_EQ(EnterReset("PMMMP"), Queue{"1018:2"});
    EXPECT_EQ(EnterReset("MPMMP"), Queue{});  // a mode press opens no entry here
    jtcBtnBoxResetForTest();
    btnBoxIPReset.enable = 1;
    btnBoxChangeMode.enable = 1;
    // While a network-reset entry runs, the mode-change entry cannot start.
    EnterReset("P");
    EXPECT_EQ(Enter("MPPPM"), 0);
}

TEST_F(BtnBoxTest, LongPowerPressResetsTheNetworkOncePerRun)
{
    ToolBoxBit(kPowerBit, 1);
    for (int i = 0; i < 999; i++) jtcBtnBoxResetIPDetect();
    EXPECT_EQ(WebRequests(), Queue{});
    for (int i = 0; i < 5; i++) jtcBtnBoxResetIPDetect();
    EXPECT_EQ(WebRequests(), Queue{"1018:2"});
    ToolBoxBit(kPowerBit, 0);
    jtcBtnBoxResetIPDetect();
    ToolBoxBit(kPowerBit, 1);
    for (int i = 0; i < 1100; i++) jtcBtnBoxResetIPDetect();
    EXPECT_EQ(WebRequests(), Queue{});
    ToolBoxBit(kPowerBit, 0);
}

TEST_F(BtnBoxTest, ErrorResetButtonResetsOncePerPress)
{
    ToolBoxBit(kResetBit, 0);
    EXPECT_EQ(jtcBtnBoxCleanErrorDetect(), 0);
    mcb.paraError = kxCtlToolNumError;
    ToolBoxBit(kResetBit, 1);
    EXPECT_EQ(jtcBtnBoxCleanErrorDetect(), 0);
    EXPECT_EQ(jmcGetAllError(), 0);
    mcb.paraError = kxCtlToolNumError;  // held: no second reset
    EXPECT_EQ(jtcBtnBoxCleanErrorDetect(), 0);
    EXPECT_EQ(jmcGetAllError(), 1);
    ToolBoxBit(kResetBit, 0);
    jtcBtnBoxCleanErrorDetect();
    ToolBoxBit(kResetBit, 1);
    jtcBtnBoxCleanErrorDetect();
    EXPECT_EQ(jmcGetAllError(), 0);
    ToolBoxBit(kResetBit, 0);
}

TEST_F(BtnBoxTest, SettingsPersistAndGettersMaskTheSequence)
{
    const uint8_t steps[4] = {1, 1, 0, 1};
    EXPECT_EQ(jtcSetBtnBoxRobotModeChangePassword(1, 4, steps, 2), 0);
    const uint8_t bad[11] = {1, 0, 2, 1, 0, 0, 0, 0, 0, 0, 1};
    EXPECT_EQ(jtcSetBtnBoxRobotModeChangePassword(1, 4, bad, 2), -1);  // a step 2
    EXPECT_EQ(jtcSetBtnBoxRobotModeChangePassword(1, 11, bad, 2), -1);
    EXPECT_EQ(jtcSetBtnBoxResetIPPassword(1, 0, steps, 2), -1);
    uint8_t enable = 0, num = 0, timeout = 0, read[10];
    memset(read, 0xff, sizeof read);
    jtcGetBtnBoxRobotModeChangePassword(&enable, &num, read, &timeout);
    EXPECT_EQ(enable, 1);
    EXPECT_EQ(num, 4);
    EXPECT_EQ(timeout, 2);
    EXPECT_EQ(std::string((char *)read, 10), std::string(10, '\0'));
    ASSERT_EQ(jtcSetBtnBoxVersion(2.5f), 0);

    jtcBtnBoxResetForTest();
    ASSERT_EQ(jtcBtnBoxConfigInit(), 0);
    float version = 0;
    jtcGetBtnBoxVersion(&version);
    EXPECT_EQ(version, 2.0f);
    EXPECT_EQ(Enter("MMPM"), 1);  // the stored sequence still opens the lock
}

TEST_F(BtnBoxTest, StoredLengthOutsideOneToTenLoadsTheLockDisabled)
{
    WriteExDevice("[BTN_BOX_CONFIG]\nROBOT_MODE_PASSWORD_ENABLE = 1\nROBOT_MODE_PASSWORD_LENGTH = 12\n"
                  "ROBOT_MODE_PASSWORD_WORDS = 4095\nRESETIP_PASSWORD_ENABLE = 1\nRESETIP_PASSWORD_LENGTH = 0\n");
    ASSERT_EQ(jtcBtnBoxConfigInit(), 0);
    EXPECT_EQ(btnBoxChangeMode.enable, 0);
    EXPECT_EQ(btnBoxIPReset.enable, 0);
    EXPECT_EQ(Enter("M"), 1);
}

}  // namespace
