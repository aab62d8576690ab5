// The data sheet: construction and defaults, the per-cycle entry and the
// motion feedback of the bridge.

#include "plcsrv/datasheet/robot_sim_data.h"
#include "plcsrv/datasheet/robot_sim_data_testhooks.h"

#include <math.h>
#include <string.h>

#include <string>

#include "plcsrv/datasheet/command_catalogue.h"
#include "plcsrv/datasheet/datasheet_access.h"
#include "plcsrv/datasheet/kinematics_presets.h"
#include "plcsrv/datasheet/library_log.h"
#include "plcsrv/framework/dsexchange.h"
#include "plcsrv/server/server_network.h"
#include "plcsrv/server/server_network_testhooks.h"
#include "plcsrv/server/task_manager.h"
#include "plcsrv/server/task_manager_testhooks.h"
#include "plcsrv/server/interrupt_recall_testhooks.h"

// ACR entry states the motion feedback looks at.
enum { ACR_BUFFERED = 2, ACR_IN_PLANNER = 3, ACR_ACTIVE = 4, ACR_DONE = 10, ACR_ABORTED = 14, ACR_ERROR = 15 };

// The object has static storage, so members that neither this list nor the init routine names
// start as zero bytes. RL_ts gets its value here only; a later RobotSimData_init_all_parameter
// leaves it as it is.
RobotSimData::RobotSimData()
    : statConfig(), statSystemState(), statPersistentData(), RL_ts(), emptyDataACRandState()
{
    // Both pointers are set once, outside the init routine, so a re-initialisation keeps them; the
    // two objects are reset in place and the addresses stay valid.
    instSimRobot = Sim_Robot::instance();
    instPathPlanner = RL_PathPlanner::instance();
    RobotSimData_init_all_parameter();
}

// The sheet is built on the first call, which the C++ runtime makes thread-safe. Code that runs
// inside the constructor must not call this function, because re-entering the initialisation of a
// local static is undefined behaviour.
RobotSimData *RobotSimData::instance()
{
    static RobotSimData sheet;
    return &sheet;
}

// Runs from the constructor and again from PlcLibraryResetForTest. The records are zeroed first
// and the non-zero defaults follow; an assignment moved above its memset would be wiped.
void RobotSimData::RobotSimData_init_all_parameter()
{
    memset(static_cast<void *>(&statLoggingDB), 0, sizeof statLoggingDB);
    // The parameter record is a member, so it always exists.
    statParameter = &parameterRecord;
    // The size is that of the record, not of the pointer, and statParameter must already point at
    // parameterRecord here.
    memset(static_cast<void *>(statParameter), 0, sizeof *statParameter);
    memset(static_cast<void *>(&statCyclic), 0, sizeof statCyclic);
    memset(static_cast<void *>(&statOptionalCyclic), 0, sizeof statOptionalCyclic);
    memset(static_cast<void *>(&statAcr), 0, sizeof statAcr);
    statConfig = LRobt_TEMPCONFIG();
    statSystemState = LRob_typeSystemState();
    statPersistentData = LRob_typePersistentData();
    // The three memsets after the value assignments also clear padding bytes and override any
    // default member values. These records are copied out whole by the pvl_get functions, padding
    // included.
    memset(static_cast<void *>(&statConfig), 0, sizeof statConfig);
    memset(static_cast<void *>(&statSystemState), 0, sizeof statSystemState);
    memset(static_cast<void *>(&statPersistentData), 0, sizeof statPersistentData);
    statSystemState.operationMode = 4;
    memset(static_cast<void *>(&statSimulationInterface), 0, sizeof statSimulationInterface);
    statOnlySyslogCycle = 0;
    statUnitTestMode = 0;
    statWorkHourCounter = 0.0;
    memset(static_cast<void *>(&statRobotKinematics), 0, sizeof statRobotKinematics);
    statRobotInitialized = 1;
    statFkErr = 0;
    timeout_count = 0;
    timeout_count_zero_bit = 0;
    memset(static_cast<void *>(&RL_Debug), 0, sizeof RL_Debug);
    memset(static_cast<void *>(&DB_ROBOT_PA), 0, sizeof DB_ROBOT_PA);
    emptyDataACRandState = LRob_EmptyData_Struct();
    init_robot_vendor();
    statPersistentData.srciVersion.major = 1;
    statPersistentData.srciVersion.minor = 1;
    // The value 256 is entered twice for each direction, here in the configuration and below in
    // the cyclic header. Both records were zeroed above, so these lines have to stay after the
    // memsets.
    statConfig.Calculated.Telegrammdata.ClientServer.Telegramm.COUNT = 256;
    statConfig.Calculated.Telegrammdata.ServerClient.Telegramm.COUNT = 256;
    statCyclic.ClientToServer.telegramLengthClientServer = 256;
    statCyclic.ClientToServer.telegramLengthServerClient = 256;
    // Needs statParameter set and its record zeroed, which happened at the top of this function.
    RobotSimData_init_Group_parameters();
    m_switch_sequence_need_resend = 1;
    rp_config_mode[0] = 0x11;
    rp_config_mode[1] = 0x01;
    rp_turn_mode = 2;
    rp_ori_mode = 1;
    sync_during_time = 0.0;
    m_open_interface = false;
// Turns each row of the slot lists into one null assignment, so a slot added to a list is cleared
// without a change here.
#define RL_SLOT_CLEAR(pvlName, setter, slot) slot = nullptr;
    RL_PLAIN_CALLBACK_SLOTS_A(RL_SLOT_CLEAR)
    RL_PLAIN_CALLBACK_SLOTS_B(RL_SLOT_CLEAR)
#undef RL_SLOT_CLEAR
    m_enable_robot_para = nullptr;
    // This slot and m_enable_robot_para stand outside the lists and are cleared by hand.
    m_set_sequence = nullptr;
}

