#ifndef PLCSRV_SERVER_TASK_MANAGER_H
#define PLCSRV_SERVER_TASK_MANAGER_H

// Functions of the task-manager layer that the command handlers call or the
// dispatcher routes to: the re-send of interrupted moves, and the digital IO
// and test command handlers.

#include <string>

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"
#include "plcsrv/server/active_command_register.h"
#include "plcsrv/server/interrupt_recall.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/server_task.h"

// One run of the scheduler over the register, between the decoding of a new
// sequence and the encoding of its responses.
void RL_RobotTaskManager(LRob_typeServerTelegramHeaderCyclicState *cyclicState, LRob_typeServerACR *acr,
                         LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic, Sim_Robot *instSim_Robot,
                         RL_PathPlanner *instPathPlanner, LRob_typeSystemState *systemState,
                         LRob_typePersistentData *persistentData, LRob_typeLogging *loggingDB);
// The handler runs of the task manager go through this; it is the
// dispatcher, and tests put a scripted handler in front of it.
typedef decltype(&RL_Server_Task) RL_ServerTaskFunction;
extern RL_ServerTaskFunction RL_TaskManagerHandler;

void RL_Server_ReadDigitalInputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                 Word *infoCode, LRob_typeSystemState *systemState);
void RL_Server_ReadDigitalOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                  Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                  UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                  Word *infoCode, LRob_typeSystemState *systemState);
void RL_Server_WriteDigitalOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                   Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                   UInt *errorCode, Bool *interrupted, Bool *aborted, Byte *rspData,
                                   UInt *rspDataLen, Word *infoCode, LRob_typeSystemState *systemState);
void RL_Server_TEST_Fragement(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                              UInt *rspDataLen, LRob_typeSystemState *systemState);
void RL_Server_TEST_Server(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                           Bool dataChanged, Bool interruptRequest, USInt cmdID, Bool *active, Bool *done,
                           Bool *error, UInt *errorCode, Word *warningCode, Word *infoCode, Word *infocCode,
                           Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                           LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeLogging *logging,
                           LRob_typeSystemState *systemState, LRob_typePersistentData *persistentData);

#endif
