// Blocking moves whose speed override changes on their way, as command lines
// on the stepped simulated arm: the move answers when it has arrived, and it
// arrives on its goal as the same move with no change does.

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <map>
#include <vector>

#include "motionctl/controller/tests/robpos_at.h"
#include "motionctl/controller/tests/saved_recording.h"
#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/iofault/jmcrobotmode.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/online/jmconlinemodify.h"
#include "motionctl/online/jmconlinepathclock.h"
#include "motionctl/online/jmconlinespeed.h"
#include "motionctl/planning/jmcadvancemath.h"
#include "property_seeds.h"
#include "stepped_lua_arm.h"

namespace {

struct OverrideChange {
    long atMs;  // after the move line started
    unsigned percent;
    enum { SPEED, PAUSE, RESUME } what = SPEED;
};

struct SpeedChangeCase {
    const char *name;
    unsigned startPercent;
    std::vector<OverrideChange> changes;
};

// A spiral of one turn from where the arm stands, 10 mm out growing by 5.
std::string SpiralLine(const JNTS &from)
{
    const ROBPOS c = RobPosAt(from);
    char at[256];
    snprintf(at, sizeof at, "{%.6f,%.6f,%.6f,%.6f,%.6f,%.6f},{%.6f,%.6f,%.6f,%.6f,%.6f,%.6f}", c.j1, c.j2, c.j3, c.j4,
             c.j5, c.j6, c.a1, c.a2, c.a3, c.a4, c.a5, c.a6);
    return "return NewSpiral(" + std::string(at) + ",0,0,100,100,{0,0,0,0},100,0,{0,0,0,0,0,0},1,0,10,5,0,0)";
}

// What a blocking move did, measured on the commanded joints of each cycle.
struct MoveTrace {
    long ms = 0;             // until its motion ended
    long answered = 0;       // until the line answered
    std::vector<JNTS> path;  // commanded joints, one a cycle
    double worstStep = 0;    // deg/s, the largest joint speed of a cycle
    double worstAcc = 0;     // deg/s^2, the largest joint speed change between cycles
};

std::string g_trajFolder;  // the test root's trajectory folder

class SteppedSpeedChangeTest : public SteppedCommandLineTest {
protected:
    // Every case starts with the drives on, the root's trajectory folder
    // made for the playbacks, and home where the arm stands.
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(EnableDrives());
        g_trajFolder = root.path("/usr/local/etc/controller/lua/traj/");
        std::filesystem::create_directories(g_trajFolder);
        home = Measured();
    }

    void TearDown() override
    {
        jmcSetOvl(100, 0);
        g_trajFolder.clear();
        SteppedCommandLineTest::TearDown();
    }

    // Back to a point at full speed, the arm standing there.
    void BackAt(const JNTS &point)
    {
        ASSERT_EQ(0, jmcSetOvl(100, 0));
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(point) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        StandStill();
    }

    // Runs a line from the override percent, with the changes made on its
    // way, to the end of its motion, tracing the commanded joints.
    // alsoEachMs, when given, runs at each ms before the trace takes it.
    // kKeepOverride: the move runs at the override it finds.
    static constexpr unsigned kKeepOverride = ~0u;
    void Traced(const std::string &line, unsigned percent, const std::vector<OverrideChange> &changes,
                MoveTrace *trace, const std::function<void(long)> &alsoEachMs = nullptr)
    {
        if (percent != kKeepOverride) {
            EXPECT_EQ(0, jmcSetOvl(percent, 0));
        }
        elapsed = 0;
        JNTS last = mpb.jC;
        double lastSpeed[6] = {0, 0, 0, 0, 0, 0};
        everyMillisecond = [&](long ms) {
            if (alsoEachMs) alsoEachMs(ms);
            for (const OverrideChange &change : changes) {
                if (ms != change.atMs) continue;
                if (change.what == OverrideChange::PAUSE) {
                    jmcPause();
                } else if (change.what == OverrideChange::RESUME) {
                    jmcResume();
                } else {
                    EXPECT_EQ(0, jmcSetOvl(change.percent, 0)) << "at " << ms << " ms";
                }
            }
            const JNTS now = mpb.jC;
            trace->path.push_back(now);
            for (int j = 0; j < 6; ++j) {
                const double v = (now.v[j] - last.v[j]) * 1000;
                trace->worstStep = std::max(trace->worstStep, fabs(v));
                trace->worstAcc = std::max(trace->worstAcc, fabs(v - lastSpeed[j]) * 1000);
                lastSpeed[j] = v;
            }
            last = now;
        };
        const std::string answer = Run(line);
        trace->answered = elapsed;
        // A line that answers once its move is queued runs on to its end.
        for (int i = 0; i < 120000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
        everyMillisecond = nullptr;
        trace->ms = elapsed;
        EXPECT_EQ("", answer);
        EXPECT_EQ(1, lua_tointeger(L, -1));
    }

    JNTS home = {};

    // The next row starts with no error standing and the drives on.
    void ClearErrorForTheNextRow()
    {
        if (jmcGetAllError() == 0) return;
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 100; ++i) Millisecond();
        if (mcb.enabled != 1) EnableDrives();
    }

    void RaisedJointMove(const JNTS &start, const JNTS &goal, unsigned percent,
                         const std::vector<OverrideChange> &changes, MoveTrace *trace, bool *taken);
    static void CruiseOf(const MoveTrace &trace, long *from, long *to);
    void PausedAndResumed(const std::string &line, long at, unsigned resumeAt, const JNTS &goal, MoveTrace *trace,
                          double *acc);
    void EndedOnGoalThenBackAt(const JNTS &goal, const JNTS &start);
    void EndedOnGoalWithinTheLimits(const char *name, const MoveTrace &trace, const JNTS &goal);

    // The arm's own limits, those of 100 %: the fastest joint's speed and
    // the largest joint acceleration.
    static void ArmLimits(double *maxVel, double *maxAcc)
    {
        for (int j = 0; j < 6; ++j) {
            *maxVel = std::max(*maxVel, (double)mpb.defaultJointVel.v[j]);
            *maxAcc = std::max(*maxAcc, (double)mpb.defaultJointAccel.v[j]);
        }
    }

    // Queues a joint move to a point, at 50 % of its speed and at the
    // present override, as another client does while a move runs.
    static bool QueueJointMove(const JNTS &to)
    {
        const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
        const SPEED_ACC_SCALE ova = {100, 100};
        const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
        return jmcPtp(0, 1, RobPosAt(to), noAxes, dyn, ova, 0, 2) == 0;
    }

    // Steps until the measured joints stop moving.
    void StandStill()
    {
        JNTS before = Measured();
        for (int ms = 0; ms < 2000; ++ms) {
            Millisecond();
            const JNTS now = Measured();
            double moved = 0;
            for (int j = 0; j < 6; ++j) moved = std::max(moved, fabs(now.v[j] - before.v[j]));
            if (moved < 1e-9) return;
            before = now;
        }
    }

    // The move of a kind from where the arm stands to goal, an arc through
    // via (a Circle through via and goal, back to where it starts); blend -1 (blocking) or its blend time (ms) or radius (mm). A joint move at the path moves' speed would be too short
    // to be re-timed.
    static std::string MoveLine(const std::string &kind, const JNTS &via, const JNTS &goal,
                                std::string speed = "", const std::string &blend = "-1")
    {
        if (speed.empty()) speed = kind == "MoveJ" ? "4" : "30";
        if (kind == "MoveC")
            return "return MoveC(" + JointsAndPose(via) + ",0,0," + speed + ",100,0,0,0,0,0,0,0,0,0,0,0," +
                   JointsAndPose(goal) + ",0,0," + speed + ",100,0,0,0,0,0,0,0,0,0,0,0,100," + blend + ")";
        if (kind == "Circle")
            return "return Circle(" + JointsAndPose(via) + ",0,0," + speed + ",100,0,0,0,0," + JointsAndPose(goal) +
                   ",0,0," + speed + ",100,0,0,0,0,100,0,0,0,0,0,0,0)";
        if (kind == "MoveL")
            return "return MoveL(" + JointsAndPose(goal) + ",0,0," + speed + ",100,100," + blend +
                   ",0,0,0,0,0,0,0,0,0,0,0,0)";
        return "return MoveJ(" + JointsAndPose(goal) + ",0,0," + speed + ",100,100,0,0,0,0," + blend +
               ",0,0,0,0,0,0,0)";
    }

    // A line-circle block from start through via to goal at speed % of the
    // arm's.
    static std::string LineCircleBlock(const JNTS &start, const JNTS &via, const JNTS &goal, const std::string &speed)
    {
        const std::string dyn = ",0,0," + speed + ",100,100,10,";
        return "NewSplineStart(0, 10) NewSplinePoint(" + JointsAndPose(start) + dyn + "0) NewSplinePoint(" +
               JointsAndPose(via) + dyn + "0) NewSplinePoint(" + JointsAndPose(goal) + dyn + "1) return NewSplineEnd()";
    }
};

// Changes down and up, in the acceleration, at cruise and close enough to the
// goal that the new speed is lowered to fit the way left.
TEST_F(SteppedSpeedChangeTest, AMoveWhoseOverrideChangesOnItsWayEndsOnItsGoal)
{
    const SpeedChangeCase cases[] = {
        {"down while accelerating", 100, {{100, 50}}},
        {"down at cruise (a path move's end speed lowered)", 100, {{300, 50}}},
        {"up at cruise", 50, {{300, 100}}},
        {"down and up again", 100, {{150, 20}, {700, 80}}},
    };
    for (const char *kind : {"MoveJ", "MoveL", "MoveC"}) {
        for (const SpeedChangeCase &c : cases) {
            SCOPED_TRACE(std::string(kind) + ", " + c.name);
            const JNTS start = Measured();
            const JNTS via = Shifted(start, {6, 0, 0, 0, 0, 0});
            const JNTS goal = Shifted(start, {12, 0, 0, 0, 0, 0});
            ASSERT_EQ(0, jmcSetOvl(c.startPercent, 0));
            const bool joint = std::string(kind) == "MoveJ";
            uint8_t &retiming = joint ? mcb.speedChangeRefreshFlagJ : mcb.speedChangeRefreshFlagC;
            bool retimed = false;
            elapsed = 0;
            everyMillisecond = [&](long ms) {
                for (const OverrideChange &change : c.changes) {
                    if (ms == change.atMs) {
                        EXPECT_EQ(0, jmcSetOvl(change.percent, 0)) << "at " << ms << " ms";
                    }
                }
                // A line takes the change onto the path clock.
                retimed = retimed || retiming >= 2 || (std::string(kind) == "MoveL" && jmcPathClockRunning());
            };
            const std::string answer = Run(MoveLine(kind, via, goal));
            everyMillisecond = nullptr;
            ASSERT_EQ("", answer);
            EXPECT_EQ(1, lua_tointeger(L, -1));
            EXPECT_GT(elapsed, c.changes.back().atMs) << "ms: the last change came while the move ran";
            EXPECT_TRUE(retimed) << "the running move took the new speed";
            EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "degrees from the goal when the move answered";
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";

            ASSERT_EQ(0, jmcSetOvl(100, 0));
            ASSERT_EQ("", Run(MoveLine("MoveJ", start, start)));
        }
    }
}

// The farthest a path strays from a reference path through the same points,
// in joint degrees: each point against the nearest segment of the reference,
// the search running forward along both, no further than half a second of
// the reference ahead (a closed path's end lies beside its start).
double LargestDeviation(const std::vector<JNTS> &path, const std::vector<JNTS> &reference)
{
    auto toSegment = [&reference](const JNTS &p, size_t i) {
        const JNTS &a = reference[i], &b = reference[std::min(i + 1, reference.size() - 1)];
        double ab = 0, ap = 0;
        for (int j = 0; j < 6; ++j) {
            ab += (b.v[j] - a.v[j]) * (b.v[j] - a.v[j]);
            ap += (p.v[j] - a.v[j]) * (b.v[j] - a.v[j]);
        }
        const double t = ab > 0 ? std::min(1.0, std::max(0.0, ap / ab)) : 0;
        double d = 0;
        for (int j = 0; j < 6; ++j) {
            const double e = p.v[j] - (a.v[j] + t * (b.v[j] - a.v[j]));
            d += e * e;
        }
        return sqrt(d);
    };
    double worst = 0;
    size_t at = 0;
    for (const JNTS &p : path) {
        size_t best = at;
        for (size_t i = at; i < reference.size() && i < at + 500; ++i) {
            if (toSegment(p, i) < toSegment(p, best)) best = i;
        }
        at = best;
        worst = std::max(worst, toSegment(p, best));
    }
    return worst;
}

