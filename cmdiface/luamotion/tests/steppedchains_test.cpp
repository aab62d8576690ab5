// A path of one kind right after a path of another, on the stepped
// simulated arm: a path that chains from the point before it starts where
// the arm stands when the motion before it was of another kind, never with
// a step of the set-point. A joint spline block first leaves a chain of
// joint points behind, as an operator's program does.

#include <math.h>

#include <algorithm>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>

#include "cmdiface/luamotion/tests/stepped_lua_arm.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/planning/jmcadvancemath.h"

namespace stepped_chains {

const char kTrajFolder[] = "/usr/local/etc/controller/lua/traj/";

struct PathKind {
    const char *name;
    // The command line of the path from the arm's joints, run to its end;
    // *last is where it ends.
    std::function<std::string(const JNTS &from, JNTS *last)> line;
    bool chains;  // a kind that takes its start from the point before it
};

JNTS By(const JNTS &from, const double (&by)[6])
{
    JNTS j = from;
    for (int i = 0; i < 6; ++i) j.v[i] += by[i];
    return j;
}

std::string JointSpline(const JNTS &from, JNTS *last)
{
    const JNTS points[2] = {By(from, {3, -2, 2, 0, 0, 2}), By(from, {6, 0, 3, 2, -2, 4})};
    std::string chunk = "SplineStart() ";
    for (const JNTS &p : points) chunk += "SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100) ";
    *last = points[1];
    return chunk + "return SplineEnd()";
}

std::string CartesianSpline(const JNTS &from, JNTS *last)
{
    const JNTS points[2] = {By(from, {3, 0, 0, 0, 0, 0}), By(from, {6, 0, 0, 0, 0, 0})};
    std::string chunk = "SplineStart() ";
    for (const JNTS &p : points) chunk += "SplineLINE(" + JointsAndPose(p) + ",0,0,50,50,100) ";
    *last = points[1];
    return chunk + "return SplineEnd()";
}

// The joints that put the bare flange at the pose of from moved by dx, dy
// and dz mm, solved near from; empty when none.
std::function<bool(const JNTS &, double, double, double, JNTS *)> g_solve;

// A new-spline block of the type given, its first point where the arm
// stands, the others moved in a straight line and an arc's bend with the
// flange's orientation kept.
std::string NewSpline(int type, const JNTS &from, JNTS *last)
{
    const double moves[4][3] = {{0, 0, 0}, {8, 4, 0}, {16, 4, 4}, {24, 0, 4}};
    std::string chunk = "NewSplineStart(" + std::to_string(type) + ", 10) ";
    for (int k = 0; k < 4; ++k) {
        JNTS p = from;
        if (k > 0 && !g_solve(from, moves[k][0], moves[k][1], moves[k][2], &p)) return "error('no solution')";
        chunk += "NewSplinePoint(" + JointsAndPose(p) + ",0,0,50,50,100,5," + (k == 3 ? "1) " : "0) ");
        *last = p;
    }
    return chunk + "return NewSplineEnd()";
}

// A stream of joint set-points 8 ms apart from where the arm stands.
std::string ServoStream(const JNTS &from, JNTS *last)
{
    std::string j;
    for (int i = 0; i < 6; ++i) j += (i ? "," : "") + std::to_string(from.v[i]) + (i == 0 ? " + i * 0.05" : "");
    *last = By(from, {5, 0, 0, 0, 0, 0});
    // The stream's end answers nothing: the line's 1 says it raised nothing.
    return "ServoMoveStart() for i = 1, 100 do ServoJ(" + j + ", 0, 0, 0.008, 0, 0) end ServoMoveEnd() return 1";
}

// A look-ahead trajectory file of flange poses from where the arm stands,
// loaded and played.
std::function<std::string(const JNTS &, JNTS *)> g_lookAhead;

const PathKind kKinds[] = {
    {"MoveJ",
     [](const JNTS &s, JNTS *last) {
         *last = By(s, {5, -3, 3, 2, -2, 4});
         return "return MoveJ(" + JointsAndPose(*last) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
     },
     false},
    {"MoveL",
     [](const JNTS &s, JNTS *last) {
         *last = By(s, {5, 0, 0, 0, 0, 0});
         return "return MoveL(" + JointsAndPose(*last) + ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
     },
     false},
    {"joint jog",
     [](const JNTS &s, JNTS *last) {
         *last = By(s, {5, 0, 0, 0, 0, 0});
         return std::string("return StartJOG(0,1,1,20,100,5)");
     },
     false},
    {"joint spline", JointSpline, true},
    {"Cartesian spline", CartesianSpline, true},
    {"B-spline", [](const JNTS &s, JNTS *last) { return NewSpline(1, s, last); }, true},
    {"line-circle", [](const JNTS &s, JNTS *last) { return NewSpline(0, s, last); }, true},
    {"servo stream", ServoStream, true},
    {"look-ahead trajectory", [](const JNTS &s, JNTS *last) { return g_lookAhead(s, last); }, true},
};

// A kind by its name: the table grows, its order is no rule.
const PathKind &Kind(const std::string &name)
{
    for (const PathKind &kind : kKinds)
        if (name == kind.name) return kind;
    ADD_FAILURE() << "no path kind " << name;
    return kKinds[0];
}

class SteppedChainTest : public SteppedCommandLineTest {
protected:
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        EnableDrives();
        start_ = Measured();
        g_solve = [this](const JNTS &from, double dx, double dy, double dz, JNTS *to) {
            return JointsMovedBy(L, from, dx, dy, dz, to);
        };
        std::filesystem::create_directories(root.path(kTrajFolder));
        g_lookAhead = [this](const JNTS &from, JNTS *last) {
            std::ofstream out(root.path(kTrajFolder) + "chain.txt");
            *last = from;
            for (int k = 0; k <= 20; ++k) {
                JNTS p = from;
                if (k > 0 && !g_solve(from, k * 1.0, k * 0.5, 0, &p)) return std::string("error('no solution')");
                const ROBPOS c = RobPosAt(p);
                out << c.a1 << " " << c.a2 << " " << c.a3 << " " << c.a4 << " " << c.a5 << " " << c.a6 << "\n";
                *last = p;
            }
            return std::string("LoadTrajectoryLA('chain.txt', 0, 0.1, 0, 0, 100, 100, 100) MoveTrajectoryLA() return 1");
        };
    }

