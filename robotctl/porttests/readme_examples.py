"""Runs every example of the README's section "Driving the arm: a first
hour" against a running robotctl, so that the section cannot go stale.

The examples are the fenced blocks that follow a line "<!-- example: NAME -->",
taken from the README itself and run in their order: python blocks with
Debian's python3 (which has pymodbus), sh blocks with bash -e and, first on
their PATH, a python3 that does not see the system's packages, as a version
manager's would not; both from the source tree, with no ROBOT_ROOT in their
environment, as in a shell beside `make run` (started with its simulated
devices, as the e-stop example asks). The example of what an orderly
exit leaves runs after the controller has ended, in its working folder, and
must remove every SysV object the controller made. Each must end with 0
within a minute and print what its table entry below expects.

With --alone each example runs instead on a controller of its own, started
fresh on a root of its own, as a reader who tries only that one meets it:
an example that leans on what an earlier one left (the drives on, automatic
mode, an uploaded file) fails there.

With --cell the blocks after "<!-- cell example: NAME -->" run instead,
against the cell as `make run-cell` starts it, whose three programs must then
end with 0 (with --alone too, each against a fresh cell of its own); the
e-stop example runs there too, as the README says it does, on a cell
started with the simulated devices."""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from first_hour import READY, wait_line  # noqa: E402
from robotclient import HAL_WAIT_SCALE, Controller, check, run_script, wait_bus_ready, wait_until  # noqa: E402

SECTION = "## Driving the arm: a first hour"
MARK = r"^<!-- %s: (\w+) -->\n```(python|sh)\n(.*?)^```$"

# What each example prints, as a pattern searched in its output.
EXPECTED = {
    "xmlrpc": r"^joints now \[",
    "textport": r"^b'/f/bIII1III301III1III1III/b/f'\nb'/f/bIII2III377III\d+III-?\d.*\nb'/f/bIII4III201III1III1III/b/f'\n"
                r"b'/f/bIII5III377III1III1III/b/f'$",
    "oneclient": r"^second client: no answer while the first is connected\nb'/f/bIII1III377III\d+III-?\d[-\d.,]*III/b/f'$",
    "stopframe": r"^b'/f/bIII1III102III1III1III/b/f'\nb'/f/bIII1III377III4III14,1III/b/f'$",
    "estop": r"^OK\n99\nb'/f/bIII1002III500III\d+IIIcmd:0:robot errcode:31III/b/f' \[0, 0, 0\]\nOK\n0 0 0$",
    "statepacket": r"^joints: (-?\d+\.\d{3} ?){6}\nerror code: 0 0\njoints: (-?\d+\.\d{3} ?){6}\nerror code: 0 0\n",
    "decode": r"^frame_head=23130\nmain_code=0\njt_cur_pos\[0\]=-?\d",
    "pymodbus": r"^joints \[.*\] error code \[0, 0\]",
    "mbpoll": r"\[341\]: \s*-?\d",
    "luaprogram": r"^b'SUCCESS(\\x00)*'\nthe program ran to its end",
    "errors": r"^32 \[0, 1, 17\]\n14\n0 \[0, 0, 0\] 0\n",
    "logs": r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ [A-Z]+ ",
    "sysv": r"^$",
}
# The simulated devices' socket, as the README starts `make run` for the
# e-stop example.
SIM_DEVICES = "/tmp/simdevices.sock"
# Examples that run once the controller has ended, in its working folder.
AFTER_EXIT = ("sysv",)
CELL_EXPECTED = {
    "devicescript": r"^CNC linked: 1 0$",
    "cncwayback": r"^mistyped port: false \S*robot errcode:167\nCNC linked: False\nCNC linked again: True$",
    "cellports": r"^8080: no answer while plcbridge is its client\nb'/f/bIII1III377III\d+III-?\d[-\d.,]*III/b/f'$",
}
# The message queues the controller makes; its segment's key it prints.
QUEUE_KEYS = {3001, 3002, 2345, 5432, 16385, 16386}
SEGMENT_KEY = re.compile(r"^shmid: 0x6666, key: (-?\d+)$", re.MULTILINE)


def more_args(parser):
    parser.add_argument("--cell", action="store_true", help="the cell's examples, against the cell")
    parser.add_argument("--alone", action="store_true", help="each example on a fresh controller of its own")
    parser.add_argument("--no-devices", action="store_true",
                        help="the examples that need the simulated devices on a plain `make run`")
    parser.add_argument("--plcbridge")
    parser.add_argument("--cncbridge")
    parser.add_argument("--focassim")


