#ifndef PLCSRV_SERVER_GROUP_HANDLERS_H
#define PLCSRV_SERVER_GROUP_HANDLERS_H

// Handlers of the axes group's stop, interrupt and continue, the sequence
// switch and the subprogram commands.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

void RL_Server_V1_SetSequence(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                              Bool *aborted, Byte *rspData, UInt *rspDataLen, LRob_typeSequencing *sequencing,
                              LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                              LRob_typeServerAcrCmdMemory *cmdMemory);
void RL_Server_V1_GroupStop(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                            Bool dataChanged, USInt cmdID, Bool *active, Bool *done, Bool *error, Bool *aborted,
                            Byte *rspData, UInt *rspDataLen, UInt *errorCode, LRob_typeServerAcrCmdMemory *cmdMemory,
                            LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                            LRob_typeServerACR *acr, LRob_typeLogging *logging);
void RL_Server_V1_GroupInterrupt(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                 Byte *rspData, UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                                 LRob_typeLogging *internalLogging, LRob_typeServerAcrCmdMemory *cmdMemory);
void RL_Server_V1_GroupContinue(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorID,
                                Bool *aborted, Byte *rspData, UInt *rspDataLen, LRob_typeSystemState *systemState,
                                LRob_typeLogging *internalLogging, LRob_typeSequencing *sequencing);
void RL_Server_V1_CallSubprogram(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                 Sim_Robot *instSimRobot, LRob_typePersistentData *persistentData,
                                 LRob_typeSystemState *systemState,
                                 LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic);
void RL_Server_V1_StopSubprogram(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                 Word *infoCode, LRob_typePersistentData *persistentData, LRob_typeLogging *logging,
                                 LRob_typeSystemState *systemState, LRob_typeServerACR *acr);

#endif
