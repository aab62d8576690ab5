// Trajectory files on a temporary root: what the reader takes from a file,
// which names it refuses, and the loads, queries and set-points of the Lua
// programs.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "cmdiface/luamotion/tests/luamotion_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

const char kFolder[] = "/usr/local/etc/controller/lua/traj/";

std::string points(int n, double rz = 0)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += std::to_string(400 + i) + " 0 300 180 0 " + std::to_string(rz) + "\n";
    return text;
}

class Trajectory : public LuaMotionTest {
protected:
    void SetUp() override
    {
        LuaMotionTest::SetUp();
        std::filesystem::create_directories(root.path(kFolder) + "sub");
    }
    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(root.path(kFolder) + name) << text;
    }
};

TEST_F(Trajectory, TheReaderTakesCompletePointsFromNamesInsideTheFolder)
{
    write("three.txt", points(3) + "1 2 3 4 5\n");
    write("many.txt", points(60000));
    write("spaces.txt", "1 2\t3\n4 5 6   7\n8 9 10 11 12\n");
    write("sub/t.txt", points(2));
    write("readonly.txt", points(4));
    chmod((root.path(kFolder) + "readonly.txt").c_str(), 0444);
    std::ofstream(root.path("/usr/local/etc/controller/outside.txt")) << points(5);
    ASSERT_EQ(0, symlink(root.path("/usr/local/etc/controller/outside.txt").c_str(),
                         (root.path(kFolder) + "link.txt").c_str()));
    ASSERT_EQ(0, symlink(root.path("/usr/local/etc/controller").c_str(), (root.path(kFolder) + "up").c_str()));

    const struct {
        std::string name;
        int result;
        uint32_t count;
    } cases[] = {
        {"three.txt", 0, 3},
        {"many.txt", 0, 50000},
        {"spaces.txt", 0, 2},
        {"sub/t.txt", 0, 2},
        {"readonly.txt", 0, 4},
        {"missing.txt", -1, 0},
        {"../outside.txt", -1, 0},
        {"/etc/passwd", -1, 0},
        {"sub//t.txt", -1, 0},
        {"./three.txt", -1, 0},
        {"three\n.txt", -1, 0},
        {std::string(300, 'a'), -1, 0},
        {"", -1, 0},
        {"link.txt", -1, 0},
        {"up/outside.txt", -1, 0},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.result, TrajectoryPointRead(c.name.c_str())) << c.name;
        if (c.result == 0) EXPECT_EQ(c.count, TrajectoryPointCount()) << c.name;
    }
}

TEST_F(Trajectory, AnOutOfRangeAngleIsLoggedAndKept)
{
    const int level = GetLogLevel();
    SetLogLevel(LOG_DEBUG);
    write("rz.txt", points(1) + "1 2 3 4 5 190\n");
    ASSERT_EQ(0, TrajectoryPointRead("rz.txt"));
    EXPECT_EQ(2u, TrajectoryPointCount());
    EXPECT_NE(std::string::npos, loggedText().find("traj pos:1,1.000000,2.000000,3.000000,4.000000,5.000000,190"));
    SetLogLevel((severity_e)level);
}

TEST_F(Trajectory, LoadsAndTheStartPoseOfTheLoadedFile)
{
    EXPECT_EQ(8, code("LoadTrajectory('missing.txt')"));
    EXPECT_EQ(8, code("GetTrajectoryStartPose('../x.txt')"));
    EXPECT_EQ(3, code("LoadTrajectory()"));
    write("a.txt", "1 2 3 4 5 6\n");
    write("b.txt", "7 8 9 10 11 12\n");
    EXPECT_EQ(1, result("return LoadTrajectory('a.txt')"));
    // With a file loaded the name is not used.
    ASSERT_EQ("", run("local t = GetTrajectoryStartPose('b.txt') return t[1], t[6]"));
    EXPECT_EQ(1, lua_tonumber(L, 1));
    EXPECT_EQ(6, lua_tonumber(L, 2));
}

TEST_F(Trajectory, JointSplineSetPointRanges)
{
    const struct {
        const char *chunk;
        int code;  // -1000 success
    } cases[] = {
        {"SetTrajectoryJSpeed(300)", -1000},
        {"SetTrajectoryJSpeed(0)", 4},
        {"SetTrajectoryJSpeed(301)", 4},
        {"SetTrajectoryJSpeed()", 3},
        {"SetTrajectoryJForceTorque({1, 2, 3, 4, 5, 6})", -1000},
        {"SetTrajectoryJForceTorque({1, 2, 3, 4, 5, 1001})", 4},
        {"SetTrajectoryJForceFx(1000)", -1000},
        {"SetTrajectoryJTorqueTz(-1001)", 4},
        {"SetTrajectoryJForceFy(1, 2)", 3},
    };
    for (const auto &c : cases) EXPECT_EQ(c.code, code(c.chunk)) << c.chunk;
}

TEST_F(Trajectory, EachSingleSetterChangesOnlyItsOwnSetPoint)
{
    const char *setters[] = {"SetTrajectoryJForceFx", "SetTrajectoryJForceFy", "SetTrajectoryJForceFz",
                             "SetTrajectoryJTorqueTx", "SetTrajectoryJTorqueTy", "SetTrajectoryJTorqueTz"};
    for (int k = 0; k < 6; k++) {
        ASSERT_EQ(1, result("return SetTrajectoryJForceTorque({1, 2, 3, 4, 5, 6})"));
        ASSERT_EQ(1, result(std::string("return ") + setters[k] + "(-50)"));
        const FORCESENSOR_DATA &f = mcb.forceControl.constForceValue;
        const double got[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
        for (int i = 0; i < 6; i++) EXPECT_EQ(i == k ? -50 : i + 1, got[i]) << setters[k] << " value " << i;
    }
}

}  // namespace
