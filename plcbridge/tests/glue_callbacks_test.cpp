// The bridge's library callbacks: registration in the library's slots, the
// bytes each reads and writes, the code each hands back, and the identity
// and parameters given to the library at start-up.

#include "glue_world.h"

using namespace plcbridge;

namespace {

class Callbacks : public GlueWorld {};

// How a callback treats the library's code.
enum CodeRule { EXECUTOR_CODE, ALWAYS_ZERO, UNTOUCHED };

// One callback's contract: the slot it must sit in, the exact length of its answer and the code it
// leaves behind. The table is run in one loop, so adding a callback means adding a row, plus an
// entry in the buffered list below if it queues a command.
struct Row {
    interface_callbackfun RobotSimData::*slot;
    interface_callbackfun callback;
    const char *name;
    int outSize;  // bytes of the response record; -1: nothing written
    // Only EXECUTOR_CODE is looked at in the loop, where it decides whether a log line is
    // expected. The other two values tell the reader why code is 0 or kUntouched; the code column
    // alone is what gets compared.
    CodeRule rule;
    int code;  // expected in this world (operation mode 3, both links up)
};

// Put into the code before each row's call. Finding it again afterwards shows that the callback
// did not write one, which a start value of 0 could not tell apart from success.
const int kUntouched = 0x5A5A;

TEST_F(Callbacks, EachRowRegistersAnswersWithItsRecordAndHandsBackItsCode)
{
    // Mode 3 makes executors that need mode 4 refuse, so many rows pin a refusal. Group stop, for
    // one, answers OPERATIONAL_MODE_NOT_4 in this mode in the control tests.
    rci_ctrl_param.OPMode = 3;
    // A refused command is still answered with its record, so outSize holds next to an error code.
    // The jogs hand back 0 because their executors take no code; a refusal of theirs goes out as a
    // motion state report.
    const Row rows[] = {
        {&RobotSimData::m_enable_robot, pvl_robot_enable, "pvl_robot_enable", 5, EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_read_tool_data, pvl_read_tool_data_funs, "pvl_read_tool_data_funs", 40, EXECUTOR_CODE,
         0x1003},
        {&RobotSimData::m_write_tool_data, pvl_write_tool_data_funs, "pvl_write_tool_data_funs", 4, EXECUTOR_CODE,
         0x103F},
        {&RobotSimData::m_read_frame_data, pvl_read_frame_data_funs, "pvl_read_frame_data_funs", 38, EXECUTOR_CODE,
         0x1006},
        {&RobotSimData::m_write_frame_data, pvl_write_frame_data_funs, "pvl_write_frame_data_funs", 4,
         EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_write_load_data, pvl_write_load_data_funs, "pvl_write_load_data_funs", 4, EXECUTOR_CODE,
         0x103F},
        {&RobotSimData::m_read_load_data, pvl_read_load_data_funs, "pvl_read_load_data_funs", 52, EXECUTOR_CODE,
         0x1009},
        {&RobotSimData::m_write_rf_dy, pvl_write_robot_reference_dynamic_funs,
         "pvl_write_robot_reference_dynamic_funs", 20, EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_read_rf_dy, pvl_read_robot_reference_dynamic_funs, "pvl_read_robot_reference_dynamic_funs",
         28, EXECUTOR_CODE, 0x100B},
        {&RobotSimData::m_write_df_dy, pvl_write_robot_defualt_dynamic_funs, "pvl_write_robot_defualt_dynamic_funs",
         12, EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_read_df_dy, pvl_read_robot_defualt_dynamics_funs, "pvl_read_robot_defualt_dynamics_funs",
         20, EXECUTOR_CODE, 0x100D},
        {&RobotSimData::m_write_sw_li, pvl_write_robot_software_limit_funs, "pvl_write_robot_software_limit_funs", 6,
         EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_read_sw_li, pvl_read_robot_software_limit_funs, "pvl_read_robot_software_limit_funs", 108,
         EXECUTOR_CODE, 0},
        {&RobotSimData::m_read_actual_pos, pvl_read_actual_position_funs, "pvl_read_actual_position_funs", 114,
         EXECUTOR_CODE, RECV_READ_ACT_POS_ERR},
        {&RobotSimData::m_move_axes_abs, pvl_move_axes_absolute_funs, "pvl_move_axes_absolute_funs", 10,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_group_reset, pvl_group_reset_funs, "pvl_group_reset_funs", 4, EXECUTOR_CODE, 0},
        {&RobotSimData::m_robot_read_data, pvl_robot_read_data_funs, "pvl_robot_read_data_funs", 134, ALWAYS_ZERO,
         0},
        {&RobotSimData::m_move_linear_abs, pvl_move_linear_absolute_funs, "pvl_move_linear_absolute_funs", 14,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_move_dir_abs, pvl_move_direct_absolute_funs, "pvl_move_direct_absolute_funs", 14,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_set_op_mode, pvl_set_operate_mode_funs, "pvl_set_operate_mode_funs", 4, EXECUTOR_CODE,
         ERROR_CMD_PARAMETER_NOT_SUPORTED_OPERATION_MODE},
        {&RobotSimData::m_change_sp_ov, pvl_change_speed_override_funs, "pvl_change_speed_override_funs", 4,
         EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_group_continue, pvl_group_continue_funs, "pvl_group_continue_funs", 4, EXECUTOR_CODE,
         0x103F},
        {&RobotSimData::m_group_pause, pvl_group_pause_funs, "pvl_group_pause_funs", 4, UNTOUCHED, kUntouched},
        {&RobotSimData::m_group_stop, pvl_group_stop_funs, "pvl_group_stop_funs", 5, EXECUTOR_CODE, 0x103F},
        {&RobotSimData::m_read_digital_input, pvl_read_digital_io_input_funs, "pvl_read_digital_io_input_funs", 13,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_read_digital_ouput, pvl_read_digital_io_output_funs, "pvl_read_digital_io_output_funs", 13,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_write_digital_ouput, pvl_write_digital_io_output_funs, "pvl_write_digital_io_output_funs",
         8, ALWAYS_ZERO, 0},
        {&RobotSimData::m_exchange_configure, pvl_exchange_configure_funs, "pvl_exchange_configure_funs", 28,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_move_linear_relative, pvl_move_linear_relative_funs, "pvl_move_linear_relative_funs", 5,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_move_linear_relative_tools, pvl_move_linear_relative_tools_funs,
         "pvl_move_linear_relative_tools_funs", 5, ALWAYS_ZERO, 0},
        {&RobotSimData::m_move_joint_relative, pvl_move_joint_relative_funs, "pvl_move_joint_relative_funs", 5,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_disable_robot, pvl_disable_robot_funs, "pvl_disable_robot_funs", -1, UNTOUCHED,
         kUntouched},
        {&RobotSimData::m_read_workarea, pvl_read_workarea_data_funs, "pvl_read_workarea_data_funs", 155,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_write_workarea, pvl_write_workarea_data_funs, "pvl_write_workarea_data_funs", 4,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_read_actual_position_cyclic, pvl_read_actual_position_cyclic_funs,
         "pvl_read_actual_position_cyclic_funs", 40, EXECUTOR_CODE, 0},
        {&RobotSimData::m_set_sequence, pvl_set_sequence_funs, "pvl_set_sequence_funs", 4, ALWAYS_ZERO, 0},
        {&RobotSimData::m_forward_kinematics, pvl_forward_kinematics_funs, "pvl_forward_kinematics_funs", 54,
         EXECUTOR_CODE, GET_KINEMATICS_FRAME_ERR},
        {&RobotSimData::m_inverse_kinematics, pvl_inverse_kinematics_funs, "pvl_inverse_kinematics_funs", 48,
         ALWAYS_ZERO, 0},
        {&RobotSimData::m_clear_rc_buffer, pvl_clear_cmd_in_rc_buffer_funs, "pvl_clear_cmd_in_rc_buffer_funs", -1,
         UNTOUCHED, kUntouched},
    };
    pvl_data_function_init();
    RobotSimData *sheet = RobotSimData::instance();
    EXPECT_TRUE(sheet->m_open_interface);
    EXPECT_EQ(+sheet->m_enable_robot_para, pvl_enable_robot_with_param_funs);

    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(sheet->*r.slot, r.callback);
        // A jog with J1+ pressed at command id 7; every other record zero.
        unsigned char input[256] = {};
        // An all-zero jog counts as a release, and a release in mode 3 is refused without being
        // buffered. Pressing J1+ is what lets the three jog rows reach the command table; for the
        // other callbacks the bytes are cleared again because they would read them as their own
        // record.
        LRob_typeServerCmdMoveJog jog = Zeroed<LRob_typeServerCmdMoveJog>();
        jog.JogControl.X_J1_Pos = 1;
        memcpy(input, &jog, sizeof jog);
        if (r.callback != pvl_move_linear_relative_funs && r.callback != pvl_move_linear_relative_tools_funs &&
            r.callback != pvl_move_joint_relative_funs)
            memset(input, 0, sizeof jog);
        input[255] = 7;
        unsigned char output[256];
        // The fill pins outSize from both sides. For a size of 5, bytes 5 to 255 must still be
        // 0xEE and byte 4 must not be, so an answer that is too long or too short fails. With -1
        // the whole buffer has to stay as it was.
        memset(output, 0xEE, sizeof output);
        int code = kUntouched;
        r.callback(input, output, &code);

        EXPECT_EQ(code, r.code);
        int written = r.outSize < 0 ? 0 : r.outSize;
        for (int i = written; i < 256; ++i) ASSERT_EQ(output[i], 0xEE) << "byte " << i;
        if (written > 0) { EXPECT_NE(output[written - 1], 0xEE); }
        // Group pause logs a code although it sets none, so its line carries the start value:
        // pvl_group_pause_funs, error_code:0x5a5a. The hex digits are lower case because of %x.
        if (r.rule == EXECUTOR_CODE || r.callback == pvl_group_pause_funs) {
            char line[96];
            snprintf(line, sizeof line, "%s, error_code:0x%x\r\n", r.name, r.code);
            if (r.callback != pvl_read_actual_position_cyclic_funs && r.callback != pvl_forward_kinematics_funs) {
                EXPECT_NE(callbackLog().find(line), std::string::npos) << line;
            }
        }
        // Moves and jogs are buffered at the command id of byte 255.
        const std::pair<interface_callbackfun, int> buffered[] = {
            {pvl_move_axes_absolute_funs, MOX_CMD_MOTION_TYPE_MOVE_AXES_ABS},
            {pvl_move_linear_absolute_funs, MOX_CMD_MOTION_TYPE_MOVE_LINEAR_ABS},
            {pvl_move_direct_absolute_funs, MOX_CMD_MOTION_TYPE_MOVE_DIRECT_ABS},
            {pvl_move_linear_relative_funs, MOX_CMD_MOTION_TYPE_MOVE_JOG},
            {pvl_move_linear_relative_tools_funs, MOX_CMD_MOTION_TYPE_MOVE_JOG},
            {pvl_move_joint_relative_funs, MOX_CMD_MOTION_TYPE_MOVE_JOG},
        };
        // Stays 0 for a callback that is not in the list, so the check below also shows that such
        // a callback leaves slot 7 of the command table empty.
        int type = 0;
        for (const auto &b : buffered)
            if (b.first == r.callback) type = b.second;
        EXPECT_EQ(+table()->get_data(7).cmdtyp, type);
        // Each row uses command id 7, so a leftover entry would be taken for the next row's. The
        // remembered jog goes too, since a new jog is compared with it to find a change of
        // direction.
        table()->reset();
        memset(&preJogControl, 0, sizeof preJogControl);
    }
}

