// Register banks of the data exchange and the ServoJ time-stamp queue.

#include "cmdiface/clientlink/kxcmdfbkcnderegs.h"

#include <stdio.h>
#include <string.h>

#include "basetools/tools_log.h"
#include "motionctl/controller/jmcmotionplanner.h"

// Keeps the exchanged register banks as two global records and gives access to them by register
// number and count, with a bounds check before anything is copied. Beside them it runs a 256-node
// ring that gathers the receive time and the queue time of ServoJ set-points.
// updateServoJTimestamp fills nodes from the write index on and moves that index once a node has
// both times. cndeServoJTimeTake works from the read index, matches the node with the head of the
// planner's own queue by number, and then moves both queues on together.
CNDE_INPUT_DATA cnde_input_data;
CNDE_OUTPUT_DATA cnde_output_data;

namespace {

SERVOJ_TIMESTAMP_QUEUE servoJ_timestamp_q;

// The sum is formed in int, so 200 + 100 compares as 300 and does not wrap to 44. A count of 0 at
// start == bank passes and touches nothing.
bool outOfBank(uint8_t start, uint8_t count, int bank) { return (int)start + (int)count > bank; }

int readBits(const uint8_t *bank, uint8_t start, uint8_t count, int32_t *values)
{
    if (outOfBank(start, count, 128)) return -1;
    for (int i = 0; i < count; i++) {
        // Bits are numbered from the least significant end: bit 10 is bit 2 of byte 1. Each one
        // fills a whole int32_t with 0 or 1.
        const int bit = start + i;
        values[i] = (bank[bit / 8] >> (bit % 8)) & 1;
    }
    return 0;
}

// Byte copies: the input bank lies in a packed record.
template <typename T>
int copyRegs(const void *from, void *to, uint8_t start, uint8_t count, bool toBank)
{
    if (outOfBank(start, count, 64)) return -1;
    // start and count are in registers, not bytes: register 3 of the double bank begins at byte
    // 24. The offset applies to the bank side; the caller's array is used from its element 0.
    const size_t at = (size_t)start * sizeof(T);
    if (toBank) memcpy((uint8_t *)to + at, from, count * sizeof(T));
    else memcpy(to, (const uint8_t *)from + at, count * sizeof(T));
    return 0;
}

// The ring indices cross between the writer and the reader thread.
int loadIndex(const int32_t *index) { return __atomic_load_n(index, __ATOMIC_ACQUIRE); }
// The release store pairs with the acquire in loadIndex: a thread that sees the new index also
// sees the node contents written before it.
void storeIndex(int32_t *index, int value) { __atomic_store_n(index, value, __ATOMIC_RELEASE); }
int nextIndex(int index) { return (index + 1) % SERVOJ_TIMESTAMP_NODES; }

}  // namespace

int jcmReadInputBITRegs(uint8_t start, uint8_t count, int32_t *values)
{
    return readBits(cnde_input_data.input_BIT_reg, start, count, values);
}

int jcmReadInputINTRegs(uint8_t start, uint8_t count, int32_t *values)
{
    return copyRegs<int32_t>(cnde_input_data.input_INT_reg, values, start, count, false);
}

int jcmReadInputDBLRegs(uint8_t start, uint8_t count, double *values)
{
    return copyRegs<double>(cnde_input_data.input_DOUBLE_reg, values, start, count, false);
}

int jcmReadOutputBITRegs(uint8_t start, uint8_t count, int32_t *values)
{
    return readBits(cnde_output_data.output_BIT_reg, start, count, values);
}

int jcmReadOutputINTRegs(uint8_t start, uint8_t count, int32_t *values)
{
    return copyRegs<int32_t>(cnde_output_data.output_INT_reg, values, start, count, false);
}

int jcmReadOutputDBLRegs(uint8_t start, uint8_t count, double *values)
{
    return copyRegs<double>(cnde_output_data.output_DOUBLE_reg, values, start, count, false);
}

int jcmWriteOutputBITRegs(uint8_t start, uint8_t count, const int32_t *values)
{
    if (outOfBank(start, count, 128)) return -1;
    for (int i = 0; i < count; i++) {
        const int bit = start + i;
        uint8_t &byte = cnde_output_data.output_BIT_reg[bit / 8];
        const uint8_t m = (uint8_t)(1u << (bit % 8));
        // Any nonzero value sets the bit, negative ones too, and the other seven bits of the byte
        // are kept. Bit 10 uses mask 0x04 in byte 1.
        byte = values[i] != 0 ? (uint8_t)(byte | m) : (uint8_t)(byte & ~m);
    }
    return 0;
}

int jcmWriteOutputINTRegs(uint8_t start, uint8_t count, const int32_t *values)
{
    return copyRegs<int32_t>(values, cnde_output_data.output_INT_reg, start, count, true);
}

int jcmWriteOutputDBLRegs(uint8_t start, uint8_t count, const double *values)
{
    return copyRegs<double>(values, cnde_output_data.output_DOUBLE_reg, start, count, true);
}

