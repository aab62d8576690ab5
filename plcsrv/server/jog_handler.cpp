// Jogging by direction bits: each change of the bits aborts the running jog
// move and commands a new relative move of one increment per direction;
// between changes the move is polled.

#include "plcsrv/server/jog_handlers.h"

#include <math.h>
#include <string.h>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/move_helper.h"
#include "plcsrv/server/server_state.h"

namespace {

enum {
    JOG_NO_ERROR = 0x00FF,  // no error, a new move may be commanded
    ALARM_EXTERNAL_AXES = 0x7C09,
    ALARM_BOTH_DIRECTIONS = 0x8D12,
    ALARM_FRAME = 0x8D08,
    ALARM_MODE = 0x8D21,
    ALARM_OVERRIDE = 0x8D23,
    ALARM_TOOL = 0x8D35,
    INFO_ABORTED = 0x6C14,
    INFO_INTERRUPTED = 0x6C15,
    INFO_POWER_NOT_ENABLED = 0x6F02,
};
enum { SEQ_INTERRUPT_ACTIVE = 93, POWER_ENABLED = 2, TR_SEQ_CONTINUE = 115 };
enum { OP_MODE_AUTO = 4, OP_MODE_T1 = 5, OP_MODE_T2 = 6, HIGHEST_TOOL_FRAME = 19 };
// The highest rate the move step accepts, and one it refuses.
enum { JOG_RATE_LIMIT = 64000, JOG_RATE_REFUSED = 64001 };

const Real NO_TRANSLATION_INCREMENT = 10000.0f;
const Real NO_ROTATION_INCREMENT = 179.0f;

// Shared by every jog command of the library.
Bool tempInterrupted = 0;
Bool tempCartesianControlChanged = 0;

// The jog speed as a rate of the reference velocity; no reference (the bridge
// has not handed its dynamics over yet) gives a rate the move step refuses.
UInt RL_JogVelocityRate(Real jogSpeed, Real reference)
{
    if (!(reference > 0.0f))
        return JOG_RATE_REFUSED;
    const double rate = static_cast<double>(jogSpeed) / reference * 10000.0;
    if (!isfinite(rate))
        return JOG_RATE_REFUSED;
    if (rate > JOG_RATE_LIMIT)
        return JOG_RATE_LIMIT;
    if (rate < 0.0)
        return 0;
    return static_cast<UInt>(rate);
}

bool RL_JogAxisBitSet(const LRob_typeServerRobotJogControl &c)
{
    return c.X_J1_Pos || c.Y_J2_Pos || c.Z_J3_Pos || c.RX_J4_Pos || c.RY_J5_Pos || c.RZ_J6_Pos || c.X_J1_Neg ||
           c.Y_J2_Neg || c.Z_J3_Neg || c.RX_J4_Neg || c.RY_J5_Neg || c.RZ_J6_Neg;
}

bool RL_JogExternalBitSet(const LRob_typeServerRobotJogControl &c)
{
    return c.E2_Pos || c.E3_Pos || c.E4_Pos || c.E5_Pos || c.E6_Pos || c.E2_Neg || c.E3_Neg || c.E4_Neg ||
           c.E5_Neg || c.E6_Neg;
}

// What every move-step call of one handler call shares.
struct JogMove {
    USInt cmdIDD;
    LRob_typeServerCmdMoveLinAbs record;
    Real override;
    LRob_typeServerAcrCmdMemory memory;
    Bool active, done, aborted, interrupted;
    UInt validationCode, motionCode;
    bool called;
    RL_PathPlanner *planner;
    Sim_Robot *robot;
    LRob_typeSystemState *systemState;
    LRob_typePersistentData *persistentData;
    LRob_typeAlarmMessageLog *alarmMessageLog;
    LRob_typeLogging *logging;
};

void RL_JogMoveStep(JogMove &m, LRob_typeServerRobotPosition *target, USInt motionMode, Bool dataChanged,
                    Bool abortRequest, Bool addToPlanner)
{
    LRob_typeServerRobotDynamicsTelegramm dynamics = m.record.DynamicParameter;
    LRob_typeServerRobotCoordinateSystemParameters coordSystem = m.record.CoordSystem;
    Real blending[2] = {0, 0};
    Byte config[2] = {0, 0};
    UInt progress = 0;
    Real remaining = 0;
    m.validationCode = 0;
    m.motionCode = 0;
    RL_Server_MoveHelper(m.cmdIDD, "jog", 0, &dynamics, &coordSystem, 0, blending, 0, 0, config, 1, target,
                         motionMode, dataChanged, abortRequest, 0, addToPlanner, m.override, &m.active, &m.done,
                         &m.validationCode, &m.motionCode, &m.aborted, &m.interrupted, &progress, &remaining,
                         m.logging, m.planner, &m.memory, m.systemState, m.persistentData, m.alarmMessageLog);
    m.called = true;
}

void RL_JogPlannerReset(JogMove &m)
{
    m.planner->instPathPlanner(m.robot, m.systemState, m.logging);
    m.planner->add = 0;
    m.planner->ackState = 0;
    m.planner->abort = 0;
    m.planner->clear = 0;
}

void RL_JogLog(const std::string &text, int line, Int severity, LRob_typeLogging *logging)
{
    RL_Log(gen_function_line_info("RL_Server_V1_Jog", line) + text, "jog", severity, logging);
}

// Aborts the previous jog move and looks whether it ended.
void RL_JogAbortPrevious(JogMove &m, Int notAbortedSeverity)
{
    LRob_typeServerRobotPosition none;
    memset(static_cast<void *>(&none), 0, sizeof none);
    RL_JogMoveStep(m, &none, MOTION_MODE_LINEAR_ABSOLUTE, 0, 1, 0);
    RL_JogLog("aborting prev move", __LINE__, RL_LOG_DEBUG, m.logging);
    RL_JogPlannerReset(m);
    RL_JogMoveStep(m, &none, MOTION_MODE_LINEAR_ABSOLUTE, 0, 0, 0);
    if (m.aborted)
        RL_JogLog("prev move aborted", __LINE__, RL_LOG_DEBUG, m.logging);
    else
        RL_JogLog("prev move not aborted, maybe there was none", __LINE__, notAbortedSeverity, m.logging);
    m.aborted = 0;
    RL_JogPlannerReset(m);
}

int RL_JogDirection(bool positive, bool negative, UInt *alarmCode)
{
    if (positive && negative) {
        *alarmCode = ALARM_BOTH_DIRECTIONS;
        return 0;
    }
    return positive ? 1 : negative ? -1 : 0;
}

}  // namespace

