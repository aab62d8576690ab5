// The path, Cartesian, spline and jog instructions as command lines on the
// simulated arm with the real move builders, stepped one millisecond per
// millisecond a built-in sleeps.

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "ecrtsim.h"
#include "motionctl/controller/jmcmotionplanner_internal.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmciobuffer.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "property_seeds.h"
#include "stepped_lua_arm.h"

namespace {

class SteppedPathsTest : public SteppedCommandLineTest {
protected:
    static std::string Numbers(const double *v, int n)
    {
        std::string s;
        char one[32];
        for (int i = 0; i < n; ++i) {
            snprintf(one, sizeof one, "%s%.6f", i ? "," : "", v[i]);
            s += one;
        }
        return s;
    }
    static std::string JointsAndPose(const JNTS &j)
    {
        const ROBPOS p = RobPosAt(j);
        const double v[12] = {p.j1, p.j2, p.j3, p.j4, p.j5, p.j6, p.a1, p.a2, p.a3, p.a4, p.a5, p.a6};
        return Numbers(v, 12);
    }
    static std::string Joints(const JNTS &j) { return Numbers(j.v, 6); }

    // Flange position of the measured joints and its distance from a point.
    static double DistanceMm(const ROBPOS &a, const ROBPOS &b)
    {
        return sqrt((a.a1 - b.a1) * (a.a1 - b.a1) + (a.a2 - b.a2) * (a.a2 - b.a2) + (a.a3 - b.a3) * (a.a3 - b.a3));
    }

    // Runs a chunk while every stepped millisecond calls watch.
    std::string RunWatching(const std::string &chunk, std::function<void()> watch)
    {
        watcher = std::move(watch);
        luaSetSleepFunction(WatchedSleep);
        const std::string out = Run(chunk);
        StartSteppedSleep();
        watcher = nullptr;
        return out;
    }

    // Steps until the planner is idle and the queue empty.
    void RunOut(std::function<void()> watch = nullptr)
    {
        for (int n = 0; n < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++n) {
            Millisecond();
            if (watch) watch();
        }
    }

    static inline SteppedPathsTest *self = nullptr;
    std::function<void()> watcher;

private:
    static void WatchedSleep(unsigned int us)
    {
        static unsigned int rest = 0;
        rest += us;
        for (; rest >= 1000; rest -= 1000) {
            self->Millisecond();
            if (self->watcher) self->watcher();
        }
    }

public:
    SteppedPathsTest() { self = this; }
};

TEST_F(SteppedPathsTest, MoveCartToAForwardPoseReturnsAtTheSolvedJoints)
{
    EnableDrives();
    const JNTS goal = Shifted(Measured(), {15, -10, 10, 5, -5, 10});
    elapsed = 0;
    const std::string line = "local x, y, z, a, b, c = GetForwardKin(" + Joints(goal) +
                             ") return MoveCart({x, y, z, a, b, c}, 0, 0, 50, 50, 100, -1)";
    ASSERT_EQ("", Run(line));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_GT(elapsed, 100) << "ms: the call waited for the motion";
    EXPECT_LT(Off(goal), 0.2);

    // Blend 20 returns as soon as the move is queued.
    const JNTS back = Shifted(goal, {-15, 10, -10, -5, 5, -10});
    elapsed = 0;
    ASSERT_EQ("", Run("local x, y, z, a, b, c = GetForwardKin(" + Joints(back) +
                      ") return MoveCart({x, y, z, a, b, c}, 0, 0, 50, 50, 100, 20)"));
    EXPECT_LT(elapsed, 20);
    RunOut();
    EXPECT_LT(Off(back), 0.2);
}

// A spline block of three joint points from where the arm stands: it
// passes through the first two and ends on the last.
class SteppedSplineTest : public SteppedPathsTest {
protected:
    // n points on a straight line in joint space from start, each a step
    // further on.
    static std::vector<JNTS> PointsAlong(const JNTS &start, const double (&step)[6], int n)
    {
        std::vector<JNTS> points;
        for (int k = 1; k <= n; ++k) {
            double by[6];
            for (int j = 0; j < 6; ++j) by[j] = step[j] * k;
            points.push_back(Shifted(start, by));
        }
        return points;
    }

    // A block opened, its set-points watched from here on.
    void OpenBlockWatching(SetpointWatch &watch)
    {
        everyMillisecond = [&watch](long ms) { watch.Cycle(ms); };
        ASSERT_EQ("", Run("return SplineStart()"));
        elapsed = 0;
    }

