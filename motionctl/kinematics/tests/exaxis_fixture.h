#ifndef MOTIONCTL_KINEMATICS_TESTS_EXAXIS_FIXTURE_H
#define MOTIONCTL_KINEMATICS_TESTS_EXAXIS_FIXTURE_H

// The controller at rest with the default settings files under the test root
// and one external axis (mask 1) in use: a rail of lead 10 mm and 131072
// counts per turn, 100 mm/s and 500 mm/s^2, its drive ready.

#include <filesystem>
#include <fstream>
#include <sstream>

#include "basetools/tools_config.h"
#include "kinematics_fixture.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/kinematics/jmcexaxisblock.h"
#include "motionctl/kinematics/jmcexaxisblock_testhooks.h"

namespace kintest {

class ExAxisTest : public KinematicsTest {
protected:
    static constexpr const char *kExaxis = "/usr/local/etc/controller/exaxis.config";
    static constexpr const char *kUser = "/usr/local/etc/controller/user.config";

    void SetUp() override {
        KinematicsTest::SetUp();
        copyDefaultSettings(root);
        jmcExqInit();
        exAxisMotionStateReset();
        mpb.sampleTime = 0.001f;
        mpb.exAxisCmdDoneRange = 0.01;
        mpb.exAxisCmdDoneTime = 100;
        mcb.exAxisComType = 1;
        mcb.exAxisControl.exAxisNum = 1;
        mcb.exAxisControl.exAxisEnableState[0] = 1;
        for (EXTERNALAXIS_JLC &j : mcb.exAxisJlc) {
            j.exAxisVel = 100;
            j.exAxisAcc = 500;
            j.exAxisLead = 10;
            j.encResolution = 131072;
            j.exAxisEncType = 1;
        }
        mpb.externalAxisStatus[0].exAxisRDY = 1;
    }

    double key(const char *file, const char *name) {
        char value[128] = {};
        int line = 0;
        EXPECT_EQ(0, ConfigFindEntry(file, nullptr, name, &line, value)) << name;
        return std::atof(value);
    }
};

}  // namespace kintest

#endif
