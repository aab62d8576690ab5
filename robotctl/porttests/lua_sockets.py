#!/usr/bin/env python3
"""Robot-program sockets and Modbus slave on the running controller: command
lines on 8080 open "socket_0" to a Python server and send "hello" to it; a
command line acting as Modbus slave is read by a pymodbus client as 0 16480
at registers 10 and 11."""

import os
import socket
import subprocess
import sys
import threading

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
from cell import free_port  # noqa: E402
from robotclient import check, CommandClient, Controller, run_script  # noqa: E402

ID_QUERY = 377
READER = """
import sys, time
from pymodbus.client import ModbusTcpClient
c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))
for i in range(100):
    if c.connect(): break
    time.sleep(0.1)
r = c.read_holding_registers(10, 2, slave=1)
print(r.registers[0], r.registers[1])
c.close()
"""


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    server = socket.socket()
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        # The reply says the line ran; what it did shows at the peers.
        cmd.call("SocketOpen('127.0.0.1', %d, 'socket_0')" % server.getsockname()[1], ID_QUERY)
        peer, _ = server.accept()
        peer.settimeout(5)
        cmd.call("SocketSendString('hello', 'socket_0', 1)", ID_QUERY)
        data = peer.recv(64)
        check(data == b"hello", "the server received %r" % data)
        peer.close()

        cmd.call("ModbusSlaveSetHoldRegs(1, 10, 1, {3.5}, 'F32')", ID_QUERY)
        port = free_port()
        result = {}

        def read():
            result["out"] = subprocess.run(["/usr/bin/python3", "-c", READER, str(port)], capture_output=True,
                                           text=True, timeout=30).stdout

        reader = threading.Thread(target=read)
        reader.start()
        cmd.call("ModbusSlaveCreate('0.0.0.0', %d, 1)" % port, ID_QUERY, timeout=20.0)
        reader.join()
        check(result.get("out") == "0 16480\n", "the Modbus client read %r" % result.get("out"))
        cmd.close()
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        server.close()
        ctl.kill()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
