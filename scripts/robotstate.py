#!/usr/bin/env python3
"""robotstate.py: what the controller's state ports say, read by hand.

Command line (Python 3, no other package):

    scripts/robotstate.py [--host 127.0.0.1] [--port 8081]
        reads one state frame of port 8081 and prints the six joint
        positions (degrees) and the error code (main and sub code, 0 0 when
        no error is set, as GetRobotErrorCode answers them)
    scripts/robotstate.py --realtime [--host 127.0.0.1] [--port 20004]
        the same from one real-time state packet of port 20004
    scripts/robotstate.py --decode KIND FILE...
        decodes frames or packets saved in files: for each file a line "#"
        and then one "name=value" line per scalar (arrays flattened as
        name[i], sub-records as name.field), or "error=..." when the bytes do
        not decode; KIND is ctrl (a whole 8081 frame), open (8083), common
        (20001), special (20002) or realtime (20004)

As a module, each decode_* function takes the bytes of one frame or packet
and returns a dict of its fields (arrays as lists, sub-records as dicts); it
raises ValueError when the size, framing, head, length or byte sum is wrong.
The layouts are written from the offset tables of the packets, and every
table is checked to be gap-free when this module is imported.
"""

import argparse
import socket
import struct
import sys

# (offset, name, struct format or sub-table, count); count > 1 for arrays of sub-records.
EXAXIS = [
    (0, "exAxisPosBack", "d"), (8, "exAxisSpeedBack", "d"), (16, "exAxisErrorCode", "i"),
    (20, "exAxisRDY", "B"), (21, "exAxisINPOS", "B"), (22, "exAxisALM", "B"),
    (23, "exAxisFLERR", "B"), (24, "exAxisNLMT", "B"), (25, "exAxisPLMT", "B"),
    (26, "exAxisAbsOFLN", "B"), (27, "exAxisOFLIN", "B"), (28, "exAxisHomeStatus", "B"),
]
AUXSERVO = [
    (0, "servo_id", "B"), (1, "servo_errcode", "i"), (5, "servo_state", "i"),
    (9, "servo_actual_pos", "d"), (17, "servo_actual_speed", "f"), (21, "servo_actual_torque", "f"),
]
POLISH = [
    (0, "StatusWord", "H"), (2, "ActualVel", "h"), (4, "ActualTorque", "h"), (6, "Temperature", "h"),
    (8, "ActualPos", "f"), (12, "ErrorCode", "H"), (14, "OperationMode", "H"),
    (16, "WarningState", "B"), (17, "Arrive", "B"), (18, "Emergency", "B"),
]
REGVAR = [
    (0, "num_full", "B"), (1, "str_full", "B"), (2, "num_cnt", "B"), (3, "str_cnt", "B"),
    (4, "num", "20d"), (164, "str", "1000s"), (1164, "num_name", "400s"), (1564, "str_name", "200s"),
]
WELDSTATE = [(0, "breakOffState", "B"), (1, "weldArcState", "B")]
REMOTE = [(0, "robot_ctrl_mode", "B"), (1, "err_state", "B"), (2, "err_code", "H")]
GRIPPER = [
    (0, "isShow", "B"), (1, "gripID", "B"), (2, "gripType", "B"), (3, "curPos", "B"),
    (4, "curSpd", "B"), (5, "curTor", "B"), (6, "curRotNum", "f"), (10, "curRotSpd", "B"),
    (11, "curRotTor", "B"),
]
CNC = [
    (0, "device_manucfactor", "H"), (2, "com_state", "h"), (4, "CNC_type", "2s"), (6, "run_state", "h"),
    (8, "emergency_state", "h"), (10, "alarm_state", "h"), (12, "door_state", "h"), (14, "axis4_state", "h"),
    (16, "read_value", "5s"), (21, "disConnectState", "B"),
]
DATETIME = [
    (0, "year", "H"), (2, "mouth", "B"), (3, "day", "B"), (4, "hour", "B"), (5, "minute", "B"),
    (6, "second", "B"), (7, "millisecond", "H"),
]
AXLE_SENSOR = [
    (0, "eMBErrorCode", "B"), (1, "m_ucTBStatus", "B"), (2, "m_ucTBFaultCode", "H"), (4, "m_bLaserSwitch", "B"),
    (5, "m_iTB_VOLAT", "H"), (7, "m_TBTemperature", "3h"), (13, "m_iDistance", "6h"),
    (25, "m_sSensorstatus", "6b"), (31, "m_iSignalRate", "6i"), (55, "m_iPresor", "2h"), (59, "m_usReserve", "H"),
]

