#ifndef CMDIFACE_CLIENTLINK_KXCMDFBKMSSTATE_H
#define CMDIFACE_CLIENTLINK_KXCMDFBKMSSTATE_H

// The 1 ms state frames: one sample of the selected words of the 1 ms status
// record per millisecond, 100 samples to a block, and a frame thread that
// writes each completed block as hexadecimal text into the 1 ms frame area
// of the state segment.

#include <stdint.h>

#include "iofault_status.h"
#include "luaruntime_types.h"

#define CTL_1MS_VARS 20
#define CTL_1MS_SAMPLES 100
#define CTL_1MS_WORDS (int)(sizeof(STATUS_FBK_1MS) / 4)

typedef struct {
    float var[CTL_1MS_VARS];
} CTL_STATE_1MS;

// One sample of the timed 1 ms thread: reads the snapshot and the selection.
void CTL_State_Record(void);
// The same on a given snapshot and selection: more than 20 variables count
// as 20, a word beyond the record samples 0. Allocates nothing.
void CTL_State_RecordStep(const STATUS_FBK_1MS *snapshot, const CTL_QUERY_PARAM *selection);
void Reset1MsData(void);
void CloseCTLTimerThread(void);

// Samples in the block being filled and whether a completed block waits.
int ctlStateCount(void);
int ctlStateBlockReady(void);

// One pass of the frame thread over the segment (nullptr: the state
// segment): a waiting block becomes one frame; 1 when a frame was written.
int MsStateFrameStep(char *segment);
void *MsStateFrameThread(void *);
// 1 ends the frame thread at its next pass; 0 after the join lets a new one run.
void MsStateFrameThreadSetStop(int stop);

#endif
