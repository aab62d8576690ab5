// The remote-interface, power and sequence machines, the transaction router
// and the sequence abort. Callers outside the network cycle hold the
// library's data lock, so no transition interleaves with another.

#include "plcsrv/server/server_state.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/state_texts.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/active_command_register.h"

void RL_ServerState(USInt transaction, Word *result, LRob_typeSystemState *systemState, LRob_typeLogging *logging)
{
    LRob_typeHfsm *state = &systemState->state;
    Word outcome;
    USInt *last;
    if (transaction >= 201) {
        outcome = RL_Server_RaPowerState(transaction, systemState->syncReaction, state, logging);
        last = &state->lastRcPowerTransaction;
    } else if (transaction >= 101) {
        outcome = RL_Server_RaSequenceState(transaction, systemState->syncReaction, state, logging);
        last = &state->lastRcSequenceTransaction;
    } else {
        outcome = RL_Server_RIState(transaction, systemState->syncReaction, state, logging);
        last = &state->lastRiTransaction;
    }
    if (outcome == 0)
        *last = transaction;
    if (result != nullptr)
        *result = outcome;
}

Word RL_Server_RIState(USInt transaction, USInt, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    const USInt current = state->riState;
    if (current == RL_SERVER_STATE_RI_INITIALIZED)
        printf("init->syncccc\n");
    USInt next = current;
    if (transaction == RL_SERVER_TR_RI_ERROR)
        next = RL_SERVER_STATE_RI_NOT_INITIALIZED;
    else if (current == RL_SERVER_STATE_RI_NOT_INITIALIZED && transaction == RL_SERVER_TR_RI_INITIALIZE)
        next = RL_SERVER_STATE_RI_INITIALIZED;
    else if (current == RL_SERVER_STATE_RI_INITIALIZED && transaction == RL_SERVER_TR_RI_SYNCHRONIZED)
        next = RL_SERVER_STATE_RI_SYNCHRONIZED;
    else if (current == RL_SERVER_STATE_RI_SYNCHRONIZED && transaction == RL_SERVER_TR_RI_NOT_SYNCHRONIZED)
        next = RL_SERVER_STATE_RI_INITIALIZED;
    if (next != current) {
        state->riState = next;
        RL_LogRiState(next, logging);
        if (next == RL_SERVER_STATE_RI_SYNCHRONIZED)
            RL_Log("init->syncccc", "APPLOG", RL_LOG_INFO, logging);
    }
    return 0;
}

namespace {

bool syncPermit(const LRob_typeHfsm *state, USInt syncReaction)
{
    const RobotSimData *sheet = RobotSimData::instance();
    return state->riState == RL_SERVER_STATE_RI_SYNCHRONIZED || syncReaction == 0 ||
           sheet->sync_during_time < sheet->statPersistentData.generalConfiguration.SyncDelayTime;
}

void interruptIfNotEnabled(USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    if (state->rcPowerState != RL_SERVER_STATE_RA_POWER_ENABLED &&
        state->rcSequenceState == RL_SERVER_STATE_RA_SEQ_EXECUTING)
        RL_Server_RaSequenceState(RL_SERVER_TR_RA_SEQ_INTERRUPT, syncReaction, state, logging);
}

// IDLE, or INTERRUPT_ACTIVE when a lost sync must hold the sequence.
USInt idleUnlessSyncHolds(const LRob_typeHfsm *state, USInt syncReaction)
{
    return (state->riState == RL_SERVER_STATE_RI_SYNCHRONIZED || syncReaction != 2)
               ? static_cast<USInt>(RL_SERVER_STATE_RA_SEQ_IDLE)
               : static_cast<USInt>(RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE);
}

}  // namespace

