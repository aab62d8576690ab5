// The move step: checks, the add into the planner with the hand-over to the
// bridge, and the monitoring that ends a move on the bridge's feedback.

#include "plcsrv/server/move_helper.h"

#include <math.h>
#include <string.h>

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/handler_frame.h"

LRob_typeServerCmdMoveAxesAbs stmoveAxesCmd_reserved[51];
LRob_typeServerCmdMoveLinAbs stmovelinearCmd_reserved[51];
LRob_typeServerCmdMoveDirectAbs stmoveDirCmd_reserved[51];
// The move step only reads these entries: for the relative modes it hands over what the entry
// holds, so it has to be filled before the step runs.
LRob_typeServerCmdMoveJog stmoveJogCmd_reserved[51];
Bool stCmdisCallbacked[51];

namespace {

// Rates up to 64000 are accepted, 64001 to 65534 are refused, and 65535 passes as a rate that was
// not given.
enum { RATE_LIMIT = 64000, RATE_NOT_GIVEN = 65535, TABLE_ENTRIES = 20, PROGRESS_COMPLETE = 10000 };
enum {
    ALARM_BLENDING_MODE = 0x8D03,
    ALARM_ORI_MODE = 0x8D22,
    ALARM_CONFIG_ELBOW = 0x8D05,
    ALARM_CONFIG_SHOULDER = 0x8D40,
    ALARM_CONFIG_WRIST = 0x8D41,
    ALARM_TOOL_NO = 0x8D35,
    ALARM_FRAME_NO = 0x8D08,
    ALARM_VELOCITY = 0x8D38,
    ALARM_ACCELERATION = 0x8D01,
    ALARM_DECELERATION = 0x8D06,
    ALARM_JERK = 0x8D11,
};

// The line is a parameter because __LINE__ expands where it is written: passed in by the caller,
// it names the caller's line in the log and not this one.
std::string prefix(int line)
{
    return gen_function_line_info("RL_Server_MoveHelper", line);
}

// "L1:v1 L2:v2 ..." of six values after the line's start, in one buffer:
// every move handed to the planner logs two of these.
std::string labelledValues(std::string line, const char *const labels[6], const double values[6])
{
    // Room for 16 characters a value: up to three for the label, one for the space and twelve for
    // the number. A longer number still fits, as the string then grows.
    line.reserve(line.size() + 6 * 16);
    for (int i = 0; i < 6; ++i) {
        if (i != 0)
            line += ' ';
        line += labels[i];
        str_double_append(line, values[i]);
    }
    // The parameter was taken by value, so returning it moves the buffer and does not copy it.
    return line;
}

bool rateRefused(UInt rate)
{
    return rate > RATE_LIMIT && rate != RATE_NOT_GIVEN;
}

// The checks in their order; each failure overwrites an earlier one.
UInt checkMove(const LRob_typeServerRobotDynamicsTelegramm &dyn, const LRob_typeServerRobotCoordinateSystemParameters &cs,
               USInt blendingMode, const Byte *configMode, USInt oriMode, USInt motionMode,
               const LRob_typePersistentData &pd)
{
    // Zero means that every check passed. With an unavailable tool and a velocity rate of 64500
    // the result is ALARM_VELOCITY, because the rates are checked after the tool. Moving a check
    // therefore changes which alarm is reported when several fail.
    UInt code = 0;
    const bool blendingKnown = blendingMode == 0 || blendingMode == 2 || blendingMode == 3 || blendingMode == 4 ||
                               blendingMode == 10 || blendingMode == 11 || blendingMode == 12;
    if (!blendingKnown)
        code = ALARM_BLENDING_MODE;
    if (oriMode < 1 || oriMode > 4)
        code = ALARM_ORI_MODE;
    // The two PTP modes target joints, so their configuration bytes are ignored and may hold
    // anything. Tool, frame and rates are checked in every mode.
    const bool cartesian = motionMode != MOTION_MODE_PTP_ABSOLUTE && motionMode != MOTION_MODE_PTP_RELATIVE;
    // The first byte carries two values. With 0x52 the upper half is 5 and fails here, while the
    // lower half is 2 and passes the shoulder check.
    if (cartesian && (SHR(configMode[0], 4) & 0x0F) > 4)
        code = ALARM_CONFIG_ELBOW;
    if (cartesian && (configMode[0] & 0x0F) > 4)
        code = ALARM_CONFIG_SHOULDER;
    // Only the lower half of the second byte is looked at.
    if (cartesian && (configMode[1] & 0x0F) > 4)
        code = ALARM_CONFIG_WRIST;
    // The range test has to come first, as it keeps a number of 20 or more from indexing the
    // table. That includes 255: the move step does not replace it by the most recently active
    // tool.
    if (cs.ToolNo >= TABLE_ENTRIES || pd.tools[cs.ToolNo].isAvailable != 1)
        code = ALARM_TOOL_NO;
    if (cs.FrameNo >= TABLE_ENTRIES || pd.frames[cs.FrameNo].isAvailable != 1)
        code = ALARM_FRAME_NO;
    if (rateRefused(dyn.VelocityRate))
        code = ALARM_VELOCITY;
    if (rateRefused(dyn.AccelerationRate))
        code = ALARM_ACCELERATION;
    if (rateRefused(dyn.DecelerationRate))
        code = ALARM_DECELERATION;
    if (rateRefused(dyn.JerkRate))
        code = ALARM_JERK;
    return code;
}

// One mode's hand-over of its reserved record to the bridge.
struct HandOver {
    // May be null when no function is registered for the mode; the record then goes nowhere.
    interface_callbackfun slot;
    const void *record;
    // Must not exceed RL_CALLBACK_BUFFER, the size of the buffer the record is copied into.
    size_t size;
    const char *text;
    // This flag and the next decide only which log lines appear; they have no influence on the
    // hand-over itself.
    bool firstLineNeedsInterface;
    bool secondLineNeedsSlot;
};

// Passes three gates in turn: the interface is open, the mode has a slot, and neither abort nor
// interrupt is requested. Only then is the bridge called. If a gate stops the record, motionCode
// keeps its value, so a closed interface is not an error and the move is left to the planner
// alone.
void handOver(const HandOver &h, USInt cmdIDD, Bool abortRequest, Bool interruptRequest, UInt *motionCode)
{
    static RobotSimData *const ins = RobotSimData::instance();
    // Read once, so that the log line and the gate below judge by the same state.
    const bool open = ins->m_open_interface;
    if (!h.firstLineNeedsInterface || open)
        RL_Log(prefix(__LINE__) + h.text + "1", "APPLOG", RL_LOG_INFO);
    if (!open)
        return;
    if (!h.secondLineNeedsSlot || h.slot != nullptr)
        RL_Log(prefix(__LINE__) + h.text + "2", "APPLOG", RL_LOG_INFO);
    // Zeroed, so that the bytes behind a record shorter than the buffer are defined.
    unsigned char input[RL_CALLBACK_BUFFER] = {};
    unsigned char output[RL_CALLBACK_BUFFER] = {};
    memcpy(input, h.record, h.size);
    if (h.slot == nullptr)
        return;
    // Written after the copy, which would overwrite the index if this byte lies within the record.
    input[RL_CALLBACK_INDEX_BYTE] = cmdIDD;
    if (interruptRequest || abortRequest) {
        // Stays in the planner; sent again when the group continues.
        stCmdisCallbacked[cmdIDD] = 0;
        return;
    }
    RL_Log(prefix(__LINE__) + h.text + "3", "APPLOG", RL_LOG_INFO);
    int error_code = 0;
    RL_CallBridge(h.slot, input, output, &error_code);
    // Set whatever code the bridge returned; the monitoring part of the move step clears it when
    // the command ends.
    stCmdisCallbacked[cmdIDD] = 1;
    // Only the low 16 bits fit the code: a bridge result of -1 is passed on as 0xFFFF. On zero the
    // caller's value is left alone.
    if (error_code != 0)
        *motionCode = static_cast<UInt>(error_code & 0xFFFF);
}

// The fields of a reserved Cartesian record that the step's arguments give.
template <typename Record>
void refreshCartesian(Record &r, const LRob_typeServerRobotDynamicsTelegramm &dynamics,
                      const LRob_typeServerRobotCoordinateSystemParameters &coordSystem, USInt blendingMode,
                      const Real *blendingParameter, const LRob_typeServerRobotShortCartesianPosition &position,
                      USInt turnMode, const Byte *configMode, UInt time)
{
    // Works for the linear and the direct record alike because their fields share these names.
    // Fields not assigned here keep what the entry already held, and OriMode is set by the linear
    // case itself.
    r.DynamicParameter = dynamics;
    r.CoordSystem = coordSystem;
    r.BlendingMode = blendingMode;
    r.BlendingParameter[0] = blendingParameter[0];
    r.BlendingParameter[1] = blendingParameter[1];
    r.Position = position;
    r.TurnMode = turnMode;
    r.ConfigMode[0] = configMode[0];
    r.ConfigMode[1] = configMode[1];
    r.Time = time;
}

}  // namespace

