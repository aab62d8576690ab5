// Weld-machine signals on extended IO.

#include "iofault_fixture.h"
#include "motionctl/iofault/jmcweldio.h"

namespace {

// Calls the setters and state getters directly, with no cycle running, and looks for the effect in
// the return code, in mcb and in the saved user config. SetUp rewrites that config with five EXT_
// keys at zero and clears the IO error, so each test starts from known values. The tests switch
// exAxisComType between 1 and 0 to compare both routes to the extended IO.
class WeldIoTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        std::string text = userConfigText;
        for (const char *key : {"EXT_NUM_AIRCONTROL", "EXT_NUM_ARCSTART", "EXT_NUM_ARCDONE", "EXT_NUM_WELDREADY",
                                "EXT_AI_ARCWELDTRACE"})
            text += std::string(key) + " = 0.000000\n";
        root.writeFile(userConfig, text);
        mcb.exAxisComType = 1;  // extended IO readable without the UDP driver
        mcb.ioError = kxCtlIOOK;
    }
};

TEST_F(WeldIoTest, NumberSetters)
{
    const struct {
        const char *name;
        int (*set)(int);
        int number;
        int result;
    } di[] = {
        {"arc done -1", jmcSetArcDoneExtDiNum, -1, 0},
        {"arc done 127", jmcSetArcDoneExtDiNum, 127, 0},
        {"arc done 128", jmcSetArcDoneExtDiNum, 128, -1},
        {"weld ready -2", jmcSetWeldReadyExtDiNum, -2, -1},
        {"recover 5", jmcSetInterruptRecoverExtDiNum, 5, 0},
    };
    for (const auto &c : di) {
        // Cleared for each row, so that the error left by a refused number cannot show up in the
        // "recover 5" row, which expects none.
        mcb.ioError = kxCtlIOOK;
        EXPECT_EQ(c.result, c.set(c.number)) << c.name;
        EXPECT_EQ(c.result != 0, mcb.ioError == kxCtlIONOError) << c.name;
    }
    // The refused 128 came after 127, so this also shows that a rejected number leaves the field
    // and the saved value alone.
    EXPECT_EQ(127, mcb.arcDoneExtDiNum);
    EXPECT_EQ("127.000000", savedValue("EXT_NUM_ARCDONE"));

    EXPECT_EQ(-1, jmcSetArcStartExtDoNum(128));
    EXPECT_EQ(kxCtlIONOError, (int)mcb.ioError);
    EXPECT_EQ(0, jmcSetArcStartExtDoNum(127));
    // Air control needs the UDP driver when the extended IO goes through it.
    mcb.airCtlExtDoNum = 9;
    mcb.exAxisComType = 0;
    EXPECT_EQ(-2, jmcSetAirControlExtDoNum(5));
    EXPECT_EQ(9, mcb.airCtlExtDoNum);
    // Still on type 0: the same number that air control refuses is accepted for arc start.
    EXPECT_EQ(0, jmcSetArcStartExtDoNum(5));
    mcb.exAxisComType = 1;
    EXPECT_EQ(0, jmcSetAirControlExtDoNum(5));
    EXPECT_EQ("5.000000", savedValue("EXT_NUM_AIRCONTROL"));

    EXPECT_EQ(0, jmcArcWeldTraceExtAIChannel(3));
    EXPECT_EQ(-1, jmcArcWeldTraceExtAIChannel(4));
    EXPECT_EQ(3, mcb.arcWeldTraceChannel);
    EXPECT_EQ(0, jmcSetAuxVoltage(500.0f, 4));
    EXPECT_EQ(-1, jmcSetAuxVoltage(500.1f, 5));
    EXPECT_EQ(5, mpb.currentLine);
    EXPECT_EQ(500.0f, mcb.extWelderSetVoltage);
    EXPECT_EQ(-1, jmcSetAuxCurrent(-0.1f, 6));
}

TEST_F(WeldIoTest, AssignedInputsAndWelderReady)
{
    // Sixteen inputs to a word: 18 = 1 * 16 + 2, hence word 1, bit 2.
    howInputBuf.extPioInput[1] = 1u << 2;  // extended DI 18
    // Neither 0 nor 1, so a getter that writes nothing is noticed.
    uint8_t v = 9;
    jmcSetArcDoneExtDiNum(-1);
    jmcGetExtArcDoneState(&v);
    EXPECT_EQ(0, v);
    jmcSetArcDoneExtDiNum(18);
    jmcGetExtArcDoneState(&v);
    EXPECT_EQ(1, v);
    jmcSetInterruptExitExtDiNum(18);
    // The input bit is still set; the 0 read next comes from the route alone.
    mcb.exAxisComType = 0;  // through the UDP driver, which is not loaded
    jmcGetInterruptExitState(&v);
    EXPECT_EQ(0, v);

    // With neither an extended number nor a configured DI the welder counts as ready. Once a DI
    // has the function, its level decides.
    mcb.weldReadyExtDiNum = -1;
    jmcGetWeldReadyState(&v);
    EXPECT_EQ(1, v);
    mcb.diConfig[2] = 2;  // DI 10: WELDREADY
    jmcGetWeldReadyState(&v);
    EXPECT_EQ(0, v);
    howInputBuf.pioInput[0] = 1u << 10;
    jmcGetWeldReadyState(&v);
    EXPECT_EQ(1, v);
}

}  // namespace
