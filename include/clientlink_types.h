/*
 * Fixes the byte layout of the controller's state as clients and other processes read it. The
 * small records come first and are embedded by value in the large ones, so a field added to one of
 * them moves whatever follows it in each record that carries it. The large state record travels
 * between a text head and tail, while the compact packets carry their own head and checksum
 * fields. The assertions after the structs stop the build when a size or a pinned offset changes.
 * Nothing here converts values, so byte order is that of the machine that fills the structs.
 */
#ifndef INCLUDE_CLIENTLINK_TYPES_H
#define INCLUDE_CLIENTLINK_TYPES_H

// State records that the client link writes into the state segment: the
// controller state record sent on the state ports and read by the PLC
// bridge, and the four compact binary packets. All packed, little-endian.

#include <stddef.h>
#include <stdint.h>

#include "iofault_types.h"

#pragma pack(push, 1)

// ---- records carried inside the packets ----

#ifndef AUXSERVO_STATE_DEFINED
#define AUXSERVO_STATE_DEFINED
// Polled state of one RS-485 auxiliary servo.
typedef struct {
    // The one-byte id puts the fields after it on odd offsets: servo_errcode at 1,
    // servo_actual_pos at 9. With default alignment the struct would typically grow from 25 to 32
    // bytes and break the three records that embed it.
    uint8_t servo_id;
    int32_t servo_errcode;
    int32_t servo_state;
    double servo_actual_pos;
    float servo_actual_speed;
    float servo_actual_torque;
} AUXSERVO_STATE;
#endif

#ifndef POLISHING_STATE_DEFINED
#define POLISHING_STATE_DEFINED
// State of the polishing head.
typedef struct {
    // The guard around this type lets another header define it first. That definition then has to
    // be packed and field-for-field the same; the size assertion below catches a different length,
    // but not two swapped fields of equal size.
    uint16_t StatusWord;
    int16_t ActualVel;
    int16_t ActualTorque;
    int16_t Temperature;
    float ActualPos;
    uint16_t ErrorCode;
    uint16_t OperationMode;
    uint8_t WarningState;
    uint8_t Arrive;
    uint8_t Emergency;
} POLISHING_STATE;
#endif

// CNC state as the state record carries it.
typedef struct {
    uint16_t device_manucfactor;
    int16_t com_state;
    // Two bytes hold either one character and a terminator or two characters without one, so a
    // reader has to bound its copy to the array and not rely on finding a NUL.
    char CNC_type[2];
    int16_t run_state;
    int16_t emergency_state;
    int16_t alarm_state;
    int16_t door_state;
    int16_t axis4_state;
    char read_value[5];
    uint8_t disConnectState;
} CNC_SYS_STATE;

#ifndef WELDING_BREAK_OFF_STATE_DEFINED
#define WELDING_BREAK_OFF_STATE_DEFINED
// This pair has no size assertion of its own. A change in its length still shows up in the totals
// of the records that embed it, the state record, the open packet and the real-time packet.
typedef struct {
    uint8_t breakOffState;
    uint8_t weldArcState;
} WELDING_BREAK_OFF_STATE;
#endif

#ifndef ROBOTDATETIME_DEFINED
#define ROBOTDATETIME_DEFINED
typedef struct {
    uint16_t year;
    // One-byte fields between two uint16_t values leave millisecond at offset 7, which holds only
    // because of the packing.
    uint8_t mouth;  // month
    uint8_t day;
    uint8_t hour;
    uint8_t minute;
    uint8_t second;
    uint16_t millisecond;
} ROBOTDATETIME;
#endif

#ifndef REG_VAR_DEFINED
#define REG_VAR_DEFINED
// Program variables registered for display.
typedef struct {
    // The size is 4 flag and count bytes + 160 for num + 1000 for str + 400 for num_name + 200 for
    // str_name = 1764. The value and name arrays have matching entry counts, 20 for numbers and 10
    // for strings, so resize them in pairs.
    uint8_t num_full;
    uint8_t str_full;
    uint8_t num_cnt;
    uint8_t str_cnt;
    double num[20];
    char str[10][100];
    char num_name[20][20];
    char str_name[10][20];
} REG_VAR;
#endif

