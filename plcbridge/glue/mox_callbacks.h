#ifndef PLCBRIDGE_GLUE_MOX_CALLBACKS_H
#define PLCBRIDGE_GLUE_MOX_CALLBACKS_H

// The bridge's 40 callbacks of the PLC library and the robot identity,
// limits and parameters handed to the library at start-up. Each callback
// turns the command bytes (record at byte 0, command id at byte 255) into
// its command record, calls its executor and writes the response record.

#include "datasheet_types.h"

namespace plcbridge {

// Opens the callback interface, registers the 40 callbacks in table order
// and loads the library's first identity.
void pvl_data_function_init(void);
// The library's first identity (robot id "PVL_InterpRob").
void pvl_set_robot_init_parameter(void);
// The bridge's own identity (robot id "MOX_TinyRC") in the data store's
// mirror, handed to the library; then the operation mode from the
// controller's state and the return-to-primary behaviour.
void mox_set_robot_init_parameter(void);

// Fills the persistent data and the axes-group parameters handed to the
// library from the start-up configuration.
void mox_fill_persistent_data(LRob_typePersistentData *p, const char *robotId);
void mox_fill_group_parameter(LRob_typeServerAxesGroupParameter *p);

void pvl_robot_enable(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_tool_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_tool_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_frame_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_frame_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_load_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_load_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_robot_reference_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_robot_reference_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_robot_defualt_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_robot_defualt_dynamics_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_robot_software_limit_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_robot_software_limit_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_actual_position_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_axes_absolute_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_group_reset_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_robot_read_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_linear_absolute_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_direct_absolute_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_set_operate_mode_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_change_speed_override_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_group_continue_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_group_pause_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_group_stop_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_digital_io_input_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_digital_io_output_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_digital_io_output_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_exchange_configure_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_linear_relative_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_linear_relative_tools_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_move_joint_relative_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_disable_robot_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_workarea_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_write_workarea_data_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_read_actual_position_cyclic_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_set_sequence_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_forward_kinematics_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_inverse_kinematics_funs(unsigned char *input, unsigned char *output, int *error_code);
void pvl_enable_robot_with_param_funs(Bool changed, LRob_typeServerCmdEnableRobot *cmd, LRob_typeSystemState *state,
                                      UInt errorCode, UInt *errorOut);
void pvl_clear_cmd_in_rc_buffer_funs(unsigned char *input, unsigned char *output, int *error_code);

}  // namespace plcbridge

#endif
