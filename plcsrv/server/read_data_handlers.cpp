// The read commands: stored tools, frames and loads, the dynamics, limits
// and DH parameters, the robot's identity, the actual position and the
// registers. Where the bridge has a slot it refreshes the stored record
// first; without a bridge the stored record is answered as it is.

#include "plcsrv/server/read_data_handlers.h"

#include <math.h>
#include <stdio.h>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"

namespace {

// STORED_ENTRIES is a count, so valid numbers end at 19. The two HIGHEST values are themselves
// valid: work areas run from 0 to 10 and registers to 50.
enum { STORED_ENTRIES = 20, HIGHEST_WORK_AREA = 10, HIGHEST_REGISTER = 50, REGISTER_SLOTS = 7 };
// A number no table holds; in a command it asks for the entry used last.
enum { MOST_RECENT = 255 };
enum { EXEC_MODE_PAR_BUFF_TASK = 3, EXEC_MODE_STOP = 9 };
enum {
    ALARM_FRAME_NO = 0x8D08,
    ALARM_TOOL_NO = 0x8D35,
    ALARM_LOAD_NO = 0x8D17,
    ALARM_TRIGGER_NOT_SUPPORTED = 0x8605,
    ALARM_MODIFIED_CONVENTION = 0x8E20,
    ALARM_INDEX_RANGE = 0x8D47,
    ALARM_INDEX_TWICE = 0x8D48,
    ALARM_NO_INDEX = 0x8D50,
    INFO_VALUE_WITHOUT_INDEX = 0x6D51,
};

// A stored rate sent back as hundredths, low 16 bits.
UInt scaledBack(Real rate)
{
    // A stored 12.5 is sent as 1250. A fraction below one hundredth is cut off, and a negative
    // rate keeps its two's complement bits: -1 is sent as 0xFF9C.
    const double hundredths = static_cast<double>(rate) * 100.0;
    // Converting a value outside the integer's range is undefined, so infinities, values that are
    // not numbers and anything from 2 to the power of 32 upwards are answered as 0.
    if (!isfinite(hundredths) || fabs(hundredths) >= 4294967296.0)
        return 0;
    return static_cast<UInt>(static_cast<long long>(hundredths) & 0xFFFF);
}

// A telegram rate in hundredths into the stored rate; a negative one (-1 =
// not given) leaves it as it is.
bool takeRate(UInt telegram, Real *stored)
{
    // Read as signed, 0xFFFF is -1. The same holds for everything from 0x8000 on, so the largest
    // rate that can be taken over is 32767, stored as 327.67.
    const int v = static_cast<int16_t>(telegram);
    if (v < 0)
        return false;
    *stored = static_cast<Real>(v / 100.0);
    return true;
}

}  // namespace

// Outcome of the reads that can be interrupted.
void RL_DataOutcomeInterruptAware(UInt alarmCode, Bool abortRequest, Bool interruptRequest, Bool *active,
                                  Bool *done, Bool *error, UInt *errorCode, Bool *aborted, Bool *interrupted)
{
    *error = alarmCode != 0;
    *errorCode = alarmCode;
    *aborted = abortRequest && !*error;
    *done = !*error && !*aborted && !interruptRequest;
    *active = 0;
    *interrupted = !*error && !*aborted && interruptRequest;
}

// Reports done in every case, also after an error or a mere validation, so a caller has to look at
// error before it trusts done. Aborted is set only if the command was executed in the same call,
// and it can stand next to an error.
void RL_DataOutcomeFixed(UInt alarmCode, bool executed, Bool abortRequest, Bool *active, Bool *done, Bool *error,
                         UInt *errorCode, Bool *aborted)
{
    *active = 0;
    *done = 1;
    *error = alarmCode != 0;
    *errorCode = alarmCode;
    *aborted = executed && abortRequest;
}

// True only for a plain execution call. The interruptible reads ask this before they touch the
// bridge or the response, so in every other call the response buffer stays as it was.
bool RL_DataActionCall(UInt alarmCode, Bool validateParameters, Bool abortRequest, Bool interruptRequest)
{
    return alarmCode == 0 && !validateParameters && !abortRequest && !interruptRequest;
}

