// Payload settings with their files, and the payload identification from
// joint torques over scripted motion cycles.

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <limits>
#include <memory>
#include <string>

#include "basetools/tools_config.h"
#include "forcectl/torque/jmcjointtorque.h"
#include "forcectl/torque/kxmcgravitytorque.h"
#include "forcectl/torque/kxmcpayload.h"
#include "forcectl/torque/tests/rated_torques.h"
#include "motionctl/motiondata/tests/default_config_root.h"

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class PayloadSettingTest : public configtest::DefaultConfigTest {
protected:
    std::string entry(const char *file, const char *section, const char *key)
    {
        // The zeroed buffer makes a missing key come back as an empty string. Values are compared
        // as text, so the written number format is tested as well.
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(file, section, key, &line, value)) << key;
        return value;
    }
};

TEST_F(PayloadSettingTest, ChecksByFamilyAndRefusesNaN)
{
    // Result -3 means a slot beyond 19, -1 a bad mass and -2 a bad coordinate. A mass of
    // -0.0000005 is still taken as zero within tolerance, but -0.00001 is refused. Where all three
    // coordinates are too large, only the X error is reported. Code 903 has no mass limit and
    // accepts even -7.
    const struct {
        int robotType;
        int slot;
        double mass, x, y, z;
        int result;
        uint32_t error;
    } cases[] = {
        {150, 20, 1, 0, 0, 0, -3, 0},
        {150, 19, 1, 0, 0, 0, 0, 0},
        {150, 1, 5.0, 0, 0, 0, 0, 0},
        {150, 1, 5.01, 0, 0, 0, -1, kxCtlLoadWeightError},
        {50, 1, 3.01, 0, 0, 0, -1, kxCtlLoadWeightError},
        {1050, 1, 30, 0, 0, 0, 0, 0},
        {903, 1, -7, 0, 0, 0, 0, 0},
        {903, 1, 1e6, 0, 0, 0, 0, 0},
        {150, 1, -0.0000005, 0, 0, 0, 0, 0},
        {150, 1, -0.00001, 0, 0, 0, -1, kxCtlLoadWeightError},
        {150, 1, 1, 1000, -1000, 1000, 0, 0},
        {150, 1, 1, 1000.001, 2000, -2000, -2, kxCtlLoadCoordXError},
        {150, 1, 1, 0, -1000.5, 0, -2, kxCtlLoadCoordYError},
        {150, 1, 1, 0, 0, 1001, -2, kxCtlLoadCoordZError},
        // NaN passes no check, also where the family has no mass limit.
        {150, 1, kNaN, 0, 0, 0, -1, kxCtlLoadWeightError},
        {903, 1, kNaN, 0, 0, 0, -1, kxCtlLoadWeightError},
        {-5, 1, kNaN, 0, 0, 0, -1, kxCtlLoadWeightError},
        {903, 1, 1, kNaN, 0, 0, -2, kxCtlLoadCoordXError},
        {150, 1, 1, 0, kNaN, 0, -2, kxCtlLoadCoordYError},
        {150, 1, 1, 0, 0, kNaN, -2, kxCtlLoadCoordZError},
    };
    for (const auto &c : cases) {
        const std::string row = std::to_string(c.robotType) + " slot " + std::to_string(c.slot) + " mass " +
                                std::to_string(c.mass) + " x " + std::to_string(c.x);
        mcb.robotType = c.robotType;
        mcb.paraError = 0;
        // Marker values that no row stores, set again for each row, so that a refused call can be
        // shown to have changed nothing.
        mpb.loadNum = 7;
        mpb.loadWeight = 0.25;
        mpb.currentLine = 0;
        for (int n = 0; n < 20; ++n) mpb.loadWeightList[n] = 0.25;
        // Both files are read before the call, so a refusal can be checked against their whole
        // content.
        const std::string user = root.readFile(configtest::kUser), load = root.readFile(configtest::kLoad);
        EXPECT_EQ(c.result, jmcSetLoadPara(c.slot, c.mass, VECT{c.x, c.y, c.z}, 33)) << row;
        EXPECT_EQ(c.error, mcb.paraError) << row;
        if (c.result == 0) {
            EXPECT_EQ(c.slot, mpb.loadNum) << row;
            EXPECT_EQ(c.mass, mpb.loadWeight) << row;
            EXPECT_EQ(c.mass, mpb.loadWeightList[c.slot]) << row;
            EXPECT_EQ(c.z, mpb.loadCoordList[c.slot].z) << row;
            // The last argument becomes the current program line, but only when the payload is
            // accepted.
            EXPECT_EQ(33, mpb.currentLine) << row;
        } else {
            EXPECT_EQ(7, mpb.loadNum) << row;
            EXPECT_EQ(0.25, mpb.loadWeight) << row;
            EXPECT_EQ(0, mpb.currentLine) << row;
            for (int n = 0; n < 20; ++n) EXPECT_EQ(0.25, mpb.loadWeightList[n]) << row;
            EXPECT_EQ(user, root.readFile(configtest::kUser)) << row;
            EXPECT_EQ(load, root.readFile(configtest::kLoad)) << row;
        }
    }
}

