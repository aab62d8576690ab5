// The bridge's side of the PLC library's callback contract: registration of
// the 40 callbacks, the callbacks themselves, and the robot identity, limits
// and parameters handed to the library at start-up.

#include "plcbridge/glue/mox_callbacks.h"

#include <stdio.h>
#include <string.h>

#include "plcbridge/glue/mox_cmdqueue.h"
#include "plcbridge/glue/mox_executors.h"
#include "plcbridge/glue/mox_glue.h"
#include "plcbridge/main/bridge_main.h"
#include "plcbridge/rcihal/clog.h"
#include "plcbridge/rcihal/rci_config.h"
#include "plcbridge/rcihal/rci_link.h"
#include "plcbridge/rcihal/rci_state.h"
#include "plcsrv_interface.h"

namespace plcbridge {

// Byte of the callback input that holds the command id of the ACR entry.
static const int CALLBACK_ID_BYTE = 255;

// The size comes from the deduced type, so a record passed by its address is cleared whole,
// padding included. The cast to void pointer lets memset accept any record type without a compiler
// warning about class types. Use it on plain data records alone: it runs no constructors and would
// wipe any pointer or object with its own state.
template <typename T>
static void Zero(T *record)
{
    memset(static_cast<void *>(record), 0, sizeof *record);
}

// Zeroed records, the command decoded from the input bytes.
template <typename Cmd, typename Rsp>
struct CallbackRecords {
    // Both records live inside this object, on the stack of the callback that serves the request,
    // so nothing an executor is given here may be kept past its return.
    Cmd cmd;
    Rsp rsp;
    explicit CallbackRecords(unsigned char *input)
    {
        // Clearing comes before decoding: what pvl_deserialize does not set in the command reads
        // as 0, and an executor that fills the response in part, or not at all, still answers with
        // zeros instead of stack leftovers.
        Zero(&cmd);
        Zero(&rsp);
        // The sizes on both sides are those of the C++ structs, so a changed struct definition
        // changes how many bytes are asked for here and in answer.
        pvl_deserialize(input, &cmd, static_cast<KELM_INT32>(sizeof cmd));
    }
    // Encodes whatever the response holds at that moment, so it has to follow the last change to
    // rsp; later changes do not reach the PLC.
    void answer(unsigned char *output) { pvl_serialize(&rsp, output, static_cast<KELM_INT32>(sizeof rsp)); }
};

// Reads offset 255, so the input buffer must be at least 256 bytes long. The byte is unsigned and
// gives 0 to 255: 0xFF becomes 255, not -1, which the feedback observer is given for reports
// without a command id.
static int CommandId(const unsigned char *input) { return input[CALLBACK_ID_BYTE]; }

// A callback whose executor's code goes back to the library.
template <typename Cmd, typename Rsp>
static void ServeCoded(const char *name, unsigned char *input, unsigned char *output, int *error_code, int cmdid,
                       void (*exec)(int, Cmd *, Rsp *, int *), bool logCode)
{
    // The name is passed in from the callback's own __func__; used here, __func__ would give the
    // helper's name for each request.
    printf("%s\n", name);
    CallbackRecords<Cmd, Rsp> r(input);
    // Starts at 0, so an executor that never touches the code reports success.
    int code = 0;
    // Cmd and Rsp are deduced from the executor's signature, which ties the decoded layout to the
    // function that uses it. The id is an argument of its own because some callbacks pass 0
    // instead of the byte from the input.
    exec(cmdid, &r.cmd, &r.rsp, &code);
    // The answer is written whatever the code is, so a failed request still returns the response
    // as the executor left it, next to a nonzero code.
    r.answer(output);
    *error_code = code;
    // The code is logged in hexadecimal: 26 appears as 0x1a.
    if (logCode) CLog(&kxpvl_logger, "%s, error_code:0x%x\r\n", name, code);
}

// A move or jog: failures come back later as motion states, never as code.
template <typename Cmd, typename Rsp>
static void ServeMotion(const char *name, unsigned char *input, unsigned char *output, int *error_code,
                        void (*exec)(int, Cmd *, Rsp *))
{
    // Logged before the executor runs, since there is no code to add afterwards; the entry shows
    // that the request arrived, not that the motion was accepted.
    CLog(&kxpvl_logger, "%s\r\n", name);
    printf("%s\n", name);
    CallbackRecords<Cmd, Rsp> r(input);
    // This executor type has no code parameter, so a refusal cannot be returned here. It has to
    // travel through the motion state functions, which name the move by the id passed here; that
    // is why a motion always gets the id of the input and never 0.
    exec(CommandId(input), &r.cmd, &r.rsp);
    r.answer(output);
    *error_code = 0;
}

// A service the bridge does not offer: a zero answer and code 0.
template <typename Cmd, typename Rsp>
static void ServeNothing(const char *name, unsigned char *input, unsigned char *output, int *error_code)
{
    // Neither record type appears in the parameters, so callers must spell out both template
    // arguments. The response type matters even though its content is zero, because it sets how
    // many bytes the answer covers.
    printf("%s\n", name);
    // The command is decoded but not used; the object is needed for its zeroed response.
    CallbackRecords<Cmd, Rsp> r(input);
    r.answer(output);
    *error_code = 0;
}

// ---- the callbacks, in table order -----------------------------------------

void pvl_robot_enable(unsigned char *input, unsigned char *output, int *error_code)
{
    // The executor passed here decides both the work and the record types. The callbacks of this
    // table share one byte-buffer signature, with pvl_enable_robot_with_param_funs as the
    // exception, so the compiler cannot notice a callback that names the wrong executor.
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_robot_enable, true);
}

