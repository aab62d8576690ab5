// The move handlers: each turns its record into a target and the options of
// the move step, runs the step and answers with the move's progress.

#include "plcsrv/server/move_handlers.h"

#include <string.h>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/move_helper.h"

namespace {

// Turn modes 0 to 2 are accepted; 3 and above give the alarm in the handlers that check the mode.
enum { ALARM_TURN_MODE = 0x8D37, HIGHEST_TURN_MODE = 2 };

// What a handler passes to the move step, in aligned working copies.
struct MoveRequest {
    // Kept as a bare pointer, so it has to outlive the request; the handlers pass string literals.
    const char *name;
    LRob_typeServerRobotDynamicsTelegramm dynamics;
    // Holds the same values as target.CoordinateSystem, because the move step takes both. The
    // target functions set the two together.
    LRob_typeServerRobotCoordinateSystemParameters coordSystem;
    USInt blendingMode;
    Real blendingParameter[2];
    USInt turnMode;
    UInt time;
    // Stays 0, 0 for the handlers that do not call takeConfig, namely the joint and circular
    // moves.
    Byte configMode[2];
    USInt oriMode;
    LRob_typeServerRobotPosition target;
    USInt motionMode;
};

// The step's outcome and the handler's alarm code.
struct MoveOutcome {
    // All of these are 0 when the handler's own check fails, so a rejected move is reported
    // neither as active nor as done.
    Bool active, done, aborted, interrupted;
    UInt progress;
    Real remainingDistance;
    UInt alarmCode;
};

// The caller's flags and records, as every handler receives them.
struct MoveCall {
    // The order of the fields has to match the initialiser in RL_MOVE_CALL. The flags share one
    // type, so two swapped ones would compile unnoticed.
    USInt cmdIDD;
    Bool validateParameters, dataChanged, abortRequest, interruptRequest, addToPlanner;
    LRob_typeLogging *internalLogging;
    RL_PathPlanner *instPathPlanner;
    LRob_typeAlarmMessageLog *alarmMessageLog;
    LRob_typeSystemState *systemState;
    LRob_typeServerAcrCmdMemory *cmdMemory;
    LRob_typePersistentData *persistentData;
};

// Zeroes the whole request first, so a field that a handler does not set reaches the move step as
// 0 and not as leftover stack content.
MoveRequest newRequest(const char *name, USInt motionMode)
{
    MoveRequest r;
    memset(static_cast<void *>(&r), 0, sizeof r);
    r.name = name;
    r.motionMode = motionMode;
    return r;
}

// The dynamics come as an argument of their own because the records spell that field in two ways,
// DynamicParameter and DynamicsParameter. The other fields have the same names in each record used
// here, so the template reads them directly.
template <typename Cmd>
void takeCommon(MoveRequest &r, const Cmd &cmd, const LRob_typeServerRobotDynamicsTelegramm &dynamics)
{
    r.dynamics = dynamics;
    r.blendingMode = cmd.BlendingMode;
    r.blendingParameter[0] = cmd.BlendingParameter[0];
    r.blendingParameter[1] = cmd.BlendingParameter[1];
    r.time = cmd.Time;
}

// Fills the target and both copies of the coordinate system. For relative moves the callers pass
// the distance as the position; only the motion mode tells the move step which of the two it is.
void cartesianTarget(MoveRequest &r, const LRob_typeServerRobotShortCartesianPosition &position,
                     const LRob_typeServerRobotExtendedPosition &extended,
                     const LRob_typeServerRobotCoordinateSystemParameters &coordSystem)
{
    r.target.Cartesian.Position = position;
    r.target.Cartesian.ExtendedPosition = extended;
    r.target.CoordinateSystem = coordSystem;
    r.coordSystem = coordSystem;
}

// Joint moves: the tool from the record, frame 0.
void jointTarget(MoveRequest &r, const LRob_typeServerRobotShortJointPosition &joint,
                 const LRob_typeServerRobotExtendedJointPosition &extended, USInt toolNo)
{
    // Only the joint part of the target is filled here; the Cartesian part is not set.
    r.target.Joint.Joint = joint;
    r.target.Joint.ExtendedJoint = extended;
    r.target.CoordinateSystem.ToolNo = toolNo;
    r.target.CoordinateSystem.FrameNo = 0;
    // Copied after tool and frame are set, so that both copies agree. The other coordinate system
    // fields are still 0 from newRequest.
    r.coordSystem = r.target.CoordinateSystem;
    // Joint records supply no turn mode here, so the highest accepted value is fixed. The joint
    // handlers do not set it afterwards.
    r.turnMode = 2;
}

// Kept apart from takeCommon because not every handler reads ConfigMode from its record; a
// template that read it for all of them would demand the field in each record type.
template <typename Cmd>
void takeConfig(MoveRequest &r, const Cmd &cmd)
{
    r.configMode[0] = cmd.ConfigMode[0];
    r.configMode[1] = cmd.ConfigMode[1];
}

// The move step unless the handler's own check failed; the motion code wins
// over the validation code, which wins over the handler's own.
MoveOutcome runMove(MoveRequest &r, UInt ownCode, const MoveCall &c)
{
    MoveOutcome o;
    memset(static_cast<void *>(&o), 0, sizeof o);
    o.alarmCode = ownCode;
    // A failed own check ends here: the planner and the command memory are not touched, and the
    // outcome carries just the alarm code with progress 0.
    if (ownCode != 0)
        return o;
    // Two separate codes, since one call of the move step can report both. They start at 0 so that
    // a code the step leaves alone counts as no error.
    UInt validationCode = 0, motionCode = 0;
    // Called for validating runs too: the flag is handed on, and the step decides what to do with
    // it. The speed override is read from the system state on each call, so a change takes effect
    // while a move is running.
    RL_Server_MoveHelper(c.cmdIDD, r.name, c.validateParameters, &r.dynamics, &r.coordSystem, r.blendingMode,
                         r.blendingParameter, r.turnMode, r.time, r.configMode, r.oriMode, &r.target, r.motionMode,
                         c.dataChanged, c.abortRequest, c.interruptRequest, c.addToPlanner,
                         c.systemState->commandedSpeedOverride, &o.active, &o.done, &validationCode, &motionCode,
                         &o.aborted, &o.interrupted, &o.progress, &o.remainingDistance, c.internalLogging,
                         c.instPathPlanner, c.cmdMemory, c.systemState, c.persistentData, c.alarmMessageLog);
    if (validationCode != 0)
        o.alarmCode = validationCode;
    // Tested last on purpose, as the later assignment wins: with both codes set, the validation
    // code is overwritten.
    if (motionCode != 0)
        o.alarmCode = motionCode;
    return o;
}

// Zeroes the whole record, so the fields a handler does not fill, the header among them, go out as
// 0.
template <typename Rsp>
Rsp progressResponse(const MoveOutcome &o)
{
    Rsp rsp;
    memset(static_cast<void *>(&rsp), 0, sizeof rsp);
    rsp.Progress = static_cast<UInt>(o.progress);
    return rsp;
}

// For response types that have a RemainingDistance field. It builds on progressResponse, so the
// zeroing and the progress are handled in one place.
template <typename Rsp>
Rsp distanceResponse(const MoveOutcome &o)
{
    Rsp rsp = progressResponse<Rsp>(o);
    rsp.RemainingDistance = o.remainingDistance;
    return rsp;
}

// Error is derived from the alarm code, so the two cannot disagree. The other flags are passed on
// as the move step set them, which means that an error does not clear active or done here.
void writeOutcome(const MoveOutcome &o, Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                  UInt *errorCode)
{
    *error = o.alarmCode != 0;
    *errorCode = o.alarmCode;
    *active = o.active;
    *done = o.done;
    *aborted = o.aborted;
    *interrupted = o.interrupted;
}

// The handlers without an own check or a command log: run, answer, report.
template <typename Rsp, bool withDistance>
void finish(MoveRequest &r, const MoveCall &c, Bool *active, Bool *done, Bool *error,
            Bool *aborted, Bool *interrupted, UInt *errorCode, Byte *rspData, UInt *rspDataLen)
{
    // The own code is 0, so the move step runs on every call and all alarms come from it.
    const MoveOutcome o = runMove(r, 0, c);
    // The choice has to be made at compile time: an ordinary if would compile both branches and
    // demand RemainingDistance even from a response type without it.
    if constexpr (withDistance)
        RL_HandlerRespond(distanceResponse<Rsp>(o), rspData, rspDataLen);
    else
        RL_HandlerRespond(progressResponse<Rsp>(o), rspData, rspDataLen);
    writeOutcome(o, active, done, error, aborted, interrupted, errorCode);
}

}  // namespace