TEST_F(PayloadSettingTest, SlotIsPersistedAndReadBackByTheLoaders)
{
    mcb.robotType = 150;
    ASSERT_EQ(0, jmcSetLoadPara(4, 2.75, VECT{12.5, -3.25, 86}, 5));
    // Even the slot number is written with six decimals, unlike the untouched entries, which keep
    // their plain "0".
    EXPECT_EQ("4.000000", entry(configtest::kUser, "USER_PARAM", "LOAD_NUM"));
    EXPECT_EQ("2.750000", entry(configtest::kUser, "USER_PARAM", "LOAD_WEIGHT"));
    EXPECT_EQ("-3.250000", entry(configtest::kUser, "USER_PARAM", "LOAD_Coord_Y"));
    EXPECT_EQ("2.750000", entry(configtest::kLoad, "LOAD_PARAM", "LOAD4_WEIGHT"));
    EXPECT_EQ("12.500000", entry(configtest::kLoad, "LOAD_PARAM", "LOAD4_Coord_X"));
    EXPECT_EQ("-3.250000", entry(configtest::kLoad, "LOAD_PARAM", "LOAD4_Coord_Y"));
    EXPECT_EQ("86.000000", entry(configtest::kLoad, "LOAD_PARAM", "LOAD4_Coord_Z"));
    EXPECT_EQ("0", entry(configtest::kLoad, "LOAD_PARAM", "LOAD3_WEIGHT"));  // other slots untouched
    const std::string log = logText();
    EXPECT_NE(std::string::npos, log.find("loadNum:4"));
    EXPECT_NE(std::string::npos, log.find("loadCoord:12.500000 -3.250000 86.000000"));

    // Fresh zeroed blocks: the values checked below can only come from the files, not from the
    // globals that the setter has just filled.
    auto p = std::make_unique<MOTION_PARAMETER_BLOCK>();
    auto c = std::make_unique<MOTION_CONTROL_BLOCK>();
    auto j = std::make_unique<JLC>();
    memset(p.get(), 0, sizeof *p);
    memset(c.get(), 0, sizeof *c);
    memset(j.get(), 0, sizeof *j);
    jmcmcbinit(c.get());
    c->robotType = 150;
    ASSERT_EQ(0, jmcLoadConfigLoad(configtest::kLoad, p.get(), c.get()));
    EXPECT_EQ(2.75, p->loadWeightList[4]);
    EXPECT_EQ(12.5, p->loadCoordList[4].x);
    EXPECT_EQ(86, p->loadCoordList[4].z);
    // The second loader fills the same block p: the slot list came from the load file, the active
    // payload comes from the user file.
    ASSERT_EQ(0, jmcUserConfigLoad(configtest::kUser, p.get(), j.get(), c.get()));
    EXPECT_EQ(4, p->loadNum);
    EXPECT_EQ(2.75, p->loadWeight);
    EXPECT_EQ(-3.25, p->loadCoord.y);
}

