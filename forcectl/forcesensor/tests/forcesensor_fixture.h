#ifndef FORCECTL_FORCESENSOR_TESTS_FORCESENSOR_FIXTURE_H
#define FORCECTL_FORCESENSOR_TESTS_FORCESENSOR_FIXTURE_H

// The default configuration with the motion blocks at zero, the flange at
// the base origin, no tool, and the sensor's tool-end input word at zero.

#include <string.h>

#include <type_traits>

#include "ecathal/jecatbasic/jecatio.h"
#include "forcectl/forcesensor/kxmcconstforcestate.h"
#include "forcectl/forcesensor/kxmcforcesensorprocess.h"
#include "fresh_force_blocks.h"
#include "motionctl/motiondata/tests/default_config_root.h"

class ForceSensorTest : public configtest::DefaultConfigTest {
protected:
    void SetUp() override
    {
        // The force-control record and the admittance position outlive the
        // test: a later test's arm would meet a constant-force control left on.
        static_assert(std::is_trivially_copyable<FORCE_CONTROL>::value, "the record is copied whole");
        savedForceControl = mcb.forceControl;
        memcpy(savedAdmittance, ft_cur_pos, sizeof savedAdmittance);
        DefaultConfigTest::SetUp();
        FreshForceBlocks();
        memset(&ecat_axleio, 0, sizeof ecat_axleio);
        unitTrsf(&mpb.tC);
        unitTrsf(&mpb.TOOL);
        DragToCartFlag = 0;
        // An inactive cycle marks the filters uninitialised.
        int32_t zero[6] = {0, 0, 0, 0, 0, 0};
        forceSensorDataProcess(zero);
        mcb.forceControl.forceSensorAct = 1;
        mcb.fsCompanyID = 18;
        mcb.fsDeviceID = 0;
    }
    void TearDown() override
    {
        FreshForceBlocks();
        DefaultConfigTest::TearDown();
        mcb.forceControl = savedForceControl;
        memcpy(ft_cur_pos, savedAdmittance, sizeof savedAdmittance);
    }

    // One cycle on six counts.
    void cycle(int32_t fx, int32_t fy, int32_t fz, int32_t mx = 0, int32_t my = 0, int32_t mz = 0)
    {
        int32_t words[6] = {fx, fy, fz, mx, my, mz};
        forceSensorDataProcess(words);
    }

    std::string userConfig() { return root.readFile(configtest::kUser); }

private:
    FORCE_CONTROL savedForceControl;
    double savedAdmittance[6];
};

#endif
