// The configuration exchange and the alarm message log as the PLC reads,
// acknowledges and clears it.

#include "plcsrv/server/message_handlers.h"

#include <math.h>

#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/write_data_handlers.h"

namespace {

// The requested level is compared with entry severities. As 28 is the highest level accepted, an
// entry of severity 29 passes the filter at every accepted level.
enum { MESSAGE_ENTRIES = 50, MESSAGE_TEXT = 190, HIGHEST_MESSAGE_LEVEL = 28 };
enum { SEVERITY_WARNING = 20, SEVERITY_ERROR = 28, SEVERITY_FATAL = 29 };
enum {
    ALARM_LIFESIGN_TIMEOUT = 0x8D14,
    ALARM_LOG_LEVEL = 0x8D18,
    ALARM_SYNC_REACTION = 0x8D33,
    ALARM_WAIT_FOR_NR_OF_CMD = 0x8D39,
    ALARM_WAIT_AT_BLENDING_ZONE = 0x8E21,
    ALARM_MESSAGE_LEVEL = 0x8D51,
};
// Table sizes reported when the robot side names none in 15 to 19.
enum { DEFAULT_UPPER_BOUND = 19 };

// MsgType alone marks a used slot: with 0 the slot counts as free, whatever its other fields hold.
bool inUse(const LRob_typeServerAlarmMessageLogEntry &entry)
{
    return entry.message.MsgType != 0;
}

// Passes on a bound from 15 to 19 and replaces any other by 19: 16 stays 16, while 0, 14 and 20
// all give 19.
USInt upperBound(USInt robotSide)
{
    return (robotSide >= 15 && robotSide <= 19) ? robotSide : static_cast<USInt>(DEFAULT_UPPER_BOUND);
}

}  // namespace

UDInt RL_WorkingHoursToUDInt(Real hours)
{
    // This test has to come first: comparisons with NaN are false, so NaN would slip past both
    // range tests and reach the cast, whose result is then undefined.
    if (!isfinite(hours) || hours < 0.0f)
        return 0;
    // The limit is 2^32, which a Real holds exactly. The next Real below it, 4294967040, still
    // fits the cast, while a value at or above the limit would make the cast undefined.
    if (static_cast<double>(hours) >= 4294967296.0)
        return 0xFFFFFFFFu;
    return static_cast<UDInt>(hours);
}

