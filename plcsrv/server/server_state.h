#ifndef PLCSRV_SERVER_SERVER_STATE_H
#define PLCSRV_SERVER_SERVER_STATE_H

// The server's state machines: remote interface, sequence and power.

#include "datasheet_types.h"

// Refusal of a transaction that makes no transition.
enum { RL_SERVER_STATE_REFUSED = 0x8F18 };
// Refusal of enabling while the remote interface is out of sync.
enum { RL_SERVER_POWER_NOT_IN_SYNC = 0x8C06 };

// Routes 1-100 to the remote-interface machine, 101-200 to the sequence
// machine, 201 and above to the power machine; the result (0 = accepted)
// into *result, and an accepted transaction recorded as the last of its kind.
void RL_ServerState(USInt transaction, Word *result, LRob_typeSystemState *systemState, LRob_typeLogging *logging);
Word RL_Server_RIState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);
Word RL_Server_RaSequenceState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);
Word RL_Server_RaPowerState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);

#endif
