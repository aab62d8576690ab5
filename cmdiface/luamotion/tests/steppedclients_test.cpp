// Moves from several clients (threads) on the stepped simulated arm: a
// spline block answers for its own points, not for a move another client
// queued behind it, and a move whose last slot another client took between
// its look for room and its append waits for room instead of being refused.

#include <thread>
#include <vector>

#include "cmdiface/luaruntime/kxcmdluaruntime.h"
#include "motionctl/controller/jmcmotioncontroller.h"
#include "motionctl/iofault/jmcerror.h"
#include "motionctl/iofault/jmcmotionstate.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"
#include "motionctl/planning/jmcmovebuild_testhooks.h"
#include "motionctl/planning/jmcplanstate.h"
#include "stepped_lua_arm.h"

namespace {

class SteppedClientsTest : public SteppedCommandLineTest {
protected:
    // Runs chunk on a Lua state of a thread of its own, as another client's
    // connection does; this thread waits for it, so the arm steps on one
    // thread at a time.
    static std::string RunOnAnotherThread(const std::string &chunk)
    {
        std::string out;
        std::thread client([&] {
            lua_State *other = InitLuaEnv(nullptr);
            out = RunChunk(other, chunk);
            LuaClose(other);
        });
        client.join();
        return out;
    }
    // Another client's command line run to its answer, its own waits
    // stepping the arm while this client's wait is held inside a stepped
    // millisecond.
    std::string RunSteppingOnAnotherThread(const std::string &chunk)
    {
        stepping = this;
        luaSetSleepFunction(StepEachMillisecond);
        const std::string answer = RunOnAnotherThread(chunk);
        StartSteppedSleep();
        return answer;
    }
    std::string FillToTheLastSlot();
    // Another client's MoveJ to goal queued with no wait, asked inside a
    // stepped millisecond: its own sleeps step nothing.
    void QueueAnotherClientsMove(const JNTS &goal)
    {
        luaSetSleepFunction([](unsigned int) {});
        EXPECT_EQ("", RunOnAnotherThread("return MoveJ(" + JointsAndPose(goal) +
                                         ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));
        StartSteppedSleep();
    }

private:
    static void StepEachMillisecond(unsigned int us)
    {
        for (unsigned int ms = 0; ms < us / 1000; ++ms) stepping->Millisecond();
    }
    static inline SteppedClientsTest *stepping = nullptr;
};

TEST_F(SteppedClientsTest, ABlockThatRanAnswersDoneWhenAnotherClientsMoveBehindItIsCut)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                            Shifted(start, {30, -5, 5, 5, -5, 15})};
    const JNTS otherGoal = Shifted(start, {0, 5, -5, 0, 5, 0});
    ASSERT_EQ("", Run("return SplineStart()"));
    for (const JNTS &p : points) ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100)"));
    // Another client's move, queued without a wait (blend 0) behind the block.
    ASSERT_EQ("", RunOnAnotherThread("return MoveJ(" + JointsAndPose(otherGoal) +
                                     ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));

    // The stop comes once the block has reached its last point and the other
    // move has taken the arm on from there.
    bool arrived = false, stopped = false;
    everyMillisecond = [&](long) {
        if (Off(points[2]) < 0.2) arrived = true;
        if (arrived && !stopped && Off(points[2]) > 1.0) {
            jmcStop();
            stopped = true;
        }
    };
    EXPECT_EQ("", Run("return SplineEnd()")) << "the block's own points ran to their end";
    for (int i = 0; i < 20000 && !stopped; ++i) Millisecond();
    everyMillisecond = nullptr;
    EXPECT_TRUE(arrived);
    EXPECT_TRUE(stopped) << "the other client's move was not cut on its way";
    EXPECT_GT(Off(otherGoal), 1.0);
}

