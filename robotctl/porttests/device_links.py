#!/usr/bin/env python3
"""Program links to other devices on the running controller: command lines on
8080 switch the screwdriving torque system on and send a test tighten, which
a simulated torque system (a command port answering each frame, a state port
accepting the state link) answers; another command line calls a method of a
Python XML-RPC server, which logs the array it got."""

import os
import socket
import sys
import threading
from xmlrpc.server import SimpleXMLRPCServer

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, CommandClient, Controller, run_script  # noqa: E402

ID_QUERY = 377
DEVICE_CONFIG = "usr/local/etc/controller/ex_device.config"


class TorqueCommandPort:
    """Answers every frame it receives with "done " and the frame."""

    def __init__(self):
        self.server = socket.socket()
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(2)
        self.port = self.server.getsockname()[1]
        self.frames = []
        threading.Thread(target=self.run, daemon=True).start()

    def run(self):
        while True:
            try:
                conn, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(conn,), daemon=True).start()

    def serve(self, conn):
        while True:
            data = conn.recv(8192)
            if not data:
                conn.close()
                return
            self.frames.append(data)
            conn.sendall(b"done " + data)


def set_keys(root, values):
    path = os.path.join(root, DEVICE_CONFIG)
    with open(path) as f:
        lines = f.read().split("\n")
    for i, line in enumerate(lines):
        key = line.split(" = ")[0]
        if key in values:
            lines[i] = "%s = %s" % (key, values[key])
    with open(path, "w") as f:
        f.write("\n".join(lines))


def body(args):
    torque = TorqueCommandPort()
    state = socket.socket()
    state.bind(("127.0.0.1", 0))
    state.listen(2)
    calls = []
    rpc = SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False)
    rpc.register_function(lambda values: calls.append(("sum", values)) or [float(sum(values))], "sum")
    threading.Thread(target=rpc.serve_forever, daemon=True).start()

    def configure(root):
        set_keys(root, {"TS_CMD_PORT": torque.port, "TS_STATE_PORT": state.getsockname()[1]})

    ctl = Controller(args.program, args.source, args.root, args.workdir, configure=configure)
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        got = cmd.call("TorqueSysSetOnOff(1)", ID_QUERY, timeout=10.0)
        check(got[:2] == ("1", ID_QUERY), "TorqueSysSetOnOff answered %r" % (got,))
        got = cmd.call("TorqueSysTestTighten()", ID_QUERY, timeout=10.0)
        check(len(torque.frames) == 1, "the torque system got %r" % torque.frames)
        check(got[2] == "done " + torque.frames[0].decode(), "TorqueSysTestTighten answered %r" % (got,))
        check(torque.frames[0].endswith(b"III101III1III0III/b/f"), "frame %r" % torque.frames[0])
        url = "http://127.0.0.1:%d/RPC2" % rpc.server_address[1]
        got = cmd.call("XmlrpcClientCall(\"%s\", \"sum\", 1, {1, 2})" % url, ID_QUERY, timeout=10.0)
        check(calls == [("sum", [1.0, 2.0])], "the XML-RPC server logged %r" % calls)
        print("torque reply %r, xmlrpc call %r" % (got[2], calls))
        cmd.call("TorqueSysSetOnOff(0)", ID_QUERY, timeout=10.0)
        cmd.close()
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
        rpc.shutdown()
        state.close()
    print("done")


if __name__ == "__main__":
    sys.exit(run_script(body))
