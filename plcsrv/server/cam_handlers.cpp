// The cam moves: the move step to the end point, and the output byte
// switched once, when the trigger distance has been passed.

#include "plcsrv/server/cam_handlers.h"

#include <string.h>

#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/move_helper.h"

namespace {

// Output bytes of the digital output image.
enum { OUTPUT_BYTES = 21 };
// The library's code for a register or output number out of range.
enum { ALARM_INDEX_RANGE = 0x8D47 };

// The trigger fields, alike in the three records.
struct CamTrigger {
    UInt delay;
    Real distance;
    USInt index;
    Bool relativePosition;
    Byte outputBitmask;
    Byte value;
};

// What one cam call needs besides its record.
struct CamCall {
    USInt cmdIDD;
    const char *name;
    Bool validateParameters, dataChanged, abortRequest, interruptRequest, addToPlanner;
    bool moveEveryCall;  // the direct cam keeps calling the move step
    LRob_typeLogging *internalLogging;
    Sim_Robot *instSimRobot;
    RL_PathPlanner *instPathPlanner;
    LRob_typeAlarmMessageLog *alarmMessageLog;
    LRob_typeSystemState *systemState;
    LRob_typeServerAcrCmdMemory *cmdMemory;
    LRob_typePersistentData *persistentData;
};

// The outcome flags of a cam call.
struct CamOutputs {
    Bool *active, *done, *error, *aborted, *interrupted;
    UInt *errorCode;
};

template <typename Cmd>
CamTrigger takeTrigger(const Cmd &cmd)
{
    return CamTrigger{cmd.TriggerDelay, cmd.TriggerDistance, cmd.Index, cmd.RelativePosition, cmd.OutputBitmask,
                      cmd.Value};
}

// Runs the move step towards the target (linear), follows the trigger and
// switches the output; bool_1 trigger reached, bool_2 output written,
// bool_3 move done.
void RL_CamStep(const CamCall &c, const CamTrigger &trigger, LRob_typeServerRobotDynamicsTelegramm dynamics,
                const LRob_typeServerRobotCoordinateSystemParameters &coordSystem, USInt blendingMode,
                const Real *blendingParameter, USInt turnMode, UInt time, const Byte *configMode, USInt oriMode,
                const LRob_typeServerRobotShortCartesianPosition &position,
                const LRob_typeServerRobotExtendedPosition &extended, Byte *rspData, UInt *rspDataLen,
                const CamOutputs &out)
{
    auto &memory = c.cmdMemory->cmdSpecificData;
    LRob_typeServerRobotPosition target;
    memset(static_cast<void *>(&target), 0, sizeof target);
    target.Cartesian.Position = position;
    target.Cartesian.ExtendedPosition = extended;
    target.CoordinateSystem = coordSystem;
    LRob_typeServerRobotCoordinateSystemParameters tempCoordSystem = coordSystem;
    Real tempBlending[2] = {blendingParameter[0], blendingParameter[1]};
    Byte tempConfig[2] = {configMode[0], configMode[1]};

    Bool tempActive = 0, moveDone = 0, tempAborted = 0, tempInterrupted = 0;
    UInt validationCode = 0, motionCode = 0, alarmCode = 0, progress = 0;
    Real remainingDistance = 0;

    // An output number outside the image refuses the command before any
    // move is handed over.
    const bool indexInRange = trigger.index < OUTPUT_BYTES;
    if (!indexInRange)
        alarmCode = ALARM_INDEX_RANGE;
    if (indexInRange && (c.moveEveryCall || !memory.bool_3)) {
        RL_Server_MoveHelper(c.cmdIDD, c.name, c.validateParameters, &dynamics, &tempCoordSystem, blendingMode,
                             tempBlending, turnMode, time, tempConfig, oriMode, &target, MOTION_MODE_LINEAR_ABSOLUTE,
                             c.dataChanged, c.abortRequest, c.interruptRequest, c.addToPlanner,
                             c.systemState->commandedSpeedOverride, &tempActive, &moveDone, &validationCode,
                             &motionCode, &tempAborted, &tempInterrupted, &progress, &remainingDistance,
                             c.internalLogging, c.instPathPlanner, c.cmdMemory,
                             c.systemState, c.persistentData, c.alarmMessageLog);
        if (validationCode != 0)
            alarmCode = validationCode;
        if (motionCode != 0)
            alarmCode = motionCode;
    }
    LRob_typeServerRspMoveLinTrigger tempRsp;
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    tempRsp.Progress = progress;
    tempRsp.RemainingDistance = remainingDistance;
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);

    if (moveDone || memory.bool_3)
        memory.bool_3 = 1;

