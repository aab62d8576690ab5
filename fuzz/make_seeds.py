#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz programs into fuzz/corpus/<name>/.

The seeds are the frames, packets, settings files and calls that the tests
use; run again after changing them and commit the result."""

import os
import struct
import sys
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)


def frame(head, cmd, content, len_delta=0):
    return "/f/bIII%sIII%dIII%dIII%sIII/b/f" % (head, cmd, len(content) + len_delta, content)


COMMAND_TEXTS = [
    frame("1", 201, "MoveJ(1)"),
    frame("7", 201, "MoveJ(1,2)"),
    frame("1", 201, "first()") + frame("2", 201, "second()"),
    frame("1", 101, "a") + frame("1", 102, "b") + frame("1", 103, "c"),
    frame("1", 201, "good()") + "/f/bIIIbrokenIII/b/f" + frame("2", 201, "bad()", 3),
    frame("123456789012", 201, "x"),
    frame("12", 101, "hello"),
    frame("1", 1, "x"),
    frame("h", 201, "-99"),
    frame("1", 209, "V1"),
    frame("1", 668, "pause"),
    frame("1", 216, "stop"),
    "/f/bIII1III201III9IIIshortIII/b/f",
    "/f/bIII1III201III4IIIaIIIbIII/b/f",
    "/f/bIIIIII1III1IIIxIII/b/f",
    "/f/bIII7III105III1III1III/b/f",
    "/f/bIIIHHHHHHHHIII-2147483648III6143III",
    "/f/bIIIfirstIII/b/f",
]


def file_frame(cmd, content, head="7"):
    return "/f/b%sIII%dIII%dIII%s/b/f" % (head, cmd, len(content), content)


FILE_TEXTS = [
    file_frame(105, "/usr/local/etc/controller/lua/a.lua") + file_frame(106, "MoveJ(1)\nWaitMs(10)\n"),
    file_frame(109, "/kxtpd/t1") + file_frame(110, "1,2,3\n4,5,6\n"),
    file_frame(105, "/usr/local/etc/controller/lua/../x.lua") + file_frame(106, "x"),
    file_frame(105, "/usr/local/etc/controller/lua/bad\nname"),
    file_frame(109, "/kxtpd/..") + file_frame(110, "x"),
    file_frame(106, "no name before"),
    "/f/b7III105III3IIIabc",
    "/f/bIII1III201III1IIIxIII/b/f",
]


def hb_packet(inputs=(), analog=(), sim_di=0, sim_exdi=0):
    ints = list(inputs) + [0] * (16 - len(inputs))
    floats = list(analog) + [0.0] * (16 - len(analog))
    return struct.pack("<16h16fII", *ints, *floats, sim_di, sim_exdi)


HEARTBEATS = [
    hb_packet(),
    hb_packet(inputs=[0, 0, 0, 7], sim_di=0x0004),
    hb_packet(inputs=[0, 0, 0, 9], sim_di=0x0010)[:100],
    hb_packet(inputs=list(range(16)), analog=[1.5] * 16, sim_di=0xFFFF, sim_exdi=0x3),
    hb_packet(sim_di=0x12345678) + bytes(152),
]


def settings_files():
    base = os.path.join(ROOT, "config", "root", "usr", "local", "etc", "controller")
    files = []
    for name in ("sysvar.config", "speed.config", "ex_device.config", "dhpara.config"):
        with open(os.path.join(base, name), "rb") as f:
            files.append(f.read())
    files.append(b"[RAZUZAZ]\nHOST_IP = 127.0.0.1\nHOST_CONNECT_PORT = 8060\nCYCLE_TIME_PLANNER=0.001\n")
    files.append(b"; comment\r\n[RobotPort]\r\nCTRL_Port = 10000\r\n[RobotCustom]\r\nProtocol_Type = 1\r\n")
    files.append(b"[TorqueSys]\nTS_IP\t=\t192.0.2.1  \nTS_CMD_PORT =\n[JOINTS]\nTYPE = " + b"x" * 150 + b"\n")
    return files


def bridge_ini_files():
    base = os.path.join(ROOT, "config", "root", "usr", "local", "etc", "controller")
    files = []
    for name in ("ex_device.config", "rci_dhpara.config", "speed.config"):
        with open(os.path.join(base, name), "rb") as f:
            files.append(f.read())
    files.append(b"[USER_PARAM]\nROBOT_TYPE_X = 9\n  ROBOT_TYPE  =  5 \t\n;ROBOT_TYPE = 7\n")
    files.append(b"[USER_PARAM]\r\nROBOT_TYPE = 5\rX\r\na,,b;;c;;;d,\n")
    files.append(b"[ROBOT_CTRL]\nREMOTE_CTRL_INF_TYPE\n[102]\nKX5_2_DH_PARAM_D1 = " + b"9" * 120 + b"\n")
    return files


def xmlrpc_calls():
    pose = [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]
    calls = [
        ((pose, pose, 1, 0, 100.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, [0.0] * 6), "MoveJ"),
        (([0.0] * 6, [0.0] * 4, 0.0, 0.0, 0.008, 0.0, 0.0, 7), "ServoJ"),
        (("p1",), "GetRobotTeachingPoint"),
        ((0,), "GetActualJointPosDegree"),
        ((1,), "GetSystemClock"),
        ((0, pose, pose), "GetInverseKinRef"),
        ((pose,), "GetForwardKin"),
        ((3,), "StopJOG"),
        ((), "GetSDKVersion"),
        ((), "NoSuchMethodAnywhere"),
        ((pose, pose, [1, 2, 3, 4], [0.0] * 4, 0, pose, pose, pose, [1, 2, 3, 4], [0.0] * 4, 0, pose,
          1.0, 2.0), "MoveC"),
    ]
    # The bodies the server refuses unparsed: deep nesting and entities.
    sys.path.insert(0, os.path.join(ROOT, "robotctl", "porttests"))
    import xmlrpc_hostile  # noqa: E402
    return [xmlrpc.client.dumps(params, name).encode() for params, name in calls] + xmlrpc_hostile.hostile_bodies()


def modbus_crc(data):
    crc = 0xFFFF
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0xA001 if crc & 1 else crc >> 1
    return crc


def io_frame(words, head=0xA5, length=10, tail=b""):
    body = struct.pack("<5H", *words)
    crc = modbus_crc(body)
    return bytes([head, head, 6, 0, length >> 8, length & 0xFF]) + body + bytes([crc & 0xFF, crc >> 8]) + tail


IO_FRAMES = [
    io_frame((0, 0, 0, 0, 0)),
    io_frame((0x8001, 3, 100, 200, 300)),
    io_frame((1, 2, 3, 4, 5), tail=bytes(1006)),
    io_frame((1, 2, 3, 4, 5), head=0x5A),
    io_frame((1, 2, 3, 4, 5), length=9),
    io_frame((1, 2, 3, 4, 5), length=11),
    io_frame((1, 2, 3, 4, 5))[:17],
]


def trace_mode_files():
    order = ["RO", "IP", "RE", "TA", "FA", "MG", "RH"]
    whole = "".join("Tr_mode %s = %d\nSim_mode %s = %d\n" % (c, i % 4, c, i % 3)
                    for i, c in enumerate(order))
    return [
        whole,
        whole.replace("\n", "\r\n"),
        "Tr_mode RO = 3\nSim_mode RO = 2\n",
        "Tr_mode RO = 99999999999\nSim_mode RO = -1\nTr_mode IP=\t2\n",
        "Sim_mode RO = 1\n" + "z" * 300 + "\nTr_mode IP = 4\n",
        "",
    ]


def board_frame(slave, cmd, payload, length=None):
    """A safety-board controller's frame: length high byte first, CRC-16/KERMIT."""
    n = len(payload) if length is None else length
    body = bytes([0x7D, slave, 1, cmd, n >> 8, n & 0xFF]) + payload
    crc = 0
    for b in body:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return body + bytes([crc & 0xFF, crc >> 8, 0x0E])


