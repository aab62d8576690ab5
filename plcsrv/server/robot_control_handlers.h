/*
 * Declares handlers that share one pattern: the caller passes a raw command buffer, request flags
 * and state, and gets back status flags through pointers and, where the request is processed, a
 * response in rspData. Lasting effects go mainly to the system state or the robot object passed
 * in. Parameter order differs between the handlers, and the request flags are all Bool, so a
 * swapped argument compiles without complaint and each call has to be checked against its
 * declaration.
 */
#ifndef PLCSRV_SERVER_ROBOT_CONTROL_HANDLERS_H
#define PLCSRV_SERVER_ROBOT_CONTROL_HANDLERS_H

// Handlers that switch the arm on and off, set the operation mode and the
// speed override, and the restart and superimposed-motion entry points.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Operation modes of the system state.
enum { RL_OP_MODE_AUTO_EXT = 4, RL_OP_MODE_T1_EXT = 5, RL_OP_MODE_T2_EXT = 6 };

// infoCode is set to 0 on each call; warningCode is not written.
void RL_Server_V1_EnableRobot(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                              UInt *rspDataLen, UInt *errorCode, Word *warningCode, Word *infoCode,
                              LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging);
// Note the order of the two request flags.
void RL_Server_V1_SetOperationMode(USInt cmdIDD, Byte *cmdData, Bool abortRequest, Bool validateParameters,
                                   Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                   Bool *aborted, Byte *rspData, UInt *rspDataLen, LRob_typeSystemState *systemState,
                                   LRob_typeLogging *internalLogging);
// Override is accepted up to 10000, which is 100 percent.
void RL_Server_V1_ChangeSpeedOverride(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                      Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                      Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                      LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState,
                                      LRob_typeLogging *internalLogging);
// Each call reports done 1 and error 0.
void RL_Server_RestartController(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                 Byte *rspData, UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                                 LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *messageLog);
// On a validation-only call the output parameters are not written, so their values are those the
// caller preset.
void RL_Server_Superimpose(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                           Bool dataChanged, LRob_typeServerAxesGroupOptionalCyclic *optCyclicData, Bool *active,
                           Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                           Sim_Robot *instSimRobot);

#endif