// The leading :: selects the free function; the bare name would find this member, which takes no
// argument. It also runs from pvl_set_init_parameter, and then on a record the caller has filled
// instead of a zeroed one.
void RobotSimData::RobotSimData_init_Group_parameters()
{
    ::RobotSimData_init_Group_parameters(statParameter);
}

void RobotSimData::init_robot_vendor()
{
    ::init_robot_vendor(Kinematics_New1);
}

// The two telegram buffers have the same type, so the compiler does not notice a swap: this
// function takes server-to-client first, while RL_ServerNetwork takes client-to-server first.
// pvl_interpreter calls it with the data lock held.
void RobotSimData::RL_Interpreter(LRob_typeSimInterfaceInput *, LRob_typeSimInterfaceOutput *,
                                  Byte *communicationServerClient, Byte *communicationClientServer)
{
    // Whole hours are derived anew before the network step, so 12.75 in workingTime gives 12.0. A
    // workingHours value supplied through pvl_set_init_parameter therefore lasts only until the
    // next cycle.
    statPersistentData.workingHours = static_cast<Real>(floor(statPersistentData.workingTime));
    RL_ServerNetwork(&statSimulationInterface, communicationClientServer, communicationServerClient, &statLoggingDB,
                     &statSystemState, &statPersistentData, statParameter, &statCyclic, &statOptionalCyclic, &statAcr,
                     instSimRobot, instPathPlanner, &statConfig);
}

// The line number comes in as an argument because __LINE__ written in here would give this one
// line for every message.
static std::string motionPrefix(int line)
{
    return gen_function_line_info("set_robot_motion_state", line);
}

// Translates the reported state into planner flags and the isMoving bit. Done, Pause and Error add
// their own flag and leave the others as they were; only Stop clears the set first.
void RobotSimData::set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code)
{
    LRob_typeServerTelegramHeaderCyclicState &cyclicState = statCyclic.ServerToClient.state;
    RL_PathPlanner *planner = instPathPlanner;
    const std::string stateText = std::to_string(static_cast<int>(state)) + ",";
    switch (state) {
    case LRob_typeServerMotionStateStop:
        RL_Log(motionPrefix(__LINE__) + "stop.$$state:" + stateText, "APPLOG", RL_LOG_INFO);
        // Has to come before segmentAborted is set, since it clears that flag as well.
        planner->clear_all_param();
        cyclicState.StatusDWord.isMoving = 0;
        planner->segmentAborted = 1;
        break;
    case LRob_typeServerMotionStateDone:
        RL_Log(motionPrefix(__LINE__) + "done.$$state:" + stateText, "APPLOG", RL_LOG_INFO);
        cyclicState.StatusDWord.isMoving = 0;
        planner->segmentDone = 1;
        break;
    case LRob_typeServerMotionStatePause:
        RL_Log(motionPrefix(__LINE__) + "pause.$$state:" + stateText, "APPLOG", RL_LOG_INFO);
        cyclicState.StatusDWord.isMoving = 0;
        planner->segmentInterrupt = 1;
        break;
    case LRob_typeServerMotionStateMove:
        // Move changes this bit alone: no segment flag, not even segmentActive, and no log line.
        cyclicState.StatusDWord.isMoving = 1;
        break;
    case LRob_typeServerMotionStateError:
        RL_Log(motionPrefix(__LINE__) + "errror.$$state:" + stateText, "APPLOG", RL_LOG_INFO);
        cyclicState.StatusDWord.isMoving = 0;
        planner->segmentError = 1;
        // clear_all_param does not touch the code, so it is still there after a later Stop.
        planner->segmentErrorCode = static_cast<UInt>(error_code);
        break;
    default:
        cyclicState.StatusDWord.isMoving = 0;
        break;
    }
}

