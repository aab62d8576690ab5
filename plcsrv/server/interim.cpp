// Stand-ins until the telegram server is built: the network layer leaves the
// reply image as passed, the three state machines make the plain
// transitions (the remote-interface machine refuses everything), the re-send
// of interrupted moves sends nothing, the command update only keeps codes and
// state, the sequence abort finds nothing to stop, and every handler not built yet
// answers as a command type without a handler.

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/server_network.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/server_task.h"
#include "plcsrv/server/task_manager.h"

void RL_ServerNetwork(LRob_typeSimulationInterface *, Byte *, Byte *, LRob_typeLogging *, LRob_typeSystemState *,
                      LRob_typePersistentData *, LRob_typeServerAxesGroupParameter *, LRob_typeServerAxesGroupCyclic *,
                      LRob_typeServerAxesGroupOptionalCyclic *, LRob_typeServerACR *, Sim_Robot *, RL_PathPlanner *,
                      LRobt_TEMPCONFIG *)
{
}

Word RL_Server_RIState(USInt, USInt, LRob_typeHfsm *, LRob_typeLogging *)
{
    return RL_SERVER_STATE_REFUSED;
}

enum { SEQ_IDLE = 91, SEQ_EXECUTING = 92, SEQ_INTERRUPT_ACTIVE = 93, SEQ_STOPPING_GROUP = 94, SEQ_INTERRUPTING = 95 };
enum { POWER_NOT_ENABLED = 0, POWER_ENABLING = 1, POWER_ENABLED = 2 };
enum { RI_SYNCHRONIZED = 72 };

Word RL_Server_RaSequenceState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    const USInt current = state->rcSequenceState == 0 ? static_cast<USInt>(SEQ_IDLE) : state->rcSequenceState;
    const bool synchronized = state->riState == RI_SYNCHRONIZED;
    USInt next = 0;
    switch (transaction) {
    case 113:
        if (current == SEQ_IDLE || current == SEQ_EXECUTING)
            next = SEQ_INTERRUPTING;
        break;
    case 119:
        if (current == SEQ_INTERRUPTING)
            next = SEQ_INTERRUPT_ACTIVE;
        break;
    case 114:
        if (current != SEQ_STOPPING_GROUP)
            next = SEQ_STOPPING_GROUP;
        break;
    case 118:
        if (current == SEQ_STOPPING_GROUP)
            next = (!synchronized && syncReaction == 2) ? SEQ_INTERRUPT_ACTIVE : SEQ_IDLE;
        break;
    case 115:
        if (current == SEQ_INTERRUPT_ACTIVE && state->rcPowerState == POWER_ENABLED &&
            (synchronized || (syncReaction != 2 && syncReaction != 3)))
            next = SEQ_EXECUTING;
        break;
    default:
        break;
    }
    if (next == 0) {
        RL_Log("transaction without transition: " + std::to_string(transaction), "{state}", RL_LOG_WARN, logging);
        return RL_SERVER_STATE_REFUSED;
    }
    state->lastSequenceState = state->rcSequenceState;
    state->rcSequenceState = next;
    RL_LogRcSequenceState(next, logging);
    return 0;
}

Word RL_Server_RaPowerState(USInt transaction, USInt syncReaction, LRob_typeHfsm *state, LRob_typeLogging *logging)
{
    RobotSimData *sheet = RobotSimData::instance();
    const bool inSync = state->riState == RI_SYNCHRONIZED || syncReaction == 0 ||
                        sheet->sync_during_time < sheet->statPersistentData.generalConfiguration.SyncDelayTime;
    const USInt current = state->rcPowerState;
    Word result = RL_SERVER_STATE_REFUSED;
    if (current == POWER_NOT_ENABLED && transaction == 210) {
        result = inSync ? 0 : RL_SERVER_POWER_NOT_IN_SYNC;
        if (inSync)
            state->rcPowerState = POWER_ENABLING;
    } else if (current == POWER_ENABLING && transaction == 209) {
        result = inSync ? 0 : RL_SERVER_POWER_NOT_IN_SYNC;
        if (inSync)
            state->rcPowerState = POWER_ENABLED;
    } else if ((current == POWER_ENABLING || current == POWER_ENABLED) && (transaction == 211 || transaction == 217)) {
        state->rcPowerState = POWER_NOT_ENABLED;
        result = 0;
    }
    if (result == 0)
        RL_LogRcPowerState(state->rcPowerState, transaction, logging);
    if (state->rcPowerState != POWER_ENABLED && state->rcSequenceState == SEQ_EXECUTING)
        RL_Server_RaSequenceState(113, syncReaction, state, logging);
    return result;
}