// A joint spline point with another client's move queued behind it stops on
// its point within each joint's acceleration limit before the other move
// takes the arm on from there: behind the block's last point whether its
// closing switch comes at once, late in the last segment or only after the
// arm stands there, and behind the first of three points, the other two
// then running from where the other move left the arm. Run out at the mean
// speed planned for a next point, the point stopped in one cycle.
TEST_F(SteppedClientsTest, ABlocksLastPointWithAnotherClientsMoveBehindItStopsWithinTheAccelerationLimit)
{
    EnableDrives();
    const JNTS home = Measured();
    enum When { END_AT_ONCE, END_LATE_IN_THE_LAST, END_AFTER_THE_ARM_STANDS, MOVE_AFTER_THE_FIRST_POINT };
    const char *whenNames[] = {"behind the last point, the end sent at once",
                               "behind the last point, the end sent at 90 % of the last segment",
                               "behind the last point, the end sent after the arm stands there",
                               "behind the first of three points"};
    for (const char *kind : {"MoveJ", "MoveL"})
        for (const When when : {END_AT_ONCE, END_LATE_IN_THE_LAST, END_AFTER_THE_ARM_STANDS, MOVE_AFTER_THE_FIRST_POINT}) {
            const std::string row = std::string(kind) + " " + whenNames[when];
            SCOPED_TRACE(row);
            // Each row starts where the first did, so the rows stay within
            // the joints' range.
            if (Off(home) > 1e-3) {
                ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(home) +
                                  ",0,0,50,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
            }
            const JNTS start = Measured();
            const JNTS points[3] = {Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                                    Shifted(start, {30, -5, 5, 5, -5, 15})};
            // The other move goes back to where the block started.
            const std::string otherMove =
                std::string(kind) == "MoveJ"
                    ? "return MoveJ(" + JointsAndPose(start) + ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"
                    : "return MoveL(" + JointsAndPose(start) + ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0,0)";
            // The set-point's order of stops: the points, the other move's goal
            // where it was queued.
            std::vector<JNTS> passes(points, points + 3);
            passes.insert(passes.begin() + (when == MOVE_AFTER_THE_FIRST_POINT ? 1 : 3), start);
            SetpointWatch watch(passes);
            elapsed = 0;
            everyMillisecond = [&](long ms) { watch.Cycle(ms); };
            ASSERT_EQ("", Run("return SplineStart()"));
            for (int k = 0; k < 3; ++k) {
                ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(points[k]) + ",0,0,50,50,100)"));
                if (when == MOVE_AFTER_THE_FIRST_POINT && k == 0) {
                    ASSERT_EQ("", RunOnAnotherThread(otherMove));
                }
            }
            if (when != MOVE_AFTER_THE_FIRST_POINT) {
                ASSERT_EQ("", RunOnAnotherThread(otherMove));
            }
            if (when == END_LATE_IN_THE_LAST) {
                const double sentAt = points[1].v[0] + 0.9 * (points[2].v[0] - points[1].v[0]);
                for (int ms = 0; ms < 20000 && mpb.jC.v[0] < sentAt; ++ms) Millisecond();
            }
            if (when == END_AFTER_THE_ARM_STANDS)
                for (int ms = 0; ms < 20000 && watch.closest[2] > 1e-4; ++ms) Millisecond();
            EXPECT_EQ("", Run("return SplineEnd()"));
            EXPECT_EQ(1, lua_tonumber(L, -1));
            for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
            for (int ms = 0; ms < 300; ++ms) Millisecond();
            everyMillisecond = nullptr;
            printf("%s: %.3f x joint %d's acceleration limit at %ld ms\n", row.c_str(), watch.worst,
                   watch.worstJoint, watch.worstAt);
            EXPECT_LE(watch.worst, 1.0) << "x joint " << watch.worstJoint << "'s acceleration limit at "
                                        << watch.worstAt << " ms";
            for (size_t k = 0; k < passes.size(); ++k)
                EXPECT_LT(watch.closest[k], 0.01) << "degree from stop " << k + 1;
            EXPECT_LT(Off(passes.back()), mpb.posCmdDoneRange) << "the last motion ran to its target";
            ASSERT_EQ(0, jmcGetAllError());
        }
}

void noSleep(unsigned int) {}

