#ifndef PLCSRV_SERVER_MOVE_HELPER_H
#define PLCSRV_SERVER_MOVE_HELPER_H

// The move step every move command runs once a call: the checks of its
// dynamics, coordinate system and options; in the first execution call the
// move into the path planner and to the bridge; in later calls its progress
// until the bridge's motion feedback ends it. Also the library-wide records
// kept for re-sending moves, and the comparisons of tools, frames, loads and
// jog directions.

#include <string>

#include "datasheet_types.h"
#include "plcsrv/datasheet/sim_robot.h"

enum {
    MOTION_MODE_LINEAR_ABSOLUTE = 0,
    MOTION_MODE_LINEAR_RELATIVE = 1,
    MOTION_MODE_CIRCULAR_ABSOLUTE = 2,
    MOTION_MODE_PTP_ABSOLUTE = 3,
    MOTION_MODE_PTP_RELATIVE = 4,
    MOTION_MODE_LINEAR_RELATIVE_TOOL = 5,
    MOTION_MODE_DIRECT_ABSOLUTE = 6,
    MOTION_MODE_DIRECT_RELATIVE = 7,
    MOTION_MODE_LINEAR_ABSOLUTE_JOINT_POS = 8,
};

// The move step's end of a segment error that names no code.
enum { RL_MOVE_INTERNAL_ERROR = 0x8FFF };

// Per ACR index, in host order as handed to the bridge.
extern LRob_typeServerCmdMoveAxesAbs stmoveAxesCmd_reserved[51];
extern LRob_typeServerCmdMoveLinAbs stmovelinearCmd_reserved[51];
extern LRob_typeServerCmdMoveDirectAbs stmoveDirCmd_reserved[51];
extern LRob_typeServerCmdMoveJog stmoveJogCmd_reserved[51];
// True while the move of the index is with the bridge and not ended.
extern Bool stCmdisCallbacked[51];

// blendingParameter (two) and configMode (two) point to aligned copies.
void RL_Server_MoveHelper(USInt cmdIDD, std::string name, Bool validateParameters,
                          LRob_typeServerRobotDynamicsTelegramm *dynamicParameter,
                          LRob_typeServerRobotCoordinateSystemParameters *coordSystem, USInt blendingMode,
                          Real *blendingParameter, USInt turnmode, UInt time, Byte *configMode, USInt oriMode,
                          LRob_typeServerRobotPosition *position, USInt motionMode, Bool dataChanged,
                          Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Real override, Bool *active,
                          Bool *done, UInt *errorCodeValidateParameters, UInt *errorCodeMotion, Bool *aborted,
                          Bool *interrupted, UInt *progress, Real *remainingDistance,
                          LRob_typeLogging *internalLogging, RL_PathPlanner *instPathPlanner,
                          LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typeSystemState *systemState,
                          LRob_typePersistentData *persistentData, LRob_typeAlarmMessageLog *alarmMessageLog);

// True when all 24 direction bits are equal.
Bool compare_jog_struct(LRob_typeServerRobotJogControl a, LRob_typeServerRobotJogControl b);
// True when the two differ (position or orientation by more than the
// record's threshold, or the named field).
bool compare_tool_data(LRob_typeServerRobotToolDataValues *a, LRob_typeServerRobotToolDataValues *b);
bool compare_frame_data(LRob_typeServerRobotFrameDataValues *a, LRob_typeServerRobotFrameDataValues *b);
bool compare_load_data(LRob_typeServerRobotLoadDataValues *a, LRob_typeServerRobotLoadDataValues *b);

#endif