def examples(source, marker="example"):
    """(name, language, code) of each marked block of the section, in order."""
    with open(os.path.join(source, "README.md")) as f:
        text = f.read()
    check(SECTION in text, "the README has no section %r" % SECTION)
    section = text.split(SECTION, 1)[1]
    section = re.split(r"^## ", section, maxsplit=1, flags=re.MULTILINE)[0]
    return re.findall(MARK % marker, section, re.MULTILINE | re.DOTALL)


def shim_path(workdir):
    """A folder holding a python3 that does not see the system's packages."""
    folder = os.path.join(workdir, "shim")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "python3"), "w") as f:
        f.write("#!/bin/sh\nexec /usr/bin/python3 -S \"$@\"\n")
    os.chmod(os.path.join(folder, "python3"), 0o755)
    return folder


def run_example(args, name, language, code, expected, cwd=None):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1",
               PATH=shim_path(args.workdir) + ":/usr/bin:/bin:" + os.environ.get("PATH", ""))
    env.pop("ROBOT_ROOT", None)
    command = ["/usr/bin/python3", "-"] if language == "python" else ["bash", "-e", "-s"]
    got = subprocess.run(command, input=code, cwd=cwd or args.source, env=env, capture_output=True, text=True,
                         timeout=60)
    print("--- example %s ---\n%s" % (name, got.stdout), end="")
    check(got.returncode == 0, "example %s ended with %d:\n%s%s" % (name, got.returncode, got.stdout, got.stderr))
    check(re.search(expected[name], got.stdout, re.MULTILINE),
          "example %s printed %r, expected %r" % (name, got.stdout, expected[name]))


def sysv_keys():
    """{(kind, key)} of the SysV objects ipcs lists."""
    found = set()
    for kind in ("q", "m", "s"):
        out = subprocess.run(["ipcs", "-" + kind], capture_output=True, text=True, check=True).stdout
        found |= {(kind, int(line.split()[0], 16)) for line in out.splitlines() if line.startswith("0x")}
    return found


def start_controller(args, root, workdir, devices=True):
    """robotctl on a fresh root, once its ports are open and its bus runs."""
    ctl = Controller(args.program, args.source, root, workdir,
                     extra_env={"ROBOT_SIM_DEVICES": SIM_DEVICES} if devices else None)
    try:
        wait_line(ctl, argparse.Namespace(workdir=workdir), READY)
        wait_bus_ready(load_decoder(args.source))
    except BaseException:
        ctl.kill()
        raise
    return ctl


def run_after_exit(args, found, workdir, before):
    """The controller has ended in workdir: what it left (its six queues, its
    segment and a semaphore set, the latter two made by the first start in
    that folder), and the README's command removes it all."""
    with open(os.path.join(workdir, "robotctl.out"), errors="replace") as f:
        segment = SEGMENT_KEY.search(f.read())
    check(segment is not None, "robotctl did not print its segment's key")
    now = sysv_keys()
    left = {("q", key) for key in QUEUE_KEYS} | {("m", int(segment.group(1)))} | \
        {(kind, key) for kind, key in now - before if kind == "s"}
    check(left <= now and len(left) == len(QUEUE_KEYS) + 2, "after the exit: %r of %r" % (sorted(now), sorted(left)))
    for name, language, code in found:
        run_example(args, name, language, code, EXPECTED, cwd=workdir)
    check(not (sysv_keys() & left), "left after the README's command: %r" % sorted(sysv_keys() & left))


def run_section(args, found, root, workdir):
    """The examples found on one fresh controller, in their order, and those
    of AFTER_EXIT once it has ended."""
    before = sysv_keys()
    ctl = start_controller(args, root, workdir)
    try:
        for name, language, code in found:
            if name not in AFTER_EXIT:
                run_example(args, name, language, code, EXPECTED)
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()
    after = [example for example in found if example[0] in AFTER_EXIT]
    if after:
        run_after_exit(args, after, workdir, before)


def each_alone(args, found, run):
    """run(args, [example], root, workdir) for each example found, on a root
    and in a working folder of its own, so that neither the files nor the
    segment of an earlier start are met."""
    for example in found:
        root = os.path.join(args.root, "alone", example[0])
        workdir = os.path.join(root, "work")
        os.makedirs(workdir)
        run(args, [example], root, workdir)