TEST_F(SteppedClientsTest, ABlockingMoveAnswersAtItsOwnTargetWhileAnotherClientsMoveGoesOn)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS mine = Shifted(start, {8, -4, 4, 0, 0, 0});
    const JNTS other = Shifted(mine, {-16, 6, 0, 0, 0, 0});
    // Another client queues its move (no wait) while this one is on its way.
    bool queued = false;
    long arrivedAt = -1;
    everyMillisecond = [&](long now) {
        if (!queued && Off(start) > 4.0) {
            queued = true;
            QueueAnotherClientsMove(other);
        }
        if (arrivedAt < 0 && Off(mine) < POSCMDDONEVALUE) arrivedAt = now;
    };
    EXPECT_EQ("", Run("return MoveJ(" + JointsAndPose(mine) + ",0,0,40,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
    const long answeredAt = elapsed;
    const double otherLeft = Off(other);
    everyMillisecond = nullptr;
    for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
    ASSERT_TRUE(queued);
    ASSERT_GE(arrivedAt, 0) << "the arm never came to the move's target";
    EXPECT_LT(answeredAt - arrivedAt, 100) << "answered " << answeredAt - arrivedAt << " ms after the arrival";
    EXPECT_GT(otherLeft, 5.0) << "the answer waited for the other client's move";
    EXPECT_LT(Off(other), 0.01);
}

// Another client's append, run once inside the next move's build: it takes
// the last free slot with a copy of the request queued last.
bool s_slotTaken = false;

void takeTheLastSlotOnce()
{
    movebuild::setCountSeamForTest(nullptr);
    const MOTION_REQUEST copy = mrq.mq[(mrq.tail + 255) % 256];
    s_slotTaken = jmcMqAddToTail(&copy) == 0 && jmcMqIsFull() == 1;
}

// The drives on and the motion queue filled with moves to where the arm
// stands up to one free slot, the arm stepping again; the move that fills it.
std::string SteppedClientsTest::FillToTheLastSlot()
{
    EnableDrives();
    const std::string here = "return MoveJ(" + JointsAndPose(Measured()) + ",0,0,100,100,100,0,0,0,0,0,0,0,0,0,0,0,0)";
    // With the arm not stepping the queue fills up to one free slot.
    luaSetSleepFunction(noSleep);
    for (int i = 0; i < 254; ++i) EXPECT_EQ("", Run(here)) << i;
    StartSteppedSleep();  // steps one millisecond, which may take a request
    const MOTION_REQUEST copy = mrq.mq[(mrq.tail + 255) % 256];
    while (jmcMqLength() < 254) EXPECT_EQ(0, jmcMqAddToTail(&copy));
    return here;
}

TEST_F(SteppedClientsTest, AMoveWhoseLastSlotAnotherClientTookWaitsForRoom)
{
    const JNTS start = Measured();
    const std::string here = FillToTheLastSlot();
    struct SeamOff {
        ~SeamOff() { movebuild::setCountSeamForTest(nullptr); }
    } seamOff;
    movebuild::setCountSeamForTest(takeTheLastSlotOnce);
    EXPECT_EQ("", Run(here)) << "the move found room once the motion thread had taken a request";
    EXPECT_TRUE(s_slotTaken);
    for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
    EXPECT_EQ(0, jmcMqLength());
    EXPECT_LT(Off(start), 0.01);
}

TEST_F(SteppedClientsTest, AMoveThatTakesTheLastSlotItselfIsIssuedOnce)
{
    const std::string here = FillToTheLastSlot();
    const uint64_t before = jmcMoveLastIssued();
    // The queue's last free slot: the move's own append fills the queue.
    EXPECT_EQ("", Run(here));
    EXPECT_EQ(before + 1, jmcMoveLastIssued()) << "the move was issued " << jmcMoveLastIssued() - before << " times";
    for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
    EXPECT_EQ(0, jmcMqLength());
}

// The soft PLC's commands wait for their move by its number: numbers follow
// the queue's order however two clients' moves interleave (a number taken
// before the append let the other client's move, numbered later, queue first).
TEST_F(SteppedClientsTest, MoveNumbersFollowTheQueueOrderWithTwoClientsAppending)
{
    EnableDrives();
    const std::string here = "for i = 1, 100 do MoveJ(" + JointsAndPose(Measured()) +
                             ",0,0,100,100,100,0,0,0,0,0,0,0,0,0,0,0,0) end";
    luaSetSleepFunction(noSleep);
    int outOfOrder = 0;
    for (int round = 0; round < 30 && outOfOrder == 0; ++round) {
        jmcMqClear();
        jmcIOqClear();
        std::thread clients[2];
        for (std::thread &client : clients) {
            client = std::thread([&] {
                lua_State *other = InitLuaEnv(nullptr);
                EXPECT_EQ("", RunChunk(other, here));
                LuaClose(other);
            });
        }
        for (std::thread &client : clients) client.join();
        ASSERT_EQ(200, jmcMqLength());
        for (int i = mrq.head; (i + 1) % 256 != mrq.tail; i = (i + 1) % 256) {
            if (mrq.mq[(i + 1) % 256].motionCmdNum <= mrq.mq[i].motionCmdNum) ++outOfOrder;
        }
        EXPECT_EQ(0, outOfOrder) << "round " << round;
    }
    jmcMqClear();
    jmcIOqClear();
}


// A path block and another client's move queued between its points, each
// block kind with the other move before its first point and after each of
// them, the other move a MoveJ or a MoveC: no cycle steps a joint's set-point
// faster than its speed limit, and the block either starts where the arm
// stands and runs to its last point, or (a new-spline path, which runs from
// its own first point) is refused alone before anything steps, the other
// move running on to its target. A new-spline block plans its path a point or
// more behind the points it has taken, so a point ends short of itself: the
// move behind it starts from where the arm has come, not from the point.
struct InterleavedBlock {
    const char *name;
    const char *open, *point, *close;
    bool pathFromItsFirstPoint;  // a new-spline block
};

std::string BlockPoint(const InterleavedBlock &kind, const JNTS &p, bool last)
{
    const std::string head = std::string("return ") + kind.point + "(" + JointsAndPose(p) + ",0,0,50,50,100";
    return kind.pathFromItsFirstPoint ? head + ",10," + (last ? "1)" : "0)") : head + ")";
}

const InterleavedBlock kBlockKinds[] = {
    {"joint spline", "SplineStart()", "SplinePTP", "SplineEnd()", false},
    {"Cartesian spline", "SplineStart()", "SplineLINE", "SplineEnd()", false},
    {"B-spline", "NewSplineStart(1, 10)", "NewSplinePoint", "NewSplineEnd()", true},
    {"line-circle", "NewSplineStart(0, 10)", "NewSplinePoint", "NewSplineEnd()", true},
};

// The other client's move to target, queued with no wait: a MoveJ, or with
// via a MoveC (a Cartesian path, planned from the pose the move before it
// ends at).
std::string OtherClientsMove(const JNTS *via, const JNTS &target)
{
    if (via == nullptr) return "return MoveJ(" + JointsAndPose(target) + ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)";
    return "return MoveC(" + JointsAndPose(*via) + ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0," + JointsAndPose(target) +
           ",0,0,20,100,0,0,0,0,0,0,0,0,0,0,0,100,0)";
}

