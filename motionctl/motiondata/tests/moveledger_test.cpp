// The fates of the motion queue's requests, driven as the motion thread
// drives them: appended, taken, serviced, ended or cut.

#include <gtest/gtest.h>

#include <cstring>

#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"

namespace {

class MoveLedgerTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedMcb_ = mcb;
        std::memset(&mpb, 0, sizeof mpb);
        mpb.state = TGEN_IDLE;
        setEnable(1, 2);
        jmcMqInit();
    }
    void TearDown() override {
        jmcMqInit();
        mcb = savedMcb_;
    }
    static void setEnable(int enabled, uint8_t request) {
        mcb.enabled = enabled;
        mcb.enableReqBuff = request;
    }
    // Appends a request; its ledger number.
    static uint64_t append() {
        MOTION_REQUEST r;
        std::memset(&r, 0, sizeof r);
        r.mrType = MotionCmd;
        EXPECT_EQ(0, jmcMqAddToTail(&r));
        return jmcMoveLastIssuedHere();
    }
    // The motion thread takes the head and starts it.
    static void takeAndRun() {
        MOTION_REQUEST r;
        ASSERT_EQ(0, jmcMqGetAtHead(&r));
        moveLedgerServiced();
    }
    MOTION_CONTROL_BLOCK savedMcb_;
};

TEST_F(MoveLedgerTest, NumbersFollowTheQueueAndEachThreadKnowsItsLast) {
    const uint64_t first = append();
    const uint64_t second = append();
    EXPECT_EQ(first + 1, second);
    EXPECT_EQ(second, jmcMoveLastIssued());
    EXPECT_EQ(MOVE_UNDECIDED, jmcMoveFate(first));
    EXPECT_EQ(MOVE_UNDECIDED, jmcMoveFate(0));
}

TEST_F(MoveLedgerTest, AnEndDecidesTheRunningMoveAndALaterStopCutsOnlyWhatCameAfter) {
    const uint64_t done = append();
    takeAndRun();
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(done));
    // The arm stands at the goal when a stop comes: the ended move stays ended.
    const uint64_t running = append();
    takeAndRun();
    const uint64_t pending = append();
    MOTION_REQUEST r;
    ASSERT_EQ(0, jmcMqGetAtHead(&r));
    const uint64_t queued = append();
    jmcMqClear();
    moveLedgerPendingDropped();
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(done));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(running));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(pending));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(queued));
    // A move queued after the stop is not its: it runs and ends.
    const uint64_t after = append();
    jmcMqClear();  // the stop is served again while its word stands: nothing new is queued before it
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(after)) << "queued before the clear read the tail, it went with it";
    const uint64_t later = append();
    takeAndRun();
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(later));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(after));
}

TEST_F(MoveLedgerTest, AClearCutsTheQueueButNotTheRunningMove) {
    const uint64_t running = append();
    takeAndRun();
    const uint64_t queued = append();
    jmcMqClear();
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(queued));
    EXPECT_EQ(MOVE_UNDECIDED, jmcMoveFate(running));
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(running));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(queued)) << "an end decides nothing already decided";
}

TEST_F(MoveLedgerTest, AStopBeforeTheArmReachedAnEndedMovesCommandCutsIt) {
    // Ended with the arm at its end command: a stop after that leaves it ended.
    const uint64_t arrived = append();
    takeAndRun();
    moveLedgerRunningEnded();
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(arrived));
    // Ended with the arm still 0.05 degrees behind the command on one joint,
    // whichever it is.
    mpb.posCmdDoneRange = 0.01;
    for (int joint = 0; joint < 6; ++joint) {
        SCOPED_TRACE(joint + 1);
        const uint64_t behind = append();
        takeAndRun();
        moveLedgerRunningEnded();
        mpb.jC.v[joint] = 10.0;
        mpb.j6.v[joint] = 9.95;
        EXPECT_EQ(MOVE_ENDED, jmcMoveFate(behind));
        moveLedgerCutUnfinished();
        EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(behind));
        mpb.j6.v[joint] = 10.0;
    }
    // Once a later move has started, the earlier one is no longer on its way.
    const uint64_t earlier = append();
    takeAndRun();
    moveLedgerRunningEnded();
    const uint64_t later = append();
    takeAndRun();
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(earlier));
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(later));
}

TEST_F(MoveLedgerTest, AnEndedMoveIsTakenOnOnceALaterMotionStartsFromItsEnd) {
    mpb.posCmdDoneRange = 0.01;
    const uint64_t mine = append();
    takeAndRun();
    const uint64_t other = append();
    EXPECT_FALSE(jmcMoveTakenOn(mine)) << "still running";
    moveLedgerRunningEnded();
    EXPECT_FALSE(jmcMoveTakenOn(mine)) << "ended, the arm settling at its end";
    takeAndRun();
    moveLedgerWatchArrival();  // a cycle with the arm at the end
    EXPECT_TRUE(jmcMoveTakenOn(mine)) << "the other move took the arm on";
    EXPECT_FALSE(jmcMoveTakenOn(other));
    EXPECT_FALSE(jmcMoveTakenOn(0));

    // A stop while the arm settles short of the end command cuts the move:
    // not taken on, though the settling mark is gone.
    const uint64_t cut = append();
    takeAndRun();
    moveLedgerRunningEnded();
    mpb.jC.v[0] = 10.0;
    mpb.j6.v[0] = 9.95;
    moveLedgerCutUnfinished();
    EXPECT_FALSE(jmcMoveTakenOn(cut));
}