// A joint move, a line, an arc, a circle and a spiral, the override changed
// on their way as a client does it: every change takes effect (the rest of
// the move after the last one takes no longer than the whole move at that
// speed, and a ramp), along the path of the unchanged move, within the arm's
// joint limits in every cycle, and the move answers on its goal.
TEST_F(SteppedSpeedChangeTest, EveryChangeTakesEffectOnThePathWithinTheJointLimits)
{
    using C = OverrideChange;
    const SpeedChangeCase cases[] = {
        {"10 then 100", 10, {{400, 100}}},
        {"100 then 10 then 100", 100, {{150, 10}, {900, 100}}},
        {"1 then 100", 1, {{400, 100}}},
        {"5, 10, then 100 a second later", 5, {{400, 10}, {1400, 100}}},
        {"5, 1, then 100 a second later", 5, {{400, 1}, {1400, 100}}},
        {"three within 0.3 s", 10, {{400, 30}, {550, 60}, {700, 100}}},
        {"0 then 100", 10, {{400, 0}, {1400, 100}}},
        {"100 during a pause", 10, {{400, 0, C::PAUSE}, {900, 100}, {1400, 0, C::RESUME}}},
    };
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    for (const std::string row : {"MoveJ", "MoveC", "MoveL", "MoveL turning", "Circle", "spiral"}) {
        // A line whose tool also turns: its wrist joints end 10, 10 and 30
        // degrees from where the plain line leaves them.
        const bool turning = row == "MoveL turning";
        const std::string kind = turning ? "MoveL" : row;
        const bool joint = kind == "MoveJ";
        StandStill();  // a circle ends where it starts
        const JNTS start = Measured();
        const JNTS via = Shifted(start, {joint ? 30.0 : 8.0, joint ? 0.0 : 4.0, 0, 0, 0, 0});
        JNTS goal = Shifted(start, {joint ? 60.0 : 16.0, 0, 0, 0, 0, 0});
        std::string line = MoveLine(kind, via, goal, "100");
        if (kind == "MoveL") {
            ASSERT_TRUE(JointsMovedBy(L, start, 120, 0, 0, &goal));
            if (turning) goal = Shifted(goal, {0, 0, 0, 10, 10, 30});
            line = MoveLine(kind, via, goal, "100");
        } else if (kind == "Circle") {
            JNTS p1, p2;
            ASSERT_TRUE(JointsMovedBy(L, start, 40, 40, 0, &p1) && JointsMovedBy(L, start, 80, 0, 0, &p2));
            line = "return Circle(" + JointsAndPose(p1) + ",0,0,100,100,0,0,0,0," + JointsAndPose(p2) +
                   ",0,0,100,100,0,0,0,0,100,0,0,0,0,0,0,0)";
            goal = start;
        } else if (kind == "spiral") {
            line = SpiralLine(start);
        }
        auto run = [&](unsigned percent, const std::vector<OverrideChange> &changes, MoveTrace *trace) {
            Traced(line, percent, changes, trace);
            // The spiral ends where it ends unchanged.
            if (kind == "spiral" && changes.empty() && percent == 100) goal = trace->path.back();
            if (kind != "spiral") {
                EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "degrees from the goal when the move answered";
            }
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
            EXPECT_EQ(0, jmcSetOvl(100, 0));
            EXPECT_EQ("", Run(MoveLine("MoveJ", start, start, "100")));
        };
        std::map<unsigned, MoveTrace> unchanged;
        for (unsigned percent : {100u, 1u, 5u, 10u}) {
            // A spiral at 1 % takes minutes; no change ends at that speed.
            if (kind == "spiral" && percent == 1) continue;
            SCOPED_TRACE(row + " unchanged at " + std::to_string(percent) + " %");
            run(percent, {}, &unchanged[percent]);
            printf("%-13s unchanged at %3u %%: %6ld ms, %.1f deg/s, %.0f deg/s^2\n", row.c_str(), percent,
                   unchanged[percent].ms, unchanged[percent].worstStep, unchanged[percent].worstAcc);
        }
        for (const SpeedChangeCase &c : cases) {
            SCOPED_TRACE(row + ", " + c.name);
            MoveTrace trace;
            run(c.startPercent, c.changes, &trace);
            const OverrideChange &lastChange = c.changes.back();
            unsigned lastPercent = c.startPercent;
            for (const OverrideChange &change : c.changes)
                if (change.what == C::SPEED) lastPercent = change.percent;
            ASSERT_GT(trace.ms, lastChange.atMs) << "the last change came while the move ran";
            ASSERT_TRUE(unchanged.count(lastPercent));
            EXPECT_LT(trace.ms - lastChange.atMs, unchanged[lastPercent].ms + 700) << "ms after the last change";
            const double deviation = LargestDeviation(trace.path, unchanged[100].path);
            EXPECT_LT(deviation, 0.005) << "degrees off the unchanged path";
            EXPECT_LE(trace.worstStep, maxVel * 1.001) << "deg/s in a cycle";
            // A Cartesian plan at full speed may ask more of a joint than
            // its limit: no change may ask more than the limit or that.
            EXPECT_LE(trace.worstAcc, std::max(maxAcc, unchanged[100].worstAcc) * 1.001) << "deg/s^2 in a cycle";
            printf("%-13s %-32s %6ld ms (unchanged %ld at %u %%), off the path %.4f deg, %.1f deg/s, %.0f deg/s^2\n",
                   row.c_str(), c.name, trace.ms, unchanged.count(c.startPercent) ? unchanged[c.startPercent].ms : -1,
                   c.startPercent, deviation,
                   trace.worstStep, trace.worstAcc);
        }
    }
}

// A chain of three blended moves, MoveJ with a blend time, MoveL with a
// blend radius, two arcs blended into each other and into a line, and a line
// blended into an arc and on into a line or an arc, run unchanged and with
// its speed raised or lowered during its
// first move, on its first blend or during its last move, or paused on that
// blend or in the last cycles before it begins and resumed at the other
// speed or its own: each joint's set-point stays within its limits in every
// cycle, the rest of the chain after the change takes no longer than the
// whole chain unchanged at the new speed, a ramp and the pause, and it ends
// on its last point.
TEST_F(SteppedSpeedChangeTest, ABlendedChainFollowsAChangeInItsFirstOrLastMoveWithinTheJointLimits)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    const std::vector<std::string> chains[] = {{"MoveJ", "MoveJ", "MoveJ"},
                                               {"MoveL", "MoveL", "MoveL"},
                                               {"MoveC", "MoveC", "MoveL"},
                                               {"MoveL", "MoveC", "MoveL"},
                                               {"MoveL", "MoveC", "MoveC"}};
    for (const std::vector<std::string> &moves : chains) {
        const std::string kind = moves[0] + "-" + moves[1][4] + "-" + moves[2][4];
        const bool joint = moves[0] == "MoveJ";
        JNTS p[3], via[3];
        for (int k = 0; k < 3; ++k) {
            if (joint) {
                p[k] = Shifted(home, {20.0 * (k + 1), k == 1 ? 10.0 : 0.0, 0, 0, 0, 0});
            } else {
                ASSERT_TRUE(JointsMovedBy(L, home, 60.0 * (k + 1), k == 1 ? 40.0 : 0.0, 0, &p[k]));
            }
        }
        // Each arc bows out to the side of its chord.
        if (!joint) {
            ASSERT_TRUE(JointsMovedBy(L, home, 30, 15, 0, &via[0]) && JointsMovedBy(L, home, 90, 35, 0, &via[1]) &&
                        JointsMovedBy(L, home, 156, 29, 0, &via[2]));
        }
        // The first two blend (200 ms, 20 mm) and answer once queued; the
        // last answers once the arm stands at its point.
        const std::string blend = joint ? "200" : "20";
        std::string chain;
        for (int k = 0; k < 3; ++k) {
            const std::string move =
                MoveLine(moves[k], moves[k] == "MoveC" ? via[k] : p[k], p[k], joint ? "30" : "50", k < 2 ? blend : "-1");
            chain += k < 2 ? move.substr(strlen("return ")) + " " : move;
        }
        auto run = [&](unsigned percent, const std::vector<OverrideChange> &changes, MoveTrace *trace) {
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            Traced(chain, percent, changes, trace);
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            ClearErrorForTheNextRow();
            EXPECT_LT(Off(p[2]), mpb.posCmdDoneRange) << "degrees from the last point when the chain ended";
            StandStill();
            EXPECT_LT(Off(p[2]), 1e-3) << "degrees from the last point once the arm stands";
        };
        std::map<unsigned, MoveTrace> unchanged;
        for (unsigned percent : {100u, 30u}) {
            SCOPED_TRACE(kind + " unchanged at " + std::to_string(percent) + " %");
            run(percent, {}, &unchanged[percent]);
            // Each plan keeps within the limits, through its blends too.
            EXPECT_LE(unchanged[percent].worstAcc, maxAcc * 1.001) << "deg/s^2 in a cycle";
        }
        // The ms at which the unchanged chain passes nearest a point.
        auto nearest = [](const MoveTrace &t, const JNTS &point) {
            long best = 0;
            double bestOff = 1e9;
            for (size_t i = 0; i < t.path.size(); ++i) {
                double off = 0;
                for (int j = 0; j < 6; ++j) off = std::max(off, fabs(t.path[i].v[j] - point.v[j]));
                if (off < bestOff) bestOff = off, best = (long)i + 1;
            }
            return best;
        };
        for (unsigned from : {30u, 100u}) {
            const unsigned to = from == 30 ? 100 : 30;
            const MoveTrace &base = unchanged[from];
            const long corner = nearest(base, p[0]);
            const long last = (nearest(base, p[1]) + base.ms) / 2;
            struct Row {
                std::string name;
                long atMs;
                bool pause;         // paused there, resumed 500 ms later
                unsigned resumeAt;  // the speed set during the pause
            };
            std::vector<Row> rows = {{"during the first move", corner / 2, false, to},
                                     {"at the blend", corner, false, to},
                                     {"during the last move", last, false, to},
                                     {"paused 150 ms before the blend", corner - 150, true, to},
                                     {"paused 93 ms before the blend", corner - 93, true, to},
                                     {"paused 93 ms before, same speed", corner - 93, true, from},
                                     {"paused 50 ms before the blend", corner - 50, true, to},
                                     {"paused at the blend", corner, true, to},
                                     {"paused at the blend, same speed", corner, true, from}};
            // Paused at each ms of a span where the blend is given up: the
            // braking's time ends anywhere between two cycles.
            if (from == 100) {
                for (long before = 80; before <= 130; ++before)
                    rows.push_back({"paused " + std::to_string(before) + " ms before", corner - before, true, to});
            }
            for (const Row &row : rows) {
                SCOPED_TRACE(kind + " from " + std::to_string(from) + " %, " + row.name);
                MoveTrace trace;
                const unsigned after = row.pause ? row.resumeAt : to;
                std::vector<OverrideChange> changes = {{row.atMs, to}};
                if (row.pause) {
                    changes = {{row.atMs, 0, OverrideChange::PAUSE},
                               {row.atMs + 250, row.resumeAt},
                               {row.atMs + 500, 0, OverrideChange::RESUME}};
                }
                run(from, changes, &trace);
                ASSERT_GT(trace.ms, row.atMs) << "the change came while the chain ran";
                EXPECT_LT(trace.ms - row.atMs, unchanged[after].ms + 700 + (row.pause ? 500 : 0)) << "ms after the change";
                EXPECT_LE(trace.worstStep, maxVel * 1.001) << "deg/s in a cycle";
                EXPECT_LE(trace.worstAcc, maxAcc * 1.001) << "deg/s^2 in a cycle";
                printf("%-9s from %3u %% %-31s %5ld ms after the change at %4ld (unchanged %4ld at %3u %%), "
                       "%.1f deg/s, %.0f deg/s^2\n",
                       kind.c_str(), from, row.name.c_str(), trace.ms - row.atMs, row.atMs, unchanged[after].ms, after,
                       trace.worstStep, trace.worstAcc);
            }
        }
        printf("%-9s unchanged: %ld ms at 100 %% (%.0f deg/s^2), %ld ms at 30 %% (%.0f deg/s^2)\n", kind.c_str(),
               unchanged[100].ms, unchanged[100].worstAcc, unchanged[30].ms, unchanged[30].worstAcc);
    }
}

// Each joint's set-point keeps its own speed and acceleration limits in
// every cycle of the trace; *speed and *acc: the largest of any joint.
void ExpectEachJointWithinItsLimits(const MoveTrace &trace, double *speed, double *acc)
{
    double jointSpeed[6] = {0}, jointAcc[6] = {0};
    for (size_t i = 1; i < trace.path.size(); ++i) {
        for (int j = 0; j < 6; ++j) {
            const double v = (trace.path[i].v[j] - trace.path[i - 1].v[j]) * 1000;
            jointSpeed[j] = std::max(jointSpeed[j], fabs(v));
            if (i > 1) {
                const double before = (trace.path[i - 1].v[j] - trace.path[i - 2].v[j]) * 1000;
                jointAcc[j] = std::max(jointAcc[j], fabs(v - before) * 1000);
            }
        }
    }
    for (int j = 0; j < 6; ++j) {
        EXPECT_LE(jointSpeed[j], mpb.defaultJointVel.v[j] * 1.001) << "joint " << j + 1 << ", deg/s";
        EXPECT_LE(jointAcc[j], mpb.defaultJointAccel.v[j] * 1.001) << "joint " << j + 1 << ", deg/s^2";
    }
    *speed = *std::max_element(jointSpeed, jointSpeed + 6);
    *acc = *std::max_element(jointAcc, jointAcc + 6);
}

// A move at full speed paused at ms at, set to resumeAt % 250 ms later and
// resumed 500 ms after the pause: it ends on its goal with no error, each
// joint within its limits; *acc: the largest joint acceleration. An error
// is reset for the next row.
void SteppedSpeedChangeTest::PausedAndResumed(const std::string &line, long at, unsigned resumeAt, const JNTS &goal,
                                              MoveTrace *trace, double *acc)
{
    Traced(line, 100, {{at, 0, OverrideChange::PAUSE}, {at + 250, resumeAt}, {at + 500, 0, OverrideChange::RESUME}},
           trace);
    EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
    StandStill();
    EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
    double speed = 0;
    ExpectEachJointWithinItsLimits(*trace, &speed, acc);
    ClearErrorForTheNextRow();
}

// A traced move ended with no error, on its goal once the arm stands, each
// joint within its limits in every cycle; printed under name. An error is
// reset for the next row.
void SteppedSpeedChangeTest::EndedOnGoalWithinTheLimits(const char *name, const MoveTrace &trace, const JNTS &goal)
{
    EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
    StandStill();
    EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
    double speed = 0, acc = 0;
    ExpectEachJointWithinItsLimits(trace, &speed, &acc);
    printf("%-40s %6ld ms, largest speed %.0f deg/s, acceleration %.0f deg/s^2\n", name, trace.ms, speed, acc);
    ClearErrorForTheNextRow();
}

// A MoveC at full speed paused at points of its way where its braking over
// the plan's next cycles asks a joint more than its limit: an arc whose via
// point lies close to its start (joint 3 in the braking's first cycle) and
// a large arc whose wrist turns fast near its end (joints 4 and 6; at 5.7-5.9
// s of its way its own bend alone loads joint 6 near its limit; paused at
// 4.7 s, its rest from the stand still accelerates on that bend), and
// paused as the first arc nears its goal, where the rest left is a few
// cycles long (the next row's arc starts after one whose resume at 30 %
// comes in that rest's last cycle), and an upright arc by the wrist's fold
// paused late, where a braking over all its way left takes joint 4 over
// (it runs on along its plan to its end); and a line-circle block by the
// stretched elbow paused early, whose resume speeds it up where the joints'
// bend steps from one count to the next, and a longer one there at full
// speed, whose joint 6 turns so fast by the elbow that the poses sampled
// between counts bend it as the counts' second differences run, not as the
// joints' cubic through them. Resumed at the same speed or at 30 %,
// each joint's set-point keeps its speed and acceleration limits in every
// cycle and the arc ends on its goal.
TEST_F(SteppedSpeedChangeTest, AnArcPausedWhereItsWristOrElbowTurnsFastBrakesWithinEachJointsLimits)
{
    struct Arc {
        const char *name;
        double via[3], goal[3];  // mm in x, y and z from the start
        std::vector<long> pausedAtMs;
        bool byTheWrist = false;  // from home with joint 5 at 3 degrees
        const char *kind = "MoveC";   // or a line-circle block through the same points
        const char *speed = "100";    // its own, % of the arm's
        double start[3] = {0, 0, 0};  // mm from home
    };
    const Arc arcs[] = {
        {"via point near the start", {3, 1}, {160, 60}, {302, 402, 527, 675, 700, 725}},
        {"large arc, the wrist turning", {150, 150}, {300, 0}, {2002, 2402, 4700, 4750, 5742, 5782, 5802, 6002}},
        {"upright arc by the wrist", {0, -75, 75}, {0, 0, 150}, {1492}, true},
        {"line-circle block by the stretched elbow at 60 %", {-75, 75}, {0, 150}, {347}, false, "line-circle", "60",
         {250, 0, -100}},
        {"line-circle block by the stretched elbow, 212 mm legs", {150, 150}, {300, 0}, {812}, false, "line-circle",
         "100", {250, 0, -100}},
    };
    for (const Arc &arc : arcs) {
        JNTS start = home, via, goal;
        if (arc.byTheWrist) start.v[4] = 3;
        if (arc.start[0] != 0 || arc.start[1] != 0 || arc.start[2] != 0) {
            ASSERT_TRUE(JointsMovedBy(L, home, arc.start[0], arc.start[1], arc.start[2], &start));
        }
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        ASSERT_TRUE(JointsMovedBy(L, start, arc.via[0], arc.via[1], arc.via[2], &via));
        ASSERT_TRUE(JointsMovedBy(L, start, arc.goal[0], arc.goal[1], arc.goal[2], &goal));
        const std::string line = !strcmp(arc.kind, "line-circle") ? LineCircleBlock(start, via, goal, arc.speed)
                                                                  : MoveLine(arc.kind, via, goal, arc.speed);
        for (long at : arc.pausedAtMs) {
            for (unsigned resumeAt : {100u, 30u}) {
                SCOPED_TRACE(std::string(arc.name) + ", paused at " + std::to_string(at) + " ms, resumed at " +
                             std::to_string(resumeAt) + " %");
                ASSERT_NO_FATAL_FAILURE(BackAt(start));
                MoveTrace trace;
                double acc = 0;
                PausedAndResumed(line, at, resumeAt, goal, &trace, &acc);
                printf("%-28s paused at %4ld ms, resumed at %3u %%: %5ld ms, largest acceleration %.0f deg/s^2\n",
                       arc.name, at, resumeAt, trace.ms, acc);
            }
        }
    }
}

