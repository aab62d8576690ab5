// The tool's orientation along a line-circle block and a Circle, judged by
// what the drives are sent: per stepped cycle, the largest step of any joint,
// against line moves that turn the tool between the same poses.

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "basetools/sharedword.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "property_seeds.h"
#include "stepped_lua_arm.h"

namespace {

TRSF FlangeAt(const JNTS &j)
{
    TRSF t;
    unsigned long config = 0;
    newFwdKinematics(&t, &config, j.v);
    return t;
}

double Mm(const TRSF &a, const TRSF &b) { return std::hypot(a.p.x - b.p.x, a.p.y - b.p.y, a.p.z - b.p.z); }

// The largest joint distance of the commanded joints from a goal: the path
// as planned, which the measured arm follows some cycles behind and, where
// the path bends, a little inside it.
double CommandOff(const JNTS &goal)
{
    double commanded[6];
    SharedLoadArray(commanded, mpb.jC.v, 6);
    double d = 0;
    for (int j = 0; j < 6; ++j) d = std::max(d, fabs(commanded[j] - goal.v[j]));
    return d;
}

// Cartesian spline blocks by the wrist's fold: two lines, or an arc, from a
// start whose wrist is nearly straight.
struct FoldRow {
    const char *name;
    unsigned override;  // the global speed, in per cent
    double wrist;       // joint 5 at the start, degrees
    double r;           // the legs: r mm along x and y, then back along y
    bool arc;           // an arc through the two points in place of the lines
    bool changes;       // paused and its override changed as well
    uint32_t refused;   // the error it is refused with, 0 when it runs
    VECT from = {0, 0, 0};  // the start from home, mm, before the wrist is bent
    VECT via = {0, 0, 0};   // the first point from the start in place of r, r, 0
};
const FoldRow kFoldRows[] = {
    {"wrist at 3 degrees, 40 mm legs, full speed", 100, 3, 40, false, true, 0},
    {"wrist at 3 degrees, 20 mm legs, full speed", 100, 3, 20, false, false, 0},
    {"wrist at 3 degrees, 80 mm legs, 60 %", 60, 3, 80, false, false, kxCtlJointCmdOver},
    {"wrist at 6 degrees, 20 mm legs, full speed", 100, 6, 20, false, true, 0},
    {"wrist at 6 degrees, 80 mm legs, 30 %", 30, 6, 80, false, true, 0},
    {"wrist at 6 degrees, 40 mm legs, 60 %", 60, 6, 40, false, false, 0},
    {"arc, wrist at 3 degrees, 40 mm legs, full speed", 100, 3, 40, true, true, 0},
    // Each joint would have to crawl by the stretched elbow.
    {"by the stretched elbow, wrist at 1 degree, 150 mm legs, full speed", 100, 1, 150, false, false,
     kxCtlLinJointSpeedOverError, {250, 0, -100}},
    {"arc by the stretched elbow, wrist at 1 degree, 150 mm legs, full speed", 100, 1, 150, true, false,
     kxCtlLinJointSpeedOverError, {250, 0, -100}},
    // Its via point past its end: the arc goes round the long way, on a
    // circle far wider than the arm's reach.
    {"arc past its end, wrist at 3 degrees, 40 mm legs, full speed", 100, 3, 40, true, false,
     kxCtlLinJointNotReachError, {0, 0, 0}, {100, 1, 0}},
};

// How much longer than its line moves a block may take: its segments are
// judged for their joints as a line is.
constexpr double kBlockAgainstMoves = 1.1;

// The row's start (home with its wrist bent), its middle point and its last.
bool FoldPoints(lua_State *L, const JNTS &home, const FoldRow &row, JNTS *start, JNTS *via, JNTS *goal)
{
    *start = home;
    start->v[4] = start->v[4] > 0 ? row.wrist : -row.wrist;
    if ((row.from.x != 0 || row.from.y != 0 || row.from.z != 0) &&
        !JointsMovedBy(L, *start, row.from.x, row.from.y, row.from.z, start))
        return false;
    const bool viaGiven = row.via.x != 0 || row.via.y != 0 || row.via.z != 0;
    return JointsMovedBy(L, *start, viaGiven ? row.via.x : row.r, viaGiven ? row.via.y : row.r, viaGiven ? row.via.z : 0,
                         via) &&
           JointsMovedBy(L, *start, 2 * row.r, 0, 0, goal);
}

std::string FoldBlock(const FoldRow &row, const JNTS &via, const JNTS &goal)
{
    return "SplineStart() " +
           (row.arc ? "SplineCIRC(" + JointsAndPose(via) + ",0,0,100,100," + JointsAndPose(goal) + ",0,0,100,100,100) "
                    : "SplineLINE(" + JointsAndPose(via) + ",0,0,100,100,100) SplineLINE(" + JointsAndPose(goal) +
                          ",0,0,100,100,100) ") +
           "return SplineEnd()";
}

class SteppedWristTest : public SteppedCommandLineTest {
protected:
    // The largest joint step of one cycle while the moves run, in degrees,
    // and what else a cycle watches.
    double fastest = 0;
    std::function<void()> everyCycle;
    // The largest second difference of the commanded joints in one cycle of
    // the last line-circle block, over its joint's acceleration limit.
    double blockAccel = 0;

