/*
 * Declares the handlers that run a jog command and bring the robot back to the primary path. Both
 * take the raw command bytes and request flags, and hand back state flags, an error code and the
 * response bytes with their length through pointers. The planner, robot and state records come
 * from the caller on each call.
 */
#ifndef PLCSRV_SERVER_JOG_HANDLERS_H
#define PLCSRV_SERVER_JOG_HANDLERS_H

// Handler of the jog command and of the return to the primary path.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

void RL_Server_V1_Jog(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool dataChanged,
                      Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                      Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *warningCode, UInt *infoCode,
                      RL_PathPlanner *instPathPlanner, LRob_typeAlarmMessageLog *alarmMessageLog,
                      Sim_Robot *instSimRobot, LRob_typeSystemState *systemState,
                      LRob_typePersistentData *persistentData, LRob_typeLogging *loggingDB);
// The order differs from the jog handler: dataChanged stands before abortRequest here and after it
// there, and errorCode comes before aborted. Swapping the two flags still compiles, since both are
// Bool.
void RL_Server_V1_ReturnToPrimary(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                                  Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool *active,
                                  Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted,
                                  Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                                  LRob_typeAlarmMessageLog *alarmMessageLog, RL_PathPlanner *instPathPlanner,
                                  LRob_typeSequencing *sequencing, Sim_Robot *instSimRobot,
                                  LRob_typeSystemState *systemState, LRob_typePersistentData *persistentData,
                                  LRob_typeServerAcrCmdMemory *cmdMemory);

#endif