TEST_F(SteppedClientsTest, ABlockAndAnotherClientsMoveNeverStepTheArm)
{
    EnableDrives();
    const JNTS home = Measured();
    for (const InterleavedBlock &kind : kBlockKinds) {
        for (bool arc : {false, true}) {
            // The other move before the first point (0) or after point k - 1.
            for (int otherAfter = 0; otherAfter < (kind.pathFromItsFirstPoint ? 4 : 2); ++otherAfter) {
                SCOPED_TRACE(std::string(kind.name) + ": another client's " + (arc ? "MoveC" : "MoveJ") + " after " +
                             std::to_string(otherAfter) + " of the block's points");
                // Each row from the same pose, well inside the joints' range.
                ASSERT_EQ("", Run("return MoveJ(" + JointsAndPose(home) + ",0,0,100,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
                const JNTS start = Measured();
                // The other move turns joint 1 by 5.7 degrees, the MoveC back
                // through half of that.
                const JNTS other = Shifted(start, {arc ? -5.7 : 5.7, 0, 0, 0, 0, 0});
                const JNTS via = Shifted(start, {-2.85, 0, 0, 0, 0, 0});
                const std::string otherMove = OtherClientsMove(arc ? &via : nullptr, other);
                JNTS points[4] = {start, Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                                  Shifted(start, {30, -5, 5, 5, -5, 15})};
                if (!kind.pathFromItsFirstPoint) points[0] = Shifted(start, {-5, 0, 5, 0, 0, 0});
                JNTS lastCommand = mpb.jC;
                double worst = 0;  // largest set-point step in one cycle, over the step at the joint's limit
                everyMillisecond = [&](long) {
                    for (int j = 0; j < 6; ++j)
                        worst = std::max(worst, fabs(mpb.jC.v[j] - lastCommand.v[j]) /
                                                    (mpb.defaultJointVel.v[j] * mpb.sampleTime));
                    lastCommand = mpb.jC;
                };
                ASSERT_EQ("", Run(std::string("return ") + kind.open));
                std::string answers;
                uint64_t otherRequest = 0;
                for (int k = 0; k < 4; ++k) {
                    if (k == otherAfter) {
                        EXPECT_EQ("", RunOnAnotherThread(otherMove));
                        otherRequest = jmcMoveLastIssued();
                    }
                    const std::string answer = Run(BlockPoint(kind, points[k], k == 3));
                    answers += answer.empty() ? "0 " : answer.find("errcode:94") != std::string::npos ? "94 " : answer;
                }
                const std::string closing = Run(std::string("return ") + kind.close);
                for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
                for (int i = 0; i < 200; ++i) Millisecond();
                everyMillisecond = nullptr;
                EXPECT_LE(worst, 1.0) << "of a joint's speed limit in one cycle";
                if (kind.pathFromItsFirstPoint) {
                    // The block alone is refused: the points up to the one
                    // queued behind the other move are taken (that one then
                    // refused), the later points and the closing answer the
                    // point's code; the other client's move runs on to its
                    // target and no error is left standing.
                    std::string expected;
                    for (int k = 0; k < 4; ++k) expected += k <= otherAfter ? "0 " : "94 ";
                    EXPECT_EQ(expected, answers);
                    EXPECT_NE(std::string::npos, closing.find("errcode:94")) << closing;
                    EXPECT_EQ(0, jmcGetAllError()) << std::hex << mcb.cmdPointError;
                    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(otherRequest)) << "the other client's move was cut";
                    EXPECT_LT(Off(other), 0.01) << "the other client's move ends at its target";
                } else {
                    EXPECT_EQ("0 0 0 0 ", answers);
                    EXPECT_EQ("", closing);
                    EXPECT_EQ(0, jmcGetAllError());
                    EXPECT_LT(Off(points[3]), 0.2) << "the block ends at its last point";
                }
                if (HasFailure()) return;
            }
        }
    }
}

// Each block kind with another client's move queued behind its last point
// while the block is open: the closing switch answers once the arm stands
// at the block's last point, not once the other move has ended.
TEST_F(SteppedClientsTest, ABlocksClosingAnswersAtItsLastPointWhileAnotherClientsMoveGoesOn)
{
    EnableDrives();
    for (const InterleavedBlock &kind : kBlockKinds) {
        SCOPED_TRACE(kind.name);
        const JNTS start = Measured();
        const JNTS points[4] = {start, Shifted(start, {10, -5, 5, 0, 0, 5}), Shifted(start, {20, 0, 10, 5, -5, 10}),
                                Shifted(start, {30, -5, 5, 5, -5, 15})};
        const JNTS other = Shifted(points[3], {-20, 5, -5, 0, 5, 0});
        ASSERT_EQ("", Run(std::string("return ") + kind.open));
        for (int k = 0; k < 4; ++k) ASSERT_EQ("", Run(BlockPoint(kind, points[k], k == 3)));
        ASSERT_EQ("", RunOnAnotherThread("return MoveJ(" + JointsAndPose(other) +
                                         ",0,0,20,100,100,0,0,0,0,0,0,0,0,0,0,0,0)"));
        // The arm at the last point within a hundredth of a degree.
        long arrivedAt = -1;
        everyMillisecond = [&](long now) {
            if (arrivedAt < 0 && Off(points[3]) < 0.01) arrivedAt = now;
        };
        EXPECT_EQ("", Run(std::string("return ") + kind.close));
        const long answeredAt = elapsed;
        const double otherLeft = Off(other);
        EXPECT_LT(Off(points[3]), POSCMDDONEVALUE) << "answered before the arm stood at the last point";
        for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
        everyMillisecond = nullptr;
        ASSERT_GE(arrivedAt, 0) << "the arm never came to the block's last point";
        EXPECT_LT(answeredAt - arrivedAt, 100) << "answered " << answeredAt - arrivedAt << " ms after the arrival";
        EXPECT_GT(otherLeft, 5.0) << "the answer waited for the other client's move";
        EXPECT_LT(Off(other), 0.01);
        EXPECT_EQ(0, jmcGetAllError());
        if (HasFailure()) return;
    }
}

// A blocking move and a gripper move another client asks while it runs: the
// gripper keeps the planner from its rest until it is done or its time
// limit runs out, but the move answers done once the arm stands at its target.
TEST_F(SteppedClientsTest, ABlockingMoveAnswersAtItsTargetWhileAnotherClientsGripperMoves)
{
    EnableDrives();
    const JNTS start = Measured();
    const JNTS target = Shifted(start, {20, 0, 0, 0, 0, 0});
    bool asked = false;
    long askedAt = -1, arrivedAt = -1;
    everyMillisecond = [&](long now) {
        if (askedAt < 0) askedAt = now;
        if (!asked && now - askedAt >= 300) {
            asked = true;
            luaSetSleepFunction(noSleep);
            EXPECT_EQ("", RunOnAnotherThread("return MoveGripper(1,100,50,50,2000,1,0,0,0,0)"));
            StartSteppedSleep();
        }
        if (arrivedAt < 0 && Off(target) < POSCMDDONEVALUE) arrivedAt = now;
    };
    EXPECT_EQ("", Run("return MoveJ(" + JointsAndPose(target) + ",0,0,40,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)"));
    const long answeredAt = elapsed;
    everyMillisecond = nullptr;
    ASSERT_TRUE(asked);
    ASSERT_GE(arrivedAt, 0) << "the arm never came to the move's target";
    EXPECT_LT(answeredAt - arrivedAt, 100) << "answered " << answeredAt - arrivedAt << " ms after the arrival";
    EXPECT_LT(Off(target), POSCMDDONEVALUE);
}

// Joint 1's drive reporting its position late: every cycle its feedback is
// the position it reached lagMs cycles before, or, while frozen, the one it
// had when the freeze began (a bus that stalls).
struct LaggingFeedback {
    int lagMs = 0;
    bool frozen = false;
    int64_t held = 0;
    std::vector<int64_t> past;
};

void ReportLate(int position, void *context)
{
    LaggingFeedback &f = *(LaggingFeedback *)context;
    const int64_t now = ecrtSimGetInput(position, 0x6064, 0);
    f.past.push_back(now);
    const size_t lag = std::min(f.past.size() - 1, (size_t)f.lagMs);
    int64_t reported = f.past[f.past.size() - 1 - lag];
    if (f.frozen) reported = f.held;
    f.held = reported;
    ecrtSimSetInput(position, 0x6064, 0, reported);
}

// A blocking move that ends at rest while another client's move queued
// behind it takes the arm on at once, its arm lagging the set-point: it
// answers done only once the measured joints were within the done range of
// its target, and the position-reached time-out when they were not within
// the done time after its end.
TEST_F(SteppedClientsTest, AMoveEndingAtRestAnswersDoneOnlyOnceItsMeasuredArmStoodAtItsTarget)
{
    struct Row {
        const char *name;
        int lagMs;
        int freezeMs;  // the feedback frozen from 1 degree before the end command
        bool arrives;
    } rows[] = {
        {"a drive 30 ms behind its set-point", 30, 0, true},
        {"a drive 250 ms behind its set-point", 250, 0, false},
        {"the feedback frozen 400 ms near the end", 0, 400, false},
    };
    EnableDrives();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const JNTS start = Measured();
        const JNTS mine = Shifted(start, {8, -4, 4, 0, 0, 0});
        const JNTS other = Shifted(mine, {-16, 6, 0, 0, 0, 0});
        LaggingFeedback feedback;
        feedback.lagMs = row.lagMs;
        ecrtSimSetCycleHook(1, ReportLate, &feedback);
        const double range = mpb.posCmdDoneRange;
        bool queued = false;
        long frozenAt = -1, arrivedAt = -1;
        everyMillisecond = [&](long now) {
            if (!queued && Off(start) > 4.0) {
                queued = true;
                QueueAnotherClientsMove(other);
            }
            if (row.freezeMs > 0 && frozenAt < 0 && fabs(mpb.jC.v[0] - mine.v[0]) < 1.0) {
                frozenAt = now;
                feedback.frozen = true;
            }
            if (frozenAt >= 0 && now - frozenAt >= row.freezeMs) feedback.frozen = false;
            if (arrivedAt < 0 && Off(mine) < range) arrivedAt = now;
        };
        const std::string answer =
            Run("return MoveJ(" + JointsAndPose(mine) + ",0,0,20,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)");
        const long answeredAt = elapsed;
        const double offAtAnswer = Off(mine);
        const uint32_t alarm = SharedLoad(mcb.motionAlarm);
        everyMillisecond = nullptr;
        ecrtSimSetCycleHook(1, nullptr, nullptr);
        ASSERT_TRUE(queued);
        if (row.arrives) {
            EXPECT_EQ("", answer);
            EXPECT_GE(arrivedAt, 0) << "answered " << offAtAnswer << " degree off the target, never reached";
            if (arrivedAt >= 0) {
                EXPECT_LT(answeredAt - arrivedAt, 100) << "answered " << answeredAt - arrivedAt << " ms after the arrival";
            }
        } else {
            EXPECT_NE(std::string::npos, answer.find("errcode:14")) << "answered [" << answer << "]";
            EXPECT_TRUE(arrivedAt < 0 || arrivedAt > answeredAt) << "the arm stood at the target before the answer";
            EXPECT_GT(offAtAnswer, range);
            EXPECT_EQ((uint32_t)kxCtlJ1CmdDoneOverTime, alarm) << "motion alarm 0x" << std::hex << alarm;
        }
        // The other client's move to its end, the error reset, before the next row.
        for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 100; ++i) Millisecond();
        if (mcb.enabled != 1) EnableDrives();
        ASSERT_EQ(0, jmcGetAllError()) << "an error stands after the reset";
    }
}

