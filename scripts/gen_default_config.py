#!/usr/bin/env python3
"""Writes the default configuration of the simulated arm under config/root/.

Every key and its value stands in the tables below, in the order in which the
loaders read them; the generated files are committed. After a change here run

    python3 scripts/gen_default_config.py

from the repository root (or from anywhere: paths follow this script).
"""

import os
import sqlite3

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "config", "root")
CONTROLLER = "usr/local/etc/controller"
WEB = "usr/local/etc/web/controller"

ROBOT_TYPE = 102  # has its own nominal geometry; every kinematics family takes it
JOINTS = range(1, 7)
POSE = "XYZABC"
CART6 = ["X", "Y", "Z", "MX", "MY", "MZ"]
FORCE6 = ["FX", "FY", "FZ", "MX", "MY", "MZ"]

# Soft joint limits in degrees (max, min) per joint number; every arm-family
# variant of a joint's keys takes the same pair.
SOFT_LIMITS = {1: (175, -175), 2: (85, -265), 3: (160, -160), 4: (85, -265), 5: (175, -175), 6: (175, -175)}
PHYSICAL_LIMITS = {1: (179, -179), 2: (89, -269), 3: (164, -164), 4: (89, -269), 5: (179, -179), 6: (179, -179)}


def pose(prefix, values=(0, 0, 0, 0, 0, 0)):
    return [(prefix + letter, v) for letter, v in zip(POSE, values)]


def vqr_config():
    robot = [
        ("SAMPLE_TIME", 0.001), ("BOT_AXES_NO", 6), ("AUX_AXES_NO", 0),
        ("PIO_IN_NO", 16), ("AIO_IN_NO", 2), ("PIO_OUT_NO", 16), ("AIO_OUT_NO", 2),
        ("AXLE_PIO_IN_NO", 2), ("AXLE_AIO_IN_NO", 1), ("AXLE_PIO_OUT_NO", 2), ("AXLE_AIO_OUT_NO", 1),
        ("MORTOR_60_RATED_TORQUE", 0.637), ("MORTOR_60L_RATED_TORQUE", 1.27),
        ("MORTOR_80_RATED_TORQUE", 2.39), ("MORTOR_130_RATED_TORQUE", 4.77),
        ("MORTOR_130L_RATED_TORQUE", 7.16), ("SLAVE_NUM", 8),
    ]
    planner = [
        ("MAX_LINEAR_VELOCITY", 1000), ("MAX_ANGULAR_VELOCITY", 180),
        ("MAX_LINEAR_ACCELERATION", 2000), ("MAX_ANGULAR_ACCELERATION", 360),
    ]
    joints = [("J%d_VEL_LIMIT" % j, 180) for j in range(6)]
    joints += [("J%d_ACC_LIMIT" % j, 360) for j in range(6)]
    # Conversion constants of the drives, read by the HAL.
    joints += [("J%d_MAX_PHY_POS_LIMIT" % j, PHYSICAL_LIMITS[j + 1][0]) for j in range(6)]
    joints += [("J%d_MIN_PHY_POS_LIMIT" % j, PHYSICAL_LIMITS[j + 1][1]) for j in range(6)]
    joints += [("J%d_ENCODER_RESOLUTION" % j, 131072) for j in range(6)]
    joints += [("J%d_GEAR_RATIO" % j, 101) for j in range(6)]
    joints += [("J%d_ENCODER_OFFSET" % j, 0) for j in range(6)]
    return [("JUBO", [("VERSION", "000-000-008")]), ("ROBOT_PARAM", robot), ("TRAJ_PLANNER", planner),
            ("JOINTS", joints)]


def joint_limit_keys():
    keys = []
    variants = {1: ["", "LYR_"], 2: ["", "KX3_LEFT_"], 3: ["", "KX3_", "HB_"], 4: ["", "HB_", "KX3_LEFT_"],
                5: ["", "LYR_", "HB_", "GC10_", "PZ3_"], 6: ["", "LYR_", "KX3HBL_"]}
    for j in JOINTS:
        for prefix in variants[j]:
            keys.append(("%sJ%d_MAX_JOINT_LIMIT" % (prefix, j), SOFT_LIMITS[j][0]))
            keys.append(("%sJ%d_MIN_JOINT_LIMIT" % (prefix, j), SOFT_LIMITS[j][1]))
    return keys


