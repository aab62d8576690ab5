"""The cell: robotctl on the simulated arm, then, once its client ports are
open, plcbridge on the simulated fieldbus card (the PLC's side on loopback at
ROBOT_PLC_SIM_PORT) and cncbridge with the CNC library, whose CNC is the
simulated one (focassim) on a loopback port (ROBOT_CNC_SIM_PORT, or a free
one); a device script with CNCComSet links it. `make run-cell` and the
whole-system test both start the programs through this module.

plcbridge is the permanent client of 8080 and 8081; other text clients use
the web channel (8060/8061) or the node channel (8065/8066).
"""

import os
import signal
import socket
import subprocess
import time

# The controller's ports the bridges and the cell's clients need open.
CONTROLLER_PORTS = (8080, 8081, 8060, 8061)
# The order in which the programs stop: the bridges before the controller
# whose ports and queues they use.
STOP_ORDER = ("cncbridge", "plcbridge", "robotctl")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def port_open(port):
    try:
        socket.create_connection(("127.0.0.1", port), timeout=1.0).close()
        return True
    except OSError:
        return False


def programs_of(build):
    """The cell's programs in a build folder."""
    return {
        "robotctl": os.path.join(build, "robotctl"),
        "plcbridge": os.path.join(build, "plcbridge", "plcbridge"),
        "cncbridge": os.path.join(build, "cncbridge", "cncbridge"),
        "focassim": os.path.join(build, "platform", "focas", "focassim"),
    }


def _socket_inodes(pid):
    inodes = set()
    folder = "/proc/%d/fd" % pid
    try:
        names = os.listdir(folder)
    except OSError:
        return inodes
    for name in names:
        try:
            target = os.readlink(os.path.join(folder, name))
        except OSError:
            continue
        if target.startswith("socket:["):
            inodes.add(target[8:-1])
    return inodes


def _tail(path, size):
    try:
        with open(path, "rb") as f:
            f.seek(0, os.SEEK_END)
            f.seek(max(0, f.tell() - size))
            return f.read().decode(errors="replace")
    except OSError as e:
        return "(none: %s)" % e


def holds_port(pid, port):
    """Whether the process has an established TCP connection to the port."""
    mine = _socket_inodes(pid)
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                lines = f.readlines()[1:]
        except OSError:
            continue
        for line in lines:
            fields = line.split()
            remote, state, inode = fields[2], fields[3], fields[9]
            if state == "01" and int(remote.rsplit(":", 1)[1], 16) == port and inode in mine:
                return True
    return False