// Validation, adding and monitoring are separate calls of this one function. A call with
// validateParameters only checks. An execution call with addToPlanner fills the planner and may
// call the bridge, and one without it watches the planner's segment flags. The outcome is
// collected in locals and written at the end, whereas progress and remainingDistance are written
// only by the execution branches and otherwise keep the caller's values.
void RL_Server_MoveHelper(USInt cmdIDD, std::string name, Bool validateParameters,
                          LRob_typeServerRobotDynamicsTelegramm *dynamicParameter,
                          LRob_typeServerRobotCoordinateSystemParameters *coordSystem, USInt blendingMode,
                          Real *blendingParameter, USInt turnmode, UInt time, Byte *configMode, USInt oriMode,
                          LRob_typeServerRobotPosition *position, USInt motionMode, Bool, Bool abortRequest,
                          Bool interruptRequest, Bool addToPlanner, Real, Bool *active, Bool *done,
                          UInt *errorCodeValidateParameters, UInt *errorCodeMotion, Bool *aborted, Bool *interrupted,
                          UInt *progress, Real *remainingDistance, LRob_typeLogging *internalLogging,
                          RL_PathPlanner *instPathPlanner, LRob_typeServerAcrCmdMemory *cmdMemory,
                          LRob_typeSystemState *systemState, LRob_typePersistentData *persistentData,
                          LRob_typeAlarmMessageLog *)
{
    static RobotSimData *const ins = RobotSimData::instance();
    bool tempActive = false, tempDone = false, tempAborted = false, tempInterrupted = false;
    UInt motionCode = 0;
    const USInt toolNo = coordSystem->ToolNo;
    const USInt frameNo = coordSystem->FrameNo;
    // Runs in monitoring calls as well. If the tool or frame becomes unavailable during the move,
    // the call reports that code and does not reach the monitoring.
    const UInt validationCode =
        checkMove(*dynamicParameter, *coordSystem, blendingMode, configMode, oriMode, motionMode, *persistentData);
    if (validateParameters && validationCode == 0) {
        cmdMemory->toolNo = toolNo;
        cmdMemory->frameNo = frameNo;
    }
    RL_PathPlanner *planner = instPathPlanner;
    // cmdIDD picks the entry of the reserved records and of cmdID_motion, so the index is limited
    // before either is touched.
    if (validationCode == 0 && !validateParameters && cmdIDD < RL_ACR_ENTRIES) {
        // A request to add lasts from the call that sets it to the next execution call, which
        // takes it back here.
        planner->add = 0;
        planner->abort = 0;
        planner->interruptRequest = interruptRequest;
        if (!addToPlanner) {
            tempActive = true;
            // The read commands use these two numbers when they are asked for entry 255.
            systemState->mostRecentActiveFrameNo = frameNo;
            systemState->mostRecentActiveToolNo = toolNo;
            *progress = static_cast<UInt>(planner->progress);
            *remainingDistance = planner->distanceToGo;
            // A command is recognised either as the planner's current one or through its own entry
            // in cmdID_motion. Both are set to 255 at the end, which no index into the arrays of
            // 51 can equal.
            const bool match1 = planner->cmdID == cmdIDD;
            const bool match2 = planner->cmdID_motion[cmdIDD] == cmdIDD;
            // Which case ends the command, and by which match.
            enum { NONE, ABORTED, DONE, FAILED } ending = NONE;
            bool byFirst = false;
            // Abort goes before done, done before error, and error before interrupt. The chain
            // branches on the flags and not on the match: a flag that belongs to another command
            // leaves the ending at NONE and stays set for its owner.
            if (planner->segmentAborted || abortRequest) {
                // The caller's own abort request needs no match, unlike an abort the planner
                // reports.
                if (match1 || abortRequest || match2) {
                    ending = ABORTED;
                    byFirst = match1 || abortRequest;
                }
            } else if (planner->segmentDone) {
                if (match1 || match2) {
                    ending = DONE;
                    byFirst = match1;
                }
            } else if (planner->segmentError) {
                if (match1 || match2) {
                    ending = FAILED;
                    byFirst = match1;
                }
            } else if (interruptRequest) {
                // An interrupted command is not ended: it remains active and keeps its planner
                // entries.
                tempInterrupted = true;
            }
            if (ending != NONE) {
                planner->ackState = 1;
                std::string endText = "cmdID:" + str_int_to_char(cmdIDD);
                // Each case takes back just its own segment flag, so that the ending is not found
                // again by the next call.
                if (ending == ABORTED) {
                    planner->segmentAborted = 0;
                    tempAborted = true;
                    endText += ",abortRequest:" + str_int_to_char(abortRequest ? 1 : 0);
                } else if (ending == DONE) {
                    planner->segmentDone = 0;
                    tempDone = true;
                    *progress = PROGRESS_COMPLETE;
                    *remainingDistance = 0.0f;
                    endText += ",done;";
                } else {
                    planner->segmentError = 0;
                    // A segment error without a code still fails the command.
                    motionCode = planner->segmentErrorCode != 0 ? planner->segmentErrorCode
                                                                : static_cast<UInt>(RL_MOVE_INTERNAL_ERROR);
                    endText += ",errorcode:" + str_int_to_char(static_cast<int>(motionCode));
                }
                tempActive = false;
                stCmdisCallbacked[cmdIDD] = 0;
                RL_Log(endText, "APPLOG", RL_LOG_INFO);
                // Has to come before the resets below, since it logs the entry they overwrite. The
                // leading 1 or 2 tells which match ended the command.
                RL_Log((byFirst ? "1.inst_cmdid[cmdid]:" : "2.inst_cmdid[cmdid]:") +
                           str_int_to_char(planner->cmdID_motion[cmdIDD]),
                       "APPLOG", RL_LOG_INFO);
                planner->cmdID = 255;
                planner->cmdID_motion[cmdIDD] = 255;
            }
        } else {
            // A copy, so that the caller's position stays as it was. Tool and frame of coordSystem
            // replace those inside the position, because they are the ones that were checked.
            LRob_typeServerRobotPosition target = *position;
            target.CoordinateSystem.ToolNo = toolNo;
            target.CoordinateSystem.FrameNo = frameNo;
            const LRob_typeServerRobotShortCartesianPosition &c = target.Cartesian.Position;
            const LRob_typeServerRobotShortJointPosition &j = target.Joint.Joint;
            RL_Log(prefix(__LINE__) + name + " add to planner", "move helper", RL_LOG_DEBUG, internalLogging);
            static const char *const kPoseLabels[6] = {"X:", "Y:", "Z:", "RX:", "RY:", "RZ:"};
            static const char *const kJointLabels[6] = {"J1:", "J2:", "J3:", "J4:", "J5:", "J6:"};
            const double pose[6] = {c.X, c.Y, c.Z, c.RX, c.RY, c.RZ};
            const double joints[6] = {j.J1, j.J2, j.J3, j.J4, j.J5, j.J6};
            RL_Log(labelledValues(prefix(__LINE__), kPoseLabels, pose), "move helper", RL_LOG_DEBUG, internalLogging);
            RL_Log(labelledValues(prefix(__LINE__), kJointLabels, joints), "move helper", RL_LOG_DEBUG,
                   internalLogging);
            LRob_typeServerRobotSimMotionParameter move;
            // Clears all mode bits, of which the switch then sets exactly one, and every field
            // that is not filled here.
            memset(static_cast<void *>(&move), 0, sizeof move);
            move.targetPosition = target;
            // A rate of 5000 becomes 0.5 and the highest accepted one, 64000, becomes 6.4; -1
            // tells that none was given. The other rates reach the bridge through the reserved
            // records and are not put into this parameter.
            move.velocity = dynamicParameter->VelocityRate == RATE_NOT_GIVEN
                                ? -1.0f
                                : static_cast<Real>(dynamicParameter->VelocityRate / 10000.0);
            planner->clear_all_param();
            Sim_Robot *robot = ins->instSimRobot;
            switch (motionMode) {
            // The linear, PTP and direct absolute cases also store the target in the simulated
            // robot; the others leave statTargetPos alone.
            case MOTION_MODE_LINEAR_ABSOLUTE: {
                move.mode.linearAbsolute = 1;
                robot->statTargetPos = target;
                LRob_typeServerCmdMoveLinAbs &r = stmovelinearCmd_reserved[cmdIDD];
                refreshCartesian(r, *dynamicParameter, *coordSystem, blendingMode, blendingParameter,
                                 target.Cartesian.Position, turnmode, configMode, time);
                r.OriMode = oriMode;
                handOver({ins->m_move_linear_abs, &r, sizeof r, "move linear", false, true}, cmdIDD, abortRequest,
                         interruptRequest, &motionCode);
                break;
            }
            // The relative modes send the stored jog record unchanged, so the distances the bridge
            // sees come from there and not from the position argument.
            case MOTION_MODE_LINEAR_RELATIVE:
                move.mode.linearRelative = 1;
                handOver({ins->m_move_linear_relative, &stmoveJogCmd_reserved[cmdIDD], sizeof stmoveJogCmd_reserved[0],
                          "move linear relative", false, false},
                         cmdIDD, abortRequest, interruptRequest, &motionCode);
                break;
            // Goes to the planner only, as do the direct relative and the joint target cases
            // below.
            case MOTION_MODE_CIRCULAR_ABSOLUTE:
                move.mode.circularAbsolute = 1;
                break;
            case MOTION_MODE_PTP_ABSOLUTE: {
                move.mode.ptpAbsolute = 1;
                robot->statTargetPos = target;
                LRob_typeServerCmdMoveAxesAbs &r = stmoveAxesCmd_reserved[cmdIDD];
                r.DynamicParameter = *dynamicParameter;
                r.BlendingMode = blendingMode;
                r.BlendingParameter[0] = blendingParameter[0];
                r.BlendingParameter[1] = blendingParameter[1];
                // The joint record takes no coordinate system, turn or configuration, which fits
                // the checks that skip the configuration for PTP.
                r.Joint = target.Joint.Joint;
                r.ExtendedJoint = target.Joint.ExtendedJoint;
                r.Time = time;
                handOver({ins->m_move_axes_abs, &r, sizeof r, "move axes abs", false, true}, cmdIDD, abortRequest,
                         interruptRequest, &motionCode);
                break;
            }
            case MOTION_MODE_PTP_RELATIVE:
                move.mode.ptpRelative = 1;
                handOver({ins->m_move_joint_relative, &stmoveJogCmd_reserved[cmdIDD], sizeof stmoveJogCmd_reserved[0],
                          "move joint relative", false, true},
                         cmdIDD, abortRequest, interruptRequest, &motionCode);
                break;
            case MOTION_MODE_LINEAR_RELATIVE_TOOL:
                move.mode.linearRelativeTool = 1;
                handOver({ins->m_move_linear_relative_tools, &stmoveJogCmd_reserved[cmdIDD],
                          sizeof stmoveJogCmd_reserved[0], "move linear relative tool", true, true},
                         cmdIDD, abortRequest, interruptRequest, &motionCode);
                break;
            case MOTION_MODE_DIRECT_ABSOLUTE: {
                move.mode.directAbsolute = 1;
                robot->statTargetPos = target;
                LRob_typeServerCmdMoveDirectAbs &r = stmoveDirCmd_reserved[cmdIDD];
                refreshCartesian(r, *dynamicParameter, *coordSystem, blendingMode, blendingParameter,
                                 target.Cartesian.Position, turnmode, configMode, time);
                handOver({ins->m_move_dir_abs, &r, sizeof r, "move direct abs", false, false}, cmdIDD, abortRequest,
                         interruptRequest, &motionCode);
                break;
            }
            case MOTION_MODE_DIRECT_RELATIVE:
                move.mode.directRelative = 1;
                break;
            case MOTION_MODE_LINEAR_ABSOLUTE_JOINT_POS:
                move.mode.linearAbsoluteJ = 1;
                break;
            // A mode outside the list is planned as linear absolute, without a hand-over to the
            // bridge.
            default:
                move.mode.linearAbsolute = 1;
                break;
            }
            tempActive = true;
            planner->add = 1;
            // This call reports progress 0 and a distance of -1; the planner's own figures are
            // read from the next execution call on.
            planner->motionParameter = move;
            *progress = 0;
            *remainingDistance = -1.0f;
        }
    }
    *active = tempActive;
    *done = tempDone;
    *errorCodeValidateParameters = validationCode;
    *errorCodeMotion = motionCode;
    *aborted = tempAborted;
    *interrupted = tempInterrupted;
}