    // Runs a chunk, then (settle) steps until the planner is idle and the
    // drives have followed, every cycle's joint steps watched; "" or the
    // chunk's error.
    std::string Watched(const std::string &chunk, bool settle = true)
    {
        JNTS last = Measured();
        auto watch = [&] {
            const JNTS now = Measured();
            for (int j = 0; j < 6; ++j) fastest = std::max(fastest, fabs(now.v[j] - last.v[j]));
            last = now;
            if (everyCycle) everyCycle();
        };
        everyMillisecond = [&](long) { watch(); };
        const std::string out = Run(chunk);
        everyMillisecond = nullptr;
        if (!settle) return out;
        for (int n = 0; n < 120000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) {
            Millisecond();
            watch();
        }
        for (int n = 0, still = 0; n < 1000 && still < 20; ++n) {
            const JNTS before = Measured();
            Millisecond();
            watch();
            still = Off(before) > 0 ? 0 : still + 1;
        }
        return out;
    }

    // Every cycle from here on: the set-point watched, first the cycle it
    // first moved in (-1 while it stands), lastMove its last move after
    // that, in ms; then what else the cycle does.
    void WatchSetpoint(SetpointWatch &watch, long &first, long &lastMove, std::function<void(long)> also)
    {
        everyMillisecond = [&watch, &first, &lastMove, also](long ms) {
            const JNTS before = watch.was;
            watch.Cycle(ms);
            if (memcmp(before.v, watch.was.v, sizeof before.v) != 0) {
                if (first < 0) first = ms;
                lastMove = ms - first;
            }
            also(ms);
        };
    }

    void MoveJTo(const JNTS &j)
    {
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(j) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        ASSERT_LT(Off(j), 0.01);
    }

    // The fastest joint step of the line-circle block through the poses at
    // the speed and blend radius, from the first pose; -1 when refused.
    double LineCircle(const std::vector<JNTS> &poses, int speed, double radius)
    {
        MoveJTo(poses[0]);
        fastest = 0;
        // The commanded joints of the last three cycles while the block runs.
        blockAccel = 0;
        double q[3][6] = {};
        long cycles = 0;
        everyCycle = [&] {
            memmove(q[0], q[1], sizeof q[0] * 2);
            SharedLoadArray(q[2], mpb.jC.v, 6);
            if (++cycles < 3) return;
            const double dt = mpb.sampleTime;
            for (int j = 0; j < 6; ++j)
                blockAccel = std::max(blockAccel, fabs(q[2][j] - 2 * q[1][j] + q[0][j]) /
                                                      (mpb.defaultJointAccel.v[j] * dt * dt));
        };
        struct Unwatch {
            std::function<void()> &hook;
            ~Unwatch() { hook = nullptr; }
        } unwatch{everyCycle};
        if (!Run("return NewSplineStart(0, 10)").empty()) return -1;
        char dynamics[64];
        snprintf(dynamics, sizeof dynamics, ",0,0,%d,100,100,%.4f,", speed, radius);
        for (size_t k = 0; k < poses.size(); ++k) {
            const bool last = k + 1 == poses.size();
            const std::string got =
                Watched("return NewSplinePoint(" + JointsAndPose(poses[k]) + dynamics + (last ? "1" : "0") + ")", last);
            if (!got.empty()) return -1;
        }
        if (!Run("return NewSplineEnd()").empty() || jmcGetAllError() != 0) return -1;
        return fastest;
    }

    // The fastest joint step of blocking line moves through the poses.
    double Lines(const std::vector<JNTS> &poses, int speed, bool closed)
    {
        MoveJTo(poses[0]);
        fastest = 0;
        for (size_t k = 1; k <= poses.size() - (closed ? 0 : 1); ++k) {
            const JNTS &to = poses[k % poses.size()];
            EXPECT_EQ("", Watched("return MoveL(" + JointsAndPose(to) + ",0,0," + std::to_string(speed) +
                                  ",100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)"));
            EXPECT_LT(Off(to), 0.01) << "the line ends on its point";
        }
        return fastest;
    }

    // A start around home: the wrist bent by 22 to 50 degrees either way,
    // so that the poses drawn around it stay clear of the straight wrist.
    static JNTS DrawStart(const JNTS &home, std::mt19937 &rng)
    {
        auto uniform = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
        const double by[6] = {uniform(-40, 40), uniform(-10, 10), uniform(-10, 10), uniform(-30, 30), 0,
                              uniform(-90, 90)};
        JNTS start = Shifted(home, by);
        start.v[4] = uniform(22, 50) * (rng() % 2 ? 1 : -1);
        return start;
    }

    // Whether the straight line between two poses (their positions, the
    // orientation of the first) lies within the arm's reach.
    static bool LineInReach(const JNTS &from, const TRSF &to)
    {
        TRSF t = FlangeAt(from);
        const VECT a = t.p;
        JNTS ref = from;
        for (int i = 1; i <= 10; ++i) {
            t.p = {a.x + (to.p.x - a.x) * i / 10, a.y + (to.p.y - a.y) * i / 10, a.z + (to.p.z - a.z) * i / 10};
            JNTS j = ref;
            unsigned long solved = 0;
            if (newInvKinematics(1, ref.v, j.v, t, &solved) != 0) return false;
            ref = j;
        }
        return true;
    }

