#!/usr/bin/env python3
"""Hostile and careless peers of the XML-RPC port on the running controller.

robotctl on a temporary root with the default configuration; on 20003:
  deep   calls nested deeper than the server allows (84, 700 and 11 000
         arrays) get a fault without being parsed, one just inside (83
         arrays) gets the library's own nesting fault, a shallow one its
         answer;
  entity documents with internal entities (8 and 9 levels) and a bare
         document type get a fault at once; a comment naming one does not;
  idle   200 idle connections, then peers that keep idle and slow
         connections open, while valid calls, each on a connection of its
         own, are answered;
then the refusals are in the log and robotctl's resident memory, once its
connection threads have ended, lies within 10 MB of where it was before
(only shown with --sanitized).
Prints "done" at the end; exits 1 on any failure.
"""

import http.client
import os
import socket
import sys
import threading
import time
import xmlrpc.client

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from robotclient import check, Controller, log_text, run_script, wait_until  # noqa: E402

URL = "http://127.0.0.1:20003/RPC2"
REFUSED_DEEP = "element nesting deeper than 256 levels"
REFUSED_DECLARATION = "document type and entity declarations are not accepted"


def nested_arrays(levels):
    """A GetSDKVersion call whose one parameter is `levels` nested arrays."""
    return ("<?xml version='1.0'?>\n<methodCall><methodName>GetSDKVersion</methodName><params><param><value>"
            + "<array><data><value>" * levels + "<int>1</int>" + "</value></data></array>" * levels
            + "</value></param></params></methodCall>\n").encode()


def entity_document(levels):
    """A GetSDKVersion call with a text parameter of `levels` levels of
    internal entities, each ten of the one below."""
    lines = ['<?xml version="1.0"?>', "<!DOCTYPE lolz [", ' <!ENTITY lol0 "lol">']
    for k in range(1, levels + 1):
        lines.append(' <!ENTITY lol%d "%s">' % (k, ("&lol%d;" % (k - 1)) * 10))
    lines.append("]>")
    lines.append("<methodCall><methodName>GetSDKVersion</methodName><params><param><value><string>&lol%d;"
                 "</string></value></param></params></methodCall>" % levels)
    return ("\n".join(lines) + "\n").encode()


BARE_DOCTYPE = (b"<?xml version='1.0'?>\n<!DOCTYPE methodCall>\n"
                b"<methodCall><methodName>GetSDKVersion</methodName><params></params></methodCall>\n")
COMMENTED_DOCTYPE = (b"<?xml version='1.0'?>\n<!-- no <!DOCTYPE here -->\n"
                     b"<methodCall><methodName>GetSDKVersion</methodName><params></params></methodCall>\n")


def hostile_bodies():
    """The refused bodies (the fuzz target's seeds take them too)."""
    return [nested_arrays(84), nested_arrays(700), entity_document(8), entity_document(9), BARE_DOCTYPE]


def post(body, timeout=20.0):
    """The body posted on a connection of its own: the parsed reply
    (a value, or the xmlrpc.client.Fault), or raises on an HTTP failure."""
    conn = http.client.HTTPConnection("127.0.0.1", 20003, timeout=timeout)
    try:
        conn.request("POST", "/RPC2", body, {"Content-Type": "text/xml"})
        reply = conn.getresponse()
        data = reply.read()
        check(reply.status == 200, "HTTP %d for a body of %d bytes: %r" % (reply.status, len(body), data[:200]))
    finally:
        conn.close()
    try:
        return xmlrpc.client.loads(data)[0]
    except xmlrpc.client.Fault as fault:
        return fault


def expect_fault(body, text, what):
    got = post(body)
    check(isinstance(got, xmlrpc.client.Fault) and text in got.faultString,
          "%s (%d bytes): %r, expected the fault %r" % (what, len(body), got, text))


def expect_parsed(body, what):
    got = post(body)
    check(not (isinstance(got, xmlrpc.client.Fault) and ("not accepted" in got.faultString
                                                          or "256 levels" in got.faultString)),
          "%s was refused unparsed: %r" % (what, got))
    return got


def valid_call(timeout):
    """GetSDKVersion on a fresh connection, as a new SDK client makes it."""
    transport = xmlrpc.client.Transport()
    proxy = xmlrpc.client.ServerProxy(URL, transport=transport)
    old = socket.getdefaulttimeout()
    socket.setdefaulttimeout(timeout)
    try:
        return proxy.GetSDKVersion()
    finally:
        socket.setdefaulttimeout(old)
        transport.close()


def idle_connections(count):
    socks = []
    for _ in range(count):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", 20003))  # completes in the backlog, or not at all
        socks.append(s)
    return socks