def user_param():
    k = [("ROBOT_TYPE", ROBOT_TYPE), ("SPEEDSCALE_AUTO", 1.0), ("SPEEDSCALE_MANUAL", 0.5), ("TOOL_NUM", 0)]
    k += pose("TOOL_") + pose("ETCP_") + pose("ETOOL_")
    k += [("WORKPIECE_NUM", 0)] + pose("WORKPIECE_")
    k += [("COLLISION_MODE", 0), ("COLLISION_THRESHOLDMODE", 0), ("COLLISION_LEVEL_TYPE", 0)]
    k += [("J%d_COLLISION_LEVEL" % j, 50) for j in JOINTS]
    k += [("COLLISION_PAUSE", 0), ("COLLISION_SAFETIME", 100), ("COLLISION_SAFEDISTANCE", 10),
          ("COLLISION_SAFESPEED", 250)]
    k += [("COLLISION_SAFEMARGIN%d" % j, 0) for j in JOINTS]
    k += [("COLLISION_STATIC", 0), ("POWER_FLAG", 0), ("POWER_LIMIT", 80)]
    k += [("LOAD_NUM", 0), ("LOAD_WEIGHT", 0), ("LOAD_Coord_X", 0), ("LOAD_Coord_Y", 0), ("LOAD_Coord_Z", 0)]
    k += [("LOAD_IDENTIFY_DYN", 0), ("LOAD_IDENTIFY_TIME", 0)]
    k += [("INSTALL_POS", 0), ("INSTALL_YANGLE", 0), ("INSTALL_ZANGLE", 0)]
    k += [("POSCMD_DONERANGE", 0.01), ("POSCMD_DONETIME", 100), ("POSCMD_DONEMODE", 0), ("VEL_INTERVAL", 10)]
    k += joint_limit_keys()
    k += [("FRIC_COMPENSATION", 0), ("FRIC_JOINTSTIFFNESSTYPE", 0)]
    k += [("FRIC_VALUE_FREE_J%d" % j, 0) for j in JOINTS]
    for gain in ("FORDEAD_GAIN", "REVDEAD_GAIN", "FORFAST_GAIN", "REVFAST_GAIN"):
        k += [("%s%d" % (gain, j), 0) for j in JOINTS]
    k += [("COLLISION_ERROR_TIME", 10)] + [("J%d_COLLISIONVALUE" % j, 0.05) for j in JOINTS]

    # IO set-up: filter times in ms, levels 0 or 1, no DI or DO functions.
    k += [("CTL_DI_FILTERTIME", 0), ("AXLE_DI_FILTERTIME", 0), ("TB_DI_FILTERTIME", 0),
          ("EXT_DI_FILTERTIME", 0), ("SMART_TOOL_DI_FILTERTIME", 0), ("CTL_AI0_FILTERTIME", 0),
          ("CTL_AI1_FILTERTIME", 0), ("AXLE_AI0_FILTERTIME", 0)]
    k += [("EXT_AI%d_FILTERTIME" % n, 0) for n in range(4)]
    k += [("CTL_DI%d_LEVEL" % n, 0) for n in range(8)]
    k += [("CTL_DI%d_CONFIG" % n, 0) for n in range(8, 16)]
    k += [("CTL_DI%d_LEVEL" % n, 0) for n in range(8, 16)]
    k += [("CTL_DO%d_LEVEL" % n, 0) for n in range(8)]
    k += [("CTL_DO%d_CONFIG" % n, 0) for n in range(8, 16)]
    k += [("CTL_DO%d_LEVEL" % n, 0) for n in range(8, 16)]
    k += [("TOOL_DI%d_CONFIG" % n, 0) for n in (1, 2)] + [("TOOL_DI%d_LEVEL" % n, 0) for n in (1, 2)]
    k += [("TOOL_DO%d_CONFIG" % n, 0) for n in (0, 1)] + [("TOOL_DO%d_LEVEL" % n, 0) for n in (0, 1)]
    k += [(key, 0) for key in (
        "EXT_AI_ARCWELDTRACE", "EXT_NUM_AIRCONTROL", "EXT_NUM_ARCSTART", "EXT_NUM_WIREREVERSEFEED",
        "EXT_NUM_WIREFORWARDFEED", "EXT_NUM_WIRESEARCHSTART", "EXT_NUM_WELDCTLMODE", "EXT_NUM_ARCDONE",
        "EXT_NUM_WELDREADY", "EXT_NUM_INTERRUPTRECOVER", "EXT_NUM_INTERRUPTEXIT", "EXT_NUM_WIRESEARCHDONE",
        "CTL_DO_OUTPUT_RESET", "CTL_AO_OUTPUT_RESET", "AXLE_DO_OUTPUT_RESET", "AXLE_AO_OUTPUT_RESET",
        "EXT_DO_OUTPUT_RESET", "EXT_AO_OUTPUT_RESET", "SMARTTOOL_DO_OUTPUT_RESET", "ORIGIN_SETFLAG")]
    k += [("ORIGIN_J%d" % j, 0) for j in JOINTS]
    k += [("AUTO_MODE_COLOUR", 1), ("MANUAL_MODE_COLOUR", 2), ("DRAG_MODE_COLOUR", 3),
          ("SAFETY_STOP_PAUSE", 0), ("SAFETY_OPEN_CLOSE", 0)]
    for ratio in ("A", "D", "V"):
        k += [("J%d_%s_FF_RATIO" % (j, ratio), 0) for j in JOINTS]
    k += [("FF_MAX_VEL", 0), ("SLOWDOWNSTOP_MODE", 0), ("SLOWDOWNSTOP_DCC", 100),
          ("POSITIONPOSTURE_STRATEGY", 0), ("ARCCIRCLEPOSTURE_STRATEGY", 0), ("MAXACC_RATIO", 1.0),
          ("POWEROFF_DISABLE", 0)]
    k += pose("TCP_COORD_")
    k += [("STATUSWORD_STOPMODE", 0), ("DHCOMPEN_MODE", 0), ("ACCSMOOTH_CTL", 0)]
    return k