void initServoJTimestampQueue(void)
{
    // Clearing the nodes also drops their assigned flags; a leftover half-filled node would be
    // skipped by the kind-1 search as still waiting.
    memset(servoJ_timestamp_q.timestamp, 0, sizeof servoJ_timestamp_q.timestamp);
    storeIndex(&servoJ_timestamp_q.read, 0);
    storeIndex(&servoJ_timestamp_q.write, 0);
}

int isServoJTimestampQueueEmpty(void)
{
    return loadIndex(&servoJ_timestamp_q.read) == loadIndex(&servoJ_timestamp_q.write) ? 1 : 0;
}

int isServoJTimestampQueueFull(void)
{
    // One node stays unused in a full ring, because equal indices already mean empty: with read at
    // 0, write at 255 counts as full.
    return nextIndex(loadIndex(&servoJ_timestamp_q.write)) == loadIndex(&servoJ_timestamp_q.read) ? 1 : 0;
}

// Kind 2 looks at the node at the write index alone, so queue times have to come in the order of
// the receive times. With write at 5, receiving 7 and 8 fills nodes 5 and 6; the queue time of 7
// completes node 5 and moves write to 6, where 8 is expected next.
int updateServoJTimestamp(uint64_t id, uint64_t timeNs, int kind)
{
    if (kind != 1 && kind != 2) return -1;
    if (isServoJTimestampQueueFull()) printf("jtc servoj timestamp queue is full.\n");
    const int write = loadIndex(&servoJ_timestamp_q.write);
    if (kind == 1) {
        // Skip the nodes of set-points still waiting for their queue time.
        int i = write;
        for (int n = 0; n < SERVOJ_TIMESTAMP_NODES; n++, i = nextIndex(i)) {
            const ServoJTimestampNode &t = servoJ_timestamp_q.timestamp[i];
            if (!(t.timestamp1Assigned == 1 && t.timestamp2Assigned != 1)) break;
        }
        ServoJTimestampNode &node = servoJ_timestamp_q.timestamp[i];
        node.servoJCmdNum = id;
        node.servoJRecvCmdTime = timeNs;
        node.timestamp1Assigned = 1;
        // A node reused after a full round may still carry the flag of its previous set-point;
        // without this reset it would pass as complete with an old queue time.
        node.timestamp2Assigned = 0;
    } else {
        ServoJTimestampNode &node = servoJ_timestamp_q.timestamp[write];
        if (node.servoJCmdNum != id) return -1;
        node.servoJPutCmdTime = timeNs;
        node.timestamp2Assigned = 1;
    }
    const ServoJTimestampNode &w = servoJ_timestamp_q.timestamp[write];
    // Moving the index is what hands the node to the reader, so it happens last. It follows from a
    // kind-2 call, since kind 1 leaves the node at write without its second flag.
    if (w.timestamp1Assigned == 1 && w.timestamp2Assigned == 1) storeIndex(&servoJ_timestamp_q.write, nextIndex(write));
    return 0;
}

int readCompleteData(ServoJTimestampNode *node)
{
    if (isServoJTimestampQueueEmpty()) return -1;
    const ServoJTimestampNode &t = servoJ_timestamp_q.timestamp[loadIndex(&servoJ_timestamp_q.read)];
    if (t.servoJCmdNum == 0 || t.timestamp1Assigned != 1 || t.timestamp2Assigned != 1) return -1;
    *node = t;
    return 0;
}

// Does not check for an empty queue: call it after readCompleteData has succeeded, or read would
// run past write.
void updateReadPoint(void) { storeIndex(&servoJ_timestamp_q.read, nextIndex(loadIndex(&servoJ_timestamp_q.read))); }

void cndeServoJTimeTake(uint64_t values[5])
{
    // Zeroed first, so that each early return below leaves the five zeros that stand for no
    // result.
    for (int i = 0; i < 5; i++) values[i] = 0;
    ServoJTimestampNode node;
    SERVOJPARA_REQUEST done = {};
    if (readCompleteData(&node) != 0) return;
    // When the planner's entry is not there yet or has another number, neither queue is moved, and
    // a later call tries the same node again.
    if (jmcServoJParaqReadAtN(&done, 0) != 0 || done.servoJCmdNum != node.servoJCmdNum) return;
    values[0] = node.servoJCmdNum;
    values[1] = node.servoJRecvCmdTime;
    values[2] = node.servoJPutCmdTime;
    values[3] = done.servoJGetCmdTime;
    values[4] = done.servoJCmdDoneTime;
    // Both heads advance in the same call to keep the queues in step. The values were copied out
    // before, so done may be overwritten here.
    updateReadPoint();
    jmcServoJParaqGetAtHead(&done);
    Write_Log(LOG_DEBUG,
              "servoj timestamp ,id is %lld,servoJRecvCmdTime is %lld,servoJPutCmdTime is %lld,"
              "servoJGetCmdTime is %lld,servoJCmdDoneTime is %lld",
              (long long)values[0], (long long)values[1], (long long)values[2], (long long)values[3],
              (long long)values[4]);
}