typedef struct {
    uint8_t isShow;
    uint8_t gripID;
    uint8_t gripType;
    uint8_t curPos;
    uint8_t curSpd;
    uint8_t curTor;
    // Starts at offset 6, straight after six single bytes, so it is not aligned for a float. The
    // same three rotation fields appear unnested in the open and real-time packets.
    float curRotNum;
    uint8_t curRotSpd;
    uint8_t curRotTor;
} GRIPPER_STATUS_FB;

// Remote-control interface state.
typedef struct {
    uint8_t robot_ctrl_mode;
    uint8_t err_state;
    uint16_t err_code;
} REMOTE_CTRL_INF_STATE;

// External-axis feedback as the packets carry it (29 bytes).
typedef EXTERNALAXIS_STATUS EXTERNALAXIS_STATUS_EXHAL;

// Assembled record of the end-axle sensor.
typedef struct {
    // The special packet copies this record in whole at offset 230. Its 61 bytes are an odd
    // length, so check_sum behind it lands on offset 291.
    uint8_t eMBErrorCode;
    uint8_t m_ucTBStatus;
    uint16_t m_ucTBFaultCode;
    uint8_t m_bLaserSwitch;
    uint16_t m_iTB_VOLAT;
    int16_t m_TBTemperature[3];
    int16_t m_iDistance[6];
    int8_t m_sSensorstatus[6];
    int32_t m_iSignalRate[6];
    int16_t m_iPresor[2];
    uint16_t m_usReserve;
} AXLE_SENSOR_DATA_JK_PKG;

// ---- the controller state record ----

