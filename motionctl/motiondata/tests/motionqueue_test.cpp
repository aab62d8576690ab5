/*
 * Puts numbered requests into the two rings, mrq and simq, and checks that they come out once,
 * unmixed and in order. A table of function pointers lets one set of cases run on both rings,
 * first on a single thread and later with several producers against one consumer. The rings and
 * mpb are globals, and mpb.state decides whether an add is accepted, so the tests set the state
 * and initialise the rings before adding. For mrq the last part also compares the ledger's numbers
 * and fates with what was taken and what a clear removed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "motionctl/motiondata/jmcmotionparamblock.h"
#include "motionctl/motiondata/jmcmoveledger.h"

namespace {

// The operations of one ring, so that mrq and simq run through the same cases.
struct QueueOps {
    const char *name;
    // Gives the tests a direct view of head and tail, and tells mrq from simq in the producer
    // rounds.
    MOTION_QUEUE *queue;
    int (*init)();
    int (*length)();
    int (*isEmpty)();
    int (*isFull)();
    int (*add)(const MOTION_REQUEST *);
    int (*take)(MOTION_REQUEST *);
    const char *fullMessage;
};

const QueueOps kQueues[] = {
    {"mrq", &mrq, jmcMqInit, jmcMqLength, jmcMqIsEmpty, jmcMqIsFull, jmcMqAddToTail, jmcMqGetAtHead,
     "The cmd queue is full!!!\n"},
    {"simq", &simq, jmcSimqInit, jmcSimqLength, jmcSimqIsEmpty, jmcSimqIsFull, jmcSimqAddToTail,
     jmcSimqGetAtHead, "The cmd sim queue is full!!!\n"},
};

// GoogleTest finds this by argument type and prints the ring's name instead of the raw bytes of
// the struct.
void PrintTo(const QueueOps &q, std::ostream *os) { *os << q.name; }

MOTION_REQUEST request(int id, int interMode = JOINT) {
    MOTION_REQUEST r;
    // Clears the fields not set below, so no record carries leftovers from the stack.
    std::memset(&r, 0, sizeof r);
    r.motionId = id;
    r.interMode = interMode;
    r.curLine = id * 3 + 1;
    // Halves and quarters are exact in binary, so whole can compare these values with ==.
    r.goalPos.p.x = id * 0.5;
    r.jointPos.v[5] = -id;
    r.jTorque[5] = id + 0.25;
    return r;
}

// Every field follows from the id, so a copy made of two requests shows.
bool whole(const MOTION_REQUEST &r) {
    const int id = r.motionId;
    return r.curLine == id * 3 + 1 && r.goalPos.p.x == id * 0.5 && r.jointPos.v[5] == -id && r.jTorque[5] == id + 0.25;
}

class MotionQueueTest : public ::testing::TestWithParam<QueueOps> {
protected:
    void SetUp() override {
        std::memset(&mpb, 0, sizeof mpb);
        // The state must not be TGEN_DRAG, in which the adds of these tests would be refused.
        mpb.state = TGEN_IDLE;
        GetParam().init();
    }
};

TEST_P(MotionQueueTest, EmptyQueueReportsNothingAndLeavesTheCallerRecord) {
    const QueueOps &q = GetParam();
    EXPECT_EQ(q.length(), 0);
    EXPECT_EQ(q.isEmpty(), 1);
    EXPECT_EQ(q.isFull(), 0);

    // A recognisable record, so that a failed take that still writes to the caller's memory is
    // caught.
    MOTION_REQUEST out = request(77);
    EXPECT_EQ(q.take(&out), -1);
    EXPECT_EQ(out.motionId, 77);
    EXPECT_EQ(out.curLine, 77 * 3 + 1);
}

TEST_P(MotionQueueTest, HoldsTwoHundredFiftyFiveAndRefusesTheNextWithItsMessage) {
    const QueueOps &q = GetParam();
    // The indices wrap at 256 but the ring holds 255. With one slot left free, equal head and tail
    // can only mean empty.
    for (int i = 0; i < 255; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(q.add(&r), 0) << i;
    }
    EXPECT_EQ(q.length(), 255);
    EXPECT_EQ(q.isFull(), 1);
    EXPECT_EQ(q.isEmpty(), 0);

    MOTION_REQUEST extra = request(999);
    testing::internal::CaptureStdout();
    EXPECT_EQ(q.add(&extra), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), q.fullMessage);
    EXPECT_EQ(q.length(), 255);

    // The refused request was not stored: the queue drains in order.
    MOTION_REQUEST out;
    for (int i = 0; i < 255; i++) {
        ASSERT_EQ(q.take(&out), 0);
        ASSERT_EQ(out.motionId, i);
    }
    EXPECT_EQ(q.take(&out), -1);
}

TEST_P(MotionQueueTest, IndicesWrapAroundInOrder) {
    const QueueOps &q = GetParam();
    MOTION_REQUEST out;
    // 300 add and take pairs run past the end of the ring once, leaving head and tail at 300 - 256
    // = 44.
    for (int i = 0; i < 300; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(q.add(&r), 0);
        ASSERT_EQ(q.take(&out), 0);
        ASSERT_EQ(out.motionId, i);
        ASSERT_EQ(out.curLine, i * 3 + 1);
    }
    EXPECT_EQ(q.queue->head, 300 % 256);
    EXPECT_EQ(q.queue->tail, 300 % 256);
    EXPECT_EQ(q.length(), 0);

    // A full ring across the wrap point still holds 255.
    for (int i = 0; i < 255; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(q.add(&r), 0);
    }
    EXPECT_EQ(q.isFull(), 1);
    EXPECT_EQ(q.length(), 255);
}

INSTANTIATE_TEST_SUITE_P(BothQueues, MotionQueueTest, ::testing::ValuesIn(kQueues),
                         [](const ::testing::TestParamInfo<QueueOps> &info) {
                             // The ring's name becomes the last part of the test name, so it must
                             // be unique and hold only letters, digits or underscores.
                             return std::string(info.param.name);
                         });

class MotionQueueDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&mpb, 0, sizeof mpb);
        jmcMqInit();
        jmcSimqInit();
        // Set last, so that both rings are initialised before adds become restricted.
        mpb.state = TGEN_DRAG;
    }
};

TEST_F(MotionQueueDragTest, OnlyStreamedJointTorquesReachTheMotionQueue) {
    MOTION_REQUEST torque = request(1, SERVOJTORQUE);
    MOTION_REQUEST joint = request(2, JOINT);

    testing::internal::CaptureStdout();
    EXPECT_EQ(jmcMqAddToTail(&torque), 0);
    EXPECT_EQ(jmcMqAddToTail(&joint), -1);
    EXPECT_EQ(jmcSimqAddToTail(&torque), -1);
    EXPECT_EQ(jmcSimqAddToTail(&joint), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    EXPECT_EQ(jmcMqLength(), 1);
    EXPECT_EQ(jmcSimqLength(), 0);

    // The request refused above is accepted once the state changes, so the refusal came from the
    // drag state and not from the request.
    mpb.state = TGEN_IDLE;
    EXPECT_EQ(jmcMqAddToTail(&joint), 0);
    EXPECT_EQ(jmcSimqAddToTail(&joint), 0);
}

TEST_F(MotionQueueDragTest, DragRefusalComesBeforeTheFullQueueMessage) {
    // The ring has to be filled while idle, because drag would turn these JOINT requests away.
    mpb.state = TGEN_IDLE;
    for (int i = 0; i < 255; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(jmcMqAddToTail(&r), 0);
    }
    mpb.state = TGEN_DRAG;
    MOTION_REQUEST joint = request(300, JOINT);
    MOTION_REQUEST torque = request(301, SERVOJTORQUE);

    testing::internal::CaptureStdout();
    // The ring is full, yet nothing is printed: the drag check answers before the full check is
    // reached. The torque request passes the drag check and so gets the message.
    EXPECT_EQ(jmcMqAddToTail(&joint), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    EXPECT_EQ(jmcMqAddToTail(&torque), -1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "The cmd queue is full!!!\n");
    EXPECT_EQ(jmcMqLength(), 255);
}

TEST(SimulationQueueTest, ReadAtNPeeksFromTheHeadAcrossTheWrap) {
    std::memset(&mpb, 0, sizeof mpb);
    mpb.state = TGEN_IDLE;
    jmcSimqInit();
    MOTION_REQUEST out;
    for (int i = 0; i < 250; i++) {  // move head to 250
        // The id -1 stays behind in the used slots, so a peek that lands past the tail does not
        // return a plausible id.
        MOTION_REQUEST r = request(-1);
        ASSERT_EQ(jmcSimqAddToTail(&r), 0);
        ASSERT_EQ(jmcSimqGetAtHead(&out), 0);
    }
    // These ten fill slots 250 to 255 and then 0 to 3.
    for (int i = 0; i < 10; i++) {
        MOTION_REQUEST r = request(100 + i);
        ASSERT_EQ(jmcSimqAddToTail(&r), 0);
    }
    ASSERT_EQ(simq.head, 250);
    ASSERT_EQ(jmcSimqLength(), 10);

    ASSERT_EQ(jmcSimqReadAtN(&out, 9), 0);
    EXPECT_EQ(out.motionId, 109);
    EXPECT_EQ(simq.mq[3].motionId, 109);  // (250 + 9) mod 256
    ASSERT_EQ(jmcSimqReadAtN(&out, 0), 0);
    EXPECT_EQ(out.motionId, 100);

    // Marks the record again, so that the two refused peeks, one past the last request and one
    // before the head, can be seen to write nothing.
    out = request(5);
    EXPECT_EQ(jmcSimqReadAtN(&out, 10), -1);
    EXPECT_EQ(jmcSimqReadAtN(&out, -1), -1);
    EXPECT_EQ(out.motionId, 5);
    EXPECT_EQ(jmcSimqLength(), 10);  // peeking removes nothing

    jmcSimqClear();
    EXPECT_EQ(jmcSimqReadAtN(&out, 0), -1);
}

TEST(MotionQueueClearTest, EmptiesTheQueueAndResetsTheMotionCount) {
    std::memset(&mpb, 0, sizeof mpb);
    mpb.state = TGEN_IDLE;
    jmcMqInit();
    for (int i = 0; i < 20; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(jmcMqAddToTail(&r), 0);
    }
    // Set by hand, so the zero checked below has to come from the clear.
    mpb.motionCmdNum = 20;

    // Clear answers 1, whereas a successful add or take answers 0.
    EXPECT_EQ(jmcMqClear(), 1);
    EXPECT_EQ(jmcMqLength(), 0);
    EXPECT_EQ(jmcMqIsEmpty(), 1);
    EXPECT_EQ(mpb.motionCmdNum, 0);

    // The cleared ring is consistent: the next request is the next one out.
    MOTION_REQUEST r = request(42), out;
    ASSERT_EQ(jmcMqAddToTail(&r), 0);
    ASSERT_EQ(jmcMqGetAtHead(&out), 0);
    EXPECT_EQ(out.motionId, 42);
}

// A builder thread and the motion thread share mrq without a lock: every
// request arrives once, in order, and whole.
TEST(MotionQueueConcurrencyTest, ProducerAndConsumerLoseAndDuplicateNothing) {
    std::memset(&mpb, 0, sizeof mpb);
    mpb.state = TGEN_IDLE;
    jmcMqInit();
    // Enough to go round the 256 slots about 781 times.
    constexpr int kCount = 200000;

    std::thread producer([] {
        for (int i = 0; i < kCount; i++) {
            MOTION_REQUEST r = request(i);
            // With a single producer, room once seen cannot be taken by anyone else, so the add
            // that follows must succeed.
            while (jmcMqIsFull() == 1) {
                std::this_thread::yield();
            }
            ASSERT_EQ(jmcMqAddToTail(&r), 0);
        }
    });

    std::vector<int> seen;
    seen.reserve(kCount);
    int torn = 0;
    MOTION_REQUEST out;
    while (static_cast<int>(seen.size()) < kCount) {
        if (jmcMqGetAtHead(&out) != 0) {
            std::this_thread::yield();
            continue;
        }
        const int id = out.motionId;
        // Counted instead of asserted: returning early would destroy a std::thread that has not
        // been joined, which ends the program.
        if (!whole(out)) torn++;
        seen.push_back(id);
    }
    producer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(jmcMqLength(), 0);
    // One count at the end replaces what could be a message for each of 200000 entries.
    int outOfOrder = 0;
    for (int i = 0; i < kCount; i++) {
        if (seen[i] != i) {
            outOfOrder++;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
}


// Every command thread (each XML-RPC connection, the command lines, the
// programs) appends to mrq while the motion thread takes from it and now and
// then clears it; simq is appended to the same way. Each round draws the
// number of producers, their counts, their pauses and, for mrq, the
// consumer's clears from its seed. Every request is taken once and whole or,
// when a clear took it, decided cut; each producer's requests come out in its
// own order; every mrq request has its own ledger number, and the numbers
// follow the queue's order.
struct AppendedRequest {
    int id;
    uint64_t number;
};

const char kQueueSeedEnv[] = "MOTION_QUEUE_SEED";

void runProducersAndConsumer(const QueueOps &q, unsigned seed) {
    // Ledger numbers, fates and clears are checked for mrq only.
    const bool ledger = q.queue == &mrq;
    std::mt19937 draw(seed);
    // Gives two to four producers.
    const int producers = 2 + (int)(draw() % 3);
    // Fewer than the ledger's 4096 records, so every fate can be read at the end.
    const int perProducer = 400 + (int)(draw() % (3600 / producers - 400));
    // About one seed in three runs without clears; the others clear once in 50 to 449 take
    // attempts. The draw is made for simq too, so a seed gives both rings the same pauses.
    const unsigned clearDraw = draw() % 3 == 0 ? 0 : 50 + draw() % 400;
    const unsigned clearOneIn = ledger ? clearDraw : 0;
    const std::string replay = "replay: " + std::string(kQueueSeedEnv) + "=" + std::to_string(seed) +
                               " build/motionctl_motiondata_tests --gtest_filter=MotionQueueConcurrencyTest/MotionQueueProducersTest.*/" + q.name;

    // Sized before the threads start and written by one producer per entry, so no lock is needed.
    std::vector<std::vector<AppendedRequest>> appended(producers);
    std::vector<unsigned> pauseSeeds;
    // Drawn here because the generator must not be shared between threads. A seed repeats the
    // counts and pauses, but not the exact interleaving of the threads.
    for (int p = 0; p < producers; p++) pauseSeeds.push_back(draw());
    std::atomic<int> running{producers}, refused{0};
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; p++) {
        threads.emplace_back([&, p] {
            std::mt19937 pauses(pauseSeeds[p]);
            for (int i = 0; i < perProducer; i++) {
                // The id carries its producer and index: 200017 is request 17 of producer 2.
                MOTION_REQUEST r = request(p * 100000 + i);
                // Room is looked for as the move built-ins do; another
                // producer may take the last slot between.
                while (q.length() > 200) std::this_thread::yield();
                if (q.add(&r) != 0) {
                    refused++;
                    continue;
                }
                // The number must be read on the appending thread and before its next add, which
                // would replace it.
                appended[p].push_back({r.motionId, jmcMoveLastIssuedHere()});
                if (pauses() % 8 == 0) std::this_thread::yield();
            }
            running--;
        });
    }

    std::vector<int> taken;
    int torn = 0;
    unsigned takes = 0;
    MOTION_REQUEST out;
    // running is read before isEmpty on purpose. Once it is 0 nothing more can be added, so an
    // empty ring is final; in the other order a last request could slip in between the two reads
    // and be left behind.
    while (running > 0 || q.isEmpty() == 0) {
        // Clears happen on the consumer's own thread, between two takes, and attempts on an empty
        // ring count as well.
        if (clearOneIn != 0 && ++takes % clearOneIn == 0) jmcMqClear();
        if (q.take(&out) != 0) {
            std::this_thread::yield();
            continue;
        }
        const int id = out.motionId;
        if (!whole(out)) torn++;
        taken.push_back(id);
    }
    for (std::thread &t : threads) t.join();

    EXPECT_EQ(0, refused.load()) << replay;
    EXPECT_EQ(0, torn) << replay;
    std::vector<uint64_t> numberOf(producers * 100000, 0);
    std::set<uint64_t> numbers;
    for (const std::vector<AppendedRequest> &own : appended) {
        for (const AppendedRequest &a : own) {
            numberOf[a.id] = a.number;
            numbers.insert(a.number);
        }
    }
    size_t appendedCount = 0;
    for (const std::vector<AppendedRequest> &own : appended) appendedCount += own.size();
    // The set drops duplicates, so a number issued twice makes it smaller than the count.
    if (ledger) {
        EXPECT_EQ(appendedCount, numbers.size()) << "two requests had one ledger number; " << replay;
    }

    // Taken once, each producer's in its order, the numbers rising in the
    // order the requests came out.
    std::vector<int> lastIndex(producers, -1);
    std::set<int> takenIds;
    int twice = 0, backwards = 0, numbersBack = 0;
    uint64_t lastNumber = 0;
    for (int id : taken) {
        // Also keeps the id within the bounds of numberOf and lastIndex.
        if (id < 0 || id >= producers * 100000) {
            twice++;  // never appended: a stale slot
            continue;
        }
        if (!takenIds.insert(id).second) twice++;
        // Only a rising index is required, not the next one, because a clear may leave gaps: 7
        // then 12 is fine, 7 then 5 is not.
        if (id % 100000 <= lastIndex[id / 100000]) backwards++;
        lastIndex[id / 100000] = id % 100000;
        // Compares across producers: the ledger's numbering must agree with the order in which the
        // ring hands requests out.
        if (ledger && numberOf[id] <= lastNumber) numbersBack++;
        lastNumber = numberOf[id];
    }
    EXPECT_EQ(0, twice) << "of " << taken.size() << " taken; " << replay;
    EXPECT_EQ(0, backwards) << replay;
    EXPECT_EQ(0, numbersBack) << replay;

    // What was not taken was cut by a clear, and nothing taken was.
    int lost = 0, takenButCut = 0;
    for (const std::vector<AppendedRequest> &own : appended) {
        for (const AppendedRequest &a : own) {
            // simq requests count as undecided, so any of them that was not taken is reported as
            // lost.
            const int fate = ledger ? jmcMoveFate(a.number) : MOVE_UNDECIDED;
            const bool cut = fate == MOVE_CUT_STOPPED || fate == MOVE_CUT_DISABLED;
            if (takenIds.count(a.id) == 0 && !cut) lost++;
            if (takenIds.count(a.id) != 0 && cut) takenButCut++;
        }
    }
    EXPECT_EQ(0, lost) << "of " << appendedCount << " appended, " << taken.size() << " taken; " << replay;
    EXPECT_EQ(0, takenButCut) << replay;
    if (clearOneIn == 0) {
        EXPECT_EQ(appendedCount, taken.size()) << replay;
    }
}

