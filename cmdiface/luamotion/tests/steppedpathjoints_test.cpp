// Cartesian moves whose points a client chose for another start: the path
// from where the previous move ends sweeps far further than its points
// suggest. Judged by what the drives are sent, every cycle: no joint steps
// faster or speeds up harder than its limits, and the move either runs to
// its target or is refused before anything moves.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <functional>
#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/controller/jmcpathjointspeed.h"
#include "motionctl/controller/jmcpathjointspeed_testhooks.h"
#include "motionctl/kinematics/jmcadvancemath.h"
#include "property_seeds.h"
#include "stepped_lua_arm.h"

namespace {

// The joints and pose of j as the table arguments of the move built-ins.
std::string Tables(const JNTS &j)
{
    const ROBPOS p = RobPosAt(j);
    char text[256];
    snprintf(text, sizeof text, "{%.6f,%.6f,%.6f,%.6f,%.6f,%.6f},{%.6f,%.6f,%.6f,%.6f,%.6f,%.6f}", p.j1, p.j2, p.j3,
             p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6);
    return text;
}

JNTS TurnedBy(const JNTS &from, double j1)
{
    JNTS j = from;
    j.v[0] += j1;
    return j;
}

// Joints 4 and 6 turned against each other: near the wrist's straight pose
// the tool turns far less than either joint.
JNTS WristTurned(const JNTS &from)
{
    JNTS j = from;
    j.v[3] += 10;
    j.v[5] -= 10;
    return j;
}

// blend: a radius in mm, -1 none (the call answers once the arm arrived).
std::string MoveL(const JNTS &to, double speed, double blend = -1)
{
    return "MoveL(" + Tables(to) + ",0,0," + std::to_string(speed) + ",100,100," + std::to_string(blend) +
           ",{0,0,0,0},0,0,{0,0,0,0,0,0})";
}

std::string MoveJChunk(const JNTS &to)
{
    return "MoveJ(" + JointsAndPose(to) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
}

std::string MoveC(const JNTS &via, const JNTS &to, double speed, double blend = -1)
{
    const std::string v = std::to_string(speed);
    return "MoveC(" + Tables(via) + ",0,0," + v + ",100,{0,0,0,0},0,{0,0,0,0,0,0}," + Tables(to) + ",0,0," + v +
           ",100,{0,0,0,0},0,{0,0,0,0,0,0},100," + std::to_string(blend) + ")";
}

std::string Circle(const JNTS &p1, const JNTS &p2, double speed)
{
    const std::string v = std::to_string(speed);
    return "Circle(" + Tables(p1) + ",0,0," + v + ",100,{0,0,0,0}," + Tables(p2) + ",0,0," + v +
           ",100,{0,0,0,0},100,0,{0,0,0,0,0,0})";
}

// A new-spline block turning joint 1 by j1 from `from` in four points.
std::string NewSplineBlock(const JNTS &from, double j1, double speed)
{
    std::string lines = "NewSplineStart(1,10) ";
    for (int k = 0; k <= 3; ++k)
        lines += "NewSplinePoint(" + Tables(TurnedBy(from, j1 * k / 3)) + ",0,0," + std::to_string(speed) +
                 ",100,100,10," + std::to_string(k == 3 ? 1 : 0) + ") ";
    return lines + "NewSplineEnd()";
}

class SteppedPathJointsTest : public SteppedCommandLineTest {
protected:
    // The largest ratio of any joint's per-cycle command step and change of
    // step to its speed and acceleration limits, and the cycles stepped
    // with the command moving.
    double worstSpeed = 0, worstAccel = 0;
    long moving = 0;

    void Watch()
    {
        double step[6] = {0, 0, 0, 0, 0, 0};
        double last[6];
        SharedLoadArray(last, mpb.jC.v, 6);
        everyMillisecond = [&, step, last](long) mutable {
            double now[6];
            SharedLoadArray(now, mpb.jC.v, 6);
            bool moved = false;
            for (int j = 0; j < 6; ++j) {
                const double s = now[j] - last[j];
                worstSpeed = std::max(worstSpeed, fabs(s) * 1000 / mpb.defaultJointVel.v[j]);
                worstAccel = std::max(worstAccel, fabs(s - step[j]) * 1e6 / mpb.defaultJointAccel.v[j]);
                moved = moved || s != 0;
                step[j] = s;
                last[j] = now[j];
            }
            if (moved) ++moving;
        };
    }