def user_config():
    reduce_mode = []
    for mode, (jvel, tcp) in ((1, (30, 250)), (2, (10, 100))):
        reduce_mode += [("REDUCEMODE%d_J%d_V" % (mode, j), jvel) for j in JOINTS]
        reduce_mode += [("REDUCEMODE%d_TCP_V" % mode, tcp)]

    interfere = [("INTERFERE_STOP", 0), ("INTERFERE_JOINT_SETFLAG", 0), ("INTERFERE_JOINT_DATACHECK", 0),
                 ("INTERFERE_JOINT_MODE", 0)]
    for j in JOINTS:
        interfere += [("INTERFERE_J%d_ENABLE" % j, 0), ("INTERFERE_J%d_MAX" % j, 0), ("INTERFERE_J%d_MIN" % j, 0)]
    interfere += [("INTERFERE_CUBE_SETFLAG", 0), ("INTERFERE_CUBE_REFCOORD", 0), ("INTERFERE_CUBE_COORDNUM", 0)]
    interfere += pose("INTERFERE_CUBE_COORD_")
    interfere += [("INTERFERE_CUBE_DATACHECK", 0), ("INTERFERE_CUBE_MODE", 0), ("INTERFERE_CUBE_METHOD", 0)]
    for corner in ("MAX", "MIN", "CENTER", "LENGTH"):
        interfere += [("INTERFERE_%s_%s" % (axis, corner), 0) for axis in "XYZ"]
    interfere += [("INTERFERE_DRAG", 0)]

    planes = []
    for n in range(8):
        planes += [("SAFETYPLANE%d_%s" % (n, field), 0)
                   for field in ("ENABLE", "PLANE_A", "PLANE_B", "PLANE_C", "PLANE_D", "SAFE_DIS")]

    weave = []
    for n in range(8):
        weave += [("WEAVE%d_%s" % (n, field), value) for field, value in (
            ("TYPE", 0), ("FREQ", 1.0), ("INCTIME", 0), ("RANGE", 2.0), ("LEFTRANGE", 2.0), ("RIGHTRANGE", 2.0),
            ("ORIGINTIME", 0), ("LTIME", 0), ("RTIME", 0), ("CIRCLERATIO", 0), ("STATIONARY", 0),
            ("YAWANGLE", 0))]

    tracking = [("POSSENSOR_INSTALL", 0), ("POSSENSOR_NUM", 0)] + pose("POSSENSOR_")
    tracking += [("POSSENSOR_MAXDIFF", 10), ("POSSENSOR_DATAUSAGE", 0), ("POSSENSOR_SENSITIVE_X", 1),
                 ("POSSENSOR_SENSITIVE_Y", 1), ("POSSENSOR_SENSITIVE_Z", 1)]

    exaxis = [("EXTERNALAXIS_NUM", 0), ("EXTERNALAXIS_N_COORD", 0), ("EXTERNALAXIS_FLAG_CALIB", 0)]
    exaxis += pose("EXTERNALAXIS_") + [("EXTERNALAXIS_TYPE_COM", 0)]

    conveyor = [("ENCODER_CHANNEL", 0), ("ENCODER_RESOLUTION", 10000), ("ENCODER_LEAD", 100),
                ("ENCODER_WPAXIS", 0), ("ENCODER_VISION", 0), ("ENCODER_SPEEDRATIO", 1), ("FOLLOW_TYPE", 0),
                ("FOLLOW_STARTDIS", 0), ("FOLLOW_ENDDIS", 0), ("POINTIO_ENCODER", 0)]
    conveyor += pose("POINTA_TOOL_") + [("POINTA_ENCODER", 0)] + pose("POINTREF_TOOL_") + pose("POINTB_TOOL_")
    conveyor += [("POINTB_ENCODER", 0), ("COMPENSATION_TOOL_X", 0), ("COMPENSATION_TOOL_Y", 0),
                 ("COMPENSATION_TOOL_Z", 0)]

    force = [("FORCESENSOR_SETFLAG", 0), ("FORCESENSOR_REFCOORD", 0)] + pose("FORCESENSOR_COORD_")
    force += [("FORCESENSOR_LOADWEIGHT", 0)] + [("FORCESENSOR_LOADCOORD" + a, 0) for a in "XYZ"]
    force += [("FORCESENSOR_ZEROFLAG", 0)]
    force += [("FORCESENSOR_ZERO_" + a, 0) for a in FORCE6] + [("FORCESENSOR_ZEROOFFSET_" + a, 0) for a in FORCE6]
    force += [("FORCESENSOR_ENDDRAGFMAX", 50), ("FORCESENSOR_ENDDRAGVMAX", 250)]
    force += [("FORCESENSOR_ENDDRAG" + a, 0) for a in FORCE6] + [("FORCESENSOR_ENDDRAGAUTOFLAG", 0)]
    force += [("FORCESENSOR_INERTIA_" + a, 0) for a in CART6]
    force += [("FORCESENSOR_ADAPTIVE_SIGN", 0), ("FORCESENSOR_INTERFERE_SIGN", 0), ("SINGULARITYCONSTRAINTSFLAG", 0)]
    for gain in ("DAMP", "STIFFNESS", "KP", "KD"):
        force += [("FORCESENSOR_%s_%s" % (gain, a), 0) for a in CART6]

    # POWERON_ENABLE 1: the simulated drives are enabled after power-on.
    safety = [("POWERON_ENABLE", 1), ("SAFETYSTOP_ENABLE", 0), ("VELREDUCE_ENABLE", 0),
              ("VELREDUCE_MAXTCPVEL", 250), ("VELREDUCE_STRATEGY", 0), ("SAFETY_ESTOP_MODE", 0),
              ("SAFETY_ESTOP_TIMELIMIT", 0), ("SAFETY_ESTOP_DISLIMIT", 0), ("SAFETY_PSTOP_MODE", 0)]
    safety += [("CTL_DI%d_SAFETY_LEVEL" % n, 0) for n in range(16)]
    safety += [("CTL_DO%d_SAFETY_LEVEL" % n, 0) for n in range(16)]
    safety += [("TOOLDIRECTION_ENABLE", 0), ("TOOLDIRECTION_ANGLE", 0), ("TOOLDIRECTION_TOOL_RX", 0),
               ("TOOLDIRECTION_TOOL_RY", 0), ("TOOLDIRECTION_TOOL_RZ", 0), ("MOMENTUMPOWER_ENABLEFLAG", 0),
               ("MOMENTUMPOWER_MOMENTUMLIMIT", 0), ("MOMENTUMPOWER_POWERLIMIT", 0)]

    rcm = [("RCM_ENABLE", 0), ("RCM_COORD_FLAG", 0)] + [("RCM_COORD_" + a, 0) for a in "XYZ"]
    rcm += [("FOCUS_COORD_" + a, 0) for a in "XYZ"]

    def pid(prefix):
        return [("%s%s_%s" % (prefix, g, a), 0) for a in POSE for g in "PID"]

    draglock = [("DRAGLOCK_ENABLE", 0)] + pid("DRAGLOCK_")
    test = [("NEW_TEACH_ENABLE", 0)] + pid("NEW_TEACH_")
    for gain in ("NEW_TEACH_GAIN", "NEW_TEACH_GAIN_KF", "NEW_TEACH_GAIN_GADJ", "NEW_TEACH_GAIN_KFADJ"):
        test += [("%s%d" % (gain, j), 0) for j in JOINTS]
    test += [("IMPEDANCE_SIGN", 0)]
    for gain in ("LAMDAGAIN", "KGAIN", "BGAIN"):
        test += [("%s%d" % (gain, j), 0) for j in JOINTS]
    test += [("DRAGMAXTCPVEL", 250), ("DRAGMAXTCPORIVEL", 90), ("POSBACK_MODE", 0)]

    return [("JUBO", [("VERSION", "000-000-065")]), ("USER_PARAM", user_param()),
            ("REDUCEMODE_PARAM", reduce_mode), ("INTERFERE_PARAM", interfere), ("SAFETYPLANE_PARAM", planes),
            ("WEAVE_PARAM", weave), ("WELD_TRACKING", tracking), ("EXTERNAL_AXIS", exaxis),
            ("CONVEYOR_TRACKING", conveyor), ("FORCE_SENSOR", force), ("SAFETY_PARAM", safety),
            ("RCM_PARAM", rcm), ("DRAGLOCK_PARAM", draglock), ("TEST_PARAM", test)]