// A move whose set-point ends standing still is taken on only once a cycle
// found the measured arm at its end; past the done time, or with the next
// move ended first, its arrival is missed. A move that ended moving (a
// blend) is taken on at once.
TEST_F(MoveLedgerTest, AMoveEndingAtRestIsTakenOnOnlyOnceTheArmWasSeenAtItsEnd) {
    mpb.posCmdDoneRange = 0.01;
    mpb.posCmdDoneTime = 100;
    const auto endAt = [](double joint1, double step) {
        mpb.jCLast.v[0] = joint1 - step;
        mpb.jC.v[0] = joint1;
        moveLedgerRunningEnded();
    };
    const uint64_t mine = append();
    takeAndRun();
    const uint64_t other = append();
    endAt(10.0, 0);
    takeAndRun();
    mpb.j6.v[0] = 9.9;
    for (int cycle = 0; cycle < 100; ++cycle) moveLedgerWatchArrival();
    EXPECT_EQ(ARRIVAL_AWAITED, jmcMoveArrival(mine));
    EXPECT_FALSE(jmcMoveTakenOn(mine)) << "the arm 0.1 degree short";
    mpb.j6.v[0] = 9.995;
    moveLedgerWatchArrival();
    EXPECT_EQ(ARRIVAL_SEEN, jmcMoveArrival(mine));
    EXPECT_TRUE(jmcMoveTakenOn(mine));

    // The arm never at the end: missed after the done time.
    endAt(12.0, 0);
    const uint64_t late = append();
    takeAndRun();
    for (int cycle = 0; cycle < 100; ++cycle) moveLedgerWatchArrival();
    EXPECT_EQ(ARRIVAL_AWAITED, jmcMoveArrival(other));
    moveLedgerWatchArrival();
    EXPECT_EQ(ARRIVAL_MISSED, jmcMoveArrival(other));
    EXPECT_FALSE(jmcMoveTakenOn(other));

    // Missed too when the next move ends before the arm came to this one's end.
    endAt(14.0, 0);
    EXPECT_EQ(ARRIVAL_AWAITED, jmcMoveArrival(late));
    const uint64_t blended = append();
    takeAndRun();
    endAt(16.0, 0.5);
    EXPECT_EQ(ARRIVAL_MISSED, jmcMoveArrival(late));
    EXPECT_EQ(ARRIVAL_NONE, jmcMoveArrival(blended)) << "ended moving";
    const uint64_t next = append();
    takeAndRun();
    EXPECT_TRUE(jmcMoveTakenOn(blended));

    // A stop while an arrival is awaited with the arm off the end cuts it.
    endAt(18.0, 0);
    append();
    takeAndRun();
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(next));
    EXPECT_FALSE(jmcMoveTakenOn(next));
}

TEST_F(MoveLedgerTest, ACutAfterADisableIsTheDisablesAndAnEnableEndsThat) {
    const uint64_t first = append();
    takeAndRun();
    setEnable(1, 0);  // asked off, drives still braking
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_CUT_DISABLED, jmcMoveFate(first));
    setEnable(1, 2);
    const uint64_t second = append();
    takeAndRun();
    moveLedgerCutUnfinished();
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(second));
}

TEST_F(MoveLedgerTest, AHeldBackCopyEndsItsRequestOnlyWithTheSecondPass) {
    const uint64_t last = append();
    MOTION_REQUEST r;
    ASSERT_EQ(0, jmcMqGetAtHead(&r));
    ASSERT_EQ(0, jmcMqHoldBack(&r));
    moveLedgerServiced();
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_UNDECIDED, jmcMoveFate(last)) << "the first pass ended, the closing one is still to run";
    takeAndRun();  // the held copy
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(last));

    // The planner takes the next request while one runs: the copy is taken
    // again before the first pass ends, and waits pending behind it.
    const uint64_t early = append();
    ASSERT_EQ(0, jmcMqGetAtHead(&r));
    ASSERT_EQ(0, jmcMqHoldBack(&r));
    moveLedgerServiced();
    ASSERT_EQ(0, jmcMqGetAtHead(&r));
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_UNDECIDED, jmcMoveFate(early)) << "the first pass ended with the closing one pending";
    moveLedgerServiced();
    moveLedgerRunningEnded();
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(early));

    // A stop between the two passes cuts the request with its copy.
    const uint64_t cut = append();
    ASSERT_EQ(0, jmcMqGetAtHead(&r));
    ASSERT_EQ(0, jmcMqHoldBack(&r));
    moveLedgerServiced();
    moveLedgerRunningEnded();
    jmcMqClear();
    EXPECT_EQ(MOVE_CUT_STOPPED, jmcMoveFate(cut));
}

TEST_F(MoveLedgerTest, AMoveDecidedLongAgoAnswersEnded) {
    const uint64_t old = append();
    takeAndRun();
    moveLedgerRunningEnded();
    for (int i = 0; i < 5000; i++) {
        append();
        takeAndRun();
        moveLedgerRunningEnded();
    }
    EXPECT_EQ(MOVE_ENDED, jmcMoveFate(old));
}

}  // namespace
