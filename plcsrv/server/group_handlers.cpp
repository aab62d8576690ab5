// Stop, interrupt and continue of the axes group, the switch between the
// primary and the secondary sequence, and the subprogram commands.

#include "plcsrv/server/group_handlers.h"

#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/task_manager.h"

namespace {

enum { SEQ_IDLE = 91, SEQ_EXECUTING = 92, SEQ_INTERRUPT_ACTIVE = 93, SEQ_STOPPING_GROUP = 94, SEQ_INTERRUPTING = 95 };
enum { POWER_NOT_ENABLED = 0 };
enum { TR_SEQ_INTERRUPT = 113, TR_SEQ_STOP = 114, TR_SEQ_CONTINUE = 115, TR_SEQ_STOP_COMPLETED = 118 };
enum {
    ALARM_CONTINUE_NOT_ENABLED = 0x8C01,
    ALARM_CONTINUE_OFF_PATH = 0x8C02,
    ALARM_CONTINUE_MANUAL_MODE = 0x8C10,
    ALARM_CONTINUE_NOT_SYNCHRONIZED = 0x8C30,
    ALARM_TARGET_SEQUENCE = 0x8D31,
    ALARM_STOP_MODE = 0x8D43,
    ALARM_STOP_ALL_TARGET = 0x8D44,
    ALARM_STOP_PROGRAMNO_TARGET = 0x8D45,
    ALARM_STOP_INSTANCEID_TARGET = 0x8D46,
    INFO_NONE_ACTIVE = 0x6C09,
    INFO_PROGRAMNO_NOT_RUNNING = 0x6C11,
    INFO_INSTANCEID_NOT_RUNNING = 0x6C12,
};
enum { MODE_PROGRAMNO = 0, MODE_INSTANCEID = 1, MODE_ALL = 2, LAST_ENTRY = -1 };
enum { OPERATION_MODE_AUTO = 4, TARGET_NONE = 0xFFFF, ACR_STATE_ABORT_REQUEST = 6 };

// The outputs of the handlers that report no interruption.
void RL_GroupOutputs(bool tempActive, bool tempDone, UInt tempErrorCode, Bool *active, Bool *done, Bool *error,
                     Bool *aborted, UInt *errorCode)
{
    *active = tempActive;
    *done = tempDone;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *aborted = 0;
}

}  // namespace

void RL_Server_V1_GroupStop(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool, Bool dataChanged,
                            USInt cmdID, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                            UInt *rspDataLen, UInt *errorCode, LRob_typeServerAcrCmdMemory *cmdMemory,
                            LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                            LRob_typeServerACR *acr, LRob_typeLogging *logging)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdGroupStop tempCmd = RL_HandlerDecode<LRob_typeServerCmdGroupStop>(cmdData);
    bool tempActive = false, tempDone = false;
    UInt tempErrorCode = 0;

    if (!validateParameters) {
        Bool &sent = cmdMemory->cmdSpecificData.bool_1;
        const USInt seqState = systemState->state.rcSequenceState;
        const LRob_typeSequencing &sequencing = systemState->taskManager.sequencing;
        const Bool secondary = sequencing.sequence.activeSequence == 1;
        LRob_typeServerRspGroupStop tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);

        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupStop", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        if (sent)
            tempActive = true;
        // Logged in every call, also while the group decelerates.
        RL_Log("bool_1:" + std::to_string(sent) + ";rcSequenceState:" + std::to_string(seqState) +
                   ";sequenceChangeRequestRe:" + std::to_string(sequencing.sequence.sequenceChangeRequestRe),
               "APP", RL_LOG_INFO);

        if (!sent && seqState != SEQ_IDLE && seqState != SEQ_STOPPING_GROUP &&
            !sequencing.sequence.sequenceChangeRequestRe) {
            Word tempRetVal = 0;
            RL_ServerState(TR_SEQ_STOP, &tempRetVal, systemState, internalLogging);
            if (ins->m_open_interface && ins->m_group_stop != nullptr)
                RL_Log("standard- stop", "APPLOG", RL_LOG_INFO);
            RL_HandlerCallback(ins->m_group_stop, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
            sent = 1;
            tempActive = true;
            USInt ignored = 0;
            RL_Server_SequenceAbortCMDHelper(secondary, cmdID, 0, 1, 0, &ignored, acr, logging);
            if (tempRetVal != 0)
                tempErrorCode = tempRetVal;
        } else if (sent || seqState == SEQ_IDLE || seqState == SEQ_STOPPING_GROUP) {
            USInt left = 0;
            RL_Server_SequenceAbortCMDHelper(secondary, cmdID, 0, 1, seqState == SEQ_IDLE, &left, acr, logging);
            if (left == 0) {
                Word ignored = 0;
                RL_ServerState(TR_SEQ_STOP_COMPLETED, &ignored, systemState, internalLogging);
                tempDone = true;
                tempActive = false;
                tempRsp.AbortedSequence = static_cast<SInt>(sequencing.sequence.activeSequence + 1);
            }
        }
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupStop", &tempRsp), "APPLOG", RL_LOG_INFO);
    }
    RL_GroupOutputs(tempActive, tempDone, tempErrorCode, active, done, error, aborted, errorCode);
}

