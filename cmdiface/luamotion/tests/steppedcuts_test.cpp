// Blocking moves cut while they run, on the stepped simulated arm: every
// move that waits for its arrival answers done only when it arrived, and
// the stop's 14 or the disable's 101 when a stop, an emergency stop or a
// disable cut it short, a pause before the stop included; the block after a
// cut spline block starts where the arm stands, and so does the move after
// one paused, resumed and cut in any phase of its pause. A held emergency
// stop refuses every move.

#include <math.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "basetools/tools_log.h"
#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/controller/tests/robpos_at.h"
#include "ecrtsim.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcsafetyio.h"
#include "motionctl/iofault/jmcsafetyio_testhooks.h"
#include "motionctl/iofault/jmcsafetysignal_testhooks.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "stepped_lua_arm.h"

namespace {

struct MoveKind {
    const char *name;
    // The command line of the move from start, at a low speed, blend -1.
    std::function<std::string(const JNTS &start)> line;
};

JNTS Shifted(const JNTS &from, const double (&by)[6])
{
    JNTS j = from;
    for (int i = 0; i < 6; ++i) j.v[i] += by[i];
    return j;
}

const MoveKind kKinds[] = {
    {"MoveJ",
     [](const JNTS &s) {
         return "return MoveJ(" + JointsAndPose(Shifted(s, {20, -5, 5, 5, -5, 10})) +
                ",0,0,20,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
     }},
    {"MoveL",
     [](const JNTS &s) {
         return "return MoveL(" + JointsAndPose(Shifted(s, {20, 0, 0, 5, -5, 20})) +
                ",0,0,20,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
     }},
    {"MoveC",
     [](const JNTS &s) {
         return "return MoveC(" + JointsAndPose(Shifted(s, {10, 5, -5, 5, -5, 10})) +
                ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0," + JointsAndPose(Shifted(s, {20, 0, 0, 5, -5, 20})) +
                ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0,100,-1)";
     }},
};

struct Cut {
    const char *name;
    std::function<void()> begin;  // at the cut
    std::function<void()> end;    // once the call has answered
    const char *answer;           // what the call raises
    bool stoppedWait;             // the line counts as cut by a stop
    // Each millisecond after the cut with the time since it: what comes next.
    std::function<void(long)> then;
};

// The cabinet board's inputs are active low and rest high: a driven DI
// clears its bit. DI 8 is set up as the emergency-stop input.
void DriveEmergencyStopInput(bool on)
{
    const int64_t in = ecrtSimGetInput(0, 0x5F00, 0);
    ecrtSimSetInput(0, 0x5F00, 0, on ? (in & ~(1 << 8)) : (in | (1 << 8)));
}

// A pause is no end of the move: the stop that comes while it holds, or
// after the resume, cuts the move.
const Cut kCuts[] = {
    {"stop", [] { jmcStop(); }, [] {}, "robot errcode:14", true, nullptr},
    {"disable", [] { jmcDisable(); }, [] {}, "robot errcode:101", false, nullptr},
    {"emergency stop", [] { DriveEmergencyStopInput(true); }, [] { DriveEmergencyStopInput(false); },
     "robot errcode:14", true, nullptr},
    {"pause, stop", [] { jmcPause(); }, [] {}, "robot errcode:14", true,
     [](long ms) {
         if (ms == 300) jmcStop();
     }},
    {"pause, resume, stop", [] { jmcPause(); }, [] {}, "robot errcode:14", true,
     [](long ms) {
         if (ms == 300) jmcResume();
         if (ms == 400) jmcStop();
     }},
};

class SteppedCutTest : public SteppedCommandLineTest {
protected:
    void SetUp() override
    {
        SteppedCommandLineTest::SetUp();
        emergencyStopStateReset();
        safetySignalStateReset();
        mcb.diConfig[0] = 20;  // DI 8: EMERGENCYSTOPIN1
        mcb.diConfigLevel[0] = 0;  // active while the input is driven
        EnableDrives();
        start_ = Measured();
    }