    void RunBlock()
    {
        const JNTS start = Measured();
        const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                                Shifted(start, {30, -5, 5, 5, -5, 15})};
        ASSERT_EQ("", Run("return SplineStart()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        double closest[3] = {1e9, 1e9, 1e9};
        auto watch = [&] {
            for (int k = 0; k < 3; ++k) closest[k] = std::min(closest[k], Off(points[k]));
        };
        for (const JNTS &p : points) {
            ASSERT_EQ("", RunWatching("return SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100)", watch));
            EXPECT_EQ(1, lua_tonumber(L, -1));
        }
        elapsed = 0;
        ASSERT_EQ("", RunWatching("return SplineEnd()", watch));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        EXPECT_GT(elapsed, 100) << "ms: the end waited for the points";
        EXPECT_TRUE(jmcCmdQueueIsFree());
        EXPECT_LT(closest[0], 0.5);
        EXPECT_LT(closest[1], 0.5);
        EXPECT_LT(Off(points[2]), 0.2) << "the block ends at its last point";
    }
};

TEST_F(SteppedSplineTest, SplineBlockPassesThroughItsPoints)
{
    EnableDrives();
    RunBlock();
}

// Singularity avoidance acts on Cartesian paths; a joint spline block run
// while it is on, in any of its modes, still runs to its last point.
TEST_F(SteppedSplineTest, SplineBlockRunsToItsEndWithSingularityAvoidanceOn)
{
    EnableDrives();
    for (int mode : {2, 0, 1}) {
        SCOPED_TRACE(mode);
        ASSERT_EQ("", Run("return SingularAvoidStart(" + std::to_string(mode) + ", 10, 10, 0)"));
        RunBlock();
        ASSERT_EQ("", Run("return SingularAvoidEnd()"));
        EXPECT_EQ(0, jmcGetAllError());
    }
}

// Joint spline blocks of one to three random points around a home pose at
// random speeds: no cycle steps a joint faster than its speed limit nor
// changes its speed by more than its acceleration allows, and once the drives
// have followed the last set-point the arm stands within the done range of
// the last point. Seed 171 (the fixed one) begins with the reported case;
// drawn seeds run with ROBOT_PROPERTY_SEED. A failure prints its replay line,
// draw and points.
TEST_F(SteppedSplineTest, RandomJointSplineBlocksEndWithinTheDoneRange)
{
    EnableDrives();
    const double range = mpb.posCmdDoneRange;
    const JNTS home = Measured();
    RunSeeds(
        [&](unsigned seed) {
            // The accelerations come from a generator of their own, so a
            // seed's points and speeds are those it drew before they were asked.
            std::mt19937 rng(seed), accelerations(seed * 2654435761u);
            std::uniform_real_distribution<double> offset(-40, 40);
            std::uniform_int_distribution<int> count(1, 3), speed(1, 100);
            const int reported = seed == 171 ? 2 : 0;
            for (int draw = 0; draw < 20 && !HasFailure(); ++draw) {
                // The reported case: joint 1 20 degrees on at 50 and 100.
                const int n = draw < reported ? 1 : count(rng), vel = draw < reported ? 50 * (draw + 1) : speed(rng);
                const int acc = draw < reported ? 50 : speed(accelerations);
                JNTS points[3];
                std::string replay = Replay(seed, "SteppedSplineTest.RandomJointSplineBlocks*") + " draw " +
                                     std::to_string(draw) + ": speed " + std::to_string(vel) + ", acceleration " +
                                     std::to_string(acc);
                for (int k = 0; k < n; ++k) {
                    points[k] = home;
                    for (int j = 0; j < 6; ++j)
                        points[k].v[j] += draw < reported ? (j == 0 ? 20 * (1 - draw) : 0) : offset(rng);
                    replay += " {" + Joints(points[k]) + "}";
                }
                SCOPED_TRACE(replay);
                JNTS last = Measured();
                double worst = 0;  // largest joint step in one cycle, over the step at its speed limit
                SetpointWatch setpoint({});
                long ms = 0;
                auto watch = [&] {
                    const JNTS now = Measured();
                    for (int j = 0; j < 6; ++j)
                        worst = std::max(worst,
                                         fabs(now.v[j] - last.v[j]) / (mpb.defaultJointVel.v[j] * mpb.sampleTime));
                    last = now;
                    setpoint.Cycle(ms++);
                };
                ASSERT_EQ("", Run("return SplineStart()"));
                for (int k = 0; k < n; ++k)
                    ASSERT_EQ("", RunWatching("return SplinePTP(" + JointsAndPose(points[k]) + ",0,0," +
                                                  std::to_string(vel) + "," + std::to_string(acc) + ",100)",
                                              watch));
                ASSERT_EQ("", RunWatching("return SplineEnd()", watch));
                EXPECT_EQ(1, lua_tonumber(L, -1));
                // The drives follow the last set-point a few cycles behind.
                for (int wait = 0; wait < 500 && !(wait > 0 && Off(last) == 0); ++wait) {
                    last = Measured();
                    Millisecond();
                    setpoint.Cycle(ms++);
                }
                EXPECT_LE(Off(points[n - 1]), range) << "degrees from the last point, the drives standing";
                EXPECT_LE(worst, 1.0) << "of a joint's speed limit in one cycle";
                EXPECT_LE(setpoint.worst, 1.0) << "x joint " << setpoint.worstJoint << "'s acceleration limit at "
                                               << setpoint.worstAt << " ms";
                ASSERT_EQ(0, jmcGetAllError());
            }
        },
        3, {171});
}

// A second block right after one that ended, from where the arm stands at
// its last point, turning back or going on: it starts from rest, its
// set-point never running past the point the arm stood at and its speed
// changing within joint 1's acceleration limit. A new block that carried the
// ended one's chain on started at that block's last speed.
TEST_F(SteppedSplineTest, ABlockAfterOneThatEndedStartsFromRestWhereTheArmStands)
{
    EnableDrives();
    const double accelStep = mpb.defaultJointAccel.v[0] * mpb.sampleTime * mpb.sampleTime;
    const auto runBlock = [&](const JNTS *points) {
        ASSERT_EQ("", Run("return SplineStart()"));
        for (int k = 0; k < 3; ++k)
            ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(points[k]) + ",0,0,60,100,100)"));
        ASSERT_EQ("", Run("return SplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
    };
    for (const double way : {-1.0, 1.0}) {
        SCOPED_TRACE(way < 0 ? "the second block turning back" : "the second block going on");
        const JNTS start = Measured();
        JNTS first[3], second[3];
        for (int k = 0; k < 3; ++k) first[k] = Shifted(start, {2.0 * (k + 1), 0, 0, 0, 0, 0});
        for (int k = 0; k < 3; ++k) second[k] = Shifted(first[2], {way * 1.5 * (k + 1), 0, 0, 0, 0, 0});
        runBlock(first);
        // The second block's first 100 cycles: how far its set-point went
        // the wrong way, and its largest change of speed.
        const double stood = mpb.jC.v[0];
        double was = stood, step = 0, wrongWay = 0, worstSpeedChange = 0;
        long cycles = 0;
        everyMillisecond = [&](long) {
            if (++cycles > 100) return;
            const double now = mpb.jC.v[0];
            wrongWay = std::max(wrongWay, (stood - now) * way);
            worstSpeedChange = std::max(worstSpeedChange, fabs(now - was - step));
            step = now - was;
            was = now;
        };
        runBlock(second);
        everyMillisecond = nullptr;
        EXPECT_LE(wrongWay, 1e-9) << "degree the set-point ran past the first block's end";
        EXPECT_LE(worstSpeedChange, accelStep) << "degree per cycle, a speed change over the acceleration limit";
        for (int ms = 0; ms < 300; ++ms) Millisecond();
        EXPECT_LT(Off(second[2]), mpb.posCmdDoneRange);
    }
}

// Blocks of 2, 3 and 5 points, their end sent before any point ran, while
// the segment before the last runs (the last one planned already), half
// way along the last one and late in it, at an
// unchanged speed and raised from 30 to 100 % as the end is sent, the end
// sent only after the last segment ended, and the points after the first
// sent only while the first one's segment brakes on its point or after it
// ended: each joint's set-point
// changes its speed within the joint's acceleration limit through the
// block's end, the path passes through every point, and the block still
// ends on its last point. A segment that ended at the mean speed it was
// planned with stopped in one cycle, and a point sent after it started
// from that speed.
TEST_F(SteppedSplineTest, ABlockEndsAtRestWithinEachJointsAccelerationLimit)
{
    EnableDrives();
    // The override this case changes is back at 100 % however it ends.
    struct OverrideBack {
        ~OverrideBack() { jmcSetOvl(100, 0); }
    } overrideBack;
    enum When {
        AT_ONCE,
        WHILE_THE_ONE_BEFORE_RUNS,
        HALF_WAY_ALONG_THE_LAST,
        LATE_IN_THE_LAST,
        AFTER_THE_LAST_ENDED,
        POINTS_AFTER_THE_FIRST_ENDED,
        POINTS_WHILE_THE_FIRST_BRAKES
    };
    const char *whenNames[] = {"at once",
                               "while the segment before the last runs",
                               "half way along the last segment",
                               "late in the last segment",
                               "after the last segment ended",
                               "and the points after the first sent after its segment ended",
                               "and the points after the first sent while it brakes on its point"};
    struct Row {
        int points;
        When when;
        bool raised;
    };
    std::vector<Row> rows;
    for (const int n : {2, 3, 5})
        for (const When when : {AT_ONCE, WHILE_THE_ONE_BEFORE_RUNS, HALF_WAY_ALONG_THE_LAST, LATE_IN_THE_LAST})
            for (const bool raised : {false, true}) rows.push_back({n, when, raised});
    for (const int n : {2, 3, 5})
        for (const When when : {AFTER_THE_LAST_ENDED, POINTS_AFTER_THE_FIRST_ENDED, POINTS_WHILE_THE_FIRST_BRAKES})
            rows.push_back({n, when, false});
    for (const Row &r : rows) {
        const int n = r.points;
        // Out and back by turns, so the rows stay within the joints' range.
        const double way = (&r - rows.data()) % 2 == 0 ? 1.0 : -1.0;
        const std::string row = std::to_string(n) + " points, end " + whenNames[r.when] +
                                (r.raised ? ", speed raised" : "");
        SCOPED_TRACE(row);
        ASSERT_EQ(0, jmcSetOvl(r.raised ? 30 : 100, 0));
        const JNTS start = Measured();
        const std::vector<JNTS> points = PointsAlong(start, {way * 2.0, way * -1.0, way * 1.5, 0, 0, way * 0.5}, n);
        SetpointWatch watch(points);
        ASSERT_NO_FATAL_FAILURE(OpenBlockWatching(watch));
        // The set-point stood at point k and the planner ran on for 50 ms.
        const auto runPast = [&](int k) {
            for (int ms = 0; ms < 20000 && fabs(mpb.jC.v[0] - points[k].v[0]) > 1e-6; ++ms) Millisecond();
            for (int ms = 0; ms < 50; ++ms) Millisecond();
        };
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(points[k]) + ",0,0,60,100,100)"));
            if (r.when == POINTS_AFTER_THE_FIRST_ENDED && k == 0) runPast(0);
            // Nine tenths of the way, where the braking for no point behind runs.
            if (r.when == POINTS_WHILE_THE_FIRST_BRAKES && k == 0)
                for (int ms = 0; ms < 20000 && (mpb.jC.v[0] - start.v[0]) * way < 0.9 * (points[0].v[0] - start.v[0]) * way;
                     ++ms)
                    Millisecond();
        }
        if (r.when == AFTER_THE_LAST_ENDED) runPast(n - 1);
        // Joint 1 runs one way: the share of the segment the end is sent in.
        const int into = r.when == WHILE_THE_ONE_BEFORE_RUNS ? n - 2 : n - 1;
        const double from = into > 0 ? points[into - 1].v[0] : start.v[0];
        const double sentAt = from + (points[into].v[0] - from) * (r.when == LATE_IN_THE_LAST ? 0.9 : 0.5);
        if (r.when == WHILE_THE_ONE_BEFORE_RUNS || r.when == HALF_WAY_ALONG_THE_LAST || r.when == LATE_IN_THE_LAST)
            for (int ms = 0; ms < 20000 && (mpb.jC.v[0] - sentAt) * way < 0; ++ms) Millisecond();
        if (r.raised) {
            ASSERT_EQ(0, jmcSetOvl(100, 0));
        }
        ASSERT_EQ("", Run("return SplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        for (int ms = 0; ms < 300; ++ms) Millisecond();
        everyMillisecond = nullptr;
        printf("%s: %.3f x joint %d's acceleration limit at %ld ms\n", row.c_str(), watch.worst, watch.worstJoint,
               watch.worstAt);
        EXPECT_LE(watch.worst, 1.0) << "x joint " << watch.worstJoint << "'s acceleration limit at " << watch.worstAt
                                    << " ms";
        EXPECT_LT(Off(points[n - 1]), mpb.posCmdDoneRange);
        for (int k = 0; k < n; ++k) EXPECT_LT(watch.closest[k], 0.01) << "degree from point " << k + 1;
        ASSERT_EQ(0, jmcGetAllError());
    }
}

// A block of four points streamed late, each sent only once the arm is most
// of the way along the one before (while it brakes on it, nothing behind it)
// or stands on it, begun at 30 % and raised to 100 % on the second point's
// way: the clock then runs above the block's planned pace. Each point that
// brakes on its point, and each that starts again from rest there, keeps
// every joint within its acceleration limit; the path passes through every
// point, each point is answered 1 and the block ends on its last point.
// Braking begun as at the planned pace took 1.01 x the limit there, and a
// point started from rest at the raised pace 1.23 x. Points 3 degrees apart
// raised from 10 % brake to rest on a point just as the next one comes: the
// clock runs on into its segment, which starts from rest, and the cycle that
// crosses took the braked point's pace there, 1.30 x.
TEST_F(SteppedSplineTest, PointsStreamedLateUnderARaiseBrakeAndStartWithinEachJointsLimits)
{
    EnableDrives();
    struct OverrideBack {
        ~OverrideBack() { jmcSetOvl(100, 0); }
    } overrideBack;
    struct Row {
        double raisedAt;  // share of the second point's way
        double sentAt;    // share of a point's way the next is sent at; 1: once the arm stands on it
        int startPercent = 30;
        double jointOne = 8;  // degrees joint 1 turns from point to point
    };
    const Row rows[] = {{0.5, 0.85}, {0.65, 0.85}, {0.8, 0.95},       {0.5, 1},
                        {0.65, 1},   {0.8, 1},     {0.3, 0.85, 10, 3}, {0.3, 1, 10, 3}};
    const int n = 4;
    for (const Row &r : rows) {
        char name[160];
        snprintf(name, sizeof name,
                 "%.0f degrees apart from %d %%, raised at %.2f of the second point's way, each next sent %s",
                 r.jointOne, r.startPercent, r.raisedAt,
                 r.sentAt < 1 ? (r.sentAt < 0.9 ? "at 0.85 of the way" : "at 0.95 of the way") : "once it stands");
        SCOPED_TRACE(name);
        ASSERT_EQ(0, jmcSetOvl(r.startPercent, 0));
        // Out and back by turns, so the rows stay within the joints' range.
        const double way = (&r - rows) % 2 == 0 ? 1.0 : -1.0, s = r.jointOne;
        const JNTS start = Measured();
        const std::vector<JNTS> points =
            PointsAlong(start, {way * s, way * -s / 2, way * s * 0.75, 0, 0, way * s * 0.375}, n);
        SetpointWatch watch(points);
        ASSERT_NO_FATAL_FAILURE(OpenBlockWatching(watch));
        for (int k = 0; k < n; ++k) {
            ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(points[k]) + ",0,0,100,100,100)"));
            EXPECT_EQ(1, lua_tonumber(L, -1)) << "point " << k + 1;
            if (k == n - 1) break;
            // Joint 1 runs one way along each point's segment.
            const double from = k > 0 ? points[k - 1].v[0] : start.v[0];
            const auto share = [&] { return (mpb.jC.v[0] - from) / (points[k].v[0] - from); };
            bool raised = false;
            for (int ms = 0; ms < 20000; ++ms) {
                if (k == 1 && !raised && share() >= r.raisedAt) {
                    ASSERT_EQ(0, jmcSetOvl(100, 0));
                    raised = true;
                }
                if (r.sentAt < 1 ? share() >= r.sentAt : fabs(mpb.jC.v[0] - points[k].v[0]) < 1e-5) break;
                Millisecond();
            }
        }
        ASSERT_EQ("", Run("return SplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        for (int ms = 0; ms < 300; ++ms) Millisecond();
        everyMillisecond = nullptr;
        printf("%s: %.3f x joint %d's acceleration limit at %ld ms\n", name, watch.worst, watch.worstJoint,
               watch.worstAt);
        EXPECT_LE(watch.worst, 1.0) << "x joint " << watch.worstJoint << "'s acceleration limit at " << watch.worstAt
                                    << " ms";
        for (int k = 0; k < n; ++k) EXPECT_LT(watch.closest[k], 0.01) << "degree from point " << k + 1;
        EXPECT_LT(Off(points[n - 1]), mpb.posCmdDoneRange);
        ASSERT_EQ(0, jmcGetAllError());
    }
}

// A block of three points paused a few cycles before a segment's end. In
// the first, the next point's segment planned behind it, the pause brakes on
// into that segment; in the last, with nothing behind, to the point. Either
// way within each joint's acceleration limit; the arm stands, and once
// resumed (at 100 or 30 %) the block runs on through its points to its end.
// Braking held within the few counts the first segment had left took joint 1
// from about 7 deg/s to standing in one cycle.
TEST_F(SteppedSplineTest, APauseNearASegmentsEndBrakesOnIntoTheNextWithinEachJointsLimits)
{
    EnableDrives();
    struct OverrideBack {
        ~OverrideBack() { jmcSetOvl(100, 0); }
    } overrideBack;
    // The first segment has the next point's behind it; the last has none.
    struct Row {
        int segment, before, resumedAt;
    };
    std::vector<Row> rows;
    for (const int segment : {1, 3})
        for (const int before : {1, 2, 3, 5})
            for (const int resumedAt : {100, 30}) rows.push_back({segment, before, resumedAt});
    for (const Row &r : rows) {
        const int segment = r.segment, before = r.before, resumedAt = r.resumedAt;
        const std::string row = "paused " + std::to_string(before) + " cycles before segment " +
                                std::to_string(segment) + "'s end, resumed at " + std::to_string(resumedAt) + " %";
        SCOPED_TRACE(row);
        ASSERT_EQ(0, jmcSetOvl(100, 0));
        const double way = before % 2 == 0 ? 1.0 : -1.0;
        const JNTS start = Measured();
        const std::vector<JNTS> points = PointsAlong(start, {way * 4.0, way * -2.0, way * 3.0, 0, 0, way * 1.0}, 3);
        SetpointWatch watch(points);
        long pausedAt = -1, stoodFor = 0, longestStand = 0;
        int segmentNow = 1;
        int lastCount = 0;
        everyMillisecond = [&](long ms) {
            watch.Cycle(ms);
            const int count = SharedLoad(mpb.ci.c);
            if (count < lastCount) ++segmentNow;
            lastCount = count;
            const int last = mpb.ci.sigma - mpb.endCount - 2;
            if (pausedAt < 0 && segmentNow == segment && mpb.interMode == SPTP && count > 10 && last - count == before) {
                ASSERT_EQ(0, jmcPause());
                pausedAt = ms;
            }
            if (pausedAt < 0 || stoodFor < 0) return;
            double moving = 0;
            for (int j = 0; j < 6; ++j) moving = std::max(moving, fabs(watch.step.v[j]));
            stoodFor = moving < 1e-12 ? stoodFor + 1 : 0;
            longestStand = std::max(longestStand, stoodFor);
            if (stoodFor == 200) {
                ASSERT_EQ(0, jmcSetOvl(resumedAt, 0));
                ASSERT_EQ(0, jmcResume());
                stoodFor = -1;
            }
        };
        ASSERT_EQ("", Run("return SplineStart()"));
        for (const JNTS &p : points) {
            ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(p) + ",0,0,100,100,100)"));
            EXPECT_EQ(1, lua_tonumber(L, -1));
        }
        ASSERT_EQ("", Run("return SplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        for (int ms = 0; ms < 300; ++ms) Millisecond();
        everyMillisecond = nullptr;
        printf("%s: %.3f x joint %d's acceleration limit at %ld ms (paused at %ld ms)\n", row.c_str(), watch.worst,
               watch.worstJoint, watch.worstAt, pausedAt);
        EXPECT_GE(pausedAt, 0) << "the pause was asked";
        EXPECT_GE(longestStand, 200) << "cycles the arm stood paused";
        EXPECT_LE(watch.worst, 1.001) << "x joint " << watch.worstJoint << "'s acceleration limit at "
                                      << watch.worstAt << " ms";
        EXPECT_LT(Off(points[2]), mpb.posCmdDoneRange);
        for (int k = 0; k < 3; ++k) EXPECT_LT(watch.closest[k], 0.01) << "degree from point " << k + 1;
        ASSERT_EQ(0, jmcGetAllError());
    }
}

// A new-spline block through the current pose and three points further on;
// the B-spline path takes its first point as the start of the window, so the
// block begins where the arm stands. wristStep is the change of joint 5 from
// the second point on, speed the points' speed in percent.
class SteppedNewSplineTest : public SteppedPathsTest {
protected:
    void RunBlock(int pathType, double wristStep = -5, int speed = 50)
    {
        EnableDrives();
        const JNTS start = Measured();
        const JNTS points[4] = {start, Shifted(start, {10, -5, 5, 0, 0, 5}),
                                Shifted(start, {20, 0, 10, 5, wristStep, 10}),
                                Shifted(start, {30, -5, 5, 5, wristStep, 15})};
        ASSERT_EQ("", Run("return NewSplineStart(" + std::to_string(pathType) + ", 10)"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        // Nearest approach to each point in joint degrees and in millimetres.
        double closest[4] = {1e9, 1e9, 1e9, 1e9}, closestMm[4] = {1e9, 1e9, 1e9, 1e9};
        auto watch = [&] {
            const ROBPOS now = RobPosAt(Measured());
            for (int k = 0; k < 4; ++k) {
                closest[k] = std::min(closest[k], Off(points[k]));
                closestMm[k] = std::min(closestMm[k], DistanceMm(now, RobPosAt(points[k])));
            }
        };
        const std::string dynamics = "," + std::to_string(speed) + ",50,100,10,";
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ("", RunWatching("return NewSplinePoint(" + JointsAndPose(points[k]) + ",0,0" + dynamics +
                                          (k == 3 ? "1" : "0") + ")",
                                      watch));
            EXPECT_EQ(1, lua_tonumber(L, -1));
        }
        RunOut(watch);
        ASSERT_TRUE(jmcCmdQueueIsFree() && jmcIdelState()) << "the block ran out";
        elapsed = 0;
        ASSERT_EQ("", Run("return NewSplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        ASSERT_EQ("", Run("return GetRobotErrorCode()"));
        EXPECT_EQ(0, lua_tointeger(L, 1));
        if (pathType == 0) {
            // The corners are rounded with the blend radius of 10 mm.
            EXPECT_LT(closestMm[1], 10.0);
            EXPECT_LT(closestMm[2], 10.0);
        } else {
            EXPECT_LT(closest[1], 1.0);
            EXPECT_LT(closest[2], 1.0);
        }
        // The drives follow the last set-point within a few cycles.
        const ROBPOS last = RobPosAt(points[3]);
        for (int n = 0; n < 500 && DistanceMm(RobPosAt(Measured()), last) >= 0.001; ++n) Millisecond();
        EXPECT_LT(Off(points[3]), 0.2) << "the block ends at its last point";
        EXPECT_LT(DistanceMm(RobPosAt(Measured()), last), 0.001) << "mm from the last point";
    }
};

// Types 1 and 2 are both the B-spline path; the second block turns the
// wrist back, so that joint 5 stays clear of the straight wrist.
TEST_F(SteppedNewSplineTest, BSplineBlockPassesThroughItsPointsAndEndsOnTheLast)
{
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        RunBlock(type, type == 1 ? -5 : 5);
        if (HasFatalFailure()) return;
    }
}

// The new-spline blocks, the line-circle path and the B-spline path, run to
// their last point with singularity avoidance on as well (the wrist kept
// clear of its straight pose as in the blocks above).
TEST_F(SteppedNewSplineTest, BlocksRunToTheirEndWithSingularityAvoidanceOn)
{
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        ASSERT_EQ("", Run("return SingularAvoidStart(2, 10, 10, 0)"));
        RunBlock(type, type == 0 ? 5 : -5);
        if (HasFatalFailure()) return;
        ASSERT_EQ("", Run("return SingularAvoidEnd()"));
    }
}

// The B-spline window plans from its fourth point on: a block that ends on
// its third is refused as a failed new-spline plan, not left short.
TEST_F(SteppedNewSplineTest, BSplineBlockEndingBeforeItsWindowIsFullIsRefused)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS points[3] = {start, Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10})};
    ASSERT_EQ("", Run("return NewSplineStart(1, 10)"));
    for (int k = 0; k < 2; ++k) {
        ASSERT_EQ("", Run("return NewSplinePoint(" + JointsAndPose(points[k]) + ",0,0,50,50,100,10,0)"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
    }
    // The refusal puts the arm in the error state, which the call may
    // already report.
    const std::string last = Run("return NewSplinePoint(" + JointsAndPose(points[2]) + ",0,0,50,50,100,10,1)");
    EXPECT_TRUE(last.empty() || last.find("errcode:14") != std::string::npos) << last;
    RunOut();
    EXPECT_EQ(kxCtlNSplineCmdPointError, mcb.cmdPointError);
    EXPECT_TRUE(jmcCmdQueueIsFree());
    EXPECT_LT(Off(start), 0.01) << "the arm stays where the block began";
}

// The line-and-circle path at a few speeds; its points keep the wrist away
// from the straight wrist, where a Cartesian path turns joints 4 and 6 fast.
TEST_F(SteppedNewSplineTest, LineCircleBlockPassesThroughItsPointsAndEndsOnTheLast)
{
    for (int speed : {20, 35, 50}) {
        SCOPED_TRACE(speed);
        RunBlock(0, 5, speed);
        if (HasFatalFailure()) return;
    }
}

// New-spline blocks judged by what the drives are sent: the joints of the
// flange moved along the base x axis, and per stepped cycle the largest
// flange step over the step at the default Cartesian speed.
class SteppedNewSplineDriveTest : public SteppedNewSplineTest {
protected:
    static JNTS AlongX(const JNTS &from, double mm)
    {
        TRSF flange;
        unsigned long config = 0;
        newFwdKinematics(&flange, &config, from.v);
        flange.p.x += mm;
        JNTS to = from;
        unsigned long solved = 0;
        EXPECT_EQ(0, newInvKinematics(1, from.v, to.v, flange, &solved));
        return to;
    }

    // Runs the points as a block of pathType; "" or the first refusal.
    std::string RunPoints(int pathType, const std::vector<JNTS> &points)
    {
        if (!Run("return NewSplineStart(" + std::to_string(pathType) + ", 10)").empty()) return "start refused";
        last = RobPosAt(Measured());
        worstStep = 0;
        farthestFromStart = 0;
        const ROBPOS start = last;
        auto watch = [&, start] {
            const ROBPOS now = RobPosAt(Measured());
            worstStep = std::max(worstStep, DistanceMm(now, last) / (mpb.defaultTransVel * mpb.sampleTime));
            farthestFromStart = std::max(farthestFromStart, DistanceMm(now, start));
            offLine = std::max(offLine, (double)hypot(now.a2 - start.a2, now.a3 - start.a3));
            last = now;
        };
        offLine = 0;
        for (size_t k = 0; k < points.size(); ++k) {
            const std::string got = RunWatching("return NewSplinePoint(" + JointsAndPose(points[k]) +
                                                    ",0,0,50,50,100,10," + (k + 1 == points.size() ? "1" : "0") +
                                                    ")",
                                                watch);
            if (!got.empty()) return got;
        }
        RunOut(watch);
        const std::string end = Run("return NewSplineEnd()");
        // The drives follow the last set-point a few cycles behind: settled
        // once they have stood still for 20 cycles.
        for (int n = 0, still = 0; n < 1000 && still < 20; ++n) {
            last = RobPosAt(Measured());
            Millisecond();
            still = DistanceMm(RobPosAt(Measured()), last) > 0 ? 0 : still + 1;
        }
        return end;
    }

    ROBPOS last = {};
    double worstStep = 0, farthestFromStart = 0, offLine = 0;
};

// A line-circle block through points on one line runs straight through them
// to the last, at no step beyond the speed limit.
TEST_F(SteppedNewSplineDriveTest, LineCircleBlockRunsStraightThroughCollinearPoints)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS end = AlongX(start, 60);
    ASSERT_EQ("", RunPoints(0, {start, AlongX(start, 20), AlongX(start, 40), end}));
    EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
    for (int n = 0; n < 500 && DistanceMm(RobPosAt(Measured()), RobPosAt(end)) >= 0.001; ++n) Millisecond();
    EXPECT_LT(DistanceMm(RobPosAt(Measured()), RobPosAt(end)), 0.001) << "mm from the last point";
    EXPECT_LT(offLine, 0.01) << "mm off the line";
    EXPECT_LE(worstStep, 1.0) << "of the speed limit in one cycle";
}