CTRL_STATE = [
    (0, "frame_len", "i"), (4, "runtime", "d"), (12, "jt_tgt_pos", "6d"), (60, "jt_tgt_vel", "6d"),
    (108, "jt_tgt_acc", "6d"), (156, "jt_tgt_cur", "6d"), (204, "jt_tgt_tor", "6d"), (252, "jt_cur_pos", "6d"),
    (300, "jt_cur_vel", "6d"), (348, "jt_cur_cur", "6d"), (396, "jt_cur_tor", "6d"), (444, "tl_cur_pos", "6d"),
    (492, "tl_cur_vel", "6d"), (540, "tl_jtforce", "6d"), (588, "tl_tgt_pos", "6d"), (636, "tl_tgt_vel", "6d"),
    (684, "tl_cur_pos_base", "6d"), (732, "tl_tgt_pos_base", "6d"), (780, "cl_dgt_input_h", "B"),
    (781, "cl_dgt_input_l", "B"), (782, "tl_dgt_input_h", "B"), (783, "tl_dgt_input_l", "B"),
    (784, "tmp_dgt_input1", "B"), (785, "tmp_dgt_input2", "B"), (786, "tmp_dgt_input3", "B"),
    (787, "tmp_dgt_input4", "B"), (788, "analog_input", "6H"), (800, "ctrl_time", "d"), (808, "test_data", "d"),
    (816, "robot_mode", "B"), (817, "joint_mode", "6d"), (865, "safe_mode", "d"), (873, "collision_level", "i"),
    (877, "drag_enable", "d"), (885, "tl_acc", "7d"), (941, "dr_com_err", "6B"), (947, "dr_err", "d"),
    (955, "dr_alarm", "d"), (963, "out_sflimit_err", "d"), (971, "collision_err", "d"), (979, "dr_err_code", "d"),
    (987, "dr_alarm_code", "d"), (995, "vel_ratio", "d"), (1003, "linear_m_bmak", "d"), (1011, "flag_zero_set", "B"),
    (1012, "test_data1", "d"), (1020, "cb_vol", "d"), (1028, "cb_robot_vol", "d"), (1036, "cb_robot_cur", "d"),
    (1044, "jt_cur_vol", "6d"), (1092, "cl_dgt_output_h", "B"), (1093, "cl_dgt_output_l", "B"),
    (1094, "tl_dgt_output_h", "B"), (1095, "tl_dgt_output_l", "B"), (1096, "tmp_dgt_output3", "B"),
    (1097, "tmp_dgt_output4", "B"), (1098, "tmp_dgt_output5", "B"), (1099, "tmp_dgt_output6", "B"),
    (1100, "analog_output", "6H"), (1112, "program_state", "B"), (1113, "line_number", "i"),
    (1117, "elbow_vel", "5d"), (1157, "strangePosFlag", "B"), (1158, "configStatus", "i"),
    (1162, "aliveSlaveNumError", "B"), (1163, "slaveComError", "8B"), (1171, "cmdPointError", "B"),
    (1172, "ioError", "B"), (1173, "gripperError", "B"), (1174, "fileError", "B"), (1175, "paraError", "B"),
    (1176, "exaxis_out_slimit_error", "B"), (1177, "exaxis_status", EXAXIS, 4), (1293, "exAxisActiveFlag", "B"),
    (1294, "exAxisMotionStatus", "B"), (1295, "alarm", "B"), (1296, "safetydoor_alarm", "B"), (1297, "toolNum", "i"),
    (1301, "workPieceNum", "i"), (1305, "exAxisNum", "i"), (1309, "gripperFaultId", "B"),
    (1310, "gripperFaultNum", "H"), (1312, "gripperActStatus", "H"), (1314, "gripperMotionDone", "B"),
    (1315, "aliveSlaveNumFeedback", "i"), (1319, "ctrl_query_state", "B"), (1320, "weld_readystate", "B"),
    (1321, "weldTrackSpeed", "d"), (1329, "drag_alarm", "B"), (1330, "LoadIdentifyData", "4d"),
    (1362, "conveyor_encoder_pos", "q"), (1370, "conveyor_speed", "d"), (1378, "conveyorWorkPiecePos", "d"),
    (1386, "btn_box_stop_signal", "B"), (1387, "motionAlarm", "B"), (1388, "interfereAlarm", "B"),
    (1389, "safetyPlaneAlarm", "B"), (1390, "reg_var", REGVAR, 1), (3154, "encoder_type_flag", "B"),
    (3155, "curEncoderType", "6B"), (3161, "alarm_check_emerg_stop_btn", "B"), (3162, "alarm_reboot_robot", "B"),
    (3163, "ts_web_state_com_error", "B"), (3164, "ts_tm_cmd_com_error", "B"), (3165, "ts_tm_state_com_error", "B"),
    (3166, "pause_param", "B"), (3167, "sys_var", "20f"), (3247, "tpd_record_state", "B"),
    (3248, "tpd_record_scale", "B"), (3249, "tpd_exception", "B"), (3250, "FT_data", "6d"),
    (3298, "FT_ActStatus", "B"), (3299, "motion_done", "i"), (3303, "abnormal_stop", "B"),
    (3304, "socket_conn_timeout", "B"), (3305, "socket_read_timeout", "B"), (3306, "virtual_cl_dgt_input", "1H"),
    (3308, "virtual_tl_dgt_input", "1H"), (3310, "virtual_cl_analog_input", "2f"),
    (3318, "Virtual_tl_analog_input", "1f"), (3322, "pushBtnBoxState", "B"), (3323, "rbtEnableState", "i"),
    (3327, "ctrlBoxError", "H"), (3329, "BackToHomeState", "B"), (3330, "SlaveError", "16B"),
    (3346, "curLuaFileName", "256s"), (3602, "ndf_layer", "B"), (3603, "ndf_row", "i"), (3607, "ndf_id", "H"),
    (3609, "extPioInput", "8H"), (3625, "extPioOutput", "8H"), (3641, "extAdcInput", "4H"),
    (3649, "extAdcOutput", "4H"), (3657, "SlavePortINErrCounter", "32B"), (3689, "SlavePortOUTErrCounter", "32B"),
    (3721, "polish_state", POLISH, 1), (3740, "welding_voltage", "f"), (3744, "welding_current", "f"),
    (3748, "auxservo_state", AUXSERVO, 1), (3773, "welding_state", WELDSTATE, 1),
    (3775, "remote_ctrl_state", REMOTE, 1), (3779, "safety_data_state", "B"), (3780, "curPointTableName", "128s"),
    (3908, "jog_status", "i"), (3912, "modbusSlaveDI", "8H"), (3928, "modbusSlaveDO", "8H"),
    (3944, "modbusSlaveAI", "64i"), (4200, "modbusSlaveAO", "64i"), (4456, "modbusMasterConnectState", "B"),
    (4457, "modbusMasterValue", "1024f"), (8553, "shoulderConfig", "B"), (8554, "elbowConfig", "B"),
    (8555, "wristConfig", "B"), (8556, "motionCount", "I"), (8560, "flange_cur_pos", "6d"),
    (8608, "endLuaErrCode", "H"), (8610, "mdbsSlaveConnect", "B"), (8611, "mdbsSlaveFuncDIState", "6H"),
    (8623, "mdbsSlaveDOCtrlDIState", "i"), (8627, "safetyBoardComSendCount", "i"),
    (8631, "safetyBoardComRecvCount", "i"), (8635, "toolNoSRL", "i"), (8639, "frameNOSRL", "i"),
    (8643, "robposCartTF", "6d"), (8691, "robposJointTF", "6d"), (8739, "turn_num", "4B"),
    (8743, "robot_config", "B"), (8744, "forceSensorErrState", "B"), (8745, "ctrlOpenLuaRunningState", "B"),
    (8746, "ctrlOpenLuaErrCode", "4B"), (8750, "safetyBoxSignal", "6B"), (8756, "jointIdentifyData", "f"),
    (8760, "UDPConnState", "B"), (8761, "user_var", "128f"), (9273, "run_status", "8B"),
    (9281, "gripper_status", GRIPPER, 1), (9293, "bootModeState", "B"), (9294, "cnc_state", CNC, 1),
    (9316, "laserState", "H"), (9318, "UDPCmdState", "H"), (9320, "entryInterfere", "6B"),
    (9326, "entry_cube_interference", "B"), (9327, "entry_safety_planes", "8B"),
] + [(9335 + 56 * k, "descarj%d" % (k + 1), "7d") for k in range(6)] + \
    [(9671 + 56 * k, "desring%d" % (k + 1), "7d") for k in range(6)]

