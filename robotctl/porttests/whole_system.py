#!/usr/bin/env python3
"""The whole system on one temporary root with the default configuration:
robotctl, then plcbridge on the simulated fieldbus card and cncbridge with
the simulated CNC, started as `make run-cell` starts them. plcbridge holds
8080 and 8081, so the text clients here use the web channel, 8060 and 8061.

The steps run in order against the one cell. The PLC road (step 8) is
the simulated PLC program (plc_cell) on the card's port: it takes the
controller under remote control, moves the arm and stops a second move.
robotctl runs with its simulated devices switched on (ROBOT_SIM_DEVICES
names their control socket): the IO program (step 5) waits for a DI that
the test raises on the simulated cabinet board, the weld (step 6) has the
simulated welder answer ARCON on the board, and the force-controlled move
(step 7) presses the simulated flange sensor against a simulated plane.
Runs under /usr/bin/python3, which has pymodbus."""

import os
import re
import socket
import struct
import subprocess
import sys
import time
import traceback
import xmlrpc.client

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
from bad_input import PROBE, PROBE_ANSWER  # noqa: E402
from cell import Cell, holds_port  # noqa: E402
from client_road import load_decoder  # noqa: E402
from cnc_bridge import sim_control  # noqa: E402
from program_road import download, upload  # noqa: E402
from modbus_road import SLAVE_PORT, connected_client, dcba, mbpoll_joints, slave_row  # noqa: E402
from robotclient import (HAL_WAIT_SCALE, CommandClient, SimDevices, StateReader, check, finish, frame,  # noqa: E402
                         script_args, wait_until)

STEPS = tuple(range(1, 12))
TEXT_PORT, STATE_PORT = 8060, 8061
ID_LINE = 377
STOP_ID = 102  # a stop on the instant queue
END_MARK_VAR = 20  # the system variable a program's last line sets
XMLRPC_PORT = 20003
URL = "http://127.0.0.1:%d/RPC2" % XMLRPC_PORT
PLC_ROAD_SECONDS = 120


def more_args(parser):
    parser.add_argument("--plcbridge", required=True)
    parser.add_argument("--plc-cell", required=True, help="the simulated PLC program")
    parser.add_argument("--cncbridge", required=True)
    parser.add_argument("--focassim", required=True)


def close_enough(a, b, tol=1e-6):
    if isinstance(a, (list, tuple)):
        return len(a) == len(b) and all(close_enough(x, y, tol) for x, y in zip(a, b))
    if isinstance(a, float) or isinstance(b, float):
        return abs(a - b) <= tol
    return a == b


def answer_form(name, got):
    """An answer is an int, or an array whose first element is the int code."""
    if isinstance(got, list):
        check(len(got) >= 1 and type(got[0]) is int, "%s answered %r: no code first" % (name, got))
        return got[0]
    check(type(got) is int, "%s answered %r: not an int" % (name, got))
    return got


# A setter and its getter from each group of methods: (group, setter,
# arguments, getter, arguments, the getter's values after the code). A float
# in the values must come back as a double.
SETTER_GETTER = (
    ("settings", "SetSysVarValue", (3, 12.5), "GetSysVarValue", (3,), [12.5]),
    ("installation", "SetRobotInstallAngle", (30.0, 0.0), "GetRobotInstallAngle", (), [30.0, 0.0]),
    ("status", "SetRobotRealtimeStateSamplePeriod", (8,), "GetRobotRealtimeStateSamplePeriod", (), [8]),
    ("force", "SetForceSensorPayload", (1.5,), "GetForceSensorPayload", (), [1.5]),
    ("welding", "WeldingSetCurrentRelation", (100.0, 300.0, 0.0, 10.0, 0), "WeldingGetCurrentRelation", (),
     [100.0, 300.0, 0.0, 10.0, 0]),
    ("external devices", "SetExDevProtocol", (4096,), "GetExDevProtocol", (), [4096]),
    ("device scripts", "SetCtrlOpenLUAName", (0, "road.lua"), "GetCtrlOpenLUAName", (), ["road.lua,,,"]),
)
# Getters of the groups without a setter that reads back: (group, name,
# arguments, number of values after the code, their type).
GETTERS = (
    ("basic", "GetSDKVersion", (), None, None),
    ("motion", "GetActualJointPosDegree", (0,), 6, float),
    ("kinematics", "GetForwardKin", ([0.0, -90.0, 90.0, 0.0, 90.0, 0.0],), 6, float),
    ("io", "GetDI", (0, 0), 1, int),
    ("program", "GetProgramState", (), 1, int),
    ("errors", "GetRobotErrorCode", (), 2, int),
    ("tools", "GetTCPOffset", (0,), 6, float),
)


MSG_BODY_SIZE = 2048  # the body of a message on the controller's queues
INTER_MSG_TYPE = 10


