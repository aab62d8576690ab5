# An outside XML-RPC server for the robot programs' client call, on a free
# loopback port. It prints "1 PORT" and "ready", serves each call on its own
# thread, keeps a log of the calls (method "calls" answers it as strings)
# and ends when its standard input is closed.

import os
import socket
import sys
import threading
import time
from socketserver import ThreadingMixIn
from xmlrpc.client import Fault
from xmlrpc.server import SimpleXMLRPCServer


class Server(ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True


calls = []
lock = threading.Lock()


def logged(name, answer):
    def call(values):
        with lock:
            calls.append("%s %r" % (name, values))
        return answer(values)
    return call


def fault(values):
    raise Fault(42, "no such screw")


def slow(values):
    # The first value is the port of the test that waits for this call.
    socket.create_connection(("127.0.0.1", int(values[0]))).close()
    time.sleep(1.0)
    return values


def silent(values):
    time.sleep(30.0)
    return values


server = Server(("127.0.0.1", 0), logRequests=False)
methods = {
    "echo": lambda v: v,
    "ints": lambda v: [1, 2],
    "mixed": lambda v: [1.5, "x"],
    "empty": lambda v: [],
    "scalar": lambda v: 5.0,
    "sum": lambda v: [float(sum(v))],
    "fault": fault,
    "slow": slow,
    "silent": silent,
}
for name, answer in methods.items():
    server.register_function(logged(name, answer), name)
server.register_function(lambda v: list(calls), "calls")

print("1 %d" % server.server_address[1])
print("ready", flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
os._exit(0)