HEAD = [(0, "frame_head", "H"), (2, "frame_cnt", "B"), (3, "data_len", "H")]

OPEN_STATE = HEAD + [
    (5, "program_state", "B"), (6, "error_code", "B"), (7, "robot_mode", "B"), (8, "jt_cur_pos", "6d"),
    (56, "tl_cur_pos", "6d"), (104, "toolNum", "i"), (108, "jt_cur_tor", "6d"), (156, "program_name", "20s"),
    (176, "prog_total_line", "B"), (177, "prog_cur_line", "B"), (178, "cl_dgt_output_h", "B"),
    (179, "cl_dgt_output_l", "B"), (180, "tl_dgt_output_l", "B"), (181, "cl_dgt_input_h", "B"),
    (182, "cl_dgt_input_l", "B"), (183, "tl_dgt_input_l", "B"), (184, "FT_data", "6d"), (232, "FT_ActStatus", "B"),
    (233, "EmergencyStop", "B"), (234, "robot_motiondone", "i"), (238, "gripper_motiondone", "B"),
    (239, "auxservo_state", AUXSERVO, 1), (264, "exaxis_out_slimit_error", "B"), (265, "exaxis_status", EXAXIS, 4),
    (381, "exAxisActiveFlag", "B"), (382, "exAxisMotionStatus", "B"), (383, "cl_analog_input", "2H"),
    (387, "tl_analog_input", "H"), (389, "cl_analog_output", "2H"), (393, "tl_analog_output", "H"),
    (395, "gripper_fault_id", "B"), (396, "gripper_fault", "H"), (398, "gripper_active", "H"),
    (400, "gripper_position", "B"), (401, "gripper_speed", "b"), (402, "gripper_current", "b"),
    (403, "gripper_temp", "i"), (407, "gripper_voltage", "i"), (411, "curRotNum", "f"), (415, "curRotSpd", "B"),
    (416, "curRotTor", "B"), (417, "main_code", "i"), (421, "sub_code", "i"), (425, "welding_state", WELDSTATE, 1),
    (427, "check_sum", "H"),
]

