"""Program control through robotctl with Python's xmlrpc.client: a user
file goes up through the file port and comes back with its digest, a program
written through the file port is loaded and run (its state reads 2 while it
runs, then 1), a digital output is set and seen in the state frames (the
simulated arm wires no output to an input, so GetDI reads its own input),
the error reset answers 0 and a path outside the program folder is refused."""

import hashlib
import os
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "cmdiface", "taskmodules",
                                "porttests"))
import fileportclient  # noqa: E402
from client_road import load_decoder  # noqa: E402
from robotclient import Controller, StateReader, run_script, wait_bus_ready  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
TRAJ_TYPE = 20  # files of the trajectory folder inside the program folder
PROGRAM = b"WaitMs(1500)\n"
USER_FILE = b"-- demo program\nWaitMs(10)\n"
PROGRAM_PATH = "/usr/local/etc/controller/lua/traj/road.lua"


def upload(data):
    s = fileportclient.connect(20010, "127.0.0.1")
    s.sendall(fileportclient.frame(data, 46, hashlib.md5(data).hexdigest().encode()))
    answer = s.recv(64).rstrip(b"\0").decode()
    s.close()
    return answer


def download():
    """The file the controller sends on 20011: length, digest, bytes, end."""
    s = fileportclient.connect(20011, "127.0.0.1")
    got = b""
    while not (got.endswith(b"/b/f") and len(got) >= 50 and len(got) == int(got[4:14])):
        chunk = s.recv(65536)
        if not chunk:
            break
        got += chunk
    s.sendall(b"ok")
    s.close()
    digest, data = got[14:46], got[46:-4]
    return data, hashlib.md5(data).hexdigest().encode() == digest


def wait_state(rpc, wanted, timeout):
    deadline = time.monotonic() + timeout
    seen = []
    while time.monotonic() < deadline:
        got = rpc.GetProgramState()
        seen.append(got[1])
        if got == [0, wanted]:
            return
        time.sleep(0.02)
    raise AssertionError("GetProgramState never read %d: %r (error code %r)"
                         % (wanted, seen[-20:], rpc.GetRobotErrorCode()))


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ctl.wait_port(20003)
        ctl.wait_port(8080)
        wait_bus_ready(load_decoder(args.source))
        rpc = xmlrpc.client.ServerProxy(URL)
        states = StateReader(load_decoder(args.source))
        try:
            assert rpc.RobotEnable(1) == 0
            states.wait_for(lambda r: r["rbtEnableState"] == 1, 5.0, start=states.count())
            assert rpc.Mode(0) == 0
            os.makedirs(os.path.join(args.root, "usr/local/etc/controller/lua/traj"), exist_ok=True)
            assert rpc.FileUpload(TRAJ_TYPE, "road.lua") == 0
            got = upload(PROGRAM)
            assert got.startswith("SUCCESS"), "upload answered %r" % got
            # A user file up and down again, type 0.
            os.makedirs(os.path.join(args.root, "usr/local/etc/web/file/user"), exist_ok=True)
            assert rpc.FileUpload(0, "demo.lua") == 0
            got = upload(USER_FILE)
            assert got.startswith("SUCCESS"), "upload answered %r" % got
            assert rpc.FileDownload(0, "demo.lua") == 0
            assert download() == (USER_FILE, True), "the download differs"
            assert rpc.ProgramLoad("/tmp/x.lua") == -1
            assert rpc.ProgramLoad(PROGRAM_PATH) == 0
            assert rpc.GetLoadedProgram() == [0, PROGRAM_PATH]
            wait_state(rpc, 1, 5.0)
            assert rpc.ProgramRun() == 0
            wait_state(rpc, 2, 5.0)
            wait_state(rpc, 1, 10.0)

            got = rpc.SetDO(1, 1, 0, 0)
            assert got == 0, "SetDO answered %r (error code %r)" % (got, rpc.GetRobotErrorCode())
            states.wait_for(lambda r: r["cl_dgt_output_l"] & 2, 5.0, start=states.count())
            assert rpc.GetDI(1, 1)[0] == 0
            assert rpc.SetDO(1, 0, 0, 0) == 0
            states.wait_for(lambda r: not r["cl_dgt_output_l"] & 2, 5.0, start=states.count())
        finally:
            states.close()
        assert rpc.ResetAllError() == 0
        assert ctl.terminate() == 0
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
