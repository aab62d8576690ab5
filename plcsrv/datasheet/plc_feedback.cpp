// The library interface through which the bridge reports the robot's state:
// motion states, completed stops and interrupts, power state, operation mode,
// alarms, jog distance, current position and a few settings. Every entry
// point does its work under the library's data lock.

#include <stdio.h>
#include <string.h>

#include <string>

#include "plcsrv/datasheet/command_names.h"
#include "plcsrv/datasheet/library_lock.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/datasheet/record_texts.h"
#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/server_state.h"
#include "plcsrv_interface.h"

// Lies outside the usable slots 0 to 48, so an index holding it can't be taken for a stored alarm.
enum { NO_ALARM_ENTRY = 255 };

// Both pointers are set once during static initialization and used without a null test, so no
// entry point may be called from an initializer that could run earlier.
static RobotSimData *const ins = RobotSimData::instance();
static Sim_Robot *const robot_ins = Sim_Robot::instance();

// Stands outside the extern "C" block because only one function of an overloaded name can have C
// linkage, and the form with progress has it.
void pvl_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code)
{
    RL_DataLockScope lock;
    ins->set_robot_motion_state(state, error_code);
}

namespace {

// The first free entry among those the bridge may fill, or -1.
int freeAlarmEntry(const LRob_typeAlarmMessageLog &log)
{
    // The caller must hold the data lock from this search until the entry is filled, or two
    // threads could pick the same slot. Unlike the alarm functions of the log, the reports here
    // never displace a stored alarm.
    for (int i = 0; i < RL_ALARM_LOG_ENTRIES_USED; ++i)
        if (log.messageEntries[i].message.MsgType == 0)
            return i;
    return -1;
}

// A controller alarm message; the text is cut to the 256-byte field.
LRob_typeServerAlarmMessage alarmMessage(SInt severity, Word code, const std::string &text)
{
    // AcrID and CmdType are not set here; pvl_report_warning adds them when the command number is
    // in range. The group written to MsgType is what makes the slot count as taken once the
    // message is copied in.
    LRob_typeServerAlarmMessage message;
    const size_t length = text.size() < sizeof message.Text ? text.size() : sizeof message.Text;
    message.Timestamp = RD_SYS_T();
    message.MsgType = RL_ALARM_GROUP_RC;
    message.Severity = severity;
    message.ErrorCode = code;
    memcpy(message.Text, text.data(), length);
    message.Textlength = static_cast<UInt>(length);
    return message;
}

void logAlarmLogFull(const char *function, Word code)
{
    RL_Log(gen_function_line_info(function, __LINE__) + "alarm message log full, not entered:" +
               str_int_to_char_0x(code),
           "APPLOG", RL_LOG_WARN);
}

// Replaces one stored record by the caller's, keeping its time stamp (the
// first 6 bytes).
template <typename Record>
void replaceKeepingTimeStamp(Record &target, const unsigned char *input)
{
    // The input carries no length, so the caller must supply a complete record of the type that
    // belongs to the item.
    Record incoming;
    Deserialize(input, &incoming, static_cast<KELM_INT32>(sizeof incoming));
    RL_Log("sync-item:" + Rl_StrDataEx(incoming), "APPLOG", RL_LOG_INFO);
    // The old stamp has to be saved before the record is overwritten and put back afterwards. This
    // relies on the time stamp being the first member of every Record type used here.
    LRob_typeServerTimeStamp stamp;
    memcpy(&stamp, &target, sizeof stamp);
    memcpy(static_cast<void *>(&target), &incoming, sizeof target);
    memcpy(static_cast<void *>(&target), &stamp, sizeof stamp);
}

}  // namespace

extern "C" {

void pvl_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress)
{
    RL_DataLockScope lock;
    ins->set_robot_motion_state(state, error_code, progress);
}

void pvl_set_robot_motion_state_1(USInt cmdid, LRob_typeServerMotionStateEnum state, KELM_INT32 error_code,
                                  KELM_INT32 progress)
{
    // Logged before the lock is taken, so the call shows in the log even while it waits for the
    // cycle to finish.
    RL_Log(gen_function_line_info("pvl_set_robot_motion_state_1", __LINE__) + "cmdid:" + std::to_string(cmdid) + "," +
               "state:" + std::to_string(static_cast<int>(state)) + ",error_code:" + std::to_string(error_code) +
               ",progress:" + std::to_string(progress),
           "InterfaceLog", RL_LOG_INFO);
    RL_DataLockScope lock;
    ins->set_robot_motion_state(cmdid, state, error_code, progress);
}

void pvl_set_stop_completed(void)
{
    RL_DataLockScope lock;
    // The result stays local: the caller is not told how the transaction ended.
    // pvl_rl_server_state is the variant that hands it back.
    Word result = 0;
    RL_ServerState(118, &result, &ins->statSystemState, &ins->statLoggingDB);
}