_COMMON_BODY = [
    (5, "program_state", "B"), (6, "robot_state", "B"), (7, "error_code", "B"), (8, "robot_mode", "B"),
    (9, "jt_cur_pos", "6d"), (57, "tl_cur_pos", "6d"), (105, "flange_cur_pos", "6d"), (153, "jt_cur_tor", "6d"),
    (201, "toolNum", "i"), (205, "workPieceNum", "i"), (209, "cl_dgt_output_h", "B"), (210, "cl_dgt_output_l", "B"),
    (211, "tl_dgt_output_l", "B"), (212, "cl_dgt_input_h", "B"), (213, "cl_dgt_input_l", "B"),
    (214, "tl_dgt_input_l", "B"), (215, "motion_done", "i"),
]
COMMON_STATE = HEAD + _COMMON_BODY + [(219, "check_sum", "H")]
SPECIAL_STATE = HEAD + _COMMON_BODY + [
    (219, "TCP_speed", "d"), (227, "collisionState", "B"), (228, "sensor_actState", "B"),
    (229, "sensor_errorcode", "B"), (230, "axle_sensor_data_jk", AXLE_SENSOR, 1), (291, "check_sum", "H"),
]

REALTIME_STATE = HEAD + [
    (5, "program_state", "B"), (6, "robot_state", "B"), (7, "main_code", "i"), (11, "sub_code", "i"),
    (15, "robot_mode", "B"), (16, "jt_cur_pos", "6d"), (64, "tl_cur_pos", "6d"), (112, "flange_cur_pos", "6d"),
    (160, "actual_qd", "6d"), (208, "actual_qdd", "6d"), (256, "target_TCP_CmpSpeed", "2d"),
    (272, "target_TCP_Speed", "6d"), (320, "actual_TCP_CmpSpeed", "2d"), (336, "actual_TCP_Speed", "6d"),
    (384, "jt_cur_tor", "6d"), (432, "toolNum", "i"), (436, "workPieceNum", "i"), (440, "cl_dgt_output_h", "B"),
    (441, "cl_dgt_output_l", "B"), (442, "tl_dgt_output_l", "B"), (443, "cl_dgt_input_h", "B"),
    (444, "cl_dgt_input_l", "B"), (445, "tl_dgt_input_l", "B"), (446, "cl_analog_input", "2H"),
    (450, "tl_analog_input", "H"), (452, "ft_sensor_raw_data", "6d"), (500, "ft_sensor_data", "6d"),
    (548, "ft_sensor_active", "B"), (549, "EmergencyStop", "B"), (550, "motion_done", "i"),
    (554, "gripper_motiondone", "B"), (555, "mc_queue_len", "i"), (559, "collisionState", "B"),
    (560, "trajectory_pnum", "i"), (564, "safety_stop0_state", "B"), (565, "safety_stop1_state", "B"),
    (566, "gripper_fault_id", "B"), (567, "gripper_fault", "H"), (569, "gripper_active", "H"),
    (571, "gripper_position", "B"), (572, "gripper_speed", "b"), (573, "gripper_current", "b"),
    (574, "gripper_temp", "i"), (578, "gripper_voltage", "i"), (582, "auxservo_state", AUXSERVO, 1),
    (607, "exaxis_status", EXAXIS, 4), (723, "extPioInput", "8H"), (739, "extPioOutput", "8H"),
    (755, "extAdcInput", "4H"), (763, "extAdcOutput", "4H"), (771, "rbtEnableState", "i"),
    (775, "jointDriverTorque", "6d"), (823, "jointDriverTemperature", "6d"), (871, "robotCurTime", DATETIME, 1),
    (880, "robotUpgradeState", "i"), (884, "endLuaErrCode", "H"), (886, "cl_analog_output", "2H"),
    (890, "tl_analog_output", "H"), (892, "curRotNum", "f"), (896, "curRotSpd", "B"), (897, "curRotTor", "B"),
    (898, "welding_state", WELDSTATE, 1), (900, "jt_tgt_tor", "6d"), (948, "check_sum", "H"),
]

