/*
 * Exercises the linked queue of command records: taking and peeking, building changed copies, and
 * moving all records from one queue to another. Records carry an id in nType, and the helpers
 * build a queue from a list of ids and read the ids back by walking the nodes, so contents compare
 * as plain lists. Queues own their nodes, so a test that leaves records in one clears it at the
 * end.
 */
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "basetools/myqueue_command.h"

namespace {

COMMAND_INTERACTION record(int id)
{
    COMMAND_INTERACTION r;
    // Zeroing first gives the fields not set below a fixed value.
    memset(&r, 0, sizeof r);
    r.nType = id;
    r.CmdSrc = 3;
    snprintf(r.msgcontent, sizeof r.msgcontent, "cmd%d", id);
    r.nMsglen = (int32_t)strlen(r.msgcontent);
    return r;
}

// The struct is returned by value but its nodes live on the heap, so the caller must clear the
// queue or take every record out.
LiQueue_Command queueOf(const std::vector<int> &ids)
{
    LiQueue_Command q;
    initQueue_Command(&q);
    for (int id : ids) {
        EXPECT_EQ(0, enQueue_Command(&q, record(id)));
    }
    return q;
}

// Ids of a queue, oldest first, by walking its nodes.
std::vector<int> idsOf(const LiQueue_Command &q)
{
    std::vector<int> ids;
    for (const QNode_Command *n = q.front; n != NULL; n = n->next) {
        ids.push_back(n->data.nType);
    }
    return ids;
}

}  // namespace

TEST(CommandQueue, RecordIsPackedInTheFieldOrderOfTheProtocol)
{
    EXPECT_EQ(4u + 4 + 9 + 6144 + 4 + 4 + 4, sizeof(COMMAND_INTERACTION));
    // Without packing, a compiler would be free to pad after the 9-byte field and move msgcontent
    // away from offset 17 (4 + 4 + 9).
    EXPECT_EQ(17u, offsetof(COMMAND_INTERACTION, msgcontent));
    EXPECT_EQ(17u + 6144, offsetof(COMMAND_INTERACTION, nMsglen));
}

TEST(CommandQueue, FifoCountsAndEmptying)
{
    LiQueue_Command q = queueOf({1, 2, 3});
    COMMAND_INTERACTION out = record(0);
    ASSERT_EQ(1, outQueue_Command(&q, &out));
    EXPECT_EQ(1, out.nType);
    EXPECT_STREQ("cmd1", out.msgcontent);
    EXPECT_EQ(2, getNumQueue_Command(&q));
    // Despite its name this call yields 2 here and 0 for the empty queue further down, so zero is
    // the answer that means empty.
    EXPECT_EQ(2, CheckQueueEmpty_Command(&q));

    // Peeking copies out the oldest record and leaves it queued, so the count stays at 2 and the
    // next take returns record 2 again.
    ASSERT_EQ(1, peekQueue_Command(&q, &out));
    EXPECT_EQ(2, out.nType);
    EXPECT_EQ(2, getNumQueue_Command(&q));

    EXPECT_EQ(1, outQueue_Command(&q, &out));
    EXPECT_EQ(1, outQueue_Command(&q, &out));
    EXPECT_EQ(3, out.nType);
    // Both ends must be null once the last record is gone; a rear still naming the removed node
    // would be a dangling pointer.
    EXPECT_EQ(nullptr, q.front);
    EXPECT_EQ(nullptr, q.rear);
    EXPECT_EQ(0, getNumQueue_Command(&q));

    // Empty: ERROR and the output record left as it was.
    COMMAND_INTERACTION untouched = record(77);
    EXPECT_EQ(ERROR, outQueue_Command(&q, &untouched));
    EXPECT_EQ(ERROR, peekQueue_Command(&q, &untouched));
    EXPECT_EQ(77, untouched.nType);

    // The queue is usable again after running empty, and clearing frees all.
    q = queueOf({4, 5});
    EXPECT_EQ(0, enQueue_Command(&q, record(6)));
    EXPECT_EQ(3, getNumQueue_Command(&q));
    clearQueue_Command(&q);
    EXPECT_EQ(0, getNumQueue_Command(&q));
    EXPECT_EQ(0, CheckQueueEmpty_Command(&q));
    EXPECT_EQ(nullptr, q.rear);
}

