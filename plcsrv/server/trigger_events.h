#ifndef PLCSRV_SERVER_TRIGGER_EVENTS_H
#define PLCSRV_SERVER_TRIGGER_EVENTS_H

// The trigger event queue as the task manager uses it, and the mark of a
// move that the bridge has to be sent again.

#include "datasheet_types.h"

// Queues one event per non-zero id of the four at eventID (its two's
// complement when invertEmitterSign is set), emitted by cmdID.
void RL_Server_Trigger_EmitEvent(USInt cmdIDD, Byte *eventID, Bool invertEmitterSign, USInt cmdID,
                                 LRob_typeTriggerSystem *triggerSystem, LRob_typeLogging *internalLogging);
// Marks whether the move of the entry has been handed to the bridge.
void RL_Server_set_iscallback(USInt id, Bool flag);

#endif