    // A refusal leaves nothing that the reset does not clear; the drives
    // come back on for the next move.
    void ResetTheRefusal()
    {
        uint8_t flag = 0;
        EXPECT_EQ(0, jmcResetAllError(&flag)) << "the refusal stands for good";
        for (int i = 0; i < 100; ++i) Millisecond();
        EXPECT_EQ(0, jmcGetAllError());
        jmcEnable();
        for (int i = 0; i < 500; ++i) Millisecond();
    }

    void Settle()
    {
        for (int n = 0; n < 600000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) Millisecond();
        for (int n = 0; n < 300; ++n) Millisecond();
    }
};

struct Row {
    const char *name;
    // The move before, from home, and the arc or circle after it.
    std::function<std::string(lua_State *, const JNTS &)> before, after;
    uint32_t refusal;  // the code it is refused with before it moves, or 0: it runs to its target
    std::function<JNTS(lua_State *, const JNTS &)> target;
};

// The arc and circle rows: moves queued behind another client's move, their
// points chosen where the arm stood before that move (the arc sweeps most of
// a turn; the circles reach out of range).
TEST_F(SteppedPathJointsTest, CartesianMovesKeepEveryJointWithinItsLimitsOrAreRefusedBeforeTheyMove)
{
    auto circlePoints = [](lua_State *L, const JNTS &home, JNTS *p1, JNTS *p2) {
        return JointsMovedBy(L, home, 15, 0, 0, p1) && JointsMovedBy(L, home, 7.5, 7.5 * sqrt(3.0), 0, p2);
    };
    const std::vector<Row> rows = {
        {"arc after a line, its points drawn where the line began",
         [](lua_State *, const JNTS &home) { return MoveL(TurnedBy(home, -6.305919), 46.233890); },
         [](lua_State *, const JNTS &home) {
             return MoveC(TurnedBy(home, -1.645121), TurnedBy(home, -3.290243), 36.760750);
         },
         kxCtlJointCmdOver, nullptr},
        {"circle after a line, its points drawn where the line began",
         [](lua_State *, const JNTS &home) { return MoveL(TurnedBy(home, -7.542021), 35.220598); },
         [&](lua_State *L, const JNTS &home) {
             JNTS p1 = home, p2 = home;
             return circlePoints(L, home, &p1, &p2) ? Circle(p1, p2, 35.220598) : std::string("error()");
         },
         kxCtlLinJointNotReachError, nullptr},
        {"circle after a new-spline block, its points drawn where the block began",
         [](lua_State *, const JNTS &home) { return NewSplineBlock(home, -6.910484, 21.762229); },
         [&](lua_State *L, const JNTS &home) {
             JNTS p1 = home, p2 = home;
             return circlePoints(L, home, &p1, &p2) ? Circle(p1, p2, 35.220598) : std::string("error()");
         },
         kxCtlLinJointNotReachError, nullptr},
        {"circle turning the tool through both its points, at full speed",
         [](lua_State *, const JNTS &home) { return MoveJChunk(home); },
         [&](lua_State *L, const JNTS &home) {
             JNTS p1 = home, p2 = home;
             if (!circlePoints(L, home, &p1, &p2)) return std::string("error()");
             p1.v[3] += 10, p1.v[5] -= 5;
             p2.v[4] += 10;
             return Circle(p1, p2, 100);
         },
         0, [](lua_State *, const JNTS &home) { return home; }},
        {"line turning the tool a little near the wrist's straight pose, at full speed",
         [](lua_State *, const JNTS &home) { return MoveJChunk(home); },
         [](lua_State *, const JNTS &home) { return MoveL(WristTurned(home), 100); },
         0, [](lua_State *, const JNTS &home) { return WristTurned(home); }},
    };
    EnableDrives();
    const JNTS home = Measured();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(home) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        Settle();
        ASSERT_LT(Off(home), 0.01);
        ASSERT_EQ("", Run(row.before(L, home)));
        Settle();
        ASSERT_EQ(0, jmcGetAllError());
        const JNTS start = Measured();
        worstSpeed = worstAccel = 0;
        moving = 0;
        Watch();
        const std::string answer = Run(row.after(L, home));
        Settle();
        everyMillisecond = nullptr;
        EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in one cycle";
        EXPECT_LE(worstAccel, 1.0) << "of a joint's acceleration limit in one cycle";
        if (row.refusal != 0) {
            EXPECT_NE(std::string::npos, answer.find("errcode:14")) << answer;
            EXPECT_EQ(0, moving) << "cycles the refused move moved the arm";
            EXPECT_LT(Off(start), 1e-6);
            EXPECT_EQ(row.refusal, mcb.cmdPointError) << std::hex << mcb.cmdPointError;
            ResetTheRefusal();
        } else {
            EXPECT_EQ("", answer);
            EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
            EXPECT_LT(Off(row.target(L, home)), 0.01);
        }
    }
}