void RL_Server_V1_GroupInterrupt(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool, Bool dataChanged,
                                 Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                                 UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                                 LRob_typeLogging *internalLogging, LRob_typeServerAcrCmdMemory *cmdMemory)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdGroupInterrupt tempCmd = RL_HandlerDecode<LRob_typeServerCmdGroupInterrupt>(cmdData);
    bool tempActive = false, tempDone = false;
    UInt tempErrorCode = 0;

    if (!validateParameters) {
        Bool &sent = cmdMemory->cmdSpecificData.bool_1;
        const USInt &seqState = systemState->state.rcSequenceState;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupInterrupt", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        if (seqState != SEQ_STOPPING_GROUP && !systemState->taskManager.sequencing.sequence.sequenceChangeRequestRe &&
            !sent) {
            if (seqState != SEQ_INTERRUPT_ACTIVE) {
                Word ignored = 0;
                RL_ServerState(TR_SEQ_INTERRUPT, &ignored, systemState, internalLogging);
            }
            RL_HandlerCallback(ins->m_group_pause, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
            sent = 1;
        }
        tempActive = sent || seqState == SEQ_INTERRUPTING;
        tempDone = seqState == SEQ_INTERRUPT_ACTIVE;

        LRob_typeServerRspGroupInterrupt tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupInterrupt", &tempRsp), "APPLOG", RL_LOG_INFO);
    }
    RL_GroupOutputs(tempActive, tempDone, tempErrorCode, active, done, error, aborted, errorCode);
}

void RL_Server_V1_GroupContinue(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool, Bool dataChanged,
                                Bool *active, Bool *done, Bool *error, UInt *errorID, Bool *aborted, Byte *rspData,
                                UInt *rspDataLen, LRob_typeSystemState *systemState,
                                LRob_typeLogging *internalLogging, LRob_typeSequencing *sequencing)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdGroupContinue tempCmd = RL_HandlerDecode<LRob_typeServerCmdGroupContinue>(cmdData);
    bool tempActive = false, tempDone = false, tempError = false;
    UInt tempErrId = 0;
    Word tempRetVal = 0;

    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupContinue", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
    // The validation call leaves the outputs as they are.
    if (validateParameters)
        return;

    const LRob_typeHfsm &hfsm = systemState->state;
    if (systemState->operationMode != OPERATION_MODE_AUTO) {
        tempErrId = ALARM_CONTINUE_MANUAL_MODE;
    } else if (hfsm.rcPowerState == POWER_NOT_ENABLED) {
        tempErrId = ALARM_CONTINUE_NOT_ENABLED;
    } else if (sequencing->sequence.activeSequence == 0 && sequencing->path.isLeft) {
        tempErrId = ALARM_CONTINUE_OFF_PATH;
    } else if (hfsm.rcSequenceState == SEQ_INTERRUPT_ACTIVE && systemState->fastStop == 0) {
        RL_ServerState(TR_SEQ_CONTINUE, &tempRetVal, systemState, internalLogging);
        if (tempRetVal != 0) {
            tempErrId = ALARM_CONTINUE_NOT_SYNCHRONIZED;
        } else {
            RL_HandlerCallback(ins->m_group_continue, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrId);
            // The interrupted moves go to the bridge again even when the
            // bridge refused the continue.
            RL_Server_InterruptRecallback(&ins->statAcr, internalLogging, systemState);
        }
    }
    if (tempRetVal != 0 || tempErrId != 0) {
        tempError = true;
    } else {
        tempDone = hfsm.rcSequenceState != SEQ_INTERRUPT_ACTIVE && hfsm.rcSequenceState != SEQ_INTERRUPTING;
        tempActive = true;
    }

    LRob_typeServerRspGroupContinue tempRsp;
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_GroupContinue", &tempRsp), "APPLOG", RL_LOG_INFO);
    *active = tempActive;
    *done = tempDone;
    *error = tempError;
    *errorID = tempErrId;
    *aborted = 0;
}