TEST_F(Callbacks, JogsBufferAtTheCommandIdOfByte255)
{
    const interface_callbackfun jogs[] = {pvl_move_linear_relative_funs, pvl_move_linear_relative_tools_funs,
                                          pvl_move_joint_relative_funs};
    for (interface_callbackfun jogCallback : jogs) {
        table()->reset();
        memset(&preJogControl, 0, sizeof preJogControl);
        unsigned char input[256] = {}, output[256] = {};
        LRob_typeServerCmdMoveJog jog = Zeroed<LRob_typeServerCmdMoveJog>();
        jog.JogControl.X_J1_Neg = 1;
        memcpy(input, &jog, sizeof jog);
        input[255] = 12;
        int code = -1;
        jogCallback(input, output, &code);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(+table()->get_data(12).cmdid, 12);
        EXPECT_EQ(+table()->get_data(12).cmdtyp, MOX_CMD_MOTION_TYPE_MOVE_JOG);
        // The table entry holds the id and type, the store the jog itself, both under the same id.
        // If they were filed under different ids, the entry would lead to another command's data.
        EXPECT_EQ(+store()->m_jog[12].JogControl.X_J1_Neg, 1);
    }
}

TEST_F(Callbacks, ReadRobotDataAnswersTheFixedIdentityWithoutTraffic)
{
    unsigned char input[256] = {}, output[256] = {};
    int code = -1;
    // With both links down, an answer of 0 shows that the identity does not depend on the
    // controller being there.
    socket_set_connect_status(&socket_cmd, 0);
    socket_set_connect_status(&socket_status, 0);
    pvl_robot_read_data_funs(input, output, &code);
    EXPECT_EQ(code, 0);
    LRob_typeServerRspReadRobotData rsp;
    // The record is copied out rather than read in place, since a char array has no promised
    // alignment for it and reading it through another type breaks the aliasing rules.
    memcpy(static_cast<void *>(&rsp), output, sizeof rsp);
    // The name is 13 characters, followed by three zero bytes. The explicit length keeps them in
    // the string, which would otherwise end at the first zero and leave the tail unchecked.
    EXPECT_EQ(std::string(rsp.RobotID, 16), std::string("PVL_InterpRob\0\0\0", 16));
    EXPECT_STREQ(rsp.RCManufacturer, "testRCM");
    EXPECT_STREQ(rsp.RCOrderID, "testRCO");
    EXPECT_STREQ(rsp.RCSerialNumber, "testRCS");
    EXPECT_STREQ(rsp.RASerialNumber, "testRAS");
    EXPECT_STREQ(rsp.RCFirmwareVersion, "testRCF");
    EXPECT_EQ(rsp.RCInterpreterVersion[0], 1);
    EXPECT_EQ(rsp.RCInterpreterVersion[1], 0);
    EXPECT_EQ(rsp.RCInterpreterVersion[2], 0);
    EXPECT_EQ(+rsp.AxisJointUsed, 0x7E);
    EXPECT_EQ(+rsp.InterpreterCycleTime, 0);
    const unsigned char *bits = reinterpret_cast<const unsigned char *>(&rsp.RCSupportedFunctions);
    for (size_t i = 0; i < sizeof rsp.RCSupportedFunctions; ++i) EXPECT_EQ(bits[i], 0);
    socket_set_connect_status(&socket_cmd, 1);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Callbacks, ForwardKinematicsWithTheStateLinkDownIsRefused)
{
    socket_set_connect_status(&socket_status, 0);
    unsigned char input[256] = {}, output[256] = {};
    // Starts at 0 so that a callback that never set it would fail. With both links up the same
    // empty request gives GET_KINEMATICS_FRAME_ERR in the table; here the link check has to come
    // first and nothing may be sent.
    int code = 0;
    pvl_forward_kinematics_funs(input, output, &code);
    EXPECT_EQ(code, SOCKET_STATUS_DISCONNECT);
    EXPECT_TRUE(sent().empty());
}

