// The return to the primary path after an interrupt: checks that the robot
// is close enough and that tool and frame are those the path was left with,
// then a linear or direct move to the leaving position or to the target of
// the interrupted move.

#include "plcsrv/server/jog_handlers.h"

#include <math.h>
#include <string.h>

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/move_helper.h"

namespace {

// Leaving mode is chosen by the value 0 alone; the handler treats any other ReturnMode, not just
// 1, as target mode.
enum { RETURN_MODE_LEAVING_POS = 0, RETURN_MODE_TARGET_POS = 1 };
enum {
    ALARM_TOO_FAR = 0x8C07,
    ALARM_TOOL_ID = 0x8C14,
    ALARM_TOOL_VALUES = 0x8C22,
    ALARM_FRAME_VALUES = 0x8C24,
    ALARM_REFERENCE_FRAME_VALUES = 0x8C25,
    ALARM_TOOL_NUMBER = 0x8C26,
    ALARM_FRAME_NUMBER = 0x8C27,
    ALARM_ACCELERATION = 0x8D01,
    ALARM_DECELERATION = 0x8D06,
    ALARM_FRAME_RANGE = 0x8D08,
    ALARM_JERK = 0x8D11,
    ALARM_TOOL_RANGE = 0x8D35,
    ALARM_VELOCITY = 0x8D38,
};
// Rates up to 65000 are accepted, and 65535 is let through apart from them. The tool and frame
// tables are taken to hold 20 records each, so valid numbers are 0 to 19.
enum { RATE_BOUND = 65000, RATE_DEFAULT = 65535, TOOL_FRAME_RECORDS = 20, ACR_STATE_INTERRUPTED = 5 };

// Example: 65000 and 65535 pass, 65001 to 65534 are refused.
bool RL_RateOutOfBound(UInt rate)
{
    return rate > RATE_BOUND && rate != RATE_DEFAULT;
}

// The tool and frame checks against the values recorded when the path was
// left; the first failure counts. Numbers outside the tables are refused
// before any record is read.
UInt RL_ReturnConsistency(const LRob_typeServerCmdReturnToPath &cmd, const LRob_typeSequencing &sequencing,
                          LRob_typePersistentData *persistentData)
{
    const auto &path = sequencing.path;
    const USInt toolNo = path.toolFrame.ToolNo, frameNo = path.toolFrame.FrameNo;
    const USInt referenceFrame = path.leavingPosData.frameData.ReferenceFrame;
    if (toolNo >= TOOL_FRAME_RECORDS)
        return ALARM_TOOL_RANGE;
    if (frameNo >= TOOL_FRAME_RECORDS || referenceFrame >= TOOL_FRAME_RECORDS)
        return ALARM_FRAME_RANGE;
    LRob_typeServerRobotToolDataValues tool = persistentData->tools[toolNo].tool.Data;
    LRob_typeServerRobotToolDataValues leavingTool = path.leavingPosData.toolData;
    // Because this test comes ahead of the full comparison, a different tool gives ALARM_TOOL_ID,
    // whatever its other values are.
    if (tool.ID != leavingTool.ID)
        return ALARM_TOOL_ID;
    // The command must name the same tool and frame numbers as the path, even if the records
    // behind two numbers hold equal values.
    if (toolNo != cmd.CoordSystem.ToolNo)
        return ALARM_TOOL_NUMBER;
    if (frameNo != cmd.CoordSystem.FrameNo)
        return ALARM_FRAME_NUMBER;
    if (compare_tool_data(&tool, &leavingTool)) {
        RL_Log("tool data is diff, per:" + Rl_StrDataEx(tool), "APPLOG");
        RL_Log("leaving tool data:" + Rl_StrDataEx(leavingTool), "APPLOG");
        return ALARM_TOOL_VALUES;
    }
    LRob_typeServerRobotFrameDataValues frame = persistentData->frames[frameNo].frame.Data;
    LRob_typeServerRobotFrameDataValues leavingFrame = path.leavingPosData.frameData;
    if (compare_frame_data(&frame, &leavingFrame))
        return ALARM_FRAME_VALUES;
    // Reference frame 0 skips this comparison. The frame's record names its reference only by
    // number, so a change inside the referenced frame needs this test of its own.
    if (referenceFrame != 0) {
        LRob_typeServerRobotFrameDataValues reference = persistentData->frames[referenceFrame].frame.Data;
        LRob_typeServerRobotFrameDataValues leavingReference = path.leavingPosData.referencedFrameData;
        if (compare_frame_data(&reference, &leavingReference))
            return ALARM_REFERENCE_FRAME_VALUES;
    }
    return 0;
}

// Target mode: the target of the first interrupted move in the ACR into
// targetPos; a forward-kinematics error becomes *validationCode.
void RL_ReturnTakeInterruptedTarget(LRob_typeSequencing *sequencing, Sim_Robot *instSimRobot,
                                    UInt *validationCode)
{
    static RobotSimData *const ins = RobotSimData::instance();
    const LRob_typeServerAxesGroupParameterCmdDefinition &catalogue = RL_getAxesGroupParameter()->CMD;
    const auto &move = catalogue.Move.Basic;
    // Only the first entry in the interrupted state counts. If there is none, or its type is none
    // of the three handled here, targetPos keeps its earlier value.
    for (int index = 0; index < RL_ACR_ENTRIES; ++index) {
        const LRob_typeServerACREntry &entry = ins->statAcr.acrEntries[index];
        if (entry.state != ACR_STATE_INTERRUPTED)
            continue;
        const UInt type = entry.cmd.Type;
        const Byte *payload = entry.cmds.cmdPayloadBuffer.data;
        if (type == move.MoveAxesAbsolute.Type) {
            const LRob_typeServerCmdMoveAxesAbs axes = RL_HandlerDecode<LRob_typeServerCmdMoveAxesAbs>(payload);
            // A joint target has to be turned into a Cartesian one, since targetPos is Cartesian.
            // The joint values stay in statTargetPos as well, from where the handler copies them
            // into the move target.
            instSimRobot->statTargetPos.Joint.Joint = axes.Joint;
            instSimRobot->statTargetPos.Joint.ExtendedJoint = axes.ExtendedJoint;
            if (ins->m_open_interface && ins->m_forward_kinematics != nullptr) {
                Byte input[RL_CALLBACK_BUFFER] = {}, output[RL_CALLBACK_BUFFER] = {};
                memcpy(input, &instSimRobot->statTargetPos.Joint, sizeof instSimRobot->statTargetPos.Joint);
                int result = 0;
                RL_CallBridge(ins->m_forward_kinematics, input, output, &result);
                // The output is taken over only on result 0. Otherwise the low 16 bits of the
                // result become the alarm code: -1, for example, gives 65535.
                if (result == 0)
                    memcpy(static_cast<void *>(&sequencing->path.targetPos), output,
                           sizeof sequencing->path.targetPos);
                else
                    *validationCode = static_cast<UInt>(result) & 0xFFFF;
            }
        } else if (type == move.MoveLinearAbsolute.Type) {
            sequencing->path.targetPos.Position =
                RL_HandlerDecode<LRob_typeServerCmdMoveLinAbs>(payload).Position;
        } else if (type == move.MoveDirectAbsolute.Type) {
            sequencing->path.targetPos.Position =
                RL_HandlerDecode<LRob_typeServerCmdMoveDirectAbs>(payload).Position;
        }
        return;
    }
}

}  // namespace

