// Enabling and disabling the arm, the operation mode and the speed override,
// and the two entry points no command type leads to.

#include "plcsrv/server/robot_control_handlers.h"

#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/task_manager.h"

namespace {

enum { POWER_NOT_ENABLED = 0, POWER_ENABLING = 1, POWER_ENABLED = 2 };
enum { RI_SYNCHRONIZED = 72, SEQ_INTERRUPT_ACTIVE = 93 };
// Transitions handed to RL_ServerState; TR_POWER_DISABLE is also compared with
// lastRcPowerTransaction to tell why the power was lost.
enum { TR_SEQ_INTERRUPT = 113, TR_POWER_ENABLE = 210, TR_POWER_DISABLE = 217 };
enum {
    ALARM_ROBOT_DISABLED = 0x8C03,
    ALARM_DISABLED_BY_ERROR = 0x8C04,
    ALARM_MANDATORY_MISSING = 0x8C05,
    ALARM_NOT_SYNCHRONIZED = 0x8C06,
    ALARM_MODE_VIA_T1 = 0x8C08,
    ALARM_OVERRIDE = 0x8D23,
    ALARM_OPERATION_MODE = 0x8D32,
    INFO_DISABLED_BY_MODE = 0x6A01,
    INFO_MODE_CHANGED = 0x6A02,
};

}  // namespace