TEST_F(Callbacks, ReadWorkAreaEchoesTheNumberAsAnUnavailableArea)
{
    unsigned char input[256] = {}, output[256] = {};
    LRob_typeServerCmdReadWorkArea cmd = Zeroed<LRob_typeServerCmdReadWorkArea>();
    cmd.WorkAreaNo = 9;
    memcpy(input, &cmd, sizeof cmd);
    int code = -1;
    pvl_read_workarea_data_funs(input, output, &code);
    LRob_typeServerRspReadWorkArea rsp;
    memcpy(static_cast<void *>(&rsp), output, sizeof rsp);
    EXPECT_EQ(+rsp.WorkAreaNo, 9);
    EXPECT_EQ(+rsp.WorkAreaData.Data.AreaType, 1);
    EXPECT_EQ(+rsp.WorkAreaData.Data.Radius, 0.0f);
}

// ---- identity and parameters -------------------------------------------------

TEST_F(Callbacks, LibraryGetsTheBridgeIdentityWithFixedSupervisionAndRegisterLength)
{
    // Tool, frame and load go into different slots with different values, so that a shifted index
    // or a swapped field shows up. In the tool, 6 is RZ, 9 the ID and 2 the load number; in the
    // frame, 7 is X and the last 3 the reference frame.
    m_robot_ctrl_param.robot_coordinate_system.tool_coordinate_system[4] = {1, 2, 3, 4, 5, 6, 9, 2};
    m_robot_ctrl_param.robot_coordinate_system.frame_coordinate_system[5] = {7, 8, 9, 10, 11, 12, 3};
    m_robot_ctrl_param.robot_coordinate_system.load_config[6] = {0.5f, 0.25f, 0.125f, 2.5f};
    m_robot_ctrl_param.VelocityRate = 30;
    m_robot_swlimit.jointUpperLimit[2] = 150;
    m_robotDHParam.D[0] = 0.18f;
    socket_set_connect_status(&socket_cmd, 0);  // mode left to the state link
    mox_init_functions();

    LRob_typePersistentData p;
    LRob_typeServerAxesGroupParameter g;
    pvl_get_init_parameter(&p, &g);
    // This RobotID differs from the PVL_InterpRob that pvl_robot_read_data_funs answers, so the
    // two identities cannot share one constant.
    EXPECT_EQ(std::string(p.masterData.RobotID, 16), std::string("MOX_TinyRC\0\0\0\0\0\0", 16));
    // Three characters '1' here, while the read-robot-data answer holds the numbers 1, 0 and 0.
    EXPECT_EQ(std::string(p.masterData.RCInterpreterVersion, 3), "111");
    EXPECT_EQ(+p.generalConfiguration.LifeSignTimeOut, 1000);
    EXPECT_EQ(+g.RC.LengthACR, 50);
    EXPECT_EQ(+g.RC.UbTool, 19);
    EXPECT_EQ(+g.RC.UbWorkarea, 10);
    EXPECT_EQ(+g.PLC.Sync.ReferenceDynamics, 22);
    EXPECT_EQ(+p.srciVersion.minor, 1);
    EXPECT_EQ(+p.tools[4].tool.Data.RZ, 6.0f);
    EXPECT_EQ(+p.tools[4].tool.Data.ID, 9);
    EXPECT_EQ(+p.tools[4].tool.Data.LoadNo, 2);
    EXPECT_EQ(+p.frames[5].frame.Data.ReferenceFrame, 3);
    EXPECT_EQ(+p.frames[5].frame.Data.X, 7.0f);
    EXPECT_EQ(+p.loads[6].load.Data.Mass, 2.5f);
    EXPECT_EQ(+p.workAreas[0].isAvailable, 0);
    EXPECT_EQ(+p.defaultDynamics.data.Data.VelocityRate, 30.0f);
    // Joint arrays count from 0 and the library's fields from 1, so index 2 arrives as J3.
    EXPECT_EQ(+p.swLimits.data.Data.JointUpperLimit.J3, 150.0f);
    EXPECT_EQ(+p.hardwareLimits.J2_Neg, -269);
    EXPECT_EQ(p.dhParameter.D[0], 0.18f);
    EXPECT_EQ(p.dhParameter.JointZeroPosition[5], 1.0f);
    EXPECT_EQ(p.dhParameter.JointZeroPosition[6], 0.0f);
    EXPECT_EQ(+p.masterData.InterpreterCycleTime, 5);
    // The data store keeps the same records as its mirror.
    EXPECT_EQ(+store()->p1.tools[4].tool.Data.RZ, 6.0f);
    EXPECT_EQ(RobotSimData::instance()->rp_config_mode[0], 0x11);
    EXPECT_EQ(RobotSimData::instance()->rp_turn_mode, 2);
    EXPECT_EQ(+rci_ctrl_param.OPMode, 4);  // as the fixture left it
}