    // Back to the start, drives on, no error standing.
    void Restore()
    {
        for (int i = 0; i < 200; ++i) Millisecond();
        ResetAllErrors();
        if (mcb.enabled != 1 || jmcDisableAsked() == 1) EnableDrives();
        everyMillisecond = nullptr;
        ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(start_) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
        for (int i = 0; i < 100; ++i) Millisecond();
        ASSERT_LT(Off(start_), 0.01);
    }

    // Runs line, cutting it atMs milliseconds in (the time in *cutAt, -1
    // when it answered first); its answer or error once the cut is undone.
    std::string RunCutAt(const std::string &line, long atMs, const Cut &cut, long *cutAt)
    {
        *cutAt = -1;
        everyMillisecond = [&](long ms) {
            if (*cutAt < 0 && ms >= atMs) {
                *cutAt = ms;
                cut.begin();
            } else if (*cutAt >= 0 && cut.then) {
                cut.then(ms - *cutAt);
            }
        };
        elapsed = 0;
        const std::string error = Run(line);
        everyMillisecond = nullptr;
        cut.end();
        return error;
    }

    // A line run to its answer and 100 ms on: its error, the value it
    // answered, how far from goal the arm stood at the answer, and the fastest
    // step of any joint between two cycles as a share of its speed limit.
    struct WatchedRun {
        std::string error;
        double answer, offAtAnswer, fastest;
    };
    WatchedRun RunWatched(const std::string &line, const JNTS &goal)
    {
        WatchedRun run = {};
        JNTS was = Measured();
        everyMillisecond = [&](long) {
            const JNTS now = Measured();
            for (int j = 0; j < 6; ++j)
                run.fastest = std::max(run.fastest, fabs(now.v[j] - was.v[j]) * 1000 / mpb.defaultJointVel.v[j]);
            was = now;
        };
        run.error = Run(line);
        run.answer = lua_tonumber(L, -1);
        run.offAtAnswer = Off(goal);
        for (int i = 0; i < 100; ++i) Millisecond();
        everyMillisecond = nullptr;
        return run;
    }

    static void ResetAllErrors()
    {
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 50; ++i) current()->Millisecond();
    }
    static SteppedCutTest *current() { return s_current; }

    JNTS start_ = {};
    static inline SteppedCutTest *s_current = nullptr;
};

TEST_F(SteppedCutTest, AMoveCutWhileItRunsAnswersItsCutAndAnUncutOneArrives)
{
    s_current = this;
    for (const MoveKind &kind : kKinds) {
        SCOPED_TRACE(kind.name);
        // Where the move ends when nothing cuts it.
        luaTakeStoppedWait();
        ASSERT_EQ("", Run(kind.line(start_)));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        for (int i = 0; i < 100; ++i) Millisecond();
        const JNTS end = Measured();
        ASSERT_GT(Off(start_), 5.0) << "the move went nowhere";
        Restore();

        // A stop before the move is not the move's: it runs to its end.
        jmcStop();
        for (int i = 0; i < 20; ++i) Millisecond();
        ASSERT_EQ("", Run(kind.line(start_)));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        for (int i = 0; i < 100; ++i) Millisecond();
        EXPECT_LT(Off(end), 0.01);
        Restore();

        for (const Cut &cut : kCuts) {
            SCOPED_TRACE(cut.name);
            luaTakeStoppedWait();
            long cutAt = -1;
            const std::string error = RunCutAt(kind.line(start_), 400, cut, &cutAt);
            EXPECT_NE(std::string::npos, error.find(cut.answer)) << error;
            EXPECT_EQ(cut.stoppedWait, luaTakeStoppedWait());
            EXPECT_GT(cutAt, 0) << "the move answered before its cut";
            for (int i = 0; i < 200; ++i) Millisecond();
            EXPECT_GT(Off(end), 1.0) << "the arm went on to the end";
            Restore();
        }
    }
}

// A spline block of three joint points from start, at speed percent, as
// one command line that answers its end's value.
std::string SplineBlock(const JNTS &start, int speed, JNTS *last)
{
    const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                            Shifted(start, {30, -5, 5, 5, -5, 15})};
    std::string chunk = "SplineStart() ";
    for (const JNTS &p : points)
        chunk += "SplinePTP(" + JointsAndPose(p) + ",0,0," + std::to_string(speed) + ",50,100) ";
    *last = points[2];
    return chunk + "return SplineEnd()";
}