void pvl_set_interrupt_completed(void)
{
    {
        RL_DataLockScope lock;
        Word result = 0;
        RL_ServerState(119, &result, &ins->statSystemState, &ins->statLoggingDB);
        // Read after the transaction, so the test sees the state it left behind. Only the Position
        // part is replaced, by the one last reported through pvl_set_current_pos; the other fields
        // of leavingPos stay. Without a leaving position nothing is copied.
        auto &path = ins->statSystemState.taskManager.sequencing.path;
        if (path.hasLeavingPos) {
            memcpy(&path.leavingPos.Position, &robot_ins->currentPos.Cartesian.Position,
                   sizeof path.leavingPos.Position);
            RL_Log(std::string("GroupInte:") + "leaving pos:" + Rl_StrDataEx(path.leavingPos), "APPLOG",
                   RL_LOG_INFO);
        }
    }
    RL_Log("pvl_set_interrupt_completed", "APPLOG", RL_LOG_INFO);
}

void pvl_robot_init_complete_set_operation_mode_to_mox(USInt op_mode)
{
    // Any other mode is ignored without a log line, and the stored mode stays as it was.
    if (op_mode != 4 && op_mode != 5 && op_mode != 6)
        return;
    RL_DataLockScope lock;
    ins->statSystemState.operationMode = op_mode;
}

void pvl_rl_server_state(USInt transaction, Word *error)
{
    // Without a place for the error the transaction is not run at all.
    if (error == nullptr)
        return;
    RL_DataLockScope lock;
    RL_ServerState(transaction, error, &ins->statSystemState, &ins->statLoggingDB);
}

void pvl_set_jog_distance_togo(Bool is)
{
    RL_DataLockScope lock;
    ins->statSystemState.cmdMemory.jog.distanceReached = is;
}

void pvl_report_warning(USInt cmdid, Word warning_code, std::string text)
{
    RL_Log("pvl_report_warning:parma:cmdid:" + std::to_string(cmdid) + "warning_code:" +
               std::to_string(warning_code) + ",text:" + text,
           "APPLOG", RL_LOG_INFO);
    // Code 0 leaves only the log line above and takes no slot.
    if (warning_code == 0)
        return;
    RL_DataLockScope lock;
    LRob_typeAlarmMessageLog &log = ins->statSystemState.alarmMessageLog;
    const int slot = freeAlarmEntry(log);
    if (slot < 0) {
        logAlarmLogFull("pvl_report_warning", warning_code);
        return;
    }
    LRob_typeServerAlarmMessage message = alarmMessage(RL_LOG_WARN, warning_code, text);
    // The bound protects the index into acrEntries. A number beyond it doesn't lose the warning,
    // which is then entered without a command's ID and type.
    if (cmdid < RL_ACR_ENTRIES) {
        message.AcrID = cmdid;
        message.CmdType = ins->statAcr.acrEntries[cmdid].cmd.Type;
    }
    // The slot may still carry the mark of an earlier alarm, and the copy below covers only the
    // message part.
    log.messageEntries[slot].processed = 0;
    memcpy(static_cast<void *>(&log.messageEntries[slot].message), &message, sizeof message);
}

// One call serves two purposes, chosen by the value in index: 0 to 48 updates the processed mark
// of that stored alarm, 49 or more enters a new one and returns its slot. The caller must
// therefore start with a value such as 255, since 0 would be read as slot 0.
void pvl_report_error_warning(SInt *index, Bool isprocessed, Word code, SInt Severity, std::string text)
{
    if (index == nullptr)
        return;
    RL_DataLockScope lock;
    LRob_typeAlarmMessageLog &log = ins->statSystemState.alarmMessageLog;
    // Read as unsigned, so a stored 255 compares as 255 and not as -1.
    const USInt kept = *index;
    if (kept < RL_ALARM_LOG_ENTRIES_USED) {
        // Only the alarm this index was given for: after a reset the slot
        // may hold a newer one.
        LRob_typeServerAlarmMessageLogEntry &entry = log.messageEntries[kept];
        // With index 7, the mark changes only if slot 7 is in use and holds the same code.
        // Otherwise the call is just logged; index keeps its value either way.
        if (entry.message.MsgType != 0 && entry.message.ErrorCode == code) {
            entry.processed = isprocessed;
        } else {
            RL_Log(gen_function_line_info("pvl_report_error_warning", __LINE__) + "stale alarm index:" +
                       std::to_string(kept) + ",code:" + str_int_to_char_0x(code),
                   "APPLOG", RL_LOG_WARN);
        }
        return;
    }
    if (code == 0) {
        *index = NO_ALARM_ENTRY;
        return;
    }
    const int slot = freeAlarmEntry(log);
    // Giving back 255 makes the caller's next report try for a free slot again.
    if (slot < 0) {
        *index = NO_ALARM_ENTRY;
        logAlarmLogFull("pvl_report_error_warning", code);
        return;
    }
    LRob_typeServerAlarmMessageLogEntry entry;
    entry.message = alarmMessage(Severity, code, text);
    // A new alarm starts unprocessed whatever isprocessed says; the argument counts only on later
    // calls with the returned index.
    entry.processed = 0;
    memcpy(static_cast<void *>(&log.messageEntries[slot]), &entry, sizeof entry);
    *index = static_cast<SInt>(slot);
}

