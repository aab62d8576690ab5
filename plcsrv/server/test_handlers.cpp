// The two commands a PLC programmer exercises the server with: a payload
// long enough to be fragmented both ways, and a command that raises test
// alarms, reports chosen codes, fails the remote interface, resets the
// server and marks stored data as changed.

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv/server/task_manager.h"

namespace {

// TEST_ALARM_CODE goes into each alarm raised below. The others are loop bounds and must not
// exceed the length of the tables they run over.
enum { TEST_ALARM_CODE = 9999, FRAMES = 20, TOOLS = 20, LOADS = 20, WORK_AREAS = 11, LOG_ENTRIES = 50 };

}  // namespace

// Completes within a single call and ignores abort and data-changed requests. A validation call
// returns before any output is written, so the caller's flags and response stay as they were.
void RL_Server_TEST_Fragement(USInt, Byte *cmdData, Bool validateParameters, Bool, Bool, Bool *active, Bool *done,
                              Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen, LRob_typeSystemState *)
{
    const LRob_typeServerCmdTestFragmentierung cmd = RL_HandlerDecode<LRob_typeServerCmdTestFragmentierung>(cmdData);
    if (validateParameters)
        return;
    // The data goes back whole, so the answer is fragmented as the command was.
    LRob_typeServerRspTestFragmentierung rsp;
    // Zeroed first so that fields outside Data go out as 0 and not as stack contents.
    memset(static_cast<void *>(&rsp), 0, sizeof rsp);
    memcpy(rsp.Data, cmd.Data, sizeof rsp.Data);
    RL_HandlerRespond(rsp, rspData, rspDataLen);
    *active = 0;
    *done = 1;
    *error = 0;
    *aborted = 0;
}

// Works once per changed command and then reports through RL_HandlerOutcome. The chosen error code
// makes the command itself fail, while the warning and info codes only accompany the result. The
// first info parameter is unused; the info code goes out through infocCode.
void RL_Server_TEST_Server(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool dataChanged,
                           Bool interruptRequest, USInt, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                           Word *warningCode, Word *, Word *infocCode, Bool *interrupted, Bool *aborted,
                           Byte *rspData, UInt *rspDataLen, LRob_typeAlarmMessageLog *alarmMessageLog,
                           LRob_typeLogging *logging, LRob_typeSystemState *systemState,
                           LRob_typePersistentData *persistentData)
{
    const LRob_typeServerCmdTestServer cmd = RL_HandlerDecode<LRob_typeServerCmdTestServer>(cmdData);
    if (validateParameters)
        return;
    UInt errorFound = 0;
    Word warningFound = 0, infoFound = 0;
    // The effects are tied to new command data. Without this gate, each further call with the same
    // command would raise the alarms again and flip the severities back. On such calls all three
    // reported codes are 0.
    if (dataChanged) {
        if (cmd.MsgCodeError != 0)
            errorFound = cmd.MsgCodeError;
        if (cmd.MsgCodeWarning != 0)
            warningFound = cmd.MsgCodeWarning;
        if (cmd.MsgCodeInfo != 0)
            infoFound = cmd.MsgCodeInfo;
        if (cmd.createRaError)
            RL_AlarmMessageRaError("test RA error", TEST_ALARM_CODE, logging, alarmMessageLog);
        if (cmd.createRiError)
            RL_AlarmMessageRiError("test RI error", TEST_ALARM_CODE, logging, alarmMessageLog);
        if (cmd.createRiFatalError)
            RL_AlarmMessageRiFatalError("test RI fatal error", TEST_ALARM_CODE, logging, alarmMessageLog, systemState);
        if (cmd.createRaWarning)
            RL_AlarmMessageRaWarning("test RA warning", TEST_ALARM_CODE, logging, alarmMessageLog);
        if (cmd.createRiWarning)
            RL_AlarmMessageRiWarning("test RI warning", TEST_ALARM_CODE, logging, alarmMessageLog);
        // Only raises the flag; nothing is reset in this function.
        if (cmd.resetAllState)
            systemState->resetAllState = 1;
        // Feeds the error transition into the server's state machine. Its result word is dropped,
        // so a refused transition would not show in the response.
        if (cmd.telegrammNotInitialized) {
            Word result = 0;
            RL_ServerState(RL_SERVER_TR_RI_ERROR, &result, systemState, logging);
        }
        // Sets only the change marks and leaves the stored values untouched.
        if (cmd.allDataChanged) {
            for (int i = 0; i < FRAMES; ++i)
                persistentData->frames[i].dataChanged = 1;
            for (int i = 0; i < TOOLS; ++i)
                persistentData->tools[i].dataChanged = 1;
            for (int i = 0; i < LOADS; ++i)
                persistentData->loads[i].dataChanged = 1;
            for (int i = 0; i < WORK_AREAS; ++i)
                persistentData->workAreas[i].dataChanged = 1;
        }
        if (cmd.serverSideMessageReset)
            for (int i = 0; i < LOG_ENTRIES; ++i) {
                // Flips the sign of each non-zero severity: 2 becomes -2, and another such command
                // makes it 2 again. Entries with 0 are skipped.
                SInt &severity = alarmMessageLog->messageEntries[i].message.Severity;
                if (severity != 0)
                    severity = static_cast<SInt>(0u - severity);
            }
    }
    LRob_typeServerRspTestServer rsp;
    memset(static_cast<void *>(&rsp), 0, sizeof rsp);
    RL_HandlerRespond(rsp, rspData, rspDataLen);
    // The response is built before the outcome is decided, so it is also filled in when the
    // command ends with the chosen error.
    RL_HandlerOutcome(errorFound, abortRequest, interruptRequest, 1, active, done, error, errorCode, aborted,
                      interrupted);
    *warningCode = warningFound;
    *infocCode = infoFound;
}