// A new-spline block of the type given at speed percent, its first point
// where the arm stands, the others along a bent line with the flange's
// orientation kept; "" when a point has no solution.
std::string NewSplineBlock(lua_State *L, int type, const JNTS &start, int speed, JNTS *last)
{
    const double moves[4][3] = {{0, 0, 0}, {40, 20, 0}, {80, 20, 20}, {120, 0, 20}};
    std::string chunk = "NewSplineStart(" + std::to_string(type) + ", 10) ";
    for (int k = 0; k < 4; ++k) {
        JNTS p = start;
        if (k > 0 && !JointsMovedBy(L, start, moves[k][0], moves[k][1], moves[k][2], &p)) return "";
        chunk += "NewSplinePoint(" + JointsAndPose(p) + ",0,0," + std::to_string(speed) + ",50,100,10," +
                 (k == 3 ? "1) " : "0) ");
        *last = p;
    }
    return chunk + "return NewSplineEnd()";
}

struct BlockKind {
    const char *name;
    std::function<std::string(lua_State *L, const JNTS &start, int speed, JNTS *last)> block;
};

const BlockKind kBlocks[] = {
    {"joint spline", [](lua_State *, const JNTS &s, int speed, JNTS *last) { return SplineBlock(s, speed, last); }},
    {"B-spline", [](lua_State *L, const JNTS &s, int speed, JNTS *last) { return NewSplineBlock(L, 1, s, speed, last); }},
    {"line-circle",
     [](lua_State *L, const JNTS &s, int speed, JNTS *last) { return NewSplineBlock(L, 0, s, speed, last); }},
};

// A spline block of each kind cut short leaves nothing the next block of
// its kind takes for its start: after the reset and the enable, with no move
// between, the next block runs from where the arm stands to its last point,
// and the drives are never asked to step faster than a joint may move.
TEST_F(SteppedCutTest, ASplineBlockCutShortLeavesTheNextBlockItsOwnStart)
{
    s_current = this;
    for (const BlockKind &kind : kBlocks) {
        for (const Cut &cut : kCuts) {
            SCOPED_TRACE(std::string(kind.name) + ", " + cut.name);
            JNTS cutLast = {};
            const std::string cutBlock = kind.block(L, start_, 20, &cutLast);
            ASSERT_NE("", cutBlock);
            long cutAt = -1;
            const std::string error = RunCutAt(cutBlock, 600, cut, &cutAt);
            EXPECT_NE(std::string::npos, error.find(cut.answer)) << error;
            EXPECT_GT(cutAt, 0) << "the block answered before its cut";
            // The reset at once, as an operator's right after the input's
            // release, while the input's stop may still stand a few cycles.
            ResetAllErrors();
            for (int i = 0; i < 200; ++i) Millisecond();
            ASSERT_GT(Off(cutLast), 1.0) << "the cut block ran to its end";
            if (mcb.enabled != 1 || jmcDisableAsked() == 1) EnableDrives();
            luaTakeStoppedWait();

            JNTS last = {};
            const std::string next = kind.block(L, Measured(), 50, &last);
            ASSERT_NE("", next);
            const WatchedRun run = RunWatched(next, last);
            EXPECT_EQ("", run.error);
            EXPECT_EQ(1, run.answer);
            EXPECT_LE(run.fastest, 1.0) << "a set-point step over the joint speed limit";
            EXPECT_EQ(0, jmcGetAllError());
            EXPECT_LT(Off(last), 0.05) << "the block ends at its last point";
            Restore();
            if (HasFatalFailure()) return;
        }
    }
}