typedef struct {
    // Opens the record at offset 0, right behind the 7-byte text head when the record is framed.
    int32_t frame_len;
    // Sits at offset 4, so this double and the arrays after it are not 8-byte aligned. Access them
    // through the struct or copy them out with memcpy; a plain double pointer to a member loses
    // the knowledge that it is unaligned.
    double runtime;
    double jt_tgt_pos[6];
    double jt_tgt_vel[6];
    double jt_tgt_acc[6];
    double jt_tgt_cur[6];
    double jt_tgt_tor[6];
    double jt_cur_pos[6];
    double jt_cur_vel[6];
    double jt_cur_cur[6];
    double jt_cur_tor[6];
    double tl_cur_pos[6];
    double tl_cur_vel[6];
    double tl_jtforce[6];
    double tl_tgt_pos[6];
    double tl_tgt_vel[6];
    double tl_cur_pos_base[6];
    double tl_tgt_pos_base[6];
    // Sixteen arrays of six doubles precede this byte: 4 + 8 + 16 * 48 = 780, the offset asserted
    // below. One more array above it would push every later field back by 48 bytes.
    uint8_t cl_dgt_input_h;
    uint8_t cl_dgt_input_l;
    uint8_t tl_dgt_input_h;
    uint8_t tl_dgt_input_l;
    uint8_t tmp_dgt_input1;
    uint8_t tmp_dgt_input2;
    uint8_t tmp_dgt_input3;
    uint8_t tmp_dgt_input4;
    uint16_t analog_input[6];
    double ctrl_time;
    double test_data;
    uint8_t robot_mode;
    // Modes are stored as doubles here, whereas robot_mode just above is a single byte. Keep the
    // types as they are, since clients decode by width.
    double joint_mode[6];
    double safe_mode;
    int32_t collision_level;
    double drag_enable;
    double tl_acc[7];
    uint8_t dr_com_err[6];
    double dr_err;
    double dr_alarm;
    double out_sflimit_err;
    double collision_err;
    double dr_err_code;
    double dr_alarm_code;
    double vel_ratio;
    double linear_m_bmak;
    uint8_t flag_zero_set;
    double test_data1;
    double cb_vol;
    double cb_robot_vol;
    double cb_robot_cur;
    double jt_cur_vol[6];
    uint8_t cl_dgt_output_h;
    uint8_t cl_dgt_output_l;
    uint8_t tl_dgt_output_h;
    uint8_t tl_dgt_output_l;
    uint8_t tmp_dgt_output3;
    uint8_t tmp_dgt_output4;
    uint8_t tmp_dgt_output5;
    uint8_t tmp_dgt_output6;
    uint16_t analog_output[6];
    uint8_t program_state;
    int32_t line_number;
    double elbow_vel[5];
    uint8_t strangePosFlag;
    int32_t configStatus;
    uint8_t aliveSlaveNumError;
    uint8_t slaveComError[8];
    uint8_t cmdPointError;
    uint8_t ioError;
    uint8_t gripperError;
    uint8_t fileError;
    uint8_t paraError;
    uint8_t exaxis_out_slimit_error;
    // Entry k starts at 1177 + 29 * k, so the last one starts at 1264 and ends at 1293. Its
    // element type comes from another header, and a length change there would move the rest of
    // this record.
    EXTERNALAXIS_STATUS_EXHAL exaxis_status[4];
    uint8_t exAxisActiveFlag;
    uint8_t exAxisMotionStatus;
    uint8_t alarm;
    uint8_t safetydoor_alarm;
    int32_t toolNum;
    int32_t workPieceNum;
    int32_t exAxisNum;
    uint8_t gripperFaultId;
    uint16_t gripperFaultNum;
    uint16_t gripperActStatus;
    uint8_t gripperMotionDone;
    int32_t aliveSlaveNumFeedback;
    uint8_t ctrl_query_state;
    uint8_t weld_readystate;
    double weldTrackSpeed;
    uint8_t drag_alarm;
    double LoadIdentifyData[4];
    int64_t conveyor_encoder_pos;
    double conveyor_speed;
    double conveyorWorkPiecePos;
    uint8_t btn_box_stop_signal;
    uint8_t motionAlarm;
    uint8_t interfereAlarm;
    uint8_t safetyPlaneAlarm;
    // The largest of the embedded records, filling offsets 1390 to 3153. Changing any string
    // length in it shifts everything from encoder_type_flag on.
    REG_VAR reg_var;
    uint8_t encoder_type_flag;
    uint8_t curEncoderType[6];
    uint8_t alarm_check_emerg_stop_btn;
    uint8_t alarm_reboot_robot;
    uint8_t ts_web_state_com_error;
    uint8_t ts_tm_cmd_com_error;
    uint8_t ts_tm_state_com_error;
    uint8_t pause_param;
    float sys_var[20];
    uint8_t tpd_record_state;
    uint8_t tpd_record_scale;
    uint8_t tpd_exception;
    double FT_data[6];
    uint8_t FT_ActStatus;
    int32_t motion_done;
    uint8_t abnormal_stop;
    uint8_t socket_conn_timeout;
    uint8_t socket_read_timeout;
    // An array of one entry, so code must index it with 0; the name alone gives an address.
    uint16_t virtual_cl_dgt_input[1];
    uint16_t virtual_tl_dgt_input[1];
    float virtual_cl_analog_input[2];
    float Virtual_tl_analog_input[1];
    uint8_t pushBtnBoxState;
    int32_t rbtEnableState;
    uint16_t ctrlBoxError;
    uint8_t BackToHomeState;
    uint8_t SlaveError[16];
    char curLuaFileName[256];
    uint8_t ndf_layer;
    int32_t ndf_row;
    uint16_t ndf_id;
    uint16_t extPioInput[8];
    uint16_t extPioOutput[8];
    uint16_t extAdcInput[4];
    uint16_t extAdcOutput[4];
    // Each counter is one byte and can show at most 255.
    uint8_t SlavePortINErrCounter[8][4];
    uint8_t SlavePortOUTErrCounter[8][4];
    POLISHING_STATE polish_state;
    float welding_voltage;
    float welding_current;
    AUXSERVO_STATE auxservo_state;
    WELDING_BREAK_OFF_STATE welding_state;
    REMOTE_CTRL_INF_STATE remote_ctrl_state;
    uint8_t safety_data_state;
    char curPointTableName[128];
    int32_t jog_status;
    uint16_t modbusSlaveDI[8];
    uint16_t modbusSlaveDO[8];
    int32_t modbusSlaveAI[64];
    int32_t modbusSlaveAO[64];
    uint8_t modbusMasterConnectState;
    // Takes 8 * 128 * 4 = 4096 bytes, about two fifths of the record. Entry [m][n] is at 4457 + 4
    // * (128 * m + n), so [1][0] is at 4969.
    float modbusMasterValue[8][128];
    uint8_t shoulderConfig;
    uint8_t elbowConfig;
    uint8_t wristConfig;
    uint32_t motionCount;
    double flange_cur_pos[6];
    uint16_t endLuaErrCode;
    uint8_t mdbsSlaveConnect;
    uint16_t mdbsSlaveFuncDIState[6];
    int32_t mdbsSlaveDOCtrlDIState;
    int32_t safetyBoardComSendCount;
    int32_t safetyBoardComRecvCount;
    int32_t toolNoSRL;
    int32_t frameNOSRL;
    double robposCartTF[6];
    double robposJointTF[6];
    uint8_t turn_num[4];
    uint8_t robot_config;
    uint8_t forceSensorErrState;
    uint8_t ctrlOpenLuaRunningState;
    uint8_t ctrlOpenLuaErrCode[4];
    uint8_t safetyBoxSignal[6];
    float jointIdentifyData;
    uint8_t UDPConnState;
    float user_var[128];
    uint8_t run_status[8];
    GRIPPER_STATUS_FB gripper_status;
    uint8_t bootModeState;
    CNC_SYS_STATE cnc_state;
    uint16_t laserState;
    uint16_t UDPCmdState;
    uint8_t entryInterfere[6];
    uint8_t entry_cube_interference;
    uint8_t entry_safety_planes[8];
    // Twelve arrays of seven doubles close the record: 9335 + 12 * 56 = 10007. Appending a field
    // after them keeps all earlier offsets but still changes the record and frame sizes, so
    // readers that expect the old length must change too.
    double descarj1[7];
    double descarj2[7];
    double descarj3[7];
    double descarj4[7];
    double descarj5[7];
    double descarj6[7];
    double desring1[7];
    double desring2[7];
    double desring3[7];
    double desring4[7];
    double desring5[7];
    double desring6[7];
} CTRL_STATE;

