"""Program control through robotctl with Python's xmlrpc.client, on the root
as the install script lays it out: a trajectory file goes up through the file
port, a program goes up into the user folder and comes back with its digest,
is loaded from there and run to its end (its start answers once it runs:
its state reads 2 on that answer, then 1, and its last line's output shows
in the state frames; a program shorter than the start's wait answers 0 too,
a start refused in manual mode answers -1), a digital
output is set and seen in the state frames (the simulated arm wires no output
to an input, so GetDI reads its own input), the error reset answers 0 and a
path of 256 characters is refused."""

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
from robotclient import Controller, StateReader, run_script  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
TRAJ_TYPE = 20  # files of the trajectory folder inside the program folder
END_DO = 3  # set by the program's last line
PROGRAM = b"WaitMs(1500)\nSetDO(%d, 1, 0, 0)\n" % END_DO
SHORT_PROGRAM = b"SetDO(%d, 1, 0, 0)\n" % END_DO
TRAJ_FILE = b"-- demo trajectory\n"
PROGRAM_PATH = "/usr/local/etc/web/file/user/road.lua"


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
        rpc = xmlrpc.client.ServerProxy(URL)
        states = StateReader(load_decoder(args.source))
        try:
            assert rpc.RobotEnable(1) == 0
            states.wait_for(lambda r: r["rbtEnableState"] == 1, 15.0, start=states.count())
            assert rpc.Mode(0) == 0
            assert rpc.FileUpload(TRAJ_TYPE, "demo.txt") == 0
            got = upload(TRAJ_FILE)
            assert got.startswith("SUCCESS"), "upload answered %r" % got
            # The program up into the user folder and down again, type 0.
            assert rpc.FileUpload(0, "road.lua") == 0
            got = upload(PROGRAM)
            assert got.startswith("SUCCESS"), "upload answered %r" % got
            assert rpc.FileDownload(0, "road.lua") == 0
            assert download() == (PROGRAM, True), "the download differs"
            assert rpc.ProgramLoad(PROGRAM_PATH) == 0
            assert rpc.ProgramLoad("/" + "a" * 255) == -1
            assert rpc.GetLoadedProgram() == [0, PROGRAM_PATH]
            wait_state(rpc, 1, 15.0)
            begin = states.count()
            assert rpc.ProgramRun() == 0
            got = rpc.GetProgramState()
            assert got == [0, 2], "the program asked on the start's answer reads %r, not running" % got
            # Run to its end: its last line's output in the frames, then the
            # idle state.
            states.wait_for(lambda r: r["cl_dgt_output_l"] & (1 << END_DO), 15.0, start=begin)
            wait_state(rpc, 1, 10.0)
            assert rpc.SetDO(END_DO, 0, 0, 0) == 0
            states.wait_for(lambda r: not r["cl_dgt_output_l"] & (1 << END_DO), 15.0, start=states.count())

            # A program that ends before the start's wait could see it run.
            assert rpc.FileUpload(0, "road.lua") == 0
            got = upload(SHORT_PROGRAM)
            assert got.startswith("SUCCESS"), "upload answered %r" % got
            assert rpc.ProgramLoad(PROGRAM_PATH) == 0
            begin = states.count()
            assert rpc.ProgramRun() == 0
            states.wait_for(lambda r: r["cl_dgt_output_l"] & (1 << END_DO), 15.0, start=begin)
            wait_state(rpc, 1, 10.0)
            assert rpc.SetDO(END_DO, 0, 0, 0) == 0

            # Refused in manual mode: nothing starts, and the answer says so.
            assert rpc.Mode(1) == 0
            got = rpc.ProgramRun()
            assert got == -1, "a start refused in manual mode answered %r" % got
            assert rpc.GetProgramState() == [0, 1]
            assert rpc.Mode(0) == 0

            got = rpc.SetDO(1, 1, 0, 0)
            assert got == 0, "SetDO answered %r (error code %r)" % (got, rpc.GetRobotErrorCode())
            states.wait_for(lambda r: r["cl_dgt_output_l"] & 2, 15.0, start=states.count())
            assert rpc.GetDI(1, 1)[0] == 0
            assert rpc.SetDO(1, 0, 0, 0) == 0
            states.wait_for(lambda r: not r["cl_dgt_output_l"] & 2, 15.0, start=states.count())
        finally:
            states.close()
        assert rpc.ResetAllError() == 0
        assert ctl.terminate() == 0
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