// A new-spline block opens a block of its own: after a move that a stop
// cut (a new-spline block's, whose last point is the block's last noted
// request), its end answers for the block's points, not for the cut move,
// also when the block queued none.
TEST_F(SteppedCutTest, ANewSplineBlockAfterACutMoveAnswersForItsOwnPoints)
{
    s_current = this;
    long cutAt = -1;
    JNTS cutLast = {};
    const std::string cutBlock = NewSplineBlock(L, 1, start_, 20, &cutLast);
    ASSERT_NE("", cutBlock);
    const std::string error = RunCutAt(cutBlock, 400, kCuts[0], &cutAt);
    ASSERT_NE(std::string::npos, error.find("robot errcode:14")) << error;
    for (int i = 0; i < 200; ++i) Millisecond();
    ResetAllErrors();
    luaTakeStoppedWait();

    ASSERT_EQ("", Run("NewSplineStart(1, 10) return NewSplineEnd()"));
    EXPECT_EQ(1, lua_tonumber(L, -1));

    const JNTS from = Measured();
    const JNTS points[4] = {from, Shifted(from, {10, -5, 5, 0, 0, 5}), Shifted(from, {20, 0, 10, 5, -5, 10}),
                            Shifted(from, {30, -5, 5, 5, -5, 15})};
    std::string block = "NewSplineStart(1, 10) ";
    for (int k = 0; k < 4; ++k)
        block += "NewSplinePoint(" + JointsAndPose(points[k]) + ",0,0,50,50,100,10," + (k == 3 ? "1) " : "0) ");
    ASSERT_EQ("", Run(block + "return NewSplineEnd()"));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    for (int i = 0; i < 500 && Off(points[3]) >= 0.01; ++i) Millisecond();
    EXPECT_LT(Off(points[3]), 0.01) << "the block ends at its last point";
    EXPECT_EQ(0, jmcGetAllError());
    Restore();
}

// The end of a joint spline block and of a new-spline block answers only
// once the arm stands within the done range of the block's last point, as
// every blocking move does: the planner's rest comes while the drives
// still trail the last set-point.
TEST_F(SteppedCutTest, ASplineBlockAnswersItsEndOnlyOnceTheArmArrived)
{
    s_current = this;
    const double range = mpb.posCmdDoneRange;
    ASSERT_GT(range, 0.0);
    for (const int speed : {20, 50, 100}) {
        SCOPED_TRACE("speed " + std::to_string(speed));
        JNTS last = {};
        ASSERT_EQ("", Run(SplineBlock(Measured(), speed, &last)));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        EXPECT_LT(Off(last), range) << "SplineEnd answered with the arm short of its last point";
        Restore();

        const JNTS from = Measured();
        const JNTS points[4] = {from, Shifted(from, {10, -5, 5, 0, 0, 5}), Shifted(from, {20, 0, 10, 5, -5, 10}),
                                Shifted(from, {30, -5, 5, 5, -5, 15})};
        std::string block = "NewSplineStart(1, 10) ";
        for (int k = 0; k < 4; ++k)
            block += "NewSplinePoint(" + JointsAndPose(points[k]) + ",0,0," + std::to_string(speed) + ",50,100,10," +
                     (k == 3 ? "1) " : "0) ");
        ASSERT_EQ("", Run(block + "return NewSplineEnd()"));
        EXPECT_EQ(1, lua_tonumber(L, -1));
        EXPECT_LT(Off(points[3]), range) << "NewSplineEnd answered with the arm short of its last point";
        EXPECT_EQ(0, jmcGetAllError());
        Restore();
    }
}

// Where a pause stands when its move is cut, in milliseconds after the move
// was asked: the pause, the resume (-1: none) and the cut.
struct PausePhase {
    const char *name;
    long pauseAt, resumeAt, cutAt;
};

const PausePhase kPausePhases[] = {
    {"braking", 40, -1, 60},
    {"standing paused", 40, -1, 500},
    {"resumed while braking", 40, 60, 83},
    {"re-accelerating", 40, 500, 530},
};

// A full circle of the flange, its orientation kept, from start through two
// points 40 mm across, back at start; "" when a point has no solution.
std::string CircleFrom(lua_State *L, const JNTS &start, int speed, JNTS *last)
{
    JNTS p1 = {}, p2 = {};
    if (!JointsMovedBy(L, start, 20, 20, 0, &p1) || !JointsMovedBy(L, start, 40, 0, 0, &p2)) return "";
    const std::string rest = ",0,0," + std::to_string(speed) + ",100,0,0,0,0";
    *last = start;
    return "return Circle(" + JointsAndPose(p1) + rest + "," + JointsAndPose(p2) + rest + ",100,0,0,0,0,0,0,0)";
}