void pvl_read_tool_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_tool_data_funs, true);
}

void pvl_write_tool_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_tool_data_funs, true);
}

void pvl_read_frame_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_frame_data_funs, true);
}

void pvl_write_frame_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_frame_data_funs, true);
}

void pvl_write_load_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_load_data_funs, true);
}

void pvl_read_load_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_load_data_funs, true);
}

void pvl_write_robot_reference_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_robot_reference_dynamic_funs, true);
}

void pvl_read_robot_reference_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_robot_reference_dynamic_funs, true);
}

void pvl_write_robot_defualt_dynamic_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_robot_defualt_dynamic_funs, true);
}

void pvl_read_robot_defualt_dynamics_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_robot_defualt_dynamics_funs, true);
}

void pvl_write_robot_software_limit_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_write_robot_software_limit_funs, true);
}

void pvl_read_robot_software_limit_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_robot_software_limit_funs, true);
}

void pvl_read_actual_position_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_actual_position_funs, true);
}

void pvl_move_axes_absolute_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_axes_absolute_funs);
}

void pvl_group_reset_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // The executor gets 0 as its id instead of byte 255, so a group reset is not tied to an entry
    // of the command table.
    ServeCoded(__func__, input, output, error_code, 0, mox_group_reset_funs, true);
}

void pvl_robot_read_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    printf("%s\n", __func__);
    CallbackRecords<LRob_typeServerCmdReadRobotData, LRob_typeServerRspReadRobotData> r(input);
    // Fills the zeroed response directly, without looking at the command. The call yields no code,
    // so the library is told 0 in each case.
    mox_fill_robot_identity(&r.rsp);
    r.answer(output);
    *error_code = 0;
}

void pvl_move_linear_absolute_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_linear_absolute_funs);
}

void pvl_move_direct_absolute_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_direct_absolute_funs);
}

void pvl_set_operate_mode_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_set_operate_mode_funs, true);
}

void pvl_change_speed_override_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_change_speed_override_funs, true);
}

void pvl_group_continue_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // As with the group reset, the id handed on is 0.
    ServeCoded(__func__, input, output, error_code, 0, mox_group_continue_funs, true);
}

void pvl_group_pause_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // The pause reports a failed interrupt against the move; the library's
    // code stands.
    printf("%s\n", __func__);
    CallbackRecords<LRob_typeServerCmdGroupInterrupt, LRob_typeServerRspGroupInterrupt> r(input);
    // Neither helper fits: this executor has no code parameter, which rules out ServeCoded, and
    // ServeMotion would overwrite the library's code with 0.
    mox_group_pause_funs(0, &r.cmd, &r.rsp);
    r.answer(output);
    // Logs the value found in *error_code, which nothing in this callback sets; the pointer is
    // read here and must refer to an initialised int.
    CLog(&kxpvl_logger, "%s, error_code:0x%x\r\n", __func__, *error_code);
}

