#!/usr/bin/env python3
"""A CNC value from the fake CNC library to a Lua read in a running robotctl.

The simulated CNC runs on a loopback port, the CNC bridge between it and the
controller's queues, and robotctl on a temporary root whose device-script
slot 0 links the CNC and then reads the CNC's status every millisecond;
each change of the run state it reads goes out at once as a Modbus write to
this script. The run state is flipped on the simulated CNC (its status "run": 3
is running, 0 idle) ROUNDS times; each figure is the time from the flip to
the new value arriving from the Lua program: the bridge's status pass, the
state frame through the queue, the controller's copy and the Lua read with
its 1 ms poll. It opens the controller's fixed ports and the bridge's fixed
queues: run it under the ports lock (make bench does).

The flips are judged in three rounds one after the other. With --json the
figures are written in the form of the benchmark programs' output, one entry
a round, for scripts/bench_table.py.
"""

import json
import math
import os
import socket
import struct
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
PORTTESTS = os.path.join(SOURCE, "robotctl", "porttests")
sys.path.insert(0, PORTTESTS)
from robotclient import Controller, check, run_script  # noqa: E402
from cnc_bridge import free_port, install_slot_script, sim_control  # noqa: E402

QUEUE_KEYS = (0x4001, 0x4002)  # the controller's and the bridge's queues
ROUNDS = 201
PARTS = 3  # the flips are judged in three rounds one after the other
# The device-script state has no robot-program sockets: the value goes out
# as a Modbus write to holding register 0 of this script's own small server.
SCRIPT_TEXT = """ModbusTCPMasterCreate('127.0.0.1', %d, 1, 0)
CNCComSet(1, 1, '127.0.0.1', %d)
local last = -1
while GetOpenLUAStopFlag(0) == 0 do
  local ok, s = pcall(GetCNCStatus, 1)
  if ok and s[5] ~= last then
    ModbusTCPMasterSetHoldRegs(0, 0, 1, {s[5]}, 'U16')
    last = s[5]
  end
  sleep_ms(1)
end
"""


def more_args(parser):
    parser.add_argument("--bridge", required=True, help="the cncbridge program")
    parser.add_argument("--sim", required=True, help="the focassim program")
    parser.add_argument("--rounds", type=int, default=ROUNDS)
    parser.add_argument("--json", help="file for the figures")


def remove_queues():
    for key in QUEUE_KEYS:
        subprocess.run(["ipcrm", "-Q", str(key)], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def slot_script(cnc_port, report_port):
    def configure(root):
        install_slot_script(root, SCRIPT_TEXT % (report_port, cnc_port))
    return configure


class Reports:
    """The run states the Lua program writes: the Modbus requests on one
    connection, each answered as a server answers it (a write echoed, any
    other function refused)."""

    def __init__(self, conn):
        self.conn = conn
        self.buf = b""

    def _frame(self, deadline):
        while len(self.buf) < 6 or len(self.buf) < 6 + struct.unpack(">H", self.buf[4:6])[0]:
            left = deadline - time.monotonic()
            if left <= 0:
                raise RuntimeError("no value from the Lua program in time")
            self.conn.settimeout(left)
            data = self.conn.recv(4096)
            if not data:
                raise RuntimeError("the Lua program closed its Modbus connection")
            self.buf += data
        size = 6 + struct.unpack(">H", self.buf[4:6])[0]
        frame, self.buf = self.buf[:size], self.buf[size:]
        return frame

    def next(self, timeout):
        deadline = time.monotonic() + timeout
        while True:
            frame = self._frame(deadline)
            function = frame[7] if len(frame) > 7 else 0
            if function == 6 and len(frame) >= 12:
                self.conn.sendall(frame)
                return struct.unpack(">H", frame[10:12])[0]
            if function == 16 and len(frame) >= 15:
                self.conn.sendall(frame[:4] + struct.pack(">H", 6) + frame[6:12])
                return struct.unpack(">H", frame[13:15])[0]
            self.conn.sendall(frame[:4] + struct.pack(">HBBB", 3, frame[6], function | 0x80, 1))


def percentile(sorted_ms, q):
    return sorted_ms[max(0, math.ceil(q * len(sorted_ms)) - 1)]


def body(args):
    args.program, args.bridge, args.sim = (os.path.abspath(p) for p in (args.program, args.bridge, args.sim))
    cnc_port = free_port()
    server = socket.socket()
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    env = dict(os.environ, ROBOT_ROOT=args.root)
    os.makedirs(os.path.join(args.root, "usr/local/etc/controller/rblog"), exist_ok=True)
    remove_queues()
    procs = []
    ctl = None
    conn = None
    try:
        with open(os.path.join(args.workdir, "focassim.out"), "wb") as out:
            procs.append(subprocess.Popen([args.sim, str(cnc_port)], env=env, stdout=out,
                                          stderr=subprocess.STDOUT))
        with open(os.path.join(args.workdir, "cncbridge.out"), "wb") as out:
            procs.append(subprocess.Popen([args.bridge], env=env, stdout=out, stderr=subprocess.STDOUT))
        check(sim_control(cnc_port, "CTL WRITES").startswith("0"), "the simulated CNC does not answer")
        ctl = Controller(args.program, args.source, args.root, args.workdir,
                         configure=slot_script(cnc_port, server.getsockname()[1]))
        server.settimeout(60.0)
        conn, _ = server.accept()
        reports = Reports(conn)
        # Reads fail until the link is up; the first value may still be the
        # idle state the bridge starts with: set a known state and wait for it.
        check(sim_control(cnc_port, "CTL STATUS run 3") == "0", "status not set")
        deadline = time.monotonic() + 30.0
        while reports.next(30.0) != 1:
            check(time.monotonic() < deadline, "the CNC's run state never reached the Lua program")
        ms = []
        state = 1
        for _ in range(args.rounds):
            state ^= 1
            t0 = time.monotonic()
            check(sim_control(cnc_port, "CTL STATUS run %d" % (3 if state else 0)) == "0", "status not set")
            got = reports.next(5.0)
            ms.append((time.monotonic() - t0) * 1000.0)
            check(got == state, "the Lua program read %d after the flip to %d" % (got, state))
            time.sleep(0.005)
        conn.close()
        conn = None
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        if conn is not None:
            conn.close()
        server.close()
        if ctl is not None:
            ctl.kill()
        for p in procs:
            if p.poll() is None:
                p.kill()
                p.wait()
        remove_queues()
    # The flips in PARTS rounds one after the other, each with its own figures.
    runs = []
    for i in range(PARTS):
        part = sorted(ms[i * len(ms) // PARTS:(i + 1) * len(ms) // PARTS])
        figures = {"p50_ms": percentile(part, 0.50), "p99_ms": percentile(part, 0.99), "max_ms": part[-1],
                   "rounds": len(part)}
        print("round %d, CNC value to Lua read over %d flips: p50 %.2f ms p99 %.2f ms max %.2f ms (%d cores)"
              % (i + 1, len(part), figures["p50_ms"], figures["p99_ms"], figures["max_ms"], os.cpu_count()))
        runs.append(dict(name="cnc_value_to_lua_read", run_type="iteration", repetition_index=i, **figures))
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"context": {"num_cpus": os.cpu_count()}, "benchmarks": runs}, f)


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