// Leaves planner->cmdID alone, so the progress is not tied to a particular command.
void RobotSimData::set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress)
{
    set_robot_motion_state(state, error_code);
    instPathPlanner->progress = progress;
}

// Feedback for one ACR entry: index 50 is the last accepted, and 51 only logs a warning and
// updates isMoving. For an entry of type 2001 in state 4, Done with progress 100 stores the
// progress, sets cmdID and cmdID_motion, raises segmentDone and clears isMoving.
void RobotSimData::set_robot_motion_state(USInt cmdID, LRob_typeServerMotionStateEnum state, int error_code,
                                          int progress)
{
    // The bridge passes any byte; entries and cmdID_motion hold 51.
    if (cmdID >= RL_ACR_ENTRIES) {
        RL_Log(motionPrefix(__LINE__) + "ACR index out of range:" + std::to_string(cmdID), "APPLOG", RL_LOG_WARN);
        statCyclic.ServerToClient.state.StatusDWord.isMoving = (state == LRob_typeServerMotionStateMove) ? 1 : 0;
        return;
    }
    const LRob_typeServerACREntry &entry = statAcr.acrEntries[cmdID];
    // Entries in state 10, 14 or 15 are finished, so late feedback cannot raise a segment flag for
    // them. Type 2000 itself is excluded too.
    if (entry.cmd.Type > 2000 && entry.state != ACR_ABORTED && entry.state != ACR_ERROR && entry.state != ACR_DONE) {
        // Index and progress first, so a handler that sees the segment flag
        // also sees which command it belongs to.
        RL_PathPlanner *planner = instPathPlanner;
        planner->progress = progress;
        // During Move, cmdID keeps naming the command of the last other report.
        if (state != LRob_typeServerMotionStateMove)
            planner->cmdID = cmdID;
        // Pause is absent here: it sets cmdID but does not mark the entry in cmdID_motion.
        if ((state == LRob_typeServerMotionStateStop || state == LRob_typeServerMotionStateError ||
             state == LRob_typeServerMotionStateDone) &&
            (entry.state == ACR_BUFFERED || entry.state == ACR_IN_PLANNER || entry.state == ACR_ACTIVE))
            planner->cmdID_motion[cmdID] = cmdID;
        set_robot_motion_state(state, error_code);
    }
    // Stands outside the condition, so the bit also follows reports for entries that were filtered
    // out above.
    statCyclic.ServerToClient.state.StatusDWord.isMoving = (state == LRob_typeServerMotionStateMove) ? 1 : 0;
    RL_Log(motionPrefix(__LINE__) + "cmd-type:" + std::to_string(entry.cmd.Type) + "," + "cmd-state:" +
               std::to_string(entry.state),
           "APPLOG", RL_LOG_INFO);
}

// Hands out the live record, not a copy, and takes no lock itself.
LRob_typeServerAxesGroupParameter *RL_getAxesGroupParameter(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return sheet->statParameter;
}

USInt RL_getClientLogLevel(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return sheet->statSystemState.clientLogLevel;
}

LRob_typeServerDebugStruct *RL_getDebugDB(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return &sheet->RL_Debug;
}

LRob_typeServerRLTestConfig *RL_Test_Config(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return &sheet->RL_ts;
}

LRob_typeServer_DB_ROBOT_PARAMETERS *RL_getDBRobotParameter(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return &sheet->DB_ROBOT_PA;
}

LRob_EmptyData_Struct *RL_getEmptyData(void)
{
    static RobotSimData *const sheet = RobotSimData::instance();
    return &sheet->emptyDataACRandState;
}

// Resets the shared objects in place. Registered callbacks are cleared as well, so a test has to
// register its own again. Emptying the log queue last also drops lines written by the earlier
// steps.
void PlcLibraryResetForTest(void)
{
    RobotSimData::instance()->RobotSimData_init_all_parameter();
    Sim_Robot::instance()->reset();
    RL_PathPlanner::instance()->reset();
    RL_ServerNetworkReset();
    RL_TaskManagerResetForTest();
    RL_InterruptRecallResetForTest();
    RL_charLogData.clear_queue();
}