// ---- the compact binary packets ----

typedef struct {
    uint16_t frame_head;
    uint8_t frame_cnt;
    uint16_t data_len;
    uint8_t program_state;
    uint8_t error_code;
    uint8_t robot_mode;
    double jt_cur_pos[6];
    double tl_cur_pos[6];
    int32_t toolNum;
    double jt_cur_tor[6];
    // Much shorter than the 256 bytes of curLuaFileName in the state record, so a long name cannot
    // be carried whole.
    char program_name[20];
    // One byte limits this to 255, whereas line_number in the state record is an int32_t. Programs
    // with more lines do not fit this field's range.
    uint8_t prog_total_line;
    uint8_t prog_cur_line;
    uint8_t cl_dgt_output_h;
    uint8_t cl_dgt_output_l;
    uint8_t tl_dgt_output_l;
    uint8_t cl_dgt_input_h;
    uint8_t cl_dgt_input_l;
    uint8_t tl_dgt_input_l;
    double FT_data[6];
    uint8_t FT_ActStatus;
    uint8_t EmergencyStop;
    int32_t robot_motiondone;
    uint8_t gripper_motiondone;
    AUXSERVO_STATE auxservo_state;
    uint8_t exaxis_out_slimit_error;
    EXTERNALAXIS_STATUS_EXHAL exaxis_status[4];
    uint8_t exAxisActiveFlag;
    uint8_t exAxisMotionStatus;
    uint16_t cl_analog_input[2];
    uint16_t tl_analog_input;
    uint16_t cl_analog_output[2];
    uint16_t tl_analog_output;
    uint8_t gripper_fault_id;
    uint16_t gripper_fault;
    uint16_t gripper_active;
    uint8_t gripper_position;
    // Signed here and in the real-time packet, but the speed byte in GRIPPER_STATUS_FB is
    // unsigned. A byte of 200 there would read as -56 here.
    int8_t gripper_speed;
    int8_t gripper_current;
    int32_t gripper_temp;
    int32_t gripper_voltage;
    float curRotNum;
    uint8_t curRotSpd;
    uint8_t curRotTor;
    int32_t main_code;
    int32_t sub_code;
    WELDING_BREAK_OFF_STATE welding_state;
    // Stays last, at offset 427, as in the other compact packets. A new field belongs before it,
    // and then the size assertion must change as well.
    uint16_t check_sum;
} CTRL_OPEN_STATE_PKG;