// Gathers the parameters by name, so it only works in a function whose parameters have exactly
// these names. The handlers use it before they decode the command.
#define RL_MOVE_CALL                                                                                            \
    MoveCall call = {cmdIDD,          validateParameters, dataChanged,      abortRequest, interruptRequest,    \
                     addToPlanner,    internalLogging,    instPathPlanner, alarmMessageLog, systemState,        \
                     cmdMemory,       persistentData}

// Decodes the record, checks the turn mode, runs the move step and answers in one pass, and is
// meant to be called again while the move goes on. The target is absolute, so a resumed move needs
// no other target and resumeMotion is ignored.
void RL_Server_V1_MoveLinAbs(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveLinAbs tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveLinAbs>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveLinAbs", &tempCmd), "APPLOG", RL_LOG_INFO);
    // The code is only noted here. The handler goes on, and runMove skips the move step, so that a
    // rejected command still gets a response and a full set of flags.
    const UInt ownCode = tempCmd.TurnMode > HIGHEST_TURN_MODE ? static_cast<UInt>(ALARM_TURN_MODE) : 0;
    // The command id is the index, so ids from RL_ACR_ENTRIES upwards are not stored but still
    // run. The copy is made on each call, even when the turn mode was rejected.
    if (cmdIDD < RL_ACR_ENTRIES)
        stmovelinearCmd_reserved[cmdIDD] = tempCmd;
    MoveRequest r = newRequest("moveLinAbs", MOTION_MODE_LINEAR_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.Position, tempCmd.ExtendedPos, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    const MoveOutcome o = runMove(r, ownCode, call);
    // Built on failure as well: after a rejected turn mode, progress and remaining distance are
    // both 0.
    LRob_typeServerRspMoveLinAbs tempRsp = distanceResponse<LRob_typeServerRspMoveLinAbs>(o);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveLinAbs", &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    writeOutcome(o, active, done, error, aborted, interrupted, errorCode);
}

// Follows the same steps as the linear absolute move, but the orientation mode is fixed.
void RL_Server_V1_MoveDirectAbsolute(RL_MOVE_LOG_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveDirectAbs tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveDirectAbs>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveDirectAbsolute", &tempCmd), "APPLOG", RL_LOG_INFO);
    const UInt ownCode = tempCmd.TurnMode > HIGHEST_TURN_MODE ? static_cast<UInt>(ALARM_TURN_MODE) : 0;
    if (cmdIDD < RL_ACR_ENTRIES)
        stmoveDirCmd_reserved[cmdIDD] = tempCmd;
    MoveRequest r = newRequest("moveDirectAbs", MOTION_MODE_DIRECT_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.Position, tempCmd.ExtendedPos, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    // Fixed at 1, not read from the record; the linear absolute move takes it from the command.
    r.oriMode = 1;
    const MoveOutcome o = runMove(r, ownCode, call);
    LRob_typeServerRspMoveDirectAbs tempRsp = distanceResponse<LRob_typeServerRspMoveDirectAbs>(o);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveDirectAbsolute", &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    writeOutcome(o, active, done, error, aborted, interrupted, errorCode);
}

// Spells out its parameters, as it also takes a robot and two further code pointers, which it
// leaves unnamed. The names it does give are those RL_MOVE_CALL needs.
void RL_Server_V1_MoveAxesAbsolute(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                   Bool dataChanged, Bool interruptRequest, Bool addToPlanner, Bool, Bool *active,
                                   Bool *done, Bool *error, Bool *aborted, Bool *interrupted, Byte *rspData,
                                   UInt *rspDataLen, UInt *errorCode, UInt *, UInt *,
                                   LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *alarmMessageLog,
                                   RL_PathPlanner *instPathPlanner, Sim_Robot *, LRob_typeSystemState *systemState,
                                   LRob_typeServerAcrCmdMemory *cmdMemory, LRob_typePersistentData *persistentData)
{
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveAxesAbs tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveAxesAbs>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveAxesAbsolute", &tempCmd), "APPLOG", RL_LOG_INFO);
    if (cmdIDD < RL_ACR_ENTRIES)
        stmoveAxesCmd_reserved[cmdIDD] = tempCmd;
    MoveRequest r = newRequest("moveAxesAbs", MOTION_MODE_PTP_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    // Sets turn mode and frame as well, so there is no own check to make and runMove gets 0 as the
    // own code.
    jointTarget(r, tempCmd.Joint, tempCmd.ExtendedJoint, tempCmd.ToolNo);
    r.oriMode = 1;
    const MoveOutcome o = runMove(r, 0, call);
    LRob_typeServerRspMoveAxesAbs tempRsp = progressResponse<LRob_typeServerRspMoveAxesAbs>(o);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_MoveAxesAbsolute", &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    writeOutcome(o, active, done, error, aborted, interrupted, errorCode);
}

// A linear move whose target is given in joint values. The motion mode tells the move step so,
// although the name passed on is the same as for the Cartesian linear move.
void RL_Server_V1_MoveLinAbsJ(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveLinAbsJ tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveLinAbsJ>(cmdData);
    MoveRequest r = newRequest("moveLinAbs", MOTION_MODE_LINEAR_ABSOLUTE_JOINT_POS);
    takeCommon(r, tempCmd, tempCmd.DynamicsParameter);
    jointTarget(r, tempCmd.Joint, tempCmd.ExtendedJoint, tempCmd.ToolNo);
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveLinAbsJ, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                          rspData, rspDataLen);
}

// The record's joint values are distances here; they go through jointTarget like absolute ones,
// and the relative motion mode makes the difference. The response carries progress but no
// remaining distance.
void RL_Server_MoveAxesRel(RL_MOVE_LOG_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveAxesRel tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveAxesRel>(cmdData);
    MoveRequest r = newRequest("moveAxesRel", MOTION_MODE_PTP_RELATIVE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    jointTarget(r, tempCmd.Joint, tempCmd.ExtendedJoint, tempCmd.ToolNo);
    r.oriMode = 1;
    finish<LRob_typeServerRspMoveAxesRel, false>(r, call, active, done, error, aborted, interrupted, errorCode,
                                          rspData, rspDataLen);
}

// Runs as a linear absolute move to the end point of the circle, as the name handed to the move
// step says. The points between do not enter the request.
void RL_Server_MoveCircAbs(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveCircularAbs tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveCircularAbs>(cmdData);
    // The debug copy is overwritten on each call and holds the whole record, including the fields
    // that the request does not use.
    RL_getDebugDB()->cmdData.MoveCircAbs = tempCmd;
    MoveRequest r = newRequest("moveCircAbs (moveLinAbs)", MOTION_MODE_LINEAR_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicsParameter);
    cartesianTarget(r, tempCmd.EndPoint, tempCmd.EndPointExtended, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveCircularAbs, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                              rspData, rspDataLen);
}

// Runs as a linear relative move over the distance to the end point, or on resuming as an absolute
// move to the stored target.
void RL_Server_MoveCircRel(RL_MOVE_PLANNER_FIRST)
{
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveCircularRel tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveCircularRel>(cmdData);
    RL_getDebugDB()->cmdData.MoveCircRel = tempCmd;
    // Repeating the relative distance after an interruption would overshoot. For a distance of 100
    // stopped at 40, a second relative move would end at 140, while the absolute move to the
    // stored target ends at 100.
    MoveRequest r = newRequest("moveCircRel (moveLinRel)",
                               resumeMotion ? MOTION_MODE_LINEAR_ABSOLUTE : MOTION_MODE_LINEAR_RELATIVE);
    takeCommon(r, tempCmd, tempCmd.DynamicsParameter);
    cartesianTarget(r, tempCmd.EndPoint, tempCmd.EndPointExtended, tempCmd.CoordSystem);
    // Resuming goes back to the target of the interrupted motion.
    if (resumeMotion)
        r.target.Cartesian = systemState->taskManager.sequencing.path.targetPos;
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveCircularRel, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                              rspData, rspDataLen);
}

// Takes the reference position from the record as an absolute target, and unlike the direct
// absolute move it reads the orientation mode from the record.
void RL_Server_MoveDirectOffset(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveDirectOffset tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveDirectOffset>(cmdData);
    RL_getDebugDB()->cmdData.MoveDirectOffset = tempCmd;
    MoveRequest r = newRequest("moveDirectOffset", MOTION_MODE_DIRECT_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicsParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.ReferencePosition, tempCmd.ReferencePositionExt, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveDirectOffset, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                               rspData, rspDataLen);
}

// The distance takes the place of the position in the target, and the relative motion mode marks
// it as such. Orientation mode is fixed at 1.
void RL_Server_MoveDirectRel(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveDirectRel tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveDirectRel>(cmdData);
    RL_getDebugDB()->cmdData.MoveDirectRelative = tempCmd;
    MoveRequest r = newRequest("moveDirectRel", MOTION_MODE_DIRECT_RELATIVE);
    takeCommon(r, tempCmd, tempCmd.DynamicsParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.Distance, tempCmd.ExtendedPos, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = 1;
    finish<LRob_typeServerRspMoveDirectRel, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                            rspData, rspDataLen);
}

// Uses the linear absolute motion mode with the reference position as target. The turn mode is not
// checked here, so the move step receives it as sent.
void RL_Server_MoveLinOffset(RL_MOVE_PLANNER_FIRST)
{
    (void)resumeMotion;
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveLinOffset tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveLinOffset>(cmdData);
    RL_getDebugDB()->cmdData.MoveLinearOffset = tempCmd;
    MoveRequest r = newRequest("moveLinOffset", MOTION_MODE_LINEAR_ABSOLUTE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.ReferencePosition, tempCmd.ReferencePositionExt, tempCmd.CoordSystem);
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveLinOffset, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                            rspData, rspDataLen);
}

// Like the relative circular move, it switches between two modes: a fresh command travels the
// distance from the record, a resumed one heads for the stored absolute target.
void RL_Server_MoveLinRel(RL_MOVE_PLANNER_FIRST)
{
    RL_MOVE_CALL;
    LRob_typeServerCmdMoveLinRel tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveLinRel>(cmdData);
    MoveRequest r =
        newRequest("moveLinRel", resumeMotion ? MOTION_MODE_LINEAR_ABSOLUTE : MOTION_MODE_LINEAR_RELATIVE);
    takeCommon(r, tempCmd, tempCmd.DynamicParameter);
    takeConfig(r, tempCmd);
    cartesianTarget(r, tempCmd.Distance, tempCmd.ExtendedPos, tempCmd.CoordSystem);
    // Has to follow cartesianTarget, which would otherwise overwrite the stored target with the
    // distance. Mode and target change together: an absolute mode with the distance still in place
    // would drive to the distance as if it were a position. The coordinate system remains that of
    // the record.
    if (resumeMotion)
        r.target.Cartesian = systemState->taskManager.sequencing.path.targetPos;
    r.turnMode = tempCmd.TurnMode;
    r.oriMode = tempCmd.OriMode;
    finish<LRob_typeServerRspMoveLinRel, true>(r, call, active, done, error, aborted, interrupted, errorCode,
                                         rspData, rspDataLen);
}