def exaxis_config():
    axes = [("EXTERNALAXIS_INSTALL", 0)]
    for n in range(1, 5):
        axes += [("EXTERNALAXIS%d_%s" % (n, field), value) for field, value in (
            ("TYPE", 0), ("DIRECT", 0), ("MAXPOS", 1000), ("MINPOS", -1000), ("VEL", 100), ("ACC", 500),
            ("LEAD", 10), ("RESOLUTION", 131072), ("OFFSET", 0), ("COMPANY", 0), ("MODEL", 0), ("ENCTYPE", 0))]
    axes += pose("EXTERNALAXIS_OFFSET_") + pose("EXTERNALAXIS_REFPOINT_")
    axes += [("EXTERNALAXIS_CMDDONETIME", 0.1), ("EXTERNALAXIS_CMDDONERANGE", 0.01)]
    dh = [("EXTERNALAXIS_CONFIGURE", 0)]
    dh += [("EXTERNALAXIS_DH_D%d" % n, 0) for n in range(1, 5)] + [("EXTERNALAXIS_DH_A%d" % n, 0) for n in range(1, 5)]
    return [("JUBO", [("VERSION", "000-000-005")]), ("EXTERNAL_AXIS", axes), ("DH_PARA", dh)]


def dhpara_config():
    keys = []
    for group in ("D", "A", "SITA", "ALPHA", "BETA"):
        keys += [("DH_DELTA_%s%d" % (group, j), 0) for j in JOINTS]
    return [("JUBO", [("VERSION", "000-000-002")]), ("DH_PARAM", keys)]