// Returns true for equal records, the opposite sense of the three comparisons below, which return
// true for a difference.
Bool compare_jog_struct(LRob_typeServerRobotJogControl a, LRob_typeServerRobotJogControl b)
{
    // Copied into bytes because single bits of a record cannot be addressed. Bit 10, for example,
    // is bit 2 of byte 1.
    unsigned char x[sizeof a], y[sizeof b];
    memcpy(x, &a, sizeof a);
    memcpy(y, &b, sizeof b);
    // Bit by bit, stopping at the first difference.
    for (int bit = 0; bit < 24; bit++)
        if (((x[bit / 8] >> (bit % 8)) & 1) != ((y[bit / 8] >> (bit % 8)) & 1))
            return 0;
    return 1;
}

namespace {

// The difference formed in single precision, compared widened.
bool differs(Real a, Real b, double threshold)
{
    // The rounding decides at the limit. A difference of 0.1 in single precision widens to
    // slightly more than 0.1 and counts as different, while one of 0.0001 widens to slightly less
    // and does not. A value that is not a number compares false and so never counts as different.
    const Real d = a - b;
    return static_cast<double>(fabsf(d)) > threshold;
}

}  // namespace

// The one threshold of 0.1 serves angles and lengths alike, while the ID has to match exactly.
bool compare_tool_data(LRob_typeServerRobotToolDataValues *a, LRob_typeServerRobotToolDataValues *b)
{
    return differs(a->RX, b->RX, 0.1) || differs(a->RY, b->RY, 0.1) || differs(a->RZ, b->RZ, 0.1) ||
           differs(a->X, b->X, 0.1) || differs(a->Y, b->Y, 0.1) || differs(a->Z, b->Z, 0.1) || a->ID != b->ID;
}