// The identification over scripted motion cycles: the test sets the program
// line, the planner state and the drive torque words of each cycle.
class LoadIdentifyTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        DefaultConfigTest::SetUp();
        mcb.robotType = 150;
        const double pose[6] = {10, -70, 80, -20, 90, 0};
        for (int i = 0; i < 6; ++i) mpb.j6.v[i] = pose[i];
        // The rated torques must be installed before they are read into rated, which Dev and Word
        // use to convert drive words.
        InstallDefaultRatedTorques();
        kxmcJointDefaultTorque(rated);
        ASSERT_EQ(0, jmcLoadIdentifyStartEnd(1));
    }

    // The deviation that the identification sees for joint i with word w.
    double Dev(int i, int16_t w)
    {
        JNTS q = mpb.j6, g = {};
        EX_LOAD none = {};
        kxmcNewGravityTorque(&q, &none, &g);
        // A word is a thousandth of the rated torque. The gravity model runs without payload at
        // the pose now in mpb.j6, so the pose must be set before this is called. The absolute
        // value drops the sign of the deviation.
        return fabs(w * 0.001 * rated[i] - g.v[i] / 100.0) * 101.0;
    }
    // The word that comes nearest to deviation dev on joint i (above the model).
    int16_t Word(int i, double dev)
    {
        JNTS q = mpb.j6, g = {};
        EX_LOAD none = {};
        kxmcNewGravityTorque(&q, &none, &g);
        // Solves Dev for the word on the positive side and rounds to a whole word. Dev of the
        // result therefore differs a little from dev, which is why the tests work out their
        // expected values from the rounded word.
        return (int16_t)lround((dev / 101.0 + g.v[i] / 100.0) / (0.001 * rated[i]));
    }
    void Run(int line, int state, int joint, int16_t word, int cycles)
    {
        mpb.currentLine = line;
        mpb.state = state;
        // Only this joint's word changes; words set for other joints by earlier calls stay in
        // place.
        how.currentFeedback[joint] = word;
        for (int n = 0; n < cycles; ++n) kxmcLoadIdentifyControl();
    }
    float rated[6] = {};
};

