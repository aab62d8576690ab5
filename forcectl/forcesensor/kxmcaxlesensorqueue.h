#ifndef FORCECTL_FORCESENSOR_KXMCAXLESENSORQUEUE_H
#define FORCECTL_FORCESENSOR_KXMCAXLESENSORQUEUE_H

// Ring of the tool-flange device's samples: the motion thread appends one
// pair of status words per cycle while buffering is on, the client task
// drains them. One producer, one consumer, no lock: the producer publishes
// tail after storing the slot (release), the consumer reads the slot after
// seeing tail (acquire), and the other way round for head.

#include <stdint.h>

#include "forcectl_types.h"

#define MAX_ASQ_ENTRIES 256

typedef struct {
    AXLESENSOR_DATA asd[MAX_ASQ_ENTRIES];
    int size;  // not used
    int head;  // oldest sample
    int tail;  // next free slot
    int spaceReserved;  // not used
} AXLESENSOR_BUFF;

extern AXLESENSOR_BUFF asq;

// Empty ring. 1.
int jmcAsqInit(void);
int jmcAsqClear(void);
int jmcAsqLength(void);
int jmcAsqIsEmpty(void);
// One slot always stays free: full at 255 samples.
int jmcAsqIsFull(void);
// 0, or -1 when full (the line "The cmd queue is full!!!" on standard
// output, nothing changed).
int jmcAsqAddToTail(AXLESENSOR_DATA sample);
// 0, or -1 when empty.
int jmcAsqGetAtHead(AXLESENSOR_DATA *sample);
// The oldest sample: 0, -1 while the ring is full (its overflow state,
// nothing taken), -2 when it is empty.
int jmcGetAxleSensorData(AXLESENSOR_DATA *data);
// buffFlag = status, any value; only 1 buffers. 0.
int jmcAxleSensorDataBuffFlag(uint8_t status);
// A register write to the tool-flange device through the tool board. 0.
int jmcAxleSensorRegWrite(uint8_t dev_addr, uint8_t reg_h_addr, uint8_t reg_l_addr, uint8_t reg_num,
                          uint16_t data1, uint16_t data2);

#endif