void pvl_group_stop_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // Stop hands on the real command id, unlike reset, continue and pause, which pass 0.
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_group_stop_funs, true);
}

void pvl_read_digital_io_input_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeNothing<LRob_typeServerCmdReadDigitalInputs, LRob_typeServerRspReadDigitalInputs>(__func__, input, output,
                                                                                          error_code);
}

void pvl_read_digital_io_output_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeNothing<LRob_typeServerCmdReadDigitalOutputs, LRob_typeServerRspReadDigitalOutputs>(__func__, input, output,
                                                                                            error_code);
}

void pvl_write_digital_io_output_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // The requested output values are decoded and dropped: no output is switched, and the library
    // still gets code 0.
    ServeNothing<LRob_typeServerCmdWriteDigitalOutputs, LRob_typeServerRspWriteDigitalOutputs>(__func__, input,
                                                                                              output, error_code);
}

void pvl_exchange_configure_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    printf("%s\n", __func__);
    CallbackRecords<LRob_typeServerCmdExchangeConfiguration, LRob_typeServerRspExchangeConfiguration> r(input);
    int code = 0;
    // The executor needs somewhere to put its code, but the value stays in this function: the
    // library gets 0 whatever the result.
    mox_exchange_configure_funs(CommandId(input), &r.cmd, &r.rsp, &code);
    r.answer(output);
    *error_code = 0;
}

void pvl_move_linear_relative_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_linear_relative_funs);
}

void pvl_move_linear_relative_tools_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_linear_relative_tools_funs);
}

void pvl_move_joint_relative_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeMotion(__func__, input, output, error_code, mox_move_joint_relative_funs);
}

void pvl_disable_robot_funs(unsigned char *, unsigned char *, int *)
{
    // The library hands its telegram buffers here: nothing is read or
    // written, and its code stands.
    printf("%s\n", __func__);
    // No CallbackRecords here, on purpose of the buffers: its constructor would decode telegram
    // bytes as a command, and answer would write a response over them. Keep this callback out of
    // the Serve helpers.
    mox_disable_robot_funs();
}

void pvl_read_workarea_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    printf("%s\n", __func__);
    CallbackRecords<LRob_typeServerCmdReadWorkArea, LRob_typeServerRspReadWorkArea> r(input);
    // Only the number is echoed and the type set; the rest of the response stays zero. A request
    // for area 3 is answered with number 3, AreaType 1 and zeros, and the number is not checked
    // against any range.
    r.rsp.WorkAreaNo = r.cmd.WorkAreaNo;
    r.rsp.WorkAreaData.Data.AreaType = 1;
    r.answer(output);
    *error_code = 0;
}

void pvl_write_workarea_data_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // Nothing is stored, so pvl_read_workarea_data_funs gives the same answer before and after a
    // write.
    ServeNothing<LRob_typeServerCmdWriteWorkArea, LRob_typeServerRspWriteWorkArea>(__func__, input, output,
                                                                                  error_code);
}

void pvl_read_actual_position_cyclic_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // With logCode false, a call leaves its printf line but no entry in the log, whatever code it
    // returns; the single position read above does log.
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_read_actual_position_cyclic_funs, false);
}

void pvl_set_sequence_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    // ServeNothing only prints, so the log entry has to be made here.
    CLog(&kxpvl_logger, "%s\r\n", __func__);
    ServeNothing<LRob_typeServerCmdSetSequence, LRob_typeServerRspSetSequence>(__func__, input, output, error_code);
}

void pvl_forward_kinematics_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeCoded(__func__, input, output, error_code, CommandId(input), mox_forward_kinematics_funs, false);
}

void pvl_inverse_kinematics_funs(unsigned char *input, unsigned char *output, int *error_code)
{
    ServeNothing<LRob_typeServerRobotCartesianPosition, LRob_typeServerRobotJointPosition>(__func__, input, output,
                                                                                          error_code);
}

void pvl_enable_robot_with_param_funs(Bool changed, LRob_typeServerCmdEnableRobot *cmd, LRob_typeSystemState *state,
                                      UInt errorCode, UInt *errorOut)
{
    // This callback gets typed records instead of byte buffers, so there is nothing to decode or
    // encode and no id byte to read. The arguments pass through unchanged, and any result is left
    // to the executor to write through the pointers.
    mox_enable_robot_with_param_funs(changed, cmd, state, errorCode, errorOut);
}

