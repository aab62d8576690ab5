#!/usr/bin/env python3
"""Fresh-machine check: clones this repository into a temporary folder, runs
`make run` there with a temporary root and the short start-up pauses, waits
for the command port 8080, sends one command line, ends robotctl with SIGTERM
and expects exit 0 (make's own exit code carries robotctl's).

The clone is built before `make run` so that the machine-wide ports lock is
held only while robotctl runs; `make run` then finds the build done.
"""

import fcntl
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

LOCK = os.environ.get("ROBOT_PORTS_LOCK", "/tmp/robot-tests.lock")


def descendants(pid):
    """Every process below `pid`, from /proc."""
    found, todo = [], [pid]
    while todo:
        parent = todo.pop()
        for task in os.listdir("/proc/%d/task" % parent) if os.path.isdir("/proc/%d/task" % parent) else []:
            try:
                with open("/proc/%d/task/%s/children" % (parent, task)) as f:
                    kids = [int(k) for k in f.read().split()]
            except OSError:
                kids = []
            found += kids
            todo += kids
    return found


def robotctl_below(pid):
    for child in descendants(pid):
        try:
            if os.path.basename(os.readlink("/proc/%d/exe" % child)) == "robotctl":
                return child
        except OSError:
            pass
    return None


def main():
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    tmp = tempfile.mkdtemp(prefix="robot-fresh.")
    repo = os.path.join(tmp, "repo")
    root = os.path.join(tmp, "root")
    log_path = os.path.join(tmp, "make-run.log")
    ok = False
    try:
        subprocess.run(["git", "clone", "-q", here, repo], check=True)
        print("fresh-check: cloned %s into %s" % (here, repo), flush=True)
        subprocess.run(["make", "build"], cwd=repo, check=True)
        env = dict(os.environ, ROBOT_ROOT=root, ROBOT_START_WAIT_SCALE="0", ROBOT_HAL_WAIT_SCALE="0.05",
                   ROBOT_BIND_LOOPBACK="1")
        sys.path.insert(0, os.path.join(repo, "robotctl", "porttests"))
        from robotclient import CommandClient  # the clone's own client

        with open(LOCK, "a") as lock, open(log_path, "wb") as log:
            fcntl.flock(lock, fcntl.LOCK_EX)
            make = subprocess.Popen(["make", "run"], cwd=repo, env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                client = None
                deadline = time.monotonic() + 60
                while client is None and time.monotonic() < deadline and make.poll() is None:
                    try:
                        client = CommandClient(8080)
                    except OSError:
                        time.sleep(0.1)
                if client is None:
                    raise RuntimeError("port 8080 did not open (make run: %r)" % make.poll())
                reply = client.call("WaitMs(1)", 377)
                client.close()
                print("fresh-check: WaitMs(1) answered %r" % (reply,), flush=True)
                if reply != ("1", 377, "1"):
                    raise RuntimeError("unexpected reply %r" % (reply,))
                pid = robotctl_below(make.pid)
                if pid is None:
                    raise RuntimeError("robotctl is not a process of make run")
                os.kill(pid, signal.SIGTERM)
                code = make.wait(60)
                print("fresh-check: make run ended with %d after SIGTERM" % code, flush=True)
                ok = code == 0
            finally:
                if make.poll() is None:
                    pid = robotctl_below(make.pid)
                    if pid is not None:
                        os.kill(pid, signal.SIGKILL)
                    make.kill()
                    make.wait()
    except Exception as exc:
        print("fresh-check: %s" % exc, flush=True)
    if not ok and os.path.exists(log_path):
        with open(log_path, errors="replace") as f:
            print(f.read()[-4000:])
    print("fresh-check: %s" % ("passed" if ok else "FAILED"))
    shutil.rmtree(tmp, ignore_errors=True)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