# The PLC bridge's DH file: the section of the default robot type only, its
# nominal geometry (metres, radians) with d2 = d3 = 0, a1 = a4 = a5 = a6 = 0.
RCI_DH_102 = {"THETA": (0, 0, 0, 0, 0, 0), "D": (0.152, 0, 0, 0.13, 0.102, 0.1),
              "A": (0, -0.425, -0.395, 0, 0, 0),
              "ALPHA": (1.5707963267948966, 0, 0, 1.5707963267948966, -1.5707963267948966, 0)}


def rci_dhpara_config():
    keys = [("KX5_2_DH_PARAM_%s%d" % (name, j), RCI_DH_102[name][j - 1])
            for name in ("THETA", "D", "A", "ALPHA") for j in JOINTS]
    return [("%03d" % ROBOT_TYPE, keys)]


def load_config():
    keys = []
    for n in range(20):
        keys += [("LOAD%d_WEIGHT" % n, 0), ("LOAD%d_Coord_X" % n, 0), ("LOAD%d_Coord_Y" % n, 0),
                 ("LOAD%d_Coord_Z" % n, 0)]
    return [("JUBO", [("VERSION", "000-000-001")]), ("LOAD_PARAM", keys)]


def speed_config():
    keys = [("MAX_CART_VELOCITY", 1000), ("MAX_CART_ACCELERATION", 2000), ("DEFAULT_VELOCITY", 0.5),
            ("DEFAULT_ACCELERATION", 0.5), ("MIN_VELOCITY", 0.01), ("MIN_ACCELERATION", 0.01)]
    return [("JUBO", [("VERSION", "000-000-001")]), ("SPEED_PARAM", keys)]


