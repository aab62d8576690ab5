#!/usr/bin/env python3
"""Bad input against robotctl as a process: a bounded storm of random,
truncated and oversized frames and connections on the client ports
8080 to 8083, malformed, huge and wrongly typed XML-RPC calls on 20003 and
garbage datagrams on the UDP command port 20007. Afterwards the controller
still runs, every port answers a valid request, and the two sequential
commands queued on 8080 before the storm are answered once each, in order.

A second case lets a command client vanish without closing: a socket
filter makes its end drop every segment, so the controller's keep-alive
probes go unanswered as with a peer that is gone. The controller must
release it within about 25 s (10 s idle, three probes 5 s apart) and serve
the client waiting behind it.

The random choices come from one seeded generator: ROBOT_BADINPUT_SEED
replaces the default seed for one run, and the seed is printed.
"""

import argparse
import ctypes
import errno
import os
import random
import select
import socket
import struct
import sys
import threading
import time
import traceback
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import INVALID, CommandClient, Controller, StateReader, finish, frame  # noqa: E402

DEFAULT_SEED = 20070815
CMD_PORT, STATE_PORT, FILE_PORT, OPEN_STATE_PORT = 8080, 8081, 8082, 8083
XMLRPC_PORT, UDP_PORT = 20003, 20007
HOST = "127.0.0.1"

# Sequential command ids (ordinary command lines) queued before the storm:
# the first runs through the storm, the second waits behind it.
ID_FIRST, ID_SECOND = 377, 378
FIRST_LINE, SECOND_LINE = "WaitMs(2500)", "WaitMs(10)"
# A query answered whatever the robot's state.
FORWARD_KIN = "GetForwardKin(0,0,0,0,0,0)"
# The id of a command line's error answer, and the servo communication error.
FBK_LUA_ERROR = 500
SERVO_COM_ERROR = 11
# The first answers after start-up and after the storm: on a loaded machine
# the first Lua state of a connection can take longer than a usual reply.
SLOW_REPLY = 20.0
# Ids outside every queue: a frame of good form with one of them is dropped
# without an answer.
UNROUTED_IDS = (0, 100, 200, 1501, 99999, -7)

CONTENT_ALPHABET = "abcdefghijklmnopqrstuvwxyz0123456789(),.\n "
OPEN_STATE_SIZE = 429
PROBE = b"5A5A"
PROBE_ANSWER = b"6B6B" + bytes(6)

KEEPALIVE_RELEASE_S = 25.0   # 10 s idle + 3 probes 5 s apart


class CheckFailed(AssertionError):
    pass


def check(cond, what):
    if not cond:
        raise CheckFailed(what)


def load_decoders(source_dir):
    sys.path.insert(0, os.path.join(source_dir, "scripts"))
    import robotstate as statedecode  # noqa: E402
    return statedecode


# -- building bad input ------------------------------------------------------