    void TearDown() override
    {
        g_solve = nullptr;
        g_lookAhead = nullptr;
        SteppedCommandLineTest::TearDown();
    }

    // Runs the path of kind from where the arm stands to its end; the
    // fastest step of any joint between two cycles meanwhile, as a share of
    // its speed limit, into *fastest.
    void RunToItsEnd(const PathKind &kind, double *fastest)
    {
        JNTS last = {};
        const std::string line = kind.line(Measured(), &last);
        JNTS was = Measured();
        *fastest = 0;
        everyMillisecond = [&](long) {
            const JNTS now = Measured();
            for (int j = 0; j < 6; ++j)
                *fastest = std::max(*fastest, fabs(now.v[j] - was.v[j]) * 1000 / mpb.defaultJointVel.v[j]);
            was = now;
        };
        EXPECT_EQ("", Run(line));
        EXPECT_EQ(1, lua_tonumber(L, -1)) << "its end's answer";
        uint8_t jog = 1;
        for (int i = 0; i < 5000 && (jog != 0 || !(jmcCmdQueueIsFree() && jmcIdelState())); ++i) {
            Millisecond();
            jmcGetJogCycleFlag(&jog);
        }
        for (int i = 0; i < 100; ++i) Millisecond();
        everyMillisecond = nullptr;
        EXPECT_LT(Off(last), 0.05) << "the path ends at its last point";
    }

    void Restore()
    {
        for (int i = 0; i < 100; ++i) Millisecond();
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 50; ++i) Millisecond();
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(start_) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        for (int i = 0; i < 100; ++i) Millisecond();
        ASSERT_LT(Off(start_), 0.01);
    }

    JNTS start_ = {};
};

// Each kind run to its end after a joint spline block, then each kind that
// chains with no move between: the second starts where the arm stands.
TEST_F(SteppedChainTest, APathAfterAPathOfAnotherKindStartsWhereTheArmStands)
{
    for (const PathKind &before : kKinds) {
        for (const PathKind &after : kKinds) {
            if (!after.chains) continue;
            SCOPED_TRACE(std::string(before.name) + ", then " + after.name);
            double fastest = 0;
            RunToItsEnd(Kind("joint spline"), &fastest);
            RunToItsEnd(before, &fastest);
            EXPECT_LE(fastest, 1.0) << before.name << ": a set-point step over the joint speed limit";
            RunToItsEnd(after, &fastest);
            EXPECT_LE(fastest, 1.0) << after.name << ": a set-point step over the joint speed limit";
            EXPECT_EQ(0, jmcGetAllError());
            Restore();
            if (HasFatalFailure()) return;
        }
    }
}

}  // namespace stepped_chains
