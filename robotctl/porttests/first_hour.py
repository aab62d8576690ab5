"""The first start of robotctl as a new user meets it: a fresh root laid out
by the install script, as `make run` does. Steps (--step):

fresh: the boot prints and logs no line that says "fail" or ERROR up to the
  ports-ready line, which names the ports held and none that could not be
  opened; every getter that reads only files of the default configuration
  answers 0 with the shipped values; the web databases hold their tables.
taken: with 8080 held by another program beforehand, the bind failure names
  the port and the ready line says it could not be opened, at most 10 s
  after the servers were started (by the log's clock).
readonly: run as an ordinary user on a root it cannot write, robotctl says
  so on stderr at once."""

import glob
import os
import re
import socket
import subprocess
import sys
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import Controller, check, run_script, wait_bus_ready, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
# "fail" in any case; ERROR as the level of a log line.
BAD_LINE = re.compile(r"(?i:fail)|\bERROR\b")


def output(args):
    with open(os.path.join(args.workdir, "robotctl.out"), errors="replace") as f:
        return f.read()


def wait_line(ctl, args, pattern, timeout=90.0):
    """The first line of robotctl's output that matches pattern."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        found = re.search(pattern, output(args), re.MULTILINE)
        if found:
            return found.group(0)
        check(ctl.proc.poll() is None, "robotctl ended with %r" % ctl.proc.returncode)
        time.sleep(0.05)
    raise AssertionError("no line %r in %.0f s" % (pattern, timeout))


READY = r"^ports ready: .*$"


def ready_ports(line):
    """The TCP ports the ready line names as held, and its could-not-open part."""
    held = re.match(r"ports ready: holding TCP ([\d ]*) and UDP ([\d ]*); could not open: (.*)$", line)
    check(held is not None, "ready line %r" % line)
    return {int(p) for p in held.group(1).split()}, held.group(3)


def boot_lines(args):
    """What robotctl printed and logged so far, one line each."""
    lines = []
    with open(os.path.join(args.workdir, "robotctl.out"), errors="replace") as f:
        lines += f.read().splitlines()
    for path in sorted(glob.glob(os.path.join(args.root, "usr/local/etc/controller/rblog/rblog_*.log"))):
        with open(path, errors="replace") as f:
            lines += f.read().splitlines()
    return lines


# A log line's time: its date, its time to the second and the milliseconds,
# which the log writes without leading zeros.
LOG_TIME = re.compile(r"^(\d{4}-\d\d-\d\d) (\d\d):(\d\d):(\d\d)\.(\d+) ")
# The last line logged before the start waits for the ports, and how long it
# waits for them at most.
SERVERS_STARTED = "robot soft version:"
READY_BOUND_S = 10.0


def logged_at(lines, text):
    """The time in seconds of the day of the first log line holding text."""
    for line in lines:
        stamp = LOG_TIME.match(line)
        if stamp and text in line:
            hours, minutes, seconds, millis = (int(g) for g in stamp.groups()[1:])
            return hours * 3600 + minutes * 60 + seconds + millis / 1000.0
    raise AssertionError("no log line with %r" % text)


def logged_lines(args, *texts):
    """The boot lines once the log holds a stamped line with each text: the
    log's writer may still be behind what robotctl printed."""
    def logged():
        lines = boot_lines(args)
        return lines if all(any(LOG_TIME.match(l) and t in l for l in lines) for t in texts) else None
    return wait_until(logged, 10.0, "the log never held %r" % (texts,))


def check_databases(root):
    """The web databases open in the sqlite3 command line with their tables."""
    expected = {
        "usr/local/etc/web/file/points/web_point.db": ("points", 0),
        "usr/local/etc/web/file/web_point.db": ("points", 0),
        "usr/local/etc/web/file/cdsystem/coordinate_system.db": ("coordinate_system", 20),
        "usr/local/etc/web/file/cdsystem/wobj_coordinate_system.db": ("wobj_coordinate_system", 20),
        "usr/local/etc/web/file/cdsystem/load.db": ("load", 20),
    }
    for path, (table, rows) in expected.items():
        got = subprocess.run(["sqlite3", os.path.join(root, path), "SELECT count(*) FROM %s" % table],
                             capture_output=True, text=True)
        check(got.returncode == 0 and got.stdout.strip() == str(rows),
              "%s: table %s should hold %d rows: %r %r" % (path, table, rows, got.stdout, got.stderr))


def check_getters(rpc):
    """Each getter backed by a file of the default configuration answers 0."""
    version = rpc.GetSoftwareVersion()
    check(version[0] == 0 and version[2] == "V1.0.0-SIM" and all(version[1:]),
          "GetSoftwareVersion: %r" % version)
    serial = rpc.GetRobotSN()
    check(serial == [0, "SIMULATED-CONTROLLER-0001"], "GetRobotSN: %r" % serial)
    address = rpc.GetControllerIP()
    check(address == [0, "127.0.0.1"], "GetControllerIP: %r" % address)
    period = rpc.GetRobotRealtimeStateSamplePeriod()
    check(period == [0, 8], "GetRobotRealtimeStateSamplePeriod: %r" % period)


def fresh(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        ready = wait_line(ctl, args, READY)
        held, failed = ready_ports(ready)
        check(failed == "none" and {502, 8080, 8081, 20003, 20004} <= held, "ready line %r" % ready)
        wait_bus_ready(load_decoder(args.source))
        bad = [line for line in boot_lines(args) if BAD_LINE.search(line)]
        check(not bad, "the boot printed or logged:\n" + "\n".join(bad))
        check_databases(args.root)
        check_getters(xmlrpc.client.ServerProxy(URL))
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()


def taken(args):
    holder = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    holder.bind(("127.0.0.1", 8080))
    holder.listen(1)
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        held, failed = ready_ports(wait_line(ctl, args, READY))
        check(failed == "TCP 8080" and 8080 not in held and 20003 in held, "held %r, not opened %r" % (held, failed))
        check("bind error :Address already in use (port 8080)\n" in output(args), "no bind error naming 8080")
        lines = logged_lines(args, "ports ready: ", SERVERS_STARTED)
        waited = (logged_at(lines, "ports ready: ") - logged_at(lines, SERVERS_STARTED)) % 86400
        print("the ready line came %.2f s after the servers were started" % waited)
        # The bound, and what one last look at the socket tables may add to it.
        check(waited <= READY_BOUND_S + 2.0, "the ready line came %.2f s after the servers' start" % waited)
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()
        holder.close()


def readonly(args):
    # The root stays readable for all, writable only by its owner (root).
    os.chmod(args.root, 0o755)
    os.chmod(args.workdir, 0o777)
    wrapper = os.path.join(args.workdir, "as_nobody.sh")
    with open(wrapper, "w") as f:
        f.write("#!/bin/sh\nexec setpriv --reuid=65534 --regid=65534 --clear-groups '%s'\n" % args.program)
    os.chmod(wrapper, 0o755)
    ctl = Controller(wrapper, args.source, args.root, args.workdir)
    try:
        line = wait_line(ctl, args, r"^robotctl: cannot write under the root directory .*$", 30.0)
        check(args.root in line and "Permission denied" in line, "stderr line %r" % line)
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()


STEPS = {"fresh": fresh, "taken": taken, "readonly": readonly}


def body(args):
    STEPS[args.step](args)


if __name__ == "__main__":
    sys.exit(run_script(body, lambda p: p.add_argument("--step", choices=sorted(STEPS), default="fresh")))