// A block whose first point lies 10 mm from the arm is refused before
// anything moves, for both path types, with the new-spline point error,
// which the reset clears; a block from where the arm stands then runs.
TEST_F(SteppedNewSplineDriveTest, BlockWhoseFirstPointIsOffTheArmIsRefusedBeforeAnythingMoves)
{
    EnableDrives();
    for (int type : {0, 1}) {
        SCOPED_TRACE(type);
        const JNTS start = Measured();
        const std::vector<JNTS> off = {AlongX(start, 10), Shifted(start, {10, -5, 5, 0, 0, 5}),
                                       Shifted(start, {20, 0, 10, 5, 5, 10}), Shifted(start, {30, -5, 5, 5, 5, 15})};
        const std::string got = RunPoints(type, off);
        EXPECT_NE(std::string::npos, got.find("errcode:14")) << got;
        EXPECT_EQ(kxCtlNSplineCmdPointError, mcb.cmdPointError) << std::hex << mcb.cmdPointError;
        EXPECT_EQ(0, farthestFromStart) << "mm the arm moved";
        EXPECT_TRUE(jmcCmdQueueIsFree());
        uint8_t hadError = 0;
        ASSERT_EQ(0, jmcResetAllError(&hadError)) << "the reset clears the refusal";
        EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
        std::vector<JNTS> from = off;
        from[0] = start;
        ASSERT_EQ("", RunPoints(type, from));
        EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
        EXPECT_GT(farthestFromStart, 10.0) << "mm: the block ran";
        EXPECT_LE(worstStep, 1.0) << "of the speed limit in one cycle";
    }
}