class Garbage:
    """The storm's material, all from one seeded generator."""

    def __init__(self, rng):
        self.rng = rng

    def bytes(self, low, high):
        return bytes(self.rng.getrandbits(8) for _ in range(self.rng.randint(low, high)))

    def text(self, low, high, alphabet="abcdefghijklmnopqrstuvwxyzIII/fb0123456789(),.\n "):
        return "".join(self.rng.choice(alphabet) for _ in range(self.rng.randint(low, high)))

    def command_frame(self):
        """A command frame that must not run: broken in one of several ways,
        or of good form with an id no queue takes. Its text holds neither
        "III" nor "/", so that no broken frame turns into a good one."""
        r = self.rng
        content = self.text(1, 60, CONTENT_ALPHABET)
        cmd_id = r.randint(201, 1500)
        good = frame(content, cmd_id)
        kind = r.randrange(10)
        if kind == 0:                       # cut short before its closing "III/b/f"
            # The checks of a frame look at its ends, its six pieces and the
            # content's length, not at the last piece: a frame cut after its
            # content, read together with bytes ending in "/b/f", is good.
            return good[:r.randint(1, len(good) - 8)]
        if kind == 1:                       # length field off by some
            return b"/f/bIII1III%dIII%dIII%sIII/b/f" % (cmd_id, len(content) + r.choice((-3, -1, 1, 9)),
                                                        content.encode())
        if kind == 2:                       # length not a number
            return b"/f/bIII1III%dIII%sIII%sIII/b/f" % (cmd_id, self.text(1, 5, "x-+ ").encode(),
                                                        content.encode())
        if kind == 3:                       # too many or too few fields
            return r.choice((b"/f/bIII1III%dIII3IIIabcIIIextraIII/b/f" % cmd_id, b"/f/bIII1III/b/f",
                             b"/f/bIIIIIIIIIIIIIII/b/f"))
        if kind == 4:                       # no head or no tail
            return r.choice((good[4:], good[:-4], good.replace(b"/f/b", b"/x/b", 1)))
        if kind == 5:                       # good form, unrouted id
            return frame(content, r.choice(UNROUTED_IDS))
        if kind == 6:                       # oversized: longer than one read of the server
            big = self.text(2100, 9000, "ABCDEFGH")
            whole = frame(big, cmd_id)
            return whole[:len(whole) - r.choice((0, 4, 7))] if r.random() < 0.5 else b"/f/b" + big.encode()
        if kind == 7:                       # raw bytes, with zero bytes and high bytes
            return self.bytes(1, 600)
        if kind == 8:                       # joined pieces of broken frames
            return b"/b/f/f/b".join(self.bytes(0, 40) for _ in range(r.randint(2, 6)))
        return b"/f/b" * r.randint(1, 50) + b"/b/f" * r.randint(0, 50)

    def file_frame(self):
        """A file-port frame that must not be written anywhere."""
        r = self.rng
        kind = r.randrange(5)
        if kind == 0:
            return self.bytes(1, 500)
        if kind == 1:
            name = "/usr/local/etc/controller/lua/x.lua"
            good = b"/f/b1III105III%dIII%s/b/f" % (len(name), name.encode())
            return good[:r.randint(1, len(good) - 1)]
        if kind == 2:
            content = self.text(10, 100, CONTENT_ALPHABET)
            return b"/f/b1III106III%dIII%s/b/f" % (len(content) + 5, content.encode())
        if kind == 3:
            return b"/f/b1III106III5000III" + self.text(3000, 6000, "xyz").encode()
        return self.text(1, 300).encode()


def send_quietly(sock, data):
    try:
        sock.sendall(data)
        return True
    except OSError:
        return False


def connect(port, timeout=2.0):
    sock = socket.create_connection((HOST, port), timeout=timeout)
    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return sock


def connect_soon(port, rcvbuf=None, timeout=2.0):
    """A connection to port within timeout, or None when it was refused or
    did not come. A listener whose queue is full drops the opening segment,
    and the kernel sends it again only a second later: a new try every 20 ms
    takes the first room the server makes."""
    deadline = time.monotonic() + timeout
    while True:
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        if rcvbuf is not None:
            sock.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, rcvbuf)
        sock.setblocking(False)
        err = sock.connect_ex((HOST, port))
        if err == errno.EINPROGRESS:
            wait = max(0.0, min(0.02, deadline - time.monotonic()))
            _, ready, _ = select.select([], [sock], [], wait)
            err = sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) if ready else errno.ETIMEDOUT
        if err == 0:
            sock.settimeout(2.0)
            return sock
        sock.close()
        if err != errno.ETIMEDOUT or time.monotonic() >= deadline:
            return None


def all_read_by_server(local_port, port=CMD_PORT):
    """True when every byte sent on the connection from local_port has
    reached the server's end and its program has read it: the kernel's table
    shows nothing unacknowledged on this end and nothing unread on that one."""
    unsent = unread = None
    with open("/proc/net/tcp") as f:
        for line in f.readlines()[1:]:
            fields = line.split()
            local, remote, queues = fields[1], fields[2], fields[4].split(":")
            if local.endswith(":%04X" % local_port) and remote.endswith(":%04X" % port):
                unsent = int(queues[0], 16)
            elif local.endswith(":%04X" % port) and remote.endswith(":%04X" % local_port):
                unread = int(queues[1], 16)
    return unsent == 0 and unread == 0


def abort(sock):
    """Closes with a reset instead of the orderly end."""
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def drain(sock, seconds):
    """Reads what comes for a while; the bytes read."""
    out = b""
    deadline = time.monotonic() + seconds
    while True:
        left = deadline - time.monotonic()
        if left <= 0:
            return out
        sock.settimeout(left)
        try:
            data = sock.recv(65536)
        except socket.timeout:
            return out
        except OSError:
            return out
        if not data:
            return out
        out += data


# -- the storm ---------------------------------------------------------------