CTRL_STATE_SIZE = 10007
FRAME_HEAD = b"/f/bIII"
FRAME_TAIL = b"III/b/f"
SIZES = {"open": 429, "common": 221, "special": 293, "realtime": 950}


def _entry_size(entry):
    fmt = entry[2]
    if isinstance(fmt, list):
        return table_size(fmt) * entry[3]
    return struct.calcsize("<" + fmt)


def table_size(table):
    """Size of a table; raises ValueError when an offset leaves a gap or overlaps."""
    end = 0
    for entry in table:
        if entry[0] != end:
            raise ValueError("field %s at %d, expected %d" % (entry[1], entry[0], end))
        end += _entry_size(entry)
    return end


def _decode(table, data, base=0):
    out = {}
    for entry in table:
        offset, name, fmt = entry[0], entry[1], entry[2]
        if isinstance(fmt, list):
            size = table_size(fmt)
            records = [_decode(fmt, data, base + offset + k * size) for k in range(entry[3])]
            out[name] = records if entry[3] > 1 else records[0]
            continue
        values = struct.unpack_from("<" + fmt, data, base + offset)
        scalar = len(fmt) == 1 or fmt.endswith("s")
        out[name] = values[0] if scalar else list(values)
    return out


def byte_sum(data):
    return sum(data) & 0xFFFF