Word RL_Server_RaPowerState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    const USInt current = state->rcPowerState;
    const bool disabling = transaction == RL_SERVER_TR_RA_POWER_ERROR || transaction == RL_SERVER_TR_RA_POWER_DISABLE;
    int next = -1;
    Word refusal = RL_SERVER_STATE_REFUSED;
    switch (current) {
    case RL_SERVER_STATE_RA_POWER_NOT_ENABLED:
        if (transaction == RL_SERVER_TR_RA_POWER_ENABLE) {
            if (syncPermit(state, syncReaction))
                next = RL_SERVER_STATE_RA_POWER_ENABLING;
            else
                refusal = RL_SERVER_POWER_NOT_IN_SYNC;
        }
        break;
    case RL_SERVER_STATE_RA_POWER_ENABLING:
        if (disabling) {
            next = RL_SERVER_STATE_RA_POWER_NOT_ENABLED;
        } else if (transaction == RL_SERVER_TR_RA_POWER_ENABLE_COMPLETE) {
            if (syncPermit(state, syncReaction))
                next = RL_SERVER_STATE_RA_POWER_ENABLED;
            else
                refusal = RL_SERVER_POWER_NOT_IN_SYNC;
        }
        break;
    case RL_SERVER_STATE_RA_POWER_ENABLED:
        if (disabling)
            next = RL_SERVER_STATE_RA_POWER_NOT_ENABLED;
        break;
    default:
        RL_Log(gen_function_line_info("RL_Server_RaPowerState", __LINE__) + "invalid power state, number: " +
                   str_int_to_char(current),
               "{RC_POWER_STATE}", RL_LOG_ERROR, logging);
        break;
    }
    interruptIfNotEnabled(syncReaction, state, logging);
    if (next < 0)
        return refusal;
    if (next != current) {
        state->rcPowerState = static_cast<USInt>(next);
        RL_Log(gen_function_line_info("RL_Server_RaPowerState", __LINE__) + "Transaction: " +
                   str_int_to_char(transaction),
               "APPLOG", RL_LOG_INFO, logging);
        RL_Log(gen_function_line_info("RL_Server_RaPowerState", __LINE__) + "New RcPowerState: " +
                   str_int_to_char(next),
               "{RC_POWER_STATE}", RL_LOG_INFO, logging);
    }
    interruptIfNotEnabled(syncReaction, state, logging);
    return 0;
}

Word RL_Server_RaSequenceState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    if (state->rcSequenceState == 0)
        state->rcSequenceState = RL_SERVER_STATE_RA_SEQ_IDLE;
    const USInt current = state->rcSequenceState;
    const bool enabled = state->rcPowerState == RL_SERVER_STATE_RA_POWER_ENABLED;
    int next = -1;
    switch (current) {
    case RL_SERVER_STATE_RA_SEQ_IDLE:
        if (transaction == RL_SERVER_TR_RA_SEQ_STOP)
            next = RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP;
        else if (transaction == RL_SERVER_TR_RA_SEQ_CMDS_IN_SEQUENCE)
            next = enabled ? RL_SERVER_STATE_RA_SEQ_EXECUTING : RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
        else if (transaction == RL_SERVER_TR_RA_SEQ_INTERRUPT)
            next = RL_SERVER_STATE_RA_SEQ_INTERRUPTING;
        break;
    case RL_SERVER_STATE_RA_SEQ_EXECUTING:
        if (transaction == RL_SERVER_TR_RA_SEQ_STOP)
            next = RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP;
        else if (transaction == RL_SERVER_TR_RA_SEQ_INTERRUPT)
            next = RL_SERVER_STATE_RA_SEQ_INTERRUPTING;
        else if (transaction == RL_SERVER_TR_RA_SEQ_SEQUENCE_EMPTY)
            next = idleUnlessSyncHolds(state, syncReaction);
        break;
    case RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE:
        if (transaction == RL_SERVER_TR_RA_SEQ_STOP)
            next = RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP;
        else if (transaction == RL_SERVER_TR_RA_SEQ_CONTINUE && enabled &&
                 (state->riState == RL_SERVER_STATE_RI_SYNCHRONIZED || (syncReaction != 2 && syncReaction != 3)))
            next = RL_SERVER_STATE_RA_SEQ_EXECUTING;
        break;
    case RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP:
        if (transaction == RL_SERVER_TR_RA_SEQ_STOP_COMPLETED)
            next = idleUnlessSyncHolds(state, syncReaction);
        break;
    case RL_SERVER_STATE_RA_SEQ_INTERRUPTING:
        if (transaction == RL_SERVER_TR_RA_SEQ_STOP)
            next = RL_SERVER_STATE_RA_SEQ_STOPPING_GROUP;
        else if (transaction == RL_SERVER_TR_RA_SEQ_INTERRUPT_COMPLETED)
            next = RL_SERVER_STATE_RA_SEQ_INTERRUPT_ACTIVE;
        break;
    default:
        RL_Log(gen_function_line_info("RL_Server_RaSequenceState", __LINE__) + "invalid sequence state, number: " +
                   str_int_to_char(current),
               "{RC_SEQUENCE_STATE}", RL_LOG_ERROR, logging);
        break;
    }
    if (next < 0) {
        RL_Log(gen_function_line_info("RL_Server_RaSequenceState", __LINE__) + "state change from " +
                   RL_ServerRaStateToStringHelper(current) + " with transaction:" +
                   RL_ServerRaTransactionToStringHelper(transaction) + " NOT possible",
               "{state}", RL_LOG_WARN, logging);
        return RL_SERVER_STATE_REFUSED;
    }
    state->lastSequenceState = current;
    state->rcSequenceState = static_cast<USInt>(next);
    RL_LogRcSequenceState(state->rcSequenceState, logging);
    return 0;
}

