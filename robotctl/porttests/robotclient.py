"""Raw clients of the controller's text ports: command frames on 8080 and the
state frames of 8081, plus the process runner the end-to-end road uses."""

import argparse
import glob
import os
import re
import signal
import socket
import subprocess
import threading
import time
import traceback

FRAME_HEAD = b"/f/bIII"
FRAME_TAIL = b"III/b/f"
INVALID = b"cmd format is invalid\n"
STATE_FRAME_SIZE = 10021
# The bus start-up waits of the tests' controllers (ROBOT_HAL_WAIT_SCALE):
# the simulated drives need none of the hardware's boot time, and at a
# hundredth a start and a stop each spend a few tens of milliseconds there
# (at a twentieth about a second a start). Every wait still yields.
HAL_WAIT_SCALE = "0.01"


def frame(content, cmd_id, head="1"):
    """One command frame: head, id, content length in bytes, content."""
    body = content.encode() if isinstance(content, str) else content
    return b"/f/bIII%sIII%dIII%dIII%sIII/b/f" % (head.encode(), cmd_id, len(body), body)


class CommandClient:
    """A client of a command port; replies come back as (head, id, text)."""

    def __init__(self, port=8080, host="127.0.0.1", timeout=5.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.pending = b""

    def close(self):
        self.sock.close()

    def send_raw(self, data):
        self.sock.sendall(data)

    def send(self, content, cmd_id, head="1"):
        self.sock.sendall(frame(content, cmd_id, head))

    def reply(self, timeout=5.0):
        """Next reply: a framed one as (head, id, text), the bare invalid-format
        answer as (None, None, text); raises TimeoutError when none comes."""
        deadline = time.monotonic() + timeout
        while True:
            got = self._take()
            if got is not None:
                return got
            left = deadline - time.monotonic()
            if left <= 0:
                raise TimeoutError("no reply within %.1f s (have %r)" % (timeout, self.pending[:200]))
            self.sock.settimeout(left)
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                continue
            if not data:
                raise ConnectionError("command port closed (have %r)" % self.pending[:200])
            self.pending += data

    def call(self, content, cmd_id, head="1", timeout=5.0):
        self.send(content, cmd_id, head)
        return self.reply(timeout)

    def _take(self):
        if self.pending.startswith(INVALID):
            self.pending = self.pending[len(INVALID):]
            return (None, None, INVALID.decode())
        start = self.pending.find(b"/f/b")
        if start < 0:
            return None
        # head III id III length III text: the length says where the text ends.
        m = re.match(rb"/f/bIII([^I]*)III(-?\d+)III(\d+)III", self.pending[start:])
        if m is None:
            return None
        text_start = start + m.end()
        text_end = text_start + int(m.group(3))
        if len(self.pending) < text_end + len(FRAME_TAIL):
            return None
        if self.pending[text_end:text_end + len(FRAME_TAIL)] != FRAME_TAIL:
            raise ValueError("malformed reply frame %r" % self.pending[start:text_end + 7])
        text = self.pending[text_start:text_end].decode(errors="replace")
        self.pending = self.pending[text_end + len(FRAME_TAIL):]
        return (m.group(1).decode(), int(m.group(2)), text)


class StateReader:
    """Collects whole state frames of a state port on a thread of its own;
    `decode` turns the record between head and tail into what is kept."""

    def __init__(self, decode, port=8081, host="127.0.0.1"):
        self.decode = decode
        # The state ports open after the command port; a slow start (the
        # sanitizer builds) may leave a moment between the two.
        deadline = time.monotonic() + 30.0
        while True:
            try:
                self.sock = socket.create_connection((host, port), timeout=5.0)
                # Frames come every 100 ms; a loaded machine may hold them
                # back for seconds, and the waits below bound each wait.
                self.sock.settimeout(60.0)
                break
            except ConnectionRefusedError:
                if time.monotonic() >= deadline:
                    raise
                time.sleep(0.05)
        self.frames = []
        self.cond = threading.Condition()
        self.error = None
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def close(self):
        self.running = False
        try:
            self.sock.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.thread.join(5)
        self.sock.close()

    def split(self, buf):
        """The first whole frame of buf decoded, or None, and what is left
        of buf to look at once more bytes came."""
        start = buf.find(FRAME_HEAD)
        if start < 0:
            return None, buf[-len(FRAME_HEAD):]
        if len(buf) < start + STATE_FRAME_SIZE:
            return None, buf[start:]
        whole = buf[start:start + STATE_FRAME_SIZE]
        if not whole.endswith(FRAME_TAIL):
            raise ValueError("state frame without its tail")
        return self.decode(whole), buf[start + STATE_FRAME_SIZE:]

    def _run(self):
        buf = b""
        try:
            while self.running:
                data = self.sock.recv(65536)
                if not data:
                    break
                buf += data
                while True:
                    record, buf = self.split(buf)
                    if record is None:
                        break
                    with self.cond:
                        self.frames.append((time.monotonic(), record))
                        self.cond.notify_all()
        except Exception as exc:  # reported by the waits below
            if self.running:
                self.error = exc
        with self.cond:
            self.cond.notify_all()

    def count(self):
        with self.cond:
            return len(self.frames)

    def since(self, index):
        with self.cond:
            return [r for _, r in self.frames[index:]]

    def wait_for(self, test, timeout=10.0, start=0, timed=False):
        """First record from `start` on for which test(record) holds, else
        raises TimeoutError; `timed` gives the test each frame's arrival time
        too, as test(arrival, record)."""
        deadline = time.monotonic() + timeout
        with self.cond:
            seen = start
            while True:
                while seen < len(self.frames):
                    arrival, record = self.frames[seen]
                    seen += 1
                    if test(arrival, record) if timed else test(record):
                        return record
                if self.error is not None:
                    raise self.error
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("no matching state frame in %.1f s: %d frames came from index %d on%s"
                                       % (timeout, len(self.frames) - start, start,
                                          ", the last: " + summary(self.frames[-1][1]) if self.frames else ""))
                self.cond.wait(left)

    def latest(self, timeout=5.0):
        """The newest record, waiting for the first one."""
        return self.wait_for(lambda r: True, timeout, start=max(self.count() - 1, 0))


# The fields of a state frame that say what the arm was doing, for the
# texts of failed waits.
SUMMARY_FIELDS = ("program_state", "robot_state", "robot_mode", "rbtEnableState", "motion_done", "motionCount",
                  "aliveSlaveNumFeedback", "cl_dgt_output_h", "cl_dgt_output_l",
                  "cl_dgt_input_h", "cl_dgt_input_l", "jt_cur_pos")


def summary(record):
    """The fields of SUMMARY_FIELDS that a decoded record has, and its
    nonzero error words, as one line."""
    if not isinstance(record, dict):
        return repr(record)[:300]
    parts = []
    for name in SUMMARY_FIELDS:
        if name in record:
            value = record[name]
            if isinstance(value, (list, tuple)):
                value = "[%s]" % " ".join("%.3f" % v if isinstance(v, float) else str(v) for v in value)
            parts.append("%s %s" % (name, value))
    for name, value in record.items():
        if name.lower().endswith(("err", "error", "alarm", "err_code", "alarm_code")) and name not in SUMMARY_FIELDS:
            if any(value) if isinstance(value, (list, tuple, bytes)) else value:
                parts.append("%s %r" % (name, value))
    return ", ".join(parts)


# How long the joints must stay unchanged before an arm whose motion the
# frames do not report done counts as standing.
STILL_WITHOUT_DONE_S = 2.0


def wait_settled(states, timeout=15.0):
    """Joints of the first state frame from now on that equals the two
    before it. The record and its sends run on timers of their own that drift
    apart, so one frame may repeat the record of the one before it while the
    arm moves; two repeats in a row mean the arm stands once the frames
    report the motion done. A loaded machine can leave the record unbuilt for
    several frames while the arm moves on: without the motion done (a pause,
    a drag) the joints must also have stayed for STILL_WITHOUT_DONE_S."""
    prev, same, since = [None], [0], [0.0]

    def still(arrival, r):
        cur = list(r["jt_cur_pos"])
        if prev[0] is not None and max(abs(a - b) for a, b in zip(cur, prev[0])) < 1e-6:
            same[0] += 1
        else:
            same[0] = 0
            since[0] = arrival
        prev[0] = cur
        return same[0] >= 2 and (r.get("motion_done") == 1 or arrival - since[0] >= STILL_WITHOUT_DONE_S)
    return list(states.wait_for(still, timeout, start=states.count(), timed=True)["jt_cur_pos"])


def wait_moving(states, here, start, timeout=10.0, by=0.01):
    """First state frame from index `start` on whose joints are more than
    `by` degrees off `here`: a move that answers at once has begun."""
    return states.wait_for(lambda r: max(abs(a - b) for a, b in zip(r["jt_cur_pos"], here)) > by,
                           timeout, start=start)


def nothing_taken(rpc, states, here, what, near=1e-6):
    """After a move refused or faulted: asked on its answer, a move it had
    taken would read queued or not done at once, and would show in the
    frames built since (the second frame from now on, as the first may be on
    its way); a failed check saying what otherwise."""
    queued, done = rpc.GetMotionQueueLength(), rpc.GetRobotMotionDone()
    check(queued == [0, 0] and done == [0, 1], "%s: a move was taken, queue %r, motion done %r" % (what, queued, done))
    after = states.wait_for(lambda r: True, 15.0, start=states.count() + 1)
    check(max(abs(a - b) for a, b in zip(after["jt_cur_pos"], here)) < near and after["motion_done"] == 1,
          "%s: the arm moved from %r: %s" % (what, here, summary(after)))


def wait_bus_ready(decode, port=8081):
    """Waits for all eight slaves in the state frames, then for one more
    frame. Command lines need no such wait: the controller opens its client
    ports only once its bus is in operation and its inputs are read. A
    client that judges the arm's state from the frames may want it."""
    states = StateReader(decode, port)
    try:
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        states.wait_for(lambda r: True, 5.0, start=states.count())
    finally:
        states.close()


def check(condition, what):
    """A failed check of a port script: its text says what was seen."""
    if not condition:
        raise AssertionError(what)


def wait_until(test, timeout, what):
    """The first true answer of test(), asked every 50 ms for up to timeout
    seconds; a failed check saying what after that."""
    deadline = time.monotonic() + timeout
    while True:
        got = test()
        if got:
            return got
        check(time.monotonic() < deadline, what)
        time.sleep(0.05)


def log_text(root):
    """Everything robotctl has logged under root, its log files in the order
    of their names (their times)."""
    text = ""
    for path in sorted(glob.glob(os.path.join(root, "usr/local/etc/controller/rblog/rblog_*.log"))):
        with open(path, errors="replace") as f:
            text += f.read()
    return text

class SimDevices:
    """The control socket of robotctl's simulated devices: one line out,
    one answer line back."""

    def __init__(self, path):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(5.0)
        # A path too long for a socket address is reached through its folder.
        folder = os.open(os.path.dirname(path), os.O_PATH)
        try:
            self.sock.connect("/proc/self/fd/%d/%s" % (folder, os.path.basename(path)))
        finally:
            os.close(folder)
        self.buf = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.sock.close()

    def call(self, line):
        self.sock.sendall(line.encode() + b"\n")
        while b"\n" not in self.buf:
            more = self.sock.recv(4096)
            check(more, "the simulated devices' socket closed")
            self.buf += more
        answer, _, self.buf = self.buf.partition(b"\n")
        return answer.decode()

    def ok(self, line):
        """The words of an OK answer after the OK."""
        got = self.call(line)
        check(got == "OK" or got.startswith("OK "), "%s answered %r" % (line, got))
        return got.split()[1:]

    def wait(self, test, line, timeout):
        deadline = time.monotonic() + timeout
        while True:
            got = self.ok(line)
            if test(got):
                return got
            check(time.monotonic() < deadline, "%s kept answering %r" % (line, got))
            time.sleep(0.02)


class Controller:
    """robotctl as a process on a temporary root holding the default
    configuration, with the short pauses and its servers on loopback."""

    def __init__(self, program, source_dir, root, workdir, extra_env=None, configure=None):
        self.root = root
        subprocess.run([os.path.join(source_dir, "scripts", "install_config.sh"), root], check=True)
        if configure is not None:
            configure(root)  # changes to the installed configuration before the start
        env = dict(os.environ)
        env.update({
            "ROBOT_ROOT": root,
            "ROBOT_START_WAIT_SCALE": "0",
            "ROBOT_HAL_WAIT_SCALE": HAL_WAIT_SCALE,
            "ROBOT_BIND_LOOPBACK": "1",
        })
        env.update(extra_env or {})
        self.output = open(os.path.join(workdir, "robotctl.out"), "wb")
        # Its own working folder: the segment keys are made from ".".
        self.proc = subprocess.Popen([program], cwd=workdir, env=env, stdout=self.output,
                                     stderr=subprocess.STDOUT)

    def wait_port(self, port, timeout=60.0):
        # A minute: under the checkers on a loaded machine the start is slow.
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                raise RuntimeError("robotctl ended with %d before port %d opened" % (self.proc.returncode, port))
            try:
                socket.create_connection(("127.0.0.1", port), timeout=1.0).close()
                return
            except OSError:
                time.sleep(0.05)
        raise TimeoutError("port %d did not open in %.0f s" % (port, timeout))

    def terminate(self, timeout=30.0):
        """SIGTERM; the exit code, or raises when it does not end in time."""
        self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout)
        finally:
            self.output.close()

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        if not self.output.closed:
            self.output.close()