// On changed data it moves the power state and informs the bridge; on the calls between, it
// watches whether the power is still there. Several steps write their result into tempErrorCode,
// and only the end of the function decides whether it counts as an error. A validation-only call
// returns zeros and writes no response.
void RL_Server_V1_EnableRobot(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool, Bool dataChanged,
                              Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                              UInt *errorCode, Word *, Word *infoCode, LRob_typeSystemState *systemState,
                              LRob_typeLogging *internalLogging)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdEnableRobot tempCmd = RL_HandlerDecode<LRob_typeServerCmdEnableRobot>(cmdData);
    bool tempActive = false, tempDone = false, tempError = false;
    UInt tempErrorCode = 0, tempErrorCodeResolveable = 0;
    Word tempRetVal = 0;
    LRob_typeHfsm &hfsm = systemState->state;

    if (!validateParameters) {
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_EnableRobot", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        if (dataChanged) {
            // Switching on starts only from NOT_ENABLED, so an Enable repeated with other fields
            // changed does not run the transition again.
            if (tempCmd.Enable && hfsm.rcPowerState == POWER_NOT_ENABLED) {
                // Milliseconds, like sync_during_time, which synchronisation() updates while out
                // of sync. Enabling needs syncReaction 0, a synchronized state or a gap shorter
                // than this: with a delay of 500, a gap of 200 still enables and one of 800 gives
                // ALARM_NOT_SYNCHRONIZED.
                const double delay = ins->statPersistentData.generalConfiguration.SyncDelayTime;
                // serverReset() clears this flag, and so does telegramState() while the telegram
                // is in a ready state, so the configuration must be exchanged again after each
                // initialization.
                if (!systemState->mandatoryCMDs.exchangeConfig) {
                    tempErrorCode = ALARM_MANDATORY_MISSING;
                } else if (systemState->syncReaction == 0 || hfsm.riState == RI_SYNCHRONIZED ||
                           ins->sync_during_time < delay) {
                    RL_ServerState(TR_POWER_ENABLE, &tempRetVal, systemState, internalLogging);
                    RL_HandlerCallback(ins->m_enable_robot, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
                } else if (ins->sync_during_time > delay) {
                    tempErrorCode = ALARM_NOT_SYNCHRONIZED;
                }
            } else if (!tempCmd.Enable && hfsm.rcPowerState != POWER_NOT_ENABLED) {
                RL_ServerState(TR_POWER_DISABLE, &tempRetVal, systemState, internalLogging);
                RL_HandlerCallback(ins->m_enable_robot, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
            }
            if (tempRetVal != 0) {
                tempError = true;
                tempErrorCode = tempRetVal;
            }
        }
        // Runs only on calls without new data: Enable is still set, but the power state is neither
        // ENABLED nor ENABLING. If the last power transition was the ordinary disable (217) the
        // code is 0x8C03, otherwise 0x8C04.
        if (!dataChanged && tempCmd.Enable && hfsm.rcPowerState != POWER_ENABLED &&
            hfsm.rcPowerState != POWER_ENABLING) {
            // The arm dropped out of an enable this command asked for.
            tempErrorCode = hfsm.lastRcPowerTransaction == TR_POWER_DISABLE ? ALARM_ROBOT_DISABLED
                                                                            : ALARM_DISABLED_BY_ERROR;
            if (ins->m_open_interface && ins->m_disable_robot != nullptr) {
                RL_Log(gen_function_line_info("RL_Server_V1_EnableRobot", __LINE__) + "disable due to disable failure;",
                       "APPLOG", RL_LOG_INFO);
                RL_HandlerCallback(ins->m_disable_robot, nullptr, 0, cmdIDD, &tempErrorCode);
            }
        } else if (tempErrorCode != 0 && hfsm.rcPowerState != POWER_NOT_ENABLED) {
            // A refused or failed enable falls back to not enabled.
            Word ignored = 0;
            // The error to report is already in tempErrorCode, so the result of this transition
            // goes to a dummy and cannot replace it.
            RL_ServerState(TR_POWER_DISABLE, &ignored, systemState, internalLogging);
        }
        if (dataChanged && tempErrorCode == 0) {
            LRob_typeServerACR *acr = &ins->statAcr;
            // Hold-to-run and manual step are checked against the values remembered in cmdMemory,
            // and they act only while the sequence is interrupted.
            if (tempCmd.HoldToRun && !systemState->cmdMemory.enableRobot.wasHoldToRunPressed &&
                hfsm.rcSequenceState == SEQ_INTERRUPT_ACTIVE)
                RL_Server_InterruptRecallback(acr, internalLogging, systemState);
            if (tempCmd.ManualStep && !systemState->cmdMemory.enableRobot.wasManualStepActive &&
                hfsm.rcSequenceState == SEQ_INTERRUPT_ACTIVE)
                RL_Server_InterruptRecallback(acr, internalLogging, systemState);
        }
        // Called on unchanged data too, and after the steps above so that it receives the error
        // code they arrived at. Its own code is used only if there is no error.
        RL_CallBridge(ins->m_enable_robot_para, dataChanged, &tempCmd, systemState, tempErrorCode,
                      &tempErrorCodeResolveable);

        LRob_typeServerRspEnableRobot tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.Enabled = hfsm.rcPowerState == POWER_ENABLED ? 1 : 0;
        // Done belongs to switching off: with Enable 0 the command is active while the power is
        // still ENABLED and done once it is not. With Enable 1 it stays active and is never done,
        // even when ENABLED.
        tempDone = !tempRsp.Enabled && !tempCmd.Enable;
        tempActive = !tempDone;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_EnableRobot", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerEchoParameterSequence(cmdIDD, tempCmd.Header, &tempRsp.Header, validateParameters);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }

    // A resolvable code fills errorCode while error stays 0, so a caller must not take a non-zero
    // errorCode alone for a failure.
    if (tempErrorCode == 0) {
        tempError = false;
        // A code the bridge says the PLC can resolve: reported, not failed.
        if (tempErrorCodeResolveable != 0)
            tempErrorCode = tempErrorCodeResolveable;
    } else {
        tempError = true;
    }
    *active = tempActive;
    *done = tempDone;
    *error = tempError;
    *errorCode = tempErrorCode;
    *infoCode = 0;
    *aborted = 0;
}

// Finishes within one call: done is 1 even for a refused or validation-only request, and error
// tells the outcome. A response is written only if the request passes the checks and is not
// validation-only.
void RL_Server_V1_SetOperationMode(USInt cmdIDD, Byte *cmdData, Bool, Bool validateParameters, Bool,
                                   Bool *active, Bool *done, Bool *error, UInt *errorCode, Bool *aborted,
                                   Byte *rspData, UInt *rspDataLen, LRob_typeSystemState *systemState,
                                   LRob_typeLogging *internalLogging)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdSetOperationMode tempCmd = RL_HandlerDecode<LRob_typeServerCmdSetOperationMode>(cmdData);
    UInt tempErrorCode = 0;
    const USInt requested = tempCmd.OperationMode;
    const USInt current = systemState->operationMode;

    if (requested != RL_OP_MODE_AUTO_EXT && requested != RL_OP_MODE_T1_EXT && requested != RL_OP_MODE_T2_EXT)
        tempErrorCode = ALARM_OPERATION_MODE;
    // Automatic and T2 cannot be exchanged directly, in either direction: 4 to 6 gives
    // ALARM_MODE_VIA_T1, while 4 to 5 is accepted.
    if ((current == RL_OP_MODE_AUTO_EXT && requested == RL_OP_MODE_T2_EXT) ||
        (current == RL_OP_MODE_T2_EXT && requested == RL_OP_MODE_AUTO_EXT))
        tempErrorCode = ALARM_MODE_VIA_T1;

    if (!validateParameters && tempErrorCode == 0) {
        // T2 passes the validation and is refused here.
        if (requested == RL_OP_MODE_T2_EXT)
            tempErrorCode = ALARM_OPERATION_MODE;
        if (tempErrorCode == 0)
            RL_HandlerCallback(ins->m_set_op_mode, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        // The system state follows only if the bridge step left no error. writeReply() uses the
        // mode to choose the override it reports.
        if (tempErrorCode == 0) {
            systemState->operationMode = requested;
            RL_AlarmMessageRiInfo(gen_function_line_info("RL_Server_V1_SetOperationMode", __LINE__) +
                                      "OP Mode changed",
                                  INFO_MODE_CHANGED, internalLogging, &systemState->alarmMessageLog);
        }
        if (systemState->state.rcPowerState != POWER_NOT_ENABLED) {
            RL_AlarmMessageRiInfo(gen_function_line_info("RL_Server_V1_SetOperationMode", __LINE__) +
                                      "RA disabled due to OP Mode change",
                                  INFO_DISABLED_BY_MODE, internalLogging, &systemState->alarmMessageLog);
            Word ignored = 0;
            RL_ServerState(TR_POWER_DISABLE, &ignored, systemState, internalLogging);
        }
        LRob_typeServerRspSetOperationMode tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *active = 0;
    *done = 1;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *aborted = 0;
}

// Finishes within one call; done is left 0 for a validation-only call or an override that is too
// high.
void RL_Server_V1_ChangeSpeedOverride(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool, Bool dataChanged,
                                      Bool *active, Bool *done, Bool *error, UInt *errorCode, Bool *aborted,
                                      Byte *rspData, UInt *rspDataLen, LRob_typePersistentData *,
                                      LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdChangeSpeedOverride tempCmd = RL_HandlerDecode<LRob_typeServerCmdChangeSpeedOverride>(cmdData);
    UInt tempErrorCode = 0;
    bool tempDone = false;
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_ChangeSpeedOverride", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
    // Percent.
    const Real tempOverride = static_cast<Real>(tempCmd.Override / 100.0);
    if (tempOverride > 100.0f)
        tempErrorCode = ALARM_OVERRIDE;
    if (!validateParameters && tempErrorCode == 0) {
        RL_HandlerCallback(ins->m_change_sp_ov, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        // Stored as a fraction from 0 to 1; writeReply() scales it by 10000, which turns 0.05 back
        // into 500.
        systemState->commandedSpeedOverride = tempOverride / 100.0f;
        tempDone = true;
        LRob_typeServerRspChangeSpeedOverride tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ChangeSpeedOverride", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *active = 0;
    *done = tempDone;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *aborted = 0;
}

// The request is answered by interrupting the sequence and reporting RestartAccepted. The output
// flags are the same for a validation-only call, which changes no state and writes no response.
void RL_Server_RestartController(USInt, Byte *cmdData, Bool validateParameters, Bool, Bool, Bool *active,
                                 Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                 UInt *errorCode, LRob_typeSystemState *systemState,
                                 LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *)
{
    RL_HandlerDecode<LRob_typeServerCmdRestartController>(cmdData);
    if (!validateParameters) {
        // A sequence already interrupted is left alone, so repeating the request does not repeat
        // the transition.
        if (systemState->state.rcSequenceState != SEQ_INTERRUPT_ACTIVE) {
            Word ignored = 0;
            RL_ServerState(TR_SEQ_INTERRUPT, &ignored, systemState, internalLogging);
        }
        LRob_typeServerRspRestartController tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.RestartAccepted = 1;
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *active = 0;
    *done = 1;
    *error = 0;
    *errorCode = 0;
    *aborted = 0;
}

// Keeps the superimposed position in the robot object and reports the command as active and done
// on each processed call. A validation-only call just clears abort and start and returns before
// any output parameter is written.
void RL_Server_Superimpose(USInt, Byte *, Bool validateParameters, Bool abortRequest, Bool dataChanged,
                           LRob_typeServerAxesGroupOptionalCyclic *optCyclicData, Bool *active, Bool *done,
                           Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, Sim_Robot *instSimRobot)
{
    instSimRobot->abort = 0;
    instSimRobot->start = 0;
    if (validateParameters)
        return;
    // Without new data, or on an abort, the position stored last stays in place.
    if (dataChanged && !abortRequest) {
        const LRob_typeServerRobotShortCartesianPosition &p =
            optCyclicData->ClientToServer.SendCartesianPos_V2.Data.Position;
        instSimRobot->superimposePos.X = p.X;
        instSimRobot->superimposePos.Y = p.Y;
        instSimRobot->superimposePos.Z = p.Z;
        instSimRobot->superimposePos.RX = p.RX;
        instSimRobot->superimposePos.RY = p.RY;
        instSimRobot->superimposePos.RZ = p.RZ;
    }
    LRob_typeServerRspMoveSuperimposed tempRsp;
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    tempRsp.Progress = 0.0f;
    tempRsp.RemainingDistance = -1.0f;
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    *active = 1;
    *done = 1;
    *error = 0;
    *aborted = abortRequest ? 1 : 0;
}