// A move of each kind to its goal from start: the command line and the
// joints it ends at.
struct NextKind {
    const char *name;
    std::function<std::string(lua_State *L, const JNTS &start, JNTS *last)> move;
};

const NextKind kNextKinds[] = {
    {"MoveJ",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Shifted(s, {5, 0, 0, 0, 0, 0});
         return "return MoveJ(" + JointsAndPose(*last) + ",0,0,20,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
     }},
    {"MoveL",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Shifted(s, {5, 0, 0, 0, 0, 5});
         return "return MoveL(" + JointsAndPose(*last) + ",0,0,20,100,100,-1,0,0,0,0,0,0,0,0,0,0,0,0)";
     }},
    {"MoveC",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Shifted(s, {10, 0, 0, 5, -5, 10});
         return "return MoveC(" + JointsAndPose(Shifted(s, {5, 3, -3, 3, -3, 5})) + ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0," +
                JointsAndPose(*last) + ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0,100,-1)";
     }},
    {"Circle", [](lua_State *L, const JNTS &s, JNTS *last) { return CircleFrom(L, s, 20, last); }},
    {"joint spline", [](lua_State *, const JNTS &s, JNTS *last) { return SplineBlock(s, 50, last); }},
    {"B-spline", [](lua_State *L, const JNTS &s, JNTS *last) { return NewSplineBlock(L, 1, s, 50, last); }},
    {"line-circle", [](lua_State *L, const JNTS &s, JNTS *last) { return NewSplineBlock(L, 0, s, 50, last); }},
    // Joint 1 turned 5 degrees by set-points 8 ms apart; the line answers 1
    // 300 ms after it sent the last, the arm there by then.
    {"servo stream",
     [](lua_State *, const JNTS &s, JNTS *last) {
         *last = Shifted(s, {5, 0, 0, 0, 0, 0});
         char joints[160];
         snprintf(joints, sizeof joints, "%f + k * 0.05,%f,%f,%f,%f,%f", s.v[0], s.v[1], s.v[2], s.v[3], s.v[4],
                  s.v[5]);
         return std::string("ServoMoveStart() for k = 1, 100 do ServoJ(") + joints +
                ", 0, 0, 0.008, 0, 0) end ServoMoveEnd() WaitMs(300) return 1";
     }},
};

