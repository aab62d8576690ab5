/*
 * Checks the two queues of genque.h: CharGenQue, which holds 256 entries of bytes, and strGenQue,
 * whose capacity is given at construction. When full, both overwrite the oldest entry instead of
 * refusing the new one. The single-threaded cases check counters, entry lengths and empty takes.
 * The last case lets the test thread produce while a second thread consumes from the same Shared
 * object, then checks order and content after the join.
 */
#include "plcsrv/framework/genque.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::string take(CharGenQue &q)
{
    char out[256];
    // The filler makes bytes that the queue did not write stand out, and a length left at -1 gives
    // an empty string.
    memset(out, 0x55, sizeof out);
    int len = -1;
    q.de_queue(out, len);
    return std::string(out, (size_t)(len > 0 ? len : 0));
}

std::string text_of(size_t n)
{
    std::string t;
    for (size_t i = 0; i < n; i++) t += (char)('a' + i % 26);
    return t;
}

}  // namespace

TEST(CharGenQue, OverwritesOldestAndCounts)
{
    std::unique_ptr<CharGenQue> q(new CharGenQue);
    EXPECT_TRUE(q->is_empty());
    for (int i = 0; i < 256; i++) {
        std::string t = std::to_string(i);
        q->en_queue(t.c_str(), (int)t.size());
    }
    EXPECT_TRUE(q->is_full());
    // m_iCounts is the running total of queued entries, while m_iQueueLen stops at 256. m_iCircle
    // moves to 1 with the first overwrite, when "256" replaces "0" and leaves "1" as the oldest.
    EXPECT_EQ(q->m_iCounts, 256);
    EXPECT_EQ(q->m_iCircle, 0);
    q->en_queue("256", 3);
    EXPECT_EQ(q->m_iCounts, 257);
    EXPECT_EQ(q->m_iCircle, 1);
    EXPECT_EQ(q->m_iQueueLen, 256);
    EXPECT_EQ(take(*q), "1");
    q->clear_queue();
    EXPECT_TRUE(q->is_empty());
    EXPECT_EQ(q->m_iCounts, 0);
}

TEST(CharGenQue, LengthTable)
{
    // Whole texts are taken up to 256 bytes and dropped above that. With the split flag, 255 bytes
    // stay one entry and longer texts become two: 300 gives 255 bytes plus a zero, then 45. 511
    // fills both entries; 512 would need 257 in the second, so nothing is queued.
    struct Case {
        size_t length;
        bool split;
        std::vector<size_t> entries;  // entry lengths queued, in order
    } cases[] = {
        {300, true, {256, 45}}, {256, true, {256, 1}}, {511, true, {256, 256}},
        {512, true, {}},        {255, true, {255}},    {257, false, {}},
        {256, false, {256}},    {0, false, {0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.split ? " split" : " whole"));
        std::unique_ptr<CharGenQue> q(new CharGenQue);
        const std::string t = text_of(c.length);
        if (c.split)
            q->en_queue(t.data(), (int)t.size(), 1);
        else
            q->en_queue(t.data(), (int)t.size());
        ASSERT_EQ((size_t)q->m_iQueueLen, c.entries.size());
        std::string joined;
        for (size_t want : c.entries) {
            std::string e = take(*q);
            ASSERT_EQ(e.size(), want);
            // A split's first entry is 255 text bytes and a zero byte.
            if (c.entries.size() == 2 && joined.empty()) {
                EXPECT_EQ(e[255], '\0');
                e.resize(255);
            }
            joined += e;
        }
        if (!c.entries.empty()) {
            EXPECT_EQ(joined, t);
        }
    }
}

TEST(CharGenQue, EmptyTakeLeavesBuffer)
{
    CharGenQue *q = new CharGenQue;
    char out[256];
    memset(out, 'x', sizeof out);
    int len = 99;
    q->de_queue(out, len);
    // An empty take is told by a length of 0 alone; the buffer keeps its old bytes.
    EXPECT_EQ(len, 0);
    EXPECT_EQ(out[0], 'x');
    EXPECT_EQ(out[255], 'x');
    delete q;

    strGenQue s(2);
    EXPECT_EQ(s.de_queue(), "");
    s.en_queue("a");
    s.en_queue("b");
    // With room for two, "c" pushes out "a".
    s.en_queue("c");
    EXPECT_TRUE(s.is_full());
    EXPECT_EQ(s.de_queue(), "b");
    EXPECT_EQ(s.de_queue(), "c");
    EXPECT_TRUE(s.is_empty());
}

namespace {

// Only the consumer touches seen and torn until the join, so they need no lock.
struct Shared {
    CharGenQue q;
    bool done = false;
    std::vector<int> seen;
    int torn = 0;
};

const int kEntries = 100000;

void *consume(void *arg)
{
    Shared *s = (Shared *)arg;
    char out[256];
    for (;;) {
        // The flag is read before the take. Read after an empty take, it could have been set
        // together with new entries in between, and the loop would leave them behind.
        const bool finished = __atomic_load_n(&s->done, __ATOMIC_SEQ_CST);
        int len = 0;
        s->q.de_queue(out, len);
        if (len == 0) {
            if (finished) break;
            continue;
        }
        // Each entry is its number, a blank and the number again.
        int a = -1, b = -2;
        // The longest entry is "99999 99999", 11 bytes, so the terminator stays inside the buffer.
        out[len] = '\0';
        if (sscanf(out, "%d %d", &a, &b) != 2 || a != b)
            s->torn++;
        else
            s->seen.push_back(a);
    }
    return nullptr;
}

}  // namespace

TEST(CharGenQue, ProducerAndConsumerThreads)
{
    std::unique_ptr<Shared> s(new Shared);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, nullptr, consume, s.get()), 0);
    for (int i = 0; i < kEntries; i++) {
        char text[64];
        int n = snprintf(text, sizeof text, "%d %d", i, i);
        s->q.en_queue(text, n);
    }
    __atomic_store_n(&s->done, true, __ATOMIC_SEQ_CST);
    pthread_join(t, nullptr);

    EXPECT_EQ(s->torn, 0);
    ASSERT_FALSE(s->seen.empty());
    // Entries come out in order; a gap is an entry overwritten while the
    // queue was full, so it can only be 256 or more entries behind the
    // producer, and the newest 256 are never lost.
    for (size_t i = 1; i < s->seen.size(); i++) ASSERT_LT(s->seen[i - 1], s->seen[i]);
    ASSERT_GE(s->seen.size(), 256u);
    // The newest entries are 99744 to 99999; the producer had nothing left to overwrite them with.
    for (size_t i = 0; i < 256; i++)
        EXPECT_EQ(s->seen[s->seen.size() - 256 + i], kEntries - 256 + (int)i);
    // The total includes entries overwritten before the consumer saw them.
    EXPECT_EQ(s->q.m_iCounts, kEntries);
}
