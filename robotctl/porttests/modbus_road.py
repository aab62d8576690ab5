#!/usr/bin/env python3
"""Modbus TCP against the running robotctl, with pymodbus on both sides.

Before the start, row 0 of modbus_tcp_config in the controller database
under the temporary root is given a port above 1023; the loopback setting
makes the slave bind 127.0.0.1 there. A pymodbus client and mbpoll read the
joint positions from input registers 340-351 (float pairs, high half first)
and compare them with jt_cur_pos of the 8081 frames; `ModbusSlaveWriteAO` on 8080
puts 123456.0 into input registers 132-133 as 0x47F1, 0x2000; a pymodbus server on loopback serves
as a device, and `ModbusMasterAdd` plus `ModbusMasterApplyAddress` on 8080
bring its holding register into modbusMasterValue of the frames.
Runs under /usr/bin/python3, which has pymodbus.
"""

import logging
import os
import signal
import sqlite3
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, close_all, run_script  # noqa: E402
from servo_stream import check  # noqa: E402

from pymodbus.client import ModbusTcpClient  # noqa: E402

# The refused connects while a server comes up are expected, not news.
logging.getLogger("pymodbus").setLevel(logging.CRITICAL)

SLAVE_PORT = 15502
DEVICE_PORT = 15503
DEVICE_REGISTER = 10
DEVICE_VALUE = 4321
HOLDING_U16 = 5      # address type: one holding register read as unsigned
DATABASE = "usr/local/etc/controller/kx_controller_data.db"

# A device of its own process: holding registers from 0, the one polled
# register set, answering every unit id.
DEVICE = """
import logging
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
logging.getLogger("pymodbus").setLevel(logging.CRITICAL)
hr = [0] * 100
hr[%d] = %d
store = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, hr), zero_mode=True)
# The port may still hold closed connections of an earlier run.
StartTcpServer(context=ModbusServerContext(slaves=store, single=True), address=("127.0.0.1", %d),
               allow_reuse_address=True)
""" % (DEVICE_REGISTER, DEVICE_VALUE, DEVICE_PORT)


def slave_row(root):
    """The settings table as a fresh start writes it, row 0 on the test port."""
    path = os.path.join(root, DATABASE)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    db = sqlite3.connect(path)
    db.execute("CREATE TABLE modbus_tcp_config (modbusindex INTERGER, ip CHAR, port INTERGER, slaveid INTERGER, "
               "period INTERGER, enable INTERGER)")
    db.execute("INSERT INTO modbus_tcp_config VALUES (0, '127.0.0.1', ?, 1, 0, 0)", (SLAVE_PORT,))
    for i in range(1, 9):
        db.execute("INSERT INTO modbus_tcp_config VALUES (?, '127.0.0.1', 502, 1, 0, 0)", (i,))
    db.commit()
    db.close()


def dcba(r0, r1):
    """A float pair in the register map's DCBA order: the high half first."""
    return struct.unpack(">f", struct.pack(">HH", r0, r1))[0]


def connected_client(port, server=None):
    """A client connected to the server on port; `server`, its process when
    it is one of ours, must not have ended meanwhile."""
    deadline = time.monotonic() + 30.0
    while True:
        # A fresh client each try: a client whose connect failed holds off
        # its later tries. Each request waits up to 10 s for its answer: the
        # slave's thread shares its CPU with the other tests' controllers.
        client = ModbusTcpClient("127.0.0.1", port=port, timeout=10)
        if client.connect():
            return client
        client.close()
        check(server is None or server.poll() is None, "the server of %d ended with %r" % (port, server.poll()))
        check(time.monotonic() < deadline, "no Modbus server on %d" % port)
        time.sleep(0.1)


