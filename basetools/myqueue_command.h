#ifndef BASETOOLS_MYQUEUE_COMMAND_H
#define BASETOOLS_MYQUEUE_COMMAND_H

// Linked first-in first-out queues of command records. No operation locks:
// every user holds the queue's mutex around each call.

#include "basetools_types.h"

// The four process-wide queues: instant, sequential and sequential-instant
// commands, and replies.
extern LiQueue_Command g_Qinstcmd;
extern LiQueue_Command g_Qseqcmd;
extern LiQueue_Command g_Qseqinstcmd;
extern LiQueue_Command g_Qsendcmd;

// Empties the header without freeing any node.
void initQueue_Command(LiQueue_Command *hq);

// Appends a heap copy of x. 0, or -1 when no node could be allocated (x is
// then not queued).
int enQueue_Command(LiQueue_Command *hq, elemType x);

// Moves the oldest record into *data: 1, or ERROR on an empty queue (*data
// untouched).
int outQueue_Command(LiQueue_Command *hq, elemType *data);

// Copies the oldest record into *data without removing it: 1, or ERROR.
int peekQueue_Command(LiQueue_Command *hq, elemType *data);

// Number of records, from the rear node's count.
int getNumQueue_Command(LiQueue_Command *hq);

// Number of records, by walking the nodes.
int CheckQueueEmpty_Command(LiQueue_Command *hq);

// Frees every node and leaves the queue empty.
void clearQueue_Command(LiQueue_Command *hq);

// Moves every node of from, in order, to the end of into, without copying or
// allocating; from is left empty.
void moveQueue_Command(LiQueue_Command *into, LiQueue_Command *from);

// A new queue with copies of hq's records and data at position x (0 = first,
// the length = last); hq is unchanged. Empty for x outside 0..length.
LiQueue_Command insertIntoData_Command(LiQueue_Command *hq, int x, elemType data);

// A new queue with copies of all of hq's records but the x-th (from 1); hq is
// unchanged. Empty on an empty hq or x outside 1..length.
LiQueue_Command deleteData_Command(LiQueue_Command *hq, int x);

#endif
