// Trajectory files on a temporary root: what the reader takes from a file,
// which names it refuses, and the loads, queries and set-points of the Lua
// programs.

#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cmdiface/luamotion/tests/luamotion_fixture.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace {

// The trailing slash matters: file names are appended straight to this path, after root.path() has
// moved it under the temporary root.
const char kFolder[] = "/usr/local/etc/controller/lua/traj/";

// Builds n complete points of six numbers, one per line, with x counting up from 400 and only rz
// adjustable. Every line ends in a newline, so a test can append further text as a new point.
std::string points(int n, double rz = 0)
{
    std::string text;
    for (int i = 0; i < n; i++)
        text += std::to_string(400 + i) + " 0 300 180 0 " + std::to_string(rz) + "\n";
    return text;
}

// Recording stand-ins of the point-by-point replay.
struct DiscreteCall {
    ROBCARTPOS pose;
    int pointNum;
    SPEED_ACC_SCALE ova;
};
std::vector<DiscreteCall> s_sent;
int s_refuseAt = 0;   // point number answered with -3; 0 none
int s_solveResult = 0;
// Records the call before answering, so a refused point is in s_sent too. The six values of pos
// are stored as x, y, z, a, b, c because the tests compare them with the coordinates in the file.
int recordDiscrete(ROBPOS pos, EXAXIS_POS, DYNAMIC, SPEED_ACC_SCALE ova, int, int pointNum)
{
    ROBCARTPOS c = {};
    c.x = pos.a1, c.y = pos.a2, c.z = pos.a3, c.a = pos.a4, c.b = pos.a5, c.c = pos.a6;
    s_sent.push_back({c, pointNum, ova});
    return pointNum == s_refuseAt ? -3 : 0;
}
std::vector<int> s_solvedConfigs;  // the configuration asked of each solve
// Leaves the joint output untouched; the tests use only the scripted result and the configuration
// that was asked for.
int scriptedSolve(uint8_t, ROBCARTPOS cart, ROBPOS *, int)
{
    s_solvedConfigs.push_back(cart.config);
    return s_solveResult;
}
const LuaTrajectoryServices kRecording = {recordDiscrete, scriptedSolve};

class Trajectory : public LuaMotionTest {
protected:
    // The base fixture goes first because root is used right after it. The recordings and scripted
    // answers are globals that outlive a test, so they are reset here.
    void SetUp() override
    {
        LuaMotionTest::SetUp();
        std::filesystem::create_directories(root.path(kFolder) + "sub");
        s_sent.clear();
        s_solvedConfigs.clear();
        s_refuseAt = 0;
        s_solveResult = 0;
        luaTrajectorySetServices(&kRecording);
    }
    void TearDown() override
    {
        luaTrajectorySetServices(nullptr);
        LuaMotionTest::TearDown();
    }
    // The temporary stream is flushed and closed at the end of the statement, so the file is
    // complete before a reader opens it. An existing file of that name is replaced.
    void write(const std::string &name, const std::string &text)
    {
        std::ofstream(root.path(kFolder) + name) << text;
    }
};

TEST_F(Trajectory, TheReaderTakesCompletePointsFromNamesInsideTheFolder)
{
    // The last line holds five numbers, one short of a point, so the expected count stays 3.
    write("three.txt", points(3) + "1 2 3 4 5\n");
    // More points than the reader keeps: 60000 are written, and the load still succeeds with
    // 50000.
    write("many.txt", points(60000));
    // Points are counted by numbers, not by lines: 3 + 4 + 5 values over three lines make 12,
    // hence two points.
    write("spaces.txt", "1 2\t3\n4 5 6   7\n8 9 10 11 12\n");
    write("sub/t.txt", points(2));
    write("readonly.txt", points(4));
    chmod((root.path(kFolder) + "readonly.txt").c_str(), 0444);
    // This file really exists, so the names leading to it are refused for the name or the link and
    // not because nothing is there.
    std::ofstream(root.path("/usr/local/etc/controller/outside.txt")) << points(5);
    // A link that could not be created must stop the test, since a missing file also answers -1
    // and the case would pass for the wrong reason.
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
        if (c.result == 0) { EXPECT_EQ(c.count, TrajectoryPointCount()) << c.name; }
    }
}

TEST_F(Trajectory, AnOutOfRangeAngleIsLoggedAndKept)
{
    const int level = GetLogLevel();
    SetLogLevel(LOG_DEBUG);
    write("rz.txt", points(1) + "1 2 3 4 5 190\n");
    ASSERT_EQ(0, TrajectoryPointRead("rz.txt"));
    EXPECT_EQ(2u, TrajectoryPointCount());
    // The logged point number starts at 0, so the second point appears as 1.
    EXPECT_NE(std::string::npos, loggedText().find("traj pos:1,1.000000,2.000000,3.000000,4.000000,5.000000,190"));
    SetLogLevel((severity_e)level);
}