void pvl_clear_cmd_in_rc_buffer_funs(unsigned char *input, unsigned char *, int *)
{
    // The controller keeps no buffer of its own to clear.
    printf("%s:%d\n", __func__, input[0]);
}

// ---- registration ------------------------------------------------------------

void pvl_data_function_init(void)
{
    pvl_set_open_callback_funs(true);
    // Each setter is paired with its callback by hand. Of the 40 callbacks, 39 have the same
    // signature, so two swapped names would still compile, and one request's bytes would then be
    // decoded as another's command. Check the pair whenever a line is added or moved.
    pvl_set_robot_enable_funs(pvl_robot_enable);
    pvl_set_read_tool_data_funs(pvl_read_tool_data_funs);
    pvl_set_write_tool_data_funs(pvl_write_tool_data_funs);
    pvl_set_read_frame_data_funs(pvl_read_frame_data_funs);
    pvl_set_write_frame_data_funs(pvl_write_frame_data_funs);
    pvl_set_write_load_data_funs(pvl_write_load_data_funs);
    pvl_set_read_load_data_funs(pvl_read_load_data_funs);
    pvl_set_write_robot_reference_dynamic_funs(pvl_write_robot_reference_dynamic_funs);
    pvl_set_read_robot_reference_dynamic_funs(pvl_read_robot_reference_dynamic_funs);
    pvl_set_write_robot_defualt_dynamic_funs(pvl_write_robot_defualt_dynamic_funs);
    pvl_set_read_robot_defualt_dynamics_funs(pvl_read_robot_defualt_dynamics_funs);
    pvl_set_write_robot_software_limit_funs(pvl_write_robot_software_limit_funs);
    pvl_set_read_robot_software_limit_funs(pvl_read_robot_software_limit_funs);
    pvl_set_read_actual_position_funs(pvl_read_actual_position_funs);
    pvl_set_move_axes_absolute_funs(pvl_move_axes_absolute_funs);
    pvl_set_group_reset_funs(pvl_group_reset_funs);
    pvl_set_robot_read_data_funs(pvl_robot_read_data_funs);
    pvl_set_move_linear_absolute_funs(pvl_move_linear_absolute_funs);
    pvl_set_move_direct_absolute_funs(pvl_move_direct_absolute_funs);
    pvl_set_set_operate_mode_funs(pvl_set_operate_mode_funs);
    pvl_set_change_speed_override_funs(pvl_change_speed_override_funs);
    pvl_set_group_continue_funs(pvl_group_continue_funs);
    pvl_set_group_pause_funs(pvl_group_pause_funs);
    pvl_set_group_stop_funs(pvl_group_stop_funs);
    pvl_set_read_digital_input(pvl_read_digital_io_input_funs);
    pvl_set_read_digital_output(pvl_read_digital_io_output_funs);
    pvl_set_write_digital_output(pvl_write_digital_io_output_funs);
    pvl_set_exchange_configuration_funs(pvl_exchange_configure_funs);
    pvl_set_move_linear_relative_funs(pvl_move_linear_relative_funs);
    pvl_set_move_linear_relative_tools_funs(pvl_move_linear_relative_tools_funs);
    pvl_set_move_joint_relative_funs(pvl_move_joint_relative_funs);
    pvl_set_robot_disable_funs(pvl_disable_robot_funs);
    pvl_set_read_workarea_funs(pvl_read_workarea_data_funs);
    pvl_set_write_workarea_funs(pvl_write_workarea_data_funs);
    pvl_set_read_actual_position_cyclic_funs(pvl_read_actual_position_cyclic_funs);
    pvl_set_set_sequence_funs(pvl_set_sequence_funs);
    pvl_set_forward_kinematics_funs(pvl_forward_kinematics_funs);
    pvl_set_inverse_kinematics_funs(pvl_inverse_kinematics_funs);
    pvl_set_enable_robot_param_funs(pvl_enable_robot_with_param_funs);
    pvl_set_clear_cmd_in_rc_buffer_funs(pvl_clear_cmd_in_rc_buffer_funs);
    // Hands the parameters over for the first time, after the callbacks are registered. When
    // started through mox_init_functions, a second handover with another robot id follows.
    pvl_set_robot_init_parameter();
    printf("pvl_data_function_init\n");
}