def queue_command(text, timeout=5.0):
    """A command frame posted on queue 5432, as another process on the board
    would; the reply that comes back on queue 2345."""
    import ctypes
    libc = ctypes.CDLL(None, use_errno=True)

    class Message(ctypes.Structure):
        _fields_ = [("mtype", ctypes.c_long), ("mtext", ctypes.c_char * (MSG_BODY_SIZE + 1))]
    to_ctl, from_ctl = libc.msgget(5432, 0o1660), libc.msgget(2345, 0o1660)  # IPC_CREAT | 0660
    check(to_ctl >= 0 and from_ctl >= 0, "queues 5432 and 2345: errno %d" % ctypes.get_errno())
    out = Message(INTER_MSG_TYPE, text)
    check(libc.msgsnd(to_ctl, ctypes.byref(out), MSG_BODY_SIZE, 0) == 0, "msgsnd on 5432")
    deadline = time.monotonic() + timeout
    back = Message()
    while time.monotonic() < deadline:
        n = libc.msgrcv(from_ctl, ctypes.byref(back), MSG_BODY_SIZE, 0, 0o4000)  # IPC_NOWAIT
        if n >= 0:
            return back.mtext[:n]
        time.sleep(0.01)
    raise AssertionError("no reply on queue 2345 in %.0f s" % timeout)