// A Circle at full speed paused along its way, where its joints' own
// acceleration over the clock's braking would take one over its limit (a
// circle from home, and a tight one out near the wrist), resumed at the
// same speed or at 30 %: each joint's set-point keeps its speed and
// acceleration limits in every cycle and the circle ends where it began.
TEST_F(SteppedSpeedChangeTest, ACirclePausedOnItsWayBrakesAndResumesWithinEachJointsLimits)
{
    struct Figure {
        const char *name;
        double from[2], p1[2], p2[2];  // mm in x and y from home
        std::vector<long> pausedAtMs;
        unsigned runAt = 100;  // override percent the circle starts at
    };
    // The pause points: braking from full speed, and where the circle's own
    // bend loads a joint most while the clock slows it (joints 3, 4 and 6 on
    // the circle from home, 1 and 5 on the tight one). Run at 30 % and
    // resumed at full speed, the clock runs the circle well above its plan's
    // pace where its own bend near the wrist's fast turn takes most of joints
    // 4 and 6's limits: the scale must be on its way down before it gets
    // there, not come down steeply on top of that bend.
    const Figure figures[] = {
        {"circle from home", {0, 0}, {40, 40}, {80, 0}, {20, 270, 295, 1195, 1370, 1420}},
        {"tight circle at the wrist", {290, 0}, {300, 10}, {310, 0}, {100, 645}},
        {"circle from home at 30 %", {0, 0}, {40, 40}, {80, 0}, {25, 100, 175, 250}, 30},
    };
    for (const Figure &f : figures) {
        JNTS start, p1, p2;
        ASSERT_TRUE(JointsMovedBy(L, home, f.from[0], f.from[1], 0, &start));
        ASSERT_TRUE(JointsMovedBy(L, home, f.p1[0], f.p1[1], 0, &p1));
        ASSERT_TRUE(JointsMovedBy(L, home, f.p2[0], f.p2[1], 0, &p2));
        const std::string line = "return Circle(" + JointsAndPose(p1) + ",0,0,100,100,0,0,0,0," + JointsAndPose(p2) +
                                 ",0,0,100,100,0,0,0,0,100,0,0,0,0,0,0,0)";
        MoveTrace unchanged;
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        Traced(line, 100, {}, &unchanged);
        for (long at : f.pausedAtMs) {
            ASSERT_LT(at + 50, unchanged.ms) << "paused on the circle's way";
            for (unsigned resumeAt : {100u, 30u}) {
                SCOPED_TRACE(std::string(f.name) + ", paused at " + std::to_string(at) + " ms, resumed at " +
                             std::to_string(resumeAt) + " %");
                ASSERT_NO_FATAL_FAILURE(BackAt(start));
                MoveTrace trace;
                long stood = -1;
                Traced(line, f.runAt,
                       {{at, 0, OverrideChange::PAUSE}, {at + 250, resumeAt}, {at + 500, 0, OverrideChange::RESUME}},
                       &trace, [&](long ms) {
                           const size_t n = trace.path.size();
                           if (stood < 0 && ms > at && ms < at + 500 && n >= 2) {
                               double moved = 0;
                               for (int j = 0; j < 6; ++j)
                                   moved = std::max(moved, fabs(trace.path[n - 1].v[j] - trace.path[n - 2].v[j]));
                               if (moved < 1e-9) stood = ms - at;
                           }
                       });
                EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
                EXPECT_GT(stood, 0) << "the arm stood still before the resume";
                StandStill();
                EXPECT_LT(Off(start), 1e-3) << "degrees from the start once the arm stands";
                double speed = 0, acc = 0;
                ExpectEachJointWithinItsLimits(trace, &speed, &acc);
                printf("%-26s paused at %4ld ms, resumed at %3u %%: standing %4ld ms after, %5ld ms, "
                       "largest speed %.0f deg/s, acceleration %.0f deg/s^2\n",
                       f.name, at, resumeAt, stood, trace.ms, speed, acc);
                ClearErrorForTheNextRow();
            }
        }
    }
}

// A path the plan slowed for its joints (the large arc, its wrist turning
// fast near its end; the circle through the same points; a line by the
// stretched elbow) or a smaller arc raised where its wrist turns fast,
// raised to full speed on its way: the raise takes it no
// faster than the plan at full speed allows its joints, each joint keeps its
// speed and acceleration limits in every cycle, and the move ends on its
// goal (a circle where it began) with no error.
TEST_F(SteppedSpeedChangeTest, ARaiseOfAPathSlowedForItsJointsKeepsEachJointWithinItsLimits)
{
    struct Row {
        const char *name;
        double via[3], goal[3];  // mm in x, y and z from the start
        unsigned from;
        long atMs;
        const char *speed = "100";  // the move's own, % of the arm's
        const char *kind = "MoveC";
        double start[3] = {0, 0, 0};  // mm from home
        bool byTheWrist = false;      // from home with joint 5 at 3 degrees
    };
    const Row rows[] = {
        {"large arc 30 -> 100", {150, 150}, {300, 0}, 30, 2000},
        {"large arc 10 -> 100", {150, 150}, {300, 0}, 10, 2000},
        // Raised where the wrist turns fast: joint 4 takes the ramp's push
        // three times over unless the ramp is stretched for it.
        {"arc of 150 mm 10 -> 100", {75, 75}, {150, 0}, 10, 1000},
        // Its plan at full speed cruises below the speed it allows: a raise
        // to that speed took joint 6 over its speed limit (an error stop).
        {"large arc at 60 % 10 -> 100", {150, 150}, {300, 0}, 10, 2000, "60"},
        // On the path clock, raised well before the wrist's fast turn near
        // its end: the clock, capped by the joints where the circle stood,
        // ran into that turn faster than its plan at full speed and joint 6
        // over its speed limit (an error stop).
        {"large circle at 30 % 10 -> 100", {150, 150}, {300, 0}, 10, 6000, "30", "Circle"},
        // On the path clock by the stretched elbow: the scale held at joint
        // 6's whole speed limit where the line stands, its rate growing, ran
        // it over that limit before the scale could come down (an error stop).
        {"line by the stretched elbow at 60 % 10 -> 100", {0, 0}, {0, 150}, 10, 1500, "60", "MoveL",
         {250, 0, -100}},
        // The same line raised later: coming down where the path's own
        // braking takes joint 6 just under its limit, the scale took half of
        // that joint's budget on top of it for a cycle.
        {"line by the stretched elbow at 60 % 10 -> 100 late", {0, 0}, {0, 150}, 10, 2461, "60", "MoveL",
         {250, 0, -100}},
        // Raised by the wrist's fold, the stop on the goal brakes joint 4
        // near its limit: the stop's last cycles stepped it at twice that.
        {"arc of 80 mm by the wrist 10 -> 100", {-40, -40}, {-80, 0}, 10, 1500, "100", "MoveC", {0, 0, 0}, true},
        // Circles raised to their plan's pace at full speed, where that plan
        // itself takes a wrist joint near its acceleration limit: the clock
        // runs between counts, and the chord from one count to the next put
        // the change of speed of the count it passes into one cycle.
        {"upright circle of 150 mm 10 -> 100", {0, -75, 75}, {0, 0, 150}, 10, 1833, "100", "Circle"},
        {"circle of 20 mm by the wrist's fold 10 -> 100", {0, 10, 10}, {0, 20, 0}, 10, 698, "30", "Circle", {0, 0, 0},
         true},
        // Raised as it nears its last point, where it stands: the clock's
        // slowing for that stand left out the counts of the cycle it was in,
        // and it reached the point too fast; joint 4 stopped from there in
        // one cycle.
        {"line-circle block of 20 mm by the wrist's fold at 60 % 10 -> 100", {0, 10, 10}, {0, 20, 0}, 10, 718, "60",
         "line-circle", {0, 0, 0}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        JNTS start = home, via, goal;
        if (row.byTheWrist) start.v[4] = 3;
        if (row.start[0] != 0 || row.start[1] != 0 || row.start[2] != 0) {
            ASSERT_TRUE(JointsMovedBy(L, home, row.start[0], row.start[1], row.start[2], &start));
        }
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        ASSERT_TRUE(JointsMovedBy(L, start, row.via[0], row.via[1], row.via[2], &via));
        ASSERT_TRUE(JointsMovedBy(L, start, row.goal[0], row.goal[1], row.goal[2], &goal));
        const bool circle = !strcmp(row.kind, "Circle"), block = !strcmp(row.kind, "line-circle");
        const std::string line =
            block ? LineCircleBlock(start, via, goal, row.speed) : MoveLine(row.kind, via, goal, row.speed);
        MoveTrace trace;
        // A move's check at full override runs once, in the cycle the raise
        // is taken, not when the move is planned; a block's clock runs none.
        const long checks = fullOverrideChecksRun();
        long checksBeforeRaise = -1;
        Traced(line, row.from, {{row.atMs, 100}}, &trace, [&](long ms) {
            if (ms == row.atMs) checksBeforeRaise = fullOverrideChecksRun() - checks;
        });
        EXPECT_EQ(0, checksBeforeRaise) << "checks at full override before the raise";
        EXPECT_EQ(block ? 0 : 1, fullOverrideChecksRun() - checks) << "checks at full override of the raised move";
        EXPECT_TRUE(jmcCmdQueueIsFree() && jmcIdelState()) << "the move ended";
        EndedOnGoalWithinTheLimits(row.name, trace, circle ? start : goal);
    }
}

// The arc of 150 mm of the table above raised 10 -> 100: its plan at full
// speed, slowed for its joints, reads just over the margin, and slowed by
// that hair more it plans the very same profile (its phases are whole
// cycles). The check walks each plan once: walked again, that profile read
// the same, a fifth of the cycle that takes the raise.
TEST_F(SteppedSpeedChangeTest, ARaisedArcsCheckAtFullOverrideWalksEachPlanOnce)
{
    JNTS via, goal;
    ASSERT_NO_FATAL_FAILURE(BackAt(home));
    ASSERT_TRUE(JointsMovedBy(L, home, 75, 75, 0, &via));
    ASSERT_TRUE(JointsMovedBy(L, home, 150, 0, 0, &goal));
    MoveTrace trace;
    const long checks = fullOverrideChecksRun();
    long walksBefore = jointCheckWalksRun(), walksOfCheck = -1;
    Traced(MoveLine("MoveC", via, goal, "100"), 10, {{1000, 100}}, &trace, [&](long) {
        const long walks = jointCheckWalksRun();
        if (walksOfCheck < 0 && fullOverrideChecksRun() > checks) walksOfCheck = walks - walksBefore;
        walksBefore = walks;
    });
    EXPECT_EQ(1, fullOverrideChecksRun() - checks) << "checks at full override";
    EXPECT_EQ(2, walksOfCheck) << "plans the check at full override walked";
    EndedOnGoalWithinTheLimits("arc of 150 mm 10 -> 100", trace, goal);
}

// A second change asked while the first still ramps an arc or brakes it to
// its goal: the large arc lowered to 30 % and raised back to full speed,
// whose raise fits the plan's acceleration only at the speed the ramp has
// reached (the arc holds it), and a short arc by the wrist's fold lowered
// twice, the second time too late to fit the way left (the first change
// runs on). Neither hands the arc back to its plan's pace and pose in one
// cycle: each joint keeps its limits in every cycle and the arc ends on its
// goal with no error.
TEST_F(SteppedSpeedChangeTest, ASecondChangeWhileAnArcsFirstRunsKeepsEachJointWithinItsLimits)
{
    struct Row {
        const char *name;
        bool byTheWrist;              // from home with joint 5 at 3 degrees
        double via[3], goal[3];       // mm in x, y and z from the start
        const char *speed;            // the move's own, % of the arm's
        std::vector<OverrideChange> changes;
    };
    const Row rows[] = {
        {"large arc 100 -> 30 -> 100", false, {150, 150, 0}, {300, 0, 0}, "100", {{2491, 30}, {2691, 100}}},
        {"short arc by the wrist 100 -> 50 -> 10", true, {-10, 0, 10}, {0, 0, 20}, "30", {{244, 50}, {494, 10}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        JNTS start = home, via, goal;
        if (row.byTheWrist) start.v[4] = 3;
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        ASSERT_TRUE(JointsMovedBy(L, start, row.via[0], row.via[1], row.via[2], &via));
        ASSERT_TRUE(JointsMovedBy(L, start, row.goal[0], row.goal[1], row.goal[2], &goal));
        MoveTrace trace;
        Traced(MoveLine("MoveC", via, goal, row.speed), 100, row.changes, &trace);
        EndedOnGoalWithinTheLimits(row.name, trace, goal);
    }
}

// A path of each kind from where the arm stands, its command line run to its
// end; *last is where it ends; "" when a point has no solution.
struct RunningKind {
    const char *name;
    std::function<std::string(lua_State *L, const JNTS &from, JNTS *last)> line;
    bool follows;  // a kind whose speed follows a change while it runs
};

// The end of a path whose end the test does not work out (a spiral): it
// must end where the same motion unchanged ends.
JNTS EndsAsUnchanged()
{
    JNTS j = {};
    j.v[0] = NAN;
    return j;
}

JNTS Turned(const JNTS &from, const double (&by)[6])
{
    JNTS j = from;
    for (int i = 0; i < 6; ++i) j.v[i] += by[i];
    return j;
}

std::string FlangeMoves(lua_State *L, const JNTS &from, const double (*by)[3], int count, JNTS *points)
{
    for (int k = 0; k < count; ++k) {
        if (!JointsMovedBy(L, from, by[k][0], by[k][1], by[k][2], &points[k])) return "";
    }
    return "ok";
}

const double kBend[3][3] = {{40, 20, 0}, {80, 20, 20}, {120, 0, 20}};

std::string NewSplineKind(lua_State *L, int type, const JNTS &from, JNTS *last)
{
    JNTS p[3];
    if (FlangeMoves(L, from, kBend, 3, p).empty()) return "";
    std::string chunk = "NewSplineStart(" + std::to_string(type) + ", 10) NewSplinePoint(" + JointsAndPose(from) +
                        ",0,0,50,50,100,10,0) ";
    for (int k = 0; k < 3; ++k)
        chunk += "NewSplinePoint(" + JointsAndPose(p[k]) + ",0,0,50,50,100,10," + (k == 2 ? "1) " : "0) ");
    *last = p[2];
    return chunk + "return NewSplineEnd()";
}

std::string SplineKind(const char *point, const JNTS *p, int count, JNTS *last)
{
    std::string chunk = "SplineStart() ";
    for (int k = 0; k < count; ++k) chunk += std::string(point) + "(" + JointsAndPose(p[k]) + ",0,0,50,50,100) ";
    *last = p[count - 1];
    return chunk + "return SplineEnd()";
}

const RunningKind kRunningKinds[] = {
    {"MoveJ",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Turned(s, {40, 0, 0, 0, 0, 0});
         return "return MoveJ(" + JointsAndPose(*last) + ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
     },
     true},
    {"MoveL",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         // Long enough to run on for 0.5 s after the change at full speed.
         const double by[1][3] = {{200, 0, 0}};
         if (FlangeMoves(L, s, by, 1, last).empty()) return std::string();
         return "return MoveL(" + JointsAndPose(*last) + ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
     },
     true},
    {"MoveC",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         JNTS p[3];
         if (FlangeMoves(L, s, kBend, 3, p).empty()) return std::string();
         *last = p[2];
         const std::string rest = ",0,0,50,100,0,0,0,0,0,0,0,0,0,0,0,";
         return "return MoveC(" + JointsAndPose(p[0]) + rest + JointsAndPose(p[2]) + rest + "100,-1)";
     },
     true},
    {"Circle",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         JNTS p[2];
         const double by[2][3] = {{40, 40, 0}, {80, 0, 0}};
         if (FlangeMoves(L, s, by, 2, p).empty()) return std::string();
         *last = s;
         const std::string rest = ",0,0,50,100,0,0,0,0";
         return "return Circle(" + JointsAndPose(p[0]) + rest + "," + JointsAndPose(p[1]) + rest +
                ",100,0,0,0,0,0,0,0)";
     },
     true},
    {"spiral",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = EndsAsUnchanged();
         return SpiralLine(s);
     },
     true},
    {"MoveJ under FIR",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Turned(s, {40, 0, 0, 0, 0, 0});
         return "PtpFIRPlanningStart(1000) local r = MoveJ(" + JointsAndPose(*last) +
                ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0) PtpFIRPlanningEnd() return r";
     },
     false},
    {"MoveL under FIR",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         const double by[1][3] = {{120, 0, 0}};
         if (FlangeMoves(L, s, by, 1, last).empty()) return std::string();
         return "LinArcFIRPlanningStart(1000, 1000, 5000, 5000) local r = MoveL(" + JointsAndPose(*last) +
                ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0) LinArcFIRPlanningEnd() return r";
     },
     false},
    {"joint spline",
     [](lua_State *, const JNTS &s, JNTS *last) {
         const JNTS p[3] = {Turned(s, {10, -5, 5, 0, 0, 5}), Turned(s, {20, 0, 10, 5, -5, 10}),
                            Turned(s, {30, -5, 5, 5, -5, 15})};
         return SplineKind("SplinePTP", p, 3, last);
     },
     true},
    {"Cartesian spline",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         JNTS p[3];
         if (FlangeMoves(L, s, kBend, 3, p).empty()) return std::string();
         return SplineKind("SplineLINE", p, 3, last);
     },
     true},
    {"B-spline", [](lua_State *L, const JNTS &s, JNTS *last) { return NewSplineKind(L, 1, s, last); }, true},
    {"line-circle", [](lua_State *L, const JNTS &s, JNTS *last) { return NewSplineKind(L, 0, s, last); }, true},
    {"recorded playback",
     [](lua_State *, const JNTS &s, JNTS *last) {
         if (!SaveSmoothRecording("speed", s, {20, -5, 5, 0, 0, 10}, 1000, 1, last)) return std::string();
         return std::string("MoveTPD('speed', 0, 100) return 1");
     },
     true},
    {"look-ahead trajectory",
     [](lua_State *L, const JNTS &s, JNTS *last) {
         std::ofstream out(g_trajFolder + "speed.txt");
         *last = s;
         for (int k = 0; k <= 40; ++k) {
             JNTS p = s;
             if (k > 0 && !JointsMovedBy(L, s, k * 3.0, k * 1.5, 0, &p)) return std::string();
             const ROBPOS c = RobPosAt(p);
             out << c.a1 << " " << c.a2 << " " << c.a3 << " " << c.a4 << " " << c.a5 << " " << c.a6 << "\n";
             *last = p;
         }
         return std::string("LoadTrajectoryLA('speed.txt', 0, 0.1, 0, 0, 100, 100, 100) MoveTrajectoryLA() return 1");
     },
     false},
    {"servo stream",
     [](lua_State *, const JNTS &s, JNTS *last) {
         std::string j;
         for (int i = 0; i < 6; ++i) j += (i ? "," : "") + std::to_string(s.v[i]) + (i == 0 ? " + i * 0.02" : "");
         *last = Turned(s, {10, 0, 0, 0, 0, 0});
         return "ServoMoveStart() for i = 1, 500 do ServoJ(" + j +
                ", 0, 0, 0.008, 0, 0) end ServoMoveEnd() return 1";
     },
     false},
};