// Much finer than for tools: a shift of 0.05 is a difference here and none there.
bool compare_frame_data(LRob_typeServerRobotFrameDataValues *a, LRob_typeServerRobotFrameDataValues *b)
{
    return differs(a->RX, b->RX, 0.0001) || differs(a->RY, b->RY, 0.0001) || differs(a->RZ, b->RZ, 0.0001) ||
           differs(a->X, b->X, 0.0001) || differs(a->Y, b->Y, 0.0001) || differs(a->Z, b->Z, 0.0001) ||
           a->ReferenceFrame != b->ReferenceFrame;
}

// Inertia and mass fall under the same 0.1, so a mass going from 5.0 to 5.05 is reported as
// unchanged.
bool compare_load_data(LRob_typeServerRobotLoadDataValues *a, LRob_typeServerRobotLoadDataValues *b)
{
    return differs(a->RX, b->RX, 0.1) || differs(a->RY, b->RY, 0.1) || differs(a->RZ, b->RZ, 0.1) ||
           differs(a->X, b->X, 0.1) || differs(a->Y, b->Y, 0.1) || differs(a->Z, b->Z, 0.1) ||
           differs(a->IX, b->IX, 0.1) || differs(a->IY, b->IY, 0.1) || differs(a->IZ, b->IZ, 0.1) ||
           differs(a->Mass, b->Mass, 0.1);
}