# The examples that need the simulated devices, and the file where what
# they change would stay.
NEED_DEVICES = ("estop",)
USER_CONFIG = "usr/local/etc/controller/user.config"


def no_devices_body(args):
    """On a plain `make run` an example that needs the simulated devices
    says so and ends, having changed nothing."""
    found = [e for e in examples(args.source) if e[0] in NEED_DEVICES]
    check([name for name, _, _ in found] == list(NEED_DEVICES), "the README's examples lack %r" % (NEED_DEVICES,))
    ctl = start_controller(args, args.root, args.workdir, devices=False)
    try:
        with open(os.path.join(args.root, USER_CONFIG)) as f:
            before = f.read()
        for name, language, code in found:
            env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1")
            got = subprocess.run(["/usr/bin/python3", "-"], input=code, cwd=args.source, env=env,
                                 capture_output=True, text=True, timeout=60)
            print("--- example %s without the devices ---\n%s%s" % (name, got.stdout, got.stderr), end="")
            check(got.returncode != 0 and got.stdout == "" and "no simulated devices" in got.stderr,
                  "example %s ended with %d: %r %r" % (name, got.returncode, got.stdout, got.stderr))
            with open(os.path.join(args.root, USER_CONFIG)) as f:
                check(f.read() == before, "example %s changed %s" % (name, USER_CONFIG))
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()


def body(args):
    if args.cell:
        return cell_body(args)
    if args.no_devices:
        return no_devices_body(args)
    found = examples(args.source)
    check([name for name, _, _ in found] == list(EXPECTED),
          "the README's examples are %r, the test knows %r" % ([n for n, _, _ in found], list(EXPECTED)))
    if args.alone:
        return each_alone(args, found, run_section)
    # The kinds of --decode the README lists are in the reader's own help.
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    import robotstate  # noqa: E402
    usage = subprocess.run(["/usr/bin/python3", os.path.join(args.source, "scripts", "robotstate.py"), "--help"],
                           capture_output=True, text=True, check=True).stdout
    missing = [kind for kind in robotstate.DECODERS if not re.search(r"\b%s\b" % kind, usage.split("--decode", 2)[-1])]
    check(missing == [], "robotstate.py --help does not name %r:\n%s" % (missing, usage))
    run_section(args, found, args.root, args.workdir)


# The examples of the first hour that the README says run in the cell too.
IN_CELL_TOO = ("estop",)


def cell_body(args):
    found = examples(args.source, "cell example")
    check([name for name, _, _ in found] == list(CELL_EXPECTED),
          "the README's cell examples are %r, the test knows %r" % ([n for n, _, _ in found], list(CELL_EXPECTED)))
    found += [e for e in examples(args.source) if e[0] in IN_CELL_TOO]
    if not args.alone:
        return run_cell_section(args, found, args.root, args.workdir)
    each_alone(args, found, run_cell_section)


def run_cell_section(args, found, root, workdir):
    """The examples found against one fresh cell, in their order."""
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    from cell import Cell, holds_port  # noqa: E402
    programs = {"robotctl": args.program, "plcbridge": args.plcbridge, "cncbridge": args.cncbridge,
                "focassim": args.focassim}
    env = dict(ROBOT_START_WAIT_SCALE="0", ROBOT_HAL_WAIT_SCALE=HAL_WAIT_SCALE, ROBOT_BIND_LOOPBACK="1",
               ROBOT_SIM_DEVICES=SIM_DEVICES)
    cell = Cell(programs, args.source, root, workdir, robot_env=env)
    codes = {}
    try:
        cell.start()
        cell.wait_ports((20003,))
        wait_until(lambda: holds_port(cell.pid("plcbridge"), 8080), 30.0, "plcbridge did not take 8080")
        expected = dict(CELL_EXPECTED, **{name: EXPECTED[name] for name in IN_CELL_TOO})
        for name, language, code in found:
            run_example(args, name, language, code, expected)
    finally:
        codes = cell.stop()
    check(all(codes.get(name) == 0 for name in ("robotctl", "plcbridge", "cncbridge")),
          "the cell's exit codes: %r" % codes)


if __name__ == "__main__":
    sys.exit(run_script(body, more_args))
