#ifndef PLCSRV_SERVER_SERVER_TASK_H
#define PLCSRV_SERVER_SERVER_TASK_H

// The dispatcher of the active command register: one call works one step of
// one command by the handler of its type, then mirrors the persistent
// settings into the simulated robot and the path planner.

#include <string>

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Outcome of a command type without a handler.
enum { RL_SERVER_CMD_NOT_IMPLEMENTED = 0x8F11 };
// Size of the response buffer the caller passes.
enum { RL_SERVER_RSP_BUFFER = 220 };

void RL_Server_Task(USInt cmdIDD, Byte *cmdData, UInt cmdType, Bool validateParameters, Bool abortRequest,
                    Bool interruptRequest, Bool dataChanged, Bool bootstrapping, Bool resumeMotion, USInt cmdID,
                    Bool isTriggerContext, Byte *rspData, UInt *rspDataLength, Bool *active, Bool *done,
                    Bool *error, Bool *aborted, Bool *interrupted, Word *errorCode, Word *warningCode,
                    Word *infoCode, Sim_Robot *instSimRobot, LRob_typeSystemState *systemState,
                    RL_PathPlanner *instPathPlanner, LRob_typePersistentData *persistentData,
                    LRob_typeLogging *logging, LRob_typeSequencing *sequencing,
                    LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeServerAcrCmdMemory *cmdMemory,
                    LRob_typeServerACR *acr, LRob_typeServerAxesGroupOptionalCyclic *optionalCyclic);

// category * 1000 + group * 100 + errcode, each step modulo 65536.
UInt RL_CmdErrorCodeHelper(UInt category, UInt group, USInt errcode);

// Hex dump of length bytes under the name, 16 to a line, to standard output.
void printf_data(std::string name, unsigned char *data, int length);

#endif