// How far apart, in mm, the flange is at two sets of joints.
double FlangeMm(const JNTS &a, const JNTS &b)
{
    TRSF ta, tb;
    unsigned long config = 0;
    newFwdKinematics(&ta, &config, a.v);
    newFwdKinematics(&tb, &config, b.v);
    return std::hypot(ta.p.x - tb.p.x, ta.p.y - tb.p.y, ta.p.z - tb.p.z);
}

// Random arcs and circles over the workspace: from a start drawn around
// home, through points drawn as joint offsets from it for an arc (so each is
// a pose the arm can take) and as moves of its position for a circle, at a
// random speed. Whatever the path asks of the joints, no cycle sends a joint
// step or change of step over its limits, and the move either runs to its
// end or is refused before it moves, with an error a reset clears.
TEST_F(SteppedPathJointsTest, RandomArcsAndCirclesNeverSendAJointOverItsLimits)
{
    EnableDrives();
    const JNTS home = Measured();
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            auto drawn = [&](const JNTS &from, double arm, double wrist) {
                JNTS j = from;
                for (int i = 0; i < 6; ++i) j.v[i] += i < 3 ? draw.uniform(-arm, arm) : draw.uniform(-wrist, wrist);
                return j;
            };
            JNTS start = drawn(home, 30, 40);
            start.v[4] = draw.uniform(15, 60) * (draw.rng() % 2 ? 1 : -1);
            const bool circle = draw.rng() % 2 == 0;
            // An arc's points are joint offsets of the start; a circle's are
            // moves of its position, each with the wrist turned as well, so
            // both turn the tool through their points.
            JNTS via = drawn(start, 8, 15), end = drawn(start, 8, 15);
            for (JNTS *p : {&via, &end}) {
                if (!circle) continue;
                while (!JointsMovedBy(L, start, draw.uniform(-60, 60), draw.uniform(-60, 60),
                                      draw.uniform(-60, 60), p)) {
                }
                for (int i = 3; i < 6; ++i) p->v[i] += draw.uniform(-15, 15);
            }
            const double speed = draw.uniform(5, 100);
            std::string replay = "seed " + std::to_string(seed) + (circle ? ": Circle" : ": MoveC") + " at " +
                                 std::to_string(speed) + " %, joints";
            for (const JNTS *p : std::initializer_list<const JNTS *>{&start, &via, &end})
                for (double v : p->v) replay += " " + std::to_string(v);
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedPathJointsTest.RandomArcs*"));

            ASSERT_EQ("", Run("return " + MoveJChunk(start)));
            Settle();
            ASSERT_LT(Off(start), 0.01);
            worstSpeed = worstAccel = 0;
            moving = 0;
            Watch();
            const std::string answer = Run(circle ? Circle(via, end, speed) : MoveC(via, end, speed));
            Settle();
            everyMillisecond = nullptr;
            EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in one cycle";
            EXPECT_LE(worstAccel, 1.0) << "of a joint's acceleration limit in one cycle";
            if (answer.empty()) {
                EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                EXPECT_LT(FlangeMm(Measured(), circle ? start : end), 0.05) << "mm from its end";
                return;
            }
            // Refused: before it moved, for a joint's range, reach or speed.
            EXPECT_NE(std::string::npos, answer.find("errcode:14")) << answer;
            EXPECT_EQ(0, moving) << "cycles the refused move moved the arm";
            const uint32_t code = mcb.cmdPointError;
            EXPECT_TRUE(code == kxCtlJointCmdOver || code == kxCtlLinJointNotReachError ||
                        code == kxCtlLinJointSpeedOverError)
                << std::hex << code;
            ResetTheRefusal();
        },
        12,
        // Drawn seeds whose paths log a line for every configuration the
        // inverse kinematics skips, more lines in one cycle than the log
        // ring holds: a Circle at 10.5 % and a MoveC.
        {78803949u, 2195948869u});
}