TEST_F(Trajectory, LoadsAndTheStartPoseOfTheLoadedFile)
{
    // These refusals come before any load, while the name passed to GetTrajectoryStartPose is
    // still used.
    EXPECT_EQ(8, code("LoadTrajectory('missing.txt')"));
    EXPECT_EQ(8, code("GetTrajectoryStartPose('../x.txt')"));
    EXPECT_EQ(3, code("LoadTrajectory()"));
    write("a.txt", "1 2 3 4 5 6\n");
    write("b.txt", "7 8 9 10 11 12\n");
    EXPECT_EQ(1, result("return LoadTrajectory('a.txt')"));
    // With a file loaded the name is not used.
    ASSERT_EQ("", run("local t = GetTrajectoryStartPose('b.txt') return t[1], t[6]"));
    // a.txt gives 1 and 6 here; b.txt would give 7 and 12.
    EXPECT_EQ(1, lua_tonumber(L, 1));
    EXPECT_EQ(6, lua_tonumber(L, 2));
}

TEST_F(Trajectory, JointSplineSetPointRanges)
{
    // Code 3 answers a wrong number of arguments and code 4 a value out of range. The pairs sit on
    // the limits: speed 300 passes and 301 fails, force 1000 passes and 1001 fails.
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
        // All six values are set again in each round, so a change left by the previous setter
        // cannot hide an error. For k = 2 the expected row is 1, 2, -50, 4, 5, 6.
        ASSERT_EQ(1, result("return SetTrajectoryJForceTorque({1, 2, 3, 4, 5, 6})"));
        ASSERT_EQ(1, result(std::string("return ") + setters[k] + "(-50)"));
        const FORCESENSOR_DATA &f = mcb.forceControl.constForceValue;
        const double got[6] = {f.fx, f.fy, f.fz, f.mx, f.my, f.mz};
        for (int i = 0; i < 6; i++) EXPECT_EQ(i == k ? -50 : i + 1, got[i]) << setters[k] << " value " << i;
    }
}

// Points whose values differ from point to point so that a mean shows.
std::string varied(int n)
{
    std::string text;
    for (int i = 0; i < n; i++) {
        // Squares are used because the mean of evenly spaced values equals the middle one. For
        // nine points the mean x is 400 + 204 / 9 = 422.667, while the middle point has 416.
        const double v = i * i;
        text += std::to_string(400 + v) + " " + std::to_string(v) + " " + std::to_string(300 - v) + " 170 " +
                std::to_string(i) + " " + std::to_string(-i) + "\n";
    }
    return text;
}

TEST_F(Trajectory, PointByPointReplaySmoothsOnlyPointsWithFourNeighboursEachSide)
{
    // Nine is the smallest count with a point that has four neighbours on each side, index 4. With
    // eight points there is none, so all must arrive unchanged.
    for (int n : {9, 8}) {
        // The second round relies on this leaving no file loaded and the recordings empty, as the
        // counts below start from zero.
        restart();
        write("t.txt", varied(n));
        EXPECT_EQ(8, code("LoadTrajectory('missing.txt')"));  // no file loaded, as after start-up
        EXPECT_EQ(1, result("return MoveTrajectory('t.txt', 50)"));  // a fresh load only loads
        EXPECT_TRUE(s_sent.empty());
        // other.txt was never written; the loaded t.txt is what gets replayed.
        EXPECT_EQ(1, result("return MoveTrajectory('other.txt', 50)"));
        ASSERT_EQ((size_t)n, s_sent.size());
        for (int i = 0; i < n; i++) {
            EXPECT_EQ(i + 1, s_sent[i].pointNum);
            // The default percentages (a negative override), not the minimum ones (zero).
            EXPECT_LT(s_sent[i].ova.ovl, 0);
            EXPECT_LT(s_sent[i].ova.oacc, 0);
            double x = 400 + i * i, y = i * i;
            if (n == 9 && i == 4) {
                x = y = 0;
                for (int k = 0; k < 9; k++) x += 400 + k * k, y += k * k;
                x /= 9, y /= 9;
            }
            EXPECT_NEAR(x, s_sent[i].pose.x, 1e-3) << n << " points, index " << i;
            EXPECT_NEAR(y, s_sent[i].pose.y, 1e-3) << n << " points, index " << i;
        }
        // Each point is solved near the arm's configuration, not in configuration 0.
        EXPECT_EQ(std::vector<int>(n, -1), s_solvedConfigs);
    }
}