def mbpoll_joints():
    """The six joints of the last of a few polls of mbpoll (line-buffered,
    stopped with an interrupt as a user would)."""
    poll = subprocess.Popen(["stdbuf", "-oL", "mbpoll", "-m", "tcp", "-a", "1", "-p", str(SLAVE_PORT), "-t", "3:float", "-B",
                             "-r", "341", "-c", "6", "-l", "200", "127.0.0.1"], stdout=subprocess.PIPE, text=True)
    lines = []

    def read_lines():
        for line in poll.stdout:
            lines.append(line)

    def joint_values():
        return [float(line.split(":")[1]) for line in list(lines) if line.startswith("[")]

    reader = threading.Thread(target=read_lines, daemon=True)
    reader.start()
    # Two polls printed (up to 20 s), so the last one is not the first.
    deadline = time.monotonic() + 20.0
    while len(joint_values()) < 12 and poll.poll() is None and time.monotonic() < deadline:
        time.sleep(0.05)
    if poll.poll() is None:
        poll.send_signal(signal.SIGINT)
    poll.wait(timeout=10)
    reader.join(10)
    out = "".join(lines)
    values = joint_values()
    check(len(values) >= 6, "mbpoll printed %r" % out[-400:])
    return values[-6:]


def modbus_road(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir, configure=slave_row)
    states = cmd = client = device = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        client = connected_client(SLAVE_PORT)

        # The arm stands still: the image (refreshed every 100 ms while a
        # client is connected) and the frames show the same joints.
        deadline = time.monotonic() + 10.0
        while True:
            regs = client.read_input_registers(340, 12, slave=1)
            check(not regs.isError(), "input registers 340-351: %r" % (regs,))
            image = [dcba(regs.registers[2 * j], regs.registers[2 * j + 1]) for j in range(6)]
            frame = list(states.latest()["jt_cur_pos"])
            if max(abs(a - b) for a, b in zip(image, frame)) < 1e-3 and any(abs(v) > 1e-6 for v in frame):
                break
            check(time.monotonic() < deadline, "image joints %r, frame joints %r" % (image, frame))
            time.sleep(0.1)
        print("joints %s read from input registers 340-351" % ",".join("%.3f" % v for v in image))

        # The command-line client (references from 1, float pairs high half
        # first with -B) reads the same; the slave takes one client at a
        # time, so pymodbus steps aside meanwhile.
        client.close()
        polled = mbpoll_joints()
        frame = list(states.latest()["jt_cur_pos"])
        check(max(abs(a - b) for a, b in zip(polled, frame)) < 1e-3, "mbpoll %r, frame %r" % (polled, frame))
        print("mbpoll read the same joints %s" % ",".join("%.3f" % v for v in polled))
        client = connected_client(SLAVE_PORT)

        # 123456.0 (in thousandths towards programs) is the float 0x47F12000.
        got = cmd.call("ModbusSlaveWriteAO(32,1,{123456000})", 876)
        check(got == ("1", 876, "1"), "ModbusSlaveWriteAO answered %r" % (got,))
        deadline = time.monotonic() + 5.0
        while True:
            regs = client.read_input_registers(132, 2, slave=1)
            check(not regs.isError(), "input registers 132-133: %r" % (regs,))
            if regs.registers == [0x47F1, 0x2000]:
                break
            check(time.monotonic() < deadline, "input registers 132-133 read %r" % (regs.registers,))
            time.sleep(0.1)
        value = dcba(*regs.registers)
        print("analog output 32 read as %.3f from input registers 132-133" % value)

        device = subprocess.Popen([sys.executable, "-c", DEVICE])
        connected_client(DEVICE_PORT, device).close()
        for text, cmd_id in (("ModbusMasterAdd(0,'127.0.0.1',%d,1,100)" % DEVICE_PORT, 884),
                             ("ModbusMasterApplyAddress(0,0,%d,%d)" % (HOLDING_U16, DEVICE_REGISTER), 887)):
            got = cmd.call(text, cmd_id, timeout=10.0)
            check(got == ("1", cmd_id, "1"), "%s answered %r" % (text, got))
        record = states.wait_for(lambda r: r["modbusMasterValue"][0] == DEVICE_VALUE, 10.0, start=states.count())
        print("device register %d polled into modbusMasterValue[0][0] = %g, connect state %d"
              % (DEVICE_REGISTER, record["modbusMasterValue"][0], record["modbusMasterConnectState"]))
    finally:
        if device is not None:
            device.kill()
            device.wait()
        close_all(client, states, cmd)
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(modbus_road))