    // The poses of the arm's configuration nearest from: from moved by d mm
    // and turned by the joint changes dj.
    static JNTS Near(const JNTS &from, const VECT &d, const double (&dj)[6])
    {
        TRSF t = FlangeAt(Shifted(from, dj));
        const TRSF f = FlangeAt(from);
        t.p = {f.p.x + d.x, f.p.y + d.y, f.p.z + d.z};
        JNTS to = from;
        unsigned long solved = 0;
        EXPECT_EQ(0, newInvKinematics(1, from.v, to.v, t, &solved));
        return to;
    }
};

// The four poses of the reported case from where the arm stands: as a
// line-circle block the wrist turned ten times as fast as the line moves
// through the same poses needed, and still so at 2 %.
TEST_F(SteppedWristTest, LineCircleBlockTurnsTheToolAsItsLineMovesDo)
{
    EnableDrives();
    const JNTS s = Measured();
    const std::vector<JNTS> poses = {s, Shifted(s, {5, -2, 3, 0, 0, 2}), Shifted(s, {10, 0, 5, 2, 2, 4}),
                                     Shifted(s, {15, -2, 3, 3, 3, 6})};
    for (int speed : {10, 2}) {
        SCOPED_TRACE(speed);
        const double lines = Lines(poses, speed, false);
        const double block = LineCircle(poses, speed, 10);
        ASSERT_GT(block, 0) << "the block ran";
        EXPECT_LT(Off(poses.back()), 0.01) << "the block ends on its last point";
        EXPECT_LE(block, 2 * lines) << "degrees per cycle, the line moves' " << lines;
    }
}

// A line-circle block of two points runs as a line from the first (where
// the arm stands) to the second, turning the tool on the way, and ends on it
// with no error; at every speed the fastest joint keeps within twice the
// line move's.
TEST_F(SteppedWristTest, TwoPointLineCircleBlockRunsAsALine)
{
    EnableDrives();
    const JNTS s = Measured();
    const std::vector<JNTS> poses = {s, Near(s, VECT{30, -20, 10}, {0, 0, 0, 3, -2, 4})};
    for (int speed : {5, 50}) {
        SCOPED_TRACE(speed);
        const double line = Lines(poses, speed, false);
        const double block = LineCircle(poses, speed, 10);
        ASSERT_GT(block, 0) << "the block ran, error " << std::hex << mcb.cmdPointError;
        EXPECT_LT(Off(poses.back()), 0.01) << "the block ends on its last point";
        EXPECT_LE(block, 2 * line) << "degrees per cycle, the line move's " << line;
    }
}

// Random blocks of four poses and random speeds and blend radii: the block's
// fastest joint keeps within twice the fastest of the line moves through the
// same poses, no cycle takes a joint over its acceleration limit, and the
// block ends on its last point with no error. The blend radius is drawn below
// what the corners allow, so that every block runs. Fixed rows first: blocks
// by the wrist's fold, whose plan at full speed asks joint 6 for many times
// its speed and acceleration.
TEST_F(SteppedWristTest, RandomLineCircleBlocksTurnNoFasterThanTheirLineMoves)
{
    EnableDrives();
    const JNTS home = Measured();
    auto check = [&](const std::vector<JNTS> &poses, int speed, double radius) {
        const double lines = Lines(poses, speed, false);
        const double block = LineCircle(poses, speed, radius);
        ASSERT_GT(block, 0) << "the block ran, error " << std::hex << mcb.cmdPointError;
        EXPECT_LT(Off(poses.back()), 0.01) << "the block ends on its last point";
        EXPECT_LE(block, 2 * lines) << "degrees per cycle, the line moves' " << lines;
        EXPECT_LE(blockAccel, 1.001) << "of a joint's acceleration limit in one cycle";
    };
    struct FoldRow {
        const char *name;
        unsigned override;  // the global speed, in per cent
        int speed;          // the points' speed, in per cent
        double wrist;       // joint 5 at the start, degrees (0: as at home)
        VECT via, goal;     // the corner and the last point from the start, mm
        double turned[3] = {0, 0, 0};  // joints 4, 5 and 6 turned from there, degrees
    };
    const FoldRow foldRows[] = {
        {"wrist at 3 degrees, 40 mm legs, full speed", 100, 100, 3, {40, 40, 0}, {80, 0, 0}},
        {"wrist at 3 degrees, 40 mm legs, half speed", 50, 100, 3, {40, 40, 0}, {80, 0, 0}},
        {"wrist at 6 degrees, 10 mm legs, full speed", 100, 100, 6, {10, 10, 0}, {20, 0, 0}},
        // Setting out: the path's first count lies a plan's step from where
        // the arm stands, more than a joint may take from rest.
        {"wrist at 3 degrees, 14 mm legs across, full speed", 100, 100, 3, {-10, 10, 0}, {0, 20, 0}},
        {"wrist at 3 degrees, 14 mm legs upward, full speed", 100, 100, 3, {0, 10, 10}, {0, 20, 0}},
        {"wrist at 3 degrees, 14 mm legs across, points at 60 %", 100, 60, 3, {-10, 10, 0}, {0, 20, 0}},
        // Stopping: the last step into the block's last point, taken at the
        // pace of the count before it, stops in one cycle.
        {"wrist at 9 degrees, 106 mm legs, full speed", 100, 100, 9, {75, 75, 0}, {150, 0, 0}},
        // A join: the corner's arc ends and the straight part goes on, the
        // joints' bend stepping from one count to the next as the clock
        // speeds up there.
        {"tool tilted, 106 mm legs down and back, points at 60 %", 100, 60, 0, {0, -75, -75}, {0, -150, 0},
         {30, 40, 20}},
        {"tool tilted, 106 mm legs down and back, full speed", 100, 100, 0, {0, -75, -75}, {0, -150, 0},
         {30, 40, 20}},
    };
    float was = 1;
    ASSERT_TRUE(jmcModeOverride(&was, false));
    for (const FoldRow &row : foldRows) {
        SCOPED_TRACE(row.name);
        JNTS start = home;
        if (row.wrist > 0) start.v[4] = start.v[4] > 0 ? row.wrist : -row.wrist;
        for (int k = 0; k < 3; ++k) start.v[3 + k] += row.turned[k];
        MoveJTo(start);
        JNTS via, goal;
        ASSERT_TRUE(JointsMovedBy(L, start, row.via.x, row.via.y, row.via.z, &via));
        ASSERT_TRUE(JointsMovedBy(L, start, row.goal.x, row.goal.y, row.goal.z, &goal));
        ASSERT_EQ(0, jmcSetOvl(row.override, 0));
        check({start, via, goal}, row.speed, 10);
        ASSERT_EQ(0, jmcSetOvl((unsigned)lround(was * 100), 0));
    }
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            // Drawn again until each leg lies within the arm's reach.
            std::vector<JNTS> poses;
            for (bool reach = false; !reach;) {
                poses = {DrawStart(home, draw.rng)};
                reach = true;
                for (int k = 1; k < 4; ++k) {
                    double by[6];
                    for (double &d : by) d = draw.uniform(-5, 5);
                    by[0] += 6;  // on round the base, so that no corner turns straight back
                    poses.push_back(Shifted(poses.back(), by));
                    reach = reach && LineInReach(poses[k - 1], FlangeAt(poses[k]));
                }
            }
            // The tangent length of each corner's arc within 0.45 of its legs.
            double most = 1e9;
            for (int k = 1; k < 3; ++k) {
                const TRSF a = FlangeAt(poses[k - 1]), b = FlangeAt(poses[k]), c = FlangeAt(poses[k + 1]);
                const double la = Mm(a, b), lc = Mm(b, c);
                const double cosine = ((a.p.x - b.p.x) * (c.p.x - b.p.x) + (a.p.y - b.p.y) * (c.p.y - b.p.y) +
                                       (a.p.z - b.p.z) * (c.p.z - b.p.z)) /
                                      (la * lc);
                most = std::min(most, 0.45 * std::min(la, lc) * tan(acos(std::max(-1.0, std::min(1.0, cosine))) / 2));
            }
            const int speed = 2 + (int)(draw.rng() % 49);
            const double radius = draw.uniform(0, 1) * std::min(most, 30.0);
            std::string replay = "seed " + std::to_string(seed) + ": speed " + std::to_string(speed) +
                                 ", radius " + std::to_string(radius) + ", joints";
            for (const JNTS &p : poses)
                for (double v : p.v) replay += " " + std::to_string(v);
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedWristTest.RandomLineCircleBlocks*"));
            check(poses, speed, radius);
        },
        6, {1267314215, 326979629, 897668020, 3509159946});
}

