// The write commands: tools, frames and loads checked against the stored
// tables, the dynamics and software limits against their bounds, and the
// registers. Accepted values are handed to the bridge and stored with the
// PLC's time stamp.

#include "plcsrv/server/write_data_handlers.h"

#include <math.h>
#include <stdio.h>

#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/server/handler_frame.h"
#include "plcsrv/server/read_data_handlers.h"

namespace {

// STORED_ENTRIES is a table size, so the tool, frame and load indexes run from 0 to 19, while
// HIGHEST_WORK_AREA is itself a valid index. Checks against the first therefore use >=, and checks
// against the second use >.
enum { STORED_ENTRIES = 20, HIGHEST_WORK_AREA = 10, REGISTER_SLOTS = 7 };
// Both pairs are inclusive bounds. Entry 0 of the ACR array lies outside the range that the in-use
// scans below walk.
enum { FIRST_ACR_ENTRY = 1, LAST_ACR_ENTRY = 50, FIRST_MOTION_TYPE = 2100, LAST_MOTION_TYPE = 2199 };
// A rate of 0xFFFF (65535) marks a field the PLC left out. It lies above HIGHEST_RATE, so each
// range check has to exempt it first. Rates are counted in hundredths: 10000 stands for 100.0 once
// stored.
enum { RATE_NOT_GIVEN = 0xFFFF, HIGHEST_RATE = 10000 };
// Variable numbers must be below SYSTEM_VARIABLES, and only the two numbers named here have a
// storage place in the write handler. SYSVAR_SLOTS is how many variables one command carries.
enum { SYSTEM_VARIABLES = 35, SYSVAR_USER_NAME = 3, SYSVAR_IP_ADDRESS = 5, SYSVAR_SLOTS = 8 };
// The ALARM values travel in tempErrorCode and refuse the command. The WARNING values go out
// through warningCode only and leave the write itself unaffected.
enum {
    ALARM_FRAME_NO = 0x8D08,
    ALARM_FRAME_DYNAMIC = 0x8C09,
    ALARM_REFERENCE_FRAME = 0x8C13,
    ALARM_REFERENCE_CHAINED = 0x8C12,
    ALARM_TOOL_NO = 0x8D35,
    ALARM_LOAD_NO = 0x8D17,
    ALARM_MASS = 0x8D49,
    ALARM_NO_RATE = 0x8D07,
    ALARM_VELOCITY_RATE = 0x8D38,
    ALARM_ACCELERATION_RATE = 0x8D01,
    ALARM_DECELERATION_RATE = 0x8D06,
    ALARM_JERK_RATE = 0x8D11,
    ALARM_NO_REFERENCE = 0x8D25,
    ALARM_VELOCITY_REFERENCE = 0x8D29,
    ALARM_ACCELERATION_REFERENCE = 0x8D26,
    ALARM_DECELERATION_REFERENCE = 0x8D27,
    ALARM_JERK_REFERENCE = 0x8D28,
    ALARM_SW_LIMIT_RANGE = 0x8D16,
    ALARM_SW_LIMIT_EXTENDED = 0x8C29,
    ALARM_SW_LIMIT_ZERO = 0x8D15,
    ALARM_INDEX_RANGE = 0x8D47,
    WARNING_FRAME_IN_USE = 0x7C03,
    WARNING_TOOL_IN_USE = 0x7C04,
    WARNING_LOAD_IN_USE = 0x7C06,
};
// These bounds are inclusive because beyond() compares with <=. A velocity reference of 20000
// passes and 20001 raises the alarm.
const double MAX_VELOCITY = 20000.0;
const double MAX_ACCELERATION = 20000.0;
const double MAX_DECELERATION = 20000.0;
const double MAX_JERK = 101000.0;
const double MAX_MASS = 1000.0;

// Above the limit, or not a number.
bool beyond(Real value, double limit)
{
    // The negated <= is deliberate: a comparison with a NaN is false, so the negation turns it
    // into a refusal. Written as value > limit, a NaN would slip through and reach the stored
    // data. Negative values count as within the limit.
    return !(static_cast<double>(value) <= limit);
}

// Shared by the tool and load checks. Entry 0 is never writable, and the range is tested before
// table[n] is read, so a number such as 200 from the command cannot index past the table. An entry
// within 1 to 19 still needs isAvailable to be exactly 1.
template <typename Entry>
bool usable(USInt n, const Entry *table)
{
    return n >= 1 && n < STORED_ENTRIES && table[n].isAvailable == 1;
}

// Records the inputs that decide between executing and refusing, so a refused write can be traced
// in the log. The alarm appears in decimal: 0x8D08 is printed as 36104.
void logTestLine(Bool abortRequest, Bool interruptRequest, UInt alarmCode, Bool validateParameters)
{
    RL_Log("abort_req:" + str_int_to_char(abortRequest) + ",inter_req:" + str_int_to_char(interruptRequest) +
               ",tempError:" + str_int_to_char(static_cast<int>(alarmCode)) +
               ",validatePra:" + str_int_to_char(validateParameters),
           "TEST", RL_LOG_INFO);
}

// The empty response of the tool, frame and load writes.
template <typename Rsp>
void respondEmpty(const char *name, Bool dataChanged, Byte *rspData, UInt *rspDataLen)
{
    // Rsp is chosen by the caller and cannot be deduced from the arguments. The fill covers
    // padding bytes as well as members, so the buffer handed to the PLC carries no leftover stack
    // content.
    Rsp tempRsp;
    memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex(name, &tempRsp), "APPLOG", RL_LOG_INFO);
    RL_HandlerRespond(tempRsp, rspData, rspDataLen);
}

}  // namespace