SAFETY_ANSWERS = [
    b"\x00" + board_frame(1, 1, b"\x0f\x00"),
    b"\x00" + board_frame(1, 1, b"\x00\x00") + board_frame(2, 1, b"\x91\x00"),
    b"\x00" + board_frame(1, 1, b"\x00\x00", 0x200),
    b"\x01" + board_frame(1, 2, b"\x00\x00"),
    b"\x02" + board_frame(1, 0x12, b"V1.2"),
    b"\x03" + board_frame(2, 0xE2, bytes(200)) + board_frame(2, 0xE2, b""),
    b"\x04" + board_frame(1, 1, b"\x00\x00") + board_frame(1, 0xF0, b""),
    b"\x00" + b"\x55" * 11,
]


def golden_payloads():
    """The telegram bytes of the codec test's independent reference."""
    path = os.path.join(ROOT, "plcsrv", "datasheet", "tests", "golden_payloads.txt")
    with open(path) as f:
        return [bytes.fromhex(line.split()[1]) for line in f if line.strip()]


def dispatch_inputs():
    """The PLC road's payloads, each behind its row of the dispatch program
    and the flags of a first execution call."""
    path = os.path.join(ROOT, "plcsrv", "server", "tests", "road_payloads.txt")
    rows = {"ExchangeConfiguration": 4, "EnableRobot": 1, "MoveLinAbs": 20, "ReadMessages": 7, "ResetMessages": 2}
    seeds = []
    with open(path) as f:
        for line in f:
            name, hexbytes = line.split()
            if name in rows:
                seeds.append(bytes([rows[name], 0x18]) + bytes.fromhex(hexbytes))
    return seeds