def _decode_packet(kind, table, data):
    size = SIZES[kind]
    if len(data) != size:
        raise ValueError("%s packet of %d bytes, expected %d" % (kind, len(data), size))
    pkt = _decode(table, data)
    if pkt["frame_head"] != 0x5A5A:
        raise ValueError("%s packet head 0x%04X" % (kind, pkt["frame_head"]))
    if pkt["data_len"] != size - 7:
        raise ValueError("%s packet data_len %d" % (kind, pkt["data_len"]))
    if pkt["check_sum"] != byte_sum(data[:size - 2]):
        raise ValueError("%s packet byte sum 0x%04X, computed 0x%04X" % (kind, pkt["check_sum"], byte_sum(data[:size - 2])))
    return pkt


def decode_ctrl_state(frame):
    """One framed controller state record (10021 bytes)."""
    if len(frame) != CTRL_STATE_SIZE + 14:
        raise ValueError("state frame of %d bytes" % len(frame))
    if frame[:7] != FRAME_HEAD or frame[-7:] != FRAME_TAIL:
        raise ValueError("state frame not framed by /f/bIII and III/b/f")
    state = _decode(CTRL_STATE, frame, 7)
    if state["frame_len"] != CTRL_STATE_SIZE:
        raise ValueError("frame_len %d" % state["frame_len"])
    return state


def decode_open(data):
    return _decode_packet("open", OPEN_STATE, data)


def decode_common(data):
    return _decode_packet("common", COMMON_STATE, data)


def decode_special(data):
    return _decode_packet("special", SPECIAL_STATE, data)


def decode_realtime(data):
    return _decode_packet("realtime", REALTIME_STATE, data)


DECODERS = {"ctrl": decode_ctrl_state, "open": decode_open, "common": decode_common,
            "special": decode_special, "realtime": decode_realtime}
FRAME_SIZES = dict(SIZES, ctrl=CTRL_STATE_SIZE + 14)

# The tables are checked when the module loads: a layout error shows at once.
assert table_size(CTRL_STATE) == CTRL_STATE_SIZE
assert table_size(OPEN_STATE) == 429 and table_size(COMMON_STATE) == 221
assert table_size(SPECIAL_STATE) == 293 and table_size(REALTIME_STATE) == 950


def _flatten(prefix, value, lines):
    if isinstance(value, dict):
        for k, v in value.items():
            _flatten(prefix + "." + k if prefix else k, v, lines)
    elif isinstance(value, list):
        for i, v in enumerate(value):
            _flatten("%s[%d]" % (prefix, i), v, lines)
    elif isinstance(value, bytes):
        lines.append("%s=%s" % (prefix, value.split(b"\0", 1)[0].decode("latin-1")))
    elif isinstance(value, float):
        lines.append("%s=%r" % (prefix, value))
    else:
        lines.append("%s=%d" % (prefix, value))