// Random chains of a line or arc blended into a line or arc: points drawn
// as moves of the flange from a start drawn around home (an arc's via point
// beside its chord), the tool turned at each point, a random speed and blend
// radius. Where the two moves' accelerations add up over the blend no joint
// is sent a step or change of step over its limits: the chain runs to its
// last point, or a move is refused before the arm moves on it.
TEST_F(SteppedPathJointsTest, RandomBlendedChainsNeverSendAJointOverItsLimits)
{
    EnableDrives();
    const JNTS home = Measured();
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            JNTS start = home;
            for (int i = 0; i < 6; ++i) start.v[i] += draw.uniform(-20, 20);
            start.v[4] = draw.uniform(20, 60) * (draw.rng() % 2 ? 1 : -1);
            // Each point a flange move of 40 to 120 mm from the one before.
            JNTS p[2], via[2];
            const JNTS *from = &start;
            for (int k = 0; k < 2; ++k) {
                double dx = 0, dy = 0, dz = 0;
                do {
                    dx = draw.uniform(-120, 120), dy = draw.uniform(-120, 120), dz = draw.uniform(-60, 60);
                } while (std::hypot(dx, dy, dz) < 40 ||
                         !JointsMovedBy(L, *from, dx, dy, dz, &p[k]) ||
                         !JointsMovedBy(L, *from, dx / 2 - dy / 4, dy / 2 + dx / 4, dz / 2, &via[k]));
                for (int i = 3; i < 6; ++i) p[k].v[i] += draw.uniform(-10, 10);
                for (int i = 3; i < 6; ++i) via[k].v[i] = (from->v[i] + p[k].v[i]) / 2;
                from = &p[k];
            }
            const bool arc[2] = {draw.rng() % 2 == 0, draw.rng() % 2 == 0};
            const double speed = draw.uniform(20, 100), radius = draw.uniform(2, 30);
            std::string chain;
            for (int k = 0; k < 2; ++k) {
                const double blend = k == 0 ? radius : -1;
                chain += arc[k] ? MoveC(via[k], p[k], speed, blend) : MoveL(p[k], speed, blend);
                chain += k == 0 ? " return " : "";
            }
            std::string replay = "seed " + std::to_string(seed) + ": " + (arc[0] ? "MoveC" : "MoveL") + " into " +
                                 (arc[1] ? "MoveC" : "MoveL") + " at " + std::to_string(speed) + " %, blend " +
                                 std::to_string(radius) + " mm";
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedPathJointsTest.RandomBlendedChains*"));

            ASSERT_EQ("", Run("return " + MoveJChunk(start)));
            Settle();
            ASSERT_LT(Off(start), 0.01);
            worstSpeed = worstAccel = 0;
            Watch();
            const std::string answer = Run(chain);
            Settle();
            everyMillisecond = nullptr;
            EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in one cycle";
            EXPECT_LE(worstAccel, 1.0) << "of a joint's acceleration limit in one cycle";
            if (answer.empty() && jmcGetAllError() == 0) {
                EXPECT_LT(FlangeMm(Measured(), p[1]), 0.05) << "mm from its last point";
                return;
            }
            // Refused: for a joint's range, reach or speed.
            const uint32_t code = mcb.cmdPointError;
            EXPECT_TRUE(code == kxCtlJointCmdOver || code == kxCtlLinJointNotReachError ||
                        code == kxCtlLinJointSpeedOverError)
                << answer << " " << std::hex << code;
            ResetTheRefusal();
        },
        12);
}

// Three MoveJ from home at one speed, the first two blended by a time, run at
// full override (restored after): no joint is sent a step or change of step
// over its limits, and the chain ends on its last point.
class SteppedMoveJChainTest : public SteppedPathJointsTest {
protected:
    JNTS home = {};
    float overrideBefore = 1.0f;

    void SetUp() override
    {
        SteppedPathJointsTest::SetUp();
        EnableDrives();
        home = Measured();
        ASSERT_TRUE(jmcModeOverride(&overrideBefore, false));
        ASSERT_EQ(0, jmcSetOvl(100, 0));
    }