def plc_image(lifesign, control=0, version=0x21, fast_stop=0, number_cs=0, number_sc=0,
              length_cs=256, length_sc=256, blocks=b"", acyclic=b""):
    """One PLC image as the simulated PLC of the network tests writes it:
    the 18-byte header, optional blocks, the acyclic area and the footer."""
    image = bytearray(256)
    image[0:18] = struct.pack(">BBHHBBHH", version, (fast_stop << 4) | lifesign, length_cs, length_sc,
                              control, 0, number_cs, number_sc) + bytes(6)
    image[18:18 + len(blocks)] = blocks
    start = 18 + len(blocks)
    image[start:start + len(acyclic)] = acyclic
    if 1 <= length_cs <= 256:
        image[length_cs - 1] = lifesign
    return bytes(image)


def plc_run(cycles, **fields):
    """An initialization (INITIALIZE twice) and running cycles."""
    images = []
    for i in range(cycles):
        control = 1 if i < 2 else 0
        images.append(plc_image(i % 15 + 1, control=control, **fields))
    return b"".join(images)


def telegram_runs():
    force = struct.pack(">6f", 1.0, 0, 0, 0, 0, 2.5)
    sequence = struct.pack(">HH", 1, 12) + struct.pack(">HBBHH", 1, 0, 0x03, 0, 4) + bytes([0x07, 0xD1, 0, 0])
    return [
        plc_run(4),
        plc_run(5, number_cs=0x0008, number_sc=0x0018, blocks=bytes(2) + force),
        plc_run(4, number_cs=0x0100, number_sc=0x0100, length_sc=64, acyclic=sequence),
        plc_run(3, length_sc=30),
        plc_image(1, control=1, version=0x41) + plc_image(2, control=4),
        plc_run(3) + plc_image(4, control=3) + plc_image(5, control=4) + plc_image(6, control=1),
        plc_run(3) + plc_image(3) * 30,
        plc_run(3) + plc_image(4, version=0) * 4,
    ]


def sequence_slots():
    """Slot positions (PLC slot, reply slot, reply length, cycles) and an
    image with one sequence: a whole command, a piece cut off, a payload
    running past the image."""
    def image(at, payload):
        b = bytearray(256)
        b[at:at + len(payload)] = payload
        return bytes(b)
    whole = struct.pack(">HH", 1, 12) + struct.pack(">HBBHH", 1, 0, 0x03, 0, 4) + bytes([0x07, 0xD1, 0, 0])
    cut = struct.pack(">HH", 1, 10) + struct.pack(">HBBHH", 2, 0, 0x02, 0, 30) + bytes(2)
    past = struct.pack(">HH", 1, 240)
    return [
        bytes([18, 10, 60, 2]) + image(18, whole),
        bytes([100, 50, 60, 1]) + image(100, cut),
        bytes([250, 200, 80, 3]) + image(250, past),
    ]


