/*
 * Plays the tool LED patterns cycle by cycle and checks the colour after each step. The pattern
 * calls only start a run; axleLedColourProcess then advances it by one step per call, so a test
 * sets a colour, starts a pattern and reads the recorded sequence. The zeroing blink is different:
 * zeroDoneAxleLEDColour advances itself. Times are counted in calls, with no real clock.
 */
#include "motionctl/iofault/jmcaxleled.h"

#include "iofault_fixture.h"

namespace {

class AxleLedTest : public IoFaultTest {
protected:
    // The LED as a blue-green-red number: blue 4, green 2, red 1.
    static int led()
    {
        uint8_t b, g, r;
        getAxleLEDColour(&b, &g, &r);
        // Green and red together give 2 + 1 = 3, so each mix of the three has its own number.
        return b * 4 + g * 2 + r;
    }

    // Plays the patterns for n cycles and records the LED after each.
    static std::vector<int> play(int n)
    {
        // Entry i is the LED after call i + 1, so entry 0 already shows the first step of a
        // pattern.
        std::vector<int> seen;
        for (int i = 0; i < n; i++) {
            axleLedColourProcess();
            seen.push_back(led());
        }
        return seen;
    }

    static constexpr int blue = 4, green = 2, red = 1, white = 7, dark = 0;
};

TEST_F(AxleLedTest, StartPatternBlinksBlueTwiceAndRestoresTheColour)
{
    // It shares the output word with the LED, so finding it still set at the end shows that the
    // pattern writes only its own bits.
    howOutputBuf.axlePioOutput[0] = 1u << 1;  // tool DO 1 is not an LED bit
    setAxleLEDColour(0, 1, 1);
    jmcStartAxleLEDColour();
    // Two blinks of 250 steps lit and 250 dark fill steps 0 to 999; the extra call is the one that
    // restores the colour.
    const std::vector<int> seen = play(1001);
    for (int step : {0, 249, 500, 749}) EXPECT_EQ(seen[step], blue) << step;
    for (int step : {250, 499, 750, 999}) EXPECT_EQ(seen[step], dark) << step;
    EXPECT_EQ(seen[1000], green + red);
    EXPECT_EQ(mcb.axleLedColour.startFlag, 0);
    EXPECT_TRUE(howOutputBuf.axlePioOutput[0] & (1u << 1));
}

TEST_F(AxleLedTest, RequestWhilePlayingIsIgnored)
{
    setAxleLEDColour(1, 0, 0);
    jmcStartAxleLEDColour();
    play(600);
    jmcStartAxleLEDColour();
    // Entry k is now step 600 + k. Had the second request restarted the run, entry 150 would be
    // lit and entry 400 dark, the reverse of what is expected.
    const std::vector<int> seen = play(500);
    // Still on its first run: step 750 is dark, step 1000 restores.
    EXPECT_EQ(seen[150], dark);
    EXPECT_EQ(seen[400], blue);
    EXPECT_EQ(mcb.axleLedColour.startFlag, 0);
    EXPECT_EQ(play(300)[0], blue);  // nothing plays any more
}

TEST_F(AxleLedTest, DarkLedIsRestoredToTheModeDefault)
{
    const struct {
        unsigned mode;
        int colour;
    } cases[] = {{0, blue}, {1, green}, {2, white}};
    for (const auto &k : cases) {
        mcb.mode = k.mode;
        // With all three colours off there is nothing to restore, so the run must end in the
        // colour of the mode.
        setAxleLEDColour(0, 0, 0);
        jmcStopAxleLEDColour();
        EXPECT_EQ(play(1001).back(), k.colour) << k.mode;
    }
}

TEST_F(AxleLedTest, PowerOnAndIpResetEndGreen)
{
    mcb.mode = 0;
    setAxleLEDColour(1, 0, 0);
    jmcPowerOnAxleLEDColour();
    // Green although the LED was blue before and mode 0 defaults to blue: this pattern does not
    // restore.
    EXPECT_EQ(play(1001).back(), green);

    setAxleLEDColour(1, 0, 0);
    jmcCtlIPResetAxleLEDColour();
    const std::vector<int> seen = play(2501);
    EXPECT_EQ(seen[2000], green);
    EXPECT_EQ(seen[2250], dark);
    EXPECT_EQ(seen[2499], dark);
    EXPECT_EQ(seen[2500], green);
}

TEST_F(AxleLedTest, ModeColoursFallBackToTheModeDefault)
{
    const struct {
        int (*show)(void);
        int index;
        uint8_t code;
        int colour;
    } cases[] = {
        {jmcAutoModeAxleLEDColour, 0, 3, white},    {jmcAutoModeAxleLEDColour, 0, 9, blue},
        {jmcManualModeAxleLEDColour, 1, 1, blue},   {jmcManualModeAxleLEDColour, 1, 0, green},
        {jmcDragModeAxleLEDColour, 2, 2, green},    {jmcDragModeAxleLEDColour, 2, 0, white},
    };
    for (const auto &k : cases) {
        // Codes 1, 2 and 3 show blue, green and white; 0 and 9 are no colour codes and give the
        // default of the mode.
        mcb.modeLEDColour[k.index] = k.code;
        k.show();
        EXPECT_EQ(led(), k.colour) << k.index << " " << (int)k.code;
    }
    jmcErrorAxleLEDColour();
    EXPECT_EQ(led(), red);
}

TEST_F(AxleLedTest, InvalidModeColourCodeSavesNothing)
{
    // One bad code, the 0 in the middle, is enough to keep the whole set out of the file.
    uint8_t codes[3] = {2, 0, 1};
    EXPECT_EQ(jmcSetModeAxleLEDColour(codes), -1);
    EXPECT_EQ(mcb.modeLEDColour[0], 2);
    EXPECT_EQ(root.readFile(userConfig), userConfigText);

    uint8_t good[3] = {3, 1, 2};
    EXPECT_EQ(jmcSetModeAxleLEDColour(good), 0);
    EXPECT_EQ(savedValue("AUTO_MODE_COLOUR"), "3.000000");
    EXPECT_EQ(savedValue("DRAG_MODE_COLOUR"), "2.000000");
}

TEST_F(AxleLedTest, ZeroingBlinksWhiteThreeTimesOncePerZeroing)
{
    mpb.encoderSingleZeroFlag[2] = 0;
    setAxleLEDColour(0, 1, 0);
    // Called once with the flag at 0, so that the change to 1 below is seen as a new zeroing.
    zeroDoneAxleLEDColour();
    mpb.encoderSingleZeroFlag[2] = 1;
    std::vector<int> seen;
    for (int i = 0; i < 1600; i++) {
        zeroDoneAxleLEDColour();
        seen.push_back(led());
    }
    for (int step : {0, 500, 1249}) EXPECT_EQ(seen[step], white) << step;
    for (int step : {250, 1499}) EXPECT_EQ(seen[step], dark) << step;
    EXPECT_EQ(seen[1501], green);
    // The flag is still 1 after the three blinks of 500 calls, yet no fourth begins.
    EXPECT_EQ(seen[1599], green);
}

}  // namespace
