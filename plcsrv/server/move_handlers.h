/*
 * Spells the long parameter list of the move handlers once, as a macro, and declares the handlers
 * from it. A caller passes the command index, the raw record and the request flags, and gets the
 * outcome, the response bytes and their length back through pointers. Planner, logs, system state
 * and persistent data come in as pointers too, so what a handler changes there outlives the call.
 * Two wrappers fix the order of planner and alarm log, and one handler whose list differs is
 * written out in full.
 */
#ifndef PLCSRV_SERVER_MOVE_HANDLERS_H
#define PLCSRV_SERVER_MOVE_HANDLERS_H

// Handlers of the move commands: each decodes its record, builds the target
// and the move options and runs the move step of move_helper.h.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

// Both arguments are whole parameter declarations, placed between the internal log and the system
// state. The flags are all Bool and matched by position, so a swapped pair still compiles.
#define RL_MOVE_HANDLER_PARAMETERS(FIRST_LOG, SECOND_LOG)                                                        \
    USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged, Bool abortRequest,                   \
        Bool interruptRequest, Bool addToPlanner, Bool resumeMotion, Bool *active, Bool *done, Bool *error,      \
        Bool *aborted, Bool *interrupted, UInt *errorCode, Byte *rspData, UInt *rspDataLen,                      \
        LRob_typeLogging *internalLogging, FIRST_LOG, SECOND_LOG, LRob_typeSystemState *systemState,             \
        LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData
#define RL_MOVE_PLANNER_FIRST RL_MOVE_HANDLER_PARAMETERS(RL_PathPlanner *instPathPlanner, \
                                                         LRob_typeAlarmMessageLog *alarmMessageLog)
#define RL_MOVE_LOG_FIRST RL_MOVE_HANDLER_PARAMETERS(LRob_typeAlarmMessageLog *alarmMessageLog, \
                                                     RL_PathPlanner *instPathPlanner)

void RL_Server_V1_MoveLinAbs(RL_MOVE_PLANNER_FIRST);
void RL_Server_V1_MoveDirectAbsolute(RL_MOVE_LOG_FIRST);
void RL_Server_V1_MoveLinAbsJ(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveAxesRel(RL_MOVE_LOG_FIRST);
void RL_Server_MoveCircAbs(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveCircRel(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveDirectOffset(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveDirectRel(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveLinOffset(RL_MOVE_PLANNER_FIRST);
void RL_Server_MoveLinRel(RL_MOVE_PLANNER_FIRST);

// Here abortRequest comes before dataChanged, the reverse of the macro's order; the compiler does
// not notice the two swapped in a call.
void RL_Server_V1_MoveAxesAbsolute(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                   Bool dataChanged, Bool interruptRequest, Bool addToPlanner, Bool resumeMotion,
                                   Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                                   Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *warningCode,
                                   UInt *infoCode, LRob_typeLogging *internalLogging,
                                   LRob_typeAlarmMessageLog *alarmMessageLog, RL_PathPlanner *instPathPlanner,
                                   Sim_Robot *instSimRobot, LRob_typeSystemState *systemState,
                                   LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData);

#endif
