#ifndef PLCBRIDGE_GLUE_MOX_EXECUTORS_H
#define PLCBRIDGE_GLUE_MOX_EXECUTORS_H

// The bridge's executors of the PLC's data, setting, power, jog and group
// commands. The library's callbacks call them in the fieldbus thread with
// the command id, the decoded command record and the response record; each
// sets its error code out-parameter to 0 first and to the refusal or the
// controller link's failure code when it fails.

#include <stdint.h>

#include "datasheet_types.h"

namespace plcbridge {

// Codes of these executors that the controller command set does not name.
enum {
    READ_TOOL_DATA_FALSE = 0x1003,
    READ_FRAME_DATA_FALSE = 0x1006,
    READ_LOAD_DATA_FALSE = 0x1009,
    WRITE_LOAD_DATA_FALSE = 0x100A,
    READ_REFERENCE_DYNAMIC_FALSE = 0x100B,
    WRITE_REFERENCE_DYNAMIC_FALSE = 0x100C,
    READ_DEFAULT_DYNAMIC_FALSE = 0x100D,
    WRITE_DEFAULT_DYNAMIC_FALSE = 0x100E,
    READ_SOFTWARE_LIMIT_FALSE = 0x100F,
    WRITE_SOFTWARE_LIMIT_FALSE = 0x1010,
    SPEED_OVERRIDE_Change_FALSE = 0x1013,
    TOOLNO_ERROR = 0x8D35,
    FRAMENO_ERROR = 0x8D08,
    LOADNO_ERROR = 0x8D17,
    LOAD_MASS_ERROR = 0x8D49,
    INVALID_PARAM_VELOCITY = 0x8D29,
    INVALID_PARAM_ACCELERATION = 0x8D26,
    SPEED_OVERRIDE_RANGE_ERR = 0x8D23,
    ERROR_CMD_NOT_SUPPORTED_EXTERNALTCP = 0x8E29,
    ERROR_CMD_SPECIFIC_WRITE_FRAME_NESTED_REFERENCE_NOT_ALLOWED = 0x8C12,
    ERROR_CMD_INVALID_EXECUTION_MODE = 0x8F10,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_EXACT = 0x8E16,
    ERROR_CMD_PARAMETER_NOT_SUPORTED_STEP_MODE_BLENDING = 0x8E17,
    ERROR_CMD_SPECIFIC_INVALID_PARAMETER_STEP_MODE = 0x8D42,
    ERROR_CMD_SPECIFIC_CONTINUE_NOT_ENABLED = 0x8C01,
    ERROR_CMD_SPECIFIC_CONTINUE_NOT_ON_PATH = 0x8C02,
    ERROR_CMD_SPECIFIC_MANUAL_STEP_NOT_ALLOWED_IN_AUTO_EXT = 0x8C20,
    ERROR_CMD_SPECIFIC_MANUAL_STEP_ONLY_ALLOWED_IN_WHEN_STEPMODE_IS_ACTIVE = 0x8C21,
    ERROR_MANUAL_START_WITH_ROBOT_DISABLED = 0x8C32,
    INTERNAL_RESET_LAST_INFO_WARN_MESSAGES = 255,
};

// Library transactions the power and group executors send.
enum {
    RL_SERVER_TR_RA_SEQ_INTERRUPT = 113,
    RL_SERVER_TR_RA_SEQ_CONTINUE = 115,
};

// Tools, frames and loads are numbered 0 .. 19; 255 in a position request
// stands for the controller's current tool or frame.
#define MOX_DATA_ENTRIES 20
#define MOX_CURRENT_TOOL_FRAME 255

// The shared checks of the executors, each 0 when it passes: the bridge's
// operation mode is 4 (0x103F), the command link (0x1001) and the state
// link (0x1016) are up.
int mox_check_op_mode(void);
int mox_check_cmd_link(void);
int mox_check_status_link(void);
// A command with execution mode 1 or 8 (low nibble) aborts what is
// buffered: every table entry but its own is dropped and the robot stopped.
void mox_aborting_mode_stop(int cmdid, const LRob_typeServerCmdHeader &header);

// ---- robot data and settings ----------------------------------------------
void mox_read_tool_data_funs(int cmdid, LRob_typeServerCmdReadToolData *cmd, LRob_typeServerRspReadToolData *rsp,
                             int *error_code);
void mox_write_tool_data_funs(int cmdid, LRob_typeServerCmdWriteToolData *cmd, LRob_typeServerRspWriteToolData *rsp,
                              int *error_code);
void mox_read_frame_data_funs(int cmdid, LRob_typeServerCmdReadFrameData *cmd, LRob_typeServerRspReadFrameData *rsp,
                              int *error_code);
void mox_write_frame_data_funs(int cmdid, LRob_typeServerCmdWriteFrameData *cmd,
                               LRob_typeServerRspWriteFrameData *rsp, int *error_code);
void mox_write_load_data_funs(int cmdid, LRob_typeServerCmdWriteLoadData *cmd, LRob_typeServerRspWriteLoad_Data *rsp,
                              int *error_code);
void mox_read_load_data_funs(int cmdid, LRob_typeServerCmdReadLoad_Data *cmd, LRob_typeServerRspReadLoadData *rsp,
                             int *error_code);
void mox_write_robot_reference_dynamic_funs(int cmdid, LRob_typeServerCmdWriteRobotReferenceDynamics *cmd,
                                            LRob_typeServerRspWriteRobotReferenceDynamics *rsp, int *error_code);
void mox_read_robot_reference_dynamic_funs(int cmdid, LRob_typeServerCmdReadRobotReferenceDynamics *cmd,
                                           LRob_typeServerRspReadRobotReferenceDynamics *rsp, int *error_code);
void mox_write_robot_defualt_dynamic_funs(int cmdid, LRob_typeServerCmdWriteRobotDefaultDynamics *cmd,
                                          LRob_typeServerRspWriteRobotDefaultDynamics *rsp, int *error_code);
void mox_read_robot_defualt_dynamics_funs(int cmdid, LRob_typeServerCmdReadRobotDefaultDynamics *cmd,
                                          LRob_typeServerRspReadRobotDefaultDynamics *rsp, int *error_code);
void mox_write_robot_software_limit_funs(int cmdid, LRob_typeServerCmdWriteRobotSWLimit *cmd,
                                         LRob_typeServerRspWriteRobotSWLimit *rsp, int *error_code);
void mox_read_robot_software_limit_funs(int cmdid, LRob_typeServerCmdReadRobotSWLimit *cmd,
                                        LRob_typeServerRspReadRobotSWLimit *rsp, int *error_code);
void mox_read_actual_position_funs(int cmdid, LRob_typeServerCmdReadActualPosition *cmd,
                                   LRob_typeServerRspReadActualPosition *rsp, int *error_code);
void mox_read_actual_position_cyclic_funs(int cmdid, LRob_typeServerRobotCoordinateSystemParameters *cmd,
                                          LRob_typeServerAxesGroupOptionalCyclicServerClientCartesianPos_Data *rsp,
                                          int *error_code);
void mox_forward_kinematics_funs(int cmdid, LRob_typeServerRobotJointPosition *cmd,
                                 LRob_typeServerRobotCartesianPosition *rsp, int *error_code);
void mox_group_reset_funs(int cmdid, LRob_typeServerCmdResetMessages *cmd, LRob_typeServerRspResetMessages *rsp,
                          int *error_code);
void mox_set_operate_mode_funs(int cmdid, LRob_typeServerCmdSetOperationMode *cmd,
                               LRob_typeServerRspSetOperationMode *rsp, int *error_code);
void mox_change_speed_override_funs(int cmdid, LRob_typeServerCmdChangeSpeedOverride *cmd,
                                    LRob_typeServerRspChangeSpeedOverride *rsp, int *error_code);
void mox_exchange_configure_funs(int cmdid, LRob_typeServerCmdExchangeConfiguration *cmd,
                                 LRob_typeServerRspExchangeConfiguration *rsp, int *error_code);

// Present for completeness; no callback calls them (the bridge offers no
// digital IO, work-area or inverse-kinematics service).
void mox_robot_read_data_funs(int cmdid, LRob_typeServerCmdReadRobotData *cmd, LRob_typeServerRspReadRobotData *rsp,
                              int *error_code);
void mox_read_digital_io_input_funs(int cmdid, LRob_typeServerCmdReadDigitalInputs *cmd,
                                    LRob_typeServerRspReadDigitalInputs *rsp, int *error_code);
void mox_read_digital_io_output_funs(int cmdid, LRob_typeServerCmdReadDigitalOutputs *cmd,
                                     LRob_typeServerRspReadDigitalOutputs *rsp, int *error_code);
void mox_write_digital_io_output_funs(int cmdid, LRob_typeServerCmdWriteDigitalOutputs *cmd,
                                      LRob_typeServerRspWriteDigitalOutputs *rsp, int *error_code);
void mox_read_workarea_data_funs(int cmdid, LRob_typeServerCmdReadWorkArea *cmd, LRob_typeServerRspReadWorkArea *rsp,
                                 int *error_code);
void mox_write_workarea_data_funs(int cmdid, LRob_typeServerCmdWriteWorkArea *cmd,
                                  LRob_typeServerRspWriteWorkArea *rsp, int *error_code);
void mox_inverse_kinematics_funs(int cmdid, LRob_typeServerRobotCartesianPosition *cmd,
                                 LRob_typeServerRobotJointPosition *rsp, int *error_code);
void mox_clear_cmd_in_rc_buffer_funs(int cmdid);

// The identity answer of ReadRobotData (no controller traffic).
void mox_fill_robot_identity(LRob_typeServerRspReadRobotData *rsp);

// ---- power, jog and group control -----------------------------------------
void mox_robot_enable(int cmdid, LRob_typeServerCmdEnableRobot *cmd, LRob_typeServerRspEnableRobot *rsp,
                      int *error_code);
// Registered as the library's enable-parameter callback (through its
// callback): hold-to-run, step mode and manual step against the library's
// system state and its enable memory.
void mox_enable_robot_with_param_funs(Bool changed, LRob_typeServerCmdEnableRobot *cmd, LRob_typeSystemState *state,
                                      UInt errorCode, UInt *errorOut);
void mox_group_stop_funs(int cmdid, LRob_typeServerCmdGroupStop *cmd, LRob_typeServerRspGroupStop *rsp,
                         int *error_code);
void mox_group_pause_funs(int cmdid, LRob_typeServerCmdGroupInterrupt *cmd, LRob_typeServerRspGroupInterrupt *rsp);
void mox_group_continue_funs(int cmdid, LRob_typeServerCmdGroupContinue *cmd, LRob_typeServerRspGroupContinue *rsp,
                             int *error_code);
void mox_move_linear_relative_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *rsp);
void mox_move_joint_relative_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *rsp);
void mox_move_linear_relative_tools_funs(int cmdid, LRob_typeServerCmdMoveJog *cmd, LRob_typeServerRspMoveJog *rsp);

// Direction bits of the last jog command seen (fieldbus thread only).
extern LRob_typeServerRobotJogControl preJogControl;

}  // namespace plcbridge

#endif
