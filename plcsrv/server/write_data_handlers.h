/*
 * Declares the handlers that take one raw command buffer, decode and check it, and then change the
 * stored data or the registers. Nothing is returned: results go through the status pointers, the
 * alarm in errorCode, and the response bytes with their length. The robot data lives in structures
 * the caller owns, and handlers that reach the bridge do so through a shared instance. Frame,
 * tool, load, reference and software limit writes clear the change flag of what they store; the
 * sync helper turns such flags into the state shown to the PLC, so it should run after them to
 * reflect their effect.
 */
#ifndef PLCSRV_SERVER_WRITE_DATA_HANDLERS_H
#define PLCSRV_SERVER_WRITE_DATA_HANDLERS_H

// Handlers of the write commands, and the robot side's synchronisation state
// of the stored data.

#include "datasheet_types.h"

// A frame in use by a queued command is still written; warningCode is then set. It is left alone
// otherwise, so clear it before the call.
void RL_Server_V1_WriteFrameData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                 Word *warningCode, LRob_typePersistentData *persistentData,
                                 LRob_typeServerACR *acr);
// The load named in the tool data must already be available, so write loads before the tools that
// use them.
void RL_Server_V1_WriteToolData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                Word *warningCode, LRob_typePersistentData *persistentData, LRob_typeServerACR *acr);
// acr is read only to find motion commands whose tool carries this load.
void RL_Server_V1_WriteLoadData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                Word *warningCode, LRob_typePersistentData *persistentData, LRob_typeServerACR *acr);
// errorCode stands before rspDataLen here, unlike in the neighbouring handlers. The types are
// equal, so the compiler will not catch a mix-up.
void RL_Server_V1_WriteRobotReferenceDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                              Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                              Bool *error, Bool *aborted, Byte *rspData, UInt *errorCode,
                                              UInt *rspDataLen, LRob_typePersistentData *persistentData);
// Rates are in hundredths, up to 10000, with 0xFFFF for one not given.
void RL_Server_V1_WriteRobotDefaultDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                            Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                            Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                            UInt *errorCode, LRob_typePersistentData *persistentData);
// Needs hardwareLimits filled in persistentData beforehand, as they bound the request and serve as
// the factory defaults.
void RL_Server_V1_WriteRobotSWLimits(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                     Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                     Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                     LRob_typePersistentData *persistentData);
// interrupted follows errorCode here, not aborted as in the frame, tool and load handlers.
// infoCode is reset by the handler itself.
void RL_Server_WriteIntegers(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                             Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                             Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                             Word *infoCode, LRob_typeSystemState *systemState);
// Shares the implementation of the integer write, so index rules and the empty response are the
// same.
void RL_Server_WriteReals(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                          Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                          Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                          Word *infoCode, LRob_typeSystemState *systemState);

// Library entry points that no command type is dispatched to.
void RL_Server_WriteSystemVariable(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                   Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                   Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                   Bool *interrupted, LRob_typeSystemState *systemState,
                                   LRob_typePersistentData *persistenData);
// Accepts area numbers 0 to 10.
void RL_Server_WriteWorkArea(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                             Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                             UInt *rspDataLen, UInt *errorCode, LRob_typePersistentData *persistentData);

// syncStateServer from the change flags: software limits and dynamics in
// sync while unchanged; frames, tools, loads and work areas in sync while
// none changed, else the lowest changed entry in NoUnSync.
void RL_Server_WriteDataSyncHelper(LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState);

#endif
