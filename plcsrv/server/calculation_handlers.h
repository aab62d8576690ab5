#ifndef PLCSRV_SERVER_CALCULATION_HANDLERS_H
#define PLCSRV_SERVER_CALCULATION_HANDLERS_H

// Library entry points that no command type is dispatched to: the position
// calculations, frame and tool teaching, free drive and the activation of
// the next command.

#include "datasheet_types.h"

void RL_Server_CalculateCartesianPosition(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                          Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active,
                                          Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                          UInt *errorCode, Word *infoCode, Bool *interrupted,
                                          LRob_typePersistentData *persistentData);
void RL_Server_CalculateForwardKinematics(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                          Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active,
                                          Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                          UInt *errorCode, Word *infoCode, Bool *interrupted,
                                          LRob_typePersistentData *persistentData);
void RL_Server_CalculateInverseKinematics(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                          Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active,
                                          Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                          UInt *errorCode, Word *infoCode, Bool *interrupted,
                                          LRob_typePersistentData *persistentData);
void RL_Server_ShiftPosition(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                             Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active, Bool *done,
                             Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                             Word *infoCode, Bool *interrupted, LRob_typePersistentData *persistentData);
// Teaching: one position per command into the shared memory that the first
// passing command owns until its data set is complete or it is refused.
void RL_Server_CalculateFrame(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active, Bool *done,
                              Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                              Word *infoCode, Bool *interrupted, LRob_typePersistentData *persistentData,
                              LRob_typeSystemState *systemState);
void RL_Server_CalculateTool(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                             Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active, Bool *done,
                             Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                             Word *infoCode, Bool *interrupted, LRob_typePersistentData *persistentData,
                             LRob_typeSystemState *systemState);
void RL_Server_FreeDrive(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged, USInt cmdID,
                         Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                         UInt *errorCode, Word *warningCode, Word *infoCode, LRob_typeLogging *internalLogging,
                         LRob_typeLogging *logging);
void RL_Server_ActivateNextCommand(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                   Bool dataChanged, USInt cmdID, Bool interruptRequest, Bool *active, Bool *done,
                                   Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                   Bool *interrupted, Word *warningCode, LRob_typeSystemState *systemState,
                                   LRob_typeLogging *internalLogging, LRob_typeServerACR *acr,
                                   LRob_typeLogging *logging);

#endif
