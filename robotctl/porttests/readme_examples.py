"""Runs every example of the README's section "Driving the arm: a first
hour" against a running robotctl, so that the section cannot go stale.

The examples are the fenced blocks that follow a line "<!-- example: NAME -->",
taken from the README itself and run in their order: python blocks with
Debian's python3 (which has pymodbus), sh blocks with bash -e, both from the
source tree with ROBOT_ROOT set to the controller's root. Each must end with
0 within a minute and print what its table entry below expects."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from client_road import load_decoder  # noqa: E402
from first_hour import READY, wait_line  # noqa: E402
from robotclient import Controller, check, run_script, wait_bus_ready  # noqa: E402

SECTION = "## Driving the arm: a first hour"
MARK = re.compile(r"^<!-- example: (\w+) -->\n```(python|sh)\n(.*?)^```$", re.MULTILINE | re.DOTALL)

# What each example prints, as a pattern searched in its output.
EXPECTED = {
    "xmlrpc": r"^joints now \[",
    "textport": r"^b'/f/bIII1III301III1III1III/b/f'\nb'/f/bIII2III377III\d+III-?\d",
    "statepacket": r"^joints: (-?\d+\.\d{3} ?){6}\nerror code: 0 0\njoints: (-?\d+\.\d{3} ?){6}\nerror code: 0 0\n",
    "pymodbus": r"^joints \[.*\] error code \[0, 0\]",
    "mbpoll": r"\[341\]: \s*-?\d",
    "luaprogram": r"^b'SUCCESS(\\x00)*'\nthe program ran to its end",
    "errors": r"^32 \[0, 1, 17\]\n14\n0 \[0, 0, 0\] 0\n",
    "logs": r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ [A-Z]+ ",
}


def examples(source):
    """(name, language, code) of each marked block of the section, in order."""
    with open(os.path.join(source, "README.md")) as f:
        text = f.read()
    check(SECTION in text, "the README has no section %r" % SECTION)
    section = text.split(SECTION, 1)[1]
    section = re.split(r"^## ", section, maxsplit=1, flags=re.MULTILINE)[0]
    return MARK.findall(section)


def run_example(args, name, language, code):
    env = dict(os.environ, ROBOT_ROOT=args.root, PYTHONDONTWRITEBYTECODE="1",
               PATH="/usr/bin:/bin:" + os.environ.get("PATH", ""))
    command = ["/usr/bin/python3", "-"] if language == "python" else ["bash", "-e", "-s"]
    got = subprocess.run(command, input=code, cwd=args.source, env=env, capture_output=True, text=True,
                         timeout=60)
    print("--- example %s ---\n%s" % (name, got.stdout), end="")
    check(got.returncode == 0, "example %s ended with %d:\n%s%s" % (name, got.returncode, got.stdout, got.stderr))
    check(re.search(EXPECTED[name], got.stdout, re.MULTILINE),
          "example %s printed %r, expected %r" % (name, got.stdout, EXPECTED[name]))


def body(args):
    found = examples(args.source)
    check([name for name, _, _ in found] == list(EXPECTED),
          "the README's examples are %r, the test knows %r" % ([n for n, _, _ in found], list(EXPECTED)))
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        wait_line(ctl, args, READY)
        wait_bus_ready(load_decoder(args.source))
        for name, language, code in found:
            run_example(args, name, language, code)
        check(ctl.terminate() == 0, "robotctl did not end with 0")
    finally:
        ctl.kill()


if __name__ == "__main__":
    sys.exit(run_script(body))