// A blocking MoveJ, its drive behind the set-point, and a move to the same
// point queued behind it before it ends (by another client, or by its own
// client before it): the second move ends at rest on the same end command a
// cycle or two later. The two share the arm's arrival there: both answer done
// once the measured arm stands at the point, and both the position-reached
// time-out when it does not within the done time, as each does alone.
TEST_F(SteppedClientsTest, AMoveToThePointABlockingMoveEndsAtSharesItsArrival)
{
    struct Row {
        const char *name;
        const char *other;  // the second move's built-in
        bool samePoint, blocking, ownClient;
        int lagMs;
        bool arrives;
    } rows[] = {
        {"another client's MoveJ to the same point", "MoveJ", true, false, false, 30, true},
        {"another client's MoveL to the same point", "MoveL", true, false, false, 30, true},
        {"another client's blocking MoveJ to the same point", "MoveJ", true, true, false, 30, true},
        {"another client's blocking MoveL to the same point", "MoveL", true, true, false, 30, true},
        {"another client's MoveJ on from the point", "MoveJ", false, false, false, 30, true},
        {"its own client's MoveJ to the point queued before it", "MoveJ", true, false, true, 30, true},
        {"another client's MoveJ to the same point, the drive 250 ms behind", "MoveJ", true, false, false, 250, false},
    };
    EnableDrives();
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        const JNTS start = Measured();
        const JNTS point = Shifted(start, {8, -4, 4, 0, 0, 0});
        const JNTS otherGoal = row.samePoint ? point : Shifted(point, {-8, 4, 0, 0, 0, 0});
        const std::string blend = row.blocking ? "-1" : "0";
        const std::string tail = strcmp(row.other, "MoveJ") == 0 ? "0,0,0,0," + blend + ",0,0,0,0,0,0,0)"
                                                                 : blend + ",0,0,0,0,0,0,0,0,0,0,0,0)";
        const std::string other =
            std::string("return ") + row.other + "(" + JointsAndPose(otherGoal) + ",0,0,40,100,100," + tail;
        const std::string mine = "return MoveJ(" + JointsAndPose(point) + ",0,0,40,100,100,0,0,0,0,-1,0,0,0,0,0,0,0)";
        LaggingFeedback feedback;
        feedback.lagMs = row.lagMs;
        ecrtSimSetCycleHook(1, ReportLate, &feedback);
        const double range = mpb.posCmdDoneRange;
        uint64_t otherMove = 0;
        std::string otherAnswer = "not asked";
        if (row.ownClient) {
            ASSERT_EQ("", Run(other));
            otherMove = jmcMoveLastIssuedHere();
            otherAnswer = "";
        }
        long arrivedAt = -1;
        everyMillisecond = [&](long now) {
            if (otherMove == 0 && Off(start) > 4.0) {
                if (row.blocking) {
                    otherMove = jmcMoveLastIssued() + 1;
                    otherAnswer = RunSteppingOnAnotherThread(other);
                } else {
                    luaSetSleepFunction(noSleep);
                    otherAnswer = RunOnAnotherThread(other);
                    otherMove = jmcMoveLastIssued();
                    StartSteppedSleep();
                }
            }
            if (arrivedAt < 0 && Off(point) < range) arrivedAt = now;
        };
        const std::string answer = Run(mine);
        const uint64_t myMove = jmcMoveLastIssuedHere();
        const long answeredAt = elapsed;
        const uint32_t alarm = SharedLoad(mcb.motionAlarm);
        everyMillisecond = nullptr;
        for (int i = 0; i < 20000 && !(jmcCmdQueueIsFree() && jmcIdelState()); ++i) Millisecond();
        for (int i = 0; i < 500; ++i) Millisecond();
        ecrtSimSetCycleHook(1, nullptr, nullptr);
        ASSERT_NE(0u, otherMove) << "the second move was not queued";
        EXPECT_EQ("", otherAnswer);
        EXPECT_EQ(MOVE_ENDED, jmcMoveFate(otherMove));
        if (row.arrives) {
            EXPECT_EQ("", answer) << "motion alarm 0x" << std::hex << alarm;
            EXPECT_TRUE(arrivedAt >= 0 && arrivedAt <= answeredAt) << "answered before the arm stood at the point";
            EXPECT_EQ(ARRIVAL_SEEN, jmcMoveArrival(myMove));
            if (row.samePoint) {
                EXPECT_EQ(ARRIVAL_SEEN, jmcMoveArrival(otherMove));
            }
            EXPECT_LT(Off(otherGoal), range);
        } else {
            EXPECT_NE(std::string::npos, answer.find("errcode:14")) << "answered [" << answer << "]";
            EXPECT_EQ((uint32_t)kxCtlJ1CmdDoneOverTime, alarm) << "motion alarm 0x" << std::hex << alarm;
            EXPECT_TRUE(arrivedAt < 0 || arrivedAt > answeredAt) << "the arm stood at the point before the answer";
            EXPECT_EQ(ARRIVAL_MISSED, jmcMoveArrival(myMove));
            EXPECT_EQ(ARRIVAL_MISSED, jmcMoveArrival(otherMove));
        }
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 100; ++i) Millisecond();
        if (mcb.enabled != 1) EnableDrives();
        ASSERT_EQ(0, jmcGetAllError()) << "an error stands after the reset";
        if (HasFailure()) return;
    }
}

