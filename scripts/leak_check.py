#!/usr/bin/env python3
"""What a run leaves behind on the machine.

    leak_check.py snapshot FILE   records the SysV queues, segments and
                                  semaphore sets, the processes and the
                                  entries of the temporary folder
    leak_check.py compare FILE    names what is there now and was not then,
                                  and exits 1 when anything is
    leak_check.py remove-ipc FILE removes the SysV objects that are there now
                                  and were not then (the test suite's last
                                  step where its tests share the machine's
                                  IPC namespace)

A process counts when its command line names the checkout (its programs,
its scripts) and it is not this check or one of the processes that started
it; a temporary entry counts when it is new in the temporary folder."""
import json
import os
import subprocess
import sys
import tempfile

CHECKOUT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


IPC_KINDS = (("queue", "-q"), ("segment", "-m"), ("semaphore set", "-s"))


def ipc_objects():
    found = []
    for kind, flag in IPC_KINDS:
        out = subprocess.run(["ipcs", flag], capture_output=True, text=True).stdout
        for line in out.splitlines():
            words = line.split()
            if len(words) >= 2 and words[0].startswith("0x") and words[1].isdigit():
                found.append("%s key %s id %s" % (kind, words[0], words[1]))
    return found


def own_chain():
    pids, pid = set(), os.getpid()
    while pid > 1:
        pids.add(pid)
        try:
            with open("/proc/%d/stat" % pid) as f:
                pid = int(f.read().rsplit(")", 1)[1].split()[1])
        except OSError:
            break
    return pids


def processes():
    mine = own_chain()
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in mine:
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                args = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
        except OSError:
            continue
        if CHECKOUT in args:
            found.append("process %s: %s" % (entry, args[:200]))
    return found


def temporary_entries():
    folder = tempfile.gettempdir()
    return ["temporary %s" % os.path.join(folder, name) for name in os.listdir(folder)]


def state():
    return {"ipc": ipc_objects(), "processes": processes(), "temporary": temporary_entries()}


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("snapshot", "compare", "remove-ipc"):
        print("usage: leak_check.py snapshot|compare|remove-ipc FILE")
        return 2
    path = sys.argv[2]
    if sys.argv[1] == "snapshot":
        with open(path, "w") as f:
            json.dump(state(), f)
        return 0
    with open(path) as f:
        before = json.load(f)
    if sys.argv[1] == "remove-ipc":
        flags = dict(IPC_KINDS)
        for item in ipc_objects():
            if item not in before["ipc"]:
                kind, ident = item.split(" key ")[0], item.rsplit(" ", 1)[1]
                subprocess.run(["ipcrm", flags[kind], ident], capture_output=True)
                print("removed " + item)
        return 0
    now = state()
    # A process is new by its pid; IPC objects and entries by their names.
    before_pids = {p.split(":")[0] for p in before["processes"]}
    left = [x for x in now["ipc"] if x not in before["ipc"]]
    left += [p for p in now["processes"] if p.split(":")[0] not in before_pids]
    left += [t for t in now["temporary"] if t not in before["temporary"]]
    if left:
        print("left behind by the run:")
        for item in left:
            print("  " + item)
        return 1
    print("nothing left behind: no SysV object, process or temporary entry")
    return 0


if __name__ == "__main__":
    sys.exit(main())