class Cell:
    """The three programs of a cell on one root. `robot_env` adds to the
    controller's environment (start-up pauses, loopback binding); each
    program's output goes to a file in `logdir`."""

    def __init__(self, programs, source, root, logdir, robot_env=None, cwd=None, plc_port=None, cnc_port=None):
        self.programs = {name: os.path.abspath(path) for name, path in programs.items()}
        self.source = source
        self.root = root
        self.logdir = logdir
        self.robot_env = dict(robot_env or {})
        self.cwd = cwd or logdir
        self.plc_port = int(plc_port or os.environ.get("ROBOT_PLC_SIM_PORT") or free_port())
        self.cnc_port = int(cnc_port or os.environ.get("ROBOT_CNC_SIM_PORT") or free_port())
        self.procs = {}
        self.outputs = {}
        self.codes = {}

    def _spawn(self, name, argv, env, cwd=None):
        out = open(os.path.join(self.logdir, name + ".out"), "wb")
        self.outputs[name] = out
        # A session of its own: a Ctrl-C at the terminal reaches the cell,
        # which stops the programs in order.
        self.procs[name] = subprocess.Popen(argv, env=env, cwd=cwd or self.cwd, stdout=out,
                                            stderr=subprocess.STDOUT, start_new_session=True)

    def install(self, configure=None):
        """The default configuration, as `make run` installs it; `configure`
        may change it before the start."""
        subprocess.run([os.path.join(self.source, "scripts", "install_config.sh"), self.root], check=True)
        os.makedirs(os.path.join(self.root, "usr/local/etc/controller/rblog/focas"), exist_ok=True)
        os.makedirs(os.path.join(self.root, "tmp"), exist_ok=True)
        if configure is not None:
            configure(self.root)

    def start_robotctl(self):
        os.makedirs(self.logdir, exist_ok=True)
        env = dict(os.environ, ROBOT_ROOT=self.root)
        env.update(self.robot_env)
        self._spawn("robotctl", [self.programs["robotctl"]], env)

    def wait_ports(self, ports=CONTROLLER_PORTS, timeout=120.0):
        deadline = time.monotonic() + timeout
        for port in ports:
            while not port_open(port):
                ctl = self.procs["robotctl"]
                if ctl.poll() is not None:
                    raise RuntimeError("robotctl ended with %d before port %d opened" % (ctl.returncode, port))
                if time.monotonic() > deadline:
                    raise TimeoutError("port %d did not open in %.0f s" % (port, timeout))
                time.sleep(0.05)

    def start_bridges(self):
        env = dict(os.environ, ROBOT_ROOT=self.root, ROBOT_PLC_SIM_PORT=str(self.plc_port))
        self._spawn("plcbridge", [self.programs["plcbridge"]], env)
        self._spawn("focassim", [self.programs["focassim"], str(self.cnc_port)], dict(os.environ, ROBOT_ROOT=self.root))
        self._spawn("cncbridge", [self.programs["cncbridge"]], dict(os.environ, ROBOT_ROOT=self.root))

    def start(self, configure=None):
        self.install(configure)
        self.start_robotctl()
        self.wait_ports()
        self.start_bridges()

    def where_logs(self):
        """One line for each program: where its output and its logs go."""
        rblog = os.path.join(self.root, "usr/local/etc/controller/rblog")
        out = lambda name: os.path.join(self.logdir, name + ".out")  # noqa: E731
        return [
            "robotctl: output %s, logs %s/" % (out("robotctl"), rblog),
            "plcbridge: output %s, logs %s and %s; the PLC's side of the card on 127.0.0.1:%d"
            % (out("plcbridge"), os.path.join(self.root, "tmp/test.log"),
               os.path.join(self.root, "tmp/kxpvltest.log"), self.plc_port),
            "cncbridge: output %s, logs %s/; the simulated CNC on 127.0.0.1:%d (output %s)"
            % (out("cncbridge"), os.path.join(rblog, "focas"), self.cnc_port, out("focassim")),
        ]

    def pid(self, name):
        return self.procs[name].pid

    def ended(self):
        """The first of the three programs that has ended, or None."""
        for name in STOP_ORDER:
            proc = self.procs.get(name)
            if proc is not None and proc.poll() is not None:
                return name
        return None

    def report(self, size=2000):
        """For a failure text: each program's exit code once it has ended and
        the end of its output, and the end of plcbridge's log, which its
        link states go to; robotctl's output is left to the script's own
        failure text."""
        lines = []
        for name, proc in self.procs.items():
            code = proc.poll()
            lines.append("--- %s: %s ---" % (name, "running" if code is None else "ended with %d" % code))
            if name != "robotctl":
                lines.append(_tail(os.path.join(self.logdir, name + ".out"), size))
        if "plcbridge" in self.procs:
            lines.append("--- plcbridge log (end) ---")
            lines.append(_tail(os.path.join(self.root, "tmp/test.log"), size))
        return "\n".join(lines)

    def stop(self, timeout=30.0):
        """SIGTERM to each program in order; their exit codes (a negative
        number names the signal that ended one)."""
        for name in STOP_ORDER:
            proc = self.procs.get(name)
            if proc is None:
                continue
            if proc.poll() is None:
                proc.send_signal(signal.SIGTERM)
                try:
                    proc.wait(timeout)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
            self.codes[name] = proc.returncode
        self.kill()
        return dict(self.codes)

    def kill(self):
        """Ends whatever still runs, the simulated CNC among them."""
        for name, proc in self.procs.items():
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        for out in self.outputs.values():
            if not out.closed:
                out.close()
