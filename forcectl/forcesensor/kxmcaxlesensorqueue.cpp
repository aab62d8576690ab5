// Single-producer single-consumer ring of the tool-flange device samples.

#include "forcectl/forcesensor/kxmcaxlesensorqueue.h"

#include <stdio.h>

#include "basetools/sharedword.h"
#include "ecathal/jhalgripper.h"
#include "motionctl/motiondata/jmcmotionparamblock.h"

// Holds samples between head and tail, two indices that wrap from 255 to 0. Equal indices mean
// empty, which is why an append stops one slot short of meeting head.
AXLESENSOR_BUFF asq;

namespace {

int loadAcquire(const int *index) { return __atomic_load_n(index, __ATOMIC_ACQUIRE); }
void storeRelease(int *index, int value) { __atomic_store_n(index, value, __ATOMIC_RELEASE); }
int next(int index) { return (index + 1) % MAX_ASQ_ENTRIES; }

}  // namespace

int jmcAsqInit(void)
{
    storeRelease(&asq.tail, 0);
    storeRelease(&asq.head, 0);
    return 1;
}

int jmcAsqClear(void) { return jmcAsqInit(); }

int jmcAsqLength(void)
{
    // Adding the ring size keeps the dividend from going negative, as % would keep the sign: tail
    // 3, head 250 gives 9.
    return (loadAcquire(&asq.tail) - loadAcquire(&asq.head) + MAX_ASQ_ENTRIES) % MAX_ASQ_ENTRIES;
}

int jmcAsqIsEmpty(void) { return loadAcquire(&asq.head) == loadAcquire(&asq.tail) ? 1 : 0; }

int jmcAsqIsFull(void) { return next(loadAcquire(&asq.tail)) == loadAcquire(&asq.head) ? 1 : 0; }

int jmcAsqAddToTail(AXLESENSOR_DATA sample)
{
    const int tail = __atomic_load_n(&asq.tail, __ATOMIC_RELAXED);
    if (next(tail) == loadAcquire(&asq.head)) {
        printf("The cmd queue is full!!!\n");
        return -1;
    }
    asq.asd[tail] = sample;
    // Published after the slot is written, so a reader that sees the new tail also sees the
    // sample.
    storeRelease(&asq.tail, next(tail));
    return 0;
}

int jmcAsqGetAtHead(AXLESENSOR_DATA *sample)
{
    const int head = __atomic_load_n(&asq.head, __ATOMIC_RELAXED);
    if (head == loadAcquire(&asq.tail)) return -1;
    *sample = asq.asd[head];
    // The slot is released only after the copy; earlier, an append could overwrite it mid-read.
    storeRelease(&asq.head, next(head));
    return 0;
}

int jmcGetAxleSensorData(AXLESENSOR_DATA *data)
{
    // Tested first, so a full ring yields nothing here until jmcAsqGetAtHead or a clear makes
    // room.
    if (jmcAsqIsFull()) return -1;
    return jmcAsqGetAtHead(data) == 0 ? 0 : -2;
}

int jmcAxleSensorDataBuffFlag(uint8_t status)
{
    SharedStore(mcb.forceControl.buffFlag, status);
    return 0;
}

int jmcAxleSensorRegWrite(uint8_t dev_addr, uint8_t reg_h_addr, uint8_t reg_l_addr, uint8_t reg_num,
                          uint16_t data1, uint16_t data2)
{
    kxHalSetAxleSensorData(dev_addr, reg_h_addr, reg_l_addr, reg_num, data1, data2);
    return 0;
}