    void TearDown() override
    {
        jmcSetOvl((unsigned)lround(overrideBefore * 100), 0);
        SteppedPathJointsTest::TearDown();
    }

    void RunsWithinTheLimits(const JNTS (&p)[3], double speed, double blend)
    {
        std::string chain;
        for (int k = 0; k < 3; ++k)
            chain += std::string(k < 2 ? "" : "return ") + "MoveJ(" + JointsAndPose(p[k]) + ",0,0," +
                     std::to_string(speed) + ",100,100,0,0,0,0," + (k < 2 ? std::to_string(blend) : "-1") +
                     ",0,0,0,0,0,0,0) ";
        ASSERT_EQ("", Run("return " + MoveJChunk(home)));
        Settle();
        worstSpeed = worstAccel = 0;
        Watch();
        EXPECT_EQ("", Run(chain));
        Settle();
        everyMillisecond = nullptr;
        EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
        EXPECT_LE(worstSpeed, 1.001) << "of a joint's speed limit in one cycle";
        EXPECT_LE(worstAccel, 1.001) << "of a joint's acceleration limit in one cycle";
        EXPECT_LT(Off(p[2]), 1e-3) << "degrees from the last point";
    }
};

// At full speed, where a joint turns back at a corner, the two moves'
// accelerations add over the blend: the blend is narrowed for that joint.
TEST_F(SteppedMoveJChainTest, ABlendedMoveJChainAtFullSpeedKeepsEveryJointWithinItsLimits)
{
    struct Chain {
        const char *name;
        double by[3][6];  // each point's joint offsets from home
    };
    const Chain chains[] = {
        {"joint 2 turns back at the second corner", {{40, 0, 0, 0, 0, 0}, {80, 30, 0, 0, 0, 0}, {120, 0, 0, 0, 0, 0}}},
        {"joints 1, 3 and 6 turn back at both corners",
         {{30, 5, 20, 0, 0, 40}, {-10, 5, -10, 0, 0, -20}, {30, 15, 20, 0, 0, 40}}},
    };
    for (const Chain &c : chains) {
        for (double blend : {50, 100, 200, 300}) {
            SCOPED_TRACE(std::string(c.name) + ", blend " + std::to_string(blend) + " ms");
            JNTS p[3];
            for (int k = 0; k < 3; ++k) {
                p[k] = home;
                for (int i = 0; i < 6; ++i) p[k].v[i] += c.by[k][i];
            }
            RunsWithinTheLimits(p, 100, blend);
            printf("%-45s blend %3.0f ms: %.3f of the speed limit, %.3f of the acceleration limit\n", c.name, blend,
                   worstSpeed, worstAccel);
        }
    }
}

// Random chains drawn around home at a random speed and blend time.
TEST_F(SteppedMoveJChainTest, RandomBlendedMoveJChainsNeverSendAJointOverItsLimits)
{
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            JNTS p[3];
            for (JNTS &q : p) {
                q = home;
                for (int i = 0; i < 6; ++i) q.v[i] += draw.uniform(-40, 40);
            }
            const double speed = draw.uniform(20, 100), blend = draw.uniform(20, 300);
            std::string replay = "seed " + std::to_string(seed) + ": at " + std::to_string(speed) + " %, blend " +
                                 std::to_string(blend) + " ms, joints";
            for (const JNTS &q : p)
                for (double v : q.v) replay += " " + std::to_string(v);
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedMoveJChainTest.RandomBlendedMoveJ*"));
            RunsWithinTheLimits(p, speed, blend);
        },
        12);
}

// A straight joint move from q0 to q1 over its cycles, eased in and out,
// given to the check as the poses its joints reach.
struct JointPath {
    double q0[6], q1[6];
    long cycles;
    long bumpAt = -1;  // the cycle whose joint 1 stands bump degrees off the path
    double bump = 0;
};

void JointsOnPath(const JointPath &p, long n, double *q)
{
    const double t = (double)n / (double)p.cycles, s = t * t * (3 - 2 * t);
    for (int i = 0; i < 6; ++i) q[i] = p.q0[i] + (p.q1[i] - p.q0[i]) * s;
    if (n == p.bumpAt) q[0] += p.bump;
}