def ecat_config():
    kpa = [("KPA_ADAPTER_INDEX", 0), ("KPA_CONFIGURATION_FILE", "/root/ethercat/"), ("KPA_CYCLE_TIME_US", 1000),
           ("KPA_SUBCYCLE_TIME_US", 5000), ("KPA_PRIORITY", 80), ("KPA_AUTORECOVERY_TIMEOUT_MS", 100),
           ("KPA_INPUT_VARIABLE_SPACE", 28), ("KPA_OUTPUT_VARIABLE_SPACE", 34), ("KPA_NO_OF_SYSIO_SLAVE", 1),
           ("KPA_NO_OF_JOINT_SLAVE", 6), ("KPA_NO_OF_AUX_SLAVE", 4), ("KPA_NO_OF_USRIO_SLAVE", 0)]
    numbers = ["ONE", "TWO", "THR", "FOU", "FIV", "SIX", "SEV", "EIG", "NIN", "TEN"]
    # Process-data items as (stem, size in bits); addresses are bit offsets
    # laid one after the other. The bus uses its fixed map; these are for the record.
    inputs = [("SAFETY_INPUT", 16), ("ADC_INPUTONE", 16), ("ADC_INPUTTWO", 16), ("ENCODER_INPUTONE", 32),
              ("ENCODER_INPUTTWO", 32), ("ORDINARY_INPUT", 16)]
    outputs = []
    for n in range(1, 5):
        inputs += [("STATUSWORD_%d" % n, 16), ("POSITIONACTUAL_%d" % n, 32), ("ERRORCODE_%d" % n, 16)]
        outputs += [("CONTROLWORD_%d" % n, 16), ("TARGETPOSITION_%d" % n, 32)]
    inputs += [("CTRLCARDBACKINFOH", 16), ("CTRLCARDBACKINFOL", 16)]
    outputs += [("CTRLCARDRECVINFOH", 16), ("CTRLCARDRECVINFOL", 16), ("DAC_OUTONE", 16), ("DAC_OUTTWO", 16),
                ("ORDINARY_DOUT", 16)]
    inputs += [("AXLE__INPUTS_ORDINARY_INPUT", 16), ("AXLE__INPUTS_ADC_INPUTONE", 16)]
    inputs += [("AXLE__INPUTS_DWORD_INPUT" + n, 32) for n in numbers]
    outputs += [("AXLE__OUTPUTS_ORDINARY_DOUT", 16), ("AXLE__OUTPUTS_DAC_OUTONE", 16)]
    outputs += [("AXLE__OUTPUTS_DWORD_OUT" + n, 32) for n in numbers[:8]]
    for j in range(6):
        p = "SYS%d_" % j
        inputs += [(p + "STATUSWORD", 16), (p + "POSITION_ACTUAL_VALUE", 32), (p + "FAULT_TOLERANT", 16),
                   (p + "ERROR_CODE", 16), (p + "CURRENT_FEEDBACK", 16), (p + "VELOCITY_ACTUAL_VALUE", 32)]
        outputs += [(p + "CONTROLWORD", 16), (p + "OPERATION_MODE", 8), (p + "TARGET_POSITION", 32),
                    (p + "TARGET_TORQUE", 16), (p + "RFAULT_TOLERANT", 16), (p + "VELOCITY_OFFSET", 32)]
    inputs += [("AUX0_STATUSWORD", 16), ("AUX0_POSITION_ACTUAL_VALUE", 32)]
    outputs += [("AUX0_CONTROLWORD", 16), ("AUX0_OPERATION_MODE", 8), ("AUX0_TARGET_POSITION", 32)]

    def laid(items):
        keys, offset = [], 0
        for stem, size in items:
            addr_key = stem + ("_ADD" if stem.endswith("OPERATION_MODE") else "_ADDR")
            keys += [(addr_key, "%X" % offset), (stem + "_SIZE", "%X" % size)]
            offset += size
        return keys

    return [("ECAT_KPA", kpa), ("SLAVE_TO_MASTER", laid(inputs)), ("MASTER_TO_SLAVE", laid(outputs))]


def ex_device_config():
    return ([("HAL_CONFIG", [("KX_ECAT_CONFIG_TYPE", 0)]), ("TM_INIT", [("POWER_ON_DO_LEVEL", 0), ("TM_AUTO_LOAD_PROG_FLAG", 0),
                                                                             ("TM_AUTO_LOAD_PROG_NAME", ""),
                                                                             ("TM_LAST_PROG_NAME", "")]),
            ("TorqueSys", [("TS_ON_OFF", 0), ("TS_IP", "127.0.0.1"), ("TS_CMD_PORT", 0), ("TS_STATE_PORT", 0)]),
            ("UDP_CONFIG", [("SELFSTARTENABLE", 0), ("UDPIP", "127.0.0.1"), ("UDPPORT", 0), ("UDPPERIOD", 2),
                            ("LOSSPKGTIME", 0), ("LOSSPKGNUM", 1), ("DISCONNECTTIME", 0), ("RECONNECTENABLE", 0),
                            ("RECONNECTPERIOD", 0), ("RECONNECTNUM", 0)]),
            ("VisionSensor", [("VS_IP", "127.0.0.1"), ("VS_PORT", 0), ("VS_PROTOCOL_ID", 0)]),
            ("PosSensor", [("PS_IP", "127.0.0.1"), ("PS_PORT", 0), ("PS_PERIOD", 0), ("PS_PROTOCOL_ID", 0), ("PS_COORD", 0)]),
            ("GRIPPERS", [("GRIPPER_POS_THRESHOLD", 0), ("AXLE_LUA_GRIPPER_ENABLE", 0)]
             + [("AXLE_LUA_GRIPPER%d_FUNC" % n, 0) for n in range(1, 9)]),
            ("ForceTorqueSensor", [("AXLE_LUA_FORCE_ENABLE", 0)]),
            ("EXCEPTIONS", [("EXCEPTIONS_IS_ENABLE", 0), ("EXCEPTIONS_ID", 0), ("EXCEPTIONS_LUA_PROGRAM_NAME", "")]),
            ("WELDING", [("WELDING_NOARC_IS_DETECT", 0), ("WELDING_NOARC_DETECT_TIME", 0)]),
            ("RBLOG_PARAM", [("RBLOG_LEVEL", 2), ("RBLOG_TYPE", 0), ("RBLOG_FILE_SIZE", 256),
                             ("RBLOG_SAVE_NUM", 5), ("RBLOG_SAVE_TIME", 30)]),
            ("AUX_SERVO_485", aux_servo_keys()),
            ("ERRORDATA", [("ERROR_DATA_ENABLE", 1)]),
            ("POINT_TABLE", [("POINT_TABLE_NAME", "")]),
            ("ROBOT_CTRL", [("REMOTE_CTRL_INF_TYPE", 2), ("REMOTE_CTRL_INF_PF_PERIOD", 8),
                            ("REMOTE_CTRL_INF_PF_MANUF", 2), ("ROBOT_CTRL_MODE", 0)])]
            + [("BGThread%dInfo" % n, [("BGNAME%d" % n, ""), ("BGSTATE%d" % n, 0)]) for n in range(1, 9)]
            + [("CTRL_OPEN_DEVICE", open_lua_keys())]
            + task_module_keys())