TEST_F(Callbacks, OperationModeAtStartFollowsTheControllersRemoteControl)
{
    struct Case {
        int remote, robotMode;
        std::vector<std::string> texts;
        int opMode;  // the bridge's; 0 for unchanged
    } cases[] = {
        {1, 1, {"Mode(1)"}, 4},
        {1, 0, {}, 4},
        {0, 1, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.remote * 10 + c.robotMode);
        // Cleared so that the third case, which expects the mode to be left alone, is seen to stay
        // at 0.
        rci_ctrl_param.OPMode = 0;
        state_.remote_ctrl_state.robot_ctrl_mode = static_cast<uint8_t>(c.remote);
        state_.robot_mode = static_cast<uint8_t>(c.robotMode);
        applyState();
        clearReports();
        mox_set_robot_init_parameter();
        EXPECT_EQ(sentTexts(), c.texts);
        EXPECT_EQ(+rci_ctrl_param.OPMode, c.opMode);
        // The mode reported to the library need not be the bridge's own. With remote control off
        // and robot mode 1, 1 is reported while OPMode stays 0; with remote control on both are 4,
        // whichever of the two robot modes is set.
        int reported = c.remote == 1 ? 4 : (c.robotMode == 0 ? 3 : 1);
        EXPECT_EQ(reports(), (std::vector<Report>{{"mox_robot_init_complete_set_operation_mode_to_mox", -1,
                                                   reported, 0}}));
    }
}