// Fields shared by the common and the special packet, in their order.
#define ROBOT_COMMON_STATE_FIELDS  \
    uint16_t frame_head;           \
    uint8_t frame_cnt;             \
    uint16_t data_len;             \
    uint8_t program_state;         \
    uint8_t robot_state;           \
    uint8_t error_code;            \
    uint8_t robot_mode;            \
    double jt_cur_pos[6];          \
    double tl_cur_pos[6];          \
    double flange_cur_pos[6];      \
    double jt_cur_tor[6];          \
    int32_t toolNum;               \
    int32_t workPieceNum;          \
    uint8_t cl_dgt_output_h;       \
    uint8_t cl_dgt_output_l;       \
    uint8_t tl_dgt_output_l;       \
    uint8_t cl_dgt_input_h;        \
    uint8_t cl_dgt_input_l;        \
    uint8_t tl_dgt_input_l;        \
    int32_t motion_done;

typedef struct {
    // The macro's last line already ends in a semicolon, so none follows here. Its fields take 219
    // bytes; with the checksum the packet has 221.
    ROBOT_COMMON_STATE_FIELDS
    uint16_t check_sum;
} ROBOT_COMMON_STATE_PKG;

typedef struct {
    // Sharing the macro keeps the first 219 bytes identical to the common packet, so one decoder
    // can serve both up to motion_done. Editing the macro changes both packets at once.
    ROBOT_COMMON_STATE_FIELDS
    double TCP_speed;
    uint8_t collisionState;
    uint8_t sensor_actState;
    uint8_t sensor_errorcode;
    AXLE_SENSOR_DATA_JK_PKG axle_sensor_data_jk;
    uint16_t check_sum;
} ROBOT_SPECIAL_STATE_PKG;

typedef struct {
    uint16_t frame_head;
    uint8_t frame_cnt;
    uint16_t data_len;
    uint8_t program_state;
    uint8_t robot_state;
    // Two int32_t codes stand where the common and special packets have a single error_code byte,
    // so offsets diverge from here on and the shared field macro cannot be used.
    int32_t main_code;
    int32_t sub_code;
    uint8_t robot_mode;
    double jt_cur_pos[6];
    double tl_cur_pos[6];
    double flange_cur_pos[6];
    double actual_qd[6];
    double actual_qdd[6];
    double target_TCP_CmpSpeed[2];
    double target_TCP_Speed[6];
    double actual_TCP_CmpSpeed[2];
    double actual_TCP_Speed[6];
    double jt_cur_tor[6];
    int32_t toolNum;
    int32_t workPieceNum;
    uint8_t cl_dgt_output_h;
    uint8_t cl_dgt_output_l;
    uint8_t tl_dgt_output_l;
    uint8_t cl_dgt_input_h;
    uint8_t cl_dgt_input_l;
    uint8_t tl_dgt_input_l;
    uint16_t cl_analog_input[2];
    uint16_t tl_analog_input;
    double ft_sensor_raw_data[6];
    double ft_sensor_data[6];
    uint8_t ft_sensor_active;
    uint8_t EmergencyStop;
    int32_t motion_done;
    uint8_t gripper_motiondone;
    int32_t mc_queue_len;
    uint8_t collisionState;
    int32_t trajectory_pnum;
    uint8_t safety_stop0_state;
    uint8_t safety_stop1_state;
    uint8_t gripper_fault_id;
    uint16_t gripper_fault;
    uint16_t gripper_active;
    uint8_t gripper_position;
    int8_t gripper_speed;
    int8_t gripper_current;
    int32_t gripper_temp;
    int32_t gripper_voltage;
    // The open packet carries these servo and axis records too, but with a byte between them; here
    // they adjoin, at 582 and 607. Offsets from one packet do not apply to the other.
    AUXSERVO_STATE auxservo_state;
    EXTERNALAXIS_STATUS_EXHAL exaxis_status[4];
    uint16_t extPioInput[8];
    uint16_t extPioOutput[8];
    uint16_t extAdcInput[4];
    uint16_t extAdcOutput[4];
    int32_t rbtEnableState;
    double jointDriverTorque[6];
    double jointDriverTemperature[6];
    // Nine bytes long, so robotUpgradeState begins at the even but unaligned offset 880 - exactly
    // 871 + 9.
    ROBOTDATETIME robotCurTime;
    int32_t robotUpgradeState;
    uint16_t endLuaErrCode;
    uint16_t cl_analog_output[2];
    uint16_t tl_analog_output;
    float curRotNum;
    uint8_t curRotSpd;
    uint8_t curRotTor;
    WELDING_BREAK_OFF_STATE welding_state;
    double jt_tgt_tor[6];
    uint16_t check_sum;
} ROBOT_REALTIME_STATE_PKG;

