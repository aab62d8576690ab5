/*
 * Gathers the library's records and callback pointers in one RobotSimData object, reached through
 * instance(). The pvl_ functions copy records in and out and register callbacks, RL_Interpreter
 * passes the records to the server network once per cycle, and set_robot_motion_state reports
 * motion outcomes through the planner flags and the isMoving bit. Two macro lists describe the
 * plain slots, and the members, setters, null defaults and exported registration functions are all
 * generated from them. The class does no locking: the pvl_ functions that touch it take the data
 * lock first.
 */
#ifndef PLCSRV_DATASHEET_ROBOT_SIM_DATA_H
#define PLCSRV_DATASHEET_ROBOT_SIM_DATA_H

// The data sheet of the PLC library: one object per process holding what the
// library keeps between PLC cycles, and the bridge's callback slots.

#include "datasheet_types.h"
#include "plcsrv_interface.h"
#include "plcsrv/datasheet/sim_robot.h"

// The 39 plain callback slots with their interface function and data-sheet
// setter, in slot order; the enable-with-parameters slot (38) sits between
// m_inverse_kinematics and m_clear_rc_buffer and has its own setter.
#define RL_PLAIN_CALLBACK_SLOTS_A(X)                                                                   \
    X(pvl_set_robot_enable_funs, set_robot_enable_funs, m_enable_robot)                                \
    X(pvl_set_read_tool_data_funs, set_read_tool_data_funs, m_read_tool_data)                          \
    X(pvl_set_write_tool_data_funs, set_write_tool_data_funs, m_write_tool_data)                       \
    X(pvl_set_read_frame_data_funs, set_read_frame_data_funs, m_read_frame_data)                       \
    X(pvl_set_write_frame_data_funs, set_write_frame_data_funs, m_write_frame_data)                    \
    X(pvl_set_write_load_data_funs, set_write_load_data_funs, m_write_load_data)                       \
    X(pvl_set_read_load_data_funs, set_read_load_data_funs, m_read_load_data)                          \
    X(pvl_set_write_robot_reference_dynamic_funs, set_write_robot_reference_dynamic_funs, m_write_rf_dy) \
    X(pvl_set_read_robot_reference_dynamic_funs, set_read_robot_reference_dynamic_funs, m_read_rf_dy)  \
    X(pvl_set_write_robot_defualt_dynamic_funs, set_write_robot_defualt_dynamic_funs, m_write_df_dy)   \
    X(pvl_set_read_robot_defualt_dynamics_funs, set_read_robot_defualt_dynamics_funs, m_read_df_dy)    \
    X(pvl_set_write_robot_software_limit_funs, set_write_robot_software_limit_funs, m_write_sw_li)     \
    X(pvl_set_read_robot_software_limit_funs, set_read_robot_software_limit_funs, m_read_sw_li)        \
    X(pvl_set_read_actual_position_funs, set_read_actual_position_funs, m_read_actual_pos)             \
    X(pvl_set_move_axes_absolute_funs, set_move_axes_absolute_funs, m_move_axes_abs)                   \
    X(pvl_set_group_reset_funs, set_group_reset_funs, m_group_reset)                                   \
    X(pvl_set_robot_read_data_funs, set_robot_read_data_funs, m_robot_read_data)                       \
    X(pvl_set_move_linear_absolute_funs, set_move_linear_absolute_funs, m_move_linear_abs)             \
    X(pvl_set_move_direct_absolute_funs, set_move_direct_absolute_funs, m_move_dir_abs)                \
    X(pvl_set_set_operate_mode_funs, set_set_operate_mode_funs, m_set_op_mode)                         \
    X(pvl_set_change_speed_override_funs, set_change_speed_override_funs, m_change_sp_ov)              \
    X(pvl_set_group_stop_funs, set_group_stop_funs, m_group_stop)                                      \
    X(pvl_set_group_continue_funs, set_group_continue_funs, m_group_continue)                          \
    X(pvl_set_group_pause_funs, set_group_pause_funs, m_group_pause)                                   \
    X(pvl_set_read_digital_input, set_read_digital_io_input, m_read_digital_input)                     \
    X(pvl_set_read_digital_output, set_read_digital_io_output, m_read_digital_ouput)                   \
    X(pvl_set_write_digital_output, set_write_digital_io_output, m_write_digital_ouput)                \
    X(pvl_set_exchange_configuration_funs, set_exchange_configuration_funs, m_exchange_configure)      \
    X(pvl_set_move_linear_relative_funs, set_move_linear_relative_funs, m_move_linear_relative)        \
    X(pvl_set_move_joint_relative_funs, set_move_joint_relative_funs, m_move_joint_relative)           \
    X(pvl_set_move_linear_relative_tools_funs, set_move_linear_relative_tools_funs,                    \
      m_move_linear_relative_tools)                                                                    \
    X(pvl_set_robot_disable_funs, set_disable_robot_funs, m_disable_robot)                             \
    X(pvl_set_read_workarea_funs, set_read_workarea_funs, m_read_workarea)                             \
    X(pvl_set_write_workarea_funs, set_write_workarea_funs, m_write_workarea)                          \
    X(pvl_set_read_actual_position_cyclic_funs, set_read_actual_position_cyclic_funs,                  \
      m_read_actual_position_cyclic)                                                                   \
    X(pvl_set_forward_kinematics_funs, set_forward_kinematics_funs, m_forward_kinematics)              \
    X(pvl_set_inverse_kinematics_funs, set_inverse_kinematics_funs, m_inverse_kinematics)
