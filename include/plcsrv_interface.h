/*
 * Lets a PLC bridge and the library call each other: the bridge hands over function pointers and
 * passes telegram bytes to pvl_interpreter, and the library reaches the robot side through the
 * registered functions. Motion progress, position and errors travel back through separate calls,
 * not through the callbacks' result code alone. No call takes a handle, so nothing in a call tells
 * two users in one process apart. With C linkage the symbols carry no parameter types, so bridge
 * and library must be built with the same signatures and record layouts; a mismatch would still
 * link.
 */
#ifndef INCLUDE_PLCSRV_INTERFACE_H
#define INCLUDE_PLCSRV_INTERFACE_H

// The flat interface of libplcsrv that the PLC bridge drives: set-up and
// callback registration, parameters, the per-cycle entry, record copies, the
// log drain and the robot-state feedback. Plain names (C linkage) except the
// two-argument pvl_set_robot_motion_state overload.

#include <string>

#include "datasheet_types.h"

// A bridge callback: 256-byte input (the command record at the start, the
// ACR index in byte 255), 256-byte output, result code (non-zero = alarm).
typedef void (*interface_callbackfun)(unsigned char *input, unsigned char *output, int *result);
// Unlike the byte-buffer callback, this one receives typed records and an incoming errorCode, and
// reports through errorOut instead of a result code.
typedef void (*interface_callbackfun_enable_robot_param)(Bool changed, LRob_typeServerCmdEnableRobot *cmd,
                                                          LRob_typeSystemState *state, UInt errorCode,
                                                          UInt *errorOut);