// Remote control in manual mode meets two askers at start-up: the state link,
// which asks for automatic mode, and the start-up's own "Mode(1)". In either
// order the last text the controller gets asks for automatic mode.
TEST_F(Callbacks, StartUpNeverUndoesTheStateLinksRequestForAutomaticMode)
{
    for (bool stateLinkFirst : {true, false}) {
        SCOPED_TRACE(stateLinkFirst ? "state link first" : "start-up first");
        state_feedback_reset();
        // The previous state says remote control is off and the new one says on, so handleState
        // meets the switch afresh in each pass.
        pre_ctrl_state.remote_ctrl_state.robot_ctrl_mode = 0;
        state_.rbtEnableState = 0;
        state_.remote_ctrl_state.robot_ctrl_mode = 1;
        state_.robot_mode = 1;
        applyState();
        // sent() hands over the captured traffic and empties it, so this call drops whatever came
        // before the start-up.
        sent();
        if (stateLinkFirst) handleState();
        mox_set_robot_init_parameter();
        if (!stateLinkFirst) handleState();
        // Once the state link has asked for Mode(0), the start-up must hold back its Mode(1) even
        // though the reported robot mode is still 1. In the other order Mode(1) has already gone
        // out and Mode(0) follows it.
        const std::vector<std::string> expected =
            stateLinkFirst ? std::vector<std::string>{"Mode(0)"} : std::vector<std::string>{"Mode(1)", "Mode(0)"};
        EXPECT_EQ(sentTexts(), expected);
        EXPECT_EQ(+rci_ctrl_param.OPMode, 4);
    }
}

}  // namespace