// Cartesian spline blocks by the wrist's fold, from a start with joint 5 at
// 3 or 6 degrees: a corner of two lines (or an arc through the same points)
// whose plan at its speed asks joint 4 or 6 for many times what it has.
// Unchanged, paused at 30 and 70 % of the way, lowered to 30 %, raised to
// full speed from its own override, from 10 or from 1 %, lowered to 10 %
// and raised back, or changed three times within 0.3 s, no cycle takes a
// joint over its speed or acceleration limit, and the block ends on its last point with no error; a
// block whose path takes a joint out of its range is refused before the arm
// moves.
TEST_F(SteppedWristTest, CartesianSplineBlocksByTheFoldKeepEachJointWithinItsLimits)
{
    EnableDrives();
    const JNTS home = Measured();
    // What happens at a share of the unchanged block's time and some ms
    // after it: a new override, or a pause (-1) and a resume (-2).
    struct Event {
        int atShare, plusMs, percent;
    };
    struct Change {
        const char *name;
        unsigned from;  // the override it starts at, 0 for the row's own
        std::vector<Event> events;
    };
    const Change changes[] = {
        {"unchanged", 0, {}},
        {"paused at 30 %", 0, {{30, 0, -1}, {30, 800, -2}}},
        {"paused at 70 %", 0, {{70, 0, -1}, {70, 800, -2}}},
        {"lowered to 30 %", 0, {{30, 0, 30}}},
        {"raised to 100 %", 0, {{30, 0, 100}}},
        {"10 % raised to 100 %", 10, {{30, 0, 100}}},
        {"1 % raised to 100 %", 1, {{30, 0, 100}}},
        {"lowered to 10 % and raised back", 0, {{20, 0, 10}, {50, 0, 100}}},
        {"three changes within 0.3 s", 10, {{30, 0, 30}, {30, 150, 60}, {30, 300, 100}}},
    };
    float was = 1;
    ASSERT_TRUE(jmcModeOverride(&was, false));
    for (const FoldRow &row : kFoldRows) {
        JNTS start, via, goal;
        ASSERT_TRUE(FoldPoints(L, home, row, &start, &via, &goal));
        const std::string block = FoldBlock(row, via, goal);
        long unchangedMs = 0;
        for (const Change &change : changes) {
            if (!change.events.empty() && !row.changes) continue;
            const unsigned from = change.from > 0 ? change.from : row.override;
            // A change to the override the block runs at would change nothing.
            if (change.events.size() == 1 && (unsigned)change.events[0].percent == from) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + change.name);
            MoveJTo(start);
            ASSERT_EQ(0, jmcSetOvl(from, 0));
            SetpointWatch watch({});
            long first = -1, lastMove = 0;
            WatchSetpoint(watch, first, lastMove, [&](long ms) {
                if (first < 0) return;
                for (const Event &e : change.events) {
                    if (ms - first != e.atShare * unchangedMs / 100 + e.plusMs) continue;
                    if (e.percent == -1) jmcPause();
                    else if (e.percent == -2) jmcResume();
                    else EXPECT_EQ(0, jmcSetOvl(e.percent, 0));
                }
            });
            const std::string answer = Run(block);
            // The drives follow the last set-point a few cycles behind.
            for (int ms = 0; ms < 50; ++ms) Millisecond();
            everyMillisecond = nullptr;
            printf("%s, %s: %ld ms, speed %.3f, acceleration %.3f of joint %d's limit\n", row.name, change.name,
                   lastMove, watch.fastest, watch.worst, watch.worstJoint);
            if (row.refused != 0) {
                EXPECT_NE(std::string::npos, answer.find("errcode:14")) << answer;
                EXPECT_EQ(row.refused, mcb.cmdPointError) << std::hex << mcb.cmdPointError;
                // An arc is the block's only segment, refused before it moves;
                // the second line is judged as the first sets out, and stops it
                // in that cycle, where it set out.
                if (row.arc) {
                    EXPECT_EQ(0, watch.fastest) << "of a joint's speed limit: the arm moved before the refusal";
                } else {
                    EXPECT_EQ(0, lastMove) << "ms the first line ran";
                    EXPECT_LT(Off(start), 0.01) << "from where it set out";
                    EXPECT_LE(watch.worst, 1.001) << "of joint " << watch.worstJoint << "'s acceleration limit";
                }
                uint8_t found = 0;
                EXPECT_EQ(0, jmcResetAllError(&found));
                for (int ms = 0; ms < 50; ++ms) Millisecond();
                EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                // The next move runs.
                MoveJTo(home);
                break;
            }
            ASSERT_EQ("", answer) << "error " << std::hex << mcb.cmdPointError;
            if (change.events.empty()) unchangedMs = lastMove;
            EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
            EXPECT_LT(Off(goal), 0.01) << "the block ends on its last point";
            EXPECT_LE(watch.fastest, 1.001) << "of a joint's speed limit in one cycle";
            EXPECT_LE(watch.worst, 1.001) << "of joint " << watch.worstJoint << "'s acceleration limit at "
                                          << watch.worstAt << " ms";
        }
        ASSERT_EQ(0, jmcSetOvl((unsigned)lround(was * 100), 0));
    }
}

