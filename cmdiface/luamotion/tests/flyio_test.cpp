// The outputs that follow the motion over the real IO functions: accepted
// ranges, the IO error of a bad output number, the count check before the
// wait, and the Stop functions switching the output off.

#include <string>

#include "cmdiface/luamotion/tests/luamotion_fixture.h"
#include "motiondata_types.h"

namespace {

// Lua chunks start and stop the motion-following outputs, and the tests compare the robot code of
// each run with the state left in mcb and howOutputBuf. The fixture's code() gives -1000 for a
// success, while run() gives an empty message.
class FlyIo : public LuaMotionTest {};

TEST_F(FlyIo, RangesAndTheIoErrorOfABadNumber)
{
    // Outputs count from 0, so the number of outputs is itself the first invalid output number.
    const std::string doCount = std::to_string(mpb.pioOutNo);
    const struct {
        std::string chunk;
        int code;  // -1000 success
        bool ioError;
    } cases[] = {
        {"MoveDOStart(1, 10, 50)", -1000, false},
        {"MoveDOStart(1, 0, 50)", 4, false},
        {"MoveDOStart(1, 600, 50)", 4, false},
        {"MoveDOStart(1, 10, 100)", 4, false},
        {"MoveDOStart(" + doCount + ", 10, 50)", 4, true},
        {"MoveToolDOStart(0, 500, 99.999999)", -1000, false},
        {"MoveDOOnceStart(1, -1, 1000)", -1000, false},
        {"MoveDOOnceStart(1, -2, 10)", 4, false},
        {"MoveToolDOOnceStart(0, 10, 1001)", 4, false},
        {"MoveAOStart(0, 5000, 100, 0)", -1000, false},
        {"MoveAOStart(0, 100, 101, 0)", 4, false},
        {"MoveAOStart(0, 0, 50, 0)", 4, false},
        {"MoveToolAOStart(0, 100, 50, 101)", 4, false},
        {"MoveAOStart(7, 100, 50, 0)", 4, true},
    };
    for (const auto &c : cases) {
        // Reset for each case, or the error left by one bad number would show in the next.
        mcb.ioError = kxCtlIOOK;
        EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
        // A bad range and a bad output number both raise 4; only the IO error tells them apart.
        EXPECT_EQ(c.ioError, mcb.ioError == kxCtlIONOError) << c.chunk;
    }
}

TEST_F(FlyIo, AWrongCountRaises3WithoutWaiting)
{
    // A pending fault would end the wait with 14: the count comes first.
    mcb.ioError = kxCtlIOVALUEError;
    // The chunks cover too many arguments as well as too few.
    for (const char *chunk : {"MoveDOStart(1, 10)", "MoveToolDOStart()", "MoveDOOnceStart(1, 2, 3, 4)",
                              "MoveToolDOOnceStart(1)", "MoveAOStart(0, 100, 50)", "MoveToolAOStart(0, 1, 2, 3, 4)"})
        EXPECT_EQ(3, code(chunk)) << chunk;
    // The right count with the same fault gives 14, which proves the fault was pending throughout.
    EXPECT_EQ(14, code("MoveDOStart(1, 10, 50)"));
}

TEST_F(FlyIo, StartArmsAndStopIgnoresArgumentsAndSwitchesOff)
{
    EXPECT_EQ("", run("return MoveDOStart(2, 10, 50)"));
    EXPECT_EQ(0, lua_gettop(L));
    EXPECT_EQ(1, mcb.motionFlyDo.motionFlyDoStatus);
    EXPECT_EQ(2, mcb.motionFlyDo.motionFlyDoNum);
    EXPECT_DOUBLE_EQ(10, mcb.motionFlyDo.motionFlyDoDistance);
    // The output bit is set by hand so that the stop has something to clear. Its argument 5 must
    // not redirect it away from output 2.
    howOutputBuf.pioOutput[0] |= 1u << 2;
    EXPECT_EQ("", run("MoveDOStop(5, 'x')"));
    EXPECT_EQ(0, mcb.motionFlyDo.motionFlyDoStatus);
    EXPECT_EQ(0, howOutputBuf.pioOutput[0] & (1u << 2));

    EXPECT_EQ("", run("MoveToolAOStart(0, 1000, 80, 10)"));
    EXPECT_EQ(1, mcb.motionFlyAo.motionFlyAxleAoStatus);
    EXPECT_DOUBLE_EQ(80, mcb.motionFlyAo.motionFlyAxleAoPercent);
    EXPECT_EQ("", run("MoveToolAOStop(1)"));
    EXPECT_EQ(0, mcb.motionFlyAo.motionFlyAxleAoStatus);
}

}  // namespace