void RL_Server_V1_SetSequence(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                              Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                              Bool *aborted, Byte *rspData, UInt *rspDataLen, LRob_typeSequencing *sequencing,
                              LRob_typeSystemState *systemState, LRob_typeLogging *internalLogging,
                              LRob_typeServerAcrCmdMemory *cmdMemory)
{
    static RobotSimData *const ins = RobotSimData::instance();
    // Kept between calls; only the record and the index byte are written.
    static Byte callbackInput[RL_CALLBACK_BUFFER];
    static Byte callbackOutput[RL_CALLBACK_BUFFER];
    LRob_typeServerCmdSetSequence tempCmd = RL_HandlerDecode<LRob_typeServerCmdSetSequence>(cmdData);
    bool tempActive = false, tempDone = false, tempAborted = false;
    UInt tempErrorCode = 0;

    if (tempCmd.TargetSequence != 1 && tempCmd.TargetSequence != 2)
        tempErrorCode = ALARM_TARGET_SEQUENCE;
    if (!validateParameters && tempErrorCode == 0) {
        Bool &sent = cmdMemory->cmdSpecificData.bool_1;
        const USInt seqState = systemState->state.rcSequenceState;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_SetSequence", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        if (!sent && seqState != SEQ_INTERRUPTING && seqState != SEQ_STOPPING_GROUP) {
            sent = 1;
            sequencing->sequence.activeSequenceChangeRequest = static_cast<USInt>(tempCmd.TargetSequence - 1);
            memcpy(callbackInput, &tempCmd, sizeof tempCmd);
            callbackInput[RL_CALLBACK_INDEX_BYTE] = cmdIDD;
            int result = 0;
            if (RL_CallBridge(ins->m_set_sequence, callbackInput, callbackOutput, &result) && result != 0)
                tempErrorCode = static_cast<UInt>(result) & 0xFFFF;
        }
        if (sent)
            tempActive = true;
        if (sequencing->sequence.activeSequence == sequencing->sequence.activeSequenceChangeRequest && sent) {
            tempDone = true;
            tempActive = false;
        }
        LRob_typeServerRspSetSequence tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_SetSequence", &tempRsp), "APPLOG", RL_LOG_INFO);
        if (abortRequest)
            tempAborted = true;
    }
    *active = tempActive;
    *done = tempDone;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *aborted = tempAborted;
}

void RL_Server_V1_CallSubprogram(USInt, Byte *, Bool, Bool, Bool, Bool, Bool *, Bool *, Bool *, UInt *, Bool *,
                                 Bool *, Byte *, UInt *, Sim_Robot *, LRob_typePersistentData *,
                                 LRob_typeSystemState *, LRob_typeServerAxesGroupOptionalCyclic *)
{
    // The bridge runs the subprogram; the command only holds its ACR entry
    // until it is ended or stopped.
}

void RL_Server_V1_StopSubprogram(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                 Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                 Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen, Word *infoCode,
                                 LRob_typePersistentData *, LRob_typeLogging *logging, LRob_typeSystemState *,
                                 LRob_typeServerACR *acr)
{
    LRob_typeServerCmdStopSubprogram tempCmd = RL_HandlerDecode<LRob_typeServerCmdStopSubprogram>(cmdData);
    UInt tempErrorCode = 0;
    Word tempInfoCode = 0;

    switch (tempCmd.Mode) {
    case MODE_PROGRAMNO:
        if (tempCmd.TargetID == TARGET_NONE)
            tempErrorCode = ALARM_STOP_PROGRAMNO_TARGET;
        break;
    case MODE_INSTANCEID:
        if (tempCmd.TargetID < 1 || tempCmd.TargetID > 50)
            tempErrorCode = ALARM_STOP_INSTANCEID_TARGET;
        break;
    case MODE_ALL:
        if (tempCmd.TargetID != TARGET_NONE)
            tempErrorCode = ALARM_STOP_ALL_TARGET;
        break;
    default:
        tempErrorCode = ALARM_STOP_MODE;
        break;
    }

    if (!validateParameters && tempErrorCode == 0 && !abortRequest && !interruptRequest) {
        const UInt callType = RL_getAxesGroupParameter()->CMD.Extended.CallSubprogram.Type;
        Int found[RL_ACR_ENTRIES];
        int count = 0;
        for (int index = 1; index < RL_ACR_ENTRIES; ++index) {
            const LRob_typeServerACREntry &entry = acr->acrEntries[index];
            if (entry.cmd.Type != callType)
                continue;
            bool take = false;
            if (tempCmd.Mode == MODE_ALL) {
                take = true;
            } else if (tempCmd.Mode == MODE_INSTANCEID) {
                take = index == tempCmd.TargetID;
            } else {
                const LRob_typeServerCmdCallSubprogram call =
                    RL_HandlerDecode<LRob_typeServerCmdCallSubprogram>(entry.cmds.cmdPayloadBuffer.data);
                take = call.ProgramNo == tempCmd.TargetID;
            }
            if (take)
                found[count++] = index;
        }
        found[count] = LAST_ENTRY;

        for (int i = 0; found[i] != LAST_ENTRY; ++i) {
            Byte emptyPayload[221] = {};
            RL_ServerUpdateCmd(gen_function_line_info("RL_Server_V1_StopSubprogram", __LINE__),
                               static_cast<USInt>(found[i]), ACR_STATE_ABORT_REQUEST, 0, 0, 0, emptyPayload, 0, acr,
                               logging);
        }
        if (count == 0)
            tempInfoCode = tempCmd.Mode == MODE_ALL        ? INFO_NONE_ACTIVE
                           : tempCmd.Mode == MODE_INSTANCEID ? INFO_INSTANCEID_NOT_RUNNING
                                                             : INFO_PROGRAMNO_NOT_RUNNING;
        LRob_typeServerRspStopSubprogram tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }

    const bool failed = tempErrorCode != 0;
    *error = failed;
    *errorCode = tempErrorCode;
    *infoCode = tempInfoCode;
    *aborted = abortRequest && !failed;
    *done = !failed && !*aborted && !interruptRequest;
    *active = !failed && !*aborted && !interruptRequest && !*done;
    *interrupted = !failed && !*aborted && !*done && interruptRequest;
}