// The allowance for a block's first point off the arm, at the edge: one
// cycle's travel at the block's speed, at least the done range (degrees;
// for the position, as it turns the flange at the arm's reach). Just past
// it in position, or in orientation alone (the flange turned about its own
// axis), the block is refused with nothing moved; just inside it runs.
TEST_F(SteppedNewSplineDriveTest, AFirstPointJustPastTheAllowanceIsRefusedAndOneJustInsideRuns)
{
    EnableDrives();
    // The block's own limits, as its first request set them.
    const JNTS home = Measured();
    ASSERT_EQ("", RunPoints(1, {home, AlongX(home, 10), AlongX(home, 20), AlongX(home, 30)}));
    const double range = mpb.posCmdDoneRange;
    const double mmAllowed =
        std::max(range * M_PI / 180.0 * planner::bSplineReach(mcb.robotType), mpb.limitsGoto.maxVel * mpb.sampleTime);
    const double degreesAllowed = std::max(range, mpb.limitsGoto.maxVelRot * mpb.sampleTime);
    ASSERT_GT(mmAllowed, 0.0);
    ASSERT_LT(mmAllowed, 2.0) << "a first point 3 mm off would pass";
    ASSERT_LT(degreesAllowed, 2.0) << "a first point 3 degrees off would pass";
    struct Row {
        const char *name;
        double mm, degrees;
        bool refused;
    };
    const Row rows[] = {
        {"position just past", mmAllowed * 1.2, 0, true},
        {"orientation alone just past", 0, degreesAllowed * 1.2, true},
        {"both just inside", mmAllowed * 0.8, degreesAllowed * 0.8, false},
    };
    for (int type : {0, 1}) {
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (type == 0 ? ", line-circle" : ", B-spline"));
            const JNTS start = Measured();
            JNTS first = Shifted(AlongX(start, row.mm), {0, 0, 0, 0, 0, row.degrees});
            const std::string got = RunPoints(type, {first, AlongX(start, 10), AlongX(start, 20), AlongX(start, 30)});
            if (row.refused) {
                EXPECT_NE(std::string::npos, got.find("errcode:14")) << got;
                EXPECT_EQ(kxCtlNSplineCmdPointError, mcb.cmdPointError) << std::hex << mcb.cmdPointError;
                EXPECT_EQ(0, farthestFromStart) << "mm the arm moved";
                uint8_t hadError = 0;
                ASSERT_EQ(0, jmcResetAllError(&hadError));
            } else {
                EXPECT_EQ("", got);
                EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                EXPECT_GT(farthestFromStart, 20.0) << "mm: the block ran";
                EXPECT_LE(worstStep, 1.0) << "of the speed limit in one cycle";
            }
            ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(home) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
            for (int i = 0; i < 100; ++i) Millisecond();
        }
    }
}