TEST_F(LoadIdentifyTest, RecoversMassAndCentre)
{
    // The payload is the one the nearest drive words express.
    const double mass = 3.2, z = 60, r = 25, theta = 30;
    // Each kilogram gives a deviation of 0.9996 on joint 5 and 2.2736 on joint 3, so 3.2 kg asks
    // for about 3.199 and 7.276.
    const int16_t w5 = Word(4, 0.9996 * mass), w3 = Word(2, 2.2736 * mass);
    const double e5 = Dev(4, w5) / 0.9996, e3 = Dev(2, w3) / 2.2736;
    // A window closes on its 1001st counted cycle, so this gives two mass estimates and leaves the
    // count at zero.
    Run(3, TGEN_SERVICE, 4, w5, 2 * 1001);
    Run(4, TGEN_PAUSE, 4, 0, 700);  // paused: not counted
    EXPECT_EQ(0, mcb.loadIdentify.count1000ms);
    Run(6, TGEN_SERVICE, 2, w3, 1001);
    ASSERT_EQ(3, mcb.loadIdentify.weightTotalNum);
    // Every window counts the same: two estimates from joint 5 and one from joint 3.
    const double m = (2 * e5 + e3) / 3;
    EXPECT_NEAR(mass, m, 0.01);

    // Lines 9 and 10: the mass is fixed on the first cycle (here paused, so
    // that no J6 sample is taken), then J6 turns.
    Run(9, TGEN_PAUSE, 5, 0, 1);
    EXPECT_EQ(1, mcb.loadIdentify.weightIdentifyResult);
    EXPECT_NEAR(m, mcb.loadIdentify.weightResult, 1e-6 * m);
    // Weight times lever arm, with z in millimetres: 3.2 * 9.8 * 60 / 1000 is about 1.88.
    const int16_t w6 = Word(5, m * 9.8 * z / 1000);
    const double d6 = Dev(5, w6);
    Run(9, TGEN_SERVICE, 5, w6, 1000);
    // The peak comes on the cycle that completes the window, at angle theta.
    mpb.j6.v[5] = theta;
    // At the peak the lever arm is z + r = 85 mm, or about 2.67.
    const int16_t peak = Word(5, m * 9.8 * (z + r) / 1000);
    const double dPeak = Dev(5, peak);
    Run(10, TGEN_SERVICE, 5, peak, 1);
    mpb.j6.v[5] = 0;
    Run(10, TGEN_SERVICE, 5, w6, 1001);
    ASSERT_EQ(2, mcb.loadIdentify.coordTotalNum);
    // Two finished centre windows do not end the run; the idle cycle below does.
    EXPECT_EQ(1, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_EQ(0, mcb.loadIdentify.identifyResult);
    Run(10, TGEN_IDLE, 5, 0, 1);

    uint8_t done = 0;
    double weight = 0;
    VECT cog = {};
    EXPECT_EQ(0, jmcGetLoadWeightCoord(&done, &weight, &cog));
    EXPECT_EQ(1, done);
    EXPECT_EQ(0, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_NEAR(m, weight, 1e-6 * m);
    // The centre the words express: z from the mean J6 deviation, the
    // radius from the deviation at the J6 peak, turned by the peak angle.
    const double zWords = d6 * 1000 / (m * 9.8);
    // What the peak shows beyond the share of z, turned back into millimetres.
    const double k = (dPeak - m * 9.8 * zWords / 1000) * 1000 / (m * 9.8);
    EXPECT_NEAR(z, zWords, 1.0);
    EXPECT_NEAR(r, k, 4.0);  // one J6 word is about 2 mm here
    // This tolerance also shows that the peak sample on the closing cycle stays out of the mean:
    // one such sample in a thousand would shift z by far more than a millionth.
    EXPECT_NEAR(zWords, cog.z, 1e-6 * zWords);
    // With k near 25 and 30 degrees, x comes to about -12.5 and y to about -21.7.
    EXPECT_NEAR(-k * sin(theta * M_PI / 180), cog.x, 1e-6 * k);
    EXPECT_NEAR(-k * cos(theta * M_PI / 180), cog.y, 1e-6 * k);
    const std::string log = logText();
    // The log numbers the estimates from zero, so the third mass is 2 and the second centre is 1.
    EXPECT_NE(std::string::npos, log.find("weightTotalNum 2 weightTemp"));
    EXPECT_NE(std::string::npos, log.find("coordTotalNum 1 coordTemp"));
    EXPECT_NE(std::string::npos, log.find("j6ValueXY 30.000000"));
}

TEST_F(LoadIdentifyTest, LightMeanLosesHalfAKilogram)
{
    for (double mean : {2.4, 2.5}) {
        // The mass is fixed once per run, so each mean needs a new start.
        ASSERT_EQ(0, jmcLoadIdentifyStartEnd(1));
        mcb.loadIdentify.weightTemp[0] = mean - 0.1;
        mcb.loadIdentify.weightTemp[1] = mean + 0.1;
        mcb.loadIdentify.weightTotalNum = 2;
        Run(9, TGEN_SERVICE, 5, 0, 1);
        // Estimates of 2.3 and 2.5 average 2.4 and give 1.9, while a mean of exactly 2.5 is kept.
        EXPECT_NEAR(mean < 2.5 ? 1.9 : 2.5, mcb.loadIdentify.weightResult, 1e-12) << mean;
    }
}

TEST_F(LoadIdentifyTest, IdleOrPausedSamplesAndOtherLinesAreNotCounted)
{
    for (int line : {3, 4, 6, 7}) {
        Run(line, TGEN_PAUSE, 4, 300, 50);
        Run(line, TGEN_IDLE, 2, 300, 50);
        Run(line, TGEN_DRAG, 2, 300, 50);
    }
    Run(5, TGEN_SERVICE, 2, 300, 50);
    Run(11, TGEN_SERVICE, 2, 300, 50);
    EXPECT_EQ(0, mcb.loadIdentify.count1000ms);
    // The counter-check: the run is still active after the idle cycles above, so the zero count
    // was due to state and line.
    Run(7, TGEN_SERVICE, 2, 300, 50);
    EXPECT_EQ(50, mcb.loadIdentify.count1000ms);
}

TEST_F(LoadIdentifyTest, StartStopAndRefusedStatus)
{
    Run(3, TGEN_SERVICE, 4, 300, 10);
    // An unknown command is refused without disturbing the run or its count.
    EXPECT_EQ(-1, jmcLoadIdentifyStartEnd(2));
    EXPECT_EQ(1, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_EQ(10, mcb.loadIdentify.count1000ms);
    EXPECT_EQ(0, jmcLoadIdentifyStartEnd(0));
    EXPECT_EQ(0, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_EQ(0, mcb.loadIdentify.count1000ms);
    Run(3, TGEN_SERVICE, 4, 300, 10);  // stopped: nothing happens
    EXPECT_EQ(0, mcb.loadIdentify.count1000ms);
}

TEST_F(LoadIdentifyTest, ASecondRunInheritsNoPartialSums)
{
    // 600 cycles stay below the 1001 of a window, so sums are pending but no estimate is stored.
    Run(3, TGEN_SERVICE, 4, 2000, 600);  // a partial window of a large deviation
    ASSERT_EQ(0, jmcLoadIdentifyStartEnd(0));
    ASSERT_EQ(0, jmcLoadIdentifyStartEnd(1));
    const int16_t w = Word(4, 0.9996 * 2.0);
    Run(3, TGEN_SERVICE, 4, w, 1001);
    ASSERT_EQ(1, mcb.loadIdentify.weightTotalNum);
    // The tight tolerance would show any remainder of the 600 large samples.
    EXPECT_NEAR(Dev(4, w) / 0.9996, mcb.loadIdentify.weightTemp[0], 1e-9);
}

TEST_F(LoadIdentifyTest, ARunWithoutWindowsEndsWithoutResult)
{
    Run(3, TGEN_SERVICE, 4, 300, 500);
    Run(9, TGEN_SERVICE, 5, 300, 20);
    Run(10, TGEN_IDLE, 5, 300, 1);
    EXPECT_EQ(0, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_EQ(0, mcb.loadIdentify.identifyResult);
    // With no estimate stored there is nothing to average, and the mass must stay zero rather than
    // turn into NaN.
    EXPECT_EQ(0, mcb.loadIdentify.weightResult);
    EXPECT_TRUE(mcb.loadIdentify.coordResult.x == 0 && mcb.loadIdentify.coordResult.z == 0);
    EXPECT_NE(std::string::npos, logText().find("load identify ended without result"));

    // A mass but no centre window: no result either.
    ASSERT_EQ(0, jmcLoadIdentifyStartEnd(1));
    Run(3, TGEN_SERVICE, 4, Word(4, 3.0), 1001);
    Run(9, TGEN_SERVICE, 5, 300, 20);
    Run(9, TGEN_IDLE, 5, 300, 1);
    EXPECT_EQ(0, mcb.loadIdentify.identifyResult);
    EXPECT_EQ(0, mcb.loadIdentify.loadIdentifyControl);
    EXPECT_EQ(0, mcb.loadIdentify.coordResult.z);
}

TEST_F(LoadIdentifyTest, AFullListStoresNoMoreEstimates)
{
    mcb.loadIdentify.weightTotalNum = 1000;
    // The next counted cycle closes the window: the count starts again, but the full list takes no
    // further estimate.
    mcb.loadIdentify.count1000ms = 1000;
    mcb.loadIdentify.coordTotalNum = 1000;
    Run(3, TGEN_SERVICE, 4, 300, 1);
    EXPECT_EQ(1000, mcb.loadIdentify.weightTotalNum);
    EXPECT_EQ(0, mcb.loadIdentify.count1000ms);
    mcb.loadIdentify.weightIdentifyResult = 1;
    mcb.loadIdentify.weightResult = 2;
    mcb.loadIdentify.count1000ms = 1000;
    Run(9, TGEN_SERVICE, 5, 300, 1);
    EXPECT_EQ(1000, mcb.loadIdentify.coordTotalNum);
}

}  // namespace