// ---- identity and parameters -------------------------------------------------

static void CopyText(char *dest, size_t size, const char *text)
{
    // The whole field is cleared first, so a short text is padded with zeros and no old characters
    // remain. A text as long as the field or longer is cut to fit and gets no terminator:
    // "testRCM" in a 4-byte field would be stored as "test" with no zero after it. Readers must go
    // by the field size, not by strlen.
    memset(dest, 0, size);
    size_t n = strlen(text);
    memcpy(dest, text, n < size ? n : size);
}

// Builds the complete start-up record from the configuration globals m_robot_ctrl_param,
// m_robot_swlimit and m_robotDHParam, with fixed values for the rest. These globals must be loaded
// before the call; values are copied, so a later change to them reaches the record only when it is
// filled again.
void mox_fill_persistent_data(LRob_typePersistentData *p, const char *robotId)
{
    // Members not assigned below stay 0, and refilling a record that was used before leaves
    // nothing of its earlier content.
    Zero(p);
    p->srciVersion.major = 1;
    p->srciVersion.minor = 1;
    const ROBOT_COORDINATE_SYSTEM &cs = m_robot_ctrl_param.robot_coordinate_system;
    // One index serves frames, tools and loads, in the record and in the configuration, so entry 3
    // of each table lands in slot 3. ROBOT_TABLE_ENTRIES must therefore not exceed the length of
    // any of the six arrays.
    for (int i = 0; i < ROBOT_TABLE_ENTRIES; ++i) {
        LRob_typeRobotServerFrameData &f = p->frames[i];
        const FRAME_COORDINATE_SYSTEM &fc = cs.frame_coordinate_system[i];
        // Each slot is marked available without a look at its content, so an entry that was never
        // configured is offered to the PLC with whatever values the configuration holds for it.
        f.isAvailable = 1;
        f.dataChanged = 0;
        f.frame.Data.ReferenceFrame = fc.referenceFrame;
        f.frame.Data.X = fc.x, f.frame.Data.Y = fc.y, f.frame.Data.Z = fc.z;
        f.frame.Data.RX = fc.rx, f.frame.Data.RY = fc.ry, f.frame.Data.RZ = fc.rz;

        LRob_typeRobotServerToolData &t = p->tools[i];
        const TOOL_COORDINATE_SYSTEM &tc = cs.tool_coordinate_system[i];
        t.isAvailable = 1;
        t.dataChanged = 0;
        t.tool.Data.ID = tc.ID;
        t.tool.Data.LoadNo = tc.loadNo;
        t.tool.Data.X = tc.x, t.tool.Data.Y = tc.y, t.tool.Data.Z = tc.z;
        t.tool.Data.RX = tc.rx, t.tool.Data.RY = tc.ry, t.tool.Data.RZ = tc.rz;

        LRob_typeRobotServerLoadData &l = p->loads[i];
        const LOAD_CONFIG &lc = cs.load_config[i];
        l.isAvailable = 1;
        // The configuration calls this value weight; it is copied to Mass without conversion.
        l.load.Data.X = lc.x, l.load.Data.Y = lc.y, l.load.Data.Z = lc.z, l.load.Data.Mass = lc.weight;
    }
    // rd is a reference into the record, so these assignments fill p directly; a plain copy here
    // would lose them.
    LRob_typeServerRobotReferenceDynamicsValues &rd = p->referenceDynamics.data.Data;
    rd.VelocityReference = m_robot_ctrl_param.VelocityReference;
    rd.AccelerationReference = m_robot_ctrl_param.AccelerationReference;
    rd.DecelerationReference = m_robot_ctrl_param.DecelerationReference;
    rd.JerkReference = m_robot_ctrl_param.JerkReference;
    LRob_typeServerRobotDefaultDynamicsValues &dd = p->defaultDynamics.data.Data;
    dd.VelocityRate = m_robot_ctrl_param.VelocityRate;
    dd.AccelerationRate = m_robot_ctrl_param.AccelerationRate;
    dd.DecelerationRate = m_robot_ctrl_param.DecelerationRate;
    dd.JerkRate = m_robot_ctrl_param.JerkRate;

    // The arm's mechanical joint ranges, whole degrees.
    LRob_typeServer_Kinematics_JointLimits &hw = p->hardwareLimits;
    // These bounds are constants and do not follow the configured software limits below. The
    // ranges are not all symmetric: J2 and J4 run from -269 to 89, which spans 358 degrees just as
    // -179 to 179 does, while J3 spans 324.
    hw.J1_Neg = -179, hw.J1_Pos = 179;
    hw.J2_Neg = -269, hw.J2_Pos = 89;
    hw.J3_Neg = -162, hw.J3_Pos = 162;
    hw.J4_Neg = -269, hw.J4_Pos = 89;
    hw.J5_Neg = -179, hw.J5_Pos = 179;
    hw.J6_Neg = -179, hw.J6_Pos = 179;

    // The software limits are marked as changed, whereas the frames and tools above are marked as
    // unchanged.
    p->swLimits.dataChanged = 1;
    const float *lower = m_robot_swlimit.jointLowerLimit, *upper = m_robot_swlimit.jointUpperLimit;
    LRob_typeServerRobotShortJointPosition &lo = p->swLimits.data.Data.JointLowerLimit;
    LRob_typeServerRobotShortJointPosition &up = p->swLimits.data.Data.JointUpperLimit;
    // Array index and joint number differ by one: lower[0] belongs to J1 and lower[5] to J6, so
    // both limit arrays need at least six entries.
    lo.J1 = lower[0], lo.J2 = lower[1], lo.J3 = lower[2], lo.J4 = lower[3], lo.J5 = lower[4], lo.J6 = lower[5];
    up.J1 = upper[0], up.J2 = upper[1], up.J3 = upper[2], up.J4 = upper[3], up.J5 = upper[4], up.J6 = upper[5];
    for (int i = 0; i < 6; ++i) {
        printf("JointLowerLimit[%d]:%f\n", i, lower[i]);
        printf("jointUpperLimit[%d]:%f\n", i, upper[i]);
    }

    LRob_typeRobotBaseData &md = p->masterData;
    // Of the texts here only this one depends on the caller; it tells apart the records of the two
    // handovers.
    CopyText(md.RobotID, sizeof md.RobotID, robotId);
    CopyText(md.SRCIVersion, sizeof md.SRCIVersion, "1.2");
    CopyText(md.RCManufacturer, sizeof md.RCManufacturer, "testRCM");
    CopyText(md.RCOrderID, sizeof md.RCOrderID, "testRCO");
    CopyText(md.RCSerialNumber, sizeof md.RCSerialNumber, "testRCS");
    CopyText(md.RASerialNumber, sizeof md.RASerialNumber, "testRAS");
    CopyText(md.RCFirmwareVersion, sizeof md.RCFirmwareVersion, "testRCF");
    CopyText(md.RCInterpreterVersion, sizeof md.RCInterpreterVersion, "111");
    CopyText(md.RCUserDefinedName, sizeof md.RCUserDefinedName, "testRCD");
    md.AxisJointUsed = 126;
    md.AxisExternalUsed = 0;
    md.AxisJointUnit = 0;
    md.AxisExternalUnit = 0;
    md.InterpreterCycleTime = 5;

    LRob_typeServerRobotDHParameter &dh = p->dhParameter;
    // Six passes, one per joint, with index 0 for the first; the four DH columns are copied as
    // they are, without a change of unit.
    for (int i = 0; i < 6; ++i) {
        dh.Alpha[i] = m_robotDHParam.Alpha[i];
        dh.A[i] = m_robotDHParam.A[i];
        dh.D[i] = m_robotDHParam.D[i];
        dh.Theta[i] = m_robotDHParam.Theta[i];
        dh.PositiveJointDirection[i] = 1.0f;
        dh.JointZeroPosition[i] = 1.0f;
    }

    p->monitoringSpeed = 10.0f;
    p->generalConfiguration.DelayTime = 0;
    p->generalConfiguration.SyncDelayTime = 0;
    p->generalConfiguration.WaitForNrOfCmd = 0;
    p->generalConfiguration.LifeSignTimeOut = 1000;
    p->generalConfiguration.BlendingBehavior = false;
    p->generalConfiguration.AllowSecondaryWhileCSP = false;
    p->workingHours = 0;
    p->workingTime = 0;
}

