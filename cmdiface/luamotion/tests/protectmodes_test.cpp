// The protective and smoothing mode switches over the real motion blocks:
// accepted ranges, argument counts, and where the smoothing state is kept.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "basetools/tools_config.h"
#include "cmdiface/luamotion/tests/luamotion_fixture.h"
#include "motionctl/online/jmconlinelookahead.h"
#include "motionctl/welding/jmcweldoffset.h"
#include "motiondata_types.h"
#include "trajplan/trajectory/kxmctrajectoryblock.h"

namespace {

// Runs the protection and smoothing switches from Lua and reads their effect straight from the
// control block mcb. The fixture writes a small user.config before each case and switches all
// modes off after it, since mcb is shared by the cases. Refusals are checked by error code: 3 for
// a wrong count, 4 for a value out of range and 14 for a fault during the wait. Acceleration
// smoothing is the one mode that is also looked up in the configuration file.
const char kUserConfig[] = "/usr/local/etc/controller/user.config";

class ProtectModes : public LuaMotionTest {
protected:
    void SetUp() override
    {
        LuaMotionTest::SetUp();
        // The temporary stream closes at the end of this statement, so the text is in the file
        // before a case reads it.
        std::ofstream(root.path(kUserConfig)) << "[USER_PARAM]\nACCSMOOTH_CTL = 0\n";
    }
    // The modes a case switched on end here: the control block outlives the
    // case, and a spline block under singularity avoidance plans otherwise.
    void TearDown() override
    {
        jmcJointOverSpeedProtectStartEnd(0, 0, 0);
        jmcSetAngularSpeedStartEnd(0, 0, 0);
        jmcStrangeProtectStartEnd(0, 0, 0, 0, 0, 0);
        kxmcAccSmoothStartEnd(0);
        // Comes last, so that the switches above are still called with the base fixture in place.
        LuaMotionTest::TearDown();
    }
    std::string userConfig()
    {
        std::ifstream in(root.path(kUserConfig));
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Values on both sides of each limit: 300 is accepted and 301 refused. Each refused call has one
// bad value only, so the code can be traced to it.
TEST_F(ProtectModes, RangesAndCounts)
{
    struct Case {
        const char *chunk;
        int code;  // -1000 success
    } cases[] = {
        {"JointOverSpeedProtectStart(3, 100)", -1000},
        {"JointOverSpeedProtectStart(4, 0)", 4},
        {"JointOverSpeedProtectStart(2, 101)", 4},
        {"JointOverSpeedProtectStart(2, -1)", 4},
        {"JointOverSpeedProtectStart(2)", 3},
        {"JointOverSpeedProtectEnd(1)", 3},
        {"AngularSpeedStart(300)", -1000},
        {"AngularSpeedStart(301)", 4},
        {"AngularSpeedStart(-1)", 4},
        {"AngularSpeedStart()", 3},
        {"AngularSpeedEnd(0)", 3},
        {"SingularAvoidStart(2, 10, 10, 0)", -1000},
        {"SingularAvoidStart(3, 10, 10, 10)", 4},
        {"SingularAvoidStart(1, 10, -1, 10)", 4},
        {"SingularAvoidStart(1, 10, 10)", 3},
        {"SingularAvoidEnd(0)", 3},
        {"AccSmoothStart(1, 1)", 3},
        {"AccSmoothEnd(0, 0)", 3},
    };
    for (const Case &c : cases) EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
}

TEST_F(ProtectModes, StartsStoreTheirValuesAndEndsSwitchOff)
{
    // An empty text means that no error was raised; the stack check after it shows that the start
    // returns no value.
    EXPECT_EQ("", run("return JointOverSpeedProtectStart(3, 40)"));
    EXPECT_EQ(0, lua_gettop(L));  // answers nothing
    EXPECT_EQ(3, mcb.jointOverSpeedStrategy);
    EXPECT_EQ(40, mcb.jointOverSpeedPercent);
    // A refused value leaves the stored one.
    EXPECT_EQ(4, code("JointOverSpeedProtectStart(5, 50)"));
    EXPECT_EQ(40, mcb.jointOverSpeedPercent);
    EXPECT_EQ("", run("JointOverSpeedProtectEnd()"));
    EXPECT_EQ(0, mcb.jointOverSpeedStrategy);

    EXPECT_EQ("", run("AngularSpeedStart(150)"));
    EXPECT_EQ(1, mcb.weldControl.angularSpeedControl);
    EXPECT_EQ(150, mcb.weldControl.angularSpeedRatio);
    EXPECT_EQ("", run("AngularSpeedEnd()"));
    EXPECT_EQ(0, mcb.weldControl.angularSpeedControl);

    // Lenient reading: a string number counts, a non-number is 0.
    EXPECT_EQ(1, result("return SingularAvoidStart('1', 12.5, {}, 7)"));
    EXPECT_EQ(1, mcb.strangeProtectFlag);
    EXPECT_FLOAT_EQ(1, mcb.strangeProtectMode);
    EXPECT_FLOAT_EQ(12.5f, mcb.strangeMinShoulderPos);
    EXPECT_FLOAT_EQ(0, mcb.strangeMinElbowPos);
    EXPECT_FLOAT_EQ(7, mcb.strangeMinWristPos);
    EXPECT_EQ(1, result("return SingularAvoidEnd()"));
    EXPECT_EQ(0, mcb.strangeProtectFlag);
}

TEST_F(ProtectModes, AccSmoothingSavesOnlyWithFlagOne)
{
    // The whole text is kept, so any rewrite of the file by the calls without flag 1 would show.
    const std::string before = userConfig();
    EXPECT_EQ(1, result("return AccSmoothStart()"));
    EXPECT_EQ(before, userConfig());
    EXPECT_EQ(0, mcb.accSmoothCtl);

    // 2 is neither refused nor acted on: the call answers 1, but state and file stay as they were.
    EXPECT_EQ(1, result("return AccSmoothStart(2)"));  // switches nothing
    EXPECT_EQ(before, userConfig());
    EXPECT_EQ(0, mcb.accSmoothCtl);

    EXPECT_EQ(1, result("return AccSmoothStart(1)"));
    EXPECT_EQ(1, mcb.accSmoothCtl);
    char value[128] = {0};
    int line = 0;
    // Takes the plain path, while the streams of this fixture go through root.path(). The value
    // comes back as text, hence atoi().
    ASSERT_EQ(0, ConfigFindEntry(kUserConfig, "USER_PARAM", "ACCSMOOTH_CTL", &line, value));
    EXPECT_EQ(1, atoi(value));

    EXPECT_EQ(1, result("return AccSmoothEnd(1)"));
    EXPECT_EQ(0, mcb.accSmoothCtl);
}

TEST_F(ProtectModes, AFaultWhileWaitingForStandstillRaises14)
{
    // The fault is present before the call, so the wait for standstill fails and the mode must
    // still be off afterwards.
    mcb.ioError = kxCtlIOVALUEError;
    EXPECT_EQ(14, code("AngularSpeedStart(100)"));
    EXPECT_EQ(0, mcb.weldControl.angularSpeedControl);
}

}  // namespace