void pvl_set_ra_state(USInt transaction)
{
    RL_DataLockScope lock;
    LRob_typeSystemState &state = ins->statSystemState;
    // Read before the transaction, and used only for the log line.
    const USInt current = state.state.rcPowerState;
    RL_Log(gen_function_line_info("pvl_set_ra_state", __LINE__) + ":param:" + std::to_string(transaction) +
               ",cur_state:" + std::to_string(current),
           "APPLOG", RL_LOG_INFO);
    // Straight to the power machine: no last transaction is recorded.
    RL_Server_RaPowerState(transaction, state.syncReaction, &state.state, &ins->statLoggingDB);
}

void pvl_set_switch_sequence_need_resend(Bool tmp)
{
    RL_DataLockScope lock;
    ins->m_switch_sequence_need_resend = tmp;
}

void pvl_set_return_to_primary_behaviors(Byte *ConfigMode, USInt OriMode, USInt TurnMode)
{
    RL_DataLockScope lock;
    // A null pointer keeps both stored bytes while the other two modes are still replaced;
    // otherwise it must point to at least two bytes.
    if (ConfigMode != nullptr) {
        ins->rp_config_mode[0] = ConfigMode[0];
        ins->rp_config_mode[1] = ConfigMode[1];
    }
    ins->rp_ori_mode = OriMode;
    ins->rp_turn_mode = TurnMode;
}

void pvl_set_trigger_mechanism_supported(Bool tmp)
{
    RL_DataLockScope lock;
    ins->m_trigger_mechanism_supported = tmp;
}

void pvl_set_current_pos(LRob_typeServerRobotPosition *pos, Real _override)
{
    if (pos == nullptr)
        return;
    RL_DataLockScope lock;
    // One lock covers the simulated robot, the cyclic data and the tool and frame numbers, so the
    // cycle never sees joints from one report beside a Cartesian position from another.
    memcpy(static_cast<void *>(&robot_ins->currentPos), pos, sizeof *pos);
    robot_ins->override = _override;
    auto &toClient = ins->statOptionalCyclic.ServerToClient;
    memcpy(&toClient.ReceiveJointPos.Data.Joint, &pos->Joint.Joint, sizeof toClient.ReceiveJointPos.Data.Joint);
    memcpy(&toClient.ReceiveCartesianPos.Data.Position, &pos->Cartesian.Position,
           sizeof toClient.ReceiveCartesianPos.Data.Position);
    toClient.ReceiveCartesianPos.Data.CoordinateSystem = pos->CoordinateSystem;
    toClient.ReceiveCartesianPos.Data.CurrentCoordinateSystem = pos->CoordinateSystem;
    ins->statSystemState.mostRecentActiveToolNo = pos->CoordinateSystem.ToolNo;
    ins->statSystemState.mostRecentActiveFrameNo = pos->CoordinateSystem.FrameNo;
}

void pvl_set_sync_item_parameters(LRob_typeSynItemEnum item, USInt no, unsigned char *input)
{
    if (input == nullptr)
        return;
    // The number indexes the arrays directly, so entry 0 can't be replaced from here; 0 and 20 are
    // both ignored. Work areas stop at 10, and the three single records below don't look at the
    // number.
    const bool numbered19 = no >= 1 && no <= 19;
    RL_DataLockScope lock;
    LRob_typePersistentData &data = ins->statPersistentData;
    switch (item) {
    case LRob_typeSynItemTool:
        // Returns rather than breaks because the printf below indexes the array with the same
        // number.
        if (!numbered19)
            return;
        replaceKeepingTimeStamp(data.tools[no], input);
        printf("Interface: tool data changed: %d, tool x: %f\n", data.tools[no].dataChanged,
               static_cast<double>(data.tools[no].tool.Data.X));
        break;
    case LRob_typeSynItemFrame:
        if (numbered19)
            replaceKeepingTimeStamp(data.frames[no], input);
        break;
    case LRob_typeSynItemLoad:
        if (numbered19)
            replaceKeepingTimeStamp(data.loads[no], input);
        break;
    case LRob_typeSynItemWorkArea:
        if (no >= 1 && no <= 10)
            replaceKeepingTimeStamp(data.workAreas[no], input);
        break;
    case LRob_typeSynItemReference:
        replaceKeepingTimeStamp(data.referenceDynamics, input);
        break;
    case LRob_typeSynItemDefault:
        replaceKeepingTimeStamp(data.defaultDynamics, input);
        break;
    case LRob_typeSynItemSWLimits:
        replaceKeepingTimeStamp(data.swLimits, input);
        break;
    default:
        break;
    }
}

}  // extern "C"
