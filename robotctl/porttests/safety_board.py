#!/usr/bin/env python3
"""robotctl in safety-stop mode 2 with the two controllers of the safety board
simulated on pseudo-terminals linked at dev/ttyS4 and dev/ttyS7 of a
temporary root: the version query, then real-time frames every 4 ms that
carry the arm's joints as the frames of 8081 show them, and an error reset on
8080 puts the reset frame on both lines."""

import argparse
import os
import pty
import select
import subprocess
import struct
import sys
import threading
import time
import traceback
import tty

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import ID_ENABLE, check, load_decoder  # noqa: E402
from robotclient import CommandClient, Controller, StateReader, finish  # noqa: E402

ID_RESET = 107


def kermit(data):
    crc = 0
    for b in data:
        crc ^= b
        for _ in range(8):
            crc = (crc >> 1) ^ 0x8408 if crc & 1 else crc >> 1
    return crc


def board_frame(slave, cmd, payload):
    """A board's frame: its length goes out high byte first."""
    body = bytes([0x7D, slave, 1, cmd, len(payload) >> 8, len(payload) & 0xFF]) + payload
    crc = kermit(body)
    return body + bytes([crc & 0xFF, crc >> 8, 0x0E])


class Board:
    """One controller of the safety board on the master side of a pty."""

    def __init__(self, slave, link):
        self.slave = slave
        self.master, self.slave_fd = pty.openpty()
        tty.setraw(self.master)
        os.makedirs(os.path.dirname(link), exist_ok=True)
        os.symlink(os.ttyname(self.slave_fd), link)
        self.alarm = 0
        self.frames = []  # (time, bytes)
        self.bad_crc = 0
        self.lock = threading.Lock()
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def close(self):
        self.running = False
        self.thread.join(2)
        os.close(self.master)
        os.close(self.slave_fd)

    def _run(self):
        buf = b""
        while self.running:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if not ready:
                continue
            try:
                buf += os.read(self.master, 4096)
            except OSError:
                time.sleep(0.01)
                continue
            while True:
                start = buf.find(b"\x7d")
                if start < 0:
                    buf = b""
                    break
                buf = buf[start:]
                if len(buf) < 6:
                    break
                size = buf[4] | (buf[5] << 8)  # low byte first from the controller
                if len(buf) < size + 9:
                    break
                frame, buf = buf[:size + 9], buf[size + 9:]
                crc = kermit(frame[:-3])
                with self.lock:
                    if frame[-3] != crc & 0xFF or frame[-2] != crc >> 8 or frame[-1] != 0x0E:
                        self.bad_crc += 1
                    self.frames.append((time.monotonic(), frame))
                self._answer(frame[3])

    def _answer(self, cmd):
        if cmd in (1, 2):
            code = self.alarm if cmd == 1 else 0
            os.write(self.master, board_frame(self.slave, cmd, struct.pack("<H", code)))
        elif cmd == 0x12:
            os.write(self.master, board_frame(self.slave, cmd, b"V1.0"))

    def since(self, t, cmd=None):
        with self.lock:
            return [(at, f) for at, f in self.frames if at >= t and (cmd is None or f[3] == cmd)]


def realtime_joints(frame):
    """Commanded and actual joints of a real-time frame."""
    return struct.unpack_from("<6f", frame, 6), struct.unpack_from("<6f", frame, 30)


