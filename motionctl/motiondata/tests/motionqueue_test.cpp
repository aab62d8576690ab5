#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "motionctl/motiondata/jmcmotionparamblock.h"

namespace {

// The operations of one ring, so that mrq and simq run through the same cases.
struct QueueOps {
    const char *name;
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

void PrintTo(const QueueOps &q, std::ostream *os) { *os << q.name; }

MOTION_REQUEST request(int id, int interMode = JOINT) {
    MOTION_REQUEST r;
    std::memset(&r, 0, sizeof r);
    r.motionId = id;
    r.interMode = interMode;
    r.curLine = id * 3 + 1;
    r.goalPos.p.x = id * 0.5;
    r.jointPos.v[5] = -id;
    r.jTorque[5] = id + 0.25;
    return r;
}

class MotionQueueTest : public ::testing::TestWithParam<QueueOps> {
protected:
    void SetUp() override {
        std::memset(&mpb, 0, sizeof mpb);
        mpb.state = TGEN_IDLE;
        GetParam().init();
    }
};

TEST_P(MotionQueueTest, EmptyQueueReportsNothingAndLeavesTheCallerRecord) {
    const QueueOps &q = GetParam();
    EXPECT_EQ(q.length(), 0);
    EXPECT_EQ(q.isEmpty(), 1);
    EXPECT_EQ(q.isFull(), 0);

    MOTION_REQUEST out = request(77);
    EXPECT_EQ(q.take(&out), -1);
    EXPECT_EQ(out.motionId, 77);
    EXPECT_EQ(out.curLine, 77 * 3 + 1);
}

TEST_P(MotionQueueTest, HoldsTwoHundredFiftyFiveAndRefusesTheNextWithItsMessage) {
    const QueueOps &q = GetParam();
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
                             return std::string(info.param.name);
                         });

class MotionQueueDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&mpb, 0, sizeof mpb);
        jmcMqInit();
        jmcSimqInit();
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

    mpb.state = TGEN_IDLE;
    EXPECT_EQ(jmcMqAddToTail(&joint), 0);
    EXPECT_EQ(jmcSimqAddToTail(&joint), 0);
}

TEST_F(MotionQueueDragTest, DragRefusalComesBeforeTheFullQueueMessage) {
    mpb.state = TGEN_IDLE;
    for (int i = 0; i < 255; i++) {
        MOTION_REQUEST r = request(i);
        ASSERT_EQ(jmcMqAddToTail(&r), 0);
    }
    mpb.state = TGEN_DRAG;
    MOTION_REQUEST joint = request(300, JOINT);
    MOTION_REQUEST torque = request(301, SERVOJTORQUE);

    testing::internal::CaptureStdout();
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
        MOTION_REQUEST r = request(-1);
        ASSERT_EQ(jmcSimqAddToTail(&r), 0);
        ASSERT_EQ(jmcSimqGetAtHead(&out), 0);
    }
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
    mpb.motionCmdNum = 20;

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
    constexpr int kCount = 200000;

    std::thread producer([] {
        for (int i = 0; i < kCount; i++) {
            MOTION_REQUEST r = request(i);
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
        if (out.curLine != id * 3 + 1 || out.goalPos.p.x != id * 0.5 || out.jointPos.v[5] != -id ||
            out.jTorque[5] != id + 0.25) {
            torn++;
        }
        seen.push_back(id);
    }
    producer.join();

    EXPECT_EQ(torn, 0);
    EXPECT_EQ(jmcMqLength(), 0);
    int outOfOrder = 0;
    for (int i = 0; i < kCount; i++) {
        if (seen[i] != i) {
            outOfOrder++;
        }
    }
    EXPECT_EQ(outOfOrder, 0);
}

}  // namespace