// A block's closing switch waiting for the arm to reach the last point, its
// drive a little behind the set-point, when an error rises (another client's
// refused arc) after the block's last set-point was sent but before the arm
// stood at it: the error ends the wait with the arm short of the point, and
// the block answers the error, never done.
TEST_F(SteppedClientsTest, ABlocksEndCutByAnErrorBeforeTheArmStoodAtItsLastPointAnswers14)
{
    EnableDrives();
    const double range = mpb.posCmdDoneRange;
    for (const InterleavedBlock &kind : kBlockKinds) {
        SCOPED_TRACE(kind.name);
        const JNTS start = Measured();
        const JNTS points[4] = {start, Shifted(start, {2, 0, 0, 0, 0, 0}), Shifted(start, {4, 0, 0, 0, 0, 0}),
                                Shifted(start, {6, 0, 0, 0, 0, 0})};
        ASSERT_EQ("", Run(std::string("return ") + kind.open));
        for (int k = kind.pathFromItsFirstPoint ? 0 : 1; k < 4; ++k)
            ASSERT_EQ("", Run(BlockPoint(kind, points[k], k == 3)));
        const uint64_t last = jmcMoveLastIssuedHere();
        LaggingFeedback feedback;
        feedback.lagMs = 60;
        ecrtSimSetCycleHook(1, ReportLate, &feedback);
        double offWhenRaised = -1;
        everyMillisecond = [&](long) {
            if (offWhenRaised < 0 && jmcMoveArrival(last) == ARRIVAL_AWAITED) {
                offWhenRaised = Off(points[3]);
                SharedStore(mcb.cmdPointError, (uint32_t)kxCtlArcCmdPointNear);
            }
        };
        const std::string answer = Run(std::string("return ") + kind.close);
        everyMillisecond = nullptr;
        ecrtSimSetCycleHook(1, nullptr, nullptr);
        SharedStore(mcb.cmdPointError, (uint32_t)kxCtlCmdPointOK);
        ASSERT_GT(offWhenRaised, range) << "the error rose after the arrival";
        EXPECT_NE(std::string::npos, answer.find("errcode:14"))
            << "answered [" << answer << "], the error raised with the arm " << offWhenRaised
            << " degree from the last point";
        // The error the stop latched reset before the next row.
        for (int i = 0; i < 500; ++i) Millisecond();
        uint8_t found = 0;
        jmcResetAllError(&found);
        for (int i = 0; i < 100; ++i) Millisecond();
        ASSERT_EQ(0, jmcGetAllError()) << "an error stands after the reset";
    }
}