// The fold's first line, and an arc after it whose points lie within 1 mm
// (its via where it starts) sent some ms after the line set out: the arc is
// refused as its turn comes (14, sub code 5) and the running line stops
// short of its end, early in it or where the line itself already slows its
// joints toward its end; no joint's set-point goes over its limits, the arm
// then stands, and the reset clears the error for the next move.
TEST_F(SteppedWristTest, CartesianSplineArcRefusedWhileTheLineBeforeItRunsStopsTheArmWithinEachJointsLimits)
{
    EnableDrives();
    const JNTS home = Measured();
    float was = 1;
    ASSERT_TRUE(jmcModeOverride(&was, false));
    ASSERT_EQ(0, jmcSetOvl(100, 0));
    JNTS start, via, goal;
    ASSERT_TRUE(FoldPoints(L, home, kFoldRows[0], &start, &via, &goal));
    for (int gapMs : {200, 1000, 1200, 1300}) {
        SCOPED_TRACE("the arc sent " + std::to_string(gapMs) + " ms after the line");
        MoveJTo(start);
        SetpointWatch watch({});
        long first = -1, lastMove = 0;
        WatchSetpoint(watch, first, lastMove, [](long) {});
        ASSERT_EQ("", Run("SplineStart() SplineLINE(" + JointsAndPose(via) + ",0,0,100,100,100)"));
        for (int ms = 0; ms < gapMs; ++ms) Millisecond();
        const std::string answer = Run("SplineCIRC(" + JointsAndPose(via) + ",0,0,100,100," + JointsAndPose(goal) +
                                       ",0,0,100,100,100) return SplineEnd()");
        // Each joint comes to rest from its speed (at most its limit) within
        // half a second at its acceleration limit; the arm then stands.
        for (int ms = 0; ms < 1000; ++ms) Millisecond();
        const long movedFor = lastMove;
        for (int ms = 0; ms < 200; ++ms) Millisecond();
        everyMillisecond = nullptr;
        EXPECT_NE(std::string::npos, answer.find("errcode:14")) << answer;
        EXPECT_EQ(kxCtlArcCmdPointNear, mcb.cmdPointError) << std::hex << mcb.cmdPointError;
        EXPECT_GT(Off(start), 0.1) << "degrees from where the line set out: it ran";
        EXPECT_GT(Off(via), 1) << "degrees from the line's end: it ran on";
        EXPECT_EQ(movedFor, lastMove) << "ms: the refused block's arm went on moving";
        EXPECT_LE(watch.fastest, 1.001) << "of a joint's speed limit in one cycle";
        EXPECT_LE(watch.worst, 1.001) << "of joint " << watch.worstJoint << "'s acceleration limit at "
                                      << watch.worstAt - first << " ms";
        uint8_t found = 0;
        EXPECT_EQ(0, jmcResetAllError(&found));
        for (int ms = 0; ms < 50; ++ms) Millisecond();
        EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
        // The next move runs.
        MoveJTo(home);
    }
    ASSERT_EQ(0, jmcSetOvl((unsigned)lround(was * 100), 0));
}

