#ifndef PLCSRV_SERVER_IO_HANDLERS_H
#define PLCSRV_SERVER_IO_HANDLERS_H

// The wait command and the IO commands that no telegram type reaches: the
// analog IO image and the timed wait. The digital IO handlers the dispatcher
// routes are declared with the task manager.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"
#include "plcsrv/framework/kelm_type.h"

void RL_Server_ReadAnalogInputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *infoCode,
                                Bool *interrupted, LRob_typeSystemState *systemState);
void RL_Server_ReadAnalogOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *infoCode,
                                 Bool *interrupted, LRob_typeSystemState *systemState);
void RL_Server_WriteAnalogOutputs(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                  Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                  Bool *aborted, Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *infoCode,
                                  Bool *interrupted, LRob_typeSystemState *systemState);

// The clock WaitTime measures with; tests put their own in.
typedef int (*RL_WaitClockFunction)(KELM_timestamp *stamp);
extern RL_WaitClockFunction RL_WaitTimeClock;

// Never holds the cycle: the first executing call starts the timer with
// Time seconds, every call advances it, and the command is active until the
// elapsed time reaches the preset.
void RL_Server_WaitTime(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged, Bool abortRequest,
                        Bool interruptRequest, Bool addToPlanner, Bool resumeMotion, Bool *active, Bool *done,
                        Bool *error, Bool *aborted, Bool *interrupted, UInt *errorCode, Byte *rspData,
                        UInt *rspDataLen, LRob_typeLogging *internalLogging, Sim_Robot *instSimRobot,
                        RL_PathPlanner *instPathPlanner, LRob_typeSystemState *systemState,
                        LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData);

#endif