class Holder:
    """A peer that keeps `idle` connections open without a request and
    `slow` ones sending a request header a byte every 0.3 s, opening a new
    one whenever the server closes one."""

    def __init__(self, idle, slow):
        self.stopped = threading.Event()
        self.opened = 0
        self.thread = threading.Thread(target=self.run, args=(idle, slow), daemon=True)
        self.thread.start()

    def open(self):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.settimeout(2.0)
        try:
            s.connect(("127.0.0.1", 20003))
        except OSError:
            s.close()
            return None
        self.opened += 1
        return s

    def run(self, idle, slow):
        header = b"POST /RPC2 HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 100\r\n" + b"X: " + b"a" * 4000
        conns = [[None, 0, k < slow] for k in range(idle + slow)]
        while not self.stopped.is_set():
            for c in conns:
                if c[0] is None:
                    c[0], c[1] = self.open(), 0
                    continue
                if c[2]:
                    try:
                        c[0].send(header[c[1] % len(header):c[1] % len(header) + 1])
                        c[1] += 1
                    except OSError:
                        c[0].close()
                        c[0] = None
                else:
                    try:
                        c[0].setblocking(False)
                        closed = c[0].recv(1) == b""
                    except BlockingIOError:
                        closed = False
                    except OSError:
                        closed = True
                    c[0].setblocking(True)
                    if closed:
                        c[0].close()
                        c[0] = None
            # The pace of the slow senders; a stop ends the pause at once.
            self.stopped.wait(0.3)
        for c in conns:
            if c[0] is not None:
                c[0].close()

    def stop(self):
        self.stopped.set()
        self.thread.join(10)


def status_field(pid, name):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(name + ":"):
                return int(line.split()[1])
    return 0



def body(args):
    ctl = Controller(args.program, args.source, args.root, args.workdir)
    try:
        for port in (8081, 20003):
            ctl.wait_port(port)
        pid = ctl.proc.pid
        # Warm: a few calls of each kind, so that the server's threads and
        # allocator reach their working size before the baseline.
        for _ in range(20):
            valid_call(10.0)
            expect_parsed(nested_arrays(10), "a call of 10 nested arrays")
        threads_before = status_field(pid, "Threads")
        rss_before = status_field(pid, "VmRSS")
        print("robotctl before: %d kB resident, %d threads" % (rss_before, threads_before))

        # deep
        for levels in (84, 700, 11000):
            expect_fault(nested_arrays(levels), REFUSED_DEEP, "%d nested arrays" % levels)
        got = expect_parsed(nested_arrays(83), "83 nested arrays")
        check(isinstance(got, xmlrpc.client.Fault) and "too deep" in got.faultString,
              "83 nested arrays: %r, expected the library's nesting fault" % (got,))
        # entity
        for levels in (8, 9):
            began = time.monotonic()
            expect_fault(entity_document(levels), REFUSED_DECLARATION, "%d levels of entities" % levels)
            print("%d levels of entities refused in %.3f s" % (levels, time.monotonic() - began))
        expect_fault(BARE_DOCTYPE, REFUSED_DECLARATION, "a document type")
        got = expect_parsed(COMMENTED_DOCTYPE, "a comment naming a document type")
        check(not isinstance(got, xmlrpc.client.Fault), "commented document type: %r" % (got,))
        check(ctl.proc.poll() is None, "robotctl ended: %r" % ctl.proc.returncode)

        # idle: 200 connections that never send, then a valid call while
        # they stay open.
        socks = idle_connections(200)
        try:
            began = time.monotonic()
            got = valid_call(8.0)
            print("GetSDKVersion beside 200 idle connections: %.2f s" % (time.monotonic() - began))
            check(isinstance(got, list) and got and got[0] == 0, "GetSDKVersion beside 200 idle: %r" % (got,))
        finally:
            for s in socks:
                s.close()
        # Peers that keep 20 idle and 20 slow connections open throughout.
        holder = Holder(20, 20)
        try:
            wait_until(lambda: holder.opened >= 40, 20.0, "the holding peer got %d connections" % holder.opened)
            slowest = 0.0
            for k in range(20):
                began = time.monotonic()
                got = valid_call(5.0)
                slowest = max(slowest, time.monotonic() - began)
                check(isinstance(got, list) and got and got[0] == 0, "call %d beside held connections: %r" % (k, got))
            print("slowest of 20 calls beside 20 idle and 20 slow peers: %.2f s" % slowest)
        finally:
            holder.stop()
        check(ctl.proc.poll() is None, "robotctl ended: %r" % ctl.proc.returncode)

        wait_until(lambda: status_field(pid, "Threads") <= threads_before, 30.0,
                   "robotctl kept %d threads (%d before)" % (status_field(pid, "Threads"), threads_before))
        rss_after = status_field(pid, "VmRSS")
        print("robotctl after: %d kB resident" % rss_after)
        # Under a sanitizer freed memory stays resident for a while: the
        # figure is only shown there.
        check(args.sanitized or rss_after - rss_before <= 10 * 1024,
              "resident memory grew from %d to %d kB" % (rss_before, rss_after))
        log = wait_until(lambda: (lambda t: t if REFUSED_DECLARATION in t else None)(log_text(args.root)), 10.0,
                         "no refusal in the log")
        for text in (REFUSED_DEEP, REFUSED_DECLARATION, "from 127.0.0.1 refused"):
            check(text in log, "the log lacks %r" % text)
        check(ctl.terminate() == 0, "robotctl did not end cleanly")
    finally:
        ctl.kill()
    print("done")


def options(parser):
    parser.add_argument("--sanitized", action="store_true", help="robotctl runs under a sanitizer")


if __name__ == "__main__":
    sys.exit(run_script(body, options))