// A separate list so that the enable-with-parameters member, which has another type, can be
// declared between the two expansions. A row added to either list yields a member, a setter, its
// null default and an exported function; the columns are exported name, setter, member.
#define RL_PLAIN_CALLBACK_SLOTS_B(X)                                                                   \
    X(pvl_set_clear_cmd_in_rc_buffer_funs, set_clear_cmd_in_rc_buffer_funs, m_clear_rc_buffer)

// ACR entries; an index of the bridge's feedback above the last is refused.
enum { RL_ACR_ENTRIES = 51 };

// The records are zeroed with memset and copied with memcpy, so they have to remain plain data. A
// member type that owns memory or has virtual functions would be corrupted by that.
class RobotSimData {
public:
    // ServerToClient.state holds the isMoving bit written by the motion feedback.
    // pvl_set_cyclic_parameter replaces that whole state, the bit included.
    LRob_typeServerAxesGroupCyclic statCyclic;
    LRob_typeServerAxesGroupOptionalCyclic statOptionalCyclic;
    // Indexed by the cmdID of the motion feedback, which reads type and state but changes neither.
    // The bridge can copy this record out through pvl_get_acr_info.
    LRob_typeServerACR statAcr;
    // pvl_set_robot_config overwrites the whole record, including the telegram counts of 256
    // entered at initialisation.
    LRobt_TEMPCONFIG statConfig;
    LRob_typeLogging statLoggingDB;
    // operationMode starts as 4 and clientLogLevel as 0; pvl_set_system_state replaces both with
    // the rest of the record.
    LRob_typeSystemState statSystemState;
    // pvl_set_init_parameter replaces this whole record, so the version 1.1 set at initialisation
    // gives way to what the caller passes.
    LRob_typePersistentData statPersistentData;
    LRob_typeSimulationInterface statSimulationInterface;
    Bool statOnlySyslogCycle;
    Bool statUnitTestMode;
    LReal statWorkHourCounter;
    KINEMATICSDEFINITION statRobotKinematics;
    Bool statRobotInitialized;
    Int statFkErr;
    // Borrowed pointers to process-wide objects: the sheet does not own them and must not delete
    // them.
    Sim_Robot *instSimRobot;
    RL_PathPlanner *instPathPlanner;
    LRob_typeServerDebugStruct RL_Debug;
    // Not touched by RobotSimData_init_all_parameter, so its contents outlast a re-initialisation.
    LRob_typeServerRLTestConfig RL_ts;
    LRob_typeServer_DB_ROBOT_PARAMETERS DB_ROBOT_PA;
    LRob_EmptyData_Struct emptyDataACRandState;
    // Points to parameterRecord below from construction on.
    LRob_typeServerAxesGroupParameter *statParameter;
    // The one table of the three that init_robot_vendor passes on to be filled.
    KINEMATICSDEFINITION Kinematics_New1[15];
    KINEMATICSDEFINITION Kinematics_New2[15];
    KINEMATICSDEFINITION Kinematics_New3[15];
    unsigned int timeout_count;
    unsigned int timeout_count_zero_bit;
    Bool m_switch_sequence_need_resend;
    Bool m_trigger_mechanism_supported;
    Byte rp_config_mode[2];
    USInt rp_turn_mode;
    USInt rp_ori_mode;
    double sync_during_time;
    // Switching this leaves the registered slots as they are; it is false until
    // pvl_set_open_callback_funs changes it.
    bool m_open_interface;
#define RL_SLOT_MEMBER(pvlName, setter, slot) interface_callbackfun slot;
    // The three expansions keep the members in slot order, with the enable-with-parameters slot
    // between the lists.
    RL_PLAIN_CALLBACK_SLOTS_A(RL_SLOT_MEMBER)
    interface_callbackfun_enable_robot_param m_enable_robot_para;
    RL_PLAIN_CALLBACK_SLOTS_B(RL_SLOT_MEMBER)
    interface_callbackfun m_set_sequence;
#undef RL_SLOT_MEMBER
    // The axes-group parameter record with the command catalogue, held here
    // so that it always exists.
    LRob_typeServerAxesGroupParameter parameterRecord;