TEST_F(SteppedPathsTest, NewSpiralReturnsAtOnceAndTheArmCircles)
{
    EnableDrives();
    const JNTS start = Shifted(Measured(), {0, -10, 20, 0, -10, 0});
    ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(start) + ",0,0,50,50,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
    const ROBPOS from = RobPosAt(Measured());
    elapsed = 0;
    // Two turns from radius 10 mm growing by 10 mm, 10 mm along z.
    ASSERT_EQ("", Run("return NewSpiral(" + JointsAndPose(Measured()) +
                      ",0,0,50,50,0,0,0,0,100,0,0,0,0,0,0,0,2,0,10,10,10,0)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_LT(elapsed, 20);
    double farthest = 0;
    RunOut([&] { farthest = std::max(farthest, DistanceMm(RobPosAt(Measured()), from)); });
    EXPECT_GT(farthest, 10.0) << "mm from the start";
    EXPECT_LT(farthest, 40.0);
    ASSERT_EQ("", Run("return GetRobotErrorCode()"));
    EXPECT_EQ(0, lua_tointeger(L, 1));
}

TEST_F(SteppedPathsTest, AnArmedDistanceDoTogglesAlongALine)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS goal = Shifted(start, {15, 0, 0, 0, 0, 0});
    const double lengthMm = DistanceMm(RobPosAt(start), RobPosAt(goal));
    ASSERT_GT(lengthMm, 60);
    ASSERT_EQ("", Run("return MoveDOStart(2, 10, 50)"));
    EXPECT_EQ(0, lua_gettop(L)) << "no value";
    auto on = [] { return (howOutputBuf.pioOutput[0] >> 2) & 1u; };
    EXPECT_EQ(0u, on()) << "armed, not yet moving";
    int switches = 0;
    unsigned was = on();
    ASSERT_EQ("", RunWatching("return MoveL(" + JointsAndPose(goal) + ",0,0,50,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)",
                              [&] {
                                  if (on() != was) ++switches, was = on();
                              }));
    EXPECT_LT(Off(goal), 0.2);
    // Twice per pitch of 10 mm, give or take the ends of the path.
    EXPECT_GE(switches, 2 * (int)(lengthMm / 10) - 2) << lengthMm << " mm";
    EXPECT_LE(switches, 2 * (int)(lengthMm / 10) + 2) << lengthMm << " mm";
    ASSERT_EQ("", Run("return MoveDOStop(7, 7)"));
    EXPECT_EQ(0u, on());
    // Disarmed: the way back switches nothing.
    switches = 0;
    ASSERT_EQ("", RunWatching("return MoveL(" + JointsAndPose(start) + ",0,0,50,50,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)",
                              [&] { switches += on(); }));
    EXPECT_EQ(0, switches);
}

TEST_F(SteppedPathsTest, BuildersRefuseWhatTheyMust)
{
    EnableDrives();
    const std::string averageTime9 = Run("return NewSplineStart(1, 9)");
    EXPECT_NE(std::string::npos, averageTime9.find("robot errcode:4")) << averageTime9;
    ASSERT_EQ("", Run("return NewSplineStart(1, 10)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    ASSERT_EQ("", Run("return NewSplineEnd()"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    // An arm with no external axis has nothing to move: 106, not done.
    const std::string none = Run("return ExtAxisMoveJ(0, 0, 0, 0, 0, 50)");
    EXPECT_NE(std::string::npos, none.find("robot errcode:106")) << none;
    mcb.exAxisControl.exAxisNum = 1;
    const std::string syn2 = Run("return ExtAxisMoveJ(2, 0, 0, 0, 0, 50)");
    mcb.exAxisControl.exAxisNum = 0;
    EXPECT_NE(std::string::npos, syn2.find("robot errcode:4")) << syn2;

    // A stop code is no jog start: 4, and the jog cycle stays off.
    const std::string stop = Run("return StartJOG(1, 1, 1, 10, 10, 30)");
    EXPECT_NE(std::string::npos, stop.find("robot errcode:4")) << stop;
    uint8_t jog = 9;
    jmcGetJogCycleFlag(&jog);
    EXPECT_EQ(0, jog);
    // An external axis that is not configured: the cycle is switched on and
    // its first pass ends it.
    ASSERT_EQ("", Run("return StartJOG(6, 1, 1, 10, 10, 30)"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    jmcGetJogCycleFlag(&jog);
    EXPECT_EQ(1, jog);
    Millisecond();
    jmcGetJogCycleFlag(&jog);
    EXPECT_EQ(0, jog);
}

TEST_F(SteppedPathsTest, ASafetyStopRaises99InEveryGatedFunction)
{
    EnableDrives();
    ecrtSimSetInput(0, 0x5012, 0, 0x0002);  // safety-stop input 0 opened
    for (int i = 0; i < 5; ++i) Millisecond();
    const JNTS here = Measured();
    const std::string jp = JointsAndPose(here);
    const std::string j = "{" + Joints(here) + "}", p = "{0,0,0,0,0,0}";
    const std::string calls[] = {
        "Spiral(" + jp + ",0,0,50,50,0,0,0,0," + jp + ",0,0,50,50,0,0,0,0," + jp + ",0,0,50,50,0,0,0,0,100,0," +
            "0,0,0,0,0,0,1,0,0,0,10,10)",
        "NewSpiral(" + jp + ",0,0,50,50,0,0,0,0,100,0,0,0,0,0,0,0,2,0,10,10,10,0)",
        "StartJOG(0,1,1,10,10,30)",
        "MoveLinear(400,0,300,180,0,0,0,0,50,50,0,0,0,0,0,0,0,0,0,0,0,0,0)",
        "MoveDirect(400,0,300,180,0,0,0,0,50,50,0,0,0,0,0,0,0,0,0,0,0,0,0)",
        "MoveAxes(" + Joints(here) + ",0,50,50,0,0,0,0)",
        "MoveCart(" + p + ",0,0,50,50,100,-1)",
        "dmpMotion(" + j + "," + p + ",0,0,50,50,100,{0,0,0,0})",
        "unifCircle(" + j + "," + p + ",0,0,10,1)",
        "SplineStart()",
        "SplinePTP(" + jp + ",0,0,50,50,100)",
        "SplineLINE(" + jp + ",0,0,50,50,100)",
        "SplineCIRC(" + jp + ",0,0,50,50," + jp + ",0,0,50,50,100)",
        "NewSplineStart(1,10)",
        "NewSplinePoint(" + jp + ",0,0,50,50,100,5,0)",
        "HorizonSpiralMotionStart(5,1,0,0)",
        "ExtAxisMoveJ(0,0,0,0,0,50)",
    };
    for (const std::string &call : calls) {
        const std::string got = Run(call);
        EXPECT_NE(std::string::npos, got.find("robot errcode:99")) << call.substr(0, 20) << ": " << got;
    }
    EXPECT_EQ(0, jmcMqLength());
}

}  // namespace