namespace {

// An entry number of the tool, frame or load table checked; a number that
// exists but is not available also loses its change flag.
template <typename Entry>
UInt checkEntry(USInt n, Entry *table, UInt refusal)
{
    // Has to precede the table access, as n comes unchecked from the telegram or from the system
    // state.
    if (n >= STORED_ENTRIES)
        return refusal;
    if (table[n].isAvailable != 1) {
        // Done even in a validation call: the check itself writes to the table.
        table[n].dataChanged = 0;
        return refusal;
    }
    return 0;
}

// The stored entry refreshed by the bridge and answered with the time stamp
// it had before.
template <typename Cmd, typename Rsp, typename Entry, typename Record>
void answerEntry(const char *name, interface_callbackfun slot, Cmd *cmd, USInt cmdIDD, Bool dataChanged, USInt n,
                 Entry *entry, Record Entry::*stored, Record Rsp::*answered, USInt Rsp::*number,
                 LRob_typeServerTimeStamp *timeStamp, UInt *alarmCode, Byte *rspData, UInt *rspDataLen)
{
    // A reference into the persistent table, so assigning to it changes the stored entry. That is
    // why the time stamp is saved before the bridge's reply can replace the record.
    Record &record = entry->*stored;
    *timeStamp = record.TimeStamp;
    // Left uninitialised on purpose of the call below: it is read only if that call reports a
    // reply.
    Rsp reply;
    // Without a reply the stored record stays and is answered. An alarm code set by the call does
    // not stop the response from being written; the caller turns it into the error outcome.
    if (RL_HandlerCallbackReply(slot, cmd, sizeof *cmd, cmdIDD, alarmCode, &reply, sizeof reply))
        record = reply.*answered;
    Rsp tempRsp;
    // Gives the fields that are not set below a defined zero in the response.
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    tempRsp.*number = n;
    tempRsp.*answered = record;
    (tempRsp.*answered).TimeStamp = *timeStamp;
    // Puts the old stamp back into the table as well. The stamp that came with the reply is
    // thereby dropped from both the stored and the answered record.
    record.TimeStamp = *timeStamp;
    // The entry's own flag, sent but not cleared here. It is not the dataChanged parameter, which
    // only switches the log line below.
    tempRsp.DataChanged = entry->dataChanged;
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex(name, &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
}

}  // namespace

// Resolves the number, checks it and lets answerEntry do the rest. The tool and load reads follow
// the same steps with their own tables, and differ in how the number is found and refused.
void RL_Server_V1_ReadFrameData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                UInt *errorCode, Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen,
                                LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    // Static, but answerEntry writes it before it reads it, so no stamp of an earlier call gets
    // into an answer.
    static LRob_typeServerTimeStamp TimeStamp;
    LRob_typeServerCmdReadFrameData tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadFrameData>(cmdData);
    UInt tempErrorCode = 0;
    // An abort skips log, number and checks. The code then stays 0, which lets the outcome below
    // report aborted, as an error would take precedence.
    if (!abortRequest) {
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadFrameData", &tempCmd), "APPLOG", RL_LOG_INFO);
        // Replaced in the command itself, so the check, the bridge and the response all work with
        // the real number and never see 255.
        if (tempCmd.FrameNo == MOST_RECENT)
            tempCmd.FrameNo = systemState->mostRecentActiveFrameNo;
        tempErrorCode = checkEntry(tempCmd.FrameNo, persistentData->frames, ALARM_FRAME_NO);
        // The entry's address is formed only after the check has accepted the number.
        if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest))
            answerEntry("RL_Server_V1_ReadFrameData", ins->m_read_frame_data, &tempCmd, cmdIDD, dataChanged,
                        tempCmd.FrameNo, &persistentData->frames[tempCmd.FrameNo],
                        &LRob_typeRobotServerFrameData::frame, &LRob_typeServerRspReadFrameData::FrameData,
                        &LRob_typeServerRspReadFrameData::FrameNo, &TimeStamp, &tempErrorCode, rspData, rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// The order of the output pointers differs from the frame read: errorCode comes last here, after
// the response length.
void RL_Server_V1_ReadToolData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                               LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    static LRob_typeServerTimeStamp TimeStamp;
    LRob_typeServerCmdReadToolData tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadToolData>(cmdData);
    UInt tempErrorCode = 0;
    if (!abortRequest) {
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadToolData", &tempCmd), "APPLOG", RL_LOG_INFO);
        // If 4 was the tool of the move monitored last, a request for 255 reads tool 4. That
        // number is checked like one given directly.
        if (tempCmd.ToolNo == MOST_RECENT)
            tempCmd.ToolNo = systemState->mostRecentActiveToolNo;
        tempErrorCode = checkEntry(tempCmd.ToolNo, persistentData->tools, ALARM_TOOL_NO);
        if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest))
            answerEntry("RL_Server_V1_ReadToolData", ins->m_read_tool_data, &tempCmd, cmdIDD, dataChanged,
                        tempCmd.ToolNo, &persistentData->tools[tempCmd.ToolNo], &LRob_typeRobotServerToolData::tool,
                        &LRob_typeServerRspReadToolData::ToolData, &LRob_typeServerRspReadToolData::ToolNo,
                        &TimeStamp, &tempErrorCode, rspData, rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Finds the number for 255 indirectly: there is no most recent load, so the load attached to the
// most recently active tool is taken.
void RL_Server_V1_ReadLoadData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                               Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                               UInt *errorCode, Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen,
                               LRob_typePersistentData *persistentData, LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    static LRob_typeServerTimeStamp TimeStamp;
    LRob_typeServerCmdReadLoad_Data tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadLoad_Data>(cmdData);
    UInt tempErrorCode = 0;
    if (!abortRequest) {
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadLoadData", &tempCmd), "APPLOG", RL_LOG_INFO);
        // With tool 3 active and LoadNo 5 stored in it, the command goes on as a read of load 5.
        if (tempCmd.LoadNo == MOST_RECENT) {
            // The bridge may report any tool number; the table holds 20.
            const USInt tool = systemState->mostRecentActiveToolNo;
            if (tool >= STORED_ENTRIES)
                tempErrorCode = ALARM_LOAD_NO;
            else
                tempCmd.LoadNo = persistentData->tools[tool].tool.Data.LoadNo;
        }
        // Load 0 is refused, although tool 0 and frame 0 can be read. A request for 255 therefore
        // also fails when the active tool names load 0. The test is skipped if the tool number was
        // already out of range, since LoadNo is then still 255.
        if (tempErrorCode == 0)
            tempErrorCode = tempCmd.LoadNo == 0 ? static_cast<UInt>(ALARM_LOAD_NO)
                                                : checkEntry(tempCmd.LoadNo, persistentData->loads, ALARM_LOAD_NO);
        if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest))
            answerEntry("RL_Server_V1_ReadLoadData", ins->m_read_load_data, &tempCmd, cmdIDD, dataChanged,
                        tempCmd.LoadNo, &persistentData->loads[tempCmd.LoadNo], &LRob_typeRobotServerLoadData::load,
                        &LRob_typeServerRspReadLoadData::LoadData, &LRob_typeServerRspReadLoadData::LoadNo,
                        &TimeStamp, &tempErrorCode, rspData, rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

void RL_Server_V1_ReadRobotDefaultDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                           Bool dataChanged, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                           Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                           LRob_typePersistentData *persistentData)
{
    RobotSimData *const ins = RobotSimData::instance();
    static LRob_typeServerTimeStamp TimeStamp;
    LRob_typeServerCmdReadRobotDefaultDynamics tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdReadRobotDefaultDynamics>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotDefaultDynamics", &tempCmd), "APPLOG", RL_LOG_INFO);
    UInt tempErrorCode = 0;
    // Only a validation call holds the read back. An abort request does not stop it; the answer is
    // written and aborted is reported beside it.
    const bool executed = !validateParameters;
    if (executed) {
        // The store holds the rates as real numbers and the telegram as hundredths, so this read
        // converts field by field where others copy a whole record.
        LRob_typeServerRobotDefaultDynamics_new &stored = persistentData->defaultDynamics.data;
        // Saved first, and written back below together with the answer, so that a read does not
        // alter the age of the stored data.
        TimeStamp = stored.TimeStamp;
        LRob_typeServerRspReadRobotDefaultDynamics tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        LRob_typeServerRspReadRobotDefaultDynamics reply;
        if (RL_HandlerCallbackReply(ins->m_read_df_dy, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply)) {
            const LRob_typeServerRobotDynamicsTelegramm &r = reply.DefaultDynamics.Data;
            // A velocity of 2550 is stored as 25.5 and answered as 2550. If the bridge sends a
            // negative value, the earlier stored rate stays and is the one answered.
            takeRate(r.VelocityRate, &stored.Data.VelocityRate);
            takeRate(r.AccelerationRate, &stored.Data.AccelerationRate);
            // The call does two things: it updates the store and decides the answer. For
            // deceleration and jerk a rate the bridge did not give is answered as 0xFFFF, even if
            // the store still holds an older one.
            tempRsp.DefaultDynamics.Data.DecelerationRate =
                takeRate(r.DecelerationRate, &stored.Data.DecelerationRate) ? scaledBack(stored.Data.DecelerationRate)
                                                                            : 0xFFFF;
            tempRsp.DefaultDynamics.Data.JerkRate =
                takeRate(r.JerkRate, &stored.Data.JerkRate) ? scaledBack(stored.Data.JerkRate) : 0xFFFF;
        }
        tempRsp.DefaultDynamics.Timestamp = TimeStamp;
        stored.TimeStamp = TimeStamp;
        // Formed from the store after the reply was taken over, so the answer shows the refreshed
        // rates.
        tempRsp.DefaultDynamics.Data.VelocityRate = scaledBack(stored.Data.VelocityRate);
        tempRsp.DefaultDynamics.Data.AccelerationRate = scaledBack(stored.Data.AccelerationRate);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotDefaultDynamics", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// Stores and answers the bridge's record as a whole, with no conversion of units, and keeps the
// stored time stamp as the other dynamics read does.
void RL_Server_V1_ReadRobotReferenceDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                             Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                             Bool *error, UInt *errorCode, Bool *aborted, Byte *rspData,
                                             UInt *rspDataLen, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    static LRob_typeServerTimeStamp TimeStamp;
    LRob_typeServerRobotReferenceDynamicsDC &stored = persistentData->referenceDynamics;
    // Taken before the validation test, because the line printed next shows it in every call,
    // including one that only validates.
    TimeStamp = stored.data.TimeStamp;
    printf("read_robot_reference_time_stamp1:0x%x,0x%x\n", static_cast<unsigned>(TimeStamp.Datee),
           static_cast<unsigned>(TimeStamp.Time));
    LRob_typeServerCmdReadRobotReferenceDynamics tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdReadRobotReferenceDynamics>(cmdData);
    UInt tempErrorCode = 0;
    const bool executed = !validateParameters;
    if (executed) {
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotReferenceDynamics", &tempCmd), "APPLOG", RL_LOG_INFO);
        LRob_typeServerRspReadRobotReferenceDynamics reply;
        if (RL_HandlerCallbackReply(ins->m_read_rf_dy, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply))
            stored.data = reply.ReferenceDynamics;
        LRob_typeServerRspReadRobotReferenceDynamics tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        // The record is copied from the store and not from the reply, so the answer is formed the
        // same way with and without a bridge.
        tempRsp.ReferenceDynamics = stored.data;
        tempRsp.ReferenceDynamics.TimeStamp = TimeStamp;
        // Needed because the assignment from the reply replaced the stamp together with the data.
        stored.data.TimeStamp = TimeStamp;
        printf("read_robot_reference_time_stamp2:0x%x,0x%x\n",
               static_cast<unsigned>(tempRsp.ReferenceDynamics.TimeStamp.Datee),
               static_cast<unsigned>(tempRsp.ReferenceDynamics.TimeStamp.Time));
        tempRsp.DataChanged = stored.dataChanged;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotReferenceDynamics", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// The limits are exchanged as one record, and no time stamp has to be carried over.
void RL_Server_V1_ReadRobotSWLimits(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                    Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                    Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                    LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdReadRobotSWLimit tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadRobotSWLimit>(cmdData);
    UInt tempErrorCode = 0;
    const bool executed = !validateParameters;
    if (executed) {
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotSWLimits", &tempCmd), "APPLOG", RL_LOG_INFO);
        LRob_typeServerRobotSWLimitDC &stored = persistentData->swLimits;
        LRob_typeServerRspReadRobotSWLimit reply;
        // A reply replaces the stored limits at once, so later reads without a bridge answer the
        // values received last.
        if (RL_HandlerCallbackReply(ins->m_read_sw_li, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply))
            stored.data = reply.SWLimit;
        LRob_typeServerRspReadRobotSWLimit tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.SWLimit = stored.data;
        // The flag kept with the stored limits; the one in the bridge's reply is not taken over.
        tempRsp.DataChanged = stored.dataChanged;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_ReadRobotSWLimits", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// Needs no bridge: it rebuilds the stored DH record from the robot's parameter database in each
// executed call and answers from that record. Changes made to the first six columns of the store
// are therefore overwritten by the next read.
void RL_Server_V1_ReadDHParameter(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                  Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                                  UInt *rspDataLen, UInt *errorCode, LRob_typePersistentData *persistentData)
{
    LRob_typeServerCmdReadDHParameter tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadDHParameter>(cmdData);
    UInt tempErrorCode = 0;
    // Only the value 0 is served. Any other is refused before something is stored, and the outcome
    // then shows error together with done.
    if (tempCmd.ModifiedConvention != 0)
        tempErrorCode = ALARM_MODIFIED_CONVENTION;
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        const KINEMATICSDEFINITION &k = RL_getDBRobotParameter()->Kinematics_New[2];
        LRob_typeServerRobotDHParameter &dh = persistentData->dhParameter;
        // The database supplies six joints while the answer has seven columns. The seventh is not
        // written here and is answered with what the persistent record holds.
        for (int i = 0; i < 6; i++) {
            dh.Alpha[i] = k.DH_Parameters.alfa[i];
            dh.A[i] = k.DH_Parameters.a[i];
            dh.D[i] = k.DH_Parameters.d[i];
        }
        const Int directions[6] = {k.Joint_direction.J1, k.Joint_direction.J2, k.Joint_direction.J3,
                                   k.Joint_direction.J4, k.Joint_direction.J5, k.Joint_direction.J6};
        const Real offsets[6] = {k.Joint_Offsets.J1, k.Joint_Offsets.J2, k.Joint_Offsets.J3,
                                 k.Joint_Offsets.J4, k.Joint_Offsets.J5, k.Joint_Offsets.J6};
        for (int j = 0; j < 6; j++) {
            // Kept as a number in the store: a direction of 1 becomes 1.0 and any other, such as
            // -1, becomes 0.0. The loop below turns this into the flags 1 and 0.
            dh.PositiveJointDirection[j] = directions[j] == 1 ? 1.0f : 0.0f;
            // The joint offset serves twice, as theta and as the joint's zero position.
            dh.Theta[j] = offsets[j];
            dh.JointZeroPosition[j] = offsets[j];
        }
        LRob_typeServerRspReadDHParameter tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        for (int i = 0; i < 7; i++) {
            tempRsp.DHParameterAlpha[i] = dh.Alpha[i];
            tempRsp.DHParameterA[i] = dh.A[i];
            tempRsp.DHParameterD[i] = dh.D[i];
            tempRsp.DHParameterTheta[i] = dh.Theta[i];
            tempRsp.JointZeroPosition[i] = dh.JointZeroPosition[i];
            tempRsp.PositiveJointDirection[i] = dh.PositiveJointDirection[i] != 0.0f ? 1 : 0;
        }
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// Answers from the stored master data after a bridge reply has refreshed it. The list of supported
// functions does not come from the bridge; it is fixed in the code below.
void RL_Server_V1_ReadRobotData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                Bool *active, Bool *done, Bool *error, UInt *errorCode, Bool *aborted,
                                Byte *rspData, UInt *rspDataLen, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdReadRobotData tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadRobotData>(cmdData);
    UInt tempErrorCode = 0;
    const bool executed = !validateParameters;
    if (executed) {
        LRob_typeRobotBaseData &master = persistentData->masterData;
        LRob_typeServerRspReadRobotData reply;
        // Taken over field by field, because the stored record has a layout of its own.
        // InterpreterCycleTime is not among the fields copied, so the stored value is answered
        // even after a reply.
        if (RL_HandlerCallbackReply(ins->m_robot_read_data, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply)) {
            // The length is that of the destination, so the source field must be at least as long.
            // The same holds for the copies below and for those into the response.
            memcpy(master.RobotID, reply.RobotID, sizeof master.RobotID);
            memcpy(master.RCManufacturer, reply.RCManufacturer, sizeof master.RCManufacturer);
            memcpy(master.RCOrderID, reply.RCOrderID, sizeof master.RCOrderID);
            memcpy(master.RCSerialNumber, reply.RCSerialNumber, sizeof master.RCSerialNumber);
            memcpy(master.RASerialNumber, reply.RASerialNumber, sizeof master.RASerialNumber);
            memcpy(master.RCFirmwareVersion, reply.RCFirmwareVersion, sizeof master.RCFirmwareVersion);
            memcpy(master.RCInterpreterVersion, reply.RCInterpreterVersion, sizeof master.RCInterpreterVersion);
            master.AxisJointUsed = reply.AxisJointUsed;
            master.AxisExternalUsed = reply.AxisExternalUsed;
            master.AxisJointUnit = reply.AxisJointUnit;
            master.AxisExternalUnit = reply.AxisExternalUnit;
        }
        LRob_typeServerRspReadRobotData tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        memcpy(tempRsp.RobotID, master.RobotID, sizeof tempRsp.RobotID);
        // The precision limits the output to the field, as an ID that fills it completely has no
        // terminating zero.
        printf("robotID:%.*s\n", static_cast<int>(sizeof tempRsp.RobotID), tempRsp.RobotID);
        memcpy(tempRsp.RCManufacturer, master.RCManufacturer, sizeof tempRsp.RCManufacturer);
        memcpy(tempRsp.RCOrderID, master.RCOrderID, sizeof tempRsp.RCOrderID);
        memcpy(tempRsp.RCSerialNumber, master.RCSerialNumber, sizeof tempRsp.RCSerialNumber);
        memcpy(tempRsp.RASerialNumber, master.RASerialNumber, sizeof tempRsp.RASerialNumber);
        memcpy(tempRsp.RCFirmwareVersion, master.RCFirmwareVersion, sizeof tempRsp.RCFirmwareVersion);
        memcpy(tempRsp.RCInterpreterVersion, master.RCInterpreterVersion, sizeof tempRsp.RCInterpreterVersion);
        tempRsp.AxisJointUsed = master.AxisJointUsed;
        tempRsp.AxisExternalUsed = master.AxisExternalUsed;
        tempRsp.AxisJointUnit = master.AxisJointUnit;
        tempRsp.AxisExternalUnit = master.AxisExternalUnit;
        // The record conversion leaves this field: most significant byte first here.
        const UInt cycle = master.InterpreterCycleTime;
        // A cycle time of 500, which is 0x01F4, goes out as the bytes 01 and F4, whatever the byte
        // order of the machine.
        const Byte cycleWire[2] = {static_cast<Byte>(cycle >> 8), static_cast<Byte>(cycle & 0xFF)};
        // Copied as bytes, so that the compiler's own number layout does not reorder them.
        memcpy(&tempRsp.InterpreterCycleTime, cycleWire, sizeof cycleWire);
        // The response was zeroed above, so a function without a line here is reported as
        // unsupported. A newly supported command has to be added by hand.
        auto &f = tempRsp.RCSupportedFunctions;
        f.ReadRobotData = 1;
        f.EnableRobot = 1;
        f.GroupReset = 1;
        f.ReadActualPosition = 1;
        f.ReadActualPositionCyclic = 1;
        f.ExchangeConfiguration = 1;
        f.SetSequence = 1;
        f.ChangeSpeedOverride = 1;
        f.ReadMessages = 1;
        f.ReadRobotReferenceDynamics = 1;
        f.WriteFrameData = 1;
        f.WriteToolData = 1;
        f.WriteLoadData = 1;
        f.WriteRobotReferenceDynamics = 1;
        f.WriteRobotDefaultDynamics = 1;
        f.ReadRobotDefaultDynamics = 1;
        f.ReadFrameData = 1;
        f.ReadToolData = 1;
        f.ReadLoadData = 1;
        f.ReadRobotSWLimits = 1;
        f.GroupJog = 1;
        f.MoveLinearAbsolute = 1;
        f.MoveDirectAbsolute = 1;
        f.MoveAxesAbsolute = 1;
        f.GroupStop = 1;
        f.GroupContinue = 1;
        f.GroupInterrupt = 1;
        f.ReturnToPrimary = 1;
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// Lets the bridge fill the whole response and then sets the coordinate system over it. Without a
// reply the position fields go out as zero, since no stored position is used.
void RL_Server_V1_ReadActualPosition(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                     Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                                     Bool *interrupted, Bool *aborted, Byte *rspData, UInt *rspDataLen, Sim_Robot *,
                                     LRob_typePersistentData *, LRob_typeSystemState *systemState)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdReadActualPosition tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadActualPosition>(cmdData);
    // Recorded before any check, so the debug data shows aborted and refused commands as well.
    RL_getDebugDB()->cmdData.ReadActualPosition = tempCmd;
    UInt tempErrorCode = 0;
    if (!abortRequest) {
        const LRob_typeServerRobotCoordinateSystemParameters &cs = tempCmd.coordinateSystem;
        // Checks the range only, not whether the entry is available. With several failures the
        // last one counts: the tool's alarm replaces the frame's, and the trigger's replaces both.
        if (cs.FrameNo >= STORED_ENTRIES && cs.FrameNo != MOST_RECENT)
            tempErrorCode = ALARM_FRAME_NO;
        if (cs.ToolNo >= STORED_ENTRIES && cs.ToolNo != MOST_RECENT)
            tempErrorCode = ALARM_TOOL_NO;
        // A listener other than 0 asks for a trigger, which is refused while the robot does not
        // support the mechanism.
        if (!ins->m_trigger_mechanism_supported && tempCmd.TriggerHeader.ListenerID != 0)
            tempErrorCode = ALARM_TRIGGER_NOT_SUPPORTED;
        if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest)) {
            LRob_typeServerRspReadActualPosition tempRsp;
            memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
            LRob_typeServerRspReadActualPosition reply;
            if (RL_HandlerCallbackReply(ins->m_read_actual_pos, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode,
                                        &reply, sizeof reply))
                tempRsp = reply;
            // Comes after the reply, which would otherwise overwrite it. The bridge is given the
            // 255 as it was sent; just the answer names the real tool. With tool 2 active, a
            // request for 255 is answered with ToolNo 2.
            tempRsp.CoordinateSystem.ToolNo = cs.ToolNo == MOST_RECENT ? systemState->mostRecentActiveToolNo : cs.ToolNo;
            tempRsp.CoordinateSystem.FrameNo =
                cs.FrameNo == MOST_RECENT ? systemState->mostRecentActiveFrameNo : cs.FrameNo;
            const USInt mode = tempCmd.Header.Reserved_ExecutionMode;
            // A stop record changes the command's table entry only if that entry still runs in the
            // buffered parallel mode; an entry in another mode is left alone. The index is tested
            // first because it selects the entry.
            if (mode == EXEC_MODE_STOP && cmdIDD < RL_ACR_ENTRIES &&
                ins->statAcr.acrEntries[cmdIDD].cmd.ExecMode == EXEC_MODE_PAR_BUFF_TASK)
                ins->statAcr.acrEntries[cmdIDD].cmd.ExecMode = EXEC_MODE_STOP;
            // Runs after the reply was copied, since it writes into the header that the copy
            // replaced.
            if (mode == EXEC_MODE_PAR_BUFF_TASK)
                RL_HandlerEchoParameterSequence(cmdIDD, tempCmd.Header, &tempRsp.Header, validateParameters);
            RL_HandlerRespond(tempRsp, rspData, rspDataLen);
        }
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Goes through the seven slots once. A number out of range or seven empty slots end the check at
// once, while a duplicate is only noted. Reads pass null for both pointers; infoCode is touched
// only if valueGiven is set.
UInt RL_DataCheckRegisterIndexes(const USInt (&index)[7], const bool *valueGiven, Word *infoCode)
{
    UInt alarmCode = 0;
    int empty = 0;
    // After a value without a number only the range is checked.
    bool rangeOnly = false;
    for (int i = 0; i < REGISTER_SLOTS; i++) {
        // Wins over a duplicate found earlier: the numbers 5, 5, 60 give ALARM_INDEX_RANGE and not
        // ALARM_INDEX_TWICE. It is tested before the skip below, so it covers every slot.
        if (index[i] > HIGHEST_REGISTER)
            return ALARM_INDEX_RANGE;
        if (rangeOnly)
            continue;
        // Comparing with the later slots is enough, as each pair is met once. For 5, 0, 5 the
        // first slot finds the third.
        for (int j = i + 1; j < REGISTER_SLOTS; j++) {
            // Zero marks an empty slot and may occur as often as it likes.
            if (index[i] != 0 && index[i] == index[j]) {
                alarmCode = ALARM_INDEX_TWICE;
                break;
            }
        }
        // The count rises only for an empty slot, because the second operand is not evaluated
        // otherwise. It reaches seven in the last slot at the earliest.
        if (index[i] == 0 && ++empty == REGISTER_SLOTS)
            return ALARM_NO_INDEX;
        // Reported as information and not as an alarm. If all slots are empty and the first
        // carries a value, the result is this code and not ALARM_NO_INDEX, because the empty slots
        // after it are no longer counted.
        if (index[i] == 0 && valueGiven != nullptr && valueGiven[i]) {
            *infoCode = INFO_VALUE_WITHOUT_INDEX;
            rangeOnly = true;
        }
    }
    return alarmCode;
}

namespace {

template <typename Cmd, typename Rsp, typename Value>
UInt readRegisters(Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool interruptRequest,
                   const Byte *registers, Byte *rspData, UInt *rspDataLen)
{
    // Shared by the integer and the real read. Value has to be the type of the registers, as the
    // position of a register is its number times the size of Value.
    Cmd tempCmd = RL_HandlerDecode<Cmd>(cmdData);
    // Returns 0 so that the outcome is aborted and not an error, even if the numbers are invalid.
    if (abortRequest)
        return 0;
    const UInt alarmCode = RL_DataCheckRegisterIndexes(tempCmd.Index, nullptr, nullptr);
    if (RL_DataActionCall(alarmCode, validateParameters, abortRequest, interruptRequest)) {
        Rsp tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        // Each value goes to the slot of its number, so empty slots keep the zero from above. The
        // numbers 7, 0, 12 fill the first and third value. Register 0 cannot be asked for, since 0
        // means empty.
        for (int i = 0; i < REGISTER_SLOTS; i++)
            if (tempCmd.Index[i] != 0)
                // The registers sit unaligned in the packed system state.
                memcpy(&tempRsp.Values[i], registers + tempCmd.Index[i] * sizeof(Value), sizeof(Value));
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    // Returned from a validation call as well, so wrong numbers are reported before the command is
    // executed.
    return alarmCode;
}

}  // namespace

void RL_Server_ReadIntegers(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                            Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                            Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                            LRob_typeSystemState *systemState)
{
    // The registers are passed as bytes, so that no typed pointer is formed to an unaligned
    // address.
    const UInt alarmCode = readRegisters<LRob_typeServerCmdReadIntegers, LRob_typeServerRspReadIntegers, Int>(
        cmdData, validateParameters, abortRequest, interruptRequest,
        reinterpret_cast<const Byte *>(systemState->registers.IntRegister), rspData, rspDataLen);
    RL_DataOutcomeInterruptAware(alarmCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

void RL_Server_ReadReals(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                         Bool interruptRequest, Bool *active, Bool *done, Bool *error, UInt *errorCode,
                         Bool *aborted, Byte *rspData, UInt *rspDataLen, Bool *interrupted,
                         LRob_typeSystemState *systemState)
{
    // Differs from the integer read only in the types and the register block; the number range is
    // the same.
    const UInt alarmCode = readRegisters<LRob_typeServerCmdReadReals, LRob_typeServerRspReadReals, Real>(
        cmdData, validateParameters, abortRequest, interruptRequest,
        reinterpret_cast<const Byte *>(systemState->registers.RealRegister), rspData, rspDataLen);
    RL_DataOutcomeInterruptAware(alarmCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Reads the speed from the simulated robot, without the bridge and without changing stored data.
void RL_Server_ReadActualTCPVelocity(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                     Bool *active, Bool *done, Bool *error, UInt *errorCode, Bool *aborted,
                                     Byte *rspData, UInt *rspDataLen, LRob_typePersistentData *persistentData,
                                     Sim_Robot *instSimRobot)
{
    LRob_typeServerCmdReadActualTCPVelocity tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdReadActualTCPVelocity>(cmdData);
    const LRob_typeServerRobotCoordinateSystemParameters &cs = tempCmd.CoordinateSystem;
    UInt tempErrorCode = 0;
    // Numbers beyond the tables are refused as the frame and tool reads refuse them.
    if (cs.FrameNo >= STORED_ENTRIES || persistentData->frames[cs.FrameNo].isAvailable != 1)
        tempErrorCode = ALARM_FRAME_NO;
    // Unlike the position read, this one demands available entries and does not accept 255. If
    // both numbers are refused, the tool's alarm is the one reported.
    if (cs.ToolNo >= STORED_ENTRIES || persistentData->tools[cs.ToolNo].isAvailable != 1)
        tempErrorCode = ALARM_TOOL_NO;
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        LRob_typeServerRspReadActualTCPVelocity tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.coordinateSystem = cs;
        // Without a robot object the speed is answered as 0 and the command still succeeds.
        tempRsp.ActualTCPVelocity = instSimRobot != nullptr ? instSimRobot->tcpVelocity : 0.0f;
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

void RL_Server_ReadWorkArea(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                            Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                            UInt *rspDataLen, UInt *errorCode, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdReadWorkArea tempCmd = RL_HandlerDecode<LRob_typeServerCmdReadWorkArea>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_ReadWorkArea", &tempCmd), "APPLOG", RL_LOG_INFO);
    UInt tempErrorCode = 0;
    // Area 10 is accepted, so the table is used with eleven entries, 0 included.
    if (tempCmd.WorkAreaNo > HIGHEST_WORK_AREA)
        tempErrorCode = ALARM_INDEX_RANGE;
    // A refused number must not get past this point, because it selects the table entry below.
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        LRob_typeRobotServerWorkArea &stored = persistentData->workAreas[tempCmd.WorkAreaNo];
        LRob_typeServerRspReadWorkArea reply;
        if (RL_HandlerCallbackReply(ins->m_read_workarea, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply)) {
            stored.Workarea = reply.WorkAreaData;
            // This read takes the change flag from the bridge too, whereas the limits and the
            // reference dynamics keep their stored one.
            stored.dataChanged = reply.DataChanged;
        }
        LRob_typeServerRspReadWorkArea tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.WorkAreaNo = tempCmd.WorkAreaNo;
        // Answered from the store, which by now holds the reply if there was one and the earlier
        // area if not.
        tempRsp.WorkAreaData = stored.Workarea;
        tempRsp.DataChanged = stored.dataChanged;
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_ReadWorkArea", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    // A refused area was not executed, so it never shows aborted, only error and done.
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// System variables are not read here: the command answers nothing.
void RL_Server_ReadSystemVariable(USInt, Byte *, Bool, Bool, Bool, Bool, Bool *, Bool *, Bool *, Bool *, Byte *,
                                  UInt *, UInt *, Bool *, LRob_typeSystemState *, LRob_typePersistentData *)
{
}

// Leaves the response record untouched, whatever the arguments are.
void RL_Server_ReadSystemVariable_Char_Helper(void *, Int, Int, LRob_typeServerRspReadSystemVariable *)
{
}

// Copies nothing: no system variable has a value of its own here.
void RL_Server_ReadSystemVariable_Serialize_Helper(void *, Int, LRob_typeServerRspReadSystemVariable *)
{
}
