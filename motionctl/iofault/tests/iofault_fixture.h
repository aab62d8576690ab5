#ifndef MOTIONCTL_IOFAULT_TESTS_IOFAULT_FIXTURE_H
#define MOTIONCTL_IOFAULT_TESTS_IOFAULT_FIXTURE_H

// Start-up state of the motion blocks, the hardware image and the IO buffers
// for the IO and fault supervision tests: every word OK, six joints, an idle
// planner, idle grippers and an empty motion queue, under a temporary root.

#include <gtest/gtest.h>
#include <string.h>

#include <string>

#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "test_root.h"

class IoFaultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        memset(&mcb, 0, sizeof mcb);
        memset(&mpb, 0, sizeof mpb);
        memset(&how, 0, sizeof how);
        memset(&howInputBuf, 0, sizeof howInputBuf);
        memset(&howOutputBuf, 0, sizeof howOutputBuf);
        jmcmcbinit(&mcb);
        jmcMqClear();
        mpb.sysJntsNo = 6;
        mpb.state = TGEN_IDLE;
        for (int &g : mpb.gripperState) g = GRIPPER_IDLE;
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
    static constexpr const char *userConfigText =
        "[USER_PARAM]\n"
        "SPEEDSCALE_AUTO = 0.500000\n"
        "SPEEDSCALE_MANUAL = 0.500000\n"
        "POSCMD_DONERANGE = 0.200000\n"
        "POSCMD_DONETIME = 2000.000000\n"
        "AUTO_MODE_COLOUR = 1.000000\n"
        "MANUAL_MODE_COLOUR = 2.000000\n"
        "DRAG_MODE_COLOUR = 3.000000\n"
        "[SAFETY_PARAM]\n"
        "SAFETYSTOP_ENABLE = 0.000000\n"
        "VELREDUCE_ENABLE = 0.000000\n"
        "VELREDUCE_MAXTCPVEL = 0.000000\n"
        "VELREDUCE_STRATEGY = 0.000000\n"
        "SAFETY_ESTOP_MODE = 0.000000\n"
        "SAFETY_ESTOP_TIMELIMIT = 0.000000\n"
        "SAFETY_ESTOP_DISLIMIT = 0.000000\n"
        "SAFETY_PSTOP_MODE = 0.000000\n";

    TestRoot root;
};

#endif
