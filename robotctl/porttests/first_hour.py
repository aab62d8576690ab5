"""The first start of robotctl as a new user meets it: a fresh root laid out
by the install script, as `make run` does.

Its boot prints and logs no line that says "fail" or ERROR, and every getter
that reads only files of the default configuration answers 0 with the
shipped values; the web databases hold the tables the controller reads."""

import glob
import os
import re
import subprocess
import sys
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from robotclient import Controller, check, run_script, wait_bus_ready  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
# "fail" in any case; ERROR as the level of a log line.
BAD_LINE = re.compile(r"(?i:fail)|\bERROR\b")


def boot_lines(args):
    """What robotctl printed and logged so far, one line each."""
    lines = []
    with open(os.path.join(args.workdir, "robotctl.out"), errors="replace") as f:
        lines += f.read().splitlines()
    for path in sorted(glob.glob(os.path.join(args.root, "usr/local/etc/controller/rblog/rblog_*.log"))):
        with open(path, errors="replace") as f:
            lines += f.read().splitlines()
    return lines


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


def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        for port in (8080, 20003):
            ctl.wait_port(port)
        wait_bus_ready(load_decoder(args.source))
        bad = [line for line in boot_lines(args) if BAD_LINE.search(line)]
        check(not bad, "the boot printed or logged:\n" + "\n".join(bad))
        check_databases(args.root)
        check_getters(xmlrpc.client.ServerProxy(URL))
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
