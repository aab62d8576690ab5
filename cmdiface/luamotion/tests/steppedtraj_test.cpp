// Trajectory files replayed on the simulated arm with the real planners,
// stepped one millisecond per millisecond a built-in sleeps.

#include <stdio.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// Each test puts a trajectory file in the arm's own folder, drives the loading and replay through
// Lua chunks, and judges the outcome by measured joints and returned codes. The poses come from
// known joint sets, so the replay can be checked in joint space. A replay has to be loaded before
// it is moved, then stepped until the planner is idle.
const char kFolder[] = "/usr/local/etc/controller/lua/traj/";

class SteppedTrajectory : public SteppedCommandLineTest {
protected:
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        // An ofstream creates no directories, so without this WritePoses would have nowhere to
        // write.
        std::filesystem::create_directories(root.path(kFolder));
    }

    // A file of the flange poses of the given joints, one point a line, the
    // poses taken from the forward kinematics of the command line.
    void WritePoses(const std::string &name, const std::vector<JNTS> &joints)
    {
        std::ofstream out(root.path(kFolder) + name);
        for (const JNTS &j : joints) {
            char line[256];
            snprintf(line, sizeof line, "return GetForwardKin(%f,%f,%f,%f,%f,%f)", j.v[0], j.v[1], j.v[2], j.v[3],
                     j.v[4], j.v[5]);
            ASSERT_EQ("", Run(line));
            ASSERT_EQ(6, lua_gettop(L));
            // Indexes 1 to 6 are the pose only because the stack holds nothing but this call's six
            // results, as asserted above.
            for (int i = 1; i <= 6; ++i) out << lua_tonumber(L, i) << (i < 6 ? " " : "\n");
        }
    }

    // Steps until the planner is idle and the queue empty.
    void RunOut(const std::function<void()> &watch)
    {
        // Idle is not accepted before n reaches 11, so a replay that has not yet set out isn't
        // taken for a finished one. The cap of 60000 steps ends the loop without failing; the
        // caller's checks on the end point must catch that.
        for (int n = 0; n < 60000 && !(n > 10 && jmcCmdQueueIsFree() && jmcIdelState()); ++n) {
            Millisecond();
            watch();
        }
    }
};

TEST_F(SteppedTrajectory, AJointSplineReplaysTheFileAndCountsItsPoints)
{
    EnableDrives();
    const JNTS start = Measured();
    std::vector<JNTS> path;
    const int n = 40;
    for (int i = 0; i < n; ++i) {
        // f runs from 0 at i = 0 to exactly 1 at i = 39, so the file starts where the arm stands
        // and joint 1 advances 20/39, about 0.51 degrees, a point.
        const double f = i / double(n - 1);
        path.push_back(Shifted(start, {20 * f, -8 * f, 10 * f, 0, 5 * f, 15 * f}));
    }
    WritePoses("t.txt", path);

    ASSERT_EQ("", Run("return LoadTrajectoryJ('t.txt', 100, 0)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    ASSERT_EQ("", Run("return MoveTrajectoryJ()"));
    EXPECT_EQ(1, lua_tonumber(L, -1));

    std::vector<int> counts;
    double closestMid = 1e9;
    RunOut([&] {
        closestMid = std::min(closestMid, Off(path[n / 2]));
        if (elapsed % 20 == 0) {
            ASSERT_EQ("", Run("return GetTrajectoryPointNum()"));
            counts.push_back((int)lua_tointeger(L, -1));
        }
    });
    EXPECT_LT(Off(path.back()), 0.05) << "the replay ends at the last point";
    EXPECT_LT(closestMid, 0.5) << "the arm passed the middle of the file";
    ASSERT_FALSE(counts.empty());
    // Equal neighbours count as sorted, so samples that repeat a point number pass.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end())) << "the point number counts up";
    EXPECT_GT(counts.back(), n / 2);
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ(0, lua_tointeger(L, 1));
}

TEST_F(SteppedTrajectory, APointByPointReplayEndsAtTheLastPoint)
{
    EnableDrives();
    const JNTS start = Measured();
    std::vector<JNTS> path;
    // Short steps: the points run at the default speed percentage.
    for (int i = 0; i < 12; ++i) path.push_back(Shifted(start, {0.1 * i, -0.05 * i, 0.05 * i, 0, 0, 0.1 * i}));
    WritePoses("p.txt", path);
    ASSERT_EQ("", Run("return LoadTrajectory('p.txt')"));
    ASSERT_EQ("", Run("return MoveTrajectory('p.txt', 50)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    RunOut([] {});
    EXPECT_LT(Off(path.back()), 0.01);
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ(0, lua_tointeger(L, 1));
}

TEST_F(SteppedTrajectory, ANameOutsideTheFolderIsAFileThatCannotBeOpened)
{
    EnableDrives();
    // The temporary stream closes at the end of this statement, so the file exists, with a pose in
    // it, before the load is tried.
    std::ofstream(root.path("/usr/local/etc/controller/lua/x.txt")) << "400 0 300 180 0 0\n";
    const std::string got = Run("return LoadTrajectoryJ('../x.txt', 100, 0)");
    EXPECT_NE(std::string::npos, got.find("robot errcode:8")) << got;
    EXPECT_NE(std::string::npos, Run("return MoveTrajectoryJ()").find("robot errcode:14"));
}

}  // namespace
