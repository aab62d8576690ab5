#ifndef PLCSRV_SERVER_READ_DATA_HANDLERS_H
#define PLCSRV_SERVER_READ_DATA_HANDLERS_H

// Handlers of the read commands: stored data, robot identity, the actual
// position and the registers.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

void RL_Server_V1_ReadRobotData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                LRob_typePersistentData *persistentData);
void RL_Server_V1_ReadActualPosition(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                     Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                     UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData,
                                     UInt *rspDataLen, Sim_Robot *instSimRobot,
                                     LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState);
void RL_Server_V1_ReadRobotReferenceDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                             Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                             Bool *error, UInt *errorCode, Bool *aborted, Byte *rspData,
                                             UInt *rspDataLen, LRob_typePersistentData *persistentData);
void RL_Server_V1_ReadRobotDefaultDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                           Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                           Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                           LRob_typePersistentData *persistentData);
void RL_Server_V1_ReadFrameData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                UInt *errorCode, Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen,
                                LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState);
void RL_Server_V1_ReadToolData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                               LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState);
void RL_Server_V1_ReadLoadData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               UInt *errorCode, Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen,
                               LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState);
void RL_Server_V1_ReadRobotSWLimits(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                    Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                    Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                    LRob_typePersistentData *persistentData);
void RL_Server_V1_ReadDHParameter(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                  Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                  Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                  LRob_typePersistentData *persistentData);
void RL_Server_ReadIntegers(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                            Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                            Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                            LRob_typeSystemState *systemState);
void RL_Server_ReadReals(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool dataChanged,
                         Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                         Bool *aborted, Byte *rspData, UInt *rspDataLen, Bool *interrupted,
                         LRob_typeSystemState *systemState);

// The two outcome rules of the data reads and writes: the interruptible
// ones are done once, without error, abort or interrupt; the others are done
// in every call and aborted only when the call went through its execution
// step (executed).
void RL_DataOutcomeInterruptAware(UInt alarmCode, Bool abortRequest, Bool interruptRequest, Bool *active,
                                  Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted);
void RL_DataOutcomeFixed(UInt alarmCode, bool executed, Bool abortRequest, Bool *active, Bool *done, Bool *error,
                         UInt *errorCode, Bool *aborted);
// A call that acts: no alarm code, neither validation nor abort nor interrupt.
bool RL_DataActionCall(UInt alarmCode, Bool validateParameters, Bool abortRequest, Bool interruptRequest);
// The register numbers of a register read or write (0 = none): the first
// above 50 stops the checks, one given twice and seven empty places are
// refused; with valueGiven, a value in an empty place sets *infoCode and
// leaves only the range check for the places after it.
UInt RL_DataCheckRegisterIndexes(const USInt (&index)[7], const bool *valueGiven, Word *infoCode);

// Library entry points that no command type is dispatched to.
void RL_Server_ReadActualTCPVelocity(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                     Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                     Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                     LRob_typePersistentData *persistentData, Sim_Robot *instSimRobot);
void RL_Server_ReadWorkArea(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                            Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                            UInt *rspDataLen, UInt *errorCode, LRob_typePersistentData *persistentData);
void RL_Server_ReadSystemVariable(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                  Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                  Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                  Bool *interrupted, LRob_typeSystemState *systemState,
                                  LRob_typePersistentData *persistenData);
void RL_Server_ReadSystemVariable_Char_Helper(void *src, Int srcIndex, Int index,
                                              LRob_typeServerRspReadSystemVariable *rsp);
void RL_Server_ReadSystemVariable_Serialize_Helper(void *src, Int index, LRob_typeServerRspReadSystemVariable *rsp);

#endif