void mox_fill_group_parameter(LRob_typeServerAxesGroupParameter *p)
{
    Zero(p);
    LRob_typeServerSyncModes &sync = p->PLC.Sync;
    // The chained assignment gives all seven sync modes the same value; to set one apart, assign
    // it after this statement.
    sync.Tool = sync.Frame = sync.Load = sync.WorkAreas = sync.SwLimits = sync.DefaultDynamics =
        sync.ReferenceDynamics = 22;
    p->RC.LengthACR = 50;
    // These four numbers are written out, not computed from ROBOT_TABLE_ENTRIES, so a change to
    // the table size does not carry over to them.
    p->RC.UbTool = 19;
    p->RC.UbFrame = 19;
    p->RC.UbLoad = 19;
    p->RC.UbWorkarea = 10;
    p->RC.WorkingHours = 0;
}

void pvl_set_robot_init_parameter(void)
{
    // The library copies both records.
    static LRob_typePersistentData persistent;
    // Both records are static and so take no stack space, but each call refills the same memory;
    // two calls must not run at the same time.
    static LRob_typeServerAxesGroupParameter group;
    mox_fill_persistent_data(&persistent, "PVL_InterpRob");
    mox_fill_group_parameter(&group);
    pvl_set_init_parameter(&persistent, &group);
}