double Override(void) { return SharedLoad(mcb.mode) == 0 ? SharedLoad(mcb.speedScaleAuto) : SharedLoad(mcb.speedScaleManual); }

// Each kind run at 10 %, then again with the override raised to 100 % on
// its way: a kind that follows takes the change (answer 0) and speeds up
// within 0.5 s, ending at its goal; any other kind refuses it, the override
// stays, and the motion runs on as unchanged to its end.
TEST_F(SteppedSpeedChangeTest, EachKindFollowsAChangeOrRefusesIt)
{
    for (const RunningKind &kind : kRunningKinds) {
        SCOPED_TRACE(kind.name);
        struct Trace {
            long ms = 0;           // until the line answered
            long moving = -1;      // first ms the commanded joints moved
            std::vector<double> speed;  // deg/s, the fastest joint of each ms
        };
        JNTS unchangedEnd = {};
        auto run = [&](long changeAfter, int *answer, Trace *trace) {
            ASSERT_EQ(0, jmcSetOvl(10, 0));
            JNTS last = {};
            const std::string line = kind.line(L, Measured(), &last);
            ASSERT_FALSE(line.empty()) << "a point has no solution";
            JNTS was = mpb.jC;
            elapsed = 0;
            everyMillisecond = [&](long ms) {
                double fastest = 0;
                for (int j = 0; j < 6; ++j) fastest = std::max(fastest, fabs(mpb.jC.v[j] - was.v[j]) * 1000);
                was = mpb.jC;
                trace->speed.push_back(fastest);
                if (trace->moving < 0 && fastest > 1e-6) trace->moving = ms;
                if (changeAfter >= 0 && trace->moving >= 0 && ms == trace->moving + changeAfter)
                    *answer = jmcSetOvl(100, 0);
            };
            const std::string answer_ = Run(line);
            EXPECT_EQ("", answer_);
            EXPECT_EQ(1, lua_tointeger(L, -1)) << "the line's answer";
            // A kind whose line answers once sent runs on to its end.
            for (int i = 0; i < 60000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
            everyMillisecond = nullptr;
            trace->ms = elapsed;
            StandStill();
            if (isnan(last.v[0])) {
                if (changeAfter < 0) unchangedEnd = Measured();
                last = unchangedEnd;
            }
            EXPECT_LT(Off(last), 1e-3) << "degrees from the goal once the arm stands";
        };
        Trace unchanged, changed;
        int answer = 99;
        run(-1, &answer, &unchanged);
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        const long at = 800;
        run(at, &answer, &changed);
        const double override = Override();
        ASSERT_GT(changed.moving, 0);
        ASSERT_GT(changed.ms, changed.moving + at + 500) << "the change came while the motion ran";
        auto mean = [](const Trace &t, long from, long to) {
            double sum = 0;
            for (long i = from; i < to; ++i) sum += t.speed[i];
            return sum / (to - from);
        };
        const long c = changed.moving + at;
        const double before = mean(changed, c - 100, c), after = mean(changed, c + 400, c + 500);
        printf("%-17s answer %2d, %5ld ms (unchanged %5ld), %.1f deg/s before the change, %.1f 0.5 s after\n",
               kind.name, answer, changed.ms, unchanged.ms, before, after);
        if (kind.follows) {
            EXPECT_EQ(0, answer);
            EXPECT_NEAR(1.0, override, 1e-6);
            EXPECT_GT(after, before * 1.5) << "the motion sped up within 0.5 s";
            EXPECT_LT(changed.ms, unchanged.ms - 500) << "ms: the motion ended sooner";
        } else {
            EXPECT_EQ(-1, answer) << "a change the motion does not follow is refused";
            EXPECT_NEAR(0.1, override, 1e-6) << "the refused change left the override";
            EXPECT_NEAR(changed.ms, unchanged.ms, 20) << "ms: the motion ran on as unchanged";
        }
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        ASSERT_LT(Off(home), 0.01);
    }
}

// A line whose speed was raised on its way runs on the path clock to its
// end; each kind on the clock run right after it, at the speed it was asked,
// takes as long as after the same line run unchanged: the line's clock, built
// at its own lower speed, does not carry over into the next motion.
TEST_F(SteppedSpeedChangeTest, AMotionAfterALineOnThePathClockRunsAtItsOwnSpeed)
{
    for (const RunningKind &kind : kRunningKinds) {
        // The moves start on their own engines.
        if (!kind.follows || std::string(kind.name).rfind("Move", 0) == 0) continue;
        SCOPED_TRACE(kind.name);
        long ms[2] = {0, 0};  // after the line unchanged, after it on the clock
        for (int clocked = 0; clocked < 2; ++clocked) {
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            JNTS lineEnd;
            const double by[1][3] = {{100, 0, 0}};
            ASSERT_FALSE(FlangeMoves(L, home, by, 1, &lineEnd).empty());
            ASSERT_EQ(0, jmcSetOvl(clocked ? 10 : 100, 0));
            bool onClock = false;
            elapsed = 0;
            everyMillisecond = [&](long t) {
                if (clocked && t == 300) {
                    EXPECT_EQ(0, jmcSetOvl(100, 0));
                }
                onClock = onClock || jmcPathClockRunning();
            };
            ASSERT_EQ("", Run("return MoveL(" + JointsAndPose(lineEnd) + ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)"));
            everyMillisecond = nullptr;
            ASSERT_EQ(clocked == 1, onClock) << "the line ran on the clock";
            // From where the arm is sent, not where the measured arm still
            // lags behind it after the line: that lag differs after the line
            // on the clock, and a path block walks its first point's step
            // from the arm within the joints' limits.
            JNTS from = Measured(), last;
            SharedLoadArray(from.v, mpb.jC.v, 6);
            const std::string line = kind.line(L, from, &last);
            ASSERT_FALSE(line.empty()) << "a point has no solution";
            elapsed = 0;
            ASSERT_EQ("", Run(line));
            for (int i = 0; i < 60000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
            ms[clocked] = elapsed;
            StandStill();
        }
        EXPECT_NEAR(ms[0], ms[1], 2) << "ms after the line unchanged, and after it on the clock";
    }
}

// A move queued behind a move that stands paused while the override is
// raised from 10 to 100 %: queued before the pause, during it before the
// change (both built at 10 %) or after the change (built at 100 %), it runs
// at 100 %, as long as the same move queued at 100 % behind the move run
// unpaused: a move built at the new speed does not take the change again.
TEST_F(SteppedSpeedChangeTest, AMoveQueuedBehindAPausedMoveRunsAtTheSpeedOfTheResume)
{
    const JNTS a = Shifted(home, {40, 0, 0, 0, 0, 0});
    const JNTS b = Shifted(home, {40, 10, 10, 0, 0, 0});
    struct Row {
        const char *name;
        long queuedAt;  // ms after the paused move's line started; -1 no pause
    };
    const Row rows[] = {{"unpaused, at 100 %", -1},
                        {"before the pause", 5},
                        {"during the pause, before the change", 400},
                        {"during the pause, after the change", 700}};
    for (const char *kind : {"MoveJ", "MoveL", "Circle"}) {
        const bool lin = std::string(kind) == "MoveL";
        const bool circle = std::string(kind) == "Circle";
        long reference = 0;
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(kind) + " paused, queued " + row.name);
            const bool paused = row.queuedAt >= 0;
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            ASSERT_EQ(0, jmcSetOvl(paused ? 10 : 100, 0));
            bool queued = false;
            elapsed = 0;
            everyMillisecond = [&](long t) {
                if (paused && t == 200) jmcPause();
                if (paused && t == 600) {
                    EXPECT_EQ(0, jmcSetOvl(100, 0));
                }
                if (t == (paused ? row.queuedAt : 5)) {
                    const DYNAMIC dyn = {50, 50, 50, 50, 50, 50};
                    const SPEED_ACC_SCALE ova = {100, 100};
                    const EXAXIS_POS noAxes = {{0, 0, 0, 0}};
                    uint8_t turns[4] = {0, 0, 0, 0};
                    const ROBPOS p = RobPosAt(b);
                    queued = (lin ? jmcLin(0, 1, p, noAxes, dyn, ova, 0, 0, 0, 0, 0, 0, turns, 2)
                                  : jmcPtp(0, 1, p, noAxes, dyn, ova, 0, 2)) == 0;
                }
                if (paused && t == 900) jmcResume();
            };
            std::string line = lin ? "return MoveL(" + JointsAndPose(a) + ",0,0,100,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)"
                                   : "return MoveJ(" + JointsAndPose(a) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
            if (circle) {
                JNTS p1, p2;
                ASSERT_TRUE(JointsMovedBy(L, home, 40, 40, 0, &p1) && JointsMovedBy(L, home, 80, 0, 0, &p2));
                line = "return Circle(" + JointsAndPose(p1) + ",0,0,100,100,0,0,0,0," + JointsAndPose(p2) +
                       ",0,0,100,100,0,0,0,0,100,0,0,0,0,0,0,0)";
            }
            ASSERT_EQ("", Run(line));
            const long answered = elapsed;
            ASSERT_TRUE(queued);
            for (int i = 0; i < 60000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
            everyMillisecond = nullptr;
            EXPECT_LT(Off(b), mpb.posCmdDoneRange) << "degrees from the queued move's goal";
            const long took = elapsed - answered;  // from the paused move's answer
            if (!paused) reference = took;
            EXPECT_NEAR(reference, took, 5) << "ms the queued move took, against the unpaused run's";
            StandStill();
        }
    }
    jmcSetOvl(100, 0);
}

// A joint move queued behind a running MoveJ, MoveL or MoveC while the
// override is lowered from 100 to 50 % and, 100 ms later, while the running
// move still ramps to 50, to 25 %: from the running move's answer the
// queued move takes as long as the same move queued at 25 % behind the
// running move run at 25 % (the queue stands at the last override, not at
// the product of the two changes' ratios), and every cycle keeps within the
// joints' limits.
TEST_F(SteppedSpeedChangeTest, AMoveQueuedBehindTwoChangesInOneRampRunsAtTheLastOverride)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    for (const std::string kind : {"MoveJ", "MoveL", "MoveC"}) {
        JNTS goal = Shifted(home, {60, 0, 0, 0, 0, 0}), via = goal;
        if (kind != "MoveJ") {
            ASSERT_TRUE(JointsMovedBy(L, home, 200, 0, 0, &goal) && JointsMovedBy(L, home, 100, 60, 0, &via));
        }
        const JNTS queuedGoal = Shifted(goal, {-30, 10, 10, 0, 0, 0});
        const std::string line = MoveLine(kind, via, goal, "50");
        // The queued move's own time: from the running line's answer to the
        // end of the motion.
        auto run = [&](unsigned percent, const std::vector<OverrideChange> &changes, MoveTrace *trace) {
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            bool queued = false;
            Traced(line, percent, changes, trace, [&](long ms) {
                if (ms == 5) queued = QueueJointMove(queuedGoal);
            });
            EXPECT_TRUE(queued);
            StandStill();
            EXPECT_LT(Off(queuedGoal), 1e-3) << "degrees from the queued move's goal once the arm stands";
        };
        MoveTrace unchanged100, unchanged25, changed;
        {
            SCOPED_TRACE(kind + " unchanged at 100 %");
            run(100, {}, &unchanged100);
        }
        {
            SCOPED_TRACE(kind + " unchanged at 25 %");
            run(25, {}, &unchanged25);
        }
        SCOPED_TRACE(kind + ", 100, 50, 25 %");
        const long firstChange = 200;
        run(100, {{firstChange, 50}, {firstChange + 100, 25}}, &changed);
        ASSERT_GT(changed.answered, firstChange + 100) << "ms: the changes came while the running move ran";
        const long queuedTook = changed.ms - changed.answered, queuedAlone = unchanged25.ms - unchanged25.answered;
        EXPECT_NEAR(queuedAlone, queuedTook, 5) << "ms the queued move took, against it queued at 25 %";
        EXPECT_LE(changed.worstStep, maxVel * 1.001) << "deg/s in a cycle";
        EXPECT_LE(changed.worstAcc, std::max(maxAcc, unchanged100.worstAcc) * 1.001) << "deg/s^2 in a cycle";
        printf("%s: the running move answered at %ld ms (%ld at 100 %%, %ld at 25 %%); the queued move took %ld ms "
               "(%ld queued at 25 %%, %ld at 100 %%); %.1f deg/s, %.0f deg/s^2\n",
               kind.c_str(), changed.answered, unchanged100.answered, unchanged25.answered, queuedTook, queuedAlone,
               unchanged100.ms - unchanged100.answered, changed.worstStep, changed.worstAcc);
    }
}

// A MoveL whose speed is raised in its first cycles takes the change on the
// path clock, the same after an arc that was paused and resumed at a speed
// changed meanwhile: what that resume left for the arc's own engine is not
// carried into a later line.
TEST_F(SteppedSpeedChangeTest, ALineAfterAnArcResumedAtANewSpeedTakesItsOwnChangeOnThePathClock)
{
    const JNTS start = home;
    long ms[2] = {0, 0};  // the line alone, and after the resumed arc
    for (int afterArc = 0; afterArc < 2; ++afterArc) {
        SCOPED_TRACE(afterArc ? "after the resumed arc" : "alone");
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        JNTS via, goal;
        ASSERT_TRUE(JointsMovedBy(L, start, 40, 20, 0, &via) && JointsMovedBy(L, start, 80, 0, 0, &goal));
        if (afterArc) {
            ASSERT_EQ(0, jmcSetOvl(10, 0));
            elapsed = 0;
            everyMillisecond = [&](long t) {
                if (t == 200) jmcPause();
                if (t == 600) {
                    EXPECT_EQ(0, jmcSetOvl(100, 0));
                }
                if (t == 900) jmcResume();
            };
            const std::string rest = ",0,0,50,100,0,0,0,0,0,0,0,0,0,0,0,";
            ASSERT_EQ("", Run("return MoveC(" + JointsAndPose(via) + rest + JointsAndPose(goal) + rest + "100,-1)"));
            everyMillisecond = nullptr;
            StandStill();
            ASSERT_NO_FATAL_FAILURE(BackAt(start));
        }
        ASSERT_EQ(0, jmcSetOvl(10, 0));
        bool asked = false, onClock = false;
        elapsed = 0;
        everyMillisecond = [&](long) {
            // After the line's first cycle: its next one meets the change.
            if (!asked && mpb.interMode == CARTESIANLIN && mpb.cycle != 0 && mpb.ci.c == 0) {
                asked = true;
                EXPECT_EQ(0, jmcSetOvl(100, 0));
            }
            onClock = onClock || jmcPathClockRunning();
        };
        ASSERT_EQ("", Run("return MoveL(" + JointsAndPose(goal) + ",0,0,50,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)"));
        everyMillisecond = nullptr;
        ms[afterArc] = elapsed;
        EXPECT_TRUE(asked);
        EXPECT_TRUE(onClock) << "the line took the change on the path clock";
        EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "degrees from the goal when the line answered";
        StandStill();
    }
    EXPECT_NEAR(ms[0], ms[1], 2) << "ms of the line alone, and after the resumed arc";
    jmcSetOvl(100, 0);
}

// A joint, a base-frame, a tool-frame and a work-piece jog sent as command
// lines, with the override changed on their way, paused and resumed, paused by
// a client or on a command line, or stopped by the jog's own stop or by a
// motion stop: a jog keeps the speed of its own command, so each change is
// refused (the override stays) and it ends where it ends unchanged; a pause
// holds no jog, so a client's is refused (a line's raises 14 and leaves the
// jog running) and leaves no pause standing for the next move; a motion stop brakes
// it as its own stop does, on its ramp, to the way its speed covers until the
// stop (V times the time); every cycle within each joint's speed and
// acceleration, commanded and measured, and no error.
TEST_F(SteppedSpeedChangeTest, AJogKeepsItsSpeedThroughAChangeAndBrakesOnEachStopWithinTheJointLimits)
{
    enum What { SPEED, PAUSE, CLIENT_PAUSE, LINE_PAUSE, RESUME, JOG_STOP, MOTION_STOP };
    struct Event {
        long atMs;  // after the jog's first cycle
        What what;
        unsigned percent;
    };
    struct Row {
        const char *name;
        unsigned startPercent;
        std::vector<Event> events;  // the last one stops the jog
    };
    const Row rows[] = {
        {"unchanged", 100, {{1000, JOG_STOP, 0}}},
        {"100 then 30", 100, {{400, SPEED, 30}, {1000, JOG_STOP, 0}}},
        {"30 then 100", 30, {{400, SPEED, 100}, {1000, JOG_STOP, 0}}},
        {"100, 1, then 100", 100, {{400, SPEED, 1}, {600, SPEED, 100}, {1000, JOG_STOP, 0}}},
        {"paused and resumed", 100, {{400, PAUSE, 0}, {700, RESUME, 0}, {1000, JOG_STOP, 0}}},
        {"paused by a client", 100, {{400, CLIENT_PAUSE, 0}, {1000, JOG_STOP, 0}}},
        {"paused on a line", 100, {{400, LINE_PAUSE, 0}, {1000, JOG_STOP, 0}}},
        {"its own stop early", 100, {{700, JOG_STOP, 0}}},
        {"its own stop late", 100, {{1500, JOG_STOP, 0}}},
        {"a motion stop early", 100, {{700, MOTION_STOP, 0}}},
    };
    struct Kind {
        const char *name;
        uint8_t code, axis;  // StartJOG's first two values
        float distance;
    };
    const Kind kinds[] = {{"joint", 0, 1, 60},
                          {"base frame x", 2, 1, 300},
                          {"tool frame z", 4, 3, 300},
                          {"work-piece x", 8, 1, 300}};
    // The work-piece jog runs in a frame turned 60 degrees about the base's z
    // and shifted, so its x is not the base's; the frame and its number are
    // put back however the test ends.
    struct WorkPieceFrame {
        TRSF saved = mpb.WPList[1];
        int savedNum = SharedLoad(mpb.workPieceNum);
        void use(const TRSF &frame, int num) const
        {
            jmcFramesWriteBegin();
            jmcStoreFrame(mpb.WPList[1], frame);
            jmcFramesWriteEnd();
            SharedStore(mpb.workPieceNum, num);
        }
        ~WorkPieceFrame() { use(saved, savedNum); }
    } workPiece;
    TRSF turned;
    unitTrsf(&turned);
    turned.n = VECT{cos(M_PI / 3), sin(M_PI / 3), 0};
    turned.o = VECT{-sin(M_PI / 3), cos(M_PI / 3), 0};
    turned.p = VECT{100, -50, 0};
    for (const Kind &kind : kinds) {
        std::map<long, JNTS> endAtStop;  // the end of the jog stopped by its own stop at a time
        if (kind.code == 8) workPiece.use(turned, 1);
        for (const Row &row : rows) {
            SCOPED_TRACE(std::string(kind.name) + " jog, " + row.name);
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            ASSERT_EQ(0, jmcSetOvl(row.startPercent, 0));
            const double scale = Override();
            const JNTS start = Measured();
            JNTS lastCmd = mpb.jC, lastMeasured = start;
            double cmdSpeed[6] = {}, measuredSpeed[6] = {};
            double worstSpeed = 0, worstAcc = 0;  // as a share of the joint's limit
            long jogStart = -1, stoppedAt = -1;
            float velMax = 0, timeAtStop = 0;
            std::vector<int> answers, pauseAnswers;
            std::vector<std::string> linePauses;
            auto judge = [&](const JNTS &now, JNTS &last, double (&speed)[6]) {
                for (int j = 0; j < 6; ++j) {
                    const double v = (now.v[j] - last.v[j]) * 1000;
                    worstSpeed = std::max(worstSpeed, fabs(v) / mpb.defaultJointVel.v[j]);
                    worstAcc = std::max(worstAcc, fabs(v - speed[j]) * 1000 / mpb.defaultJointAccel.v[j]);
                    speed[j] = v;
                }
                last = now;
            };
            elapsed = 0;
            everyMillisecond = [&](long ms) {
                judge(mpb.jC, lastCmd, cmdSpeed);
                judge(Measured(), lastMeasured, measuredSpeed);
                if (jogStart < 0 && mcb.jogControl.jogCycleFlag == 1) {
                    jogStart = ms;
                    velMax = mcb.jogControl.velMax;
                }
                if (jogStart < 0) return;
                for (const Event &e : row.events) {
                    if (ms - jogStart != e.atMs) continue;
                    if (e.what == SPEED) answers.push_back(jmcSetOvl(e.percent, 0));
                    if (e.what == PAUSE) jmcPause();
                    if (e.what == CLIENT_PAUSE) pauseAnswers.push_back(jmcClientPause());
                    if (e.what == LINE_PAUSE) {
                        linePauses.push_back(Run("Pause(0)"));
                        // Marked as a jog's refusal: the line's failure does not stop the arm.
                        EXPECT_TRUE(luaMotionTakeJogRefusal());
                    }
                    if (e.what == RESUME) jmcResume();
                    if (e.what == JOG_STOP || e.what == MOTION_STOP) {
                        stoppedAt = e.atMs;
                        timeAtStop = mcb.jogControl.timeCTL;
                        if (e.what == JOG_STOP) {
                            EXPECT_EQ(0, jmcStopJOG(JOG_CMD{(uint8_t)(kind.code + 1), 0, 0, 0, 0, 0}));
                        } else {
                            jmcStop();
                        }
                    }
                }
            };
            char line[128];
            snprintf(line, sizeof line, "return StartJOG(%d,%d,1,50,100,%g)", kind.code, kind.axis, kind.distance);
            ASSERT_EQ("", Run(line));
            for (int i = 0; i < 10000 && mcb.jogControl.jogCycleFlag == 1; ++i) Millisecond();
            const long ended = elapsed;
            for (int i = 0; i < 50; ++i) Millisecond();
            everyMillisecond = nullptr;
            StandStill();
            ASSERT_GE(jogStart, 0) << "the jog ran";
            EXPECT_EQ(0, mcb.jogControl.jogCycleFlag);
            EXPECT_EQ(1, jmcJogCycleStatus()) << "the jog ended on its own";
            EXPECT_EQ(kxCtlCmdPointOK, mcb.cmdPointError);
            EXPECT_EQ(0u, mcb.motionAlarm & 0xFFFFFF);
            for (int answer : answers) EXPECT_EQ(-1, answer) << "a change the jog does not follow is refused";
            for (int answer : pauseAnswers) EXPECT_EQ(-1, answer) << "a client's pause that holds no jog is refused";
            for (const std::string &error : linePauses)
                EXPECT_EQ("[string \"Pause(0)\"]:1: robot errcode:14", error) << "a line's pause that holds no jog";
            EXPECT_EQ(0, SharedLoad(mcb.pauseReq)) << "a pause standing for the next move";
            EXPECT_EQ(scale, Override()) << "the override the jog began with";
            EXPECT_LE(worstSpeed, 1.0) << "of a joint's speed limit in a cycle";
            EXPECT_LE(worstAcc, 1.0) << "of a joint's acceleration limit in a cycle";
            // A jog at V stopped at t after its start has gone V t: V^2 / 2A
            // of ramp up and down each, the rest at V.
            const double way = JogCoordinate(kind.code, start, Measured());
            const double expected = velMax * (timeAtStop - 0.001);
            EXPECT_NEAR(expected, way, velMax * 0.0015) << "the jog's way at its end";
            const JNTS end = Measured();
            if (!endAtStop.count(stoppedAt)) {
                endAtStop[stoppedAt] = end;
            } else {
                double off = 0;
                for (int j = 0; j < 6; ++j) off = std::max(off, fabs(end.v[j] - endAtStop[stoppedAt].v[j]));
                EXPECT_LT(off, 1e-3) << "degrees from where the jog stopped by its own stop at that time ends";
            }
            printf("%-13s jog %-20s ended %5ld ms after its start, way %8.3f (V t %8.3f), %.2f of the speed and "
                   "%.2f of the acceleration limit\n",
                   kind.name, row.name, ended - jogStart, way, expected, worstSpeed, worstAcc);
            jmcResume();
        }
    }
    ASSERT_NO_FATAL_FAILURE(BackAt(home));
}

// A MoveJ from start to goal at a percent, raised as asked; on its goal,
// with no error, the arm back at start after it. taken: whether the joint
// engine re-timed the running move after the first change.
void SteppedSpeedChangeTest::RaisedJointMove(const JNTS &start, const JNTS &goal, unsigned percent,
                                             const std::vector<OverrideChange> &changes, MoveTrace *trace,
                                             bool *taken)
{
    Traced(MoveLine("MoveJ", goal, goal, "100"), percent, changes, trace, [&](long ms) {
        if (taken != nullptr && ms > changes[0].atMs) *taken = *taken || mcb.speedChangeRefreshFlagJ >= 2;
    });
    EndedOnGoalThenBackAt(goal, start);
}

// A traced move ended on its goal with no error; the arm is then taken back
// to start at full speed.
void SteppedSpeedChangeTest::EndedOnGoalThenBackAt(const JNTS &goal, const JNTS &start)
{
    EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
    EXPECT_LT(Off(goal), mpb.posCmdDoneRange) << "degrees from the goal when the move answered";
    StandStill();
    EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
    EXPECT_EQ(0, jmcSetOvl(100, 0));
    EXPECT_EQ("", Run(MoveLine("MoveJ", start, start, "100")));
}

// The cruise of a traced move: the first and last ms at its top speed.
void SteppedSpeedChangeTest::CruiseOf(const MoveTrace &trace, long *from, long *to)
{
    std::vector<double> speed;
    double top = 0;
    for (size_t i = 1; i < trace.path.size(); ++i) {
        double v = 0;
        for (int j = 0; j < 6; ++j) v = std::max(v, fabs(trace.path[i].v[j] - trace.path[i - 1].v[j]) * 1000);
        speed.push_back(v);
        top = std::max(top, v);
    }
    *from = *to = -1;
    for (size_t i = 0; i < speed.size(); ++i) {
        if (speed[i] < top * 0.99) continue;
        if (*from < 0) *from = (long)i + 1;
        *to = (long)i + 1;
    }
}

// A short joint move raised during its cruise: a raise whose ramp, run at
// the new speed and stop fit the way left is taken, the move ending on its
// goal sooner than unchanged, each joint within its speed and acceleration
// limits; one asked once the plan brakes to its end leaves the move running
// as planned.
TEST_F(SteppedSpeedChangeTest, ARaiseDuringAShortJointMovesCruiseEndsItSoonerWithinTheJointLimits)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    const double points[] = {0.1, 0.5, 0.9};  // of the unchanged move's cruise
    struct Row {
        double by[6];  // degrees the move turns each joint
        unsigned to;
        const char *takes;  // per point: T taken, L left as planned
    };
    const Row rows[] = {
        {{30, 0, 0, 0, 0, 0}, 100, "TTL"},  // its last point already in the plan's braking
        {{60, 0, 0, 0, 0, 0}, 100, "TTT"},
        {{90, 0, 0, 0, 0, 0}, 100, "TTT"},
        {{90, 0, 0, 0, 0, 0}, 60, "TTT"},
        {{45, -20, 15, 0, 0, 0}, 100, "TTL"},
    };
    for (const Row &row : rows) {
        const JNTS start = Measured(), goal = Shifted(start, row.by);
        MoveTrace base;
        RaisedJointMove(start, goal, 30, {}, &base, nullptr);
        long cruiseFrom = 0, cruiseTo = 0;
        CruiseOf(base, &cruiseFrom, &cruiseTo);
        ASSERT_LT(cruiseFrom + 10, cruiseTo) << "the move cruises";
        for (size_t k = 0; k < sizeof points / sizeof points[0]; ++k) {
            const long atMs = cruiseFrom + (long)((cruiseTo - cruiseFrom) * points[k]);
            const bool takes = row.takes[k] == 'T';
            char name[160];
            snprintf(name, sizeof name, "MoveJ by %g,%g,%g 30 -> %u at %ld ms (cruise %ld-%ld of %ld)", row.by[0],
                     row.by[1], row.by[2], row.to, atMs, cruiseFrom, cruiseTo, base.ms);
            SCOPED_TRACE(name);
            MoveTrace trace;
            bool taken = false;
            RaisedJointMove(start, goal, 30, {{atMs, row.to}}, &trace, &taken);
            printf("%s: %5ld ms, taken %d, %.1f deg/s, %.0f deg/s^2\n", name, trace.ms, taken, trace.worstStep,
                   trace.worstAcc);
            EXPECT_EQ(takes, taken) << "the running move took the raise";
            if (takes) {
                EXPECT_LT(trace.ms, base.ms - 1) << "ms: the raised move ends sooner";
            } else {
                EXPECT_NEAR(base.ms, trace.ms, 1) << "ms: the move left as planned";
            }
            EXPECT_LE(trace.worstStep, maxVel * 1.001) << "deg/s in a cycle";
            EXPECT_LE(trace.worstAcc, maxAcc * 1.001) << "deg/s^2 in a cycle";
        }
    }
}

