#ifndef MOTIONCTL_IOFAULT_TESTS_IOFAULT_FIXTURE_H
#define MOTIONCTL_IOFAULT_TESTS_IOFAULT_FIXTURE_H

// Start-up state of the motion blocks, the hardware image and the IO buffers
// for the IO and fault supervision tests: every word OK, six joints, an idle
// planner, idle grippers and an empty motion queue, under a temporary root.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "motionctl/iofault/jmcdrivebuscheck_testhooks.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmciocycle.h"
#include "motionctl/iofault/jmciocycle_testhooks.h"
#include "motionctl/iofault/jmciooperation.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyio_testhooks.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

class IoFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        jmcForgetWaits();  // no wait of an earlier test is still under way
        memset(&how, 0, sizeof how);
        memset(&howInputBuf, 0, sizeof howInputBuf);
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        jmcmcbinit(&mcb);
        jmcMqClear();
        mpb.sysJntsNo = 6;
        mpb.state = TGEN_IDLE;
        for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
        sgsSafetyStatusReset();
        emergencyStopStateReset();
        driveBusCheckStateReset();
        jmcPublishCycleState();  // the published joints of no earlier test
        root.writeFile(userConfig, userConfigText);
    }

    // Sets one control-box DO 8..15 to a DO function.
    static void assignDo(int doNumber, int function) { mcb.doConfig[doNumber - 8] = function; }
    static bool doIsOn(int doNumber) { return (howOutputBuf.pioOutput[0] >> doNumber) & 1u; }

    // Value of a key in the saved user configuration, or "" when absent.
    std::string savedValue(const std::string &key) const
    {
        const std::string text = root.readFile(userConfig);
        const size_t at = text.find(key + " = ");
        if (at == std::string::npos) return "";
        const size_t start = at + key.size() + 3;
        return text.substr(start, text.find('\n', start) - start);
    }

    static constexpr const char *userConfig = "/usr/local/etc/controller/user.config";
    // Every key the settings of these tests write, at its start-up value.
    static std::string configText()
    {
        std::string text = "[USER_PARAM]\n";
        auto add = [&text](const std::string &key) { text += key + " = 0.000000\n"; };
        for (const char *key : {"SPEEDSCALE_AUTO", "SPEEDSCALE_MANUAL", "POSCMD_DONERANGE", "POSCMD_DONETIME",
                                "AUTO_MODE_COLOUR", "MANUAL_MODE_COLOUR", "DRAG_MODE_COLOUR", "CTL_DI_FILTERTIME",
                                "AXLE_DI_FILTERTIME", "CTL_AI0_FILTERTIME", "CTL_AI1_FILTERTIME",
                                "CTL_DO_OUTPUT_RESET", "AXLE_DO_OUTPUT_RESET", "STATUSWORD_STOPMODE",
                                "POWEROFF_DISABLE", "TOOL_DI1_CONFIG", "TOOL_DI2_CONFIG", "TOOL_DI1_LEVEL",
                                "TOOL_DI2_LEVEL"})
            add(key);
        // Ascending, so that a key never first matches a longer one (DO1 in DO10).
        for (const char *io : {"DI", "DO"}) {
            for (int n = 0; n < 16; n++) add("CTL_" + std::string(io) + std::to_string(n) + "_LEVEL");
            for (int n = 8; n < 16; n++) add("CTL_" + std::string(io) + std::to_string(n) + "_CONFIG");
        }
        text += "[SAFETY_PARAM]\n";
        for (const char *key : {"SAFETYSTOP_ENABLE", "VELREDUCE_ENABLE", "VELREDUCE_MAXTCPVEL", "VELREDUCE_STRATEGY",
                                "SAFETY_ESTOP_MODE", "SAFETY_ESTOP_TIMELIMIT", "SAFETY_ESTOP_DISLIMIT",
                                "SAFETY_PSTOP_MODE"})
            add(key);
        return text;
    }

    const std::string userConfigText = configText();
    TestRoot root;
};

// The arm's IO counts, non-inverting levels and no filtering; the IO cycle's
// debounce memory brought to all inputs low.
class IoCycleTest : public IoFaultTest {
protected:
    void SetUp() override
    {
        IoFaultTest::SetUp();
        mpb.pioInNo = 16;
        mpb.pioOutNo = 16;
        mpb.adcInNo = 2;
        mpb.dacOutNo = 2;
        mpb.axlePioInNo = 6;
        mpb.axlePioOutNo = 8;
        mpb.axleAdcInNo = 1;
        mpb.axleDacOutNo = 1;
        memset(mcb.diCommonLevel, 1, sizeof mcb.diCommonLevel);
        memset(mcb.diConfigLevel, 1, sizeof mcb.diConfigLevel);
        memset(mcb.toolDiConfigLevel, 1, sizeof mcb.toolDiConfigLevel);
        mcb.exAxisComType = 1;  // extended IO reached without the UDP driver
        settleInputs();
    }

public:
    static void settleInputs()
    {
        GRIPPER_STATUS none = {};
        inputBufferProcess(&none);
        inputBufferProcess(&none);
        memset(&howInputBuf, 0, sizeof howInputBuf);
    }

    static void cycle(int n = 1)
    {
        GRIPPER_STATUS none = {};
        for (int i = 0; i < n; i++) inputBufferProcess(&none);
    }

    static bool diIsOn(int no) { return (howInputBuf.pioInput[0] >> no) & 1u; }
};

#endif
