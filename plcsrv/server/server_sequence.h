#ifndef PLCSRV_SERVER_SERVER_SEQUENCE_H
#define PLCSRV_SERVER_SERVER_SEQUENCE_H

// The acyclic side of one network cycle: the sequence step over the acyclic
// areas of both telegrams, and the choice of the active sequence at
// initialization.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Runs decode, task manager and response encoding when the PLC sent a new
// sequence number for the active sequence; otherwise the reply's acyclic
// area keeps its bytes. actIDSEQ holds the current number of both
// sequences, activeSeqIndex the active one (0 or 1).
void RL_ServerSequenceStep(const Byte *clientServerFrame, Byte *serverClientFrame,
                           const LRob_typeServerTelegramData *layout, UInt *actIDSEQ, USInt *activeSeqIndex,
                           LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                           LRob_typePersistentData *persistentData, LRob_typeServerAxesGroupCyclic *cyclic,
                           LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, LRob_typeServerACR *acr,
                           Sim_Robot *robot, RL_PathPlanner *planner);
// The active sequence after an accepted initialization, from the PLC's
// initial sequence numbers.
USInt RL_ServerInitialSequence(const Byte *clientServerFrame, const LRob_typeServerTelegramData *layout);

#endif