void PoseOnPath(const void *path, long n, TRSF *pose)
{
    double q[6];
    JointsOnPath(*static_cast<const JointPath *>(path), n, q);
    unsigned long config = 0;
    newFwdKinematics(pose, &config, q);
}

// The reference: every cycle solved by the search of all configurations for
// the one nearest the cycle before.
PATH_JOINT_LOAD DenseSearchedLoad(const JointPath &p, std::vector<JNTS> *joints = nullptr)
{
    PATH_JOINT_LOAD load = {0, 0, -1, 0, 1, 0};
    double before[6], last[6], now[6];
    memcpy(before, p.q0, sizeof before);
    memcpy(last, p.q0, sizeof last);
    const double dt = mpb.sampleTime;
    for (long n = 1; n <= p.cycles; ++n) {
        TRSF pose;
        PoseOnPath(&p, n, &pose);
        unsigned long config = 0;
        if (newInvKinematicsUnlogged(1, last, now, pose, &config) == 1) {
            load.solved = 0;
            load.cycle = n;
            return load;
        }
        for (int i = 0; i < 6; ++i) {
            if (now[i] < jlc.jmin[i] || now[i] > jlc.jmax[i]) {
                load.outside = 1;
                load.joint = i;
                load.cycle = n;
                return load;
            }
            load.speedRatio = std::max(load.speedRatio, fabs(now[i] - last[i]) / dt / mpb.defaultJointVel.v[i]);
            load.accelRatio = std::max(load.accelRatio,
                                       fabs(now[i] - 2 * last[i] + before[i]) / (dt * dt) / mpb.defaultJointAccel.v[i]);
        }
        memcpy(before, last, sizeof before);
        memcpy(last, now, sizeof last);
        if (joints) {
            JNTS j;
            memcpy(j.v, now, sizeof j.v);
            joints->push_back(j);
        }
    }
    return load;
}

// A straight joint move from near home, each joint drawn within span of it
// and moved by up to span: some turn joint 5 through its singular pose,
// where the configuration changes, some (when outOfRange) take a joint out
// of its range.
JointPath DrawnJointMove(SeedDraws &draw, const JNTS &home, bool outOfRange, double span = 30)
{
    JointPath p;
    for (int i = 0; i < 6; ++i) {
        p.q0[i] = home.v[i] + draw.uniform(-span, span);
        p.q1[i] = p.q0[i] + draw.uniform(-span, span);
    }
    const unsigned kind = draw.rng() % 3;
    if (kind == 0) {
        p.q0[4] = draw.uniform(2, 20);
        p.q1[4] = -draw.uniform(2, 20);
    } else if (kind == 1 && outOfRange) {
        const int j = (int)(draw.rng() % 6);
        p.q1[j] = jlc.jmax[j] + draw.uniform(1, 10);
    }
    return p;
}

std::string ReplayOf(unsigned seed, const JointPath &p, const std::string &filter)
{
    std::string replay = "seed " + std::to_string(seed) + ": " + std::to_string(p.cycles) + " cycles, joints";
    for (const double *q : {p.q0, p.q1})
        for (int i = 0; i < 6; ++i) replay += " " + std::to_string(q[i]);
    return replay + "\n  " + Replay(seed, filter);
}

// Over the fixed seeds, a drawn joint move of the cycles cyclesOf draws for
// it, the check and the dense search judged together.
void JudgeDrawnJointMoves(const JNTS &home, bool outOfRange, unsigned seeds, const std::string &filter,
                          const std::function<long(SeedDraws &, const JointPath &)> &cyclesOf,
                          const std::function<void(const PATH_JOINT_LOAD &, const PATH_JOINT_LOAD &)> &judge)
{
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            JointPath p = DrawnJointMove(draw, home, outOfRange);
            p.cycles = cyclesOf(draw, p);
            SCOPED_TRACE(ReplayOf(seed, p, filter));
            JNTS start;
            memcpy(start.v, p.q0, sizeof p.q0);
            judge(pathJointLoad(&p, PoseOnPath, p.cycles, start, 0, 0), DenseSearchedLoad(p));
        },
        seeds);
}