// A move paused, perhaps resumed, and cut by a stop, a disable or the
// emergency-stop input in each phase of its pause leaves nothing of the
// pause behind: after the reset and the enable the next move of each kind
// starts where the arm stands, never steps a joint faster than it may move,
// raises no error and answers done at its goal.
TEST_F(SteppedCutTest, AMoveCutInAnyPhaseOfItsPauseLeavesTheNextMoveItsOwnStart)
{
    s_current = this;
    // A stream's own answer to its cut is not this table's: only what
    // follows it is.
    struct CutKind {
        const char *name;
        std::function<std::string(lua_State *L, const JNTS &start)> line;
        bool stream;
    };
    std::vector<CutKind> cutKinds;
    for (const MoveKind &kind : kKinds)
        cutKinds.push_back({kind.name, [&kind](lua_State *, const JNTS &s) { return kind.line(s); }, false});
    for (const NextKind &kind : kNextKinds) {
        const std::string name = kind.name;
        if (name != "Circle" && name != "servo stream") continue;
        cutKinds.push_back({kind.name,
                            [&kind](lua_State *L, const JNTS &s) {
                                JNTS last = {};
                                return kind.move(L, s, &last);
                            },
                            name == "servo stream"});
    }
    for (const BlockKind &kind : kBlocks)
        cutKinds.push_back({kind.name,
                            [&kind](lua_State *L, const JNTS &s) {
                                JNTS last = {};
                                return kind.block(L, s, 20, &last);
                            },
                            false});
    for (const CutKind &kind : cutKinds) {
        for (const PausePhase &phase : kPausePhases) {
            for (size_t c = 0; c < 3; ++c) {
                const Cut &cut = kCuts[c];
                for (const NextKind &next : kNextKinds) {
                    SCOPED_TRACE(std::string(kind.name) + " cut by " + cut.name + " " + phase.name + ", then " +
                                 next.name);
                    // Hundreds of rows log more than the ring holds: a full ring
                    // would hold the cycle's writer.
                    LogWriterCycle();
                    const std::string line = kind.line(L, start_);
                    ASSERT_NE("", line);
                    long cutAt = -1;
                    everyMillisecond = [&](long ms) {
                        if (ms == phase.pauseAt) jmcPause();
                        if (ms == phase.resumeAt) jmcResume();
                        if (ms == phase.cutAt) {
                            cutAt = ms;
                            cut.begin();
                        }
                    };
                    elapsed = 0;
                    const std::string error = Run(line);
                    everyMillisecond = nullptr;
                    EXPECT_GT(cutAt, 0) << "the move answered before its cut";
                    if (!kind.stream) {
                        EXPECT_NE(std::string::npos, error.find(cut.answer)) << error;
                    }
                    for (int i = 0; i < 280; ++i) Millisecond();
                    cut.end();

                    // The recovery: the reset, the enable, automatic mode.
                    ResetAllErrors();
                    if (mcb.enabled != 1 || jmcDisableAsked() == 1) EnableDrives();
                    ASSERT_EQ("", Run("return Mode(0)"));
                    luaTakeStoppedWait();

                    JNTS last = {};
                    const std::string move = next.move(L, Measured(), &last);
                    ASSERT_NE("", move);
                    const WatchedRun run = RunWatched(move, last);
                    EXPECT_EQ("", run.error);
                    EXPECT_EQ(1, run.answer);
                    EXPECT_LT(run.offAtAnswer, 0.05) << "the move answered done away from its goal";
                    EXPECT_LE(run.fastest, 1.0) << "a set-point step over the joint speed limit";
                    EXPECT_EQ(0, jmcGetAllError());
                    Restore();
                    if (HasFailure()) return;  // one row's failure spoils the rows after it
                }
            }
        }
    }
}

TEST_F(SteppedCutTest, AHeldEmergencyStopRefusesEveryMoveAndItsReleaseMovesAgain)
{
    s_current = this;
    DriveEmergencyStopInput(true);
    for (int i = 0; i < 100 && mcb.emergencyStopFlag == 0; ++i) Millisecond();
    ASSERT_EQ(1, mcb.emergencyStopFlag);
    const JNTS goal = Shifted(start_, {10, 0, 0, 0, 0, 0});
    const std::string moves[] = {
        "return MoveJ(" + JointsAndPose(goal) + ",0,0,20,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)",
        "return MoveJ(" + JointsAndPose(goal) + ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)",
        "return MoveL(" + JointsAndPose(goal) + ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0,0)",
        "return StartJOG(0,1,1,20,100,30)",
    };
    for (const std::string &move : moves) {
        SCOPED_TRACE(move);
        const std::string error = Run(move);
        EXPECT_NE(std::string::npos, error.find("robot errcode:99")) << error;
        EXPECT_EQ(0, jmcMqLength());
    }
    for (int i = 0; i < 200; ++i) Millisecond();
    EXPECT_LT(Off(start_), 0.01);

    DriveEmergencyStopInput(false);
    for (int i = 0; i < 100 && mcb.emergencyStopFlag == 1; ++i) Millisecond();
    ResetAllErrors();
    ASSERT_EQ("", Run(moves[0]));
    EXPECT_EQ(1, lua_tonumber(L, -1));
    EXPECT_LT(Off(goal), 0.2);
}

TEST_F(SteppedCutTest, AMoveAskedOnceADisableWasAnsweredIsRefusedAtOnce)
{
    jmcDisable();
    elapsed = 0;
    const std::string error = Run(kKinds[0].line(start_));
    EXPECT_NE(std::string::npos, error.find("robot errcode:101")) << error;
    EXPECT_EQ(0, elapsed) << "ms the refused move waited: it was queued";
    EXPECT_EQ(0, jmcMqLength());
    for (int i = 0; i < 300; ++i) Millisecond();
    EXPECT_LT(Off(start_), 0.01);
    EnableDrives();
}

}  // namespace