// Called cyclically: latches the command, validates it, passes the move to RL_Server_MoveHelper,
// answers, and releases the latch when the command ends. With validateParameters set the move is
// skipped, while the checks, the response and the outputs still run. Validation and motion keep
// separate codes, and a validation code outranks a motion code at the end.
void RL_Server_V1_ReturnToPrimary(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool dataChanged,
                                  Bool abortRequest, Bool interruptRequest, Bool addToPlanner, Bool *active,
                                  Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted,
                                  Byte *rspData, UInt *rspDataLen, LRob_typeLogging *internalLogging,
                                  LRob_typeAlarmMessageLog *alarmMessageLog, RL_PathPlanner *instPathPlanner,
                                  LRob_typeSequencing *sequencing, Sim_Robot *instSimRobot,
                                  LRob_typeSystemState *systemState, LRob_typePersistentData *persistentData,
                                  LRob_typeServerAcrCmdMemory *cmdMemory)
{
    static RobotSimData *const ins = RobotSimData::instance();
    const char *const name = "RL_Server_V1_ReturnToPrimary";
    LRob_typeServerCmdReturnToPath received = RL_HandlerDecode<LRob_typeServerCmdReturnToPath>(cmdData);
    // A reference into the system state, so the latch survives between calls; serverReset() clears
    // it too.
    LRob_typeServerCmdReturnToPath &stored = systemState->cmdMemory.returnToPrimary.cmdData;

    if (dataChanged)
        RL_Log(RL_CmdStr_Ex(name, &received), "APPLOG-1", RL_LOG_INFO);
    // A latched command runs with its own data until it ends.
    if (received.Enable && !stored.Enable) {
        stored = received;
        RL_Log(RL_CmdStr_Ex(name, &stored), "APPLOG-3", RL_LOG_INFO);
    }
    LRob_typeServerCmdReturnToPath cmd = stored;
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex(name, &cmd), "APPLOG-2", RL_LOG_INFO);

    UInt validationCode = 0, motionCode = 0;
    // A reference, not a copy: a target written by RL_ReturnTakeInterruptedTarget() is visible
    // through path at once.
    const auto &path = sequencing->path;
    const LRob_typeServerRobotCartesianPosition &returnPoint =
        cmd.ReturnMode == RETURN_MODE_LEAVING_POS ? path.leavingPos : path.targetPos;
    const LRob_typeServerRobotShortCartesianPosition &current = instSimRobot->currentPos.Cartesian.Position;
    const Real dx = returnPoint.Position.X - current.X, dy = returnPoint.Position.Y - current.Y,
               dz = returnPoint.Position.Z - current.Z;
    // Straight-line distance between the positions; orientation does not count. Offsets of 3, 4
    // and 0 give 5, which a Limit of 5 accepts and a Limit of 4 refuses. A Limit of 0 or less
    // switches the test off.
    const Real distance = sqrtf(dx * dx + dy * dy + dz * dz);
    if (cmd.Limit > 0 && distance > cmd.Limit)
        validationCode = ALARM_TOO_FAR;
    // Each failed check overwrites the code before it. If both the velocity and the jerk rate are
    // out of bounds, the caller sees ALARM_JERK; a consistency alarm outranks them all.
    if (RL_RateOutOfBound(cmd.DynamicParameter.VelocityRate))
        validationCode = ALARM_VELOCITY;
    if (RL_RateOutOfBound(cmd.DynamicParameter.AccelerationRate))
        validationCode = ALARM_ACCELERATION;
    if (RL_RateOutOfBound(cmd.DynamicParameter.DecelerationRate))
        validationCode = ALARM_DECELERATION;
    if (RL_RateOutOfBound(cmd.DynamicParameter.JerkRate))
        validationCode = ALARM_JERK;
    if (!cmd.AllowDifferences) {
        const UInt consistency = RL_ReturnConsistency(cmd, *sequencing, persistentData);
        if (consistency != 0)
            validationCode = consistency;
    }

    Bool tempActive = 0, tempDone = 0, tempAborted = 0, tempInterrupted = 0;
    UInt progress = 0;
    Real remainingDistance = 0;
    if (validationCode == 0 && !validateParameters) {
        LRob_typeServerRobotPosition target;
        memset(static_cast<void *>(&target), 0, sizeof target);
        bool kinematicsFailed = false;
        if (cmd.ReturnMode == RETURN_MODE_LEAVING_POS) {
            target.Cartesian = path.leavingPos;
            if (dataChanged)
                RL_Log("return to primary ---- leavingPos:" + Rl_StrDataEx(target), "APPLOG", RL_LOG_INFO);
        } else if (dataChanged) {
            // validationCode is 0 on entry to this branch, so a non-zero value afterwards comes
            // from the forward kinematics, and the move is then not started.
            RL_ReturnTakeInterruptedTarget(sequencing, instSimRobot, &validationCode);
            kinematicsFailed = validationCode != 0;
            if (!kinematicsFailed) {
                target.Cartesian = path.targetPos;
                target.Joint = instSimRobot->statTargetPos.Joint;
            }
            RL_Log("return to primary ---- target_pos:" + Rl_StrDataEx(target), "APPLOG", RL_LOG_INFO);
        }
        if (!kinematicsFailed) {
            LRob_typeServerRobotDynamicsTelegramm dynamics = cmd.DynamicParameter;
            LRob_typeServerRobotCoordinateSystemParameters coordSystem = cmd.CoordSystem;
            Real blending[2] = {0, 0};
            Byte config[2] = {ins->rp_config_mode[0], ins->rp_config_mode[1]};
            // TrajectoryMode 1 selects the direct move; any other value means linear.
            const USInt motionMode =
                cmd.TrajectoryMode == 1 ? MOTION_MODE_DIRECT_ABSOLUTE : MOTION_MODE_LINEAR_ABSOLUTE;
            // The helper can also be reached with no command latched: cmd.Enable is then 0 and
            // arrives as an abort request. It may set both validationCode and motionCode.
            RL_Server_MoveHelper(cmdIDD, "returnToPrim", 0, &dynamics, &coordSystem, 0, blending, ins->rp_turn_mode,
                                 cmd.Time, config, ins->rp_ori_mode, &target, motionMode, dataChanged,
                                 abortRequest || !cmd.Enable, interruptRequest, addToPlanner,
                                 systemState->commandedSpeedOverride, &tempActive, &tempDone, &validationCode,
                                 &motionCode, &tempAborted, &tempInterrupted, &progress, &remainingDistance,
                                 internalLogging, instPathPlanner, cmdMemory, systemState, persistentData,
                                 alarmMessageLog);
        }
    }

    LRob_typeServerRspReturnToPath tempRsp;
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    // Progress and RemainingDistance stay 0 if the move helper was not called; the tool and frame
    // of the path are reported in any case.
    tempRsp.Progress = progress;
    tempRsp.RemainingDistance = remainingDistance;
    tempRsp.PrimaryPositionCoordSystem = path.toolFrame;
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex(name, &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);

    UInt alarmCode = 0;
    if (motionCode != 0)
        alarmCode = motionCode;
    if (validationCode != 0)
        alarmCode = validationCode;
    // The latch is released on done, abort or error, but not on an interrupt, so an interrupted
    // return keeps its command. Until the release no new Enable is accepted.
    if (tempDone || tempAborted || alarmCode != 0) {
        memset(static_cast<void *>(&stored), 0, sizeof stored);
        RL_Log(RL_CmdStr_Ex(name, &stored), "APPLOG-4", RL_LOG_INFO);
    }
    *active = tempActive;
    *done = tempDone;
    *aborted = tempAborted;
    *interrupted = tempInterrupted;
    *error = alarmCode != 0;
    *errorCode = alarmCode;
}