// Two clients' blocks one after the other, the drive a little behind its
// set-point: the second client opens its block and queues its points as the
// arm comes to the first block's last point, before the first block's
// closing switch has seen it there. Each closing switch answers once the
// measured arm stands at its own block's last point: the first one forgets
// only its own block, never the second's.
TEST_F(SteppedClientsTest, ABlocksClosingAnswersAtItsLastPointWhenAnotherClientsBlockOpensAsTheFirstEnds)
{
    EnableDrives();
    const double range = mpb.posCmdDoneRange;
    for (const InterleavedBlock &kind : kBlockKinds) {
        SCOPED_TRACE(std::string("the second client's ") + kind.name);
        const JNTS start = Measured();
        const JNTS first[2] = {Shifted(start, {3, 0, 0, 0, 0, 0}), Shifted(start, {6, 0, 0, 0, 0, 0})};
        const JNTS second[4] = {first[1], Shifted(first[1], {2, 0, 0, 0, 0, 0}), Shifted(first[1], {4, 0, 0, 0, 0, 0}),
                                Shifted(first[1], {6, 0, 0, 0, 0, 0})};
        LaggingFeedback feedback;
        feedback.lagMs = 30;
        ecrtSimSetCycleHook(1, ReportLate, &feedback);
        ASSERT_EQ("", Run("return SplineStart()"));
        for (const JNTS &p : first) ASSERT_EQ("", Run("return SplinePTP(" + JointsAndPose(p) + ",0,0,50,50,100)"));
        // The second block opens in the cycle the arm comes to the first
        // block's last point, before the first closing switch looks.
        std::string opened = "not opened";
        everyMillisecond = [&](long) {
            if (opened != "not opened" || !(jmcCmdQueueIsFree() && jmcIdelState() && Off(first[1]) < range)) return;
            luaSetSleepFunction(noSleep);
            std::string chunk = std::string("local r = ") + kind.open + " if r ~= 1 then return 'open ' .. r end ";
            for (int k = kind.pathFromItsFirstPoint ? 0 : 1; k < 4; ++k)
                chunk += BlockPoint(kind, second[k], k == 3).replace(0, 6, "r = ") + " if r ~= 1 then return 'point " +
                         std::to_string(k) + " ' .. r end ";
            opened = RunOnAnotherThread(chunk);
            StartSteppedSleep();
        };
        EXPECT_EQ("", Run("return SplineEnd()"));
        everyMillisecond = nullptr;
        ASSERT_EQ("", opened);
        EXPECT_EQ("", RunSteppingOnAnotherThread(std::string("return ") + kind.close));
        const double offAtAnswer = Off(second[3]);
        for (int i = 0; i < 200; ++i) Millisecond();
        ecrtSimSetCycleHook(1, nullptr, nullptr);
        EXPECT_LT(offAtAnswer, range) << "the second block answered with the arm " << offAtAnswer
                                      << " degree from its last point";
        EXPECT_EQ(0, jmcGetAllError());
        if (HasFailure()) return;
    }
}

}  // namespace