    if (indexInRange) {
        const Real moved = c.instSimRobot->movedDistance;
        const Real remaining = c.instSimRobot->remainingDistance;
        if (!memory.bool_1 && ((trigger.relativePosition == 0 && trigger.distance <= moved) ||
                               (trigger.relativePosition == 1 && trigger.distance >= remaining)))
            memory.bool_1 = 1;
        if (trigger.distance >= moved)
            memory.bool_1 = 0;
        // No delay timer runs: a delayed output is never written.
        if (memory.bool_1 && !memory.bool_2 && trigger.delay == 0) {
            Byte &output = c.systemState->io.digitalOutputs[trigger.index];
            if (trigger.outputBitmask != 0)
                output = trigger.value != 0 ? 1 : 0;
            else
                output = output != 0 ? 1 : 0;
            memory.bool_2 = 1;
        }
    }

    *out.active = tempActive;
    *out.done = memory.bool_3 && memory.bool_2;
    *out.error = alarmCode != 0;
    *out.errorCode = alarmCode;
    *out.aborted = tempAborted;
    *out.interrupted = tempInterrupted;
}

}  // namespace

void RL_Server_MoveLinearCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                             Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool, Bool *active,
                             Bool *done, Bool *error, Bool *aborted, Bool *interrupted, UInt *errorCode,
                             Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                             Sim_Robot *instSimRobot, RL_PathPlanner *instPathPlanner,
                             LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeSystemState *systemState,
                             LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData)
{
    const LRob_typeServerCmdMoveLinTrigger tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveLinTrigger>(cmdData);
    RL_getDebugDB()->cmdData.MoveLinearCam = tempCmd;
    const CamCall c{cmdIDD,          "moveLinCam",    validateParameters, dataChanged, abortRequest,
                    interruptRequest, addToPlanner,   false,              internalLogging, instSimRobot,
                    instPathPlanner,  alarmMessageLog, systemState,       cmdMemory,   persistentData};
    RL_CamStep(c, takeTrigger(tempCmd), tempCmd.DynamicParameter, tempCmd.CoordinateSystem, tempCmd.BlendingMode,
               tempCmd.BlendingParameter, tempCmd.TurnMode, tempCmd.Time, tempCmd.ConfigMode, tempCmd.OriMode,
               tempCmd.Position, tempCmd.ExtendedPos, rspData, rspDataLen,
               CamOutputs{active, done, error, aborted, interrupted, errorCode});
}

void RL_Server_MoveDirectCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                             Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool, Bool *active,
                             Bool *done, Bool *error, Bool *aborted, Bool *interrupted, UInt *errorCode,
                             Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                             LRob_typeAlarmMessageLog *alarmMessageLog, Sim_Robot *instSimRobot,
                             RL_PathPlanner *instPathPlanner, LRob_typeSystemState *systemState,
                             LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData)
{
    const LRob_typeServerCmdMoveDirectTrigger tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdMoveDirectTrigger>(cmdData);
    RL_getDebugDB()->cmdData.MoveDirectCam = tempCmd;
    const CamCall c{cmdIDD,          "moveDirCam",    validateParameters, dataChanged, abortRequest,
                    interruptRequest, addToPlanner,   true,               internalLogging, instSimRobot,
                    instPathPlanner,  alarmMessageLog, systemState,       cmdMemory,   persistentData};
    RL_CamStep(c, takeTrigger(tempCmd), tempCmd.DynamicParameter, tempCmd.CoordinateSystem, tempCmd.BlendingMode,
               tempCmd.BlendingParameter, tempCmd.TurnMode, tempCmd.Time, tempCmd.ConfigMode, 1, tempCmd.Position,
               tempCmd.ExtendedPos, rspData, rspDataLen,
               CamOutputs{active, done, error, aborted, interrupted, errorCode});
}

void RL_Server_MoveCircularCam(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                               Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool, Bool *active,
                               Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted,
                               Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                               Sim_Robot *instSimRobot, RL_PathPlanner *instPathPlanner,
                               LRob_typeAlarmMessageLog *alarmMessageLog, LRob_typeSystemState *systemState,
                               LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData)
{
    const LRob_typeServerCmdMoveCircularTrigger tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdMoveCircularTrigger>(cmdData);
    RL_getDebugDB()->cmdData.MoveCircularCam = tempCmd;
    const CamCall c{cmdIDD,          "moveCircCam",   validateParameters, dataChanged, abortRequest,
                    interruptRequest, addToPlanner,   false,              internalLogging, instSimRobot,
                    instPathPlanner,  alarmMessageLog, systemState,       cmdMemory,   persistentData};
    // Straight to the end point: the auxiliary point and the arc's shape
    // are not used.
    RL_CamStep(c, takeTrigger(tempCmd), tempCmd.DynamicParameter, tempCmd.CoordSystem, tempCmd.BlendingMode,
               tempCmd.BlendingParameter, tempCmd.TurnMode, tempCmd.Time, tempCmd.ConfigMode, tempCmd.OriMode,
               tempCmd.EndPoint, tempCmd.EndPointExtended, rspData, rspDataLen,
               CamOutputs{active, done, error, aborted, interrupted, errorCode});
}
