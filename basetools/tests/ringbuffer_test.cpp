/*
 * Exercises the fixed-size ring of command records, which holds at most 127 and drops the oldest
 * when another one arrives. Records are numbered in the order they are queued, so a drain that
 * yields consecutive ids proves that nothing was lost, doubled or reordered. A small owner type
 * allocates and initialises a ring for each case, and a table varies the fill level and the start
 * index.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "basetools/ringbuffer.h"

namespace {

COMMAND_INTERACTION record(int id)
{
    COMMAND_INTERACTION r;
    memset(&r, 0, sizeof r);
    r.nType = id;
    return r;
}

struct Ring {
    Ring() : ring(new ring_buffer_t) { ring_buffer_init(ring.get()); }
    ring_buffer_t *operator->() { return ring.get(); }
    ring_buffer_t *get() { return ring.get(); }
    // Queues ids first to last inclusive; a last below first, as in the empty case, queues
    // nothing.
    void queueRange(int first, int last)
    {
        for (int id = first; id <= last; ++id) {
            ring_buffer_queue(ring.get(), record(id));
        }
    }
    std::unique_ptr<ring_buffer_t> ring;
};

}  // namespace

TEST(ReplyRing, FillDropAndDrainTable)
{
    struct Case {
        const char *name;
        int startAt;   // indices both start here (wrap tests)
        int queued;    // records 1..queued put in
        int expectItems;
        // Past 127 records the oldest id is queued - 126, so 300 records leave 174 to 300.
        int expectOldest;  // 0: empty
        bool expectFull;
    };
    const Case cases[] = {
        {"empty", 0, 0, 0, 0, false},
        {"one", 0, 1, 1, 1, false},
        {"127 fill the ring", 0, 127, 127, 1, true},
        {"128th drops the oldest", 0, 128, 127, 2, true},
        {"many more keep the last 127", 0, 300, 127, 174, true},
        {"indices wrap without loss", 120, 20, 20, 1, false},
        {"full ring across the wrap", 100, 128, 127, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ring r;
        // Equal indices mean an empty ring, so both move together, after the initialisation. From
        // 120, 20 records carry the head past 127 and round to the start.
        r->head_index = r->tail_index = (ring_buffer_size_t)c.startAt;
        r.queueRange(1, c.queued);
        EXPECT_EQ(c.expectItems, ring_buffer_num_items(r.get()));
        EXPECT_EQ(c.expectFull, ring_buffer_is_full(r.get()) == 1);
        EXPECT_EQ(c.expectItems == 0, ring_buffer_is_empty(r.get()) == 1);

        // Peek at 0 is what dequeue takes next; then drain in order.
        COMMAND_INTERACTION peeked = record(-1);
        // On an empty ring the peek must report failure.
        EXPECT_EQ(c.expectItems > 0, ring_buffer_peek(r.get(), &peeked, 0) == 1);
        int expectId = c.expectOldest;
        COMMAND_INTERACTION out = record(-1);
        int taken = 0;
        while (ring_buffer_dequeue(r.get(), &out)) {
            if (taken == 0) {
                EXPECT_EQ(peeked.nType, out.nType);
            }
            EXPECT_EQ(expectId++, out.nType);
            ++taken;
        }
        EXPECT_EQ(c.expectItems, taken);
        // The last record taken is the newest one queued. The final failing dequeue must not touch
        // out, so the empty case still shows -1.
        EXPECT_EQ(c.expectItems > 0 ? c.queued : -1, out.nType);
        EXPECT_EQ(1, ring_buffer_is_empty(r.get()));
    }
}

TEST(ReplyRing, ArrayOperationsAndPeekBounds)
{
    Ring r;
    COMMAND_INTERACTION out = record(42);
    EXPECT_EQ(0, ring_buffer_dequeue(r.get(), &out));
    EXPECT_EQ(42, out.nType);
    EXPECT_EQ(0, ring_buffer_num_items(r.get()));

    std::vector<COMMAND_INTERACTION> in = {record(1), record(2), record(3)};
    ring_buffer_queue_arr(r.get(), in.data(), 3);
    COMMAND_INTERACTION peeked;
    // The peek index counts from the oldest record, so 2 is the third and 3 lies past the end.
    EXPECT_EQ(1, ring_buffer_peek(r.get(), &peeked, 2));
    EXPECT_EQ(3, peeked.nType);
    EXPECT_EQ(0, ring_buffer_peek(r.get(), &peeked, 3));

    std::vector<COMMAND_INTERACTION> got(10, record(0));
    // Asking for 10 with 3 stored returns 3 and leaves the remaining entries as they were.
    EXPECT_EQ(3, ring_buffer_dequeue_arr(r.get(), got.data(), 10));
    EXPECT_EQ(1, got[0].nType);
    // The unary plus passes a copy of the value. The record is packed and 6173 bytes long, so a
    // field of a later element can be unaligned for a reference.
    EXPECT_EQ(3, +got[2].nType);
    EXPECT_EQ(0, +got[3].nType);
    EXPECT_EQ(0, ring_buffer_dequeue_arr(r.get(), got.data(), 10));

    // More than the ring holds in one call: only the last 127 survive.
    std::vector<COMMAND_INTERACTION> many;
    for (int id = 1; id <= 200; ++id) {
        many.push_back(record(id));
    }
    ring_buffer_queue_arr(r.get(), many.data(), 200);
    EXPECT_EQ(127, ring_buffer_num_items(r.get()));
    EXPECT_EQ(1, ring_buffer_peek(r.get(), &peeked, 0));
    // The ring was empty before this call, so it now holds 74 to 200: 200 - 127 + 1 = 74.
    EXPECT_EQ(74, peeked.nType);
}
