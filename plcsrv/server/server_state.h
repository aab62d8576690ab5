#ifndef PLCSRV_SERVER_SERVER_STATE_H
#define PLCSRV_SERVER_SERVER_STATE_H

// The server's state machines: remote interface, sequence and power, and the
// sequence abort that marks queued commands for stopping.

#include "datasheet_types.h"

// Refusal of a transaction that makes no transition.
enum { RL_SERVER_STATE_REFUSED = 0x8F18 };
// Refusal of enabling while the remote interface is out of sync.
enum { RL_SERVER_POWER_NOT_IN_SYNC = 0x8C06 };
// Info codes of commands marked by the sequence abort.
enum { RL_SERVER_INFO_ABORT_DUE_TO_GS = 0x6C05, RL_SERVER_INFO_ABORT_DUE_TO_MOTION_CMD = 0x6C06 };

// States of the three machines.
enum {
    RL_SERVER_STATE_RI_NOT_INITIALIZED = 0,
    RL_SERVER_STATE_RI_INITIALIZED = 71,
    RL_SERVER_STATE_RI_SYNCHRONIZED = 72,
    RL_SERVER_STATE_RA_POWER_NOT_ENABLED = 0,
    RL_SERVER_STATE_RA_POWER_ENABLING = 1,
    RL_SERVER_STATE_RA_POWER_ENABLED = 2,
    RL_SERVER_STATE_RA_SEQ_IDLE = 91,
    RL_SERVER_STATE_RA_SEQ_EXECUTING = 92,
    RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE = 93,
    RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP = 94,
    RL_SERVER_STATE_RA_SEQ_INTERRUPTING = 95,
};

// Transactions, routed by range.
enum {
    RL_SERVER_TR_RI_INITIALIZE = 80,
    RL_SERVER_TR_RI_NOT_SYNCHRONIZED = 81,
    RL_SERVER_TR_RI_SYNCHRONIZED = 82,
    RL_SERVER_TR_RI_ERROR = 83,
    RL_SERVER_TR_RA_SEQ_SEQUENCE_EMPTY = 112,
    RL_SERVER_TR_RA_SEQ_INTERRUPT = 113,
    RL_SERVER_TR_RA_SEQ_STOP = 114,
    RL_SERVER_TR_RA_SEQ_CONTINUE = 115,
    RL_SERVER_TR_RA_SEQ_CMDS_IN_SEQUENCE = 116,
    RL_SERVER_TR_RA_SEQ_STOP_COMPLETED = 118,
    RL_SERVER_TR_RA_SEQ_INTERRUPT_COMPLETED = 119,
    RL_SERVER_TR_RA_POWER_ENABLE_COMPLETE = 209,
    RL_SERVER_TR_RA_POWER_ENABLE = 210,
    RL_SERVER_TR_RA_POWER_ERROR = 211,
    RL_SERVER_TR_RA_POWER_DISABLE = 217,
};

// Routes 1-100 to the remote-interface machine, 101-200 to the sequence
// machine, 201 and above to the power machine; the result (0 = accepted)
// into *result, and an accepted transaction recorded as the last of its kind.
void RL_ServerState(USInt transaction, Word *result, LRob_typeSystemState *systemState, LRob_typeLogging *logging);
// Never refuses: a pair without a row leaves the state and returns 0.
Word RL_Server_RIState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);
Word RL_Server_RaSequenceState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);
// Leaving ENABLED while the sequence executes interrupts the sequence in the
// same call.
Word RL_Server_RaPowerState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging);

// Marks the commands of one sequence that are older than the pivot entry for
// abort (ABORT_REQUEST when running, ABORTED when only buffered); the pivot
// and later commands are never touched. The number now or already in
// ABORT_REQUEST plus those just aborted goes to *numberOfToBeStoppedCMDs.
void RL_Server_SequenceAbortCMDHelper(Bool secondarySequence, UInt pivotAcrEntryID,
                                      Bool abortBeforePivotDueToAbortingMode, Bool abortBeforePivotDueToGS,
                                      Bool abortAll, USInt *numberOfToBeStoppedCMDs, LRob_typeServerACR *acr,
                                      LRob_typeLogging *logging);

#endif