def error_code(state):
    """The main and sub error code of a decoded 8081 frame: the first error
    field set, in the order in which the controller ranks its error classes
    (main codes 1 to 13); 0 0 when none is set."""
    slave = [code for code in state["slaveComError"] if code != 0]
    servo_com = [j + 1 for j, flag in enumerate(state["dr_com_err"]) if flag == 1]
    ranked = [  # (main code, set, sub code)
        (1, state["cmdPointError"] != 0, state["cmdPointError"]), (2, state["dr_err"] != 0, state["dr_err"]),
        (3, state["out_sflimit_err"] != 0, state["out_sflimit_err"]),
        (4, state["collision_err"] != 0, state["collision_err"]),
        (5, state["aliveSlaveNumError"] != 0, state["aliveSlaveNumError"]),
        (6, bool(slave), slave[0] if slave else 0), (7, state["ioError"] != 0, state["ioError"]),
        (8, state["gripperError"] != 0, state["gripperError"]), (9, state["fileError"] != 0, state["fileError"]),
        (10, state["strangePosFlag"] == 1, 0), (11, bool(servo_com), servo_com[0] if servo_com else 0),
        (12, state["exaxis_out_slimit_error"] != 0, state["exaxis_out_slimit_error"]),
        (13, state["paraError"] != 0, state["paraError"]),
    ]
    for main, is_set, sub in ranked:
        if is_set:
            return main, int(sub)
    return 0, 0


def read_frame(host, port, timeout=10.0):
    """One whole state frame of 8081 (10021 bytes from /f/bIII to III/b/f)."""
    size = CTRL_STATE_SIZE + 14
    with socket.create_connection((host, port), timeout=timeout) as s:
        data = b""
        while True:
            start = data.find(FRAME_HEAD)
            if start >= 0 and len(data) >= start + size:
                return data[start:start + size]
            chunk = s.recv(65536)
            if not chunk:
                raise ConnectionError("port %d closed" % port)
            data += chunk


def read_realtime(host, port, timeout=10.0):
    """One real-time state packet of 20004 (950 bytes, head 0x5A5A)."""
    size = SIZES["realtime"]
    with socket.create_connection((host, port), timeout=timeout) as s:
        data = b""
        while True:
            start = data.find(b"\x5a\x5a")
            while start >= 0 and len(data) >= start + size:
                try:
                    return decode_realtime(data[start:start + size])
                except ValueError:  # a 0x5A5A inside a packet: look further
                    start = data.find(b"\x5a\x5a", start + 1)
            chunk = s.recv(65536)
            if not chunk:
                raise ConnectionError("port %d closed" % port)
            data += chunk


def decode_files(kind, names):
    status = 0
    for name in names:
        with open(name, "rb") as f:
            data = f.read()
        print("#")
        try:
            decoded = DECODERS[kind](data)
        except ValueError as e:
            print("error=%s" % e)
            status = 1
            continue
        lines = []
        _flatten("", decoded, lines)
        print("\n".join(lines))
    return status


def main(argv):
    parser = argparse.ArgumentParser(prog="robotstate.py", description="Prints the joints and the error code "
                                     "from the controller's state port, or decodes saved frames.")
    parser.add_argument("--host", default="127.0.0.1")
    parser.add_argument("--port", type=int, help="8081, or 20004 with --realtime")
    parser.add_argument("--realtime", action="store_true", help="read the real-time packet of 20004")
    parser.add_argument("--decode", nargs="+", metavar=("KIND", "FILE"),
                        help="decode frames or packets saved in files, one a file; KIND is ctrl (a whole frame "
                        "of 8081, /f/bIII to III/b/f), open (a packet of 8083), common (20001), special (20002) "
                        "or realtime (20004)")
    args = parser.parse_args(argv[1:])
    if args.decode is not None:
        if len(args.decode) < 2 or args.decode[0] not in DECODERS:
            parser.error("--decode ctrl|open|common|special|realtime FILE...")
        return decode_files(args.decode[0], args.decode[1:])
    if args.realtime:
        packet = read_realtime(args.host, args.port or 20004)
        joints, code = packet["jt_cur_pos"], (packet["main_code"], packet["sub_code"])
    else:
        state = decode_ctrl_state(read_frame(args.host, args.port or 8081))
        joints, code = state["jt_cur_pos"], error_code(state)
    print("joints: %s" % " ".join("%.3f" % j for j in joints))
    print("error code: %d %d" % code)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