// The fold's blocks at each global speed against line moves (an arc move)
// through the same poses, each stopping on its point as the block's
// segments do: the block takes no markedly longer than they do, and no
// joint's set-point goes over its limits in either.
TEST_F(SteppedWristTest, CartesianSplineBlocksByTheFoldRunAsTheirLineMovesAtEachSpeed)
{
    EnableDrives();
    const JNTS home = Measured();
    float was = 1;
    ASSERT_TRUE(jmcModeOverride(&was, false));
    for (const FoldRow &row : kFoldRows) {
        if (row.refused != 0) continue;
        JNTS start, via, goal;
        ASSERT_TRUE(FoldPoints(L, home, row, &start, &via, &goal));
        const std::string line = ",0,0,100,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
        const std::vector<std::string> moves =
            row.arc ? std::vector<std::string>{"return MoveC(" + JointsAndPose(via) + ",0,0,100,100,0,0,0,0,0,0,0,0,0,0,0," +
                                               JointsAndPose(goal) + ",0,0,100,100,0,0,0,0,0,0,0,0,0,0,0,100,-1)"}
                    : std::vector<std::string>{"return MoveL(" + JointsAndPose(via) + line,
                                               "return MoveL(" + JointsAndPose(goal) + line};
        for (unsigned percent : {100u, 60u, 30u, 10u}) {
            long ms[2] = {0, 0};
            for (int k = 0; k < 2; ++k) {
                SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(percent) + " %, " +
                             (k == 0 ? "the block" : "the moves"));
                MoveJTo(start);
                ASSERT_EQ(0, jmcSetOvl(percent, 0));
                SetpointWatch watch({});
                long first = -1;
                WatchSetpoint(watch, first, ms[k], [](long) {});
                std::string answer;
                for (const std::string &chunk : k == 0 ? std::vector<std::string>{FoldBlock(row, via, goal)} : moves)
                    if (answer.empty()) answer = Run(chunk);
                for (int n = 0; n < 50; ++n) Millisecond();
                everyMillisecond = nullptr;
                ASSERT_EQ(0, jmcSetOvl(100, 0));
                printf("%s at %u %%, %s: %ld ms, speed %.3f, acceleration %.3f of joint %d's limit\n", row.name,
                       percent, k == 0 ? "block" : "moves", ms[k], watch.fastest, watch.worst, watch.worstJoint);
                ASSERT_EQ("", answer) << "error " << std::hex << mcb.cmdPointError;
                EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                EXPECT_LT(Off(goal), 0.01) << "it ends on its last point";
                EXPECT_LE(watch.fastest, 1.001) << "of a joint's speed limit in one cycle";
                EXPECT_LE(watch.worst, 1.001) << "of joint " << watch.worstJoint << "'s acceleration limit";
            }
            EXPECT_LE(ms[0], kBlockAgainstMoves * ms[1]) << "ms of the block at " << percent << " %, the moves' "
                                                           << ms[1];
        }
    }
    ASSERT_EQ(0, jmcSetOvl((unsigned)lround(was * 100), 0));
}

// The sub codes a Cartesian spline block's line or arc is refused with:
// beyond a joint's range, points too close, too slow, no joint solution,
// another arm configuration.
bool SplineSegmentRefusal(uint32_t code)
{
    const uint32_t documented[] = {kxCtlJointCmdOver, kxCtlArcCmdPointNear, kxCtlLinJointSpeedOverError,
                                   kxCtlLinJointNotReachError, kxCtlConfigChangeError};
    return std::find(std::begin(documented), std::end(documented), code) != std::end(documented);
}