TEST_F(Trajectory, ReplayRefusalsAndMissingFiles)
{
    EXPECT_EQ(8, code("LoadTrajectory('missing.txt')"));
    EXPECT_EQ(8, code("MoveTrajectory('missing.txt', 50)"));
    write("t.txt", points(5));
    // Loaded beforehand because a MoveTrajectory without a loaded file would only load and send
    // nothing.
    ASSERT_EQ(1, result("return LoadTrajectory('t.txt')"));
    s_refuseAt = 3;
    EXPECT_EQ(120, code("MoveTrajectory('t.txt', 50)"));
    // Points 1, 2 and the refused 3 were recorded; 4 and 5 were not tried after the refusal.
    EXPECT_EQ(3u, s_sent.size());  // the earlier points stay queued
    s_refuseAt = 0;
    // Cleared so that the final check covers the solve failures alone: a point that cannot be
    // solved is not sent.
    s_sent.clear();
    s_solveResult = -1;
    EXPECT_EQ(112, code("MoveTrajectory('t.txt', 50)"));
    s_solveResult = -2;
    EXPECT_EQ(38, code("MoveTrajectory('t.txt', 50)"));
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(Trajectory, AReplayWaitsForRoomUntilTheBlockFlagOrAFault)
{
    write("t.txt", points(5));
    const struct {
        const char *what;
        std::function<void()> stop;
    } stoppers[] = {
        {"block flag", [] { SetLuaState(1); }},
        {"fault", [] { mcb.ioError = kxCtlIOVALUEError; }},
    };
    for (const auto &s : stoppers) {
        restart();
        ASSERT_EQ(1, result("return LoadTrajectory('t.txt')"));
        s_sent.clear();
        fillMotionQueue();
        // The hook receives the running number of sleeps, so the count must restart for the stop
        // to fall on the 300th of this replay.
        sleeps() = 0;
        onSleep() = [&s](long n) {
            if (n == 300) s.stop();
        };
        EXPECT_EQ(14, code("MoveTrajectory('t.txt', 50)")) << s.what;
        // Exactly 300 means that no further sleep follows the one in which the stop condition
        // appeared.
        EXPECT_EQ(300, sleeps()) << s.what << ": ended within one poll";
        EXPECT_TRUE(s_sent.empty()) << s.what;
    }
    // Room comes: every point follows.
    restart();
    ASSERT_EQ(1, result("return LoadTrajectory('t.txt')"));
    fillMotionQueue();
    // The queue stays full for the first two sleeps and is emptied in the third.
    onSleep() = [](long n) {
        if (n == 3) jmcMqClear();
    };
    EXPECT_EQ(1, result("return MoveTrajectory('t.txt', 50)"));
    EXPECT_EQ(5u, s_sent.size());
}

TEST_F(Trajectory, PreparedReplaysNeedTheirPlanner)
{
    write("t.txt", points(3));
    EXPECT_EQ(4, code("LoadTrajectoryLA('t.txt', 0, 1, 0, 1, 100, 100, 100)"));
    EXPECT_EQ(14, code("MoveTrajectoryLA()"));
    s_solveResult = -1;
    EXPECT_EQ(112, code("LoadTrajectoryJ('t.txt', 100, 0)"));
    // A single entry for a file of three points: loading ends at the first failed solve.
    EXPECT_EQ(std::vector<int>{-1}, s_solvedConfigs);
    s_solveResult = -2;
    EXPECT_EQ(38, code("LoadTrajectoryJ('t.txt', 100, 0)"));
    EXPECT_EQ(14, code("MoveTrajectoryJ()"));
    // The solver is still scripted to fail with -2, yet the answer is 8, so the name is refused
    // before any solve counts.
    EXPECT_EQ(8, code("LoadTrajectoryJ('../x.txt', 100, 0)"));
}

// The look-ahead loader refuses a negative corner tolerance (the fifth
// argument): the load raises its parameter error and nothing is ready to
// run. A tolerance of 0 loads.
TEST_F(Trajectory, LookAheadLoadRefusesANegativeCornerTolerance)
{
    write("t.txt", points(5));
    // -1e-9 checks that a tiny negative value is not taken as 0.
    for (const char *precision : {"-0.5", "-2", "-1e-9"}) {
        const std::string call = std::string("LoadTrajectoryLA('t.txt', 0, 0.1, 0, ") + precision + ", 100, 100, 100)";
        EXPECT_EQ(4, code(call)) << call;
        EXPECT_EQ(14, code("MoveTrajectoryLA()")) << call;
    }
    // Only the tolerance differs from the refused calls, which ties their error to that argument.
    EXPECT_EQ(1, result("return LoadTrajectoryLA('t.txt', 0, 0.1, 0, 0, 100, 100, 100)"));
}

}  // namespace