class Storm:
    def __init__(self, args, seed):
        self.args = args
        self.seed = seed
        self.decoders = load_decoders(args.source)
        self.ctl = Controller(args.program, args.source, args.root, args.workdir)
        for port in (CMD_PORT, STATE_PORT, FILE_PORT, OPEN_STATE_PORT, XMLRPC_PORT):
            self.ctl.wait_port(port)
        self.counts = {}
        self.counts_lock = threading.Lock()

    def count(self, what, n=1):
        with self.counts_lock:
            self.counts[what] = self.counts.get(what, 0) + n

    def alive(self, where):
        check(self.ctl.proc.poll() is None, "robotctl ended with %r %s" % (self.ctl.proc.returncode, where))

    # -- 8080 ------------------------------------------------------------
    def queue_sequential(self):
        """Two sequential commands: the first runs for a while, the second
        waits behind it in the queue through the storm."""
        client = CommandClient(CMD_PORT)
        client.send(FIRST_LINE, ID_FIRST)
        client.send(SECOND_LINE, ID_SECOND)
        # The server splits each read on its own: bad bytes read together
        # with a good frame spoil it. The storm on this connection begins
        # once the server has read both frames.
        local_port = client.sock.getsockname()[1]
        deadline = time.monotonic() + 10.0
        while not all_read_by_server(local_port):
            check(time.monotonic() < deadline, "8080 did not read the two queued commands in 10 s")
            time.sleep(0.01)
        return client

    def storm_command_stream(self, rng, client, items):
        """Bad frames on the connection that holds the queued commands, each
        ended by a zero byte: the port joins a frame start with the bytes that
        follow it in the stream, and two bad frames read together can make a
        good one (a frame start, then a frame without its head)."""
        junk = Garbage(rng)
        for _ in range(items):
            check(send_quietly(client.sock, junk.command_frame() + b"\0"),
                  "8080 closed the queued commands' connection")
            self.count("8080 frames on the queued connection")
            time.sleep(rng.uniform(0, 0.004))  # a random gap between the storm's frames

    def collect_replies(self, client, timeout):
        """Every framed reply until two are in (no bad frame gets one) and a
        quiet second has passed, which would show a reply given twice; the
        bare invalid-format answers are counted."""
        framed, invalid = [], 0
        deadline = time.monotonic() + timeout
        quiet_until = None
        while True:
            now = time.monotonic()
            if quiet_until is not None and now >= quiet_until:
                break
            check(now < deadline, "sequential replies missing after %.0f s: have %r" % (timeout, framed))
            try:
                head, cid, text = client.reply(timeout=0.2)
            except TimeoutError:
                continue
            if head is None:
                invalid += 1
                continue
            framed.append((head, cid, text))
            if quiet_until is None and len(framed) >= 2:
                quiet_until = time.monotonic() + 1.0
        return framed, invalid

    def open_or_end(self, port, kind, rcvbuf=None):
        """A connection to port, or None when it was refused or, for kinds 0
        and 1, ended at once: closed, or reset."""
        sock = connect_soon(port, rcvbuf)
        if sock is None:
            self.count("%d connects refused" % port)
            return None
        self.count("%d connections" % port)
        if kind == 0:
            sock.close()
        elif kind == 1:
            abort(sock)
        return sock if kind > 1 else None

    def storm_command_connections(self, rng, count):
        """Connections of every bad shape on 8080, one after another."""
        junk = Garbage(rng)
        for _ in range(count):
            kind = rng.randrange(6)
            sock = self.open_or_end(CMD_PORT, kind)
            if sock is None:
                continue
            if kind == 2:
                send_quietly(sock, junk.command_frame())
                abort(sock)
            elif kind == 3:
                for _ in range(rng.randint(1, 8)):
                    send_quietly(sock, junk.command_frame())
                sock.shutdown(socket.SHUT_WR)
                drain(sock, 0.2)
                sock.close()
            elif kind == 4:
                # Half a frame, then gone.
                good = frame("WaitMs(1)", ID_FIRST)
                send_quietly(sock, good[:rng.randint(1, len(good) - 1)])
                sock.close()
            else:
                send_quietly(sock, junk.bytes(3000, 20000))
                sock.close()
            time.sleep(0.005)  # the storm's gap between two clients

    # -- 8081, 8083: state ports ---------------------------------------------
    def storm_state_port(self, rng, port, count):
        junk = Garbage(rng)
        for _ in range(count):
            kind = rng.randrange(5)
            # A reader that takes nothing gets a small window that fills at once.
            sock = self.open_or_end(port, kind, 1024 if kind == 4 else None)
            if sock is None:
                continue
            if kind == 2:
                send_quietly(sock, junk.bytes(1, 4000))
                drain(sock, 0.05)
                abort(sock)
            elif kind == 3:
                sock.shutdown(socket.SHUT_WR)
                drain(sock, 0.15)
                sock.close()
            else:
                time.sleep(0.3)  # the storm's own reader that stays a while and reads nothing
                sock.close()

    # -- 8082: file port ----------------------------------------------------
    def storm_file_port(self, rng, count):
        junk = Garbage(rng)
        for _ in range(count):
            sock = self.open_or_end(FILE_PORT, 2)
            if sock is None:
                continue
            for _ in range(rng.randint(1, 5)):
                send_quietly(sock, junk.file_frame())
            if rng.random() < 0.5:
                abort(sock)
            else:
                drain(sock, 0.05)
                sock.close()

    def file_names_outside(self):
        """Names that lead out of the program folder are refused."""
        bad = ("/usr/local/etc/controller/lua/../../../../badin_escape.lua",
               "/usr/local/etc/controller/lua/sub/../../x.lua",
               "/tmp/badin_escape.lua",
               "/usr/local/etc/controller/lua/..")
        sock = connect(FILE_PORT)
        client = CommandClient.__new__(CommandClient)
        client.sock, client.pending = sock, b""
        try:
            for name in bad:
                client.send_raw(b"/f/b7III105III%dIII%s/b/f" % (len(name), name.encode()))
                got = client.reply()
                check(got == ("7", 105, "0"), "file name %r answered %r" % (name, got))
                self.count("8082 names refused")
        finally:
            sock.close()
        for leaf in ("badin_escape.lua",):
            for folder in (self.args.root, os.path.join(self.args.root, "usr/local/etc"), "/tmp"):
                check(not os.path.exists(os.path.join(folder, leaf)), "a file escaped to %s" % folder)

    # -- 20003 ----------------------------------------------------------------
    def http_raw(self, data, timeout):
        """Sends raw bytes to the XML-RPC port; the status line answered, or
        None when the server closed or stayed silent."""
        sock = socket.create_connection((HOST, XMLRPC_PORT), timeout=timeout)
        try:
            if not send_quietly(sock, data):
                return None
            got = b""
            deadline = time.monotonic() + timeout
            while b"\r\n" not in got and time.monotonic() < deadline:
                sock.settimeout(max(deadline - time.monotonic(), 0.01))
                try:
                    more = sock.recv(4096)
                except OSError:
                    break
                if not more:
                    break
                got += more
            return got.split(b"\r\n", 1)[0] if got else None
        finally:
            abort(sock)

    @staticmethod
    def post(body, length=None, path=b"/RPC2", extra=b""):
        length = len(body) if length is None else length
        return (b"POST %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n"
                b"Connection: close\r\n%s\r\n" % (path, length, extra)) + body

    def storm_xmlrpc_raw(self, rng, count):
        junk = Garbage(rng)
        call = (b"<?xml version='1.0'?><methodCall><methodName>GetActualJointPosDegree</methodName>"
                b"<params><param><value><int>1</int></value></param></params></methodCall>")
        fixed = [
            self.post(b""),
            self.post(b"<methodCall>"),
            self.post(b"<?xml version='1.0'?><methodCall><methodName>GetForwardKin</methodName><params>"),
            self.post(call[:-20]),
            self.post(call.replace(b"</int>", b"</double>")),
            self.post(call.replace(b"<int>1</int>", b"<int>99999999999999999999</int>")),
            self.post(call.replace(b"<int>1</int>", b"<i8>1</i8>")),
            self.post(call.replace(b"<int>1</int>", b"<double>nan</double>")),
            self.post(call.replace(b"GetActualJointPosDegree", b"")),
            self.post(call.replace(b"GetActualJointPosDegree", b"A" * 5000)),
            self.post(b"<methodCall><methodName>GetForwardKin</methodName><params><param>" +
                      b"<value><array><data>" * 300 + b"</data></array></value>" * 300 + b"</param></params></methodCall>"),
            self.post(b"<?xml version='1.0'?><!DOCTYPE l [<!ENTITY a 'aaaaaaaaaa'><!ENTITY b '&a;&a;&a;&a;&a;&a;"
                      b"&a;&a;&a;&a;'><!ENTITY c '&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;'><!ENTITY d '&c;&c;&c;&c;&c;&c;&c;"
                      b"&c;&c;&c;'>]><methodCall><methodName>&d;</methodName></methodCall>"),
            self.post(call, length=len(call) + 100),        # says more than it sends
            self.post(call, length=10),                     # says less
            self.post(call, length=-5),
            self.post(call, path=b"/" + b"x" * 3000),
            self.post(call, extra=b"X-Big: " + b"y" * 20000 + b"\r\n"),
            b"GET /RPC2 HTTP/1.1\r\nHost: x\r\n\r\n",
            b"BREW /RPC2 HTTP/1.1\r\n\r\n",
            b"\x00\x01\x02garbage\r\n\r\n",
            b"POST /RPC2 HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\nabc\r\n0\r\n\r\n",
        ]
        for data in fixed:
            line = self.http_raw(data, 1.0)
            self.count("20003 raw requests")
            self.count("20003 answered %s" % (line.decode(errors="replace")[:40] if line else "nothing"))
        for _ in range(count):
            kind = rng.randrange(4)
            if kind == 0:
                data = self.post(junk.bytes(1, 3000))
            elif kind == 1:
                data = self.post(call[:rng.randint(1, len(call) - 1)])
            elif kind == 2:
                data = junk.bytes(1, 2000)
            else:
                body = bytearray(call)
                for _ in range(rng.randint(1, 8)):
                    body[rng.randrange(len(body))] = rng.getrandbits(8)
                data = self.post(bytes(body))
            line = self.http_raw(data, 0.3)
            self.count("20003 raw requests")
            self.count("20003 answered %s" % (line.decode(errors="replace")[:40] if line else "nothing"))

    def storm_xmlrpc_huge(self):
        """Bodies far beyond any call: the server refuses or drops them."""
        for size in (600 * 1024, 4 * 1024 * 1024):
            filler = b"<value><double>1.5</double></value>" * (size // 36)
            body = (b"<?xml version='1.0'?><methodCall><methodName>GetForwardKin</methodName><params><param>"
                    b"<value><array><data>" + filler + b"</data></array></value></param></params></methodCall>")
            line = self.http_raw(self.post(body), 10.0)
            self.count("20003 huge bodies")
            print("  huge body of %d bytes answered %r" % (len(body), line))
        # A length far beyond what is sent, and the client gone mid-body.
        sock = socket.create_connection((HOST, XMLRPC_PORT), timeout=3.0)
        send_quietly(sock, self.post(b"<methodCall>" + b"x" * 65536, length=1 << 30))
        abort(sock)
        self.count("20003 huge bodies")

    def storm_xmlrpc_types(self):
        """Wrong types, counts and shapes through Python's client: each is
        answered by a fault or an error code, and nothing moves."""
        rpc = xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (HOST, XMLRPC_PORT), allow_none=True)
        six = [0.0] * 6
        wrong = [
            ("GetActualJointPosDegree", ("x",)), ("GetActualJointPosDegree", (1.5,)),
            ("GetActualJointPosDegree", ([1],)), ("GetActualJointPosDegree", ()),
            ("GetActualJointPosDegree", (1, 2, 3)), ("GetActualJointPosDegree", (None,)),
            ("GetActualJointPosDegree", ({"a": 1},)), ("GetActualJointPosDegree", (xmlrpc.client.Binary(b"\0" * 9),)),
            ("GetActualJointPosDegree", (True,)),
            ("GetForwardKin", ([1.0, 2.0],)), ("GetForwardKin", ([1.0] * 60,)), ("GetForwardKin", (["a"] * 6,)),
            ("GetForwardKin", ([[1.0]] * 6,)), ("GetForwardKin", (six, six)), ("GetForwardKin", (1.0,)),
            ("GetForwardKin", ([],)), ("GetForwardKin", ({"j1": 1.0},)),
            ("GetInverseKin", (0, "pose", -1)), ("GetInverseKin", (0, six)),
            ("MoveJ", ()), ("MoveJ", (six,)), ("MoveJ", ("a",) * 11),
            ("MoveJ", (six, six, 0, 0, "fast", 100.0, 100.0, [0.0] * 4, -1.0, 0, six)),
            ("MoveJ", (six, six, 0, 0, 30.0, 100.0, 100.0, "ext", -1.0, 0, six)),
            ("MoveJ", (six, {"x": 0.0}, 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, six)),
            ("MoveJ", (six, six, 0, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, ["off"] * 6)),
            ("MoveJ", (six, six, 0.5, 0, 30.0, 100.0, 100.0, [0.0] * 4, -1.0, 0, six)),
            ("MoveL", (six,) * 12), ("MoveC", (1,) * 14), ("Circle", ([],) * 11), ("NewSpiral", (None,) * 12),
            ("ServoJ", (six, [0.0] * 4, 0.0, 0.0, 0.008, 0.0, 0.0, "id")),
            ("ServoCart", ("a", six, six, 0.0, 0.0, 0.0, 0.0, 0.0)), ("StartJOG", ("j", 1, 1, 1.0, 1.0, 1.0)),
            ("SplinePTP", (six,)), ("NewSplinePoint", (six, six, "x")), ("StopJOG", ("x",)),
            ("GetRobotTeachingPoint", (12,)), ("GetRobotTeachingPoint", ("x" * 5000,)),
            ("GetSysVarValue", ("one",)), ("GetSysVarValue", (10 ** 9,)),
            ("NoSuchMethod", ()), ("system.multicall", ([{"methodName": "MoveJ", "params": ["x"]}] * 3,)),
            ("system.multicall", ("notalist",)), ("", ()), ("G" * 4000, ()),
        ]
        faults = answers = 0
        for name, params in wrong:
            try:
                answers += 1
                getattr(rpc, name)(*params)
            except xmlrpc.client.Fault:
                faults += 1
            except (xmlrpc.client.ProtocolError, OSError) as exc:
                raise CheckFailed("%s%r broke the connection: %r" % (name, params, exc))
            self.count("20003 wrongly typed calls")
        print("  wrongly typed calls: %d, answered by a fault: %d" % (answers, faults))

    # -- 20007 ------------------------------------------------------------------
    def storm_udp(self, rng, count):
        junk = Garbage(rng)
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        try:
            for _ in range(count):
                kind = rng.randrange(6)
                if kind == 0:
                    data = junk.bytes(1, 1500)
                elif kind == 1:
                    data = junk.command_frame()[:65000]
                elif kind == 2:
                    data = junk.bytes(2040, 9000)
                elif kind == 3:
                    data = b""
                elif kind == 4:
                    data = rng.choice((b"5A5A\x00junk", b"5A5A ", b"5a5a", b"5A5", b"\x005A5A"))
                else:
                    data = b"/b/f/f/b" * rng.randint(1, 300)
                try:
                    sock.sendto(data, (HOST, UDP_PORT))
                except OSError:
                    pass
                self.count("20007 datagrams")
                time.sleep(0.002)  # the storm's gap between two datagrams
            sock.settimeout(0.5)
            try:
                while sock.recv(65536):
                    pass
            except (socket.timeout, OSError):
                pass
        finally:
            sock.close()

    # -- afterwards ---------------------------------------------------------------
    def every_port_answers(self):
        self.alive("after the storm")
        # 8080: a command line is answered.
        client = CommandClient(CMD_PORT)
        try:
            got = client.call(FORWARD_KIN, ID_FIRST, timeout=SLOW_REPLY)
            check(got[:2] == ("1", ID_FIRST) and len(got[2].split(",")) == 6,
                  "8080 after the storm answered %r" % (got,))
            client.send_raw(b"/f/bIII1III201III9IIIshortIII/b/f")
            check(client.reply() == (None, None, INVALID.decode()), "8080 malformed frame answer after the storm")
        finally:
            client.close()
        # 8081: whole state frames.
        states = StateReader(self.decoders.decode_ctrl_state, STATE_PORT)
        try:
            states.wait_for(lambda r: True, 5.0)
            states.wait_for(lambda r: True, 5.0, start=states.count())
        finally:
            states.close()
        # 8082: a program name is taken.
        sock = connect(FILE_PORT)
        client = CommandClient.__new__(CommandClient)
        client.sock, client.pending = sock, b""
        try:
            name = "/usr/local/etc/controller/lua/badin_check.lua"
            client.send_raw(b"/f/b7III105III%dIII%s/b/f" % (len(name), name.encode()))
            got = client.reply()
            check(got == ("7", 105, "1"), "8082 program name answered %r" % (got,))
        finally:
            sock.close()
        # 8083: a whole open-state packet.
        sock = connect(OPEN_STATE_PORT, timeout=5.0)
        try:
            data = b""
            while len(data) < OPEN_STATE_SIZE:
                more = sock.recv(OPEN_STATE_SIZE - len(data))
                check(more, "8083 closed before a whole packet")
                data += more
            self.decoders.decode_open(data)
        finally:
            sock.close()
        # 20003: a query.
        rpc = xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (HOST, XMLRPC_PORT))
        got = rpc.GetActualJointPosDegree(1)
        check(len(got) == 7 and got[0] == 0, "20003 GetActualJointPosDegree(1) gave %r" % (got,))
        # 20007: the probe, then a command line answered to its sender.
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.settimeout(3.0)
        try:
            sock.sendto(PROBE, (HOST, UDP_PORT))
            got, _ = sock.recvfrom(4096)
            check(got == PROBE_ANSWER, "20007 probe answered %r" % got)
            sock.sendto(frame(FORWARD_KIN, ID_SECOND), (HOST, UDP_PORT))
            got, _ = sock.recvfrom(4096)
            check(got.startswith(b"/f/bIII1III%dIII" % ID_SECOND) and got.count(b",") == 5,
                  "20007 command answered %r" % got)
        finally:
            sock.close()
        self.alive("after the checks")

    def rng(self, name):
        """The generator of one stream of the storm: the streams run side by
        side, each from the seed and its own name."""
        return random.Random("%d:%s" % (self.seed, name))

    def side_by_side(self, *steps):
        """Runs (name, function, arguments) steps on threads of their own;
        the first failure is raised."""
        failures = []

        def run(name, step, args):
            begin = time.monotonic()
            try:
                step(self.rng(name), *args)
            except Exception:
                failures.append("%s:\n%s" % (name, traceback.format_exc()))
            print("  %-28s %.2f s" % (name, time.monotonic() - begin))
        threads = [threading.Thread(target=run, args=step) for step in steps]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        check(not failures, "".join(failures))

    def run(self):
        started = time.monotonic()
        queued = self.queue_sequential()
        try:
            self.side_by_side(("8080 stream", self.storm_command_stream, (queued, 150)),
                              ("8081", self.storm_state_port, (STATE_PORT, 25)),
                              ("8083", self.storm_state_port, (OPEN_STATE_PORT, 25)),
                              ("8082", self.storm_file_port, (25,)),
                              ("20007", self.storm_udp, (200,)),
                              ("20003 raw", self.storm_xmlrpc_raw, (60,)))
            self.file_names_outside()
            self.storm_xmlrpc_types()
            self.storm_xmlrpc_huge()
            self.alive("during the storm")
            framed, invalid = self.collect_replies(queued, 30.0)
        finally:
            queued.close()
        mine = [f for f in framed if f[1] in (ID_FIRST, ID_SECOND, FBK_LUA_ERROR)]
        check(len(mine) == 2 and len(framed) == 2,
              "the queued commands were answered %r (all framed replies: %r)" % (mine, framed))
        stalled = bus_stalled()
        for (head, cid, text), (want, line) in zip(mine, ((ID_FIRST, FIRST_LINE), (ID_SECOND, SECOND_LINE))):
            ok = cid == want and text == "1"
            # A wait cut short by a latched error answers with the error's code.
            cut = stalled and cid == FBK_LUA_ERROR and '"%s"' % line in text and "errcode:" in text
            check(head == "1" and (ok or cut), "queued command %d answered %r" % (want, (head, cid, text)))
        check(invalid > 0, "no bad frame got the invalid-format answer")
        print("queued commands answered once each; %d invalid-format answers" % invalid)
        self.side_by_side(("8080 connections", self.storm_command_connections, (60,)))
        print("storm done in %.2f s" % (time.monotonic() - started))
        for what in sorted(self.counts):
            print("  %-44s %d" % (what, self.counts[what]))
        bus_stalled()
        self.every_port_answers()
        code = self.ctl.terminate()
        check(code == 0, "robotctl ended with %r after SIGTERM" % code)

    def close(self):
        self.ctl.kill()