// The check solves each pose in the configuration of the sample before and
// searches all of them only where that fails or a joint jumps; over random
// joint moves short enough to be sampled every cycle (some turning joint 5
// through its singular pose, where the configuration changes, some taking a
// joint out of its range, some faster than the joints may go) it finds
// exactly what the search of every configuration at every cycle finds.
TEST_F(SteppedPathJointsTest, TheCheckFindsWhatADenseSearchFindsOverRandomJointMoves)
{
    JudgeDrawnJointMoves(
        Measured(), true, 60, "SteppedPathJointsTest.TheCheckFinds*",
        [](SeedDraws &draw, const JointPath &p) {
            // The peak speed of the eased move against the slowest joint's
            // limit, 0.3 to 1.5 times.
            double slowest = 0;
            for (int i = 0; i < 6; ++i) slowest = std::max(slowest, fabs(p.q1[i] - p.q0[i]) / mpb.defaultJointVel.v[i]);
            return std::min(500L, std::max(2L, (long)(1.5 * slowest / draw.uniform(0.3, 1.5) / mpb.sampleTime)));
        },
        [](const PATH_JOINT_LOAD &checked, const PATH_JOINT_LOAD &dense) {
            ASSERT_EQ(dense.solved, checked.solved);
            ASSERT_EQ(dense.outside, checked.outside);
            if (dense.outside || !dense.solved) {
                EXPECT_EQ(dense.cycle, checked.cycle);
                EXPECT_EQ(dense.joint, checked.joint);
                return;
            }
            EXPECT_NEAR(dense.speedRatio, checked.speedRatio, 1e-9 * dense.speedRatio);
            EXPECT_NEAR(dense.accelRatio, checked.accelRatio, 1e-9 * dense.accelRatio);
            EXPECT_EQ(pathTimeScale(dense), pathTimeScale(checked));
        });
}

// A path longer than the check samples is sampled every so many cycles and
// its last step is shorter where that stride does not divide it. Over long
// joint moves within range the check reads the accelerations the search of
// every cycle reads, the slow end included, and speeds no higher than there
// are and within a thousandth of them (a stride's mean where no stretch was
// walked cycle by cycle).
TEST_F(SteppedPathJointsTest, TheCheckReadsALongPathsAccelerationsAsADenseSearchDoes)
{
    JudgeDrawnJointMoves(
        Measured(), false, 20, "SteppedPathJointsTest.TheCheckReads*",
        [](SeedDraws &draw, const JointPath &) { return 501 + (long)(draw.rng() % 60000); },
        [](const PATH_JOINT_LOAD &checked, const PATH_JOINT_LOAD &dense) {
            ASSERT_EQ(1, dense.solved);
            ASSERT_EQ(0, dense.outside);
            EXPECT_EQ(dense.solved, checked.solved);
            EXPECT_EQ(dense.outside, checked.outside);
            EXPECT_NEAR(dense.accelRatio, checked.accelRatio, 1e-9 * dense.accelRatio);
            EXPECT_LE(checked.speedRatio, dense.speedRatio * (1 + 1e-9));
            EXPECT_GE(checked.speedRatio, dense.speedRatio * (1 - 1e-3));
        });
}

// A check that asks whether the joints keep their acceleration limits
// reads, on a path longer than it samples every cycle, the peak of a single
// cycle that the stride's mean spreads thin, wherever the stride reads the
// joint near its limit: joint 1 eased over 1.2 s to 0.95 of its limit at
// either end (cycles 3 apart), one cycle 30 ms in (0.90 there) standing off
// the path by as much as takes it to 1.02, in each phase of the stride.
TEST_F(SteppedPathJointsTest, TheCheckNearTheLimitsReadsAOneCyclePeakAsADenseSearchDoes)
{
    const JNTS home = Measured();
    const double limit = mpb.defaultJointAccel.v[0], dt = mpb.sampleTime, seconds = 1.2;
    for (long bumpAt : {30L, 31L, 32L}) {
        JointPath p;
        memcpy(p.q0, home.v, sizeof p.q0);
        p.q0[4] += 30;  // the wrist off its singular pose
        memcpy(p.q1, p.q0, sizeof p.q1);
        p.q1[0] += 0.95 * limit * seconds * seconds / 6;
        p.cycles = (long)(seconds / dt);
        const double eased = 0.95 * fabs(1 - 2.0 * bumpAt / p.cycles);
        p.bumpAt = bumpAt;
        p.bump = -(1.02 - eased) * limit * dt * dt / 2;  // against the easing, which speeds joint 1 up
        SCOPED_TRACE("one cycle off the path at " + std::to_string(bumpAt));
        JNTS start;
        memcpy(start.v, p.q0, sizeof p.q0);
        const PATH_JOINT_LOAD dense = DenseSearchedLoad(p);
        const PATH_JOINT_LOAD checked = pathJointLoadAtSpeedNearLimit(&p, PoseOnPath, p.cycles, start, 0, start, 0, 0);
        ASSERT_EQ(1, checked.solved);
        ASSERT_NEAR(1.02, dense.accelRatio, 5e-3) << "the peak's own reading";
        EXPECT_NEAR(dense.accelRatio, checked.accelRatio, 1e-9 * dense.accelRatio);
    }
}