def task_module_keys():
    """Drag buttons, tool-end IO handle, button box and smart tool at their values at load; the
    press sequences are bit masks (bit i is step i: 1 mode button, 0 power button)."""
    drag = [("DRAGBTN%s_%s" % (box, key), value) for box in ("", "BOX") for key, value in
            (("CONTROL_TYPE", 0), ("TRIGGER_TIMEOUT", 1), ("TRIGGER_TIMES", 1), ("DRAGSTATE_TIMEOUT", 60))]
    io_tool = [("AXLE_IO_TOOL_" + key, value) for key, value in
               (("LIN_VEL", 100), ("WELDING_VEL", 100), ("POINT_LEN", 1000), ("WEAVE_FRE", 0.5), ("WEAVE_WIDTH", 15),
                ("WEAVE_LEFT_TIME", 50), ("WEAVE_RIGHT_TIME", 50), ("IO_INDEX", 0))]
    btn_box = [("BTNBOX_VERSION", 1)]
    for prefix, words in (("ROBOT_MODE_PASSWORD", 0b10001), ("RESETIP_PASSWORD", 0b01110)):
        btn_box += [(prefix + "_ENABLE", 0), (prefix + "_LENGTH", 5), (prefix + "_WORDS", words),
                    (prefix + "_TIMEOUT", 3)]
    smart = [("%s%s" % (b, k), 0) for b in "ABCDE" for k in ("FUNCTION", "PARAM")]
    return [("DRAG_CONFIG", drag), ("AXLE_IO_TOOL", io_tool), ("BTN_BOX_CONFIG", btn_box),
            ("SMART_TOOL_CONFIG", smart), ("GRIPPER_CONDITION", [("SET_AXLE_ENABLE", 0),
                                                                 ("GRIPPER_CONDITION_MONITORING_ENABLE", 0)])]


def open_lua_keys():
    """Device-script slots 0 to 3: no file, not started at start-up."""
    return [(f"OPEN_LUA_{kind}{n}", value) for n in range(4) for kind, value in (("NAME", ""), ("LOAD", 0))]


# RS-485 auxiliary servo slots, none configured: the settings writer only
# replaces keys that exist. The motion pair (axis units per s^2) lets a servo
# configured later move at once: 100 up and 200 down, with a ratio of 10
# units per turn 1666 ms and 833 ms to 1000 rpm at 100 %. With a pair of 0
# the driver refuses every move.
def aux_servo_keys():
    keys = []
    for n in range(15):
        keys += [("AUXSERVO%d_%s" % (n, k), 0) for k in
                 ("COMPANY", "MODEL", "SOFTVERSION", "ENCODER_RESOLUTION", "AXIS_MECHTRANSRATIO")]
    return keys + [("SERVO_MOTION_ACC", 100), ("SERVO_MOTION_DEC", 200), ("SERVO_EMERGENCY_ACC", 0),
                   ("SERVO_EMERGENCY_DEC", 0)]


def robot_config():
    # Heartbeat port and its protocol type (1: every request is answered); the
    # address of the second interface, which GetControllerIP answers. eth0 has
    # none: the Modbus slave's first start then binds every address.
    # ShutDownRobotOS ends robotctl with its own orderly stop: the simulated
    # cell's host is no robot's operating system (without the key it runs halt).
    return [("CUSTSPEED_MTA", [("CSMTA_ONOFF", 0), ("CSMTA_SPEED", 0.0)]),
            ("RobotPort", [("CTRL_Port", 10000)]), ("RobotCustom", [("Protocol_Type", 1)]),
            ("eth1", [("eth1_IP", "127.0.0.1")]), ("RobotOS", [("SHUTDOWN_CMD", "robotctl-stop")])]


def web_robot_config():
    # The controller's address for the PLC bridge: the interface chosen by
    # WebAPP_IP_flag and its address (both programs share one board).
    return [("IP", [("WebAPP_IP_flag", 0)]), ("eth0", [("eth0_IP", "127.0.0.1")])]


def write_sysvar(path):
    full = os.path.join(ROOT, path)
    with open(full, "w") as out:
        out.write("system_var = {%s}\n" % ", ".join(["0"] * 20))


def gripper_state_config():
    return [("GRIPPER_CONDITION", [("SET_AXLE_ENABLE", 0)])]