// Random Cartesian spline blocks over what the block takes: one to six
// lines and arcs, legs of 0.2 to 200 mm, the tool turned by up to 40
// degrees a leg, from starts by the wrist's fold, by the stretched elbow or
// elsewhere around home, the global speed times the points' speed 1 to
// 100 %. Each line or arc is judged when it is set up: the first before the
// arm moves, a later one while the one before it runs. So each block either
// runs to its last point with no error; or is refused (14, its sub code a
// segment's) before it moves; or, refused at a later segment, stops at the
// end of the one before and stands there. No cycle takes a joint over its
// speed or acceleration limit, the reset clears the error and a MoveJ runs.
TEST_F(SteppedWristTest, RandomCartesianSplineBlocksRunOrStopWithinEachJointsLimitsAtTheSegmentRefused)
{
    EnableDrives();
    const JNTS home = Measured();
    float was = 1;
    ASSERT_TRUE(jmcModeOverride(&was, false));
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            // The start: its position moved from home, the wrist bent.
            const int where = (int)(draw.rng() % 3);  // 0 by the fold, 1 by the stretched elbow, 2 elsewhere
            JNTS start = home;
            start.v[0] += draw.uniform(-60, 60);
            start.v[3] += draw.uniform(-90, 90);
            start.v[5] += draw.uniform(-90, 90);
            const double wrist = where == 0 ? draw.uniform(0.3, 8) : draw.uniform(8, 70);
            start.v[4] = draw.rng() % 2 ? wrist : -wrist;
            VECT shift = {draw.uniform(-100, 100), draw.uniform(-100, 100), draw.uniform(-100, 100)};
            if (where == 1) shift = {draw.uniform(200, 290), draw.uniform(-30, 30), draw.uniform(-120, -60)};
            JNTS moved;
            if (JointsMovedBy(L, start, shift.x, shift.y, shift.z, &moved)) start = moved;
            // The global speed and the points' speed, their product 1 to 100 %.
            const unsigned override = 1 + (unsigned)(draw.rng() % 100);
            const int speed = (int)ceil(100.0 / override) + (int)(draw.rng() % (101 - (int)ceil(100.0 / override)));
            const int segments = 1 + (int)(draw.rng() % 6);
            std::string block = "SplineStart() ", replay = "seed " + std::to_string(seed) + ": at " +
                                                         std::to_string(override) + " %, points at " +
                                                         std::to_string(speed) + " %, from";
            for (double v : start.v) replay += " " + std::to_string(v);
            // Tool, work piece, speed and acceleration of a point.
            const std::string dynamics = ",0,0," + std::to_string(speed) + ",100";
            std::vector<JNTS> ends;  // each segment's last point
            JNTS at = start;
            for (int k = 0; k < segments; ++k) {
                const bool arc = draw.rng() % 3 == 0;
                const double leg = exp(draw.uniform(log(arc ? 1.0 : 0.2), log(200.0)));
                const double turn = draw.rng() % 4 == 0 ? 0 : draw.uniform(0, 40);
                // A point the arm's configuration reaches, drawn again until it does.
                auto drawPoint = [&](const JNTS &from, double length, JNTS *to) {
                    for (int tries = 0; tries < 20; ++tries) {
                        VECT d = {draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1)};
                        unitVect(&d, &d);
                        const ROBPOS p = RobPosAt(from);
                        const double pose[6] = {p.a1 + d.x * length, p.a2 + d.y * length, p.a3 + d.z * length,
                                                p.a4 + draw.uniform(-turn, turn), p.a5 + draw.uniform(-turn, turn),
                                                p.a6 + draw.uniform(-turn, turn)};
                        if (JointsAtPose(L, from, pose, to)) return true;
                    }
                    return false;
                };
                // An arc's via point a random way from its start, mostly
                // off the chord, its end beyond it.
                JNTS via = at, to = at;
                if (arc && !drawPoint(at, leg / 2, &via)) break;
                if (!drawPoint(arc ? via : at, arc ? leg / 2 : leg, &to)) break;
                block += (arc ? "SplineCIRC(" + JointsAndPose(via) + dynamics + "," : "SplineLINE(") + JointsAndPose(to) +
                         dynamics + ",100) ";
                replay += arc ? "; arc via" : "; line to";
                for (double v : (arc ? via : to).v) replay += " " + std::to_string(v);
                if (arc) {
                    replay += " to";
                    for (double v : to.v) replay += " " + std::to_string(v);
                }
                ends.push_back(to);
                at = to;
            }
            block += "return SplineEnd()";
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedWristTest.RandomCartesianSplineBlocks*"));
            MoveJTo(start);
            ASSERT_EQ(0, jmcSetOvl(override, 0));
            SetpointWatch watch({});
            // A block whose set-point stands for 2 s with no answer (or
            // runs for 3 h) has stalled: it is stopped, and fails.
            long first = -1, lastMove = 0, sent = -1;
            bool stalled = false;
            WatchSetpoint(watch, first, lastMove, [&](long ms) {
                if (sent < 0) sent = ms;
                const long still = first < 0 ? ms - sent : ms - first - lastMove;
                if (!stalled && (still > 2000 || lastMove > 3 * 3600 * 1000)) {
                    stalled = true;
                    jmcStop();
                }
            });
            const std::string answer = Run(block);
            // The drives follow the last set-point a few cycles behind; an
            // arm that stopped stands.
            for (int ms = 0; ms < 50; ++ms) Millisecond();
            const long movedFor = lastMove;
            for (int ms = 0; ms < 200; ++ms) Millisecond();
            everyMillisecond = nullptr;
            ASSERT_EQ(0, jmcSetOvl((unsigned)lround(was * 100), 0));
            // Where it stopped: the nearest of its start (0) and its segments' ends.
            ends.insert(ends.begin(), start);
            size_t stoppedAt = 0;
            for (size_t k = 1; k < ends.size(); ++k)
                if (Off(ends[k]) < Off(ends[stoppedAt])) stoppedAt = k;
            if (getenv("SHOWSEED"))
                printf("seed %u: %s after %ld ms, code %x, speed %.3f accel %.3f j%d, %zu segments, nearest end %zu "
                       "off %.4f, from start %.4f\n",
                       seed, answer.empty() ? "ran" : "refused", first < 0 ? -1 : lastMove,
                       (unsigned)mcb.cmdPointError, watch.fastest, watch.worst, watch.worstJoint, ends.size() - 1,
                       stoppedAt, Off(ends[stoppedAt]), Off(start));
            EXPECT_FALSE(stalled) << "the block stalled after " << lastMove << " ms";
            EXPECT_LE(watch.fastest, 1.001) << "of a joint's speed limit in one cycle";
            EXPECT_LE(watch.worst, 1.001) << "of joint " << watch.worstJoint << "'s acceleration limit at "
                                          << watch.worstAt << " ms";
            if (answer.empty()) {
                EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                EXPECT_LT(Off(at), 0.01) << "the block ends on its last point";
                return;
            }
            EXPECT_NE(std::string::npos, answer.find("errcode:14")) << answer;
            EXPECT_TRUE(SplineSegmentRefusal(mcb.cmdPointError)) << std::hex << mcb.cmdPointError;
            EXPECT_EQ(movedFor, lastMove) << "ms: the refused block's arm went on moving";
            // A later segment is judged as the one before it sets out, and
            // refused it stops that one in its first cycle: the arm stands
            // where the segment before that ended (or where it set out).
            if (first >= 0) {
                EXPECT_LT(stoppedAt + 2, ends.size()) << "it stands at the end of segment " << stoppedAt;
            }
            EXPECT_LT(Off(ends[stoppedAt]), 0.01) << "from the end of segment " << stoppedAt;
            uint8_t found = 0;
            EXPECT_EQ(0, jmcResetAllError(&found));
            for (int ms = 0; ms < 100; ++ms) Millisecond();
            EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
            // The next move runs.
            MoveJTo(start);
        },
        60);
}