// Checks the frame number and then its reference frame, warns if a queued command uses the frame,
// passes the command to the bridge and stores the frame only if no error came back. Tool and load
// writes follow the same sequence. The alarm is settled before RL_DataActionCall, because
// everything after that call indexes the tables with n unchecked.
void RL_Server_V1_WriteFrameData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                 Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                 Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                 Word *warningCode, LRob_typePersistentData *persistentData, LRob_typeServerACR *acr)
{
    // Fetched on the first call and kept for all later ones, so the instance must stay at the same
    // address for the life of the process.
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteFrameData tempCmd = RL_HandlerDecode<LRob_typeServerCmdWriteFrameData>(cmdData);
    RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteFrameData", &tempCmd), "APPLOG", RL_LOG_INFO);
    const USInt n = tempCmd.FrameNo;
    LRob_typeRobotServerFrameData *frames = persistentData->frames;
    UInt tempErrorCode = 0;
    // The order matters: the range test protects the table reads after it, and a dynamic frame
    // gets its own alarm even when it is also unavailable.
    if (n == 0 || n >= STORED_ENTRIES)
        tempErrorCode = ALARM_FRAME_NO;
    else if (frames[n].isDynamicFrame)
        tempErrorCode = ALARM_FRAME_DYNAMIC;
    else if (frames[n].isAvailable != 1)
        tempErrorCode = ALARM_FRAME_NO;
    // This check runs regardless of the one above, and its alarm replaces an earlier one. A
    // reference must itself be based on frame 0, which limits nesting to one level. Example:
    // writing frame 5 with reference 3 is refused with 0x8C12 when frame 3 refers to frame 2.
    // Frame 0 is allowed as a reference if it is available, and a frame cannot refer to itself.
    const USInt r = tempCmd.FrameData.Data.ReferenceFrame;
    if (r >= STORED_ENTRIES)
        tempErrorCode = ALARM_REFERENCE_FRAME;
    else if (frames[r].frame.Data.ReferenceFrame != 0)
        tempErrorCode = ALARM_REFERENCE_CHAINED;
    else if (frames[r].isDynamicFrame || frames[r].isAvailable != 1 || r == n)
        tempErrorCode = ALARM_REFERENCE_FRAME;
    logTestLine(abortRequest, interruptRequest, tempErrorCode, validateParameters);
    // Only a command let through here is passed on, stored and answered. Otherwise rspData and
    // rspDataLen stay as the caller left them, and the status flags alone report the result.
    if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest)) {
        // One match is enough, so the scan stops there. It looks at the frame number alone,
        // whatever the type of the queued command. Without a match warningCode is not touched, so
        // its starting value belongs to the caller.
        for (int i = FIRST_ACR_ENTRY; i <= LAST_ACR_ENTRY; i++) {
            if (acr->acrEntries[i].cmdMemory.frameNo == n) {
                *warningCode = WARNING_FRAME_IN_USE;
                break;
            }
        }
        // The bridge reports its failure through tempErrorCode, which was the check result until
        // now. The call has to come before the store, so that a frame the bridge refused does not
        // replace the previous one.
        RL_HandlerCallback(ins->m_write_frame_data, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        if (tempErrorCode == 0) {
            // The flag is cleared together with the data: the PLC supplied this content, so the
            // entry no longer counts as changed on the robot side. Clearing it alone would hide a
            // difference between the two.
            frames[n].frame = tempCmd.FrameData;
            frames[n].dataChanged = 0;
        }
        // Sent even if the bridge reported an error, as the response body has no field for it
        // here. The error reaches the PLC through the outcome call below.
        respondEmpty<LRob_typeServerRspWriteFrameData>("RL_Server_V1_WriteFrameData", dataChanged, rspData,
                                                       rspDataLen);
    }
    // Runs on every path, refused commands included, so that the status flags follow the final
    // alarm, which may come from the checks or from the bridge.
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Works like the frame write, but has two independent numbers to check: the tool being written and
// the load it points to. The load must already be usable, so a PLC that sets up both has to have
// the load available before it writes the tool.
void RL_Server_V1_WriteToolData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                Word *warningCode, LRob_typePersistentData *persistentData, LRob_typeServerACR *acr)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteToolData tempCmd = RL_HandlerDecode<LRob_typeServerCmdWriteToolData>(cmdData);
    const USInt n = tempCmd.ToolNo;
    UInt tempErrorCode = 0;
    if (!usable(n, persistentData->tools))
        tempErrorCode = ALARM_TOOL_NO;
    // Not an else branch: a bad load number replaces the tool alarm. With tool 20 and load 0 the
    // PLC sees 0x8D17, not 0x8D35. Load 0 is refused like any other unusable entry.
    if (!usable(tempCmd.ToolData.Data.LoadNo, persistentData->loads))
        tempErrorCode = ALARM_LOAD_NO;
    RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteToolData", &tempCmd), "APPLOG", RL_LOG_INFO);
    logTestLine(abortRequest, interruptRequest, tempErrorCode, validateParameters);
    if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest)) {
        for (int i = FIRST_ACR_ENTRY; i <= LAST_ACR_ENTRY; i++) {
            // toolNo is compared for every entry type, unlike in the load write, which counts
            // motion commands only.
            if (acr->acrEntries[i].cmdMemory.toolNo == n) {
                *warningCode = WARNING_TOOL_IN_USE;
                break;
            }
        }
        RL_HandlerCallback(ins->m_write_tool_data, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        // The stored tool and its flag change only when both the checks and the bridge agreed;
        // otherwise the old tool stays in force in the table.
        if (tempErrorCode == 0) {
            persistentData->tools[n].tool = tempCmd.ToolData;
            persistentData->tools[n].dataChanged = 0;
        }
        respondEmpty<LRob_typeServerRspWriteToolData>("RL_Server_V1_WriteToolData", dataChanged, rspData,
                                                      rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Differs from the tool write in two ways: the mass is checked as well, and a queued command names
// no load, so its use has to be found through the command's tool.
void RL_Server_V1_WriteLoadData(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                Bool dataChanged, Bool interruptRequest, Bool *active, Bool *done, Bool *error,
                                Bool *aborted, Bool *interrupted, Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                Word *warningCode, LRob_typePersistentData *persistentData, LRob_typeServerACR *acr)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteLoadData tempCmd = RL_HandlerDecode<LRob_typeServerCmdWriteLoadData>(cmdData);
    RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteLoadData", &tempCmd), "APPLOG", RL_LOG_INFO);
    const USInt n = tempCmd.LoadNo;
    UInt tempErrorCode = 0;
    // The mass is looked at only for a usable load, so a bad number is reported ahead of a bad
    // mass. A mass of exactly 1000 is accepted.
    if (!usable(n, persistentData->loads))
        tempErrorCode = ALARM_LOAD_NO;
    else if (beyond(tempCmd.LoadData.Data.Mass, MAX_MASS))
        tempErrorCode = ALARM_MASS;
    if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest)) {
        for (int i = FIRST_ACR_ENTRY; i <= LAST_ACR_ENTRY; i++) {
            const LRob_typeServerACREntry &entry = acr->acrEntries[i];
            const USInt tool = entry.cmdMemory.toolNo;
            // Follows entry to tool to load. A queued command of type 2150 with tool 4 gives the
            // warning for load 7 if tools[4] is stored with LoadNo 7. The tool number comes from
            // the queue and was not checked here before, so tool < STORED_ENTRIES has to stand
            // ahead of the table read.
            if (entry.cmd.Type >= FIRST_MOTION_TYPE && entry.cmd.Type <= LAST_MOTION_TYPE && tool < STORED_ENTRIES &&
                persistentData->tools[tool].tool.Data.LoadNo == n) {
                *warningCode = WARNING_LOAD_IN_USE;
                break;
            }
        }
        RL_HandlerCallback(ins->m_write_load_data, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        // Tools hold the load by number, so replacing this entry changes the load for every tool
        // that points to it, without a change to the tool entries.
        if (tempErrorCode == 0) {
            persistentData->loads[n].load = tempCmd.LoadData;
            persistentData->loads[n].dataChanged = 0;
        }
        respondEmpty<LRob_typeServerRspWriteLoad_Data>("RL_Server_V1_WriteLoadData", dataChanged, rspData,
                                                       rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Takes four optional rates in hundredths, and stores what the bridge answers instead of what the
// PLC asked for. There is no interrupt handling here: the decision to execute is made locally, and
// the outcome goes through RL_DataOutcomeFixed.
void RL_Server_V1_WriteRobotDefaultDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                            Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                            Bool *error, Bool *aborted, Byte *rspData, UInt *rspDataLen,
                                            UInt *errorCode, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteRobotDefaultDynamics tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdWriteRobotDefaultDynamics>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotDefaultDynamics", &tempCmd), "APPLOG", RL_LOG_INFO);
    const LRob_typeServerRobotDynamicsTelegramm &rates = tempCmd.DefaultDynamics.Data;
    UInt tempErrorCode = 0;
    // A command with no rate at all is refused; one given rate is enough. Then the first rate out
    // of range decides the alarm: with velocity 10001 and jerk 20000 only the velocity alarm is
    // reported. A rate of 0 passes.
    if (rates.VelocityRate == RATE_NOT_GIVEN && rates.AccelerationRate == RATE_NOT_GIVEN &&
        rates.DecelerationRate == RATE_NOT_GIVEN && rates.JerkRate == RATE_NOT_GIVEN)
        tempErrorCode = ALARM_NO_RATE;
    else if (rates.VelocityRate != RATE_NOT_GIVEN && rates.VelocityRate > HIGHEST_RATE)
        tempErrorCode = ALARM_VELOCITY_RATE;
    else if (rates.AccelerationRate != RATE_NOT_GIVEN && rates.AccelerationRate > HIGHEST_RATE)
        tempErrorCode = ALARM_ACCELERATION_RATE;
    else if (rates.DecelerationRate != RATE_NOT_GIVEN && rates.DecelerationRate > HIGHEST_RATE)
        tempErrorCode = ALARM_DECELERATION_RATE;
    else if (rates.JerkRate != RATE_NOT_GIVEN && rates.JerkRate > HIGHEST_RATE)
        tempErrorCode = ALARM_JERK_RATE;
    // Fixed before the bridge is called, so it tells the outcome call that execution was
    // attempted, even if the bridge then sets tempErrorCode. In validation mode the checks above
    // are all that happens.
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        LRob_typeServerRobotDefaultDynamics_new &stored = persistentData->defaultDynamics.data;
        stored.TimeStamp = tempCmd.DefaultDynamics.Timestamp;
        LRob_typeServerRspWriteRobotDefaultDynamics tempRsp;
        // Gives the response defined content for the case that no reply is copied over it. The
        // reply goes into a separate variable, so tempRsp changes only when the call reports
        // success.
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        LRob_typeServerRspWriteRobotDefaultDynamics reply;
        if (RL_HandlerCallbackReply(ins->m_write_df_dy, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply))
            tempRsp = reply;
        if (tempErrorCode == 0) {
            const LRob_typeServerRobotDynamicsTelegramm &v = tempRsp.DefaultDynamicValues;
            // Converts hundredths to the stored unit: a reply of 5000 becomes 50.0 and 1234
            // becomes 12.34. Dividing by the double 100.0 keeps the decimals, which an integer
            // division would drop.
            stored.Data.VelocityRate = static_cast<Real>(v.VelocityRate / 100.0);
            stored.Data.AccelerationRate = static_cast<Real>(v.AccelerationRate / 100.0);
            stored.Data.DecelerationRate = static_cast<Real>(v.DecelerationRate / 100.0);
            stored.Data.JerkRate = static_cast<Real>(v.JerkRate / 100.0);
        }
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotDefaultDynamics", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

// The counterpart for absolute reference values, with the same local decision to execute. Mind the
// parameter order: errorCode comes before rspDataLen, the reverse of the other handlers. Both are
// UInt pointers, so swapped arguments compile without complaint.
void RL_Server_V1_WriteRobotReferenceDynamics(USInt cmdIDD, Byte *cmdData, Bool validateParameters,
                                              Bool abortRequest, Bool dataChanged, Bool *active, Bool *done,
                                              Bool *error, Bool *aborted, Byte *rspData, UInt *errorCode,
                                              UInt *rspDataLen, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteRobotReferenceDynamics tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdWriteRobotReferenceDynamics>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotReferenceDynamics", &tempCmd), "APPLOG", RL_LOG_INFO);
    const LRob_typeServerRobotReferenceDynamicsValues &refs = tempCmd.ReferenceDynamics.Data;
    UInt tempErrorCode = 0;
    // A negative value marks a reference that was not given. At least one has to be zero or above
    // for the command to mean anything.
    if (refs.VelocityReference < 0 && refs.AccelerationReference < 0 && refs.DecelerationReference < 0 &&
        refs.JerkReference < 0)
        tempErrorCode = ALARM_NO_REFERENCE;
    // Needs no else: when all four are negative, none is beyond its limit, so ALARM_NO_REFERENCE
    // survives this chain. A single negative value passes for the same reason and is handed on to
    // the bridge as it is.
    if (beyond(refs.VelocityReference, MAX_VELOCITY))
        tempErrorCode = ALARM_VELOCITY_REFERENCE;
    else if (beyond(refs.AccelerationReference, MAX_ACCELERATION))
        tempErrorCode = ALARM_ACCELERATION_REFERENCE;
    else if (beyond(refs.DecelerationReference, MAX_DECELERATION))
        tempErrorCode = ALARM_DECELERATION_REFERENCE;
    else if (beyond(refs.JerkReference, MAX_JERK))
        tempErrorCode = ALARM_JERK_REFERENCE;
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        LRob_typeServerRobotReferenceDynamicsDC &stored = persistentData->referenceDynamics;
        stored.data.TimeStamp = tempCmd.ReferenceDynamics.TimeStamp;
        printf("write_robot_reference_time_stamp:0x%x,0x%x\n", static_cast<unsigned>(stored.data.TimeStamp.Datee),
               static_cast<unsigned>(stored.data.TimeStamp.Time));
        stored.dataChanged = 0;
        LRob_typeServerRspWriteRobotReferenceDynamics tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        LRob_typeServerRspWriteRobotReferenceDynamics reply;
        if (RL_HandlerCallbackReply(ins->m_write_rf_dy, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode, &reply,
                                    sizeof reply))
            tempRsp = reply;
        // v refers to the response, so the values stored and logged are those the bridge returned,
        // not the ones in the command. A reference the PLC left negative can thus end up stored as
        // whatever the bridge filled in.
        const LRob_typeServerRobotReferenceDynamicsValues &v = tempRsp.ReferenceDynamicValues;
        if (tempErrorCode == 0)
            stored.data.Data = v;
        RL_Log("write_reference:" + str_double_to_char(v.VelocityReference, v.AccelerationReference,
                                                       v.DecelerationReference, v.JerkReference),
               "APPLOG", RL_LOG_INFO);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotReferenceDynamics", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

namespace {

// Lists the six negative limits first, then the six positive ones, each followed by a comma, the
// last one included.
std::string hardwareLimitLine(const LRob_typeServer_Kinematics_JointLimits &h)
{
    const Int values[12] = {h.J1_Neg, h.J2_Neg, h.J3_Neg, h.J4_Neg, h.J5_Neg, h.J6_Neg,
                            h.J1_Pos, h.J2_Pos, h.J3_Pos, h.J4_Pos, h.J5_Pos, h.J6_Pos};
    std::string line = "HardWareLimits:";
    for (Int v : values)
        line += str_int_to_char(v) + ",";
    return line;
}

}  // namespace

// Checks the requested joint limits against the hardware limits, then stores either them or, on a
// factory reset, the hardware limits themselves. Three checks run one after another without else,
// so the last one that fires decides the alarm: all zero before extended axes before range.
void RL_Server_V1_WriteRobotSWLimits(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                                     Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                     Byte *rspData, UInt *rspDataLen, UInt *errorCode,
                                     LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteRobotSWLimit tempCmd = RL_HandlerDecode<LRob_typeServerCmdWriteRobotSWLimit>(cmdData);
    const LRob_typeServer_Kinematics_JointLimits &hw = persistentData->hardwareLimits;
    if (dataChanged) {
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotSWLimits", &tempCmd), "APPLOG", RL_LOG_INFO);
        RL_Log(hardwareLimitLine(hw), "APPLOG", RL_LOG_INFO);
    }
    const LRob_typeServerRobotSWLimitValues &limits = tempCmd.SWLimits.Data;
    const Real lower[6] = {limits.JointLowerLimit.J1, limits.JointLowerLimit.J2, limits.JointLowerLimit.J3,
                           limits.JointLowerLimit.J4, limits.JointLowerLimit.J5, limits.JointLowerLimit.J6};
    const Real upper[6] = {limits.JointUpperLimit.J1, limits.JointUpperLimit.J2, limits.JointUpperLimit.J3,
                           limits.JointUpperLimit.J4, limits.JointUpperLimit.J5, limits.JointUpperLimit.J6};
    const Int hwNeg[6] = {hw.J1_Neg, hw.J2_Neg, hw.J3_Neg, hw.J4_Neg, hw.J5_Neg, hw.J6_Neg};
    const Int hwPos[6] = {hw.J1_Pos, hw.J2_Pos, hw.J3_Pos, hw.J4_Pos, hw.J5_Pos, hw.J6_Pos};
    UInt tempErrorCode = 0;
    bool outside = false;
    // Limits may equal the hardware limits but not exceed them. With hardware limits of -170 and
    // 170, a lower limit of -170 passes and -171 is refused.
    for (int k = 0; k < 6; k++)
        if (static_cast<Real>(hwNeg[k]) > lower[k] || static_cast<Real>(hwPos[k]) < upper[k])
            outside = true;
    // Catches pairs that each lie within the hardware range but are crossed, such as lower 10 and
    // upper 5. Equal values are accepted.
    for (int k = 0; k < 6; k++)
        if (lower[k] > upper[k])
            outside = true;
    // Logged here whatever dataChanged says, so that a refusal always leaves both the request and
    // the limits it was compared with in the log.
    if (outside) {
        tempErrorCode = ALARM_SW_LIMIT_RANGE;
        RL_Log(RL_CmdStr_Ex("RL_Server_V1_WriteRobotSWLimits", &tempCmd), "APPLOG", RL_LOG_INFO);
        RL_Log(hardwareLimitLine(hw), "APPLOG", RL_LOG_INFO);
    }
    const LRob_typeServerRobotExtendedJointPosition &el = limits.ExtendedJointLowerLimit;
    const LRob_typeServerRobotExtendedJointPosition &eu = limits.ExtendedJointUpperLimit;
    // Limits for E2 to E6 have to be exactly zero; one non-zero value on either side refuses the
    // whole command. E1 takes no part in this check.
    if (el.E2 != 0 || el.E3 != 0 || el.E4 != 0 || el.E5 != 0 || el.E6 != 0 || eu.E2 != 0 || eu.E3 != 0 ||
        eu.E4 != 0 || eu.E5 != 0 || eu.E6 != 0)
        tempErrorCode = ALARM_SW_LIMIT_EXTENDED;
    // Twelve zeros would pass the range check wherever the hardware range includes zero, yet would
    // leave no joint any room to move. One non-zero limit on one joint is enough to get past this
    // test.
    bool allZero = true;
    for (int k = 0; k < 6; k++)
        if (lower[k] != 0 || upper[k] != 0)
            allZero = false;
    if (allZero)
        tempErrorCode = ALARM_SW_LIMIT_ZERO;
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        RL_HandlerCallback(ins->m_write_sw_li, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        LRob_typeServerRobotSWLimitDC &stored = persistentData->swLimits;
        // Stored whatever the bridge reported.
        if (tempCmd.ResetToFactoryDefaults) {
            // Only the twelve joint fields are replaced in this branch. Everything else in
            // stored.data keeps its former content, whereas the other branch overwrites the
            // structure as a whole.
            LRob_typeServerRobotShortJointPosition &lo = stored.data.Data.JointLowerLimit;
            LRob_typeServerRobotShortJointPosition &hi = stored.data.Data.JointUpperLimit;
            lo.J1 = static_cast<Real>(hw.J1_Neg);
            lo.J2 = static_cast<Real>(hw.J2_Neg);
            lo.J3 = static_cast<Real>(hw.J3_Neg);
            lo.J4 = static_cast<Real>(hw.J4_Neg);
            lo.J5 = static_cast<Real>(hw.J5_Neg);
            lo.J6 = static_cast<Real>(hw.J6_Neg);
            hi.J1 = static_cast<Real>(hw.J1_Pos);
            hi.J2 = static_cast<Real>(hw.J2_Pos);
            hi.J3 = static_cast<Real>(hw.J3_Pos);
            hi.J4 = static_cast<Real>(hw.J4_Pos);
            hi.J5 = static_cast<Real>(hw.J5_Pos);
            hi.J6 = static_cast<Real>(hw.J6_Pos);
        } else {
            stored.data = tempCmd.SWLimits;
        }
        // Applies to both branches: after a reset, too, the stored limits count as unchanged.
        stored.dataChanged = 0;
        LRob_typeServerRspWriteRobotSWLimit tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        tempRsp.restartRequested = 0;
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}

namespace {

// Common body of the integer and real register writes. Cmd fixes the element type and with it the
// width of a register, so the registers pointer must address an array of that same type. The
// caller turns alarmCode into the status flags afterwards.
template <typename Cmd>
void writeRegisters(Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool interruptRequest,
                    Byte *registers, Byte *rspData, UInt *rspDataLen, UInt *alarmCode, Word *infoCode)
{
    Cmd tempCmd = RL_HandlerDecode<Cmd>(cmdData);
    // Lets the index check tell a slot that carries a value from an empty one. A value of 0 counts
    // as not given, although it is still written below if its slot has an index.
    bool valueGiven[REGISTER_SLOTS];
    for (int i = 0; i < REGISTER_SLOTS; i++)
        valueGiven[i] = tempCmd.Values[i] != 0;
    *infoCode = 0;
    *alarmCode = RL_DataCheckRegisterIndexes(tempCmd.Index, valueGiven, infoCode);
    if (RL_DataActionCall(*alarmCode, validateParameters, abortRequest, interruptRequest)) {
        // Index 0 marks an unused slot, so register 0 is never written. The offset is in bytes:
        // with four-byte values, index 3 starts at byte 12. No bound is tested here, which makes
        // the index check above a precondition. If two slots name the same register, the later
        // slot wins.
        for (int i = 0; i < REGISTER_SLOTS; i++)
            if (tempCmd.Index[i] != 0)
                // The registers sit unaligned in the packed system state.
                memcpy(registers + tempCmd.Index[i] * sizeof tempCmd.Values[i], &tempCmd.Values[i],
                       sizeof tempCmd.Values[i]);
        // Both register types answer with this structure, all zero.
        LRob_typeServerRspWriteIntegers tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
}

}  // namespace

// The cast to Byte pointer matters: the array is only ever reached by memcpy, never through a
// typed pointer that would assume alignment. The unnamed parameters, the command id and
// dataChanged, are not used because no bridge call or log line is made.
void RL_Server_WriteIntegers(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                             Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                             Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted, Word *infoCode,
                             LRob_typeSystemState *systemState)
{
    UInt alarmCode = 0;
    writeRegisters<LRob_typeServerCmdWriteIntegers>(cmdData, validateParameters, abortRequest, interruptRequest,
                                                    reinterpret_cast<Byte *>(systemState->registers.IntRegister),
                                                    rspData, rspDataLen,
                                                    &alarmCode, infoCode);
    RL_DataOutcomeInterruptAware(alarmCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Same path as the integer write. Only the command type and the register array differ, and the two
// have to be changed together.
void RL_Server_WriteReals(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                          Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                          UInt *rspDataLen, UInt *errorCode, Bool *interrupted, Word *infoCode,
                          LRob_typeSystemState *systemState)
{
    UInt alarmCode = 0;
    writeRegisters<LRob_typeServerCmdWriteReals>(cmdData, validateParameters, abortRequest, interruptRequest,
                                                 reinterpret_cast<Byte *>(systemState->registers.RealRegister),
                                                 rspData, rspDataLen,
                                                 &alarmCode, infoCode);
    RL_DataOutcomeInterruptAware(alarmCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Checks all eight slots before it writes any, so a number out of range leaves the persistent data
// untouched. The bridge is not involved, and the system state is accepted but not used.
void RL_Server_WriteSystemVariable(USInt, Byte *cmdData, Bool validateParameters, Bool abortRequest, Bool,
                                   Bool interruptRequest, Bool *active, Bool *done, Bool *error, Bool *aborted,
                                   Byte *rspData, UInt *rspDataLen, UInt *errorCode, Bool *interrupted,
                                   LRob_typeSystemState *, LRob_typePersistentData *persistenData)
{
    LRob_typeServerCmdWriteSystemVariable tempCmd =
        RL_HandlerDecode<LRob_typeServerCmdWriteSystemVariable>(cmdData);
    // No system variable has sub-parameters beyond 0.
    const USInt subindexUbound[SYSTEM_VARIABLES] = {};
    UInt tempErrorCode = 0;
    for (int i = 0; i < SYSVAR_SLOTS; i++) {
        // The variable number is tested first, as it is the index into subindexUbound. All bounds
        // there are 0, so any sub-parameter of 1 or more is refused.
        if (tempCmd.ParameterID[i] >= SYSTEM_VARIABLES || subindexUbound[tempCmd.ParameterID[i]] < tempCmd.SubParameterID[i]) {
            tempErrorCode = ALARM_INDEX_RANGE;
            break;
        }
    }
    if (RL_DataActionCall(tempErrorCode, validateParameters, abortRequest, interruptRequest)) {
        for (int i = 0; i < SYSVAR_SLOTS; i++) {
            // Always 0 under the current bounds, so only the first four characters of the name and
            // the first address element are reached. Raising a bound moves these offsets: sub 2
            // would start at character 8.
            const USInt sub = tempCmd.SubParameterID[i];
            if (tempCmd.ParameterID[i] == SYSVAR_USER_NAME)
                memcpy(&persistenData->masterData.RCUserDefinedName[4 * sub], tempCmd.Data[i], 4);
            else if (tempCmd.ParameterID[i] == SYSVAR_IP_ADDRESS)
                persistenData->otherSystemVariables.ipAddress[sub] = tempCmd.Data[i][0];
            else
                tempErrorCode = ALARM_INDEX_RANGE;
        }
        LRob_typeServerRspWriteIntegers tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeInterruptAware(tempErrorCode, abortRequest, interruptRequest, active, done, error, errorCode, aborted,
                          interrupted);
}

// Area numbers run from 0 to 10, and unlike tools and loads number 0 is a normal entry. There is
// neither an availability check nor an in-use warning.
void RL_Server_WriteWorkArea(USInt cmdIDD, Byte *cmdData, Bool validateParameters, Bool abortRequest,
                             Bool dataChanged, Bool *active, Bool *done, Bool *error, Bool *aborted, Byte *rspData,
                             UInt *rspDataLen, UInt *errorCode, LRob_typePersistentData *persistentData)
{
    static RobotSimData *const ins = RobotSimData::instance();
    LRob_typeServerCmdWriteWorkArea tempCmd = RL_HandlerDecode<LRob_typeServerCmdWriteWorkArea>(cmdData);
    if (dataChanged)
        RL_Log(RL_CmdStr_Ex("RL_Server_WriteWorkArea", &tempCmd), "APPLOG", RL_LOG_INFO);
    UInt tempErrorCode = 0;
    // The execution call checks the number too: the table holds 11 entries.
    if (tempCmd.WorkAreaNo > HIGHEST_WORK_AREA)
        tempErrorCode = ALARM_INDEX_RANGE;
    const bool executed = tempErrorCode == 0 && !validateParameters;
    if (executed) {
        RL_HandlerCallback(ins->m_write_workarea, &tempCmd, sizeof tempCmd, cmdIDD, &tempErrorCode);
        // Stored whether or not the bridge set an error; that error is still reported by the
        // outcome call. The index is within the table because executed requires the number check
        // to have passed.
        persistentData->workAreas[tempCmd.WorkAreaNo].Workarea = tempCmd.WorkAreaData;
        LRob_typeServerRspWriteWorkArea tempRsp;
        memset(static_cast<void *>(&tempRsp), 0, sizeof tempRsp);
        if (dataChanged)
            RL_Log(RL_CmdStr_Ex("RL_Server_WriteWorkArea", &tempRsp), "APPLOG", RL_LOG_INFO);
        RL_HandlerRespond(tempRsp, rspData, rspDataLen);
    }
    RL_DataOutcomeFixed(tempErrorCode, executed, abortRequest, active, done, error, errorCode, aborted);
}