def bus_stalled():
    """True when the controller latched a servo communication error: the
    host withheld the bus and motion threads' time for 100 ms (other
    real-time programs on their processor), which no input can cause.
    Any other latched error fails the test."""
    rpc = xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (HOST, XMLRPC_PORT))
    got = rpc.GetRobotErrorCode()
    check(got[1] in (0, SERVO_COM_ERROR), "bad input latched the error code %r" % (got,))
    if got[1] == SERVO_COM_ERROR:
        print("note: the bus stalled on this host (error code %r); commands that wait answer with an error" % (got,))
    return got[1] == SERVO_COM_ERROR


# -- the vanished client -----------------------------------------------------------

def drop_everything(sock):
    """Attaches a socket filter that drops every segment that arrives for the
    socket: its end stops answering, as a peer that is gone."""
    SO_ATTACH_FILTER = 26
    insns = (ctypes.c_uint16 * 4)(0x06, 0, 0, 0)  # BPF_RET|BPF_K, jt, jf, k: "return 0"
    buf = ctypes.create_string_buffer(bytes(insns))
    prog = struct.pack("HL", 1, ctypes.addressof(buf))
    sock.setsockopt(socket.SOL_SOCKET, SO_ATTACH_FILTER, prog)
    return buf  # the caller keeps the program alive while the filter is attached