std::string JointsText(const double *q)
{
    std::string text;
    for (int i = 0; i < 6; ++i) text += " " + std::to_string(q[i]);
    return text;
}

// The check of a long path judged against the motion cycle's joints: each
// sample the check walked is on them (not on the mirrored elbow, which turns
// back where the arm goes on), and the check slows the path no more than
// they ask. Within 0.05 degrees: where two configurations meet, the motion
// cycle's own solve may stand in the other one for a cycle, a hair off.
void JudgeLongPathsSamples(const void *path, PathSampler sample, long cycles, const JNTS &start,
                           const std::vector<JNTS> &arm, const PATH_JOINT_LOAD &reference)
{
    const PATH_JOINT_LOAD checked = pathJointLoad(path, sample, cycles, start, 0, 0);
    ASSERT_EQ(1, checked.solved);
    ASSERT_EQ(0, checked.outside);
    const double (*sampled)[6] = nullptr;
    const long samples = pathJointLoadStrideSamplesForTest(&sampled);
    const long stride = (cycles + 499) / 500;
    ASSERT_EQ((cycles + stride - 1) / stride, samples);
    for (long k = 1; k <= samples; ++k) {
        const long cycle = std::min(k * stride, cycles);
        const JNTS &at = arm[cycle - 1];
        double off = 0;
        for (int i = 0; i < 6; ++i) off = std::max(off, fabs(sampled[k][i] - at.v[i]));
        ASSERT_LT(off, 0.05) << "degrees off at sample " << k << " of " << samples << " (cycle " << cycle
                             << ")\n  check:       " << JointsText(sampled[k])
                             << "\n  motion cycle:" << JointsText(at.v);
    }
    EXPECT_GE(pathTimeScale(checked), pathTimeScale(reference))
        << "the check slows the path more than the motion cycle's joints ask: " << checked.accelRatio
        << " x acceleration, " << checked.speedRatio << " x speed (joint " << checked.joint << ", cycle "
        << checked.cycle << "), where the motion cycle's reach " << reference.accelRatio << " and "
        << reference.speedRatio;
}

// Long joint moves over a wider span, many taking the arm through its
// stretched elbow (joint 3 through 0) or past the shoulder's singular pose,
// where two configurations meet and the motion cycle's solve may go on in
// the other one: the check, sampling such a path hundreds of cycles apart,
// stays on the motion cycle's joints.
TEST_F(SteppedPathJointsTest, TheChecksSamplesOfALongPathStayOnTheMotionCyclesConfigurationThroughSingularPoses)
{
    const JNTS home = Measured();
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            JointPath p = DrawnJointMove(draw, home, false, 60);
            p.cycles = 501 + (long)(draw.rng() % 60000);
            SCOPED_TRACE(ReplayOf(seed, p, "SteppedPathJointsTest.TheChecksSamplesOfALongPath*"));
            JNTS start;
            memcpy(start.v, p.q0, sizeof p.q0);
            std::vector<JNTS> dense;
            const PATH_JOINT_LOAD reference = DenseSearchedLoad(p, &dense);
            const PATH_JOINT_LOAD checked = pathJointLoad(&p, PoseOnPath, p.cycles, start, 0, 0);
            ASSERT_EQ(reference.solved, checked.solved);
            ASSERT_EQ(reference.outside, checked.outside);
            if (reference.outside || !reference.solved) return;
            JudgeLongPathsSamples(&p, PoseOnPath, p.cycles, start, dense, reference);
        },
        40, {46, 49, 73, 82, 92, 93});
}

}  // namespace