// Acknowledges the entry the command names, then picks one open entry to report and counts the
// active ones. The log slots are the only memory between calls, so the PLC walks through the
// messages by sending back each reported MsgID.
void RL_Server_V1_ReadMessages(USInt, Byte *cmdData, Bool, Bool validateParameters, Bool dataChanged, Bool *active,
                               Bool *done, Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                               UInt *errorCode, LRob_typeSystemState *, LRob_typeLogging *internalLogging,
                               LRob_typeAlarmMessageLog *alarmMessageLog)
{
    LRob_typeServerCmdReadMessages tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadMessages>(cmdData);
    bool tempActive = true, tempDone = false;
    UInt tempErrorCode = 0;
    // Tested ahead of the validation gate, so that a call that only validates reports the bad
    // level too.
    if (tempCmd.MessageLevel > HIGHEST_MESSAGE_LEVEL)
        tempErrorCode = ALARM_MESSAGE_LEVEL;
    // A validating or rejected call skips the whole block: no entry is acknowledged, and rspData
    // and rspDataLen stay as the caller left them.
    if (!validateParameters && tempErrorCode == 0) {
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadMessages", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        LRob_typeServerAlarmMessageLogEntry *entries = alarmMessageLog->messageEntries;
        // MsgID counts from 1 and the array from 0, so MsgID 3 acknowledges entries[2]. 0
        // acknowledges nothing, and an id above 50 or one of a free slot is ignored without an
        // error. This runs before the search, so an entry acknowledged now is not reported again
        // in the same call.
        if (tempCmd.MsgID >= 1 && tempCmd.MsgID <= MESSAGE_ENTRIES && inUse(entries[tempCmd.MsgID - 1]))
            entries[tempCmd.MsgID - 1].processed = 1;
        int reported = -1;
        int warnings = 0, errors = 0;
        // With open entries of severity 20 at index 4 and 28 at index 7, level 25 reports index 7
        // as MsgID 8, and the counts are one warning and one error.
        for (int i = 0; i < MESSAGE_ENTRIES; i++) {
            const LRob_typeServerAlarmMessage &m = entries[i].message;
            if (!inUse(entries[i]))
                continue;
            // The highest index wins.
            if (!entries[i].processed && tempCmd.MessageLevel <= m.Severity)
                reported = i;
            // The counts ignore both the requested level and the processed flag: an acknowledged
            // entry stays counted until a reset removes it.
            if (m.Severity == SEVERITY_WARNING)
                warnings++;
            else if (m.Severity == SEVERITY_ERROR || m.Severity == SEVERITY_FATAL)
                errors++;
        }
        LRob_typeServerRspReadMessages tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        // At most 50 entries exist, so either count fits the narrow type.
        tempRsp.NumberOfActiveErrors = static_cast<USInt>(errors);
        tempRsp.NumberOfActiveWarnings = static_cast<USInt>(warnings);
        // MsgID 0 tells the PLC that no open entry meets the level; valid ids start at 1.
        tempRsp.MsgID = 0;
        if (reported >= 0) {
            const LRob_typeServerAlarmMessage &m = entries[reported].message;
            // The stored length is capped at 190 before the copy. The response was zeroed, so
            // bytes after a shorter text stay 0.
            UInt length = m.Textlength;
            if (length > MESSAGE_TEXT)
                length = MESSAGE_TEXT;
            memcpy(tempRsp.Message.Text, m.Text, length);
            tempRsp.Message.ErrorWarnCode = m.ErrorCode;
            tempRsp.Message.MsgType = m.MsgType;
            tempRsp.Message.Severity = m.Severity;
            tempRsp.Message.Timestamp = RL_DTLtoServerTimeStamp(m.Timestamp);
            tempRsp.MsgID = static_cast<USInt>(reported + 1);
        }
        tempRsp.Enabled = tempCmd.Enable;
        // The command stays active while Enable is set and is done once the PLC drops it.
        tempDone = !tempCmd.Enable;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadMessages", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *done = tempDone && !*error;
    *active = tempActive && !*done;
    *aborted = 0;
}

// Finishes within one call: done is set and active cleared whatever the outcome, and only error
// and errorCode tell a failed reset apart. A validating call changes nothing and writes no
// response.
void RL_Server_V1_ResetMessages(USInt cmdIDD, Byte *cmdData, Bool, Bool validateParameters, Bool dataChanged,
                                Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                                UInt *rspDataLen, UInt *errorCode, LRob_typeSystemState *systemState,
                                LRob_typeLogging *internalLogging, LRob_typeAlarmMessageLog *alarmMessageLog)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdResetMessages tempCmd = RL_HandlerDecode<LRob_typeServerCmdResetMessages>(cmdData);
    UInt tempErrorCode = 0;
    if (!validateParameters) {
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ResetMessages", &tempCmd), "APPLOG", RL_LOG_INFO, internalLogging);
        // The reset acts once per new command. Repeated calls with unchanged data only write the
        // response again, so entries acknowledged in the meantime are kept.
        if (dataChanged) {
            // The callback can set the error code, but the log is cleared and the counter zeroed
            // even then.
            RL_HandlerCallback(ins->m_group_reset, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
            // Acknowledged entries go; unacknowledged ones stay.
            for (LRob_typeServerAlarmMessageLogEntry &entry : alarmMessageLog->messageEntries)
                if (inUse(entry) && entry.processed)
                    entry = LRob_typeServerAlarmMessageLogEntry();
            systemState->networkLayer.inconsitentFrameCounter = 0;
        }
        LRob_typeServerRspResetMessages tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ResetMessages", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    *active = 0;
    *done = 1;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *aborted = 0;
}

// Checks the settings, stores them, and answers with the robot side's table bounds and sync state.
// It does not look at the data-changed flag, so each accepted call, not just the first, stores the
// settings and runs the callback again.
void RL_Server_V1_ExchangeConfiguration(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                        Bool, Bool *active, Bool *done, Bool *error, Bool *aborted, Bool *,
                                        Byte *rspData, UInt *rspDataLen, Word *, UInt *errorCode,
                                        LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdExchangeConfiguration tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdExchangeConfiguration>(cmdData);
    bool tempActive = true, tempDone = false;
    // The tests run on validating calls too. With LifeSignTimeOut 5 and SyncReaction 4, both the
    // first and the last test fail, and 0x8D33 is reported.
    UInt tempErrorCode = 0;
    // The last failing test wins.
    if (tempCmd.LifeSignTimeOut < 10)
        tempErrorCode = ALARM_LIFESIGN_TIMEOUT;
    if (tempCmd.WaitForNrOfCmd > 49)
        tempErrorCode = ALARM_WAIT_FOR_NR_OF_CMD;
    if (tempCmd.LogLevel > 29)
        tempErrorCode = ALARM_LOG_LEVEL;
    if (tempCmd.WaitAtBlendingZone)
        tempErrorCode = ALARM_WAIT_AT_BLENDING_ZONE;
    if (tempCmd.SyncReaction > 3)
        tempErrorCode = ALARM_SYNC_REACTION;

    // All settings are taken or none: one failing test leaves the stored configuration, the system
    // state and the response buffer untouched.
    if (!validateParameters && tempErrorCode == 0) {
        auto &general = persistentData->generalConfiguration;
        general.DelayTime = static_cast<Real>(tempCmd.DelayTime);
        general.SyncDelayTime = static_cast<Real>(tempCmd.SyncDelayTime);
        general.WaitForNrOfCmd = tempCmd.WaitForNrOfCmd;
        general.LifeSignTimeOut = tempCmd.LifeSignTimeOut;
        general.BlendingBehavior = tempCmd.WaitAtBlendingZone;
        general.AllowSecondaryWhileCSP = tempCmd.AllowSecondaryWhileCSP;
        systemState->clientLogLevel = tempCmd.LogLevel;

        LRob_typeServerRspExchangeConfiguration tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.LengthACR = 50;
        const LRob_typeServerAxesGroupParameterServer &rc = ins->statParameter->RC;
        tempRsp.UbTools = upperBound(rc.UbTool);
        tempRsp.UbFrames = upperBound(rc.UbFrame);
        tempRsp.UbLoads = upperBound(rc.UbLoad);
        tempRsp.RAWorkingHours = RL_WorkingHoursToUDInt(persistentData->workingHours);

        // An error set here comes after the settings were stored. The response is still written,
        // but done is held back.
        RL_HandlerCallback(ins->m_exchange_configure, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        systemState->syncReaction = tempCmd.SyncReaction;
        // The helper runs with the new syncReaction but with the syncEnable of the previous
        // exchange, as the new one is stored on the next line.
        RL_Server_WriteDataSyncHelper(persistentData, systemState);
        systemState->syncEnable = tempCmd.SyncEnable;
        // Each item reported in sync by the PLC or not synchronised at all.
        const auto &plc = tempCmd.SyncStatePLC.InSync;
        const LRob_typeServerSyncEnable &enable = tempCmd.SyncEnable;
        // An item that is not enabled cannot hold the result back. If Tool is enabled but not in
        // sync, the whole state is false; if Tool is disabled, its term is true whatever the PLC
        // reports.
        systemState->syncStateClient = (plc.Tool || !enable.Tool) && (plc.Frame || !enable.Frame) &&
                                       (plc.Load || !enable.Load) && (plc.WorkArea || !enable.WorkArea) &&
                                       (plc.SwLimits || !enable.SwLimits) &&
                                       (plc.DefaultDynamic || !enable.DefaultDynamic) &&
                                       (plc.ReferenceDynamic || !enable.ReferenceDynamic);

        // Read after the callback and the sync helper have run, so the PLC gets the state as they
        // leave it.
        tempRsp.SyncStateRC = systemState->syncStateServer;
        tempRsp.State.stepModeBlendingActive = systemState->sequenceExecutionSingleStep ? 1 : 0;
        tempRsp.State.constantVelocitySupported = 1;
        tempRsp.Enabled = tempCmd.Enable;
        RL_HandlerEchoParameterSequence(cmdIDD, tempCmd.Header, &tempRsp.Header, validateParameters);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
        tempDone = !tempCmd.Enable;
    }
    *aborted = abortRequest;
    *error = tempErrorCode != 0;
    *errorCode = tempErrorCode;
    *done = tempDone && !*error;
    *active = tempActive && !*done;
}
