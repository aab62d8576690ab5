#ifndef PLCSRV_SERVER_INTERRUPT_RECALL_H
#define PLCSRV_SERVER_INTERRUPT_RECALL_H

// Handing the absolute moves of an interrupted sequence to the bridge again
// when the sequence goes on, and the per-entry mark that a move has been
// handed over.

#include "datasheet_types.h"

// Hands the reserved record of every not handed-over absolute move of the
// active sequence to the bridge again; an entry whose send fails ends in
// ERROR with the bridge's code.
void RL_Server_InterruptRecallback(LRob_typeServerACR *acr, LRob_typeLogging *logging,
                                   LRob_typeSystemState *systemState);
// Marks whether the move of the entry has been handed to the bridge again.
void RL_Server_set_iscallback(USInt id, Bool flag);

#endif