def numbers(n, first=1):
    return ",".join(str(first + i) for i in range(n))


# Record texts of the robot-variable readers: well-formed texts of several
# counts, the selector forms, separators and blanks, and numbers that do
# not fit.
ROVAR_TEXTS = [
    "3,2,1,4",
    "1.500,0.000,-2.250,10.000",
    "120.000,-5.000,0.000,7.000",
    "4,0,100.000,200.000,200.000,900.000,30.000,60.000,60.000,300.000",
    "2,0,50.000,80.000,80.000,100.000",
    "2,0,50", "3,0,1.500,2.000,0.000,0.000,1,0", "1,0", "3,0,5",
    "3,0,0;0;1,2,1,0",
    "1,2,3,4,5,6,7,8,9,3,0,0;0;1,2,1,0," + numbers(19),
    "1,2,3,4,5,6,7,8,9,2,0,1," + numbers(19, 13),
    "4,0," + numbers(36), "1,0," + numbers(18),
    "3,5,1,100,0,0,250.500",
    numbers(40), numbers(104), numbers(164), numbers(210), numbers(240),
    ",1,2,3", "1,2,3,", "1, 2, 3, 4", "1,,3,4", "",
    "nan,inf,-inf,1e308", "2147483648,-2147483649,99999999999999999999,12abc",
    "-1,-2147483648,1,0",
]


def aux_input_frame(counter=0, error=0, din=0x1234, head=0x5A5A, bad_crc=False):
    """An input frame of the UDP auxiliary controller: CRC over the low bytes of words 1 to 77."""
    words = [head] + [0] * 79
    for k in range(4):
        words[1 + 15 * k] = 0x100 + k
        words[2 + 15 * k] = 0xFFFF - k
    words[61] = din
    words[77] = error
    words[78] = counter
    crc = modbus_crc(bytes(w & 0xFF for w in words[1:78]))
    words[79] = crc ^ (0x55 if bad_crc else 0)
    return struct.pack("<80H", *words)


def aux_datagrams(*frames):
    return b"".join(bytes([min(len(f), 255)]) + f for f in frames)


UDP_AUX_FRAMES = [
    b"\x0f" + aux_datagrams(aux_input_frame(0), aux_input_frame(1), aux_input_frame(2)),
    b"\x01" + aux_datagrams(aux_input_frame(0), aux_input_frame(2), aux_input_frame(3, bad_crc=True)),
    b"\x00" + aux_datagrams(aux_input_frame(0, error=1)),
    b"\x03" + aux_datagrams(aux_input_frame(0, head=0x1111), aux_input_frame(0)[:100], aux_input_frame(1)),
    b"\x0f" + aux_datagrams(*[aux_input_frame(i % 256, bad_crc=(i % 3 == 0)) for i in range(30)]),
]


def cnde_frame(kind, data, len_delta=0):
    return struct.pack("<HBBH", 0x5A5A, 0, kind, len(data) + len_delta) + data + struct.pack("<H", 0xA5A5)


def cnde_datagrams(*frames):
    return b"".join(struct.pack("<H", len(f)) + f for f in frames)