extern "C" {
// The source comes first in both directions, so the byte array is the second argument here and the
// first in pvl_deserialize. Neither pointer carries a size: both must cover _length bytes.
void pvl_serialize(void *src_variable, unsigned char *dest_array, KELM_INT32 _length);
void pvl_deserialize(unsigned char *src_array, void *dest_variable, KELM_INT32 _length);
void pvl_set_open_callback_funs(bool op);
void pvl_set_init_parameter(LRob_typePersistentData *t1, LRob_typeServerAxesGroupParameter *t2);
void pvl_get_init_parameter(LRob_typePersistentData *t1, LRob_typeServerAxesGroupParameter *t2);
void pvl_interpreter(unsigned char *input, unsigned char *output);
// No buffer size is passed, so the caller must supply room for the longest text the library can
// write.
void pvl_get_log(char *msg);

void pvl_get_cyclic_parameter(LRob_typeServerTelegramHeaderCyclicState *p);
void pvl_set_cyclic_parameter(LRob_typeServerTelegramHeaderCyclicState *p);
void pvl_get_optional_cyclic_parameter(LRob_typeServerAxesGroupOptionalCyclic *p);
void pvl_set_optional_cyclic_parameter(LRob_typeServerAxesGroupOptionalCyclic *p);
void pvl_get_robot_config(LRobt_TEMPCONFIG *p);
void pvl_set_robot_config(LRobt_TEMPCONFIG *p);
void pvl_get_system_state(LRob_typeSystemState *p);
void pvl_set_system_state(LRob_typeSystemState *p);
void pvl_get_acr_info(LRob_typeServerACR *p);

// Registrations that share this callback type are interchangeable to the compiler, so a function
// given to the wrong setter builds without a warning. In each callback the command record has
// bytes 0 to 254 at most, because byte 255 holds the ACR index.
void pvl_set_robot_enable_funs(interface_callbackfun f);
void pvl_set_read_tool_data_funs(interface_callbackfun f);
void pvl_set_write_tool_data_funs(interface_callbackfun f);
void pvl_set_read_frame_data_funs(interface_callbackfun f);
void pvl_set_write_frame_data_funs(interface_callbackfun f);
void pvl_set_write_load_data_funs(interface_callbackfun f);
void pvl_set_read_load_data_funs(interface_callbackfun f);
void pvl_set_write_robot_reference_dynamic_funs(interface_callbackfun f);
void pvl_set_read_robot_reference_dynamic_funs(interface_callbackfun f);
// The spelling is the link symbol and must match the library letter for letter, including
// "dynamic" here and "dynamics" in the read counterpart.
void pvl_set_write_robot_defualt_dynamic_funs(interface_callbackfun f);
void pvl_set_read_robot_defualt_dynamics_funs(interface_callbackfun f);
void pvl_set_write_robot_software_limit_funs(interface_callbackfun f);
void pvl_set_read_robot_software_limit_funs(interface_callbackfun f);
void pvl_set_read_actual_position_funs(interface_callbackfun f);
void pvl_set_move_axes_absolute_funs(interface_callbackfun f);
void pvl_set_group_reset_funs(interface_callbackfun f);
void pvl_set_robot_read_data_funs(interface_callbackfun f);
void pvl_set_move_linear_absolute_funs(interface_callbackfun f);
void pvl_set_move_direct_absolute_funs(interface_callbackfun f);
void pvl_set_set_operate_mode_funs(interface_callbackfun f);
void pvl_set_change_speed_override_funs(interface_callbackfun f);
void pvl_set_group_stop_funs(interface_callbackfun f);
void pvl_set_group_continue_funs(interface_callbackfun f);
void pvl_set_group_pause_funs(interface_callbackfun f);
void pvl_set_read_digital_input(interface_callbackfun f);
void pvl_set_read_digital_output(interface_callbackfun f);
void pvl_set_write_digital_output(interface_callbackfun f);
void pvl_set_exchange_configuration_funs(interface_callbackfun f);
void pvl_set_move_linear_relative_funs(interface_callbackfun f);
void pvl_set_move_joint_relative_funs(interface_callbackfun f);
void pvl_set_move_linear_relative_tools_funs(interface_callbackfun f);
void pvl_set_robot_disable_funs(interface_callbackfun f);
void pvl_set_read_workarea_funs(interface_callbackfun f);
void pvl_set_write_workarea_funs(interface_callbackfun f);
void pvl_set_read_actual_position_cyclic_funs(interface_callbackfun f);
void pvl_set_forward_kinematics_funs(interface_callbackfun f);
void pvl_set_inverse_kinematics_funs(interface_callbackfun f);
// Takes the typed callback, so a byte-buffer handler is rejected here unless it is cast.
void pvl_set_enable_robot_param_funs(interface_callbackfun_enable_robot_param f);
void pvl_set_clear_cmd_in_rc_buffer_funs(interface_callbackfun f);
void pvl_set_set_sequence_funs(interface_callbackfun f);

// Only one function of a given name can have C linkage, which is why the two-argument overload is
// declared outside this block. Giving progress a default value would make two-argument calls
// ambiguous.
void pvl_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code, int progress);
// Has its own name because C linkage rules out another overload; it adds the id of the command the
// state belongs to.
void pvl_set_robot_motion_state_1(USInt cmdid, LRob_typeServerMotionStateEnum state, KELM_INT32 error_code,
                                  KELM_INT32 progress);
void pvl_set_stop_completed(void);
void pvl_set_interrupt_completed(void);
void pvl_robot_init_complete_set_operation_mode_to_mox(USInt op_mode);
void pvl_rl_server_state(USInt transaction, Word *error);
void pvl_set_jog_distance_togo(Bool is);
void pvl_set_ra_state(USInt transaction);
void pvl_set_switch_sequence_need_resend(Bool tmp);
void pvl_set_return_to_primary_behaviors(Byte *ConfigMode, USInt OriMode, USInt TurnMode);
void pvl_set_trigger_mechanism_supported(Bool tmp);
void pvl_set_current_pos(LRob_typeServerRobotPosition *pos, Real _override);
// The bytes are untyped and come without a length, so their layout has to agree with the chosen
// item.
void pvl_set_sync_item_parameters(LRob_typeSynItemEnum item, USInt no, unsigned char *input);
// Texts are passed as a string object by value.
void pvl_report_warning(USInt cmdid, Word warning_code, std::string text);
// A std::string passed by value ties both sides to the same C++ runtime and string layout, despite
// the C linkage. index is a pointer, so the caller needs a variable for it, not a constant.
void pvl_report_error_warning(SInt *index, Bool isprocessed, Word code, SInt Severity, std::string text);
}

// The C++ overload of the three-argument form, exported decorated.
void pvl_set_robot_motion_state(LRob_typeServerMotionStateEnum state, int error_code);

#endif