// Drawn: a joint move at 10-30 % (its joints kept within their ranges),
// raised to a higher percent anywhere in its cruise up to 150 ms before its
// end, or in the last 150-450 ms of it: the raise is always taken, the move
// ends sooner on its goal, and each joint stays within its limits, its
// stop's last cycles included.
TEST_F(SteppedSpeedChangeTest, RandomRaisesDuringAJointMovesCruiseEndItSoonerWithinTheJointLimits)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    RunSeeds(
        [&](unsigned seed) {
            SeedDraws draw(seed);
            const unsigned from = 10 + draw.rng() % 21, to = from + 10 + draw.rng() % (91 - from);
            const double lead = draw.uniform(1.4, 2.6) * maxVel * from / 100;
            double by[6] = {lead, 0, 0, 0, 0, 0};
            for (int j = 1; j < 6; ++j) by[j] = draw.uniform(-0.3, 0.3) * lead;
            const JNTS start = Measured(), goal = Shifted(start, by);
            MoveTrace base;
            RaisedJointMove(start, goal, from, {}, &base, nullptr);
            long cruiseFrom = 0, cruiseTo = 0;
            CruiseOf(base, &cruiseFrom, &cruiseTo);
            // Anywhere in the cruise, or late in it, where the way left is
            // short of the usual ramp.
            const bool late = draw.rng() % 2 == 0;
            const long atMs = late ? std::max(cruiseFrom, cruiseTo - (long)draw.uniform(150, 450))
                                   : cruiseFrom + (long)draw.uniform(0, (double)std::max(0L, cruiseTo - 150 - cruiseFrom));
            char name[200];
            snprintf(name, sizeof name, "MoveJ by %.2f,%.2f,%.2f,%.2f,%.2f,%.2f %u -> %u at %ld ms (cruise %ld-%ld of %ld)",
                     by[0], by[1], by[2], by[3], by[4], by[5], from, to, atMs, cruiseFrom, cruiseTo, base.ms);
            SCOPED_TRACE(Replay(seed, "SteppedSpeedChangeTest.RandomRaisesDuringAJointMovesCruise*") + "; " + name);
            ASSERT_LT(cruiseFrom + 150, cruiseTo) << "the move cruises";
            MoveTrace trace;
            bool taken = false;
            RaisedJointMove(start, goal, from, {{atMs, to}}, &trace, &taken);
            EXPECT_TRUE(taken) << "the running move took the raise";
            EXPECT_LT(trace.ms, base.ms - 1) << "ms: the raised move ends sooner";
            EXPECT_LE(trace.worstStep, maxVel * 1.001) << "deg/s in a cycle";
            EXPECT_LE(trace.worstAcc, maxAcc * 1.001) << "deg/s^2 in a cycle";
        },
        12);
}