// Random circles: the start and two points on a circle of random size and
// plane, each turned from the start by up to 15 degrees: the circle's
// fastest joint keeps within twice the fastest of the line moves that turn
// the tool between the same poses, its commanded path passes each point with
// that point's orientation, and it ends where it began.
TEST_F(SteppedWristTest, RandomCirclesTurnNoFasterThanTheirLineMoves)
{
    EnableDrives();
    const JNTS home = Measured();
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            JNTS start = DrawStart(home, draw.rng);
            while (!LineInReach(start, FlangeAt(start))) start = DrawStart(home, draw.rng);
            // The circle's plane from two random unit directions.
            VECT u = {draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1)},
                 w = {draw.uniform(-1, 1), draw.uniform(-1, 1), draw.uniform(-1, 1)};
            unitVect(&u, &u);
            // The circle lies on the base's side of the start, within reach.
            const TRSF at = FlangeAt(start);
            if (dotVect(&u, &at.p) > 0) u = {-u.x, -u.y, -u.z};
            VECT ww = {w.x - u.x * dotVect(&u, &w), w.y - u.y * dotVect(&u, &w), w.z - u.z * dotVect(&u, &w)};
            unitVect(&w, &ww);
            const double r = draw.uniform(10, 40);
            auto onCircle = [&](double phi) {
                const double c = r * (1 - cos(phi)), s = r * sin(phi);
                return VECT{u.x * c + w.x * s, u.y * c + w.y * s, u.z * c + w.z * s};
            };
            double turn1[6] = {0, 0, 0, 0, 0, 0}, turn2[6] = {0, 0, 0, 0, 0, 0};
            for (int j = 3; j < 6; ++j) turn1[j] = draw.uniform(-5, 5), turn2[j] = draw.uniform(-5, 5);
            const std::vector<JNTS> poses = {start, Near(start, onCircle(draw.uniform(1.5, 2.6)), turn1),
                                             Near(start, onCircle(draw.uniform(3.7, 4.8)), turn2)};
            const int speed = 2 + (int)(draw.rng() % 49);
            std::string replay = "seed " + std::to_string(seed) + ": speed " + std::to_string(speed) + ", joints";
            for (const JNTS &p : poses)
                for (double v : p.v) replay += " " + std::to_string(v);
            SCOPED_TRACE(replay + "\n  " + Replay(seed, "SteppedWristTest.RandomCircles*"));
            const double lines = Lines(poses, speed, true);
            MoveJTo(start);
            fastest = 0;
            const std::string v = std::to_string(speed);
            // Commanded joint degrees from each point, at the nearest.
            double closest[2] = {1e9, 1e9};
            everyCycle = [&] {
                for (int k = 0; k < 2; ++k) closest[k] = std::min(closest[k], CommandOff(poses[k + 1]));
            };
            ASSERT_EQ("", Watched("return Circle(" + JointsAndPose(poses[1]) + ",0,0," + v + ",100,0,0,0,0," +
                                  JointsAndPose(poses[2]) + ",0,0," + v + ",100,0,0,0,0,100,0,0,0,0,0,0,0)"));
            everyCycle = nullptr;
            EXPECT_LT(closest[0], 0.05) << "the circle passes its first point with that point's orientation";
            EXPECT_LT(closest[1], 0.05) << "and its second";
            EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
            EXPECT_LT(Off(start), 0.01) << "the circle ends where it began";
            EXPECT_LE(fastest, 2 * lines) << "degrees per cycle, the line moves' " << lines;
        },
        6);
}

}  // namespace