void RL_Server_V1_Jog(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool dataChanged,
                      Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *interrupted,
                      Byte *rspData, UInt *rspDataLen, UInt *errorCode, UInt *warningCode, UInt *infoCode,
                      RL_PathPlanner *instPathPlanner, LRob_typeAlarmMessageLog *alarmMessageLog,
                      Sim_Robot *instSimRobot, LRob_typeSystemState *systemState,
                      LRob_typePersistentData *persistentData, LRob_typeLogging *loggingDB)
{
    static RobotSimData *const ins = RobotSimData::instance();
    const bool isMoving = ins->statCyclic.ServerToClient.state.StatusDWord.isMoving;
    LRob_typeServerCmdMoveJog tempCmd = RL_HandlerDecode<LRob_typeServerCmdMoveJog>(cmdData);
    UInt tempErrorCode = 0, tempInfoCode = 0;
    Bool tempActive = 0, tempDone = 0, tempError = 0, tempAborted = 0;

    if (tempCmd.Enable == 0)
        memset(static_cast<void *>(&tempCmd.JogControl), 0, sizeof tempCmd.JogControl);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_Jog", &tempCmd), "APPLOG", RL_LOG_INFO, loggingDB);
    stmoveJogCmd_reserved[cmdIDD] = tempCmd;

    auto &jogMemory = systemState->cmdMemory.jog;
    if (!validateParameters) {
        JogMove m;
        memset(static_cast<void *>(&m), 0, sizeof m);
        m.cmdIDD = cmdIDD;
        m.planner = instPathPlanner;
        m.robot = instSimRobot;
        m.systemState = systemState;
        m.persistentData = persistentData;
        m.alarmMessageLog = alarmMessageLog;
        m.logging = loggingDB;
        const LRob_typeHfsm &hfsm = systemState->state;

        // Speed, override and the increments used when none is given.
        const Real reference = persistentData->referenceDynamics.data.Data.VelocityReference;
        Real jogSpeed = 0;
        if (systemState->operationMode == OP_MODE_AUTO)
            jogSpeed = reference;
        else if (systemState->operationMode == OP_MODE_T1 || systemState->operationMode == OP_MODE_T2)
            jogSpeed = persistentData->monitoringSpeed;
        m.record.DynamicParameter.VelocityRate = RL_JogVelocityRate(jogSpeed, reference);
        m.override = static_cast<Real>(tempCmd.JogOverride) / 100.0f / 100.0f;
        if (m.override > 1.0f) {
            tempErrorCode = ALARM_OVERRIDE;
            m.override = 1.0f;
        }
        m.record.OriMode = 1;
        if (tempCmd.IncrementalTranslation == 0)
            tempCmd.IncrementalTranslation = NO_TRANSLATION_INCREMENT;
        if (tempCmd.IncrementalRotation == 0)
            tempCmd.IncrementalRotation = NO_ROTATION_INCREMENT;
        m.record.CoordSystem = tempCmd.CoordSystem;

        if (tempCmd.Enable == 0 && (abortRequest || interruptRequest))
            RL_JogAbortPrevious(m, RL_LOG_DEBUG);

        if (tempCmd.CoordSystem.ToolNo > HIGHEST_TOOL_FRAME)
            tempErrorCode = ALARM_TOOL;
        if (tempCmd.CoordSystem.FrameNo > HIGHEST_TOOL_FRAME)
            tempErrorCode = ALARM_FRAME;
        if (tempCmd.Mode == 0 || tempCmd.Mode == 1) {
            // The move step checks the frame of Cartesian jogs.
            if (tempErrorCode == ALARM_FRAME)
                tempErrorCode = 0;
        } else if (tempCmd.Mode != 2) {
            tempErrorCode = ALARM_MODE;
        }
        const LRob_typeServerRobotJogControl &control = tempCmd.JogControl;
        const bool axisJogActive = RL_JogAxisBitSet(control);

        UInt externalCode = 0;
        bool continueEmitted = false;
        if (dataChanged) {
            if (!compare_jog_struct(control, jogMemory.lastCartesianControl)) {
                tempCartesianControlChanged = 1;
                jogMemory.lastCartesianControl = control;
            }
            if (tempCartesianControlChanged) {
                jogMemory.distanceReached = 0;
                if (tempErrorCode == 0) {
                    tempErrorCode = JOG_NO_ERROR;
                    tempInfoCode = JOG_NO_ERROR;
                }
                const int direction[6] = {
                    RL_JogDirection(control.X_J1_Pos, control.X_J1_Neg, &tempErrorCode),
                    RL_JogDirection(control.Y_J2_Pos, control.Y_J2_Neg, &tempErrorCode),
                    RL_JogDirection(control.Z_J3_Pos, control.Z_J3_Neg, &tempErrorCode),
                    RL_JogDirection(control.RX_J4_Pos, control.RX_J4_Neg, &tempErrorCode),
                    RL_JogDirection(control.RY_J5_Pos, control.RY_J5_Neg, &tempErrorCode),
                    RL_JogDirection(control.RZ_J6_Pos, control.RZ_J6_Neg, &tempErrorCode),
                };
                externalCode = RL_JogExternalBitSet(control) ? ALARM_EXTERNAL_AXES : JOG_NO_ERROR;

                LRob_typeServerRobotPosition target;
                memset(static_cast<void *>(&target), 0, sizeof target);
                USInt motionMode = MOTION_MODE_LINEAR_ABSOLUTE;
                const Real translation = tempCmd.IncrementalTranslation, rotation = tempCmd.IncrementalRotation;
                if (tempCmd.Mode == 0 || tempCmd.Mode == 1) {
                    motionMode = tempCmd.Mode == 0 ? MOTION_MODE_LINEAR_RELATIVE : MOTION_MODE_LINEAR_RELATIVE_TOOL;
                    LRob_typeServerRobotShortCartesianPosition &p = target.Cartesian.Position;
                    p.X = direction[0] * translation;
                    p.Y = direction[1] * translation;
                    p.Z = direction[2] * translation;
                    p.RX = direction[3] * rotation;
                    p.RY = direction[4] * rotation;
                    p.RZ = direction[5] * rotation;
                } else if (tempCmd.Mode == 2) {
                    motionMode = MOTION_MODE_PTP_RELATIVE;
                    LRob_typeServerRobotShortJointPosition &j = target.Joint.Joint;
                    j.J1 = direction[0] * rotation;
                    j.J2 = direction[1] * rotation;
                    j.J3 = direction[2] * rotation;
                    j.J4 = direction[3] * rotation;
                    j.J5 = direction[4] * rotation;
                    j.J6 = direction[5] * rotation;
                }

                RL_JogAbortPrevious(m, RL_LOG_ERROR);
                ins->statSystemState.cmdMemory.jog.distanceReached = 0;
                if (!axisJogActive)
                    tempErrorCode = JOG_NO_ERROR;
                if (hfsm.rcSequenceState == SEQ_INTERRUPT_ACTIVE && hfsm.rcPowerState == POWER_ENABLED) {
                    RL_Server_RaSequenceState(TR_SEQ_CONTINUE, systemState->syncReaction, &systemState->state,
                                              loggingDB);
                    continueEmitted = true;
                }
                RL_JogLog("enable:" + str_int_to_char(tempCmd.Enable) +
                              ",tempErrorCodeValidateParameters:" + str_int_to_char(m.validationCode) +
                              ",tempErrorCodeControlWord:" + str_int_to_char(0) +
                              ",tempErrorCode:" + str_int_to_char(tempErrorCode) +
                              ",tempErrorCodeResolveable:" + str_int_to_char(externalCode) +
                              ",rcSequence:" + str_int_to_char(hfsm.rcSequenceState) + " ",
                          __LINE__, RL_LOG_DEBUG, loggingDB);
                if (m.validationCode == 0 && tempErrorCode == JOG_NO_ERROR && externalCode == JOG_NO_ERROR) {
                    m.record.CoordSystem = tempCmd.CoordSystem;
                    RL_JogLog("add new move to planner", __LINE__, RL_LOG_DEBUG, loggingDB);
                    RL_JogMoveStep(m, &target, motionMode, dataChanged, 0, 1);
                    RL_JogPlannerReset(m);
                } else {
                    if (m.validationCode != 0)
                        tempErrorCode = m.validationCode;
                    RL_JogLog("not adding new move to planner", __LINE__, RL_LOG_DEBUG, loggingDB);
                }
            }
        }

        // Poll the running move; an override above 100 % still lets it be
        // watched, an external-axis request does not.
        const bool interruptActive = hfsm.rcSequenceState == SEQ_INTERRUPT_ACTIVE &&
                                     hfsm.rcPowerState == POWER_ENABLED;
        if (m.validationCode == 0 && (externalCode == 0 || externalCode == JOG_NO_ERROR) &&
            (tempErrorCode == 0 || tempErrorCode == JOG_NO_ERROR || tempErrorCode == ALARM_OVERRIDE) &&
            !interruptActive) {
            m.record.CoordSystem = tempCmd.CoordSystem;
            m.aborted = 0;
            tempInterrupted = 0;
            LRob_typeServerRobotPosition none;
            memset(static_cast<void *>(&none), 0, sizeof none);
            RL_JogMoveStep(m, &none, MOTION_MODE_LINEAR_ABSOLUTE, 0,
                           abortRequest || (interruptRequest && !continueEmitted), 0);
        }

        tempDone = m.called && m.done;
        tempAborted = m.called && m.aborted;
        const UInt motionCode = m.called ? m.motionCode : 0;
        if (tempDone)
            RL_JogLog("jog move done", __LINE__, RL_LOG_DEBUG, loggingDB);
        if (tempAborted && interruptRequest) {
            tempInterrupted = 1;
            tempAborted = 0;
            tempInfoCode = INFO_INTERRUPTED;
        }
        if (tempDone && tempCmd.IncrementalTranslation > 0 &&
            fabs(static_cast<double>(tempCmd.IncrementalTranslation) - 10000.0) > 0.001)
            jogMemory.distanceReached = 1;
        LRob_typeServerRspMoveJog tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.DistanceReached = jogMemory.distanceReached ? 1 : 0;
        if (motionCode != 0)
            tempErrorCode = motionCode;
        if (hfsm.rcPowerState != POWER_ENABLED)
            tempInfoCode = INFO_POWER_NOT_ENABLED;
        if (tempErrorCode == JOG_NO_ERROR)
            tempError = motionCode != 0;
        else
            tempError = tempErrorCode != 0 || motionCode != 0;
        tempActive = tempCmd.Enable != 0 && !tempError && axisJogActive && !tempInterrupted && isMoving &&
                     tempInfoCode != INFO_POWER_NOT_ENABLED;
        tempDone = tempCmd.Enable == 0 && !tempError && !tempAborted && !isMoving;
        if (tempCmd.Enable != 0 && tempAborted) {
            if (tempCartesianControlChanged) {
                tempCartesianControlChanged = 0;
                tempAborted = 0;
            }
            tempActive = 0;
        }
        tempRsp.MotionActive = tempActive ? 1 : 0;
        if (tempAborted || (!tempRsp.MotionActive && abortRequest))
            tempAborted = 1;
        if (tempAborted)
            tempInfoCode = INFO_ABORTED;
        tempRsp.Enabled = (tempCmd.Enable != 0 && !tempAborted && !tempError) ? 1 : 0;

        if (dataChanged) {
            RL_Log(gen_function_line_info("RL_Server_V1_Jog", __LINE__) + "....tempActive:" +
                       str_int_to_char(tempActive) + ",tempError:" + str_int_to_char(tempError) +
                       ",tempErrorCode:" + str_int_to_char(tempErrorCode) +
                       ",tempCmd.Enable:" + str_int_to_char(tempCmd.Enable) +
                       ",tempInterrupted:" + str_int_to_char(tempInterrupted) +
                       ",tempAborted:" + str_int_to_char(tempAborted) +
                       ",interruptRequest" + str_int_to_char(interruptRequest) + ",",
                   "APPLOG", RL_LOG_INFO);
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_Jog", &tempRsp), "APPLOG", RL_LOG_INFO);
        }
        RL_HandlerEchoParameterSequence(cmdIDD, tempCmd.Header, &tempRsp.Header, validateParameters);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }

    if (tempAborted || tempDone) {
        memset(static_cast<void *>(&jogMemory.lastAxesControl), 0, sizeof jogMemory.lastAxesControl);
        memset(static_cast<void *>(&jogMemory.lastCartesianControl), 0, sizeof jogMemory.lastCartesianControl);
    }
    *active = tempActive;
    *done = tempDone;
    *error = tempError;
    *aborted = tempAborted;
    *errorCode = tempErrorCode;
    *interrupted = tempInterrupted;
    *warningCode = 0;
    *infoCode = tempInfoCode;
}