# The web front end's version text (its "VERSION=" line is what the
# controller reports) and the serial number of this controller, which is a
# simulated one.
README_WEB = "VERSION=V1.0.0-SIM\n"
SERIAL_NUMBER = 'SN: "SIMULATED-CONTROLLER-0001"\n'

# Operating-time totals: standby, operation and fault, each hours, minutes and
# seconds, one number a line. The controller rewrites the file as it runs.
STATISTICS_TIME = "0\n" * 9

# The web front end's databases: file, table, columns in their order (the
# controller reads them by position), and the rows. Tool frames, workpiece
# frames and payloads 0 to 19 exist, all zero, as the controller reads each of
# the twenty at start-up and the setters update rows in place; the point
# tables start empty.
POINT_COLUMNS = ("name TEXT, speed REAL, elbow_speed REAL, acc REAL, elbow_acc REAL, toolnum INTEGER, "
                 "workpiecenum INTEGER, j1 REAL, j2 REAL, j3 REAL, j4 REAL, j5 REAL, j6 REAL, E1 REAL, E2 REAL, "
                 "E3 REAL, E4 REAL, x REAL, y REAL, z REAL, rx REAL, ry REAL, rz REAL")
FRAME_NUMBERS = range(20)
WEB_DATABASES = [
    ("usr/local/etc/web/file/points/web_point.db", "points", POINT_COLUMNS, []),
    # The copy that goes into the folder of each program uploaded.
    ("usr/local/etc/web/file/web_point.db", "points", POINT_COLUMNS, []),
    ("usr/local/etc/web/file/cdsystem/coordinate_system.db", "coordinate_system",
     "id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL, ry REAL, rz REAL, type INTEGER, "
     "installation_site INTEGER, tool_id_no INTEGER, load_id INTEGER",
     [(n, "toolcoord%d" % n, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0) for n in FRAME_NUMBERS]),
    ("usr/local/etc/web/file/cdsystem/wobj_coordinate_system.db", "wobj_coordinate_system",
     "id INTEGER, name TEXT, x REAL, y REAL, z REAL, rx REAL, ry REAL, rz REAL, reference INTEGER",
     [(n, "wobjcoord%d" % n, 0, 0, 0, 0, 0, 0, 0) for n in FRAME_NUMBERS]),
    ("usr/local/etc/web/file/cdsystem/load.db", "load", "id INTEGER, name TEXT, x REAL, y REAL, z REAL, weight REAL",
     [(n, "load%d" % n, 0, 0, 0, 0) for n in FRAME_NUMBERS]),
]


def write_text(path, text):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as out:
        out.write(text)


def write_database(path, table, columns, rows):
    """A new database file holding one table and its rows."""
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    if os.path.exists(full):
        os.remove(full)
    db = sqlite3.connect(full)
    with db:
        db.execute("CREATE TABLE %s (%s)" % (table, columns))
        for row in rows:
            db.execute("INSERT INTO %s VALUES (%s)" % (table, ", ".join("?" * len(row))), row)
    db.close()


def write(path, sections):
    full = os.path.join(ROOT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    lines = ["# Default configuration of the simulated arm, generated by scripts/gen_default_config.py.",
             "# Edit the tables there and run: python3 scripts/gen_default_config.py"]
    for name, keys in sections:
        lines.append("[%s]" % name)
        lines += ["%s = %s" % (key, value) for key, value in keys]
    with open(full, "w") as out:
        out.write("\n".join(lines) + "\n")


def main():
    files = {
        "vqr.config": vqr_config(), "user.config": user_config(), "exaxis.config": exaxis_config(),
        "dhpara.config": dhpara_config(), "load.config": load_config(), "speed.config": speed_config(),
        "ecat.config": ecat_config(), "ex_device.config": ex_device_config(),
        "rci_dhpara.config": rci_dhpara_config(),
    }
    for name, sections in files.items():
        write(os.path.join(CONTROLLER, name), sections)
    # The web-side copies that a configuration check compares start equal.
    for name in ("user.config", "exaxis.config", "load.config", "speed.config"):
        write(os.path.join(WEB, name), files[name])
    write("root/robot/ex_device.config", gripper_state_config())
    write("usr/local/etc/robot/robot.config", robot_config())
    write("usr/local/etc/web/robot/robot.config", web_robot_config())
    write_sysvar(os.path.join(CONTROLLER, "sysvar.config"))
    write_text(os.path.join(CONTROLLER, "stasticsTime.config"), STATISTICS_TIME)
    write_text("usr/local/etc/web/README_WEB.txt", README_WEB)
    write_text("usr/local/etc/robot/SN/SN.txt", SERIAL_NUMBER)
    for path, table, columns, rows in WEB_DATABASES:
        write_database(path, table, columns, rows)


if __name__ == "__main__":
    main()