CNDE_DATAGRAMS = [
    cnde_datagrams(b"\x5a" * 7),
    cnde_datagrams(cnde_frame(8, b"ab", 1)),
    cnde_datagrams(cnde_frame(1, struct.pack("<H", 8) + b"actual_joint_pos,output_INT_reg_4"),
                   cnde_frame(2, b""), cnde_frame(3, b"")),
    cnde_datagrams(cnde_frame(1, struct.pack("<H", 8) + b"actual_joint_pos,output_INT_reg_65")),
    cnde_datagrams(cnde_frame(1, struct.pack("<H", 8) + b"robot_mode,robot_mode")),
    cnde_datagrams(cnde_frame(0, b"\x00std_DO_mask,std_DO_box,std_AO_mask,std_AO0_box,speed_mask,speed"),
                   cnde_frame(5, b"\x00\x01\x03\x01" + struct.pack("<d", 10.0) + b"\x01\x32")),
    cnde_datagrams(cnde_frame(0, b"\x02input_BIT_reg_8x16,input_INT_reg_64,input_DOUBLE_reg_3"),
                   cnde_frame(5, b"\x02" + b"\x00" * (16 + 256 + 24))),
    cnde_datagrams(cnde_frame(1, struct.pack("<H", 1) + b"servoj_time,timestamp_us,output_BIT_reg_8x2")),
    cnde_datagrams(cnde_frame(6, b"\x02hello"), cnde_frame(7, b""), cnde_frame(9, b"")),
]


def torque_frame(payload, byte2=0, length=None, sum_delta=0):
    length = len(payload) if length is None else length
    f = b"ZZ" + bytes([byte2]) + struct.pack("<H", length) + payload
    return f + struct.pack("<H", (sum(f) + sum_delta) & 0xFFFF)


def chunks(*parts):
    return b"".join(bytes([len(p)]) + p for p in parts)


STATE = bytes(38) + b"\x02\x00"
TORQUE_STREAMS = [
    chunks(torque_frame(STATE)),
    chunks(torque_frame(STATE) + torque_frame(STATE, 7)),
    chunks(torque_frame(STATE)[:3], torque_frame(STATE)[3:]),
    chunks(torque_frame(STATE, 0, None, 1)),
    chunks(torque_frame(b"", 0, 9000)[:5] + torque_frame(bytes(30))),
]

LASER_REPLIES = [
    b"\x00RRT\x09\x01\xff\x38\x00\x64\xff\x9c\x03\xe8\x00\x00\xfc\x18",
    b"\x00RRT\x08\x01\x00\x05",
    b"\x01\x46\x63\x00\x00\x00\x0d\x01\x03\x0a\xff\x9c\x00\x32\x00\x00\x00\x00\xff\x00",
    b"\x02\x34\x3f\x00\x00\x00\x06\x01\x10\x01\x00\x00\x02",
    b"\x03\x46\x63\x00\x00\x00\x07\x01\x03\x04\x00\x00\x40\xa0",
    b"\x04\x46\x63\x00\x00\x00\x11\x01\x03\x0e\x00\xff\x00\x00\x00\x00\xe2\x40\x00\x01\x1d\xc0\xff\xfe",
]

TRACKER_POINTS = "".join("%d.5 %d.25 %d\n" % (i, i, i) for i in range(25))
ROBOT_POINTS = "".join("1 2 3 4 5 %d\n" % i for i in range(25))
POINT_FILES = [TRACKER_POINTS + "\0" + ROBOT_POINTS, TRACKER_POINTS[:40] + "\0" + ROBOT_POINTS[:30], "\0"]


# Trajectory files: the name asked for, a NUL, the contents of "fuzz.txt".
TRAJ_POINTS = "".join("%d.5 0 300 180 0 %d\n" % (400 + i, i) for i in range(12))
TRAJ_FILES = [
    TRAJ_POINTS,
    "fuzz.txt\0" + TRAJ_POINTS + "1 2 3 4 5\n",
    "../fuzz.txt\0" + TRAJ_POINTS,
    "sub/fuzz.txt\0" + "1\t2 3\n4 5 6 190\n",
    "\0x y z",
    "1e40 -1e40 nan inf 0x10 -0\n",
]


VISION_FRAMES = [
    "/f/bIIIobjIII10III1.5,-3,2III/b/f",
    "/f/bIIIobjIII6III1.5,-3III/b/f",
    "/f/bIIIobjIII11III1.5,-30,2III/b/f",
    "/f/bIIIIII/b/f",
]

