// The record rings under the threads that share them: a producer that
// empties a full ring itself (as the motion thread does with the streamed
// set-point records), another thread that empties it now and then (a stop),
// a consumer that takes records and a peeker that reads them where they lie.
// Every copy handed out must be one whole record, and the consumer must get
// each record at most once and in the order it was added.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "motionctl/controller/jmcmotionplanner.h"
#include "motionctl/controller/jmcmotionplanner_testhooks.h"
#include "motionctl/iofault/jmcmotionstate.h"

namespace {

// Every field follows from the number, so a copy made of two records shows.
SERVOJPARA_REQUEST numbered(uint64_t number)
{
    SERVOJPARA_REQUEST r = {};
    r.servoJCmdNum = number;
    for (int i = 0; i < 6; i++) r.servoJPos[i] = (double)(number * 6 + (uint64_t)i);
    r.servoJGetCmdTime = ~number;
    r.servoJCmdDoneTime = number * 0x9E3779B97F4A7C15ull;
    return r;
}

bool whole(const SERVOJPARA_REQUEST &r)
{
    const SERVOJPARA_REQUEST expected = numbered(r.servoJCmdNum);
    for (int i = 0; i < 6; i++)
        if (r.servoJPos[i] != expected.servoJPos[i]) return false;
    return r.servoJGetCmdTime == expected.servoJGetCmdTime && r.servoJCmdDoneTime == expected.servoJCmdDoneTime;
}

TEST(PlannerRings, RecordsAreTakenOnceInOrderAndCopiedWholeWhileOtherThreadsClear)
{
    ASSERT_EQ(0, jmcDragState()) << "the ring refuses records while the arm is dragged";
    jmcServoJParaqInit();

    constexpr uint64_t kRecords = 500000;
    // On few CPUs the producer can add its records before the reading threads
    // ran at all: it starts once they have started, and goes on, giving way
    // now and then, until both have read that many, twenty times its records
    // at the most.
    constexpr uint64_t kReadsAtLeast = 100, kRecordsAtMost = 20 * kRecords;
    std::atomic<bool> producing{true};
    std::atomic<int> refusedAdds{0}, tornTakes{0}, takenTwiceOrBack{0}, tornPeeks{0}, peeksBehind{0};
    std::atomic<uint64_t> taken{0}, peeked{0};
    std::atomic<int> started{0};

    std::thread producer([&] {
        while (started < 3) std::this_thread::yield();
        for (uint64_t number = 1; number <= kRecordsAtMost; number++) {
            const bool readEnough = taken >= kReadsAtLeast && peeked >= kReadsAtLeast;
            if (number > kRecords) {
                if (readEnough) break;
                if (number % 256 == 0) std::this_thread::yield();
            }
            if (jmcServoJParaqIsFull()) jmcServoJParaqClear();
            // Only this thread fills the ring, so there is room now.
            if (jmcServoJParaqAddToTail(numbered(number)) != 0) refusedAdds++;
        }
        producing = false;
    });
    std::thread clearer([&] {
        started++;
        for (unsigned i = 0; producing; i++) {
            if (i % 64 == 0) jmcServoJParaqClear();
            std::this_thread::yield();
        }
    });
    std::thread consumer([&] {
        started++;
        uint64_t last = 0;
        SERVOJPARA_REQUEST r;
        while (producing || !jmcServoJParaqIsEmpty()) {
            if (jmcServoJParaqGetAtHead(&r) != 0) continue;
            taken++;
            if (!whole(r)) {
                tornTakes++;
                continue;
            }
            if (r.servoJCmdNum <= last) takenTwiceOrBack++;
            last = r.servoJCmdNum;
        }
    });
    std::thread peeker([&] {
        started++;
        // The record at the head only moves on, and the one n behind it is
        // at least n numbers further.
        uint64_t headFloor = 0;
        SERVOJPARA_REQUEST r;
        for (int n = 0; producing; n = (n + 1) % 4) {
            if (jmcServoJParaqReadAtN(&r, n) != 0) continue;
            peeked++;
            if (!whole(r)) {
                tornPeeks++;
                continue;
            }
            if (r.servoJCmdNum < headFloor + (uint64_t)n) peeksBehind++;
            if (n == 0) headFloor = r.servoJCmdNum;
        }
    });
    producer.join();
    clearer.join();
    consumer.join();
    peeker.join();
    jmcServoJParaqInit();

    EXPECT_EQ(0, refusedAdds.load());
    EXPECT_EQ(0, tornTakes.load()) << "of " << taken.load() << " records taken";
    EXPECT_EQ(0, takenTwiceOrBack.load()) << "of " << taken.load() << " records taken";
    EXPECT_EQ(0, tornPeeks.load()) << "of " << peeked.load() << " peeks";
    EXPECT_EQ(0, peeksBehind.load()) << "of " << peeked.load() << " peeks";
    EXPECT_GE(taken.load(), kReadsAtLeast);
    EXPECT_GE(peeked.load(), kReadsAtLeast);
}

// Between a reader's copy and its check the head goes a full lap, by clears
// or by takes, back to the slot it copied, which now holds a newer record:
// the slot and the head's slot bits are as they were, only the count of the
// head's moves tells. A peek copies again, and a take answers -1 and leaves
// the newer record for the next take.
bool s_lapByClears = false;
bool s_lapArmed = false;

void lapTheHeadOnce()
{
    if (!s_lapArmed) return;
    s_lapArmed = false;  // the lap's own takes run the seam as well
    SERVOJPARA_REQUEST dropped;
    for (int move = 0; move < 256; move++) {
        if (move > 0) jmcServoJParaqAddToTail(numbered(1000 + (uint64_t)move));
        if (s_lapByClears) jmcServoJParaqClear();
        else jmcServoJParaqGetAtHead(&dropped);
    }
    jmcServoJParaqAddToTail(numbered(2));
}

TEST(PlannerRings, ACopyWhoseSlotTheHeadLappedIsMadeAgainOrRefused)
{
    ASSERT_EQ(0, jmcDragState()) << "the ring refuses records while the arm is dragged";
    struct SeamOff {
        ~SeamOff()
        {
            jmcSetRingSeamForTest(nullptr);
            jmcServoJParaqInit();
        }
    } seamOff;
    jmcSetRingSeamForTest(lapTheHeadOnce);
    for (bool byClears : {true, false}) {
        for (bool peek : {true, false}) {
            SCOPED_TRACE(std::string(peek ? "peek" : "take") + ", lap by " + (byClears ? "clears" : "takes"));
            jmcServoJParaqInit();
            ASSERT_EQ(0, jmcServoJParaqAddToTail(numbered(1)));
            s_lapByClears = byClears;
            s_lapArmed = true;
            SERVOJPARA_REQUEST r = numbered(0);
            if (peek) {
                ASSERT_EQ(0, jmcServoJParaqReadAtN(&r, 0));
                ASSERT_FALSE(s_lapArmed) << "the peek no longer runs the seam";
                EXPECT_TRUE(whole(r));
                EXPECT_EQ(2u, r.servoJCmdNum) << "the peek answered the record the lap dropped";
            } else {
                EXPECT_EQ(-1, jmcServoJParaqGetAtHead(&r));
                ASSERT_FALSE(s_lapArmed) << "the take no longer runs the seam";
                EXPECT_EQ(0u, r.servoJCmdNum) << "a refused take changed the caller's record";
            }
            EXPECT_EQ(0, jmcServoJParaqGetAtHead(&r));
            EXPECT_EQ(2u, r.servoJCmdNum);
            EXPECT_EQ(1, jmcServoJParaqIsEmpty());
        }
    }
}

// The external-axis and soft PLC I/O rings take requests from every command
// thread at once (XML-RPC connections, the command lines, programs) while the
// motion thread takes them: each record comes out once and whole, and each
// producer's in the order it added them.
template <typename Record>
struct FilledRing {
    const char *name;
    int (*init)(void);
    int (*length)(void);
    int (*isEmpty)(void);
    int (*add)(Record);
    int (*take)(Record *);
    Record (*numbered)(int);
    bool (*whole)(const Record &, int *number);
};

SOFTPLC_IO_REQUEST ioNumbered(int n)
{
    SOFTPLC_IO_REQUEST r = {};
    r.lineNum = n;
    r.no = n * 7;
    r.ms = n ^ 0x5555;
    r.motionCmdNum = ~n;
    return r;
}

bool ioWhole(const SOFTPLC_IO_REQUEST &r, int *number)
{
    *number = r.lineNum;
    return r.no == r.lineNum * 7 && r.ms == (r.lineNum ^ 0x5555) && r.motionCmdNum == ~r.lineNum;
}

EXAXIS_REQUEST exNumbered(int n)
{
    EXAXIS_REQUEST r = {};
    for (int k = 0; k < 4; k++) r.exAxisTargetPos[k] = n * 4.0 + k;
    r.exAxisVel = -n;
    r.exAxisAcc = n + 0.5;
    return r;
}

bool exWhole(const EXAXIS_REQUEST &r, int *number)
{
    *number = (int)-r.exAxisVel;
    for (int k = 0; k < 4; k++)
        if (r.exAxisTargetPos[k] != *number * 4.0 + k) return false;
    return r.exAxisAcc == *number + 0.5;
}

template <typename Record>
void manyProducersOneConsumer(const FilledRing<Record> &ring)
{
    SCOPED_TRACE(ring.name);
    constexpr int kProducers = 3, kEach = 60000, kStride = 1000000;
    ring.init();
    std::atomic<int> running{kProducers}, refused{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; p++) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kEach; i++) {
                while (ring.length() > 200) std::this_thread::yield();
                if (ring.add(ring.numbered(p * kStride + i)) != 0) refused++;
                if (i % 7 == p) std::this_thread::yield();
            }
            running--;
        });
    }
    std::vector<int> last(kProducers, -1);
    int taken = 0, torn = 0, twiceOrBack = 0, stale = 0;
    Record r;
    while (running > 0 || ring.isEmpty() == 0) {
        if (ring.take(&r) != 0) {
            std::this_thread::yield();
            continue;
        }
        taken++;
        int number = 0;
        if (!ring.whole(r, &number)) {
            torn++;
            continue;
        }
        const int p = number / kStride;
        if (number < 0 || p >= kProducers) {
            stale++;
            continue;
        }
        if (number % kStride <= last[p]) twiceOrBack++;
        last[p] = number % kStride;
    }
    for (std::thread &t : producers) t.join();
    ring.init();

    EXPECT_EQ(0, refused.load());
    EXPECT_EQ(0, torn);
    EXPECT_EQ(0, stale);
    EXPECT_EQ(0, twiceOrBack);
    EXPECT_EQ(kProducers * kEach, taken);
}

TEST(PlannerRings, CommandThreadRingsTakeAppendsFromManyThreadsAtOnce)
{
    manyProducersOneConsumer(FilledRing<SOFTPLC_IO_REQUEST>{"ioq", jmcIOqInit, jmcIOqLength, jmcIOqIsEmpty,
                                                            jmcIOqAddToTail, jmcIOqGetAtHead, ioNumbered, ioWhole});
    manyProducersOneConsumer(FilledRing<EXAXIS_REQUEST>{"exq", jmcExqInit, jmcExqLength, jmcExqIsEmpty,
                                                        jmcExqAddToTail, jmcExqGetAtHead, exNumbered, exWhole});
}

}  // namespace