#pragma pack(pop)

// Sizes and a few offsets that clients decode by.
static_assert(sizeof(AUXSERVO_STATE) == 25, "auxiliary servo state is 25 bytes");
static_assert(sizeof(POLISHING_STATE) == 19, "polishing state is 19 bytes");
static_assert(sizeof(CNC_SYS_STATE) == 22, "CNC state is 22 bytes");
static_assert(sizeof(REG_VAR) == 1764, "registered variables are 1764 bytes");
static_assert(sizeof(GRIPPER_STATUS_FB) == 12, "gripper status is 12 bytes");
static_assert(sizeof(ROBOTDATETIME) == 9, "date-time is 9 bytes");
static_assert(sizeof(EXTERNALAXIS_STATUS_EXHAL) == 29, "external-axis status is 29 bytes");
static_assert(sizeof(AXLE_SENSOR_DATA_JK_PKG) == 61, "end-axle sensor record is 61 bytes");
static_assert(sizeof(CTRL_STATE) == 10007, "controller state record is 10007 bytes");
// The pinned offsets show which stretch of the record a change fell in, and catch a growth in one
// place that a cut elsewhere would hide from the total. Swapping two fields of equal size between
// two pins passes every check, so field order has to be kept by hand.
static_assert(offsetof(CTRL_STATE, cl_dgt_input_h) == 780, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, dr_com_err) == 941, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, program_state) == 1112, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, exaxis_status) == 1177, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, reg_var) == 1390, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, curLuaFileName) == 3346, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, polish_state) == 3721, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, modbusMasterValue) == 4457, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, flange_cur_pos) == 8560, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, user_var) == 8761, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, cnc_state) == 9294, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, descarj1) == 9335, "CTRL_STATE layout");
static_assert(offsetof(CTRL_STATE, desring1) == 9671, "CTRL_STATE layout");
static_assert(sizeof(CTRL_OPEN_STATE_PKG) == 429, "open state packet is 429 bytes");
static_assert(offsetof(CTRL_OPEN_STATE_PKG, program_name) == 156, "open packet layout");
static_assert(offsetof(CTRL_OPEN_STATE_PKG, exaxis_status) == 265, "open packet layout");
static_assert(offsetof(CTRL_OPEN_STATE_PKG, main_code) == 417, "open packet layout");
static_assert(sizeof(ROBOT_COMMON_STATE_PKG) == 221, "common state packet is 221 bytes");
static_assert(sizeof(ROBOT_SPECIAL_STATE_PKG) == 293, "special state packet is 293 bytes");
// 219 shared bytes + 8 for TCP_speed + 3 status bytes = 230.
static_assert(offsetof(ROBOT_SPECIAL_STATE_PKG, axle_sensor_data_jk) == 230, "special packet layout");
static_assert(sizeof(ROBOT_REALTIME_STATE_PKG) == 950, "real-time state packet is 950 bytes");
static_assert(offsetof(ROBOT_REALTIME_STATE_PKG, ft_sensor_raw_data) == 452, "real-time packet layout");
static_assert(offsetof(ROBOT_REALTIME_STATE_PKG, auxservo_state) == 582, "real-time packet layout");
static_assert(offsetof(ROBOT_REALTIME_STATE_PKG, robotCurTime) == 871, "real-time packet layout");
static_assert(offsetof(ROBOT_REALTIME_STATE_PKG, jt_tgt_tor) == 900, "real-time packet layout");

// Frame of the controller state record in the state segment.
#define CTRL_STATE_FRAME_HEAD "/f/bIII"
// Head and tail are seven characters each. Their terminating NUL is not part of the frame size, so
// writing them with sizeof would put one byte too many.
#define CTRL_STATE_FRAME_TAIL "III/b/f"
// Comes to 7 + 10007 + 7 = 10021 bytes. The two sevens are written out by hand and must follow any
// change to the marker strings. The cast keeps the result a signed int, so comparing it with an
// int length does not turn a negative length into a huge unsigned one.
#define CTRL_STATE_FRAME_SIZE (7 + (int)sizeof(CTRL_STATE) + 7)

// Both bytes are equal, so the value looks the same in either byte order and cannot reveal a
// byte-order mismatch.
#define STATE_PKG_HEAD 0x5A5A

#endif