def run(args):
    root = args.root
    subprocess_install(args.source, root)
    path = os.path.join(root, "usr/local/etc/controller/user.config")
    with open(path) as f:
        text = f.read()
    check("SAFETYSTOP_ENABLE = 0" in text, "user.config has no SAFETYSTOP_ENABLE = 0 line")
    with open(path, "w") as f:
        f.write(text.replace("SAFETYSTOP_ENABLE = 0", "SAFETYSTOP_ENABLE = 2", 1))
    boards = [Board(1, os.path.join(root, "dev/ttyS4")), Board(2, os.path.join(root, "dev/ttyS7"))]
    ctl = Controller(args.program, args.source, root, args.workdir)
    states = cmd = None
    try:
        ctl.wait_port(8080)
        cmd = CommandClient(8080)
        states = StateReader(load_decoder(args.source), 8081)
        states.wait_for(lambda r: r["aliveSlaveNumFeedback"] == 8, 30.0)
        states.wait_for(lambda r: True, 5.0, start=states.count())

        # Both boards: the version query first, then a real-time frame every 4 ms.
        for b in boards:
            with b.lock:
                first = b.frames[0][1] if b.frames else None
            check(first is not None and first[3] == 0x12, "board %d: first frame %r" % (b.slave, first))
        # The frames are stamped when this script reads them, and on a loaded
        # machine it reads them in bursts: the period is the mean over 2 s, not
        # the gap between two reads. Never faster than the 4 ms period; the
        # upper bound only catches a stalled line, since tests running side
        # by side cannot keep a real-time period (that figure is a benchmark's).
        begin = time.monotonic()
        time.sleep(2.0)
        for b in boards:
            rt = [at for at, f in b.since(begin, 1)]
            check(len(rt) >= 50, "board %d: %d real-time frames in 2 s" % (b.slave, len(rt)))
            mean = (rt[-1] - rt[0]) / (len(rt) - 1)
            check(3e-3 <= mean <= 40e-3, "board %d: mean period %.2f ms" % (b.slave, 1e3 * mean))
            check(b.bad_crc == 0, "board %d: %d frames with a bad CRC" % (b.slave, b.bad_crc))

        # The frames carry the joints of the state frames (commanded and
        # actual), and so does board 2's.
        here = list(states.latest()["jt_cur_pos"])
        for b in boards:
            target, actual = realtime_joints(b.since(begin, 1)[-1][1])
            for name, got in (("commanded", target), ("actual", actual)):
                check(max(abs(x - y) for x, y in zip(got, here)) < 1e-2,
                      "board %d: %s joints %r, state frames %r" % (b.slave, name, got, here))

        # In safety-stop mode 2 the drives of this tree stay disabled (manual
        # mode wants the three-position enabling switch), so a board's alarm
        # reaches the motion cycle but no move runs to be stopped: the enable
        # is refused, as the pendant rules say.
        got = cmd.call("RobotEnable(1)", ID_ENABLE)
        check(got == ("1", ID_ENABLE, "0"), "ENABLE in manual mode answered %r" % (got,))
        boards[0].alarm = 15
        time.sleep(0.1)  # the alarm stands a moment
        boards[0].alarm = 0

        # Error reset on 8080: the reset frame on both lines.
        reset_at = time.monotonic()
        got = cmd.call("ResetAllError()", ID_RESET, timeout=10.0)
        check(got[:2] == ("1", ID_RESET), "error reset answered %r" % (got,))
        # The reset frame follows the answer on the boards' own cycle: waited
        # for on both lines, within a bound a loaded machine keeps.
        deadline = time.monotonic() + 10.0
        while time.monotonic() < deadline and not all(b.since(reset_at, 3) for b in boards):
            time.sleep(0.02)
        expected = {1: bytes.fromhex("7d 01 01 03 00 00 45 08 0e"), 2: bytes.fromhex("7d 02 01 03 00 00 89 15 0e")}
        for b in boards:
            resets = [f for _, f in b.since(reset_at, 3)]
            check(resets == [expected[b.slave]], "board %d: reset frames %r" % (b.slave, resets))
    finally:
        if states is not None:
            states.close()
        if cmd is not None:
            cmd.close()
        code = ctl.terminate()
        for b in boards:
            b.close()
    check(code == 0, "robotctl ended with %r" % code)


def subprocess_install(source, root):
    subprocess.run([os.path.join(source, "scripts", "install_config.sh"), root], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    parser.add_argument("--root", required=True)
    args = parser.parse_args()
    args.workdir = os.path.join(args.root, "work")
    os.makedirs(args.workdir, exist_ok=True)
    failed = None
    try:
        run(args)
        print("safety board road passed")
    except Exception:
        failed = traceback.format_exc()
    return finish(failed, args.workdir)


if __name__ == "__main__":
    sys.exit(main())