class MotionQueueProducersTest : public ::testing::TestWithParam<QueueOps> {};

TEST_P(MotionQueueProducersTest, ProducersOnManyThreadsLoseDoubleAndReorderNothing) {
    // Put back at the end, so changes to mcb during the rounds do not reach later tests.
    const MOTION_CONTROL_BLOCK savedMcb = mcb;
    std::memset(&mpb, 0, sizeof mpb);
    mpb.state = TGEN_IDLE;
    const char *fixed = std::getenv(kQueueSeedEnv);
    std::vector<unsigned> seeds;
    // With the variable set to 17, only seed 17 runs; unset or empty gives seeds 1 to 40.
    if (fixed != nullptr && fixed[0] != '\0') {
        seeds.push_back((unsigned)std::strtoul(fixed, nullptr, 10));
    } else {
        for (unsigned seed = 1; seed <= 40; seed++) seeds.push_back(seed);
    }
    for (unsigned seed : seeds) {
        GetParam().init();
        runProducersAndConsumer(GetParam(), seed);
        // Stops at the first failing seed, so its replay line is not buried under later rounds.
        if (::testing::Test::HasFailure()) break;
    }
    GetParam().init();
    mcb = savedMcb;
}

// This prefix, the suite name and the ring's name are spelled out in the replay filter of
// runProducersAndConsumer; a renaming has to be made in both places.
INSTANTIATE_TEST_SUITE_P(MotionQueueConcurrencyTest, MotionQueueProducersTest, ::testing::ValuesIn(kQueues),
                         [](const ::testing::TestParamInfo<QueueOps> &info) {
                             return std::string(info.param.name);
                         });

}  // namespace