// A short joint move, line and arc, their speed lowered from 100 to 30 % or
// raised from 30 to 100 % at points late in the move: a change that a ramp to
// the new speed and the stop still fit is taken by the running move (it ends
// later, or sooner), within the joint limits, on its goal and with no error,
// a lowered line or arc at the new share of its planned pace;
// one asked once the move brakes to its end, or a raise that would end the
// move no sooner, leaves the move running exactly as planned.
TEST_F(SteppedSpeedChangeTest, AChangeLateInAShortMoveActsOnItOrLeavesItAsPlanned)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    const double phases[] = {0.2, 0.4, 0.55, 0.7, 0.9};  // of the unchanged move's time
    struct Row {
        const char *kind;
        unsigned from, to;
        const char *takes;  // per phase: T taken, L left as planned
        double via[2], goal[2];  // mm in x and y from the start (line and arc)
    };
    const Row rows[] = {
        {"MoveJ", 100, 30, "TTLLL", {}, {}},  // braking from about half its time
        {"MoveJ", 30, 100, "TTLLL", {}, {}},  // from about half its time the plan brakes
        {"MoveL", 100, 30, "TTTTT", {30, 15}, {60, 0}},  // the path clock takes every change
        {"MoveL", 30, 100, "TTTTT", {30, 15}, {60, 0}},
        {"MoveC", 100, 30, "TTTLL", {30, 15}, {60, 0}},  // from 55 % on a shorter ramp
        {"MoveC", 30, 100, "LLLLL", {30, 15}, {60, 0}},
        // Half a circle of 45 mm: the plan cruises well below the speed
        // limit, held by the arc's centripetal acceleration.
        {"MoveC", 100, 25, "TTTTL", {45, 45}, {90, 0}},
    };
    for (const Row &row : rows) {
        const std::string kind = row.kind;
        const bool joint = kind == "MoveJ";
        const JNTS start = Measured();
        JNTS via = Shifted(start, {15, 0, 0, 0, 0, 0}), goal = Shifted(start, {30, 0, 0, 0, 0, 0});
        if (!joint) {
            ASSERT_TRUE(JointsMovedBy(L, start, row.via[0], row.via[1], 0, &via) &&
                        JointsMovedBy(L, start, row.goal[0], row.goal[1], 0, &goal));
        }
        const std::string line = MoveLine(kind, via, goal, "100");
        uint8_t &retiming = joint ? mcb.speedChangeRefreshFlagJ : mcb.speedChangeRefreshFlagC;
        // The tool's fastest speed: over the whole move, or once a change's
        // ramp has run (a third of a second).
        auto run = [&](unsigned percent, const std::vector<OverrideChange> &changes, MoveTrace *trace, bool *taken,
                       double *toolPeak) {
            Traced(line, percent, changes, trace, [&](long ms) {
                if (taken != nullptr && ms > changes[0].atMs)
                    *taken = *taken || retiming >= 2 || jmcPathClockRunning();
                if (changes.empty() || ms > changes[0].atMs + 400) *toolPeak = std::max(*toolPeak, mpb.tcpCmdVel);
            });
            EndedOnGoalThenBackAt(goal, start);
        };
        MoveTrace base, fast;
        double basePeak = 0, fastPeak = 0;
        const long checks = fullOverrideChecksRun();
        run(row.from, {}, &base, nullptr, &basePeak);
        EXPECT_EQ(0, fullOverrideChecksRun() - checks) << "checks at full override of a move never raised";
        run(100, {}, &fast, nullptr, &fastPeak);
        for (size_t k = 0; k < sizeof phases / sizeof phases[0]; ++k) {
            const long atMs = (long)(base.ms * phases[k]);
            const bool takes = row.takes[k] == 'T';
            SCOPED_TRACE(kind + " " + std::to_string(row.from) + " -> " + std::to_string(row.to) + " at " +
                         std::to_string(atMs) + " of " + std::to_string(base.ms) + " ms");
            MoveTrace trace;
            bool taken = false;
            double peakAfter = 0;
            run(row.from, {{atMs, row.to}}, &trace, &taken, &peakAfter);
            printf("%-6s %3u -> %3u at %4ld of %4ld ms: %5ld ms, taken %d, %.1f deg/s, %.0f deg/s^2, tool %.1f "
                   "mm/s after the ramp (%.1f unchanged)\n",
                   row.kind, row.from, row.to, atMs, base.ms, trace.ms, taken, trace.worstStep, trace.worstAcc,
                   peakAfter, basePeak);
            // A lowered path move runs on at the new share of the pace its
            // plan keeps, whatever holds that pace below the speed limit.
            if (!joint && takes && row.to < row.from) {
                EXPECT_LE(peakAfter, basePeak * row.to / row.from * 1.01) << "mm/s of the tool after the ramp";
            }
            EXPECT_EQ(takes, taken) << "the running move took the change";
            // The first arc after a line row ends a cycle later than the next.
            if (!takes) {
                EXPECT_NEAR(base.ms, trace.ms, 1) << "ms: the move left as planned";
            } else if (row.to < row.from) {
                EXPECT_GT(trace.ms, base.ms + 1) << "ms: the lowered move ends later";
            } else {
                EXPECT_LT(trace.ms, base.ms - 1) << "ms: the raised move ends sooner";
            }
            EXPECT_LE(trace.worstStep, maxVel * 1.001) << "deg/s in a cycle";
            EXPECT_LE(trace.worstAcc, std::max(maxAcc, fast.worstAcc) * 1.001) << "deg/s^2 in a cycle";
        }
    }
}

// A MoveC paused while it still sets off from rest (a pause that reaches an
// arc just sent, in its first cycles), then resumed: it brakes along its
// arc and sets off again within each joint's limits, and ends on its goal
// about a pause's length later than unpaused (its braking and second
// start take well under 150 ms more), at full and at a low override.
TEST_F(SteppedSpeedChangeTest, AnArcPausedAsItSetsOffResumesWithinEachJointsLimits)
{
    const JNTS via = Shifted(home, {3, 0, 0, 0, 0, 0});
    const JNTS goal = Shifted(home, {6, 0, 0, 0, 0, 0});
    const std::string line = MoveLine("MoveC", via, goal, "57.5");
    const long kPausedMs = 400;
    for (unsigned percent : {100u, 10u}) {
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        MoveTrace unpaused;
        Traced(line, percent, {}, &unpaused);
        for (long at : {3L, 5L, 30L, 90L}) {
            SCOPED_TRACE("at " + std::to_string(percent) + " %, paused " + std::to_string(at) + " ms in");
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            MoveTrace trace;
            Traced(line, percent, {{at, 0, OverrideChange::PAUSE}, {at + kPausedMs, 0, OverrideChange::RESUME}},
                   &trace);
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
            EXPECT_LE(trace.ms, unpaused.ms + kPausedMs + 150) << "ms, unpaused " << unpaused.ms;
            double speed = 0, acc = 0;
            ExpectEachJointWithinItsLimits(trace, &speed, &acc);
            ClearErrorForTheNextRow();
        }
    }
}