# Lines of the simulated devices' control socket.
SIMDEV_LINES = [
    "DI 3 1\n",
    "DI 15 0",
    "OUT",
    "WELDER 8 9 8 60 30\r\n",
    "WELDER OFF",
    "WELDLOG",
    "FORCE 3 2",
    "FORCE 3 2 0 0 1",
    "FORCE OFF",
    "WELDER 8 7 8 60 30",
    "DI 16 1",
]


LONG_FRAMES = "".join(frame(str(n), 377, "z" * (n - 34)) for n in (2047, 2048, 2049, 2050))

# Two bytes that draw the read sizes, then the stream of a command connection.
FRAME_STREAMS = [
    "\x00\x01" + frame("1", 377, "WaitMs(1)") + frame("2", 202, "GetVersion()"),
    "\x12\x34" + frame("1", 377, "WaitMs(1)").ljust(2048, "\0") + frame("2", 377, "WaitMs(2)").ljust(2048, "\0"),
    "\xff\x00" + frame("1", 377, "WaitMs(1)")[:15] + "\0" + frame("2", 377, "WaitMs(2)") + "junk",
    "\x07\x07" + "\n".join("WaitMs(%d)" % i for i in range(40)),
    "\x01\x00" + "/f/bIII1III201III3000III" + "y" * 2100 + "III/b/f",
    # Padding ends where the zeros end: a text behind it goes on as any other.
    "\x00\x03" + frame("1", 377, "WaitMs(1)") + "\0\0\0hello" + "\0" + frame("2", 377, "WaitMs(2)"),
    # The markers and the separator inside contents, and a frame end inside
    # one that a read may end on.
    "\x03\x05" + frame("1", 377, "a/f/bIIIb") + frame("2", 377, "x/b/fy") + frame("3", 377, "III/b/f/f/bIII"),
    "\x00\x02" + "\n".join(["a/f/bIIIb", "x/b/fy", "III/b/f/f/bIII", "/f/b", "III"]),
    # Frames of 2047 to 2050 bytes, cut by the reads of two size seeds so that
    # a frame start of 2048 bytes (the longest that is held) and one of 2049
    # (one past it) are left open.
    "\x01\xba" + LONG_FRAMES,
    "\x01\x5a" + LONG_FRAMES,
    "\x00\x00" + "\n".join("k" * (n - 31) for n in (2047, 2048, 2049)),
]


def write(name, seeds):
    folder = os.path.join(HERE, "corpus", name)
    os.makedirs(folder, exist_ok=True)
    # Only the generated seeds are rewritten; hand-kept inputs (any other
    # name) stay in the folder.
    for old in os.listdir(folder):
        if old.startswith("seed-"):
            os.remove(os.path.join(folder, old))
    for i, seed in enumerate(seeds):
        data = seed.encode("latin-1") if isinstance(seed, str) else seed
        with open(os.path.join(folder, "seed-%02d" % i), "wb") as f:
            f.write(data)


def main():
    write("cmdport", COMMAND_TEXTS)
    write("framejoin", FRAME_STREAMS)
    write("pointfile", POINT_FILES)
    write("trajfile", TRAJ_FILES)
    write("udpcmd", ["5A5A", "5A5A\0junk", "5A5"] + COMMAND_TEXTS)
    write("fileport", FILE_TEXTS)
    write("heartbeat", HEARTBEATS)
    write("config", settings_files())
    write("bridgeini", bridge_ini_files())
    write("xmlrpc", xmlrpc_calls())
    write("ioframe", IO_FRAMES)
    write("plclogcfg", trace_mode_files())
    write("safetyanswer", SAFETY_ANSWERS)
    write("payloadcodec", golden_payloads())
    write("rovartext", ROVAR_TEXTS)
    write("udpauxframe", UDP_AUX_FRAMES)
    write("cndeframe", CNDE_DATAGRAMS)
    write("plcdispatch", dispatch_inputs())
    write("plctelegram", telegram_runs())
    write("plcseqslot", sequence_slots())
    write("torqueframe", TORQUE_STREAMS)
    write("laserreply", LASER_REPLIES)
    write("visionframe", VISION_FRAMES)
    write("simdevices", SIMDEV_LINES)
    return 0


if __name__ == "__main__":
    sys.exit(main())