class WholeSystem:
    def __init__(self, args):
        self.args = args
        programs = {"robotctl": args.program, "plcbridge": args.plcbridge, "cncbridge": args.cncbridge,
                    "focassim": args.focassim}
        env = dict(ROBOT_START_WAIT_SCALE="0", ROBOT_HAL_WAIT_SCALE=HAL_WAIT_SCALE, ROBOT_BIND_LOOPBACK="1",
                   ROBOT_SIM_DEVICES=SIM_DEVICES_SOCKET)
        self.cell = Cell(programs, args.source, args.root, args.workdir, robot_env=env)
        self.decode = load_decoder(args.source)
        self.states = None
        self.cmd = None
        self.rpc = xmlrpc.client.ServerProxy(URL)
        self.end_mark = 0

    def start(self):
        self.cell.start(configure=lambda root: configure(root, self.cell.cnc_port))
        # The XML-RPC server may open after the text and state ports.
        self.cell.wait_ports((XMLRPC_PORT,))
        for line in self.cell.where_logs():
            print(line)
        self.states = StateReader(self.decode, STATE_PORT)
        self.states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        self.states.wait_for(lambda r: True, 15.0, start=self.states.count())
        self.cmd = CommandClient(TEXT_PORT)

    def close(self):
        for c in (self.states, self.cmd):
            if c is not None:
                c.close()
        self.cell.kill()

    def line(self, text, timeout=10.0):
        got = self.own_reply(text, timeout)
        check(got[0] == "1", "%s answered %r" % (text, got))
        return got[2]

    def joints(self):
        return list(self.states.latest()["jt_cur_pos"])

    # -- the steps -----------------------------------------------------------
    def step1(self):
        """XML-RPC: a setter and its getter from every group, read back; the
        getters' answers in their form; an int where a double belongs is a
        fault."""
        for group, setter, sargs, getter, gargs, want in SETTER_GETTER:
            code = answer_form(setter, getattr(self.rpc, setter)(*sargs))
            check(code == 0, "%s (%s) answered %r" % (setter, group, code))
            got = getattr(self.rpc, getter)(*gargs)
            check(answer_form(getter, got) == 0 and isinstance(got, list), "%s answered %r" % (getter, got))
            check(close_enough(got[1:], want), "%s read %r after %s%r" % (getter, got, setter, sargs))
            for value, expected in zip(got[1:], want):
                check(type(value) is type(expected), "%s: %r is not a %s" % (getter, value, type(expected)))
        for group, getter, gargs, count, kind in GETTERS:
            got = getattr(self.rpc, getter)(*gargs)
            check(answer_form(getter, got) == 0, "%s (%s) answered %r" % (getter, group, got))
            if count is not None:
                check(isinstance(got, list) and len(got) == count + 1 and all(type(v) is kind for v in got[1:]),
                      "%s answered %r: expected %d of %s" % (getter, got, count, kind.__name__))
        try:
            self.rpc.SetForceSensorPayload(2)
            raise AssertionError("an int payload was not a fault")
        except xmlrpc.client.Fault:
            pass
        check(close_enough(self.rpc.GetForceSensorPayload(), [0, 1.5]), "the faulty call changed the payload")

    def step2(self):
        """Modbus slave on row 0's port: pymodbus and mbpoll read the joints
        of the frames; a holding register written by pymodbus is read back
        by a command line."""
        client = connected_client(SLAVE_PORT)
        try:
            deadline = time.monotonic() + 10.0
            while True:
                regs = client.read_input_registers(340, 12, slave=1)
                check(not regs.isError(), "input registers 340-351: %r" % (regs,))
                image = [dcba(regs.registers[2 * j], regs.registers[2 * j + 1]) for j in range(6)]
                if close_enough(image, self.joints(), 1e-3):
                    break
                check(time.monotonic() < deadline, "image %r, frames %r" % (image, self.joints()))
                time.sleep(0.1)
            got = client.write_register(HOLDING_REGISTER, HOLDING_VALUE, slave=1)
            check(not got.isError(), "holding register %d: %r" % (HOLDING_REGISTER, got))
        finally:
            client.close()
        # Analog input point 7 of the slave is holding register 100 + 7.
        text = self.line("if ModbusSlaveReadAI(%d, 1) ~= %d then error('holding register') end"
                         % (HOLDING_REGISTER - 100, HOLDING_VALUE))
        check(text == "1", "the command line read the holding register: %r" % text)
        polled = mbpoll_joints()
        check(close_enough(polled, self.joints(), 1e-3), "mbpoll %r, frames %r" % (polled, self.joints()))

    def step3(self):
        """UDP data exchange on 20006: two outputs configured, frames between
        0x5A5A and 0xA5A5 with the joints of the state frames."""
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.connect(("127.0.0.1", 20006))
        sock.settimeout(2.0)
        try:
            def send(kind, data):
                sock.send(struct.pack("<HBBH", 0x5A5A, 0, kind, len(data)) + data + struct.pack("<H", 0xA5A5))

            def reply(kind):
                deadline = time.monotonic() + 3.0
                while time.monotonic() < deadline:
                    data = sock.recv(8192)
                    if data[3] == kind:
                        return data
                raise AssertionError("no answer of kind %d on 20006" % kind)
            send(1, struct.pack("<H", 8) + b"actual_joint_pos,robot_mode")
            got = reply(6)
            check(got[6] == 0, "the output configuration answered %r" % got)
            send(2, b"")
            reply(6)
            for _ in range(5):
                data = reply(4)
                head, _, _, n = struct.unpack("<HBBH", data[:6])
                check(head == 0x5A5A and struct.unpack("<H", data[-2:])[0] == 0xA5A5 and len(data) == n + 8,
                      "output frame %r" % data[:16])
            joints = list(struct.unpack("<6d", data[6:54]))
            check(close_enough(joints, self.joints(), 1e-3), "20006 joints %r, frames %r" % (joints, self.joints()))
            send(3, b"")
        finally:
            sock.close()

    def step4(self):
        """A Lua program sent to 20010 is answered SUCCESS; 20011 sends the
        same bytes back with their digest."""
        check(self.rpc.FileUpload(0, "road.lua") == 0, "FileUpload(0)")
        answer = upload(IO_PROGRAM)
        check(answer.startswith("SUCCESS"), "20010 answered %r" % answer)
        check(self.rpc.FileDownload(0, "road.lua") == 0, "FileDownload(0)")
        check(download() == (IO_PROGRAM, True), "20011 did not send the same bytes with their digest")

    def step5(self):
        """The program uploaded in step 4 with IO, loaded from the user
        folder and run through XML-RPC:
        its state reads 2 while it waits for a DI of the simulated board,
        then 1 once the test raises it; its DO shows in the frames and in
        the outputs the board received."""
        with self.sim_devices() as sim:
            sim.ok("DI %d 0" % WAIT_DI)
            self.states.wait_for(lambda r: not r["cl_dgt_input_l"] & (1 << WAIT_DI), 15.0, start=self.states.count())
            check(self.rpc.RobotEnable(1) == 0, "RobotEnable(1)")
            self.states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=self.states.count())
            check(self.rpc.Mode(0) == 0, "Mode(0)")
            # The start is refused until the task cycle has switched the mode.
            self.states.wait_for(lambda r: r["robot_mode"] == 0, 15.0, start=self.states.count())
            begin = self.states.count()
            self.start_program(UPLOADED_PATH)
            self.states.wait_for(lambda r: r["cl_dgt_output_l"] & (1 << SET_DO), 15.0, start=begin)
            sim.wait(lambda out: int(out[0]) & (1 << SET_DO), "OUT", 15.0)
            # Still waiting for the DI: the program has not ended on its own
            # within a window in which an early end would show.
            time.sleep(0.3)
            check(self.rpc.GetProgramState() == [0, 2], "the program ended before its DI")
            sim.ok("DI %d 1" % WAIT_DI)
            self.wait_program(1, 10.0)
            self.states.wait_for(lambda r: r["cl_dgt_input_l"] & (1 << WAIT_DI), 15.0, start=begin)
            check(self.rpc.SetDO(SET_DO, 0, 0, 0) == 0, "SetDO(%d, 0)" % SET_DO)
            sim.wait(lambda out: not int(out[0]) & (1 << SET_DO), "OUT", 15.0)
            sim.ok("DI %d 0" % WAIT_DI)

    def wait_program(self, wanted, timeout):
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            got = self.rpc.GetProgramState()
            seen.append(got[1])
            if got == [0, wanted]:
                return
            time.sleep(0.02)
        raise AssertionError("GetProgramState never read %d: %r (error code %r)"
                             % (wanted, seen[-20:], self.rpc.GetRobotErrorCode()))

    def setting(self, text):
        """A setting sent on 8060; one that is a command of its own answers
        under that command's head."""
        got = self.own_reply(text, 15.0)
        check(got[2] == "1", "%s answered %r" % (text, got))

    def own_reply(self, text, timeout):
        """A command line on 8060 and its own answer. The built-ins a program
        runs answer on this channel as well; such answers still waiting are
        not this line's."""
        self.cmd.send(text, ID_LINE)
        return self.reply_to(ID_LINE, text, timeout)

    def reply_to(self, cmd_id, what, timeout):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            check(left > 0, "no answer to %s in %.0f s" % (what, timeout))
            got = self.cmd.reply(left)
            if got[1] == cmd_id:
                return got

    def drain_replies(self):
        """Built-ins that a program runs answer on the channel that sent the
        last command; those answers are not for the next command line."""
        seen = []
        while True:
            try:
                seen.append(self.cmd.reply(0.3))
            except TimeoutError:
                return seen

    def sim_devices(self):
        return SimDevices(os.path.join(self.args.root, SIM_DEVICES_SOCKET.lstrip("/")))

    def install_program(self, text):
        dst = os.path.join(self.args.root, PROGRAM_PATH.lstrip("/"))
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as g:
            g.write(text)

    def run_program(self, text, timeout):
        """A program loaded and run through XML-RPC until it has ended: its
        last line sets a system variable to a value of its own, and the
        program state reads idle once that value is read back. The state
        alone cannot tell a program that has ended from one whose start the
        task cycle has not yet shown, nor can a wait for the running state
        that a short program may pass by between two reads."""
        self.end_mark += 1
        self.install_program(("%s\nSetSysVarValue(%d, %d)\n" % (text.rstrip("\n"), END_MARK_VAR,
                                                                self.end_mark)).encode())
        self.start_program(PROGRAM_PATH,
                           lambda: self.rpc.GetSysVarValue(END_MARK_VAR) == [0, float(self.end_mark)])
        deadline = time.monotonic() + timeout
        while True:
            mark, state = self.rpc.GetSysVarValue(END_MARK_VAR), self.rpc.GetProgramState()
            if mark == [0, float(self.end_mark)] and state == [0, 1]:
                break
            check(time.monotonic() < deadline, "the program did not reach its end in %.0f s: end mark %r, program "
                  "state %r, error code %r" % (timeout, mark, state, self.rpc.GetRobotErrorCode()))
            time.sleep(0.02)
        code = self.rpc.GetRobotErrorCode()
        check(code == [0, 0, 0], "the program ended with error code %r" % (code,))

    def start_program(self, path, ended=lambda: False):
        """The program at the path loaded and started through XML-RPC; one
        short enough to end between two reads of its state says so by
        ended()."""
        check(self.rpc.ProgramLoad(path) == 0, "ProgramLoad")
        self.wait_program(1, 15.0)
        check(self.rpc.ProgramRun() == 0, "ProgramRun")
        # ProgramRun only queues the start, whose answer goes to no port: the
        # program has started once its state reads running (2) or paused
        # (3), or it has ended. A loaded machine may take seconds to get there.
        deadline = time.monotonic() + 15.0
        while True:
            state = self.rpc.GetProgramState()
            if state[1] in (2, 3) or ended():
                return
            if time.monotonic() > deadline:
                # What the start is refused for: a program still running,
                # drives not enabled, an error, or the manual mode.
                last = self.states.latest()
                check(False, "the start was not taken: program state %r, error code %r; the newest state frame: "
                      "enabled %r, mode %r, motion done %r, abnormal stop %r"
                      % (state, self.rpc.GetRobotErrorCode(), last.get("rbtEnableState"), last.get("robot_mode"),
                         last.get("motion_done"), last.get("abnormal_stop")))
            time.sleep(0.01)

    def pose_of(self, joints):
        fk = self.rpc.GetForwardKin(joints)
        check(len(fk) == 7 and fk[0] == 0, "GetForwardKin gave %r" % (fk,))
        return fk[1:]

    def shifted(self, joints, dx):
        """The joints of the pose of `joints` moved by dx mm along base x,
        solved next to them."""
        pose = self.pose_of(joints)
        pose[0] += dx
        got = self.rpc.GetInverseKinRef(0, pose, joints)
        check(isinstance(got, list) and got[0] == 0, "GetInverseKinRef gave %r" % (got,))
        flat = got[1] if len(got) == 2 else got[1:]
        check(len(flat) == 6, "GetInverseKinRef gave %r" % (got,))
        return [float(v) for v in flat]

    def line_move(self, joints, speed):
        """MoveL to the joints' pose, flat form of 30 arguments."""
        args = list(joints) + self.pose_of(joints) + [0, 0, speed, 50, 100] + [0] * 13
        return "MoveL(%s)" % ",".join("%.6f" % a if isinstance(a, float) else str(a) for a in args)

    def joint_move(self, joints):
        return "MoveJ(%s)" % ",".join(
            "%.6f" % a if isinstance(a, float) else str(a)
            for a in list(joints) + self.pose_of(joints) + [0, 0, 50, 50, 100, 0, 0, 0, 0, -1] + [0] * 7)

    def step6(self):
        """A weld: the simulated welder on the cabinet board (ARCON on DO8,
        the job on DO9 to DO11, arc done on DI8); a program of ARCStart, one
        MoveL and ARCEnd switches ARCON on and off, the welder's log shows
        the handshake in order with the welder's delays and job 0 latched,
        the arc burns along the line, and the arm ends at its end point."""
        self.setting("SetDOConfig(6, 9, 10, 11, 0, 0, 0, 0)")
        self.setting("SetDIConfig(1, 0, 0, 0, 0, 0, 0, 0)")
        self.run_program(self.joint_move(ABOVE) + "\n", 30.0)
        goal = self.shifted(ABOVE, LINE_MM)
        with self.sim_devices() as sim:
            sim.ok("WELDER %d %d %d %d %d" % (ARC_DO, JOB_DO, DONE_DI, ARC_ON_MS, ARC_OFF_MS))
            begin = self.states.count()
            weld = "ARCStart(0, 0, 10000)\n%s\nARCEnd(0, 0, 10000)\n" % self.line_move(goal, WELD_SPEED)
            self.run_program(weld, 30.0)
            self.drain_replies()
            log = sim.ok("WELDLOG")
            sim.ok("WELDER OFF")
            out = sim.ok("OUT")
        kinds = [t.split(":")[0] for t in log]
        check(kinds == ["on", "done", "off", "idle"], "the welder's log %r" % (log,))
        cycles = [int(t.split(":")[1]) for t in log]
        check(cycles == sorted(cycles) and cycles[1] - cycles[0] == ARC_ON_MS and cycles[3] - cycles[2] == ARC_OFF_MS,
              "the handshake's cycles %r" % (cycles,))
        # ARCStart switches the arc with job 0 on the job outputs.
        check(int(log[0].split(":")[2]) == 0, "the job latched %r" % (log[0],))
        check(not int(out[0]) & (1 << ARC_DO), "ARCON still on the board: %r" % (out,))
        self.states.wait_for(lambda r: not r["cl_dgt_output_h"] & 1 << (ARC_DO - 8), 3.0, start=self.states.count())
        frames = self.states.since(begin)
        arc = [bool(r["cl_dgt_output_h"] & 1 << (ARC_DO - 8)) for r in frames]
        check(True in arc, "ARCON never showed in the frames")
        # The arm moved while the arc burned, and ended at the end point. A
        # loaded machine sends a few frames a second, so the burning frames
        # may sample only part of the line: the arm stood at the start in
        # every frame before the arc, and at the end in the first frame
        # after it, with the arc on without a break in between.
        first, last = arc.index(True), len(arc) - 1 - arc[::-1].index(True)
        check(all(arc[first:last + 1]), "the arc went off during the line: %r" % (arc,))
        x0, x1 = self.pose_of(ABOVE)[0], self.pose_of(goal)[0]
        xs = [r["tl_cur_pos"][0] for r in frames]
        near = 0.5
        check(all(abs(x - x0) < near for x in xs[:first]) and abs(xs[last + 1] - x1) < near,
              "the arm moved outside the arc: x %r, arc %r, the line runs from %.1f to %.1f" % (xs, arc, x0, x1))
        end = self.states.latest()
        check(close_enough(list(end["jt_cur_pos"]), goal, 0.01), "joints %r, end point %r" % (end["jt_cur_pos"], goal))
        check(close_enough(list(end["tl_cur_pos"])[:3], self.pose_of(goal)[:3], 0.1),
              "TCP %r, end point %r" % (end["tl_cur_pos"], self.pose_of(goal)))

    def step7(self):
        """A force-controlled move: the simulated flange sensor (maker 18,
        model 0) against a plane 3 mm below the TCP, 2 N/mm; constant force
        of 20 N on the sensor's z while one MoveL runs along the plane holds
        the contact within 1.5 N once settled, as the in-process stepped
        test of the force control does."""
        # The payload that step 1 set would be taken off a force the
        # simulated sensor never measures.
        check(self.rpc.SetForceSensorPayload(0.0) == 0, "SetForceSensorPayload(0)")
        check(self.rpc.SetForceSensorPayloadCog(0.0, 0.0, 0.0) == 0, "SetForceSensorPayloadCog")
        # The controller keeps the maker's number less one.
        check(self.rpc.FT_SetConfig(FORCE_MAKER + 1, 0, 0, 0) == 0, "FT_SetConfig")
        self.run_program(self.joint_move(ABOVE) + "\n", 30.0)
        goal = self.shifted(ABOVE, LINE_MM)
        control = "FT_Control(%d, 0, 0, 0, 1, 0, 0, 0, 0, 0, %.1f, 0, 0, 0, 0.005, 0, 0, 0, 0, 0, 0, 0, 30, 5, 0, 0, 0)"
        with self.sim_devices() as sim:
            sim.ok("FORCE 3 2")
            begin = self.states.count()
            self.run_program("FT_Activate(1)\nFT_SetRCS(0, {0, 0, 0, 0, 0, 0})\nWaitMs(100)\n%s\nWaitMs(1500)\n"
                             "%s\n%s\nFT_Activate(0)\n"
                             % (control % (1, -FORCE_TARGET), self.line_move(goal, FORCE_SPEED), control % (0, 0.0)), 60.0)
            sim.ok("FORCE OFF")
        self.drain_replies()
        with self.states.cond:
            frames = list(self.states.frames[begin:])
        # The move: from the first frame off the start to the first at the
        # end. The control presses in the motion cycles of the line, so the
        # contact settles along its first part; how long that takes in wall
        # time depends on the machine's load, so the frames are held to the
        # band from the first one inside it, which must come within the
        # first third of the line.
        x0, x1 = self.pose_of(ABOVE)[0], self.pose_of(goal)[0]
        moving = [r for t, r in frames if abs(r["tl_cur_pos"][0] - x0) > 0.5]
        check(moving, "the arm never moved along the plane")
        inside = [i for i, r in enumerate(moving) if abs(r["FT_data"][2] + FORCE_TARGET) <= FORCE_BAND]
        check(inside and abs(moving[inside[0]]["tl_cur_pos"][0] - x0) <= LINE_MM / 3,
              "the contact did not settle in the first third of the line: %r" % [
                  (round(r["tl_cur_pos"][0], 1), round(r["FT_data"][2], 1)) for r in moving[::10]])
        held = [r["FT_data"][2] for r in moving[inside[0]:] if abs(r["tl_cur_pos"][0] - x1) > 0.5]
        # Frames come every 100 ms and the settled part of the line lasts a
        # little over a second; a loaded machine sends fewer of them.
        check(len(held) >= 5, "only %d frames of the move to check: %r" % (len(held), [
            (round(t - frames[0][0], 2), round(r["tl_cur_pos"][0], 1), round(r["tl_cur_pos"][2], 1),
             round(r["FT_data"][2], 1)) for t, r in frames[::25]]))
        worst = max(abs(f + FORCE_TARGET) for f in held)
        check(worst <= FORCE_BAND, "the force left %.1f +- %.1f N by %.2f N (%r)"
              % (-FORCE_TARGET, FORCE_BAND, worst, held[:: max(1, len(held) // 20)]))
        end = self.states.latest()
        # The end of the pressed line, up to what the control's own offsets move.
        check(abs(end["tl_cur_pos"][0] - x1) < 1.0, "the move ended at %r, not at x %.1f" % (end["tl_cur_pos"], x1))

    def step8(self):
        """The PLC road: the simulated PLC initializes the link through the
        card's port, sends ExchangeConfiguration, SetOperationMode 4 (remote
        control, from the local control of the default configuration),
        EnableRobot and MoveAxesAbsolute, sees DONE and the frames of 8061
        at the joint target, then stops a second move with GroupStop. The
        web channel serves one client at a time: the PLC program reads 8061
        and clears the boot-time bus alarm on 8060 itself while this script's
        clients are closed."""
        for c in (self.states, self.cmd):
            c.close()
        self.states = self.cmd = None
        try:
            run = subprocess.run([self.args.plc_cell, "--card-port", str(self.cell.plc_port)],
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=PLC_ROAD_SECONDS)
        except subprocess.TimeoutExpired as e:
            raise AssertionError("the simulated PLC did not end in %d s:\n%s%s"
                                 % (PLC_ROAD_SECONDS, (e.stdout or b"").decode(errors="replace"), self.link_log_end()))
        finally:
            self.states = StateReader(self.decode, STATE_PORT)
            self.cmd = CommandClient(TEXT_PORT)
        text = run.stdout.decode(errors="replace")
        for line in text.splitlines():
            print("step 8: " + line)
        check(run.returncode == 0, "the simulated PLC ended with %d%s" % (run.returncode, self.link_log_end()))
        self.states.wait_for(lambda r: True, 10.0)
        # With the PLC gone the bridge disables the arm twice, from its link
        # supervision and from its state thread: each time a stop, then
        # RobotEnable(0). A stop empties the controller's command queues, so
        # a line of the next step queued before it would go unanswered.
        deadline = time.monotonic() + 30.0
        while not self.bridge_stops_sent():
            check(time.monotonic() < deadline, "plcbridge's stops after the PLC had gone were not all sent:%s"
                  % self.link_log_end())
            time.sleep(0.05)
        # The answer of each stop that nothing can have emptied from the queue.
        while True:
            waiting = self.bridge_stops_unanswered()
            if not waiting:
                break
            check(time.monotonic() < deadline, "plcbridge's stops %s got no answer, nor were they sent before the "
                  "answer of an earlier one:%s" % (", ".join(waiting), self.link_log_end()))
            time.sleep(0.05)
        self.instant_queue_drained(deadline)

    def instant_queue_drained(self, deadline):
        """A stop of this script's own on the instant queue, answered: the
        queue's one thread has served or emptied every record before it, the
        bridge's stops among them. A stop being served empties the queue
        behind it without an answer, so a stop of ours that was emptied is
        followed by another until one is answered; the deadline is only a
        bound. The late answers of stops sent again are not the next step's."""
        sent = 0
        while True:
            sent += 1
            self.cmd.send("STOP", STOP_ID)
            try:
                self.reply_to(STOP_ID, "STOP", min(3.0, max(deadline - time.monotonic(), 0.1)))
                if sent > 1:
                    self.drain_replies()
                return
            except AssertionError:
                check(time.monotonic() < deadline, "no stop on the instant queue was answered after plcbridge's:%s"
                      % self.link_log_end())

    def link_log_end(self, lines=40):
        """The end of the bridge's link log, where the PLC library notes each
        command it took and each frame to and from the controller."""
        return "\n--- plcbridge link log tmp/kxpvltest.log (end) ---\n" + "".join(self.bridge_link_log()[-lines:])

    def bridge_link_log(self):
        try:
            with open(os.path.join(self.args.root, "tmp/kxpvltest.log"), errors="replace") as f:
                return f.readlines()
        except OSError:
            return []

    def bridge_stops(self):
        """The stops the bridge sent from its first disable on, {head: line},
        the answers it got, [(head, line)], and the number of disables."""
        lines = self.bridge_link_log()
        marks = [i for i, line in enumerate(lines) if "mox_disable_robot_funs" in line]
        stops, answers = {}, []
        for i in range(marks[0] if marks else len(lines), len(lines)):
            sent = re.search(r"sendbuf:/f/bIII(\d+)III102III", lines[i])
            if sent:
                stops[sent.group(1)] = i
            got = re.search(r"recv data from socket server is:/f/bIII(\d+)III102III", lines[i])
            if got:
                answers.append((got.group(1), i))
        return stops, answers, len(marks)

    def bridge_stops_sent(self):
        """Both disables of the bridge are in its link log, each with its stop sent."""
        stops, _, disables = self.bridge_stops()
        return disables >= 2 and len(stops) >= disables

    def bridge_stops_unanswered(self):
        """The bridge's stops that have no answer and went out after the
        answers of all earlier ones: nothing can have emptied those from the
        queue, so their answers must come. A stop sent before the answer of
        an earlier one may have been emptied by it unanswered."""
        stops, answers, _ = self.bridge_stops()
        answered = {head for head, _ in answers}
        return [head for head, at in stops.items()
                if head not in answered and not any(i > at for _, i in answers)]

    def step9(self):
        """The CNC road: a command line links the simulated CNC, a Lua
        program reads a value the CNC library holds, the frames show
        cnc_state."""
        # Slot 0's device script (named in step 1) links the CNC. The load is
        # a command of its own: its answer comes under that command's head.
        got = self.cmd.call("LoadCtrlOpenLUA(0)", ID_LINE, timeout=15.0)
        check(got[2] == "1", "LoadCtrlOpenLUA(0) answered %r" % (got,))
        cnc = self.states.wait_for(lambda r: r["cnc_state"]["com_state"] == 0, 15.0,
                                   start=self.states.count())["cnc_state"]
        check(cnc["device_manucfactor"] == 1, "cnc_state %r" % (cnc,))
        # The door input the CNC library reads (X8 bit 0) reaches a program.
        check(sim_control(self.cell.cnc_port, "CTL BYTE X 8 1") == "0", "the door input was not set")
        self.states.wait_for(lambda r: r["cnc_state"]["door_state"] == 1, 15.0, start=self.states.count())
        text = self.line("local door = CNCGetDoorState() if door ~= 1 then error('door ' .. door) end")
        check(text == "1", "the program read the door: %r" % text)

    def step10(self):
        """The other interfaces, one check each."""
        sys.path.insert(0, os.path.join(self.args.source, "scripts"))
        import robotstate as statedecode  # noqa: E402
        for port, kind in ((8083, "open"), (20001, "common"), (20002, "special"), (20004, "realtime")):
            size = statedecode.SIZES[kind]
            with socket.create_connection(("127.0.0.1", port), timeout=5.0) as s:
                data = read_exactly(s, size, port)
            statedecode.DECODERS[kind](data)
        # 8063: the 1 ms samples of one variable, sent in blocks of 100.
        self.line("SetCTLStateQueryParam(1, 1%s)" % (", 0" * 19))
        with socket.create_connection(("127.0.0.1", 8063), timeout=5.0) as s:
            self.line("SetCTLStateQuery(1)")
            # A loaded machine may take seconds before the first block.
            s.settimeout(15.0)
            # Each frame: /f/bIII, the variable count, III24000III, the
            # samples as hexadecimal text, III/b/f.
            head = b"/f/bIII1III24000III"
            got = b""
            while len(got) < 3 * (len(head) + 24007):
                more = s.recv(65536)
                check(more, "8063 closed")
                got += more
            check(got.startswith(head) and got[len(head) + 24000:len(head) + 24007] == b"III/b/f",
                  "8063 sent %r" % got[:40])
        self.line("SetCTLStateQuery(0)")
        self.torque_system_frame()
        self.heartbeat()
        self.rtde_command()
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.settimeout(3.0)
        try:
            sock.sendto(PROBE, ("127.0.0.1", 20007))
            got, _ = sock.recvfrom(4096)
            check(got == PROBE_ANSWER, "20007 probe answered %r" % got)
            sock.sendto(frame("GetForwardKin(0,0,0,0,0,0)", 378), ("127.0.0.1", 20007))
            got, _ = sock.recvfrom(4096)
            check(got.startswith(b"/f/bIII1III378III") and got.count(b",") == 5, "20007 answered %r" % got)
        finally:
            sock.close()

        # Queues 5432 and 2345: a command frame in, its reply frame back.
        got = queue_command(frame("GetForwardKin(0,0,0,0,0,0)", 379))
        check(got.startswith(b"/f/bIII1III379III") and got.count(b",") == 5, "queue 2345 answered %r" % got)

    def torque_system_frame(self):
        """8064: a whole frame of the torque system's state record, framed as
        the other web ports are (no torque system is linked: the record reads 0)."""
        with socket.create_connection(("127.0.0.1", 8064), timeout=5.0) as s:
            data = read_exactly(s, TORQUE_FRAME_SIZE, "8064")
        check(data.startswith(b"/f/bIII") and data.endswith(b"III/b/f"), "8064 sent %r" % data)

    def heartbeat(self):
        """10000: each 104-byte request is answered with the 256-byte state as
        it stands; the task side refreshes it from the request, so within a
        few requests it carries the PLC variable a program set and the arm's
        joints, and the request's variable reaches a program."""
        self.line('SetPLCCustVar("INT", 4, 321)')
        joints = self.joints()
        int4 = None
        with socket.create_connection(("127.0.0.1", 10000), timeout=5.0) as s:
            deadline = time.monotonic() + 5.0
            while int4 != 321 and time.monotonic() < deadline:
                s.sendall(heartbeat_request(int4=7))
                answer = read_exactly(s, 256, "10000")
                int4 = struct.unpack_from("<h", answer, 3 * 2)[0]
                time.sleep(0.02)
        check(int4 == 321, "10000's fourth INT output reads %d, not 321" % int4)
        axes = struct.unpack_from("<6f", answer, HB_AXES_OFFSET)
        check(close_enough(list(axes), joints, 1e-3), "10000 joints %r, frames %r" % (axes, joints))
        text = self.line('local v = GetPLCCustVar("INT", 4) if v ~= 7 then error("INT 4 reads " .. v) end')
        check(text == "1", "the program read the fourth INT input: %r" % text)

    def rtde_command(self):
        """30004: a command frame is carried out like one on the text port
        (no reply comes back on this channel): DO 7 shows in the frames."""
        begin = self.states.count()
        with socket.create_connection(("127.0.0.1", 30004), timeout=5.0) as s:
            s.sendall(frame("SetDO(7, 1, 0, 0)", ID_LINE))
            self.states.wait_for(lambda r: r["cl_dgt_output_l"] & 0x80, 15.0, start=begin)
        check(self.rpc.SetDO(7, 0, 0, 0) == 0, "SetDO(7, 0)")

    def step11(self):
        """SIGTERM ends each program with 0."""
        for c in (self.states, self.cmd):
            c.close()
        self.states = self.cmd = None
        codes = self.cell.stop()
        check(all(codes[name] == 0 for name in ("robotctl", "plcbridge", "cncbridge")), "exit codes %r" % codes)

    def step_plc_holds(self):
        """The bridge links to the controller's two ports once it has started,
        which a loaded machine may reach after the controller's first frames."""
        bridge = self.cell.pid("plcbridge")
        wait_until(lambda: holds_port(bridge, 8080) and holds_port(bridge, 8081), 30.0,
                   "plcbridge does not hold 8080 and 8081 within 30 s")


# 8064's frame: "/f/bIII", the 40-byte record, "III/b/f".
TORQUE_FRAME_SIZE = 54
# The heartbeat state: 16 int16 and 16 float outputs come before the axes;
# after the axes, their speeds and accelerations (9 floats each), the pose (6),
# mode, speed percent, status and the DI and DO words.
HB_AXES_OFFSET = 16 * 2 + 16 * 4


def heartbeat_request(int4):
    """16 int16 and 16 float inputs, then the simulated DI and extended DI
    (none): the fourth INT input is int4."""
    ints = [0] * 16
    ints[3] = int4
    return struct.pack("<16h", *ints) + bytes(16 * 4) + struct.pack("<II", 0, 0)


def read_exactly(sock, size, port):
    data = b""
    while len(data) < size:
        more = sock.recv(size - len(data))
        check(more, "%s closed before a whole packet" % port)
        data += more
    return data


HOLDING_REGISTER = 107
HOLDING_VALUE = 1234
PROGRAM_PATH = "/usr/local/etc/controller/lua/road.lua"
UPLOADED_PATH = "/usr/local/etc/web/file/user/road.lua"
SET_DO, WAIT_DI = 2, 3
IO_PROGRAM = b"SetDO(2, 1, 0, 0)\nWaitDI(3, 1, 20000, 0)\n"
SIM_DEVICES_SOCKET = "/tmp/simdevices.sock"
# The arm above the plane with the flange pointing down.
ABOVE = [0.0, -70.0, 90.0, -110.0, -90.0, 0.0]
ARC_DO, JOB_DO, DONE_DI, ARC_ON_MS, ARC_OFF_MS = 8, 9, 8, 60, 30
FORCE_MAKER, FORCE_TARGET, FORCE_BAND = 18, 20.0, 1.5
LINE_MM = 30.0  # the weld and the pressed line run along base x
WELD_SPEED = 5  # per cent: the arc burns for frames enough to be seen in them
FORCE_SPEED = 1  # per cent: the pressed line lasts about two seconds


def configure(root, cnc_port):
    """Row 0 of the Modbus slave's settings on a test port above 1023, and
    the device script of the slot name that step 1 sets: it links the
    simulated CNC of the cell."""
    slave_row(root)
    path = os.path.join(root, "usr/local/etc/web/file/user/ctrlopenlua/road.lua")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        f.write("CNCComSet(1, 1, '127.0.0.1', %d)\n"
                "while GetOpenLUAStopFlag(0) == 0 do sleep_ms(50) end\n" % cnc_port)


def main():
    args = script_args(more_args)
    road = WholeSystem(args)
    failed = None
    try:
        road.start()
        road.step_plc_holds()
        for n in STEPS:
            step = getattr(road, "step%d" % n, None)
            if step is None:
                print("step %d: not checked here" % n)
                continue
            begin = time.monotonic()
            step()
            print("step %d passed in %.2f s" % (n, time.monotonic() - begin), flush=True)
    except Exception:
        # Before the close, which ends the programs still running.
        failed = traceback.format_exc() + road.cell.report()
    finally:
        road.close()
    return finish(failed, args.workdir)


if __name__ == "__main__":
    sys.exit(main())