// Three-quarter circles of 45 mm whose wrist turns fast past its middle,
// lowered there at full speed: the lowering's ramp lengthens until each
// joint keeps its speed and acceleration limits in every cycle, and the
// circle, slower than unchanged, ends on its goal with no error. Where the
// path's own bend takes nearly all of a joint's limit, no linear ramp that
// fits the way left keeps it (the last rows): the ramp eases in. The ramps
// tried on the side take at most 1000 ramp cycles in the cycle of the
// change, and in each cycle after it where the tries left go on (more only
// for a single try that takes more alone).
TEST_F(SteppedSpeedChangeTest, ALoweringNearTheWristRampsWithinEachJointsLimits)
{
    struct Row {
        const char *name;
        int centreAt;    // degrees: the direction of the circle's centre from the start
        unsigned to;
        double atShare;  // of the unchanged circle's time
    };
    const Row rows[] = {
        {"centre ahead", 90, 25, 0.55}, {"centre ahead", 90, 25, 0.59}, {"centre ahead", 90, 30, 0.57},
        {"centre ahead", 90, 10, 0.55}, {"centre aside", 45, 10, 0.75},
        {"centre aside", 45, 25, 0.76},
        // Late, near the wrist's fold: a linear ramp 1.03-1.14 x joint 4's
        // limit (joint 6's 1.003), or one too short to fit, dropped.
        {"centre aside", 45, 30, 0.79}, {"centre far aside", 30, 25, 0.832},
        {"centre far aside", 30, 10, 0.853}, {"centre ahead", 90, 50, 0.622},
        // A ramp longer than its joint check walks cycle by cycle: joint 6
        // took 1.002 x its limit in a single cycle between two samples.
        {"centre past ahead", 105, 30, 0.524},
    };
    for (const Row &row : rows) {
        const double radius = 45, toCentre = row.centreAt * M_PI / 180, startAngle = toCentre + M_PI;
        const double cx = radius * cos(toCentre), cy = radius * sin(toCentre);
        JNTS via, goal;
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        ASSERT_TRUE(JointsMovedBy(L, home, cx + radius * cos(startAngle + 0.75 * M_PI),
                                  cy + radius * sin(startAngle + 0.75 * M_PI), 0, &via));
        ASSERT_TRUE(JointsMovedBy(L, home, cx + radius * cos(startAngle + 1.5 * M_PI),
                                  cy + radius * sin(startAngle + 1.5 * M_PI), 0, &goal));
        const std::string line = MoveLine("MoveC", via, goal, "100");
        MoveTrace unchanged, trace;
        Traced(line, 100, {}, &unchanged);
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        const long atMs = (long)(unchanged.ms * row.atShare);
        SCOPED_TRACE(std::string(row.name) + ", 100 -> " + std::to_string(row.to) + " % at " + std::to_string(atMs) +
                     " of " + std::to_string(unchanged.ms) + " ms");
        Traced(line, 100, {{atMs, row.to}}, &trace);
        EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
        StandStill();
        EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
        EXPECT_GT(trace.ms, unchanged.ms + 1) << "ms: the lowered circle ends later";
        double speed = 0, acc = 0;
        ExpectEachJointWithinItsLimits(trace, &speed, &acc);
        long inChangeCycle = 0, inLaterCycle = 0, inLongestTry = 0;
        speedChangeCartLoweringWork(&inChangeCycle, &inLaterCycle, &inLongestTry);
        EXPECT_LE(inChangeCycle, 1000) << "ramp cycles tried in the change's cycle";
        EXPECT_LE(inLaterCycle, std::max(1000L, inLongestTry)) << "ramp cycles tried in a cycle after it";
        printf("%-12s 100 -> %2u %% at %4ld of %4ld ms: %5ld ms, largest speed %.0f deg/s, acceleration %.0f "
               "deg/s^2\n",
               row.name, row.to, atMs, unchanged.ms, trace.ms, speed, acc);
        printf("  ramp cycles tried: %ld in the change's cycle, at most %ld in one after it, %ld in the longest try\n",
               inChangeCycle, inLaterCycle, inLongestTry);
    }
}

// A change the running move leaves (asked while its plan already brakes to
// its end, or a raise after a lowering's ramp where the way left allows
// braking only) changes nothing of it: a second change during the same move
// then runs it as that change alone would, from the speed the arm runs at,
// and the move after runs as after a move that had no change, each on its
// goal within the joints' limits.
TEST_F(SteppedSpeedChangeTest, AChangeAfterOneTheMoveLeftRunsAsThatChangeAlone)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    struct Change {
        long atMs;  // after the move line started
        unsigned percent;
        bool left;  // the running move leaves it
    };
    struct Row {
        const char *kind;
        double degrees;  // of joint 1 (MoveJ)
        double via[2], goal[2];  // mm in x and y from the start (line and arc)
        unsigned from;
        std::vector<Change> changes;  // during the move
        Change after;                 // during the move back
    };
    const Row rows[] = {
        // Lowered to 30 %, then raised where the way left allows braking
        // only (no sooner end), then lowered to 10 % while that still fits.
        {"MoveJ", 90, {}, {}, 100, {{115, 30, false}, {1654, 100, true}, {1670, 10, false}}, {347, 100, false}},
        {"MoveJ", 90, {}, {}, 100, {{115, 30, false}, {1670, 100, true}, {1685, 10, false}}, {347, 100, false}},
        // Asked while the plan brakes to its end: both changes left.
        {"MoveJ", 30, {}, {}, 100, {{468, 30, true}, {501, 60, false}}, {200, 30, false}},
        // The path clock takes each change.
        {"MoveL", 0, {30, 15}, {60, 0}, 30, {{220, 100, false}, {294, 50, false}}, {220, 30, false}},
        // Asked late on an arc: left, and so is the second.
        {"MoveC", 0, {30, 15}, {60, 0}, 100, {{391, 30, true}, {419, 60, false}}, {167, 30, false}},
        {"MoveC", 0, {45, 45}, {90, 0}, 100, {{865, 25, true}, {885, 60, false}}, {288, 25, false}},
        // A raise that would end the arc no sooner (left), then a lowering:
        // made from the 30 % the arc still runs at.
        {"MoveC", 0, {30, 15}, {60, 0}, 30, {{186, 100, true}, {373, 50, false}}, {167, 30, false}},
    };
    for (const Row &row : rows) {
        const std::string kind = row.kind;
        const JNTS start = Measured();
        JNTS via = Shifted(start, {row.degrees / 2, 0, 0, 0, 0, 0}), goal = Shifted(start, {row.degrees, 0, 0, 0, 0, 0});
        if (kind != "MoveJ") {
            ASSERT_TRUE(JointsMovedBy(L, start, row.via[0], row.via[1], 0, &via) &&
                        JointsMovedBy(L, start, row.goal[0], row.goal[1], 0, &goal));
        }
        const std::string there = MoveLine(kind, via, goal, "100"), back = MoveLine(kind, via, start, "100");
        std::vector<OverrideChange> all, kept;
        std::string name = kind + " at " + std::to_string(row.from);
        for (const Change &c : row.changes) {
            const OverrideChange change = {c.atMs, c.percent};
            all.push_back(change);
            if (!c.left) kept.push_back(change);
            name += ", " + std::to_string(c.percent) + (c.left ? " left" : "") + " at " + std::to_string(change.atMs);
        }
        const OverrideChange after = {row.after.atMs, row.after.percent};
        SCOPED_TRACE(name);
        // The move and the move back, traced.
        auto thereAndBack = [&](unsigned from, const std::vector<OverrideChange> &changes, MoveTrace *trace,
                                MoveTrace *next) {
            Traced(there, from, changes, trace);
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
            Traced(back, kKeepOverride, {after}, next);
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            StandStill();
            EXPECT_LT(Off(start), 1e-3) << "degrees from the start once the arm stands back";
            BackAt(start);
        };
        // The same move with the changes it takes alone; one run whole at
        // the last override asked, whose move back has no change before it.
        MoveTrace alone, aloneNext, plain, plainNext, trace, next;
        thereAndBack(row.from, kept, &alone, &aloneNext);
        thereAndBack(row.changes.back().percent, {}, &plain, &plainNext);
        thereAndBack(row.from, all, &trace, &next);
        printf("%-44s: %5ld ms (alone %5ld), %.1f deg/s, %.0f deg/s^2; back, %u at %ld: %5ld ms (%5ld), %.1f deg/s, "
               "%.0f deg/s^2\n",
               name.c_str(), trace.ms, alone.ms, trace.worstStep, trace.worstAcc, after.percent,
               after.atMs, next.ms, plainNext.ms, next.worstStep, next.worstAcc);
        EXPECT_NEAR(alone.ms, trace.ms, 1) << "ms of the move";
        EXPECT_NEAR(plainNext.ms, next.ms, 1) << "ms of the move back";
        for (const MoveTrace *t : {&trace, &next}) {
            EXPECT_LE(t->worstStep, maxVel * 1.001) << "deg/s in a cycle";
            EXPECT_LE(t->worstAcc, maxAcc * 1.001) << "deg/s^2 in a cycle";
        }
    }
}

// The tool's largest speed (mm/s) and acceleration (mm/s^2) over a trace,
// from the flange's place at each cycle's set-point.
void ToolPeaks(const MoveTrace &trace, double *speed, double *acc)
{
    std::vector<VECT> at;
    for (const JNTS &q : trace.path) {
        TRSF pose;
        unitTrsf(&pose);
        unsigned long config = 0;
        newFwdKinematics(&pose, &config, q.v);
        at.push_back(pose.p);
    }
    *speed = *acc = 0;
    const double dt = mpb.sampleTime;
    for (size_t i = 2; i < at.size(); ++i) {
        const VECT &a = at[i - 2], &b = at[i - 1], &c = at[i];
        const double v = sqrt(pow(c.x - b.x, 2) + pow(c.y - b.y, 2) + pow(c.z - b.z, 2)) / dt;
        const double w = sqrt(pow(c.x - 2 * b.x + a.x, 2) + pow(c.y - 2 * b.y + a.y, 2) + pow(c.z - 2 * b.z + a.z, 2));
        *speed = std::max(*speed, v);
        *acc = std::max(*acc, w / (dt * dt));
    }
}

// A MoveL run at 30 % and raised to full speed on the path clock early, half
// way and late on its way: one whose wrist turns half a turn (from home to
// +150,+150 mm: joints 4 and 6 near their speed limits, so its plan is the
// same at every override), and one its joints do not hold back. The clock
// may run a line above its plan's pace only where the joints allow, and its
// tool no faster, nor speeding up or slowing down harder, than the same line
// planned at full speed: the line ends on its goal with no error, each joint
// within its limits in every cycle. The unslowed line raised as it sets off
// still reaches its full speed plan's pace.
TEST_F(SteppedSpeedChangeTest, ALineRaisedOnThePathClockBeforeItsWristTurnsKeepsEachJointWithinItsLimits)
{
    struct Row {
        double dx, dy;
        std::vector<long> raisedAt;
        bool reachesFullPace;
    };
    for (const Row &row : {Row{150, 150, {25, 500, 1100, 1300}, false}, Row{400, 0, {25, 300, 1000}, true}}) {
        JNTS goal;
        ASSERT_TRUE(JointsMovedBy(L, home, row.dx, row.dy, 0, &goal));
        const std::string line = MoveLine("MoveL", goal, goal, "100");
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        MoveTrace full;
        Traced(line, 100, {}, &full);
        StandStill();
        double fullSpeed = 0, fullAcc = 0;
        ToolPeaks(full, &fullSpeed, &fullAcc);
        for (long at : row.raisedAt) {
            SCOPED_TRACE("line to +" + std::to_string((int)row.dx) + ",+" + std::to_string((int)row.dy) +
                         " mm raised at " + std::to_string(at) + " ms");
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            MoveTrace trace;
            bool onClock = false;
            Traced(line, 30, {{at, 100}}, &trace,
                   [&](long) { onClock |= jmcPathClockServes(MotionCmd, CARTESIANLIN); });
            EXPECT_TRUE(onClock) << "the raised line runs on the path clock";
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
            double speed = 0, acc = 0, toolSpeed = 0, toolAcc = 0;
            ExpectEachJointWithinItsLimits(trace, &speed, &acc);
            ToolPeaks(trace, &toolSpeed, &toolAcc);
            EXPECT_LE(toolSpeed, fullSpeed * 1.001) << "mm/s of the tool";
            EXPECT_LE(toolAcc, fullAcc * 1.001) << "mm/s^2 of the tool";
            // Raised as it sets off, it has the room to get there.
            if (row.reachesFullPace && at == row.raisedAt.front()) {
                EXPECT_GE(toolSpeed, fullSpeed * 0.999) << "mm/s of the tool";
            }
            printf("line +%.0f,+%.0f 30 -> 100 %% at %4ld ms: %5ld ms (%5ld at 100 %%), largest speed %.0f deg/s, "
                   "acceleration %.0f deg/s^2, tool %.1f mm/s, %.0f mm/s^2 (%.1f, %.0f at 100 %%)\n",
                   row.dx, row.dy, at, trace.ms, full.ms, speed, acc, toolSpeed, toolAcc, fullSpeed, fullAcc);
            ClearErrorForTheNextRow();
        }
    }
}

// A line from home whose wrist turns a half turn, paused as it sets off,
// on its way and near its end, resumed at the same speed or at 30 %: where
// the tool crawls while a joint still turns a few degrees a second, the
// pause brakes as elsewhere (stopped in one cycle, joint 3 or 6 would step
// at 2 to 10 times its limit, and again on the resume). Each joint keeps its
// limits in every cycle, the arm stands before the resume and the line ends
// on its goal. A short line with the elbow stretched, paused late, where a
// braking over all its way left still takes joint 6 over its limit: it runs
// on along its plan to its end and stands there. The same line paused half
// way, and a longer one at 30 % paused a third of its way, where the line
// as planned cruises or brakes gently through the stretch whose bend loads
// joint 6 near its limit: the rest from the stand brakes (or speeds up)
// harder there, and is slowed for its joints as the line was (joint 6 went
// to 1.04 and 1.01 times its limit).
TEST_F(SteppedSpeedChangeTest, ALinePausedWhileItsToolCrawlsBrakesWithinEachJointsLimits)
{
    struct Line {
        const char *name;
        bool elbowOut;   // from home moved 250 mm out and 100 down
        double goal[3];  // mm in x, y and z from the start
        std::vector<long> pausedAtMs;
        const char *speed = "100";
    };
    const Line lines[] = {
        {"line from home", false, {150, 150, 0}, {200, 300, 1500, 3225, 3350}},
        {"short line, the elbow stretched", true, {0, 80, 0}, {389, 545}},
        {"long line, the elbow stretched", true, {0, 300, 0}, {2180}, "30"},
    };
    for (const Line &l : lines) {
        JNTS start = home, goal;
        if (l.elbowOut) {
            ASSERT_TRUE(JointsMovedBy(L, home, 250, 0, -100, &start));
        }
        ASSERT_TRUE(JointsMovedBy(L, start, l.goal[0], l.goal[1], l.goal[2], &goal));
        const std::string line = MoveLine("MoveL", goal, goal, l.speed);
        for (long at : l.pausedAtMs) {
            for (unsigned resumeAt : {100u, 30u}) {
                SCOPED_TRACE(std::string(l.name) + " paused at " + std::to_string(at) + " ms, resumed at " +
                             std::to_string(resumeAt) + " %");
                ASSERT_NO_FATAL_FAILURE(BackAt(start));
                MoveTrace trace;
                bool stood = false;
                Traced(line, 100,
                       {{at, 0, OverrideChange::PAUSE}, {at + 250, resumeAt}, {at + 500, 0, OverrideChange::RESUME}},
                       &trace, [&](long ms) {
                           const size_t n = trace.path.size();
                           if (ms != at + 499 || n < 2) return;
                           double moved = 0;
                           for (int j = 0; j < 6; ++j)
                               moved = std::max(moved, fabs(trace.path[n - 1].v[j] - trace.path[n - 2].v[j]));
                           stood = moved < 1e-9;
                       });
                EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
                EXPECT_TRUE(stood) << "the arm stood still before the resume";
                StandStill();
                EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
                double speed = 0, acc = 0;
                ExpectEachJointWithinItsLimits(trace, &speed, &acc);
                printf("%s paused at %4ld ms, resumed at %3u %%: %5ld ms, largest acceleration %.0f deg/s^2\n", l.name,
                       at, resumeAt, trace.ms, acc);
            }
        }
    }
}