    // Does not return null; the address stays the same for the life of the process.
    static RobotSimData *instance();

    // Also sets the callback slots to null and the callback switch to false, so registrations made
    // before are lost.
    void RobotSimData_init_all_parameter();
    // Works on the record behind statParameter, which must therefore be set.
    void RobotSimData_init_Group_parameters();
    void init_robot_vendor();

    // One PLC cycle; the two simulation records are not used.
    void RL_Interpreter(LRob_typeSimInterfaceInput *simInterfaceInput, LRob_typeSimInterfaceOutput *simInterfaceOutput,
                        Byte *communicationServerClient, Byte *communicationClientServer);

    void set_open_callback_funs(bool op) { m_open_interface = op; }
// The setter and member names differ in more than a prefix, as with set_read_digital_io_input and
// m_read_digital_input, so both are columns of the row. A null pointer is stored like any other.
#define RL_SLOT_SETTER(pvlName, setter, slot) \
    void setter(interface_callbackfun f) { slot = f; }
    RL_PLAIN_CALLBACK_SLOTS_A(RL_SLOT_SETTER)
    RL_PLAIN_CALLBACK_SLOTS_B(RL_SLOT_SETTER)
#undef RL_SLOT_SETTER
    void set_enable_robot_with_param_funs(interface_callbackfun_enable_robot_param f) { m_enable_robot_para = f; }

    // Motion feedback; callers hold the library's data lock.
    void set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code);
    // The overloads are told apart by the number of arguments. This one stores the progress after
    // the flags.
    void set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress);
    // Checks the index and the entry's type and state before it passes the report on to the
    // two-argument overload.
    void set_robot_motion_state(USInt cmdID, LRob_typeServerMotionStateEnum state, int error_code, int progress);

    // In a copy, statParameter would still point at the parameterRecord of the original, so two
    // objects would share one record.
    RobotSimData(const RobotSimData &) = delete;
    RobotSimData &operator=(const RobotSimData &) = delete;

private:
    // Private, so that instance() is the only place that creates the object.
    RobotSimData();
};

LRob_typeServerDebugStruct *RL_getDebugDB(void);
LRob_typeServerRLTestConfig *RL_Test_Config(void);
LRob_typeServer_DB_ROBOT_PARAMETERS *RL_getDBRobotParameter(void);
LRob_EmptyData_Struct *RL_getEmptyData(void);

#endif