void RL_ServerState(USInt transaction, Word *result, LRob_typeSystemState *systemState, LRob_typeLogging *logging)
{
    LRob_typeHfsm *state = &systemState->state;
    Word outcome;
    if (transaction >= 1 && transaction <= 100) {
        outcome = RL_Server_RIState(transaction, systemState->syncReaction, state, logging);
        if (outcome == 0)
            state->lastRiTransaction = transaction;
    } else if (transaction >= 101 && transaction <= 200) {
        outcome = RL_Server_RaSequenceState(transaction, systemState->syncReaction, state, logging);
        if (outcome == 0)
            state->lastRcSequenceTransaction = transaction;
    } else if (transaction >= 201) {
        outcome = RL_Server_RaPowerState(transaction, systemState->syncReaction, state, logging);
        if (outcome == 0)
            state->lastRcPowerTransaction = transaction;
    } else {
        outcome = RL_SERVER_STATE_REFUSED;
    }
    if (result != nullptr)
        *result = outcome;
}

void RL_Server_InterruptRecallback(LRob_typeServerACR *, LRob_typeLogging *, LRob_typeSystemState *)
{
}

// Keeps the codes and the state in the entry; sends nothing.
void RL_ServerUpdateCmd(std::string, USInt acrIndex, USInt newState, Word errorCode, Word warningCode, Word infoCode,
                        Byte *, UInt, LRob_typeServerACR *acr, LRob_typeLogging *)
{
    if (acrIndex >= RL_ACR_ENTRIES)
        return;
    LRob_typeServerACREntry &entry = acr->acrEntries[acrIndex];
    const Word codes[3] = {errorCode, warningCode, infoCode};
    Word *stored[3] = {&entry.alarming.errorID, &entry.alarming.warnID, &entry.alarming.infoID};
    for (int i = 0; i < 3; ++i) {
        if (codes[i] == 255)
            *stored[i] = 0;
        else if (codes[i] != 0)
            *stored[i] = codes[i];
    }
    if (newState != 0)
        entry.state = newState;
}

// Finds no command left to stop and marks none.
void RL_Server_SequenceAbortCMDHelper(Bool, UInt, Bool, Bool, Bool, USInt *numberOfToBeStoppedCMDs,
                                      LRob_typeServerACR *, LRob_typeLogging *)
{
    *numberOfToBeStoppedCMDs = 0;
}

// The outcome of a type without a handler, with the log line naming the
// stand-in reached and the type of the payload's header.
static void RL_ServerNotBuilt(const char *handler, const Byte *cmdData, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, UInt *errorCode, UInt *rspDataLen)
{
    *active = 0;
    *done = 0;
    *error = 1;
    *aborted = 1;
    if (errorCode != nullptr)
        *errorCode = RL_SERVER_CMD_NOT_IMPLEMENTED;
    *rspDataLen = 0;
    const int cmdType = (cmdData[0] << 8) | cmdData[1];
    RL_Log(gen_function_line_info(handler, __LINE__) + "CMD type not implemented:" + str_int_to_char(cmdType),
           "{TASK}", RL_LOG_ERROR);
}

void RL_Server_ReadDigitalInputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                 UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                 LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_ReadDigitalInputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_ReadDigitalOutputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                  UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                  LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_ReadDigitalOutputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_WriteDigitalOutputs(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                                   UInt *errorCode, Bool *, Bool *aborted, Byte *, UInt *rspDataLen, Word *,
                                   LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_WriteDigitalOutputs", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}

void RL_Server_TEST_Fragement(USInt, Byte *cmdData, Bool, Bool, Bool, Bool *active, Bool *done, Bool *error,
                              Bool *aborted, Byte *, UInt *rspDataLen, LRob_typeSystemState *)
{
    RL_ServerNotBuilt("RL_Server_TEST_Fragement", cmdData, active, done, error, aborted, nullptr, rspDataLen);
}

void RL_Server_TEST_Server(USInt, Byte *cmdData, Bool, Bool, Bool, Bool, USInt, Bool *active, Bool *done, Bool *error,
                           UInt *errorCode, Word *, Word *, Word *, Bool *, Bool *aborted, Byte *, UInt *rspDataLen,
                           LRob_typeAlarmMessageLog *, LRob_typeLogging *, LRob_typeSystemState *,
                           LRob_typePersistentData *)
{
    RL_ServerNotBuilt("RL_Server_TEST_Server", cmdData, active, done, error, aborted, errorCode, rspDataLen);
}