def script_args(more=None):
    """The arguments every end-to-end script takes (the program, the source
    tree, an empty root; `more` adds a script's own to the parser), with the
    working folder under the root made."""
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--root", required=True, help="an empty temporary root")
    if more is not None:
        more(parser)
    args = parser.parse_args()
    args.workdir = os.path.join(args.root, "work")
    os.makedirs(args.workdir, exist_ok=True)
    return args


def finish(failed, workdir, size=4000):
    """The exit code of a script: 0, or, after a failure, 1 once the failure,
    the end of robotctl's output in workdir and the end of its newest log
    file under the root have been printed."""
    if not failed:
        return 0
    print(failed)
    path = os.path.join(workdir, "robotctl.out")
    if os.path.exists(path):
        with open(path, errors="replace") as f:
            print("--- robotctl output (end) ---")
            print(f.read()[-size:])
    logs = sorted(glob.glob(os.path.join(os.path.dirname(workdir), "usr/local/etc/controller/rblog/rblog_*.log")),
                  key=os.path.getmtime)
    if logs:
        with open(logs[-1], errors="replace") as f:
            print("--- robotctl log %s (end) ---" % os.path.basename(logs[-1]))
            print(f.read()[-size:])
    return 1


def run_script(body, more=None):
    """The exit code of an end-to-end script whose steps are body(args)."""
    args = script_args(more)
    failed = None
    try:
        body(args)
    except Exception:
        failed = traceback.format_exc()
    return finish(failed, args.workdir)


def close_all(*clients):
    """Closes each client that was opened (None stands for one that was not)."""
    for client in clients:
        if client is not None:
            client.close()
