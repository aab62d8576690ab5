#ifndef PLCSRV_SERVER_CAM_HANDLERS_H
#define PLCSRV_SERVER_CAM_HANDLERS_H

// Handlers of the cam moves: absolute moves that switch a digital output
// byte once the robot has travelled a given distance along the move.

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

void RL_Server_MoveLinearCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                             Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool resumeMotion,
                             Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                             UInt *errorCode, Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                             Sim_Robot *instSimRobot, RL_PathPlanner *instPathPlanner,
                             LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeSystemState *systemState,
                             LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData);
void RL_Server_MoveDirectCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                             Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool resumeMotion,
                             Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                             UInt *errorCode, Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                             LRob_typeAlarmMessageLog *alarmMessageLog, Sim_Robot *instSimRobot,
                             RL_PathPlanner *instPathPlanner, LRob_typeSystemState *systemState,
                             LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData);
void RL_Server_MoveCircularCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                               Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool resumeMotion,
                               Bool *active, Bool *done, Bool *error, UInt *errorCode, Bool *aborted,
                               Bool *interrupted, Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                               Sim_Robot *instSimRobot, RL_PathPlanner *instPathPlanner,
                               LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeSystemState *systemState,
                               LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData);

#endif