// A line that only turns the tool, about its z (joint 6 alone) or about x,
// by 30 and 90 degrees: its way is rounding noise and the turn sets its
// pace. Paused on its way (which froze it, stopped in one cycle, where that
// noise was shorter than 1e-6 mm, and crawled for two minutes where it was
// longer) and resumed at the same speed or at 30 % (re-timed by the path's
// length, which stepped joint 6 at up to 500 times its limit; paused late,
// its rest ended short of its turn and stopped joint 6 in one cycle; about
// x mid-way, braked at once over the wrist's bend, joint 4 went over on
// every way; about x at 700 or 800 ms, it braked to its line's end, where a
// coast past the bend stands it short of it), lowered from
// full speed to 30 % (late, as the line brakes as planned, the lowering's
// ramp came on top of that braking: joint 6 at 1.39 times its limit) and
// raised back: each joint keeps its limits in every cycle and the line
// ends on its goal.
TEST_F(SteppedSpeedChangeTest, ALineThatOnlyTurnsTheToolKeepsEachJointWithinItsLimits)
{
    struct Turn {
        const char *name;
        double rx, rz;                // degrees
        std::vector<long> pausedAt;   // ms
        std::vector<long> heldAt;     // ms, paused until the arm stands short of its goal
    };
    const Turn turns[] = {
        {"z 30", 0, 30, {100, 200, 300, 400, 500, 600}, {}},
        {"z 90", 0, 90, {100, 200, 400, 600, 700, 1000, 1100}, {}},
        {"x 30", 30, 0, {100, 200, 300, 600, 700, 800, 1200, 1500, 1700}, {700, 800}},
        {"x -90", -90, 0, {100, 500, 800, 900, 1500, 2500, 3000}, {}},
    };
    // A pause held this long stands before its resume.
    constexpr long kHeld = 1200;
    for (const Turn &turn : turns) {
        JNTS goal;
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        if (turn.rx == 0) {
            goal = home;
            goal.v[5] += turn.rz;
        } else {
            ASSERT_TRUE(JointsTurnedBy(L, home, turn.rx, 0, 0, &goal));
        }
        const std::string line = MoveLine("MoveL", goal, goal, "100");
        MoveTrace unchanged;
        Traced(line, 100, {}, &unchanged);
        struct Run {
            std::string name;
            unsigned startPercent;
            std::vector<OverrideChange> changes;
            long standsShortBy = 0;  // ms: the arm stands a degree or more short of its goal
        };
        std::vector<Run> runs;
        for (long at : turn.heldAt) {
            runs.push_back({"paused at " + std::to_string(at) + " ms, held", 100,
                            {{at, 0, OverrideChange::PAUSE}, {at + kHeld, 0, OverrideChange::RESUME}}, at + kHeld - 1});
        }
        for (long at : turn.pausedAt) {
            for (unsigned resumeAt : {100u, 30u}) {
                runs.push_back({"paused at " + std::to_string(at) + " ms, resumed at " + std::to_string(resumeAt) + " %",
                                100,
                                {{at, 0, OverrideChange::PAUSE}, {at + 250, resumeAt}, {at + 500, 0, OverrideChange::RESUME}}});
            }
        }
        for (double share : {0.2, 0.5, 0.8}) {
            const long at = (long)(unchanged.ms * share);
            runs.push_back({"100 -> 30 % at " + std::to_string(at) + " ms", 100, {{at, 30}}});
        }
        // At 30 % the line takes about half of 1/0.3 of its time.
        for (double share : {0.1, 0.25, 0.4}) {
            const long at = (long)(unchanged.ms * share / 0.3);
            runs.push_back({"30 -> 100 % at " + std::to_string(at) + " ms", 30, {{at, 100}}});
        }
        for (const Run &run : runs) {
            SCOPED_TRACE(std::string("turn about ") + turn.name + ", " + run.name);
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            MoveTrace trace;
            double stoodOff = -1;  // degrees from the goal where the arm stood
            Traced(line, run.startPercent, run.changes, &trace, [&](long ms) {
                const size_t n = trace.path.size();
                if (ms != run.standsShortBy || n < 2) return;
                double moved = 0, off = 0;
                for (int j = 0; j < 6; ++j) {
                    moved = std::max(moved, fabs(trace.path[n - 1].v[j] - trace.path[n - 2].v[j]));
                    off = std::max(off, fabs(trace.path[n - 1].v[j] - goal.v[j]));
                }
                if (moved < 1e-9) stoodOff = off;
            });
            if (run.standsShortBy > 0) {
                EXPECT_GE(stoodOff, 1.0) << "degrees from the goal where the paused arm stood";
            }
            EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
            StandStill();
            EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
            double speed = 0, acc = 0;
            ExpectEachJointWithinItsLimits(trace, &speed, &acc);
            printf("turn about %-5s (%4ld ms), %-36s: %5ld ms, largest speed %.0f deg/s, acceleration %.0f deg/s^2\n",
                   turn.name, unchanged.ms, run.name.c_str(), trace.ms, speed, acc);
            ClearErrorForTheNextRow();
        }
    }
}

// The pauses of the table above whose braking took the most walks through
// the joints to find (13 and 11, each a good part of the cycle that takes
// the pause): the record's searches share a fixed number of walks, and the
// braking found still keeps each joint within its limits.
TEST_F(SteppedSpeedChangeTest, APauseOfALineThatOnlyTurnsTheToolFindsItsBrakingWithinItsWalks)
{
    struct Row {
        const char *name;
        double rx, rz;  // degrees
        long pausedAt;  // ms
    };
    const Row rows[] = {
        {"z 90", 0, 90, 700}, {"z 30", 0, 30, 400}, {"x 30", 30, 0, 700}, {"x -90", -90, 0, 800}};
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string("turn about ") + row.name + ", paused at " + std::to_string(row.pausedAt) + " ms");
        ASSERT_NO_FATAL_FAILURE(BackAt(home));
        JNTS goal = home;
        if (row.rx == 0) {
            goal.v[5] += row.rz;
        } else {
            ASSERT_TRUE(JointsTurnedBy(L, home, row.rx, 0, 0, &goal));
        }
        MoveTrace trace;
        int walks = 0;
        Traced(MoveLine("MoveL", goal, goal, "100"), 100,
               {{row.pausedAt, 0, OverrideChange::PAUSE}, {row.pausedAt + 1200, 0, OverrideChange::RESUME}}, &trace,
               [&](long ms) {
                   if (ms == row.pausedAt + 1) walks = slowDownPauseWalksOfRecord();
               });
        EXPECT_GT(walks, 0) << "the braking was walked";
        EXPECT_LE(walks, kPauseRecordWalks) << "walks of the braking through the joints";
        EXPECT_EQ(0, jmcGetAllError()) << "error 0x" << std::hex << mcb.cmdPointError;
        StandStill();
        EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
        double speed = 0, acc = 0;
        ExpectEachJointWithinItsLimits(trace, &speed, &acc);
        printf("turn about %-5s paused at %4ld ms: %d walks, largest acceleration %.0f deg/s^2\n", row.name,
               row.pausedAt, walks, acc);
        ClearErrorForTheNextRow();
    }
}

// A joint move queued behind a MoveJ, MoveL, MoveC or spiral that runs at
// 30 % and is raised to 100 % on its way, or paused, raised and resumed:
// queued before the raise, in the cycle of the raise's store (before the
// running move takes it), during the ramp or once the running move runs at
// the new speed, the queued move takes as long as the same move queued at
// 100 % behind the running move run at 100 %, and every cycle keeps within
// the joints' limits: a move built at the new override is not raised again.
TEST_F(SteppedSpeedChangeTest, AMoveQueuedDuringARaiseRunsAtTheNewOverrideWithinTheJointLimits)
{
    double maxVel = 0, maxAcc = 0;
    ArmLimits(&maxVel, &maxAcc);
    const long raiseAt = 300, resumeAt = raiseAt + 300;
    struct Row {
        const char *name;
        long queuedAt;    // ms after the running line started
        bool paused;      // paused at raiseAt, raised 150 ms later, resumed at resumeAt
        bool withChange;  // queued right after the raise (or the resume) of its ms
    };
    const Row rows[] = {{"before the raise", 5, false, false},
                        {"right after the raise's store", raiseAt, false, true},
                        {"during the raise's ramp", raiseAt + 100, false, false},
                        {"once the raise is taken", raiseAt + 550, false, false},
                        {"before a pause raised", 5, true, false},
                        {"right after a resume raised with it", resumeAt, true, true},
                        {"during the resume's ramp", resumeAt + 100, true, false},
                        {"once the resume is taken", resumeAt + 600, true, false}};
    for (const RunningKind &kind : kRunningKinds) {
        const std::string name = kind.name;
        if (name != "MoveJ" && name != "MoveL" && name != "MoveC" && name != "spiral") continue;
        const JNTS queuedGoal = Shifted(home, {-30, 10, 10, 0, 0, 0});
        // The queued move's own time: from the cycle it left the queue to
        // run, to the end of the motion (a spiral's line answers when sent).
        auto run = [&](unsigned percent, const Row &row, const std::vector<OverrideChange> &changes,
                       MoveTrace *trace, long *startedAt) {
            ASSERT_NO_FATAL_FAILURE(BackAt(home));
            JNTS last = {};
            const std::string line = kind.line(L, Measured(), &last);
            ASSERT_FALSE(line.empty()) << "a point has no solution";
            bool queued = false;
            *startedAt = -1;
            Traced(line, percent, changes, trace, [&](long ms) {
                if (ms == row.queuedAt) {
                    if (row.withChange) {
                        EXPECT_EQ(0, jmcSetOvl(100, 0));
                    }
                    if (row.withChange && row.paused) jmcResume();
                    queued = QueueJointMove(queuedGoal);
                }
                if (queued && *startedAt < 0 && jmcMqLength() == 0 && mpb.hasNextMotionOn == 0) *startedAt = ms;
            });
            EXPECT_TRUE(queued);
            StandStill();
            EXPECT_LT(Off(queuedGoal), 1e-3) << "degrees from the queued move's goal once the arm stands";
        };
        MoveTrace alone;
        long aloneStarted = 0;
        {
            SCOPED_TRACE(name + " at 100 %");
            run(100, rows[0], {}, &alone, &aloneStarted);
        }
        const long aloneTook = alone.ms - aloneStarted;
        for (const Row &row : rows) {
            SCOPED_TRACE(name + " run at 30 %, queued " + row.name);
            std::vector<OverrideChange> changes;
            if (row.paused) {
                changes = {{raiseAt, 0, OverrideChange::PAUSE}};
                if (!row.withChange)
                    changes.insert(changes.end(), {{raiseAt + 150, 100}, {resumeAt, 0, OverrideChange::RESUME}});
            } else if (!row.withChange) {
                changes = {{raiseAt, 100}};
            }
            MoveTrace changed;
            long started = 0;
            run(30, row, changes, &changed, &started);
            ASSERT_GT(started, row.queuedAt) << "ms: the move was queued while the running one ran";
            const long took = changed.ms - started;
            printf("%s, queued %s: the queued move took %ld ms (%ld at 100 %%); %.1f deg/s, %.0f deg/s^2\n",
                   name.c_str(), row.name, took, aloneTook, changed.worstStep, changed.worstAcc);
            EXPECT_NEAR(aloneTook, took, 5) << "ms the queued move took, against it queued at 100 %";
            EXPECT_LE(changed.worstStep, maxVel * 1.001) << "deg/s in a cycle";
            EXPECT_LE(changed.worstAcc, std::max(maxAcc, alone.worstAcc) * 1.001) << "deg/s^2 in a cycle";
        }
    }
}

// A MoveJ at full speed paused in its cruise, each joint near its top speed:
// the braking reaches as far along the move's joint path as its slowest
// joint needs to stop within its limit, and the move, resumed at the same
// speed or at 30 %, ends on its goal with each joint within its limits.
TEST_F(SteppedSpeedChangeTest, AJointMovePausedInItsCruiseBrakesWithinEachJointsLimits)
{
    const double by[][6] = {{90, 0, 0, 0, 0, 0}, {60, -30, 30, 90, 60, 150}};
    const double points[] = {0.05, 0.5, 0.95};  // of the unpaused move's cruise
    for (const auto &row : by) {
        const JNTS start = Measured(), goal = Shifted(start, row);
        const std::string line = MoveLine("MoveJ", goal, goal, "100");
        MoveTrace unpaused;
        Traced(line, 100, {}, &unpaused);
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        long cruiseFrom = 0, cruiseTo = 0;
        CruiseOf(unpaused, &cruiseFrom, &cruiseTo);
        ASSERT_LT(cruiseFrom + 10, cruiseTo) << "the move cruises";
        for (double point : points) {
            const long at = cruiseFrom + (long)((cruiseTo - cruiseFrom) * point);
            for (unsigned resumeAt : {100u, 30u}) {
                char name[160];
                snprintf(name, sizeof name, "MoveJ by %g,%g,%g,%g,%g,%g paused at %ld ms (cruise %ld-%ld), resumed at %u %%",
                         row[0], row[1], row[2], row[3], row[4], row[5], at, cruiseFrom, cruiseTo, resumeAt);
                SCOPED_TRACE(name);
                MoveTrace trace;
                double acc = 0;
                PausedAndResumed(line, at, resumeAt, goal, &trace, &acc);
                printf("%s: %5ld ms, largest acceleration %.0f deg/s^2\n", name, trace.ms, acc);
                ASSERT_NO_FATAL_FAILURE(BackAt(start));
            }
        }
    }
}

// A MoveJ under the FIR profile asked for more acceleration than the arm's
// joints have: its profile is held to the limit of the joint that moves
// farthest for its limit, unpaused and when paused in its cruise and
// resumed at the same speed or at 30 %.
TEST_F(SteppedSpeedChangeTest, AJointMoveUnderTheFirProfileKeepsEachJointWithinItsLimits)
{
    const double by[][6] = {{60, -30, 30, 90, 60, 150}, {90, 0, 0, 0, 0, 0}};
    for (const auto &row : by) {
        const JNTS start = Measured(), goal = Shifted(start, row);
        const std::string line = "PtpFIRPlanningStart(1000) local r = MoveJ(" + JointsAndPose(goal) +
                                 ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0) PtpFIRPlanningEnd() return r";
        char name[120];
        snprintf(name, sizeof name, "FIR MoveJ by %g,%g,%g,%g,%g,%g", row[0], row[1], row[2], row[3], row[4], row[5]);
        SCOPED_TRACE(name);
        MoveTrace unpaused;
        Traced(line, 100, {}, &unpaused);
        StandStill();
        EXPECT_LT(Off(goal), 1e-3) << "degrees from the goal once the arm stands";
        double speed = 0, acc = 0;
        ExpectEachJointWithinItsLimits(unpaused, &speed, &acc);
        printf("%s unpaused: %5ld ms, largest acceleration %.0f deg/s^2\n", name, unpaused.ms, acc);
        ASSERT_NO_FATAL_FAILURE(BackAt(start));
        long cruiseFrom = 0, cruiseTo = 0;
        CruiseOf(unpaused, &cruiseFrom, &cruiseTo);
        const long at = (cruiseFrom + cruiseTo) / 2;
        for (unsigned resumeAt : {100u, 30u}) {
            SCOPED_TRACE("paused at " + std::to_string(at) + " ms, resumed at " + std::to_string(resumeAt) + " %");
            MoveTrace trace;
            PausedAndResumed(line, at, resumeAt, goal, &trace, &acc);
            printf("%s paused at %ld ms, resumed at %u %%: %5ld ms, largest acceleration %.0f deg/s^2\n", name, at,
                   resumeAt, trace.ms, acc);
            ASSERT_NO_FATAL_FAILURE(BackAt(start));
        }
    }
}

}  // namespace