namespace {

// Order numbers sit unaligned in the packed register: read bytewise.
std::string orderText(const void *stored)
{
    UDInt order[2];
    memcpy(order, stored, sizeof order);
    return "order:" + str_int_to_char(order[0]) + "," + str_int_to_char(order[1]);
}

}  // namespace

void RL_Server_SequenceAbortCMDHelper(Bool secondarySequence, UInt pivotAcrEntryID,
                                      Bool abortBeforePivotDueToAbortingMode, Bool abortBeforePivotDueToGS,
                                      Bool abortAll, USInt *numberOfToBeStoppedCMDs, LRob_typeServerACR *acr,
                                      LRob_typeLogging *logging)
{
    RobotSimData *sheet = RobotSimData::instance();
    const UInt pivotIndex = pivotAcrEntryID < RL_ACR_ENTRIES ? pivotAcrEntryID : 0;
    const LRob_typeServerACREntry &pivot = acr->acrEntries[pivotIndex];
    const void *pivotOrder = pivot.cmds.cmdPayloadBuffer.orderNumber;
    RL_Log("tpye:" + str_int_to_char(pivot.cmd.Type) + "," + orderText(pivotOrder), "APPLOG");
    RL_Log("rcSequenceState:" + str_int_to_char(sheet->statSystemState.state.rcSequenceState), "APPLOG");
    const UInt jogType = RL_getAxesGroupParameter()->CMD.Move.Basic.Jog.Type;
    USInt count = 0;
    Word infoCode = 0;
    for (int position = 0; position < RL_ACR_ENTRIES; ++position) {
        const UInt id = acr->executionOrderList.CMD[position];
        if (id == 0)
            break;
        if (id >= RL_ACR_ENTRIES)
            continue;
        LRob_typeServerACREntry &entry = acr->acrEntries[id];
        const USInt mode = entry.cmd.ExecMode;
        const bool inSequence = secondarySequence ? (mode == 7 || mode == 8) : (mode == 0 || mode == 1);
        const bool older = RL_ServerOrderNumberBefore(entry.cmds.cmdPayloadBuffer.orderNumber, pivotOrder);
        if (!inSequence || !(abortAll || (older && (abortBeforePivotDueToAbortingMode || abortBeforePivotDueToGS))))
            continue;
        USInt newState = 0;
        if (older && (entry.state == RL_SERVER_STATE_CMD_ACTIVE || entry.state == RL_SERVER_STATE_CMD_BUFFERED_IN_PLANNER ||
                      entry.state == RL_SERVER_STATE_CMD_INTERRUPTED)) {
            newState = RL_SERVER_STATE_CMD_ABORT_REQUEST;
            unsigned char input[256];
            unsigned char output[256];
            memset(input, 0, sizeof input);
            memset(output, 0, sizeof output);
            input[0] = static_cast<unsigned char>(id);
            int error = 0;
            RL_CallBridge(sheet->m_clear_rc_buffer, input, output, &error);
            RL_Log("id:" + str_int_to_char(position) + ",tpye:" + str_int_to_char(entry.cmd.Type) + "," +
                       orderText(entry.cmds.cmdPayloadBuffer.orderNumber) + ",abortAll:" + (abortAll ? "1" : "0"),
                   "APPLOG");
            RL_Log(gen_function_line_info("RL_Server_SequenceAbortCMDHelper", __LINE__) +
                       "setting AB_REQ to cmd id " + str_int_to_char(id),
                   "task manager", RL_LOG_DEBUG, logging);
        } else if (older && entry.state == RL_SERVER_STATE_CMD_BUFFERD && entry.cmd.Type != jogType) {
            newState = RL_SERVER_STATE_CMD_ABORTED;
            RL_Log(gen_function_line_info("RL_Server_SequenceAbortCMDHelper", __LINE__) + "setting AB to cmd id" +
                       str_int_to_char(id),
                   "task manager", RL_LOG_DEBUG, logging);
        }
        if (newState == 0) {
            if (entry.state == RL_SERVER_STATE_CMD_ABORT_REQUEST)
                ++count;
            continue;
        }
        if (abortBeforePivotDueToGS)
            infoCode = RL_SERVER_INFO_ABORT_DUE_TO_GS;
        else if (abortBeforePivotDueToAbortingMode)
            infoCode = RL_SERVER_INFO_ABORT_DUE_TO_MOTION_CMD;
        ++count;
        Byte response[RL_SERVER_RSP_PAYLOAD_BYTES];
        memset(response, 0, sizeof response);
        RL_ServerUpdateCmd(gen_function_line_info("RL_Server_SequenceAbortCMDHelper", __LINE__), id, newState, 0, 0,
                           infoCode, response, 0, acr, logging);
    }
    *numberOfToBeStoppedCMDs = count;
}