// Operation mode from the controller's state, once both links are up; with
// a link down the state link sets it when the controller's mode changes.
static void InitialOperationMode(void)
{
    // If either link is not at status 1, no mode is reported and OPMode keeps its value.
    if (socket_connect_status(&socket_cmd) != 1 || socket_connect_status(&socket_status) != 1) return;
    // Both fields are copied under one lock, so they describe the same moment. The lock is
    // released before the queueing and library calls below, which therefore do not run while it is
    // held.
    pthread_mutex_lock(&ctrl_state_lock);
    int remote = ctrl_state.remote_ctrl_state.robot_ctrl_mode;
    int robotMode = ctrl_state.robot_mode;
    pthread_mutex_unlock(&ctrl_state_lock);
    if (remote == 1) {
        // Remote control takes precedence over the robot's own mode. With remote 1 and robotMode
        // 2, the switch to manual is queued first and mode 4 is then stored and reported; with
        // robotMode 0 the queueing is left out.
        if (robotMode != 0) queue_startup_manual_mode(&socket_cmd);
        // Stored before the report, so an observer called from the report already finds 4 in
        // OPMode. Atomic, as other threads may read it.
        __atomic_store_n(&rci_ctrl_param.OPMode, 4, __ATOMIC_SEQ_CST);
        mox_robot_init_complete_set_operation_mode_to_mox(4);
    } else {
        // Without remote control the mode follows robotMode alone: 0 is reported as 3, any other
        // value as 1. OPMode is not written on this path.
        mox_robot_init_complete_set_operation_mode_to_mox(robotMode == 0 ? 3 : 1);
    }
}

void mox_set_robot_init_parameter(void)
{
    data_reserve *ds = data_reserve::instance();
    // The lock is held from the first fill until the library has taken the records, so another
    // holder of m_lock never sees them half filled. Code that pvl_set_init_parameter runs on this
    // thread must not take m_lock again.
    pthread_mutex_lock(&ds->m_lock);
    mox_fill_persistent_data(&ds->p1, "MOX_TinyRC");
    mox_fill_group_parameter(&ds->p2);
    pvl_set_init_parameter(&ds->p1, &ds->p2);
    pthread_mutex_unlock(&ds->m_lock);
    // Called after m_lock is released, because it takes ctrl_state_lock itself; the two locks are
    // never nested here. It also places the operation mode after the parameters, so the library
    // has its robot data first.
    InitialOperationMode();
    Byte configMode[2] = {0x11, 0x01};
    printf("ConfigMode[0]:0x%x, ConfigMode[1]:0x%x\n", configMode[0], configMode[1]);
    pvl_set_return_to_primary_behaviors(configMode, 1, 2);
}

// The bridge's entry into the library glue, before the card's exchange loop.
void mox_init_functions(void)
{
    // Keep this order. pvl_data_function_init ends with a handover under the id "PVL_InterpRob",
    // and the next call hands over records with "MOX_TinyRC"; swapped, the first id would be the
    // last one given to the library. Callbacks are also in place before the operation mode is
    // reported.
    pvl_data_function_init();
    mox_set_robot_init_parameter();
}

}  // namespace plcbridge