def keepalive_timer_of(local_port):
    """The timer column `ss -tno` shows for the controller's end of the
    connection from local_port, or None when ss is not there."""
    import subprocess
    try:
        out = subprocess.run(["ss", "-tno", "state", "established", "( sport = :%d and dport = :%d )"
                              % (CMD_PORT, local_port)], capture_output=True, text=True, timeout=5).stdout
    except (OSError, subprocess.SubprocessError):
        return None
    for line in out.splitlines():
        if "timer:" in line:
            return line[line.index("timer:"):].split()[0]
    return ""


class Vanish:
    def __init__(self, args):
        self.args = args
        self.decoders = load_decoders(args.source)
        self.ctl = Controller(args.program, args.source, args.root, args.workdir)
        self.ctl.wait_port(CMD_PORT)
        self.ctl.wait_port(STATE_PORT)

    def run(self):
        gone = CommandClient(CMD_PORT)
        got = gone.call("WaitMs(1)", ID_FIRST, timeout=SLOW_REPLY)
        check(got == ("1", ID_FIRST, "1"), "the first client was answered %r" % (got,))
        program = drop_everything(gone.sock)
        vanished = time.monotonic()
        timer = keepalive_timer_of(gone.sock.getsockname()[1])
        if timer is not None:
            print("controller end of the vanished connection: %s" % timer)
            check(timer.startswith("timer:(keepalive"), "no keep-alive timer on the accepted connection: %r" % timer)
        # The next client waits in the listen backlog with its command.
        waiting = CommandClient(CMD_PORT)
        waiting.send("WaitMs(1)", ID_SECOND)
        got = waiting.reply(timeout=KEEPALIVE_RELEASE_S + 15.0)
        released = time.monotonic() - vanished
        # While the client waits, a stall of the host may latch the servo
        # communication error; then the wait answers with code 14 (command
        # failed), which still shows the client was served.
        cut = (got[0] == "1" and got[1] == FBK_LUA_ERROR and '"WaitMs(1)"' in got[2]
               and got[2].endswith("robot errcode:14") and bus_stalled())
        check(got == ("1", ID_SECOND, "1") or cut, "the waiting client was answered %r (error code %r)"
              % (got, xmlrpc.client.ServerProxy("http://%s:%d/RPC2" % (HOST, XMLRPC_PORT)).GetRobotErrorCode()))
        print("the vanished client was released after %.1f s" % released)
        check(KEEPALIVE_RELEASE_S - 8.0 <= released <= KEEPALIVE_RELEASE_S + 8.0,
              "released after %.1f s, not by the keep-alive" % released)
        waiting.close()
        gone.close()
        del program
        self.ctl.proc.poll()
        code = self.ctl.terminate()
        check(code == 0, "robotctl ended with %r after SIGTERM" % code)

    def close(self):
        self.ctl.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True, help="the robotctl program")
    parser.add_argument("--source", required=True, help="the source tree")
    parser.add_argument("--root", required=True, help="an empty temporary root")
    parser.add_argument("--case", choices=("storm", "vanish"), required=True)
    args = parser.parse_args()
    args.workdir = os.path.join(args.root, "work")
    os.makedirs(args.workdir, exist_ok=True)
    seed = int(os.environ.get("ROBOT_BADINPUT_SEED", DEFAULT_SEED))
    print("case %s, seed %d" % (args.case, seed))
    begin = time.monotonic()
    case = None
    failed = None
    try:
        case = Storm(args, seed) if args.case == "storm" else Vanish(args)
        case.run()
    except Exception:
        failed = traceback.format_exc()
    finally:
        if case is not None:
            case.close()
    print("%s took %.2f s" % (args.case, time.monotonic() - begin))
    return finish(failed, args.workdir)


if __name__ == "__main__":
    sys.exit(main())