TEST(CommandQueue, InsertAndDeleteBuildCopiesAndLeaveTheSourceAlone)
{
    struct Case {
        const char *name;
        bool insert;  // else delete
        // Insert positions count the records that stay in front, from 0 to the length; delete
        // positions count records from 1. Position 0 is therefore valid for one and out of range
        // for the other.
        int position;
        // A position out of range gives an empty result, not an unchanged copy.
        std::vector<int> expect;
    };
    const Case cases[] = {
        {"insert first", true, 0, {9, 1, 2, 3}},
        {"insert in the middle", true, 2, {1, 2, 9, 3}},
        {"insert at the length appends", true, 3, {1, 2, 3, 9}},
        {"insert below 0", true, -1, {}},
        {"insert past the length", true, 4, {}},
        {"delete the oldest", false, 1, {2, 3}},
        {"delete the newest", false, 3, {1, 2}},
        {"delete position 0", false, 0, {}},
        {"delete past the length", false, 4, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LiQueue_Command source = queueOf({1, 2, 3});
        LiQueue_Command result = c.insert ? insertIntoData_Command(&source, c.position, record(9))
                                          : deleteData_Command(&source, c.position);
        EXPECT_EQ(c.expect, idsOf(result));
        // The stored count is checked apart from the walk over the nodes, since either could be
        // wrong alone.
        EXPECT_EQ((int)c.expect.size(), getNumQueue_Command(&result));
        EXPECT_EQ((std::vector<int>{1, 2, 3}), idsOf(source));
        // Result and source have nodes of their own, so each is cleared.
        clearQueue_Command(&result);
        clearQueue_Command(&source);
    }
    LiQueue_Command empty = queueOf({});
    EXPECT_EQ(nullptr, deleteData_Command(&empty, 1).front);
    // With length 0, position 0 is both the first place and the append place.
    LiQueue_Command into = insertIntoData_Command(&empty, 0, record(5));
    EXPECT_EQ((std::vector<int>{5}), idsOf(into));
    clearQueue_Command(&into);
}

TEST(CommandQueue, MoveAppendsEveryNodeInOrderAndEmptiesTheSource)
{
    struct Case {
        const char *name;
        std::vector<int> into, from, expect;
    };
    const Case cases[] = {
        {"onto an empty queue", {}, {1, 2}, {1, 2}},
        {"behind records", {1, 2}, {3, 4, 5}, {1, 2, 3, 4, 5}},
        {"nothing to move", {1}, {}, {1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A source that has been taken from: its nodes' own numbers are stale.
        std::vector<int> taken{0};
        taken.insert(taken.end(), c.from.begin(), c.from.end());
        LiQueue_Command into = queueOf(c.into), from = queueOf(taken);
        COMMAND_INTERACTION out;
        // Takes the leading record 0 away again, leaving exactly c.from in the source.
        ASSERT_EQ(1, outQueue_Command(&from, &out));
        moveQueue_Command(&into, &from);
        EXPECT_EQ(c.expect, idsOf(into));
        EXPECT_EQ((int)c.expect.size(), getNumQueue_Command(&into));
        EXPECT_EQ(0, getNumQueue_Command(&from));
        EXPECT_EQ(nullptr, from.front);
        // One more record after the move shows that the joined queue still accepts records and
        // counts on from the total: 5 becomes 6 in the second case.
        ASSERT_EQ(0, enQueue_Command(&into, record(9)));
        EXPECT_EQ((int)c.expect.size() + 1, getNumQueue_Command(&into));
        clearQueue_Command(&into);
    }
}

TEST(CommandQueue, ProcessWideQueuesStartEmpty)
{
    // The other tests here use local queues, so the order in which they run does not disturb this
    // check.
    for (LiQueue_Command *q : {&g_Qinstcmd, &g_Qseqcmd, &g_Qseqinstcmd, &g_Qsendcmd}) {
        EXPECT_EQ(0, getNumQueue_Command(q));
    }
}
